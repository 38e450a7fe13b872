// The instrument language window against the in-process instrument, in virtual time.
#include "editors/language_window.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QToolButton>

#include "link/glb.h"
#include "sim_rig.h"
#include "test_support.h"
#include "util/settings_store.h"

namespace {

// The list box entries as Text, in row order.
std::vector<Text> Items(const TFormSprache* form) {
  std::vector<Text> items;
  for (int i = 0; i < form->ListBoxSprache->count(); ++i)
    items.push_back(FromQt(form->ListBoxSprache->item(i)->text()));
  return items;
}

int CountOf(const SimRig& rig, const Text& prefix) {
  int n = 0;
  for (const Text& c : rig.instrument.Commands()) n += c.startsWith(prefix) ? 1 : 0;
  return n;
}

SimOptions Options(bool silent, std::vector<Text> noAnswer = {}) {
  SimOptions options;
  options.silent = silent;
  options.noAnswer = std::move(noAnswer);
  return options;
}

class LanguageWindow : public ::testing::Test {
 protected:
  explicit LanguageWindow(SimOptions options = {}) : rig(std::move(options)) {}
  void SetUp() override {
    rig.glb->ProgramDir = dir.Path() + "/";
    rig.glb->Registry = &store;
    // Level 2 is below 3, where an unanswered read makes the window close itself.
    rig.glb->UserLevel = 2;
    Boxes::Clear();
  }
  void TearDown() override {
    delete form.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // Opens the window, in front as a person sees it, and lets its delay
  // timer run out.
  TFormSprache* OpenAndRead() {
    // activateWindow and processEvents put the window in front, as a person sees it, before the
    // delay timer is fired.
    form = OpenFormSprache();
    EXPECT_TRUE(form);
    if (!form) return nullptr;
    form->activateWindow();
    QCoreApplication::processEvents();
    TimeRunsOut();
    return form;
  }
  // The delay timer runs out (it reads then).
  void TimeRunsOut() {
    // The timer must be running. It is stopped and its timeout signal invoked directly, so the
    // read happens with no wait, real or virtual.
    ASSERT_TRUE(form->Timerdelay->isActive());
    form->Timerdelay->stop();
    QMetaObject::invokeMethod(form->Timerdelay, "timeout");
  }

  TempDir dir;
  SettingsStore store{dir.File("registry.ini")};
  SimRig rig;
  QPointer<TFormSprache> form;
  ScopedGlb installed{rig};
};

TEST_F(LanguageWindow, ReadsTheTableAndSetsAnotherLanguage) {
  OpenAndRead();
  EXPECT_EQ(Items(form), (std::vector<Text>{"Deutsch", "English", "Italiano", "Svenska"}));
  EXPECT_EQ(form->EditSpracheakt->text(), "Deutsch");
  EXPECT_EQ(form->ListBoxSprache->currentRow(), 0);
  EXPECT_TRUE(form->BtSend->isEnabled());
  EXPECT_FALSE(Glb->TransferBusy());
  EXPECT_TRUE(Boxes::Shown().empty());
  EXPECT_FALSE(form->Timerdelay->isActive());

  ClickRow(form->ListBoxSprache, 2);
  Click(form->BtSend);
  // Row 2 goes out as W1402 and becomes the instrument's language.
  EXPECT_EQ(rig.instrument.Language(), 2);
  EXPECT_EQ(CountOf(rig, "W1402"), 1);
  // The choice is read back 400 ms later.
  ASSERT_TRUE(form->Timerdelay->isActive());
  EXPECT_EQ(form->Timerdelay->interval(), 400);
  TimeRunsOut();
  EXPECT_EQ(form->EditSpracheakt->text(), "Italiano");
  EXPECT_EQ(form->ListBoxSprache->currentRow(), 2);
  // Two R140 reads: one on opening and one 400 ms after the send.
  EXPECT_EQ(CountOf(rig, "R140"), 2);

  // A double click on an item sends it too.
  DoubleClickRow(form->ListBoxSprache, 3);
  EXPECT_EQ(rig.instrument.Language(), 3);
  EXPECT_TRUE(Boxes::Shown().empty());
}

TEST_F(LanguageWindow, ShowsWhatTheAnswerSays) {
  struct Case {
    std::vector<Text> names;
    int32_t current;
    std::vector<Text> items;
    Text shown;
    int row;
  };
  // Current 9 with two names is limited to the last row, 1. A negative current selects nothing and
  // leaves the field empty.
  const std::vector<Case> cases = {
      {{"Deutsch", "English", "Francais"}, 1, {"Deutsch", "English", "Francais"}, "English", 1},
      {{"Deutsch", "English"}, 9, {"Deutsch", "English"}, "English", 1},  // limited to the last
      {{"Deutsch", "English"}, -5, {"Deutsch", "English"}, "", -1},
      {{"Norsk Bokm\xE5l", "Deutsch"}, 0, {"Norsk Bokm\xE5l", "Deutsch"}, "Norsk Bokm\xE5l", 0},
      // Only the number: no languages, yet "Sprache Senden" is enabled.
      {{}, 0, {}, "", -1},
  };
  OpenAndRead();
  for (const Case& c : cases) {
    // Btholen reads the new table into the same window, so each case sees a fresh answer.
    rig.instrument.SetLanguages(c.names, c.current);
    Click(form->Btholen);
    EXPECT_EQ(Items(form), c.items) << c.current;
    EXPECT_EQ(FromQt(form->EditSpracheakt->text()), c.shown) << c.current;
    EXPECT_EQ(form->ListBoxSprache->currentRow(), c.row) << c.current;
    EXPECT_TRUE(form->BtSend->isEnabled()) << c.current;
  }
  // With nothing in the list, sending does nothing.
  rig.instrument.ClearCommands();
  Click(form->BtSend);
  // An empty list leaves nothing to send, so no W140 goes out.
  EXPECT_EQ(CountOf(rig, "W140"), 0);
  EXPECT_TRUE(Boxes::Shown().empty());
}

TEST_F(LanguageWindow, NothingChosenSendsNothing) {
  // The instrument names no current language: no entry is chosen, even with
  // the focus in the list.
  rig.instrument.SetLanguages({"Deutsch", "English"}, -5);
  OpenAndRead();
  ASSERT_EQ(form->ListBoxSprache->currentRow(), -1);
  Click(form->BtSend);
  EXPECT_EQ(CountOf(rig, "W140"), 0);
  // No W140 was sent, so the instrument keeps -5.
  EXPECT_EQ(rig.instrument.Language(), -5);
}

TEST_F(LanguageWindow, DoesNotOpenWhileTheChannelIsTaken) {
  // While the memory transfer holds the channel, OpenFormSprache returns null and opens no window.
  Glb->Port.SetHolder(PortHolder::Memory);
  EXPECT_EQ(OpenFormSprache(), nullptr);
  Glb->Port.SetHolder(PortHolder::Nobody);
  OpenAndRead();
  // Not even brought to the front or read again.
  Glb->Port.SetHolder(PortHolder::Upload);
  // While an upload holds the channel, the open window is returned as it is, and its delay timer
  // does not start.
  EXPECT_EQ(OpenFormSprache(), form.data());
  EXPECT_FALSE(form->Timerdelay->isActive());
  // A read (or send) while another exchange holds the channel does nothing.
  rig.instrument.ClearCommands();
  Click(form->Btholen);
  Click(form->BtSend);
  EXPECT_TRUE(rig.instrument.Commands().empty());
  Glb->Port.SetHolder(PortHolder::Nobody);
  // Opening again restarts the delay timer.
  EXPECT_EQ(OpenFormSprache(), form.data());
  EXPECT_TRUE(form->Timerdelay->isActive());
}

TEST_F(LanguageWindow, NoInstrumentKeepsListAndField) {
  OpenAndRead();
  // Silenced only after opening, so the list and field hold the earlier answer.
  rig.instrument.Options().silent = true;
  rig.instrument.ClearCommands();
  Boxes::Clear();
  Click(form->Btholen);
  ASSERT_EQ(Boxes::Shown().size(), 1u);
  EXPECT_EQ(Boxes::Shown()[0].kind, BoxKind::Info);
  EXPECT_EQ(Boxes::Shown()[0].message, Glb->NoInstrumentText());
  EXPECT_EQ(Items(form), (std::vector<Text>{"Deutsch", "English", "Italiano", "Svenska"}));
  EXPECT_EQ(form->EditSpracheakt->text(), "Deutsch");
  // R140 never goes out: the exchange stops before the table read.
  EXPECT_EQ(CountOf(rig, "R140"), 0);
  EXPECT_FALSE(Glb->TransferBusy());
}

class UnansweredRead : public LanguageWindow {
 protected:
  UnansweredRead() : LanguageWindow(Options(false, {"R140"})) {}
};

TEST_F(UnansweredRead, ClosesBelowLevelThree) {
  OpenAndRead();
  // At level 2, the unanswered read shows one error box and the window then deletes itself.
  ASSERT_EQ(Boxes::Shown().size(), 1u);
  EXPECT_EQ(Boxes::Shown()[0].kind, BoxKind::Error);
  EXPECT_EQ(Boxes::Shown()[0].message, "Empfangs-Fehler");
  EXPECT_FALSE(Glb->TransferBusy());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(form.isNull());
}

TEST_F(UnansweredRead, StaysOpenAtLevelThreeWithTheErrorItem) {
  Glb->UserLevel = 3;
  OpenAndRead();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_FALSE(form.isNull());
  // At level 3 the window stays, with the single item "Error" and Send disabled.
  EXPECT_EQ(Items(form), std::vector<Text>{"Error"});
  EXPECT_FALSE(form->BtSend->isEnabled());
  // Choosing "Error" and sending does nothing.
  ClickRow(form->ListBoxSprache, 0);
  DoubleClickRow(form->ListBoxSprache, 0);
  EXPECT_EQ(CountOf(rig, "W140"), 0);
  // Clicking or double-clicking "Error" sends nothing and raises no further box.
  EXPECT_EQ(Boxes::Shown().size(), 1u);
}

class UnansweredSend : public LanguageWindow {
 protected:
  UnansweredSend() : LanguageWindow(Options(false, {"W140"})) {}
};

TEST_F(UnansweredSend, ShowsSendErrorAndDoesNotReadBack) {
  OpenAndRead();
  ClickRow(form->ListBoxSprache, 1);
  Click(form->BtSend);
  ASSERT_EQ(Boxes::Shown().size(), 1u);
  EXPECT_EQ(Boxes::Shown()[0].kind, BoxKind::Error);
  EXPECT_EQ(Boxes::Shown()[0].message, "Sende-Fehler");
  // After a failed send, the delay timer is not started, so the choice is not read back.
  EXPECT_FALSE(form->Timerdelay->isActive());
  EXPECT_TRUE(form->BtSend->isEnabled());
}

TEST_F(LanguageWindow, RefusesToCloseWhileTransferring) {
  OpenAndRead();
  // Holding this lease mimics another transfer: close is refused until it is released.
  PortLease otherTransfer = Glb->Port.TryAcquire(PortUse::Window);
  EXPECT_FALSE(form->close());
  otherTransfer.Release();
  EXPECT_TRUE(form->close());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(form.isNull());
  // Closing writes the window's settings under the Sprache key.
  EXPECT_TRUE(store.KeyExists("Software\\ORX\\Setup720\\Sprache"));
}

}  // namespace
