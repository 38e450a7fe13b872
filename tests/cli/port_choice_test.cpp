// Which port setup720-cli talks to: --port N, --port usb, --usb SERIAL, the
// USB cables looked up in a sysfs tree made here; and holding the port.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "cli_rig.h"
#include "fake_sysfs.h"
#include "link/posix_serial.h"
#include "port_choice.h"

namespace {

// A parse failure is reported but does not stop the call; ChoosePort still gets whatever arguments
// were parsed, the COM map and the sysfs root.
PortChoice Choose(const QStringList& line, const QString& sysfs, const ComPortMap& map = {}) {
  Arguments arguments;
  QString error;
  EXPECT_TRUE(ParseArguments(line, &arguments, &error)) << error.toStdString();
  return ChoosePort(arguments, map, sysfs);
}

}  // namespace

// Port 0 with exit 0 means no port was asked for. Numbers run from 1 to 99, and a "COM" prefix is
// accepted in either case. Anything else is exit 2, as is giving --port together with --usb.
TEST(CliPortChoice, NumbersAndTheirSyntax) {
  TempDir sysfs;
  struct Case {
    QStringList line;
    int port;
    int exit;
  } cases[] = {
      {{"ident"}, 0, 0},
      {{"--port", "3"}, 3, 0},
      {{"--port=99"}, 99, 0},
      {{"--port", "COM7"}, 7, 0},
      {{"--port", "com12"}, 12, 0},
      {{"--port", "0"}, 0, 2},
      {{"--port", "100"}, 0, 2},
      {{"--port", "3x"}, 0, 2},
      {{"--port", "COM"}, 0, 2},
      {{"--port", "-3"}, 0, 2},
      {{"--port", "usbx"}, 0, 2},
      {{"--usb", ""}, 0, 2},
      {{"--port", "3", "--usb", "0001"}, 0, 2},
  };
  for (const Case& c : cases) {
    const PortChoice choice = Choose(c.line, sysfs.Path());
    EXPECT_EQ(choice.port, c.port) << c.line.join(' ').toStdString();
    EXPECT_EQ(choice.exit, c.exit) << c.line.join(' ').toStdString();
    // The error text is empty exactly when the exit is 0.
    EXPECT_EQ(choice.error.isEmpty(), c.exit == 0) << c.line.join(' ').toStdString();
  }
}

TEST(CliPortChoice, TheUsbCableIsFoundThroughSysfsAndTheComMap) {
  struct Cable {
    const char* usbPort;
    const char* tty;
    const char* vendor;
    const char* product;
    const char* serial;
  };
  struct Case {
    const char* what;
    std::vector<Cable> cables;
    QStringList line;
    int port;
    int exit;
    const char* error;  // part of it
  };
  // first and second share serial 0001, other has 0002, and foreign has another product id. In
  // these cases ttyUSB1 comes out as COM22 and ttyUSB2 as COM23.
  const Cable first = {"1-1", "ttyUSB1", "10c4", "8075", "0001"};
  const Cable second = {"1-2", "ttyUSB2", "10c4", "8075", "0001"};
  const Cable other = {"1-2", "ttyUSB2", "10c4", "8075", "0002"};
  const Cable foreign = {"1-3", "ttyUSB0", "10c4", "ea60", "0001"};
  // "--port usb" alone looks for serial 0001, as the error texts show. More than one match is exit
  // 1, not a choice.
  const std::vector<Case> cases = {
      {"no cable at all", {}, {"--port", "usb"}, 0, 1, "no USB cable 10C4:8075 serial 0001"},
      {"another maker's bridge only", {foreign}, {"--port", "usb"}, 0, 1, "no USB cable"},
      {"the one cable", {foreign, first}, {"--port", "usb"}, 22, 0, ""},
      {"written in capitals", {first}, {"--port", "USB"}, 22, 0, ""},
      {"two cables", {first, second}, {"--port", "usb"}, 0, 1, "2 USB cables 10C4:8075 serial 0001 found ("},
      {"two cables, one with another serial", {first, other}, {"--port", "usb"}, 22, 0, ""},
      {"chosen by its serial", {first, other}, {"--usb", "0002"}, 23, 0, ""},
      {"a serial no cable has", {first, other}, {"--usb", "0003"}, 0, 1, "no USB cable 10C4:8075 serial 0003"},
  };
  for (const Case& c : cases) {
    TempDir sysfs;
    for (const Cable& cable : c.cables)
      AddUsbTty(sysfs.Path(), cable.usbPort, cable.tty, cable.vendor, cable.product, cable.serial);
    const PortChoice choice = Choose(c.line, sysfs.Path());
    EXPECT_EQ(choice.port, c.port) << c.what;
    EXPECT_EQ(choice.exit, c.exit) << c.what;
    // usb is set only when a cable was chosen.
    EXPECT_EQ(choice.usb, c.exit == 0) << c.what;
    EXPECT_TRUE(choice.error.contains(c.error)) << c.what << ": " << choice.error.toStdString();
    // For the two-cable error, both candidates must be named.
    if (QString(c.error).startsWith("2")) {
      EXPECT_TRUE(choice.error.contains("(COM22, COM23)")) << "both are named: " << choice.error.toStdString();
    }
  }
  // An explicit entry of the INI file names the cable's tty as another COM number.
  TempDir sysfs;
  AddUsbTty(sysfs.Path(), first.usbPort, first.tty, first.vendor, first.product, first.serial);
  // The INI entry maps port 5 to the cable's tty, and that number wins over the default COM22.
  const PortChoice mapped = Choose({"--port", "usb"}, sysfs.Path(), ComPortMap({{5, "/dev/ttyUSB1"}}));
  EXPECT_EQ(mapped.port, 5);
}

TEST(CliPortChoice, TheUsbPortIsTheOneTheCommandTalksTo) {
  CliRig rig;
  AddUsbTty(rig.File("sys"), "1-1", "ttyUSB0", "10c4", "8075", "0001");
  rig.setup.sysfsRoot = rig.File("sys");
  // The simulated backend answers only on port 21, so success proves the command used the port
  // found for ttyUSB0.
  rig.sim.backend->SetPorts({1, 2, 21});
  rig.sim.backend->SetAttachedPort(21);
  const CliRunResult r = rig.Run({"ident", "--port", "usb"});
  ASSERT_EQ(r.exit, 0) << Show(r);
  EXPECT_EQ(r.json["port"], 21);
  EXPECT_EQ(r.json["usb"], true);
  EXPECT_EQ(r.json["identity"], "ORX 720 V3.21");

  // No cable has serial 0002, so the command fails with exit 1 and says so on stderr.
  const CliRunResult none = rig.Run({"ident", "--usb", "0002"});
  EXPECT_EQ(none.exit, 1) << Show(none);
  EXPECT_TRUE(none.err.contains("no USB cable 10C4:8075 serial 0002")) << Show(none);
}

TEST(CliPortClaim, APortIsHeldForTheWholeRunAndAHeldOneIsRefused) {
  // A real terminal device: the lock is named after it.
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const QString slave = QString::fromLocal8Bit(ptsname(master));
  PosixSerialBackend backend(ComPortMap({{1, slave}, {2, "/dev/no-such-tty"}}));
  // Device paths get a lock file name; simulated "sim:" names get none.
  EXPECT_FALSE(PortClaim::LockPath(slave).isEmpty());
  EXPECT_TRUE(PortClaim::LockPath("sim:COM1").isEmpty());

  Text error;
  {
    // first holds the port until the end of this block; second is refused, and the message names
    // both the COM number and the device path.
    PortClaim first;
    ASSERT_TRUE(first.Claim(backend, 1, &error)) << error.toStdString();
    PortClaim second;
    EXPECT_FALSE(second.Claim(backend, 1, &error)) << "another run holds it";
    EXPECT_TRUE(error.startsWith("Schnittstelle belegt (COM1, " + FromQt(slave) + ")")) << error.toStdString();
  }
  {
    // first's claim was released when it went out of scope, so the port is free again.
    PortClaim after;
    EXPECT_TRUE(after.Claim(backend, 1, &error)) << "free again when the first run ended";
  }

  // Another program with the device open (exclusively, as this tool opens it).
  PosixSerialBackend other(ComPortMap({{1, slave}}));
  // No PortClaim holds the port now, yet the exclusive open alone makes the next claim fail.
  ASSERT_TRUE(other.Open(1));
  PortClaim third;
  EXPECT_FALSE(third.Claim(backend, 1, &error));
  EXPECT_TRUE(error.startsWith("Schnittstelle belegt")) << error.toStdString();
  // Closed so that the device is free for whatever runs after this.
  other.Close();

  // A device that is not there is left to the connection check.
  PortClaim missing;
  // Port 2 maps to a path that does not exist; the claim succeeds, and the failure is left for the
  // connection check.
  EXPECT_TRUE(missing.Claim(backend, 2, &error));
  ::close(master);
}

namespace {

// The bus lists its devices and their interfaces as links.
void ListOnBus(const QString& root, const QString& bus) {
  // Creates only the links under bus/usb/devices, pointing at the device folder and at its
  // interface 1.0.
  const QString device = root + "/devices/pci0000:00/usb1/" + bus;
  ASSERT_TRUE(QDir().mkpath(root + "/bus/usb/devices"));
  ASSERT_TRUE(QFile::link(device, root + "/bus/usb/devices/" + bus));
  ASSERT_TRUE(QFile::link(device + "/" + bus + ":1.0", root + "/bus/usb/devices/" + bus + ":1.0"));
}

// A sysfs device of the cable's identity whose interface 0 got no tty:
// without a driver, or held by another one.
void AddUnboundCable(const QString& root, const QString& bus, const char* serial,
                     const QString& driver) {
  const QString device = root + "/devices/pci0000:00/usb1/" + bus;
  const QString interface0 = device + "/" + bus + ":1.0";
  ASSERT_TRUE(QDir().mkpath(interface0));
  for (const auto& [name, value] : {std::pair{"idVendor", "10c4"}, std::pair{"idProduct", "8075"},
                                    std::pair{"serial", serial}}) {
    QFile attr(device + "/" + name);
    ASSERT_TRUE(attr.open(QIODevice::WriteOnly));
    attr.write(QByteArray(value) + "\n");
  }
  // With no driver named, no driver link is made, which "ports" reports as "no driver is bound".
  if (!driver.isEmpty()) {
    const QString target = root + "/bus/usb/drivers/" + driver;
    ASSERT_TRUE(QDir().mkpath(target));
    ASSERT_TRUE(QFile::link(target, interface0 + "/driver"));
  }
  ListOnBus(root, bus);
}

}  // namespace

TEST(CliPorts, ACableWithoutASerialDeviceIsNamedWithWhatToDo) {
  CliRig rig;
  rig.setup.sysfsRoot = rig.File("sys");
  AddUnboundCable(rig.setup.sysfsRoot, "1-2", "0001", "");
  AddUnboundCable(rig.setup.sysfsRoot, "1-3", "0002", "usbfs");
  // A cable of another product id that has a tty must appear in neither the unbound list nor its
  // messages.
  AddUsbTty(rig.setup.sysfsRoot, "1-4", "ttyUSB3", "10c4", "ea60", "0003");  // another bridge
  ListOnBus(rig.setup.sysfsRoot, "1-4");
  const CliRunResult r = rig.Run({"ports"});
  ASSERT_EQ(r.exit, 0) << Show(r);
  EXPECT_TRUE(r.err.contains("serial 0001 on USB 1-2 has no serial port: no driver is bound"))
      << Show(r);
  // The advice of which module to load is printed with the unbound cable.
  EXPECT_TRUE(r.err.contains("modprobe cp210x")) << Show(r);
  EXPECT_TRUE(r.err.contains("serial 0002 on USB 1-3 has no serial port: the driver usbfs holds it"))
      << Show(r);
  const QJsonArray unbound = r.json["unboundCables"].toArray();
  ASSERT_EQ(unbound.size(), 2);
  EXPECT_EQ(unbound[0].toObject()["usb"], "1-2");
  // "driver" is null when no driver is bound, and holds the driver's name otherwise.
  EXPECT_TRUE(unbound[0].toObject()["driver"].isNull());
  EXPECT_EQ(unbound[1].toObject()["driver"], "usbfs");

  // Once a serial driver made its tty, the cable is a port, not a puzzle.
  TempDir bound;
  // A fresh sysfs root where the same cable, 1-2 with serial 0001, now has a tty.
  AddUsbTty(bound.Path(), "1-2", "ttyUSB0", "10c4", "8075", "0001");
  ListOnBus(bound.Path(), "1-2");
  rig.setup.sysfsRoot = bound.Path();
  const CliRunResult again = rig.Run({"ports"});
  EXPECT_TRUE(again.json["unboundCables"].toArray().isEmpty()) << Show(again);
  EXPECT_FALSE(again.err.contains("has no serial port")) << Show(again);
}

