// The main window's mail commands: the current page or one picture as an
// HTML mail.
#include "cpn/MovingImage.h"
#include "dm/DataMod.h"
#include "lib/app/AppServices.h"
#include "lib/lan/QivLan.h"
#include "platform/Seams.h"
#include "wnd/Main.h"
#include "wnd/publish/MailComposer.h"
#include "wnd/publish/SendMail.h"

void TfMain::SendPageMail() {
  if (!ValidSMTPSettings()) return;
  TDM& dm = *DM;
  if (dm.ibPage.IsEmpty()) return;
  const int pageKey = dm.ibPagePAGE_KEY->AsInteger();
  TfSendMail mail(this);
  mail.setWindowTitle(gQivLang.Text(370));
  mail.SetRecordKey(pageKey);
  mail.SetMailMode(mmPage);
  // The page as it lies, drawn from its pictures' files.
  mail.ShowPageGlyph(TMailComposer::PagePreview(pageKey));
  seams::Ui().ExecModal(&mail);
}

void TfMain::SendImageMail(int APictureKey, const QImage& ABitmap) {
  if (!ValidSMTPSettings()) return;
  TfSendMail mail(this);
  mail.setWindowTitle(gQivLang.Text(371));
  mail.SetRecordKey(APictureKey);
  mail.SetMailMode(mmImage);
  mail.ShowPictureGlyph(ABitmap);
  seams::Ui().ExecModal(&mail);
}

bool TfMain::ActiveMailPicture(int& APictureKey, QImage& ABitmap) {
  // The picture the user selected on the page, not the row the data module
  // happens to stand on.
  if (!ActiveImage || ActiveImage->PictureID() <= 0) return false;
  APictureKey = ActiveImage->PictureID();
  ABitmap = ActiveImage->imgPicture->Bitmap();
  if (ABitmap.isNull()) ABitmap = ActiveImage->Glyph();
  return true;
}

void TfMain::actPage_MailPageExecute() {
  LostAllFocus(true, true);
  SaveCanvas();
  SendPageMail();
}

void TfMain::actImage_MailImageExecute() {
  LostAllFocus(true, true);
  SaveCanvas();
  int key = -1;
  QImage bitmap;
  if (ActiveMailPicture(key, bitmap)) SendImageMail(key, bitmap);
}
