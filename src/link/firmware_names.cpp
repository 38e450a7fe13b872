/*
 * Applies the naming rules of the firmware files. The companion and standard data set paths come
 * from the program image's stem, and region candidates are filtered from the image's folder. The
 * lookups accept a file whose name differs only in case. FilesNamedAnyCase is the common step of
 * FindDataFile and NameOnDisk, and PathOnDisk falls back to the name as given.
 */
#include "firmware_names.h"

#include <QDir>
#include <QFileInfo>

#include "util/helpers.h"
#include "util/text.h"

QString HexStem(const QString& hexFileName) {
  // The first dot counts, so "orx720nt.v2.h20" gives "orx720nt".
  const qsizetype dot = hexFileName.indexOf(u'.');
  return dot < 0 ? QString() : hexFileName.left(dot);
}

CompanionPaths CompanionPathsFor(const QString& hexFileDir, const QString& hexFileName) {
  const QString stem = HexStem(hexFileName);
  // hexFileDir is joined as given, so it must end with "/": "/fw/" and "orx720nt.h20" give
  // "/fw/orx720nt.bin" and "/fw/Userorx720nt.bin".
  return {hexFileDir + stem + ".bin", hexFileDir + "User" + stem + ".bin"};
}

QString StandardBinPath(const QString& hexFileDir, const QString& hexFileName,
                        const QString& binFilePath) {
  // The default image, written in any case, maps to the upper-case "ORX720NT_ESTD.bin"; the
  // general rule below keeps the image's own case.
  if (UpperAscii(FromQt(hexFileName)) == "ORX720NT.H20") return hexFileDir + "ORX720NT_ESTD.bin";
  if (hexFileName.contains('.')) return hexFileDir + HexStem(hexFileName) + "_ESTD.bin";
  return binFilePath;
}

bool IsRegionCandidate(const QString& fileName, const QString& hexFileName) {
  const QString stem = HexStem(hexFileName);
  // With the stem "orx720nt" a name needs at least 12 characters, so "orx720nt.bin" is the
  // shortest candidate.
  if (fileName.size() < stem.size() + 4) return false;  // prefix and ".bin" must not overlap
  if (!fileName.startsWith(stem, Qt::CaseInsensitive)) return false;
  if (!fileName.endsWith(".bin", Qt::CaseInsensitive)) return false;
  // This test ignores the stem, so an image whose stem does not start with ORX720NT has no
  // candidates at all.
  return UpperAscii(FromQt(fileName)).startsWith("ORX720NT");
}

QStringList RegionCandidates(const QString& hexFileDir, const QString& hexFileName) {
  if (hexFileDir.isEmpty()) return {};  // QDir("") would be the working folder
  const QDir dir(hexFileDir);
  QStringList names = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                    QDir::Name | QDir::IgnoreCase);
  names.removeIf([&](const QString& name) { return !IsRegionCandidate(name, hexFileName); });
  return names;
}

QStringList FilesNamedAnyCase(const QString& folder, const QString& name) {
  QStringList matches;
  if (name.isEmpty()) return matches;
  // Unlike RegionCandidates, an empty folder means the working folder here.
  const QDir dir(folder.isEmpty() ? QStringLiteral(".") : folder);
  for (const QString& entry : dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name))
    if (entry.compare(name, Qt::CaseInsensitive) == 0) matches << entry;
  return matches;
}

DataFileLookup FindDataFile(const QString& path) {
  DataFileLookup result{path, {}};
  const qsizetype slash = path.lastIndexOf(u'/');
  const QString name = path.mid(slash + 1);
  if (name.isEmpty() || QFileInfo::exists(path)) return result;
  // A path without "/" gets slash -1, so its name is the whole path and its folder is empty: it is
  // searched as "." and its matches stay relative.
  const QString folder = path.left(slash + 1);
  QStringList matches = FilesNamedAnyCase(folder, name);
  for (QString& match : matches) match.prepend(folder);
  if (matches.size() == 1) result.path = matches[0];
  else if (matches.size() > 1) result.ambiguous = matches;
  return result;
}

QString NameOnDisk(const QString& folder, const QString& name) {
  if (name.isEmpty()) return {};
  if (QFileInfo(folder + name).isFile()) return name;
  if (name.contains(u'/')) return {};
  return FilesNamedAnyCase(folder, name).value(0);
}

QString PathOnDisk(const QString& folder, const QString& name) {
  const QString onDisk = NameOnDisk(folder, name);
  return folder + (onDisk.isEmpty() ? name : onDisk);
}
