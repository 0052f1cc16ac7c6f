// The main window's way into the picture editor.
#include "wnd/Main.h"
#include "wnd/pictures/editor/EditImage.h"

// The editor is modal and owned by this window, which stays enabled: a
// disabled owner would disable the editor with it.
bool TfMain::OpenPictureEditor(const QString& AFileName, int APictKey, bool* ARespectRatio) {
  return EditPicture(AFileName, APictKey, ARespectRatio);
}
