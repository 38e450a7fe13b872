/*
 * Captures the instrument's state (parameter memory, printer text image, fuel table, ALV
 * parameters, language) as a Snapshot, stores it as a JSON file carrying a SHA-256 of its content,
 * and reads such files back with a message naming the first bad field. ReadInstrumentSnapshot
 * reads the parts in a fixed order through Glb's shared buffers, which ImagesKept puts back
 * afterwards. DiffSnapshots compares two snapshots field by field. RestoreSnapshot uses those
 * differences to write only the selected parts that differ, stops writing after the first failure,
 * then reads the instrument back and reports what still differs.
 */
#include "snapshot.h"

#include <algorithm>
#include <cmath>

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include "editors/alv_exchange.h"
#include "editors/eeprom_dump.h"
#include "editors/fuel_table.h"
#include "editors/printer_texts.h"
#include "editors/records.h"
#include "editors/serial_number.h"
#include "link/commands.h"
#include "link/configuration.h"
#include "link/glb.h"
#include "upload/bootloader.h"
#include "util/build_info.h"
#include "util/files.h"
#include "util/helpers.h"

namespace {

// Bytes per hex line in the file, and also the block size WriteParams compares and writes.
constexpr int32_t kHexLineBytes = 16;
// The parameter memory is read, stored and compared as exactly this many bytes. ParseSnapshot
// rejects any other length.
constexpr int32_t kParamSize = 256;
// Byte offsets of the option record's fields in the parameter memory.
constexpr int32_t kSerialAt = OptionRecord::kAddress;
// The serial occupies the four bytes at kSerialAt, so the type byte follows at +4 and the option
// bits begin at +5.
constexpr int32_t kTypeAt = OptionRecord::kAddress + 4;
constexpr int32_t kBitsAt = OptionRecord::kAddress + 5;
constexpr int32_t kChecksumAt = OptionRecord::kAddress + OptionRecord::kChecksumOffset;

// Passes no output pointer, so Glb's serial fields stay untouched.
Text SerialText(int32_t number) { return SerialNumberToText(number, nullptr); }

// Twenty bytes, for example, give two upper-case lines: sixteen space-separated pairs, then four.
// Reader::Hex reads this form back.
QJsonArray HexLines(const QByteArray& bytes) {
  QJsonArray lines;
  for (qsizetype at = 0; at < bytes.size(); at += kHexLineBytes)
    lines.append(QString::fromLatin1(bytes.mid(at, kHexLineBytes).toHex(' ').toUpper()));
  return lines;
}

QJsonArray TextArray(const QList<Text>& texts) {
  QJsonArray array;
  for (const Text& t : texts) array.append(ToQt(t));
  return array;
}

Text PrinterLineName(int32_t line) {
  const int32_t half = kPrinterLines / 2;
  return "printer line " + Text::number(line + 1) + (line < half ? " (header " : " (footer ") +
         Text::number(line % half + 1) + ")";
}

// The option bit is set in the parameter memory (most significant bit first).
bool BitSet(const QByteArray& params, int32_t bit) {
  // Bit 9, for example, lies in byte kBitsAt + 1 under the mask 0x80 >> 1 = 0x40.
  const uint8_t byte = static_cast<uint8_t>(params.at(kBitsAt + bit / 8));
  return byte & (0x80u >> (bit % 8));
}

// QJsonObject keeps its keys sorted, so equal content gives equal compact bytes and so an equal
// hash, whatever the file's indentation.
QString Sha256(const QJsonObject& content) {
  return QString::fromLatin1(
      QCryptographicHash::hash(QJsonDocument(content).toJson(QJsonDocument::Compact), QCryptographicHash::Sha256)
          .toHex());
}

// ---- reading a file: every failure names its field ----

struct FieldError {
  QString field;
  QString what;
};

// Keeps only the first failure. Every getter still returns a default value, so ParseSnapshot can
// read all fields in a row and test error once at the end.
class Reader {
 public:
  std::optional<FieldError> error;

  // A non-object yields an empty object, so reads inside it fail as "missing", but only this
  // earlier error is kept.
  QJsonObject Object(const QJsonObject& parent, const QString& key, const QString& field) {
    const QJsonValue v = parent.value(key);
    if (!v.isObject()) Fail(field, v.isUndefined() ? "missing" : "not an object");
    return v.toObject();
  }
  QString String(const QJsonObject& parent, const QString& key, const QString& field) {
    const QJsonValue v = parent.value(key);
    if (!v.isString()) Fail(field, v.isUndefined() ? "missing" : "not a text");
    return v.toString();
  }
  // Accepts only a JSON number that is whole and lies in [lo, hi]. On failure it returns lo, so
  // the caller always gets a value within range.
  int64_t Integer(const QJsonObject& parent, const QString& key, const QString& field, int64_t lo, int64_t hi) {
    const QJsonValue v = parent.value(key);
    const double d = v.toDouble();
    // The range first: a huge number does not fit the cast.
    if (!v.isDouble() || !(d >= static_cast<double>(lo) && d <= static_cast<double>(hi)) || d != std::floor(d)) {
      Fail(field, v.isUndefined() ? "missing" : QStringLiteral("not a whole number from %1 to %2").arg(lo).arg(hi));
      return lo;
    }
    return static_cast<int64_t>(d);
  }
  bool Bool(const QJsonObject& parent, const QString& key, const QString& field) {
    const QJsonValue v = parent.value(key);
    if (!v.isBool()) Fail(field, v.isUndefined() ? "missing" : "not true or false");
    return v.toBool();
  }
  // Hex lines of 16 bytes (the last may be shorter), exactly `length` bytes.
  QByteArray Hex(const QJsonObject& parent, const QString& key, const QString& field, qsizetype length) {
    // An absent or non-list value returns an empty array; the caller's length check is then not
    // repeated because the first error wins.
    const QJsonValue v = parent.value(key);
    if (!v.isArray()) {
      Fail(field, v.isUndefined() ? "missing" : "not a list of hex lines");
      return {};
    }
    const QJsonArray lines = v.toArray();
    QByteArray bytes;
    for (qsizetype i = 0; i < lines.size(); ++i) {
      const QString where = QStringLiteral("%1 line %2").arg(field).arg(i + 1);
      if (!lines[i].isString()) {
        Fail(where, "not a text");
        return {};
      }
      const QStringList pairs = lines[i].toString().split(u' ', Qt::SkipEmptyParts);
      const qsizetype expected = std::min<qsizetype>(kHexLineBytes, length - bytes.size());
      if (pairs.size() != expected) {
        Fail(where, expected <= 0 ? QStringLiteral("more bytes than %1").arg(length)
                                  : QStringLiteral("%1 bytes instead of %2").arg(pairs.size()).arg(expected));
        return {};
      }
      for (const QString& pair : pairs) {
        bool ok = false;
        const uint value = pair.toUInt(&ok, 16);
        // Both checks are needed: toUInt alone would also take one digit or longer hex runs such
        // as "0FFF".
        if (pair.size() != 2 || !ok) {
          Fail(where, QStringLiteral("\"%1\" is no hex byte").arg(pair));
          return {};
        }
        bytes.append(static_cast<char>(value));
      }
    }
    // Catches a list that ends too early, including an empty one.
    if (bytes.size() != length) Fail(field, QStringLiteral("%1 bytes instead of %2").arg(bytes.size()).arg(length));
    return bytes;
  }

 private:
  // Later failures are dropped, so the message names the first field that went wrong.
  void Fail(const QString& field, const QString& what) {
    if (!error) error = FieldError{field, what};
  }
};

}  // namespace

// These names label progress steps, tag each SnapshotDifference's part, and are matched back by
// SnapshotPartFromName when the restore filters its remaining differences.
QString SnapshotPartName(SnapshotPart part) {
  switch (part) {
    case SnapshotPart::Params: return QStringLiteral("params");
    case SnapshotPart::Printer: return QStringLiteral("printer");
    case SnapshotPart::Fuel: return QStringLiteral("fuel");
    case SnapshotPart::Alv: return QStringLiteral("alv");
    case SnapshotPart::Language: return QStringLiteral("language");
  }
  // Reached only for a value outside the enumerators.
  return {};
}

std::optional<SnapshotPart> SnapshotPartFromName(const QString& name) {
  for (SnapshotPart part : kAllSnapshotParts)
    if (SnapshotPartName(part) == name) return part;
  return std::nullopt;
}

// "params, fuel" gives {Params, Fuel}. Blank entries from ",," are skipped, repeats collapse in
// the set, and matching is case-sensitive after trimming. error must not be null, since both
// failure paths write to it.
std::optional<std::set<SnapshotPart>> ParseSnapshotParts(const QString& list, QString* error) {
  std::set<SnapshotPart> parts;
  for (const QString& name : list.split(u',', Qt::SkipEmptyParts)) {
    const std::optional<SnapshotPart> part = SnapshotPartFromName(name.trimmed());
    if (!part) {
      *error = QStringLiteral("unknown part \"%1\" (params, printer, fuel, alv, language)").arg(name.trimmed());
      return std::nullopt;
    }
    parts.insert(*part);
  }
  if (parts.empty()) {
    *error = QStringLiteral("no part named (params, printer, fuel, alv, language)");
    return std::nullopt;
  }
  return parts;
}

int32_t Snapshot::SerialNumber() const { return DumpSerialNumber(Params); }

// 0 when Params is too short to hold the type byte, as in a default Snapshot.
int32_t Snapshot::TypeNumber() const { return Params.size() > kTypeAt ? static_cast<uint8_t>(Params[kTypeAt]) : 0; }

std::optional<int32_t> Snapshot::AlvSerial() const { return ParseAlvSerialAnswer(AlvSerialAnswer); }

QList<Text> Snapshot::PrinterLines() const { return PrinterTextsFromMemory(PrinterImage); }

// The name field at its fixed offset, with trailing characters trimmed by TrimTrailing.
Text Snapshot::FuelName() const { return TrimTrailing(Fuel.mid(kFuelNameOffset, kFuelNameLength)); }

// Blanks are removed and ASCII is upper-cased before the prefix test, so "orx 7" gives "ORX". The
// families are tried in the listed order, and the result is empty when none matches.
Text IdentityFamily(const Text& identity) {
  const Text folded = UpperAscii(RemoveBlanks(identity));
  for (const char* family : {"ORX", "QV", "TAL"})
    if (folded.startsWith(family)) return family;
  return {};
}

// ---- file ----

QJsonObject SnapshotJson(const Snapshot& s, const OptionTables& tables) {
  // Both records are decoded from their own address ranges within the 256 parameter bytes.
  const OptionRecord record = OptionRecord::FromBytes(s.Params.mid(OptionRecord::kAddress, OptionRecord::kSize));
  const ListRecord lists = ListRecord::FromBytes(s.Params.mid(ListRecord::kAddress, ListRecord::kSize));
  QJsonArray bits;
  // Option names are taken from StrGlobalOpt entry bit + 1, so entry 0 is never used for a bit.
  for (int32_t bit = 0; bit < kOptionBitCount; ++bit)
    bits.append(QJsonObject{{"bit", bit},
                            {"set", record.Bits[static_cast<size_t>(bit)]},
                            {"name", ToQt(tables.StrGlobalOpt->Item(bit + 1))}});
  QJsonArray displays;
  const DisplayCodes display = lists.DisplayCodesOf();
  for (const auto& column : display) {
    QJsonArray rows;
    for (int32_t code : column) rows.append(QJsonObject{{"code", code}, {"name", ToQt(DisplayCell(*tables.StrDis, code))}});
    displays.append(rows);
  }
  QJsonArray prints;
  for (int32_t code : lists.PrintCodesOf())
    prints.append(QJsonObject{{"code", code}, {"name", ToQt(PrintCell(*tables.StrPrint, code))}});

  const AlvParams alv = s.Alv();
  const std::optional<int32_t> alvSerial = s.AlvSerial();
  QJsonArray languages;
  for (const Text& name : s.Language.Names) languages.append(ToQt(name));

  // Name, length and hex are present only for an installed table; ParseSnapshot reads them only in
  // that case.
  QJsonObject fuel{{"installed", s.FuelInstalled}};
  if (s.FuelInstalled) {
    fuel["name"] = ToQt(s.FuelName());
    fuel["length"] = static_cast<int>(s.Fuel.size());
    fuel["hex"] = HexLines(s.Fuel);
  }

  QJsonObject content{
      {"format", kSnapshotFormat},
      {"formatVersion", kSnapshotFormatVersion},
      {"tool", s.Tool},
      {"time", s.Time},
      {"port", s.Port},
      {"identity", ToQt(s.Identity)},
      {"version", ToQt(s.Version)},
      {"serial", ToQt(SerialText(s.SerialNumber()))},
      {"serialNumber", s.SerialNumber()},
      {"type", s.TypeNumber()},
      {"params",
       QJsonObject{{"hex", HexLines(s.Params)}, {"optionBits", bits}, {"display", displays}, {"print", prints}}},
      {"printer", QJsonObject{{"hex", HexLines(s.PrinterImage)}, {"lines", TextArray(s.PrinterLines())}}},
      {"fuel", fuel},
      {"alv", QJsonObject{{"line", ToQt(s.AlvLine)},
                          {"b", alv.B},
                          {"a", alv.A},
                          {"k1", alv.K1},
                          {"k2", alv.K2},
                          {"serialAnswer", ToQt(s.AlvSerialAnswer)},
                          {"serial", alvSerial ? QJsonValue(ToQt(SerialText(*alvSerial))) : QJsonValue()}}},
      {"language",
       QJsonObject{{"names", languages}, {"current", s.Language.Current}, {"name", ToQt(s.Language.CurrentName())}}},
  };
  // The hash covers every other key and is added last. ParseSnapshot removes it again before
  // recomputing.
  content["sha256"] = Sha256(content);
  return content;
}

// Indentation does not affect the check, because the hash is taken over the compact form of the
// object, not over these bytes.
QByteArray SnapshotFileBytes(const Snapshot& snapshot, const OptionTables& tables) {
  return QJsonDocument(SnapshotJson(snapshot, tables)).toJson(QJsonDocument::Indented);
}

// Checks in order: JSON syntax, a top-level object, the format name, the format version, then
// every field. A hash mismatch is not an error; it only clears hashMatches.
SnapshotParse ParseSnapshot(const QByteArray& contents) {
  SnapshotParse result;
  QJsonParseError parseError;
  const QJsonDocument document = QJsonDocument::fromJson(contents, &parseError);
  if (parseError.error != QJsonParseError::NoError) {
    result.error = QStringLiteral("no JSON: %1 at character %2").arg(parseError.errorString()).arg(parseError.offset);
    return result;
  }
  if (!document.isObject()) {
    result.error = QStringLiteral("no JSON object");
    return result;
  }
  QJsonObject root = document.object();
  Reader r;
  // When "format" is missing or not a text, the reader's own error is reported at the end instead
  // of this message.
  if (r.String(root, "format", "format") != QLatin1String(kSnapshotFormat) && !r.error) {
    result.error = QStringLiteral("format: not \"%1\"").arg(kSnapshotFormat);
    return result;
  }
  // Only newer versions are refused; older ones from 1 upwards are read with the same fields.
  if (r.Integer(root, "formatVersion", "formatVersion", 1, 1000) > kSnapshotFormatVersion && !r.error) {
    result.error = QStringLiteral("formatVersion: newer than %1, written by a newer program").arg(kSnapshotFormatVersion);
    return result;
  }
  Snapshot s;
  s.Tool = r.String(root, "tool", "tool");
  s.Time = r.String(root, "time", "time");
  s.Port = static_cast<int32_t>(r.Integer(root, "port", "port", 0, 99));
  s.Identity = FromQt(r.String(root, "identity", "identity"));
  s.Version = FromQt(r.String(root, "version", "version"));
  // Both images must have exactly their full size: kParamSize bytes and kUserImageSize bytes.
  s.Params = r.Hex(r.Object(root, "params", "params"), "hex", "params.hex", kParamSize);
  s.PrinterImage = r.Hex(r.Object(root, "printer", "printer"), "hex", "printer.hex", kUserImageSize);
  const QJsonObject fuel = r.Object(root, "fuel", "fuel");
  s.FuelInstalled = r.Bool(fuel, "installed", "fuel.installed");
  if (s.FuelInstalled) {
    // After any earlier error the hex is not read, since a failed Integer returns
    // kFuelHeaderLength rather than the file's length.
    const auto length = r.Integer(fuel, "length", "fuel.length", kFuelHeaderLength, kFuelImageSize);
    if (!r.error) s.Fuel = r.Hex(fuel, "hex", "fuel.hex", length);
  }
  const QJsonObject alv = r.Object(root, "alv", "alv");
  s.AlvLine = FromQt(r.String(alv, "line", "alv.line"));
  s.AlvSerialAnswer = FromQt(r.String(alv, "serialAnswer", "alv.serialAnswer"));
  const QJsonObject language = r.Object(root, "language", "language");
  // Read by hand because Reader has no getter for a list of texts. A non-text entry still adds an
  // empty name, so later indices keep their positions.
  const QJsonValue names = language.value("names");
  if (!names.isArray()) {
    if (!r.error) r.error = FieldError{"language.names", names.isUndefined() ? "missing" : "not a list"};
  } else {
    const QJsonArray list = names.toArray();
    for (qsizetype i = 0; i < list.size(); ++i) {
      if (!list[i].isString() && !r.error)
        r.error = FieldError{QStringLiteral("language.names %1").arg(i + 1), "not a text"};
      s.Language.Names.push_back(FromQt(list[i].toString()));
    }
  }
  // -1 is accepted as well as every index into the list. With no names the range is just -1.
  s.Language.Current = static_cast<int32_t>(
      r.Integer(language, "current", "language.current", -1, static_cast<int64_t>(s.Language.Names.size()) - 1));
  const QString hash = r.String(root, "sha256", "sha256");
  if (r.error) {
    result.error = r.error->field + ": " + r.error->what;
    return result;
  }
  root.remove("sha256");
  // Sha256 yields lower-case hex, so the stored hash is lowered before comparing and upper-case
  // hex in the file still matches.
  result.hashMatches = Sha256(root) == hash.toLower();
  result.snapshot = s;
  return result;
}

// The size limit is checked before anything is read. A read failure passes on ReadWholeFile's
// message.
SnapshotParse LoadSnapshotFile(const QString& path) {
  const QFileInfo info(path);
  SnapshotParse result;
  QByteArray contents;
  QString error;
  if (!info.isFile())
    error = QStringLiteral("no such file");
  else if (info.size() > kMaxSnapshotFileSize)
    error = QStringLiteral("file too large");
  else if (ReadWholeFile(path, &contents, &error))
    return ParseSnapshot(contents);
  result.error = error;
  return result;
}

QString SnapshotHashWarning(const QString& path) {
  return QStringLiteral("%1: the SHA-256 does not match the content; the file was changed after it was saved")
      .arg(path);
}

// ---- instrument ----

namespace {

// The shared memory images the windows work on are kept as they were.
class ImagesKept {
 public:
  // Copies Glb's text and fuel images on construction and writes them back on destruction.
  // Snapshot reads and restores go through these shared buffers, yet on every return path they
  // leave the windows' images as they were. Copying is disabled so that exactly one restore runs.
  ImagesKept()
      : text_(Glb->TextMemory), textLength_(Glb->TextMemoryLength), fuel_(Glb->FuelMemory),
        fuelLength_(Glb->FuelMemoryLength), fuelValid_(Glb->FuelMemoryValid) {}
  ~ImagesKept() {
    Glb->TextMemory = text_;
    Glb->TextMemoryLength = textLength_;
    Glb->FuelMemory = fuel_;
    Glb->FuelMemoryLength = fuelLength_;
    Glb->FuelMemoryValid = fuelValid_;
  }
  ImagesKept(const ImagesKept&) = delete;
  ImagesKept& operator=(const ImagesKept&) = delete;

 private:
  QByteArray text_;
  int32_t textLength_;
  QByteArray fuel_;
  int32_t fuelLength_;
  bool fuelValid_;
};

void Say(const std::function<void(const QString&)>& progress, const QString& what) {
  if (progress) progress(what);
}

}  // namespace

// The parts are read in the order identity, version, params, printer, fuel, alv, language. The
// first failure returns false with "part: message" in *error and leaves *out unchanged.
bool ReadInstrumentSnapshot(Snapshot* out, QString* error, const std::function<void(const QString&)>& progress) {
  const ImagesKept kept;
  Snapshot s;
  s.Tool = QStringLiteral("Setup720 ") + QString::fromLatin1(kProgramVersion);
  s.Time = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
  s.Port = Glb->ComPort;
  const auto fail = [&](const QString& why) {
    *error = why;
    return false;
  };

  Say(progress, QStringLiteral("identity"));
  if (!Glb->CheckConnection(Glb->ComPort)) return fail("identity: " + ToQt(TrimBlanks(Glb->NoInstrumentText())));
  s.Identity = Glb->InstrumentIdent;
  if (!Glb->QueryInstrument(kVersionCommand, &s.Version)) return fail("version: " + ToQt(Glb->NoAnswerText()));

  Say(progress, SnapshotPartName(SnapshotPart::Params));
  // Preset to 256 zero bytes for the read, then cut back so exactly kParamSize bytes are kept
  // whatever size the read leaves.
  s.Params = QByteArray(kParamSize, '\0');
  if (!Glb->ReadParameterBlock(0, kParamSize, s.Params)) return fail("params: " + ToQt(kStrHolderEEP[0]));
  s.Params = s.Params.left(kParamSize);

  Say(progress, SnapshotPartName(SnapshotPart::Printer));
  // fill also resizes, so the buffer holds at least 16384 blanks before the read and any part left
  // unread stays blank.
  Glb->TextMemory.fill(' ', std::max<qsizetype>(Glb->TextMemory.size(), 16384));
  if (!Glb->ReadTextMemory()) return fail("printer: " + ToQt(Glb->StrBRNmsg->Item(1)));
  // Only the first kUserImageSize bytes, the user data image, are kept as the printer part.
  s.PrinterImage = Glb->TextMemory.left(kUserImageSize);

  Say(progress, SnapshotPartName(SnapshotPart::Fuel));
  Text last;
  // The callback keeps the last progress line, which becomes the error text if the read fails.
  const bool fuelRead = ReadFuelTable([&](const Text& line) { last = line; });
  // No installed table is a state of its own, not a failed read.
  if (!fuelRead && last != Glb->StrBRNmsg->Item(3)) return fail("fuel: " + ToQt(last));
  s.FuelInstalled = fuelRead;
  if (fuelRead) s.Fuel = FuelImageFileBytes();

  Say(progress, SnapshotPartName(SnapshotPart::Alv));
  AlvReading alv;
  const AlvResult alvResult = ReadAlv(&alv);
  if (alvResult != AlvResult::Done)
    return fail("alv: " + ToQt(alvResult == AlvResult::Refused ? Text(kPortBusyText) : Glb->NoAnswerText()));
  s.AlvLine = AlvParameterLine(alv.Params);
  s.AlvSerialAnswer = alv.SerialAnswer;

  Say(progress, SnapshotPartName(SnapshotPart::Language));
  Text answer;
  if (!Glb->QueryInstrument(kReadLanguageCommand, &answer)) return fail("language: " + ToQt(Glb->NoAnswerText()));
  s.Language = LanguageTableFromAnswer(answer);
  // The instrument leaves its service mode, as when the printer window closes.
  Glb->ReleaseInstrument();
  *out = s;
  return true;
}

// Builds dataDir/Sicherung/ plus the serial text (such as KRTC-0815), "_", the snapshot's time as
// a UTC stamp in yyyyMMdd'T'HHmmss'Z' form, and kSnapshotSuffix.
QString BackupSnapshotPath(const QString& dataDir, const Snapshot& snapshot) {
  const QDateTime time = QDateTime::fromString(snapshot.Time, Qt::ISODate).toUTC();
  const QString stamp = time.toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
  return QDir(dataDir).filePath(QStringLiteral("Sicherung/%1_%2%3")
                                    .arg(ToQt(SerialText(snapshot.SerialNumber())), stamp, kSnapshotSuffix));
}

// Reads the instrument, creates the folder, then writes the file. Each failure leaves its own
// message in *error, a write error prefixed with the path.
std::optional<QString> SaveBackupSnapshot(const QString& dataDir, QString* error) {
  Snapshot snapshot;
  if (!ReadInstrumentSnapshot(&snapshot, error)) return std::nullopt;
  const QString path = BackupSnapshotPath(dataDir, snapshot);
  if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
    *error = QStringLiteral("%1: the folder cannot be made").arg(QFileInfo(path).absolutePath());
    return std::nullopt;
  }
  if (!WriteWholeFile(path, SnapshotFileBytes(snapshot), error)) {
    *error = path + ": " + *error;
    return std::nullopt;
  }
  return path;
}

void InstallUploadSnapshot() {
  // The hook puts the saved path or the failure text into *line and returns whether the backup was
  // saved.
  SaveSnapshotHook = [](Text* line) {
    QString error;
    // The program folder's "Daten" (DataDir may have been repaired to elsewhere).
    const std::optional<QString> path = SaveBackupSnapshot(Glb->ProgramDir + "Daten", &error);
    *line = path ? "Sicherung: " + FromQt(*path) : "Sicherung fehlgeschlagen: " + FromQt(error);
    return path.has_value();
  };
}

// ---- differences ----

namespace {

// Only pairs that differ are recorded, in the order Add is called.
struct DiffBuilder {
  std::vector<SnapshotDifference> list;
  void Add(const QString& part, const Text& field, const Text& a, const Text& b) {
    if (a != b) list.push_back({part, ToQt(field), ToQt(a), ToQt(b)});
  }
};

Text Hex(uint8_t byte) { return HexByte(byte); }

// Named fields come first: serial, type, option bits, display cells, printout rows. A raw byte
// scan then covers every address not already compared.
void DiffParams(DiffBuilder& d, const QByteArray& a, const QByteArray& b, const OptionTables& tables) {
  const QString part = SnapshotPartName(SnapshotPart::Params);
  d.Add(part, "serial", SerialText(DumpSerialNumber(a)), SerialText(DumpSerialNumber(b)));
  // Shown as two decimal digits of the unsigned byte.
  d.Add(part, "device type", IntToStrZero(static_cast<uint8_t>(a[kTypeAt]), 2),
        IntToStrZero(static_cast<uint8_t>(b[kTypeAt]), 2));
  for (int32_t bit = 0; bit < kOptionBitCount; ++bit)
    d.Add(part, "option bit " + Text::number(bit) + " (" + TrimBlanks(tables.StrGlobalOpt->Item(bit + 1)) + ")",
          BitSet(a, bit) ? "set" : "clear", BitSet(b, bit) ? "set" : "clear");
  const ListRecord la = ListRecord::FromBytes(a.mid(ListRecord::kAddress, ListRecord::kSize));
  const ListRecord lb = ListRecord::FromBytes(b.mid(ListRecord::kAddress, ListRecord::kSize));
  const DisplayCodes da = la.DisplayCodesOf(), db = lb.DisplayCodesOf();
  for (int32_t column = 0; column < kDisplayCount; ++column)
    for (int32_t row = 0; row < kDisplayRows; ++row) {
      const auto c = static_cast<size_t>(column), r = static_cast<size_t>(row);
      d.Add(part, "display " + Text::number(column + 1) + " row " + Text::number(row + 1),
            DisplayCell(*tables.StrDis, da[c][r]), DisplayCell(*tables.StrDis, db[c][r]));
    }
  const PrintCodes pa = la.PrintCodesOf(), pb = lb.PrintCodesOf();
  for (int32_t row = 0; row < kPrintRows; ++row)
    d.Add(part, "printout row " + Text::number(row + 1), PrintCell(*tables.StrPrint, pa[static_cast<size_t>(row)]),
          PrintCell(*tables.StrPrint, pb[static_cast<size_t>(row)]));

  // Addresses no named field covers. The bits byte past bit 30 counts with
  // its unused bit only; the checksum only when the fields it sums agree
  // (otherwise it follows them).
  const bool recordFieldsEqual = a.mid(kSerialAt, OptionRecord::kChecksumOffset) ==
                                 b.mid(kSerialAt, OptionRecord::kChecksumOffset);
  // Serial and type bytes are skipped here because they are compared by name above, and so are the
  // list record bytes.
  for (int32_t at = 0; at < kParamSize; ++at) {
    uint8_t mask = 0xFF;
    if (at >= kSerialAt && at < kBitsAt) continue;
    if (at >= ListRecord::kAddress && at < ListRecord::kAddress + ListRecord::kSize) continue;
    if (at >= kChecksumAt && at < kChecksumAt + 2 && !recordFieldsEqual) continue;
    // In the option bits bytes only the bits from kOptionBitCount on are compared. With 31 bits
    // the fourth byte starts at bit 24, only k = 7 qualifies, and the mask is 0x01.
    if (at >= kBitsAt && at < kBitsAt + (kOptionBitCount + 7) / 8) {
      const int32_t first = (at - kBitsAt) * 8;
      mask = 0;
      for (int k = 0; k < 8; ++k)
        if (first + k >= kOptionBitCount) mask |= static_cast<uint8_t>(0x80u >> k);
    }
    const uint8_t ba = static_cast<uint8_t>(a[at]), bb = static_cast<uint8_t>(b[at]);
    // Reported as the hex address with both byte values.
    if ((ba ^ bb) & mask) d.Add(part, "parameter address " + HexWord(at), Hex(ba), Hex(bb));
  }
}

// The summary used when the two tables cannot be compared byte by byte.
Text FuelState(const Snapshot& s) {
  if (!s.FuelInstalled) return "none installed";
  return s.FuelName() + ", " + Text::number(static_cast<qsizetype>(s.Fuel.size())) + " bytes";
}

}  // namespace

// a supplies each difference's Left and b its Right. The parts follow the order instrument,
// params, printer, fuel, alv, language, and within each part the order of the checks.
std::vector<SnapshotDifference> DiffSnapshots(const Snapshot& a, const Snapshot& b, const OptionTables& tables) {
  DiffBuilder d;
  d.Add("instrument", "identity", a.Identity, b.Identity);
  d.Add("instrument", "version", a.Version, b.Version);
  DiffParams(d, a.Params, b.Params, tables);

  const QString printer = SnapshotPartName(SnapshotPart::Printer);
  const QList<Text> la = a.PrinterLines(), lb = b.PrinterLines();
  for (int32_t line = 0; line < kPrinterLines; ++line)
    d.Add(printer, PrinterLineName(line), "\"" + la.value(line) + "\"", "\"" + lb.value(line) + "\"");

  const QString fuel = SnapshotPartName(SnapshotPart::Fuel);
  // A changed presence, name or size gives one summary row. Otherwise only the first differing
  // byte is reported, never a full list.
  if (a.FuelInstalled != b.FuelInstalled || a.FuelName() != b.FuelName() || a.Fuel.size() != b.Fuel.size()) {
    d.Add(fuel, "fuel table", FuelState(a), FuelState(b));
  } else {
    const int32_t at = FirstDifference(a.Fuel, b.Fuel);
    if (at >= 0)
      d.Add(fuel, "fuel table byte " + HexWord(at), Hex(static_cast<uint8_t>(a.Fuel[at])),
            Hex(static_cast<uint8_t>(b.Fuel[at])));
  }

  const QString alv = SnapshotPartName(SnapshotPart::Alv);
  const AlvParams pa = a.Alv(), pb = b.Alv();
  d.Add(alv, "ALV B", AlvFieldText(pa.B, 4, '.'), AlvFieldText(pb.B, 4, '.'));
  d.Add(alv, "ALV A", AlvFieldText(pa.A, 5, '.'), AlvFieldText(pb.A, 5, '.'));
  d.Add(alv, "ALV K1", Text::number(pa.K1), Text::number(pb.K1));
  d.Add(alv, "ALV K2", Text::number(pa.K2), Text::number(pb.K2));
  // Uses the serial text when the answer parses, otherwise the raw answer in quotes, so an
  // unreadable answer still shows its change.
  const auto alvSerial = [](const Snapshot& s) {
    const std::optional<int32_t> n = s.AlvSerial();
    return n ? SerialText(*n) : "\"" + s.AlvSerialAnswer + "\"";
  };
  d.Add(alv, "ALV serial", alvSerial(a), alvSerial(b));

  const QString language = SnapshotPartName(SnapshotPart::Language);
  const auto join = [](const std::vector<Text>& names) {
    Text all;
    for (const Text& n : names) all += (all.isEmpty() ? "" : ", ") + n;
    return all;
  };
  d.Add(language, "language", a.Language.CurrentName(), b.Language.CurrentName());
  d.Add(language, "language list", join(a.Language.Names), join(b.Language.Names));
  return d.list;
}

// Each line has the form "Field: Left -> Right"; the part name is not included.
QStringList DifferenceLines(const std::vector<SnapshotDifference>& differences) {
  QStringList lines;
  for (const SnapshotDifference& d : differences) lines << d.Field + ": " + d.Left + " -> " + d.Right;
  return lines;
}

// ---- restore ----

Snapshot WantedState(const Snapshot& file, const Snapshot& connected, bool keepSerial) {
  // Without keepSerial the file's state is wanted as it is. Otherwise the connected instrument's
  // serial is kept in the parameters and in the ALV answer.
  Snapshot wanted = file;
  if (!keepSerial) return wanted;
  wanted.Params.replace(kSerialAt, 4, connected.Params.mid(kSerialAt, 4));
  // The option record checksum is recomputed over the record with the new serial and stored low
  // byte first.
  const uint16_t sum = OptionRecord::Checksum(wanted.Params.mid(OptionRecord::kAddress, OptionRecord::kSize));
  wanted.Params[kChecksumAt] = static_cast<char>(sum & 0xFF);
  wanted.Params[kChecksumAt + 1] = static_cast<char>(sum >> 8);
  wanted.AlvSerialAnswer = connected.AlvSerialAnswer;
  return wanted;
}

QString PartOutcomeName(PartOutcome outcome) {
  switch (outcome) {
    case PartOutcome::Unchanged: return QStringLiteral("unchanged");
    case PartOutcome::Written: return QStringLiteral("written");
    case PartOutcome::Failed: return QStringLiteral("failed");
    case PartOutcome::NotWritten: return QStringLiteral("not written");
    case PartOutcome::Skipped: return QStringLiteral("skipped");
  }
  return {};
}

// True only when every chosen part was Unchanged or Written, the read back succeeded, and nothing
// chosen still differs.
bool RestoreReport::Ok() const {
  for (const auto& [part, outcome] : Parts)
    if (outcome == PartOutcome::Failed || outcome == PartOutcome::NotWritten || outcome == PartOutcome::Skipped)
      return false;
  return ReadBack && Remaining.empty();
}

namespace {

// A part differs when at least one difference carries its name.
bool PartDiffers(const std::vector<SnapshotDifference>& differences, SnapshotPart part) {
  const QString name = SnapshotPartName(part);
  return std::any_of(differences.begin(), differences.end(),
                     [&](const SnapshotDifference& d) { return d.Part == name; });
}

// The 16-byte blocks that differ, written as runs of neighbouring blocks.
bool WriteParams(const QByteArray& wanted, const QByteArray& connected) {
  // Blocks of 16 bytes are compared, and neighbouring differing blocks are merged into one write.
  // If blocks 2, 3 and 5 differ, 32 bytes are written at 0x20 and 16 at 0x50. The first failed
  // write ends the loop.
  for (int32_t block = 0; block < kParamSize / kHexLineBytes;) {
    const auto differs = [&](int32_t b) {
      return wanted.mid(b * kHexLineBytes, kHexLineBytes) != connected.mid(b * kHexLineBytes, kHexLineBytes);
    };
    if (!differs(block)) {
      ++block;
      continue;
    }
    int32_t end = block + 1;
    while (end < kParamSize / kHexLineBytes && differs(end)) ++end;
    const int32_t start = block * kHexLineBytes, count = (end - block) * kHexLineBytes;
    if (!Glb->WriteParameterBlock(start, count, wanted.mid(start, count))) return false;
    block = end;
  }
  return true;
}

bool WriteFuel(const QByteArray& bytes) {
  // The buffer grows to the full image size if needed, the bytes go to its start, and the length
  // and valid flag are set for WriteFuelMemory. ImagesKept in RestoreSnapshot puts the previous
  // buffer back afterwards.
  if (Glb->FuelMemory.size() < kFuelImageSize) Glb->FuelMemory.resize(kFuelImageSize);
  Glb->FuelMemory.replace(0, bytes.size(), bytes);
  Glb->FuelMemoryLength = static_cast<int32_t>(bytes.size());
  Glb->FuelMemoryValid = true;
  return Glb->WriteFuelMemory();
}

}  // namespace

// Parts are handled in kAllSnapshotParts order, and only those in parts. After the first failed
// write, every later part that differs is recorded as NotWritten. The read back runs even then, so
// the report shows the instrument's real state.
RestoreReport RestoreSnapshot(const Snapshot& wanted, const Snapshot& connected, const std::set<SnapshotPart>& parts,
                              const std::function<void(const QString&)>& progress) {
  const ImagesKept kept;
  RestoreReport report;
  // connected chooses which parts are written and, for params, which blocks.
  const std::vector<SnapshotDifference> differences = DiffSnapshots(wanted, connected);
  bool stopped = false;
  for (SnapshotPart part : kAllSnapshotParts) {
    if (!parts.count(part)) continue;
    if (!PartDiffers(differences, part)) {
      report.Parts.emplace_back(part, PartOutcome::Unchanged);
      continue;
    }
    if (stopped) {
      report.Parts.emplace_back(part, PartOutcome::NotWritten);
      continue;
    }
    Say(progress, SnapshotPartName(part));
    bool ok = false;
    QString why;
    switch (part) {
      case SnapshotPart::Params:
        ok = WriteParams(wanted.Params, connected.Params);
        why = ToQt(kStrHolderEEP[2]);
        break;
      case SnapshotPart::Printer:
        ok = WritePrinterMemory(wanted.PrinterLines());
        why = ToQt(Text("Sendefehler"));
        break;
      case SnapshotPart::Fuel:
        if (!wanted.FuelInstalled) {
          report.Parts.emplace_back(part, PartOutcome::Skipped);
          report.Messages << QStringLiteral("fuel: the snapshot holds no fuel table; the instrument's stays");
          // continue here continues the part loop, so no Written or Failed entry is added after
          // the Skipped one.
          continue;
        }
        ok = WriteFuel(wanted.Fuel);
        why = ToQt(Glb->StrBRNmsg->Item(8));
        break;
      case SnapshotPart::Alv: {
        // The snapshot's ALV serial is used when it parses, otherwise the connected instrument's;
        // with neither the part is skipped.
        const std::optional<int32_t> serial = wanted.AlvSerial() ? wanted.AlvSerial() : connected.AlvSerial();
        if (!serial) {
          report.Parts.emplace_back(part, PartOutcome::Skipped);
          report.Messages << "alv: " + ToQt(AlvSerialAnswerError(wanted.AlvSerialAnswer));
          continue;
        }
        const AlvResult result = WriteAlv(wanted.Alv(), SerialText(*serial));
        ok = result == AlvResult::Done;
        why = ToQt(result == AlvResult::Refused ? Text(kPortBusyText) : Glb->NoAnswerText());
        break;
      }
      case SnapshotPart::Language: {
        // The language is matched by name in the connected instrument's list, because the command
        // is built from that list's index.
        const Text name = wanted.Language.CurrentName();
        const auto& names = connected.Language.Names;
        const auto it = std::find(names.begin(), names.end(), name);
        const std::optional<Text> command =
            it == names.end() ? std::nullopt
                              : SetLanguageCommandFor(names, static_cast<int32_t>(it - names.begin()));
        if (!command) {
          report.Parts.emplace_back(part, PartOutcome::Skipped);
          report.Messages << "language: the instrument has no language \"" + ToQt(name) + "\"";
          continue;
        }
        ok = Glb->QueryInstrument(*command, nullptr);
        // The instrument takes a moment before it reports the new language.
        if (ok) Glb->Delay(400);
        why = ToQt(Glb->StrBRNmsg->Item(8));
        break;
      }
    }
    // A failure also sets stopped, so later differing parts are no longer written.
    report.Parts.emplace_back(part, ok ? PartOutcome::Written : PartOutcome::Failed);
    if (!ok) {
      report.Messages << SnapshotPartName(part) + ": " + why;
      stopped = true;
    }
  }

  Say(progress, QStringLiteral("read back"));
  Snapshot back;
  QString error;
  // A failed read back returns with ReadBack false, so Ok() is false.
  if (!ReadInstrumentSnapshot(&back, &error)) {
    report.Messages << "read back: " + error;
    return report;
  }
  report.ReadBack = true;
  // Differences in parts that were not chosen are left out of Remaining.
  for (const SnapshotDifference& d : DiffSnapshots(wanted, back)) {
    const std::optional<SnapshotPart> part = SnapshotPartFromName(d.Part);
    if (part && parts.count(*part)) report.Remaining.push_back(d);
  }
  return report;
}
