// The frames of the windows inside the main window: which buttons and borders
// each has, where it opens, the program's icon on every one, and the toolbars.
#include <gtest/gtest.h>

#include <QDialog>
#include <QDialogButtonBox>
#include <QMenu>
#include <QStyle>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include "app/info_windows.h"
#include "shown_main_window.h"
#include "upload/region_window.h"
#include "util/program_icon.h"

namespace {

// Tests run on top of ShownMainWindow's fixture, with helpers for pressing a frame's title bar and
// reading its system menu.
class WindowFrames : public ShownMainWindow {
 protected:
  // A double click on the middle of the frame's title bar, as a person
  // maximises a window.
  void DoubleClickTitle(QMdiSubWindow* sub) {
    // The title height comes from the frame's own style, so the click lands in the title bar
    // whatever the style. The horizontal middle keeps clear of the buttons at either end.
    const int title = sub->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, sub);
    const QPoint middle(sub->width() / 2, title / 2);
    // processEvents lets the frame act on the double click before the test reads its state.
    QTest::mouseMove(sub, middle);  // the pointer comes to the title first
    QTest::mouseDClick(sub, Qt::LeftButton, Qt::NoModifier, middle);
    QCoreApplication::processEvents();
  }

  // Whether the frame's system menu offers the item; Qt's order is Restore,
  // Move, Size, Minimize, Maximize, Stay on top, a line, Close.
  enum SystemItem { kSize = 2, kMinimize = 3, kMaximize = 4 };
  // Exactly 8 actions are required so that a SystemItem index reaches the intended item; for
  // example, kMaximize = 4 is the fifth action. Any other menu layout gives false.
  static bool Offers(QMdiSubWindow* sub, SystemItem item) {
    QMenu* menu = sub->systemMenu();
    return menu && menu->actions().size() == 8 && menu->actions()[item]->isVisible();
  }
};

// Whether a dialog can be resized or maximised by the window system.
void ExpectFixedDialog(QDialog* dialog) {
  SCOPED_TRACE(dialog->objectName().toStdString());
  EXPECT_FALSE(dialog->windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_FALSE(dialog->windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize()) << "a fixed border";
}

// Each opener brings up its window. The frame must lack maximise and minimise hints but keep
// close, hide both items in its system menu, and keep its state and size after a title double
// click. Only FormALV is fixed: its minimum equals its maximum, its client area is 255 x 220, and
// it offers no Size item.
TEST_F(WindowFrames, WindowsWithoutMaximiseButtonsCannotBeMaximisedOrGrown) {
  Show(3);
  const struct {
    const char* opener;
    const char* window;
    bool fixedSize;
  } cases[] = {
      {"BtAlv", "FormALV", true},
      {"BtEeProm", "FormEEprom", false},
      {"BtDruckKopfFuss", "FormDrucker", false},
      {"mnProgListen1", "FormListe", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.window);
    Choose(Item(c.opener));
    QMdiSubWindow* sub = Frame(c.window);
    ASSERT_TRUE(sub);
    const Qt::WindowFlags flags = sub->windowFlags();
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    // This assertion keeps the false results of Offers below from passing merely because the menu
    // has another layout.
    ASSERT_TRUE(sub->systemMenu() && sub->systemMenu()->actions().size() == 8);
    EXPECT_FALSE(Offers(sub, kMaximize));
    EXPECT_FALSE(Offers(sub, kMinimize));

    const QSize before = sub->size();
    DoubleClickTitle(sub);
    EXPECT_FALSE(sub->isMaximized()) << "a double click on the title maximises nothing";
    EXPECT_EQ(sub->size(), before);
    if (c.fixedSize) {
      EXPECT_EQ(sub->minimumSize(), sub->maximumSize()) << "the border cannot be dragged";
      EXPECT_EQ(sub->widget()->size(), QSize(255, 220)) << "the client area it is given";
      EXPECT_FALSE(Offers(sub, kSize));
    }
  }
}

// Each OnNext check applies to the next modal dialog only. Shown proves both dialogs appeared, in
// order. The region and disclaimer dialogs are checked without being shown.
TEST_F(WindowFrames, FixedSizeDialogsHaveNeitherMaximiseNorAGrowingBorder) {
  Show(3);
  Modals::OnNext([](QDialog* dialog) { ExpectFixedDialog(dialog); });
  Choose(Item("MnKonfiguration1"));
  Modals::OnNext([](QDialog* dialog) { ExpectFixedDialog(dialog); });
  Choose(Item("MnInfo1"));
  ASSERT_EQ(Modals::Shown(), (std::vector<QString>{"FormKonfig", "AboutBox"}));
  ExpectFixedDialog(FormRegion());
  TFormDisclaim disclaimer;
  ExpectFixedDialog(&disclaimer);
}

// Both windows find a stored maximised state and stored place in the settings store before the
// main window appears. They open unmaximised, yet FormALV still takes its place from the first two
// NormPos numbers. The terminal, opened afterwards, must not be maximised either.
TEST_F(WindowFrames, AStoredMaximisedStateNeverMaximisesAWindowThatCannotBe) {
  for (const char* subkey : {"Software\\ORX\\ORX720Tools\\ALV", "Software\\ORX\\Setup720\\EEpromA"}) {
    ASSERT_TRUE(store->WriteString(subkey, "ShowCmd", "3"));
    ASSERT_TRUE(store->WriteString(subkey, "NormPos", "30,40,330,340"));
  }
  Show(3);
  Choose(Item("BtAlv"));
  ASSERT_TRUE(Frame("FormALV"));
  EXPECT_FALSE(Frame("FormALV")->isMaximized());
  EXPECT_EQ(Frame("FormALV")->pos(), QPoint(30, 40)) << "the stored place still counts";
  Choose(Item("BtEeProm"));
  ASSERT_TRUE(Frame("FormEEprom"));
  EXPECT_FALSE(Frame("FormEEprom")->isMaximized());
  Choose(Item("MnTerminal"));
  ASSERT_TRUE(Frame("FormTerminal"));
  EXPECT_FALSE(Frame("FormTerminal")->isMaximized()) << "nor the windows opened after them";
}

// A window counts as centred when it fits the viewport and its centre lies within 1 pixel of the
// viewport's centre, which allows for odd sizes. Deferred deletions are flushed twice so that a
// deletion posted during the first flush also runs before Frame must report the window gone.
TEST_F(WindowFrames, CentredWindowsOpenInTheMiddleOfTheWorkspaceUntilMoved) {
  Show(3);
  const QRect workspace = window->MdiArea->viewport()->rect();
  const struct {
    const char* opener;
    const char* window;
  } cases[] = {
      {"BtOption", "FormOption"},  {"BtEeProm", "FormEEprom"}, {"MnTerminal", "FormTerminal"},
      {"MnUpload2", "FormloadProg"}, {"mnProgListen1", "FormListe"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.window);
    Choose(Item(c.opener));
    QMdiSubWindow* sub = Frame(c.window);
    ASSERT_TRUE(sub);
    ASSERT_TRUE(workspace.contains(sub->geometry())) << "fits the 1280 x 1024 workspace";
    const QPoint off = sub->geometry().center() - workspace.center();
    EXPECT_LE(std::abs(off.x()), 1) << "centred across";
    EXPECT_LE(std::abs(off.y()), 1) << "centred down";
    // Moved by the user, closed and opened again: the stored place wins.
    sub->move(17, 23);
    sub->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(Frame(c.window));
    Choose(Item(c.opener));
    ASSERT_TRUE(Frame(c.window));
    EXPECT_EQ(Frame(c.window)->pos(), QPoint(17, 23));
    Frame(c.window)->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // The readme editor is a dialog of its own, centred over the workspace.
  Dialogs::AnswerInput(true, "3");
  // The readme editor is a top-level dialog, so its frame geometry is compared with the workspace
  // mapped to global coordinates.
  Choose(Item("MnFreigeben1"));
  bool shown = false;
  Modals::OnNext([&](QDialog* editor) {
    shown = true;
    const QRect area(window->MdiArea->viewport()->mapToGlobal(QPoint(0, 0)), workspace.size());
    const QPoint off = editor->frameGeometry().center() - area.center();
    EXPECT_LE(std::abs(off.x()), 1);
    EXPECT_LE(std::abs(off.y()), 1);
  });
  Choose(Item("MnReadme1"));
  EXPECT_TRUE(shown);
}

// Icons are compared as 32-pixel images. The size check of 8 shows that each of the eight openers
// added one frame, and the configuration dialog is checked through OnNext.
TEST_F(WindowFrames, EveryWindowCarriesTheProgramIcon) {
  Show(3);
  const QImage program = ProgramIcon().pixmap(32).toImage();
  ASSERT_FALSE(program.isNull());
  const auto same = [&](const QIcon& icon) { return icon.pixmap(32).toImage() == program; };
  EXPECT_TRUE(same(window->windowIcon()));
  for (const char* opener : {"BtDruckKopfFuss", "BtUpload", "BtOption", "BtSprache", "BtEeProm",
                             "BtAlv", "MnTerminal", "mnProgListen1"})
    Choose(Item(opener));
  ASSERT_EQ(window->MdiArea->subWindowList().size(), 8);
  for (QMdiSubWindow* sub : window->MdiArea->subWindowList())
    EXPECT_TRUE(same(sub->windowIcon())) << sub->widget()->objectName().toStdString();
  Modals::OnNext([&](QDialog* dialog) { EXPECT_TRUE(same(dialog->windowIcon())); });
  Choose(Item("MnKonfiguration1"));
  ASSERT_EQ(Modals::Shown().size(), 1u);
}

// A size is packed into one int as width * 1000 + height; for example, 32 x 32 becomes 32032. Each
// set must then hold one key. The child map keeps "window.button" names per size, so a failure
// prints each width (key / 1000) with its buttons.
TEST_F(WindowFrames, ToolbarIconsHaveOneSizePerKindOfToolbar) {
  Show(3);
  for (const char* opener : {"BtDruckKopfFuss", "BtUpload", "BtOption", "BtSprache", "BtEeProm",
                             "MnTerminal"})
    Choose(Item(opener));
  Choose(Item("MnOptionen1"));
  QSet<int> mainSizes;
  for (QAction* action : window->SpeedBar1->actions())
    if (auto* button = qobject_cast<QToolButton*>(window->SpeedBar1->widgetForAction(action)))
      mainSizes << button->iconSize().width() * 1000 + button->iconSize().height();
  EXPECT_EQ(mainSizes.size(), 1) << "the main toolbar";

  // The rows of 60-pixel buttons across the top of the child windows.
  QMap<int, QStringList> childSizes;
  // Only the large buttons of child windows count: 60 pixels wide and at least 50 tall.
  for (QMdiSubWindow* sub : window->MdiArea->subWindowList())
    for (QToolButton* button : sub->widget()->findChildren<QToolButton*>())
      if (button->width() == 60 && button->height() >= 50)
        childSizes[button->iconSize().width() * 1000 + button->iconSize().height()]
            << sub->widget()->objectName() + "." + button->objectName();
  ASSERT_FALSE(childSizes.isEmpty());
  EXPECT_EQ(childSizes.size(), 1) << [&] {
    QString all;
    for (auto it = childSizes.cbegin(); it != childSizes.cend(); ++it)
      all += QString::number(it.key() / 1000) + ": " + it.value().join(' ') + "\n";
    return all.toStdString();
  }();
}

// A leading "\n" gives one-line captions an empty first line, so they end on the same line as
// two-line captions, as the equal size hints of BtExit and BtDruckKopfFuss show. BtAlv's expected
// tool tip is its own name.
TEST_F(WindowFrames, ToolbarCaptionsKeepTheirEmptyFirstLineAndHintsTheirShortPart) {
  Show(3);
  const struct {
    const char* name;
    QString shown;  // the text on the button
    QString hint;   // the tool tip
  } buttons[] = {
      {"BtExit", "\nEnde", "Programm beenden"},
      {"BtDruckKopfFuss", "Drucker\nKopf/Fu\u00DF", "Druckertexte einstellen"},
      {"BtOption", "\nOptionen", "Optionen verwalten"},
      {"BtEeProm", "\nEEPromA", "EEProm-Daten auslesen / schreiben"},
      {"BtAlv", "ALV", "BtAlv"},
  };
  for (const auto& b : buttons) {
    auto* button = qobject_cast<QToolButton*>(window->SpeedBar1->widgetForAction(Item(b.name)));
    ASSERT_TRUE(button) << b.name;
    EXPECT_EQ(button->text(), b.shown) << b.name;
    EXPECT_EQ(button->toolTip(), b.hint) << b.name;
  }
  // One-line and two-line captions end on the same line.
  auto* exit = window->SpeedBar1->widgetForAction(Item("BtExit"));
  auto* printer = window->SpeedBar1->widgetForAction(Item("BtDruckKopfFuss"));
  EXPECT_EQ(exit->sizeHint().height(), printer->sizeHint().height());

  Choose(Item("BtOption"));
  QMdiSubWindow* options = Frame("FormOption");
  ASSERT_TRUE(options);
  auto* load = options->widget()->findChild<QToolButton*>("BtLoad");
  ASSERT_TRUE(load);
  EXPECT_EQ(load->toolTip(), "Aus Datei laden") << "the text before \"|\"";
}

}  // namespace
