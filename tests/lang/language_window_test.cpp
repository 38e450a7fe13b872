/*
 * Tests the language window TFormlang together with the shared Language() state it edits. SetUp
 * resets and configures that state and writes deu.lng: a name line, then the sections [FormMain]
 * and [FormDrucker] in single-byte text with CRLF endings. Most tests open that file through the
 * "Öffnen" action, giving the dialog's answer in advance, and edit the text area with simulated
 * keys. They then check the section list, the text area, Language().Sections and the bytes written
 * to disk. Boxes and Dialogs record the message boxes shown and supply the file-dialog answers,
 * and both are cleared around each test.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTest>

#include "lang/language_window.h"
#include "test_support.h"
#include "util/files.h"

namespace {

class LanguageWindowTest : public ::testing::Test {
 protected:
  // Language() is shared, so it is reset and configured again before each test. In the file bytes,
  // "\xDF" "e" is split because "\xDFe" would read the e as a further hex digit of the escape.
  void SetUp() override {
    Language().Reset();
    Language().Configure(dir_.Path() + "/", dir_.File("Setup720.INI"), {"Setup720"}, "SETUP720");
    Language().SettingsLoaded = true;
    Boxes::Clear();
    Dialogs::Clear();
    Write("deu.lng",
          "Deutsch\r\n[FormMain]\r\nLabel1.Caption=Gr\xF6\xDF" "e\r\nBtSend.Caption=Senden\r\n"
          "[FormDrucker]\r\nBtRead.Caption=Lesen\r\n");
  }
  // The window is destroyed before Language() is reset, because Language().View() points at it.
  void TearDown() override {
    window_.reset();
    Language().Reset();
    Boxes::Clear();
    Dialogs::Clear();
  }

  void Write(const QString& name, const QByteArray& bytes) {
    ASSERT_TRUE(WriteWholeFile(dir_.File(name), bytes));
  }
  QByteArray Read(const QString& name) {
    QByteArray data;
    EXPECT_TRUE(ReadWholeFile(dir_.File(name), &data));
    return data;
  }
  // A window on the screen with deu.lng opened through "Öffnen".
  TFormlang* OpenWindowWithFile() {
    window_ = std::make_unique<TFormlang>();
    window_->show();
    // The file answer must be queued before Choose opens the dialog that consumes it.
    Dialogs::AnswerFile(dir_.File("deu.lng"));
    Choose(window_->ffnen1);
    return window_.get();
  }
  QStringList ListNames() const {
    QStringList names;
    for (int i = 0; i < window_->FormList->count(); ++i)
      names.append(window_->FormList->item(i)->text());
    return names;
  }
  void ClickSection(int row) { ClickRow(window_->FormList, row); }
  // Replaces what the text area holds as a person does: all selected, then typed.
  void TypeIntoMemo(const QString& text) {
    QPlainTextEdit* memo = window_->Memo;
    Type(memo, "");
    QTest::keyClick(memo, Qt::Key_A, Qt::ControlModifier);
    if (text.isEmpty()) QTest::keyClick(memo, Qt::Key_Delete);
    const QStringList lines = text.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
      if (i > 0) QTest::keyClick(memo, Qt::Key_Return);
      QTest::keyClicks(memo, lines[i]);
    }
    QCoreApplication::processEvents();
  }
  Text Info() const {
    return Boxes::Shown().empty() ? Text() : Boxes::Shown().back().message;
  }

  TempDir dir_;
  std::unique_ptr<TFormlang> window_;
};

TEST_F(LanguageWindowTest, ComponentsCarryTheirNamesAndCaptions) {
  TFormlang window;
  EXPECT_EQ(window.objectName(), "Formlang");
  EXPECT_EQ(window.windowTitle(), "Sprachverwaltung");
  const struct {
    const char* name;
    QString caption;
  } items[] = {{"ffnen1", QString::fromUtf8("\u00D6ffnen")},  {"Speichernals1", "Speichern"},
               {"Speichernals2", "Speichern als"}, {"Ende1", "Ende"},
               {"MnUpdate", "Updaten"},         {"Eintraglschen1", QString::fromUtf8("Eintrag l\u00F6schen")}};
  for (const auto& item : items) {
    auto* action = window.findChild<QAction*>(item.name);
    ASSERT_NE(action, nullptr) << item.name;
    EXPECT_EQ(action->text(), item.caption) << item.name;
  }
  auto* separator = window.findChild<QAction*>("N1");
  ASSERT_NE(separator, nullptr);
  EXPECT_TRUE(separator->isSeparator());
  EXPECT_NE(window.findChild<QListWidget*>("FormList"), nullptr);
  EXPECT_NE(window.findChild<QPlainTextEdit*>("Memo"), nullptr);
  EXPECT_EQ(window.OpenDialogx.InitialDir, dir_.Path() + "/");
  // Constructing the window registers it as the language view.
  EXPECT_EQ(Language().View(), &window);
}

TEST_F(LanguageWindowTest, OpeningShowsTheSectionsAndTheFirstOnesLines) {
  TFormlang* window = OpenWindowWithFile();
  EXPECT_EQ(ListNames(), QStringList({"FormMain", "FormDrucker"}));
  EXPECT_EQ(window->SelectedSection(), 0);
  // The selected section's lines are joined with "\n", and the single-byte ö and ß are shown as
  // Unicode. The name line "Deutsch" becomes LanguageName "DEUTSCH".
  EXPECT_EQ(window->Memo->toPlainText(), QString::fromUtf8("Label1.Caption=Gr\u00F6\u00DFe\nBtSend.Caption=Senden"));
  EXPECT_FALSE(window->Modified());
  EXPECT_EQ(window->windowTitle(), dir_.File("deu.lng"));
  EXPECT_EQ(Language().LanguageName, "DEUTSCH");
  ClickSection(1);
  EXPECT_EQ(window->Memo->toPlainText(), "BtRead.Caption=Lesen");
}

TEST_F(LanguageWindowTest, SavingCopiesTheEditBackAndKeepsTheLanguageName) {
  TFormlang* window = OpenWindowWithFile();
  ClickSection(1);
  TypeIntoMemo(QString::fromUtf8("BtRead.Caption=\u00DCbernehmen\nBtSend.Caption=Senden"));
  ASSERT_TRUE(window->Modified());
  Choose(window->Speichernals1);
  EXPECT_TRUE(Boxes::Shown().empty());
  EXPECT_FALSE(window->Modified());
  // Saving puts the text area back into the selected section and writes every section with CRLF
  // endings. Ü goes out as the single byte \xDC, and the name line keeps the file's own spelling.
  EXPECT_EQ(Read("deu.lng"),
            "Deutsch\r\n[FormMain]\r\nLabel1.Caption=Gr\xF6\xDF" "e\r\nBtSend.Caption=Senden\r\n"
            "[FormDrucker]\r\nBtRead.Caption=\xDC" "bernehmen\r\nBtSend.Caption=Senden\r\n");

  // The saved file loads again under its name.
  Language().LanguageName.clear();
  ASSERT_TRUE(Language().LoadLanguageFile(dir_.File("deu.lng")));
  EXPECT_EQ(Language().LanguageName, "DEUTSCH");
}

TEST_F(LanguageWindowTest, ClickingAnotherSectionDiscardsTheEdit) {
  TFormlang* window = OpenWindowWithFile();
  TypeIntoMemo("verworfen");
  // Clicking another section drops the unsaved text; section 0 keeps its original lines.
  ClickSection(1);
  EXPECT_FALSE(window->Modified());
  ClickSection(0);
  EXPECT_EQ(Language().Sections.sections[0].lines,
            QList<Text>({"Label1.Caption=Gr\xF6\xDF" "e", "BtSend.Caption=Senden"}));
}

TEST_F(LanguageWindowTest, DeletingLeavesNothingSelectedSoUpdateReportsIt) {
  TFormlang* window = OpenWindowWithFile();
  // The section is deleted without a question, and nothing is left selected. The text area keeps
  // the deleted section's lines, but Update refuses with an Info box and leaves the remaining
  // section untouched.
  Choose(window->Eintraglschen1);
  EXPECT_TRUE(Boxes::Shown().empty());  // nothing is asked
  EXPECT_EQ(ListNames(), QStringList({"FormDrucker"}));
  EXPECT_EQ(Language().Sections.sections.size(), 1);
  EXPECT_EQ(window->SelectedSection(), -1);
  EXPECT_TRUE(window->Memo->toPlainText().startsWith("Label1.Caption"));  // kept

  Choose(window->MnUpdate);
  ASSERT_EQ(Boxes::Shown().size(), 1u);
  EXPECT_EQ(Boxes::Shown()[0].kind, BoxKind::Info);
  EXPECT_EQ(Info(), "Kein Formular gew\xE4hlt");
  EXPECT_EQ(Language().Sections.sections[0].lines, QList<Text>({"BtRead.Caption=Lesen"}));
}

TEST_F(LanguageWindowTest, UpdateKeepsEmptyLinesAndAnEmptyAreaClearsTheSection) {
  TFormlang* window = OpenWindowWithFile();
  TypeIntoMemo("a\n\nb\n");
  Choose(window->MnUpdate);
  // The trailing newline keeps a trailing empty line in the section.
  EXPECT_EQ(Language().Sections.sections[0].lines, QList<Text>({"a", "", "b", ""}));
  TypeIntoMemo("");
  Choose(window->MnUpdate);
  EXPECT_TRUE(Language().Sections.sections[0].lines.isEmpty());
}

TEST_F(LanguageWindowTest, AFileThatCannotBeWrittenIsReportedAndTheSectionsStay) {
  struct Case {
    const char* what;
    QString file;  // the current language file; empty: none
    bool fault;
  };
  const std::vector<Case> cases = {
      {"write failure", dir_.File("deu.lng"), true},
      {"no such folder", dir_.File("fehlt/deu.lng"), false},
      {"no file name", QString(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Boxes::Clear();
    TFormlang* window = OpenWindowWithFile();
    const QByteArray before = Read("deu.lng");
    Language().LanguageFile = c.file;
    TypeIntoMemo("Label1.Caption=Neu");
    // Each case ends in one Error box, the file keeps its bytes and the in-memory section still
    // takes the edit. The previous hook is put back right after saving so that later cases write
    // normally.
    const WriteFaultHook previous =
        SetWriteFaultHook([&](const QString&) { return c.fault ? qint64{3} : qint64{-1}; });
    Choose(window->Speichernals1);
    SetWriteFaultHook(previous);
    ASSERT_EQ(Boxes::Shown().size(), 1u);
    EXPECT_EQ(Boxes::Shown()[0].kind, BoxKind::Error);
    EXPECT_EQ(Read("deu.lng"), before);
    ASSERT_EQ(Language().Sections.sections.size(), 2);
    EXPECT_EQ(Language().Sections.sections[0].lines, QList<Text>({"Label1.Caption=Neu"}));
  }
}

TEST_F(LanguageWindowTest, SaveAsWritesTheNewFileAndCancelChangesNothing) {
  TFormlang* window = OpenWindowWithFile();
  Dialogs::AnswerFile(dir_.File("neu"));
  Choose(window->Speichernals2);
  ASSERT_EQ(Dialogs::Files().size(), 2u);
  EXPECT_EQ(Dialogs::Files()[1].kind, FileDialogKind::Save);
  EXPECT_EQ(Dialogs::Files()[1].fileName, dir_.File("deu.lng"));
  // ".lng" is appended to the answered name "neu", and the Save dialog was offered the current
  // file's path.
  EXPECT_EQ(Language().LanguageFile, dir_.File("neu.lng"));  // default extension
  EXPECT_EQ(window->windowTitle(), dir_.File("neu.lng"));
  EXPECT_EQ(Read("neu.lng"), Read("deu.lng"));

  // No answer is queued, so the file, title and boxes stay unchanged.
  Choose(window->Speichernals2);  // cancelled
  EXPECT_EQ(Language().LanguageFile, dir_.File("neu.lng"));
  EXPECT_EQ(window->windowTitle(), dir_.File("neu.lng"));
  EXPECT_TRUE(Boxes::Shown().empty());
}

TEST_F(LanguageWindowTest, OpeningAMissingFileLoadsNothingButShowsThePath) {
  TFormlang* window = OpenWindowWithFile();
  Dialogs::AnswerFile(dir_.File("fehlt.lng"));
  Choose(window->ffnen1);
  // The title shows the missing path, but the sections and the name loaded earlier stay.
  EXPECT_EQ(window->windowTitle(), dir_.File("fehlt.lng"));
  EXPECT_EQ(ListNames(), QStringList({"FormMain", "FormDrucker"}));
  EXPECT_EQ(Language().LanguageName, "DEUTSCH");
}

TEST_F(LanguageWindowTest, ManagerModeShowsTheWindowAndListsCollectedSections) {
  Language().Reset();
  // With "-CL" and "-L" plus the file, the window stays hidden until a translated window is
  // collected. Then it appears with the file loaded, and the new form's section is added with its
  // caption and label lines.
  Language().Configure(dir_.Path() + "/", dir_.File("Setup720.INI"),
                       {"Setup720", "-CL", "-L" + dir_.File("deu.lng")}, "SETUP720");
  window_ = std::make_unique<TFormlang>();
  EXPECT_FALSE(window_->isVisible());

  QWidget form;
  form.setObjectName("FormKonfig");
  form.setWindowTitle("Konfiguration");
  auto* label = new QLabel("Prog-Datei", &form);
  label->setObjectName("Label1");
  TranslateWindow(&form);

  EXPECT_TRUE(window_->isVisible());
  EXPECT_EQ(window_->windowTitle(), dir_.File("deu.lng"));
  EXPECT_EQ(ListNames(), QStringList({"FormMain", "FormDrucker", "FormKonfig"}));
  EXPECT_EQ(window_->SelectedSection(), 0);

  // Saving after collecting writes the new section and keeps the name line.
  Choose(window_->Speichernals1);
  const QByteArray saved = Read("deu.lng");
  EXPECT_TRUE(saved.startsWith("Deutsch\r\n[FormMain]\r\n"));
  EXPECT_TRUE(saved.endsWith("[FormKonfig]\r\nFormKonfig.Caption=Konfiguration\r\n"
                             "Label1.Caption=Prog-Datei\r\n"));

  Choose(window_->Ende1);
  EXPECT_FALSE(window_->isVisible());
  // Ende only hides the window, which remains the registered view.
  EXPECT_EQ(Language().View(), window_.get());  // hidden, not gone
}

TEST_F(LanguageWindowTest, ACollectionWithoutAFileIsSavedUnderTheCurrentName) {
  window_ = std::make_unique<TFormlang>();
  Language().LanguageName = "ENGLISH";
  Language().Sections.Add("FormMain");
  Language().Sections.sections[0].lines = {"Label1.Caption=Size"};
  Language().LanguageFile = dir_.File("eng.lng");
  Choose(window_->Speichernals1);
  // With the sections built in memory, saving writes LanguageName as the first line, followed by
  // each section in CRLF form.
  EXPECT_EQ(Read("eng.lng"), "ENGLISH\r\n[FormMain]\r\nLabel1.Caption=Size\r\n");
}

}  // namespace
