// The bootloader exchange and the start variants against the in-process
// instrument, in virtual time.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include "sim_rig.h"
#include "test_support.h"
#include "upload/bootloader.h"
#include "upload/region_choice.h"
#include "util/helpers.h"
#include "util/settings_store.h"

namespace {

// Keeps every logged line and counts the Clear calls, so tests can compare the whole log and tell
// whether a run reset it before starting.
class RecordingUploadLog : public UploadLog {
 public:
  std::vector<Text> lines;
  // Compared with 0 or 1 in the precondition cases to show whether a run got far enough to clear
  // the log.
  int clears = 0;
  void Clear() override {
    lines.clear();
    ++clears;
  }
  void AddLine(const Text& line) override { lines.push_back(line); }
};

// ASSERT macros in a void helper return from this function only, so a failed open or short write
// marks the test failed but the caller keeps running.
void WriteFile(const QString& path, const QByteArray& data) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
  ASSERT_EQ(file.write(data), data.size());
}

// Byte i is (i * 13 + seed) & 0xFF, so each seed gives a different payload; seed 1 starts 0x01,
// 0x0E, 0x1B.
QByteArray Pattern(int n, int seed) {
  QByteArray b(n, '\0');
  for (int i = 0; i < n; ++i) b[i] = static_cast<char>((i * 13 + seed) & 0xFF);
  return b;
}

// The binary form the bootloader received, rebuilt from its decoded record.
QByteArray Binary(const SimRecord& r) {
  // Fields go in record order: colon, count, address high byte then low byte, type, data,
  // checksum. The result compares directly with what RecordBinary makes from a text line.
  QByteArray b(1, ':');
  b.append(static_cast<char>(r.count));
  b.append(static_cast<char>(r.address >> 8));
  b.append(static_cast<char>(r.address & 0xFF));
  b.append(static_cast<char>(r.type));
  b.append(r.data);
  b.append(static_cast<char>(r.checksum));
  return b;
}

// One binary per record the simulated instrument decoded, in the order they arrived.
std::vector<QByteArray> Received(const SimInstrument& instrument) {
  std::vector<QByteArray> out;
  for (const SimRecord& r : instrument.Records()) out.push_back(Binary(r));
  return out;
}

// Lines for which HasText is false, such as the blank and all-space lines of ProgramLines, are
// skipped because they are not expected on the wire.
std::vector<QByteArray> BinariesOf(const UploadList& lines) {
  std::vector<QByteArray> out;
  for (const Text& line : lines)
    if (HasText(line)) out.push_back(RecordBinary(line));
  return out;
}

// True if the instrument received command at any point in the run.
bool Sent(const SimInstrument& instrument, const Text& command) {
  const auto& c = instrument.Commands();
  return std::find(c.begin(), c.end(), command) != c.end();
}

// The program image: two records, a blank line, a line of blanks, the end record.
UploadList ProgramLines() {
  // Seeds 1 and 2 make the two payloads differ. The second record starts 16 bytes after the first,
  // at 0x1010.
  const QByteArray a = Pattern(16, 1), b = Pattern(16, 2);
  return {DataRecord(0x1000, a.constData()), "", DataRecord(0x1010, b.constData()), "   ",
          kEndRecord};
}

// A SimRig with the firmware files of one release in a temporary folder.
struct Bench {
  // Members are initialised in declaration order (dir, rig, store, log, sequence, installed). So
  // log exists when sequence takes its address, and dir's folder exists before the body uses it.
  explicit Bench(SimOptions options = {}) : rig(std::move(options)), sequence(&log) {
    TGlb& g = *rig.glb;
    // The trailing slash lets file names be appended directly.
    g.ProgramDir = dir.Path() + "/";
    g.DataDir = dir.Path() + "/Daten/";
    QDir().mkpath(g.DataDir);
    QDir().mkpath(dir.Path() + "/fw");
    store = std::make_unique<SettingsStore>(dir.File("registry.ini"));
    g.Registry = store.get();
    // SetImage fills HexFilePath and BinFilePath, which the two writes below need, so it must come
    // first.
    SetImage("orx720nt.h20");
    Text hex;
    // The five lines, blank ones included, are joined with CRLF. This gives the "5 Zeilen geladen"
    // count the tests expect.
    for (const Text& line : ProgramLines()) hex += line + "\r\n";
    WriteFile(g.HexFilePath, hex);
    // A 20-byte zero data set. The auto test expects it as a full 16-byte record plus a second
    // record whose 4 remaining bytes are followed by 12 bytes of 0xFF.
    WriteFile(g.BinFilePath, QByteArray(20, '\0'));
    // Stands in for the printer text backup. It counts calls and reports success, so tests can see
    // whether a run reached the backup.
    ReadPrinterTextsHook = [this] {
      ++printerReads;
      return true;
    };
    // Box and modal records are shared by all Bench instances, so leftovers from earlier tests are
    // dropped here.
    Boxes::Clear();
    Modals::Clear();
  }
  ~Bench() {
    // The hook captures this Bench, so it is reset before the Bench goes away.
    ReadPrinterTextsHook = {};
  }
  void SetImage(const QString& name) {
    TGlb& g = *rig.glb;
    g.HexFileDir = dir.Path() + "/fw/";
    g.HexFileName = name;
    g.HexFilePath = g.HexFileDir + name;
    // BinFilePath and UserBinPath are derived from the folder and name. Changing the image through
    // this method keeps all three paths consistent.
    const CompanionPaths p = CompanionPathsFor(g.HexFileDir, name);
    g.BinFilePath = p.BinFilePath;
    g.UserBinPath = p.UserBinPath;
  }
  TGlb& g() { return *rig.glb; }

  // Declared first, so the temporary folder is created before the other members use it and
  // destroyed after them.
  TempDir dir;
  SimRig rig;
  std::unique_ptr<SettingsStore> store;
  RecordingUploadLog log;
  TUploadSequence sequence;
  int printerReads = 0;
  // Constructed last from rig, so it is set up after every other member and torn down before any
  // of them.
  ScopedGlb installed{rig};
};

// portClosed false: the port stays as the connection check left it.
void ExpectClosedAfter(Bench& b, bool portClosed = true) {
  if (portClosed) {
    EXPECT_FALSE(b.g().Serial.IsOpen);
    EXPECT_FALSE(b.g().Serial.HandleOpen());
  }
  EXPECT_EQ(b.g().ChannelMode(), PortHolder::Nobody);
  EXPECT_FALSE(b.g().TransferBusy());
  EXPECT_FALSE(UploadRunning());
}

}  // namespace

TEST(Bootloader, AutoUploadSendsTheMergedListAndEndsClosed) {
  Bench b;
  ASSERT_TRUE(b.sequence.RunAuto());

  // Program lines but the last, the two data set records, the end record.
  UploadList expected = ProgramLines();
  // The program's own end record is dropped. The data set records follow, and a single end record
  // closes the list.
  expected.removeLast();
  const QByteArray zeros(16, '\0');
  // The 20-byte data set gives a zero record at 0x0000 and one at 0x0010 with 4 zero bytes then 12
  // bytes of 0xFF.
  QByteArray tail(16, '\xFF');
  tail.replace(0, 4, QByteArray(4, '\0'));
  expected << DataRecord(0x0000, zeros.constData()) << DataRecord(0x0010, tail.constData())
           << kEndRecord;
  EXPECT_EQ(b.sequence.Lines, expected);
  // The byte-level comparison also checks field encoding and checksums, not just the text lines.
  EXPECT_EQ(Received(b.rig.instrument), BinariesOf(expected));
  EXPECT_TRUE(b.rig.instrument.UploadComplete());
  for (const SimRecord& r : b.rig.instrument.Records()) EXPECT_TRUE(r.checksumOk);

  // Six fixed lines, then the elapsed time, then the key prompt.
  ASSERT_EQ(b.log.lines.size(), 8u);
  const std::vector<Text> head(b.log.lines.begin(), b.log.lines.begin() + 6);
  EXPECT_EQ(head, (std::vector<Text>{"orx720nt.h20 : 5 Zeilen geladen",
                                     "orx720nt.bin : 2 Zeilen geladen", "Initialisierung OK",
                                     "Speicher gel\xF6scht", "7 Zeilen gesendet", "Fertig"}));
  // The elapsed time is shown as hours:minutes:seconds. In virtual time the whole run stays under
  // ten seconds.
  EXPECT_TRUE(QRegularExpression("^00:00:0\\d$").match(ToQt(b.log.lines[6])).hasMatch())
      << b.log.lines[6].toStdString();
  EXPECT_EQ(b.log.lines[7], kPressKeyLine);

  // The printer backup ran exactly once.
  EXPECT_EQ(b.printerReads, 1);
  EXPECT_TRUE(Sent(b.rig.instrument, "W901"));
  EXPECT_TRUE(Boxes::Shown().empty());
  EXPECT_TRUE(Modals::Shown().empty());  // one candidate data set: nothing to choose
  ExpectClosedAfter(b);
  // Left at the bootloader's rate; the next opening starts at 9600 again.
  EXPECT_EQ(b.rig.backend->LastSettings().baudRate, kBootBaud);
  EXPECT_EQ(b.rig.progress.maximum, 7);
  // Progress goes to 1, then 0, then the count of lines sent: 7, which includes the blank and
  // all-space lines.
  EXPECT_EQ(b.rig.progress.steps, (std::vector<int32_t>{1, 0, 7}));
  EXPECT_GE(b.rig.progress.closes, 1);
  EXPECT_TRUE(QFile::exists(b.g().DataDir + "check.h20"));
}

TEST(Bootloader, ProgressEveryTenLinesAndTheBaudSwitchAfterTheAck) {
  SimOptions o;
  o.startInBootloader = true;
  Bench b(o);
  UploadList lines;
  // 25 data records 16 bytes apart, plus the end record below, make 26 lines.
  for (int i = 0; i < 25; ++i) {
    const QByteArray data = Pattern(16, i);
    lines << DataRecord(i * 16, data.constData());
  }
  lines << kEndRecord;
  // The port is opened at 9600 first, so the exchange starts at that rate.
  b.g().OpenPort(9600, false);
  EXPECT_TRUE(UploadHexLines(lines, &b.log));
  // Progress steps every ten lines sent and ends at the total: 10, 20, then 26 for 26 lines.
  EXPECT_EQ(b.rig.progress.steps, (std::vector<int32_t>{1, 0, 10, 20, 26}));
  EXPECT_EQ(b.rig.instrument.MisBaudBytes(), 0);
  // 9600 for "Z" and ACK, then 57600 for "0" and the records.
  const QByteArray written = b.rig.backend->Written();
  ASSERT_GE(written.size(), 3);
  EXPECT_EQ(written.left(3), QByteArray("Z\x06" "0"));
  const auto& applied = b.rig.backend->AppliedSettings();
  ASSERT_FALSE(applied.empty());
  // The last setting applied is the boot rate; it is not reset when the port closes.
  EXPECT_EQ(applied.back().baudRate, kBootBaud);
  ExpectClosedAfter(b);
}

TEST(Bootloader, EveryStepTheBootloaderStopsAtHasItsMessageAndTime) {
  struct Case {
    int32_t stopStep;
    int32_t eraseMs;
    std::vector<Text> log;
    int64_t minMs, maxMs;  // the exchange's duration
  };
  const Text init = "Initialisierung OK", erased = "Speicher gel\xF6scht", sent = "3 Zeilen gesendet";
  // Each case stops the simulated bootloader at one step (0 never stops it) and gives the expected
  // log and the window for the virtual time used. A stop at step 1, for example, must take 4.9 to
  // 5.2 s.
  const std::vector<Case> cases = {
      {1, 1500, {"Fehler 1"}, 4900, 5200},
      {2, 1500, {"Fehler 2"}, 900, 1200},
      {3, 1500, {"Fehler 3"}, 900, 1200},
      {4, 1500, {init, "Fehler 3b"}, 9900, 10200},
      {5, 1500, {init, erased, sent, "Fehler 4"}, 2400, 2800},
      {6, 1500, {init, erased, sent, "Fehler 5"}, 2400, 2800},
      {0, 9000, {init, erased, sent, "Fertig"}, 9000, 9300},  // erasing within the 10 s
      {0, 10500, {init, "Fehler 3b"}, 9900, 10200},            // and beyond them
  };
  for (const Case& c : cases) {
    // The trace packs both case values into one number: step 4 with a 1500 ms erase shows as
    // 401500.
    SCOPED_TRACE(c.stopStep * 100000 + c.eraseMs);
    SimOptions o;
    o.startInBootloader = true;
    o.bootStopStep = c.stopStep;
    o.eraseMs = c.eraseMs;
    Bench b(o);
    b.g().OpenPort(9600, false);
    // Three lines, a blank one included, match the "3 Zeilen gesendet" line of the cases that get
    // that far.
    const UploadList lines = {":00000001FF", "", ":00000001FF"};
    const int64_t start = b.rig.pump.NowMs();
    // Success is expected only where the last log line is "Fertig".
    EXPECT_EQ(UploadHexLines(lines, &b.log), c.log.back() == "Fertig");
    const int64_t took = b.rig.pump.NowMs() - start;
    EXPECT_EQ(b.log.lines, c.log);
    EXPECT_GE(took, c.minMs);
    EXPECT_LE(took, c.maxMs);
    // The progress display closes exactly once per exchange, whether it succeeded or failed.
    EXPECT_EQ(b.rig.progress.closes, 1);
    ExpectClosedAfter(b);
  }
}

TEST(Bootloader, AnyTwoVerdictBytesAreFertig) {
  SimOptions o;
  o.startInBootloader = true;
  Bench b(o);
  // The bootloader's verdicts say "bad checksum" and more: values are not judged.
  auto deliver = b.rig.instrument.output;
  // Every two-byte output of the instrument is replaced by a fixed pair. All other output passes
  // through the saved deliver function unchanged.
  b.rig.instrument.output = [deliver](const QByteArray& bytes) {
    deliver(bytes.size() == 2 ? QByteArray("\xEE\x13") : bytes);
  };
  b.g().OpenPort(9600, false);
  // The first record's checksum byte does not match its data, so the instrument flags it. The
  // upload still reports success.
  const UploadList lines = {":10000000FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF01", ":00000001FF"};
  EXPECT_TRUE(UploadHexLines(lines, &b.log));
  EXPECT_EQ(b.log.lines.back(), "Fertig");
  ASSERT_EQ(b.rig.instrument.Records().size(), 2u);
  EXPECT_FALSE(b.rig.instrument.Records()[0].checksumOk);
}

// A USB bridge that stays at 9600 whatever it is asked.
class PinnedBaud : public SerialBackend {
 public:
  // Forwards every call to the simulated backend unchanged, except Apply.
  explicit PinnedBaud(std::unique_ptr<SimSerialBackend> inner) : inner_(std::move(inner)) {}
  SimSerialBackend* Inner() { return inner_.get(); }
  bool Open(int32_t port) override { return inner_->Open(port); }
  bool IsHandleOpen() const override { return inner_->IsHandleOpen(); }
  // Every requested setting passes through, with baudRate forced to 9600.
  bool Apply(const LineSettings& settings) override {
    LineSettings s = settings;
    s.baudRate = 9600;
    return inner_->Apply(s);
  }
  void Close() override { inner_->Close(); }
  int32_t Write(const char* data, int32_t count) override { return inner_->Write(data, count); }
  int32_t Read(char* data, int32_t count) override { return inner_->Read(data, count); }
  int32_t InQueue() override { return inner_->InQueue(); }
  int32_t OutQueue() override { return inner_->OutQueue(); }
  void SetQueueSizes(int32_t in, int32_t out) override { inner_->SetQueueSizes(in, out); }
  bool CanOpen(int32_t port) override { return inner_->CanOpen(port); }
  bool HasDefaultConfig(int32_t port) override { return inner_->HasDefaultConfig(port); }
  QString DeviceName(int32_t port) const override { return inner_->DeviceName(port); }

 private:
  std::unique_ptr<SimSerialBackend> inner_;
};

TEST(Bootloader, AHostThatDoesNotSwitchToTheBootRateGetsFehler3) {
  VirtualPump pump;
  SimOptions o;
  o.startInBootloader = true;
  SimInstrument instrument(o);
  instrument.SetClock(pump.Clock());
  // TGlb gets the wrapper, so every setting the upload applies goes through the pinned rate. The
  // pump is attached to the inner backend.
  auto pinned = std::make_unique<PinnedBaud>(std::make_unique<SimSerialBackend>(instrument, pump.Clock()));
  SimSerialBackend* inner = pinned->Inner();
  pump.Attach(inner);
  {
    // TGlb takes ownership of the wrapper and, through it, of the inner backend.
    TGlb glb(&pump, std::move(pinned));
    ScopedGlb installed(glb);
    RecordingUploadLog log;
    glb.OpenPort(9600, false);
    EXPECT_FALSE(UploadHexLines({":00000001FF"}, &log));
    EXPECT_EQ(log.lines, std::vector<Text>{"Fehler 3"});
    EXPECT_GT(instrument.MisBaudBytes(), 0);  // the "0" came at the wrong rate
    EXPECT_FALSE(glb.Serial.IsOpen);
    EXPECT_EQ(glb.ChannelMode(), PortHolder::Nobody);
  }
  pump.Detach(inner);
}

TEST(Bootloader, EmergencyWithoutABootloaderFailsAfterFiveSecondsAndAsksForTheKey) {
  Bench b;  // the instrument runs its program: nobody answers "Z"
  const int64_t start = b.rig.pump.NowMs();
  ASSERT_TRUE(b.sequence.RunEmergency());
  // At least 5 s of virtual time must pass before the run gives up on an answer to "Z".
  EXPECT_GE(b.rig.pump.NowMs() - start, 5000);
  EXPECT_EQ(b.log.lines, (std::vector<Text>{"orx720nt.h20 : 5 Zeilen geladen",
                                            "orx720nt.bin : 2 Zeilen geladen", "Fehler 1",
                                            kPressKeyLine}));
  EXPECT_EQ(b.printerReads, 0);  // no backup, no connection check, no "W901"
  EXPECT_FALSE(Sent(b.rig.instrument, "W901"));
  EXPECT_FALSE(Sent(b.rig.instrument, "WARTUNG738"));
  ExpectClosedAfter(b);
}

TEST(Bootloader, EmergencyUploadsIntoAWaitingBootloader) {
  SimOptions o;
  o.startInBootloader = true;
  Bench b(o);
  ASSERT_TRUE(b.sequence.RunEmergency());
  EXPECT_EQ(b.log.lines.back(), kPressKeyLine);
  EXPECT_EQ(b.log.lines[b.log.lines.size() - 2], "Fertig");
  // The sequence's merged list must arrive as sent, each non-blank line in order.
  EXPECT_EQ(Received(b.rig.instrument), BinariesOf(b.sequence.Lines));
  EXPECT_FALSE(b.g().EmergencyMode);  // only the standard emergency variant sets it
}

TEST(Bootloader, StandardVariantsSendTheEstdDataSet) {
  struct Case {
    const char* name;
    // The member function that starts the variant, called through .* below.
    bool (TUploadSequence::*run)();
    bool inBootloader;
    bool emergency;
  };
  const Case cases[] = {{"Standard", &TUploadSequence::RunStandard, false, false},
                        {"EmergencyStandard", &TUploadSequence::RunEmergencyStandard, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimOptions o;
    o.startInBootloader = c.inBootloader;
    Bench b(o);
    // The variant is expected to send this file from the image folder in place of the image's own
    // .bin.
    const QString estd = b.g().HexFileDir + "ORX720NT_ESTD.bin";
    const QByteArray standard = Pattern(16, 9);
    WriteFile(estd, standard);
    ASSERT_TRUE((b.sequence.*c.run)());
    EXPECT_EQ(b.log.lines[1], "ORX720NT_ESTD.bin : 1 Zeilen geladen");
    const auto& records = b.rig.instrument.Records();
    ASSERT_EQ(records.size(), 4u);  // two program records, the data set record, the end
    EXPECT_EQ(records[2].address, 0);
    EXPECT_EQ(records[2].data, standard);
    EXPECT_TRUE(b.rig.instrument.UploadComplete());
    EXPECT_EQ(b.g().BinFilePath, estd);  // until the image is applied again
    EXPECT_EQ(b.g().EmergencyMode, c.emergency);
    EXPECT_TRUE(Modals::Shown().empty());  // no region choice
    // Only the non-emergency variant runs the printer backup.
    EXPECT_EQ(b.printerReads, c.emergency ? 0 : 1);
    ExpectClosedAfter(b);
  }
}

TEST(Bootloader, AReleaseFolderCopiedInAnyCaseUploads) {
  for (bool standard : {false, true}) {
    SCOPED_TRACE(standard ? "standard" : "auto");
    Bench b;
    // The lower-case .bin is removed, so only upper-case spellings remain and the lookup has to
    // ignore case.
    ASSERT_TRUE(QFile::remove(b.g().BinFilePath));
    WriteFile(b.g().HexFileDir + "ORX720NT.BIN", Pattern(16, 5));
    if (standard) WriteFile(b.g().HexFileDir + "orx720nt_estd.BIN", Pattern(16, 6));
    ASSERT_TRUE(standard ? b.sequence.RunStandard() : b.sequence.RunAuto());
    const auto& records = b.rig.instrument.Records();
    ASSERT_EQ(records.size(), 4u) << "two program records, the data set record, the end";
    // Seed 5 is the data set and seed 6 the standard one. The third record shows which file was
    // sent.
    EXPECT_EQ(records[2].data, Pattern(16, standard ? 6 : 5));
    EXPECT_TRUE(b.rig.instrument.UploadComplete());
    EXPECT_TRUE(Boxes::Shown().empty());
  }

  // Two standard data sets that differ only in case: which one was meant
  // cannot be told, so none is sent, and the box names both.
  Bench b;
  WriteFile(b.g().HexFileDir + "ORX720NT_ESTD.BIN", Pattern(16, 6));
  WriteFile(b.g().HexFileDir + "orx720nt_estd.bin", Pattern(16, 7));
  ASSERT_TRUE(b.sequence.RunStandard());
  EXPECT_TRUE(b.rig.instrument.Records().empty());
  // No "Z" was written, so the bootloader was never approached.
  EXPECT_EQ(b.rig.backend->Written().count('Z'), 0);
  EXPECT_TRUE(b.sequence.UploadError);
  ASSERT_EQ(Boxes::Shown().size(), 1u);
  const Text message = Boxes::Shown()[0].message;
  EXPECT_TRUE(message.contains(FromQt(b.g().HexFileDir + "ORX720NT_ESTD.BIN"))) << message.toStdString();
  EXPECT_TRUE(message.contains(FromQt(b.g().HexFileDir + "orx720nt_estd.bin"))) << message.toStdString();
  EXPECT_NE(std::find(b.log.lines.begin(), b.log.lines.end(), Text("Error in data!")), b.log.lines.end());
  ExpectClosedAfter(b);
}

TEST(Bootloader, FileErrorsSendNothingAndLeaveTheInstrumentAsItWas) {
  // The program image with a changed digit in its second record (line 3).
  auto damaged = [](Bench& b) {
    UploadList lines = ProgramLines();
    lines[2][12] = lines[2][12] == '0' ? '1' : '0';
    Text hex;
    for (const Text& line : lines) hex += line + "\r\n";
    WriteFile(b.g().HexFilePath, hex);
  };
  // A copy of it cut off in the middle of its second record.
  auto cutOff = [](Bench& b) {
    Text hex = ProgramLines()[0] + "\r\n\r\n" + ProgramLines()[2].left(20);
    WriteFile(b.g().HexFilePath, hex);
  };
  using Log = std::function<std::vector<Text>(TGlb&)>;
  // The expected logs are built from the run's own paths, which depend on the temporary folder.
  const Log imageMissing = [](TGlb& g) { return std::vector<Text>{"Error in data! " + FromQt(g.HexFilePath)}; };
  const Log imageDamaged = [](TGlb& g) {
    return std::vector<Text>{"Error in data! " + FromQt(g.HexFilePath) + ", Zeile 3: Pr\xFC" "fsumme falsch"};
  };
  const Log imageCut = [](TGlb& g) {
    return std::vector<Text>{"Error in data! " + FromQt(g.HexFilePath) + ", Zeile 3: kein Intel-HEX-Satz"};
  };
  // The expected log when the data set file name in the image folder is missing: the image loads,
  // then the error, a zero-line count, and the general error. The two error spellings differ in
  // case and are compared exactly.
  auto dataMissing = [](const QString& name) {
    return Log([name](TGlb& g) {
      const QString path = g.HexFileDir + name;
      return std::vector<Text>{"orx720nt.h20 : 5 Zeilen geladen", "Error in Data! " + FromQt(path),
                               FromQt(name) + " : 0 Zeilen geladen", "Error in data!"};
    });
  };
  // named and line give what the info box must mention. A line of 0 skips the line check.
  const struct Case {
    const char* name;
    bool (TUploadSequence::*run)();
    std::function<void(Bench&)> arrange;
    Log log;
    std::function<QString(TGlb&)> named;  // the file the box names
    int line;                              // and the line, for the program image
  } cases[] = {
      {"program image missing", &TUploadSequence::RunAuto,
       [](Bench& b) { QFile::remove(b.g().HexFilePath); }, imageMissing,
       [](TGlb& g) { return g.HexFilePath; }, 0},
      {"program image damaged", &TUploadSequence::RunAuto, damaged, imageDamaged,
       [](TGlb& g) { return g.HexFilePath; }, 3},
      {"program image cut off", &TUploadSequence::RunStandard, cutOff, imageCut,
       [](TGlb& g) { return g.HexFilePath; }, 3},
      {"program image damaged, emergency", &TUploadSequence::RunEmergency, damaged, imageDamaged,
       [](TGlb& g) { return g.HexFilePath; }, 3},
      {"data set missing", &TUploadSequence::RunAuto,
       [](Bench& b) { QFile::remove(b.g().BinFilePath); }, dataMissing("orx720nt.bin"),
       [](TGlb& g) { return g.BinFilePath; }, 0},
      {"standard data set missing", &TUploadSequence::RunStandard, [](Bench&) {},
       dataMissing("ORX720NT_ESTD.bin"), [](TGlb& g) { return g.HexFileDir + "ORX720NT_ESTD.bin"; }, 0},
      {"user data image unreadable", &TUploadSequence::RunAuto,
       [](Bench& b) { QDir().mkpath(b.g().UserBinPath); },
       [](TGlb& g) {
         // A folder at UserBinPath cannot be read as a file, so loading the user data image fails.
         return std::vector<Text>{"orx720nt.h20 : 5 Zeilen geladen", "Error in Data! " + FromQt(g.UserBinPath),
                                  "orx720nt.bin : 0 Zeilen geladen", "Error in data!"};
       },
       [](TGlb& g) { return g.UserBinPath; }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bench b;
    c.arrange(b);
    // Bytes written before the run are excluded, so only the run's own output is searched for "Z".
    const qsizetype before = b.rig.backend->Written().size();
    ASSERT_TRUE((b.sequence.*c.run)());
    const std::vector<Text> expected = c.log(b.g());
    ASSERT_GE(b.log.lines.size(), expected.size());
    EXPECT_EQ(std::vector<Text>(b.log.lines.begin(), b.log.lines.begin() + expected.size()), expected);
    // One extra line is allowed, for the elapsed time; the key prompt must not appear.
    EXPECT_LE(b.log.lines.size(), expected.size() + 1);  // the elapsed time, no key line
    EXPECT_TRUE(b.sequence.UploadError);
    ASSERT_EQ(Boxes::Shown().size(), 1u);
    EXPECT_EQ(Boxes::Shown()[0].kind, BoxKind::Info);
    const Text message = Boxes::Shown()[0].message;
    EXPECT_TRUE(message.endsWith("!!"));
    EXPECT_TRUE(message.contains(FromQt(c.named(b.g())))) << message.constData();
    if (c.line > 0) EXPECT_TRUE(message.contains("Zeile " + Text::number(c.line) + ": ")) << message.constData();
    // Nothing of the upload went out: no "W901", no bootloader byte, no record.
    EXPECT_FALSE(Sent(b.rig.instrument, "W901"));
    EXPECT_FALSE(b.rig.instrument.InBootloader());
    EXPECT_EQ(b.rig.backend->Written().mid(before).count('Z'), 0);
    EXPECT_TRUE(b.rig.instrument.Records().empty());
    EXPECT_FALSE(b.sequence.Completed);
    // For RunEmergency the port itself is not checked, only the holder and the busy flags.
    ExpectClosedAfter(b, c.run != &TUploadSequence::RunEmergency);
  }
}

TEST(Bootloader, ReleaseImagesAreSentAsTheyStand) {
  // 32-byte records, extended and start address records, lower-case digits,
  // LF line ends: every record goes out byte for byte as written.
  QByteArray code(32, '\0');
  for (int i = 0; i < 32; ++i) code[i] = static_cast<char>(i * 5 + 3);
  // Builds the record text with its checksum, then lowers the case of the whole line.
  auto record = [](int type, int address, const QByteArray& data) {
    Text hex = HexByte(static_cast<uint8_t>(data.size())) + HexByte(static_cast<uint8_t>(address >> 8)) +
               HexByte(static_cast<uint8_t>(address)) + HexByte(static_cast<uint8_t>(type));
    for (const char byte : data) hex += HexByte(static_cast<uint8_t>(byte));
    return Text(":" + hex + RecordChecksum(hex)).toLower();
  };
  const UploadList image = {record(4, 0, QByteArray::fromHex("0000")), record(2, 0, QByteArray::fromHex("1000")),
                            record(0, 0x0100, code), record(3, 0, QByteArray::fromHex("12345678")),
                            record(5, 0, QByteArray::fromHex("00000100")), kEndRecord};
  Bench b;
  Text hex;
  // LF line ends only, unlike the CRLF image the Bench writes.
  for (const Text& line : image) hex += line + "\n";
  WriteFile(b.g().HexFilePath, hex);
  ASSERT_TRUE(b.sequence.RunAuto());
  EXPECT_TRUE(b.sequence.Completed);
  EXPECT_FALSE(b.sequence.UploadError);
  const std::vector<QByteArray> received = Received(b.rig.instrument);
  // Everything but the end record must arrive first, byte for byte. The data set and end records
  // come after, so received is longer.
  const std::vector<QByteArray> sent = BinariesOf(image.mid(0, image.size() - 1));
  ASSERT_GT(received.size(), sent.size());
  EXPECT_EQ(std::vector<QByteArray>(received.begin(), received.begin() + sent.size()), sent);
  EXPECT_TRUE(Boxes::Shown().empty());
}

// With two region files and nobody to choose (no chooser set, as on the
// command line without --region), the upload stops as if the choice had been
// cancelled: no backup, nothing sent, the binary file unchanged.
TEST(Bootloader, SeveralRegionFilesAndNoChooserStopBeforeTheBackup) {
  Bench b;
  // A second region file beside the image's .bin makes two candidates.
  WriteFile(b.g().HexFileDir + "orx720nt_eu.bin", QByteArray(20, '\0'));
  ASSERT_EQ(RegionChoiceCandidates().size(), 2);
  const QString bin = b.g().BinFilePath;
  ASSERT_TRUE(b.sequence.RunAuto());
  EXPECT_EQ(b.printerReads, 0);
  EXPECT_FALSE(Sent(b.rig.instrument, "W901"));
  EXPECT_EQ(b.g().BinFilePath, bin);
  EXPECT_FALSE(UploadRunning());
}

TEST(Bootloader, NormalUploadsStopBeforeTheBootloaderWhenAPreconditionFails) {
  struct Case {
    const char* name;
    std::function<void(Bench&)> arrange;
    bool box;
    int clears;
  };
  const std::vector<Case> cases = {
      {"no instrument", [](Bench& b) { b.rig.instrument.Options().silent = true; }, true, 0},
      {"printer read failed",
       [](Bench& b) {
         // Sets the failure flag and returns false, as a failed printer read would.
         ReadPrinterTextsHook = [&b] {
           b.g().PrinterReadFailed = true;
           return false;
         };
       },
       false, 1},
      {"no printer backup", [](Bench&) { ReadPrinterTextsHook = {}; }, false, 1},
      {"region cancelled",
       [](Bench& b) {
         WriteFile(b.g().HexFileDir + "orx720nt_gb.bin", QByteArray(20, '\0'));
         // The next modal, the region choice, is rejected.
         Modals::OnNext([](QDialog* d) { d->reject(); });
       },
       false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bench b;
    c.arrange(b);
    // A leftover line shows whether the run cleared the log.
    b.log.lines.push_back("old line");
    ASSERT_TRUE(b.sequence.RunAuto());
    // Every case that passed the connection check cleared the log once. The no-instrument case
    // never cleared it.
    EXPECT_EQ(b.log.clears, c.clears);
    EXPECT_EQ(b.log.lines.empty(), c.clears > 0);
    EXPECT_EQ(Boxes::Shown().size(), c.box ? 1u : 0u);
    if (c.box) {
      EXPECT_EQ(Boxes::Shown()[0].message, b.g().NoInstrumentText());
    }
    EXPECT_FALSE(Sent(b.rig.instrument, "W901"));
    EXPECT_FALSE(b.rig.instrument.InBootloader());
    // With a box shown, the port is left as the connection check left it.
    ExpectClosedAfter(b, !c.box);
  }
}

TEST(Bootloader, ASecondStartWhileOneRunsIsRefused) {
  Bench b;
  std::vector<bool> second;
  // Clicks handled inside the waits: during the printer backup, during the erase.
  for (int64_t at : {0, 2500})
    b.rig.pump.At(b.rig.pump.NowMs() + at, [&] {
      second.push_back(b.sequence.RunAuto());
      second.push_back(b.sequence.RunEmergency());
      second.push_back(UploadHexLines({":00000001FF"}, &b.log));
    });
  // The backup waits 500 ms of virtual time, so the callback at 0 ms runs inside it.
  ReadPrinterTextsHook = [&] {
    b.g().Delay(500);
    return true;
  };
  ASSERT_TRUE(b.sequence.RunAuto());
  EXPECT_EQ(second, std::vector<bool>(6, false));
  EXPECT_EQ(b.rig.instrument.UploadsCompleted(), 1);
  EXPECT_EQ(std::count(b.log.lines.begin(), b.log.lines.end(), Text("Fertig")), 1);
  ExpectClosedAfter(b);
  // Another editor transferring also keeps an upload from starting.
  PortLease otherTransfer = b.g().Port.TryAcquire(PortUse::Window);
  EXPECT_FALSE(b.sequence.RunAuto());
  otherTransfer.Release();
}

TEST(Bootloader, TheElapsedTimeCountsFromBeforeThePrinterBackup) {
  Bench b;
  ReadPrinterTextsHook = [&] {
    // A 65 s backup can show as one minute and five or more seconds only if timing started before
    // the backup.
    b.g().Delay(65000);
    return true;
  };
  ASSERT_TRUE(b.sequence.RunAuto());
  ASSERT_GE(b.log.lines.size(), 2u);
  // The elapsed time is the line just before the key prompt.
  EXPECT_TRUE(QRegularExpression("^00:01:0[5-9]$").match(ToQt(b.log.lines[b.log.lines.size() - 2])).hasMatch())
      << b.log.lines[b.log.lines.size() - 2].toStdString();
}

TEST(Bootloader, ANormalUploadSavesTheSnapshotFirstAndStopsWithoutIt) {
  for (const bool ok : {true, false}) {
    Bench b;
    int calls = 0;
    // When called, checks that neither the backup nor "W901" has happened yet, then writes the
    // line the log must start with.
    SaveSnapshotHook = [&](Text* line) {
      ++calls;
      // Nothing of the upload has happened yet.
      EXPECT_EQ(b.printerReads, 0);
      EXPECT_FALSE(Sent(b.rig.instrument, "W901"));
      *line = ok ? "Sicherung: KRAB-0042.s720" : "Sicherung fehlgeschlagen: alv";
      return ok;
    };
    ASSERT_TRUE(b.sequence.RunAuto());
    SaveSnapshotHook = {};
    EXPECT_EQ(calls, 1);
    ASSERT_FALSE(b.log.lines.empty());
    EXPECT_EQ(b.log.lines.front(), ok ? "Sicherung: KRAB-0042.s720" : "Sicherung fehlgeschlagen: alv");
    EXPECT_EQ(Sent(b.rig.instrument, "W901"), ok);
    EXPECT_EQ(b.rig.instrument.UploadComplete(), ok);
    EXPECT_EQ(b.printerReads, ok ? 1 : 0);
    // After a failed snapshot, its line is the only one logged.
    if (!ok) EXPECT_EQ(b.log.lines.size(), 1u);
    ExpectClosedAfter(b, ok);
  }
  // An instrument waiting in its bootloader cannot be read: no snapshot.
  Bench b({.startInBootloader = true});
  int calls = 0;
  // The comma expression counts the call and returns true.
  SaveSnapshotHook = [&](Text*) { return ++calls, true; };
  ASSERT_TRUE(b.sequence.RunEmergency());
  SaveSnapshotHook = {};
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(b.rig.instrument.UploadComplete());
}
