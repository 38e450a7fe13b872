// A station: one setup720-cli run sets up several instruments at once, each
// port in a process of its own, over simulators behind pseudo-terminals.
#include <signal.h>

#include <memory>
#include <optional>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include "cli_process.h"
#include "editors/eeprom_dump.h"
#include "sim_process.h"
#include "test_support.h"

namespace {

std::unique_ptr<SimProcess> Sim(const QString& home, int com, const QStringList& more = {}) {
  auto sim = std::make_unique<SimProcess>(QStringList{"--register", QString::number(com), "--home", home} + more);
  return sim;
}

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
  ASSERT_TRUE(good4->Path().startsWith("/dev/pts/")) << "no PTY line from " SETUP720_SIM_PATH;
  ASSERT_TRUE(QDir().mkpath(dir.File("dumps")));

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
    EXPECT_EQ(entry["port"].toInt(), results[port - 1].toObject()["port"].toInt()) << "in the order given";
    if (!entry["ok"].toBool()) {
      EXPECT_EQ(entry["exit"].toInt(), 1) << Show(r);
      EXPECT_FALSE(entry["error"].toString().isEmpty()) << Show(r);
      continue;
    }
    // The serial number is the instrument's own, read from it.
    const QString serial = entry["serial"].toString();
    EXPECT_TRUE(serial.startsWith("KR")) << Show(r);
    const QString file = dir.File(QStringLiteral("dumps/COM%1-%2.dat").arg(port).arg(serial));
    EXPECT_EQ(entry["file"].toString(), file);
    EXPECT_TRUE(ParseDump(DumpFileLines(ReadFile(file)))) << file.toStdString();
  }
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
  for (const Case& c : {Case{{"--port", "1,2", "eeprom", "write", "bad.dat"}, 3},
                        Case{{"--port", "1,2", "eeprom", "compare", "missing.dat"}, 3},
                        Case{{"--port", "1,2", "eeprom", "read", "same.dat"}, 2},
                        Case{{"--port", "1,2", "options", "write", "--type-list", "none.txt", "--type", "2"}, 3}}) {
    const CliResult r = RunCli(dir.Path(), QStringList{"--json"} + c.line);
    EXPECT_EQ(r.code, c.exit) << Show(r);
    EXPECT_FALSE(r.Json()["ok"].toBool(true)) << Show(r);
    EXPECT_FALSE(r.Json().contains("results")) << Show(r);
  }
  EXPECT_FALSE(one->LogShows("< ", 300)) << one->Log().toStdString();
  EXPECT_FALSE(two->LogShows("< ", 10)) << two->Log().toStdString();
  EXPECT_FALSE(QFileInfo::exists(dir.File("same.dat")));
}

TEST(Station, FindAllFindsTwoInstrumentsAmongSilentPortsInOneTimeOut) {
  TempDir dir;
  std::vector<std::unique_ptr<SimProcess>> sims;
  for (int com = 1; com <= 6; ++com)
    sims.push_back(Sim(dir.Path(), com, com == 2 || com == 5 ? QStringList{"--quiet"} : QStringList{"--quiet", "--silent"}));
  ASSERT_TRUE(sims.back()->Path().startsWith("/dev/pts/")) << "no PTY line from " SETUP720_SIM_PATH;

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
  EXPECT_EQ(found, (QList<int>{2, 5})) << Show(r);
  // Four silent ports cost one time-out, not four.
  EXPECT_LT(r.ms, one.ms * 1.6) << "one silent port: " << one.ms << " ms\n" << Show(r);
}
