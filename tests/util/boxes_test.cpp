/*
 * Tests the message-box and dialog helpers, in both recorded and real form. Boxes records each
 * request and answers questions from a queue of answers; with every hook removed, boxes print to
 * stderr, questions count as no and dialogs as cancelled. RealBoxTest shows real QMessageBox
 * windows and presses their buttons from a zero timer that runs inside their modal loop. Further
 * tests cover box calls during an exchange's wait, ShellErrorText's table, and OpenDocument's
 * reading of the shell-open hook's result.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include "test_support.h"
#include "util/dialogs.h"
#include "util/msgbox.h"
#include "util/waits.h"
#include "util/shell.h"

namespace {

class BoxesTest : public ::testing::Test {
 protected:
  // Clearing both before and after keeps recorded boxes from leaking between tests.
  void SetUp() override { Boxes::Clear(); }
  void TearDown() override { Boxes::Clear(); }
};

TEST_F(BoxesTest, KindsAndCaptions) {
  ShowError("kaputt");
  ShowInfo("Hinweis");
  ShowPlain("schon gestartet");
  AskYesNo("Wirklich?");
  // Plain boxes use the application name as caption; the other kinds use fixed German captions.
  const std::vector<BoxRequest> want = {
      {BoxKind::Error, "Fehler", "kaputt"},
      {BoxKind::Info, "Informationen", "Hinweis"},
      {BoxKind::Plain, FromQt(QCoreApplication::applicationName()), "schon gestartet"},
      {BoxKind::Question, "Best\xE4tigung", "Wirklich?"},
  };
  ASSERT_EQ(Boxes::Shown().size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(Boxes::Shown()[i].kind, want[i].kind) << i;
    EXPECT_EQ(Boxes::Shown()[i].caption, want[i].caption) << i;
    EXPECT_EQ(Boxes::Shown()[i].message, want[i].message) << i;
  }
}

TEST_F(BoxesTest, AskYesNoReturnsTheAnswer) {
  // Answers are used in the order queued. Once the queue is empty, a question counts as no.
  Boxes::AnswerNext(true);
  Boxes::AnswerNext(false);
  EXPECT_TRUE(AskYesNo("eins"));
  EXPECT_FALSE(AskYesNo("zwei"));
  EXPECT_FALSE(AskYesNo("ohne Antwort"));
}

// Without the widget defaults (the command line) nobody answers: a box goes
// to stderr, a question counts as no, a dialog as cancelled.
TEST_F(BoxesTest, WithoutTheWidgetDefaultsNothingWaitsForAnAnswer) {
  // Each setter returns the hook it replaces. They are put back in reverse order, so later tests
  // see the recording hooks again.
  const BoxHook answering = SetBoxHook({});
  const BoxHook qtBoxes = SetDefaultBoxes({});
  const DialogHook answeringDialogs = SetDialogHook({});
  const DialogHook qtDialogs = SetDefaultDialogs({});
  ::testing::internal::CaptureStderr();
  const bool yes = AskYesNo("Wirklich?");
  ShowError("kaputt");
  // stderr is captured only around the two boxes; each prints as "caption: message" on its own
  // line.
  const std::string printed = ::testing::internal::GetCapturedStderr();
  const QString file = RunFileDialog({FileDialogKind::Open, "Laden", "", "", "", "txt"});
  // With no dialog hooks, InputBox reports not ok and returns the given default text.
  const InputBoxResult input = InputBox("Ebene", "Passwort:", "0");
  SetDefaultDialogs(qtDialogs);
  SetDialogHook(answeringDialogs);
  SetDefaultBoxes(qtBoxes);
  SetBoxHook(answering);

  EXPECT_FALSE(yes);
  EXPECT_EQ(printed, "Best\xC3\xA4tigung: Wirklich?\nFehler: kaputt\n");
  EXPECT_TRUE(file.isEmpty());
  EXPECT_FALSE(input.ok);
  EXPECT_EQ(input.text, "0");
  EXPECT_TRUE(Boxes::Shown().empty());
}

// The real Qt boxes, answered by a zero timer that presses a button by its text.
class RealBoxTest : public BoxesTest {
 protected:
  struct Seen {
    bool found = false;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
  };

  void SetUp() override {
    BoxesTest::SetUp();
    // Removing the recording hook lets the real Qt box appear.
    saved_ = SetBoxHook({});
  }
  void TearDown() override { SetBoxHook(saved_); }

  // The timer is local, so it can only fire while show() runs an event loop, which is the box's
  // modal loop. It stops at the first visible box, records it, and presses the button whose text
  // matches `press`, or rejects the box. If show() runs no loop, found stays false.
  Seen Run(const std::function<void()>& show, const QString& press) {
    Seen seen;
    QTimer timer;
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, [&] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box || !box->isVisible()) continue;
        timer.stop();
        seen.found = true;
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.icon = box->icon();
        QAbstractButton* target = nullptr;
        for (QAbstractButton* b : box->buttons()) {
          seen.buttons << b->text();
          if (b->text() == press) target = b;
        }
        if (target) Click(target);
        else box->reject();  // never leave a modal box open
        return;
      }
    });
    timer.start();
    show();
    return seen;
  }

  BoxHook saved_;
};

TEST_F(RealBoxTest, ErrorInfoAndPlain) {
  struct Case {
    std::function<void()> show;
    QString title;
    QMessageBox::Icon icon;
  };
  const std::vector<Case> cases = {
      {[] { ShowError("Gr\xF6\xDF" "e"); }, "Fehler", QMessageBox::Critical},
      {[] { ShowInfo("Gr\xF6\xDF" "e"); }, "Informationen", QMessageBox::Information},
      {[] { ShowPlain("Gr\xF6\xDF" "e"); }, QCoreApplication::applicationName(), QMessageBox::NoIcon},
  };
  for (const Case& c : cases) {
    const Seen seen = Run(c.show, "OK");
    ASSERT_TRUE(seen.found) << c.title.toStdString();
    EXPECT_EQ(seen.title, c.title);
    EXPECT_EQ(seen.text, QString::fromUtf8("Größe"));
    EXPECT_EQ(seen.icon, c.icon);
    EXPECT_EQ(seen.buttons, QStringList{"OK"});
  }
}

TEST_F(RealBoxTest, QuestionAnswersJaAndNein) {
  for (const bool yes : {true, false}) {
    // Starting with the opposite answer proves the value came from the pressed button.
    bool answer = !yes;
    const Seen seen = Run([&] { answer = AskYesNo("Weiter?"); }, yes ? "&Ja" : "&Nein");
    ASSERT_TRUE(seen.found);
    EXPECT_EQ(seen.title, QString::fromUtf8("Bestätigung"));
    EXPECT_EQ(seen.icon, QMessageBox::Question);
    EXPECT_EQ(seen.buttons, (QStringList{"&Ja", "&Nein"}));
    EXPECT_EQ(answer, yes);
  }
}

TEST_F(RealBoxTest, InsideAnExchangesWaitABoxDoesNotHoldItUp) {
  // An exchange started at this depth waits one level deeper; a box asked
  // for there is shown and the call returns at once, with no loop of its own.
  SetExchangeDepth(WaitDepth());
  bool returned = false;
  {
    WaitScope wait;
    const Seen seen = Run([&] {
      ShowError("Schnittstelle belegt");
      returned = true;
    }, "OK");
    // ShowError returns without a loop of its own, so the zero timer never fires and nothing is
    // found.
    EXPECT_FALSE(seen.found) << "a modal loop ran";
  }
  // -1 takes the exchange depth back out, so boxes run modally again.
  SetExchangeDepth(-1);
  EXPECT_TRUE(returned);
  QMessageBox* shown = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) shown = box;
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->text(), "Schnittstelle belegt");
  EXPECT_EQ(shown->windowTitle(), "Fehler");
  EXPECT_EQ(shown->windowModality(), Qt::ApplicationModal);
  QPointer<QMessageBox> gone(shown);
  Click(shown->buttons().value(0));
  // The box is freed by a deferred delete after its button is pressed, so posted deletes must run
  // before the QPointer reads null.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(gone.isNull()) << "freed when closed";
  // Outside an exchange's wait the box runs modally as before.
  EXPECT_TRUE(Run([] { ShowError("x"); }, "OK").found);
}

TEST(ShellErrorTextTest, Table) {
  struct Case { int32_t code; const char* utf8; };
  // Codes 0 and 2..21 map to fixed texts; 1, 31, 32 and -4 map to "Ausführungsfehler" plus the
  // code; 33 and 42 map to an empty text.
  const std::vector<Case> cases = {
      {0, "Zuwenig Speicher, Anwendung zerstört oder Relokationswerte ungültig"},
      {2, "Anwendung nicht gefunden"},
      {3, "Verzeichnis nicht gefunden."},
      {5, "Gescheiterter dynamischer Link"},
      {6, "Bibliothek forderte separate Datensegmente für jede Task an."},
      {8, "Zuwenig Speicher, um die Anwendung zu starten."},
      {10, "Falsche Windows-Version."},
      {11, "Ungültige ausführbare Anwendnung."},
      {12, "Anwendung für ein anderes Betriebssystem."},
      {13, "Anwendung für MS-DOS 4.0."},
      {14, "Typ der ausführbaren Datei unbekannt."},
      {15, "Versuch, eine Real-Mode-Anwendung (frühere Windows-Version) zu laden."},
      {16, "Versuch, eine zweite Instanz zu laden."},
      {19, "Versuch, eine komprimierte ausführbare Datei zu laden."},
      {20, "Ungültige dynamische Linkbibliothek (DLL)."},
      {21, "Anwendung benötigt Windows-32-Bit-Erweiterungen."},
      {1, "Ausführungsfehler 1"},
      {31, "Ausführungsfehler 31"},
      {32, "Ausführungsfehler 32"},
      {-4, "Ausführungsfehler -4"},
      {33, ""},
      {42, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ToQt(ShellErrorText(c.code)), QString::fromUtf8(c.utf8)) << c.code;
}

class OpenDocumentTest : public BoxesTest {
 protected:
  void TearDown() override {
    // Clears the shell-open hook so the next test does not reuse it.
    SetShellOpenHook({});
    BoxesTest::TearDown();
  }
};

TEST_F(OpenDocumentTest, HookResultDecides) {
  struct Case { int32_t code; bool ok; };
  // 33 and 42 count as success with no box. 31, 2 and 32 fail, with an info box holding that
  // code's ShellErrorText.
  for (const Case c : {Case{33, true}, Case{42, true}, Case{31, false}, Case{2, false}, Case{32, false}}) {
    Boxes::Clear();
    Text asked;
    SetShellOpenHook([&](const Text& path) { asked = path; return c.code; });
    EXPECT_EQ(OpenDocument("C:\\Hilfe\\d.pdf"), c.ok) << c.code;
    EXPECT_EQ(asked, "C:\\Hilfe\\d.pdf");
    if (c.ok) {
      EXPECT_TRUE(Boxes::Shown().empty()) << c.code;
    } else {
      ASSERT_EQ(Boxes::Shown().size(), 1u) << c.code;
      EXPECT_EQ(Boxes::Shown()[0].kind, BoxKind::Info);
      EXPECT_EQ(Boxes::Shown()[0].message, ShellErrorText(c.code));
    }
  }
}

TEST_F(OpenDocumentTest, MissingFileIsNotFound) {
  TempDir dir;
  // Both a missing file and an empty path fail with the same text as code 2 in the table.
  for (const QString& path : {dir.File("fehlt.pdf"), QString()}) {
    Boxes::Clear();
    EXPECT_FALSE(OpenDocument(FromQt(path)));
    ASSERT_EQ(Boxes::Shown().size(), 1u);
    EXPECT_EQ(Boxes::Shown()[0].message, "Anwendung nicht gefunden");
  }
}

}  // namespace
