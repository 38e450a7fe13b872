// The failure paths of setup720-cli's commands, in process and in virtual
// time: an instrument that answers nothing, files that are not what they
// should be, lines that are not what the commands take, a port held by
// another program. Each ends with its exit code and a message, and none of
// them changes the instrument.
#include <gtest/gtest.h>

#include <QJsonArray>

#include "cli_rig.h"
#include "editors/eeprom_dump.h"
#include "upload/image_files.h"

namespace {

// WriteInputs gives every command a well-formed input, so a failure in these tests comes from the
// instrument, the port or the line rather than from a file. good.dat is the dump of 256 bytes of
// 0x11, and the type list holds one type with bits "11". fw/orx720nt.h20 is one 16-byte data
// record at 0x4000 followed by the Intel HEX end record, with a 48-byte .bin beside it.
void WriteInputs(const CliRig& rig) {
  rig.Write("good.dat", DumpFileText(FormatDump(QByteArray(256, '\x11'))));
  rig.Write("in.txt", "Kopf\r\n");
  rig.Write("Typlist.txt", TypeLine("ORX 720 Basis", "11", 3, 4) + "\r\n");
  rig.Write("in.bin", QByteArray(100, '\x42'));
  QDir().mkpath(rig.File("fw"));
  rig.Write("fw/orx720nt.h20", DataRecord(0x4000, QByteArray(16, '\x01').constData()) + "\r\n:00000001FF\r\n");
  rig.Write("fw/orx720nt.bin", QByteArray(48, '\x5A'));
}

}  // namespace

TEST(CliFailures, AnInstrumentThatAnswersNothing) {
  struct Case {
    QStringList arguments;
    const char* message;
  };
  // Most commands report the same text, while "test" has its own. The alv and upload cases expect
  // "", which every error contains, so for them only a non-empty error is checked.
  const char* none = "No Instrument found";
  const std::vector<Case> cases = {
      {{"ident"}, none},
      {{"test"}, "Kein Ger\u00e4t gefunden!"},
      {{"eeprom", "read", "out.dat"}, none},
      {{"eeprom", "write", "good.dat"}, none},
      {{"eeprom", "compare", "good.dat"}, none},
      {{"printer", "read", "out.txt"}, none},
      {{"printer", "write", "in.txt"}, none},
      {{"options", "show"}, none},
      {{"options", "write", "--type-list", "Typlist.txt", "--type", "1", "--serial", "KRTC-0815"}, none},
      {{"lists", "write", "--type-list", "Typlist.txt", "--type", "1"}, none},
      {{"language", "show"}, none},
      {{"language", "set", "1"}, none},
      {{"alv", "show"}, ""},
      {{"alv", "set", "--k1", "3"}, ""},
      {{"fuel", "read", "out.bin"}, none},
      {{"fuel", "write", "in.bin"}, none},
      {{"upload", "--hex", "fw/orx720nt.h20"}, ""},
  };
  for (const Case& c : cases) {
    SimOptions silent;
    silent.silent = true;
    // A fresh rig per case gives each run its own folder and simulated instrument, so no file or
    // command carries over from one case to the next.
    CliRig rig(silent);
    WriteInputs(rig);
    const std::string line = c.arguments.join(' ').toStdString();
    const CliRunResult r = rig.Run(c.arguments);
    // Exit code 1 marks an instrument failure here; usage errors give 2 and unusable files give 3
    // in the tests below.
    EXPECT_EQ(r.exit, 1) << line << "\n" << Show(r);
    EXPECT_EQ(r.json["ok"], false) << line;
    const QString error = r.json["error"].toString();
    EXPECT_FALSE(error.isEmpty()) << line << "\n" << Show(r);
    EXPECT_TRUE(error.contains(QString::fromUtf8(c.message))) << line << "\n" << Show(r);
    // The same message went to stderr.
    EXPECT_TRUE(r.err.contains(error.section(u'\n', 0, 0))) << line << "\n" << Show(r);
    // No output file may exist, because nothing was read from the instrument.
    EXPECT_FALSE(QFileInfo::exists(rig.File("out.dat")) || QFileInfo::exists(rig.File("out.txt")) ||
                 QFileInfo::exists(rig.File("out.bin")))
        << line << ": nothing read, nothing saved";
  }
}

TEST(CliFailures, FilesThatCannotBeUsedAreRefusedBeforeTheInstrumentIsWritten) {
  struct Case {
    const char* what;
    QStringList arguments;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"a bad byte pair", {"eeprom", "write", "typo.dat"}, "Fehler in Daten Syntax ($0020: G1)"},
      {"a bad byte pair, compared", {"eeprom", "compare", "typo.dat"}, "Fehler in Daten Syntax ($0020: G1)"},
      {"a line missing", {"eeprom", "write", "short.dat"}, "Fehler in Daten Syntax"},
      {"a wrong address column", {"eeprom", "write", "shifted.dat"}, "Fehler in Daten Syntax (0010)"},
      {"no dump at all", {"eeprom", "write", "none.dat"}, "no such file"},
      {"no printer text file", {"printer", "write", "none.txt"}, "no such file"},
      {"no type list", {"options", "write", "--type-list", "none.txt", "--type", "1"}, "none.txt"},
      {"no type list for the lists", {"lists", "write", "--type-list", "none.txt", "--type", "1"}, "none.txt"},
      {"an empty fuel table file", {"fuel", "write", "empty.bin"}, "Keine Datei geladen"},
      {"no program image", {"upload", "--hex", "none.h20"}, "none.h20"},
      {"a program image cut off", {"upload", "--hex", "fw/cut.h20"}, "cut.h20, Zeile 2: "},
      {"a damaged program image", {"upload", "--hex", "fw/bad.h20"}, "bad.h20, Zeile 1: Pr\u00fcfsumme falsch"},
      {"no data set", {"upload", "--hex", "fw/nobin.h20"}, "nobin.bin"},
      {"no link map", {"mapfile", "none.map"}, "none.map"},
  };
  // Every bad file is written in each case, and each is derived from the same good dump so that it
  // differs by one defect only.
  for (const Case& c : cases) {
    CliRig rig;
    const QByteArray good = DumpFileText(FormatDump(QByteArray(256, '\x11')));
    QByteArray typo = good;
    // The two characters after "0020 " (the first byte pair of the line at address 0020) become
    // "G1", which is not hex. The expected message names both that address and that text.
    typo.replace(typo.indexOf("0020 ") + 5, 2, "G1");
    rig.Write("typo.dat", typo);
    // The dump is cut just before the "00F0" line, so the last of the sixteen 16-byte lines of the
    // 256-byte dump is missing.
    rig.Write("short.dat", good.left(good.lastIndexOf("00F0")));
    QByteArray shifted = good;
    // The second line's address becomes "0011" instead of "0010", and the message names the
    // expected 0010.
    shifted.replace(shifted.indexOf("0010 "), 4, "0011");
    rig.Write("shifted.dat", shifted);
    rig.Write("empty.bin", {});
    QDir().mkpath(rig.File("fw"));
    const Text record = DataRecord(0x4000, QByteArray(16, '\x01').constData());
    rig.Write("fw/cut.h20", record + "\r\n" + record.left(30));
    rig.Write("fw/cut.bin", QByteArray(48, '\x5A'));
    rig.Write("fw/bad.h20", Text(record).replace(10, 1, "2") + "\r\n:00000001FF\r\n");
    rig.Write("fw/bad.bin", QByteArray(48, '\x5A'));
    // nobin.h20 is a complete image with no nobin.bin beside it, so the command fails naming the
    // missing data set.
    rig.Write("fw/nobin.h20", record + "\r\n:00000001FF\r\n");
    const CliRunResult r = rig.Run(c.arguments);
    // Exit code 3 is expected for every file that cannot be used.
    EXPECT_EQ(r.exit, 3) << c.what << "\n" << Show(r);
    EXPECT_TRUE(r.json["error"].toString().contains(QString::fromUtf8(c.message))) << c.what << "\n" << Show(r);
    // AnythingWritten looks for commands starting with W10, W14 or W18; the upload cases get the
    // extra checks that follow.
    EXPECT_FALSE(rig.AnythingWritten()) << c.what;
    // An upload leaves the instrument as it was: no "W901".
    const auto& commands = rig.sim.instrument.Commands();
    EXPECT_EQ(std::find(commands.begin(), commands.end(), "W901"), commands.end()) << c.what;
    // The simulated instrument must also not have been put into its bootloader.
    EXPECT_FALSE(rig.sim.instrument.InBootloader()) << c.what;
  }
}

TEST(CliFailures, LinesTheCommandsDoNotTakeAreUsageErrors) {
  // Each line is malformed in one way. Port 0 and port 100 are both refused, and so is --port
  // together with --usb. Type 0 and type 7 are refused, as is --k1 21. The serial KRTC-08 is
  // refused where KRTC-0815 is taken above.
  const std::vector<QStringList> lines = {
      {"bogus"},
      {"ports", "extra"},
      {"ident", "--details"},
      {"ident", "--port", "0"},
      {"ident", "--port", "100"},
      {"ident", "--port", "usbx"},
      {"ident", "--port", "3", "--usb", "0001"},
      {"ident", "--usb", " "},
      {"eeprom"},
      {"eeprom", "read"},
      {"eeprom", "read", "a.dat", "b.dat"},
      {"eeprom", "erase", "a.dat"},
      {"printer", "print", "a.txt"},
      {"options"},
      {"options", "show", "--type", "2"},
      {"options", "write", "--type", "2"},
      {"options", "write", "--type-list", "Typlist.txt", "--type", "0"},
      {"options", "write", "--type-list", "Typlist.txt", "--type", "7"},
      {"options", "write", "--type-list", "Typlist.txt", "--type", "1", "--serial", "KRTC-08"},
      {"lists", "show"},
      {"language", "set", "x"},
      {"language", "set", "9"},
      {"alv", "set"},
      {"alv", "set", "--a", "1"},
      {"alv", "set", "--k1", "21"},
      {"fuel", "erase", "a.bin"},
      {"upload", "--standard", "--emergency"},
      {"upload", "--standard", "--region", "x.bin"},
      {"mapfile"},
  };
  for (const QStringList& line : lines) {
    CliRig rig;
    // WriteInputs supplies Typlist.txt, so the --type lines fail on their value rather than on a
    // missing file.
    WriteInputs(rig);
    const CliRunResult r = rig.Run(line);
    EXPECT_EQ(r.exit, 2) << line.join(' ').toStdString() << "\n" << Show(r);
    EXPECT_FALSE(r.json["error"].toString().isEmpty()) << line.join(' ').toStdString();
    // Every usage error must also point to the --help text on stderr.
    EXPECT_TRUE(r.err.contains("Try \"setup720-cli --help\".")) << line.join(' ').toStdString();
    EXPECT_FALSE(rig.AnythingWritten()) << line.join(' ').toStdString();
  }
}

TEST(CliFailures, APortHeldByAnotherProgramIsRefusedAtOnce) {
  const std::vector<QStringList> lines = {
      {"ident"}, {"test"}, {"eeprom", "read", "a.dat"}, {"alv", "show"}, {"language", "show"},
      {"upload", "--hex", "fw/orx720nt.h20"},
  };
  for (const QStringList& line : lines) {
    CliRig rig;
    WriteInputs(rig);
    // SetHeld(1, true) marks port 1 as held by another program; the expected message names it as
    // COM1 and sim:COM1.
    rig.sim.backend->SetHeld(1, true);
    // The virtual clock is read before the run. An unchanged clock afterwards shows that the
    // refusal came at once, without waiting out any time-out.
    const int64_t start = rig.sim.pump.NowMs();
    const CliRunResult r = rig.Run(line);
    EXPECT_EQ(r.exit, 1) << line.join(' ').toStdString() << "\n" << Show(r);
    EXPECT_TRUE(r.json["error"].toString().startsWith("Schnittstelle belegt (COM1, sim:COM1)"))
        << line.join(' ').toStdString() << "\n" << Show(r);
    EXPECT_EQ(rig.sim.pump.NowMs(), start) << line.join(' ').toStdString() << ": no time-out was waited for";
    // No command at all may reach the instrument, which is stricter than AnythingWritten.
    EXPECT_TRUE(rig.sim.instrument.Commands().empty()) << line.join(' ').toStdString();
  }
}
