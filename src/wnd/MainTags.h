#pragma once
// The picture windows that the picture control opens and that reach back to
// the main window: the properties window and, from it, the tag viewer.

// Makes the properties window the picture control's, its "Advanced" button
// showing the tags through the main window (fMain). Called once at start.
void InstallPictureWindows();
