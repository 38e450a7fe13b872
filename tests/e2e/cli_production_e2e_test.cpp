// The production-line example script of the README, run as it is against
// setup720-sim: the whole station in one go, then the same station with an
// instrument that does not answer.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include "cli_process.h"
#include "editors/eeprom_dump.h"
#include "editors/records.h"
#include "editors/serial_number.h"
#include "sim_instrument.h"
#include "sim_process.h"
#include "test_support.h"
#include "typed_memory.h"
#include "production/production_record.h"
#include "upload/image_files.h"
#include "util/inifile.h"

namespace {

const QString kScript = SETUP720_SOURCE_DIR "/tools/cli/production-line.sh";
constexpr int kType = 2;

// The station's files: program image and data set, type list, printer
// texts, and the dump the instrument must hold at the end: the memory it
// came with, its serial number kept, type 2 applied.
void WriteStationFiles(const TempDir& dir) {
  QDir().mkpath(dir.File("fw"));
  Text hex;
  for (int i = 0; i < 3; ++i) {
    QByteArray data(16, '\0');
    for (int k = 0; k < 16; ++k) data[k] = static_cast<char>(i * 16 + k);
    hex += DataRecord(0x4000 + i * 16, data.constData()) + "\r\n";
  }
  ASSERT_TRUE(WriteFile(dir.File("fw/orx720nt.h20"), hex + ":00000001FF\r\n"));
  ASSERT_TRUE(WriteFile(dir.File("fw/orx720nt.bin"), QByteArray(48, '\x5A')));
  ASSERT_TRUE(WriteFile(dir.File("Typlist.txt"), TypeLine("ORX 720 Basis", "1100000000000000000000000000001", 3, 4) +
                                                     "\r\n" + TypeLine("ORX 720 Plus", "1111", 2, 2) + "\r\n"));
  ASSERT_TRUE(WriteFile(dir.File("printer.txt"),
                        "Heizung Muster GmbH\r\nMusterweg 1\r\n12345 Musterstadt\r\n\r\nVielen Dank\r\n"));

  const QByteArray expected = MemoryWithType(dir.File("Typlist.txt"), kType);
  ASSERT_FALSE(expected.isEmpty());
  ASSERT_EQ(static_cast<uint8_t>(expected[OptionRecord::kAddress + 4]), kType);
  ASSERT_EQ(static_cast<uint8_t>(expected[OptionRecord::kAddress + 5]), 0xF0) << "options 1..4 of \"1111\"";
  ASSERT_TRUE(WriteFile(dir.File("reference.dat"), DumpFileText(FormatDump(expected))));
}

CliResult RunStation(const TempDir& dir) {
  return CliProcess(dir.Path(), "/bin/sh",
                    {kScript, "fw/orx720nt.h20", "Typlist.txt", QString::number(kType), "printer.txt", "reference.dat"})
      .Finish();
}

}  // namespace

TEST(CliProductionLine, TheExampleScriptTakesAnInstrumentThroughTheStation) {
  TempDir dir;
  SimProcess sim({"--register", "1", "--home", dir.Path(), "--erase-ms", "300"});
  ASSERT_TRUE(sim.Path().startsWith("/dev/pts/")) << "no PTY line from " SETUP720_SIM_PATH;
  WriteStationFiles(dir);

  const CliResult station = RunStation(dir);
  ASSERT_EQ(station.code, 0) << Show(station);
  EXPECT_TRUE(station.err.contains("done: COM1\tORX 720 V3.21")) << Show(station);

  // What the instrument received: a complete upload with sound records ...
  EXPECT_TRUE(sim.LogShows("records received, 0 with a wrong checksum", 3000)) << sim.Log().toStdString();
  // ... the device type ...
  const QJsonObject options = RunCli(dir.Path(), {"--json", "options", "show"}).Json();
  EXPECT_EQ(options["type"], kType) << QJsonDocument(options).toJson().toStdString();
  const QJsonArray bits = options["bits"].toArray();
  ASSERT_EQ(bits.size(), 31);
  for (int bit = 0; bit < 31; ++bit)
    EXPECT_EQ(bits[bit].toObject()["set"], bit < 4) << "option bit " << bit;
  // ... and the printer texts.
  const QJsonObject printer = RunCli(dir.Path(), {"--json", "printer", "read", "back.txt"}).Json();
  EXPECT_EQ(printer["lines"], (QJsonArray{"Heizung Muster GmbH", "Musterweg 1", "12345 Musterstadt", "",
                                          "Vielen Dank", ""}))
      << QJsonDocument(printer).toJson().toStdString();
}

TEST(CliProductionLine, AnInstrumentThatDoesNotAnswerStopsTheStation) {
  TempDir dir;
  SimProcess sim({"--register", "1", "--home", dir.Path(), "--silent"});
  ASSERT_TRUE(sim.Path().startsWith("/dev/pts/")) << "no PTY line from " SETUP720_SIM_PATH;
  WriteStationFiles(dir);

  const CliResult station = RunStation(dir);
  EXPECT_EQ(station.code, 1) << Show(station);
  EXPECT_TRUE(station.err.contains(QString::fromUtf8("Kein Ger\u00e4t gefunden !"))) << Show(station);
  EXPECT_FALSE(sim.LogShows("< W1", 300)) << "nothing was written\n" << sim.Log().toStdString();
}

TEST(CliProductionLine, WithARecordTargetEachInstrumentHasItsHistory) {
  TempDir dir;
  SimProcess sim({"--register", "1", "--home", dir.Path(), "--erase-ms", "300"});
  ASSERT_TRUE(sim.Path().startsWith("/dev/pts/")) << "no PTY line from " SETUP720_SIM_PATH;
  WriteStationFiles(dir);
  const QString target = "sqlite:" + dir.File("records.db");
  {
    // Every step of the script records, through the program folder's INI file.
    IniFile ini(dir.File("Setup720.INI"));
    ini.WriteString("KONFIG", "RecordTarget", FromQt(target));
    ASSERT_TRUE(ini.UpdateFile());
  }
  const CliResult station = RunStation(dir);
  ASSERT_EQ(station.code, 0) << Show(station);
  // The same instrument again, at a step that fails: recorded as well.
  ASSERT_EQ(RunCli(dir.Path(), {"eeprom", "compare", "fw/orx720nt.bin"}).code, 3);
  ASSERT_EQ(RunCli(dir.Path(), {"--port", "1", "--verify", "printer", "write", "printer.txt"}).code, 0);

  const QString serial = ToQt(SerialNumberToText(SimInstrument().AlvSerial()));
  const CliResult history = RunCli(dir.Path(), {"--json", "records", "--serial", serial});
  ASSERT_EQ(history.code, 0) << Show(history);
  const QJsonArray records = history.Json()["records"].toArray();
  QStringList steps;
  for (const QJsonValue& r : records) steps << r.toObject()["command"].toString() + " " + r.toObject()["result"].toString();
  EXPECT_EQ(steps, (QStringList{"upload ok", "options write ok", "printer write ok", "eeprom compare ok",
                                "printer write ok"}));
  ASSERT_FALSE(records.isEmpty());
  const QJsonObject upload = records[0].toObject();
  EXPECT_EQ(upload["device"], sim.Path());
  const QJsonArray files = upload["files"].toArray();
  ASSERT_GE(files.size(), 2) << QJsonDocument(upload).toJson().toStdString();
  EXPECT_EQ(files[0].toObject()["role"], "program image");
  EXPECT_EQ(files[0].toObject()["sha256"], FileSha256(dir.File("fw/orx720nt.h20")));
  EXPECT_EQ(files[1].toObject()["role"], "data set");
  EXPECT_EQ(records[1].toObject()["type"], kType);
  EXPECT_EQ(records[1].toObject()["optionBits"], "0,1,2,3");

  // The file error before the instrument was asked is a failed run of the
  // station; it has no serial number, the query by firmware finds the upload.
  const CliResult failed = RunCli(dir.Path(), {"--json", "records", "--failed"});
  ASSERT_EQ(failed.Json()["records"].toArray().size(), 1) << Show(failed);
  EXPECT_EQ(failed.Json()["records"].toArray()[0].toObject()["result"], "file error");
  const CliResult firmware = RunCli(dir.Path(), {"--json", "records", "--firmware", "fw/orx720nt.h20"});
  ASSERT_EQ(firmware.Json()["records"].toArray().size(), 1) << Show(firmware);
  EXPECT_EQ(firmware.Json()["records"].toArray()[0].toObject()["serial"], serial);
}

TEST(CliProductionLine, TheStationTakesThreeInstrumentsThroughAtOnceAndOneFailureDropsOut) {
  TempDir dir;
  SimProcess one({"--register", "1", "--home", dir.Path(), "--erase-ms", "300"});
  SimProcess two({"--register", "2", "--home", dir.Path(), "--erase-ms", "300"});
  // Answers the search and the upload, then nothing from the option write on.
  SimProcess three({"--register", "3", "--home", dir.Path(), "--erase-ms", "300", "--no-answer", "W1"});
  ASSERT_TRUE(three.Path().startsWith("/dev/pts/")) << "no PTY line from " SETUP720_SIM_PATH;
  WriteStationFiles(dir);

  const CliResult station = RunStation(dir);
  EXPECT_EQ(station.code, 1) << Show(station);
  for (const char* done : {"done: COM1\tORX 720 V3.21", "done: COM2\tORX 720 V3.21"})
    EXPECT_TRUE(station.err.contains(done)) << done << "\n" << Show(station);
  EXPECT_FALSE(station.err.contains("done: COM3")) << Show(station);
  EXPECT_TRUE(station.err.contains("failed: COM3 (")) << Show(station);
  for (SimProcess* sim : {&one, &two, &three})
    EXPECT_TRUE(sim->LogShows("records received, 0 with a wrong checksum", 3000)) << sim->Log().toStdString();
  // Each instrument's printer texts were saved in a file of its own.
  // (Named after the user data image, "User" + the program's stem or the default "userorx720nt".)
  const QStringList here = QDir(dir.Path()).entryList(QDir::Files) + QDir(dir.File("fw")).entryList(QDir::Files);
  for (const char* image : {"userorx720nt-COM1.bin", "userorx720nt-COM2.bin"})
    EXPECT_TRUE(here.contains(QLatin1String(image), Qt::CaseInsensitive)) << image << "\n"
                                                                           << here.join(" ").toStdString();
  for (const int com : {1, 2}) {
    const CliResult options = RunCli(dir.Path(), {"--json", "--port", QString::number(com), "options", "show"});
    EXPECT_EQ(options.Json()["type"], kType) << Show(options);
  }
}
