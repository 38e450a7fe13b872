/*
 * Finds the station's USB-serial sockets by their physical USB path, stores them as numbered slot
 * keys in the station section of the INI file, and maps each stored slot back to the tty now
 * plugged there and to a COM number. PhysicalDevices lists udev's by-path links, or without that
 * folder builds the same names from sysfs through UsbPlaceName, so a stored slot matches either
 * way. StoredSlots reads the numbered keys. SlotTargets and SlotsCommand join the stored paths
 * with the present devices and the ComPortMap. "slots save" only appends, so slot numbers already
 * stored keep their devices.
 */
#include "slots.h"

#include <algorithm>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

#include "link/glb.h"
#include "station.h"
#include "util/config_keys.h"
#include "util/helpers.h"
#include "util/inifile.h"

namespace {

// Reads a sysfs attribute file whole as Latin-1, trimmed. An empty result means either that the
// file could not be opened or that the attribute is empty, and callers treat both as "absent".
QString ReadAttr(const QString& dir, const QString& name) {
  QFile file(dir + "/" + name);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromLatin1(file.readAll()).trimmed();
}

// Canonical path of the parent, with symlinks resolved, so walking up follows the real device
// tree. The result is empty when the path does not exist, which ends the upward loops below.
QString Parent(const QString& dir) { return QFileInfo(dir + "/..").canonicalFilePath(); }

// The name udev gives the place of a tty on USB (its ID_PATH, and "-portN"
// for a bridge's Nth port): the host controller ("pci-0000:00:14.0"), then
// "usb-0:" and the ports from the root hub on with configuration and
// interface ("2:1.0", "1.4:1.0"). Empty for a tty not on USB.
QString UsbPlaceName(const QString& ttyDevice) {
  QString intf = ttyDevice;
  // Climbs at most three levels from the tty's device folder until it reaches a folder that has
  // bInterfaceNumber, which is the USB interface. If none is found within those levels, the tty is
  // not on USB.
  for (int up = 0; up < 3 && !intf.isEmpty() && ReadAttr(intf, "bInterfaceNumber").isEmpty(); ++up)
    intf = Parent(intf);
  if (intf.isEmpty() || ReadAttr(intf, "bInterfaceNumber").isEmpty()) return {};
  const QString intfName = QFileInfo(intf).fileName();  // "1-2:1.0"
  // The interface folder name holds the bus before the dash and the port chain with configuration
  // and interface after it. For "1-2:1.0", mid(dash + 1) gives "2:1.0".
  const qsizetype dash = intfName.indexOf(u'-');
  if (dash < 0) return {};
  // Up through the hubs to the root hub ("usb1"); its parent is the controller.
  QString dir = Parent(intf);
  while (!dir.isEmpty() && !QFileInfo(dir).fileName().startsWith(QLatin1String("usb"))) dir = Parent(dir);
  // If the walk reached the top without finding a "usb…" folder, the controller name is left empty
  // and the device gets no name.
  const QString controllerDir = dir.isEmpty() ? QString() : Parent(dir);
  const QString controller = QFileInfo(controllerDir).fileName();
  if (controller.isEmpty()) return {};
  // The controller counts as PCI when its subsystem link resolves to a path ending in "/pci", or
  // when its name has the PCI address form. Any other controller gets the "platform-" prefix.
  // Example: controller "0000:00:14.0" with interface "1-2:1.0" gives
  // "pci-0000:00:14.0-usb-0:2:1.0".
  const bool pci = QFileInfo(controllerDir + "/subsystem").canonicalFilePath().endsWith(QLatin1String("/pci")) ||
                   QRegularExpression(QStringLiteral("^[0-9a-f]{4}:[0-9a-f]{2}:[0-9a-f]{2}\\.[0-9a-f]$"))
                       .match(controller)
                       .hasMatch();
  QString name = (pci ? QStringLiteral("pci-") : QStringLiteral("platform-")) + controller + "-usb-0:" +
                 intfName.mid(dash + 1);
  // port_number is read only when the loop climbed above the tty folder. A value of "1" appends
  // "-port1", which keeps the ports of a multi-port bridge apart.
  const QString port = ttyDevice == intf ? QString() : ReadAttr(ttyDevice, "port_number");
  if (!port.isEmpty()) name += "-port" + port;
  return name;
}

// The device a stored slot path stands for now, "" when it is not plugged.
QString DeviceOf(const QString& path, const QList<PhysicalDevice>& present) {
  // A stored by-path link that still exists resolves to its tty. Without the link (no udev), the
  // path is looked up among the names built from sysfs. The result is empty when the path matches
  // neither.
  const QString canonical = QFileInfo(path).canonicalFilePath();
  if (!canonical.isEmpty()) return canonical;
  for (const PhysicalDevice& device : present)
    if (device.path == path) return device.device;
  return {};
}

}  // namespace

QStringList StoredSlots(const QString& iniPath) {
  const IniFile ini(iniPath);
  QStringList paths;
  // Reads the numbered slot keys counting up from 1 and stops at the first empty value. A gap in
  // the numbering therefore hides every slot after it.
  for (int n = 1;; ++n) {
    const Text value =
        TrimBlanks(ini.ReadString(config::kStationSection, config::kSlotKeyPrefix + Text::number(n), ""));
    if (value.isEmpty()) break;
    paths << ToQt(value);
  }
  return paths;
}

QList<StationTarget> SlotTargets(const QString& iniPath, const ComPortMap& map, const QString& devRoot,
                                 const QString& sysfsRoot) {
  QList<StationTarget> targets;
  const QStringList paths = StoredSlots(iniPath);
  const QList<PhysicalDevice> present = PhysicalDevices(devRoot, sysfsRoot);
  // Spare COM numbers count down from 99 and go to slots whose device the map does not name.
  int32_t spare = 99;
  for (qsizetype i = 0; i < paths.size(); ++i) {
    // Without udev's link the slot's tty is opened by its own name.
    const QString device = QFileInfo::exists(paths[i]) ? paths[i] : DeviceOf(paths[i], present);
    // When the slot is not plugged, the stored path itself is kept as the device, so the slot
    // still gets a target.
    const QString open = device.isEmpty() ? paths[i] : device;
    int32_t port = map.ComForDevice(open);
    if (!port) {
      // Numbers above the fixed rule's, not named in [PORTS].
      while (spare > 60 && map.Explicit().count(spare)) --spare;
      port = spare--;
    }
    // Slot numbers are 1-based and follow the stored order.
    targets.append({static_cast<int32_t>(i + 1), port, open});
  }
  return targets;
}

QList<PhysicalDevice> PhysicalDevices(const QString& devRoot, const QString& sysfsRoot) {
  QList<PhysicalDevice> devices;
  const QDir byPath(devRoot + "/serial/by-path");
  // When by-path exists, its entries are listed sorted by name and each device is the link's
  // canonical target. The sysfs tree is then not consulted at all.
  if (byPath.exists()) {
    for (const QString& name : byPath.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot, QDir::Name))
      devices.append({byPath.filePath(name), QFileInfo(byPath.filePath(name)).canonicalFilePath()});
    return devices;
  }
  const QDir ttyClass(sysfsRoot + "/class/tty");
  for (const QString& tty : ttyClass.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System)) {
    const QString place = UsbPlaceName(QFileInfo(ttyClass.filePath(tty) + "/device").canonicalFilePath());
    // The path is placed under by-path even though that folder is missing, so the name equals the
    // one udev would make. The device is the tty under devRoot.
    if (!place.isEmpty()) devices.append({byPath.filePath(place), devRoot + "/" + tty});
  }
  // Sorted by path so that the order matches the sorted by-path listing.
  std::sort(devices.begin(), devices.end(),
            [](const PhysicalDevice& a, const PhysicalDevice& b) { return a.path < b.path; });
  return devices;
}

int SlotsCommand(const Arguments& arguments, Console& console, const ComPortMap& map, const QString& devRoot,
                 const QString& sysfsRoot) {
  const QString action = arguments.words.value(1);
  // Accepts nothing after "slots", or the single word "save". Any other action, or an extra word,
  // is a usage error.
  if (arguments.words.size() > 2 || (!action.isEmpty() && action != QLatin1String("save")))
    return console.Usage(QStringLiteral("slots: no action, or \"save\""));
  const QString iniPath = Glb->IniPath();
  QStringList stored = StoredSlots(iniPath);
  const QList<PhysicalDevice> devices = PhysicalDevices(devRoot, sysfsRoot);
  QStringList present;
  for (const PhysicalDevice& device : devices) present << device.path;
  QStringList added;
  if (action == QLatin1String("save")) {
    // Each device not yet stored becomes the next slot.
    IniFile ini(iniPath);
    // Each present path that is not yet stored is appended, and its key number is the new count of
    // stored paths. With two slots stored, the first new device becomes slot 3.
    for (const QString& path : present) {
      if (stored.contains(path)) continue;
      stored << path;
      added << path;
      ini.WriteString(config::kStationSection, config::kSlotKeyPrefix + Text::number(stored.size()), FromQt(path));
    }
    QString error;
    // The INI file is rewritten only when something was added. A failed write exits with kExitFile
    // before anything is listed.
    if (!added.isEmpty() && !ini.UpdateFile(&error)) {
      console.Err(FromQt(iniPath + ": " + error));
      return kExitFile;
    }
  }
  QJsonArray list;
  // Prints one tab-separated row and adds one JSON entry per path. Slot 0 marks a present device
  // that is not stored: it prints as "-" and is null in the JSON. "added" marks the paths this
  // save stored.
  const auto show = [&](int slot, const QString& path) {
    const QString device = DeviceOf(path, devices);
    const int32_t com = device.isEmpty() ? 0 : map.ComForDevice(device);
    console.Out(FromQt(QStringLiteral("%1\t%2\t%3\t%4")
                           .arg(slot ? QStringLiteral("Slot%1").arg(slot) : QStringLiteral("-"), path,
                                device.isEmpty() ? QStringLiteral("(not plugged)") : device,
                                com ? QStringLiteral("COM%1").arg(com) : QStringLiteral("-"))));
    list.append(QJsonObject{{"slot", slot ? QJsonValue(slot) : QJsonValue()},
                            {"path", path},
                            {"device", device.isEmpty() ? QJsonValue() : QJsonValue(device)},
                            {"com", com ? QJsonValue(com) : QJsonValue()},
                            {"added", added.contains(path)}});
  };
  // Stored slots are listed first in slot order, then each present device that no slot holds.
  for (qsizetype i = 0; i < stored.size(); ++i) show(static_cast<int>(i + 1), stored[i]);
  for (const QString& path : present)
    if (!stored.contains(path)) show(0, path);
  console.Set("slots", list);
  // The note names both places searched, because either one may have supplied the list.
  if (present.isEmpty())
    console.Note(FromQt("no USB-serial device in " + devRoot + "/serial/by-path or below " + sysfsRoot + "/class/tty"));
  return kExitOk;
}
