// A station: one setup720-cli run sets up several instruments at once, each
// port in a process of its own, over simulators behind pseudo-terminals.
#include <signal.h>

#include <memory>
#include <optional>

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include "cli_process.h"
#include "event_stream.h"
#include "editors/eeprom_dump.h"
#include "sim_process.h"
#include "test_support.h"

namespace {

// Starts a simulator registered as port `com` in the shared home, with any extra flags appended.
std::unique_ptr<SimProcess> Sim(const QString& home, int com, const QStringList& more = {}) {
  auto sim = std::make_unique<SimProcess>(QStringList{"--register", QString::number(com), "--home", home} + more);
  return sim;
}

// Collects the port numbers of the entries whose "ok" equals `ok`. For example, if ports 1 and 4
// succeed, passing true yields {1, 4} and passing false yields the rest.
QSet<int> Ports(const QJsonArray& results, bool ok) {
  QSet<int> ports;
  for (const QJsonValue& entry : results)
    if (entry.toObject()["ok"].toBool() == ok) ports << entry.toObject()["port"].toInt();
  return ports;
}

}  // namespace

TEST(Station, SilentAndGarblingInstrumentsFailAndTheOthersSucceed) {
  TempDir dir;
  auto good1 = Sim(dir.Path(), 1);
  auto silent = Sim(dir.Path(), 2, {"--silent"});
  auto garbling = Sim(dir.Path(), 3, {"--garbage", "--seed", "7"});
  auto good4 = Sim(dir.Path(), 4);
  // Only the last simulator's line is checked before the run starts.
  ASSERT_TRUE(good4->Path().startsWith("/dev/pts/")) << "no PTY line from " SETUP720_SIM_PATH;
  ASSERT_TRUE(QDir().mkpath(dir.File("dumps")));

  // The file name is a template that is expanded per port. One run covers COM1 to COM4, and the
  // failure of any port makes the whole run exit 1.
  const CliResult r = RunCli(dir.Path(), {"--json", "--port", "1-4", "eeprom", "read", "dumps/{port}-{serial}.dat"});
  EXPECT_EQ(r.code, 1) << Show(r);
  const QJsonObject json = r.Json();
  ASSERT_FALSE(json.isEmpty()) << Show(r);
  const QJsonArray results = json["results"].toArray();
  ASSERT_EQ(results.size(), 4) << Show(r);
  EXPECT_EQ(Ports(results, true), (QSet<int>{1, 4})) << Show(r);
  EXPECT_EQ(Ports(results, false), (QSet<int>{2, 3})) << Show(r);
  for (const QJsonValue& value : results) {
    const QJsonObject entry = value.toObject();
    const int port = entry["port"].toInt();
    // The entry for port n has to sit at index n-1, which shows the results come in the order the
    // ports were given.
    EXPECT_EQ(entry["port"].toInt(), results[port - 1].toObject()["port"].toInt()) << "in the order given";
    if (!entry["ok"].toBool()) {
      EXPECT_EQ(entry["exit"].toInt(), 1) << Show(r);
      EXPECT_FALSE(entry["error"].toString().isEmpty()) << Show(r);
      continue;
    }
    // The serial number is the instrument's own, read from it.
    const QString serial = entry["serial"].toString();
    EXPECT_TRUE(serial.startsWith("KR")) << Show(r);
    // For port 1, {port} becomes COM1 and {serial} becomes the serial read from the instrument.
    const QString file = dir.File(QStringLiteral("dumps/COM%1-%2.dat").arg(port).arg(serial));
    EXPECT_EQ(entry["file"].toString(), file);
    EXPECT_TRUE(ParseDump(DumpFileLines(ReadFile(file)))) << file.toStdString();
  }
  // A failed port must leave no dump file, so exactly the two good ports' files exist.
  EXPECT_EQ(QDir(dir.File("dumps")).entryList(QDir::Files).size(), 2) << "no file of a failed instrument";
  // The failed ports are named on stderr and in the error.
  const QString failedLine = r.err.mid(r.err.indexOf("failed: "));
  EXPECT_TRUE(failedLine.contains("COM2 (") && failedLine.contains("COM3 (")) << Show(r);
  EXPECT_FALSE(failedLine.contains("COM1 (") || failedLine.contains("COM4 (")) << Show(r);
  EXPECT_TRUE(json["error"].toString().contains("COM2 (")) << Show(r);
}

TEST(Station, AFileErrorStopsEverythingBeforeAnyPortIsTouched) {
  TempDir dir;
  // With their log on, to see that nothing reached them.
  auto one = Sim(dir.Path(), 1);
  auto two = Sim(dir.Path(), 2);
  ASSERT_TRUE(two->Path().startsWith("/dev/pts/")) << "no PTY line from " SETUP720_SIM_PATH;
  ASSERT_TRUE(WriteFile(dir.File("bad.dat"), "this is no dump\r\n"));

  struct Case {
    QStringList line;
    int exit;
  };
  // A bad or missing input file exits 3. A fixed output name without a placeholder, which both
  // ports would share, exits 2. Each is rejected before any port runs.
  for (const Case& c : {Case{{"--port", "1,2", "eeprom", "write", "bad.dat"}, 3},
                        Case{{"--port", "1,2", "eeprom", "compare", "missing.dat"}, 3},
                        Case{{"--port", "1,2", "eeprom", "read", "same.dat"}, 2},
                        Case{{"--port", "1,2", "options", "write", "--type-list", "none.txt", "--type", "2"}, 3},
                        Case{{"--port", "1,2", "snapshot", "save", "same.s720"}, 2},
                        Case{{"--port", "1,2", "--yes", "snapshot", "restore", "bad.dat"}, 3}}) {
    const CliResult r = RunCli(dir.Path(), QStringList{"--json"} + c.line);
    EXPECT_EQ(r.code, c.exit) << Show(r);
    // The default of true makes a missing "ok" key fail the check as well.
    EXPECT_FALSE(r.Json()["ok"].toBool(true)) << Show(r);
    // A run that never reached the ports has no per-port "results" array.
    EXPECT_FALSE(r.Json().contains("results")) << Show(r);
  }
  // The simulators' logs are checked only after all six cases have run, so the check covers every
  // one of them.
  EXPECT_FALSE(one->LogShows("< ", 300)) << one->Log().toStdString();
  EXPECT_FALSE(two->LogShows("< ", 10)) << two->Log().toStdString();
  // Neither shared output name was created.
  EXPECT_FALSE(QFileInfo::exists(dir.File("same.dat")));
  EXPECT_FALSE(QFileInfo::exists(dir.File("same.s720")));
}

// Each instrument of a station backed up into a file of its own.
TEST(Station, SnapshotsOfEveryInstrumentInFilesOfTheirOwn) {
  TempDir dir;
  auto one = Sim(dir.Path(), 1);
  auto two = Sim(dir.Path(), 2);
  ASSERT_TRUE(two->Path().startsWith("/dev/pts/")) << "no PTY line from " SETUP720_SIM_PATH;
  // {port} alone in the name makes each instrument's file distinct.
  const CliResult r = RunCli(dir.Path(), {"--json", "--port", "1,2", "snapshot", "save", "snap-{port}.s720"});
  ASSERT_EQ(r.code, 0) << Show(r);
  // Each expanded file has to load with "snapshot show".
  for (const char* file : {"snap-COM1.s720", "snap-COM2.s720"}) {
    const CliResult show = RunCli(dir.Path(), {"--json", "snapshot", "show", file});
    EXPECT_EQ(show.code, 0) << file << "\n" << Show(show);
  }
  // The template itself must never be written as a literal file name.
  EXPECT_FALSE(QFileInfo::exists(dir.File("snap-{port}.s720")));
}

TEST(Station, FindAllFindsTwoInstrumentsAmongSilentPortsInOneTimeOut) {
  TempDir dir;
  std::vector<std::unique_ptr<SimProcess>> sims;
  for (int com = 1; com <= 6; ++com)
    sims.push_back(Sim(dir.Path(), com, com == 2 || com == 5 ? QStringList{"--quiet"} : QStringList{"--quiet", "--silent"}));
  ASSERT_TRUE(sims.back()->Path().startsWith("/dev/pts/")) << "no PTY line from " SETUP720_SIM_PATH;

  // Times a single silent port to serve as the baseline for the find below.
  const CliResult one = RunCli(dir.Path(), {"--port", "1", "test"});
  EXPECT_EQ(one.code, 1) << Show(one);
  const CliResult r = RunCli(dir.Path(), {"--json", "find", "--all"});
  EXPECT_EQ(r.code, 0) << Show(r);
  QList<int> found;
  for (const QJsonValue& hit : r.Json()["instruments"].toArray()) {
    found << hit.toObject()["port"].toInt();
    EXPECT_EQ(hit.toObject()["identity"].toString(), "ORX 720 V3.21");
    EXPECT_TRUE(hit.toObject()["device"].toString().startsWith("/dev/pts/"));
  }
  // The instruments are listed in port order. The timing check that follows allows less than 1.6
  // times the single-port run, which holds only if the silent ports time out together.
  EXPECT_EQ(found, (QList<int>{2, 5})) << Show(r);
  // Four silent ports cost one time-out, not four.
  EXPECT_LT(r.ms, one.ms * 1.6) << "one silent port: " << one.ms << " ms\n" << Show(r);
}

// An instrument that fails and then lies silent (as one left in its
// bootloader does) keeps its failure on the slot until the cable is pulled,
// and nothing runs on it twice.
TEST(Station, WatchKeepsAFailureOfASilentInstrumentUntilItsDeviceGoes) {
  TempDir dir;
  // The slot is a path in the temp directory that becomes a link to the device when an instrument
  // is "plugged in".
  const QString slot = dir.File("by-path-usb-0:1:1.0-port0");
  ASSERT_TRUE(WriteFile(dir.File("Setup720.INI"), "[STATION]\r\nSlot1=" + slot.toUtf8() + "\r\n"));

  // Watch mode over the configured slots, emitting events. The first event expected is slot 1
  // waiting.
  EventStream station(dir.Path(), {"--port", "slots", "--watch", "--events", "ident"});
  ASSERT_TRUE(station.Next("slot", 5000, {{"state", "waiting"}, {"slot", 1}})) << station.Seen().toStdString();
  // It answers the slot's probe, then nothing.
  auto sim = std::make_unique<SimProcess>(QStringList{"--quiet", "--fault-after", "2", "--silent"});
  // Creating the link plugs the instrument into slot 1.
  ASSERT_TRUE(QFile::link(sim->Path(), slot));
  const std::optional<QJsonObject> result = station.Next("result", 20000);
  ASSERT_TRUE(result) << station.Seen().toStdString();
  EXPECT_FALSE((*result)["ok"].toBool()) << station.Seen().toStdString();

  // Several probe rounds of silence: the failure stays.
  EXPECT_FALSE(station.Next("slot", 8000, {{"state", "waiting"}})) << station.Seen().toStdString();
  // A single start event shows the failed instrument was not run again.
  EXPECT_EQ(station.Count("start"), 1);

  // Removing the link and ending the simulator unplugs it, which returns the slot to waiting.
  QFile::remove(slot);
  sim.reset();
  EXPECT_TRUE(station.Next("slot", 8000, {{"state", "waiting"}})) << station.Seen().toStdString();
  // After the interrupt, the event stream has to end with "done".
  station.Interrupt();
  EXPECT_TRUE(station.Next("done", 8000)) << station.Seen().toStdString();
}

TEST(Station, WatchStartsOnAPluggedInstrumentKeepsItsResultAndTakesTheNext) {
  TempDir dir;
  // The slot is a physical path: a link that points at the instrument's
  // device while one is plugged in.
  const QString slot = dir.File("by-path-usb-0:1:1.0-port0");
  ASSERT_TRUE(WriteFile(dir.File("Setup720.INI"), "[STATION]\r\nSlot1=" + slot.toUtf8() + "\r\n"));
  // QFile::link fails if the link name already exists, so any old link is removed before pointing
  // the slot at the new device.
  const auto plug = [&](const SimProcess& sim) {
    QFile::remove(slot);
    return QFile::link(sim.Path(), slot);
  };

  EventStream station(dir.Path(), {"--port", "slots", "--watch", "--events", "ident"});
  ASSERT_TRUE(station.Next("slot", 5000, {{"state", "waiting"}, {"slot", 1}})) << station.Seen().toStdString();

  auto first = std::make_unique<SimProcess>(QStringList{"--quiet", "--ident", "ORX 720 V1.00"});
  ASSERT_TRUE(first->Path().startsWith("/dev/pts/")) << "no PTY line from " SETUP720_SIM_PATH;
  ASSERT_TRUE(plug(*first));
  ASSERT_TRUE(station.Next("start", 8000, {{"slot", 1}})) << station.Seen().toStdString();
  const std::optional<QJsonObject> one = station.Next("result", 8000);
  ASSERT_TRUE(one) << station.Seen().toStdString();
  EXPECT_TRUE((*one)["ok"].toBool()) << station.Seen().toStdString();
  EXPECT_EQ((*one)["result"].toObject()["identity"].toString(), "ORX 720 V1.00");
  EXPECT_TRUE((*one)["serial"].toString().startsWith("KR"));
  // The reported device is the slot path, not the pseudo-terminal it points to.
  EXPECT_EQ((*one)["device"].toString(), slot);

  // While the instrument stays, its result stays: no second run.
  EXPECT_FALSE(station.Next("start", 3500)) << station.Seen().toStdString();

  first.reset();  // unplugged
  QFile::remove(slot);
  // Unplugging returns the slot to waiting before the next instrument is plugged.
  ASSERT_TRUE(station.Next("slot", 8000, {{"state", "waiting"}})) << station.Seen().toStdString();

  SimProcess second({"--quiet", "--ident", "ORX 720 V2.00"});
  ASSERT_TRUE(plug(second));
  ASSERT_TRUE(station.Next("start", 8000)) << station.Seen().toStdString();
  const std::optional<QJsonObject> two = station.Next("result", 8000);
  ASSERT_TRUE(two) << station.Seen().toStdString();
  EXPECT_EQ((*two)["result"].toObject()["identity"].toString(), "ORX 720 V2.00");
  // Two starts in total, one for each instrument.
  EXPECT_EQ(station.Count("start"), 2);

  // An interrupt stops the watch in order: "stopping", then "done" with exit 0, and the process
  // itself exits 0.
  station.Interrupt();
  ASSERT_TRUE(station.Next("stopping", 5000)) << station.Seen().toStdString();
  const std::optional<QJsonObject> done = station.Next("done", 5000);
  ASSERT_TRUE(done) << station.Seen().toStdString();
  EXPECT_EQ((*done)["exit"].toInt(), 0);
  EXPECT_EQ(station.Exit(5000), 0) << station.Seen().toStdString();
}
