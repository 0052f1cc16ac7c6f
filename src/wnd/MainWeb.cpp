// The main window's web site command: the albums chosen, the options, then
// the export in its progress window.
#include "wnd/Main.h"
#include "wnd/publish/HTMLExport.h"

void TfMain::actTool_ExportWebSiteExecute() {
  LostAllFocus(true, true);
  SaveCanvas();
  TfHTMLProgress progress(this);
  // The stored tops are already page coordinates (the tool bars are not in
  // them), so nothing is taken off.
  progress.FMenuHeight = 0;
  if (progress.SelectAlbums()) progress.StartExport();
}
