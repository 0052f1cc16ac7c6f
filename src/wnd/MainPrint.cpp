// The main window's print commands: the current page as it is laid out, or
// one picture on a sheet of its own, through the print dialog.
#include "lib/forms/SkinForm.h"
#include "platform/CoolBar.h"
#include "platform/Seams.h"
#include "wnd/Main.h"
#include "wnd/publish/PrintDlg.h"

// The active picture is a picture control of the page surface; where the
// surface is not part of the build, no picture is ever active.
#if __has_include("cpn/MovingImage.h")
#include "cpn/MovingImage.h"
#define PV_HAS_MOVING_IMAGE 1
#endif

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
#ifdef PV_HAS_MOVING_IMAGE
  if (ActiveImage) PrintPicture(ActiveImage->Key());
#endif
}

void TfMain::actPage_PrintExecute() {
  SaveCanvas();
  PrintPage();
}

void TfMain::actImage_PrintExecute() {
  SaveCanvas();
  PrintPicture();
}
