// The configuration file part and the port list, test and search against the
// in-process instrument, in virtual time.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include <QDir>
#include <QFileInfo>

#include "link/configuration.h"
#include "sim_rig.h"
#include "test_support.h"
#include "util/files.h"
#include "util/inifile.h"
#include "util/settings_store.h"

namespace {

// The fixture runs in a temporary program folder with a settings store inside it. The USB cable
// lookup is replaced by one that records each query and returns usbName_.
class ConfigurationTest : public ::testing::Test {
 protected:
  // The options pass to the rig, which is the first member constructed.
  explicit ConfigurationTest(SimOptions options = {}) : rig_(std::move(options)) {}

  void SetUp() override {
    Boxes::Clear();
    // ProgramDir ends in "/" because the data folder and other paths are appended to it directly.
    g().ProgramDir = dir_.Path() + "/";
    g().DataDir = g().ProgramDir + "Daten/";
    store_ = std::make_unique<SettingsStore>(dir_.File("registry.ini"));
    g().Registry = store_.get();
    // The previous lookup is saved so TearDown can put it back for other tests.
    previousLookup_ = SetUsbCableLookup([this](const Text& vendor, const Text& product,
                                               const Text& serial) {
      asked_.push_back(vendor + "/" + product + "/" + serial);
      return usbName_;
    });
  }
  void TearDown() override {
    SetUsbCableLookup(previousLookup_);
    // The shown firmware file is global, so it is reset for the next test.
    ShowHexFile({});
    Boxes::Clear();
  }

  TGlb& g() { return *rig_.glb; }
  // A path inside the temporary program folder.
  QString Prog(const QString& name) const { return dir_.Path() + "/" + name; }
  void Touch(const QString& path) { ASSERT_TRUE(WriteWholeFile(path, "x")); }
  void MakeDataDir() { ASSERT_TRUE(QDir().mkpath(Prog("Daten"))); }
  void WriteIni(const QByteArray& text) { ASSERT_TRUE(WriteWholeFile(g().IniPath(), text)); }
  Text IniValue(const Text& key) { return IniFile(g().IniPath()).ReadString("KONFIG", key, "<none>"); }

  SimRig rig_;
  TempDir dir_;
  std::unique_ptr<SettingsStore> store_;
  UsbCableLookup previousLookup_;
  // Left empty, the lookup reports no cable.
  Text usbName_;
  std::vector<Text> asked_;
  // Declared last, installed_ is built after rig_ and destroyed before it.
  ScopedGlb installed_{rig_};
};

// ---- the configuration file ----

TEST_F(ConfigurationTest, ApplyHexFileDerivesTheBinaryFiles) {
  struct Case {
    QString path, dir, name, bin, user;
  };
  const std::vector<Case> cases = {
      {"/fw/orx720NT.h20", "/fw/", "orx720NT.h20", "/fw/orx720NT.bin", "/fw/Userorx720NT.bin"},
      // The stem ends at the first dot.
      {"/fw/a.b.hex", "/fw/", "a.b.hex", "/fw/a.bin", "/fw/Usera.bin"},
      // A name without "." has an empty stem, as the image-file code has it.
      {"/fw/noext", "/fw/", "noext", "/fw/.bin", "/fw/User.bin"},
      {"plain.h20", "", "plain.h20", "plain.bin", "Userplain.bin"},
  };
  // ApplyHexFile copies SavedPort back into ComPort, which is why ComPort goes from 9 to 5 on
  // every row.
  for (const Case& c : cases) {
    g().SavedPort = 5;
    g().ComPort = 9;
    // For "/fw/orx720NT.h20" the folder is "/fw/" and the stem is "orx720NT". That gives
    // "/fw/orx720NT.bin" and, with "User" in front, "/fw/Userorx720NT.bin".
    ApplyHexFile(c.path);
    EXPECT_EQ(g().HexFilePath, c.path);
    EXPECT_EQ(g().HexFileDir, c.dir) << c.path.toStdString();
    EXPECT_EQ(g().HexFileName, c.name);
    EXPECT_EQ(g().BinFilePath, c.bin);
    EXPECT_EQ(g().UserBinPath, c.user);
    EXPECT_EQ(g().ComPort, 5);
    EXPECT_EQ(ShownHexFile(), c.path);
  }
}

// Every KONFIG key is written, and the BinFile and UserFile values are stale, to show they are
// derived again rather than read.
TEST_F(ConfigurationTest, LoadReadsEveryKey) {
  MakeDataDir();
  WriteIni("[KONFIG]\r\nComport=4\r\nHexFile=/fw/orx720NT.h20\r\nBinFile=/x/old.bin\r\n"
           "UserFile=/x/user.bin\r\nTypliste=Meine.txt\r\nInitDir=/types/\r\n"
           "HexFileName=orx720NT.h20\r\nHexInitDir=/fw/\r\nMAPFILE=/map/a.map\r\nAutoCom=1\r\n");
  // ComPort is set to something else first, so the value 4 can only come from the file.
  g().ComPort = 1;
  LoadConfiguration();
  EXPECT_EQ(g().ComPort, 4);
  EXPECT_EQ(g().SavedPort, 4);
  EXPECT_EQ(g().HexFilePath, "/fw/orx720NT.h20");
  // ApplyHexFile derives the binary files again from the firmware file.
  EXPECT_EQ(g().BinFilePath, "/fw/orx720NT.bin");
  EXPECT_EQ(g().UserBinPath, "/fw/Userorx720NT.bin");
  EXPECT_EQ(g().UserFileName, "Meine.txt");  // written "Typliste", read "TypListe"
  EXPECT_EQ(g().UserFileDir, "/types/");
  EXPECT_EQ(g().MapFileName, "/map/a.map");
  EXPECT_TRUE(g().AutoCom);
  EXPECT_EQ(ShownHexFile(), "/fw/orx720NT.h20");
  // The data folder exists, so it stays the base.
  EXPECT_EQ(g().DataDir, Prog("Daten/"));
}

// Only KONFIG is rewritten. The comment line and the other sections must survive the save.
TEST_F(ConfigurationTest, SaveAndLoadRoundTripKeepsTheRestOfTheFile) {
  MakeDataDir();
  WriteIni("; comment\r\n[PORTS]\r\nCOM5=/dev/pts/3\r\n[Main]\r\nDisclaim=1\r\n");
  g().SavedPort = g().ComPort = 12;
  g().HexFilePath = "/fw/orx720NT.h20";
  g().UserFileName = "Liste.txt";
  g().MapFileName = "/m/x.map";
  g().AutoCom = true;
  ASSERT_TRUE(SaveConfiguration());
  EXPECT_EQ(IniValue("Comport"), "12");
  EXPECT_EQ(IniValue("Typliste"), "Liste.txt");
  // InitDir is written as the data folder.
  EXPECT_EQ(IniValue("InitDir"), FromQt(Prog("Daten/")));
  // HexInitDir and BinFile both come from the firmware path.
  EXPECT_EQ(IniValue("HexInitDir"), "/fw/");
  EXPECT_EQ(IniValue("BinFile"), "/fw/orx720NT.bin");
  EXPECT_EQ(IniValue("AutoCom"), "1");
  const IniFile ini(g().IniPath());
  EXPECT_EQ(ini.ReadString("PORTS", "COM5", ""), "/dev/pts/3");
  EXPECT_TRUE(ini.ReadBool("Main", "Disclaim", false));

  // Every field is cleared so the load that follows must restore each one from the file.
  g().ComPort = g().SavedPort = 1;
  g().HexFilePath.clear();
  g().UserFileName.clear();
  g().MapFileName.clear();
  g().AutoCom = false;
  LoadConfiguration();
  EXPECT_EQ(g().ComPort, 12);
  EXPECT_EQ(g().HexFilePath, "/fw/orx720NT.h20");
  EXPECT_EQ(g().UserFileName, "Liste.txt");
  // The user file folder is read back from InitDir.
  EXPECT_EQ(g().UserFileDir, Prog("Daten/"));
  EXPECT_EQ(g().MapFileName, "/m/x.map");
  EXPECT_TRUE(g().AutoCom);
}

// A folder at the ini path cannot be written as a file, so saving fails and the repair, which
// saves too, fails as well.
TEST_F(ConfigurationTest, SaveReportsAnIniItCannotWrite) {
  ASSERT_TRUE(QDir().mkpath(g().IniPath()));  // there, but no file
  g().HexFilePath = "/fw/orx720NT.h20";
  EXPECT_FALSE(SaveConfiguration());
  EXPECT_TRUE(QFileInfo(g().IniPath()).isDir());
  EXPECT_FALSE(RepairConfiguration(true));
}

// Every path in the file points to a missing folder, and there is no data folder.
TEST_F(ConfigurationTest, MissingDataFolderMakesTheProgramFolderTheBase) {
  // No "Daten": everything is rebuilt from the program folder.
  Touch(Prog("orx720NT.h20"));
  // The binary exists only in lower case; it is found anyway.
  Touch(Prog("orx720nt.bin"));
  WriteIni("[KONFIG]\r\nComport=3\r\nHexFile=/gone/orx720NT.h20\r\nHexFileName=orx720NT.h20\r\n"
           "BinFile=/gone/orx720nt.bin\r\nUserFile=/gone/u.bin\r\nInitDir=/gone/\r\n");
  g().ComPort = 3;
  LoadConfiguration();
  // Prog("") is the program folder with a trailing slash.
  const QString base = Prog("");
  EXPECT_EQ(g().DataDir, base);
  EXPECT_EQ(g().SavedPort, 3);
  EXPECT_EQ(g().HexFileName, "orx720NT.h20");
  EXPECT_EQ(g().HexFilePath, base + "orx720NT.h20");
  EXPECT_EQ(g().BinFilePath, base + "orx720nt.bin");
  // The user binary gets the lower-case default name even though no such file exists.
  EXPECT_EQ(g().UserBinPath, base + "userorx720nt.bin");
  EXPECT_EQ(g().HexFileDir, base);
  EXPECT_EQ(g().UserFileDir, base);
  // The field names the repaired file, so OK keeps it.
  EXPECT_EQ(ShownHexFile(), base + "orx720NT.h20");
  // The repaired paths are written back to the file.
  EXPECT_EQ(IniValue("HexFile"), FromQt(base + "orx720NT.h20"));
  EXPECT_EQ(IniValue("BinFile"), FromQt(base + "orx720nt.bin"));
  EXPECT_EQ(IniValue("UserFile"), FromQt(base + "userorx720nt.bin"));
  EXPECT_EQ(IniValue("InitDir"), FromQt(base));
  EXPECT_EQ(IniValue("HexInitDir"), FromQt(base));
  EXPECT_EQ(IniValue("Comport"), "3");
}

// The firmware and binary named in the file exist, so they are kept. The user binary and the
// firmware folder fall back to the data folder.
TEST_F(ConfigurationTest, RepairKeepsFilesThatExist) {
  MakeDataDir();
  const QString hex = Prog("elsewhere/fw1.h20");
  ASSERT_TRUE(QDir().mkpath(Prog("elsewhere")));
  Touch(hex);
  Touch(Prog("elsewhere/b.bin"));
  Touch(Prog("Daten/fw1.h20"));
  WriteIni(Text("[KONFIG]\r\nComport=2\r\nHexFileName=fw1.h20\r\nHexFile=") + FromQt(hex) +
           "\r\nBinFile=" + FromQt(Prog("elsewhere/b.bin")) + "\r\n");
  g().ComPort = 0;
  // This user list name must reach the file under "Typliste".
  g().UserFileName = "Typlist.txt";
  ASSERT_TRUE(RepairConfiguration(true));
  EXPECT_EQ(g().HexFileName, "fw1.h20");
  EXPECT_EQ(g().HexFilePath, hex);
  EXPECT_EQ(g().BinFilePath, Prog("elsewhere/b.bin"));
  EXPECT_EQ(g().UserBinPath, Prog("Daten/userorx720nt.bin"));
  EXPECT_EQ(g().HexFileDir, Prog("Daten/"));
  // SavedPort comes from the file's Comport=2 and not from the ComPort of 0 set above.
  EXPECT_EQ(g().SavedPort, 2);
  EXPECT_EQ(IniValue("Comport"), "1");  // a ComPort of 0 is written as 1
  EXPECT_EQ(IniValue("Typliste"), "Typlist.txt");
}

// With no ini file, loading creates one with every path and a Comport of 1.
TEST_F(ConfigurationTest, NoIniFileGivesACompleteConfiguration) {
  MakeDataDir();
  Touch(Prog("Daten/ORX720NT.H20"));
  LoadConfiguration();
  const QString data = Prog("Daten/");
  // The default names are found whatever their case on disk.
  EXPECT_EQ(g().HexFilePath, data + "ORX720NT.H20");
  EXPECT_EQ(IniValue("HexFile"), FromQt(data + "ORX720NT.H20"));
  EXPECT_EQ(IniValue("BinFile"), FromQt(data + "orx720nt.bin"));
  EXPECT_EQ(IniValue("UserFile"), FromQt(data + "userorx720nt.bin"));
  EXPECT_EQ(IniValue("InitDir"), FromQt(data));
  EXPECT_EQ(IniValue("Comport"), "1");
  EXPECT_EQ(g().ComPort, 1);
}

// A firmware entry of spaces counts as blank. The default name in the data folder replaces it,
// even though no such file is on disk.
TEST_F(ConfigurationTest, BlankFirmwareEntryIsRepairedFromTheDataFolder) {
  MakeDataDir();
  WriteIni("[KONFIG]\r\nComport=6\r\nHexFile=   \r\nHexFileName=\r\n");
  LoadConfiguration();
  EXPECT_EQ(g().HexFilePath, Prog("Daten/orx720nt.h20"));
  EXPECT_EQ(g().HexFileName, "orx720nt.h20");
  EXPECT_EQ(g().ComPort, 6);
  EXPECT_EQ(IniValue("HexFile"), FromQt(Prog("Daten/orx720nt.h20")));
}

// ---- the port list ----

TEST_F(ConfigurationTest, PortListMarksTheUsbCable) {
  // One port list scenario: ports present, ports held, the name the USB lookup returns, ComPort
  // before and after, and the expected list, label and USB port.
  struct Case {
    const char* what;
    std::set<int32_t> ports;
    std::set<int32_t> held;
    Text usb;
    int32_t comPort;
    QList<Text> entries;
    Text label;
    int32_t usbPort;
    int32_t comAfter;
  };
  // Two rows show rules worth noting. The cable on COM9, which cannot be opened, still yields
  // UsbPort 9 with no mark and a "no cable" label. The out-of-range COM150 yields UsbPort 0.
  const std::vector<Case> cases = {
      {"cable on 7", {1, 3, 7}, {}, "COM7", 1,
       {"COM1", "COM3", "COM7 ORX720 USB"}, "USB-Kabel (COM7)", 7, 1},
      {"no cable", {1, 3, 7}, {}, "", 1, {"COM1", "COM3", "COM7"}, "Kein USB-Kabel", 0, 1},
      {"cable port cannot be opened", {1, 3}, {}, "COM9", 1, {"COM1", "COM3"},
       "Kein USB-Kabel", 9, 1},
      {"cable port held elsewhere", {1, 7}, {7}, "COM7", 1, {"COM1"}, "Kein USB-Kabel", 7, 1},
      {"two digits", {2, 12}, {}, "COM12", 2, {"COM2", "COM12 ORX720 USB"},
       "USB-Kabel (COM12)", 12, 2},
      {"out of range", {1}, {}, "COM150", 1, {"COM1"}, "Kein USB-Kabel", 0, 1},
      {"garbage name", {1}, {}, "COMxy", 1, {"COM1"}, "Kein USB-Kabel", 0, 1},
      {"port 0 takes the cable", {1, 3, 7}, {}, "COM7", 0,
       {"COM1", "COM3", "COM7 ORX720 USB"}, "USB-Kabel (COM7)", 7, 7},
      {"port 0 takes the lowest", {3, 7}, {}, "", 0, {"COM3", "COM7"}, "Kein USB-Kabel", 0, 3},
      {"port 0 without ports", {}, {}, "COM7", 0, {}, "Kein USB-Kabel", 7, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rig_.backend->SetPorts(c.ports);
    // Ports 1 to 99 are reset each round, so a port held in one row is free in the next.
    for (int32_t p = 1; p <= 99; ++p) rig_.backend->SetHeld(p, c.held.count(p) > 0);
    usbName_ = c.usb;
    g().ComPort = c.comPort;
    const PortList list = FillPortList();
    EXPECT_EQ(list.entries, c.entries);
    EXPECT_EQ(list.label, c.label);
    EXPECT_EQ(list.UsbPort, c.usbPort);
    // UsbFound is true exactly when the label names a cable.
    EXPECT_EQ(list.UsbFound, c.label.startsWith("USB"));
    EXPECT_EQ(g().ComPort, c.comAfter);
    // Listing leaves no exchange running and no port open.
    EXPECT_FALSE(g().Busy());
    EXPECT_EQ(rig_.backend->OpenPortNumber(), 0);
  }
  // The lookup joins vendor, product and serial with "/", as the fixture's lambda builds the
  // string.
  EXPECT_EQ(asked_.front(), "10C4/8075/0001");
}

// A port already held by an exchange is listed without being closed or reopened.
TEST_F(ConfigurationTest, PortListLeavesARunningExchangeAlone) {
  rig_.backend->SetPorts({1, 3});
  g().OpenPort(9600, true);
  g().BeginExchange("", 0);  // another exchange runs
  const int32_t opens = rig_.backend->OpenCount();
  const PortList list = FillPortList();
  // The exchange's own port is listed as it is, without being closed.
  EXPECT_EQ(list.entries, (QList<Text>{"COM1", "COM3"}));
  EXPECT_TRUE(g().Busy());
  EXPECT_TRUE(g().Serial.IsOpen);
  EXPECT_EQ(rig_.backend->OpenCount(), opens);
  // Ends the exchange and closes the port, so nothing is left open after the test.
  g().EndExchange();
  g().ClosePort(false);
}

// Without a lookup installed, no cable port is ever reported.
TEST_F(ConfigurationTest, NoCableWithoutTheTerminalBackend) {
  SetUsbCableLookup(nullptr);
  EXPECT_TRUE(FindUsbCablePort(kUsbVendor, kUsbProduct, kUsbSerial).isEmpty());
}

// At most two digits after "COM" are read, so "COM123" gives 12; text without a number gives 0.
TEST(ConfigurationEntries, EntryPortReadsTwoDigits) {
  const std::vector<std::pair<Text, int32_t>> cases = {
      {"COM1", 1}, {"COM7 ORX720 USB", 7}, {"COM12", 12}, {"COM12 ORX720 USB", 12},
      {"COM123", 12}, {"", 0}, {"xyz", 0}};
  for (const auto& [entry, port] : cases) EXPECT_EQ(EntryPort(entry), port) << entry.constData();
}

// ---- test and search ----

struct ProbeCase {
  // One probe: instrument options, ports present, the port tested, and the expected outcome and
  // message.
  const char* what;
  SimOptions options;
  std::set<int32_t> ports;
  int32_t port;
  bool found;
  Text message;
};

// gtest names each parameter by its description when it reports.
void PrintTo(const ProbeCase& c, std::ostream* os) { *os << c.what; }

class PortTestTest : public ::testing::TestWithParam<ProbeCase> {};

// noAnswer lists requests the instrument leaves unanswered.
SimOptions Options(bool silent, bool echo, std::vector<Text> noAnswer = {}) {
  SimOptions o;
  o.silent = silent;
  o.echo = echo;
  o.noAnswer = std::move(noAnswer);
  return o;
}

TEST_P(PortTestTest, ReportsWhatAnswered) {
  const ProbeCase& c = GetParam();
  SimRig rig(c.options);
  ScopedGlb installed(rig);
  rig.backend->SetPorts(c.ports);
  // The instrument sits on port 1 only. Port 2, though present, yields no device.
  rig.backend->SetAttachedPort(1);
  // TestPort must restore ComPort after probing another port.
  rig.glb->ComPort = 4;
  const int64_t start = rig.pump.NowMs();
  const PortTestResult result = TestPort(c.port);
  EXPECT_FALSE(result.refused);
  EXPECT_EQ(result.found, c.found);
  EXPECT_EQ(result.message, c.message);
  EXPECT_EQ(rig.glb->ComPort, 4);
  EXPECT_FALSE(rig.glb->Busy());
  EXPECT_EQ(rig.backend->OpenPortNumber(), 0);
  // The timing and line settings are only checked for ports that exist; a missing port is never
  // configured.
  if (c.ports.count(c.port)) {
    // The instrument gets 200 ms after DTR before it is spoken to.
    EXPECT_GE(rig.pump.NowMs() - start, 200);
    EXPECT_TRUE(rig.backend->LastSettings().dtr);
    EXPECT_FALSE(rig.backend->LastSettings().rts);
    EXPECT_EQ(rig.backend->LastSettings().baudRate, 9600);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PortTestTest,
    ::testing::Values(
        ProbeCase{"instrument", {}, {1, 2}, 1, true, "COM1: ORX 720 V3.21"},
        ProbeCase{"echo only", Options(true, true), {1}, 1, false,
                  "COM1: Kein Ger\xE4t gefunden!"},
        ProbeCase{"silent", Options(true, false), {1}, 1, false, "COM1: Kein Ger\xE4t gefunden!"},
        ProbeCase{"no identity", Options(false, false, {"R001"}), {1}, 1, false,
                  "COM1: Kein Ger\xE4t gefunden!"},
        ProbeCase{"another port", {}, {1, 2}, 2, false, "COM2: Kein Ger\xE4t gefunden!"},
        ProbeCase{"missing port", {}, {1}, 5, false, "COM5: Kein Ger\xE4t gefunden!"},
        ProbeCase{"no entry", {}, {1}, 0, false, "COM0: Kein Ger\xE4t gefunden!"}));

// A successful test sends exactly two requests, in this order.
TEST_F(ConfigurationTest, TestSpeaksTheWakeUpAndIdentityCommands) {
  rig_.instrument.ClearCommands();
  const PortTestResult result = TestPort(1);
  ASSERT_TRUE(result.found);
  EXPECT_EQ(rig_.instrument.Commands(), (std::vector<Text>{"WARTUNG738", "R001"}));
}

// While another exchange runs, the test is refused with "Schnittstelle belegt". The search is
// refused before any progress call, and the instrument receives no request.
TEST_F(ConfigurationTest, BusyRefusesTestAndSearch) {
  g().BeginExchange("", 0);  // another exchange runs
  rig_.instrument.ClearCommands();
  const PortTestResult test = TestPort(1);
  EXPECT_TRUE(test.refused);
  EXPECT_EQ(test.message, "Schnittstelle belegt");
  int tried = 0;
  const PortSearchResult search =
      SearchPorts({"COM1"}, [&](int) { ++tried; }, [](const Text&) { return true; });
  EXPECT_TRUE(search.refused);
  EXPECT_EQ(tried, 0);
  EXPECT_TRUE(g().Busy());
  EXPECT_TRUE(rig_.instrument.Commands().empty());
}

TEST_F(ConfigurationTest, SearchAsksAndStopsAtTheAcceptedPort) {
  rig_.backend->SetPorts({1, 3, 7});
  rig_.backend->SetAttachedPort(3);
  struct Case {
    bool yes;
    int32_t chosen;
    std::vector<int> tried;
  };
  // Every port is asked at once; only the entry that answered is offered.
  for (const Case& c : {Case{true, 3, {1}}, Case{false, 0, {1}}}) {
    std::vector<int> tried;
    std::vector<Text> questions;
    const PortSearchResult result = SearchPorts(
        {"COM1", "COM3", "COM7"}, [&](int i) { tried.push_back(i); },
        [&](const Text& q) {
          questions.push_back(q);
          return c.yes;
        });
    EXPECT_FALSE(result.refused);
    EXPECT_EQ(result.chosen, c.chosen);
    EXPECT_EQ(tried, c.tried);
    EXPECT_EQ(questions, (std::vector<Text>{"COM3: ORX 720 V3.21\r\xDC" "bernehmen ?"}));
    // Both outcomes leave no exchange running and no port open.
    EXPECT_FALSE(g().Busy());
    EXPECT_EQ(rig_.backend->OpenPortNumber(), 0);
  }
}

}  // namespace
