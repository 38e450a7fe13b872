// The station window's engine without a window: the event lines of the
// station process followed into tiles and counters, scanned serial numbers
// handed on, the process's start, stop and end.
#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include "station/station_engine.h"
#include "test_support.h"
#include "util/inifile.h"

namespace {

QByteArray Line(const char* json) { return QByteArray(json) + '\n'; }

// A stand-in for the station process: a shell line.
void StartShell(StationEngine& engine, const QString& script) {
  engine.SetCommand(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script});
  ASSERT_TRUE(engine.Start()) << engine.StartError().toStdString();
}

bool WaitFor(const std::function<bool()>& condition, int ms = 5000) {
  QElapsedTimer waited;
  waited.start();
  while (!condition()) {
    if (waited.elapsed() > ms) return false;
    QTest::qWait(20);
  }
  return true;
}

QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

TEST(StationEngine, EventLinesInPiecesAndAmongGarbageGiveEachSlotItsState) {
  StationEngine engine;
  engine.SetSlots({1, 2, 3});
  const QByteArray stream =
      Line(R"({"event":"slot","state":"waiting","slot":1,"port":99,"device":"/dev/a","serial":null})") +
      Line(R"({"event":"start","slot":1,"port":99,"device":"/dev/a","serial":null,"command":"job"})") +
      "this is no event\n" + Line(R"({"no":"event"})") + "\x01\x02\xff{\n" +
      Line(R"({"event":"serial","slot":1,"port":99,"device":"/dev/a","serial":"KRTC-0815"})") +
      Line(R"({"event":"step","slot":1,"port":99,"device":"/dev/a","serial":"KRTC-0815","step":"Upload"})") +
      Line(R"({"event":"progress","slot":1,"port":99,"device":"/dev/a","serial":"KRTC-0815","done":30,"total":120,"left":9})") +
      Line(R"({"event":"start","slot":2,"port":98,"device":"/dev/b","serial":null,"command":"job"})") +
      Line(R"({"event":"result","slot":2,"port":98,"device":"/dev/b","serial":"KRAB-0042","ok":false,"exit":1,"error":"Fehler 3 (Zeitablauf)\nmore","result":{}})") +
      Line(R"({"event":"start","slot":3,"port":97,"device":"/dev/c","serial":null,"command":"job"})") +
      Line(R"({"event":"result","slot":3,"port":97,"device":"/dev/c","serial":null,"ok":true,"exit":0,"error":null,"result":{"serial":"KRAB-0043"}})");
  // Cut anywhere: a line is taken only when it is whole.
  for (qsizetype at = 0; at < stream.size(); at += 7) engine.Feed(stream.mid(at, 7));

  const SlotStatus* one = engine.Find(1);
  ASSERT_TRUE(one);
  EXPECT_EQ(one->state, TileState::Running);
  EXPECT_EQ(one->serial, "KRTC-0815");
  EXPECT_EQ(one->step, "Upload");
  EXPECT_EQ(one->done, 30);
  EXPECT_EQ(one->total, 120);
  EXPECT_EQ(one->left, 9);
  EXPECT_EQ(one->device, "/dev/a");
  const SlotStatus* two = engine.Find(2);
  EXPECT_EQ(two->state, TileState::Failed);
  EXPECT_EQ(two->error, "Fehler 3 (Zeitablauf)") << "one line";
  EXPECT_EQ(two->serial, "KRAB-0042");
  EXPECT_EQ(engine.Find(3)->state, TileState::Ok);
  EXPECT_EQ(engine.Find(3)->serial, "KRAB-0043") << "from the result when no serial event came";
  EXPECT_EQ(engine.DoneCount(), 1);
  EXPECT_EQ(engine.FailedCount(), 1);
  EXPECT_EQ(engine.GarbageLines(), 3);

  // The result stays while the instrument is there; unplugged, the tile is free.
  engine.Feed(Line(R"({"event":"slot","state":"waiting","slot":2,"port":98,"device":"/dev/b","serial":"KRAB-0042"})"));
  EXPECT_EQ(engine.Find(2)->state, TileState::Ready);
  EXPECT_TRUE(engine.Find(2)->serial.isEmpty());
  EXPECT_TRUE(engine.Find(2)->error.isEmpty());
  EXPECT_EQ(engine.FailedCount(), 1) << "a counter counts instruments, not tiles";
  // A slot not stored yet gets a tile of its own.
  QSignalSpy added(&engine, &StationEngine::SlotsChanged);
  engine.Feed(Line(R"({"event":"start","slot":5,"port":95,"device":"/dev/e","serial":null,"command":"job"})"));
  EXPECT_EQ(added.count(), 1);
  EXPECT_EQ(engine.Find(5)->state, TileState::Running);
}

TEST(StationEngine, ScannedSerialNumbersInTheOptionRecordsTextForm) {
  struct Case {
    const char* typed;
    const char* written;  // nullptr: refused
  };
  for (const Case& c : {Case{"KRTC-0815", "KRTC-0815"}, Case{"krtc-0815", "KRTC-0815"}, Case{" KRAB-0042 ", "KRAB-0042"},
                        Case{"KRTC-081", nullptr}, Case{"KRTC-08150", nullptr}, Case{"KRQC-0815", nullptr},
                        Case{"KRTG-0815", nullptr}, Case{"KRTC-0000", nullptr}, Case{"KRTC 0815", nullptr},
                        Case{"KRTC-08A5", nullptr}, Case{"4711", nullptr}, Case{"", nullptr}}) {
    const std::optional<QString> serial = ScannedSerial(QString::fromLatin1(c.typed));
    if (c.written) {
      EXPECT_EQ(serial.value_or("(refused)"), QString::fromLatin1(c.written)) << c.typed;
    } else {
      EXPECT_FALSE(serial) << c.typed;
    }
  }
}

TEST(StationEngine, AScanGoesToTheSlotThatWaitedLongestAndAnInvalidOneIsRefusedOnItsTile) {
  TempDir dir;
  int64_t now = 1000;
  StationEngine engine;
  engine.SetClock([&now] { return now; });
  // The station process's stdin lands in a file.
  StartShell(engine, "exec cat > '" + dir.File("stdin") + "'");
  engine.Feed(Line(R"({"event":"start","slot":1,"port":99,"device":"/dev/a","serial":null})") +
              Line(R"({"event":"start","slot":2,"port":98,"device":"/dev/b","serial":null})"));
  int slot = -1;
  EXPECT_EQ(engine.Scan("KRTC-0815", &slot), StationEngine::ScanOutcome::NoSlot) << "nobody asked, no serial step";
  now = 2000;
  engine.Feed(Line(R"({"event":"need","what":"serial","slot":2,"port":98,"device":"/dev/b","serial":"KRZZ-0001"})"));
  now = 3000;
  engine.Feed(Line(R"({"event":"need","what":"serial","slot":1,"port":99,"device":"/dev/a","serial":null})"));

  EXPECT_EQ(engine.Scan("KRTC-08x5", &slot), StationEngine::ScanOutcome::Invalid);
  EXPECT_EQ(slot, 2);
  EXPECT_EQ(engine.Find(2)->refused, "KRTC-08x5");
  EXPECT_TRUE(engine.Find(2)->scanned.isEmpty());

  EXPECT_EQ(engine.Scan("krtc-0815", &slot), StationEngine::ScanOutcome::Sent);
  EXPECT_EQ(slot, 2);
  EXPECT_EQ(engine.Find(2)->scanned, "KRTC-0815");
  EXPECT_TRUE(engine.Find(2)->refused.isEmpty()) << "a good scan replaces the refusal";
  EXPECT_EQ(engine.Scan("KRAB-0042", &slot), StationEngine::ScanOutcome::Sent);
  EXPECT_EQ(slot, 1);
  EXPECT_EQ(engine.Scan("KRAB-0043", &slot), StationEngine::ScanOutcome::NoSlot) << "both have theirs";

  // The job took slot 2's number; the station dropped slot 1's.
  engine.Feed(Line(R"({"event":"scanned","slot":2,"port":98,"device":"/dev/b","serial":"KRTC-0815"})") +
              Line(R"({"event":"error","slot":1,"error":"no job runs on slot 1"})"));
  EXPECT_TRUE(engine.Find(2)->scannedTaken);
  EXPECT_FALSE(engine.Find(2)->needsSerial);
  EXPECT_TRUE(engine.Find(1)->scanned.isEmpty());
  EXPECT_EQ(engine.Find(1)->refused, "KRAB-0042: no job runs on slot 1");

  const QByteArray written = "serial 2 KRTC-0815\nserial 1 KRAB-0042\n";
  EXPECT_TRUE(WaitFor([&] { return ReadAll(dir.File("stdin")) == written; }))
      << ReadAll(dir.File("stdin")).constData() << "nothing of the refused scan";
}

TEST(StationEngine, WithASerialStepANumberMayComeBeforeTheJobAsks) {
  TempDir dir;
  int64_t now = 0;
  StationEngine engine;
  engine.SetClock([&now] { return now; });
  StationJob job;
  job.serial = true;
  engine.SetJob(job);
  StartShell(engine, "exec cat > '" + dir.File("stdin") + "'");
  now = 10;
  engine.Feed(Line(R"({"event":"start","slot":3,"port":97,"serial":null})"));
  now = 20;
  engine.Feed(Line(R"({"event":"start","slot":1,"port":99,"serial":null})"));
  int slot = 0;
  EXPECT_EQ(engine.Scan("KRTC-0815", &slot), StationEngine::ScanOutcome::Sent);
  EXPECT_EQ(slot, 3) << "the job started first";
  engine.Feed(Line(R"({"event":"result","slot":1,"port":99,"serial":"KRAB-0001","ok":true,"exit":0})"));
  EXPECT_EQ(engine.Scan("KRAB-0042", &slot), StationEngine::ScanOutcome::NoSlot) << "a finished job asks no more";
  EXPECT_TRUE(WaitFor([&] { return ReadAll(dir.File("stdin")) == "serial 3 KRTC-0815\n"; }))
      << ReadAll(dir.File("stdin")).constData();
}

TEST(StationEngine, AProcessThatDiesFailsTheRunningTilesAndKeepsTheResults) {
  StationEngine engine;
  engine.SetProcessEndedText("gone");
  QSignalSpy run(&engine, &StationEngine::RunChanged);
  // Two jobs start, one ends, then the process dies in the middle of a line.
  StartShell(engine,
             R"(printf '%s\n' '{"event":"start","slot":1,"port":99}' '{"event":"start","slot":2,"port":98}' )"
             R"('{"event":"result","slot":2,"port":98,"ok":true,"exit":0}'; printf '{"event":"ste'; kill -9 $$)");
  EXPECT_EQ(engine.State(), StationEngine::Run::Running);
  ASSERT_TRUE(WaitFor([&] { return engine.State() == StationEngine::Run::Stopped; }));
  EXPECT_EQ(engine.Find(1)->state, TileState::Failed);
  EXPECT_EQ(engine.Find(1)->error, "gone");
  EXPECT_EQ(engine.Find(2)->state, TileState::Ok);
  EXPECT_EQ(engine.DoneCount(), 1);
  EXPECT_EQ(engine.FailedCount(), 1);
  EXPECT_EQ(engine.GarbageLines(), 1) << "the cut-off line";
  EXPECT_GE(run.count(), 2);
  EXPECT_FALSE(engine.EndError().isEmpty()) << "killed";
}

TEST(StationEngine, AStationThatCannotRunSaysWhy) {
  StationEngine engine;
  StartShell(engine, "echo 'JobImage: no such file' >&2; echo 'Try \"setup720-cli --help\".' >&2; exit 3");
  ASSERT_TRUE(WaitFor([&] { return engine.State() == StationEngine::Run::Stopped; }));
  EXPECT_EQ(engine.EndError(), "JobImage: no such file");
  engine.SetCommand("/nonexistent/setup720-cli", {});
  EXPECT_FALSE(engine.Start());
  EXPECT_TRUE(engine.StartError().startsWith("/nonexistent/setup720-cli: ")) << engine.StartError().toStdString();
  EXPECT_EQ(engine.State(), StationEngine::Run::Stopped);
}

TEST(StationEngine, StopInterruptsOnceAndASecondStopAgain) {
  TempDir dir;
  StationEngine engine;
  // Counts the interrupts; ends at the second.
  StartShell(engine, "n=0; trap 'n=$((n+1)); echo int$n >> \"" + dir.File("ints") +
                         "\"; [ $n -ge 2 ] && exit 0' INT; echo ready > \"" + dir.File("ints") +
                         "\"; while :; do sleep 0.05; done");
  ASSERT_TRUE(WaitFor([&] { return ReadAll(dir.File("ints")) == "ready\n"; }));
  engine.Stop();
  EXPECT_EQ(engine.State(), StationEngine::Run::Stopping);
  ASSERT_TRUE(WaitFor([&] { return ReadAll(dir.File("ints")) == "ready\nint1\n"; }));
  QTest::qWait(200);
  EXPECT_EQ(engine.State(), StationEngine::Run::Stopping) << "running jobs finish";
  engine.Stop();
  ASSERT_TRUE(WaitFor([&] { return engine.State() == StationEngine::Run::Stopped; }));
  EXPECT_EQ(ReadAll(dir.File("ints")), "ready\nint1\nint2\n");
}

TEST(StationEngine, CountersPerHourSinceStartFromTheClock) {
  int64_t now = 5000;
  StationEngine engine;
  engine.SetClock([&now] { return now; });
  EXPECT_EQ(engine.PerHour(), 0.0);
  StartShell(engine, "exec cat > /dev/null");
  for (int slot = 1; slot <= 3; ++slot) {
    engine.Apply({{"event", "start"}, {"slot", slot}});
    engine.Apply({{"event", "result"}, {"slot", slot}, {"ok", slot != 2}, {"exit", slot != 2 ? 0 : 1}});
  }
  EXPECT_EQ(engine.DoneCount(), 2);
  EXPECT_EQ(engine.FailedCount(), 1);
  now += 10 * 1000;
  EXPECT_DOUBLE_EQ(engine.PerHour(), 120.0) << "counted over one minute at least";
  now = 5000 + 30 * 60 * 1000;
  EXPECT_DOUBLE_EQ(engine.PerHour(), 4.0);
  // A result without a start (a second report) counts nothing.
  engine.Apply({{"event", "result"}, {"slot", 1}, {"ok", true}, {"exit", 0}});
  EXPECT_EQ(engine.DoneCount(), 2);
  engine.Shutdown(3000);
}

TEST(StationEngine, TheJobRoundTripsThroughTheIniFile) {
  TempDir dir;
  StationJob job;
  job.upload = true;
  job.image = dir.File("fw/orx720nt.h20");
  job.type = true;
  job.typeList = dir.File("Typlist.txt");
  job.typeNumber = 7;
  job.compare = true;
  job.reference = dir.File("ref.dat");
  job.serial = true;
  {
    IniFile ini(dir.File("Setup720.INI"));
    ini.WriteString("STATION", "Slot1", "/dev/serial/by-path/a");
    ini.WriteString("STATION", "Slot2", "/dev/serial/by-path/b");
    SaveStationJob(ini, job);
    ASSERT_TRUE(ini.UpdateFile());
  }
  const IniFile ini(dir.File("Setup720.INI"));
  EXPECT_EQ(LoadStationJob(ini), job);
  EXPECT_EQ(StoredSlotNumbers(ini), (QList<int>{1, 2}));
  EXPECT_TRUE(StationJob{}.Empty());
  EXPECT_FALSE(job.Empty());
}
