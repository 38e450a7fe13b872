/*
 * Runs "snapshot save/show/diff/restore" through one SnapshotRun per call. Run checks the action,
 * the word count and the restore-only options, then dispatches. A snapshot comes either from a
 * file through Load or from the connected instrument through ReadInstrument, which claims the port
 * first; the claim is made at most once per run and never in a dry run. Diff and Restore load
 * every file before asking the instrument, so a bad file ends the command with the port untouched.
 * Each action reports both text lines and console fields such as file, serial, differences,
 * changes, parts and verified.
 */
#include "snapshot_command.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include "editors/snapshot.h"
#include "editors/serial_number.h"
#include "link/glb.h"
#include "util/files.h"
#include "util/helpers.h"
#include "util/msgbox.h"
#include "util/msgtable.h"

namespace {

// "-" stands for the connected instrument.
constexpr char kInstrument[] = "-";

class SnapshotRun {
 public:
  SnapshotRun(const Arguments& args, Console& console, PortClaim& claim, bool dryRun, bool* reachedPort)
      : args_(args), console_(console), claim_(claim), dryRun_(dryRun), reachedPort_(reachedPort) {}

  int Run() {
    const QString action = args_.words.value(1);
    // Expected word count including "snapshot" and the action. Diff takes two sides, so "snapshot
    // diff a.snap -" has 4 words; the others take one file, for 3. An unknown action maps to 0,
    // which is a usage error.
    const qsizetype words = action == "diff" ? 4 : action == "restore" || action == "save" || action == "show" ? 3 : 0;
    if (words == 0) return console_.Usage("snapshot: save, show, diff or restore");
    if (args_.words.size() != words)
      return console_.Usage(QStringLiteral("snapshot %1: %2 argument").arg(action, args_.words.size() < words ? "missing" : "too many"));
    // --only, --keep-serial and --force are refused for any action other than restore, so they are
    // never silently ignored.
    if (action != "restore" && (args_.Has("only") || args_.Has("keep-serial") || args_.Has("force")))
      return console_.Usage("snapshot " + action + ": --only, --keep-serial and --force apply to restore only");
    if (action == "save") return Save();
    if (action == "show") return Show();
    if (action == "diff") return Diff();
    return Restore();
  }

 private:
  // The file word made absolute against the current folder, which is the path the messages and the
  // "file" field report.
  QString Path(qsizetype word) const { return QFileInfo(args_.words.value(word)).absoluteFilePath(); }

  // In a dry run the port is never claimed: reachedPort records that the command got this far, and
  // the false return ends the action as failed. After a successful claim, later calls return true
  // at once. The claim itself lives in the caller's PortClaim.
  bool Claim() {
    if (dryRun_) {
      if (reachedPort_) *reachedPort_ = true;
      return false;
    }
    if (claimed_) return true;
    Text error;
    if (!claim_.Claim(Glb->Serial.Backend(), Glb->ComPort, &error)) {
      console_.Err(error);
      return false;
    }
    claimed_ = true;
    return true;
  }

  std::optional<Snapshot> ReadInstrument() {
    if (!Claim()) return std::nullopt;
    Snapshot s;
    QString error;
    // Each part being read is shown as a "... part" info line. A read error prints its message and
    // yields nothing.
    if (!ReadInstrumentSnapshot(&s, &error, [this](const QString& part) { console_.Info(FromQt("... " + part)); })) {
      console_.Err(FromQt(error));
      return std::nullopt;
    }
    return s;
  }

  // The file's snapshot; nothing after the message naming the field.
  std::optional<Snapshot> Load(const QString& path) {
    const SnapshotParse parsed = LoadSnapshotFile(path);
    if (!parsed.snapshot) {
      console_.Err(FromQt(path + ": " + parsed.error));
      return std::nullopt;
    }
    // A hash mismatch only warns; the snapshot is still used.
    if (!parsed.hashMatches) console_.Warn(FromQt(SnapshotHashWarning(path)));
    return parsed.snapshot;
  }

  // The placeholders are replaced only after the read, because {serial} needs the serial number
  // just read. Example: "snap-{port}.json" with ComPort 3 becomes "snap-COM3.json".
  int Save() {
    QString path = Path(2);
    const std::optional<Snapshot> s = ReadInstrument();
    if (!s) return kExitFailed;
    // On a station each instrument gets a file of its own: "{port}" is COMn,
    // "{serial}" the serial number just read.
    path.replace(QLatin1String("{port}"), QStringLiteral("COM%1").arg(Glb->ComPort));
    path.replace(QLatin1String("{serial}"), ToQt(SerialNumberToText(s->SerialNumber(), nullptr)));
    // "file" is set before the write, so the final name is reported even when writing fails.
    console_.Set("file", path);
    QString error;
    if (!WriteWholeFile(path, SnapshotFileBytes(*s), &error)) {
      console_.Err(TrimBlanks(Glb->StrError->Item(10)) + " " + FromQt(path) + ": " + FromQt(error));
      return kExitFile;
    }
    console_.Set("serial", ToQt(SerialNumberToText(s->SerialNumber(), nullptr)));
    console_.Set("identity", ToQt(s->Identity));
    console_.Note(SerialNumberToText(s->SerialNumber(), nullptr) + " -> " + FromQt(path));
    return kExitOk;
  }

  // Prints the file's contents as German-labelled lines, taking some values from the Snapshot
  // itself and others from its JSON form. It works on the file alone and never touches the port.
  int Show() {
    const QString path = Path(2);
    console_.Set("file", path);
    const std::optional<Snapshot> s = Load(path);
    if (!s) return kExitFile;
    const QJsonObject json = SnapshotJson(*s);
    console_.Set("snapshot", json);
    const auto out = [this](const QString& line) { console_.Out(FromQt(line)); };
    out("Zeit: " + s->Time + " (" + s->Tool + ", COM" + QString::number(s->Port) + ")");
    out("Identit\u00e4t: " + ToQt(s->Identity));
    out("Version: " + ToQt(s->Version));
    out("Seriennummer: " + json["serial"].toString());
    // The type number is zero-padded to two digits, so 7 prints as "07".
    out(QStringLiteral("Ger\u00e4tetyp: %1").arg(s->TypeNumber(), 2, 10, QLatin1Char('0')));
    out("Optionen:");
    // One line per option bit, with the bit number right-aligned in 4 columns and "x" marking a
    // set bit, e.g. "   3 [x] name".
    for (const QJsonValue& bit : json["params"].toObject()["optionBits"].toArray())
      out(QStringLiteral("%1 [%2] %3")
              .arg(bit["bit"].toInt(), 4)
              .arg(bit["set"].toBool() ? "x" : " ", bit["name"].toString()));
    const QJsonArray displays = json["params"].toObject()["display"].toArray();
    // Displays and their rows are numbered from 1 for the reader.
    for (qsizetype d = 0; d < displays.size(); ++d) {
      out(QStringLiteral("Display %1:").arg(d + 1));
      const QJsonArray rows = displays[d].toArray();
      for (qsizetype r = 0; r < rows.size(); ++r) out(QStringLiteral("%1 %2").arg(r + 1, 4).arg(rows[r]["name"].toString()));
    }
    out("Drucken:");
    const QJsonArray prints = json["params"].toObject()["print"].toArray();
    for (qsizetype r = 0; r < prints.size(); ++r) out(QStringLiteral("%1 %2").arg(r + 1, 4).arg(prints[r]["name"].toString()));
    out("Druckertexte:");
    for (const Text& line : s->PrinterLines()) out("  \"" + ToQt(line) + "\"");
    out("Brennstofftabelle: " + (s->FuelInstalled ? ToQt(s->FuelName()) + QStringLiteral(", %1 Bytes").arg(s->Fuel.size())
                                                  : QStringLiteral("keine")));
    const QJsonObject alv = json["alv"].toObject();
    // Prints the ALV serial from the JSON when it is a string there, otherwise the raw answer
    // text.
    out("ALV: " + ToQt(s->AlvLine) + ", Seriennr " + (alv["serial"].isString() ? alv["serial"].toString() : ToQt(s->AlvSerialAnswer)));
    out("Sprache: " + ToQt(s->Language.CurrentName()));
    return kExitOk;
  }

  // Stores the differences as an array of part, field, left and right objects under the given key.
  void SetDifferences(const std::vector<SnapshotDifference>& differences, const QString& key) {
    QJsonArray list;
    for (const SnapshotDifference& d : differences)
      list.append(QJsonObject{{"part", d.Part}, {"field", d.Field}, {"left", d.Left}, {"right", d.Right}});
    console_.Set(key, list);
  }

  // Either side may be "-", meaning the connected instrument. The first loop loads the named
  // files; the second reads the instrument at most once and uses that one read for every "-" side.
  // So "snapshot diff - -" reads once and finds the instrument equal to itself.
  int Diff() {
    // The files are checked before the instrument is asked.
    std::optional<Snapshot> sides[2];
    for (int i = 0; i < 2; ++i) {
      if (args_.words.value(2 + i) == kInstrument) continue;
      sides[i] = Load(Path(2 + i));
      if (!sides[i]) return kExitFile;
    }
    std::optional<Snapshot> instrument;
    for (std::optional<Snapshot>& side : sides) {
      if (side) continue;
      if (!instrument) instrument = ReadInstrument();
      if (!instrument) return kExitFailed;
      side = instrument;
    }
    const Snapshot& a = *sides[0];
    const Snapshot& b = *sides[1];
    const std::vector<SnapshotDifference> differences = DiffSnapshots(a, b);
    // Equal sides exit with kExitOk. Any difference exits with kExitFailed and a failure text such
    // as "3 differences".
    console_.Set("equal", differences.empty());
    SetDifferences(differences, "differences");
    for (const QString& line : DifferenceLines(differences)) console_.Out(FromQt(line));
    if (differences.empty()) {
      console_.Out("equal");
      return kExitOk;
    }
    console_.SetFailure(FromQt(QStringLiteral("%1 differences").arg(differences.size())));
    return kExitFailed;
  }

  int Restore() {
    // All parts are restored unless --only names a subset; a bad --only list is a usage error.
    std::set<SnapshotPart> parts(std::begin(kAllSnapshotParts), std::end(kAllSnapshotParts));
    if (args_.Has("only")) {
      QString error;
      const auto only = ParseSnapshotParts(args_.Value("only"), &error);
      if (!only) return console_.Usage("--only: " + error);
      parts = *only;
    }
    const QString path = Path(2);
    console_.Set("file", path);
    // Every field is checked before the instrument is even asked.
    const std::optional<Snapshot> file = Load(path);
    if (!file) return kExitFile;
    const std::optional<Snapshot> connected = ReadInstrument();
    if (!connected) return kExitFailed;
    // A snapshot from another instrument family is refused. --force lowers that refusal to a
    // warning and goes on.
    const Text family = IdentityFamily(file->Identity), connectedFamily = IdentityFamily(connected->Identity);
    if (family != connectedFamily) {
      const Text message = "the snapshot is of another instrument family (" + file->Identity + ", connected: " +
                           connected->Identity + ")";
      if (!args_.Flag("force")) {
        console_.Err(message + "; --force writes it anyway");
        return kExitFailed;
      }
      console_.Warn(message);
    }
    // The target state is built from the file and the connected instrument, with --keep-serial
    // passed through. Only its differences from the connected instrument count as changes.
    const Snapshot wanted = WantedState(*file, *connected, args_.Flag("keep-serial"));
    std::vector<SnapshotDifference> changes;
    // Differences in parts not selected are dropped, and so is any difference whose part name
    // SnapshotPartFromName does not recognise.
    for (const SnapshotDifference& d : DiffSnapshots(*connected, wanted)) {
      const std::optional<SnapshotPart> part = SnapshotPartFromName(d.Part);
      if (part && parts.count(*part)) changes.push_back(d);
    }
    SetDifferences(changes, "changes");
    for (const QString& line : DifferenceLines(changes)) console_.Out(FromQt(line));
    // When there is nothing to change, verified is set without writing anything and without asking
    // for confirmation.
    if (changes.empty()) {
      console_.Out("nothing to restore: the instrument holds the snapshot");
      console_.Set("verified", true);
      return kExitOk;
    }
    const QString serial = ToQt(SerialNumberToText(connected->SerialNumber(), nullptr));
    // The question names the change count and the instrument's serial. A refusal exits failed
    // before anything is written.
    if (!AskYesNo(FromQt(QStringLiteral("Write %1 changes to %2?").arg(changes.size()).arg(serial)))) {
      console_.Err("restore: not confirmed (--yes answers yes); nothing was written");
      return kExitFailed;
    }
    // Writes only the selected parts and reports each part's outcome, its messages and the
    // differences that remain after the read-back.
    const RestoreReport report = RestoreSnapshot(wanted, *connected, parts, [this](const QString& part) {
      console_.Info(FromQt("... " + part));
    });
    QJsonObject outcomes;
    for (const auto& [part, outcome] : report.Parts) {
      outcomes[SnapshotPartName(part)] = PartOutcomeName(outcome);
      console_.Note(FromQt(SnapshotPartName(part) + ": " + PartOutcomeName(outcome)));
    }
    console_.Set("parts", outcomes);
    for (const QString& message : report.Messages) console_.Err(FromQt(message));
    SetDifferences(report.Remaining, "remaining");
    for (const QString& line : DifferenceLines(report.Remaining)) console_.Err(FromQt("verify: " + line));
    // verified needs both a read-back and no remaining difference. The exit code follows
    // report.Ok() on its own.
    console_.Set("verified", report.ReadBack && report.Remaining.empty());
    return report.Ok() ? kExitOk : kExitFailed;
  }

  const Arguments& args_;
  Console& console_;
  PortClaim& claim_;
  bool dryRun_ = false;
  bool* reachedPort_ = nullptr;
  // Set by the first successful Claim, so later reads in the same run reuse the port.
  bool claimed_ = false;
};

}  // namespace

// A fresh SnapshotRun per call, so each call starts unclaimed.
int RunSnapshot(const Arguments& args, Console& console, PortClaim& claim, bool dryRun, bool* reachedPort) {
  return SnapshotRun(args, console, claim, dryRun, reachedPort).Run();
}
