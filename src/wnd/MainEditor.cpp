// The main window's picture editor command.
#include "wnd/Main.h"
#include "wnd/pictures/editor/EditImage.h"

void TfMain::actImage_ModImgExecute() {
  // The active picture control of the page surface names the file and the
  // picture's key, and reloads itself when the editor saved (refitting it
  // when the proportions changed). With no active picture there is no file
  // to edit, which the editor's entry point reports as a missing picture.
  QString fileName;
  int pictKey = -1;
  LostAllFocus(true, true);
  // The editor is modal and owned by this window, which stays enabled: a
  // disabled owner would disable the editor with it.
  bool respectRatio = false;
  EditPicture(fileName, pictKey, &respectRatio);
}
