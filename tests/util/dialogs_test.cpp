/*
 * Checks the helpers between the program and its file and input dialogs. They turn pipe-separated
 * description|pattern filters into Qt name filters and add default extensions. TFileDialog and
 * InputBox are answered from queued test answers. One real QFileDialog is driven by a timer, and
 * OpenModal is run both inside and outside an exchange wait. The fixture clears Dialogs before and
 * after every test, so queued answers and recorded requests never carry over. The tests that
 * change the dialog hook or the exchange depth set them back before they end.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QTimer>

#include "test_support.h"
#include "util/dialogs.h"
#include "util/files.h"
#include "util/waits.h"

namespace {

// Four description|pattern pairs; every description already holds its pattern in parentheses,
// which the real-dialog test below relies on.
const Text kOpenFilter =
    "Textdatei (*.txt)|*.txt|Brennstofftabelle(BRN_*.bin)|BRN_*.bin|"
    "Hauptprogramm(*.bin)|*.bin|Alle Dateien (*.*)|*.*";

class DialogsTest : public ::testing::Test {
 protected:
  // TearDown also runs after a failed ASSERT, so a test that stops half-way still leaves no queued
  // answer behind.
  void SetUp() override { Dialogs::Clear(); }
  void TearDown() override { Dialogs::Clear(); }
};

TEST_F(DialogsTest, DelphiFiltersBecomeQtFilters) {
  // Each pair becomes "description (patterns)". Patterns split at ';' are trimmed and joined by
  // one blank. An empty pattern or "*.*" becomes "*". A last description with no pattern after it
  // is dropped, so "Rest" vanishes and an empty filter gives an empty list.
  const struct {
    Text filter;
    QStringList expected;
  } cases[] = {
      {kOpenFilter,
       {"Textdatei (*.txt) (*.txt)", "Brennstofftabelle(BRN_*.bin) (BRN_*.bin)",
        "Hauptprogramm(*.bin) (*.bin)", "Alle Dateien (*.*) (*)"}},
      {"Listen|*.txt; *.lst|Ohne Muster|", {"Listen (*.txt *.lst)", "Ohne Muster (*)"}},
      {"Gr\xF6\xDF" "e|*.dat|Rest", {QString::fromUtf8("Gr\u00f6\u00dfe (*.dat)")}},  // odd end dropped
      {"", {}},
  };
  // The filter is streamed on failure so the failing case can be told apart.
  for (const auto& c : cases) EXPECT_EQ(QtNameFilters(c.filter), c.expected) << c.filter.constData();
}

TEST_F(DialogsTest, DefaultExtensionOnlyForNamesWithout) {
  // The extension is added only when the last path part has no dot, in the caller's case:
  // "/d/liste" with "TXT" gives "/d/liste.TXT". A dot in a folder name does not count, a
  // leading-dot name counts as having one, and an empty path stays empty.
  const struct {
    QString path;
    QString expected;
  } cases[] = {
      {"/d/liste", "/d/liste.TXT"},
      {"/d/liste.txt", "/d/liste.txt"},
      {"/d.x/liste", "/d.x/liste.TXT"},
      {"/d/.hidden", "/d/.hidden"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(WithDefaultExt(c.path, "TXT"), c.expected) << c.path.toStdString();
  EXPECT_EQ(WithDefaultExt("/d/liste", ""), "/d/liste");
}

TEST_F(DialogsTest, SharedDialogAsksWithItsSettingsAndKeepsTheNameOnCancel) {
  TFileDialog dialog(FileDialogKind::Save, "TXT", "Textdatei (*.txt)|*.txt|Alle Dateien (*.*)|*.*");
  dialog.Title = "Typliste speichern";
  dialog.InitialDir = "/daten";
  dialog.FileName = "Typlist.txt";

  // The queued answer has no extension, so Execute passes it through the default-extension rule
  // before storing it in FileName.
  Dialogs::AnswerFile("/daten/neu");
  ASSERT_TRUE(dialog.Execute());
  EXPECT_EQ(dialog.FileName, "/daten/neu.TXT");
  ASSERT_EQ(Dialogs::Files().size(), 1u);
  // The recorded request must show the dialog's settings exactly as set, including the FileName
  // from before the answer.
  const FileDialogRequest& asked = Dialogs::Files()[0];
  EXPECT_EQ(asked.kind, FileDialogKind::Save);
  EXPECT_EQ(asked.caption, "Typliste speichern");
  EXPECT_EQ(asked.folder, "/daten");
  EXPECT_EQ(asked.fileName, "Typlist.txt");
  EXPECT_EQ(asked.filter, dialog.Filter);
  EXPECT_EQ(asked.defaultExt, "TXT");

  EXPECT_FALSE(dialog.Execute());  // no answer queued: cancel
  // A cancel leaves FileName at the last accepted name instead of clearing it.
  EXPECT_EQ(dialog.FileName, "/daten/neu.TXT");
}

TEST_F(DialogsTest, InputBoxAnswersAndCancel) {
  // One answer serves two calls. The second finds none, counts as cancelled and returns the
  // default text, yet both calls are recorded.
  Dialogs::AnswerInput(true, "4711");
  const InputBoxResult ok = InputBox("Seriennummer", "Nummer:", "0");
  EXPECT_TRUE(ok.ok);
  EXPECT_EQ(ok.text, "4711");
  const InputBoxResult cancelled = InputBox("Seriennummer", "Nummer:", "0");
  EXPECT_FALSE(cancelled.ok);
  EXPECT_EQ(cancelled.text, "0");
  ASSERT_EQ(Dialogs::Inputs().size(), 2u);
  EXPECT_EQ(Dialogs::Inputs()[1].prompt, "Nummer:");
  EXPECT_EQ(Dialogs::Inputs()[1].defaultText, "0");
}

// The real dialog, answered by a zero timer.
TEST_F(DialogsTest, RealOpenDialogShowsTheDescriptionsAndReturnsTheFile) {
  TempDir dir;
  ASSERT_TRUE(WriteWholeFile(dir.File("BRN_1.bin"), "x"));
  // With the hook removed, RunFileDialog opens a real QFileDialog. The zero-interval timer then
  // fires from inside its event loop until a visible file dialog turns up.
  const DialogHook saved = SetDialogHook({});
  QStringList shownFilters;
  QString title;
  QTimer timer;
  timer.setInterval(0);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* dialog = qobject_cast<QFileDialog*>(w);
      if (!dialog || !dialog->isVisible()) continue;
      // Stopped first so no later timeout reaches the dialog while the queued accept is pending.
      timer.stop();
      title = dialog->windowTitle();
      // If the combo box is not found, shownFilters stays empty and the check at the end fails
      // instead of crashing.
      if (auto* combo = dialog->findChild<QComboBox*>("fileTypeCombo"))
        for (int i = 0; i < combo->count(); ++i) shownFilters << combo->itemText(i);
      dialog->selectFile(dir.File("BRN_1.bin"));
      // Queued so accept runs from the dialog's own loop after this slot returns, not from inside
      // the timer handler.
      QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    }
  });
  timer.start();
  const QString path = RunFileDialog({FileDialogKind::Open, "Brennstofftabelle laden", dir.Path(), "",
                                      kOpenFilter, "TXT"});
  // Restored before the checks so a failure cannot leave later tests with real dialogs.
  SetDialogHook(saved);
  EXPECT_EQ(path, dir.File("BRN_1.bin"));
  EXPECT_EQ(title, "Brennstofftabelle laden");
  // The combo box lists the descriptions without the pattern suffix that QtNameFilters adds.
  EXPECT_EQ(shownFilters, (QStringList{"Textdatei (*.txt)", "Brennstofftabelle(BRN_*.bin)",
                                       "Hauptprogramm(*.bin)", "Alle Dateien (*.*)"}));
}

TEST_F(DialogsTest, AModalWindowOpenedInsideAnExchangesWaitRunsWithoutALoop) {
  Modals::Clear();
  QDialog dialog;
  dialog.setObjectName("Konfig");
  std::vector<int> results;
  auto finished = [&](int result) { results.push_back(result); };

  // Outside an exchange: modally, through the hook (which closes it).
  OpenModal(&dialog, finished);
  // Outside a wait the hook records the object name and closes the dialog, so finished gets
  // Rejected once.
  EXPECT_EQ(Modals::Shown(), std::vector<QString>{"Konfig"});
  EXPECT_EQ(results, std::vector<int>{QDialog::Rejected});

  // Inside one of its waits: shown, the call returns, the result comes on closing.
  Modals::Clear();
  // Setting the exchange depth to WaitDepth() makes the WaitScope below count as that exchange's
  // wait; -1 afterwards ends it.
  SetExchangeDepth(WaitDepth());
  {
    WaitScope wait;
    OpenModal(&dialog, finished);
  }
  SetExchangeDepth(-1);
  EXPECT_TRUE(Modals::Shown().empty());
  // Inside the wait the dialog is only shown, application-modal, and OpenModal returns at once;
  // its result comes later.
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(dialog.windowModality(), Qt::ApplicationModal);
  EXPECT_EQ(results.size(), 1u);
  dialog.accept();
  EXPECT_EQ(results, (std::vector<int>{QDialog::Rejected, QDialog::Accepted}));
  // On closing, the modality goes back to non-modal and finished fires only this once.
  EXPECT_EQ(dialog.windowModality(), Qt::NonModal);
  dialog.show();
  dialog.reject();  // finished is not called again for a later closing
  EXPECT_EQ(results.size(), 2u);
}

}  // namespace
