#pragma once
// Where the keyboard focus goes and buttons that show it. The toolkit draws a focus
// frame only after the Tab key has moved the focus; a flat button given the
// focus any other way looks exactly like one without it, so a user typing
// into a window does not see that the next blank presses it.
class QStyle;
class QWidget;

// The style that draws the focus frame whenever a widget has the focus.
QStyle* FocusFrameStyle();
// Gives every button below window (and window, if it is one) that style.
void ShowButtonFocus(QWidget* window);

// Where typing into a window just opened should go: the first shown and
// enabled text field, choice or list in its tab order that takes input,
// else the first that shows text or a list; null when there is none. Never
// a button, whose blank would press it.
QWidget* FirstInputField(QWidget* window);
// The keyboard focus as the program gives it. A list without a current
// entry keeps none (the toolkit would make its first entry current, a
// choice nobody made).
void GiveFocus(QWidget* widget);
