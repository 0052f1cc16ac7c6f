// Operations of the workspace whose full behaviour comes with the picture
// import and the deferred start-up. Until those units take them over, these
// bodies keep the workspace consistent on their own: a picture file is added
// without captions.
#include <QImage>
#include <QTimer>

#include "cpn/MovingImage.h"
#include "lib/app/AppInstance.h"
#include "lib/app/AppServices.h"
#include "lib/forms/KnowMsg.h"
#include "lib/lan/PvCpn.h"
#include "lib/lan/QivLan.h"
#include "platform/Delphi.h"
#include "platform/WinColor.h"
#include "wnd/Main.h"

// Until the picture import arrives: the file loaded by a new picture control
// (which saves it under a new name in the images folder), placed in the next
// cascade slot at most IMG_SIZE_DEF per cent of the page, with the file's tags.
void TfMain::IntegratesImage(const QString& AFileName, TDefaultData*) {
  if (FImportIndex > 10) FImportIndex = 1;
  const int n = qMax(1, FImportIndex);
  LostAllFocus(true, true);
  TMovingImage* c = NewPictureControl();
  ImgList << c;
  const TDM& dm = *DM;
  c->SetCanBeMoved(!dm.ibAlbumREADONLY->AsBoolean());
  c->SetCanBeEdited(!dm.ibAlbumREADONLY->AsBoolean());
  c->move(REAL_LEFT + 5 + 20 * ((n - 1) / 10) + 20 * ((n - 1) % 10), REAL_TOP + 5 + 20 * ((n - 1) % 10));
  const int percent = dm.ibSettingIMG_SIZE_DEF->AsInteger();
  c->SetMaxHeight(int(delphi::Trunc(percent / 100.0 * imgBackground->height())));
  c->SetMaxWidth(int(delphi::Trunc(percent / 100.0 * imgBackground->width())));
  c->OnImportError = [](TMovingImage*, const QString& AError, const QString& AFile) {
    ShowTips(TYPE_MSG_ERROR, delphi::Format(gQivLang.Text(870), {AFile}) + QStringLiteral("\r\n") + AError, 0x9000036,
             false);
  };
  bool loaded = false;
  try {
    loaded = c->LoadPicture(AFileName, false);
  } catch (const std::exception& e) {
    LogAppend(QString::fromUtf8(e.what()));
  }
  c->SetMaxHeight(0);
  c->SetMaxWidth(0);
  if (loaded) {
    c->SetTagKey(LoadImageTags(c->SourceFile()));
    c->SetCanUpdateGraphic(true);
    c->ActiveControl();
    c->UpdateGraphic();
    c->setVisible(!FLockView);
  } else {
    ImgList.removeAll(c);
    delete c;
    ActiveImage = nullptr;
  }
  ++FImportIndex;
  DrawBackground(false);
  SaveCanvas();
  UpdateMenuStates();
}
