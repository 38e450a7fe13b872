#include "slots.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

#include "link/glb.h"
#include "station.h"
#include "util/config_keys.h"
#include "util/helpers.h"
#include "util/inifile.h"

QStringList StoredSlots(const QString& iniPath) {
  const IniFile ini(iniPath);
  QStringList paths;
  for (int n = 1;; ++n) {
    const Text value =
        TrimBlanks(ini.ReadString(config::kStationSection, config::kSlotKeyPrefix + Text::number(n), ""));
    if (value.isEmpty()) break;
    paths << ToQt(value);
  }
  return paths;
}

QList<StationTarget> SlotTargets(const QString& iniPath, const ComPortMap& map) {
  QList<StationTarget> targets;
  const QStringList paths = StoredSlots(iniPath);
  int32_t spare = 99;
  for (qsizetype i = 0; i < paths.size(); ++i) {
    int32_t port = map.ComForDevice(paths[i]);
    if (!port) {
      // Numbers above the fixed rule's, not named in [PORTS].
      while (spare > 60 && map.Explicit().count(spare)) --spare;
      port = spare--;
    }
    targets.append({static_cast<int32_t>(i + 1), port, paths[i]});
  }
  return targets;
}

QStringList PhysicalPaths(const QString& devRoot) {
  const QDir dir(devRoot + "/serial/by-path");
  QStringList paths;
  for (const QString& name : dir.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot, QDir::Name))
    paths << dir.filePath(name);
  return paths;
}

int SlotsCommand(const Arguments& arguments, Console& console, const ComPortMap& map, const QString& devRoot) {
  const QString action = arguments.words.value(1);
  if (arguments.words.size() > 2 || (!action.isEmpty() && action != QLatin1String("save")))
    return console.Usage(QStringLiteral("slots: no action, or \"save\""));
  const QString iniPath = Glb->IniPath();
  QStringList stored = StoredSlots(iniPath);
  const QStringList present = PhysicalPaths(devRoot);
  QStringList added;
  if (action == QLatin1String("save")) {
    // Each device not yet stored becomes the next slot.
    IniFile ini(iniPath);
    for (const QString& path : present) {
      if (stored.contains(path)) continue;
      stored << path;
      added << path;
      ini.WriteString(config::kStationSection, config::kSlotKeyPrefix + Text::number(stored.size()), FromQt(path));
    }
    QString error;
    if (!added.isEmpty() && !ini.UpdateFile(&error)) {
      console.Err(FromQt(iniPath + ": " + error));
      return kExitFile;
    }
  }
  QJsonArray list;
  const auto show = [&](int slot, const QString& path) {
    const QString device = QFileInfo(path).canonicalFilePath();
    const int32_t com = device.isEmpty() ? 0 : map.ComForDevice(path);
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
  for (qsizetype i = 0; i < stored.size(); ++i) show(static_cast<int>(i + 1), stored[i]);
  for (const QString& path : present)
    if (!stored.contains(path)) show(0, path);
  console.Set("slots", list);
  if (present.isEmpty()) console.Note(FromQt("no USB-serial device in " + devRoot + "/serial/by-path"));
  return kExitOk;
}
