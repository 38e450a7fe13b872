// The station's job on one port, in process and in virtual time: its steps
// run in order through the commands a script would run, the files of every
// step are checked before the instrument is asked, a failed step is named
// with its command's own words, and a scanned serial number is written or
// refused.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include "cli_rig.h"
#include "editors/eeprom_dump.h"
#include "editors/option_transfer.h"
#include "editors/records.h"
#include "editors/serial_number.h"
#include "editors/type_list.h"
#include "job.h"
#include "upload/image_files.h"
#include "util/inifile.h"

namespace {

// The device type every job here applies; test 105 expects it to name "ORX 720 Plus", the second
// line that WriteJobFiles puts in Typlist.txt.
constexpr int kType = 2;

// Mirrors the STATION keys that WriteJob stores. The defaults make a job of upload, type, printer
// and compare, with no serial step, naming files relative to the rig's folder.
struct JobIni {
  bool upload = true;
  QString image = "fw/orx720nt.h20";
  bool type = true;
  QString typeList;  // the configured one
  int typeNumber = kType;
  bool printer = true;
  QString printerFile = "printer.txt";
  bool compare = true;
  QString reference = "reference.dat";
  bool serial = false;
};

// Every field is written, including empty strings and false flags, so a case sees only its own
// changes. ASSERT_TRUE here returns only from this helper, so the calling test goes on after a
// failed write; gtest still marks the test as failed.
void WriteJob(const CliRig& rig, const JobIni& job) {
  IniFile ini(rig.File("Setup720.INI"));
  ini.WriteBool("STATION", "JobUpload", job.upload);
  ini.WriteString("STATION", "JobImage", FromQt(job.image));
  ini.WriteBool("STATION", "JobType", job.type);
  ini.WriteString("STATION", "JobTypeList", FromQt(job.typeList));
  ini.WriteInteger("STATION", "JobTypeNumber", job.typeNumber);
  ini.WriteBool("STATION", "JobPrinter", job.printer);
  ini.WriteString("STATION", "JobPrinterFile", FromQt(job.printerFile));
  ini.WriteBool("STATION", "JobCompare", job.compare);
  ini.WriteString("STATION", "JobReference", FromQt(job.reference));
  ini.WriteBool("STATION", "JobSerial", job.serial);
  ASSERT_TRUE(ini.UpdateFile());
}

// The instrument's parameter memory with type kType of the list applied.
QByteArray WithType(QByteArray memory, const QString& typeList) {
  TTypeList list;
  EXPECT_EQ(list.Load(typeList), TTypeList::LoadStatus::Loaded);
  // The serial number is read from the memory's own option record, so the reference carries the
  // same serial as the instrument.
  const int32_t serial = OptionRecord::FromBytes(memory.mid(OptionRecord::kAddress, OptionRecord::kSize)).SerialNumber;
  const OptionRecords records = MakeOptionRecords(serial, kType, TypeContent(list, kType));
  // Both the option record and the list record are replaced with the pair MakeOptionRecords built
  // for kType from the list's content.
  memory.replace(OptionRecord::kAddress, OptionRecord::kSize, records.Option.ToBytes());
  memory.replace(ListRecord::kAddress, ListRecord::kSize, records.Lists.ToBytes());
  return memory;
}

// The job's files: a small program image and its data set, the configured
// type list, printer texts, and the dump the instrument holds at the end.
void WriteJobFiles(CliRig& rig) {
  // The fw folder must exist before the image and its data set can be written into it.
  QDir().mkpath(rig.File("fw"));
  Text hex;
  // Three data records of 16 bytes each, at 0x4000, 0x4010 and 0x4020; record i is filled with
  // byte value i. The final ":00000001FF" is the Intel HEX end-of-file record.
  for (int i = 0; i < 3; ++i) hex += DataRecord(0x4000 + i * 16, QByteArray(16, static_cast<char>(i)).constData()) + "\r\n";
  rig.Write("fw/orx720nt.h20", hex + ":00000001FF\r\n");
  // The .bin beside the .h20 is the data set (see test 348); 48 bytes of 0x5A.
  rig.Write("fw/orx720nt.bin", QByteArray(48, '\x5A'));
  rig.Write("Typlist.txt", TypeLine("ORX 720 Basis", "11", 3, 4) + "\r\n" + TypeLine("ORX 720 Plus", "1111", 2, 2) + "\r\n");
  rig.Write("printer.txt", "Heizung Muster GmbH\r\nMusterweg 1\r\n");
  // The reference is taken from the simulated memory as it is now, with kType applied. That is why
  // test 105's compare step, which runs after the type step, expects "equal" to be true.
  rig.Write("reference.dat",
            DumpFileText(FormatDump(WithType(rig.sim.instrument.ParameterMemory(), rig.File("Typlist.txt")))));
}

// Collects each step's "step" field in run order; a step without one gives an empty string.
QStringList StepIds(const QJsonArray& steps) {
  QStringList ids;
  for (const QJsonValue& step : steps) ids << step.toObject()["step"].toString();
  return ids;
}

// A SerialSource that returns the same answer on every call and counts the calls in asked. A
// nullopt answer stands for nothing scanned.
class GivenSerials : public SerialSource {
 public:
  explicit GivenSerials(std::optional<QString> number) : number_(std::move(number)) {}
  std::optional<QString> Next() override {
    ++asked;
    return number_;
  }
  int asked = 0;

 private:
  std::optional<QString> number_;
};

// Reads the instrument's current memory on each call, so it sees every write made so far.
OptionRecord InstrumentOptions(CliRig& rig) {
  return OptionRecord::FromBytes(rig.sim.instrument.ParameterMemory().mid(OptionRecord::kAddress, OptionRecord::kSize));
}

}  // namespace

TEST(CliJob, RunsItsStepsInOrderThroughTheirCommands) {
  CliRig rig;
  WriteJobFiles(rig);
  // {} keeps JobIni's defaults: four steps and no serial step.
  WriteJob(rig, {});
  const CliRunResult r = rig.Run({"job"});
  ASSERT_EQ(r.exit, 0) << Show(r);
  // "job" lists the configured steps; "steps" lists the ones that ran, each with its own result
  // object.
  EXPECT_EQ(r.json["job"].toArray(), (QJsonArray{"upload", "type", "printer", "compare"})) << Show(r);
  const QJsonArray steps = r.json["steps"].toArray();
  EXPECT_EQ(StepIds(steps), (QStringList{"upload", "type", "printer", "compare"})) << Show(r);
  // Each step's result is its command's own.
  EXPECT_EQ(steps[0].toObject()["result"], "completed");
  EXPECT_EQ(steps[1].toObject()["typeName"], "ORX 720 Plus");
  EXPECT_EQ(steps[1].toObject()["verified"], true) << "the writes are read back";
  EXPECT_EQ(steps[2].toObject()["lines"].toArray()[0], "Heizung Muster GmbH");
  EXPECT_EQ(steps[3].toObject()["equal"], true);
  // With no serial step, "serial" is whatever number the instrument's option record holds after
  // the run.
  EXPECT_EQ(r.json["serial"], ToQt(SerialNumberToText(InstrumentOptions(rig).SerialNumber)));
  // The instrument got the program image, the device type and the texts.
  EXPECT_EQ(InstrumentOptions(rig).TypeNumber, kType);
  EXPECT_EQ(rig.sim.instrument.PrinterText(0).trimmed(), Text("Heizung Muster GmbH"));
  EXPECT_EQ(rig.sim.instrument.UploadsCompleted(), 1);
  // A person reads each step's line in the order they ran.
  EXPECT_TRUE(QRegularExpression("upload\\n(.|\\n)*device type\\n(.|\\n)*printer texts\\n(.|\\n)*EEPROM compare\\n")
                  .match(r.err)
                  .hasMatch())
      << Show(r);
}

TEST(CliJob, AFailedStepIsNamedWithTheWordsItsCommandAloneSays) {
  struct Case {
    const char* what;
    SimOptions sim;
    QString reference;           // what the compare step compares with
    QStringList alone;           // the step's command by itself
    const char* failedStep;
    QString words;
    int stepsRun;
    const char* aloneSays;  // the reason, not the key prompt after it; nullptr: not checked
  };
  SimOptions bootStops;
  // bootStops is the "bootloader stops answering" case. eraseMs is set alike in healthy, so the
  // two option sets differ only in bootStopStep.
  bootStops.bootStopStep = 2;
  bootStops.eraseMs = 300;
  SimOptions healthy;
  healthy.eraseMs = 300;
  // stepsRun is how far the job got: 1 when the first step, upload, fails; 4 when compare, the
  // last of the four default steps, fails.
  const std::vector<Case> cases = {
      {"the bootloader stops answering", bootStops, "reference.dat", {"upload", "--hex", "fw/orx720nt.h20"}, "upload",
       "upload: ", 1, "Fehler 2"},
      {"the memory differs from the reference", healthy, "other.dat", {"eeprom", "compare", "other.dat"}, "compare",
       "EEPROM compare: ", 4, nullptr},
  };
  for (const Case& c : cases) {
    // The job's step, and on an instrument of its own the step's command
    // alone, in the state the job leaves it before that step.
    CliRig rig(c.sim);
    WriteJobFiles(rig);
    // 256 bytes of 0x11, a dump the instrument's memory does not match, so comparing with
    // other.dat fails.
    rig.Write("other.dat", DumpFileText(FormatDump(QByteArray(256, '\x11'))));
    JobIni job;
    // The reference is the only setting that differs from the defaults.
    job.reference = c.reference;
    WriteJob(rig, job);
    const CliRunResult r = rig.Run({"job"});

    // A second rig with the same SimOptions, so running the command alone cannot be affected by
    // what the job did to the first instrument.
    CliRig alone(c.sim);
    WriteJobFiles(alone);
    alone.Write("other.dat", DumpFileText(FormatDump(QByteArray(256, '\x11'))));
    const CliRunResult single = alone.Run(c.alone);
    // The lone command must fail; otherwise its error text would be empty and the word check below
    // would prove nothing.
    ASSERT_NE(single.exit, 0) << c.what << "\n" << Show(single);
    if (c.aloneSays) {
      EXPECT_EQ(single.json["error"].toString(), c.aloneSays) << c.what << "\n" << Show(single);
    }

    EXPECT_EQ(r.exit, single.exit) << c.what << "\n" << Show(r);
    EXPECT_EQ(r.json["failedStep"], c.failedStep) << c.what << "\n" << Show(r);
    // The job's error is the step's label plus the command's own error. For example, "upload: " +
    // "Fehler 2" gives "upload: Fehler 2".
    EXPECT_EQ(r.json["error"].toString(), c.words + single.json["error"].toString()) << c.what << "\n" << Show(r);
    const QJsonArray steps = r.json["steps"].toArray();
    // Nothing may run after the failed step, and that step is the last entry, marked not ok.
    ASSERT_EQ(steps.size(), c.stepsRun) << c.what << ": no step after the failed one\n" << Show(r);
    EXPECT_EQ(steps.last().toObject()["ok"], false) << c.what;
  }
}

TEST(CliJob, EveryStepsFilesAreCheckedBeforeTheInstrumentIsAsked) {
  struct Case {
    const char* what;
    JobIni job;
    int exit;
    const char* message;
  };
  // Builds a default JobIni and applies one change to it, so each case differs from a working job
  // in one setting only.
  const auto with = [](auto change) {
    JobIni job;
    change(job);
    return job;
  };
  // Exit 2 marks a job whose own settings are wrong (no step, an unknown type, no printer file
  // named). Exit 3 marks a named file that is missing or unreadable as its kind; Typlist.txt, for
  // example, is no dump.
  const std::vector<Case> cases = {
      {"a job without a step", with([](JobIni& j) { j.upload = j.type = j.printer = j.compare = false; }), 2,
       "job: the job has no step"},
      {"no program image", with([](JobIni& j) { j.image = "fw/none.h20"; }), 3, "none.h20"},
      {"no type list", with([](JobIni& j) { j.typeList = "none.txt"; }), 3, "none.txt"},
      {"a type the list does not have", with([](JobIni& j) { j.typeNumber = 7; }), 2, "type 7 is not in"},
      {"no printer text file", with([](JobIni& j) { j.printerFile = "none.txt"; }), 3, "none.txt"},
      {"a printer text file not named", with([](JobIni& j) { j.printerFile.clear(); }), 2,
       "job: no printer text file named (JobPrinterFile"},
      {"a malformed reference dump", with([](JobIni& j) { j.reference = "Typlist.txt"; }), 3, "Typlist.txt"},
      {"no reference dump", with([](JobIni& j) { j.reference = "none.dat"; }), 3, "none.dat"},
  };
  for (const Case& c : cases) {
    CliRig rig;
    WriteJobFiles(rig);
    WriteJob(rig, c.job);
    const CliRunResult r = rig.Run({"job"});
    EXPECT_EQ(r.exit, c.exit) << c.what << "\n" << Show(r);
    EXPECT_TRUE(r.json["error"].toString().contains(c.message)) << c.what << "\n" << Show(r);
    // Even when only a later step's file is wrong, the upload step sends nothing, so every step's
    // files are checked before the first step runs.
    EXPECT_TRUE(rig.sim.instrument.Commands().empty()) << c.what << ": the instrument was asked";
  }
}

TEST(CliJob, AScannedSerialNumberIsWrittenAndOneThatIsNoneIsRefused) {
  struct Case {
    const char* what;
    bool type;
    std::optional<QString> scanned;
    const char* error;  // empty: the number is written
  };
  const std::vector<Case> cases = {
      {"with the device type", true, "KRTC-0815", ""},
      {"into the instrument's own option record", false, "KRTC-0815", ""},
      {"typed in small letters", false, "krtc-0815", ""},
      {"no serial number", false, "KRTC-08X5", "serial number: \"KRTC-08X5\" is no serial number"},
      {"no serial number, with the device type", true, "KRQQ-0001", "serial number: \"KRQQ-0001\" is no serial number"},
      {"none scanned", true, std::nullopt, "serial number: no serial number scanned"},
  };
  int32_t expected = 0;
  // expected receives the number KRTC-0815 converts to. The assertion requires the call's result
  // to differ from the third argument it was given.
  ASSERT_NE(SerialTextToNumber("KRTC-0815", &expected, "\x01"), Text("\x01"));
  for (const Case& c : cases) {
    CliRig rig;
    WriteJobFiles(rig);
    JobIni job;
    // Only the serial step and, per case, the type step run.
    job.upload = job.printer = job.compare = false;
    job.type = c.type;
    job.serial = true;
    WriteJob(rig, job);
    GivenSerials serials(c.scanned);
    // The job takes its number from this source instead of stdin.
    rig.setup.serials = &serials;
    QList<QJsonObject> events;
    // Each event line the run emits is parsed as a JSON object and kept in order.
    EventWriter writer([&events](const QByteArray& line) { events << QJsonDocument::fromJson(line).object(); });
    rig.setup.events = &writer;
    // Snapshot taken before the run, so a refused number can be checked to have changed nothing.
    const QByteArray before = rig.sim.instrument.ParameterMemory();

    const CliRunResult r = rig.Run({"job"});
    // The source is asked exactly once, whether the number is then taken, refused or missing.
    EXPECT_EQ(serials.asked, 1) << c.what;
    QStringList kinds;
    for (const QJsonObject& event : events)
      if (event["event"] == "need" || event["event"] == "scanned") kinds << event["event"].toString();
    // A "need" event comes first; "scanned" follows only when the source gave a number.
    EXPECT_EQ(kinds, c.scanned ? QStringList({"need", "scanned"}) : QStringList({"need"})) << c.what;

    const OptionRecord now = InstrumentOptions(rig);
    // An empty c.error selects the cases where the number is written.
    if (QString(c.error).isEmpty()) {
      ASSERT_EQ(r.exit, 0) << c.what << "\n" << Show(r);
      EXPECT_EQ(now.SerialNumber, expected) << c.what;
      // The small-letter case also reports "KRTC-0815", in capitals.
      EXPECT_EQ(r.json["serial"], "KRTC-0815") << c.what;
      const QByteArray after = rig.sim.instrument.ParameterMemory();
      if (c.type) {
        EXPECT_EQ(now.TypeNumber, kType) << c.what;
      } else {
        // Only the serial number (and the record's checksum) changed.
        const OptionRecord old = OptionRecord::FromBytes(before.mid(OptionRecord::kAddress, OptionRecord::kSize));
        EXPECT_EQ(now.TypeNumber, old.TypeNumber) << c.what;
        EXPECT_EQ(now.Bits, old.Bits) << c.what;
        EXPECT_EQ(after.mid(ListRecord::kAddress, ListRecord::kSize), before.mid(ListRecord::kAddress, ListRecord::kSize))
            << c.what;
        // With the type step off, the serial step is the only one, so it is steps[0], and its
        // writes are read back.
        EXPECT_EQ(r.json["steps"].toArray()[0].toObject()["verified"], true) << c.what;
      }
    } else {
      // Even in the case with the type step on, a refused number leaves the memory as it was, so
      // the type is not written either.
      EXPECT_EQ(r.exit, 1) << c.what << "\n" << Show(r);
      EXPECT_TRUE(r.json["error"].toString().startsWith(c.error)) << c.what << "\n" << Show(r);
      EXPECT_EQ(r.json["failedStep"], "serial") << c.what;
      EXPECT_FALSE(rig.AnythingWritten()) << c.what;
      EXPECT_EQ(rig.sim.instrument.ParameterMemory(), before) << c.what;
    }
  }
}

TEST(CliJob, LinesThatGiveSerialNumbers) {
  // What a run takes from its stdin: the station's form or the number alone.
  struct Taken {
    QByteArray line;
    std::optional<QString> number;
  };
  // The "serial " prefix is optional, and a trailing carriage return is dropped. A blank line
  // gives no number. After the prefix, leading spaces are skipped but an inner space is kept
  // ("KRTC 08").
  for (const Taken& c : {Taken{"serial KRTC-0815", "KRTC-0815"}, Taken{"KRTC-0815\r", "KRTC-0815"},
                         Taken{"  ", std::nullopt}, Taken{"serial  KRTC 08", "KRTC 08"}})
    EXPECT_EQ(SerialFromLine(c.line), c.number) << c.line.toStdString();

  // What a station takes from its stdin.
  struct Case {
    QByteArray line;
    int slot;  // 0: not such a line
    QString number;
  };
  // The station form is "serial SLOT NUMBER" with spaces around the fields allowed. It is rejected
  // for a slot of 0, a slot that is not a number, a missing number, a number with a space in it,
  // or any other first word.
  for (const Case& c : {Case{"serial 3 KRTC-0815", 3, "KRTC-0815"}, Case{"  serial  12   KRAB-0001 \r", 12, "KRAB-0001"},
                        Case{"serial 0 KRTC-0815", 0, ""}, Case{"serial x KRTC-0815", 0, ""},
                        Case{"serial 3", 0, ""}, Case{"serial 3 KRTC 0815", 0, ""}, Case{"number 3 KRTC-0815", 0, ""}}) {
    const std::optional<StationSerialLine> parsed = ParseStationSerialLine(c.line);
    EXPECT_EQ(parsed.has_value(), c.slot != 0) << c.line.toStdString();
    if (parsed) {
      EXPECT_EQ(parsed->slot, c.slot) << c.line.toStdString();
      EXPECT_EQ(parsed->number, c.number) << c.line.toStdString();
    }
  }
}

TEST(CliJob, EachStepLeavesItsRecordARefusedSerialNumberToo) {
  CliRig rig;
  WriteJobFiles(rig);
  JobIni job;
  // Compare is off and serial is on, so a good run records upload, an options write carrying the
  // serial and type, and the printer write.
  job.compare = false;
  job.serial = true;
  WriteJob(rig, job);
  const QString target = "sqlite:" + rig.File("records.db");
  // The same station options go to both runs, so every record carries slot 3 and station line-2.
  const QStringList station = {"--record", target, "--station", "line-2", "--slot", "3"};
  GivenSerials good("KRTC-0815");
  rig.setup.serials = &good;
  const CliRunResult r = rig.Run(QStringList{"job"} + station);
  ASSERT_EQ(r.exit, 0) << Show(r);
  GivenSerials bad("KRTC-08X5");
  rig.setup.serials = &bad;
  const CliRunResult refused = rig.Run(QStringList{"job"} + station);
  ASSERT_EQ(refused.exit, 1) << Show(refused);

  const CliRunResult history = rig.Run({"records", "--record", target});
  ASSERT_EQ(history.exit, 0) << Show(history);
  QStringList runs;
  for (const QJsonValue& value : history.json["records"].toArray()) {
    const QJsonObject record = value.toObject();
    runs << record["command"].toString() + " " + record["result"].toString();
    EXPECT_EQ(record["slot"], 3);
    EXPECT_EQ(record["station"], "line-2");
  }
  // The refused run still records its upload, and then its options write as failed; its printer
  // step never ran, so it has no record.
  EXPECT_EQ(runs, (QStringList{"upload ok", "options write ok", "printer write ok", "upload ok", "options write failed"}))
      << Show(history);
  const QJsonArray records = history.json["records"].toArray();
  // records[1] is the first run's options write; it holds the scanned serial and kType.
  EXPECT_EQ(records[1].toObject()["serial"], "KRTC-0815");
  EXPECT_EQ(records[1].toObject()["type"], kType);
  EXPECT_TRUE(records[4].toObject()["error"].toString().contains("\"KRTC-08X5\" is no serial number"))
      << Show(history);
}

TEST(CliJob, FileNamesOfTheJobAreTakenFromTheFolderOfItsIniFile) {
  TempDir dir;
  TempDir elsewhere;
  IniFile ini(dir.File("Setup720.INI"));
  ini.WriteBool("STATION", "JobUpload", true);
  ini.WriteString("STATION", "JobImage", "fw/orx720nt.h20");
  ini.WriteString("STATION", "JobRegion", "orx720nt_fr.bin");
  ini.WriteString("STATION", "JobPrinterFile", FromQt(elsewhere.File("printer.txt")));
  ini.WriteBool("STATION", "JobSerial", true);
  ASSERT_TRUE(ini.UpdateFile());
  // The job is loaded while the working folder is elsewhere, so relative names can only resolve
  // against the INI file's folder; the working folder is restored right after.
  const QString home = QDir::currentPath();
  QDir::setCurrent(elsewhere.Path());
  const StationJob job = LoadJob(dir.File("Setup720.INI"));
  QDir::setCurrent(home);
  EXPECT_TRUE(job.upload);
  EXPECT_EQ(job.image, dir.File("fw/orx720nt.h20"));
  // The data set is kept as written, not joined to any folder.
  EXPECT_EQ(job.region, "orx720nt_fr.bin") << "a data set is named beside the program image";
  EXPECT_EQ(job.printerFile, elsewhere.File("printer.txt"));
  EXPECT_TRUE(job.typeList.isEmpty()) << "the configured one";
  EXPECT_TRUE(job.reference.isEmpty());
  EXPECT_TRUE(job.serial);
  // Flags not written to the INI file load as false.
  EXPECT_FALSE(job.type || job.printer || job.compare);
  // A folder without Setup720.INI yields an empty job.
  EXPECT_TRUE(LoadJob(elsewhere.File("Setup720.INI")).Empty());
}
