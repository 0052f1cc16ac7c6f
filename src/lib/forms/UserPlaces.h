#pragma once
// The places the user gives windows, kept for as long as the program runs.
// Skinned windows keep them on their own; other dialogs call KeepUserPlace
// once and RestoreUserPlace as they show (PlaceAsShown does it for them).
class QWidget;

// Remembers where the user moves AWindow: the next window of the same kind
// (this one shown again, or a new one, as a dialog made for each use) reopens
// there rather than at its default place. A window only placed by the
// program, or by the window manager as it appeared, leaves nothing to
// remember.
void KeepUserPlace(QWidget* AWindow);
// From the showEvent of a window that keeps its user's place, before its own
// placement: moves it where the user left a window of its kind, kept on the
// screen. False when the user never moved one.
bool RestoreUserPlace(QWidget* AWindow);
// Forgets every remembered place.
void ForgetUserPlaces();
