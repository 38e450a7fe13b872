// The interface language as a person meets it: the start in manager mode,
// a choice in the "Sprache" menu with every window open, the "Diagnose"
// window, the level prompt, and Qt's own texts.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QWindow>

#include "lang/language_file.h"
#include "lang/language_window.h"
#include "link/glb.h"
#include "shown_main_window.h"
#include "util/msgtable.h"

namespace {

// Checks that the interface language reaches what the program shows: captions, toolbar texts,
// Glb's message table, the Diagnose window, the level prompt and Qt's built-in dialog and menu
// texts. The fixture copies the two shipped language files into the temporary directory and parses
// the English one, so expected values come from that file rather than from strings typed into the
// tests. Languages are picked through the items of the "Sprache" menu, exactly as a user would.
// RealInputBoxes swaps the dialog hook for its lifetime, so the level prompt appears as the real
// input box and its layout and buttons can be inspected.
const char* const kShipped[] = {"DEU_SETUP720.LNG", "ENG_SETUP720.LNG"};

class LanguageSwitch : public ShownMainWindow {
 protected:
  void SetUp() override {
    ShownMainWindow::SetUp();
    // The files must be in place before the window is shown, because the "Sprache" menu and
    // translation read the directory; a failed copy ends SetUp fatally, so the test body does not
    // run.
    for (const char* name : kShipped)
      ASSERT_TRUE(QFile::copy(QStringLiteral(SETUP720_SOURCE_DIR "/lang/") + name,
                              dir.File(QLatin1String(name))));
    // The parsed English file is the reference that English() looks values up in.
    ASSERT_TRUE(ReadLanguageFile(dir.File("ENG_SETUP720.LNG"), &english));
  }

  // The entry of the "Sprache" menu with that caption.
  QAction* LanguageItem(const QString& caption) {
    // Matches the visible text exactly, so the caption must be the menu text, such as "English" or
    // "Deutsch"; if nothing matches, the test gets a non-fatal failure and a null action.
    for (QAction* item : window->Sprache1->actions())
      if (item->text() == caption) return item;
    ADD_FAILURE() << "no language " << caption.toStdString();
    return nullptr;
  }

  // The English value of an entry, or empty.
  QString English(const Text& section, const Text& key) {
    // A negative index means the section is absent; otherwise the first line whose key matches
    // wins, and its value goes through ValueToText and ToWidgetText so it compares directly with a
    // widget's text. An empty result doubles as "not in the file", which the button loop below
    // uses to skip unnamed buttons.
    const qsizetype s = english.Find(section);
    if (s < 0) return {};
    for (const Text& line : english.sections[s].lines)
      if (EntryKey(line) == key) return ToWidgetText(ValueToText(SplitEntry(line).value));
    return {};
  }

  QWidget* Diagnose() { return window->DiagnoseWindow; }

  LanguageSections english;
};

// Runs the real input box for the level (not the test's answer hook) while it lives.
class RealInputBoxes {
 public:
  // The hook that was active is saved and cleared; then a hook carrying only its file member is
  // installed, so file dialogs are still answered by the test while input boxes run for real.
  RealInputBoxes() {
    previous_ = SetDialogHook({});
    DialogHook files;
    files.file = previous_.file;
    SetDialogHook(files);
  }
  // Puts the saved hook back, so later tests get the answering hook again.
  ~RealInputBoxes() { SetDialogHook(previous_); }

 private:
  DialogHook previous_;
};

TEST_F(LanguageSwitch, StartingWithCLShowsTheManagerWhichCollectsEveryWindowShown) {
  // The "-CL" argument is what starts manager mode; Formlang must then exist and already be
  // visible after the first translation.
  Show(3, {"-CL"});
  ASSERT_TRUE(Formlang());
  EXPECT_TRUE(Formlang()->isVisible()) << "shown at the first translation";
  EXPECT_TRUE(Language().ManagerMode);
  // The main window and Glb were collected at start; a window opened now adds its section.
  QStringList listed;
  for (int i = 0; i < Formlang()->FormList->count(); ++i) listed << Formlang()->FormList->item(i)->text();
  EXPECT_TRUE(listed.contains("FormMain")) << listed.join(' ').toStdString();
  EXPECT_TRUE(listed.contains("Glb"));
  // Opening the printer header window must append its section, so the list is read a second time.
  Choose(Item("BtDruckKopfFuss"));
  listed.clear();
  for (int i = 0; i < Formlang()->FormList->count(); ++i) listed << Formlang()->FormList->item(i)->text();
  EXPECT_TRUE(listed.contains("FormDrucker")) << listed.join(' ').toStdString();
}

TEST_F(LanguageSwitch, EnglishReachesEveryOpenWindowDiagnoseAndGlbsTexts) {
  Show(3);
  // Every opener is chosen in German first, so the switch has to re-translate windows that are
  // already open rather than only new ones.
  for (const char* opener : {"BtDruckKopfFuss", "BtUpload", "BtOption", "MnOptionen1", "BtSprache",
                             "BtEeProm", "BtAlv", "MnTerminal", "mnProgListen1", "MnDiagnose1"})
    Choose(Item(opener));
  // Diagnose is checked apart from the MDI list, since it is a top-level window of its own (see
  // its transient parent in the next test).
  ASSERT_EQ(window->MdiArea->subWindowList().size(), 9);
  ASSERT_TRUE(Diagnose() && Diagnose()->isVisible());
  EXPECT_EQ(Diagnose()->windowTitle(), "Diagnose");
  EXPECT_EQ(rig.glb->StrGlobalmsg->Item(5), "Initialisierung OK");

  Choose(LanguageItem("English"));
  EXPECT_EQ(Language().LanguageName, "ENGLISH");
  EXPECT_EQ(window->MnDatei1->title(), "File");
  // The toolbar keeps the empty first line of its one-line captions.
  auto* exit = qobject_cast<QToolButton*>(window->SpeedBar1->widgetForAction(window->BtExit));
  ASSERT_TRUE(exit);
  // The caption keeps its leading newline after translation, so the text is "\nExit", not "Exit".
  EXPECT_EQ(exit->text(), "\nExit");
  EXPECT_EQ(exit->toolTip(), "Exit program");
  int checked = 0;
  for (QMdiSubWindow* sub : window->MdiArea->subWindowList()) {
    QWidget* child = sub->widget();
    const Text base = WindowBaseName(FromQt(child->objectName()));
    // WindowBaseName maps the child's object name to its section name; windows without a section
    // in the English file are skipped.
    if (english.Find(base) < 0) continue;  // the windows the language files do not reach
    SCOPED_TRACE(base.constData());
    EXPECT_EQ(child->windowTitle(), English(base, base + ".Caption"));
    // Every push and tool button the file names shows its English caption.
    for (QAbstractButton* button : child->findChildren<QAbstractButton*>()) {
      // Each button's key is "<objectName>.Caption" in the window's section; an empty value means
      // the file does not name that button.
      const QString value = English(base, FromQt(button->objectName()) + ".Caption");
      if (value.isEmpty()) continue;
      EXPECT_EQ(button->text(), value) << button->objectName().toStdString();
      ++checked;
    }
  }
  // Guards against a loop that passes vacuously because no key matched.
  EXPECT_GT(checked, 20);
  EXPECT_EQ(Diagnose()->windowTitle(), "Diagnostics");
  const struct {
    int index;
    Text text;
  } glbTexts[] = {{2, "Error 1"}, {5, "Initialisation OK"}, {7, "Memory cleared"},
                  {8, "Lines sent"}, {11, "Done"}};
  for (const auto& t : glbTexts) EXPECT_EQ(rig.glb->StrGlobalmsg->Item(t.index), t.text);

  // And back: German again everywhere.
  Choose(LanguageItem("Deutsch"));
  EXPECT_EQ(Diagnose()->windowTitle(), "Diagnose");
  EXPECT_EQ(rig.glb->StrGlobalmsg->Item(5), "Initialisierung OK");
  EXPECT_EQ(rig.glb->StrGlobalmsg->Item(8), "Zeilen gesendet");
}

TEST_F(LanguageSwitch, DiagnoseIsTranslatedWhenShownAndComesToTheFront) {
  // The English file is chosen in the INI before the window exists, so the translation happens at
  // start while Diagnose is still hidden.
  ASSERT_TRUE(WriteLanguageFileSetting(dir.File("Setup720.INI"), "ENG_SETUP720.LNG"));
  Show(2);
  ASSERT_TRUE(Diagnose());
  EXPECT_FALSE(Diagnose()->isVisible());
  Choose(Item("MnDiagnose1"));
  EXPECT_TRUE(Diagnose()->isVisible());
  EXPECT_EQ(Diagnose()->windowTitle(), "Diagnostics");
  EXPECT_EQ(rig.glb->StrGlobalmsg->Item(8), "Lines sent");
  // It belongs to the main window, so the main window never covers it.
  ASSERT_TRUE(Diagnose()->windowHandle());
  EXPECT_EQ(Diagnose()->windowHandle()->transientParent(), window->windowHandle());

  // Minimised and behind: choosing it brings it back to the front.
  Diagnose()->showMinimized();
  window->activateWindow();
  QCoreApplication::processEvents();
  Choose(Item("MnDiagnose1"));
  EXPECT_FALSE(Diagnose()->isMinimized());
  EXPECT_EQ(QApplication::activeWindow(), Diagnose());
}

TEST_F(LanguageSwitch, LevelPromptBreaksItsLinesAndSpeaksTheInterfaceLanguage) {
  // Lives for the whole test, so both prompts below are the real dialog.
  RealInputBoxes real;
  Show(3);
  const struct {
    const char* language;  // "" for the built-in German
    const char* answer;
    QString ok, cancel;
    int32_t level;
  } cases[] = {
      {"", "1", "OK", "Abbrechen", 1},
      {"English", "2", "OK", "Cancel", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    if (*c.language) Choose(LanguageItem(c.language));
    bool asked = false;
    // The callback runs on the next modal dialog; `asked` proves that it ran.
    Modals::OnNext([&](QDialog* box) {
      asked = true;
      QLabel* prompt = box->findChild<QLabel*>();
      ASSERT_TRUE(prompt);
      // The prompt holds three line breaks, so it splits into four parts with parts 1 and 2 empty,
      // e.g. "A\n\n\nB" gives "A", "", "", "B".
      const QStringList lines = prompt->text().split('\n');
      ASSERT_EQ(lines.size(), 4) << prompt->text().toStdString();
      EXPECT_TRUE(lines[1].isEmpty() && lines[2].isEmpty());
      auto* buttons = box->findChild<QDialogButtonBox*>();
      ASSERT_TRUE(buttons);
      // Mnemonic ampersands are removed so that "&OK" and "OK" compare equal.
      EXPECT_EQ(buttons->button(QDialogButtonBox::Ok)->text().remove('&'), c.ok);
      EXPECT_EQ(buttons->button(QDialogButtonBox::Cancel)->text().remove('&'), c.cancel);
      auto* edit = box->findChild<QLineEdit*>();
      ASSERT_TRUE(edit);
      // The preset is the current level: "3" in the first case, and "1" in the second because the
      // first case set it.
      EXPECT_EQ(edit->text(), QString::number(rig.glb->UserLevel)) << "the level as preset";
      Type(edit, "");
      // The text is cleared and then selected in full, so the typed answer replaces anything left
      // in the box.
      QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
      TypeAtFocus(c.answer);
      Click(buttons->button(QDialogButtonBox::Ok));
    });
    Choose(Item("MnFreigeben1"));
    EXPECT_TRUE(asked);
    EXPECT_EQ(rig.glb->UserLevel, c.level);
  }
  // The German prompt, line by line.
  Choose(LanguageItem("Deutsch"));
  // This callback clicks nothing, and the level must stay at 2 from the English case, as checked
  // below.
  Modals::OnNext([](QDialog* box) {
    EXPECT_EQ(box->windowTitle(), QString::fromUtf8("Freigabe \u00e4ndern"));
    EXPECT_EQ(box->findChild<QLabel*>()->text(),
              "Anwender = 0;  = 0; Service = 1= 1;\n\n\nFertigung = 2;= 2; Entwicklung = 3= 3;");
  });
  Choose(Item("MnFreigeben1"));
  EXPECT_EQ(rig.glb->UserLevel, 2) << "cancelled: the level stays";
}

TEST_F(LanguageSwitch, QtsOwnTextsFollowTheInterfaceLanguage) {
  Show(3);
  Choose(Item("BtEeProm"));
  // A fresh button box is made on each call, so its text reflects Qt's translation at that moment.
  const auto cancel = [] {
    QDialogButtonBox box(QDialogButtonBox::Cancel);
    return box.button(QDialogButtonBox::Cancel)->text().remove('&');
  };
  // Returns the first system-menu entry without ampersands, or empty when the frame, its menu or
  // its entries are missing.
  const auto restore = [](QMdiSubWindow* sub) {
    return sub && sub->systemMenu() && !sub->systemMenu()->actions().isEmpty()
               ? sub->systemMenu()->actions().first()->text().remove('&')
               : QString();
  };
  EXPECT_EQ(cancel(), "Abbrechen") << "German as built";
  EXPECT_EQ(restore(Frame("FormEEprom")), "Wiederherstellen");

  Choose(LanguageItem("English"));
  EXPECT_EQ(cancel(), "Cancel");
  EXPECT_EQ(restore(Frame("FormEEprom")), "Restore") << "an open window's system menu too";
  // A window opened after the switch must also get the English Qt texts.
  Choose(Item("BtDruckKopfFuss"));
  EXPECT_EQ(restore(Frame("FormDrucker")), "Restore");

  Choose(LanguageItem("Deutsch"));
  EXPECT_EQ(cancel(), "Abbrechen");
  // The window opened under English must turn German again.
  EXPECT_EQ(restore(Frame("FormDrucker")), "Wiederherstellen");
}

}  // namespace
