#pragma once
// A sysfs tree as the kernel lays out USB-serial devices, made in a folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

inline void WriteAttr(const QString& path, const QByteArray& text) {
  QDir().mkpath(QFileInfo(path).path());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
  f.write(text + "\n");
}

// One USB device (bus port `usbPort`, "1-2" or "1-1.4" behind a hub) on the
// PCI controller 0000:00:14.0 with a serial bridge on interface 0, whose tty
// is `tty`: a ttyUSB is the bridge's port 0 below the interface, a ttyACM is
// the interface itself.
inline void AddUsbTty(const QString& root, const QString& usbPort, const QString& tty, const char* vendor,
                      const char* product, const char* serial) {
  const QString dev = root + "/devices/pci0000:00/0000:00:14.0/usb1/" + usbPort;
  const QString intf = dev + "/" + usbPort + ":1.0";
  WriteAttr(dev + "/idVendor", vendor);
  WriteAttr(dev + "/idProduct", product);
  WriteAttr(dev + "/serial", serial);
  WriteAttr(intf + "/bInterfaceNumber", "00");
  const bool acm = tty.startsWith(QLatin1String("ttyACM"));
  const QString device = acm ? intf : intf + "/" + tty;
  QDir().mkpath(device + "/tty/" + tty);
  if (!acm) WriteAttr(device + "/port_number", "0");
  QDir().mkpath(root + "/class/tty/" + tty);
  QFile::link(device, root + "/class/tty/" + tty + "/device");
}

// A tty that is no USB device (a UART on the main board).
inline void AddBoardTty(const QString& root, const QString& tty) {
  const QString device = root + "/devices/platform/serial8250/" + tty;
  QDir().mkpath(device);
  QDir().mkpath(root + "/class/tty/" + tty);
  QFile::link(device, root + "/class/tty/" + tty + "/device");
}
