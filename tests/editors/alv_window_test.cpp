// The ALV window against the in-process instrument, in virtual time.
#include "editors/alv_window.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QTest>
#include <QToolButton>

#include "link/glb.h"
#include "sim_rig.h"
#include "test_support.h"
#include "util/settings_store.h"

namespace {

// True if the instrument got exactly this command at any time since the last ClearCommands. Unlike
// comparing the whole command list, this ignores order and any other commands.
bool Sent(const SimRig& rig, const Text& command) {
  for (const Text& c : rig.instrument.Commands())
    if (c == command) return true;
  return false;
}

// A field typed anew and left with the Return key, which takes the value.
void Enter(QLineEdit* edit, const QString& text) {
  Retype(edit, text);
  QTest::keyClick(edit, Qt::Key_Return);
}

// Each test gets its own temp dir, settings store and rig. Members are built in declaration order,
// so store can use dir, and installed, built last, already has a rig to install.
class AlvWindow : public ::testing::Test {
 protected:
  // The derived fixtures SilentAlv and GarbledAlv pass options here, before the rig is built, to
  // make the simulated instrument silent or garbled.
  explicit AlvWindow(SimOptions options = {}) : rig(std::move(options)) {}
  void SetUp() override {
    // German locale, so fields show a decimal comma ("0,257") and typed values with a comma parse
    // as numbers. TearDown puts back the C locale so later tests are unaffected.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    rig.glb->ProgramDir = dir.Path() + "/";
    rig.glb->Registry = &store;
    // Empties the list of shown message boxes, so Shown() holds only what this test raised.
    Boxes::Clear();
  }
  void TearDown() override {
    // form is a QPointer, so data() is null once the window has deleted itself, and deleting null
    // does nothing. The flush that follows runs any deferred delete still pending.
    delete form.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QLocale::setDefault(QLocale::c());
  }
  // Compares the display text of the b, A, K1 and k2 fields, in that order.
  void ExpectFields(const char* b, const char* a, const char* k1, const char* k2) {
    EXPECT_EQ(form->Editb->text(), b);
    EXPECT_EQ(form->EditA->text(), a);
    EXPECT_EQ(form->EditK1->text(), k1);
    EXPECT_EQ(form->Editk2->text(), k2);
  }

  TempDir dir;
  SettingsStore store{dir.File("registry.ini")};
  SimRig rig;
  QPointer<TFormALV> form;
  ScopedGlb installed{rig};
};

TEST_F(AlvWindow, OpeningShowsTheInstrumentsValues) {
  // The ALV line holds b, A, K1 and k2 separated by blanks. The field shows b with three decimals,
  // so 0,2567 appears as "0,257".
  rig.instrument.SetAlv("0,2567 -0,00090  3 -5", 2003030815);
  form = OpenFormALV();
  ASSERT_TRUE(form);
  EXPECT_TRUE(Boxes::Shown().empty());
  ExpectFields("0,257", "-0,00090", "3", "-5");
  EXPECT_EQ(form->Labelsernr->text(), "2003030815");
  EXPECT_EQ(form->EditSernr->displayText(), "KRTC-0815");
  // Opening sends the maintenance command, then reads R182, R180 and R181, in that order.
  EXPECT_EQ(rig.instrument.Commands(), (std::vector<Text>{"WARTUNG738", "R182", "R180", "R181"}));
  EXPECT_TRUE(Glb->Serial.IsOpen);  // left open
  EXPECT_FALSE(Glb->Busy());
  EXPECT_TRUE(form->Panel1->isEnabled());

  // Sending unchanged fields gives B back with its fourth decimal.
  rig.instrument.ClearCommands();
  // Send issues the W180 line, then W181 with the serial number, then the W182 store command.
  Click(form->BtSend);
  EXPECT_EQ(rig.instrument.Commands(),
            (std::vector<Text>{"WARTUNG738", "W1800,2567 -0,00090  3 -5", "W1812003030815", "W18258231"}));
  EXPECT_TRUE(Boxes::Shown().empty());
  EXPECT_TRUE(Glb->Serial.IsOpen);
}

// Every case starts from the same instrument line, so only the field typed differs in the expected
// line. K1 "25" becomes 20, k2 "-99" becomes -20, and A "-0,003" becomes -0,00200. "0.5" uses a
// dot, which the German locale does not take, so A becomes 0,00000.
TEST_F(AlvWindow, TypedValuesAreLimitedAndStored) {
  struct Case {
    // A pointer to member, so one loop can drive any of the four edits.
    QLineEdit* TFormALV::*field;
    QString typed;
    QString shown;
    Text line;
  };
  const std::vector<Case> cases = {
      {&TFormALV::EditK1, "7", "7", "0,2500 -0,00090  7 -5"},
      {&TFormALV::EditK1, "25", "20", "0,2500 -0,00090 20 -5"},
      {&TFormALV::Editk2, "-99", "-20", "0,2500 -0,00090  3 -20"},
      {&TFormALV::EditA, "-0,003", "-0,00200", "0,2500 -0,00200  3 -5"},
      {&TFormALV::EditA, "0.5", "0,00000", "0,2500  0,00000  3 -5"},
      {&TFormALV::Editb, "0,1", "0,100", "0,1000 -0,00090  3 -5"},
      // Wider than its field: the rest moves one column on.
      {&TFormALV::Editb, "12,5", "12,500", "12,5000 -0,00090  3 -5"},
  };
  for (const Case& c : cases) {
    rig.instrument.SetAlv("0,2500 -0,00090  3 -5", 2001010042);
    // The first pass opens the window. Later passes click Refresh, so the reset line is read again
    // into the same window.
    if (form) Click(form->BtRefresh);
    else form = OpenFormALV();
    Enter(form.data()->*c.field, c.typed);
    EXPECT_EQ((form.data()->*c.field)->text(), c.shown) << c.typed.toStdString();
    Click(form->BtSend);
    // AlvLine checks what the instrument stored, and Sent checks the literal W180 command. The
    // serial is never typed here, so it must come back unchanged.
    EXPECT_EQ(rig.instrument.AlvLine(), c.line) << c.typed.toStdString();
    EXPECT_TRUE(Sent(rig, "W180" + c.line)) << c.typed.toStdString();
    EXPECT_EQ(rig.instrument.AlvSerial(), 2001010042);
  }
  EXPECT_TRUE(Boxes::Shown().empty());
}

// Values read from the instrument are limited the same way: A -0,00300 becomes -0,00200, K1 33
// becomes 20, and "xx" reads as 0. The send writes the limited values back, with k2 padded to "
// 0".
TEST_F(AlvWindow, ValuesOutOfLimitsFromTheInstrument) {
  rig.instrument.SetAlv("0,2500 -0,00300 33 xx", 2001010042);
  form = OpenFormALV();
  ExpectFields("0,250", "-0,00200", "20", "0");
  Click(form->BtSend);
  EXPECT_TRUE(Sent(rig, "W1800,2500 -0,00200 20  0"));
}

TEST_F(AlvWindow, SerialField) {
  form = OpenFormALV();
  // SerialFieldText gives the masked text of the serial field as opened from the serial number
  // 2001010042.
  EXPECT_EQ(form->SerialFieldText(), "KRAB-0042");
  struct Case {
    QString typed;
    Text command;
  };
  const std::vector<Case> cases = {
      {"", "W181FEHLER"},
      {"tc0815", "W1812003030815"},    // letters go upper case; "KR" and "-" are the mask's
      {"KRQQ-0001", "W181FEHLER"},     // no such year letter
      {"KRTC-0000", "W181FEHLER"},     // running number below 1
  };
  // Each case retypes the field and sends. W181 then carries either the decoded serial number or
  // "FEHLER".
  for (const Case& c : cases) {
    Retype(form->EditSernr, c.typed);
    rig.instrument.ClearCommands();
    Click(form->BtSend);
    EXPECT_TRUE(Sent(rig, c.command)) << c.typed.toStdString() << " -> "
                                      << FromQt(form->EditSernr->displayText()).constData();
    // The store command follows even after "FEHLER".
    EXPECT_TRUE(Sent(rig, "W18258231")) << c.typed.toStdString();
  }
  Retype(form->EditSernr, "");
  // Emptied, the field still shows the mask's literals, with blanks in the free places.
  EXPECT_EQ(form->SerialFieldText(), "KR  -    ");
}

TEST_F(AlvWindow, StaysWhileExchangingAndKeepsItsPlace) {
  form = OpenFormALV();
  // The window opens at a fixed 255 by 220 size.
  EXPECT_EQ(form->size(), QSize(255, 220));
  bool closed = true;
  // Schedules a close 50 virtual ms ahead, which falls inside the Refresh exchange. The window
  // must refuse it and stay.
  rig.pump.At(rig.pump.NowMs() + 50, [&] { closed = form->close(); });
  Click(form->BtRefresh);
  EXPECT_FALSE(closed);
  ASSERT_FALSE(form.isNull());
  // With the exchange over, close succeeds.
  EXPECT_TRUE(form->close());
  EXPECT_TRUE(Glb->Serial.IsOpen);  // the port stays open
  // Closing posts a deferred delete; flushing it clears the QPointer.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(form.isNull());
  // Closing writes the window's settings under the ALV key.
  EXPECT_TRUE(store.KeyExists("Software\\ORX\\ORX720Tools\\ALV"));
}

TEST_F(AlvWindow, RefreshDoesNothingWhileAnotherExchangeRuns) {
  form = OpenFormALV();
  rig.instrument.ClearCommands();
  // While this exchange is marked as running, both buttons return without sending. EndExchange
  // clears it before teardown.
  Glb->BeginExchange("", 0);  // another exchange runs
  Click(form->BtRefresh);
  Click(form->BtSend);
  EXPECT_TRUE(rig.instrument.Commands().empty());
  Glb->EndExchange();
}

class SilentAlv : public AlvWindow {
 protected:
  SilentAlv() : AlvWindow([] {
    SimOptions options;
    options.silent = true;
    return options;
  }()) {}
};

TEST_F(SilentAlv, NoAnswerAfterTwoWaits) {
  const int64_t start = rig.pump.NowMs();
  form = OpenFormALV();
  const int64_t waited = rig.pump.NowMs() - start;
  // Two unanswered waits take between 4000 and 4800 virtual ms in all.
  EXPECT_GE(waited, 4000);
  EXPECT_LT(waited, 4800);
  ASSERT_EQ(Boxes::Shown().size(), 1u);
  EXPECT_EQ(Boxes::Shown()[0].kind, BoxKind::Info);
  // The message is item 18 of the error string list.
  EXPECT_EQ(Boxes::Shown()[0].message, Glb->StrError->Item(18));
  EXPECT_TRUE(Boxes::Shown()[0].message.startsWith("No answer from Instrument"));
  // Stopped after "R182"; the fields keep their defaults.
  EXPECT_EQ(rig.instrument.Commands(), (std::vector<Text>{"WARTUNG738", "R182"}));
  // The fields keep their defaults because the read stopped before any value arrived.
  ExpectFields("0,250", "-0,00090", "0", "0");
  EXPECT_FALSE(Glb->Busy());
  EXPECT_TRUE(form->Panel1->isEnabled());
}

class GarbledAlv : public AlvWindow {
 protected:
  GarbledAlv() : AlvWindow([] {
    SimOptions options;
    options.garbage = true;
    return options;
  }()) {}
};

TEST_F(GarbledAlv, SerialAnswerThatIsNoNumber) {
  form = OpenFormALV();
  // Every answer is garbage: the fields read 0 (then limited), the serial
  // answer raises the conversion error after the exchange ended.
  ASSERT_EQ(Boxes::Shown().size(), 1u);
  EXPECT_EQ(Boxes::Shown()[0].kind, BoxKind::Error);
  EXPECT_TRUE(Boxes::Shown()[0].message.endsWith("is not a valid integer value"));
  // b, read as 0, shows three decimals and A shows five.
  ExpectFields("0,000", "0,00000", "0", "0");
  EXPECT_FALSE(Glb->Busy());
}

}  // namespace
