// The main window's full-screen viewer and slide show.
#include <QApplication>

#include "db/IBQuery.h"
#include "lib/forms/KnowMsg.h"
#include "lib/lan/PvCpn.h"
#include "lib/lan/QivLan.h"
#include "wnd/Main.h"
#include "wnd/pictures/PreviewImage.h"

namespace {
// Dictionary numbers for gQivLang.Text, each paired with the key passed to ShowTips beside it.
constexpr int kNoPictureText = 222;
constexpr int kNoPictureKey = 0x8000005;
constexpr int kSlideTipText = 667;
constexpr int kSlideTipKey = 13;
constexpr int kFullScreenPageText = 1312;
constexpr int kFullScreenPageKey = 0x9000051;
constexpr int kSlidePageText = 1310;
constexpr int kSlidePageKey = 0x900004F;
}  // namespace

// Counts the pictures on all pages of the current album with one joined query; none gives a
// warning, otherwise the viewer opens on that album, in slide-show mode when asked.
void TfMain::ShowFullScreen(bool ASlideShow) {
  TDM& dm = *DM;
  if (dm.ibAlbum.IsEmpty()) return;
  // A locked album shows nothing of its pictures, full screen included.
  if (FLockView || !FPasswordValide) return;
  // The wait cursor is restored on the exception path too, before the error goes on to the caller.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  int count = 0;
  try {
    TIBQuery q;
    q.SetDatabase(&dm.PictavoDatabase);
    q.SetTransaction(&dm.PictavoTransaction);
    q.SetSQL(QStringLiteral(
        "SELECT COUNT(*) FROM PICTURE, \"PAGE\" WHERE PICTURE.PICTPAGE_KEY = \"PAGE\".PAGE_KEY AND "
        "\"PAGE\".PAGEALBUM_KEY = :AlbumKey"));
    q.ParamByName(QStringLiteral("AlbumKey")).SetAsInteger(dm.ibAlbumALBUM_KEY->AsInteger());
    q.Open();
    count = q.Fields(0)->AsInteger();
    q.Close();
  } catch (...) {
    QApplication::restoreOverrideCursor();
    throw;
  }
  QApplication::restoreOverrideCursor();
  if (count == 0) {
    ShowTips(TYPE_MSG_WARNING, gQivLang.Text(kNoPictureText), kNoPictureKey, false);
    return;
  }
  TfPreviewImage viewer(this);
  if (ASlideShow) {
    viewer.SetSlideShow(true);
    ShowTips(TYPE_MSG_YOUKNOW, gQivLang.Text(kSlideTipText), kSlideTipKey, true);
  }
  viewer.ShowPicture(dm.ibAlbumALBUM_KEY->AsInteger(), -1);
}

namespace {
// Both commands start from the page the window shows.
bool BackOnShownPage(TfMain& AMain, int AErrorText, int AErrorKey) {
  TDM& dm = *DM;
  AMain.LostAllFocus(true, true);
  AMain.SaveCanvas();
  // The page table is moved back to the shown page only when it sits elsewhere; with no shown page
  // (-1) or no pages it goes on as is, and only a failed search stops the command.
  if (AMain.FCurPageKey != -1 && !dm.ibPage.IsEmpty() &&
      dm.ibPagePAGE_KEY->AsInteger() != AMain.FCurPageKey &&
      !dm.ibPage.Locate(QStringLiteral("PAGE_KEY"), AMain.FCurPageKey)) {
    ShowTips(TYPE_MSG_ERROR, gQivLang.Text(AErrorText), AErrorKey, false);
    return false;
  }
  return true;
}
}  // namespace

void TfMain::actTool_FullScreenExecute() {
  // Full screen and slide show differ only in the error text and key and in the flag passed on.
  if (BackOnShownPage(*this, kFullScreenPageText, kFullScreenPageKey)) ShowFullScreen(false);
}

void TfMain::actTool_SlideShowExecute() {
  if (BackOnShownPage(*this, kSlidePageText, kSlidePageKey)) ShowFullScreen(true);
}
