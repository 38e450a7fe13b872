// The station window clicked as a worker uses it: simulators behind
// pseudo-terminals plugged into slots (links that appear and vanish), the
// real setup720-cli as the station process, the scanner's keys on the window.
#include <signal.h>

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QCheckBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QSet>
#include <QTest>

#include "sim_process.h"
#include "lang/language_file.h"
#include "lang/translate.h"
#include "station/station_window.h"
#include "test_support.h"
#include "upload/image_files.h"
#include "util/config_keys.h"
#include "util/inifile.h"
#include "util/settings_store.h"

namespace {

bool WaitFor(const std::function<bool()>& condition, int ms) {
  QElapsedTimer waited;
  waited.start();
  while (!condition()) {
    if (waited.elapsed() > ms) return false;
    QTest::qWait(50);
  }
  return true;
}

bool Write(const QString& path, const QByteArray& data) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// The station's folder for one test: Setup720.INI with the slots, a tiny
// program image, and the command line pointed at it.
class StationWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    oldHome_ = qgetenv("SETUP720_HOME");
    qputenv("SETUP720_HOME", dir.Path().toLocal8Bit());
    ASSERT_TRUE(QDir().mkpath(dir.File("fw")));
    QByteArray data(16, '\0');
    for (int k = 0; k < 16; ++k) data[k] = static_cast<char>(k);
    ASSERT_TRUE(Write(dir.File("fw/orx720nt.h20"), DataRecord(0x4000, data.constData()) + "\r\n:00000001FF\r\n"));
    ASSERT_TRUE(Write(dir.File("fw/orx720nt.bin"), QByteArray(48, '\x5A')));
    Boxes::Clear();
    Modals::Clear();
  }
  void TearDown() override {
    window.reset();
    Language().Reset();
    qputenv("SETUP720_HOME", oldHome_);
  }

  // Slots 1..n in [STATION], the job and the record target.
  void WriteIni(int count, const QByteArray& job = {}, const QByteArray& more = {}) {
    QByteArray ini = "[STATION]\r\n" + job;
    for (int n = 1; n <= count; ++n) ini += "Slot" + QByteArray::number(n) + "=" + SlotPath(n).toUtf8() + "\r\n";
    ASSERT_TRUE(Write(dir.File("Setup720.INI"), ini + more));
  }
  QString SlotPath(int n) const { return dir.File(QStringLiteral("by-path-usb-0:%1:1.0-port0").arg(n)); }

  // An instrument plugged into slot n: its device appears at the slot's path.
  SimProcess& Plug(int n, const QStringList& faults = {}) {
    sims[n] = std::make_unique<SimProcess>(QStringList{"--quiet", "--erase-ms", "200"} + faults);
    EXPECT_TRUE(sims[n]->Path().startsWith("/dev/pts/")) << "no PTY line from " SETUP720_SIM_PATH;
    QFile::remove(SlotPath(n));
    EXPECT_TRUE(QFile::link(sims[n]->Path(), SlotPath(n)));
    return *sims[n];
  }
  void Unplug(int n) {
    QFile::remove(SlotPath(n));
    sims[n].reset();
  }

  // The window over the real command line's station, running the upload of
  // the tiny image on every plugged instrument.
  TFormStation& Open() {
    window = std::make_unique<TFormStation>();
    window->Engine().SetCommand(SETUP720_CLI_PATH, {"--port", "slots", "--watch", "--events", "upload", "--hex",
                                                    dir.File("fw/orx720nt.h20")});
    window->resize(1280, 1024);
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    return *window;
  }

  TStationTile* Tile(int n) const { return window->Tile(n); }
  QString Result(int n) const { return Tile(n) ? Tile(n)->LabelResult->text() : QString(); }
  bool Shows(int n, const char* text) const { return Result(n) == QLatin1String(text); }
  std::string Tiles() const {
    QString text;
    for (int n = 1; n <= 8; ++n)
      if (TStationTile* tile = Tile(n))
        text += QStringLiteral("Slot%1: %2 | %3 | %4 | %5\n")
                    .arg(n)
                    .arg(tile->LabelResult->text(), tile->LabelSerial->text(), tile->LabelStep->text(),
                         tile->LabelReason->text());
    return text.toStdString();
  }

  TempDir dir;
  std::unique_ptr<TFormStation> window;
  std::map<int, std::unique_ptr<SimProcess>> sims;
  QByteArray oldHome_;
};

// The child of the station process that works for a slot.
pid_t SlotChild(qint64 station, int slot) {
  const QByteArray wanted = QByteArray("--slot\0", 7) + QByteArray::number(slot) + '\0';
  for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
    bool number = false;
    const pid_t pid = entry.toInt(&number);
    if (!number) continue;
    QFile stat("/proc/" + entry + "/stat");
    if (!stat.open(QIODevice::ReadOnly)) continue;
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 2 || fields[1].toLongLong() != station) continue;
    QFile cmdline("/proc/" + entry + "/cmdline");
    // The probes that ask whether an instrument answers carry no slot.
    if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(wanted)) return pid;
  }
  return 0;
}

}  // namespace

// Four slots: the instruments are set up by Start and plugging, one fails
// at the upload, a scanned number shows on its tile, an unplugged one frees
// its tile, a tile shows its instrument's records, Stop ends the station.
TEST_F(StationWindowTest, FourSlotsStartAndPluggingOneFailsAScanAndAnUnplug) {
  WriteIni(4, "JobUpload=1\r\nJobSerial=1\r\n",
           "[KONFIG]\r\nRecordTarget=sqlite:" + dir.File("records.db").toUtf8() + "\r\n");
  // The first instrument takes its time in the bootloader's erase.
  Plug(1, {"--erase-ms", "2500"});
  TFormStation& w = Open();
  for (int n = 1; n <= 4; ++n) {
    ASSERT_TRUE(Tile(n)) << n;
    EXPECT_EQ(Result(n), "bereit");
  }
  EXPECT_FALSE(w.BtStop->isEnabled());
  EXPECT_TRUE(w.LabelJob->text().contains("Upload")) << w.LabelJob->text().toStdString();

  Click(w.BtStart);
  EXPECT_FALSE(w.BtStart->isEnabled());
  ASSERT_TRUE(WaitFor([&] { return w.Engine().Find(1)->state == TileState::Running; }, 10000)) << Tiles();

  // The scanner types into the window: a wrong number is refused on the
  // tile, a right one goes to the job that will ask for it.
  QTest::keyClicks(&w, "KRTC-08x5");
  QTest::keyClick(&w, Qt::Key_Return);
  EXPECT_TRUE(Tile(1)->LabelStep->text().contains("abgelehnt: KRTC-08x5")) << Tiles();
  EXPECT_TRUE(w.Engine().Find(1)->scanned.isEmpty());
  QTest::keyClicks(&w, "krab-0042");
  QTest::keyClick(&w, Qt::Key_Enter);
  EXPECT_EQ(w.Engine().Find(1)->scanned, "KRAB-0042");
  EXPECT_TRUE(Tile(1)->LabelStep->text().contains("KRAB-0042")) << Tiles();
  EXPECT_FALSE(Tile(1)->LabelStep->text().contains("abgelehnt")) << Tiles();
  EXPECT_TRUE(w.LabelScan->text().contains("KRAB-0042")) << w.LabelScan->text().toStdString();

  // The others are plugged while the station runs; the third one's
  // bootloader never answers the upload's start.
  Plug(2);
  Plug(3, {"--no-answer", "W901"});
  Plug(4);
  ASSERT_TRUE(WaitFor([&] { return Shows(1, "OK") && Shows(2, "OK") && Shows(3, "FEHLER") && Shows(4, "OK"); },
                      45000))
      << Tiles();
  EXPECT_FALSE(Tile(3)->LabelReason->text().isEmpty()) << Tiles();
  EXPECT_TRUE(Tile(1)->LabelReason->text().isEmpty());
  for (int n = 1; n <= 4; ++n) {
    EXPECT_TRUE(Tile(n)->LabelSerial->text().startsWith("KR")) << Tiles();
    EXPECT_FALSE(Tile(n)->ProgressBar->isVisible());
    // Readable from two metres.
    EXPECT_GE(Tile(n)->LabelResult->font().pixelSize() * 4, Tile(n)->height()) << n;
    EXPECT_GE(Tile(n)->LabelResult->height() * 4, Tile(n)->height()) << n;
  }
  EXPECT_TRUE(Tile(1)->LabelStep->text().contains("KRAB-0042")) << "the scanned number stays on the tile";
  EXPECT_EQ(w.LabelDone->text(), "Fertig: 3");
  EXPECT_EQ(w.LabelFailed->text(), "Fehler: 1");

  // The results stay while the instruments do; unplugged, the tile greys out.
  QTest::qWait(2000);
  EXPECT_TRUE(Shows(2, "OK") && Shows(3, "FEHLER")) << Tiles();
  Unplug(2);
  ASSERT_TRUE(WaitFor([&] { return Shows(2, "bereit"); }, 10000)) << Tiles();
  EXPECT_TRUE(Tile(2)->LabelSerial->text().isEmpty());
  EXPECT_TRUE(Shows(1, "OK") && Shows(3, "FEHLER") && Shows(4, "OK")) << Tiles();
  EXPECT_EQ(w.LabelDone->text(), "Fertig: 3") << "the counters stay";

  // A click on a tile shows the instrument's records.
  int rows = -1;
  QString commands;
  Modals::OnNext([&](QDialog* dialog) {
    auto* table = dialog->findChild<QTableWidget*>("TableRecords");
    ASSERT_TRUE(table);
    rows = table->rowCount();
    for (int r = 0; r < rows; ++r) commands += table->item(r, 2)->text() + " " + table->item(r, 3)->text() + ";";
  });
  Click(Tile(4));
  EXPECT_GE(rows, 1);
  EXPECT_TRUE(commands.contains("upload ok")) << commands.toStdString();
  EXPECT_EQ(Modals::Shown(), std::vector<QString>{"FormStationHistory"});

  // Stop: nothing runs, the station process ends, Start is there again.
  Click(w.BtStop);
  ASSERT_TRUE(WaitFor([&] { return w.Engine().State() == StationEngine::Run::Stopped; }, 10000));
  EXPECT_TRUE(w.BtStart->isEnabled());
  EXPECT_FALSE(w.BtStop->isEnabled());
  EXPECT_TRUE(Shows(1, "OK")) << "the results stay after Stop";
}

// A slot's process that dies in the middle of its job fails that tile;
// the other slots finish.
TEST_F(StationWindowTest, ASlotsProcessKilledMidJobFailsItsTileAndTheOthersFinish) {
  WriteIni(3);
  Plug(1, {"--erase-ms", "3000"});
  Plug(2, {"--erase-ms", "6000"});
  Plug(3, {"--erase-ms", "3000"});
  TFormStation& w = Open();
  Click(w.BtStart);
  ASSERT_TRUE(WaitFor([&] { return w.Engine().Find(2)->state == TileState::Running; }, 10000)) << Tiles();
  pid_t child = 0;
  ASSERT_TRUE(WaitFor([&] { return (child = SlotChild(w.Engine().ProcessId(), 2)) != 0; }, 5000));
  ASSERT_TRUE(WaitFor([&] { return !w.Engine().Find(2)->step.isEmpty(); }, 5000)) << Tiles();
  ASSERT_EQ(::kill(child, SIGKILL), 0);

  ASSERT_TRUE(WaitFor([&] { return Shows(2, "FEHLER"); }, 10000)) << Tiles();
  EXPECT_FALSE(Tile(2)->LabelReason->text().isEmpty()) << Tiles();
  // Closing while jobs run asks first; "no" keeps the station.
  ASSERT_TRUE(w.Engine().JobsRunning()) << Tiles();
  EXPECT_FALSE(w.close());
  ASSERT_EQ(Boxes::Shown().size(), 1u);
  EXPECT_TRUE(w.isVisible());
  ASSERT_TRUE(WaitFor([&] { return Shows(1, "OK") && Shows(3, "OK"); }, 30000)) << Tiles();
  EXPECT_EQ(w.Engine().State(), StationEngine::Run::Running) << "the station goes on";
  EXPECT_EQ(w.LabelFailed->text(), "Fehler: 1");
  EXPECT_EQ(w.LabelDone->text(), "Fertig: 2");
}

// The job is changed only at the production level, in its dialog, and is
// kept in [STATION].
TEST_F(StationWindowTest, TheJobIsChangedOnlyAtTheProductionLevel) {
  WriteIni(1);
  SettingsStore store(SettingsStore::DefaultPath());
  ASSERT_TRUE(config::Save(store, config::kStoredLevel, "1"));
  TFormStation& w = Open();
  EXPECT_FALSE(w.BtJob->isEnabled());
  EXPECT_TRUE(w.LabelJob->text().contains("kein Schritt")) << w.LabelJob->text().toStdString();

  // At the production level, started again.
  ASSERT_TRUE(config::Save(store, config::kStoredLevel, "2"));
  TFormStation& w2 = Open();
  ASSERT_TRUE(w2.BtJob->isEnabled());
  Modals::OnNext([&](QDialog* dialog) {
    auto* job = static_cast<TFormStationJob*>(dialog);
    Click(job->CheckType);
    Retype(job->EditTypeList, dir.File("Typlist.txt"));
    Retype(job->EditTypeNumber, "7");
    Click(job->CheckCompare);
    Click(job->BtOk);
  });
  Click(w2.BtJob);
  EXPECT_EQ(Modals::Shown(), std::vector<QString>{"FormStationJob"});
  const IniFile ini(dir.File("Setup720.INI"));
  EXPECT_TRUE(config::Load(ini, config::kJobType));
  EXPECT_EQ(config::Load(ini, config::kJobTypeNumber), 7);
  EXPECT_EQ(config::LoadPath(ini, config::kJobTypeList), dir.File("Typlist.txt"));
  EXPECT_TRUE(config::Load(ini, config::kJobCompare));
  EXPECT_FALSE(config::Load(ini, config::kJobUpload));
  EXPECT_FALSE(config::Load(ini, config::kJobSerial));
  EXPECT_EQ(config::Load(ini, config::TextKey{"STATION", "Slot1", ""}), FromQt(SlotPath(1))) << "the slots stay";
  const QString line = w2.LabelJob->text();
  EXPECT_TRUE(line.contains(QString::fromUtf8("Gerätetyp 7 (Typlist.txt)")) && line.contains("EEPROM-Vergleich (konfiguriert)"))
      << line.toStdString();

  // Cancelled, nothing changes.
  Modals::OnNext([&](QDialog* dialog) {
    Click(static_cast<TFormStationJob*>(dialog)->CheckUpload);
    Click(static_cast<TFormStationJob*>(dialog)->BtCancel);
  });
  Click(w2.BtJob);
  EXPECT_FALSE(config::Load(IniFile(dir.File("Setup720.INI")), config::kJobUpload));
}

// Eight instruments set up with nothing but Start and plugging.
TEST_F(StationWindowTest, EightInstrumentsWithNothingButStartAndPlugging) {
  WriteIni(8, "JobUpload=1\r\n");
  TFormStation& w = Open();
  Click(w.BtStart);
  for (int n = 1; n <= 8; ++n) Plug(n);
  ASSERT_TRUE(WaitFor(
      [&] {
        for (int n = 1; n <= 8; ++n)
          if (!Shows(n, "OK")) return false;
        return true;
      },
      60000))
      << Tiles();
  EXPECT_EQ(w.LabelDone->text(), "Fertig: 8");
  EXPECT_EQ(w.LabelFailed->text(), "Fehler: 0");
  // Eight tiles in a grid that fills the window: three columns of about 3:2 at 1280 x 1024.
  const QRect panel = w.PanelTiles->geometry();
  int area = 0;
  for (int n = 1; n <= 8; ++n) area += Tile(n)->width() * Tile(n)->height();
  EXPECT_GT(area, panel.width() * panel.height() * 6 / 10) << "tiles fill the window";
  EXPECT_EQ(Tile(4)->y(), Tile(1)->y() + Tile(1)->height() + 6) << "three a row";
}

// Sixteen places on a common screen: every result word still fits across
// its tile at a quarter of the tile's height.
TEST_F(StationWindowTest, SixteenTilesKeepTheirResultReadableAndWhole) {
  WriteIni(16);
  TFormStation& w = Open();
  for (const QSize size : {QSize(1280, 1024), QSize(1920, 1080)}) {
    w.resize(size);
    QApplication::processEvents();
    for (int n = 1; n <= 16; ++n) {
      const QFont font = Tile(n)->LabelResult->font();
      EXPECT_GE(font.pixelSize() * 4, Tile(n)->height()) << n << " at " << size.width();
      for (const char* word : {"FEHLER", "bereit"})
        EXPECT_LE(QFontMetrics(font).horizontalAdvance(QString::fromLatin1(word)), Tile(n)->width())
            << word << " on tile " << n << " at " << size.width();
    }
  }
}

// The language the main program chose, in the tiles' words too.
TEST_F(StationWindowTest, InTheLanguageTheMainProgramChose) {
  WriteIni(2, "JobUpload=1\r\n");
  ASSERT_TRUE(QFile::copy(SETUP720_SOURCE_DIR "/lang/ENG_SETUP720.LNG", dir.File("ENG_SETUP720.LNG")));
  ASSERT_TRUE(WriteLanguageFileSetting(dir.File("Setup720.INI"), "ENG_SETUP720.LNG"));
  TFormStation& w = Open();
  EXPECT_EQ(Result(1), "ready");
  EXPECT_EQ(Tile(2)->LabelSlot->text(), "Slot 2");
  EXPECT_EQ(w.BtJob->text(), "Change job");
  EXPECT_EQ(w.LabelDone->text(), "Done: 0");
  EXPECT_TRUE(w.LabelJob->text().startsWith("Job: Upload (configured)")) << w.LabelJob->text().toStdString();
  // A scan nobody waits for is said in English too.
  QTest::keyClicks(&w, "KRTC-0815");
  QTest::keyClick(&w, Qt::Key_Return);
  EXPECT_EQ(w.LabelScan->text(), "No slot waits for a serial number: KRTC-0815");
}

// With the command line's job: two instruments wait for their serial
// numbers, the scanner gives one to each, and each job writes its own.
TEST_F(StationWindowTest, TheJobWritesTheScannedSerialNumberOfEachTile) {
  QProcess help;
  help.start(SETUP720_CLI_PATH, {"help", "job"});
  if (!help.waitForFinished(10000) || help.exitCode() != 0) GTEST_SKIP() << "setup720-cli has no job command";
  WriteIni(2, "JobSerial=1\r\n");
  Plug(1);
  Plug(2);
  window = std::make_unique<TFormStation>();  // the default station: "job --port slots --watch --events"
  TFormStation& w = *window;
  w.Engine().SetCommand(SETUP720_CLI_PATH, StationEngine::DefaultArguments());
  w.show();
  Click(w.BtStart);
  ASSERT_TRUE(WaitFor([&] { return w.Engine().Find(1)->needsSerial && w.Engine().Find(2)->needsSerial; }, 20000))
      << Tiles();
  EXPECT_EQ(Tile(1)->LabelStep->text(), "Seriennummer scannen");
  QTest::keyClicks(&w, "KRTC-0815");
  QTest::keyClick(&w, Qt::Key_Return);
  QTest::keyClicks(&w, "KRAB-0007");
  QTest::keyClick(&w, Qt::Key_Return);
  ASSERT_TRUE(WaitFor([&] { return Shows(1, "OK") && Shows(2, "OK"); }, 20000)) << Tiles();
  QSet<QString> written;
  for (int n = 1; n <= 2; ++n) {
    EXPECT_EQ(Tile(n)->LabelSerial->text(), w.Engine().Find(n)->scanned) << Tiles();
    EXPECT_TRUE(w.Engine().Find(n)->scannedTaken);
    written << Tile(n)->LabelSerial->text();
  }
  EXPECT_EQ(written, (QSet<QString>{"KRTC-0815", "KRAB-0007"})) << Tiles();
}

// A station that cannot run says why, and Start is there again.
TEST_F(StationWindowTest, AStationThatCannotRunSaysWhyUnderTheTiles) {
  WriteIni(2);
  TFormStation& w = Open();
  w.Engine().SetCommand(SETUP720_CLI_PATH, {"--port", "slots", "--watch", "--events", "eeprom", "read", "same.dat"});
  Click(w.BtStart);
  ASSERT_TRUE(WaitFor([&] { return w.Engine().State() == StationEngine::Run::Stopped; }, 10000));
  EXPECT_TRUE(w.BtStart->isEnabled());
  EXPECT_EQ(w.LabelScan->text().toStdString(), "Der Stationsprozess hat sich beendet: setup720-cli: eeprom read: with more than one "
                                               "port the file name needs {port} or {serial}");
  EXPECT_EQ(Result(1), "bereit");
}
