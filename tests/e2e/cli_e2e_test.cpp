// setup720-cli against setup720-sim over a real pseudo-terminal: the program
// folder and settings store of a temporary folder, the COM port registered
// by the simulator in its Setup720.INI.
#include <signal.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QProcessEnvironment>

#include "editors/eeprom_dump.h"
#include "test_support.h"
#include "upload/image_files.h"
#include "cli_process.h"
#include "sim_process.h"

// Each test gets its own temporary folder and a simulator started with --register 1, so COM1 in
// that folder's Setup720.INI leads to the simulator's pseudo-terminal. Run then starts the CLI
// with that folder as its program folder and settings store, and File() names the files the CLI
// reads and writes there.
class CliE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    sim_ = std::make_unique<SimProcess>(
        QStringList{"--register", "1", "--home", dir_.Path(), "--quiet", "--erase-ms", "300"});
    // A fatal assertion in SetUp skips the test body, so no test talks to a simulator that
    // reported no pseudo-terminal path.
    ASSERT_TRUE(sim_->Path().startsWith("/dev/pts/")) << "no PTY line from " SETUP720_SIM_PATH;
  }
  // Ends the simulator here, while dir_ still exists, so it can remove its INI entry before the
  // folder goes.
  void TearDown() override { sim_.reset(); }

  // Relative names such as "a.dat" resolve in the fixture folder, which is why the tests read
  // results back through File().
  CliResult Run(const QStringList& arguments) { return RunCli(dir_.Path(), arguments); }
  QString File(const QString& name) const { return dir_.File(name); }

  // Declared before sim_, so it is built first (SetUp hands its path to the simulator) and
  // destroyed last.
  TempDir dir_;  // outlives the simulator, which tidies its INI entry on exit
  std::unique_ptr<SimProcess> sim_;
};

// Needs no instrument and no simulator. Plain text goes to stdout with an empty stderr; with
// --json the same version comes back as the "version" field of an ok object.
TEST(CliVersion, VersionIsExitZeroWithTheProgramVersion) {
  TempDir dir;
  const CliResult text = RunCli(dir.Path(), {"--version"});
  EXPECT_EQ(text.code, 0) << Show(text);
  EXPECT_TRUE(text.out.startsWith("setup720-cli 1.4,001-t2q")) << Show(text);
  EXPECT_TRUE(text.err.isEmpty()) << Show(text);
  const CliResult json = RunCli(dir.Path(), {"--json", "--version"});
  EXPECT_EQ(json.code, 0) << Show(json);
  EXPECT_EQ(json.Json()["ok"], true) << Show(json);
  EXPECT_EQ(json.Json()["version"], "1.4,001-t2q") << Show(json);
}

// A dump written from the instrument and compared unchanged exits 0. After one byte is changed and
// written, the compare against the first dump exits 1. A third read must then equal the changed
// bytes exactly.
TEST_F(CliE2E, IdentAndEepromReadCompareWriteRoundTrip) {
  const CliResult ident = Run({"ident"});
  ASSERT_EQ(ident.code, 0) << Show(ident);
  EXPECT_EQ(ident.out.trimmed(), "ORX 720 V3.21");

  const CliResult read = Run({"eeprom", "read", "a.dat"});
  ASSERT_EQ(read.code, 0) << Show(read);
  const std::vector<Text> lines = DumpFileLines(ReadFile(File("a.dat")));
  // 256 bytes of memory (the size the JSON test reports), 16 to a dump line.
  ASSERT_EQ(lines.size(), 16u);
  const std::optional<QByteArray> original = ParseDump(lines);
  ASSERT_TRUE(original);

  const CliResult same = Run({"eeprom", "compare", "a.dat"});
  EXPECT_EQ(same.code, 0) << Show(same);
  EXPECT_TRUE(same.out.contains(QString::fromUtf8("Datens\u00e4tze sind gleich"))) << Show(same);

  // One byte changed at 0x35, written, then read back through a second file.
  QByteArray changed = *original;
  // XOR with a non-zero mask always changes the byte, e.g. 0x00 becomes 0x5A and 0x5A becomes
  // 0x00. The compare below can therefore never pass by accident.
  changed[0x35] = static_cast<char>(static_cast<uint8_t>(changed[0x35]) ^ 0x5A);
  ASSERT_TRUE(WriteFile(File("b.dat"), DumpFileText(FormatDump(changed))));
  const CliResult write = Run({"eeprom", "write", "b.dat"});
  ASSERT_EQ(write.code, 0) << Show(write);

  const CliResult differs = Run({"eeprom", "compare", "a.dat"});
  EXPECT_EQ(differs.code, 1) << Show(differs);
  // The compare names the differing address as four hex digits after '$'.
  EXPECT_TRUE(differs.out.contains("Adresse $0035")) << Show(differs);
  ASSERT_EQ(Run({"eeprom", "read", "c.dat"}).code, 0);
  EXPECT_EQ(ParseDump(DumpFileLines(ReadFile(File("c.dat")))), changed);
}

// A dump with one bad hex pair must be rejected with exit 3, and the instrument memory must stay
// byte for byte as it was.
TEST_F(CliE2E, MalformedDumpIsRefusedBeforeAnythingIsWritten) {
  ASSERT_EQ(Run({"eeprom", "read", "a.dat"}).code, 0);
  const QByteArray good = ReadFile(File("a.dat"));
  // A typo in a byte pair of line 0x20: once read leniently it became 0x00.
  QByteArray bad = good;
  // The line for address 0x20 starts with "0020 ", so line + 5 skips the four address digits and
  // the space. The replace then overwrites the first byte pair, e.g. "0020 xx" becomes "0020 G1".
  const qsizetype line = bad.indexOf("0020 ");
  ASSERT_GE(line, 0);
  bad.replace(line + 5, 2, "G1");
  ASSERT_TRUE(WriteFile(File("bad.dat"), bad));

  const CliResult write = Run({"eeprom", "write", "bad.dat"});
  EXPECT_EQ(write.code, 3) << Show(write);
  // The message quotes the line's address and the offending pair as they stand in the file.
  EXPECT_TRUE(write.err.contains("Fehler in Daten Syntax ($0020: G1)")) << Show(write);
  ASSERT_EQ(Run({"eeprom", "read", "after.dat"}).code, 0);
  // The new read equals the first one, which shows the write stopped before sending anything.
  EXPECT_EQ(ReadFile(File("after.dat")), good);
}

TEST_F(CliE2E, PrinterTextsWriteAndReadBackWithTheUserDataImage) {
  // Four CRLF lines, one of them empty and one longer than 24 characters, with two Windows-1252
  // bytes.
  ASSERT_TRUE(WriteFile(File("in.txt"),
            "Kopf eins\r\nKopfzeile zwei ist zu lang f\xFCr den Drucker\r\n\r\nFu\xDFzeile\r\n"));
  const CliResult write = Run({"printer", "write", "in.txt"});
  ASSERT_EQ(write.code, 0) << Show(write);

  // The read-back file has six lines: the long one is cut after 24 characters and the two missing
  // lines come back empty.
  const CliResult read = Run({"printer", "read", "out.txt"});
  ASSERT_EQ(read.code, 0) << Show(read);
  // 24 characters a line; the file keeps the Windows-1252 bytes.
  EXPECT_EQ(ReadFile(File("out.txt")),
            QByteArray("Kopf eins\r\nKopfzeile zwei ist zu la\r\n\r\nFu\xDFzeile\r\n\r\n\r\n"));
  // The read saved the text memory as the user data image for the next upload.
  const QByteArray image = ReadFile(File(kDefaultUserFileName));
  ASSERT_EQ(image.size(), 256);
  // The first 25 bytes of the image are line one padded with spaces to 24 characters, followed by
  // a zero byte.
  EXPECT_EQ(image.left(25), QByteArray("Kopf eins").leftJustified(24, ' ') + '\0');
}

TEST_F(CliE2E, OptionsWriteFromATypeListThenShowAndLanguageSetAndShow) {
  // The type list has two entries; --type 2 picks the second, whose option string "1111" sets four
  // bits.
  ASSERT_TRUE(WriteFile(File("Typlist.txt"), TypeLine("ORX 720 Basis", "1100000000000000000000000000001", 3, 4) +
                                     "\r\n" + TypeLine("ORX 720 Plus", "1111", 2, 2) + "\r\n"));
  const CliResult write =
      Run({"options", "write", "--type-list", "Typlist.txt", "--type", "2", "--serial", "krtc-0815"});
  ASSERT_EQ(write.code, 0) << Show(write);

  const CliResult show = Run({"options", "show"});
  ASSERT_EQ(show.code, 0) << Show(show);
  // The serial number given in lower case is shown upper-cased, followed by a number in
  // parentheses.
  EXPECT_TRUE(show.out.contains("Seriennummer: KRTC-0815 (2003030815)")) << Show(show);
  EXPECT_TRUE(show.out.contains(QString::fromUtf8("Ger\u00e4tetyp: 02"))) << Show(show);
  // Type 2's option string "1111": bits 0 to 3.
  EXPECT_TRUE(show.out.contains("   3 [x] ")) << Show(show);
  EXPECT_TRUE(show.out.contains("   4 [ ] Drucksensor")) << Show(show);
  EXPECT_TRUE(show.out.contains("Display 3:\n   1 02 ")) << Show(show);

  const CliResult set = Run({"language", "set", "2"});
  ASSERT_EQ(set.code, 0) << Show(set);
  const CliResult languages = Run({"language", "show"});
  ASSERT_EQ(languages.code, 0) << Show(languages);
  // The language in use is marked with '*' before its number.
  EXPECT_TRUE(languages.out.contains("* 2\tItaliano")) << Show(languages);
  EXPECT_EQ(Run({"language", "set", "9"}).code, 2);  // the instrument has four
}

TEST_F(CliE2E, UploadOfATinyImageEndsWithFertigAndTheInstrumentAnswersAgain) {
  QDir().mkpath(File("fw"));
  // Sixteen bytes 0 to 15 in one data record at 0x4000, followed by the Intel HEX end-of-file
  // record, make the two lines the upload reports as loaded.
  QByteArray data(16, '\0');
  for (int k = 0; k < 16; ++k) data[k] = static_cast<char>(k);
  ASSERT_TRUE(WriteFile(File("fw/orx720nt.h20"), DataRecord(0x4000, data.constData()) + "\r\n:00000001FF\r\n"));
  // The data set lies next to the program image and has the same stem.
  ASSERT_TRUE(WriteFile(File("fw/orx720nt.bin"), QByteArray(48, '\x5A')));

  const CliResult upload = Run({"upload", "--hex", "fw/orx720nt.h20"});
  ASSERT_EQ(upload.code, 0) << Show(upload);
  EXPECT_TRUE(upload.out.contains("orx720nt.h20 : 2 Zeilen geladen")) << Show(upload);
  EXPECT_TRUE(upload.out.contains("\nFertig\n")) << Show(upload);
  // The printer backup went into the user data image of this program image.
  EXPECT_EQ(ReadFile(File("fw/Userorx720nt.bin")).size(), 256);
  // After the upload the instrument answers ident again.
  EXPECT_EQ(Run({"ident"}).code, 0);

  // Two regional data sets: a script must say which one.
  ASSERT_TRUE(WriteFile(File("fw/orx720nt_gb.bin"), QByteArray(48, '\x47')));
  // With two data sets present, an upload without --region is a usage error (exit 2), and so is a
  // --region that names neither file.
  EXPECT_EQ(Run({"upload", "--hex", "fw/orx720nt.h20"}).code, 2);
  EXPECT_EQ(Run({"upload", "--hex", "fw/orx720nt.h20", "--region", "other.bin"}).code, 2);
  const CliResult regional =
      Run({"--json", "upload", "--hex", "fw/orx720nt.h20", "--region", "ORX720NT_GB.BIN"});
  ASSERT_EQ(regional.code, 0) << Show(regional);
  const QJsonObject json = regional.Json();
  EXPECT_EQ(json["result"], "completed") << Show(regional);
  EXPECT_EQ(json["completed"], true);
  EXPECT_EQ(json["hex"], File("fw/orx720nt.h20"));
  const QJsonArray log = json["log"].toArray();
  EXPECT_TRUE(log.contains("orx720nt_gb.bin : 19 Zeilen geladen")) << Show(regional);
  EXPECT_TRUE(log.contains("Fertig")) << Show(regional);
  // The choice is kept in the settings store as Region=1.
  EXPECT_TRUE(ReadFile(File("Setup720.INI")).contains("Region=1"));
}

TEST(CliExitCodes, NoInstrumentUsageAndFileErrors) {
  TempDir dir;
  // COM1 points at a file that does not exist in the temporary folder, so every command that needs
  // the instrument fails.
  ASSERT_TRUE(WriteFile(dir.File("Setup720.INI"), "[PORTS]\r\nCOM1=" + dir.File("no-such-tty").toUtf8() + "\r\n"));
  struct Case {
    const char* what;
    QStringList arguments;
    int code;
  };
  // Exit 1 means no instrument, 2 a usage error and 3 a file error. The printer write names an
  // existing file, so its exit 1 comes from the missing instrument. A --log path in a missing
  // folder gives exit 3 even for ident.
  const std::vector<Case> cases = {
      {"no instrument", {"ident"}, 1},
      {"no instrument before a write", {"printer", "write", "Setup720.INI"}, 1},
      {"unknown command", {"bogus"}, 2},
      {"unknown option", {"ident", "--bogus"}, 2},
      {"missing file argument", {"eeprom", "read"}, 2},
      {"port out of range", {"--port", "0", "ident"}, 2},
      {"option of another command", {"ident", "--details"}, 2},
      {"missing dump file", {"eeprom", "write", "none.dat"}, 3},
      {"missing map file", {"mapfile", "none.map"}, 3},
      {"a log file in no folder", {"ident", "--log", "no/such/folder/x.log"}, 3},
  };
  for (const Case& c : cases) {
    const CliResult result = RunCli(dir.Path(), c.arguments);
    EXPECT_EQ(result.code, c.code) << c.what << "\n" << Show(result);
    // The same line with --json: one object on stdout, with the same exit
    // (the time-outs of the no-instrument lines are waited for once, below).
    if (c.code == 1) continue;
    const CliResult json = RunCli(dir.Path(), QStringList{"--json"} + c.arguments);
    const QJsonObject object = json.Json();
    EXPECT_EQ(json.code, c.code) << c.what << "\n" << Show(json);
    EXPECT_EQ(object["ok"], false) << c.what << "\n" << Show(json);
    EXPECT_EQ(object["exit"], c.code) << c.what << "\n" << Show(json);
    EXPECT_FALSE(object["error"].toString().isEmpty()) << c.what << "\n" << Show(json);
    // The message is on stderr too, as without --json.
    EXPECT_TRUE(json.err.contains(object["error"].toString().section(u'\n', 0, 0))) << c.what << "\n" << Show(json);
  }
  // Besides the error, the JSON names the command and the COM number it tried.
  const QJsonObject noInstrument = RunCli(dir.Path(), {"--json", "ident"}).Json();
  EXPECT_TRUE(noInstrument["error"].toString().startsWith("No Instrument found")) << noInstrument["error"].toString().toStdString();
  EXPECT_EQ(noInstrument["command"], "ident");
  EXPECT_EQ(noInstrument["port"], 1);
  // The unknown option is quoted in the message.
  EXPECT_EQ(RunCli(dir.Path(), {"--json", "--bogus"}).Json()["error"], "unknown option \"--bogus\"");
}

TEST_F(CliE2E, JsonResultsOfTheMainPaths) {
  const CliResult ports = Run({"--json", "ports"});
  ASSERT_EQ(ports.code, 0) << Show(ports);
  bool listed = false;
  for (const QJsonValue& port : ports.Json()["ports"].toArray()) {
    const QJsonObject p = port.toObject();
    // Only an entry for COM1 can set the flag. It needs the simulator's device and must not be
    // marked as USB.
    if (p["com"] == 1) listed = p["device"] == sim_->Path() && p["usb"] == false;
  }
  EXPECT_TRUE(listed) << Show(ports);

  const CliResult ident = Run({"--json", "ident"});
  ASSERT_EQ(ident.code, 0) << Show(ident);
  // The whole object is compared, so any extra or missing field fails the test.
  EXPECT_EQ(ident.Json(), (QJsonObject{{"ok", true}, {"command", "ident"}, {"exit", 0}, {"port", 1},
                                       {"device", sim_->Path()}, {"identity", "ORX 720 V3.21"}}))
      << Show(ident);

  const QJsonObject read = Run({"--json", "eeprom", "read", "a.dat"}).Json();
  EXPECT_EQ(read["ok"], true);
  EXPECT_EQ(read["action"], "read");
  EXPECT_EQ(read["file"], File("a.dat"));
  EXPECT_EQ(read["bytes"], 256);
  const std::optional<QByteArray> original = ParseDump(DumpFileLines(ReadFile(File("a.dat"))));
  ASSERT_TRUE(original);
  // The serial number in the JSON equals the one decoded from the bytes read.
  EXPECT_EQ(read["serialNumber"].toInteger(), DumpSerialNumber(*original));

  QByteArray changed = *original;
  changed[0x35] = static_cast<char>(changed[0x35] ^ 0x01);
  // Two bytes are changed by their lowest bit. The compare below must list both in ascending order
  // and report the lower one as "first".
  changed[0x80] = static_cast<char>(changed[0x80] ^ 0x01);
  ASSERT_TRUE(WriteFile(File("b.dat"), DumpFileText(FormatDump(changed))));
  // --verify stands before the command and still applies to the write, which then reports
  // "verified".
  const CliResult write = Run({"--json", "--verify", "eeprom", "write", "b.dat"});
  EXPECT_EQ(write.code, 0) << Show(write);
  EXPECT_EQ(write.Json()["verified"], true) << Show(write);

  const CliResult compare = Run({"--json", "eeprom", "compare", "a.dat"});
  const QJsonObject differs = compare.Json();
  // A difference makes the JSON result not ok with exit 1. The error names the first address, and
  // the same message also goes to stderr.
  EXPECT_EQ(compare.code, 1) << Show(compare);
  EXPECT_EQ(differs["ok"], false);
  EXPECT_EQ(differs["exit"], 1);
  EXPECT_EQ(differs["equal"], false);
  EXPECT_EQ(differs["first"], 0x35);
  EXPECT_EQ(differs["differences"], (QJsonArray{0x35, 0x80}));
  EXPECT_EQ(differs["error"], QString::fromUtf8("Datensatz Unterschied an Adresse $0035"));
  EXPECT_TRUE(compare.err.contains("Adresse $0035")) << Show(compare);

  // Shows the memory after the write above: the simulator's serial number, 31 option bits numbered
  // 0 to 30, three display groups with eight entries in the third, and 24 print entries.
  const QJsonObject options = Run({"--json", "options", "show"}).Json();
  EXPECT_EQ(options["ok"], true);
  EXPECT_EQ(options["serial"], "KRAB-0042");
  EXPECT_EQ(options["bits"].toArray().size(), 31);
  EXPECT_EQ(options["bits"].toArray()[0].toObject()["bit"], 0);
  EXPECT_EQ(options["bits"].toArray()[30].toObject()["bit"], 30);
  EXPECT_EQ(options["display"].toArray().size(), 3);
  EXPECT_EQ(options["display"].toArray()[2].toArray().size(), 8);
  EXPECT_EQ(options["print"].toArray().size(), 24);
}

TEST_F(CliE2E, LogFileProgressBarAndTheStderrLog) {
  // With --log FILE the protocol lines go to the file only; stderr carries none of them.
  const CliResult logged = Run({"eeprom", "read", "a.dat", "--log", "diag.log"});
  ASSERT_EQ(logged.code, 0) << Show(logged);
  const QString log = QString::fromUtf8(ReadFile(File("diag.log")));
  EXPECT_TRUE(log.contains("S R1050000\n")) << log.toStdString();
  EXPECT_TRUE(log.contains("S R10500F0\n")) << log.toStdString();
  EXPECT_TRUE(log.contains("\nR WARTUNG OK\n")) << log.toStdString();
  EXPECT_FALSE(logged.err.contains("Diagnose")) << "the lines go to the file only";

  // "--log -" sends the protocol lines to stderr, each with a "Diagnose:" prefix.
  const CliResult stderrLog = Run({"ident", "--log", "-"});
  ASSERT_EQ(stderrLog.code, 0) << Show(stderrLog);
  EXPECT_TRUE(stderrLog.err.contains("Diagnose: R ORX 720 V3.21")) << Show(stderrLog);

  // stderr is a pipe here: no bar unless asked for, and never with --json.
  const CliResult plain = Run({"eeprom", "read", "b.dat"});
  EXPECT_FALSE(plain.err.contains("bytes")) << Show(plain);
  const CliResult bar = Run({"eeprom", "read", "b.dat", "--progress"});
  EXPECT_TRUE(bar.err.contains("[")) << Show(bar);
  EXPECT_TRUE(bar.err.contains("/256 bytes")) << Show(bar);
  // The bar passes its midpoint, 128 of 256 bytes.
  EXPECT_TRUE(bar.err.contains("  50 %  ")) << Show(bar);
  const CliResult json = Run({"eeprom", "read", "b.dat", "--progress", "--json"});
  // --json suppresses the bar even when --progress asks for it.
  EXPECT_FALSE(json.err.contains("bytes")) << Show(json);
  EXPECT_EQ(json.Json()["ok"], true) << Show(json);
}

// The simulator never answers. The write must fail with exit 1, while the log file requested still
// gets the time-out, and the simulator must see the connection check but no write.
TEST(CliSilentInstrument, FailsWithTheMessageAndKeepsTheLogOfTheTry) {
  TempDir dir;
  SimProcess sim({"--register", "1", "--home", dir.Path(), "--silent"});
  ASSERT_TRUE(sim.Path().startsWith("/dev/pts/")) << "no PTY line from " SETUP720_SIM_PATH;
  ASSERT_TRUE(WriteFile(dir.File("good.dat"), DumpFileText(FormatDump(QByteArray(256, '\x11')))));

  const CliResult write = RunCli(dir.Path(), {"--json", "eeprom", "write", "good.dat", "--log", "try.log"});
  EXPECT_EQ(write.code, 1) << Show(write);
  const QJsonObject object = write.Json();
  EXPECT_EQ(object["ok"], false);
  EXPECT_TRUE(object["error"].toString().startsWith("No Instrument found")) << Show(write);
  EXPECT_TRUE(write.err.contains("No Instrument found")) << Show(write);
  // The JSON gives the log file's full path inside the temporary folder.
  EXPECT_EQ(object["logFile"], dir.File("try.log"));
  EXPECT_TRUE(ReadFile(dir.File("try.log")).contains("Timeout")) << "written although the command failed";
  // The instrument heard the connection check, never a write.
  EXPECT_TRUE(sim.LogShows("< WARTUNG738", 2000)) << sim.Log().toStdString();
  // The shorter wait of 300 ms is enough here, since the failed run has already ended.
  EXPECT_FALSE(sim.LogShows("< W105", 300)) << sim.Log().toStdString();
}

// Each command appears in the program help. "help" and "--help" print the same text, and a
// command's help is the same whichever way it is asked for, in JSON too. An unknown command and an
// empty command line both exit 2.
TEST(CliHelp, ProgramAndCommandHelp) {
  TempDir dir;
  const CliResult program = RunCli(dir.Path(), {"--help"});
  ASSERT_EQ(program.code, 0) << Show(program);
  for (const char* command : {"ports", "find", "test", "ident", "eeprom", "printer", "options", "lists",
                              "language", "alv", "fuel", "upload", "mapfile", "help"})
    EXPECT_TRUE(program.out.contains(QStringLiteral("\n  %1 ").arg(command))) << command << "\n" << Show(program);
  EXPECT_EQ(RunCli(dir.Path(), {"help"}).out, program.out);

  const CliResult eeprom = RunCli(dir.Path(), {"eeprom", "--help"});
  ASSERT_EQ(eeprom.code, 0) << Show(eeprom);
  EXPECT_TRUE(eeprom.out.startsWith("Usage:\n  setup720-cli eeprom read FILE.dat\n")) << Show(eeprom);
  EXPECT_TRUE(eeprom.out.contains("setup720-cli eeprom write FILE.dat [--verify]")) << Show(eeprom);
  EXPECT_EQ(RunCli(dir.Path(), {"help", "eeprom"}).out, eeprom.out);
  // --help after a complete command line prints that command's help instead of running it.
  EXPECT_EQ(RunCli(dir.Path(), {"eeprom", "write", "x.dat", "--help"}).out, eeprom.out);
  EXPECT_EQ(RunCli(dir.Path(), {"--json", "help", "eeprom"}).Json()["help"], eeprom.out);

  const CliResult unknown = RunCli(dir.Path(), {"help", "bogus"});
  EXPECT_EQ(unknown.code, 2) << Show(unknown);
  EXPECT_TRUE(unknown.err.contains("unknown command \"bogus\"")) << Show(unknown);
  EXPECT_EQ(RunCli(dir.Path(), {}).code, 2);
}

// With English chosen for the windows, the instrument's texts of a run are
// English too (a station's tiles speak one language); the command line's
// own words and exit codes stay as they are.
TEST(CliLanguage, TheInstrumentsTextsFollowTheInterfaceLanguageTheWindowsUse) {
  TempDir dir;
  ASSERT_TRUE(QFile::copy(SETUP720_SOURCE_DIR "/lang/ENG_SETUP720.LNG", dir.File("ENG_SETUP720.LNG")));
  ASSERT_TRUE(WriteFile(dir.File("orx720nt.h20"),
                        DataRecord(0x4000, QByteArray(16, '\x22').constData()) + "\r\n:00000001FF\r\n"));
  ASSERT_TRUE(WriteFile(dir.File("orx720nt.bin"), QByteArray(48, '\x5A')));
  // The simulator is started first because it writes Setup720.INI itself; the language line is
  // appended to what it wrote, so its COM1 entry stays.
  SimProcess sim({"--quiet", "--register", "1", "--home", dir.Path(), "--boot-stop", "2", "--erase-ms", "300"});
  ASSERT_TRUE(sim.Path().startsWith("/dev/pts/"));
  const QByteArray ini = ReadFile(dir.File("Setup720.INI"));
  ASSERT_TRUE(WriteFile(dir.File("Setup720.INI"), ini + "[Main]\r\nLanguagefile=ENG_SETUP720.LNG\r\n"));

  const CliResult r = RunCli(dir.Path(), {"--json", "--port", "1", "upload", "--hex", dir.File("orx720nt.h20")});
  // The upload fails with exit 1. Its error text and log line come in English from the language
  // file, while the JSON keys stay the same.
  EXPECT_EQ(r.code, 1) << Show(r);
  EXPECT_EQ(r.Json()["error"].toString(), "Error 2") << Show(r);
  EXPECT_TRUE(r.Json()["log"].toArray().contains("orx720nt.h20 : 2 Lines loaded")) << Show(r);
}
