// "setup720-cli snapshot" against setup720-sim over a real pseudo-terminal,
// with the simulator's faults: a save that loses the instrument writes no
// file, a restore cut off mid-way says which parts were written.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QJsonArray>

#include "editors/eeprom_dump.h"
#include "editors/snapshot.h"
#include "upload/image_files.h"
#include "cli_process.h"
#include "sim_process.h"
#include "test_support.h"

namespace {

// Fixture for the snapshot tests: one TempDir serves as the simulator's home and as the CLI's
// working directory, and sim_ holds whichever simulator is currently running.
class SnapshotE2E : public ::testing::Test {
 protected:
  // Resetting sim_ before constructing the new simulator ends the previous one first, so two
  // simulators never register port 1 at the same time. Fault flags are appended after the fixed
  // arguments.
  void Start(QStringList faults = {}) {
    sim_.reset();
    sim_ = std::make_unique<SimProcess>(QStringList{"--register", "1", "--home", dir_.Path(), "--quiet"} + faults);
    // An ASSERT inside this void helper returns only from Start, not from the calling test.
    ASSERT_TRUE(sim_->Path().startsWith("/dev/pts/")) << "no PTY line from " SETUP720_SIM_PATH;
  }
  CliResult Run(const QStringList& arguments) { return RunCli(dir_.Path(), arguments); }
  QString File(const QString& name) const { return dir_.File(name); }

  TempDir dir_;
  std::unique_ptr<SimProcess> sim_;
};

TEST_F(SnapshotE2E, ASaveThatLosesTheInstrumentLeavesTheOldFileAndWritesNoNewOne) {
  ASSERT_TRUE(WriteFile(File("old.s720"), "an older snapshot\n"));
  // Each pass uses one simulator fault: fully silent, or vanishing after 30 lines. Saving over the
  // existing file and saving to a new name must both exit 1.
  for (const QStringList& fault : {QStringList{"--silent"}, QStringList{"--vanish-after-lines", "30"}}) {
    Start(fault);
    for (const char* name : {"old.s720", "new.s720"}) {
      const CliResult r = Run({"snapshot", "save", name});
      EXPECT_EQ(r.code, 1) << fault.join(' ').toStdString() << "\n" << Show(r);
    }
    // Neither fault may touch the older snapshot or leave a partial new one.
    EXPECT_EQ(ReadFile(File("old.s720")), "an older snapshot\n");
    EXPECT_FALSE(QFileInfo::exists(File("new.s720")));
  }
}

TEST_F(SnapshotE2E, SaveDiffAgainstAChangedInstrumentAndARestoreCutOffMidway) {
  // The printer memory's data command goes unanswered: a printer write fails.
  Start({"--no-answer", "W101"});
  ASSERT_EQ(Run({"snapshot", "save", "a.s720"}).code, 0);

  // The instrument changed: a parameter byte, an ALV value, the language.
  ASSERT_EQ(Run({"eeprom", "read", "a.dat"}).code, 0);
  // The live parameter memory is read back as a dump, and one byte is changed. XOR with the
  // nonzero 0x5A always alters it, so 0x00 becomes 0x5A and 0x5A becomes 0x00.
  QByteArray params = *ParseDump(DumpFileLines(ReadFile(File("a.dat"))));
  params[0x90] = static_cast<char>(params[0x90] ^ 0x5A);
  ASSERT_TRUE(WriteFile(File("b.dat"), DumpFileText(FormatDump(params))));
  ASSERT_EQ(Run({"eeprom", "write", "b.dat"}).code, 0);
  ASSERT_EQ(Run({"alv", "set", "--k1", "7"}).code, 0);
  ASSERT_EQ(Run({"language", "set", "2"}).code, 0);

  // "-" puts the instrument as it is now on the right-hand side, and exit code 1 signals that
  // differences were found.
  const CliResult diff = Run({"snapshot", "diff", "a.s720", "-", "--json"});
  EXPECT_EQ(diff.code, 1) << Show(diff);
  QStringList fields;
  for (const QJsonValue& d : diff.Json()["differences"].toArray()) fields << d["field"].toString();
  // The differences appear in this order: parameter memory, ALV, language.
  EXPECT_EQ(fields, (QStringList{"parameter address $0090", "ALV K1", "language"})) << Show(diff);

  // The snapshot's first printer line edited by hand, so the printer differs too.
  QByteArray file = ReadFile(File("a.s720"));
  // The search starts at the "printer" key and then looks for its "hex" key. The offset of 8 lands
  // past the key, so the next quote found opens the first printer line; its first two characters
  // become 5A.
  const qsizetype printer = file.indexOf("\"printer\"");
  const qsizetype first = file.indexOf("\"", file.indexOf("\"hex\"", printer) + 8) + 1;
  file.replace(first, 2, "5A");
  ASSERT_TRUE(WriteFile(File("a.s720"), file));

  // The restore writes the parts in order and stops at the failing printer write. Parts after it
  // are reported as "not written"; the fuel part matched already and is "unchanged".
  const CliResult restore = Run({"snapshot", "restore", "a.s720", "--yes", "--json"});
  EXPECT_EQ(restore.code, 1) << Show(restore);
  EXPECT_EQ(restore.Json()["parts"].toObject(),
            (QJsonObject{{"params", "written"}, {"printer", "failed"}, {"fuel", "unchanged"},
                         {"alv", "not written"}, {"language", "not written"}}))
      << Show(restore);
  // The hand edit is expected to be reported on stderr in terms of the file's SHA-256.
  EXPECT_TRUE(restore.err.contains("SHA-256")) << Show(restore);

  // The instrument is left answering; what was written is there, the rest
  // not (the failed printer write had erased its memory before it stopped).
  const CliResult after = Run({"snapshot", "diff", "a.s720", "-", "--json"});
  fields.clear();
  for (const QJsonValue& d : after.Json()["differences"].toArray()) fields << d["field"].toString();
  // The six printer lines differ because the failed write erased the printer memory. The parameter
  // difference is gone because that part was written, and ALV and language remain.
  EXPECT_EQ(fields.filter("printer line ").size(), 6) << Show(after);
  EXPECT_EQ(fields.mid(6), (QStringList{"ALV K1", "language"})) << Show(after);

  // Faults off: the restore finishes the rest.
  ASSERT_TRUE(sim_->SwitchFaultsOff());
  const CliResult again = Run({"snapshot", "restore", "a.s720", "--yes", "--json"});
  EXPECT_EQ(again.code, 0) << Show(again);
  EXPECT_EQ(Run({"snapshot", "diff", "a.s720", "-"}).code, 0);
}

TEST_F(SnapshotE2E, KeepSerialCopiesAProvenInstrumentOntoAnother) {
  Start();
  ASSERT_EQ(Run({"snapshot", "save", "proven.s720"}).code, 0);
  // Another instrument: its own serial number, other ALV values.
  ASSERT_EQ(Run({"alv", "set", "--serial", "KRTC-0815", "--k2", "4"}).code, 0);
  ASSERT_EQ(Run({"eeprom", "read", "a.dat"}).code, 0);
  QByteArray params = *ParseDump(DumpFileLines(ReadFile(File("a.dat"))));
  // A third change in parameter memory, so the restore has to write more than the ALV.
  params[0x20] = 9;  // display 1 row 1
  ASSERT_TRUE(WriteFile(File("b.dat"), DumpFileText(FormatDump(params))));
  ASSERT_EQ(Run({"eeprom", "write", "b.dat"}).code, 0);

  // With --keep-serial, the restore writes everything except the serial. The only remaining
  // difference is therefore the serial, shown on the right as the instrument's own value.
  const CliResult restore = Run({"snapshot", "restore", "proven.s720", "--keep-serial", "--yes", "--json"});
  EXPECT_EQ(restore.code, 0) << Show(restore);
  const CliResult diff = Run({"snapshot", "diff", "proven.s720", "-", "--json"});
  QStringList fields;
  for (const QJsonValue& d : diff.Json()["differences"].toArray())
    fields << d["field"].toString() + ": " + d["right"].toString();
  EXPECT_EQ(fields, QStringList{"ALV serial: KRTC-0815"}) << Show(diff);
}

TEST_F(SnapshotE2E, EveryUploadSavesASnapshotFirstAndNamesItInItsLog) {
  QDir().mkpath(File("fw"));
  QByteArray data(16, '\0');
  for (int k = 0; k < 16; ++k) data[k] = static_cast<char>(k);
  // The firmware file holds one 16-byte data record at 0x4000 with bytes 0..15, followed by an end
  // record.
  ASSERT_TRUE(WriteFile(File("fw/orx720nt.h20"), DataRecord(0x4000, data.constData()) + "\r\n:00000001FF\r\n"));
  ASSERT_TRUE(WriteFile(File("fw/orx720nt.bin"), QByteArray(48, '\x5A')));

  // An instrument whose ALV does not answer: no snapshot, so no upload.
  Start({"--no-answer", "R180"});
  const CliResult refused = Run({"upload", "--hex", "fw/orx720nt.h20"});
  EXPECT_EQ(refused.code, 1) << Show(refused);
  EXPECT_TRUE(refused.err.contains("Sicherung fehlgeschlagen: alv: ")) << Show(refused);
  EXPECT_FALSE(refused.out.contains("Fertig")) << Show(refused);
  // A backup directory may exist, but it must contain no file.
  EXPECT_FALSE(QDir(File("Daten/Sicherung")).exists() &&
               !QDir(File("Daten/Sicherung")).entryList(QDir::Files).isEmpty());

  Start();
  const CliResult upload = Run({"upload", "--hex", "fw/orx720nt.h20", "--json"});
  ASSERT_EQ(upload.code, 0) << Show(upload);
  const QJsonArray log = upload.Json()["log"].toArray();
  ASSERT_FALSE(log.isEmpty()) << Show(upload);
  // The first log line names the backup file. Its name is the serial followed by a timestamp of
  // eight digits, T, six digits and Z.
  const QRegularExpression line("^Sicherung: (.*/Daten/Sicherung/KRAB-0042_\\d{8}T\\d{6}Z\\.s720)$");
  const QRegularExpressionMatch match = line.match(log[0].toString());
  ASSERT_TRUE(match.hasMatch()) << Show(upload);
  EXPECT_TRUE(log.contains("Fertig")) << Show(upload);
  // The saved file must load, carry the simulator's identity and match its own hash.
  const SnapshotParse saved = LoadSnapshotFile(match.captured(1));
  ASSERT_TRUE(saved.snapshot) << saved.error.toStdString();
  EXPECT_EQ(saved.snapshot->Identity, "ORX 720 V3.21");
  EXPECT_TRUE(saved.hashMatches);
}

}  // namespace
