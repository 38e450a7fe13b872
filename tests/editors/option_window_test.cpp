// The options editor against the in-process instrument, in virtual time.
#include "editors/option_window.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "editors/option_catalogue.h"
#include "editors/records.h"
#include "editors/serial_number.h"
#include "link/glb.h"
#include "production/record_store.h"
#include "sim_rig.h"
#include "test_support.h"
#include "util/dialogs.h"
#include "util/files.h"
#include "util/helpers.h"
#include "util/inifile.h"
#include "util/settings_store.h"

namespace {

// A type line: name padded to 30, then the option string.
Text TypeLine(const Text& name, std::initializer_list<int> bits, int display1Row1, int printRow1) {
  // Only the listed bits and the first rows of display 1 and the printout are set. Every other
  // field keeps OptionContent's default.
  OptionContent content;
  for (int bit : bits) content.Bits[static_cast<std::size_t>(bit)] = true;
  content.Display[0][0] = display1Row1;
  content.Print[0] = printRow1;
  return FixLength(name, 30) + MakeOptionString(content);
}

// Type lines are numbered 01–05 by their name prefix. The box puts an entry without a line at
// index 0, so box entries 1–5 line up with these types.
QList<Text> FiveTypes() {
  return {TypeLine("01 Basis", {0}, 1, 1),          TypeLine("02 Komfort", {0, 5, 9}, 3, 37),
          TypeLine("03 Profi", {0, 5, 9, 11}, 7, 4), TypeLine("04 Italien", {19}, 2, 2),
          TypeLine("05 Service", {5, 17}, 8, 8)};
}

// The option record of the instrument with another type number, checksum fixed.
void SetInstrumentType(SimRig& rig, uint8_t type) {
  QByteArray& memory = rig.instrument.ParameterMemory();
  // The option record is the 16 bytes at offset 16. It is decoded, changed in its type field, and
  // written back into the same place.
  OptionRecord record = OptionRecord::FromBytes(memory.mid(16, 16));
  record.TypeNumber = type;
  memory.replace(16, 16, record.ToBytes());
}

// The width an item view needs for a text: the text and the view's margins
// on either side, and a check box with its margins where there is one.
int Needed(const QAbstractItemView* view, const QString& text, bool checkable = false) {
  const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
  // A check box adds its indicator width plus the margin on both sides.
  const int check = view->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, view) + 2 * margin;
  return view->fontMetrics().horizontalAdvance(text) + 2 * margin + (checkable ? check : 0);
}

// A page chosen by a click on its tab.
void ClickTab(QTabWidget* pages, QWidget* page) {
  QTabBar* bar = pages->tabBar();
  const int index = pages->indexOf(page);
  // An ASSERT inside a void helper ends only this helper. The calling test goes on, with the
  // failure recorded.
  ASSERT_TRUE(bar->isVisible() && bar->isTabVisible(index)) << page->objectName().toStdString();
  // A real mouse click on the tab runs the window's own page-change handling, including any save
  // question.
  QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(index).center());
  QCoreApplication::processEvents();
  ASSERT_EQ(pages->currentWidget(), page);
}

// A bit ticked or unticked as a person does: its row chosen, then the space bar.
void ToggleBit(QListWidget* list, int row) {
  ClickRow(list, row);
  // Space toggles the check state of the current item, the same path a keyboard user takes.
  QTest::keyClick(list, Qt::Key_Space);
}

bool SentStartingWith(const SimRig& rig, const Text& prefix) {
  // Scans every command logged since the rig's last ClearCommands.
  for (const Text& c : rig.instrument.Commands())
    if (c.startsWith(prefix)) return true;
  return false;
}

class OptionWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    rig.glb->ProgramDir = dir.Path() + "/";
    rig.glb->DataDir = rig.glb->ProgramDir + "Daten/";
    QDir().mkpath(rig.glb->DataDir);
    rig.glb->UserFileDir = rig.glb->DataDir;
    rig.glb->UserFileName = "Typlist.txt";
    rig.glb->Registry = &store;
    // Level 3 is the highest level these tests use. LocksFollowTheLevel lowers it for one case.
    rig.glb->UserLevel = 3;
    Boxes::Clear();
    // Both the box log and the scripted dialog answers start empty in each test.
    Dialogs::Clear();
  }
  void TearDown() override {
    // form is a raw pointer. Tests that let the window destroy itself set it to nullptr first, so
    // this never deletes twice.
    delete form;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  void WriteTypeList(const QList<Text>& lines) {
    // Writes the lines as one file into DataDir under the name the window is told to use.
    ASSERT_TRUE(WriteWholeFile(TypeListPath(), JoinTypeLines(lines)));
  }
  QString TypeListPath() const { return rig.glb->DataDir + "Typlist.txt"; }
  QList<Text> StoredLines() const {
    QByteArray data;
    // If the file cannot be read, data stays empty and the result has no lines.
    ReadWholeFile(TypeListPath(), &data);
    return SplitTypeLines(data);
  }

  // Creates and shows the window and lets its one-shot timer fire.
  TFormOption* Open() {
    form = new TFormOption();
    form->show();
    EXPECT_TRUE(form->Timer1->isActive());
    EXPECT_EQ(form->Timer1->interval(), 100);
    // The timeout slot is invoked directly instead of waiting 100 ms. The check after it shows the
    // timer is single-shot and never fires again.
    QMetaObject::invokeMethod(form->Timer1, "timeout");
    EXPECT_FALSE(form->Timer1->isActive()) << "the timer fires once";
    return form;
  }

  OptionBits Ticks() const {
    OptionBits bits{};
    for (int i = 0; i < form->Optlist->count(); ++i)
      bits[static_cast<std::size_t>(i)] = form->Optlist->item(i)->checkState() == Qt::Checked;
    return bits;
  }
  static OptionBits Bits(std::initializer_list<int> set) {
    OptionBits bits{};
    for (int b : set) bits[static_cast<std::size_t>(b)] = true;
    return bits;
  }
  // A type chosen in the type box.
  void SelectType(int entry) {
    // Entry is an index into the box, where entry 0 has no type-list line.
    PickEntry(form->EditTyp, entry);
    ASSERT_EQ(form->EditTyp->currentIndex(), entry);
  }
  std::vector<Text> BoxTexts(BoxKind kind) const {
    std::vector<Text> texts;
    for (const BoxRequest& b : Boxes::Shown())
      if (b.kind == kind) texts.push_back(b.message);
    return texts;
  }

  TempDir dir;
  SettingsStore store{dir.File("registry.ini")};
  SimRig rig;
  TFormOption* form = nullptr;
  ScopedGlb installed{rig};
};

TEST_F(OptionWindow, ReadingFillsTheControlsFromTheInstrument) {
  WriteTypeList(FiveTypes());
  Open();
  EXPECT_TRUE(Boxes::Shown().empty());
  EXPECT_FALSE(Glb->TransferBusy());
  EXPECT_TRUE(form->BtReceive->isEnabled()) << "controls are enabled again after the transfer";
  // Both read commands went out: the option record and then the lists.
  EXPECT_TRUE(SentStartingWith(rig, "R1050010"));
  EXPECT_TRUE(SentStartingWith(rig, "R1050040"));

  // The seeded instrument is type 5, "KRAB-0042", bits 0, 5, 6, 9, 10, 15, 17.
  EXPECT_EQ(form->EditTyp->currentText().left(10), "05 Service");
  // Type 5 matches box entry 5, "05 Service".
  EXPECT_EQ(form->CurrentType(), 5);
  EXPECT_EQ(form->EditKennziffer->text(), "05");
  EXPECT_EQ(form->EditSernr->text(), "KRAB-0042");
  EXPECT_EQ(Glb->SerialNumber, 2009020042);
  EXPECT_EQ(Ticks(), Bits({0, 5, 6, 9, 10, 15, 17}));
  EXPECT_EQ(form->windowTitle(), QString::fromUtf8("Ger\u00e4te Texte [ Typlist.txt ]"));

  const DisplayCodes display = form->GridDisplayCodes();
  // Expected codes of displays 1 and 2 from the seeded list record, with unused rows as 0.
  const std::array<int, 8> display1{1, 2, 3, 4, 7, 8, 9, 10};
  const std::array<int, 8> display2{5, 12, 13, 32, 31, 0, 0, 0};
  for (int r = 0; r < 8; ++r) {
    EXPECT_EQ(display[0][static_cast<std::size_t>(r)], display1[static_cast<std::size_t>(r)]) << r;
    EXPECT_EQ(display[1][static_cast<std::size_t>(r)], display2[static_cast<std::size_t>(r)]) << r;
  }
  EXPECT_EQ(display[2][0], 19);
  const PrintCodes print = form->GridPrintCodes();
  const std::array<int, 16> print16{1, 2, 3, 7, 4, 8, 9, 10, 37, 31, 32, 33, 34, 37, 38, 39};
  for (int r = 0; r < 16; ++r)
    EXPECT_EQ(print[static_cast<std::size_t>(r)], print16[static_cast<std::size_t>(r)]) << r;
  // The printout has 24 rows, and only the first 16 carry codes here.
  EXPECT_EQ(print[16], 0);
  // Cells read from the instrument are named from StrDis / StrPrint.
  EXPECT_TRUE(form->DisplayCellText(0, 0).startsWith("01 TRaum"));
  EXPECT_TRUE(form->PrintCellText(8).startsWith("37 Leerzeile"));
}

TEST_F(OptionWindow, AnInstrumentTypeWithoutEntryIsKeptAndSentBack) {
  WriteTypeList(FiveTypes());
  // Type 12 has no line in the five-type list.
  SetInstrumentType(rig, 12);
  Open();
  // The box falls back to entry 0, while the number field and the ticks keep what the instrument
  // sent.
  EXPECT_EQ(form->EditTyp->currentIndex(), 0);
  EXPECT_EQ(form->EditKennziffer->text(), "12");
  EXPECT_EQ(Ticks(), Bits({0, 5, 6, 9, 10, 15, 17}));
  Click(form->BtSend);
  // Byte 20 is offset 4 of the option record at 16, so the unknown type goes back to the
  // instrument unchanged.
  EXPECT_EQ(static_cast<uint8_t>(rig.instrument.ParameterMemory()[20]), 12);
}

TEST_F(OptionWindow, AWrongChecksumIsReportedAndTheListsAreNotRead) {
  WriteTypeList(FiveTypes());
  // Adding one to byte 30 is enough to make the checksum check fail.
  rig.instrument.ParameterMemory()[30] = static_cast<char>(rig.instrument.ParameterMemory()[30] + 1);
  Open();
  EXPECT_EQ(BoxTexts(BoxKind::Error), std::vector<Text>{"Options-Satz fehlerhaft"});
  EXPECT_EQ(form->StatusPanel(0), "Options-Satz fehlerhaft");
  EXPECT_EQ(form->EditSernr->displayText(), "KR  -    ");
  EXPECT_EQ(form->EditTyp->currentIndex(), 0);
  // With a bad record nothing is applied: no ticks, entry 0, and sending disabled.
  EXPECT_EQ(Ticks(), OptionBits{});
  EXPECT_FALSE(form->BtSend->isEnabled());
  EXPECT_FALSE(SentStartingWith(rig, "R1050020")) << "the lists are not read";
  EXPECT_FALSE(Glb->TransferBusy());

  // Applying a real entry afterwards clears the status panel.
  SelectType(2);
  EXPECT_EQ(form->StatusPanel(0), "");
}

TEST_F(OptionWindow, NoInstrumentShowsTheInformationAndKeepsTheWindow) {
  WriteTypeList(FiveTypes());
  rig.instrument.Options().silent = true;
  Open();
  EXPECT_EQ(BoxTexts(BoxKind::Info), std::vector<Text>{Glb->NoInstrumentText()});
  // No read command reached the instrument's log.
  EXPECT_FALSE(SentStartingWith(rig, "R105"));
  EXPECT_FALSE(Glb->TransferBusy());
  // Unlike the service options window, this window stays open when no instrument answers.
  EXPECT_TRUE(form->isVisible());
}

TEST_F(OptionWindow, ApplyingATypeAndSendingWritesBothRecords) {
  WriteTypeList(FiveTypes());
  Open();
  SelectType(2);  // "02 Komfort": bits 0, 5, 9; display 1 row 1 CO2 (03), printout row 1 Leerzeile (37)
  EXPECT_EQ(form->CurrentType(), 2);
  EXPECT_EQ(form->EditKennziffer->text(), "02");
  EXPECT_EQ(Ticks(), Bits({0, 5, 9}));
  // Cells filled from the type list take their names from ValueNames and not from the read names,
  // so "03 O2" appears here.
  EXPECT_EQ(form->DisplayCellText(0, 0), "03 O2") << "applied cells are named from ValueNames";
  EXPECT_EQ(form->DisplayCellText(0, 1), "00 -");
  ASSERT_TRUE(form->BtSend->isEnabled());
  // Only commands sent by the click are checked below.
  rig.instrument.ClearCommands();
  Click(form->BtSend);
  EXPECT_TRUE(Boxes::Shown().empty());
  EXPECT_FALSE(Glb->TransferBusy());

  const QByteArray memory = rig.instrument.ParameterMemory();
  const QByteArray option = memory.mid(16, 16);
  EXPECT_TRUE(OptionRecord::ChecksumValid(option));
  // KRAB-0042 little-endian, type 2, bits 0 (0x80 in byte 5), 5 (0x04), 9 (0x40 in byte 6).
  EXPECT_EQ(option.left(9).toHex(), QByteArray("8a36bf77") + "02" + "84400000");
  // Bytes 9–13 of the record are zero because no other bits are set.
  EXPECT_EQ(option.mid(9, 5), QByteArray(5, '\0'));
  // Display 1 row 1 CO2 -> value 2; all other rows empty; printout row 1 blank line.
  EXPECT_EQ(static_cast<uint8_t>(memory[32]), 2);
  // The list record spans 32–79: three displays of 8 rows fill 32–55, and the 24 printout rows
  // fill 56–79. Empty rows are written as 255.
  for (int i = 33; i < 56; ++i) EXPECT_EQ(static_cast<uint8_t>(memory[i]), 255) << i;
  EXPECT_EQ(static_cast<uint8_t>(memory[56]), 254);
  for (int i = 57; i < 80; ++i) EXPECT_EQ(static_cast<uint8_t>(memory[i]), 255) << i;
  EXPECT_FALSE(SentStartingWith(rig, "R001")) << "no connection check before sending";
}

TEST_F(OptionWindow, AFailedSendIsReported) {
  WriteTypeList(FiveTypes());
  Open();
  SelectType(2);
  // The instrument goes silent only after the type is chosen, so the read succeeded and just the
  // send fails.
  rig.instrument.Options().silent = true;
  Click(form->BtSend);
  EXPECT_EQ(BoxTexts(BoxKind::Error), std::vector<Text>{"Sende Fehler"});
  EXPECT_FALSE(Glb->TransferBusy());
}

TEST_F(OptionWindow, ClosingIsRefusedWhileTransferring) {
  Open();
  PortLease otherTransfer = Glb->Port.TryAcquire(PortUse::Window);
  EXPECT_FALSE(form->close());
  EXPECT_TRUE(form->isVisible());
  otherTransfer.Release();
  // form is a raw pointer, so a QPointer is needed to see whether the close really deleted the
  // window.
  QPointer<TFormOption> alive(form);
  EXPECT_TRUE(form->close());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(alive.isNull()) << "a closed window is destroyed";
  // Cleared so TearDown does not delete a destroyed window.
  form = nullptr;
}

TEST_F(OptionWindow, OpeningTwiceBringsTheSameWindow) {
  TFormOption* first = OpenFormOption();
  // The first window's read is triggered by hand. The second OpenFormOption call must hand back
  // this same instance.
  QMetaObject::invokeMethod(first->Timer1, "timeout");
  EXPECT_EQ(OpenFormOption(), first);
  // Handing the window to the fixture lets TearDown delete it.
  form = first;
}

TEST_F(OptionWindow, LocksFollowTheLevel) {
  // Bits 2 and 13 are labelled "n.b.", bit 0 "LTA 1", bit 1 "Speicher 256K".
  struct Case {
    int level;
    bool bit0Locked;   // set, assigned
    bool bit1Locked;   // clear, assigned
    bool bit2Locked;   // clear, "n.b."
    bool bit13Locked;  // set, "n.b."
  };
  // At level 2, bit 0 is set and locked while bit 1 is clear and free. At level 3 only bit 13, set
  // and labelled "n.b.", stays locked.
  const std::vector<Case> cases = {{2, true, false, true, true}, {3, false, false, false, true}};
  for (const Case& c : cases) {
    rig.glb->UserLevel = c.level;
    // A one-type list is written for each case, and a new window is opened and deleted per level.
    WriteTypeList({TypeLine("01 Basis", {0, 13}, 1, 1)});
    Open();
    SelectType(1);
    // A bit counts as locked when its item lacks ItemIsEnabled.
    auto locked = [this](int bit) { return !(form->Optlist->item(bit)->flags() & Qt::ItemIsEnabled); };
    EXPECT_EQ(locked(0), c.bit0Locked) << c.level;
    EXPECT_EQ(locked(1), c.bit1Locked) << c.level;
    EXPECT_EQ(locked(2), c.bit2Locked) << c.level;
    EXPECT_EQ(locked(13), c.bit13Locked) << c.level;
    // Creating and storing types is offered only at level 3.
    EXPECT_EQ(form->BtNeu->isEnabled(), c.level == 3);
    EXPECT_EQ(form->BtStore->isEnabled(), c.level == 3);
    delete form;
    form = nullptr;
  }
}

TEST_F(OptionWindow, ChoosersShiftTheColumnAndLoeschenRemovesARow) {
  Open();  // display 2 from the instrument: 05 12 13 32 31 00 00 00
  auto column = [this](int c) {
    std::vector<int> codes;
    for (int r = 0; r < 8; ++r)
      codes.push_back(form->GridDisplayCodes()[static_cast<std::size_t>(c)][static_cast<std::size_t>(r)]);
    return codes;
  };
  ASSERT_FALSE(form->Changed());
  ClickTab(form->PageControl1, form->TabDisplay);
  ClickRow(form->GridDisplay, 2, 1);  // row 3: "Löschen" moves rows 4..8 up
  // The delete code is used as the chooser row to double-click.
  DoubleClickRow(form->list_dw1, kDisplayDeleteCode);
  // Rows 4–8 move up one, and the freed last row becomes 0.
  EXPECT_EQ(column(1), (std::vector<int>{5, 12, 32, 31, 0, 0, 0, 0}));
  EXPECT_EQ(form->DisplayCellText(1, 7), "");
  EXPECT_FALSE(form->Changed()) << "the Loeschen command is no edit";
  EXPECT_EQ(column(0), (std::vector<int>{1, 2, 3, 4, 7, 8, 9, 10})) << "other columns stay";

  ClickRow(form->GridDisplay, 4, 1);  // row 5: rows 5..7 move down, row 8 is lost
  DoubleClickRow(form->list_dw1, 7);
  // Code 7 is inserted at row 5, and 0, 0, 0 shift down with the last one lost.
  EXPECT_EQ(column(1), (std::vector<int>{5, 12, 32, 31, 7, 0, 0, 0}));
  EXPECT_EQ(form->DisplayCellText(1, 4), FromQt(form->list_dw1->item(7)->text()));
  EXPECT_TRUE(form->DisplayCellText(1, 4).startsWith("07 CO2"));
  // After an insert the cursor moves to the next row, here from 4 to 5.
  EXPECT_EQ(form->GridDisplay->currentRow(), 5);
  EXPECT_TRUE(form->Changed());

  ClickRow(form->GridDisplay, 7, 1);  // row 8: replaced, the cursor stays
  DoubleClickRow(form->list_dw1, 9);
  EXPECT_EQ(column(1), (std::vector<int>{5, 12, 32, 31, 7, 0, 0, 9}));
  EXPECT_EQ(form->GridDisplay->currentRow(), 7);

  // The printout list: 24 rows, "Löschen" is code 45.
  Boxes::AnswerNext(false);  // the page change asks about the edits
  ClickTab(form->PageControl1, form->TabDrucken);
  ClickRow(form->Gridprint, 0, 0);
  // Deleting printout row 1 moves every row up, so row 24 becomes 0.
  DoubleClickRow(form->list_dw2, kPrintDeleteCode);
  EXPECT_EQ(form->GridPrintCodes()[0], 2);
  EXPECT_EQ(form->GridPrintCodes()[23], 0);
  ClickRow(form->Gridprint, 23, 0);
  // On the last row an insert has nothing to shift, so it only sets the value.
  DoubleClickRow(form->list_dw2, 46);
  EXPECT_EQ(form->GridPrintCodes()[23], 46);
  EXPECT_TRUE(form->PrintCellText(23).startsWith("46 Co Raum"));
}

TEST_F(OptionWindow, SerialFieldTakesUpperCaseAndShowsTheNumber) {
  Open();
  struct Case {
    const char* typed;  // after "KR"
    const char* field;
    const char* number;
  };
  const std::vector<Case> cases = {{"ta0001", "KRTA-0001", "2003010001"},
                                   {"ng9999", "KRNG-9999", "Fehler"},
                                   {"nn9999", "KRNN-9999", "2020129999"}};
  for (const Case& c : cases) {
    // Typing starts after the fixed "KR". The field turns the letters to upper case and the
    // numeric field follows each change.
    Retype(form->EditSernr, c.typed);
    EXPECT_EQ(form->EditSernr->text(), c.field) << c.typed;
    // An unconvertible serial shows "Fehler" instead of a number.
    EXPECT_EQ(form->EditSernrint->text(), c.number) << c.typed;
  }
}

TEST_F(OptionWindow, NewTypeCopiedStoredAndReloaded) {
  WriteTypeList(FiveTypes());
  Open();
  // Answers the next input box with OK and the new type's name.
  Dialogs::AnswerInput(true, "06 Neu");
  Click(form->BtNeu);
  ASSERT_EQ(Dialogs::Inputs().size(), 1u);
  EXPECT_EQ(Dialogs::Inputs()[0].defaultText, "06 Test");
  EXPECT_EQ(Dialogs::Inputs()[0].caption, "Neuer Ger\xE4tetyp");
  // A new type opens the copy page so an existing type can be copied into it.
  EXPECT_EQ(form->PageControl1->currentWidget(), form->TabKopie);
  EXPECT_EQ(form->EditTyp->currentText(), "06 Neu");
  EXPECT_EQ(form->CurrentType(), 6);
  EXPECT_TRUE(form->Changed());
  ASSERT_EQ(form->ListBoxCopy->count(), 7);

  ClickRow(form->ListBoxCopy, 3);  // "03 Profi"
  Click(form->BitBtnOK);
  EXPECT_EQ(form->PageControl1->currentWidget(), form->TabAusstattung);
  // Copying "03 Profi" brings over its bits 0, 5, 9 and 11.
  EXPECT_EQ(Ticks(), Bits({0, 5, 9, 11}));
  EXPECT_TRUE(form->BtSend->isEnabled());
  EXPECT_TRUE(form->Changed()) << "the copy waits to be stored";

  const QString other = dir.File("Eigene.txt");
  // Storing into another file also switches the window to that file name.
  Dialogs::AnswerFile(other);
  Click(form->BtStore);
  EXPECT_EQ(Glb->UserFileName, "Eigene.txt");
  EXPECT_EQ(form->windowTitle(), QString::fromUtf8("Ger\u00e4teoptionen [ Eigene.txt ]"));
  EXPECT_FALSE(form->Changed());
  QByteArray data;
  ASSERT_TRUE(ReadWholeFile(other, &data));
  const QList<Text> lines = SplitTypeLines(data);
  ASSERT_EQ(lines.size(), 6);
  // A stored line is 280 characters: the 30-character name, then the option string.
  EXPECT_EQ(lines[5].size(), 280);
  EXPECT_EQ(lines[5].left(30), FixLength("06 Neu", 30));
  // The option string starts with one '0' or '1' per bit. Bits 0, 5, 9 and 11 of the copy give
  // ones at those offsets.
  EXPECT_EQ(lines[5].mid(30, 31), "1000010001010000000000000000000");
  // Display 1 row 1 sits at offset 30 + 50 as two digits. "07" is the copied type's value.
  EXPECT_EQ(lines[5].mid(30 + 50, 2), "07") << "display 1 row 1 of the copied type";
  // Existing lines are written back unchanged.
  EXPECT_EQ(lines[0], FiveTypes()[0]);

  // A new window reads the list from the file again.
  delete form;
  form = nullptr;
  Open();
  // Seven entries: entry 0 plus the six stored lines.
  ASSERT_EQ(form->EditTyp->count(), 7);
  EXPECT_EQ(form->EditTyp->itemText(6).left(6), "06 Neu");
  SelectType(6);
  EXPECT_EQ(Ticks(), Bits({0, 5, 9, 11}));
}

TEST_F(OptionWindow, SaveQuestionStoresIntoTheTypeThatWasShown) {
  WriteTypeList(FiveTypes());
  Open();
  SelectType(1);
  // Bit 30 is ticked on type 1, which marks the window as changed.
  ToggleBit(form->Optlist, 30);
  ASSERT_EQ(form->Optlist->item(30)->checkState(), Qt::Checked);
  EXPECT_TRUE(form->Changed());
  // Agreeing to the save question stores the edit before the switch to type 3.
  Boxes::AnswerNext(true);
  SelectType(3);
  ASSERT_EQ(Boxes::Shown().size(), 1u);
  EXPECT_EQ(Boxes::Shown()[0].message, "\xC4nderungen speichern ?");
  const QList<Text> lines = StoredLines();
  ASSERT_EQ(lines.size(), 5);
  // The edit lands in type 1's line, not in the newly chosen type 3: bits 0 and 30.
  EXPECT_EQ(lines[0].mid(30, 31), "1000000000000000000000000000001");
  EXPECT_EQ(lines[2], FiveTypes()[2]);
  // After saving, type 3 is applied as usual.
  EXPECT_EQ(Ticks(), Bits({0, 5, 9, 11}));
}

TEST_F(OptionWindow, DeletingATypeMovesTheLaterOnesUp) {
  WriteTypeList(FiveTypes());
  Open();
  SelectType(3);
  // Agrees to the delete confirmation.
  Boxes::AnswerNext(true);
  Click(form->BtDel);
  const QList<Text> lines = StoredLines();
  ASSERT_EQ(lines.size(), 4);
  // The old fourth line moved up into the third place.
  EXPECT_EQ(lines[2], FiveTypes()[3]);
  EXPECT_EQ(form->EditTyp->count(), 5);
  EXPECT_EQ(form->EditTyp->itemText(3).left(10), "04 Italien");
  // After the delete, entry 1 is selected.
  EXPECT_EQ(form->EditTyp->currentIndex(), 1);
  EXPECT_EQ(form->CurrentType(), 1);

  // Entry 0 has no line: an error, nothing changes.
  SelectType(0);
  Boxes::Clear();
  Boxes::AnswerNext(true);
  Click(form->BtDel);
  EXPECT_EQ(BoxTexts(BoxKind::Error).size(), 1u);
  EXPECT_EQ(StoredLines().size(), 4);
}

TEST_F(OptionWindow, LoadingAnotherTypeListPadsItAndWritesTheSettings) {
  WriteTypeList(FiveTypes());
  Open();
  const QString other = dir.File("Andere.txt");
  // The new file has one bare name line and one full line. Loading pads the list to 48 entries.
  ASSERT_TRUE(WriteWholeFile(other, "01 Anders\r\n" + TypeLine("02 Zwei", {3}, 4, 5) + "\r\n"));
  SelectType(2);
  Dialogs::AnswerFile(other);
  Click(form->BtLoad);
  ASSERT_EQ(Dialogs::Files().size(), 1u);
  // The file dialog opens in DataDir.
  EXPECT_EQ(Dialogs::Files()[0].folder, Glb->DataDir);
  EXPECT_EQ(Glb->UserFileName, "Andere.txt");
  // UserFileDir becomes the folder of the chosen file.
  EXPECT_EQ(Glb->UserFileDir, dir.Path() + "/");
  EXPECT_EQ(form->TypeList().Count(), 48);
  EXPECT_EQ(form->windowTitle(), QString::fromUtf8("Ger\u00e4te Texte [ Andere.txt ]"));
  // Entry 0 plus the two lines of the new file.
  EXPECT_EQ(form->EditTyp->count(), 3);
  // Type 2 stays chosen and now shows the new file's "02 Zwei" with bit 3.
  EXPECT_EQ(form->CurrentType(), 2);
  EXPECT_EQ(Ticks(), Bits({3}));
  // The chosen list and its folder are written to the INI file's KONFIG section.
  IniFile ini(Glb->IniPath());
  EXPECT_EQ(ini.ReadString("KONFIG", "Typliste", ""), "Andere.txt");
  EXPECT_EQ(ini.ReadString("KONFIG", "InitDir", ""), FromQt(dir.Path() + "/"));

  // A file that cannot be read: the information, the list as it was.
  Boxes::Clear();
  Dialogs::AnswerFile(dir.File("fehlt.txt"));
  Click(form->BtLoad);
  ASSERT_EQ(BoxTexts(BoxKind::Info).size(), 1u);
  EXPECT_TRUE(BoxTexts(BoxKind::Info)[0].endsWith("!!"));
  EXPECT_EQ(Glb->UserFileName, "Andere.txt");
  EXPECT_EQ(form->TypeList().Count(), 48);
}

TEST_F(OptionWindow, WithoutTypeListTheBoxIsEmptyAndReadingStillWorks) {
  // With no type list file there is no error. The box stays empty while the record is still read
  // and shown.
  Open();
  EXPECT_EQ(form->EditTyp->count(), 0);
  EXPECT_TRUE(Boxes::Shown().empty());
  EXPECT_EQ(form->EditKennziffer->text(), "05");
  EXPECT_EQ(form->EditSernr->text(), "KRAB-0042");
  EXPECT_EQ(Ticks(), Bits({0, 5, 6, 9, 10, 15, 17}));
  EXPECT_EQ(form->GridDisplayCodes()[0][0], 1);
}

TEST_F(OptionWindow, NothingIsCutOff) {
  WriteTypeList(FiveTypes());
  Open();
  for (int i = 0; i < form->Optlist->count(); ++i) {
    const QString text = form->Optlist->item(i)->text();
    // Option items carry a check box, so its width counts too.
    EXPECT_GE(form->Optlist->gridSize().width(), Needed(form->Optlist, text, true)) << text.toStdString();
  }
  EXPECT_EQ(form->Optlist->item(17)->text(), "Sprachumschaltung");

  struct Page {
    QWidget* page;
    QTableWidget* grid;
    QListWidget* chooser;
    std::function<Text(int32_t)> valueCell;  // cells applied from the type list
  };
  const Page pages[] = {{form->TabDisplay, form->GridDisplay, form->list_dw1, DisplayValueCell},
                        {form->TabDrucken, form->Gridprint, form->list_dw2, PrintValueCell}};
  for (const Page& p : pages) {
    SCOPED_TRACE(p.page->objectName().toStdString());
    ClickTab(form->PageControl1, p.page);
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    QStringList cells;
    for (int i = 0; i < p.chooser->count(); ++i) cells << p.chooser->item(i)->text();
    // Every value cell the type list can produce (codes 0–46) must fit as well as every chooser
    // entry.
    for (int32_t code = 0; code < 47; ++code) cells << ToQt(p.valueCell(code));
    for (const QString& text : cells) {
      EXPECT_GE(p.chooser->gridSize().width(), Needed(p.chooser, text)) << text.toStdString();
      for (int c = 0; c < p.grid->columnCount(); ++c)
        EXPECT_GE(p.grid->columnWidth(c), Needed(p.grid, text)) << text.toStdString() << " column " << c;
    }
    EXPECT_GE(p.chooser->viewport()->width(), p.chooser->gridSize().width());
    EXPECT_FALSE(p.chooser->horizontalScrollBar()->isVisible());
    // A maximum of 0 means every column fits without horizontal scrolling.
    EXPECT_EQ(p.grid->horizontalScrollBar()->maximum(), 0) << "the grid shown whole";
  }
}

// The input box itself rather than the answering hook, while it lives.
class RealInputBox {
 public:
  RealInputBox() {
    // SetDialogHook returns the hook it replaces. An empty hook turns off the scripted input
    // answer, then the file answer alone is put back.
    answering_ = SetDialogHook({});
    DialogHook files;
    files.file = answering_.file;
    SetDialogHook(files);
  }
  // Restores the scripted answers when the scope ends.
  ~RealInputBox() { SetDialogHook(answering_); }
  // Copying would restore the saved hook more than once.
  RealInputBox(const RealInputBox&) = delete;
  RealInputBox& operator=(const RealInputBox&) = delete;

 private:
  DialogHook answering_;
};

TEST_F(OptionWindow, NewTypeInputShowsItsWholeTitle) {
  WriteTypeList(FiveTypes());
  Open();
  QString title;
  int width = 0;
  int needed = 0;
  Modals::Clear();
  // Runs inside the real input box while it is modal, measures it, then fills it in and presses
  // OK.
  Modals::OnNext([&](QDialog* box) {
    title = box->windowTitle();
    // The title bar: the caption in a bold face beside the window's icon and
    // its three buttons, each as wide as the bar is high, and some margin.
    QFont bold = box->font();
    bold.setBold(true);
    // Five bar heights cover the icon and the three title-bar buttons, plus spare room for
    // margins.
    needed = QFontMetrics(bold).horizontalAdvance(title) +
             5 * box->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, box);
    width = box->width();
    auto* edit = box->findChild<QLineEdit*>();
    auto* buttons = box->findChild<QDialogButtonBox*>();
    ASSERT_TRUE(edit && buttons);
    Retype(edit, "06 Neu");
    Click(buttons->button(QDialogButtonBox::Ok));
  });
  {
    RealInputBox real;
    Click(form->BtNeu);
  }
  // Exactly one modal was shown, and it was the input box.
  ASSERT_EQ(Modals::Shown(), std::vector<QString>{"InputBox"});
  EXPECT_EQ(title, QString::fromUtf8("Neuer Gerätetyp"));
  EXPECT_GE(width, needed);
  EXPECT_EQ(form->EditTyp->currentText(), "06 Neu");
  EXPECT_EQ(form->PageControl1->currentWidget(), form->TabKopie);
}

TEST(ListCells, InsertAndDelete) {
  struct Case {
    bool insert;
    int row;
    QList<Text> expected;
  };
  const QList<Text> start = {"a", "b", "c", "d"};
  // Rows are 1-based. An insert at row r puts x at index r − 1 and drops the last cell, and on the
  // last row it just replaces. A delete removes index r − 1 and appends the fill value. Row 0 and
  // rows past the end change nothing.
  const std::vector<Case> cases = {{true, 2, {"a", "x", "b", "c"}},
                                   {true, 4, {"a", "b", "c", "x"}},
                                   {true, 1, {"x", "a", "b", "c"}},
                                   {false, 2, {"a", "c", "d", ""}},
                                   {false, 4, {"a", "b", "c", ""}},
                                   {true, 0, start},
                                   {false, 5, start}};
  for (const Case& c : cases) {
    QList<Text> cells = start;
    if (c.insert) InsertListCell(cells, c.row, "x");
    else DeleteListCell(cells, c.row, "");
    EXPECT_EQ(cells, c.expected) << c.insert << " " << c.row;
  }
}

}  // namespace

TEST_F(OptionWindow, ASendIsRecordedWithTheTypeItsBitsListsAndTypeList) {
  const QString target = "sqlite:" + dir.File("records.db");
  {
    // The record target is set in the INI file in the temporary directory before the window opens.
    IniFile ini(dir.File("Setup720.INI"));
    ini.WriteString("KONFIG", "RecordTarget", FromQt(target));
    ASSERT_TRUE(ini.UpdateFile());
  }
  WriteTypeList(FiveTypes());
  Open();
  SelectType(2);  // bits 0, 5, 9
  Click(form->BtSend);
  ASSERT_TRUE(Boxes::Shown().empty());

  QString error;
  // The same target string is parsed and opened to read back what the send stored.
  const auto records = RecordStore::Open(*ParseRecordTarget(target, &error), &error);
  ASSERT_TRUE(records) << error.toStdString();
  // An empty filter returns every record, and there must be exactly one.
  const QList<ProductionRecord> stored = records->Find({}, &error).value_or(QList<ProductionRecord>());
  ASSERT_EQ(stored.size(), 1) << error.toStdString();
  const ProductionRecord& r = stored[0];
  EXPECT_EQ(r.command, "options write");
  EXPECT_EQ(r.result, "ok");
  EXPECT_EQ(r.serialText, "KRAB-0042");
  EXPECT_EQ(r.deviceType, 2);
  // Bits are stored as a comma-separated list of set bit numbers.
  EXPECT_EQ(r.optionBits, "0,5,9");
  // The list text starts with display 1 row 1, which is 3 for type 2.
  EXPECT_TRUE(r.lists.startsWith("display 1: 3 ")) << r.lists.toStdString();
  ASSERT_EQ(r.files.size(), 1);
  EXPECT_EQ(r.files[0].role, "type list");
  // The type list file is recorded with its SHA-256, which must match the file on disk.
  EXPECT_EQ(r.files[0].sha256, FileSha256(TypeListPath()));
}
