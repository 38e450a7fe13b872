#pragma once
// A station run: one command on many ports at once. Each port runs in a
// process of its own (this program again, for that one port, its events on
// a pipe), so that every port's exchanges stay single-threaded and one
// port's fault stays away from the others. The parent collects the events,
// draws the live table, and gives one result per port.
#include <cstdint>

#include <QList>
#include <QString>

#include "arguments.h"
#include "commands.h"
#include "console.h"

struct StationTarget {
  int32_t slot = 0;  // the station's place (Slot1 = 1), 0 when ports were named
  int32_t port = 0;  // COM number
  QString device;
};

// --port with a list ("1,3,5-8"), "all" or "slots", --usb all, --events or
// --watch: the line is run as a station.
bool IsStationLine(const Arguments& arguments);

// "1,3,5-8", "COM2,COM4": the COM numbers in the order given, each once;
// false with *error for anything else.
bool ParsePortList(const QString& text, QList<int32_t>* ports, QString* error);

// --usb all: the COM numbers of every instrument USB cable in the sysfs tree
// below sysfsRoot, in the order sysfs lists them.
QList<int32_t> UsbCablePorts(const ComPortMap& map, const QString& sysfsRoot);

// Checks the line's file names against the number of ports (a file written
// per instrument names it with {port} or {serial}), starts the children and
// waits for them. The line's own checks (usage, files) have passed.
int RunStation(const Arguments& arguments, Console& console, const RunSetup& setup);
