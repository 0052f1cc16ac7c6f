// The main window's thumbnail lists: the current album's pictures and the
// search window over the catalogue.
#include "dm/DataMod.h"
#include "platform/Seams.h"
#include "wnd/Main.h"
#include "wnd/pictures/Browser.h"
#include "wnd/pictures/ImageList.h"

void TfMain::actAlbum_ImageListExecute() {
  TDM& dm = *DM;
  if (dm.ibAlbum.IsEmpty()) return;
  SaveCanvas();
  TfAlbumImageList list(this);
  list.SetAutoUpdate(true);
  list.SetIgnoreSecurity(true);
  list.SetAlbumKey(dm.ibAlbumALBUM_KEY->AsInteger());
  seams::Ui().ExecModal(&list);
}

void TfMain::actTool_BrowserExecute() {
  SaveCanvas();
  if (!FBrowser) FBrowser = new TfBrowser(this);
  seams::Ui().ExecModal(FBrowser);
}
