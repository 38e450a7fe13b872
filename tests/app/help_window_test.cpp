// Help as a person reaches it: F1 (or "Hilfe" -> "Hilfe") opens the page of
// the access level in the interface language, in the desktop's browser where
// there is one, otherwise in the program's own viewer.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>

#include "app/help_window.h"
#include "shown_main_window.h"
#include "util/shell.h"

namespace {

struct Case {
  int32_t level;
  QStringList arguments;
  const char* page;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.page; }

class HelpTest : public ShownMainWindow {
 protected:
  void SetUp() override {
    ShownMainWindow::SetUp();
    // The program folder as installed: help pages and language files.
    const QString source = QStringLiteral(SETUP720_SOURCE_DIR);
    QDir().mkpath(rig.glb->ProgramDir + "Hilfe");
    for (const QString& page : QDir(source + "/Hilfe").entryList({"*.htm"}, QDir::Files))
      ASSERT_TRUE(QFile::copy(source + "/Hilfe/" + page, rig.glb->ProgramDir + "Hilfe/" + page));
    for (const char* file : {"DEU_SETUP720.LNG", "ENG_SETUP720.LNG"})
      ASSERT_TRUE(QFile::copy(source + "/lang/" + file, rig.glb->ProgramDir + file));
    SetBrowserProbe([this] { return browser; });
    SetShellOpenHook([this](const Text& path) {
      opened << ToQt(path);
      return 33;
    });
  }
  void TearDown() override {
    SetShellOpenHook({});
    SetBrowserProbe({});
    ShownMainWindow::TearDown();
  }

  TFormHilfe* Viewer() {
    QMdiSubWindow* frame = Frame("FormHilfe");
    return frame ? static_cast<TFormHilfe*>(frame->widget()) : nullptr;
  }

  bool browser = false;
  QStringList opened;
};

class HelpByLevel : public HelpTest, public ::testing::WithParamInterface<Case> {};

TEST_P(HelpByLevel, F1ShowsThePageOfTheLevelInTheViewer) {
  TFormMain& main = Show(GetParam().level, GetParam().arguments);
  QTest::keyClick(&main, Qt::Key_F1);
  TFormHilfe* viewer = Viewer();
  ASSERT_NE(viewer, nullptr) << "no desktop browser: the program shows the page itself";
  EXPECT_EQ(viewer->HelpBrowser->source().fileName(), GetParam().page);
  EXPECT_FALSE(viewer->HelpBrowser->documentTitle().isEmpty());
  EXPECT_TRUE(opened.isEmpty());
  EXPECT_TRUE(Boxes::Shown().empty());
}

INSTANTIATE_TEST_SUITE_P(
    LevelsAndLanguages, HelpByLevel,
    ::testing::Values(Case{0, {"DEU_"}, "Setup720.htm"}, Case{1, {"DEU_"}, "Setup720S.htm"},
                      Case{2, {"DEU_"}, "Setup720H.htm"}, Case{3, {"DEU_"}, "Setup720E.htm"},
                      Case{0, {"ENG_"}, "Setup720_GB.htm"}, Case{1, {"ENG_"}, "Setup720S_GB.htm"},
                      Case{2, {"ENG_"}, "Setup720H_GB.htm"}, Case{3, {"ENG_"}, "Setup720E_GB.htm"}));

// A link to another page opens it in the viewer; "Zurück" goes back to the first.
TEST_F(HelpTest, ViewerFollowsLinksAndGoesBack) {
  Show(3, {"DEU_"});
  Choose(Item("MnHilfe2"));
  TFormHilfe* viewer = Viewer();
  ASSERT_NE(viewer, nullptr);
  EXPECT_FALSE(viewer->BtZurueck->isEnabled());
  viewer->HelpBrowser->setSource(QUrl("Setup720H.htm"));  // as a click on the link does
  EXPECT_EQ(viewer->HelpBrowser->source().fileName(), "Setup720H.htm");
  Click(viewer->BtZurueck);
  EXPECT_EQ(viewer->HelpBrowser->source().fileName(), "Setup720E.htm");
  EXPECT_TRUE(viewer->BtVor->isEnabled());
}

// With a browser on the desktop the page goes there, from a child window's field too.
TEST_F(HelpTest, WithABrowserF1HandsThePageToTheDesktop) {
  browser = true;
  Show(2, {"DEU_"});
  Choose(Item("MnDruckerKopfFuss1"));
  QMdiSubWindow* printer = Frame("FormDrucker");
  ASSERT_NE(printer, nullptr);
  auto* field = printer->widget()->findChild<QLineEdit*>();
  ASSERT_NE(field, nullptr);
  // A person types into the window in front.
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  field->setFocus();
  QTest::keyClick(field, Qt::Key_F1);
  EXPECT_EQ(opened, QStringList{rig.glb->ProgramDir + "Hilfe/Setup720H.htm"});
  EXPECT_EQ(Viewer(), nullptr);
}

}  // namespace
