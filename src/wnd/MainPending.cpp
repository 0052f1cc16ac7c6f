// Operations of the workspace whose full behaviour comes with the page
// surface's picture controls, the page backgrounds and the deferred
// start-up. Until those units take them over, these bodies keep the
// workspace consistent on their own: the surface holds no picture controls
// and a page shows its colour.
#include <QImage>
#include <QTimer>

#include "lib/app/AppInstance.h"
#include "lib/lan/PvCpn.h"
#include "platform/Delphi.h"
#include "platform/WinColor.h"
#include "wnd/Main.h"

namespace {
constexpr TColor kLockedPageColor = 0xFFFFFF;
}

void TfMain::LoadCanvas() {
  LockButtons(true);
  UpdateProgress(0);
  if (FDefaultWidth == 0 && FDefaultHeight == 0) {
    FDefaultWidth = imgBackground->width();
    FDefaultHeight = imgBackground->height();
  }
  ClearCanvas();
  TDM& dm = *DM;
  dm.ibPicture.FetchAll();
  const bool albums = !dm.ibAlbum.IsEmpty();
  FCurAlbKey = albums ? dm.ibAlbumALBUM_KEY->AsInteger() : -1;
  FCurPageKey = albums && !dm.ibPage.IsEmpty() ? dm.ibPagePAGE_KEY->AsInteger() : -1;
  UpdateHeaders();
  DrawBackground(false);
  LockButtons(false);
  FAllowSaveCanvas = true;
  UpdateMenuStates();
  UpdateProgress(0);
}

void TfMain::SaveCanvas() { LostAllFocus(true, true); }

void TfMain::ClearCanvas() {
  ImgList.clear();
  ActiveImage = nullptr;
}

void TfMain::LostAllFocus(bool, bool) {}

void TfMain::DisableAnimations() {}

void TfMain::HideDetailPanels() {}

bool TfMain::DrawBackground(bool AShowFirst) {
  if (AShowFirst) {
    imgBackground->hide();
    imgBackground->SetPicture(QImage());
    FLastPictPath.clear();
    FLastPictPos.clear();
    FLastBgColor = -1;
    return true;
  }
  TDM& dm = *DM;
  const bool albums = !dm.ibAlbum.IsEmpty();
  TColor color = PV_DEFAULT_PAGE_COLOR;
  if (albums && !FPasswordValide && !delphi::Trim(dm.ibAlbumPASSWORD->AsString()).isEmpty())
    color = kLockedPageColor;
  else if (albums && !dm.ibPage.IsEmpty())
    color = TColor(dm.ibPageBGCOLOR->AsInteger());
  FLastPictPath.clear();
  FLastPictPos.clear();
  if (int(color) != FLastBgColor || !imgBackground->isVisibleTo(ClientArea)) {
    FLastBgColor = int(color);
    QImage pixel(1, 1, QImage::Format_RGB32);
    pixel.fill(wincolor::ToQColor(color));
    imgBackground->SetPicture(pixel);
    imgBackground->SetStretch(true);
  }
  imgBackground->show();
  return true;
}

int TfMain::ActivePictKey() const { return -1; }

void TfMain::timParamsTimer() {
  timParams->stop();
  if (actView_VisibleExplorer->isChecked()) CreateExplorer();
}

void TfMain::AppMessage(quint32 AMessage) {
  if (AMessage != mMessageID) return;
  setWindowState(windowState() & ~Qt::WindowMinimized);
  raise();
  activateWindow();
}

