#pragma once
// Buttons that show where the keyboard focus is. The toolkit draws a focus
// frame only after the Tab key has moved the focus; a flat button given the
// focus any other way looks exactly like one without it, so a user typing
// into a window does not see that the next blank presses it.
class QStyle;
class QWidget;

// The style that draws the focus frame whenever a widget has the focus.
QStyle* FocusFrameStyle();
// Gives every button below window (and window, if it is one) that style.
void ShowButtonFocus(QWidget* window);
