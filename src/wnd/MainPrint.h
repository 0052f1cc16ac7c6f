#pragma once
// The print commands run from a window over the main window (a picture
// list): the print dialog belongs to that window, opens over it and leaves it
// above the main window.
class QWidget;
class TfMain;

void PrintPageFrom(TfMain* AMain, QWidget* AOwner);
void PrintPictureFrom(TfMain* AMain, int APictureID, QWidget* AOwner);
