/*
 * Maps the tool's COM numbers to Linux device paths and back, and reads the USB bridge's state
 * from sysfs. ComPortMap looks up its explicit entries first and falls back to the fixed rule
 * table. The INI helpers read and write those entries. FindUsbSerialComNames walks each tty up to
 * its USB interface, matches vendor, product, interface number and serial, and turns each match
 * into a COM name through the map. FindUnboundUsbDevices lists matching devices whose interface 0
 * has no tty below it.
 */
#include "comports.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "util/config_keys.h"
#include "util/helpers.h"
#include "util/inifile.h"

namespace {

// One row per device kind: the device prefix plus n maps to COM firstCom + n, for n from 0 to
// kPerKind - 1.
struct Rule {
  const char* prefix;
  int32_t firstCom;
};
// The rows give COM 1..20, 21..40 and 41..60; COM 61..99 maps only through explicit entries.
constexpr Rule kRules[] = {{"ttyS", 1}, {"ttyUSB", 21}, {"ttyACM", 41}};
constexpr int32_t kPerKind = 20;

}  // namespace

ComPortMap::ComPortMap(std::map<int32_t, QString> explicitEntries)
    : explicit_(std::move(explicitEntries)) {}

QString ComPortMap::RulePath(int32_t com) {
  for (const Rule& r : kRules)
    if (com >= r.firstCom && com < r.firstCom + kPerKind)
      return QString("/dev/%1%2").arg(r.prefix).arg(com - r.firstCom);
  return {};
}

int32_t ComPortMap::RuleCom(const QString& deviceName) {
  // Only the file name counts, so "ttyUSB0" and "/dev/ttyUSB0" give the same number.
  const QString name = QFileInfo(deviceName).fileName();
  for (const Rule& r : kRules) {
    const QString prefix = QString::fromLatin1(r.prefix);
    if (!name.startsWith(prefix)) continue;
    bool ok = false;
    // The rest must convert to an integer in 0..19: ttyACM5 gives 41 + 5 = 46, while ttyUSB25
    // matches no row and gives 0.
    const int n = name.mid(prefix.size()).toInt(&ok);
    if (ok && n >= 0 && n < kPerKind) return r.firstCom + n;
  }
  return 0;
}

QString ComPortMap::DevicePath(int32_t com) const {
  // The range check comes first, so an explicit entry set outside 1..99 is never returned.
  if (com < 1 || com > 99) return {};
  auto it = explicit_.find(com);
  if (it != explicit_.end()) return it->second;
  return RulePath(com);
}

int32_t ComPortMap::ComForDevice(const QString& path) const {
  // For a path that does not resolve, canonical is empty, and only an exact string match can find
  // an explicit entry.
  const QString canonical = QFileInfo(path).canonicalFilePath();
  auto same = [&](const QString& other) {
    // Compares both as written and after resolving symlinks, so an entry that names a link to the
    // device still matches.
    if (other == path) return true;
    const QString c = QFileInfo(other).canonicalFilePath();
    return !c.isEmpty() && c == canonical;
  };
  // std::map iterates in ascending COM order, so when two entries name the same device, the lower
  // COM number wins.
  for (const auto& [com, device] : explicit_)
    if (same(device)) return com;
  const int32_t rule = RuleCom(canonical.isEmpty() ? path : canonical);
  // A rule number taken by an explicit entry belongs to that entry.
  if (rule && !explicit_.count(rule)) return rule;
  return 0;
}

std::map<int32_t, QString> ReadPortEntries(const QString& iniPath) {
  std::map<int32_t, QString> entries;
  IniFile ini(iniPath);
  for (const Text& key : ini.ReadSection(config::kPortsSection)) {
    // Keys are trimmed and uppercased, so " com5 " reads as COM5.
    const Text upper = UpperAscii(TrimBlanks(key));
    if (!upper.startsWith("COM")) continue;
    const Text digits = upper.mid(3);
    bool ok = !digits.isEmpty();
    // Only plain digits pass, so "COM" alone or "COM5A" is skipped.
    for (char c : digits) ok = ok && c >= '0' && c <= '9';
    const int32_t com = ok ? ParseInt(digits) : 0;
    const Text device = TrimBlanks(ini.ReadString(config::kPortsSection, key, ""));
    // Numbers outside 1..99 and empty device values are dropped; a second key for the same number
    // overwrites the first.
    if (com >= 1 && com <= 99 && !device.isEmpty()) entries[com] = ToQt(device);
  }
  return entries;
}

bool WritePortEntry(const QString& iniPath, int32_t com, const QString& device) {
  if (com < 1 || com > 99) return false;
  IniFile ini(iniPath);
  ini.WriteString(config::kPortsSection, config::PortKey(com), FromQt(device));
  return ini.UpdateFile();
}

bool RemovePortEntry(const QString& iniPath, int32_t com) {
  IniFile ini(iniPath);
  // Unlike WritePortEntry there is no range check: any number's key is deleted and the file
  // rewritten.
  ini.DeleteKey(config::kPortsSection, config::PortKey(com));
  return ini.UpdateFile();
}

namespace {

QString ReadAttr(const QString& dir, const char* name) {
  QFile f(dir + "/" + name);
  if (!f.open(QIODevice::ReadOnly)) return {};
  // A missing or unreadable attribute gives "", which matches no vendor, product or interface
  // number; trimming removes the line end.
  return QString::fromLatin1(f.readAll()).trimmed();
}

}  // namespace

QString FindUsbSerialComName(const ComPortMap& map, const QString& vendor,
                             const QString& product, int interfaceNumber,
                             const QString& serial, const QString& sysfsRoot) {
  const QStringList names = FindUsbSerialComNames(map, vendor, product, interfaceNumber, serial, sysfsRoot);
  return names.isEmpty() ? QString() : names.first();
}

QStringList FindUsbSerialComNames(const ComPortMap& map, const QString& vendor,
                                  const QString& product, int interfaceNumber,
                                  const QString& serial, const QString& sysfsRoot) {
  QStringList names;
  const QDir ttyClass(sysfsRoot + "/class/tty");
  const QStringList ttys = ttyClass.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System);
  for (const QString& tty : ttys) {
    // class/tty/<name>/device is the USB interface (ttyACM) or the port below
    // it (ttyUSB); walk up until an interface with bInterfaceNumber appears.
    QString dir = QFileInfo(ttyClass.filePath(tty) + "/device").canonicalFilePath();
    // At most three levels are tried, and a tty with no interface within them is skipped.
    for (int up = 0; up < 3 && !dir.isEmpty(); ++up) {
      const QString ifNumber = ReadAttr(dir, "bInterfaceNumber");
      if (!ifNumber.isEmpty()) {
        const QString usbDevice = QFileInfo(dir + "/..").canonicalFilePath();
        bool ok = false;
        // The attribute is read as hex, so "00" gives interface 0.
        const int number = ifNumber.toInt(&ok, 16);
        if (ok && number == interfaceNumber &&
            ReadAttr(usbDevice, "idVendor").compare(vendor, Qt::CaseInsensitive) == 0 &&
            ReadAttr(usbDevice, "idProduct").compare(product, Qt::CaseInsensitive) == 0 &&
            (serial == QLatin1String("*") || ReadAttr(usbDevice, "serial") == serial)) {
          const int32_t com = map.ComForDevice("/dev/" + tty);
          // A matching tty with neither a rule nor an explicit entry has COM 0 and is left out.
          if (com) names << QString("COM%1").arg(com);
        }
        // The first level that has an interface number ends the walk, whether or not it matched.
        break;
      }
      dir = QFileInfo(dir + "/..").canonicalFilePath();
    }
  }
  return names;
}

QList<UnboundUsbDevice> FindUnboundUsbDevices(const QString& vendor, const QString& product,
                                              const QString& sysfsRoot) {
  QList<UnboundUsbDevice> found;
  const QDir devices(sysfsRoot + "/bus/usb/devices");
  for (const QString& name : devices.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System)) {
    // The bus's device entries carry no colon, so skipping names with one leaves only devices.
    if (name.contains(u':')) continue;  // an interface, not a device
    const QString device = QFileInfo(devices.filePath(name)).canonicalFilePath();
    if (ReadAttr(device, "idVendor").compare(vendor, Qt::CaseInsensitive) != 0 ||
        ReadAttr(device, "idProduct").compare(product, Qt::CaseInsensitive) != 0)
      continue;
    // Interface 0: a serial driver puts its ttyUSBn (or tty/ttyACMn) below it.
    const QString interface0 = device + "/" + name + ":1.0";
    const QDir below(interface0);
    // Any entry below the interface whose name starts with "tty" counts as a serial device, and
    // such a device is not listed.
    const bool hasTty = !below.entryList({"tty*"}, QDir::Dirs | QDir::System).isEmpty();
    if (hasTty) continue;
    // The driver link's last path part is the driver's name; with no link, the target is empty and
    // so is the driver.
    const QString driver = QFileInfo(interface0 + "/driver").symLinkTarget();
    found.append({name, ReadAttr(device, "serial"),
                  driver.isEmpty() ? QString() : QFileInfo(driver).fileName()});
  }
  return found;
}
