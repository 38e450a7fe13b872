/*
 * Keeps a production record of a command run on an instrument, and lists or resends stored
 * records. RunRecorder::Begin resolves the record target and fills the record's header from the
 * command line, keeping pointers to the arguments and console that Finish reads later. SetPort
 * and, for uploads, AskSerial add what becomes known during the run. Finish takes the serial
 * number, files and result from the console's results and writes the record, which is spooled when
 * the target cannot take it. RecordsCommand either queries the target with filters from the
 * options and prints a table or CSV, or sends the spooled records with "flush".
 */
#include "records_command.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>

#include "editors/alv_params.h"
#include "editors/option_transfer.h"
#include "editors/serial_number.h"
#include "editors/type_list.h"
#include "link/commands.h"
#include "link/glb.h"
#include "util/config_keys.h"
#include "util/helpers.h"
#include "util/inifile.h"

namespace {

// The commands whose second word is the action ("eeprom read").
bool HasAction(const QString& command) {
  // The record command of these keeps two words, so an eeprom read is told apart from the other
  // eeprom actions.
  static const QStringList withAction = {"eeprom", "printer", "options", "lists", "language", "alv", "fuel"};
  return withAction.contains(command);
}

// Any exit code other than these three is recorded as "failed".
QString ResultText(int exit) {
  switch (exit) {
    case kExitOk:
      return QStringLiteral("ok");
    case kExitUsage:
      return QStringLiteral("usage error");
    case kExitFile:
      return QStringLiteral("file error");
    default:
      return QStringLiteral("failed");
  }
}

// The line as given, without the target (an address may carry a password).
QStringList LineOptions(const Arguments& arguments) {
  // Words come first, then each value except record as "--name value", then each flag as "--flag":
  // eeprom read with only port 3, a record target and the flag yes gives eeprom read --port 3
  // --yes.
  QStringList line = arguments.words;
  for (const auto& [name, value] : arguments.values)
    if (name != QLatin1String("record")) line << "--" + name << value;
  for (const QString& flag : arguments.flags) line << "--" + flag;
  return line;
}

// What a type of a type list writes: the option bits (options write only)
// and the lists.
void AddWrittenType(ProductionRecord* record, const QString& typeListPath, int32_t type, bool withBits) {
  // Nothing is recorded when the list does not load or has no entry for the type; a record with no
  // serial number builds the type's records with 0.
  TTypeList list;
  if (list.Load(typeListPath) != TTypeList::LoadStatus::Loaded || !list.HasName(type)) return;
  const OptionRecords written = MakeOptionRecords(record->serialNumber.value_or(0), type, TypeContent(list, type));
  if (withBits) record->optionBits = OptionBitsRecordText(written.Option.Bits);
  record->lists = ListsRecordText(written.Lists);
}

void AddFile(ProductionRecord* record, const QString& role, const QString& path) {
  // A missing path or a folder is skipped. So is a path whose absolute form already stands as a
  // file's name, so a file used twice is listed once.
  if (path.isEmpty() || !QFileInfo(path).isFile()) return;
  for (const RecordFile& file : record->files)
    if (file.name == QFileInfo(path).absoluteFilePath()) return;
  record->files << MakeRecordFile(role, path);
}

QString SpoolPath() { return RecordSpoolPath(Glb->ProgramDir); }

// A bare date means its midnight UTC. Anything else must be an ISO time with optional
// milliseconds, and a time with an offset is converted to UTC.
std::optional<QDateTime> SinceArgument(const QString& text) {
  const QString value = text.trimmed();
  const QDate date = QDate::fromString(value, Qt::ISODate);
  if (date.isValid()) return date.startOfDay(Qt::UTC);
  QDateTime time = QDateTime::fromString(value, Qt::ISODateWithMs);
  if (!time.isValid()) return std::nullopt;
  // A time without a zone is UTC, as the records are.
  if (time.timeSpec() == Qt::LocalTime) time.setTimeSpec(Qt::UTC);
  return time.toUTC();
}

QString ShortTime(const QDateTime& time) { return time.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

QString FilesText(const ProductionRecord& record) {
  QStringList files;
  for (const RecordFile& file : record.files)
    files << QFileInfo(file.name).fileName() + "@" + file.sha256.left(12);
  return files.join(u' ');
}

// The field is quoted only when it holds a comma, a quote or a line break, with each quote
// doubled: a"b becomes "a""b".
QString CsvField(const QString& text) {
  if (!text.contains(u',') && !text.contains(u'"') && !text.contains(u'\n') && !text.contains(u'\r')) return text;
  return u'"' + QString(text).replace(QStringLiteral("\""), QStringLiteral("\"\"")) + u'"';
}

QString Csv(const QList<ProductionRecord>& records) {
  const QStringList header = {"id",      "started", "ended",    "program",     "station", "operator",
                              "slot",    "port",    "device",   "usb_serial",  "identity", "serial",
                              "serial_number", "command", "options", "files", "type", "option_bits",
                              "lists",   "result",  "exit",     "error"};
  QString out = header.join(u',') + QStringLiteral("\r\n");
  // Optional numbers absent from the record give an empty field rather than 0.
  const auto number = [](const auto& value) { return value ? QString::number(*value) : QString(); };
  for (const ProductionRecord& r : records) {
    QStringList files;
    for (const RecordFile& file : r.files) files << file.role + "=" + file.name + "@" + file.sha256;
    // There is one field per header name, in the same order. Files become role=name@hash joined by
    // semicolons, and CsvField quotes the result when a name holds a comma or quote.
    const QStringList fields = {r.id,
                                r.started.toString(Qt::ISODateWithMs),
                                r.ended.toString(Qt::ISODateWithMs),
                                r.program,
                                r.station,
                                r.operatorName,
                                number(r.slot),
                                QString::number(r.port),
                                r.device,
                                r.usbSerial,
                                r.identity,
                                r.serialText,
                                number(r.serialNumber),
                                r.command,
                                r.options.join(u' '),
                                files.join(u';'),
                                number(r.deviceType),
                                r.optionBits,
                                r.lists,
                                r.result,
                                QString::number(r.exitCode),
                                r.error};
    QStringList quoted;
    for (const QString& field : fields) quoted << CsvField(field);
    out += quoted.join(u',') + QStringLiteral("\r\n");
  }
  return out;
}

QString Table(const QList<ProductionRecord>& records) {
  // A missing slot or serial shows as "-". Files show by their file name and the first 12
  // characters of the hash.
  QList<QStringList> rows = {{"STARTED (UTC)", "STATION", "OPERATOR", "SLOT", "PORT", "SERIAL", "COMMAND",
                              "RESULT", "EXIT", "FILES", "ERROR"}};
  for (const ProductionRecord& r : records)
    rows << QStringList{ShortTime(r.started), r.station, r.operatorName,
                        r.slot ? QString::number(*r.slot) : QStringLiteral("-"), "COM" + QString::number(r.port),
                        r.serialText.isEmpty() ? QStringLiteral("-") : r.serialText, r.command, r.result,
                        QString::number(r.exitCode), FilesText(r), r.error};
  // Each column is as wide as its longest cell, header included; every row has the header's 11
  // cells.
  QList<qsizetype> widths(rows[0].size(), 0);
  for (const QStringList& row : rows)
    for (qsizetype i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], row[i].size());
  QString out;
  for (const QStringList& row : rows) {
    QString line;
    // All but the last cell are padded to width plus two, so a column 7 wide takes 9 characters.
    // Trimming drops the padding that an empty last cell leaves at the line's end.
    for (qsizetype i = 0; i < row.size(); ++i) line += (i + 1 < row.size() ? row[i].leftJustified(widths[i] + 2) : row[i]);
    out += line.trimmed() + u'\n';
  }
  return out;
}

}  // namespace

// An explicit --record wins even when empty and is handed to ParseRecordTarget like any other
// text. Without it, the INI value is used when Glb exists, and an empty value means no recording
// and no error.
std::optional<RecordTarget> ConfiguredRecordTarget(const Arguments& arguments, QString* error) {
  QString text = arguments.Value("record");
  if (!arguments.values.count("record") && Glb)
    text = ToQt(config::Load(IniFile(Glb->IniPath()), config::kRecordTarget)).trimmed();
  if (text.isEmpty() && !arguments.values.count("record")) return std::nullopt;
  std::optional<RecordTarget> target = ParseRecordTarget(text, error);
  if (!target) *error = "--record: " + *error;
  return target;
}

// Returns a usage exit for a bad target or slot. It returns nothing otherwise, also when there is
// no target, so the command goes on. The arguments and console must outlive the recorder, since
// Finish reads them through the kept pointers.
std::optional<int> RunRecorder::Begin(const Arguments& arguments, Console& console) {
  arguments_ = &arguments;
  console_ = &console;
  QString error;
  target_ = ConfiguredRecordTarget(arguments, &error);
  if (!error.isEmpty()) return console.Usage(error);
  if (!target_) return std::nullopt;
  std::optional<int> slot;
  if (arguments.values.count("slot")) {
    // 0 is accepted, so --slot 0 differs from no --slot, which leaves the record's slot empty.
    const std::optional<int64_t> number = WholeNumber(arguments.Value("slot"), 0, 9999);
    if (!number) return console.Usage(QStringLiteral("--slot: a whole number 0..9999"));
    slot = static_cast<int>(*number);
  }
  record_ = ProductionRecord::Begin();
  record_.program = QStringLiteral("setup720-cli");
  record_.station = arguments.values.count("station") ? arguments.Value("station") : DefaultStationName();
  record_.operatorName = arguments.values.count("operator") ? arguments.Value("operator") : DefaultOperatorName();
  record_.slot = slot;
  const QString command = arguments.words.value(0);
  // For eeprom read this gives "eeprom read"; a command with an action but no second word keeps
  // its single word.
  record_.command = HasAction(command) && arguments.words.size() > 1 ? command + u' ' + arguments.words[1] : command;
  record_.options = LineOptions(arguments);
  return std::nullopt;
}

void RunRecorder::SetPort(int port, const QString& device, const QString& usbSerial) {
  record_.port = port;
  record_.device = device;
  record_.usbSerial = usbSerial;
}

// Finish never asks after an upload, so this is the only way an upload's record gets a serial
// number the command does not report.
bool RunRecorder::AsksSerialFirst() const {
  // An instrument in its bootloader answers no command.
  return Active() && record_.command == QLatin1String("upload") && !arguments_->flags.count("emergency") &&
         !arguments_->flags.count("emergency-standard");
}

// A failed query, or an answer that does not parse, leaves the serial number unset without an
// error.
void RunRecorder::AskSerial() {
  Text answer;
  if (!Glb->QueryInstrument(kAlvReadSerialCommand, &answer)) return;
  if (const std::optional<int32_t> number = ParseAlvSerialAnswer(answer)) {
    record_.serialNumber = *number;
    record_.serialText = ToQt(SerialNumberToText(*number));
  }
}

int RunRecorder::Finish(int exit, bool touchedInstrument) {
  if (!Active()) return exit;
  // A line refused before the instrument was asked is no run on an instrument.
  if (exit == kExitUsage && !touchedInstrument) return exit;
  Console& console = *console_;
  const Arguments& arguments = *arguments_;
  // The results the command set on the console are the source of the identity, serial, file, hex
  // and type read below.
  const QJsonObject results = console.Result();
  ProductionRecord& r = record_;

  r.identity = results.value("identity").toString();
  // Otherwise the identity comes from the identity the global module holds, with blanks trimmed.
  if (r.identity.isEmpty()) r.identity = ToQt(TrimBlanks(Glb->InstrumentIdent));
  // A numeric serialNumber is taken together with the serial text as given. A text alone is
  // converted, and only a return other than the marker passed in sets the number.
  if (results.value("serialNumber").isDouble()) {
    r.serialNumber = results.value("serialNumber").toInt();
    r.serialText = results.value("serial").toString();
  } else if (results.value("serial").isString()) {
    r.serialText = results.value("serial").toString();
    int32_t number = 0;
    const Text bad = "\x01";
    if (SerialTextToNumber(FromQt(r.serialText), &number, bad) != bad) r.serialNumber = number;
  }
  // Otherwise the instrument is asked, while the run still holds the port;
  // an upload's was asked before it (AskSerial).
  if (!r.serialNumber && touchedInstrument && !r.identity.isEmpty() && r.command != QLatin1String("upload"))
    AskSerial();
  r.serialText = r.serialText.trimmed();

  // The files the run used, with their hashes as they are now.
  const QString file = results.value("file").toString();
  const QString command = arguments.words.value(0);
  const QString action = arguments.words.value(1);
  // A read records the dump it produced; any other action records the file as the reference the
  // run used.
  if (command == QLatin1String("eeprom")) AddFile(&r, action == QLatin1String("read") ? "dump" : "reference dump", file);
  if (command == QLatin1String("printer")) {
    AddFile(&r, "printer text file", file);
    if (action == QLatin1String("read")) AddFile(&r, "user data image", Glb->UserBinPath);
  }
  if (command == QLatin1String("fuel")) AddFile(&r, "fuel table image", file);
  if (command == QLatin1String("upload")) {
    AddFile(&r, "program image", results.value("hex").toString());
    // --emergency leaves out the data set. --standard or either emergency flag leaves out the user
    // data image.
    if (!arguments.flags.count("emergency")) AddFile(&r, "data set", Glb->BinFilePath);
    if (!arguments.flags.count("standard") && !arguments.flags.count("emergency") &&
        !arguments.flags.count("emergency-standard"))
      AddFile(&r, "user data image", Glb->UserBinPath);
  }
  if ((command == QLatin1String("options") || command == QLatin1String("lists")) && arguments.values.count("type-list")) {
    // The path is made absolute against the current folder. The type's written bits and lists are
    // added only when the command reports a numeric type.
    const QString typeList = QFileInfo(arguments.Value("type-list")).absoluteFilePath();
    AddFile(&r, "type list", typeList);
    if (results.value("type").isDouble()) {
      r.deviceType = results.value("type").toInt();
      AddWrittenType(&r, typeList, *r.deviceType, command == QLatin1String("options"));
    }
  }

  r.exitCode = exit;
  r.result = ResultText(exit);
  // The error text is the one the console's JSON answer for this exit would carry.
  r.error = console.JsonObject({}, exit).value("error").toString();
  r.ended = QDateTime::currentDateTimeUtc();

  // Three outcomes follow: stored at the target, kept in the spool, or lost; only the last changes
  // the exit.
  const RecordWriteOutcome outcome = WriteRecord(*target_, SpoolPath(), r);
  QJsonObject written{{"id", r.id}, {"target", target_->text}, {"stored", outcome.stored},
                      {"spooled", outcome.spooled}};
  if (outcome.flushed) written["flushed"] = outcome.flushed;
  console.Set("record", written);
  if (outcome.stored) {
    if (!outcome.error.isEmpty()) console.Warn(FromQt("record: " + outcome.error));
    if (outcome.flushed) console.Info(FromQt(QStringLiteral("record: %1 spooled records sent").arg(outcome.flushed)));
    return exit;
  }
  if (outcome.spooled) {
    console.Warn(FromQt("record: " + outcome.error + "; the record waits in " + SpoolPath()));
    return exit;
  }
  console.Err(FromQt("record: not kept: " + outcome.error));
  // A run that succeeded but whose record is lost exits with kExitFile; a failed run keeps its own
  // exit.
  return exit == kExitOk ? kExitFile : exit;
}

int RecordsCommand(const Arguments& arguments, Console& console) {
  const QString action = arguments.words.value(1);
  // Only "records" and "records flush" are accepted.
  if (arguments.words.size() > 2 || (!action.isEmpty() && action != QLatin1String("flush")))
    return console.Usage(QStringLiteral("records: no arguments, or \"flush\""));
  QString error;
  const std::optional<RecordTarget> target = ConfiguredRecordTarget(arguments, &error);
  if (!error.isEmpty()) return console.Usage(error);
  if (!target)
    return console.Usage(QStringLiteral("records: no record target (--record TARGET, or RecordTarget in [KONFIG] of %1)")
                             .arg(Glb->IniPath()));
  console.Set("target", target->text);

  if (action == QLatin1String("flush")) {
    // The query options have no meaning for a flush and are refused rather than ignored.
    for (const char* option : {"serial", "firmware", "since", "station", "failed", "csv"})
      if (arguments.Has(option)) return console.Usage(QStringLiteral("records flush takes no --%1").arg(option));
    const RecordFlushOutcome outcome = FlushRecordSpool(*target, SpoolPath());
    console.Set("sent", outcome.sent);
    console.Set("left", outcome.left);
    if (!outcome.error.isEmpty()) {
      console.Err(FromQt(outcome.error));
      return kExitFailed;
    }
    console.Out(FromQt(QStringLiteral("%1 records sent, %2 left in %3").arg(outcome.sent).arg(outcome.left).arg(SpoolPath())));
    // Records still left in the spool make the flush a failure even when no error was reported.
    return outcome.left ? kExitFailed : kExitOk;
  }

  RecordQuery query;
  if (arguments.values.count("serial")) {
    query.serial = arguments.Value("serial").trimmed();
    if (query.serial.isEmpty()) return console.Usage(QStringLiteral("--serial: the serial number, KRxx-nnnn"));
  }
  if (arguments.values.count("firmware")) {
    const QString firmware = arguments.Value("firmware");
    // An existing file is hashed. Otherwise the text must itself be a SHA-256, which is kept in
    // lower case.
    if (QFileInfo(firmware).isFile()) {
      query.sha256 = FileSha256(firmware);
      if (query.sha256.isEmpty()) {
        console.Err(FromQt("--firmware: cannot read " + QFileInfo(firmware).absoluteFilePath()));
        return kExitFile;
      }
    } else if (LooksLikeSha256(firmware.trimmed())) {
      query.sha256 = firmware.trimmed().toLower();
    } else {
      return console.Usage(QStringLiteral("--firmware: a file, or its SHA-256 (64 hex digits): %1").arg(firmware));
    }
  }
  if (arguments.values.count("since")) {
    const std::optional<QDateTime> since = SinceArgument(arguments.Value("since"));
    if (!since) return console.Usage(QStringLiteral("--since: a date (2026-03-01) or a UTC time (2026-03-01T08:00:00)"));
    query.since = *since;
  }
  if (arguments.values.count("station")) query.station = arguments.Value("station");
  query.failedOnly = arguments.Flag("failed");

  // A store that cannot be opened, or a query that fails, exits with kExitFailed and the error on
  // the console.
  const std::unique_ptr<RecordStore> store = RecordStore::Open(*target, &error);
  if (!store) {
    console.Err(FromQt(error));
    return kExitFailed;
  }
  const std::optional<QList<ProductionRecord>> records = store->Find(query, &error);
  if (!records) {
    console.Err(FromQt(target->text + ": " + error));
    return kExitFailed;
  }
  QJsonArray list;
  for (const ProductionRecord& record : *records) list.append(record.ToJson());
  console.Set("records", list);
  console.Set("count", static_cast<int>(records->size()));
  // --csv prints even an empty result. The table is left out only when --quiet is set and nothing
  // was found.
  if (arguments.Flag("csv"))
    console.Print(Csv(*records));
  else if (!console.Quiet || !records->isEmpty())
    console.Print(Table(*records));
  return kExitOk;
}
