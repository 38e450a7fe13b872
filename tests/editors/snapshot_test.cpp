// Instrument snapshots against the in-process instrument, in virtual time.
#include "editors/snapshot.h"

#include <gtest/gtest.h>

#include <functional>

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include "editors/records.h"
#include "link/glb.h"
#include "sim_rig.h"
#include "test_support.h"
#include "util/helpers.h"
#include "util/settings_store.h"

namespace {

// Assembles bytes 16 to 19 of the parameter image as a little-endian int32, least significant byte
// first.
int32_t DumpSerialNumberOf(const QByteArray& params) {
  int32_t n = 0;
  for (int i = 0; i < 4; ++i) n |= static_cast<int32_t>(static_cast<uint8_t>(params[16 + i])) << (8 * i);
  return n;
}

// Writes the serial number into bytes 16 to 19, least significant byte first. It then stores the
// checksum over the block from byte 16 in bytes 30 (low) and 31 (high), so that the option record
// stays valid.
void PutSerial(QByteArray& params, int32_t serial) {
  for (int i = 0; i < 4; ++i) params[16 + i] = static_cast<char>((static_cast<uint32_t>(serial) >> (8 * i)) & 0xFF);
  const uint16_t sum = SimInstrument::OptionChecksum(params.constData() + 16);
  params[30] = static_cast<char>(sum & 0xFF);
  params[31] = static_cast<char>(sum >> 8);
}

// Bits are counted from the top bit of byte 21. Bit 3 is mask 0x80 >> 3 = 0x10 in byte 21, and bit
// 12 is mask 0x08 in byte 22. The serial number is written back unchanged only to refresh the
// checksum.
void ToggleBit(QByteArray& params, int bit) {
  params[21 + bit / 8] = static_cast<char>(params[21 + bit / 8] ^ (0x80 >> (bit % 8)));
  PutSerial(params, DumpSerialNumberOf(params));
}

// Slot 1 (header 2) of the printer texts replaced.
void SetPrinterLine2(SimInstrument& instrument, const Text& text) {
  // Slot 1 starts at byte 25. Only its 24 text bytes are replaced, so the slot's closing byte at
  // 49 is kept.
  QByteArray memory = instrument.TextMemory();
  memory.replace(25, 24, text.leftJustified(24, ' '));
  instrument.SetTextMemory(memory);
}

// One part of the file's object changed.
void Part(QJsonObject& o, const char* key, const std::function<void(QJsonObject&)>& change) {
  // toObject() returns a copy, so the changed part must be stored back under its key.
  QJsonObject p = o[key].toObject();
  change(p);
  o[key] = p;
}

class SnapshotTest : public ::testing::Test {
 protected:
  explicit SnapshotTest(SimOptions options = {}) : rig(std::move(options)) {}
  // The store returned by InstallGlb is kept in the fixture so that it lives as long as the
  // installed global.
  void SetUp() override { store = InstallGlb(rig, dir); }

  // A failed read fails the test without stopping it and returns a default snapshot.
  Snapshot Read() {
    Snapshot s;
    QString error;
    EXPECT_TRUE(ReadInstrumentSnapshot(&s, &error)) << error.toStdString();
    return s;
  }
  // A second instrument as the first one changed: an option bit, a display
  // row, a parameter byte no field names, a printer line, the ALV values
  // and the language.
  void ChangeInstrument() {
    QByteArray& params = rig.instrument.ParameterMemory();
    ToggleBit(params, 3);
    params[32 + 8 + 1] = 7;  // display 2 row 2
    // XOR with 0x5A always changes the byte, whatever it held.
    params[0x90] = static_cast<char>(params[0x90] ^ 0x5A);
    SetPrinterLine2(rig.instrument, "Neue Zeile");
    rig.instrument.SetAlv("0,3000 -0,00100  4 -2", rig.instrument.AlvSerial());
    rig.instrument.SetLanguages(rig.instrument.Languages(), 2);
  }

  TempDir dir;
  SimRig rig;
  std::unique_ptr<SettingsStore> store;
  ScopedGlb installed{rig};
};

// The hex listing has 16 lines of 16 bytes, one line for each 16 of the 256 bytes. Each line is 16
// pairs of digits joined by blanks, so 16 * 3 - 1 = 47 characters. Parsing the file and writing it
// again must give the same bytes.
TEST_F(SnapshotTest, ReadsEveryPartAndTheFileGivesItBackUnchanged) {
  const QByteArray textBefore = Glb->TextMemory;
  const Snapshot s = Read();
  EXPECT_EQ(s.Identity, "ORX 720 V3.21");
  EXPECT_EQ(s.Version, "V03.21");
  EXPECT_EQ(s.Params, rig.instrument.ParameterMemory());
  EXPECT_EQ(s.SerialNumber(), SimInstrument::SerialTextToNumber("KRAB-0042"));
  EXPECT_EQ(s.TypeNumber(), 5);
  for (int slot = 0; slot < 6; ++slot) EXPECT_EQ(s.PrinterLines().value(slot), rig.instrument.PrinterText(slot));
  EXPECT_TRUE(s.FuelInstalled);
  EXPECT_EQ(s.FuelName(), "BRN_Holzpellets Test 01");
  EXPECT_EQ(s.Fuel, rig.instrument.FuelMemory().left(s.Fuel.size()));
  EXPECT_EQ(s.AlvLine, rig.instrument.AlvLine());
  EXPECT_EQ(s.AlvSerial(), rig.instrument.AlvSerial());
  EXPECT_EQ(s.Language.Names, rig.instrument.Languages());
  EXPECT_EQ(s.Language.Current, rig.instrument.Language());
  // The windows' shared image is not touched by a snapshot.
  EXPECT_EQ(Glb->TextMemory, textBefore);

  const QByteArray file = SnapshotFileBytes(s);
  const QJsonObject json = QJsonDocument::fromJson(file).object();
  EXPECT_EQ(json["serial"].toString(), "KRAB-0042");
  EXPECT_EQ(json["params"].toObject()["hex"].toArray().size(), 16);
  EXPECT_EQ(json["params"].toObject()["hex"].toArray()[1].toString().size(), 16 * 3 - 1);
  EXPECT_TRUE(json["params"].toObject()["optionBits"].toArray()[5].toObject()["set"].toBool());
  EXPECT_EQ(json["printer"].toObject()["lines"].toArray()[0].toString(), ToQt(rig.instrument.PrinterText(0)));

  const SnapshotParse parsed = ParseSnapshot(file);
  ASSERT_TRUE(parsed.snapshot) << parsed.error.toStdString();
  EXPECT_TRUE(parsed.hashMatches);
  EXPECT_TRUE(DiffSnapshots(s, *parsed.snapshot).empty());
  EXPECT_EQ(SnapshotFileBytes(*parsed.snapshot), file);
}

TEST_F(SnapshotTest, AHandEditedFileLoadsWithAWarningAndTheEditCounts) {
  const Snapshot s = Read();
  QByteArray file = SnapshotFileBytes(s);
  const QByteArray firstLine = QJsonDocument::fromJson(file)["params"]["hex"][0].toString().toLatin1();
  QByteArray edited = firstLine;
  // Whichever of AB or CD differs from the current first byte is chosen, so the edit always
  // changes the value.
  edited.replace(0, 2, firstLine.left(2) == "AB" ? "CD" : "AB");
  file.replace(firstLine, edited);
  const SnapshotParse parsed = ParseSnapshot(file);
  ASSERT_TRUE(parsed.snapshot) << parsed.error.toStdString();
  // A changed byte breaks the stored hash, yet the file still loads, and the edit shows as a
  // difference at address $0000.
  EXPECT_FALSE(parsed.hashMatches);
  EXPECT_EQ(DifferenceLines(DiffSnapshots(s, *parsed.snapshot)),
            QStringList{"parameter address $0000: " + firstLine.left(2) + " -> " + edited.left(2)});
}

TEST_F(SnapshotTest, AMalformedFileIsRefusedNamingTheField) {
  const QJsonObject good = QJsonDocument::fromJson(SnapshotFileBytes(Read())).object();
  const auto with = [&](const std::function<void(QJsonObject&)>& change) {
    QJsonObject o = good;
    change(o);
    return QJsonDocument(o).toJson();
  };
  const auto hexLine = [&](const char* key, int line, const QString& text) {
    return with([&](QJsonObject& o) {
      Part(o, key, [&](QJsonObject& p) {
        QJsonArray hex = p["hex"].toArray();
        hex[line] = text;
        p["hex"] = hex;
      });
    });
  };
  struct Case {
    QByteArray contents;
    QString error;
  };
  // Each error must start with the listed text. A 17th params line holds bytes beyond the 256, and
  // a fuel length one larger than the hex fails on fuel.hex, not on fuel.length.
  const std::vector<Case> cases = {
      {"{\"format\": ", "no JSON"},
      {"[1, 2]", "no JSON object"},
      {with([](QJsonObject& o) { o["format"] = "something else"; }), "format"},
      {with([](QJsonObject& o) { o.remove("params"); }), "params: missing"},
      {hexLine("params", 3, "00 11 22"), "params.hex line 4: 3 bytes instead of 16"},
      {hexLine("params", 15, "00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE G1"),
       "params.hex line 16: \"G1\" is no hex byte"},
      {hexLine("printer", 2, "00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE 1FF"), "printer.hex line 3"},
      {with([](QJsonObject& o) {
         Part(o, "params", [](QJsonObject& p) {
           QJsonArray hex = p["hex"].toArray();
           hex.append("00");
           p["hex"] = hex;
         });
       }),
       "params.hex line 17: more bytes than 256"},
      {with([](QJsonObject& o) { Part(o, "fuel", [](QJsonObject& p) { p["length"] = p["length"].toInt() + 1; }); }),
       "fuel.hex"},
      {with([](QJsonObject& o) { Part(o, "fuel", [](QJsonObject& p) { p["length"] = 99999; }); }), "fuel.length"},
      {with([](QJsonObject& o) { Part(o, "language", [](QJsonObject& p) { p["current"] = 4; }); }),
       "language.current"},
      {with([](QJsonObject& o) { Part(o, "alv", [](QJsonObject& p) { p["line"] = 3; }); }), "alv.line: not a text"},
      {with([](QJsonObject& o) { o["port"] = "3"; }), "port"},
  };
  for (const Case& c : cases) {
    const SnapshotParse parsed = ParseSnapshot(c.contents);
    EXPECT_FALSE(parsed.snapshot) << c.error.toStdString();
    EXPECT_TRUE(parsed.error.startsWith(c.error)) << parsed.error.toStdString() << " / " << c.error.toStdString();
  }
}

// One line per change made by ChangeInstrument, in a fixed order. The ALV values are set with
// decimal commas and named with points. The option bit's name comes from entry 4 of the built-in
// option table, one past the bit number.
TEST_F(SnapshotTest, DifferencesAreNamedFieldByField) {
  const Snapshot before = Read();
  ChangeInstrument();
  const Snapshot after = Read();
  const QStringList lines = DifferenceLines(DiffSnapshots(before, after));
  const QStringList expected = {
      "option bit 3 (" + ToQt(TrimBlanks(BuiltInOptionTables().StrGlobalOpt->Item(4))) + "): clear -> set",
      "display 2 row 2: ",
      "parameter address $0090: ",
      "printer line 2 (header 2): ",
      "ALV B: 0.2500 -> 0.3000",
      "ALV A: -0.00090 -> -0.00100",
      "ALV K1: 3 -> 4",
      "ALV K2: -5 -> -2",
      "language: Deutsch -> Italiano",
  };
  ASSERT_EQ(lines.size(), expected.size()) << lines.join("\n").toStdString();
  for (qsizetype i = 0; i < lines.size(); ++i)
    EXPECT_TRUE(lines[i].startsWith(expected[i])) << lines[i].toStdString();
  EXPECT_TRUE(lines[3].endsWith("-> \"Neue Zeile\""));
}

// Only the printer part differs from the snapshot, so it alone is written, and no command starting
// with W105 or W18 may be sent. A second run with every part changed, including fuel byte 100,
// must leave no difference against the saved snapshot.
TEST_F(SnapshotTest, RestoreWritesOnlyWhatDiffersAndReadsItBack) {
  const Snapshot saved = Read();
  SetPrinterLine2(rig.instrument, "Neue Zeile");
  const Snapshot connected = Read();
  rig.instrument.ClearCommands();
  std::set<SnapshotPart> all(std::begin(kAllSnapshotParts), std::end(kAllSnapshotParts));
  const RestoreReport report = RestoreSnapshot(WantedState(saved, connected, false), connected, all);
  EXPECT_TRUE(report.Ok()) << DifferenceLines(report.Remaining).join("\n").toStdString();
  using P = SnapshotPart;
  using O = PartOutcome;
  const std::vector<std::pair<P, O>> outcomes = {
      {P::Params, O::Unchanged}, {P::Printer, O::Written}, {P::Fuel, O::Unchanged},
      {P::Alv, O::Unchanged},    {P::Language, O::Unchanged}};
  EXPECT_EQ(report.Parts, outcomes);
  for (const Text& command : rig.instrument.Commands()) {
    EXPECT_FALSE(command.startsWith("W105")) << command.constData();
    EXPECT_FALSE(command.startsWith("W18")) << command.constData();
  }
  EXPECT_EQ(rig.instrument.PrinterText(1), saved.PrinterLines()[1]);

  // Everything changed: everything written back, the instrument as saved.
  ChangeInstrument();
  rig.instrument.FuelMemory()[100] = 0x33;
  const Snapshot changed = Read();
  const RestoreReport full = RestoreSnapshot(WantedState(saved, changed, false), changed, all);
  EXPECT_TRUE(full.Ok()) << DifferenceLines(full.Remaining).join("\n").toStdString();
  EXPECT_TRUE(DiffSnapshots(saved, Read()).empty());
}

// Passing true to WantedState keeps the connected instrument's own serial number. Restoring params
// and ALV must then leave a valid option checksum over bytes 16 to 31, and no difference except
// the two serial numbers.
TEST_F(SnapshotTest, KeepSerialClonesOntoAnotherInstrumentWithItsOwnSerial) {
  const Snapshot proven = Read();
  // The next instrument: another serial number in both places, other options.
  const int32_t serial = SimInstrument::SerialTextToNumber("KRTC-0815");
  QByteArray& params = rig.instrument.ParameterMemory();
  PutSerial(params, serial);
  ToggleBit(params, 12);
  rig.instrument.SetAlv(rig.instrument.AlvLine(), serial);
  const Snapshot next = Read();

  const Snapshot wanted = WantedState(proven, next, true);
  const RestoreReport report = RestoreSnapshot(wanted, next, {SnapshotPart::Params, SnapshotPart::Alv});
  EXPECT_TRUE(report.Ok()) << report.Messages.join("\n").toStdString();
  const Snapshot after = Read();
  EXPECT_EQ(after.SerialNumber(), serial);
  EXPECT_EQ(after.AlvSerial(), serial);
  EXPECT_TRUE(OptionRecord::ChecksumValid(after.Params.mid(16, 16)));
  // Apart from the serial number it is the proven instrument.
  EXPECT_EQ(DifferenceLines(DiffSnapshots(proven, after)),
            (QStringList{"serial: KRAB-0042 -> KRTC-0815", "ALV serial: KRAB-0042 -> KRTC-0815"}));
}

// Parts are written in the order listed. Params are written before the printer write fails, and
// ALV and language are left out after it. Reading back still works, so the remaining differences
// show the printer line and the language but no option bit.
TEST_F(SnapshotTest, ARestoreCutOffMidwaySaysWhichPartsWereWritten) {
  const Snapshot saved = Read();
  ChangeInstrument();
  const Snapshot connected = Read();
  // The printer's memory write goes unanswered.
  rig.instrument.Options().noAnswer = {"W101"};
  std::set<SnapshotPart> all(std::begin(kAllSnapshotParts), std::end(kAllSnapshotParts));
  const RestoreReport report = RestoreSnapshot(WantedState(saved, connected, false), connected, all);
  EXPECT_FALSE(report.Ok());
  using P = SnapshotPart;
  using O = PartOutcome;
  const std::vector<std::pair<P, O>> outcomes = {
      {P::Params, O::Written}, {P::Printer, O::Failed}, {P::Fuel, O::Unchanged},
      {P::Alv, O::NotWritten}, {P::Language, O::NotWritten}};
  EXPECT_EQ(report.Parts, outcomes);
  ASSERT_TRUE(report.ReadBack);  // the instrument is left answering
  const QStringList remaining = DifferenceLines(report.Remaining);
  EXPECT_TRUE(remaining.filter("printer line 2").size() == 1) << remaining.join("\n").toStdString();
  EXPECT_TRUE(remaining.filter("option bit").isEmpty()) << remaining.join("\n").toStdString();
  EXPECT_TRUE(remaining.filter("language").size() == 1);
}

// The error names the part being read when the instrument stopped answering, and no backup file
// may be left in Sicherung.
TEST_F(SnapshotTest, ASaveThatLosesTheInstrumentNamesThePartAndWritesNoFile) {
  rig.instrument.Options().noAnswer = {"R180"};
  Snapshot s;
  QString error;
  EXPECT_FALSE(ReadInstrumentSnapshot(&s, &error));
  EXPECT_TRUE(error.startsWith("alv: ")) << error.toStdString();
  EXPECT_FALSE(SaveBackupSnapshot(Glb->DataDir, &error));
  EXPECT_FALSE(QDir(Glb->DataDir + "Sicherung").exists() &&
               !QDir(Glb->DataDir + "Sicherung").entryList(QDir::Files).isEmpty());
}

// The backup goes into Sicherung under DataDir, named by serial text and a UTC time stamp,
// yyyymmddThhmmssZ, with extension .s720. It must load back with the same params.
TEST_F(SnapshotTest, TheBackupIsNamedAfterSerialAndTime) {
  QString error;
  const std::optional<QString> path = SaveBackupSnapshot(Glb->DataDir, &error);
  ASSERT_TRUE(path) << error.toStdString();
  const QString name = QFileInfo(*path).fileName();
  EXPECT_EQ(QFileInfo(*path).absolutePath(), QDir(Glb->DataDir + "Sicherung").absolutePath());
  EXPECT_TRUE(QRegularExpression("^KRAB-0042_\\d{8}T\\d{6}Z\\.s720$").match(name).hasMatch()) << name.toStdString();
  const SnapshotParse parsed = LoadSnapshotFile(*path);
  ASSERT_TRUE(parsed.snapshot) << parsed.error.toStdString();
  EXPECT_EQ(parsed.snapshot->Params, rig.instrument.ParameterMemory());
}

// Part names are given as a comma list; an unknown name fails and the error mentions it. For
// identities, blanks are skipped and letters upper-cased up to the first digit, and XYZ yields an
// empty family.
TEST(SnapshotParts, NamesAndFamilies) {
  QString error;
  EXPECT_EQ(ParseSnapshotParts("params,alv", &error), (std::set<SnapshotPart>{SnapshotPart::Params, SnapshotPart::Alv}));
  EXPECT_FALSE(ParseSnapshotParts("params,eeprom", &error));
  EXPECT_TRUE(error.contains("eeprom"));
  EXPECT_EQ(IdentityFamily(" orx 720 V3"), "ORX");
  EXPECT_EQ(IdentityFamily("T A L 9"), "TAL");
  EXPECT_EQ(IdentityFamily("QV1"), "QV");
  EXPECT_EQ(IdentityFamily("XYZ"), "");
}

}  // namespace
