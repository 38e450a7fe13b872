// The help pages: every topic of every access level exists in German and in
// English, and every window and button name a page marks as such
// (<span class="ui">) is a text the program shows in that language, so the
// pages cannot drift from the windows.
#include <gtest/gtest.h>

#include <memory>

#include <QAbstractButton>
#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QAbstractItemView>
#include <QGroupBox>
#include <QLabel>
#include <QRegularExpression>
#include <QSet>
#include <QTabWidget>
#include <QTextDocumentFragment>

#include "../../tools/lang/translated_windows.h"
#include "devtools/map_window.h"
#include "devtools/text_editor.h"
#include "editors/alv_window.h"
#include "lang/language_file.h"
#include "lang/language_window.h"
#include "sim_rig.h"
#include "test_support.h"
#include "util/settings_store.h"

namespace {

const char* const kTopics[] = {"Setup720", "Setup720S", "Setup720H", "Setup720E"};

QString HelpPath(const char* topic, bool english) {
  return QStringLiteral(SETUP720_SOURCE_DIR "/Hilfe/") + QLatin1String(topic) +
         (english ? "_GB.htm" : ".htm");
}

// As a reader sees a name: no accelerator marks, line breaks as blanks, no
// padding and no colon after a label.
QString Normal(QString text) {
  text.remove(u'&');
  text.replace(QChar(0xB6), u' ');
  text = text.simplified();
  while (text.endsWith(u':') || text.endsWith(u' ')) text.chop(1);
  return text;
}

// Every value of the language file, whole and line by line.
void AddLanguageFileTexts(const char* file, QSet<QString>& names) {
  LanguageSections sections;
  ASSERT_TRUE(ReadLanguageFile(QStringLiteral(SETUP720_SOURCE_DIR "/lang/") + file, &sections,
                               nullptr));
  for (const LanguageSection& section : sections.sections)
    for (const Text& line : section.lines) {
      const QString value = ToQt(SplitEntry(line).value);
      names.insert(Normal(value));
      for (const QString& part : value.split(QChar(0xB6))) names.insert(Normal(part));
    }
}

// What the windows without language file entries show, in any language.
void AddWidgetTexts(QWidget* window, QSet<QString>& names) {
  names.insert(Normal(window->windowTitle()));
  for (QAbstractButton* button : window->findChildren<QAbstractButton*>())
    names.insert(Normal(button->text()));
  for (QLabel* label : window->findChildren<QLabel*>()) names.insert(Normal(label->text()));
  for (QGroupBox* box : window->findChildren<QGroupBox*>()) names.insert(Normal(box->title()));
  for (QAction* action : window->findChildren<QAction*>()) names.insert(Normal(action->text()));
  for (QTabWidget* tabs : window->findChildren<QTabWidget*>())
    for (int i = 0; i < tabs->count(); ++i) names.insert(Normal(tabs->tabText(i)));
}

// Column and row headers of grids and lists: no language file reaches them.
void AddHeaderTexts(QWidget* window, QSet<QString>& names) {
  for (QAbstractItemView* view : window->findChildren<QAbstractItemView*>()) {
    const QAbstractItemModel* model = view->model();
    if (!model) continue;
    for (int c = 0; c < model->columnCount(); ++c)
      names.insert(Normal(model->headerData(c, Qt::Horizontal).toString()));
    for (int r = 0; r < model->rowCount(); ++r)
      names.insert(Normal(model->headerData(r, Qt::Vertical).toString()));
  }
}

QStringList MarkedNames(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QString html = QString::fromUtf8(file.readAll());
  static const QRegularExpression marked(QStringLiteral("<span class=\"ui\">(.*?)</span>"));
  QStringList names;
  for (auto match = marked.globalMatch(html); match.hasNext();)
    names << Normal(QTextDocumentFragment::fromHtml(match.next().captured(1)).toPlainText());
  return names;
}

class HelpPagesTest : public ::testing::Test {
 protected:
  void SetUp() override { store = InstallGlb(rig, dir); }
  void TearDown() override { Glb = nullptr; }

  SimRig rig;
  TempDir dir;
  std::unique_ptr<SettingsStore> store;
};

TEST_F(HelpPagesTest, EveryLevelHasItsPageInBothLanguages) {
  for (const char* topic : kTopics)
    for (bool english : {false, true}) {
      QFile page(HelpPath(topic, english));
      ASSERT_TRUE(page.open(QIODevice::ReadOnly)) << page.fileName().toStdString();
      const QString html = QString::fromUtf8(page.readAll());
      EXPECT_TRUE(html.contains("<html lang=\"" + QString(english ? "en" : "de")))
          << page.fileName().toStdString();
      EXPECT_FALSE(MarkedNames(page.fileName()).isEmpty()) << page.fileName().toStdString();
      // Pictures and the style sheet the page uses ship beside it.
      static const QRegularExpression image(
          QStringLiteral("(?:<img[^>]*src|<link[^>]*href)=\"([^\"]+)\""));
      for (auto match = image.globalMatch(html); match.hasNext();) {
        const QString src = match.next().captured(1);
        EXPECT_TRUE(QFile::exists(QStringLiteral(SETUP720_SOURCE_DIR "/Hilfe/") + src))
            << page.fileName().toStdString() << ": " << src.toStdString();
      }
    }
}

TEST_F(HelpPagesTest, EveryNameAPageMentionsIsShownByTheProgram) {
  QSet<QString> untranslated;
  for (QWidget* window : std::initializer_list<QWidget*>{new TFormALV, new TFormListe,
                                                          new TFormTextEdit, new TFormlang}) {
    AddWidgetTexts(window, untranslated);
    delete window;
  }
  for (const TranslatedWindow& translated : TranslatedWindows()) {
    // Some windows fill their grids when they are shown.
    std::unique_ptr<QWidget> window(translated.make());
    window->show();
    AddHeaderTexts(window.get(), untranslated);
  }
  // The message boxes' own buttons.
  untranslated << "Ja" << "Nein";

  for (bool english : {false, true}) {
    QSet<QString> shown = untranslated;
    AddLanguageFileTexts(english ? "ENG_SETUP720.LNG" : "DEU_SETUP720.LNG", shown);
    for (const char* topic : kTopics) {
      const QString path = HelpPath(topic, english);
      for (const QString& name : MarkedNames(path))
        EXPECT_TRUE(shown.contains(name))
            << QFileInfo(path).fileName().toStdString() << " names \"" << name.toStdString()
            << "\", which the program does not show";
    }
  }
}

}  // namespace
