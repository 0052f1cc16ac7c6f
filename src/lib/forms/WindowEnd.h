#pragma once
// The first step of a window's destruction, for every kind of window.
//
// By the time a base class's destructor runs, the derived window's part is
// gone, yet its base destructors still hide the window and delete its
// controls: the focus leaves the window then, and a control that reacts to
// losing the focus (a number box checks its limits and reports the exit)
// would call a handler of a window that no longer exists, or show a message
// from it. From this call on, no handler of the window runs: the focus leaves
// now while every control of the window is mute, and every connection from
// the window or its controls to the window is cut.
class QWidget;

void EndWindowHandlers(QWidget* AWindow);
