#pragma once
// The places of a station: its USB sockets, named by their physical USB path
// (udev's /dev/serial/by-path links), because ttyUSB numbers follow the order
// of plugging and a cable's own serial is often missing or shared. Stored as
// Slot1, Slot2, ... in [STATION] of Setup720.INI.
#include <QList>
#include <QString>
#include <QStringList>

#include "arguments.h"
#include "console.h"
#include "link/comports.h"

struct StationTarget;

// The stored slots, each with a COM number for its run: the device's own
// when the map names it, otherwise a number no device uses.
QList<StationTarget> SlotTargets(const QString& iniPath, const ComPortMap& map, const QString& devRoot,
                                 const QString& sysfsRoot);
// The stored slot paths in slot order (Slot1 first).
QStringList StoredSlots(const QString& iniPath);

// A USB-serial device by its physical path, and the device it is now.
struct PhysicalDevice {
  QString path;    // <devRoot>/serial/by-path/<udev's ID_PATH>[-portN]
  QString device;  // <devRoot>/ttyUSB0
};
// The links in <devRoot>/serial/by-path, sorted. Without that folder (no
// udev, as in many containers) the same names, made from the USB devices in
// the sysfs tree below sysfsRoot, so that a slot is named alike either way.
QList<PhysicalDevice> PhysicalDevices(const QString& devRoot, const QString& sysfsRoot);

// "slots" and "slots save".
int SlotsCommand(const Arguments& arguments, Console& console, const ComPortMap& map, const QString& devRoot,
                 const QString& sysfsRoot);
