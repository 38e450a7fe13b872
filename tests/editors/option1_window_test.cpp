// The service options window against the in-process instrument, in virtual time.
#include "editors/option1_window.h"

#include <gtest/gtest.h>

#include <functional>

#include <QCoreApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QStyle>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

#include "editors/records.h"
#include "link/glb.h"
#include "sim_rig.h"
#include "test_support.h"
#include "util/settings_store.h"

namespace {

// Looks at the window while a transfer runs.
class ProbeSink : public ProgressSink {
 public:
  // Called from Prepare at the start of each record a transfer moves, so the test can look at the
  // window and try to close it while the port is held.
  std::function<void()> onPrepare;
  void Prepare(int32_t) override {
    if (onPrepare) onPrepare();
  }
  void Step(int32_t) override {}
  void Close() override {}
};

// Each test gets its own temporary directory, a settings file inside it and a simulated
// instrument. Members are built in declaration order and destroyed in reverse, so ScopedGlb comes
// up after the rig it installs and goes away before it.
class Option1Window : public ::testing::Test {
 protected:
  void SetUp() override {
    // The trailing slash is needed because DataDir is made by plain string concatenation.
    rig.glb->ProgramDir = dir.Path() + "/";
    rig.glb->DataDir = rig.glb->ProgramDir + "Daten/";
    // Placement and chooser widths go to the store's file in the temporary directory, which
    // PlacementAndChooserWidthAreStored rereads from disk.
    rig.glb->Registry = &store;
    // Level 0 is below 3, so a bad option record makes this window close itself unless a test
    // raises the level.
    rig.glb->UserLevel = 0;
    // Clearing the box log means Shown() reports only boxes raised by this test.
    Boxes::Clear();
  }
  void TearDown() override {
    // The QPointer is null if the window has already deleted itself, and deleting null does
    // nothing. Posted deferred deletes are then flushed so nothing outlives the test.
    delete form.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  void Open() {
    form = new TFormOption1();
    form->show();
    EXPECT_FALSE(form->BtSend->isEnabled()) << "sending waits for a valid record";
    ASSERT_TRUE(form->Timer1->isActive());
    // Invoking the slot directly runs the read at once instead of waiting for the timer. Flushing
    // deferred deletes afterwards makes a window that closed itself during the read show up as a
    // null QPointer.
    QMetaObject::invokeMethod(form->Timer1, "timeout");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // XOR with 0x5A is its own inverse, so a second call puts the byte back. Byte 30 lies inside the
  // option record, which is read from offset 16 with 16 bytes.
  void BreakChecksum() {
    QByteArray& memory = rig.instrument.ParameterMemory();
    memory[30] = static_cast<char>(memory[30] ^ 0x5A);
  }
  // Keeps only error boxes and drops information boxes and questions.
  std::vector<Text> Errors() const {
    std::vector<Text> texts;
    for (const BoxRequest& b : Boxes::Shown())
      if (b.kind == BoxKind::Error) texts.push_back(b.message);
    return texts;
  }

  TempDir dir;
  SettingsStore store{dir.File("registry.ini")};
  SimRig rig;
  QPointer<TFormOption1> form;
  ScopedGlb installed{rig};
};

TEST_F(Option1Window, ReadingShowsTheSerialNumberAndTheLists) {
  Open();
  ASSERT_FALSE(form.isNull());
  EXPECT_TRUE(Boxes::Shown().empty());
  EXPECT_EQ(form->PageControl1->currentWidget(), form->TabDisplay);
  EXPECT_EQ(form->PageControl1->count(), 2);
  EXPECT_EQ(form->EditSernr->text(), "KRAB-0042");
  EXPECT_TRUE(form->EditSernr->isReadOnly());
  EXPECT_EQ(Glb->SerialNumberText, "KRAB-0042");
  // The numeric serial is derived from the text read from the instrument.
  EXPECT_EQ(Glb->SerialNumber, 2009020042);
  EXPECT_EQ(form->TypeNumber(), 5);
  EXPECT_TRUE(form->BtSend->isEnabled());
  EXPECT_FALSE(Glb->TransferBusy());
  EXPECT_EQ(form->windowTitle(), QString::fromUtf8("Ger\u00e4teoptionen"));
  EXPECT_EQ(form->GridDisplayCodes()[1][3], 32) << "value 31 in a display is the blank row";
  EXPECT_EQ(form->GridPrintCodes()[10], 32) << "value 31 in the printout is RZ 2";
  EXPECT_TRUE(form->PrintCellText(10).startsWith("32 RZ 2"));
}

TEST_F(Option1Window, SendingWritesOnlyTheListRecord) {
  Open();
  const QByteArray before = rig.instrument.ParameterMemory();
  // Choosing row 1 of the third display and then a chooser entry inserts that entry's value at
  // that row.
  ClickRow(form->GridDisplay, 0, 2);     // display 3, row 1
  DoubleClickRow(form->list_dw1, 41);  // "Co Raum" -> value 43
  // Clearing the log leaves only the commands sent by the click to be checked.
  rig.instrument.ClearCommands();
  Click(form->BtSend);
  EXPECT_TRUE(Boxes::Shown().empty());
  const QByteArray after = rig.instrument.ParameterMemory();
  EXPECT_EQ(after.left(32), before.left(32)) << "the option record stays as it was";
  // Bytes 0–31 hold the option record, and the display lists start at 32. Each display takes 8
  // bytes, so display 3 starts at 32 + 2·8 = 48 and nothing from 80 on changes.
  EXPECT_EQ(after.mid(80), before.mid(80));
  EXPECT_EQ(static_cast<uint8_t>(after[32 + 16]), 43);
  EXPECT_EQ(static_cast<uint8_t>(after[32 + 17]), 18) << "the old row 1 moved down";
  // Displays 1 and 2, bytes 32–47, stay as they were.
  EXPECT_EQ(after.mid(32, 16), before.mid(32, 16));
  for (const Text& c : rig.instrument.Commands()) EXPECT_FALSE(c.startsWith("R001")) << c.constData();
}

TEST_F(Option1Window, AnInvalidRecordClosesTheWindowBelowLevel3) {
  struct Case {
    int level;
    bool staysOpen;
  };
  for (const Case& c : std::vector<Case>{{0, false}, {1, false}, {3, true}}) {
    Boxes::Clear();
    rig.glb->UserLevel = c.level;
    // The checksum is broken before Open, so the read sees the bad record.
    BreakChecksum();
    Open();
    EXPECT_EQ(Errors(), std::vector<Text>{"Options-Satz fehlerhaft"}) << c.level;
    EXPECT_FALSE(Glb->TransferBusy());
    // At levels 0 and 1 the window deletes itself, and the flush inside Open has already nulled
    // the QPointer. At level 3 it stays open with sending disabled.
    EXPECT_EQ(!form.isNull(), c.staysOpen) << c.level;
    if (form) {
      EXPECT_FALSE(form->BtSend->isEnabled());
      // The empty serial field shows only the literal characters of its input mask.
      EXPECT_EQ(form->EditSernr->displayText(), "KR  -    ");
      // The window is deleted by hand so the next iteration's Open starts from scratch.
      delete form.data();
    }
    BreakChecksum();  // back to the valid record
  }
}

TEST_F(Option1Window, NoInstrumentShowsTheInformation) {
  // A silent instrument never answers, so the read ends with the no-instrument information and not
  // an error.
  rig.instrument.Options().silent = true;
  Open();
  ASSERT_FALSE(form.isNull());
  ASSERT_EQ(Boxes::Shown().size(), 1u);
  EXPECT_EQ(Boxes::Shown()[0].kind, BoxKind::Info);
  EXPECT_EQ(Boxes::Shown()[0].message, Glb->NoInstrumentText());
  EXPECT_FALSE(form->BtSend->isEnabled());
}

TEST_F(Option1Window, ClosingIsRefusedWhileTransferring) {
  Open();
  // Holding a port lease stands for another transfer in progress. While it is held, close()
  // returns false.
  PortLease otherTransfer = Glb->Port.TryAcquire(PortUse::Window);
  EXPECT_FALSE(form->close());
  otherTransfer.Release();
  EXPECT_TRUE(form->close());
  // A window that accepts closing deletes itself later, so deferred deletes must be flushed before
  // the QPointer turns null.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(form.isNull());
  EXPECT_TRUE(Boxes::Shown().empty()) << "no question on closing";
}

TEST_F(Option1Window, DuringATransferTheWindowIsBusyAndCannotClose) {
  ProbeSink probe;
  int probes = 0;
  probe.onPrepare = [&] {
    ++probes;
    EXPECT_TRUE(Glb->TransferBusy());
    EXPECT_FALSE(form->BtReceive->isEnabled());
    EXPECT_FALSE(form->GridDisplay->isEnabled());
    EXPECT_FALSE(form->close());
  };
  // The probe lives on this stack frame. The sink is put back right after Open so nothing later
  // calls into it.
  Glb->Progress = &probe;
  Open();
  Glb->Progress = &rig.progress;
  // Prepare is called twice, once for the option record and once for the list record.
  EXPECT_EQ(probes, 2) << "option record and list record";
  ASSERT_FALSE(form.isNull());
  EXPECT_TRUE(form->BtReceive->isEnabled());
  EXPECT_FALSE(Glb->TransferBusy());
  EXPECT_TRUE(Boxes::Shown().empty());
}

TEST_F(Option1Window, TheValueListShowsItsEntriesInFullWithoutScrollingSideways) {
  Open();
  // Several passes let the deferred layout settle before widths are measured.
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  QListWidget* list = form->list_dw1;
  // The margin matches Needed in the other test file: the focus-frame margin plus one, on each
  // side.
  const int margin = list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1;
  const int width = list->viewport()->width();
  for (int i = 0; i < list->count(); ++i) {
    const QString text = list->item(i)->text();
    EXPECT_GE(list->gridSize().width(), list->fontMetrics().horizontalAdvance(text) + 2 * margin)
        << text.toStdString();
    // Within the list's width: reached by scrolling down, never sideways.
    const QRect rect = list->visualItemRect(list->item(i));
    EXPECT_GE(rect.left(), 0) << text.toStdString();
    // Every item's right edge fits inside the viewport, so the list flows into rows and never
    // needs horizontal scrolling.
    EXPECT_LE(rect.left() + list->gridSize().width(), width) << text.toStdString();
  }
  EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
  EXPECT_EQ(form->GridDisplay->horizontalScrollBar()->maximum(), 0) << "the grid shown whole";
}

TEST_F(Option1Window, PlacementAndChooserWidthAreStored) {
  Open();
  // Closing writes the placement and the chooser width. The flush completes the deferred delete.
  form->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // A fresh store reading the same file proves the values reached disk and were not just held in
  // memory.
  SettingsStore reread(dir.File("registry.ini"));
  bool found = false;
  reread.ReadString("Software\\ORX\\Setup720\\Options1", "list_dw1_Width", &found);
  EXPECT_TRUE(found);
  EXPECT_TRUE(reread.ValueExists("Software\\ORX\\Setup720\\Options1", "NormPos"));

  // A stored width comes back once the page is laid out.
  store.WriteString("Software\\ORX\\Setup720\\Options1", "list_dw1_Width", "150");
  // The earlier window is already gone, so this opens a new one that reads the width written just
  // before.
  Open();
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(form->list_dw1->width(), 150);
}

}  // namespace
