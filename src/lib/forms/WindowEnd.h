#pragma once
// The first step of a window's destruction, for every kind of window.
//
// By the time a base class's destructor runs, the derived window's part is
// gone, yet its base destructors still hide the window and delete its
// controls: the focus leaves the window then, and a control that reacts to
// losing the focus (a number box checks its limits and reports the exit)
// would call a handler of a window that no longer exists, or show a message
// from it. Here the focus leaves the window and the window hides while every
// control of the window and the window itself are mute, so the base
// destructors find nothing left to react to.
class QWidget;

void EndWindowHandlers(QWidget* AWindow);
