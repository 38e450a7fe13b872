// The information box, the information list and the disclaimer.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDate>
#include <QDialogButtonBox>
#include <QLocale>
#include <QProcess>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>

#include "app/info_windows.h"
#include "app/report_printing.h"
#include "sim_rig.h"
#include "test_support.h"
#include "util/inifile.h"
#include "util/report_print.h"
#include "util/settings_store.h"

namespace {

// Sends the press and then the release straight to the target through sendEvent, so the widget
// handles both before the call returns, without the window being shown or holding focus.
void Key(QWidget* target, int key, const QString& text = QString(),
         Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
  QCoreApplication::sendEvent(target, &press);
  QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
  QCoreApplication::sendEvent(target, &release);
}

// Typing as a user does: key by key.
void Type(QLineEdit* edit, const QString& text) {
  // Qt's letter key codes equal the upper-case Unicode values, so 'o' is sent as Key_O (0x4F)
  // while the event text keeps the typed "o"; the line edit inserts that text, which keeps the
  // case the user typed.
  for (QChar ch : text) Key(edit, ch.toUpper().unicode(), QString(ch));
}

// A single Backspace over a full selection empties the field the way a user would, so handlers
// that react to edited text see it become empty.
void ClearByKeys(QLineEdit* edit) {
  edit->selectAll();
  Key(edit, Qt::Key_Backspace);
}

// Screenshots for a look at the windows: SETUP720_SHOTS names the folder.
void Shot(QWidget* window, const char* name) {
  // With the variable unset or empty nothing is written, so ordinary runs leave no image files
  // behind.
  const QString folder = qEnvironmentVariable("SETUP720_SHOTS");
  if (folder.isEmpty()) return;
  // Without this pass, items that are still waiting for layout would be missing from the grabbed
  // image.
  QCoreApplication::processEvents();  // lets the lists lay out their items
  window->grab().save(folder + "/" + name + ".png");
}

// The main window's "Info" lines, as the main window builds them.
QList<Text> InfoLines() {
  // Nineteen lines: ten label-tab-value lines, two empty lines at indices 10 and 11, three more
  // tab lines, and four plain lines. Because the box lists them last first, row i shows lines[18 -
  // i].
  return {"Hexfile:\tSETUP720.H20",        "Binfile:\t/opt/s720/Daten/P720.bin",
          "Userfile:\t/opt/s720/Daten/U.bin", "Hexpfad:\t/opt/s720/",
          "Parameterdatei:\tTyplist.txt",  "Parameterpfad:\t/opt/s720/",
          "Datenpfad:\t/opt/s720/Daten/",  "Programmpfad:\t/opt/s720/",
          "Freigabe:\tAnwender",           "Com-Port:\t1",
          "",                              "",
          "E-Mail\tservice@orx.example",   "Fax\t+49 000 111-2",
          "Tel.\t+49 000 111-1",           "D-00000 Musterstadt",
          "ORX Messtechnik GmbH",          "V 1.4,001-t2q",
          "Setup720 f\xFCr ORX 720 "};
}

// Each test gets a fresh temporary program folder and settings store. The main window closer is
// replaced by a counter, so a declined disclaimer can be checked without a main window.
class InfoWindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Boxes::Clear();
    Modals::Clear();
    // The trailing "/" matters because paths are built by appending, as DataDir is on the next
    // line.
    rig.glb->ProgramDir = dir.Path() + "/";
    rig.glb->DataDir = rig.glb->ProgramDir + "Daten/";
    store = std::make_unique<SettingsStore>(dir.File("registry.ini"));
    rig.glb->Registry = store.get();
    // mainClosed counts each request to close the main window; the disclaimer tests read it as the
    // sign that the user declined.
    SetMainWindowCloser([this] { ++mainClosed; });
  }
  void TearDown() override {
    // The disclaimer is closed while the counting closer is still installed. Only then are the
    // hooks reset to empty, so no later test inherits them.
    CloseDisclaimer();
    SetMainWindowCloser({});
    SetReportPrintHook({});
    Modals::Clear();
    Boxes::Clear();
  }

  TempDir dir;
  SimRig rig;
  std::unique_ptr<SettingsStore> store;
  // Reset to 0 inside loops, so each case counts only its own closes.
  int mainClosed = 0;
  // Declared last, so it is constructed after rig and destroyed before it.
  ScopedGlb installed{rig};
};

// ---- information box ----

TEST_F(InfoWindowsTest, AboutBoxShowsTheLinesLastFirstAndClicksShowTheLine) {
  const QList<Text> lines = InfoLines();
  QStringList shown;
  // The handler runs while the next modal dialog is open, so its checks happen inside the dialog's
  // event loop; ShowAboutBox returns only after the dialog has closed.
  Modals::OnNext([&](QDialog* box) {
    EXPECT_EQ(box->windowTitle(), "Info");
    auto* list = box->findChild<QListWidget*>("ListBox");
    ASSERT_TRUE(list);
    for (int i = 0; i < list->count(); ++i) shown << list->item(i)->text();
    // A line of "-" or an empty line shows nothing; any other line is shown.
    ClickRow(list, 8);  // the second empty line
    list->addItem("-");
    ClickRow(list, list->count() - 1);
    EXPECT_TRUE(Boxes::Shown().empty());
    // Row 0 shows the last line, so the plain box must repeat lines.last().
    ClickRow(list, 0);
    ASSERT_EQ(Boxes::Shown().size(), 1u);
    EXPECT_EQ(Boxes::Shown()[0].kind, BoxKind::Plain);
    EXPECT_EQ(Boxes::Shown()[0].message, lines.last());
    Shot(box, "aboutbox");
    Click(box->findChild<QPushButton*>("OKButton"));
    EXPECT_FALSE(box->isVisible());
  });
  ShowAboutBox(lines);
  // Modals::Shown records the object name of each modal dialog in the order they opened; this call
  // must have opened exactly one.
  ASSERT_EQ(Modals::Shown(), std::vector<QString>{"AboutBox"});
  ASSERT_EQ(shown.size(), lines.size());
  // Checks the reversal: shown[0] must be lines[18], and shown[18] must be lines[0].
  for (qsizetype i = 0; i < lines.size(); ++i)
    EXPECT_EQ(shown[i], ToQt(lines[lines.size() - 1 - i])) << i;
}

TEST_F(InfoWindowsTest, AboutBoxListLooksAsDesigned) {
  TAboutBox box;
  box.Show({"Com-Port:\t1", "Setup720"});
  QListWidget* list = box.ListBox();
  EXPECT_TRUE(list->font().bold());
  EXPECT_EQ(list->font().pixelSize(), 13);
  EXPECT_EQ(list->frameShape(), QFrame::NoFrame);
  // The rows have no gap between them: QRect::bottom() is top + height - 1, so the next row starts
  // at bottom + 1.
  EXPECT_EQ(list->visualItemRect(list->item(0)).height(), TAboutBox::kLineHeight);
  EXPECT_EQ(list->visualItemRect(list->item(1)).top(),
            list->visualItemRect(list->item(0)).bottom() + 1);
  box.show();
  const QImage image = box.grab().toImage();
  // This point is 4 px above the list's bottom edge, below the two items, so its pixel is the bare
  // list background.
  const QPoint empty = list->mapTo(&box, QPoint(list->width() / 2, list->height() - 4));
  EXPECT_EQ(QColor(image.pixel(empty)), QColor(131, 226, 222)) << "turquoise list";
}

TEST(AboutBoxTabs, ValuesLineUpInOneColumn) {
  // Uses the same font as the list, so the tab width and the advances match what the box draws.
  QFont font("Arial");
  font.setPixelSize(13);
  font.setBold(true);
  const QFontMetrics metrics(font);
  const int tab = TAboutBox::TabStopPixels(font);
  // 80 dialog units are 20 average characters: far more than one and less than a line.
  EXPECT_GT(tab, 10 * metrics.averageCharWidth());
  EXPECT_LT(tab, 40 * metrics.averageCharWidth());

  int widestLabel = 0;
  QList<int> valueColumns;
  // Only the thirteen lines that contain a tab are measured; each must split into a label at x 0
  // and one value.
  for (const Text& line : InfoLines()) {
    const QString text = ToQt(line);
    if (!text.contains(u'\t')) continue;
    const QList<TAboutBox::Piece> pieces = TAboutBox::LayoutTabs(text, metrics, tab);
    ASSERT_EQ(pieces.size(), 2);
    EXPECT_EQ(pieces[0].x, 0);
    widestLabel = std::max(widestLabel, metrics.horizontalAdvance(pieces[0].text));
    valueColumns << pieces[1].x;
  }
  ASSERT_FALSE(valueColumns.isEmpty());
  // Every value starts at the same x, so a short label such as "Tel." and a long one such as
  // "Parameterpfad:" share one value column.
  for (int x : valueColumns) EXPECT_EQ(x, valueColumns.first());
  EXPECT_GT(valueColumns.first(), widestLabel) << "values never touch their labels";

  struct Case {
    QString line;
    QList<int> stops;  // where each piece starts, in tab stops
  };
  const QString longLabel(200, u'W');
  // A piece starts on the first stop after the end of the text before it. For example, an advance
  // of 2650 with a tab of 130 gives 2650 / 130 + 1 = 21 stops; a label that ends exactly on a stop
  // still moves on by one.
  const int longStops = metrics.horizontalAdvance(longLabel) / tab + 1;
  const std::vector<Case> cases = {
      {"no tab", {0}},
      {"a\t\tb", {0, 1, 2}},
      {"\tvalue", {0, 1}},
      {longLabel + "\tvalue", {0, longStops}},
  };
  for (const Case& c : cases) {
    const QList<TAboutBox::Piece> pieces = TAboutBox::LayoutTabs(c.line, metrics, tab);
    ASSERT_EQ(pieces.size(), c.stops.size()) << c.line.toStdString();
    for (qsizetype i = 0; i < pieces.size(); ++i)
      EXPECT_EQ(pieces[i].x, c.stops[i] * tab) << c.line.toStdString() << " piece " << i;
  }
  // A broken tab width never divides by zero.
  EXPECT_EQ(TAboutBox::LayoutTabs("a\tb", metrics, 0).size(), 2);
}

// ---- information list ----

TEST(InfolistPlacement, SizeAndPlaceFollowTheText) {
  struct Case {
    int x, y;
    QSize label;
    QRect expected;
  };
  const std::vector<Case> cases = {
      {800, 300, {600, 48}, {800 - 500 + 32, 332, 500, 166}},  // wide text: 500 at most
      {800, 300, {0, 0}, {800 - 290 + 32, 332, 290, 118}},     // empty text: 290 at least
      {800, 10, {300, 32}, {800 - 350 + 32, 42, 350, 150}},
      {20, 100, {300, 32}, {0, 132, 350, 150}},                // near the left edge
      {0, 0, {0, 0}, {0, 32, 290, 118}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TFormInfolist::Placement(c.x, c.y, c.label), c.expected)
        << c.x << "," << c.y << " " << c.label.width() << "x" << c.label.height();
}

TEST_F(InfoWindowsTest, InfolistShowsTheTextAndEscapeClosesIt) {
  TFormInfolist list;
  EXPECT_EQ(list.windowTitle(), "Setup 720 Info");
  // A tool window without a close button or system menu, so OK and Escape are the only ways out.
  EXPECT_TRUE(list.windowFlags() & Qt::Tool);
  EXPECT_FALSE(list.windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(list.windowFlags() & Qt::WindowSystemMenuHint);

  // The rig's pump keeps its own clock, so the pause before showing is measured without real
  // waiting.
  const int64_t before = rig.pump.NowMs();
  bool ran = false;
  Modals::OnNext([&](QDialog* window) {
    ran = true;
    EXPECT_GE(rig.pump.NowMs() - before, 200) << "shown after its pause";
    QLabel* label = window->findChild<QLabel*>("Label1");
    ASSERT_TRUE(label);
    // The "\r" in the passed text shows as a line break in the label.
    EXPECT_EQ(label->text(), "COM 3:\nUSB-Kabel gefunden");
    EXPECT_EQ(window->size(), TFormInfolist::Placement(640, 400, label->size()).size());
    EXPECT_EQ(window->frameGeometry().topLeft(),
              TFormInfolist::Placement(640, 400, label->size()).topLeft());
    QWidget* logo = window->findChild<QWidget*>("Image1");
    ASSERT_TRUE(logo);
    EXPECT_TRUE(logo->isVisible());
    EXPECT_GT(logo->x(), label->x() + label->width()) << "the logo keeps clear of the text";
    auto* ok = window->findChild<QPushButton*>("BtOK");
    ASSERT_TRUE(ok);
    EXPECT_TRUE(ok->isFlat());
    // Distance from OK's right edge to the window's right edge; it must stay the same after the
    // resize, so OK is anchored to the right.
    const int gap = window->width() - ok->geometry().right();
    window->resize(window->width() + 120, window->height());
    EXPECT_EQ(window->width() - ok->geometry().right(), gap) << "OK keeps its right gap";
    Shot(window, "infolist");
    Key(window, Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
  });
  // Closing with Escape makes ShowAt return Rejected.
  EXPECT_EQ(list.ShowAt(640, 400, "COM 3:\rUSB-Kabel gefunden"), QDialog::Rejected);
  EXPECT_TRUE(ran);
}

TEST_F(InfoWindowsTest, InfolistShowsItsLogoWhateverTheText) {
  const Text wideLine(70, 'W');
  Text manyLines;
  // Seventeen "\r"-separated lines make the tallest label of these cases.
  for (int i = 0; i < 17; ++i) manyLines += "Zeile " + Text::number(i) + ": ein Hinweis zur Verbindung\r";
  const struct {
    const char* what;
    Text text;
  } cases[] = {{"empty", ""}, {"short", "COM 3:\rUSB-Kabel gefunden"},
               {"one wide line", wideLine}, {"the port notes", manyLines}};
  // One window serves every case, so each ShowAt must place the logo again for the new text.
  TFormInfolist list;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    bool shown = false;
    Modals::OnNext([&](QDialog* window) {
      shown = true;
      QLabel* label = window->findChild<QLabel*>("Label1");
      QWidget* logo = window->findChild<QWidget*>("Image1");
      ASSERT_TRUE(label && logo);
      EXPECT_TRUE(logo->isVisible());
      EXPECT_GE(logo->width(), 80) << "large enough to be seen";
      EXPECT_FALSE(logo->geometry().intersects(label->geometry())) << "never over the text";
      // The logo lies fully inside its parent, so it is not cut off at any edge.
      EXPECT_TRUE(logo->parentWidget()->rect().contains(logo->geometry()));
      Shot(window, (std::string("infolist_") + c.what).c_str());
    });
    list.ShowAt(640, 300, c.text);
    EXPECT_TRUE(shown);
  }
}

// ---- disclaimer ----

TEST_F(InfoWindowsTest, DisclaimerLayoutAndTerms) {
  TFormDisclaim window;
  EXPECT_EQ(window.windowTitle(), "Nutzungsbestimmungen ORX Messtechnik GmbH");
  EXPECT_EQ(window.Label1()->text(),
            "Wenn Sie die Nutzungsbedingungen gelesen haben\n"
            "und damit einverstanden sind, geben Sie bitte im Eingabefeld\n"
            "  \"OK\"   ein.");
  // Before OK is typed, the button offers to cancel.
  EXPECT_EQ(window.BtDisclaimOK()->text(), "Abbrechen");
  // The print button shows only an icon, with no caption.
  EXPECT_TRUE(window.BtPrint()->text().isEmpty());
  EXPECT_FALSE(window.BtPrint()->icon().isNull());

  const QList<Text> terms = TFormDisclaim::TermsLines();
  ASSERT_EQ(window.ListBox1()->count(), terms.size());
  EXPECT_EQ(terms.first(), "Nutzungsbestimmungen ");
  const QList<Text> titles = {"A. Softwarenutzung ", "B. Urheberrechte und Rechte Dritter ",
                              "C. \xDC" "bertragung von Rechten ", "D. Haftung ",
                              "E. Informationsinhalt ", "F. Sonstiges "};
  qsizetype last = 0;
  for (const Text& title : titles) {
    const qsizetype at = terms.indexOf(title);
    ASSERT_GT(at, last) << title.constData();
    EXPECT_TRUE(terms[at - 1].isEmpty()) << "an empty line before " << title.constData();
    last = at;
  }
  EXPECT_TRUE(terms.last().contains("1. November 2002"));
  // The third line from the end holds the jurisdiction clause.
  EXPECT_TRUE(terms[terms.size() - 3].startsWith("Gerichtsstand"));
  for (qsizetype i = 0; i < terms.size(); ++i)
    EXPECT_EQ(window.ListBox1()->item(i)->text(), ToQt(terms[i]));
  window.show();
  // Once shown, the typing field has the focus, so the user can type OK at once.
  EXPECT_EQ(window.focusWidget(), window.Edit1());
  Shot(&window, "disclaimer");
}

TEST_F(InfoWindowsTest, DisclaimerAcceptanceByTypingOK) {
  enum class Close { Button, CloseBox, Escape };
  struct Case {
    const char* name;
    QStringList typing;  // "" clears the field
    Close close;
    bool accepted;   // DisclaimerAccepted afterwards
    bool continues;  // the tool goes on
    bool stored;     // "Disclaim" = 1 in the INI file at once
    const char* caption;
  };
  // The cases expect the caption to read "OK" while the field begins with OK in any case, and
  // acceptance to stay set once OK was typed. Going on needs OK in the field when the window
  // closes, and only the button stores the key. So "OK then emptied" is accepted but stops, and
  // the close box after OK goes on without storing.
  const std::vector<Case> cases = {
      {"OK", {"OK"}, Close::Button, true, true, true, "OK"},
      {"lower case", {"ok"}, Close::Button, true, true, true, "OK"},
      {"mixed case", {"oK"}, Close::Button, true, true, true, "OK"},
      {"other text", {"ja"}, Close::Button, false, false, false, "Abbrechen"},
      {"OK and more", {"OKAY"}, Close::Button, true, true, true, "OK"},
      {"blank after OK", {"O", "K "}, Close::Button, true, true, true, "OK"},
      {"nothing typed", {}, Close::Button, false, false, false, "Abbrechen"},
      {"OK then emptied", {"OK", ""}, Close::Button, true, false, false, "OK"},
      {"close box without OK", {"x"}, Close::CloseBox, false, false, false, "Abbrechen"},
      {"close box after OK", {"OK"}, Close::CloseBox, true, true, false, "OK"},
      {"Escape after OK", {"OK"}, Close::Escape, true, true, false, "OK"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QFile::remove(rig.glb->IniPath());
    {
      IniFile ini(rig.glb->IniPath());
      ini.WriteInteger("KONFIG", "Comport", 7);
      ASSERT_TRUE(ini.UpdateFile());
    }
    rig.glb->DisclaimerAccepted = false;
    mainClosed = 0;
    // Drops the window left by the previous case, so each case opens a new one.
    CloseDisclaimer();
    Modals::OnNext([&](QDialog* dialog) {
      auto* window = static_cast<TFormDisclaim*>(dialog);
      for (const QString& part : c.typing) {
        // An empty part clears the field by keys; any other part is typed key by key.
        if (part.isEmpty()) ClearByKeys(window->Edit1());
        else Type(window->Edit1(), part);
      }
      EXPECT_EQ(window->BtDisclaimOK()->text(), c.caption);
      switch (c.close) {
        case Close::Button: Click(window->BtDisclaimOK()); break;
        case Close::CloseBox: window->close(); break;
        case Close::Escape: Key(window, Qt::Key_Escape); break;
      }
      EXPECT_FALSE(window->isVisible());
    });
    // OpenDisclaimer returns whether the tool goes on after the window closes.
    EXPECT_EQ(OpenDisclaimer(), c.continues);
    EXPECT_EQ(rig.glb->DisclaimerAccepted, c.accepted);
    // A decline closes the main window exactly once.
    EXPECT_EQ(mainClosed, c.continues ? 0 : 1) << "declining closes the main window";
    const IniFile ini(rig.glb->IniPath());
    EXPECT_EQ(ini.ValueExists("Main", "Disclaim"), c.stored);
    if (c.stored) {
      EXPECT_TRUE(ini.ReadBool("Main", "Disclaim", false));
    }
    EXPECT_EQ(ini.ReadInteger("KONFIG", "Comport", 0), 7) << "other keys stay";
  }
  // One modal per case, each recorded in order.
  ASSERT_EQ(Modals::Shown().size(), cases.size());
  EXPECT_EQ(Modals::Shown().front(), "FormDisclaim");
}

TEST_F(InfoWindowsTest, DisclaimerIsCreatedOnceAndRestoredWhenMinimised) {
  EXPECT_EQ(FormDisclaim(), nullptr);
  // No handler is registered, so the window closes at once, which counts as declining, yet the
  // window is kept.
  EXPECT_FALSE(OpenDisclaimer());  // closed at once: declined
  TFormDisclaim* first = FormDisclaim();
  ASSERT_NE(first, nullptr);
  first->setWindowState(Qt::WindowMinimized);
  bool restored = false;
  // Opening again must reuse the same window and bring it back from minimised before it runs.
  Modals::OnNext([&](QDialog* dialog) { restored = !dialog->isMinimized(); });
  OpenDisclaimer();
  EXPECT_EQ(FormDisclaim(), first);
  EXPECT_TRUE(restored);
  // Closing the hidden window at the end does not count as declining again.
  mainClosed = 0;
  first->close();
  EXPECT_EQ(mainClosed, 0);
  // CloseDisclaimer destroys the kept window, so a later OpenDisclaimer builds a new one.
  CloseDisclaimer();
  EXPECT_EQ(FormDisclaim(), nullptr);
}

TEST_F(InfoWindowsTest, PrintRequestByLanguage) {
  struct Case {
    Text language;
    Text file;
  };
  const std::vector<Case> cases = {
      {"GERMAN", "Disclaim.PFM"},   {"DEUTSCH", "Disclaim_GB.PFM"},
      {"german", "Disclaim_GB.PFM"}, {"", "Disclaim_GB.PFM"},
      {"ENGLISH", "Disclaim_GB.PFM"},
  };
  std::vector<ReportPrintRequest> sent;
  SetReportPrintHook([&](const ReportPrintRequest& request) {
    sent.push_back(request);
    return ReportPrintResult::Sent;
  });
  // The expected command uses native separators and adds one separator before the file name.
  const Text folder = FromQt(QDir::toNativeSeparators(rig.glb->ProgramDir + "report"));
  // The print button of the disclaimer as it is shown at start.
  Modals::OnNext([&](QDialog* dialog) {
    auto* window = static_cast<TFormDisclaim*>(dialog);
    for (const Case& c : cases) {
      // The language is changed while the window stays open, so the file is chosen at each click
      // and not when the window opened.
      rig.glb->LanguageName = c.language;
      Click(window->BtPrint());
      ASSERT_FALSE(sent.empty());
      EXPECT_EQ(sent.back().service, "Pfmads");
      EXPECT_EQ(sent.back().topic, "Kommando");
      EXPECT_EQ(sent.back().command,
                "Execute " + folder + FromQt(QString(QDir::separator())) + c.file)
          << c.language.constData();
    }
    EXPECT_EQ(sent.size(), cases.size());
    EXPECT_TRUE(Boxes::Shown().empty()) << "a delivered request needs no message";

    // A service that is not running: nothing happens, no message.
    SetReportPrintHook([](const ReportPrintRequest&) { return ReportPrintResult::NotReached; });
    Click(window->BtPrint());
    EXPECT_TRUE(Boxes::Shown().empty());
  });
  OpenDisclaimer();
  EXPECT_EQ(Modals::Shown(), std::vector<QString>{"FormDisclaim"});
}

TEST_F(InfoWindowsTest, PrintWithoutAPrintServiceSaysSo) {
#ifdef Q_OS_WIN
  // On other platforms no request hook is installed here, so the click ends in an Info box saying
  // the disclaimer was not printed.
  GTEST_SKIP() << "Windows has the DDE path";
#endif
  Modals::OnNext([](QDialog* dialog) { Click(static_cast<TFormDisclaim*>(dialog)->BtPrint()); });
  OpenDisclaimer();
  ASSERT_EQ(Boxes::Shown().size(), 1u);
  EXPECT_EQ(Boxes::Shown()[0].kind, BoxKind::Info);
  EXPECT_TRUE(Boxes::Shown()[0].message.contains("nicht gedruckt"));
}

// The text of a PDF file, as pdftotext reads it.
QString PdfText(const QString& path) {
  QProcess process;
  // With "-layout" the text keeps its page layout, and "-" sends it to standard output.
  process.start("pdftotext", {"-layout", path, "-"});
  // A failed start, a run of more than 30 s or a non-zero exit gives an empty string, so the
  // checks that follow fail instead of hanging.
  if (!process.waitForFinished(30000) || process.exitCode() != 0) return {};
  // simplified() folds the layout's spacing and line breaks into single blanks, so phrases can be
  // matched across lines.
  return QString::fromUtf8(process.readAllStandardOutput()).simplified();
}

// With no printer installed the print dialog offers a PDF file: the person
// types its name and presses OK, and the file holds the terms of the document
// the request names, headed by the maker and the day of printing.
TEST_F(InfoWindowsTest, PrintButtonPrintsTheTermsIntoAPdfFile) {
  struct Case {
    Text language;
    QString title;
    QString closing;
    QLocale::Language dateLanguage;
  };
  const std::vector<Case> cases = {
      {"GERMAN", "Nutzungsbestimmungen", "Gerichtsstand ist der Sitz", QLocale::German},
      {"ENGLISH", "Terms of use", "Place of jurisdiction", QLocale::English},
  };
  // Copies both report documents into the program folder, where the command line built from
  // ProgramDir looks for them.
  ASSERT_TRUE(QDir().mkpath(rig.glb->ProgramDir + "report"));
  for (const char* file : {"Disclaim.PFM", "Disclaim_GB.PFM"})
    ASSERT_TRUE(QFile::copy(QStringLiteral(SETUP720_SOURCE_DIR "/report/") + file,
                            rig.glb->ProgramDir + "report/" + file));
  InstallLocalReportPrinting();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language.constData());
    // Cleared per case, so Shown holds just this case's two dialogs.
    Modals::Clear();
    const QString pdf = dir.File(ToQt(c.language) + ".pdf");
    rig.glb->LanguageName = c.language;
    Modals::OnNext([&](QDialog* dialog) {
      // Registered inside the outer handler, this one runs for the next modal dialog, which is the
      // print dialog opened by the click below.
      Modals::OnNext([&](QDialog* print) {
        auto* name = print->findChild<QLineEdit*>("filename");
        ASSERT_NE(name, nullptr);
        Retype(name, pdf);
        auto* buttons = print->findChild<QDialogButtonBox*>();
        ASSERT_NE(buttons, nullptr);
        Click(buttons->button(QDialogButtonBox::Ok));
      });
      Click(static_cast<TFormDisclaim*>(dialog)->BtPrint());
    });
    OpenDisclaimer();
    EXPECT_EQ(Modals::Shown(), (std::vector<QString>{"FormDisclaim", "PrintDialog"}));
    const QString text = PdfText(pdf);
    EXPECT_TRUE(text.startsWith("ORX Messtechnik GmbH")) << text.left(200).toStdString();
    // The heading carries today's date in the long format of the document's language.
    EXPECT_TRUE(text.contains(QLocale(c.dateLanguage).toString(QDate::currentDate(),
                                                                QLocale::LongFormat)));
    EXPECT_TRUE(text.contains(c.title));
    EXPECT_TRUE(text.contains(c.closing)) << "the whole document, to its last section";
    EXPECT_TRUE(Boxes::Shown().empty());
  }
}

// The service is there but the report document is not: an error names it,
// and no print dialog opens.
TEST_F(InfoWindowsTest, PrintWithoutTheReportDocumentNamesIt) {
  // Local printing is installed, but no report folder is copied, so Disclaim.PFM cannot be found.
  InstallLocalReportPrinting();
  rig.glb->LanguageName = "GERMAN";
  Modals::OnNext([](QDialog* dialog) { Click(static_cast<TFormDisclaim*>(dialog)->BtPrint()); });
  OpenDisclaimer();
  // The error comes before any print dialog, so only the disclaimer was modal.
  EXPECT_EQ(Modals::Shown(), std::vector<QString>{"FormDisclaim"});
  ASSERT_EQ(Boxes::Shown().size(), 1u);
  EXPECT_EQ(Boxes::Shown()[0].kind, BoxKind::Error);
  EXPECT_TRUE(Boxes::Shown()[0].message.contains("Druckvorlage nicht gefunden"));
  EXPECT_TRUE(Boxes::Shown()[0].message.contains("Disclaim.PFM"));
}

TEST(ReportPrint, DocumentsOfARequest) {
  // Each CRLF-separated "Execute " line yields the path after it.
  EXPECT_EQ(ReportDocumentsOf("Execute /opt/s720/report/Disclaim.PFM\r\nExecute /x/y.PFM"),
            (QStringList{"/opt/s720/report/Disclaim.PFM", "/x/y.PFM"}));
  // Lines with other commands yield no documents.
  EXPECT_TRUE(ReportDocumentsOf("Print /opt/a.PFM").isEmpty());
}

TEST(ReportPrint, CommandLines) {
  // A folder that already ends in either separator is used as it is.
  EXPECT_EQ(ReportExecuteLine("C:\\S720\\report\\", "Disclaim.PFM"),
            "Execute C:\\S720\\report\\Disclaim.PFM");
  EXPECT_EQ(ReportExecuteLine("/opt/s720/report/", "Disclaim.PFM"),
            "Execute /opt/s720/report/Disclaim.PFM");
  // A folder without a trailing separator gets the native one added.
  EXPECT_EQ(ReportExecuteLine("/opt/s720/report", "X.PFM"),
            "Execute /opt/s720/report" + FromQt(QString(QDir::separator())) + "X.PFM");
  EXPECT_EQ(ReportCommandText({"Execute a"}), "Execute a");
  // Lines are joined with CRLF, and an empty list gives an empty command.
  EXPECT_EQ(ReportCommandText({"Copies 2", "Execute a"}), "Copies 2\r\nExecute a");
  EXPECT_EQ(ReportCommandText({}), "");
}

}  // namespace
