/*
 * The tool's main window: a multiple-document area that holds the child windows, a menu bar and
 * tool bar whose items follow the user level, and a status panel fed by the global module Glb. The
 * constructor builds the widgets, sets the disclaimer closer and the port-configuration hooks, and
 * attaches to Glb if it already exists. The first showing queues FormShow, which translates, runs
 * the disclaimer, reads the command line and applies the level's visibility; ApplyLevelEnabling
 * later sets enabled states after a level change. Closing is refused while a transfer runs or a
 * child stays open; otherwise settings and placement are saved and the instrument released.
 */
#include "main_window.h"

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include "app/info_windows.h"
#include "app/openers.h"
#include "editors/option_catalogue.h"
#include "lang/language_window.h"
#include "lang/translate.h"
#include "link/glb.h"
#include "link/konfig_window.h"
#include "util/config_keys.h"
#include "util/dialogs.h"
#include "util/helpers.h"
#include "util/msgbox.h"
#include "util/msgtable.h"
#include "util/placement.h"
#include "util/program_icon.h"
#include "util/settings_store.h"
#include "util/icons.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// Windows-1252 literals at the widget boundary.
QString W(const char* text) { return ToWidgetText(Text(text)); }

// The caption passes through W, while the object name keeps the plain name given.
QAction* NewItem(QMenu* menu, const char* name, const char* caption) {
  QAction* item = menu->addAction(W(caption));
  item->setObjectName(QString::fromLatin1(name));
  return item;
}

// The menu and its action in the bar carry the same object name, so a lookup by that name reaches
// either one.
QMenu* NewMenu(QMenuBar* bar, const char* name, const char* caption) {
  QMenu* menu = bar->addMenu(W(caption));
  menu->setObjectName(QString::fromLatin1(name));
  menu->menuAction()->setObjectName(QString::fromLatin1(name));
  return menu;
}

// The four user levels 0 to 3. A stored or parsed level of 4 fails here, so ApplyShowVisibility
// falls back to 0 and ApplyLevelEnabling changes nothing.
bool InRange(int32_t level) { return level >= 0 && level <= 3; }

// Qt builds a frame's system menu once, in the language of that moment; a
// language chosen later reaches the open frames here (Qt's texts, in Qt's order).
void RetranslateSystemMenu(QMdiSubWindow* sub) {
  QMenu* menu = sub ? sub->systemMenu() : nullptr;
  if (!menu) return;
  // Eight entries, one per system-menu action in order; the null entry is the separator, which
  // keeps no text.
  static const char* const kItems[] = {"&Restore",  "&Move",        "&Size", "Mi&nimize",
                                       "Ma&ximize", "Stay on &Top", nullptr, "&Close"};
  const QList<QAction*> items = menu->actions();
  // Another number of actions means another layout, so nothing is renamed rather than giving an
  // action the wrong text.
  if (items.size() != static_cast<qsizetype>(std::size(kItems))) return;
  for (qsizetype i = 0; i < items.size(); ++i)
    if (kItems[i]) items[i]->setText(QCoreApplication::translate("QMdiSubWindow", kItems[i]));
}

// A QPointer, so FormMain() gives null once the window has been destroyed.
QPointer<TFormMain> g_main;

}  // namespace

TFormMain::TFormMain(QWidget* parent) : QMainWindow(parent) {
  setObjectName("FormMain");
  setWindowTitle("ORX Setup 720");
  // The program's icon, for this window and every window and dialog after it.
  QApplication::setWindowIcon(ProgramIcon());
  setWindowIcon(ProgramIcon());
  resize(800, 600);

  MdiArea = new QMdiArea(this);
  MdiArea->setObjectName("MdiArea");
  MdiArea->setBackground(palette().dark());
  setCentralWidget(MdiArea);

  // The tables the editors quote; the language files reach them under this window.
  StrPrint = CreateStrPrint(this);
  StrDis = CreateStrDis(this);
  StrGlobalOpt = CreateStrGlobalOpt(this);

  BuildMenus();
  BuildToolBar();
  BuildStatusPanel();

  g_main = this;
  // Declining the disclaimer ends the tool, once its window is gone.
  QPointer<TFormMain> self(this);
  // The weak pointer keeps the closer from touching a destroyed window; the queued call runs only
  // after the disclaimer's own event loop has returned.
  SetMainWindowCloser([self] {
    if (self) QMetaObject::invokeMethod(self, &QWidget::close, Qt::QueuedConnection);
  });
  // The port configuration shows its notes and the status panel through here.
  KonfigHooks& konfig = KonfigWindowHooks();
  // The configuration's point is split into the x and y that the information list takes.
  konfig.ShowInfoList = [](QPoint at, const Text& text) { ShowInfoList(at.x(), at.y(), text); };
  konfig.ShowStatusPanel = [self](bool visible) {
    if (self) self->ShowStatusPanel(visible);
  };

  // Glb may not exist yet; AttachGlb returns early while it is null or already attached, so a
  // later call attaches it once.
  if (Glb) AttachGlb();
}

TFormMain* FormMain() { return g_main; }

TFormMain::~TFormMain() {
  // The host is cleared only while it is this window, so another host set meanwhile is kept.
  if (CurrentWindowHost() == this) SetWindowHost(nullptr);
  // The module outlives the window in tests and keeps quoting its tables.
  if (glb_) {
    // Qt deletes a parent's children, so without this the module's table pointers would point to
    // freed tables.
    for (MessageTable* table : {StrMain, StrError, StrBRNmsg})
      if (table && table->parent() == this) table->setParent(glb_);
  }
}

void TFormMain::AttachGlb() {
  // Attaching the same module twice would connect its status signal twice; the check makes a
  // repeated call do nothing.
  if (!Glb || glb_ == Glb) return;
  glb_ = Glb;
  StrMain = Glb->StrMain;
  StrError = Glb->StrError;
  StrBRNmsg = Glb->StrBRNmsg;
  // The tables become children of this window for as long as it lives; the destructor hands them
  // back to glb_.
  for (MessageTable* table : {StrMain, StrError, StrBRNmsg})
    if (table) table->setParent(this);
  connect(Glb, &TGlb::statusTextChanged, this, &TFormMain::SetStatus);
  // The interface language names the help documents and the disclaimer print.
  Language().LanguageNameChanged = [](const Text& name) {
    if (Glb) Glb->LanguageName = name;
  };
  // A language chosen in the menu reaches the windows beside this one too.
  QPointer<TFormMain> self(this);
  // Both checks run at call time, because the handler can outlive this window and the module.
  Language().LanguageChosen = [self] {
    if (Glb) TranslateWindow(static_cast<QObject*>(Glb));
    if (self && self->DiagnoseWindow && self->DiagnoseWindow->isVisible())
      TranslateWindow(self->DiagnoseWindow.data());
  };
  // The signal carries only later changes, so a status set before attaching is shown now.
  if (!Glb->StatusText.isEmpty()) SetStatus(ToQt(Glb->StatusText));
  // The NT family needs a pause before a port is closed and opened again.
  if (GetPlatformId() == kPlatformNT) Glb->PortCloseDelay = 500;
  // Set last, once the tables and the status connection are in place.
  SetWindowHost(this);
}

void TFormMain::BuildMenus() {
  QMenuBar* bar = menuBar();

  MnDatei1 = NewMenu(bar, "MnDatei1", "Datei");
  MnBeenden1 = NewItem(MnDatei1, "MnBeenden1", "Beenden");
  // Alt+X closes the window, like the exit button.
  MnBeenden1->setShortcut(QKeySequence(Qt::ALT | Qt::Key_X));
  connect(MnBeenden1, &QAction::triggered, this, &QWidget::close);

  MnAnwender1 = NewMenu(bar, "MnAnwender1", "Anwender");
  MnDruckerKopfFuss1 = NewItem(MnAnwender1, "MnDruckerKopfFuss1", "Drucker Kopf/Fu\xDF");
  connect(MnDruckerKopfFuss1, &QAction::triggered, this, [] { OpenPrinterTexts(); });

  MnService1 = NewMenu(bar, "MnService1", "Service");
  MnUpload1 = NewItem(MnService1, "MnUpload1", "Programm Upload");
  connect(MnUpload1, &QAction::triggered, this, [] { OpenUploadWindow(); });
  MnOptionen1 = NewItem(MnService1, "MnOptionen1", "Optionen");
  connect(MnOptionen1, &QAction::triggered, this, [] { OpenServiceOptionsEditor(); });
  SpracheMessgert1 = NewItem(MnService1, "SpracheMessgert1", "Sprache Messger\xE4t");
  connect(SpracheMessgert1, &QAction::triggered, this, [] { OpenInstrumentLanguage(); });
  connect(NewItem(MnService1, "MnSichern1", "Ger\xE4t sichern \x85"), &QAction::triggered, this,
          [] { OpenSnapshotBackup(); });
  connect(NewItem(MnService1, "MnWiederherstellen1", "Ger\xE4t wiederherstellen \x85"), &QAction::triggered, this,
          [] { OpenSnapshotRestore(); });

  MnHersteller1 = NewMenu(bar, "MnHersteller1", "Hersteller");
  MnUpload2 = NewItem(MnHersteller1, "MnUpload2", "Programm Upload");
  connect(MnUpload2, &QAction::triggered, this, [] { OpenUploadWindow(); });
  MnTerminal = NewItem(MnHersteller1, "MnTerminal", "Terminal");
  connect(MnTerminal, &QAction::triggered, this, [] { OpenTerminal(); });
  MnOptionen2 = NewItem(MnHersteller1, "MnOptionen2", "Optionen");
  connect(MnOptionen2, &QAction::triggered, this, &TFormMain::OptionClick);
  SpracheMessgert2 = NewItem(MnHersteller1, "SpracheMessgert2", "Sprache Messger\xE4t");
  connect(SpracheMessgert2, &QAction::triggered, this, [] { OpenInstrumentLanguage(); });
  MnBrennstoffe = NewItem(MnHersteller1, "MnBrennstoffe", "Brennstoffe");
  connect(MnBrennstoffe, &QAction::triggered, this, [] { OpenFuelTables(); });
  MnEEPromA1 = NewItem(MnHersteller1, "MnEEPromA1", "EEProm A");
  connect(MnEEPromA1, &QAction::triggered, this, [] { OpenEepromEditor(); });

  MnFenster1 = NewMenu(bar, "MnFenster1", "Fenster");
  MnUeberlappend1 = NewItem(MnFenster1, "MnUeberlappend1", "\xDC" "berlappend");
  connect(MnUeberlappend1, &QAction::triggered, this, &TFormMain::MnUeberlappend1Click);

  MnSonderfunktionen1 = NewMenu(bar, "MnSonderfunktionen1", "Sonderfunktionen");
  MnDiagnose1 = NewItem(MnSonderfunktionen1, "MnDiagnose1", "Diagnose");
  connect(MnDiagnose1, &QAction::triggered, this, [] { ShowDiagnose(); });
  MnKonfiguration1 = NewItem(MnSonderfunktionen1, "MnKonfiguration1", "Konfiguration");
  connect(MnKonfiguration1, &QAction::triggered, this, [] { OpenPortConfiguration(); });
  MnNotladen1 = NewItem(MnSonderfunktionen1, "MnNotladen1", "Not laden");
  connect(MnNotladen1, &QAction::triggered, this, &TFormMain::MnNotladen1Click);
  MnReadme1 = NewItem(MnSonderfunktionen1, "MnReadme1", "Readme");
  connect(MnReadme1, &QAction::triggered, this, [] { OpenTextEditor(); });
  MnDateizeigen1 = NewItem(MnSonderfunktionen1, "MnDateizeigen1", "Dateien Zeigen");
  connect(MnDateizeigen1, &QAction::triggered, this, [] { OpenFileList(); });
  mnProgListen1 = NewItem(MnSonderfunktionen1, "mnProgListen1", "Map file");
  connect(mnProgListen1, &QAction::triggered, this, [] { OpenMapViewer(); });
  Registrylschen1 =
      NewItem(MnSonderfunktionen1, "Registrylschen1", "Registry-Eintrag zur\xFC" "cksetzen");
  connect(Registrylschen1, &QAction::triggered, this, &TFormMain::Registrylschen1Click);

  MnHilfe1 = NewMenu(bar, "MnHilfe1", "Hilfe");
  MnHilfe2 = NewItem(MnHilfe1, "MnHilfe2", "Hilfe");
  // F1 in the main window and its child windows: the help of the current level.
  MnHilfe2->setShortcut(QKeySequence::HelpContents);
  connect(MnHilfe2, &QAction::triggered, this, &TFormMain::MnHilfe2Click);
  MnInfo1 = NewItem(MnHilfe1, "MnInfo1", "Info");
  connect(MnInfo1, &QAction::triggered, this, &TFormMain::MnInfo1Click);

  MnFreigaben1 = NewMenu(bar, "MnFreigaben1", "Freigaben");
  MnFreigeben1 = NewItem(MnFreigaben1, "MnFreigeben1", "Freigabe \xE4ndern");
  connect(MnFreigeben1, &QAction::triggered, this, &TFormMain::MnFreigeben1Click);

  // Filled from the language files when the window is first translated.
  Sprache1 = NewMenu(bar, "Sprache1", "&Sprache");

  // Hidden when the window is created.
  for (QAction* item : {MnService1->menuAction(), SpracheMessgert1, MnHersteller1->menuAction(),
                        MnBrennstoffe, MnDiagnose1, MnNotladen1, MnReadme1, MnDateizeigen1,
                        mnProgListen1, MnFreigaben1->menuAction()})
    item->setVisible(false);
  // Disabled as well as hidden: only ApplyLevelEnabling enables them again (Readme at level 2 or
  // more, the file list only at level 3).
  MnReadme1->setEnabled(false);
  MnDateizeigen1->setEnabled(false);
}

void TFormMain::BuildToolBar() {
  SpeedBar1 = new QToolBar(this);
  SpeedBar1->setObjectName("SpeedBar1");
  SpeedBar1->setMovable(false);
  SpeedBar1->setFloatable(false);
  SpeedBar1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  SpeedBar1->setIconSize(QSize(24, 24));
  // Two short lines under the image must fit the 60-pixel buttons.
  QFont small = SpeedBar1->font();
  small.setPixelSize(10);
  SpeedBar1->setFont(small);
  // With its toggle action hidden and no context menu on the window, the user cannot hide the bar.
  SpeedBar1->toggleViewAction()->setVisible(false);
  setContextMenuPolicy(Qt::NoContextMenu);
  addToolBar(Qt::TopToolBarArea, SpeedBar1);

  QStyle* s = style();
  // A "\r" in the caption splits it into the two lines under the image; each button is fixed to 60
  // by 60 pixels.
  auto button = [&](const char* name, const char* caption, const char* hint,
                    QStyle::StandardPixmap image) {
    QAction* b = SpeedBar1->addAction(s->standardIcon(image), W(caption));
    b->setObjectName(QString::fromLatin1(name));
    // As given: the empty first line of a one-line caption lines it up with the others.
    b->setIconText(W(caption));
    SetComponentHint(b, hint);
    // The tool bar makes the button only when the action is added, so it is looked up afterwards
    // and may be null.
    if (QWidget* w = SpeedBar1->widgetForAction(b)) w->setFixedSize(60, 60);
    return b;
  };
  BtExit = button("BtExit", "\rEnde", "Programm beenden", QStyle::SP_DialogCloseButton);
  connect(BtExit, &QAction::triggered, this, &QWidget::close);
  BtDruckKopfFuss = button("BtDruckKopfFuss", "Drucker\rKopf/Fu\xDF", "Druckertexte einstellen",
                           QStyle::SP_FileDialogDetailedView);
  connect(BtDruckKopfFuss, &QAction::triggered, this, [] { OpenPrinterTexts(); });
  BtUpload = button("BtUpload", "Programm\rUpload", "Progamm laden starten", QStyle::SP_ArrowUp);
  connect(BtUpload, &QAction::triggered, this, [] { OpenUploadWindow(); });
  BtOption = button("BtOption", "\rOptionen", "Optionen verwalten", QStyle::SP_FileDialogListView);
  connect(BtOption, &QAction::triggered, this, &TFormMain::OptionClick);
  BtSprache = button("BtSprache", "Sprache\rORX 720n", "Ger\xE4tesprache einstellen",
                     QStyle::SP_MessageBoxInformation);
  connect(BtSprache, &QAction::triggered, this, [] { OpenInstrumentLanguage(); });
  BtEeProm = button("BtEeProm", "\rEEPromA", "EEProm-Daten auslesen / schreiben",
                    QStyle::SP_DialogSaveButton);
  connect(BtEeProm, &QAction::triggered, this, [] { OpenEepromEditor(); });
  BtAlv = button("BtAlv", "ALV", "BtAlv|", QStyle::SP_FileDialogContentsView);
  connect(BtAlv, &QAction::triggered, this, [] { OpenAlvParameters(); });

  // The buttons of level 1 and above start hidden until ApplyShowVisibility has the level.
  for (QAction* b : {BtUpload, BtOption, BtSprache, BtEeProm, BtAlv}) b->setVisible(false);
}

void TFormMain::BuildStatusPanel() {
  Panel1 = new QFrame(this);
  Panel1->setObjectName("Panel1");
  Panel1->setFrameShape(QFrame::StyledPanel);
  Panel1->setFrameShadow(QFrame::Sunken);
  Panel1->setMinimumHeight(40);  // room for a two-line status text
  ProgressBar1 = new QProgressBar(Panel1);
  ProgressBar1->setObjectName("ProgressBar1");
  ProgressBar1->setFixedWidth(150);
  ProgressBar1->setTextVisible(false);
  Label1 = new QLabel("...", Panel1);
  Label1->setObjectName("Label1");
  auto* row = new QHBoxLayout(Panel1);
  row->setContentsMargins(4, 2, 4, 2);
  row->addWidget(ProgressBar1);
  row->addWidget(Label1, 1);
  statusBar()->setSizeGripEnabled(false);
  statusBar()->addWidget(Panel1, 1);
  // The panel stays empty until ShowStatusPanel(true), from AutoCom at start or from the port
  // configuration.
  ProgressBar1->hide();
  Label1->hide();
}

void TFormMain::SetStatus(const QString& text) {
  QString shown = text;
  // CR-LF must be replaced first: otherwise each CR-LF would become two line breaks. "A\r\nB\rC"
  // becomes "A\nB\nC".
  shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  Label1->setText(shown);
}

void TFormMain::ShowStatusPanel(bool on) {
  ProgressBar1->setVisible(on);
  Label1->setVisible(on);
}

// ---- showing ----

void TFormMain::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Only the first showing queues the start; showing the window again, after minimising for
  // instance, does nothing.
  if (shown_) return;
  shown_ = true;
  // After the window is up: the disclaimer waits in a loop of its own, and
  // declining it closes this window.
  QMetaObject::invokeMethod(this, &TFormMain::FormShow, Qt::QueuedConnection);
}

void TFormMain::FormShow() {
  // Set here too, so a direct call to FormShow also keeps showEvent from queueing it again.
  shown_ = true;
  TranslateWindow(this);
  // Declining closes this window through the closer set in the constructor.
  if (Glb && !Glb->DisclaimerAccepted && !OpenDisclaimer()) return;
  // Null when the disclaimer never had to be created.
  if (TFormDisclaim* disclaimer = FormDisclaim()) disclaimer->hide();
  if (Glb && Glb->ShowInstrumentLanguageItem) SpracheMessgert1->setVisible(true);
  // A preset argument list takes precedence over the process's own.
  EvaluateCommandLine(arguments_.isEmpty() ? QCoreApplication::arguments() : arguments_);
  // Runs after the command line because "/F" changes the level. SpracheMessgert1 is not in its
  // list, so "/OSPRACHE" keeps the item visible, although its menu shows only from level 1.
  ApplyShowVisibility();
  if (Glb && Glb->AutoCom) ShowStatusPanel(true);
  // The saved placement is restored first and then maximised over, so the normal size the window
  // returns to is the saved one.
  if (Glb)
    RestorePlacement(this, Glb->Store(), config::kMainPlacement.key, config::kMainPlacement.subkey);
  setWindowState(windowState() | Qt::WindowMaximized);
  // "-CL" showed the language manager at the first translation, before this
  // window was maximised over it: the translator works in front.
  if (TFormlang* manager = Formlang(); manager && manager->isVisible()) manager->raise();
}

void TFormMain::EvaluateCommandLine(const QStringList& arguments) {
  // Index 0 is the program itself. Arguments are compared in upper case, so "/osprache" also
  // matches.
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    const Text argument = UpperAscii(FromQt(arguments[i]));
    if (argument == "/OSPRACHE") {
      SpracheMessgert1->setVisible(true);
    } else if (argument.startsWith("/F")) {
      // Only one character after "/F" is read: "/F2" gives level 2, "/F12" gives 1, "/F7" is out
      // of range and ignored.
      const int32_t level = ParseInt(argument.mid(2, 1));
      if (InRange(level) && Glb) Glb->UserLevel = level;
    }
  }
}

void TFormMain::ApplyShowVisibility() {
  // Everything level-dependent is hidden first, so each showing starts from the same state
  // whatever the level was before.
  for (QAction* item : {MnDiagnose1, MnService1->menuAction(), MnHersteller1->menuAction(),
                        MnNotladen1, BtUpload, BtOption, BtAlv, BtEeProm, BtSprache, MnBrennstoffe,
                        MnFreigaben1->menuAction(), MnDateizeigen1, MnReadme1, mnProgListen1})
    item->setVisible(false);
  for (QAction* item : {MnDateizeigen1, MnReadme1, mnProgListen1}) item->setEnabled(false);

  int32_t level = Glb ? Glb->UserLevel : 0;
  // An out-of-range level shows what level 0 shows.
  if (!InRange(level)) level = 0;
  const bool service = level >= 1;
  const bool production = level >= 2;
  const bool development = level >= 3;
  // Thresholds: at level 2 the service and manufacturer items show, while the release menu and the
  // map file stay hidden. Readme, the file list and fuels stay hidden at every level here.
  for (QAction* item : {MnService1->menuAction(), MnNotladen1, BtUpload, BtOption})
    item->setVisible(service);
  for (QAction* item : {MnHersteller1->menuAction(), MnDiagnose1, BtAlv, BtEeProm, BtSprache})
    item->setVisible(production);
  MnFreigaben1->menuAction()->setVisible(development);
  mnProgListen1->setVisible(development);
  mnProgListen1->setEnabled(development);
}

// ---- level change ----

void TFormMain::MnFreigeben1Click() {
  if (!Glb || !StrMain) return;
  // The prompt pairs the four level names of items 1 to 4 with the numbers to type; "\r\r\r" puts
  // the last two on lines of their own.
  const Text prompt = StrMain->Item(1) + " = 0;" + " " + StrMain->Item(2) + "= 1;" + "\r\r\r" +
                      StrMain->Item(3) + "= 2;" + " " + StrMain->Item(4) + "= 3;";
  // Cancelling gives back the preset answer.
  const InputBoxResult answer =
      InputBox(StrMain->Item(0), prompt, Text::number(Glb->UserLevel));
  // ApplyLevelEnabling ignores a value outside 0 to 3 and leaves the enabled states as they were.
  // Only enabled states change: what ApplyShowVisibility hid stays hidden, except Readme and the
  // map item at level 3.
  Glb->UserLevel = ParseInt(answer.text);
  ApplyLevelEnabling();
}

// Level 1 traced: service items are enabled, manufacturer items disabled, the EEProm and language
// buttons left alone, Readme and the file list disabled, fuels disabled and hidden.
void TFormMain::ApplyLevelEnabling() {
  if (!Glb) return;
  const int32_t level = Glb->UserLevel;
  if (!InRange(level)) return;
  for (QAction* item : {MnService1->menuAction(), BtUpload, BtOption, MnNotladen1})
    item->setEnabled(level >= 1);
  for (QAction* item : {MnHersteller1->menuAction(), BtAlv, MnDiagnose1})
    item->setEnabled(level >= 2);
  // At level 1 these two buttons keep whatever enabled state they had.
  if (level != 1)
    for (QAction* item : {BtEeProm, BtSprache}) item->setEnabled(level >= 2);
  MnReadme1->setEnabled(level >= 2);
  if (level == 3) MnReadme1->setVisible(true);
  // At level 0 the file list keeps its state.
  if (level != 0) MnDateizeigen1->setEnabled(level == 3);
  MnBrennstoffe->setEnabled(false);
  if (level != 0) MnBrennstoffe->setVisible(false);
  mnProgListen1->setEnabled(level == 3);
  if (level == 3) mnProgListen1->setVisible(true);
}

// ---- the other items ----

void TFormMain::OptionClick() {
  // Both options entries end up here at levels 2 and 3 in the full editor; MnOptionen1 always
  // opens the service editor directly.
  if (Glb && Glb->UserLevel > 1) OpenOptionsEditor();
  else OpenServiceOptionsEditor();
}

// The information box shows the last line at the top, so the lines are in reverse reading order. A
// tab separates label and value, and the two empty lines leave a gap between the settings and the
// lines after them.
QList<Text> TFormMain::InfoLines() const {
  QList<Text> lines;
  if (!Glb || !StrMain) return lines;
  const int32_t level = Glb->UserLevel;
  // Level names are items 5 to 8; an out-of-range level shows an empty name.
  const Text levelName = InRange(level) ? StrMain->Item(5 + level) : Text();
  lines << StrMain->Item(10) + "\t" + FromQt(Glb->HexFileName)
        << StrMain->Item(12) + "\t" + FromQt(Glb->BinFilePath)
        << StrMain->Item(13) + "\t" + FromQt(Glb->UserBinPath)
        << StrMain->Item(14) + "\t" + FromQt(Glb->HexFileDir)
        << StrMain->Item(15) + "\t" + FromQt(Glb->UserFileName)
        << StrMain->Item(16) + "\t" + FromQt(Glb->UserFileDir)
        << StrMain->Item(17) + "\t" + FromQt(Glb->DataDir)
        << StrMain->Item(18) + "\t" + FromQt(Glb->ProgramDir)
        << StrMain->Item(19) + "\t" + levelName
        << StrMain->Item(9) + "\t" + Text::number(Glb->ComPort) << Text() << Text()
        << "E-Mail\tservice@orx-messtechnik.de"
        << "Fax\t+49 (0) 7000 4711-99"
        << "Tel.\t+49 (0) 7000 4711-0"
        << "D-70000 Musterstadt, Deutschland"
        << "ORX Messtechnik GmbH"
        << "V " + Glb->ProgramVersion << "Setup720 f\xFCr ORX 720 ";
  return lines;
}

void TFormMain::MnInfo1Click() { ShowAboutBox(InfoLines()); }

void TFormMain::MnUeberlappend1Click() {
  // Child 0 is the active one (top of the stack); it ends furthest down.
  QList<QMdiSubWindow*> children = MdiArea->subWindowList(QMdiArea::StackingOrder);
  // The stacking list runs from bottom to top; reversed, the top window comes first.
  std::reverse(children.begin(), children.end());
  if (QMdiSubWindow* active = MdiArea->activeSubWindow()) {
    children.removeOne(active);
    children.prepend(active);
  }
  const qsizetype n = children.size();
  for (qsizetype i = 0; i < n; ++i) {
    // With three children the offsets are 40, 20 and 0: the active window goes to (40, 40) and the
    // bottom one to (0, 0). Windows are only moved, not raised or resized.
    const int offset = static_cast<int>(20 * (n - 1 - i));
    children[i]->move(offset, offset);
  }
}

Text TFormMain::HelpTopic() const {
  // Level 0 and any out-of-range level get the base topic.
  switch (Glb ? Glb->UserLevel : 0) {
    case 1: return "Setup720S";
    case 2: return "Setup720H";
    case 3: return "Setup720E";
    default: return "Setup720";
  }
}

void TFormMain::MnHilfe2Click() {
  if (Glb) Glb->ShowHelpFile(HelpTopic());
}

void TFormMain::MnNotladen1Click() {
  if (!Glb) return;
  // The emergency flag is set before the port is opened at the fixed 9600, and only then does the
  // upload window open.
  Glb->EmergencyMode = true;
  Glb->OpenPort(9600, false);
  OpenUploadWindow();
}

void TFormMain::Registrylschen1Click() {
  // Item 22 is the confirmation question; a "no" returns without touching the store.
  if (!Glb || !StrMain || !AskYesNo(StrMain->Item(22))) return;
  SettingsStore& store = Glb->Store();
  // The stored level must not vanish unnoticed.
  if (!config::ResetStore(store)) ShowError(FromQt(store.LastError()));
}

// ---- the workspace ----

namespace {

// What a closed window freed goes back to the system, not only to the
// allocator's free lists: otherwise the peak of the busiest moment stays
// resident for the rest of the run. Once per turn of the event loop.
void ReturnFreedMemory() {
#if defined(__GLIBC__)
  // Closing all frames destroys many in one turn; the flag lets them share a single trim.
  static bool pending = false;
  if (pending) return;
  pending = true;
  QTimer::singleShot(0, [] {
    pending = false;
    // malloc_trim(0) hands free heap memory back to the system without keeping any padding.
    malloc_trim(0);
  });
#endif
}

}  // namespace

void TFormMain::AddChild(QWidget* window) {
  // The frame is sized around the window's own size (or its layout's wish).
  const QSize size = window->testAttribute(Qt::WA_Resized) ? window->size() : window->sizeHint();
  // A window that names its frame buttons gets just those; a window of fixed
  // size gets a border that neither grows nor maximises.
  const bool fixedSize = window->minimumSize() == window->maximumSize();
  Qt::WindowFlags frame;
  // The window-type bits are masked out, so only the frame hints pass to the sub-window.
  if (window->windowFlags() & Qt::CustomizeWindowHint)
    frame = window->windowFlags() & ~Qt::WindowType_Mask;
  if (fixedSize) {
    // A fixed window without hints of its own gets a title, a system menu and a close button;
    // maximise and minimise are taken away even from hints the window named.
    if (!frame) frame = Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                        Qt::WindowCloseButtonHint;
    frame &= ~Qt::WindowMinMaxButtonsHint;
    frame |= Qt::MSWindowsFixedSizeDialogHint;
  }
  QMdiSubWindow* sub = MdiArea->addSubWindow(window, frame);
  // Closing the frame deletes it, and with it the window inside.
  sub->setAttribute(Qt::WA_DeleteOnClose);
  sub->setWindowIcon(window->windowIcon());
  // A window that closes itself takes its frame along.
  connect(window, &QObject::destroyed, sub, &QObject::deleteLater);
  // Each frame destroyed asks for freed memory to be returned.
  connect(sub, &QObject::destroyed, this, [] { ReturnFreedMemory(); });
  // An invalid size, such as the size hint of a window without a layout, leaves the frame at Qt's
  // own size.
  if (size.isValid()) {
    const QMargins m = sub->contentsMargins();
    // The frame grows by its margins so the window keeps its size: 300 by 200 with margins 4, 24,
    // 4, 4 gives 308 by 228.
    sub->resize(size + QSize(m.left() + m.right(), m.top() + m.bottom()));
  }
  // Fixed only after the resize, so the locked size is the one that fits the window.
  if (fixedSize) sub->setFixedSize(sub->size());
  sub->show();
  MdiArea->setActiveSubWindow(sub);
}

void TFormMain::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  // On a language change each open frame's system menu gets its texts again.
  if (event->type() == QEvent::LanguageChange && MdiArea)
    for (QMdiSubWindow* sub : MdiArea->subWindowList()) RetranslateSystemMenu(sub);
}

// Null until the area exists.
QWidget* TFormMain::Workspace() const { return MdiArea ? MdiArea->viewport() : nullptr; }

void TFormMain::Activate(QWidget* window) {
  // A window added by AddChild has its frame as parent; any other window is shown and raised on
  // its own.
  auto* sub = qobject_cast<QMdiSubWindow*>(window ? window->parentWidget() : nullptr);
  if (!sub) {
    if (window) {
      window->show();
      window->raise();
      window->activateWindow();
    }
    return;
  }
  // A minimised frame is restored first, or activating it would leave it as an icon.
  if (sub->isMinimized()) sub->showNormal();
  sub->show();
  MdiArea->setActiveSubWindow(sub);
  sub->raise();
}

// ---- closing ----

bool TFormMain::CloseChildren() {
  // Each child gets a close event and may refuse it; a frame still visible afterwards means a
  // refusal.
  MdiArea->closeAllSubWindows();
  for (QMdiSubWindow* sub : MdiArea->subWindowList())
    if (sub->isVisible()) return false;
  return true;
}

void TFormMain::closeEvent(QCloseEvent* event) {
  // A second close, such as from the queued closer, is accepted without saving or releasing again.
  if (closed_) {
    event->accept();
    return;
  }
  // A window in the middle of a transfer keeps the tool open, as it keeps itself.
  if ((Glb && Glb->TransferBusy()) || !CloseChildren()) {
    event->ignore();
    return;
  }
  closed_ = true;
  if (Glb) {
    // Failures here are of no use to anyone any more: the tool ends.
    Glb->SaveBaseSettings();
    SavePlacement(this, Glb->Store(), config::kMainPlacement.key, config::kMainPlacement.subkey);
  }
  // The disclaimer is ended before the instrument is released.
  CloseDisclaimer();
  if (Glb) Glb->ReleaseInstrument();
  event->accept();
  // Emitted only once, after saving and releasing, since closed_ is already set.
  emit Closed();
}
