// What a person meets who types and clicks through the windows of one main
// window against the in-process instrument: where the keyboard focus is when
// a window opens, the region choice before an upload, the options editor's
// copy page and its save question.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include "app/main_window.h"
#include "app/openers.h"
#include "editors/option_window.h"
#include "editors/printer_window.h"
#include "editors/records.h"
#include "editors/type_list.h"
#include "lang/translate.h"
#include "link/konfig_window.h"
#include "sim_rig.h"
#include "test_support.h"
#include "upload/region_window.h"
#include "upload/upload_window.h"
#include "util/files.h"
#include "util/helpers.h"
#include "util/inifile.h"
#include "util/msgbox.h"
#include "util/settings_store.h"

namespace {

class WindowInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    store = InstallGlb(rig, dir);
    rig.glb->UserFileDir = rig.glb->DataDir;
    rig.glb->UserFileName = "Typlist.txt";
    rig.glb->HexFileDir = rig.glb->DataDir;
    rig.glb->UserBinPath = rig.glb->DataDir + "userorx720nt.bin";
  }
  void TearDown() override {
    window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete FormRegion();
    Language().Reset();
  }

  // The main window on the screen at the given level, as the program starts it.
  TFormMain& Show(int32_t level) {
    rig.glb->UserLevel = level;
    window = std::make_unique<TFormMain>();
    window->SetArguments({"Setup720"});
    window->FormShow();
    window->show();
    QApplication::processEvents();
    return *window;
  }
  QAction* Item(const char* name) {
    QAction* item = window->findChild<QAction*>(name);
    EXPECT_TRUE(item) << name;
    return item;
  }
  // The window in the workspace's front frame.
  template <typename T>
  T* Front() {
    QMdiSubWindow* sub = window->MdiArea->activeSubWindow();
    return sub ? qobject_cast<T*>(sub->widget()) : nullptr;
  }
  // A window's one-shot timer runs out (the options editors read then).
  static void TimeRunsOut(QWidget* form, const char* timer) {
    auto* t = form->findChild<QTimer*>(timer);
    ASSERT_TRUE(t) << timer;
    ASSERT_TRUE(t->isActive()) << timer;
    t->stop();
    QMetaObject::invokeMethod(t, "timeout");
    QApplication::processEvents();
  }
  // A command that changes the instrument ("WARTUNG738" only opens the session).
  bool Wrote() const {
    for (const Text& c : rig.instrument.Commands())
      if (c.startsWith('W') && !c.startsWith("WARTUNG")) return true;
    return false;
  }

  SimRig rig;
  TempDir dir;
  std::unique_ptr<SettingsStore> store;
  std::unique_ptr<TFormMain> window;
  ScopedGlb installed{rig};
};

// A modal window comes up active, as on a desktop.
void Activate(QDialog* dialog) {
  dialog->activateWindow();
  QApplication::processEvents();
}

std::string Describe(const QWidget* w) {
  if (!w) return "nothing";
  return std::string(w->metaObject()->className()) + " " + w->objectName().toStdString();
}

// ---- the keyboard focus when a window opens ----

TEST_F(WindowInputTest, TypingIntoThePrinterTextsJustOpenedWritesNothing) {
  Show(0);
  Choose(Item("BtDruckKopfFuss"));
  TFormDrucker* form = FormDrucker();
  ASSERT_TRUE(form);
  ASSERT_FALSE(Glb->TransferBusy()) << "the read has finished";
  ASSERT_FALSE(Glb->PrinterReadFailed);
  ASSERT_EQ(form->Edit(0)->text(), QString::fromLatin1("Heizung & Sanit\xE4r Krabbe"));
  ASSERT_TRUE(form->BtSend->isEnabled());

  rig.instrument.ClearCommands();
  TypeAtFocus("Firma Neu");
  EXPECT_TRUE(rig.instrument.Commands().empty()) << "first: " << rig.instrument.Commands().front().toStdString();
  EXPECT_EQ(form->Edit(0)->text(), "Firma Neu") << "a new first header line";
  EXPECT_EQ(QApplication::focusWidget(), form->Edit(0));
  EXPECT_TRUE(Boxes::Shown().empty());

  // A second opening reads again and starts over in the first line.
  Type(form->Edit(2), "x");
  Choose(Item("MnDruckerKopfFuss1"));
  rig.instrument.ClearCommands();
  TypeAtFocus(" Neu");
  EXPECT_FALSE(Wrote());
  EXPECT_EQ(form->Edit(0)->text(), " Neu");
}

TEST_F(WindowInputTest, EveryWindowOpensWithTheFocusOnItsFirstField) {
  ASSERT_TRUE(WriteWholeFile(rig.glb->DataDir + "Typlist.txt", FixLength("01 Basis", 30) + "\r\n"));
  Show(3);
  struct Case {
    const char* what;
    std::function<void()> open;
    const char* timer;  // a one-shot timer that reads after opening
    const char* field;  // the field that has the focus; null: the window itself
  };
  const Case cases[] = {
      {"printer texts", [&] { Choose(Item("BtDruckKopfFuss")); }, nullptr, "EditK1"},
      {"options", [&] { Choose(Item("BtOption")); }, "Timer1", "EditTyp"},
      {"service options", [&] { Choose(Item("MnOptionen1")); }, "Timer1", "GridDisplay"},
      {"instrument language", [&] { Choose(Item("BtSprache")); }, "Timerdelay", "ListBoxSprache"},
      {"EEPROM", [&] { Choose(Item("BtEeProm")); }, nullptr, "Memo1"},
      {"ALV", [&] { Choose(Item("BtAlv")); }, nullptr, "EditSernr"},
      {"fuel tables", [] { OpenFuelTables(); }, nullptr, "Memo"},
      {"upload", [&] { Choose(Item("BtUpload")); }, nullptr, nullptr},
      {"map viewer", [&] { Choose(Item("mnProgListen1")); }, nullptr, "EditMapfile"},
      {"file list", [] { OpenFileList(); }, nullptr, "TreeViewDatei"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.open();
    QMdiSubWindow* sub = window->MdiArea->activeSubWindow();
    ASSERT_TRUE(sub);
    QWidget* form = sub->widget();
    if (c.timer) TimeRunsOut(form, c.timer);
    QWidget* focus = QApplication::focusWidget();
    ASSERT_TRUE(focus) << "no focus";
    EXPECT_FALSE(qobject_cast<QAbstractButton*>(focus)) << Describe(focus);
    if (c.field) {
      EXPECT_EQ(focus->objectName(), c.field) << Describe(focus);
      EXPECT_TRUE(form->isAncestorOf(focus)) << Describe(focus);
    } else {
      EXPECT_EQ(focus, form) << Describe(focus);
    }
  }
  // The terminal enables its input on a timer of its own: meanwhile no button.
  Choose(Item("MnTerminal"));
  EXPECT_FALSE(qobject_cast<QAbstractButton*>(QApplication::focusWidget()))
      << Describe(QApplication::focusWidget());
}

TEST_F(WindowInputTest, DialogsOpenWithTheFocusOnTheirFirstField) {
  Show(3);
  QString konfigFocus;
  Modals::OnNext([&](QDialog* dialog) {
    Activate(dialog);
    if (QWidget* focus = QApplication::focusWidget()) konfigFocus = focus->objectName();
  });
  Choose(Item("MnKonfiguration1"));
  EXPECT_EQ(konfigFocus, "sEditComport");

  ASSERT_TRUE(WriteWholeFile(rig.glb->DataDir + "orx720nt_a.bin", QByteArray(100, '\0')));
  ASSERT_TRUE(WriteWholeFile(rig.glb->DataDir + "orx720nt_b.bin", QByteArray(100, '\0')));
  rig.glb->HexFileName = "orx720nt.h20";
  QString regionFocus;
  Modals::OnNext([&](QDialog* dialog) {
    Activate(dialog);
    if (QWidget* focus = QApplication::focusWidget()) regionFocus = focus->objectName();
  });
  FormRegion()->ChooseRegion();
  EXPECT_EQ(regionFocus, "ListBoxRegionMain");

  // The text editor: the text, not its close button.
  ASSERT_TRUE(WriteWholeFile(dir.File("Readme.txt"), "Zeile 1\r\n"));
  QString editorFocus;
  Modals::OnNext([&](QDialog* dialog) {
    Activate(dialog);
    if (QWidget* focus = QApplication::focusWidget()) editorFocus = focus->objectName();
  });
  OpenTextEditor();  // "Readme" (shown after a change of level)
  EXPECT_EQ(editorFocus, "memotext");

  // The language manager: its list of sections.
  OpenLanguageManager();
  QApplication::processEvents();
  QWidget* manager = QApplication::activeWindow();
  ASSERT_TRUE(manager);
  EXPECT_EQ(manager->objectName(), "Formlang");
  EXPECT_EQ(Describe(QApplication::focusWidget()), "QListWidget FormList");
}

// What a button looks like with and without the focus, given by the program
// as a window's activation gives it (not by the Tab key).
bool FocusShows(QWidget* button) {
  if (QWidget* focus = QApplication::focusWidget()) focus->clearFocus();
  const QImage without = button->grab().toImage();
  button->setFocus(Qt::OtherFocusReason);
  EXPECT_TRUE(button->hasFocus()) << Describe(button);
  const QImage with = button->grab().toImage();
  return with != without;
}

TEST_F(WindowInputTest, ButtonsShowTheirFocus) {
  Show(3);
  Choose(Item("BtDruckKopfFuss"));
  TFormDrucker* form = FormDrucker();
  ASSERT_TRUE(form);
  for (QToolButton* button : {form->BtSend, form->BtReceive, form->BtClose}) {
    ASSERT_TRUE(button->autoRaise()) << "flat";
    EXPECT_TRUE(FocusShows(button)) << Describe(button);
  }
  Choose(Item("BtAlv"));
  auto* alvSend = Front<QWidget>()->findChild<QToolButton*>("BtSend");
  ASSERT_TRUE(alvSend);
  EXPECT_TRUE(FocusShows(alvSend));

  // The dialogs' buttons too.
  bool testShown = false, okShown = false;
  Modals::OnNext([&](QDialog* dialog) {
    Activate(dialog);
    auto* test = dialog->findChild<QPushButton*>("BtVerbTest");
    auto* ok = dialog->findChild<QToolButton*>("BtOK");
    ASSERT_TRUE(test && ok);
    testShown = FocusShows(test);
    okShown = FocusShows(ok);
  });
  Choose(Item("MnKonfiguration1"));
  EXPECT_TRUE(testShown) << "BtVerbTest";
  EXPECT_TRUE(okShown) << "BtOK";
}

// ---- the region choice before an upload ----

// A binary firmware image whose language table (format 3) names languages.
QByteArray RegionImage(const QList<Text>& names) {
  QByteArray data(2048, '\xFF');
  data[2] = 3;
  data[64] = static_cast<char>(names.size());
  int pos = 1024;
  for (int i = 0; i < names.size(); ++i) {
    data[67 + 4 * i] = static_cast<char>(pos & 0xFF);
    data[68 + 4 * i] = static_cast<char>(pos >> 8);
    data.replace(pos, names[i].size() + 1, names[i] + '\0');
    pos += static_cast<int>(names[i].size()) + 1;
  }
  return data;
}

QStringList Items(const QListWidget* list) {
  QStringList out;
  for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
  return out;
}

TEST_F(WindowInputTest, RegionChoiceShowsTheLanguagesOfTheFileJustClicked) {
  const QString data = rig.glb->DataDir;
  ASSERT_TRUE(WriteWholeFile(data + "orx720nt.h20", ":00000001FF\r\n"));
  ASSERT_TRUE(WriteWholeFile(data + "orx720nt.bin", RegionImage({"Deutsch", "English"})));
  ASSERT_TRUE(WriteWholeFile(data + "orx720nt_eu.bin", RegionImage({"Fran\xE7" "ais", "Italiano", "Espa\xF1ol"})));
  ASSERT_TRUE(WriteWholeFile(data + "orx720nt_os.bin", RegionImage({"Polski", "Slovensky"})));
  rig.glb->HexFileName = "orx720nt.h20";
  rig.glb->HexFilePath = data + "orx720nt.h20";
  rig.glb->BinFilePath = data + "orx720nt.bin";
  Show(1);
  Choose(Item("BtUpload"));
  auto* upload = Front<TFormloadProg>();
  ASSERT_TRUE(upload);

  QStringList files, afterOs, afterEu, afterFirst;
  Modals::OnNext([&](QDialog*) {
    TFormRegion* region = FormRegion();
    QListWidget* list = region->ListBoxRegionMain;
    files = Items(list);
    ClickRow(list, static_cast<int>(files.indexOf("orx720nt_os.bin")));
    afterOs = Items(region->ListBoxRegion);
    ClickRow(list, static_cast<int>(files.indexOf("orx720nt_eu.bin")));
    afterEu = Items(region->ListBoxRegion);
    ClickRow(list, static_cast<int>(files.indexOf("orx720nt.bin")));
    afterFirst = Items(region->ListBoxRegion);
    Click(region->BitBtn2);  // no upload today
  });
  rig.instrument.ClearCommands();
  Click(upload->BtAuto);
  ASSERT_EQ(Modals::Shown(), std::vector<QString>{"FormRegion"});
  ASSERT_EQ(files, (QStringList{"orx720nt.bin", "orx720nt_eu.bin", "orx720nt_os.bin"}));
  EXPECT_EQ(afterOs, (QStringList{"Polski", "Slovensky"}));
  EXPECT_EQ(afterEu, (QStringList{QString::fromUtf8("Français"), "Italiano", QString::fromUtf8("Español")}));
  EXPECT_EQ(afterFirst, (QStringList{"Deutsch", "English"}));
  EXPECT_FALSE(Wrote()) << "cancelled before anything was sent";
  EXPECT_EQ(rig.glb->BinFilePath, data + "orx720nt.bin");
}

// ---- the options editor's copy page and its save question ----

Text TypeLine(const Text& name, std::initializer_list<int> bits) {
  OptionContent content;
  for (int bit : bits) content.Bits[static_cast<std::size_t>(bit)] = true;
  return FixLength(name, 30) + MakeOptionString(content);
}

// While it lives, questions are answered with `yes` and noted with what
// `probe` says at that moment; every box still reaches Boxes::Shown().
class Questions {
 public:
  Questions(bool yes, std::function<size_t()> probe) {
    previous_ = SetBoxHook([this, yes, probe](const BoxRequest& request) {
      if (request.kind == BoxKind::Question) asked.push_back({request.message, probe()});
      previous_(request);
      return request.kind == BoxKind::Question && yes;
    });
  }
  ~Questions() { SetBoxHook(previous_); }
  Questions(const Questions&) = delete;
  Questions& operator=(const Questions&) = delete;

  std::vector<std::pair<Text, size_t>> asked;

 private:
  BoxHook previous_;
};

class OptionsInMainWindow : public WindowInputTest {
 protected:
  // The options editor at level 3 after its first read, with three types in
  // the list; the instrument is of type 2, "02 Komfort".
  TFormOption* OpenOptions() {
    EXPECT_TRUE(WriteWholeFile(TypeListPath(), JoinTypeLines({TypeLine("01 Basis", {0}),
                                                              TypeLine("02 Komfort", {0, 5, 9}),
                                                              TypeLine("03 Profi", {0, 5, 9, 11})})));
    QByteArray& memory = rig.instrument.ParameterMemory();
    OptionRecord record = OptionRecord::FromBytes(memory.mid(16, 16));
    record.TypeNumber = 2;
    memory.replace(16, 16, record.ToBytes());
    Show(3);
    Choose(Item("BtOption"));
    auto* form = Front<TFormOption>();
    EXPECT_TRUE(form);
    if (!form) return nullptr;
    TimeRunsOut(form, "Timer1");
    EXPECT_EQ(form->CurrentType(), 2);
    return form;
  }
  QString TypeListPath() const { return rig.glb->DataDir + "Typlist.txt"; }
  QList<Text> StoredLines() const {
    QByteArray stored;
    EXPECT_TRUE(ReadWholeFile(TypeListPath(), &stored));
    return SplitTypeLines(stored);
  }
  // Bit 30 ticked as a person does: the row chosen, then the space bar.
  static void TickBit30(TFormOption* form) {
    ASSERT_TRUE(form->Optlist->item(30)->flags() & Qt::ItemIsEnabled);
    ClickRow(form->Optlist, 30);
    TypeAtFocus(" ");
    ASSERT_EQ(form->Optlist->item(30)->checkState(), Qt::Checked);
    ASSERT_TRUE(form->Changed());
  }
  static std::vector<int> Ticked(const TFormOption* form) {
    std::vector<int> bits;
    for (int i = 0; i < form->Optlist->count(); ++i)
      if (form->Optlist->item(i)->checkState() == Qt::Checked) bits.push_back(i);
    return bits;
  }
};

TEST_F(OptionsInMainWindow, OneOkCompletesTheCopy) {
  TFormOption* form = OpenOptions();
  ASSERT_TRUE(form);
  TickBit30(form);
  {
    // The question about the tick comes before the new type is named, not
    // on the copy page.
    Questions questions(true, [] { return Dialogs::Inputs().size(); });
    Dialogs::AnswerInput(true, "04 Neu");
    Click(form->BtNeu);
    ASSERT_EQ(questions.asked.size(), 1u);
    EXPECT_EQ(questions.asked[0].first, "\xC4nderungen speichern ?");
    EXPECT_EQ(questions.asked[0].second, 0u) << "before the new-type input";
  }
  ASSERT_EQ(Dialogs::Inputs().size(), 1u);
  EXPECT_EQ(StoredLines()[1].mid(30, 31), "1000011001100001010000000000001") << "stored into 02";
  ASSERT_EQ(form->PageControl1->currentWidget(), form->TabKopie);
  ASSERT_EQ(form->ListBoxCopy->count(), 5);

  Boxes::Clear();
  ClickRow(form->ListBoxCopy, 3);  // "03 Profi"
  Click(form->BitBtnOK);
  EXPECT_TRUE(Boxes::Shown().empty()) << "asked: " << Boxes::Shown().front().message.toStdString();
  EXPECT_EQ(form->PageControl1->currentWidget(), form->TabAusstattung);
  EXPECT_EQ(Ticked(form), (std::vector<int>{0, 5, 9, 11}));
  EXPECT_TRUE(form->Changed()) << "the copy waits to be stored";
  EXPECT_EQ(form->EditTyp->currentText(), "04 Neu");

  // Another new type: the copy not stored is the question now (No drops
  // it); "Abbruch" leaves the page at once without copying.
  Dialogs::AnswerInput(true, "05 Leer");
  Boxes::AnswerNext(false);
  Click(form->BtNeu);
  ASSERT_EQ(Boxes::Shown().size(), 1u);
  ASSERT_EQ(form->PageControl1->currentWidget(), form->TabKopie);
  Boxes::Clear();
  ClickRow(form->ListBoxCopy, 2);
  Click(form->BitBtnAbbort);
  EXPECT_TRUE(Boxes::Shown().empty());
  EXPECT_EQ(form->PageControl1->currentWidget(), form->TabAusstattung);
  EXPECT_EQ(Ticked(form), std::vector<int>{});
  EXPECT_EQ(StoredLines().size(), 3) << "nothing stored by No";
}

TEST_F(OptionsInMainWindow, TheSaveQuestionComesBeforeTheReadNotInsideIt) {
  for (bool yes : {false, true}) {
    SCOPED_TRACE(yes ? "yes" : "no");
    TFormOption* form = OpenOptions();
    ASSERT_TRUE(form);
    TickBit30(form);
    rig.instrument.ClearCommands();
    {
      Questions questions(yes, [this] { return rig.instrument.Commands().size(); });
      Click(form->BtReceive);
      ASSERT_EQ(questions.asked.size(), 1u);
      EXPECT_EQ(questions.asked[0].first, "\xC4nderungen speichern ?");
      EXPECT_EQ(questions.asked[0].second, 0u) << "before the first command of the exchange";
    }
    bool option = false, lists = false;
    for (const Text& c : rig.instrument.Commands()) {
      option = option || c == "R1050010";
      lists = lists || c == "R1050040";
    }
    EXPECT_TRUE(option && lists) << "both records read after the answer";
    EXPECT_FALSE(form->Changed());
    EXPECT_EQ(form->Optlist->item(30)->checkState(), Qt::Unchecked) << "the instrument's bits";
    // Yes stored the tick into the type shown while it was made.
    const QList<Text> lines = StoredLines();
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[1][30 + 30], yes ? '1' : '0');
    EXPECT_EQ(lines[0], TypeLine("01 Basis", {0}));
    window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

}  // namespace
