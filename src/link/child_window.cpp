/*
 * Gives every editor and tool window its shared behaviour. A process-wide host pointer decides
 * whether ShowInHost hands the window to the workspace or shows it alone. On the first show,
 * showEvent restores the placement or centres the window, then calls FirstShown. KeepFocus and
 * RestoreFocus count nested calls and remember the focused widget in a guarded pointer. Closing is
 * vetoed through CanClose; otherwise the placement is saved once, and the destructor's later save
 * is skipped.
 */
#include "child_window.h"

#include <algorithm>

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QToolButton>

#include "glb.h"
#include "lang/translate.h"
#include "util/focus_frame.h"
#include "util/program_icon.h"
#include "util/icons.h"

namespace {
// Set by the main window through SetWindowHost; while it is null, windows show on their own and
// CentreInWorkspace falls back to the screen.
WindowHost* g_host = nullptr;
// Four pixels narrower than the 60-pixel button ToolbarButton makes.
constexpr int kCaptionWidth = 56;
}

void SetWindowHost(WindowHost* host) { g_host = host; }
WindowHost* CurrentWindowHost() { return g_host; }

TChildForm::TChildForm(const char* objectName, const Text& placementKey,
                       const Text& placementSubkey, QWidget* parent)
    : QWidget(parent), key_(placementKey), subkey_(placementSubkey) {
  setObjectName(QString::fromLatin1(objectName));
  // An accepted close deletes the form, so the destructor's SavePlacementNow follows closeEvent's
  // and is skipped through saved_; QPointer slots such as OpenSingle's become null.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowIcon(ProgramIcon());
}

TChildForm::~TChildForm() { SavePlacementNow(); }

QWidget* TChildForm::Frame() {
  if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) return sub;
  return this;
}

void TChildForm::ShowInHost() {
  if (g_host) g_host->AddChild(this);
  else show();
  // After the workspace has activated the window: activation moves the focus.
  FocusFirstInput();
}

QWidget* TChildForm::FirstInput() { return FirstInputField(this); }

void TChildForm::FocusFirstInput() {
  if (QWidget* input = FirstInput()) {
    GiveFocus(input);
    if (auto* edit = qobject_cast<QLineEdit*>(input)) edit->selectAll();
    return;
  }
  setFocus(Qt::OtherFocusReason);
}

bool TChildForm::HasFocusInside() {
  const QWidget* focus = QApplication::focusWidget();
  const QWidget* frame = Frame();
  return focus && (focus == frame || frame->isAncestorOf(focus));
}

void TChildForm::KeepFocus() {
  // Only the outermost call records; for example, two nested FocusKeepers record once and restore
  // once, when the count is back at 0.
  if (keeping_++ > 0) return;
  QWidget* focus = focusWidget();
  // Only a widget inside this form is kept, in a QPointer, so a widget deleted meanwhile reads as
  // null and RestoreFocus falls back to FocusFirstInput.
  keptFocus_ = focus && isAncestorOf(focus) ? focus : nullptr;
  hadFocus_ = HasFocusInside();
}

void TChildForm::RestoreFocus() {
  // An unmatched RestoreFocus, with the count already at 0, does nothing instead of going
  // negative.
  if (keeping_ == 0 || --keeping_ > 0) return;
  QWidget* kept = keptFocus_;
  keptFocus_ = nullptr;
  // A user who went on in another window meanwhile keeps the focus there.
  if (!hadFocus_ && !HasFocusInside() && QApplication::focusWidget()) return;
  // A kept widget that is hidden or still disabled cannot take the focus, so the first input field
  // gets it.
  if (kept && kept->isVisible() && kept->isEnabled()) GiveFocus(kept);
  else FocusFirstInput();
}

void TChildForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Translation runs on every show; placement, button focus and FirstShown run only on the first.
  if (translated_) TranslateWindow(this);
  if (shownOnce_) return;
  shownOnce_ = true;
  // A stored placement wins: only when none could be restored is an open-centred window centred.
  const bool placed =
      Glb && !key_.isEmpty() && RestorePlacement(Frame(), Glb->Store(), key_, subkey_, extra_);
  if (centred_ && !placed) CentreInWorkspace(Frame());
  ShowButtonFocus(this);
  FirstShown();
}

bool TChildForm::CanClose() { return !(Glb && Glb->TransferBusy()); }

void TChildForm::closeEvent(QCloseEvent* event) {
  if (!CanClose()) {
    event->ignore();
    return;
  }
  SavePlacementNow();
  event->accept();
}

void TChildForm::SavePlacementNow() {
  // Saves at most once, only after a first show, and only with a key and the globals present.
  if (saved_ || !shownOnce_ || !Glb || key_.isEmpty()) return;
  saved_ = true;
  SavePlacement(Frame(), Glb->Store(), key_, subkey_, extra_);
}

void CentreInWorkspace(QWidget* window) {
  if (!window) return;
  QRect area;
  if (auto* sub = qobject_cast<QMdiSubWindow*>(window); sub && sub->mdiArea()) {
    area = sub->mdiArea()->viewport()->rect();
  } else if (QWidget* workspace = g_host ? g_host->Workspace() : nullptr;
             workspace && workspace->isVisible()) {
    area = QRect(workspace->mapToGlobal(QPoint(0, 0)), workspace->size());
  } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    area = screen->availableGeometry();
  }
  if (area.isEmpty()) return;
  const QSize size = window->frameGeometry().size();
  // With an area 800 wide and a window 1000 wide, (800 - 1000) / 2 = -100 is clamped to 0, so the
  // left edge stays at the area's left.
  const QPoint corner(area.left() + std::max(0, (area.width() - size.width()) / 2),
                      area.top() + std::max(0, (area.height() - size.height()) / 2));
  window->move(corner);
}

QToolButton* ToolbarButton(QWidget* owner, const char* name, const Text& caption, const Text& hint,
                            QStyle::StandardPixmap icon) {
  auto* button = new QToolButton(owner);
  button->setObjectName(name);
  button->setText(ToWidgetText(caption));
  SetComponentHint(button, hint);
  button->setIcon(StandardIcon(icon));
  button->setIconSize(kChildToolbarIconSize);
  button->setToolButtonStyle(caption.isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextUnderIcon);
  button->setAutoRaise(true);
  button->setFixedSize(60, 60);
  // The longest caption line must fit the 60 pixels, or the button elides it.
  QFont font = button->font();
  // Starts at 8 points, or lower if the button's font is already smaller.
  font.setPointSizeF(std::min<qreal>(font.pointSizeF(), 8.0));
  auto widest = [&] {
    int width = 0;
    for (const QString& line : button->text().split(QLatin1Char('\n')))
      width = std::max(width, QFontMetrics(font).horizontalAdvance(line));
    return width;
  };
  while (widest() > kCaptionWidth && font.pointSizeF() > 6.0) font.setPointSizeF(font.pointSizeF() - 0.5);
  button->setFont(font);
  return button;
}
