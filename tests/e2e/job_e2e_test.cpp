// The station's job over simulators behind pseudo-terminals: one run of
// "job" per slot, its steps and result as events, scanned serial numbers
// sent to the station's stdin, Ctrl+C while a job waits for one.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include "cli_process.h"
#include "editors/eeprom_dump.h"
#include "event_stream.h"
#include "sim_process.h"
#include "test_support.h"
#include "typed_memory.h"
#include "upload/image_files.h"
#include "util/inifile.h"

namespace {

// Written as the job's type number; MemoryWithType builds the expected dump for it, and the first
// test reads it back from COM1 and COM2 through "options show".
constexpr int kType = 2;

// Switches that WriteJob stores in the STATION section; by default a job uploads and applies the
// type, while the printer texts, the compare and the serial number are off until a test turns them
// on.
struct Job {
  bool upload = true;
  bool type = true;
  bool printer = false;
  bool compare = false;
  bool serial = false;
  QString printerFile = "printer.txt";
};

// A small program image (three records, so that an upload takes about a
// second), the type list, printer texts and the dump a fresh simulator holds
// once type kType is applied; relative names, taken from the program folder.
void WriteJob(const TempDir& dir, const Job& job) {
  // The folder has to exist before the image files are written into it.
  QDir().mkpath(dir.File("fw"));
  Text hex;
  // Three 16-byte records at 0x4000, 0x4010 and 0x4020, each filled with its own index (0, 1, 2);
  // the end record is appended when the file is written.
  for (int i = 0; i < 3; ++i) hex += DataRecord(0x4000 + i * 16, QByteArray(16, static_cast<char>(i)).constData()) + "\r\n";
  ASSERT_TRUE(WriteFile(dir.File("fw/orx720nt.h20"), hex + ":00000001FF\r\n"));
  // 48 bytes, the three records' worth of data.
  ASSERT_TRUE(WriteFile(dir.File("fw/orx720nt.bin"), QByteArray(48, '\x5A')));
  ASSERT_TRUE(WriteFile(dir.File("Typlist.txt"), TypeLine("ORX 720 Basis", "11", 3, 4) + "\r\n" +
                                                     TypeLine("ORX 720 Plus", "1111", 2, 2) + "\r\n"));
  ASSERT_TRUE(WriteFile(dir.File("printer.txt"), "Heizung Muster GmbH\r\nMusterweg 1\r\n"));
  // An empty result stops the test here, before the reference dump and the INI are written.
  const QByteArray expected = MemoryWithType(dir.File("Typlist.txt"), kType);
  ASSERT_FALSE(expected.isEmpty());
  // The dump the compare step holds the instrument against.
  ASSERT_TRUE(WriteFile(dir.File("reference.dat"), DumpFileText(FormatDump(expected))));

  // The job reads its settings from this file; the paths are relative to the program folder, and
  // nothing reaches disk until UpdateFile.
  IniFile ini(dir.File("Setup720.INI"));
  ini.WriteBool("STATION", "JobUpload", job.upload);
  ini.WriteString("STATION", "JobImage", "fw/orx720nt.h20");
  ini.WriteBool("STATION", "JobType", job.type);
  ini.WriteString("STATION", "JobTypeList", "Typlist.txt");
  ini.WriteInteger("STATION", "JobTypeNumber", kType);
  ini.WriteBool("STATION", "JobPrinter", job.printer);
  ini.WriteString("STATION", "JobPrinterFile", FromQt(job.printerFile));
  ini.WriteBool("STATION", "JobCompare", job.compare);
  ini.WriteString("STATION", "JobReference", "reference.dat");
  ini.WriteBool("STATION", "JobSerial", job.serial);
  ASSERT_TRUE(ini.UpdateFile());
}

// Every simulator in a test shares one home, so all of them register their COM number in the same
// Setup720.INI; `more` is appended after the common arguments.
std::unique_ptr<SimProcess> Sim(const QString& home, int com, const QStringList& more = {}) {
  return std::make_unique<SimProcess>(QStringList{"--register", QString::number(com), "--home", home, "--erase-ms",
                                                  "300"} + more);
}

// The job's steps as the events of one port told them.
QStringList JobSteps(const QList<QJsonObject>& events, int port) {
  // Events keep the order in which the station wrote them, so the list is the port's steps in the
  // order they ran; step events without "jobStep" are skipped.
  QStringList steps;
  for (const QJsonObject& event : events)
    if (event["event"] == "step" && event["port"] == port && event.contains("jobStep"))
      steps << event["jobStep"].toString();
  return steps;
}

// A separate, short CLI run; if the JSON has no "serial" field, the result is an empty string.
QString OptionsSerial(const QString& home, int com) {
  return RunCli(home, {"--json", "--port", QString::number(com), "options", "show"}).Json()["serial"].toString();
}

}  // namespace

TEST(JobStation, ThreeInstrumentsAtOnceAndOneFailsAtTheUpload) {
  TempDir dir;
  auto one = Sim(dir.Path(), 1, {"--quiet"});
  auto two = Sim(dir.Path(), 2, {"--quiet"});
  // Garbage from the bootloader step 2 on makes only this slot's upload fail.
  auto three = Sim(dir.Path(), 3, {"--quiet", "--boot-garbage", "2"});
  // The PTY path is checked on the last simulator only.
  ASSERT_TRUE(three->Path().startsWith("/dev/pts/")) << "no PTY line from " SETUP720_SIM_PATH;
  Job job;
  job.printer = job.compare = true;
  WriteJob(dir, job);

  EventStream station(dir.Path(), {"--port", "1-3", "--events", "job"});
  // One wait long enough for all three jobs, uploads included.
  const std::optional<QJsonObject> done = station.Next("done", 60000);
  ASSERT_TRUE(done) << station.Seen().toStdString();
  // Exit code 1 when at least one port failed.
  EXPECT_EQ(station.Exit(5000), 1) << station.Seen().toStdString();
  EXPECT_EQ((*done)["failed"].toArray().size(), 1) << station.Seen().toStdString();
  EXPECT_TRUE((*done)["failed"].toArray()[0].toString().startsWith("COM3 (")) << station.Seen().toStdString();

  // COM1 and COM2 ran every enabled step in the order upload, type, printer, compare; COM3 stopped
  // after its failed upload.
  for (const int port : {1, 2})
    EXPECT_EQ(JobSteps(station.Events(), port), (QStringList{"upload", "type", "printer", "compare"})) << port;
  EXPECT_EQ(JobSteps(station.Events(), 3), QStringList{"upload"});
  QSet<int> resulted;
  for (const QJsonObject& event : station.Events()) {
    if (event["event"] != "result") continue;
    const int port = event["port"].toInt();
    resulted << port;
    const QJsonObject result = event["result"].toObject();
    if (port == 3) {
      EXPECT_FALSE(event["ok"].toBool()) << station.Seen().toStdString();
      EXPECT_EQ(result["failedStep"], "upload");
      // The words "upload" says alone, after the step's name.
      EXPECT_TRUE(event["error"].toString().startsWith("upload: ")) << station.Seen().toStdString();
      // mid(8) removes the 8 characters of "upload: ", which leaves the step's own error text.
      EXPECT_EQ(event["error"].toString().mid(8), result["steps"].toArray()[0].toObject()["error"].toString());
    } else {
      EXPECT_TRUE(event["ok"].toBool()) << station.Seen().toStdString();
      EXPECT_EQ(result["steps"].toArray().size(), 4);
      EXPECT_TRUE(event["serial"].toString().startsWith("KR")) << station.Seen().toStdString();
    }
  }
  EXPECT_EQ(resulted, (QSet<int>{1, 2, 3}));
  for (const int com : {1, 2, 3}) {
    const CliResult options = RunCli(dir.Path(), {"--json", "--port", QString::number(com), "options", "show"});
    // Reading back through separate CLI runs shows the state each instrument was left in.
    if (com == 3) {
      // Left in its bootloader: it answers nothing until an emergency upload.
      EXPECT_EQ(options.code, 1) << Show(options);
    } else {
      EXPECT_EQ(options.Json()["type"], kType) << Show(options);
    }
  }
}

TEST(JobStation, ScannedSerialNumbersGoToTheirSlotsJobs) {
  TempDir dir;
  // Slot 1 and 2 have an instrument, slot 3 none.
  auto good = Sim(dir.Path(), 1, {"--quiet"});
  // Without --quiet, so its log holds the command lines that LogShows looks for later.
  auto refused = Sim(dir.Path(), 2);
  ASSERT_TRUE(refused->Path().startsWith("/dev/pts/")) << "no PTY line from " SETUP720_SIM_PATH;
  Job job;
  job.serial = true;
  WriteJob(dir, job);
  const QString before = OptionsSerial(dir.Path(), 2);
  ASSERT_TRUE(before.startsWith("KR"));
  QStringList slotPaths;
  // The slot paths are symlinks named like by-path device entries; slot 3's link is never created,
  // so that slot has no instrument.
  for (int slot = 1; slot <= 3; ++slot) slotPaths << dir.File(QStringLiteral("by-path-usb-0:%1:1.0-port0").arg(slot));
  ASSERT_TRUE(QFile::link(good->Path(), slotPaths[0]) && QFile::link(refused->Path(), slotPaths[1]));
  {
    IniFile ini(dir.File("Setup720.INI"));
    // The INI holds a slot path for every slot, including the one whose link does not exist.
    for (int slot = 1; slot <= 3; ++slot)
      ini.WriteString("STATION", FromQt(QStringLiteral("Slot%1").arg(slot)), FromQt(slotPaths[slot - 1]));
    // Each instrument's history names its slot.
    ini.WriteString("KONFIG", "RecordTarget", FromQt("sqlite:" + dir.File("records.db")));
    ASSERT_TRUE(ini.UpdateFile());
  }

  EventStream station(dir.Path(), {"--port", "slots", "--watch", "--events", "job"});
  QSet<int> started;
  // Exactly two jobs start, because only slots 1 and 2 resolve to a device.
  for (int n = 0; n < 2; ++n) {
    const std::optional<QJsonObject> start = station.Next("start", 8000);
    ASSERT_TRUE(start) << station.Seen().toStdString();
    started << (*start)["slot"].toInt();
  }
  ASSERT_EQ(started, (QSet<int>{1, 2}));
  // Sent while the uploads run: each is kept until its job asks.
  station.Write("serial 1 KRTC-0815\nserial 2 KRTC-08X5\nserial 3 KRTC-0001\n");
  // The `with` filter skips the error events of other slots.
  const std::optional<QJsonObject> idle = station.Next("error", 5000, {{"slot", 3}});
  ASSERT_TRUE(idle) << station.Seen().toStdString();
  EXPECT_TRUE((*idle)["error"].toString().contains("no job runs on slot 3")) << station.Seen().toStdString();

  // Both jobs end, in whatever order.
  while (station.Count("result") < 2 && station.Next("result", 20000)) {
  }
  // The loop above ends after two results or after 20 s without one, so this count tells the two
  // cases apart.
  ASSERT_EQ(station.Count("result"), 2) << station.Seen().toStdString();
  QStringList told;  // what each job said about the number, in order
  // The jobs run concurrently, so their events interleave; "told" is filtered per slot below so
  // that only the order within each slot is checked.
  for (const QJsonObject& event : station.Events())
    if (event["event"] == "need" || event["event"] == "scanned")
      told << QStringLiteral("%1 %2 %3").arg(event["slot"].toInt()).arg(event["event"].toString(),
                                                                         event["serial"].toString());
  EXPECT_EQ(told.filter(QRegularExpression("^1 ")), (QStringList{"1 need KRAB-0042", "1 scanned KRTC-0815"}));
  EXPECT_EQ(told.filter(QRegularExpression("^2 ")), (QStringList{"2 need KRAB-0042", "2 scanned KRTC-08X5"}));
  for (const QJsonObject& result : station.Events()) {
    if (result["event"] != "result") continue;
    if (result["slot"] == 1) {
      EXPECT_TRUE(result["ok"].toBool()) << station.Seen().toStdString();
      EXPECT_EQ(result["serial"], "KRTC-0815") << "the tile shows the number written";
    } else {
      EXPECT_FALSE(result["ok"].toBool()) << station.Seen().toStdString();
      // The number with an X is refused, so slot 2's job fails at the serial step.
      EXPECT_TRUE(result["error"].toString().startsWith("serial number: \"KRTC-08X5\" is no serial number"))
          << station.Seen().toStdString();
      // The failed slot keeps the serial it had before.
      EXPECT_EQ(result["serial"], before);
    }
  }
  // The station keeps watching its slots after the jobs; SIGINT ends it, with exit code 1.
  station.Interrupt();
  ASSERT_TRUE(station.Next("done", 8000)) << station.Seen().toStdString();
  EXPECT_EQ(station.Exit(5000), 1);

  EXPECT_EQ(OptionsSerial(dir.Path(), 1), "KRTC-0815");
  // The refused number: the job stopped before the option record was written.
  EXPECT_EQ(OptionsSerial(dir.Path(), 2), before);
  // A wait of 0 ms checks the log as it stands: no W1 command reached the refused instrument.
  EXPECT_FALSE(refused->LogShows("< W1", 0)) << refused->Log().toStdString();

  // The records come from the SQLite target set under KONFIG.
  const CliResult history = RunCli(dir.Path(), {"--json", "records"});
  QStringList runs;
  for (const QJsonValue& record : history.Json()["records"].toArray())
    if (!record.toObject()["slot"].isNull())  // the station's runs, not this test's own
      runs << QStringLiteral("%1 %2 %3").arg(record.toObject()["slot"].toInt()).arg(record.toObject()["command"].toString(),
                                                                                  record.toObject()["result"].toString());
  // Sorted, because the two slots' records may be stored in either order.
  runs.sort();
  EXPECT_EQ(runs, (QStringList{"1 options write ok", "1 upload ok", "2 options write failed", "2 upload ok"}))
      << Show(history);
  // Each instrument's printer texts were kept in a file of its own for its upload.
  for (const QJsonValue& record : history.Json()["records"].toArray()) {
    // Only upload records carry the user data image file, whose name ends in -COM<port>.bin,
    // compared without regard to case.
    if (record.toObject()["command"] != "upload") continue;
    for (const QJsonValue& file : record.toObject()["files"].toArray())
      if (file.toObject()["role"] == "user data image")
        EXPECT_TRUE(file.toObject()["name"].toString().endsWith(
            QStringLiteral("-COM%1.bin").arg(record.toObject()["port"].toInt()), Qt::CaseInsensitive))
            << Show(history);
  }
  // The station's look whether a slot's instrument still answers is no run on it.
  EXPECT_FALSE(history.out.contains("\"command\":\"test\"")) << Show(history);
}

TEST(JobStation, AMissingFileStopsTheJobBeforeAnyPort) {
  TempDir dir;
  auto one = Sim(dir.Path(), 1);
  auto two = Sim(dir.Path(), 2);
  ASSERT_TRUE(two->Path().startsWith("/dev/pts/")) << "no PTY line from " SETUP720_SIM_PATH;
  Job job;
  job.printer = true;
  job.printerFile = "missing.txt";
  WriteJob(dir, job);
  // Exit code 3, raised while the job's files are checked and before any per-port results exist.
  const CliResult r = RunCli(dir.Path(), {"--json", "--port", "1,2", "job"});
  EXPECT_EQ(r.code, 3) << Show(r);
  EXPECT_TRUE(r.Json()["error"].toString().startsWith("printer texts: ")) << Show(r);
  EXPECT_TRUE(r.Json()["error"].toString().contains("missing.txt")) << Show(r);
  EXPECT_FALSE(r.Json().contains("results")) << Show(r);
  // The first check waits 300 ms for a command to arrive; by then the second simulator has had the
  // same time, so 10 ms is enough for it.
  EXPECT_FALSE(one->LogShows("< ", 300)) << one->Log().toStdString();
  EXPECT_FALSE(two->LogShows("< ", 10)) << two->Log().toStdString();
}

TEST(JobStation, AJobWaitingForASerialNumberEndsOnCtrlCOrTakesATypedOne) {
  TempDir dir;
  auto sim = Sim(dir.Path(), 1, {"--quiet"});
  ASSERT_TRUE(sim->Path().startsWith("/dev/pts/")) << "no PTY line from " SETUP720_SIM_PATH;
  Job job;
  // With the upload off, the job reaches the serial step quickly.
  job.upload = false;
  job.serial = true;
  WriteJob(dir, job);
  const QString before = OptionsSerial(dir.Path(), 1);
  ASSERT_TRUE(before.startsWith("KR"));

  // A station: Stop must not hang on the job that waits.
  {
    // "1-1" is a range holding one port, so the run is a station with events.
    EventStream station(dir.Path(), {"--port", "1-1", "--events", "job"});
    ASSERT_TRUE(station.Next("need", 10000, {{"port", 1}})) << station.Seen().toStdString();
    // SIGINT while the job is blocked waiting for a number; the station has to say "stopping", end
    // the job with a result, then finish.
    station.Interrupt();
    ASSERT_TRUE(station.Next("stopping", 5000)) << station.Seen().toStdString();
    const std::optional<QJsonObject> result = station.Next("result", 5000);
    ASSERT_TRUE(result) << station.Seen().toStdString();
    EXPECT_EQ((*result)["error"], "serial number: no serial number scanned");
    EXPECT_EQ((*result)["result"].toObject()["failedStep"], "serial");
    ASSERT_TRUE(station.Next("done", 5000)) << station.Seen().toStdString();
    EXPECT_EQ(station.Exit(5000), 1);
  }
  // A run of its own, waiting on a terminal's line.
  EventStream alone(dir.Path(), {"--json", "job"});
  // Without --events the job prompts on stderr and reads the number from stdin.
  ASSERT_TRUE(alone.ErrShows("scan the serial number", 10000)) << alone.Seen().toStdString();
  alone.Interrupt();
  EXPECT_EQ(alone.Exit(5000), 1);
  // ErrShows keeps earlier stderr in its buffer, so text that came just before the exit is still
  // found.
  EXPECT_TRUE(alone.ErrShows("no serial number scanned", 1000)) << alone.Seen().toStdString();
  EXPECT_EQ(OptionsSerial(dir.Path(), 1), before) << "nothing written";

  // The number as a scanner types it, then the end of the input.
  EventStream typed(dir.Path(), {"--json", "job"});
  // A scanner ends a number with CR LF; the job has to accept it with both characters.
  typed.Write("KRTC-0815\r\n");
  // Closing stdin ends the input, and the job writes the number it already took and exits with 0.
  typed.CloseInput();
  EXPECT_EQ(typed.Exit(10000), 0) << typed.Seen().toStdString();
  EXPECT_EQ(OptionsSerial(dir.Path(), 1), "KRTC-0815");
}
