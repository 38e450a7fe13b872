/*
 * Answers every message box, file dialog, input box and modal window from queues a test fills
 * beforehand, logging each request for the test to inspect, and plays a person's clicks and
 * keystrokes on widgets. The hooks, installed once by the test main, share the file-local vectors
 * and deques, and each Clear empties both the log and the pending answers. The input helpers fail
 * the test on a hidden or disabled target, send events through QTest, then process pending events
 * so the interface reacts before they return.
 */
#include "test_support.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QTest>
#include <QDir>
#include <QTemporaryDir>

namespace {
// Each kind keeps a log of requests (vector) and a first-in, first-out queue of answers (deque)
// that its hook pops from the front.
std::vector<BoxRequest> g_shown;
std::deque<bool> g_answers;
std::vector<FileDialogRequest> g_files;
std::deque<QString> g_fileAnswers;
std::vector<InputBoxRequest> g_inputs;
std::deque<InputBoxResult> g_inputAnswers;
std::vector<QString> g_modals;
std::deque<Modals::Script> g_modalScripts;
}  // namespace

std::vector<BoxRequest>& Boxes::Shown() { return g_shown; }
void Boxes::AnswerNext(bool yes) { g_answers.push_back(yes); }
void Boxes::Clear() {
  g_shown.clear();
  g_answers.clear();
}
void Boxes::Install() {
  SetBoxHook([](const BoxRequest& request) {
    g_shown.push_back(request);
    // Only questions and OK/Cancel boxes take an answer; other kinds, and questions with nothing
    // queued, return false, so an information box never uses up an answer meant for a later
    // question.
    const bool asks = request.kind == BoxKind::Question || request.kind == BoxKind::OkCancel;
    if (!asks || g_answers.empty()) return false;
    const bool yes = g_answers.front();
    g_answers.pop_front();
    return yes;
  });
}

std::vector<FileDialogRequest>& Dialogs::Files() { return g_files; }
std::vector<InputBoxRequest>& Dialogs::Inputs() { return g_inputs; }
void Dialogs::AnswerFile(const QString& path) { g_fileAnswers.push_back(path); }
void Dialogs::AnswerInput(bool ok, const Text& text) { g_inputAnswers.push_back({ok, text}); }
void Dialogs::Clear() {
  g_files.clear();
  g_fileAnswers.clear();
  g_inputs.clear();
  g_inputAnswers.clear();
}
void Dialogs::Install() {
  DialogHook hook;
  hook.file = [](const FileDialogRequest& request) {
    g_files.push_back(request);
    // With no answer queued the dialog is cancelled with an empty path.
    if (g_fileAnswers.empty()) return QString();
    const QString path = g_fileAnswers.front();
    g_fileAnswers.pop_front();
    return path;
  };
  hook.input = [](const InputBoxRequest& request) {
    g_inputs.push_back(request);
    // With nothing queued the input box is cancelled (ok false) but still returns its default
    // text.
    if (g_inputAnswers.empty()) return InputBoxResult{false, request.defaultText};
    const InputBoxResult answer = g_inputAnswers.front();
    g_inputAnswers.pop_front();
    return answer;
  };
  SetDialogHook(std::move(hook));
}

std::vector<QString>& Modals::Shown() { return g_modals; }
void Modals::OnNext(Script script) { g_modalScripts.push_back(std::move(script)); }
void Modals::Clear() {
  g_modals.clear();
  g_modalScripts.clear();
}
void Modals::Install() {
  SetModalHook([](QDialog* dialog) {
    g_modals.push_back(dialog->objectName());
    Script script;
    if (!g_modalScripts.empty()) {
      script = std::move(g_modalScripts.front());
      g_modalScripts.pop_front();
    }
    // Preset to Rejected, so a window the script leaves untouched returns Rejected.
    dialog->setResult(QDialog::Rejected);
    dialog->show();
    if (script) script(dialog);
    // A script may accept or reject the dialog itself, which hides it; only a still-visible window
    // is closed, so the result the script set stays.
    if (dialog->isVisible()) dialog->close();
    return dialog->result();
  });
}

TempDir::TempDir() {
  // Auto-removal is off because this QTemporaryDir object ends with the constructor; the
  // destructor removes the folder instead.
  QTemporaryDir dir(QDir::tempPath() + "/s720test-XXXXXX");
  dir.setAutoRemove(false);
  path_ = dir.path();
}
TempDir::~TempDir() { QDir(path_).removeRecursively(); }

namespace {
// One character typed: a line break as the Return key, ASCII through the
// test library's own key table, other characters (umlauts, the euro sign)
// with the key a German keyboard sends for them, or none, and the character
// as the event's text.
void TypeKey(QWidget* widget, QChar c) {
  if (c == u'\n') {
    QTest::keyClick(widget, Qt::Key_Return);
    return;
  }
  if (c.unicode() < 0x80) {
    QTest::keyClick(widget, c.toLatin1());
    return;
  }
  // Characters up to 0xFF use their uppercase code as the key, e.g. 'ä' (0xE4) becomes
  // Key_Adiaeresis (0xC4); beyond that, such as the euro sign, only the text is sent, with
  // Key_unknown.
  const Qt::Key key = c.unicode() <= 0xFF ? static_cast<Qt::Key>(c.toUpper().unicode()) : Qt::Key_unknown;
  QTest::sendKeyEvent(QTest::Click, widget, key, QString(c), Qt::NoModifier);
}
void TypeKeys(QWidget* widget, const QString& text) {
  for (const QChar c : text) TypeKey(widget, c);
}

// Why a person could not reach the widget, or empty.
QString Unreachable(QWidget* widget) {
  if (!widget) return "no such widget";
  if (!widget->isVisible()) return widget->objectName() + " is not visible";
  if (!widget->isEnabled()) return widget->objectName() + " is disabled";
  return {};
}
}  // namespace

void Click(QWidget* widget) {
  const QString why = Unreachable(widget);
  // ASSERT_TRUE returns from this void function on failure, so no click reaches an unreachable
  // widget.
  ASSERT_TRUE(why.isEmpty()) << why.toStdString();
  QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
  QApplication::processEvents();
}

void Type(QWidget* widget, const QString& text) {
  const QString why = Unreachable(widget);
  ASSERT_TRUE(why.isEmpty()) << why.toStdString();
  QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
  TypeKeys(widget, text);
  QApplication::processEvents();
}

void Choose(QAction* action) {
  ASSERT_TRUE(action) << "no such menu item";
  ASSERT_TRUE(action->isVisible()) << action->objectName().toStdString() << " is not visible";
  ASSERT_TRUE(action->isEnabled()) << action->objectName().toStdString() << " is disabled";
  // An item of a menu is reached through that menu: it must be reachable too.
  bool reachable = true;
  // An action in several menus counts as reachable if any one of them has a visible, enabled menu
  // action, or a menu action placed nowhere; an action in no menu at all stays reachable.
  for (QObject* owner : action->associatedObjects()) {
    if (auto* menu = qobject_cast<QMenu*>(owner)) {
      reachable = false;
      QAction* up = menu->menuAction();
      if (up->associatedObjects().isEmpty() || (up->isVisible() && up->isEnabled())) {
        reachable = true;
        break;
      }
    }
  }
  ASSERT_TRUE(reachable) << action->objectName().toStdString() << " is in a hidden or disabled menu";
  action->trigger();
  QApplication::processEvents();
}

void ClickRow(QAbstractItemView* view, int row, int column) {
  const QString why = Unreachable(view);
  ASSERT_TRUE(why.isEmpty()) << why.toStdString();
  // The index is taken under the view's root, so in a tree the row counts among the root's
  // children.
  const QModelIndex index = view->model()->index(row, column, view->rootIndex());
  ASSERT_TRUE(index.isValid()) << "no row " << row << " in " << view->objectName().toStdString();
  view->scrollTo(index);
  const QRect rect = view->visualRect(index);
  ASSERT_FALSE(rect.isEmpty()) << "row " << row << " not shown";
  QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
  QApplication::processEvents();
}

void TypeAtFocus(const QString& text) {
  for (const QChar c : text) {
    // The focus is looked up again for each character, because a key such as Return can move it to
    // another widget.
    QWidget* focus = QApplication::focusWidget();
    ASSERT_TRUE(focus) << "nothing has the keyboard focus";
    TypeKey(focus, c);
  }
  QApplication::processEvents();
}

void Retype(QWidget* widget, const QString& text) {
  const QString why = Unreachable(widget);
  ASSERT_TRUE(why.isEmpty()) << why.toStdString();
  QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
  QTest::keyClick(widget, Qt::Key_A, Qt::ControlModifier);
  // With an empty text, Delete clears the selection, since typing nothing would leave the old text
  // in place.
  if (text.isEmpty()) QTest::keyClick(widget, Qt::Key_Delete);
  else TypeKeys(widget, text);
  QApplication::processEvents();
}

namespace {
// Where a person clicks to reach the item: its centre in the viewport.
bool ItemPoint(QAbstractItemView* view, int row, int column, QPoint* at) {
  const QString why = Unreachable(view);
  EXPECT_TRUE(why.isEmpty()) << why.toStdString();
  // EXPECT rather than ASSERT, because ASSERT can only return from a void function; the false
  // result tells the caller to stop.
  if (!why.isEmpty()) return false;
  const QModelIndex index = view->model()->index(row, column, view->rootIndex());
  EXPECT_TRUE(index.isValid()) << "no row " << row << " in " << view->objectName().toStdString();
  if (!index.isValid()) return false;
  view->scrollTo(index);
  const QRect rect = view->visualRect(index);
  EXPECT_FALSE(rect.isEmpty()) << "row " << row << " not shown";
  *at = rect.center();
  return !rect.isEmpty();
}
}  // namespace

void DoubleClickRow(QAbstractItemView* view, int row, int column) {
  QPoint at;
  if (!ItemPoint(view, row, column, &at)) return;
  // What the window system delivers: press, release, double click, release.
  QWidget* viewport = view->viewport();
  QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, at);
  QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, at);
  QTest::mouseDClick(viewport, Qt::LeftButton, Qt::NoModifier, at);
  QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, at);
  QApplication::processEvents();
}

void PickEntry(QComboBox* box, int index) {
  // The index is checked before anything is clicked; Home then index Down presses reach it, e.g.
  // index 2 is Home, Down, Down, Return.
  ASSERT_TRUE(index >= 0 && index < box->count()) << "no entry " << index;
  Click(box);
  QAbstractItemView* list = box->view();
  ASSERT_TRUE(list && list->isVisible()) << box->objectName().toStdString() << " did not open";
  // By the keys of the open list: a click into it right after it opened is
  // taken for the end of the opening click and ignored for a moment.
  QTest::keyClick(list, Qt::Key_Home);
  for (int i = 0; i < index; ++i) QTest::keyClick(list, Qt::Key_Down);
  QTest::keyClick(list, Qt::Key_Return);
  QApplication::processEvents();
  // Return must both choose the entry and close the list; a list still visible fails the test.
  ASSERT_FALSE(list->isVisible()) << box->objectName().toStdString() << " stayed open";
}
