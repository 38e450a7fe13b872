/*
 * Makes focus visible on buttons and picks where keyboard input should go in a new window. A proxy
 * style over the application's current style marks focused buttons, tool buttons and focus
 * rectangles as if the focus came by Tab, so the base style draws its frame. FocusFrameStyle keeps
 * a single instance owned by the application, and ShowButtonFocus hands it to buttons.
 * FirstInputField walks the tab chain ranking widgets with InputKind, and GiveFocus sets focus
 * without letting a list gain a current entry.
 */
#include "focus_frame.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTextEdit>

namespace {

// 2: takes typed text or a choice; 1: shows text or a list only; 0: neither.
int InputKind(const QWidget* widget) {
  // Read-only editors and spin boxes rank 1; combo boxes and item views always rank 2.
  if (const auto* edit = qobject_cast<const QLineEdit*>(widget)) return edit->isReadOnly() ? 1 : 2;
  if (const auto* edit = qobject_cast<const QPlainTextEdit*>(widget)) return edit->isReadOnly() ? 1 : 2;
  if (const auto* edit = qobject_cast<const QTextEdit*>(widget)) return edit->isReadOnly() ? 1 : 2;
  if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(widget)) return spin->isReadOnly() ? 1 : 2;
  if (qobject_cast<const QComboBox*>(widget) || qobject_cast<const QAbstractItemView*>(widget)) return 2;
  return 0;
}

// The option as if the focus had come by the Tab key.
template <typename Option>
Option Shown(const Option& option) {
  // Only an option that already has the focus gains the keyboard flag; unfocused controls draw
  // unchanged.
  Option shown(option);
  if (shown.state & QStyle::State_HasFocus) shown.state |= QStyle::State_KeyboardFocusChange;
  return shown;
}

class FocusFrame : public QProxyStyle {
 public:
  explicit FocusFrame(QStyle* base) : QProxyStyle(base) {}

  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
    // Every focus rectangle is drawn as after a Tab move, whoever requested it.
    if (const auto* frame = qstyleoption_cast<const QStyleOptionFocusRect*>(option);
        frame && element == PE_FrameFocusRect) {
      QStyleOptionFocusRect shown(*frame);
      shown.state |= State_KeyboardFocusChange;
      QProxyStyle::drawPrimitive(element, &shown, painter, widget);
      return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
  }

  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override {
    const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
    // Only push, check and radio buttons are changed; other controls pass through untouched.
    if (button && (element == CE_PushButton || element == CE_CheckBox || element == CE_RadioButton)) {
      const QStyleOptionButton shown = Shown(*button);
      QProxyStyle::drawControl(element, &shown, painter, widget);
      return;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
  }

  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                          QPainter* painter, const QWidget* widget) const override {
    // Tool buttons are complex controls, so they need their own override.
    if (const auto* tool = qstyleoption_cast<const QStyleOptionToolButton*>(option);
        tool && control == CC_ToolButton) {
      const QStyleOptionToolButton shown = Shown(*tool);
      QProxyStyle::drawComplexControl(control, &shown, painter, widget);
      return;
    }
    QProxyStyle::drawComplexControl(control, option, painter, widget);
  }
};

}  // namespace

QStyle* FocusFrameStyle() {
  // QPointer resets to null if the style is destroyed, so a later call builds a fresh one.
  static QPointer<QStyle> style;
  if (!style) {
    // A new instance of the current style, by name, keeps the look of the rest of the application.
    QStyle* base = QStyleFactory::create(QApplication::style()->name());
    style = new FocusFrame(base);
    // Owned by the application: it outlives every window that uses it.
    style->setParent(qApp);
  }
  return style;
}

void ShowButtonFocus(QWidget* window) {
  if (!window) return;
  QStyle* style = FocusFrameStyle();
  if (auto* button = qobject_cast<QAbstractButton*>(window)) button->setStyle(style);
  for (QAbstractButton* button : window->findChildren<QAbstractButton*>())
    if (button->style() != style) button->setStyle(style);
}

QWidget* FirstInputField(QWidget* window) {
  if (!window) return nullptr;
  QWidget* shows = nullptr;
  // The chain is circular, so the walk stops on returning to window or reaching null.
  for (QWidget* w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain()) {
    // Widgets outside window, or unreachable by Tab, are skipped.
    if (!window->isAncestorOf(w) || !(w->focusPolicy() & Qt::TabFocus)) continue;
    if (!w->isVisibleTo(window) || !w->isEnabledTo(window)) continue;
    const int kind = InputKind(w);
    // The first rank-2 widget wins at once; only the first rank-1 widget is kept as a fallback.
    if (kind == 2) return w;
    if (kind == 1 && !shows) shows = w;
  }
  return shows;
}

void GiveFocus(QWidget* widget) {
  if (!widget) return;
  auto* view = qobject_cast<QAbstractItemView*>(widget);
  // Taken before setFocus, because focusing the view can make its first entry current.
  const bool noCurrent = view && view->selectionModel() && !view->currentIndex().isValid();
  widget->setFocus(Qt::OtherFocusReason);
  // NoUpdate clears the current index without altering the selection.
  if (noCurrent && view->currentIndex().isValid())
    view->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
}
