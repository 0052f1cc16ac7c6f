// The main window's print commands: the current page as it is laid out, or
// one picture on a sheet of its own, through the print dialog.
#include "lib/forms/SkinForm.h"
#include "platform/CoolBar.h"
#include "platform/Seams.h"
#include "wnd/Main.h"
#include "wnd/publish/PrintDlg.h"

namespace {

void RunPrintDialog(TfMain* AOwner, TPrintType AObject, int APictureID) {
  TfPrintDlg dlg(AOwner);
  dlg.SetPrintObject(AObject);
  if (AObject == poPicture) dlg.SetPictureID(APictureID);
  dlg.SetSubHeight(AOwner->CoolBar->height());
  seams::Ui().ExecModal(&dlg);
}

}  // namespace

void TfMain::PrintPage() { RunPrintDialog(this, poPage, -1); }

void TfMain::PrintPicture(int APictureID) { RunPrintDialog(this, poPicture, APictureID); }

void TfMain::PrintPicture() {
  const int key = ActivePictKey();
  if (key > 0) PrintPicture(key);
}

void TfMain::actPage_PrintExecute() {
  SaveCanvas();
  PrintPage();
}

void TfMain::actImage_PrintExecute() {
  SaveCanvas();
  PrintPicture();
}
