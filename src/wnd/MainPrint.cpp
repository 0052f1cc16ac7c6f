// The main window's print commands: the current page as it is laid out, or
// one picture on a sheet of its own, through the print dialog.
#include "lib/forms/SkinForm.h"
#include "platform/CoolBar.h"
#include "platform/Seams.h"
#include "wnd/Main.h"
#include "wnd/MainPrint.h"
#include "wnd/publish/PrintDlg.h"

namespace {

// The dialog belongs to the window the command came from (the main window, or
// a picture list over it), so it opens over that window and leaves it on top.
void RunPrintDialog(TfMain* AMain, QWidget* AOwner, TPrintType AObject, int APictureID) {
  TfPrintDlg dlg(AOwner ? AOwner : AMain);
  dlg.SetPrintObject(AObject);
  if (AObject == poPicture) dlg.SetPictureID(APictureID);
  dlg.SetSubHeight(AMain->CoolBar->height());
  seams::Ui().ExecModal(&dlg);
}

}  // namespace

void PrintPageFrom(TfMain* AMain, QWidget* AOwner) { RunPrintDialog(AMain, AOwner, poPage, -1); }

void PrintPictureFrom(TfMain* AMain, int APictureID, QWidget* AOwner) {
  RunPrintDialog(AMain, AOwner, poPicture, APictureID);
}

void TfMain::PrintPage() { RunPrintDialog(this, nullptr, poPage, -1); }

void TfMain::PrintPicture(int APictureID) { RunPrintDialog(this, nullptr, poPicture, APictureID); }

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
