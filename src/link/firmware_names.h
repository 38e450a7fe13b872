#pragma once
// The names of the firmware files and the rules that tie them together. The
// data set and the user data image are named after the program image's stem,
// and release folders copied from case-insensitive file systems hold the
// files in any case ("ORX720NT.BIN" beside "orx720nt.h20"). The port
// configuration and the upload both go by these rules.
#include <QString>
#include <QStringList>

inline constexpr char kDefaultHexFileName[] = "orx720nt.h20";
inline constexpr char kDefaultBinFileName[] = "orx720nt.bin";
inline constexpr char kDefaultUserFileName[] = "userorx720nt.bin";

// ---- names derived from the program image ----

// The stem of a program image's file name: up to its first "."; a name
// without "." has an empty stem. Every file named after the image uses it.
QString HexStem(const QString& hexFileName);

// The files that belong to a program image, derived whenever the image is applied.
struct CompanionPaths {
  QString BinFilePath;  // HexFileDir + stem + ".bin"
  QString UserBinPath;  // HexFileDir + "User" + stem + ".bin"
};
CompanionPaths CompanionPathsFor(const QString& hexFileDir, const QString& hexFileName);

// The "_ESTD" data set of the standard uploads; binFilePath is returned when
// the rule does not apply (a name without ".").
QString StandardBinPath(const QString& hexFileDir, const QString& hexFileName,
                        const QString& binFilePath);

// Whether fileName is a regional data set of the program image: it matches
// stem + "*.bin" without regard to case and its upper-case name begins with
// "ORX720NT".
bool IsRegionCandidate(const QString& fileName, const QString& hexFileName);
// The candidate names (no folder) in hexFileDir, any kind of entry (hidden
// files and folders too). Sorted by name without regard to case, so the stored
// "Region" position means the same file from one run to the next.
QStringList RegionCandidates(const QString& hexFileDir, const QString& hexFileName);

// ---- names in any case ----

// The files of folder (hidden and special ones too) whose names equal name
// without regard to case, sorted by name.
QStringList FilesNamedAnyCase(const QString& folder, const QString& name);

// The file found for path: path itself when it exists, else the one entry of
// its folder whose name equals path's without regard to case. Two or more
// such entries (and none exactly) are ambiguous: they are listed and path is
// returned.
struct DataFileLookup {
  QString path;
  QStringList ambiguous;  // full paths, sorted
};
DataFileLookup FindDataFile(const QString& path);

// The name as it is on disk in folder (which ends with "/"): name itself
// when folder holds that file, else the first file whose name equals it
// without regard to case; empty when there is none or name has a folder part.
QString NameOnDisk(const QString& folder, const QString& name);
// folder + the name as it is on disk, or folder + name when there is none.
QString PathOnDisk(const QString& folder, const QString& name);
