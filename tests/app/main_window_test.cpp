// The main window: its menus and toolbar, what each level sees and may use,
// the command line, the level change, the settings reset and closing.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QToolBar>

#include "app/info_windows.h"
#include "app/main_window.h"
#include "lang/translate.h"
#include "link/konfig_window.h"
#include "sim_rig.h"
#include "test_support.h"
#include "util/files.h"
#include "util/inifile.h"
#include "util/msgtable.h"
#include "util/settings_store.h"

namespace {

// Tests the main window TFormMain: its menus, toolbar and message tables, how the user level
// shows, hides, enables and disables items, command-line options, the disclaimer, the settings
// reset, closing and MDI child handling. The fixture installs Glb over a SimRig, a temporary
// directory and a settings store. Show sets the level before the window is constructed, then
// ShowNow passes arguments, shows the window and flushes queued events, so the start logic has run
// before any check. Tests choose menu items, answer dialogs through the Dialogs, Boxes and Modals
// hooks, and read the results back from rig.glb, the store or the files on disk. TearDown destroys
// the window before resetting the shared Language state.
class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // InstallGlb returns the settings store that tests use to seed values and read them back.
    store = InstallGlb(rig, dir);
  }
  void TearDown() override {
    // The window goes before Language().Reset(), so nothing still open refers to the language
    // state as it is cleared.
    window.reset();
    Language().Reset();
  }

  // A main window shown at the given level with the given arguments, as the
  // event loop shows it at start.
  TFormMain& Show(int32_t level, const QStringList& arguments = {}) {
    // The level must be set before construction and showing, because show-time visibility reads
    // it.
    rig.glb->UserLevel = level;
    window = std::make_unique<TFormMain>();
    ShowNow(arguments);
    return *window;
  }
  void ShowNow(const QStringList& arguments = {}) {
    // "Setup720" is put first as the program name, so the given options follow it.
    window->SetArguments(QStringList{"Setup720"} + arguments);
    window->show();
    // The start logic is posted, not run inside show(); without this flush the checks would see an
    // unstarted window.
    QCoreApplication::sendPostedEvents();  // the start logic runs queued
    QCoreApplication::processEvents();
  }

  QAction* Item(const char* name) {
    QAction* item = window->findChild<QAction*>(name);
    EXPECT_TRUE(item) << name;
    return item;
  }

  SimRig rig;
  TempDir dir;
  std::unique_ptr<SettingsStore> store;
  std::unique_ptr<TFormMain> window;
  // Declared last, so it is built after rig and destroyed first; the window is already gone by
  // then through TearDown.
  ScopedGlb installed{rig};
};

TEST_F(MainWindowTest, EveryMenuItemAndButtonCarriesItsName) {
  // Built but not shown, so these checks cover the constructed state before any start logic or
  // level rule.
  window = std::make_unique<TFormMain>();
  EXPECT_EQ(window->objectName(), "FormMain");
  EXPECT_EQ(window->windowTitle(), "ORX Setup 720");
  EXPECT_TRUE(qobject_cast<QMdiArea*>(window->centralWidget()));

  const struct {
    const char* menu;
    const char* caption;
    std::vector<std::pair<const char*, const char*>> items;
  } menus[] = {
      {"MnDatei1", "Datei", {{"MnBeenden1", "Beenden"}}},
      {"MnAnwender1", "Anwender", {{"MnDruckerKopfFuss1", "Drucker Kopf/Fu\xDF"}}},
      {"MnService1",
       "Service",
       {{"MnUpload1", "Programm Upload"},
        {"MnOptionen1", "Optionen"},
        {"SpracheMessgert1", "Sprache Messger\xE4t"},
        {"MnSichern1", "Ger\xE4t sichern \x85"},
        {"MnWiederherstellen1", "Ger\xE4t wiederherstellen \x85"}}},
      {"MnHersteller1",
       "Hersteller",
       {{"MnUpload2", "Programm Upload"},
        {"MnTerminal", "Terminal"},
        {"MnOptionen2", "Optionen"},
        {"SpracheMessgert2", "Sprache Messger\xE4t"},
        {"MnBrennstoffe", "Brennstoffe"},
        {"MnEEPromA1", "EEProm A"}}},
      {"MnFenster1", "Fenster", {{"MnUeberlappend1", "\xDC" "berlappend"}}},
      {"MnSonderfunktionen1",
       "Sonderfunktionen",
       {{"MnDiagnose1", "Diagnose"},
        {"MnKonfiguration1", "Konfiguration"},
        {"MnNotladen1", "Not laden"},
        {"MnReadme1", "Readme"},
        {"MnDateizeigen1", "Dateien Zeigen"},
        {"mnProgListen1", "Map file"},
        {"Registrylschen1", "Registry-Eintrag zur\xFC" "cksetzen"}}},
      {"MnHilfe1", "Hilfe", {{"MnHilfe2", "Hilfe"}, {"MnInfo1", "Info"}}},
      {"MnFreigaben1", "Freigaben", {{"MnFreigeben1", "Freigabe \xE4ndern"}}},
      {"Sprache1", "&Sprache", {}},
  };
  const QList<QAction*> bar = window->menuBar()->actions();
  // One menu-bar action per table row; order is then checked index by index against menuAction().
  ASSERT_EQ(bar.size(), static_cast<qsizetype>(std::size(menus)));
  for (size_t m = 0; m < std::size(menus); ++m) {
    const auto& want = menus[m];
    QMenu* menu = window->findChild<QMenu*>(want.menu);
    ASSERT_TRUE(menu) << want.menu;
    EXPECT_EQ(bar[m], menu->menuAction()) << want.menu << " in menu bar order";
    EXPECT_EQ(menu->menuAction()->objectName(), want.menu);
    EXPECT_EQ(FromQt(menu->title()), want.caption);
    const QList<QAction*> items = menu->actions();
    ASSERT_EQ(items.size(), static_cast<qsizetype>(want.items.size())) << want.menu;
    for (size_t i = 0; i < want.items.size(); ++i) {
      EXPECT_EQ(items[i]->objectName(), want.items[i].first) << want.menu;
      EXPECT_EQ(FromQt(items[i]->text()), want.items[i].second);
    }
  }
  // Only the exit item's shortcut is checked.
  EXPECT_EQ(Item("MnBeenden1")->shortcut(), QKeySequence(Qt::ALT | Qt::Key_X));

  const struct {
    const char* name;
    const char* caption;
    const char* hint;
  } buttons[] = {
      {"BtExit", "\nEnde", "Programm beenden"},
      {"BtDruckKopfFuss", "Drucker\nKopf/Fu\xDF", "Druckertexte einstellen"},
      {"BtUpload", "Programm\nUpload", "Progamm laden starten"},
      {"BtOption", "\nOptionen", "Optionen verwalten"},
      {"BtSprache", "Sprache\nORX 720n", "Ger\xE4tesprache einstellen"},
      {"BtEeProm", "\nEEPromA", "EEProm-Daten auslesen / schreiben"},
      {"BtAlv", "ALV", "BtAlv|"},
  };
  QToolBar* speedBar = window->findChild<QToolBar*>("SpeedBar1");
  ASSERT_TRUE(speedBar);
  const QList<QAction*> tools = speedBar->actions();
  ASSERT_EQ(tools.size(), static_cast<qsizetype>(std::size(buttons)));
  for (size_t i = 0; i < std::size(buttons); ++i) {
    EXPECT_EQ(tools[i]->objectName(), buttons[i].name);
    EXPECT_EQ(FromQt(tools[i]->text()), buttons[i].caption);
    // ComponentHint must return the hint exactly as stored, "BtAlv|" included.
    EXPECT_EQ(ComponentHint(tools[i]), buttons[i].hint) << "the hint as given, for the language files";
    QWidget* button = speedBar->widgetForAction(tools[i]);
    ASSERT_TRUE(button);
    EXPECT_EQ(button->size(), QSize(60, 60)) << buttons[i].name;
  }

  const struct {
    const char* name;
    int count;
  } tables[] = {{"StrMain", 24}, {"StrError", 34}, {"StrBRNmsg", 13},
                {"StrPrint", 47}, {"StrDis", 42},  {"StrGlobalOpt", 32}};
  for (const auto& t : tables) {
    // Only tables that are direct children of the window count, so a table of the same name deeper
    // down cannot satisfy the check.
    auto* table = window->findChild<MessageTable*>(t.name, Qt::FindDirectChildrenOnly);
    ASSERT_TRUE(table) << t.name;
    EXPECT_EQ(table->Count(), t.count) << t.name;
  }
  // The window and Glb share one StrMain object rather than two copies.
  EXPECT_EQ(window->StrMain, rig.glb->StrMain);

  auto* label = window->findChild<QLabel*>("Label1");
  ASSERT_TRUE(label);
  EXPECT_EQ(label->text(), "...");
  EXPECT_TRUE(window->findChild<QProgressBar*>("ProgressBar1"));
}

TEST_F(MainWindowTest, TablesOutliveTheWindowInTheModule) {
  window = std::make_unique<TFormMain>();
  // While the window lives it owns the table; destroying it moves the table to Glb, so item 22
  // stays readable afterwards.
  EXPECT_EQ(rig.glb->StrMain->parent(), window.get());
  window.reset();
  ASSERT_EQ(rig.glb->StrMain->parent(), rig.glb.get());
  EXPECT_EQ(rig.glb->StrMain->Item(22),
            "Schl\xFCssel SETUP 720 in Registry wirklich zur\xFC" "cksetzen ?");
}

// The items the level rules touch, and what each level shows at show time.
const char* const kRuled[] = {"MnService1",  "MnNotladen1", "BtUpload",    "BtOption",
                              "MnHersteller1", "MnDiagnose1", "BtAlv",     "BtEeProm",
                              "BtSprache",   "MnFreigaben1", "mnProgListen1",
                              "MnReadme1",   "MnDateizeigen1", "MnBrennstoffe"};

TEST_F(MainWindowTest, ShowTimeVisibilityFollowsTheLevel) {
  // The sets build cumulatively: each level shows its own items plus those of the levels below,
  // while 7 and -1 show none of the ruled items.
  const std::set<std::string> service = {"MnService1", "MnNotladen1", "BtUpload", "BtOption"};
  std::set<std::string> production = service;
  production.insert({"MnHersteller1", "MnDiagnose1", "BtAlv", "BtEeProm", "BtSprache"});
  std::set<std::string> development = production;
  development.insert({"MnFreigaben1", "mnProgListen1"});
  const struct {
    int32_t level;
    std::set<std::string> shown;
  } cases[] = {{0, {}}, {1, service}, {2, production}, {3, development}, {7, {}}, {-1, {}}};

  for (const auto& c : cases) {
    Show(c.level);
    for (const char* name : kRuled) {
      QAction* item = Item(name);
      EXPECT_EQ(item->isVisible(), c.shown.count(name) > 0) << "level " << c.level << ": " << name;
    }
    // Readme and Dateizeigen are ruled yet in no set, so they are hidden and disabled at show time
    // at every level.
    EXPECT_EQ(Item("mnProgListen1")->isEnabled(), c.level == 3);
    EXPECT_FALSE(Item("MnReadme1")->isEnabled());
    EXPECT_FALSE(Item("MnDateizeigen1")->isEnabled());
    EXPECT_FALSE(Item("SpracheMessgert1")->isVisible()) << "no level rule shows it";
    // An action's visibility does not depend on its menu, so SpracheMessgert2 reports visible even
    // when MnHersteller1 is hidden.
    EXPECT_TRUE(Item("SpracheMessgert2")->isVisible());
    EXPECT_TRUE(Item("BtExit")->isVisible());
    EXPECT_TRUE(Item("BtDruckKopfFuss")->isVisible());
    EXPECT_TRUE(window->windowState() & Qt::WindowMaximized);
  }
}

// Worked cases: stored "3" with "/F1" gives 1; "/F" and "/Fx" give 0 despite a stored 2; "/F7"
// leaves the stored 2; "/F3 /F7" gives 3; "/osprache" in any case shows the instrument language
// item; an empty stored value with "/F2" gives 2.
TEST_F(MainWindowTest, CommandLineSetsLevelAndInstrumentLanguageItem) {
  const struct {
    const char* fid;  // stored level
    QStringList arguments;
    int32_t level;
    bool languageItem;
  } cases[] = {
      {"3", {"/F1"}, 1, false},
      {"2", {"/f2"}, 2, false},
      {"2", {"/F"}, 0, false},
      {"2", {"/Fx"}, 0, false},
      {"2", {"/F7"}, 2, false},
      {"0", {"/F3", "/F7"}, 3, false},
      {"0", {"/osprache"}, 0, true},
      {"1", {"/OSprache", "-L", "unknown"}, 1, true},
      {"", {"/F2"}, 2, false},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(store->WriteString("Software\\ORX\\Setup720\\keyf", "FID", c.fid));
    // Zeroing the level and reloading makes each case start from its stored FID rather than from
    // the previous case.
    rig.glb->UserLevel = 0;
    rig.glb->LoadRegistrySettings();
    window = std::make_unique<TFormMain>();
    ShowNow(c.arguments);
    EXPECT_EQ(rig.glb->UserLevel, c.level) << c.arguments.join(' ').toStdString();
    EXPECT_EQ(Item("SpracheMessgert1")->isVisible(), c.languageItem);
    EXPECT_EQ(Item("MnService1")->isVisible(), c.level >= 1);
  }
}

TEST_F(MainWindowTest, DisclaimerDecidesWhetherTheToolStarts) {
  for (bool accept : {false, true}) {
    // With the disclaimer not yet accepted, every start must show FormDisclaim.
    rig.glb->DisclaimerAccepted = false;
    rig.glb->UserLevel = 3;
    window = std::make_unique<TFormMain>();
    int closed = 0;
    QObject::connect(window.get(), &TFormMain::Closed, [&] { ++closed; });
    // Empties the record of shown modals, so the count below covers only this round.
    Modals::Clear();
    if (accept) {
      // Typing "ok" and pressing the dialog's OK accepts; with no callback registered, the
      // declined path runs, as closed == 1 expects.
      Modals::OnNext([](QDialog* dialog) {
        auto* disclaimer = qobject_cast<TFormDisclaim*>(dialog);
        ASSERT_TRUE(disclaimer);
        Type(disclaimer->Edit1(), "ok");
        Click(disclaimer->BtDisclaimOK());
      });
    }
    ShowNow();
    // Declining posts the close, so a second flush is needed before counting Closed.
    QCoreApplication::sendPostedEvents();  // declining closes the window, queued
    ASSERT_EQ(Modals::Shown().size(), 1u);
    EXPECT_EQ(Modals::Shown()[0], "FormDisclaim");
    EXPECT_EQ(closed, accept ? 0 : 1);
    // At level 3 MnFreigaben1 is visible only if the start went on to the level rules.
    EXPECT_EQ(Item("MnFreigaben1")->isVisible(), accept) << "the start goes on only when accepted";
    if (accept) {
      ASSERT_TRUE(FormDisclaim());
      EXPECT_FALSE(FormDisclaim()->isVisible());
    }
    CloseDisclaimer();
  }
}

TEST_F(MainWindowTest, ShowingTranslatesAndFillsTheLanguageMenu) {
  // The first line is the language's display name, which becomes the menu text; the key
  // "mnservice1" reaches MnService1, so key matching ignores case; the byte between "Printer" and
  // "Header" becomes a line break in the action text.
  ASSERT_TRUE(WriteWholeFile(dir.File("ENG_SETUP720.lng"),
                             "English\r\n"
                             "[FormMain]\r\n"
                             "FormMain.Caption=ORX Setup 720 EN\r\n"
                             "mnservice1.Caption=Service EN\r\n"
                             "BtDruckKopfFuss.Caption=Printer\xB6Header\r\n"
                             "StrMain.Strings[22]=Really reset?\r\n"));
  IniFile ini(dir.File("Setup720.INI"));
  // The INI's Main/Languagefile entry picks the file that start-up translates with.
  ini.WriteString("Main", "Languagefile", "ENG_SETUP720.lng");
  ASSERT_TRUE(ini.UpdateFile());
  Show(1);
  EXPECT_EQ(window->windowTitle(), "ORX Setup 720 EN");
  EXPECT_EQ(window->MnService1->title(), "Service EN");
  EXPECT_EQ(Item("BtDruckKopfFuss")->text(), "Printer\nHeader");
  EXPECT_EQ(rig.glb->StrMain->Item(22), "Really reset?");
  EXPECT_EQ(rig.glb->LanguageName, "ENGLISH");
  const QList<QAction*> languages = window->Sprache1->actions();
  // Only one language file is in the directory, so the menu gets exactly one item, numbered from
  // 0.
  ASSERT_EQ(languages.size(), 1);
  EXPECT_EQ(languages[0]->objectName(), "MnSprache0");
  EXPECT_EQ(languages[0]->text(), "English");
}

TEST_F(MainWindowTest, StoredSwitchShowsTheInstrumentLanguageItem) {
  // The stored switch shows the item even at level 0, where no level rule would.
  rig.glb->ShowInstrumentLanguageItem = true;
  Show(0);
  EXPECT_TRUE(Item("SpracheMessgert1")->isVisible());
}

TEST_F(MainWindowTest, LevelChangeAsksAndSetsTheEnabledStates) {
  Show(3);
  // Queues an OK answer of "0" for the next input box, so the check below sees the request as it
  // was made.
  Dialogs::AnswerInput(true, "0");
  Choose(Item("MnFreigeben1"));
  ASSERT_EQ(Dialogs::Inputs().size(), 1u);
  const InputBoxRequest& asked = Dialogs::Inputs()[0];
  EXPECT_EQ(asked.caption, "Freigabe \xE4ndern");
  // The request carries "\r" separators; the real box shows them as line breaks, as the language
  // test checks.
  EXPECT_EQ(asked.prompt,
            "Anwender = 0;  = 0; Service = 1= 1;\r\r\rFertigung = 2;= 2; Entwicklung = 3= 3;");
  // The default text is the current level, here 3 from Show(3).
  EXPECT_EQ(asked.defaultText, "3");
  EXPECT_EQ(rig.glb->UserLevel, 0);
  EXPECT_FALSE(Item("MnService1")->isEnabled());
  EXPECT_TRUE(Item("MnService1")->isVisible()) << "disabled, not hidden";
  EXPECT_FALSE(Item("MnHersteller1")->isEnabled());
  EXPECT_TRUE(Item("MnHersteller1")->isVisible());

  Dialogs::AnswerInput(true, "3");
  Choose(Item("MnFreigeben1"));
  EXPECT_EQ(rig.glb->UserLevel, 3);
  EXPECT_TRUE(Item("MnService1")->isEnabled());
  EXPECT_TRUE(Item("MnHersteller1")->isEnabled());
  EXPECT_TRUE(Item("MnReadme1")->isVisible() && Item("MnReadme1")->isEnabled());
  // Show(3) hid it at show time and the level change does not show it again; making it visible
  // shows that the change did enable it.
  EXPECT_FALSE(Item("MnDateizeigen1")->isVisible()) << "hidden at show time stays hidden";
  Item("MnDateizeigen1")->setVisible(true);  // a hidden action reports itself disabled
  EXPECT_TRUE(Item("MnDateizeigen1")->isEnabled());

  // Cancelling gives the preset back: the level stays and its enabling is applied again.
  Item("BtUpload")->setEnabled(false);
  Choose(Item("MnFreigeben1"));
  EXPECT_EQ(Dialogs::Inputs().back().defaultText, "3");
  EXPECT_EQ(rig.glb->UserLevel, 3);
  EXPECT_TRUE(Item("BtUpload")->isEnabled());
}

TEST_F(MainWindowTest, LevelChangeEnablingTable) {
  // From each starting state (everything enabled or everything disabled) to a
  // new level: enabled and visible afterwards, '=' for "unchanged".
  struct Expect {
    const char* name;
    char enabled[4];  // levels 0..3: '1', '0' or '=' (kept)
  };
  const Expect table[] = {
      {"MnService1", {'0', '1', '1', '1'}},    {"BtUpload", {'0', '1', '1', '1'}},
      {"BtOption", {'0', '1', '1', '1'}},      {"MnNotladen1", {'0', '1', '1', '1'}},
      {"MnHersteller1", {'0', '0', '1', '1'}}, {"BtAlv", {'0', '0', '1', '1'}},
      {"MnDiagnose1", {'0', '0', '1', '1'}},   {"BtEeProm", {'0', '=', '1', '1'}},
      {"BtSprache", {'0', '=', '1', '1'}},     {"MnReadme1", {'0', '0', '1', '1'}},
      {"MnDateizeigen1", {'=', '0', '0', '1'}}, {"MnBrennstoffe", {'0', '0', '0', '0'}},
      {"mnProgListen1", {'0', '0', '0', '1'}},
  };
  // Eight runs, each on a fresh window at level 3 with every listed item forced visible and set to
  // the starting state, so '=' can be told from an explicit value.
  for (bool before : {true, false}) {
    for (int32_t level = 0; level <= 3; ++level) {
      Show(3);
      for (const Expect& e : table) {
        Item(e.name)->setEnabled(before);
        Item(e.name)->setVisible(true);
      }
      Dialogs::AnswerInput(true, Text::number(level));
      Choose(Item("MnFreigeben1"));
      for (const Expect& e : table) {
        const char want = e.enabled[level];
        // For example, BtEeProm at level 1 is '=', so it stays false from the disabled start and
        // true from the enabled one.
        const bool enabled = want == '=' ? before : want == '1';
        EXPECT_EQ(Item(e.name)->isEnabled(), enabled)
            << e.name << " at level " << level << " from " << before;
      }
      // MnBrennstoffe is disabled at every level, yet visible only after choosing level 0.
      EXPECT_EQ(Item("MnBrennstoffe")->isVisible(), level == 0) << "hidden from level 1 on";
    }
  }
  // A level outside 0..3 changes the level and nothing else.
  Show(3);
  Item("MnService1")->setEnabled(false);
  // An out-of-range level keeps the hand-made disabled MnService1 and the enabled BtAlv as they
  // were.
  Dialogs::AnswerInput(true, "7");
  Choose(Item("MnFreigeben1"));
  EXPECT_EQ(rig.glb->UserLevel, 7);
  EXPECT_FALSE(Item("MnService1")->isEnabled());
  EXPECT_TRUE(Item("BtAlv")->isEnabled());
  // A non-numeric answer is read as level 0.
  Dialogs::AnswerInput(true, "Stufe");
  Choose(Item("MnFreigeben1"));
  EXPECT_EQ(rig.glb->UserLevel, 0) << "no number gives 0";
}

TEST_F(MainWindowTest, ResetKeepsTheThreeValuesAndDropsTheRest) {
  const Text root = "Software\\ORX\\Setup720";
  // FID, loadprog ID and lang Set are the three values the reset keeps; the others are seeded to
  // show that they are dropped.
  ASSERT_TRUE(store->WriteString(root + "\\keyf", "FID", "2"));
  ASSERT_TRUE(store->WriteString(root + "\\loadprog", "ID", "A-17"));
  ASSERT_TRUE(store->WriteString(root + "\\loadprog", "ShowCmd", "1"));
  ASSERT_TRUE(store->WriteString(root + "\\Drucker", "NormPos", "1,2,3,4"));
  ASSERT_TRUE(store->WriteString(root + "\\Main", "ShowCmd", "3"));
  ASSERT_TRUE(store->WriteString("Software\\ORX\\TQN\\Textedit", "ShowCmd", "1"));
  Show(0);

  // Answering No to the question must leave every stored value untouched.
  Boxes::AnswerNext(false);
  Choose(Item("Registrylschen1"));
  ASSERT_EQ(Boxes::Shown().size(), 1u);
  EXPECT_EQ(Boxes::Shown()[0].kind, BoxKind::Question);
  EXPECT_EQ(Boxes::Shown()[0].message, rig.glb->StrMain->Item(22));
  EXPECT_TRUE(store->ValueExists(root + "\\Drucker", "NormPos")) << "No keeps everything";

  Boxes::AnswerNext(true);
  Choose(Item("Registrylschen1"));
  // A fresh store read from registry.ini shows what actually reached the file.
  SettingsStore reread(dir.File("registry.ini"));
  EXPECT_EQ(reread.ReadString(root + "\\keyf", "FID"), "2");
  EXPECT_EQ(reread.ReadString(root + "\\loadprog", "ID"), "A-17");
  bool found = false;
  // lang\Set was never seeded yet exists after the reset; the found flag tells it apart from an
  // absent value.
  EXPECT_EQ(reread.ReadString(root + "\\lang", "Set", &found), "");
  EXPECT_TRUE(found) << "a missing value comes back empty";
  EXPECT_FALSE(reread.ValueExists(root + "\\loadprog", "ShowCmd"));
  EXPECT_FALSE(reread.KeyExists(root + "\\Drucker"));
  EXPECT_FALSE(reread.KeyExists(root + "\\Main"));
  EXPECT_TRUE(reread.ValueExists("Software\\ORX\\TQN\\Textedit", "ShowCmd")) << "other keys stay";
}

TEST_F(MainWindowTest, ClosingSavesTheBaseSettingsAndReleasesTheInstrument) {
  Show(2);
  // These are set after Show, so only closing can have written them to the INI.
  rig.glb->ComPort = 1;
  rig.glb->AutoCom = true;
  rig.glb->LanguageName = "ENGLISH";
  rig.instrument.ClearCommands();
  int closed = 0;
  QObject::connect(window.get(), &TFormMain::Closed, [&] { ++closed; });
  EXPECT_TRUE(window->close());
  EXPECT_EQ(closed, 1);

  const IniFile ini(rig.glb->IniPath());
  EXPECT_EQ(ini.ReadString("setup720", "language", ""), "ENGLISH");
  EXPECT_EQ(ini.ReadInteger("KONFIG", "Comport", 0), 1);
  EXPECT_TRUE(ini.ReadBool("KONFIG", "AutoCom", false));
  EXPECT_TRUE(ini.ReadBool("Main", "Disclaim", false));
  const std::vector<Text>& commands = rig.instrument.Commands();
  // The command list is searched rather than indexed, so only its presence is checked, not its
  // position.
  EXPECT_NE(std::find(commands.begin(), commands.end(), "W904"), commands.end());
  EXPECT_FALSE(rig.glb->Serial.IsOpen);
  // The window placement lands in the store under Main.
  EXPECT_TRUE(store->KeyExists("Software\\ORX\\Setup720\\Main")) << "placement saved";
}

TEST_F(MainWindowTest, AHandEditMadeWhileTheWindowIsOpenSurvivesClosingIt) {
  // The README invites technicians to set the level by hand; the tool may
  // be running meanwhile.
  const QString path = dir.File("registry.ini");
  ASSERT_TRUE(store->WriteString("Software\\ORX\\Setup720\\Main", "NormPos", "10,10,500,400"));
  Show(0);
  window->show();
  QApplication::processEvents();
  QByteArray data;
  ASSERT_TRUE(ReadWholeFile(path, &data));
  // Written straight into the file while the window is open; closing must keep these edits instead
  // of overwriting the file from the store's in-memory copy.
  data += "[Software\\ORX\\Setup720\\keyf]\r\nFID=2\r\n[Software\\ORX\\Setup720\\lang]\r\nSet=1\r\n";
  ASSERT_TRUE(WriteWholeFile(path, data));

  int closed = 0;
  QObject::connect(window.get(), &TFormMain::Closed, [&] { ++closed; });
  Choose(Item("MnBeenden1"));
  EXPECT_EQ(closed, 1);

  const SettingsStore reread(path);
  EXPECT_EQ(reread.ReadString("Software\\ORX\\Setup720\\keyf", "FID"), "2");
  EXPECT_EQ(reread.ReadString("Software\\ORX\\Setup720\\lang", "Set"), "1");
  EXPECT_TRUE(reread.ValueExists("Software\\ORX\\Setup720\\Main", "ShowCmd")) << "the placement is saved too";
}

TEST_F(MainWindowTest, ClosingWithoutInstrumentStillEnds) {
  // With a silent instrument, close still succeeds and the INI is still written, but the command
  // is not sent.
  rig.instrument.Options().silent = true;
  Show(0);
  EXPECT_TRUE(window->close());
  const std::vector<Text>& commands = rig.instrument.Commands();
  EXPECT_EQ(std::find(commands.begin(), commands.end(), "W904"), commands.end());
  EXPECT_TRUE(QFileInfo::exists(rig.glb->IniPath()));
}

TEST_F(MainWindowTest, ClosingWaitsForARunningTransfer) {
  Show(0);
  // While another user holds the port lease, close refuses; once the lease is released, it
  // succeeds.
  PortLease otherTransfer = rig.glb->Port.TryAcquire(PortUse::Window);
  EXPECT_FALSE(window->close());
  otherTransfer.Release();
  EXPECT_TRUE(window->close());
}

TEST_F(MainWindowTest, CascadePutsTheActiveChildFurthest) {
  Show(0);
  Choose(Item("MnUeberlappend1"));  // no children: nothing to do
  std::vector<QPointer<QMdiSubWindow>> subs;
  for (int i = 0; i < 3; ++i) {
    auto* child = new QWidget;
    child->resize(200, 100);
    window->AddChild(child);
    subs.push_back(qobject_cast<QMdiSubWindow*>(child->parentWidget()));
    ASSERT_TRUE(subs.back());
    // All three are moved to one point so that the cascade's positions can be told apart.
    subs.back()->move(300, 300);
  }
  window->MdiArea->setActiveSubWindow(subs[1]);
  Choose(Item("MnUeberlappend1"));
  // Worked cascade with a 20-pixel step: the active child is placed last at 40,40, the one below
  // it at 20,20 and the oldest at 0,0.
  EXPECT_EQ(subs[1]->pos(), QPoint(40, 40));
  EXPECT_EQ(subs[2]->pos(), QPoint(20, 20)) << "the one below the active";
  EXPECT_EQ(subs[0]->pos(), QPoint(0, 0));
  EXPECT_EQ(subs[0]->size(), subs[1]->size()) << "sizes unchanged";
}

TEST_F(MainWindowTest, HostedChildrenOpenAtTheirSizeAndLeaveWithTheirFrame) {
  Show(0);
  auto* child = new QWidget;
  // Delete-on-close makes the child's close delete it, which in turn gets the frame deleted.
  child->setAttribute(Qt::WA_DeleteOnClose);
  child->resize(300, 150);
  window->AddChild(child);
  auto* sub = qobject_cast<QMdiSubWindow*>(child->parentWidget());
  ASSERT_TRUE(sub);
  EXPECT_EQ(child->size(), QSize(300, 150));
  EXPECT_EQ(window->MdiArea->activeSubWindow(), sub);

  auto* other = new QWidget;
  window->AddChild(other);
  // Adding another child made it active; Activate must bring the first child's frame back.
  window->Activate(child);
  EXPECT_EQ(window->MdiArea->activeSubWindow(), sub);

  QPointer<QMdiSubWindow> frame(sub);
  child->close();  // as its own "Ende" button does
  // Two deferred-delete passes: one removes the child, the next its frame.
  for (int pass = 0; pass < 2; ++pass)  // the window, then its frame
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(frame.isNull());
  EXPECT_EQ(window->MdiArea->subWindowList().size(), 1);
}

TEST_F(MainWindowTest, InfoLinesAndHelpTopicFollowTheLevel) {
  Show(0);
  // Set after Show, so InfoLines must read these live from Glb.
  rig.glb->HexFileName = "orx720NT.h20";
  rig.glb->ComPort = 4;
  const struct {
    int32_t level;
    Text levelName;
    Text topic;
  } cases[] = {{0, "Anwender", "Setup720"},    {1, "Service", "Setup720S"},
               {2, "Hersteller", "Setup720H"}, {3, "Entwicklung", "Setup720E"},
               {7, "", "Setup720"},            {-2, "", "Setup720"}};
  for (const auto& c : cases) {
    rig.glb->UserLevel = c.level;
    const QList<Text> lines = window->InfoLines();
    ASSERT_EQ(lines.size(), 19);
    EXPECT_EQ(lines[0], "Hex File Name \torx720NT.h20");
    // Levels outside 0..3 give an empty level name here and fall back to the topic "Setup720"
    // below.
    EXPECT_EQ(lines[8], "Benutzerebene \t" + c.levelName);
    EXPECT_EQ(lines[9], "Comport          :\t4");
    EXPECT_TRUE(lines[10].isEmpty() && lines[11].isEmpty());
    EXPECT_EQ(lines[17], "V 1.4,001-t2q");
    EXPECT_EQ(lines[18], "Setup720 f\xFCr ORX 720 ");

    Modals::Clear();
    Modals::OnNext([&](QDialog* box) {
      auto* list = box->findChild<QListWidget*>("ListBox");
      ASSERT_TRUE(list);
      ASSERT_EQ(list->count(), 19);
      EXPECT_EQ(FromQt(list->item(0)->text()), lines[18]) << "the product line comes first";
    });
    Choose(Item("MnInfo1"));
    ASSERT_EQ(Modals::Shown().size(), 1u);
    EXPECT_EQ(Modals::Shown()[0], "AboutBox");

    Boxes::Clear();
    // With no help document present, the chosen topic appears in a not-found message.
    Choose(Item("MnHilfe2"));  // no help documents here
    ASSERT_EQ(Boxes::Shown().size(), 1u);
    EXPECT_EQ(Boxes::Shown()[0].message, "Help file: " + c.topic + "  not found");
  }
}

TEST_F(MainWindowTest, StatusTextAndPanel) {
  rig.glb->AutoCom = false;
  Show(0);
  // With AutoCom off, the label and progress bar start hidden.
  EXPECT_FALSE(window->Label1->isVisibleTo(window.get()));
  EXPECT_FALSE(window->ProgressBar1->isVisibleTo(window.get()));
  // The label shows the text as composed of two table entries joined by " \n".
  rig.glb->SetStatusText(rig.glb->NoInstrumentText());
  EXPECT_EQ(window->Label1->text(), ToQt(rig.glb->StrError->Item(32) + " \n" +
                                         rig.glb->StrMain->Item(21)));

  // The port configuration's OK switches the panel through its hook.
  ASSERT_TRUE(KonfigWindowHooks().ShowStatusPanel);
  // The window installs this hook, so the port configuration can show the panel without knowing
  // the window.
  KonfigWindowHooks().ShowStatusPanel(true);
  EXPECT_TRUE(window->Label1->isVisibleTo(window.get()));
  EXPECT_TRUE(window->ProgressBar1->isVisibleTo(window.get()));

  // With AutoCom on, a newly shown window shows the panel from the start.
  rig.glb->AutoCom = true;
  Show(0);
  EXPECT_TRUE(window->Label1->isVisibleTo(window.get()));
  EXPECT_TRUE(window->ProgressBar1->isVisibleTo(window.get()));
}

TEST_F(MainWindowTest, EmergencyUploadOpensThePortWithoutCR) {
  Show(1);
  rig.glb->ComPort = 1;
  // The count of bytes written before the choice lets the test prove that opening the port sends
  // nothing.
  const qsizetype before = rig.backend->Written().size();
  Choose(Item("MnNotladen1"));
  EXPECT_TRUE(rig.glb->EmergencyMode);
  EXPECT_TRUE(rig.glb->Serial.IsOpen);
  EXPECT_EQ(rig.backend->LastSettings().baudRate, 9600);
  EXPECT_EQ(rig.backend->Written().size(), before) << "no lone CR";
}

}  // namespace
