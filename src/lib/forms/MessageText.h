#pragma once
// The text of the message windows: a message taller than the screen scrolls
// inside a window that fits the screen.
class QLabel;
class QRect;
class QScrollArea;
class QWidget;

namespace msgbox {
// The tallest a message window may be: the free height of the screen it
// shows on (its owner's, else the main screen) less room for the title
// bar, never below the smallest box.
int MaxWindowHeight(const QWidget* window);
// Puts the message label inside a frameless scroll area of the panel.
QScrollArea* NewTextScroller(QWidget* panel, QLabel* label);
// The scroll area that holds a label given to NewTextScroller.
QScrollArea* TextScroller(const QLabel* label);
// Places the label's scroll area at r and fits the label to the width,
// leaving room for the scroll bar when the text is taller than r.
void PlaceText(QLabel* label, const QRect& r);
}  // namespace msgbox
