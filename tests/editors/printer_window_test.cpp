// The printer texts window against the in-process instrument, in virtual time.
#include "editors/printer_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include <QCoreApplication>
#include <QFile>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include "link/glb.h"
#include "sim_rig.h"
#include "test_support.h"
#include "util/files.h"
#include "util/inifile.h"
#include "util/settings_store.h"

namespace {

// The success flag of ReadWholeFile is dropped, so callers compare only the bytes that come back.
QByteArray ReadFile(const QString& path) {
  QByteArray data;
  ReadWholeFile(path, &data);
  return data;
}

// Scans every command the simulated instrument has logged since its last ClearCommands. Only an
// exact match counts; a command that merely starts with the given text does not.
bool Sent(const SimRig& rig, const Text& command) {
  for (const Text& c : rig.instrument.Commands())
    if (c == command) return true;
  return false;
}

// Members are built in the order they are declared. dir must come before store, whose file lies
// inside it, and rig must come before installed, which takes it. Because destruction runs in
// reverse, the global is uninstalled before the rig goes away.
class PrinterWindow : public ::testing::Test {
 protected:
  // ProgramDir ends in a slash because DataDir and the other paths are built by appending to it.
  // Level 2 is the lowest level that keeps the window open after a failed read (see
  // FailedReadClosesTheWindowBelowLevelTwo). Clearing Boxes and Dialogs means every test sees only
  // the boxes and dialogs it caused itself.
  void SetUp() override {
    rig.glb->ProgramDir = dir.Path() + "/";
    rig.glb->DataDir = rig.glb->ProgramDir + "Daten/";
    rig.glb->Registry = &store;
    rig.glb->UserBinPath = dir.File("userorx720nt.bin");
    rig.glb->UserLevel = 2;
    Boxes::Clear();
    Dialogs::Clear();
  }
  // FormDrucker() is null once no window is open, and deleting null does nothing. The write-fault
  // hook is reset so that one test's fault cannot reach the next.
  void TearDown() override {
    delete FormDrucker();
    // Windows that closed themselves are deleted later; that is now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    SetWriteFaultHook({});
  }
  // The slot images of the instrument's text memory.
  Text Slot(int s) const { return rig.instrument.TextMemory().mid(25 * s, 25); }

  TempDir dir;
  SettingsStore store{dir.File("registry.ini")};
  SimRig rig;
  ScopedGlb installed{rig};
};

// Opening the window reads the instrument, fills the six fields, shows no box and leaves the send
// button enabled with no transfer still busy.
TEST_F(PrinterWindow, OpeningReadsTheInstrumentsTextsAndSavesTheUserImage) {
  TFormDrucker* form = OpenFormDrucker();
  ASSERT_NE(form, nullptr);
  for (int s = 0; s < 6; ++s)
    EXPECT_EQ(FromQt(form->Edit(s)->text()), rig.instrument.PrinterText(s)) << s;
  // The seeded first line has an umlaut and all 24 characters.
  EXPECT_EQ(FromQt(form->Edit(0)->text()), Text("Heizung & Sanit\xE4r Krabbe"));
  EXPECT_TRUE(Boxes::Shown().empty());
  EXPECT_FALSE(Glb->PrinterReadFailed);
  EXPECT_TRUE(UserImageSaved());
  EXPECT_FALSE(Glb->TransferBusy());
  EXPECT_TRUE(form->BtSend->isEnabled());
  // 160 bytes read, then blanks up to 256.
  const QByteArray image = ReadFile(dir.File("userorx720nt.bin"));
  // The expected image is 160 + 96 = 256 bytes.
  EXPECT_EQ(image, rig.instrument.TextMemory().left(160) + QByteArray(96, ' '));
}

// A second open must return the same window. It overwrites the unsent edit in field 2 with the
// instrument's text.
TEST_F(PrinterWindow, OpeningAgainDiscardsEditsAndReadsAgain) {
  TFormDrucker* form = OpenFormDrucker();
  ASSERT_NE(form, nullptr);
  Retype(form->Edit(2), "nicht gesendet");
  ASSERT_EQ(form->Edit(2)->text(), "nicht gesendet");
  EXPECT_EQ(OpenFormDrucker(), form);
  EXPECT_EQ(FromQt(form->Edit(2)->text()), rig.instrument.PrinterText(2));
}

// The six lines cover Latin-1 umlauts, an empty line, exactly 24 characters, an over-long line and
// leading blanks, so that each padding and cutting rule is exercised.
TEST_F(PrinterWindow, WritingPutsEverySlotIntoTheTextMemoryByteForByte) {
  TFormDrucker* form = OpenFormDrucker();
  ASSERT_NE(form, nullptr);
  const QList<Text> lines = {
      "Gr\xF6\xDF" "e \xC4\xD6\xDC \xE4\xF6\xFC \x80",  // umlauts and the euro sign
      "",                                            // an empty field
      "ABCDEFGHIJKLMNOPQRSTUVWX",                    // exactly 24
      "123456789012345678901234567890",              // longer: cut to 24
      "  leading blanks",
      "x",
  };
  // Lines longer than a field takes by typing come from a file.
  ASSERT_TRUE(WriteWholeFile(dir.File("texte.txt"), PrinterTextFile(lines)));
  // AnswerFile sets the name that the next file dialog returns.
  Dialogs::AnswerFile(dir.File("texte.txt"));
  Click(form->BtLoad);
  ASSERT_EQ(form->Lines(), lines);
  EXPECT_EQ(form->Edit(3)->text().size(), 30);  // shown whole
  // The log is cleared here so that the count below sees only the commands of the send.
  rig.instrument.ClearCommands();
  Click(form->BtSend);
  EXPECT_TRUE(Boxes::Shown().empty());
  // No connection check before the write: only the transfer's own greeting.
  EXPECT_EQ(std::count(rig.instrument.Commands().begin(), rig.instrument.Commands().end(),
                       Text("WARTUNG738")), 1);
  // Each slot is 25 bytes: the text cut to 24 characters, padded with blanks, then a zero byte.
  // For example, "x" becomes x, 23 blanks and '\0'. Six slots take 6 * 25 = 150 bytes, which
  // leaves 256 - 150 = 106 bytes to check.
  for (int s = 0; s < 6; ++s)
    EXPECT_EQ(Slot(s), lines[s].left(24).leftJustified(24, ' ') + '\0') << s;
  // 150 bytes are written; the rest of the erased memory stays erased.
  EXPECT_EQ(rig.instrument.TextMemory().mid(150), QByteArray(106, '\xFF'));

  Click(form->BtReceive);
  for (int s = 0; s < 6; ++s)
    EXPECT_EQ(FromQt(form->Edit(s)->text()), TrimTrailing(lines[s].left(24))) << s;
}

// With W102 left unanswered, the send fails. The test expects exactly one error box, the typed
// text still in the field and the transfer lock released.
TEST_F(PrinterWindow, WriteFailureIsReportedAndKeepsTheFields) {
  TFormDrucker* form = OpenFormDrucker();
  ASSERT_NE(form, nullptr);
  Retype(form->Edit(0), "neu");
  rig.instrument.Options().noAnswer = {"W102"};
  Click(form->BtSend);
  ASSERT_EQ(Boxes::Shown().size(), 1u);
  EXPECT_EQ(Boxes::Shown()[0].kind, BoxKind::Error);
  EXPECT_EQ(Boxes::Shown()[0].message, Text("Sendefehler"));
  EXPECT_EQ(form->Edit(0)->text(), "neu");
  EXPECT_FALSE(Glb->TransferBusy());
}

// Each level in the table is run against a read that fails because R101 goes unanswered. Levels 0
// and 1 lose the window; levels 2 and 3 keep it, with empty fields.
TEST_F(PrinterWindow, FailedReadClosesTheWindowBelowLevelTwo) {
  struct Case {
    int32_t level;
    bool closes;
  };
  for (const Case c : {Case{0, true}, Case{1, true}, Case{2, false}, Case{3, false}}) {
    SCOPED_TRACE(c.level);
    Glb->UserLevel = c.level;
    Boxes::Clear();
    rig.instrument.Options().noAnswer = {"R101"};
    rig.instrument.ClearCommands();
    TFormDrucker* form = OpenFormDrucker();
    EXPECT_TRUE(Glb->PrinterReadFailed);
    EXPECT_FALSE(Glb->TransferBusy());
    ASSERT_FALSE(Boxes::Shown().empty());
    EXPECT_EQ(Boxes::Shown()[0].message, Text("Empfangsfehler"));
    EXPECT_EQ(form == nullptr, c.closes);
    EXPECT_EQ(FormDrucker() == nullptr, c.closes);
    // Closing releases the instrument.
    EXPECT_EQ(Sent(rig, "W904"), c.closes);
    // A window kept after a failed read starts with the send button disabled.
    if (form) {
      for (int s = 0; s < 6; ++s) EXPECT_TRUE(form->Edit(s)->text().isEmpty());
      EXPECT_FALSE(form->BtSend->isEnabled());
      // Typing makes it sendable again.
      Type(form->Edit(0), "a");
      EXPECT_TRUE(form->BtSend->isEnabled());
      // The window is deleted here so that the next case opens a new one. The posted-event flush
      // below then deletes the windows that closed themselves.
      delete form;
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The next case sets noAnswer again. Clearing it here leaves the instrument answering after
    // the last case.
    rig.instrument.Options().noAnswer.clear();
  }
}

// A silent instrument shows the no-instrument text as information rather than as an error. The
// window stays open and the typed field is kept.
TEST_F(PrinterWindow, NoInstrumentKeepsTheFieldsAndMarksTheReadFailed) {
  TFormDrucker* form = OpenFormDrucker();
  ASSERT_NE(form, nullptr);
  Retype(form->Edit(1), "bleibt");
  // The image is captured before the failing read so that the test can show the file was not
  // rewritten.
  const QByteArray image = ReadFile(dir.File("userorx720nt.bin"));
  rig.instrument.Options().silent = true;
  Boxes::Clear();
  Click(form->BtReceive);
  ASSERT_EQ(Boxes::Shown().size(), 1u);
  EXPECT_EQ(Boxes::Shown()[0].kind, BoxKind::Info);
  EXPECT_EQ(Boxes::Shown()[0].message, Glb->NoInstrumentText());
  EXPECT_EQ(form->Edit(1)->text(), "bleibt");
  // The upload must not take the image of an earlier read for this one's.
  EXPECT_TRUE(Glb->PrinterReadFailed);
  EXPECT_EQ(ReadFile(dir.File("userorx720nt.bin")), image);
  EXPECT_EQ(FormDrucker(), form);
}

// In both cases the folder named by UserBinPath does not exist or no path is given, and the file
// lands in the program folder.
TEST_F(PrinterWindow, UserImageGoesToTheProgramFolderWhenItsFolderIsMissing) {
  struct Case {
    QString userBinPath;
    QString written;  // relative to the program folder
  };
  const std::vector<Case> cases = {
      {dir.File("gibtsnicht/userX.bin"), "userX.bin"},
      {"", "userorx720nt.bin"},  // no name at all: the default one, not the folder
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.userBinPath.toStdString());
    Glb->UserBinPath = c.userBinPath;
    // The file is removed first so that the size check proves this open wrote it.
    QFile::remove(dir.File(c.written));
    ASSERT_NE(OpenFormDrucker(), nullptr);
    // UserBinPath is rewritten to the place actually used.
    EXPECT_EQ(Glb->UserBinPath, dir.File(c.written));
    EXPECT_EQ(ReadFile(dir.File(c.written)).size(), 256);
    EXPECT_TRUE(Boxes::Shown().empty());
  }
}

// The hook answers 0 for the image path and -1 for any other path. The box must end with a
// carriage return, the path and "!!". The read itself still counts, but the saved flag stays
// false.
TEST_F(PrinterWindow, UserImageWriteErrorIsReportedRepairedAndTheReadStillCounts) {
  const QString target = dir.File("userorx720nt.bin");
  SetWriteFaultHook([target](const QString& path) -> qint64 { return path == target ? 0 : -1; });
  TFormDrucker* form = OpenFormDrucker();
  ASSERT_NE(form, nullptr);
  ASSERT_EQ(Boxes::Shown().size(), 1u);
  EXPECT_EQ(Boxes::Shown()[0].kind, BoxKind::Info);
  // The suffix "\r", path, "!!" is 3 characters longer than the path, so the next check needs at
  // least one more character in front of it.
  EXPECT_TRUE(Boxes::Shown()[0].message.endsWith("\r" + FromQt(target) + "!!"));
  EXPECT_GT(Boxes::Shown()[0].message.size(), FromQt(target).size() + 3);  // the system's text first
  EXPECT_FALSE(Glb->PrinterReadFailed);
  // An upload must not go on without its backup of the texts.
  EXPECT_FALSE(UserImageSaved());
  EXPECT_EQ(FromQt(form->Edit(3)->text()), rig.instrument.PrinterText(3));
  // The configuration was rebuilt from the program folder.
  EXPECT_TRUE(IniFile(Glb->IniPath()).ValueExists("KONFIG", "UserFile"));
}

// Stores six typed lines, clears the fields, loads the file back, then round-trips a line longer
// than a field accepts by typing.
TEST_F(PrinterWindow, StoreAndLoadTheSixLineFile) {
  TFormDrucker* form = OpenFormDrucker();
  ASSERT_NE(form, nullptr);
  const QList<Text> lines = {"K\xF6pf 1", "", "Kopf 3", "Fu\xDF 1", "123456789012345678901234", "F3"};
  for (int s = 0; s < 6; ++s) Retype(form->Edit(s), ToQt(lines[s]));
  ASSERT_EQ(form->Lines(), lines);
  const QString file = dir.File("texte.TXT");
  // The answered name has no extension, and the file expected is texte.TXT in upper case.
  Dialogs::AnswerFile(dir.File("texte"));  // the default extension is added
  Click(form->BtStore);
  ASSERT_EQ(Dialogs::Files().size(), 1u);
  EXPECT_EQ(Dialogs::Files()[0].kind, FileDialogKind::Save);
  EXPECT_EQ(Dialogs::Files()[0].folder, Glb->ProgramDir);
  EXPECT_EQ(Dialogs::Files()[0].filter, Text("Textdatei (*.txt)|*.txt|Alle Dateien (*.*)|*.*"));
  // Each field becomes one line ending in CR LF, so the empty second field gives an empty line.
  EXPECT_EQ(ReadFile(file), QByteArray("K\xF6pf 1\r\n\r\nKopf 3\r\nFu\xDF 1\r\n"
                                       "123456789012345678901234\r\nF3\r\n"));
  // After a store, the open dialog starts at the stored file.
  EXPECT_EQ(form->OpenDialog.FileName, file);

  Click(form->BtClear);
  for (int s = 0; s < 6; ++s) EXPECT_TRUE(form->Edit(s)->text().isEmpty());
  Dialogs::AnswerFile(file);
  Click(form->BtLoad);
  EXPECT_EQ(form->Lines(), lines);
  // Dialogs::Files() records every dialog shown; index 1 is the load that follows the store.
  EXPECT_EQ(Dialogs::Files()[1].fileName, file);  // the dialog remembers the file
  EXPECT_TRUE(Boxes::Shown().empty());

  // A line longer than a field takes is stored as the field holds it.
  const QString longer = dir.File("lang.txt");
  // A file with one 27-character line fills field 0 and empties the other five fields. Storing
  // then writes 27 characters and five empty lines.
  ASSERT_TRUE(WriteWholeFile(longer, "123456789012345678901234567\r\n"));
  Dialogs::AnswerFile(longer);
  Click(form->BtLoad);
  const QString again = dir.File("wieder.txt");
  Dialogs::AnswerFile(again);
  Click(form->BtStore);
  EXPECT_EQ(ReadFile(again), QByteArray("123456789012345678901234567\r\n\r\n\r\n\r\n\r\n\r\n"));
}

// Loading trims trailing blanks, tabs and control bytes, accepts a bare LF, fills missing lines
// with empty text and ignores lines after the sixth.
TEST_F(PrinterWindow, LoadingShortLongAndUnreadableFiles) {
  TFormDrucker* form = OpenFormDrucker();
  ASSERT_NE(form, nullptr);
  const QString shortFile = dir.File("kurz.txt");
  ASSERT_TRUE(WriteWholeFile(shortFile, "eins  \t\r\nzwei\nnull\x01\r\n"));
  Dialogs::AnswerFile(shortFile);
  Click(form->BtLoad);
  // The load dialog opens in the program folder, and the loaded name becomes the save dialog's
  // name.
  EXPECT_EQ(Dialogs::Files()[0].folder, Glb->ProgramDir);
  EXPECT_EQ(form->Lines(), (QList<Text>{"eins", "zwei", "null", "", "", ""}));
  EXPECT_EQ(form->SaveDialog.FileName, shortFile);

  const QString longFile = dir.File("lang.txt");
  ASSERT_TRUE(WriteWholeFile(longFile, "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n"));
  Dialogs::AnswerFile(longFile);
  Click(form->BtLoad);
  EXPECT_EQ(form->Lines(), (QList<Text>{"1", "2", "3", "4", "5", "6"}));

  // A file that does not exist gives one error box and leaves the six fields as they were.
  Dialogs::AnswerFile(dir.File("fehlt.txt"));
  Click(form->BtLoad);
  ASSERT_EQ(Boxes::Shown().size(), 1u);
  EXPECT_EQ(Boxes::Shown()[0].kind, BoxKind::Error);
  EXPECT_EQ(form->Lines(), (QList<Text>{"1", "2", "3", "4", "5", "6"}));

  // Cancelled: nothing changes.
  Click(form->BtLoad);
  EXPECT_EQ(form->Lines(), (QList<Text>{"1", "2", "3", "4", "5", "6"}));
}

// The 24-character limit holds for typing. Text loaded from a file may exceed it, and after that
// the text can only get shorter.
TEST_F(PrinterWindow, TypingStopsAtTwentyFourAndEnterMovesOn) {
  TFormDrucker* form = OpenFormDrucker();
  ASSERT_NE(form, nullptr);
  QLineEdit* edit = form->Edit(4);
  // The limit counts characters, so 30 typed umlauts leave 24 of them.
  Retype(edit, QString(30, QChar(0xE4)));  // ä
  EXPECT_EQ(edit->text(), QString(24, QChar(0xE4)));

  // A longer text from a file may shrink but not grow.
  const QString file = dir.File("lang.txt");
  // Four empty lines put the 30 x's into field 4, the field under test.
  ASSERT_TRUE(WriteWholeFile(file, "\r\n\r\n\r\n\r\n" + QByteArray(30, 'x') + "\r\n"));
  Dialogs::AnswerFile(file);
  Click(form->BtLoad);
  ASSERT_EQ(edit->text(), QString(30, u'x'));
  Type(edit, "y");
  EXPECT_EQ(edit->text(), QString(30, u'x'));
  QTest::keyClick(edit, Qt::Key_Backspace);
  EXPECT_EQ(edit->text().size(), 29);

  // Return moves the focus to the next field and leaves the text unchanged.
  Click(form->Edit(0));
  const QString before = form->Edit(0)->text();
  QTest::keyClick(form->Edit(0), Qt::Key_Return);
  EXPECT_EQ(form->focusWidget(), form->Edit(1));
  EXPECT_EQ(form->Edit(0)->text(), before);
}

TEST_F(PrinterWindow, ClosingIsRefusedWhileTransferringAndReleasesTheInstrument) {
  TFormDrucker* form = OpenFormDrucker();
  ASSERT_NE(form, nullptr);
  rig.instrument.ClearCommands();
  // Holding the port lease makes a transfer appear to be running, so close() must return false and
  // send no W904.
  PortLease otherTransfer = Glb->Port.TryAcquire(PortUse::Window);
  EXPECT_FALSE(form->close());
  EXPECT_EQ(FormDrucker(), form);
  EXPECT_FALSE(Sent(rig, "W904"));
  // Once the lease is released, BtClose closes the window, FormDrucker() becomes null and W904 is
  // sent.
  otherTransfer.Release();
  Click(form->BtClose);
  EXPECT_EQ(FormDrucker(), nullptr);
  EXPECT_TRUE(Sent(rig, "W904"));
}

TEST_F(PrinterWindow, ComponentsAndTexts) {
  TFormDrucker* form = OpenFormDrucker();
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->objectName(), "FormDrucker");
  EXPECT_EQ(form->windowTitle(), "Druckertexte");
  EXPECT_EQ(form->StrDrucker->objectName(), "StrDrucker");
  struct Button {
    QToolButton* button;
    const char* name;
    Text caption;
    Text hint;
  };
  const std::vector<Button> buttons = {
      {form->BtClose, "BtClose", "", "Fenster schliessen"},
      {form->BtClear, "BtClear", "Eingaben\nleeren", "Eingaben l\xF6schen"},
      {form->BtLoad, "BtLoad", "Aus Datei\nladen", "Aus Datei laden"},
      {form->BtStore, "BtStore", "In Datei\nspeichern", "In Datei Speichern"},
      {form->BtSend, "BtSend", "Zum Ger\xE4t\nsenden", "Zum Ger\xE4t senden"},
      {form->BtReceive, "BtReceive", "Aus Ger\xE4t \nholen", "Aus Ger\xE4t holen"},
  };
  // x starts at -1, so the first button may sit at 0. Each later button must lie further to the
  // right, which fixes the order of the list.
  int x = -1;
  for (const Button& b : buttons) {
    EXPECT_EQ(b.button->objectName(), b.name);
    EXPECT_EQ(FromQt(b.button->text()), b.caption) << b.name;
    EXPECT_EQ(FromQt(b.button->toolTip()), b.hint) << b.name;
    EXPECT_EQ(b.button->size(), QSize(60, 60)) << b.name;
    EXPECT_GT(b.button->x(), x) << b.name;  // in this order
    x = b.button->x();
  }
  const char* edits[] = {"EditK1", "EditK2", "EditK3", "EditF1", "EditF2", "EditF3"};
  for (int s = 0; s < 6; ++s) {
    EXPECT_EQ(form->Edit(s)->objectName(), edits[s]);
    const QFontMetrics metrics(form->Edit(s)->font());
    // An 'i' as wide as a 'W' shows that the fields use a fixed-pitch font.
    EXPECT_EQ(metrics.horizontalAdvance(u'i'), metrics.horizontalAdvance(u'W'));
  }
}

// Every failure case must leave the old file's bytes, the fields and the open dialog's name
// unchanged. A plain store afterwards must still work.
TEST_F(PrinterWindow, AFailedStoreKeepsTheOldFileAndTheFields) {
  TFormDrucker* form = OpenFormDrucker();
  ASSERT_NE(form, nullptr);
  const QList<Text> lines = form->Lines();
  const QString old = dir.File("texte.txt");
  ASSERT_TRUE(WriteWholeFile(old, "alt\r\n"));
  for (const SaveFailure& c : SaveFailures(old, dir.File("fehlt/texte.txt"))) {
    SCOPED_TRACE(c.what);
    Boxes::Clear();
    // The open dialog's name is kept to show that a failed store does not move it.
    const QString opened = form->OpenDialog.FileName;
    Dialogs::AnswerFile(c.file);
    {
      FullDiskScope disk(c.fullDisk, 4);
      Click(form->BtStore);
    }
    ASSERT_EQ(Boxes::Shown().size(), 1u);
    EXPECT_EQ(Boxes::Shown()[0].kind, BoxKind::Error);
    EXPECT_FALSE(Boxes::Shown()[0].message.isEmpty());
    EXPECT_EQ(ReadFile(old), "alt\r\n");
    EXPECT_EQ(form->Lines(), lines);
    EXPECT_EQ(form->OpenDialog.FileName, opened);
  }
  // With no fault set, the same target now gets the normal six-line file.
  Dialogs::AnswerFile(old);
  Click(form->BtStore);
  EXPECT_EQ(ReadFile(old), PrinterTextFile(lines));
}

// The hook answers 100 for the image path and -1 for any other path. The old 256 bytes of 'o' must
// survive, and the texts read stay both in the fields and in Glb->TextMemory.
TEST_F(PrinterWindow, AFailedUserImageWriteKeepsTheOldImageAndTheTexts) {
  const QString image = dir.File("userorx720nt.bin");
  const QByteArray old(256, 'o');
  ASSERT_TRUE(WriteWholeFile(image, old));
  SetWriteFaultHook([image](const QString& path) -> qint64 { return path == image ? 100 : -1; });
  TFormDrucker* form = OpenFormDrucker();
  // The hook is removed right after opening so that the later SaveUserDataImage call runs without
  // a fault.
  SetWriteFaultHook({});
  ASSERT_NE(form, nullptr);
  ASSERT_EQ(Boxes::Shown().size(), 1u);
  EXPECT_EQ(ReadFile(image), old);
  // What was read stays in memory and can be written again.
  EXPECT_EQ(Glb->TextMemory.left(160), rig.instrument.TextMemory().left(160));
  EXPECT_EQ(FromQt(form->Edit(0)->text()), rig.instrument.PrinterText(0));
  ASSERT_TRUE(SaveUserDataImage());
  EXPECT_EQ(ReadFile(Glb->UserBinPath), rig.instrument.TextMemory().left(160) + QByteArray(96, ' '));
}

}  // namespace
