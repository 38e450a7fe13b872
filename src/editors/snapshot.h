#pragma once
// Everything of one instrument in one file (".s720"): identity, version,
// parameter memory, printer texts, fuel table, ALV values and display
// language, read through the editors' own exchanges; two such states
// compared field by field by name, and a state written back through the
// editors' own writes. The windows and the command line both use this.
//
// The file is JSON. Binary areas are hex lines of 16 bytes and they are what
// counts; the decoded fields beside them are for the reader. A SHA-256 over
// the content notices a damaged or hand-edited file; a mismatch is a
// warning only, so a technician may edit a file on purpose.
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <vector>

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include "editors/alv_params.h"
#include "editors/instrument_language.h"
#include "editors/option_catalogue.h"
#include "util/text.h"

inline constexpr char kSnapshotFormat[] = "setup720-snapshot";
inline constexpr int kSnapshotFormatVersion = 1;
inline constexpr char kSnapshotSuffix[] = ".s720";
// A snapshot is a few kilobytes; anything near a megabyte is none.
inline constexpr qint64 kMaxSnapshotFileSize = 1 << 20;

// The parts a restore may write, in the order it writes them.
enum class SnapshotPart { Params, Printer, Fuel, Alv, Language };
inline constexpr SnapshotPart kAllSnapshotParts[] = {SnapshotPart::Params, SnapshotPart::Printer,
                                                     SnapshotPart::Fuel, SnapshotPart::Alv,
                                                     SnapshotPart::Language};
// "params", "printer", "fuel", "alv", "language".
QString SnapshotPartName(SnapshotPart part);
std::optional<SnapshotPart> SnapshotPartFromName(const QString& name);
// "params,printer": the parts named, or nothing with *error for an unknown name.
std::optional<std::set<SnapshotPart>> ParseSnapshotParts(const QString& list, QString* error);

struct Snapshot {
  QString Tool;   // program and version that wrote it
  QString Time;   // UTC, ISO 8601
  int32_t Port = 0;
  Text Identity;  // "R001"
  Text Version;   // "R002"

  QByteArray Params;        // parameter memory, 256 bytes
  QByteArray PrinterImage;  // text memory: the 256-byte user data image
  bool FuelInstalled = false;
  QByteArray Fuel;          // header and table as the fuel window reads them
  Text AlvLine;             // "R180" parameter line
  Text AlvSerialAnswer;     // "R181" answer
  LanguageTable Language;

  int32_t SerialNumber() const;  // from the option record
  int32_t TypeNumber() const;
  AlvParams Alv() const { return ParseAlvParameterLine(AlvLine); }
  std::optional<int32_t> AlvSerial() const;
  QList<Text> PrinterLines() const;
  Text FuelName() const;
};

// The family of an identity answer ("ORX", "QV", "TAL"; blanks ignored,
// letter case too), empty for none.
Text IdentityFamily(const Text& identity);

// ---- file ----

// The JSON object with the decoded fields, the hash included.
QJsonObject SnapshotJson(const Snapshot& snapshot, const OptionTables& tables = BuiltInOptionTables());
QByteArray SnapshotFileBytes(const Snapshot& snapshot, const OptionTables& tables = BuiltInOptionTables());

struct SnapshotParse {
  std::optional<Snapshot> snapshot;
  QString error;         // names the field; set when there is no snapshot
  bool hashMatches = true;
};
// Reads a file's contents. Nothing is guessed: a missing field, a wrong
// length, a bad hex pair is an error naming the field.
SnapshotParse ParseSnapshot(const QByteArray& contents);
// The file: also "no such file", "file too large" in the error.
SnapshotParse LoadSnapshotFile(const QString& path);
// The warning for a hash that does not match.
QString SnapshotHashWarning(const QString& path);

// ---- instrument ----

// Reads everything through the editors' exchanges (the caller holds the
// port's claim). False with *error naming the part that failed; the
// program's shared memory images are left as they were.
bool ReadInstrumentSnapshot(Snapshot* snapshot, QString* error,
                            const std::function<void(const QString&)>& progress = {});

// The backup before an upload: Daten/Sicherung/<serial>_<UTC time>.s720.
QString BackupSnapshotPath(const QString& dataDir, const Snapshot& snapshot);
// Reads the instrument and writes the backup; the path, or nothing with *error.
std::optional<QString> SaveBackupSnapshot(const QString& dataDir, QString* error);

// Sets the upload's SaveSnapshotHook to SaveBackupSnapshot in the program
// folder's "Daten";
// the log line is "Sicherung: <path>" or "Sicherung fehlgeschlagen: <why>".
void InstallUploadSnapshot();

// ---- differences ----

struct SnapshotDifference {
  QString Part;   // a restorable part's name, or "instrument" (identity, version)
  QString Field;  // "option bit 5 (...)", "printer line 2 (header 2)", ...
  QString Left;   // the value on either side
  QString Right;
};
std::vector<SnapshotDifference> DiffSnapshots(const Snapshot& a, const Snapshot& b,
                                              const OptionTables& tables = BuiltInOptionTables());
// "field: left -> right" lines.
QStringList DifferenceLines(const std::vector<SnapshotDifference>& differences);

// ---- restore ----

// What a restore aims at: the file's state, with the connected instrument's
// serial number (parameter memory and ALV) when keepSerial.
Snapshot WantedState(const Snapshot& file, const Snapshot& connected, bool keepSerial);

enum class PartOutcome { Unchanged, Written, Failed, NotWritten, Skipped };
QString PartOutcomeName(PartOutcome outcome);

struct RestoreReport {
  std::vector<std::pair<SnapshotPart, PartOutcome>> Parts;
  QStringList Messages;                          // why a part failed or was skipped
  std::vector<SnapshotDifference> Remaining;     // after the read-back
  bool ReadBack = false;                         // the read-back ran
  bool Ok() const;
};
// Writes the parts (of those chosen) in which wanted and connected differ,
// in order, through the editors' writes; stops at the first part that fails
// (the rest are "not written"), then reads everything back and names what
// still differs in the chosen parts.
RestoreReport RestoreSnapshot(const Snapshot& wanted, const Snapshot& connected,
                              const std::set<SnapshotPart>& parts,
                              const std::function<void(const QString&)>& progress = {});
