// The main window's picture editor command.
#include <QApplication>

#include "wnd/Main.h"
#include "wnd/pictures/editor/EditImage.h"

void TfMain::actImage_ModImgExecute() {
  // The active picture control of the page surface names the file and the
  // picture's key, and reloads itself when the editor saved (refitting it
  // when the proportions changed). With no active picture there is no file
  // to edit, which the editor's entry point reports as a missing picture.
  QString fileName;
  int pictKey = -1;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  LostAllFocus(true, true);
  setEnabled(false);
  QApplication::restoreOverrideCursor();
  bool respectRatio = false;
  EditPicture(fileName, pictKey, &respectRatio);
  setEnabled(true);
}
