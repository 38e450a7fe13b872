// "snapshot save | show | diff | restore" in process against the simulated
// instrument.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include "cli_rig.h"

namespace {

// Option bit 3 toggled, the option record's checksum made good again.
void ToggleBit3(QByteArray& params) {
  // Flips the bit under mask 0x10 in byte 21, then recomputes the option record's 16-bit checksum
  // from offset 16 and stores it little-endian at 30 and 31, so a sum of 0x1234 puts 0x34 at 30
  // and 0x12 at 31. With the sum fixed up, the flipped bit is the only change in the memory.
  params[21] = static_cast<char>(params[21] ^ 0x10);
  const uint16_t sum = SimInstrument::OptionChecksum(params.constData() + 16);
  params[30] = static_cast<char>(sum & 0xFF);
  params[31] = static_cast<char>(sum >> 8);
}

// Collects each difference's "field" name in order, so a test can compare what diff or restore
// reported as a plain list.
QStringList Fields(const QJsonArray& differences) {
  QStringList fields;
  for (const QJsonValue& d : differences) fields << d["field"].toString();
  return fields;
}

TEST(CliSnapshot, SaveDiffRestoreAndDiffAgain) {
  CliRig rig;
  const CliRunResult save = rig.Run({"snapshot", "save", "a.s720"});
  ASSERT_EQ(save.exit, 0) << Show(save);
  EXPECT_EQ(save.json["serial"].toString(), "KRAB-0042");
  ASSERT_TRUE(QFileInfo(rig.File("a.s720")).isFile());

  // Here "-" is the connected instrument, so diffing the fresh file against it finds nothing and
  // exits 0.
  const CliRunResult same = rig.Run({"snapshot", "diff", "a.s720", "-"});
  EXPECT_EQ(same.exit, 0) << Show(same);
  EXPECT_TRUE(same.json["equal"].toBool());

  // Two changes are made on the instrument, one option bit and the ALV values. The diff must list
  // them in that order, the option first and then ALV K1.
  ToggleBit3(rig.sim.instrument.ParameterMemory());
  rig.sim.instrument.SetAlv("0,2500 -0,00090  7 -5", rig.sim.instrument.AlvSerial());
  const CliRunResult changed = rig.Run({"snapshot", "diff", "a.s720", "-"});
  // Exit 1 here means that differences were found, not that the command failed.
  EXPECT_EQ(changed.exit, 1) << Show(changed);
  const QStringList fields = Fields(changed.json["differences"].toArray());
  ASSERT_EQ(fields.size(), 2) << fields.join(", ").toStdString();
  EXPECT_TRUE(fields[0].startsWith("option bit 3 ("));
  EXPECT_EQ(fields[1], "ALV K1");

  // Not asked to go on: nothing is written.
  rig.sim.instrument.ClearCommands();
  // Without --yes, restore exits 1 and writes nothing. ClearCommands first drops the commands of
  // the earlier runs, so AnythingWritten sees only this one.
  const CliRunResult declined = rig.Run({"snapshot", "restore", "a.s720"});
  EXPECT_EQ(declined.exit, 1) << Show(declined);
  EXPECT_FALSE(rig.AnythingWritten());

  const CliRunResult restored = rig.Run({"snapshot", "restore", "a.s720", "--yes"});
  EXPECT_EQ(restored.exit, 0) << Show(restored);
  // Only the parts that differ are written. Printer, fuel and language still match the file and
  // are reported "unchanged".
  EXPECT_EQ(restored.json["parts"].toObject(),
            (QJsonObject{{"params", "written"}, {"printer", "unchanged"}, {"fuel", "unchanged"},
                         {"alv", "written"}, {"language", "unchanged"}}));
  EXPECT_TRUE(restored.json["verified"].toBool());
  // After the restore, diffing with the instrument first and the file second finds no difference,
  // so the two operands may come in either order.
  EXPECT_EQ(rig.Run({"snapshot", "diff", "-", "a.s720"}).exit, 0);
}

TEST(CliSnapshot, OnlyTheNamedPartsAreRestored) {
  CliRig rig;
  ASSERT_EQ(rig.Run({"snapshot", "save", "a.s720"}).exit, 0);
  ToggleBit3(rig.sim.instrument.ParameterMemory());
  // Keeps the language list but selects language 1, so the language now differs from the saved
  // file as well.
  rig.sim.instrument.SetLanguages(rig.sim.instrument.Languages(), 1);
  const CliRunResult r = rig.Run({"snapshot", "restore", "a.s720", "--only", "language", "--yes"});
  EXPECT_EQ(r.exit, 0) << Show(r);
  EXPECT_EQ(Fields(r.json["changes"].toArray()), QStringList{"language"});
  // Only the language was written back. The toggled option bit is still the one difference that
  // the diff below finds.
  EXPECT_EQ(rig.sim.instrument.Language(), 0);
  // The parameter memory was left as it was.
  EXPECT_EQ(Fields(rig.Run({"snapshot", "diff", "a.s720", "-"}).json["differences"].toArray()).size(), 1);
}

TEST(CliSnapshot, ABadFileOrAnotherFamilyIsRefusedBeforeAnythingIsWritten) {
  CliRig rig;
  ASSERT_EQ(rig.Run({"snapshot", "save", "a.s720"}).exit, 0);
  QFile saved(rig.File("a.s720"));
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  const QByteArray good = saved.readAll();

  QJsonObject bad = QJsonDocument::fromJson(good).object();
  QJsonObject params = bad["params"].toObject();
  QJsonArray hex = params["hex"].toArray();
  hex[2] = hex[2].toString().replace(0, 2, "ZZ");
  params["hex"] = hex;
  bad["params"] = params;
  rig.Write("bad.s720", QJsonDocument(bad).toJson());
  rig.sim.instrument.ClearCommands();
  const CliRunResult malformed = rig.Run({"snapshot", "restore", "bad.s720", "--yes"});
  EXPECT_EQ(malformed.exit, 3) << Show(malformed);
  EXPECT_TRUE(malformed.err.contains("params.hex line 3: \"ZZ\" is no hex byte")) << Show(malformed);
  EXPECT_TRUE(rig.sim.instrument.Commands().empty());

  // Another family's snapshot (edited by hand: a warning for that too).
  ToggleBit3(rig.sim.instrument.ParameterMemory());
  // Changing the identity makes the file look like another family's and brings the hand-edit
  // (SHA-256) warning as well. The bit toggled just before gives restore something to write. With
  // --yes alone it is refused with exit 1, while --force goes ahead.
  QJsonObject other = QJsonDocument::fromJson(good).object();
  other["identity"] = "QV 100 V1.00";
  rig.Write("other.s720", QJsonDocument(other).toJson());
  const CliRunResult refused = rig.Run({"snapshot", "restore", "other.s720", "--yes"});
  EXPECT_EQ(refused.exit, 1) << Show(refused);
  EXPECT_TRUE(refused.err.contains("another instrument family")) << Show(refused);
  EXPECT_TRUE(refused.err.contains("SHA-256")) << Show(refused);
  EXPECT_FALSE(rig.AnythingWritten());
  const CliRunResult forced = rig.Run({"snapshot", "restore", "other.s720", "--yes", "--force"});
  EXPECT_EQ(forced.exit, 0) << Show(forced);

  // Usage errors exit 2. "eeprom" is not one of the restore parts (params, printer, fuel, alv,
  // language), and --keep-serial is not accepted by diff. A missing file exits 3.
  EXPECT_EQ(rig.Run({"snapshot", "restore", "a.s720", "--only", "params,eeprom"}).exit, 2);
  EXPECT_EQ(rig.Run({"snapshot", "diff", "a.s720", "-", "--keep-serial"}).exit, 2);
  EXPECT_EQ(rig.Run({"snapshot", "show", "missing.s720"}).exit, 3);
}

TEST(CliSnapshot, ShowPrintsTheFileDecoded) {
  CliRig rig;
  ASSERT_EQ(rig.Run({"snapshot", "save", "a.s720"}).exit, 0);
  rig.sim.instrument.ClearCommands();
  // show only decodes the file: no command reaches the instrument, and the language is given by
  // its name.
  CliRunResult r = rig.Run({"snapshot", "show", "a.s720"});
  EXPECT_EQ(r.exit, 0) << Show(r);
  EXPECT_TRUE(rig.sim.instrument.Commands().empty());
  EXPECT_EQ(r.json["snapshot"].toObject()["serial"].toString(), "KRAB-0042");
  EXPECT_EQ(r.json["snapshot"].toObject()["language"].toObject()["name"].toString(), "Deutsch");
}

}  // namespace
