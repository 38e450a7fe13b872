// The upload window against the in-process instrument, in virtual time.
#include <gtest/gtest.h>

#include <memory>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QTimer>
#include <QToolButton>

#include "production/record_store.h"
#include "sim_rig.h"
#include "test_support.h"
#include "upload/upload_window.h"
#include "util/inifile.h"
#include "util/msgtable.h"
#include "util/settings_store.h"

namespace {

// A failed ASSERT here only leaves this helper; the calling test goes on running.
void WriteFile(const QString& path, const QByteArray& data) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
  ASSERT_EQ(file.write(data), data.size());
}

// Gives the file a modification time `seconds` from now.
void Touch(const QString& path, int seconds) {
  // ReadWrite needs the file to exist already. Larger `seconds` values give later times, so each
  // later Touch makes the image newer than the one before.
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(seconds),
                               QFileDevice::FileModificationTime));
}

struct WindowBench {
  // Lays out a temp program folder with a Daten subfolder, a file-backed settings store, and the
  // hex and companion bin paths. It writes a one-record hex file and a 16-byte bin file, which
  // show up in the log as "1 Zeilen geladen" each.
  explicit WindowBench(SimOptions options = {}) : rig(std::move(options)) {
    TGlb& g = *rig.glb;
    g.ProgramDir = dir.Path() + "/";
    g.DataDir = dir.Path() + "/Daten/";
    QDir().mkpath(g.DataDir);
    store = std::make_unique<SettingsStore>(dir.File("registry.ini"));
    g.Registry = store.get();
    g.HexFileDir = dir.Path() + "/";
    g.HexFileName = "orx720nt.h20";
    g.HexFilePath = g.HexFileDir + g.HexFileName;
    const CompanionPaths p = CompanionPathsFor(g.HexFileDir, g.HexFileName);
    g.BinFilePath = p.BinFilePath;
    g.UserBinPath = p.UserBinPath;
    WriteFile(g.HexFilePath, ":00000001FF\r\n");
    WriteFile(g.BinFilePath, QByteArray(16, '\x11'));
    // The printer-text hook is stubbed to succeed for the window's lifetime and cleared in the
    // destructor.
    ReadPrinterTextsHook = [] { return true; };
    Boxes::Clear();
  }
  ~WindowBench() {
    // `window` is a QPointer, so a window that was already destroyed after closing shows up as
    // null and is not deleted twice.
    if (window) {
      window->close();
      delete window;
    }
    ReadPrinterTextsHook = {};
  }
  TFormloadProg* Open() {
    window = OpenFormloadProg();
    return window;
  }
  // The log is the read-only memo, split into one entry per line.
  QStringList LogLines() const { return window->Memo1->toPlainText().split('\n'); }

  TempDir dir;
  SimRig rig;
  std::unique_ptr<SettingsStore> store;
  QPointer<TFormloadProg> window;
  // Built last, after rig and store, and so destroyed first.
  ScopedGlb installed{rig};
};

}  // namespace

TEST(UploadWindow, ButtonsByLevelAndEmergencyMode) {
  struct Case {
    int32_t level;
    bool emergency;
    bool standard, send, watch;
  };
  // Columns are level, emergency, then the expected visibility of the standard pair, BtSend and
  // Btwatch. Standard shows only at level 2, watch at level 3, and send whenever emergency is on.
  const Case cases[] = {
      {0, false, false, false, false}, {1, false, false, false, false},
      {2, false, true, false, false},  {3, false, false, false, true},
      {0, true, false, true, false},   {3, true, false, true, true},
  };
  for (const Case& c : cases) {
    // Encodes the case as level*10 + emergency, so 31 reads as level 3 in emergency mode.
    SCOPED_TRACE(c.level * 10 + c.emergency);
    WindowBench b;
    b.rig.glb->UserLevel = c.level;
    b.rig.glb->EmergencyMode = c.emergency;
    TFormloadProg* w = b.Open();
    ASSERT_TRUE(w->isVisible());
    EXPECT_TRUE(w->BtClose->isVisible());
    EXPECT_TRUE(w->BtAuto->isVisible());
    EXPECT_EQ(w->BtDefault->isVisible(), c.standard);
    EXPECT_EQ(w->BtDefaultNot->isVisible(), c.standard);
    EXPECT_EQ(w->BtSend->isVisible(), c.send);
    EXPECT_EQ(w->Btwatch->isVisible(), c.watch);
  }
}

TEST(UploadWindow, NamesCaptionsAndTheCaptionTimer) {
  WindowBench b;
  TFormloadProg* w = b.Open();
  EXPECT_EQ(w->objectName(), "FormloadProg");
  EXPECT_EQ(w->windowTitle(), "Programm laden [ orx720nt.h20 ]");
  EXPECT_EQ(w->BtAuto->text(), "Programm \nladen");
  EXPECT_EQ(w->BtSend->toolTip(),
            QString::fromUtf8("Programm + Programmdatensatz\nzum Gerät senden\nStart nach 20 Sek. F und !"));
  EXPECT_EQ(w->Btwatch->toolTip(), QString::fromUtf8("Dateiversion überwachen"));
  EXPECT_TRUE(w->Btwatch->isCheckable());
  EXPECT_EQ(w->StrLaden->objectName(), "StrLaden");
  EXPECT_EQ(w->findChild<QTimer*>("Timer1"), w->Timer1);
  EXPECT_EQ(w->Timer1->interval(), 1000);
  EXPECT_TRUE(w->Memo1->isReadOnly());
  EXPECT_EQ(w->Memo1->focusPolicy(), Qt::NoFocus);

  b.rig.glb->HexFileName = "orx720nt_1_05.h20";
  // Timer1Timer rebuilds the title from the current HexFileName, so a renamed image shows up on
  // the next tick.
  w->Timer1Timer();
  EXPECT_EQ(w->windowTitle(), "Programm laden [ orx720nt_1_05.h20 ]");

  // A width of 200 ends up as 300, while the height of 500 is kept, so only the width is held at a
  // minimum.
  w->resize(200, 500);
  EXPECT_EQ(w->size(), QSize(300, 500));
}

TEST(UploadWindow, EmergencyModeShowsTheButtonUntilTheWindowCloses) {
  WindowBench b;
  b.window = OpenFormloadProgEmergency();
  TFormloadProg* w = b.window;
  EXPECT_TRUE(b.rig.glb->EmergencyMode);
  EXPECT_TRUE(b.rig.glb->Serial.IsOpen);
  EXPECT_EQ(b.rig.backend->Written(), QByteArray());  // no CR for a waiting bootloader
  EXPECT_TRUE(w->BtSend->isVisible());
  // Closing clears the mode. The window is freed only when deferred deletes run, which is why the
  // QPointer is checked after sendPostedEvents.
  Click(w->BtClose);
  EXPECT_FALSE(b.rig.glb->EmergencyMode);
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(b.window.isNull());

  // Opened again at level 2, through the normal item: no emergency button,
  // but the emergency standard button, which sets the mode and shows it.
  b.rig.glb->UserLevel = 2;
  TFormloadProg* again = b.Open();
  EXPECT_NE(again, nullptr);
  EXPECT_FALSE(again->BtSend->isVisible());
  // At level 2, BtDefaultNot turns emergency mode on and reveals BtSend. isVisibleTo checks it
  // relative to the window itself.
  Click(again->BtDefaultNot);
  EXPECT_TRUE(b.rig.glb->EmergencyMode);
  EXPECT_TRUE(again->BtSend->isVisibleTo(again));
}

TEST(UploadWindow, AutoButtonWritesTheLogAndTheWindowWillNotCloseMeanwhile) {
  WindowBench b;
  TFormloadProg* w = b.Open();
  // Each upload runs to the end inside Click in virtual time, as the completed count of 1 right
  // after shows.
  Click(w->BtAuto);  // an earlier upload's lines, which the next one clears
  ASSERT_EQ(b.rig.instrument.UploadsCompleted(), 1);
  bool closed = true;
  bool enabled = true;
  // This fires 1.5 virtual seconds into the second upload, while it is still running. Close must
  // be refused and BtAuto disabled at that moment.
  b.rig.pump.At(b.rig.pump.NowMs() + 1500, [&] {
    closed = w->close();
    enabled = w->BtAuto->isEnabled();
  });
  Click(w->BtAuto);
  EXPECT_FALSE(closed);
  EXPECT_FALSE(enabled);
  EXPECT_TRUE(w->BtAuto->isEnabled());
  const QStringList lines = b.LogLines();
  // Eight lines means the first upload's lines were cleared rather than kept above the second's.
  ASSERT_EQ(lines.size(), 8);
  EXPECT_EQ(lines[0], "orx720nt.h20 : 1 Zeilen geladen");
  EXPECT_EQ(lines[1], "orx720nt.bin : 1 Zeilen geladen");
  EXPECT_EQ(lines[5], "Fertig");
  EXPECT_EQ(lines[7], "Press Key \"F\" on ORX 720");
  EXPECT_EQ(b.rig.instrument.UploadsCompleted(), 2);
  EXPECT_FALSE(b.window.isNull());
  EXPECT_TRUE(w->close());
}

TEST(UploadWindow, FileWatchUploadsOnceForEveryNewerImage) {
  WindowBench b;
  b.rig.glb->UserLevel = 3;
  TFormloadProg* w = b.Open();
  auto watch = [&] { w->Timer2Timer(); };

  Touch(b.rig.glb->HexFilePath, 10);
  // The image is newer, but unchecked Btwatch means Timer2Timer uploads nothing.
  watch();  // the watch is off
  EXPECT_EQ(b.rig.instrument.UploadsCompleted(), 0);

  Click(w->Btwatch);
  ASSERT_TRUE(w->Btwatch->isChecked());
  watch();
  EXPECT_EQ(b.rig.instrument.UploadsCompleted(), 1);
  EXPECT_TRUE(w->Timer2->isActive());
  watch();  // unchanged since
  EXPECT_EQ(b.rig.instrument.UploadsCompleted(), 1);

  // Touched again while an upload runs: the next upload follows after it.
  b.rig.pump.At(b.rig.pump.NowMs() + 2000, [&] {
    EXPECT_FALSE(w->Timer2->isActive());
    Touch(b.rig.glb->HexFilePath, 30);
    watch();
  });
  Touch(b.rig.glb->HexFilePath, 20);
  watch();
  EXPECT_EQ(b.rig.instrument.UploadsCompleted(), 2);
  watch();
  EXPECT_EQ(b.rig.instrument.UploadsCompleted(), 3);

  // A missing image is ignored and the watch goes on.
  QFile::remove(b.rig.glb->HexFilePath);
  watch();
  EXPECT_EQ(b.rig.instrument.UploadsCompleted(), 3);
  EXPECT_TRUE(w->Timer2->isActive());
  EXPECT_TRUE(Boxes::Shown().empty());
}

TEST(UploadWindow, PlacementIsStoredUnderLoadprog) {
  WindowBench b;
  TFormloadProg* w = b.Open();
  w->resize(500, 400);
  ASSERT_TRUE(w->close());
  // Closing writes the window placement as NormPos under the loadprog key of the settings store.
  EXPECT_TRUE(b.store->ValueExists("Software\\ORX\\Setup720\\loadprog", "NormPos"));
}

TEST(UploadWindow, ToolbarButtonsDoNotOverlap) {
  SimOptions o;
  // Starting in the bootloader with level 2 and emergency mode makes all five toolbar buttons
  // visible and lets BtSend finish with "Fertig".
  o.startInBootloader = true;
  WindowBench b(o);
  b.rig.glb->UserLevel = 2;
  b.rig.glb->EmergencyMode = true;
  TFormloadProg* w = b.Open();
  Click(w->BtSend);
  EXPECT_TRUE(w->Memo1->toPlainText().contains("Fertig"));
  const QList<QToolButton*> buttons = {w->BtClose, w->BtAuto, w->BtDefault, w->BtDefaultNot,
                                       w->BtSend};
  for (int i = 0; i < buttons.size(); ++i) {
    EXPECT_EQ(buttons[i]->size(), QSize(60, 60));
    const QFontMetrics metrics(buttons[i]->font());
    for (const QString& line : buttons[i]->text().split('\n'))
      EXPECT_LE(metrics.horizontalAdvance(line.trimmed()), 56) << line.toStdString();
    // Button geometry is relative to the toolbar; shifting it by the toolbar's position gives
    // window coordinates.
    EXPECT_TRUE(w->rect().contains(buttons[i]->geometry().translated(w->ToolBar1->pos())));
    if (i > 0) {
      // Each button's right edge must lie left of the next one's left edge, so the row runs left
      // to right without overlap.
      EXPECT_LT(buttons[i - 1]->geometry().right(), buttons[i]->geometry().left());
    }
  }
  EXPECT_GE(w->Memo1->geometry().top(), w->ToolBar1->geometry().bottom());
  // SETUP720_SCREENSHOTS=<folder> keeps a picture of the window.
  const QString shots = qEnvironmentVariable("SETUP720_SCREENSHOTS");
  if (!shots.isEmpty()) {
    EXPECT_TRUE(w->grab().save(shots + "/upload_window.png"));
  }
}

TEST(UploadWindow, UploadsAreRecordedWhenTheIniFileNamesATarget) {
  WindowBench b;
  const QString target = "sqlite:" + b.dir.File("records.db");
  {
    // Setup720.INI sits in ProgramDir, the temp folder, where the window reads RecordTarget.
    IniFile ini(b.dir.File("Setup720.INI"));
    ini.WriteString("KONFIG", "RecordTarget", FromQt(target));
    ASSERT_TRUE(ini.UpdateFile());
  }
  TFormloadProg* w = b.Open();
  Click(w->BtAuto);
  ASSERT_EQ(b.rig.instrument.UploadsCompleted(), 1);
  // The bootloader stops answering: a failed upload, recorded as well.
  b.rig.instrument.Options().bootStopStep = SimInstrument::kStepAck;
  Click(w->BtAuto);
  ASSERT_EQ(b.rig.instrument.UploadsCompleted(), 1);

  QString error;
  const auto records = RecordStore::Open(*ParseRecordTarget(target, &error), &error);
  ASSERT_TRUE(records) << error.toStdString();
  const QList<ProductionRecord> stored = records->Find({}, &error).value_or(QList<ProductionRecord>());
  ASSERT_EQ(stored.size(), 2) << error.toStdString();
  EXPECT_EQ(stored[0].command, "upload");
  EXPECT_EQ(stored[0].result, "ok");
  ASSERT_GE(stored[0].files.size(), 2);
  EXPECT_EQ(stored[0].files[0].role, "program image");
  EXPECT_EQ(stored[0].files[0].sha256, FileSha256(Glb->HexFilePath));
  EXPECT_EQ(stored[0].files[1].role, "data set");
  EXPECT_EQ(stored[1].command, "upload");
  EXPECT_EQ(stored[1].result, "failed");
  // The failed record's error is the last log line the window wrote.
  EXPECT_EQ(stored[1].error, b.LogLines().last());
}
