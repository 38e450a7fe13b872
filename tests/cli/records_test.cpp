// setup720-cli's production records in process: what a run leaves in the
// record target (a real SQLite file), failed runs too, what "records" finds,
// and the spool while the target is away.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QRegularExpression>

#include "cli_rig.h"
#include "editors/eeprom_dump.h"
#include "editors/records.h"
#include "editors/serial_number.h"
#include "production/production_record.h"
#include "util/inifile.h"

namespace {

// Runs "records" on the target with the given query and returns its "records" array, which is
// empty if the run failed.
QJsonArray Records(CliRig& rig, const QString& target, const QStringList& query) {
  const CliRunResult r = rig.Run(QStringList{"records", "--record", target} + query);
  EXPECT_EQ(r.exit, 0) << Show(r);
  return r.json["records"].toArray();
}

// The text a person or a script reads (the rig's runs carry --json).
QString PlainOutput(CliRig& rig, const QStringList& line, int* exit) {
  Arguments arguments;
  QString error;
  EXPECT_TRUE(ParseArguments(line, &arguments, &error)) << error.toStdString();
  Console console;
  QByteArray out;
  console.ToStdout = [&out](const QByteArray& b) { out += b; };
  console.ToStderr = [](const QByteArray&) {};
  *exit = RunCommand(arguments, console, rig.setup);
  return QString::fromUtf8(out);
}

}  // namespace

TEST(CliRecords, EveryRunOnTheInstrumentLeavesOneRecordFailedOnesToo) {
  CliRig rig;
  OptionRecord option;
  option.SerialNumber = 2003030815;  // KRTC-0815
  option.TypeNumber = 2;
  rig.sim.instrument.ParameterMemory().replace(OptionRecord::kAddress, OptionRecord::kSize, option.ToBytes());
  // The option string "1001" sets bits 0 and 3 of type 1, which the record shows as "0,3".
  rig.Write("Typlist.txt", TypeLine("ORX 720 Basis", "1001", 3, 4) + "\r\n");
  rig.Write("other.dat", DumpFileText(FormatDump(QByteArray(256, '\x11'))));
  const QString target = "sqlite:" + rig.File("records.db");
  const QStringList station = {"--record", target, "--station", "line-2", "--operator", "anna", "--slot", "3"};

  const CliRunResult write =
      rig.Run(QStringList{"options", "write", "--type-list", "Typlist.txt", "--type", "1"} + station);
  ASSERT_EQ(write.exit, 0) << Show(write);
  EXPECT_EQ(write.json["record"].toObject()["stored"], true) << Show(write);
  // The reference dump differs from the instrument: a failed run, recorded.
  const CliRunResult compare = rig.Run(QStringList{"eeprom", "compare", "other.dat"} + station);
  ASSERT_EQ(compare.exit, 1) << Show(compare);
  // No serial in this command's results: the instrument is asked with "R181".
  const QJsonValue r181 = ToQt(SerialNumberToText(rig.sim.instrument.AlvSerial()));
  const CliRunResult ident = rig.Run(QStringList{"ident"} + station);
  ASSERT_EQ(ident.exit, 0) << Show(ident);
  // A line the command refuses before the instrument is asked is no run on it.
  EXPECT_EQ(rig.Run(QStringList{"eeprom", "read"} + station).exit, 2);
  // Commands that touch no instrument leave none.
  EXPECT_EQ(rig.Run(QStringList{"ports"} + station).exit, 0);

  const QJsonArray all = Records(rig, target, {});
  // Three records: the options write, the failed compare and ident. The refused line and "ports"
  // left none.
  ASSERT_EQ(all.size(), 3);
  const QJsonObject w = all[0].toObject();
  EXPECT_EQ(w["command"], "options write");
  EXPECT_EQ(w["station"], "line-2");
  EXPECT_EQ(w["operator"], "anna");
  EXPECT_EQ(w["slot"], 3);
  EXPECT_EQ(w["port"], rig.sim.glb->ComPort);
  EXPECT_EQ(w["identity"], "ORX 720 V3.21");
  EXPECT_EQ(w["serial"], "KRTC-0815");
  EXPECT_EQ(w["serialNumber"], 2003030815);
  EXPECT_EQ(w["type"], 1);
  EXPECT_EQ(w["optionBits"], "0,3");
  EXPECT_TRUE(w["lists"].toString().startsWith("display 1: 3")) << w["lists"].toString().toStdString();
  EXPECT_EQ(w["result"], "ok");
  const QJsonArray files = w["files"].toArray();
  ASSERT_EQ(files.size(), 1);
  EXPECT_EQ(files[0].toObject()["role"], "type list");
  EXPECT_EQ(files[0].toObject()["name"], rig.File("Typlist.txt"));
  // Each file used is recorded with its role, its full path and its SHA-256.
  EXPECT_EQ(files[0].toObject()["sha256"], FileSha256(rig.File("Typlist.txt")));
  EXPECT_FALSE(w["options"].toArray().contains(target)) << "the target stays out of the record";
  EXPECT_LE(QDateTime::fromString(w["started"].toString(), Qt::ISODateWithMs),
            QDateTime::fromString(w["ended"].toString(), Qt::ISODateWithMs));

  const QJsonObject c = all[1].toObject();
  EXPECT_EQ(c["command"], "eeprom compare");
  EXPECT_EQ(c["result"], "failed");
  EXPECT_EQ(c["exit"], 1);
  EXPECT_TRUE(c["error"].toString().contains(compare.json["error"].toString())) << c["error"].toString().toStdString();
  EXPECT_EQ(c["files"].toArray()[0].toObject()["role"], "reference dump");
  EXPECT_EQ(c["serial"], r181);
  EXPECT_EQ(all[2].toObject()["serial"], r181);

  // The queries, as a station asks them.
  EXPECT_EQ(Records(rig, target, {"--serial", "KRTC-0815"}).size(), 1);
  // The options write record holds KRTC-0815, while the compare and ident records hold the R181
  // serial.
  EXPECT_EQ(Records(rig, target, {"--serial", r181.toString()}).size(), 2);
  EXPECT_EQ(Records(rig, target, {"--serial", "KRTC-0816"}).size(), 0);
  EXPECT_EQ(Records(rig, target, {"--failed"}).size(), 1);
  // --firmware takes a file's name or a SHA-256 value; each form here matches one record. An
  // unknown name is exit 2.
  EXPECT_EQ(Records(rig, target, {"--firmware", "Typlist.txt"}).size(), 1);
  EXPECT_EQ(Records(rig, target, {"--firmware", FileSha256(rig.File("other.dat"))}).size(), 1);
  EXPECT_EQ(Records(rig, target, {"--station", "line-1"}).size(), 0);
  EXPECT_EQ(Records(rig, target, {"--since", "2999-01-01"}).size(), 0);
  int exit = -1;
  const QString csv = PlainOutput(rig, {"records", "--record", target, "--csv", "--failed"}, &exit);
  ASSERT_EQ(exit, 0);
  // CSV rows end in CRLF: one header and the single failed run.
  const QStringList lines = csv.split("\r\n", Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 2) << csv.toStdString();
  EXPECT_TRUE(lines[0].startsWith("id,started,ended,")) << lines[0].toStdString();
  EXPECT_TRUE(lines[1].contains(",eeprom compare,")) << lines[1].toStdString();
  const QString table = PlainOutput(rig, {"records", "--record", target, "--station", "line-2"}, &exit);
  ASSERT_EQ(exit, 0);
  // Four lines: the header and the three records of station line-2.
  EXPECT_EQ(table.count(u'\n'), 4) << table.toStdString();
  EXPECT_TRUE(table.startsWith("STARTED (UTC)")) << table.toStdString();
  EXPECT_TRUE(table.contains(QRegularExpression("\n20\\S+ \\S+\\s+line-2\\s+anna\\s+3\\s+COM1\\s+KRTC-0815\\s+options write\\s+ok\\s+0\\s+Typlist.txt@")))
      << table.toStdString();
  // "yesterday" is no date, so the query is refused with exit 2.
  EXPECT_EQ(rig.Run({"records", "--record", target, "--since", "yesterday"}).exit, 2);
  EXPECT_EQ(rig.Run({"records", "--record", target, "--firmware", "no-such-file"}).exit, 2);
}

TEST(CliRecords, AnInstrumentThatAnswersNothingIsAFailedRunInTheRecords) {
  SimOptions silent;
  silent.silent = true;
  CliRig rig(silent);
  const QString target = "sqlite:" + rig.File("records.db");
  EXPECT_EQ(rig.Run({"ident", "--record", target}).exit, 1);
  const QJsonArray all = Records(rig, target, {"--failed"});
  ASSERT_EQ(all.size(), 1);
  EXPECT_EQ(all[0].toObject()["command"], "ident");
  // The silent instrument gave no serial, so the record holds null, but the error is kept.
  EXPECT_EQ(all[0].toObject()["serial"], QJsonValue());
  EXPECT_FALSE(all[0].toObject()["error"].toString().isEmpty());
}

TEST(CliRecords, TheTargetOfTheIniFileAndTheSpoolWhileItIsAway) {
  CliRig rig;
  const QString target = "sqlite:" + rig.File("records.db");
  const QString gone = rig.File("unmounted/records.db");
  {
    IniFile ini(rig.File("Setup720.INI"));
    // A plain path in the INI file, inside a folder that does not exist, so the target cannot be
    // reached.
    ini.WriteString("KONFIG", "RecordTarget", FromQt(gone));
    ASSERT_TRUE(ini.UpdateFile());
  }
  // The operation runs; the record waits in the spool beside the INI file.
  const CliRunResult away = rig.Run({"ident"});
  ASSERT_EQ(away.exit, 0) << Show(away);
  EXPECT_EQ(away.json["record"].toObject()["spooled"], true) << Show(away);
  EXPECT_TRUE(away.err.contains("Setup720-records-spool.db")) << Show(away);
  // Without --record, flush uses the INI target, which is still away, so the record is left in the
  // spool and the exit is 1.
  const CliRunResult waiting = rig.Run({"records", "flush"});
  EXPECT_EQ(waiting.exit, 1) << Show(waiting);
  EXPECT_EQ(waiting.json["left"], 1);

  // The line's target comes before the INI file's; flush sends the record once.
  const CliRunResult flush = rig.Run({"records", "flush", "--record", target});
  ASSERT_EQ(flush.exit, 0) << Show(flush);
  EXPECT_EQ(flush.json["sent"], 1);
  // A second flush sends nothing; the spool was emptied.
  EXPECT_EQ(rig.Run({"records", "flush", "--record", target}).json["sent"], 0);
  const QJsonArray all = Records(rig, target, {});
  ASSERT_EQ(all.size(), 1);
  // The record keeps the id it was given when it was spooled.
  EXPECT_EQ(all[0].toObject()["id"], away.json["record"].toObject()["id"]);

  // An unsupported target scheme and a slot that is no number are both refused as argument errors.
  EXPECT_EQ(rig.Run({"ident", "--record", "mysql://db/records"}).exit, 2);
  EXPECT_EQ(rig.Run({"ident", "--record", target, "--slot", "x"}).exit, 2);
}
