// The commands of the thumbnail list: a tile's click, tool buttons and menu,
// and the page and album commands of the headers. Each points the data
// module's linked tables at the tile's or header's rows, lets the main
// window do the work and puts the tables back.
#include <QApplication>
#include <QPainter>
#include <QScrollArea>

#include "cpn/MovingImage.h"
#include "dm/DataMod.h"
#include "dm/ImageFiles.h"
#include "lib/app/AppServices.h"
#include "lib/forms/AskMsg.h"
#include "lib/forms/KnowMsg.h"
#include "lib/jpeg/JpegCodec.h"
#include "lib/lan/QivLan.h"
#include "lib/picture/Frames.h"
#include "platform/Delphi.h"
#include "platform/Seams.h"
#include "wnd/Main.h"
#include "wnd/MainPrint.h"
#include "wnd/pictures/ImageList.h"

namespace {
// dict: 235 1059 1275 1274 1283 1286 1287 1297 1280 1279 717 163 162 1290 1289 1284 1285
constexpr int kAlbumPageNotFound = 235, kAlbumPageNotFoundKey = 0x900001B;
// Each message pairs a text number, turned into the current language's text by gQivLang.Text, with
// a key handed to ShowTips. Several messages share one key: kToolRestore and kHeaderNotFound both
// use kToolNotFoundKey, and kHeaderRestore uses kDeleteRestoreKey.
constexpr int kPictNotFound = 1059, kPictNotFoundKey = 0x900003F;
constexpr int kToolNotFound = 1275, kToolNotFoundKey = 0x9000044;
constexpr int kToolRestore = 1274;
constexpr int kDeleteRestore = 1283, kDeleteRestoreKey = 0x9000045;
constexpr int kHeaderNotFound = 1286;
constexpr int kHeaderRestore = 1287;
constexpr int kNoControl = 1297, kNoControlKey = 0x9000046;
constexpr int kEditorNotFound = 1280, kEditorPictNotFound = 1279;
constexpr int kFileNotDeleted = 717, kFileNotDeletedKey = 0x9000028;
constexpr int kDeleteTitle = 163, kDeleteQuestion = 162;
constexpr int kPageDeleteTitle = 1290, kPageDeleteQuestion = 1289;
constexpr int kReadOnlyPictTip = 1284, kReadOnlyPictTipKey = 20;
constexpr int kReadOnlyPageTip = 1285, kReadOnlyPageTipKey = 21;

// Every error of the commands goes through here: the text number becomes the current language's
// text and is shown as an error tip under AKey.
void Error(int AText, int AKey) { ShowTips(TYPE_MSG_ERROR, gQivLang.Text(AText), AKey, false); }

// The data module's album, page and picture keys, to come back to.
struct TPosition {
  // -1 marks a table that was empty when captured. Restore skips an album below 0, and a page or
  // picture that is not above 0, so a command can clear Pict to put back only album and page.
  int Album = -1, Page = -1, Pict = -1;
  // Each key is read only when its table has rows, so an empty album, page or picture table keeps
  // -1.
  static TPosition Current() {
    TDM& dm = *DM;
    TPosition p;
    if (!dm.ibAlbum.IsEmpty()) p.Album = dm.ibAlbumALBUM_KEY->AsInteger();
    if (!dm.ibPage.IsEmpty()) p.Page = dm.ibPagePAGE_KEY->AsInteger();
    if (!dm.ibPicture.IsEmpty()) p.Pict = dm.ibPicturePICT_KEY->AsInteger();
    return p;
  }
  // False when a remembered row is not there any more.
  bool Restore() const {
    // Album, then page, then picture are located in that order, as the page and picture tables
    // follow the row above them. The first miss returns false and leaves the tables located so far
    // where they moved.
    TDM& dm = *DM;
    if (Album >= 0 && !dm.ibAlbum.Locate(QStringLiteral("ALBUM_KEY"), Album)) return false;
    if (Page > 0 && !dm.ibPage.Locate(QStringLiteral("PAGE_KEY"), Page)) return false;
    if (Pict > 0 && !dm.ibPicture.Locate(QStringLiteral("PICT_KEY"), Pict)) return false;
    return true;
  }
};

// Counts a running command, so that the list is not rebuilt under it.
struct TBusy {
  // Counts up on entry and down when the scope ends, an exception included, so FBusy always
  // returns to its prior count. A command inside another leaves it at 2 until the inner one ends.
  explicit TBusy(int& ACount) : FCount(ACount) { ++FCount; }
  ~TBusy() { --FCount; }
  int& FCount;
};
}  // namespace

// Album and page must both be found. The picture is located only for a key above 0, so
// LocateInMain(a, p, 0) stops at the page. A miss returns false with the earlier tables already
// moved.
bool TfImageList::LocateInMain(int AAlbumKey, int APageKey, int APictKey) {
  TDM& dm = *DM;
  if (!dm.ibAlbum.Locate(QStringLiteral("ALBUM_KEY"), AAlbumKey)) return false;
  if (!dm.ibPage.Locate(QStringLiteral("PAGE_KEY"), APageKey)) return false;
  if (APictKey > 0 && !dm.ibPicture.Locate(QStringLiteral("PICT_KEY"), APictKey)) return false;
  return true;
}

// ------------------------------------------------------------------ tile

void TfImageList::BtnOnClick(TButtonImage* Sender) {
  if (!Sender || !fMain) return;
  TBusy busy(FBusy);
  TDM& dm = *DM;
  // Read before the tables move, so that it still names the album the main window shows.
  const int shownAlbum = fMain->FCurAlbKey;
  if (!dm.ibAlbum.Locate(QStringLiteral("ALBUM_KEY"), Sender->AlbumID()) ||
      !dm.ibPage.Locate(QStringLiteral("PAGE_KEY"), Sender->PageID())) {
    Error(kAlbumPageNotFound, kAlbumPageNotFoundKey);
    return;
  }
  const int pictKey = Sender->PictureID();
  // Another album is opened as the main window opens one: its pass code first.
  if (shownAlbum != Sender->AlbumID()) fMain->ValidateSecurity();
  // Loads the located page into the main window before the picture is located on it.
  UpdateMainForm();
  if (!dm.ibPicture.Locate(QStringLiteral("PICT_KEY"), pictKey)) Error(kPictNotFound, kPictNotFoundKey);
  // The list closes even when the picture is missing; the main window then stays on the tile's
  // page.
  close();
}

// The glyph's number indexes the main window's tool images, taken only from gimImageEditor up to
// the end of imgImageTools. The hint is the matching main window action's tooltip for four glyph
// types; any other type leaves Bitmap and Hint as they came.
void TfImageList::Image_ToolInfo(TButtonImage*, QImage& Bitmap, TGlyphImageType GlyphType, QString& Hint) {
  if (!fMain) return;
  const int k = int(GlyphType);
  if (k >= int(gimImageEditor) && k < fMain->imgImageTools.size()) Bitmap = fMain->imgImageTools[k];
  switch (GlyphType) {
    case gimImageEditor:
      Hint = fMain->actImage_ModImg->toolTip();
      break;
    case gimImageProperty:
      Hint = fMain->actImage_Properties->toolTip();
      break;
    case gimImagePrint:
      Hint = fMain->actImage_Print->toolTip();
      break;
    case gimImageMail:
      Hint = fMain->actImage_MailImage->toolTip();
      break;
    default:
      break;
  }
}

// Reuses Image_ToolInfo with no tile and a throwaway image, only for the hint, which goes to the
// status bar's hint panel.
void TfImageList::Image_ToolHint(TButtonImage*, TGlyphImageType ActionType) {
  if (!fMain) return;
  QString hint;
  QImage unused;
  Image_ToolInfo(nullptr, unused, ActionType, hint);
  StatusBar->Hints->setText(hint);
}

void TfImageList::Image_ToolImage(TButtonImage* Sender, TGlyphImageType ActionType) {
  if (!Sender || !fMain) return;
  TBusy busy(FBusy);
  // Set first because DoImageEdit and DoImageMail take their tile from FActiveImgBtn, not from
  // Sender.
  FActiveImgBtn = Sender;
  // The editor changes the picture: never for a read-only album, whichever
  // way it is asked for.
  if (ActionType == gimImageEditor && !Sender->CanBeEdited()) {
    fMain->ShowTipsReadOnly();
    return;
  }
  // The data module's position is captured so the command can put the tables back afterwards,
  // whatever it located on the way.
  const TPosition before = TPosition::Current();
  const QPointer<TButtonImage> tile(Sender);
  bool restored = false;
  try {
    if (LocateInMain(Sender->AlbumID(), Sender->PageID(), Sender->PictureID())) {
      switch (ActionType) {
        case gimImageEditor:
          DoImageEdit();
          break;
        case gimImageProperty:
          EditImageProperties(Sender);
          break;
        case gimImagePrint:
          PrintPictureFrom(fMain, Sender->PictureID(), this);
          break;
        case gimImageMail:
          DoImageMail();
          break;
        default:
          break;
      }
    } else {
      Error(kToolNotFound, kToolNotFoundKey);
    }
    // Marks the main window as out of date; only UpdateMainForm clears the flag.
    FUpdateMainForm = true;
    restored = before.Restore();
  } catch (...) {
    restored = false;
    FUpdateMainForm = true;
    try {
      // A failure of the restore itself is swallowed so the command's own exception is the one
      // rethrown, after the error is shown.
      before.Restore();
    } catch (...) {
    }
    Error(kToolRestore, kToolNotFoundKey);
    throw;
  }
  // Without an exception, a failed restore is only reported.
  if (!restored) Error(kToolRestore, kToolNotFoundKey);
}

// Expects the data module already on the tile's picture, as Image_ToolImage locates it. The row is
// copied into a hidden TMovingImage whose SetImgProp does the editing; a read-only album still
// gets there, with a tip, but nothing is written back.
void TfImageList::EditImageProperties(TButtonImage* Sender) {
  TDM& dm = *DM;
  const bool editable = !dm.ibAlbumREADONLY->AsBoolean();
  TMovingImage c(nullptr);
  c.hide();
  c.SetCanBeEdited(editable);
  if (!editable) ShowTips(TYPE_MSG_YOUKNOW, gQivLang.Text(kReadOnlyPictTip), kReadOnlyPictTipKey, false);
  c.SetPictureID(dm.ibPicturePICT_KEY->AsInteger());
  c.StorePictureName(dm.ibPicturePICTPATH->AsString());
  c.SetImagesDir(QStringLiteral("IMAGES"));
  c.SetPath(GetDatabaseFolder());
  c.SetPicturePath(GetImageFilePath(dm.ibPicturePICTPATH->AsString()));
  c.SetInfoDesc(dm.ibPictureDESCRIPTION->AsString());
  c.SetInfoBy(dm.ibPictureBY->AsString());
  c.SetInfoPlace(dm.ibPicturePLACE->AsString());
  c.SetInfoComment(dm.ibPictureCOMMENT->AsString());
  c.SetTagKey(dm.ibPicturePICTTAG_KEY->AsInteger());
  c.SetInfoFrame(dm.ibPictureFRAME->AsString());
  // A date counts only when SHOWDATE is "T"; otherwise 0 is passed, and on the way back a 0 date
  // stores "F".
  c.SetInfoDate(dm.ibPictureSHOWDATE->AsString() == QLatin1String("T")
                    ? delphi::DateTimeToDouble(dm.ibPictureDATE->AsDateTime())
                    : 0);
  if (!c.SetImgProp() || !editable) return;
  dm.ibPicture.Edit();
  dm.ibPictureDESCRIPTION->SetAsString(c.InfoDesc());
  dm.ibPictureBY->SetAsString(c.InfoBy());
  dm.ibPicturePLACE->SetAsString(c.InfoPlace());
  dm.ibPictureCOMMENT->SetAsString(c.InfoComment());
  dm.ibPictureFRAME->SetAsString(c.InfoFrame());
  dm.ibPictureSHOWDATE->SetAsString(c.InfoDate() != 0 ? QStringLiteral("T") : QStringLiteral("F"));
  dm.ibPictureDATE->SetAsDateTime(delphi::DoubleToDateTime(c.InfoDate()));
  dm.ibPicture.Post();
  // The tile's captions are changed in place instead of the list being rebuilt; a null Sender
  // still saves the row.
  if (Sender) {
    Sender->SetCaptionDate(c.InfoDate());
    Sender->SetCaptionText(c.InfoDesc());
    Sender->SetCaptionBy(c.InfoBy());
    Sender->SetCaptionPlace(c.InfoPlace());
    Sender->SetCaptionComment(c.InfoComment());
    Sender->SetFrameName(c.InfoFrame());
    Sender->SetHint();
    Sender->SetBtnImgPos();
  }
  // The key is read before Refresh reloads the rows, then located again so the picture table ends
  // on the edited picture.
  dm.Commit();
  const int key = dm.ibPicturePICT_KEY->AsInteger();
  dm.ibPicture.Refresh();
  dm.ibPicture.Locate(QStringLiteral("PICT_KEY"), key);
}

// Walks the image controls of the page the main window shows, and makes the first one whose
// picture name matches the active one. False when that page does not show the file.
bool TfImageList::SetActiveImage(const QString& AImageFile) {
  if (!fMain) return false;
  for (TMovingImage* c : fMain->ImgList)
    if (c->PictureName() == AImageFile) {
      fMain->ActiveImage = c;
      c->ActiveControl();
      return true;
    }
  return false;
}

// The steps depend on each other: the album and page are located, UpdateMainForm loads that page
// so its image controls exist, SetActiveImage picks the tile's control, and only then are the
// picture located and the editor run.
void TfImageList::DoImageEdit() {
  TButtonImage* tile = FActiveImgBtn;
  if (!tile || !fMain) return;
  if (!tile->CanBeEdited()) {
    fMain->ShowTipsReadOnly();
    return;
  }
  TDM& dm = *DM;
  const int pictKey = tile->PictureID();
  dm.ibPicture.Refresh();
  if (!dm.ibAlbum.Locate(QStringLiteral("ALBUM_KEY"), tile->AlbumID()) ||
      !dm.ibPage.Locate(QStringLiteral("PAGE_KEY"), tile->PageID())) {
    Error(kEditorNotFound, kAlbumPageNotFoundKey);
    return;
  }
  UpdateMainForm();
  if (!SetActiveImage(tile->ImageFile())) {
    Error(kNoControl, kNoControlKey);
    return;
  }
  if (!dm.ibPicture.Locate(QStringLiteral("PICT_KEY"), pictKey)) {
    Error(kEditorPictNotFound, kPictNotFoundKey);
    return;
  }
  fMain->RunAction(maImage_ModImg);
  fMain->SaveCanvas();
  // The tile is refreshed only if it is still the active one, since FActiveImgBtn is a QPointer
  // that becomes null once the tile is deleted. A null thumbnail keeps the old glyph.
  if (FActiveImgBtn == tile) {
    tile->setProperty("pvFilled", false);
    const QImage thumb = DM->GetThumbnail(pictKey, QStringLiteral("P"), GetImageFilePath(tile->ImageFile()));
    if (!thumb.isNull()) tile->SetGlyphByFile(thumb);
  }
}

// The picture is drawn at the tile's stored size, at least 1 in each direction, so a size of 0
// gives a 1×1 bitmap. A frame is added when the tile names one that the frames list has.
void TfImageList::DoImageMail() {
  TButtonImage* tile = FActiveImgBtn;
  if (!tile || !fMain) return;
  const QImage picture = jpegcodec::DecodeFile(GetImageFilePath(tile->ImageFile()));
  const int w = qMax(1, tile->ImageWidth()), h = qMax(1, tile->ImageHeight());
  QImage bitmap(w, h, QImage::Format_RGB32);
  // White shows wherever nothing is drawn: a picture that fails to decode leaves a white bitmap.
  bitmap.fill(Qt::white);
  {
    QPainter g(&bitmap);
    g.setRenderHint(QPainter::SmoothPixmapTransform);
    g.drawImage(QRect(0, 0, w, h), picture);
  }
  if (!tile->FrameName().isEmpty()) {
    EnsureFramesList();
    if (TPictFrameSetting* frame = gFramesList ? gFramesList->GetFrameSetting(tile->FrameName()) : nullptr)
      UI_SetPictureFrame(bitmap, frame);
  }
  fMain->SendImageMail(tile->PictureID(), bitmap);
}

void TfImageList::actImage_ExportFileExecute() {
  TButtonImage* tile = FActiveImgBtn;
  if (!tile || !fMain) return;
  TBusy busy(FBusy);
  fMain->ExportImage(this, tile->PictureName(), GetImageFilePath(tile->ImageFile()));
}

// Only picture deletion is handled; any other task returns at once.
void TfImageList::DoImageTask(TTaskType ATask) {
  if (ATask != ttDeleteImage) return;
  TButtonImage* tile = FActiveImgBtn;
  if (!tile) return;
  TBusy busy(FBusy);
  if (!tile->CanBeEdited()) {
    if (fMain) fMain->ShowTipsReadOnly();
    return;
  }
  const TPosition before = TPosition::Current();
  bool restored = false;
  try {
    if (LocateInMain(tile->AlbumID(), tile->PageID(), tile->PictureID()))
      DoDeleteFile();
    else
      Error(kToolNotFound, kToolNotFoundKey);
    FUpdateMainForm = true;
    // With no remembered picture this succeeds. Otherwise, when the remembered picture was the
    // deleted one, album and page alone are tried: before {3, 7, 42} with 42 gone fails at the
    // picture, then {3, 7, -1} succeeds.
    restored = before.Pict == -1 || before.Restore() || TPosition{before.Album, before.Page, -1}.Restore();
  } catch (...) {
    FUpdateMainForm = true;
    Error(kDeleteRestore, kDeleteRestoreKey);
    throw;
  }
  if (!restored) Error(kDeleteRestore, kDeleteRestoreKey);
}

void TfImageList::DoDeleteFile() {
  TButtonImage* tile = FActiveImgBtn;
  if (!tile || !fMain) return;
  if (!Ask(this, gQivLang.Text(kDeleteTitle), gQivLang.Text(kDeleteQuestion), amYesNo)) return;
  TDM& dm = *DM;
  // The catalogue first: its tags and its row go and are committed; only
  // then the file, so a failure never leaves a row naming a deleted file.
  const QString name = dm.ibPicturePICTPATH->AsString();
  // The name is read first because its row is gone after the flush. A failed flush or commit is
  // rolled back and rethrown before the file or the tile is touched.
  try {
    fMain->FlushCurrentImage();
    dm.Commit();
  } catch (...) {
    dm.Rollback();
    throw;
  }
  dm.ibPicture.Refresh();
  // An empty name skips the file. A file that cannot be deleted is only reported, and the tile
  // still goes.
  if (!name.isEmpty() && !DeleteImageFile(dm, name))
    ShowTips(TYPE_MSG_ERROR,
             gQivLang.Text(kFileNotDeleted) + QStringLiteral("\r\n") + GetImageFilePath(name), kFileNotDeletedKey,
             false);
  // The counts are refreshed and the remaining tiles laid out again, without reading the list
  // again.
  RemoveTile(tile);
  SetFoundStats();
  InitPosition();
}

// ------------------------------------------------------------------ headers

void TfImageList::DoPageTask(TTaskType ATaskType) {
  TPageBitBtn* btn = FActivePageBtn;
  if (!btn || !fMain) return;
  TBusy busy(FBusy);
  TDM& dm = *DM;
  const int albumId = btn->AlbumID(), pageId = btn->PageID();
  const bool editable = btn->CanBeEdited();
  // The wait cursor covers only the locate and is restored on both paths.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  TPosition before = TPosition::Current();
  // Page tasks put back album and page only, never the picture.
  before.Pict = -1;
  if (!dm.ibAlbum.Locate(QStringLiteral("ALBUM_KEY"), albumId) ||
      !dm.ibPage.Locate(QStringLiteral("PAGE_KEY"), pageId)) {
    QApplication::restoreOverrideCursor();
    Error(kHeaderNotFound, kToolNotFoundKey);
    return;
  }
  QApplication::restoreOverrideCursor();
  bool restore = true;
  switch (ATaskType) {
    case ttPageProperties: {
      // A read-only page still opens its properties, with a tip. An accepted change goes to the
      // page header and to every tile of that page.
      if (!editable) ShowTips(TYPE_MSG_YOUKNOW, gQivLang.Text(kReadOnlyPageTip), kReadOnlyPageTipKey, false);
      if (fMain->ShowPageProp(this, false, true, false)) {
        const QString name = dm.ibPageNAME->AsString(), desc = dm.ibPageDESCRIPTION->AsString();
        if (THeaderPanel* p = GetHeaderPanel(albumId, pageId, htPage)) {
          p->Label->setText(delphi::Trim(name));
          p->Label->adjustSize();
        }
        for (TButtonImage* b : FBtnList)
          if (b->AlbumID() == albumId && b->PageID() == pageId) {
            b->SetCaptionPage(name);
            b->SetCaptionPageDesc(desc);
            b->SetHint();
          }
      }
      break;
    }
    case ttPagePrint:
      PrintPageFrom(fMain, this);
      break;
    case ttPageMail:
      // The located page is loaded into the main window before it is mailed.
      QApplication::setOverrideCursor(Qt::WaitCursor);
      fMain->LoadCanvas();
      QApplication::restoreOverrideCursor();
      fMain->SendPageMail();
      break;
    case ttPageDelete: {
      if (!editable) {
        fMain->ShowTipsReadOnly();
        break;
      }
      if (!Ask(this, gQivLang.Text(kPageDeleteTitle), gQivLang.Text(kPageDeleteQuestion), amYesNo)) break;
      QApplication::setOverrideCursor(Qt::WaitCursor);
      // Taken before the deletion: when the main window's own page goes, there is nothing to go
      // back to, and restore is skipped.
      const bool wasCurrent = before.Page == pageId;
      try {
        fMain->FlushCurrentPage();
      } catch (...) {
        QApplication::restoreOverrideCursor();
        throw;
      }
      QApplication::restoreOverrideCursor();
      // The page is gone only when its row is.
      if (dm.ibPage.Locate(QStringLiteral("PAGE_KEY"), pageId)) break;
      // The header is hidden at once and deleted later. The tiles are removed while walking a copy
      // of FBtnList, so changes to the list during RemoveTile do not disturb the walk.
      if (THeaderPanel* p = GetHeaderPanel(albumId, pageId, htPage)) {
        FPanList.removeAll(p);
        p->hide();
        p->deleteLater();
      }
      for (TButtonImage* b : QList<TButtonImage*>(FBtnList))
        if (b->AlbumID() == albumId && b->PageID() == pageId) RemoveTile(b);
      // Cleared because its header has just been deleted.
      FActivePageBtn = nullptr;
      FCurrentOrder = -1;
      InitPosition();
      if (wasCurrent) restore = false;
      break;
    }
    default:
      break;
  }
  FUpdateMainForm = true;
  if (restore && !before.Restore()) Error(kHeaderRestore, kDeleteRestoreKey);
}

// Only the album is located; the page follows it. Before.Pict is cleared, so the restore puts back
// album and page.
void TfImageList::DoAlbumTask(TTaskType ATaskType) {
  TPageBitBtn* btn = FActivePageBtn;
  if (!btn || !fMain) return;
  TBusy busy(FBusy);
  TDM& dm = *DM;
  const int albumId = btn->AlbumID();
  TPosition before = TPosition::Current();
  before.Pict = -1;
  if (!dm.ibAlbum.Locate(QStringLiteral("ALBUM_KEY"), albumId)) {
    Error(kHeaderNotFound, kToolNotFoundKey);
    return;
  }
  switch (ATaskType) {
    case ttAlbumProperties:
      // An accepted change goes to the album header and to every tile of that album.
      if (fMain->ShowAlbumProp(false, false)) {
        const QString name = dm.ibAlbumNAME->AsString(), desc = dm.ibAlbumDESCRIPTION->AsString();
        if (THeaderPanel* p = GetHeaderPanel(albumId, 0, htAlbum)) {
          p->Label->setText(delphi::Trim(name));
          p->Label->adjustSize();
        }
        for (TButtonImage* b : FBtnList)
          if (b->AlbumID() == albumId) {
            b->SetCaptionAlbum(name);
            b->SetCaptionAlbumDesc(desc);
            b->SetHint();
          }
      }
      break;
    case ttAlbumChangeOrder:
      if (!btn->CanBeEdited()) {
        fMain->ShowTipsReadOnly();
        break;
      }
      fMain->ChangePagesOrder();
      // The tiles keep their creation order: the list is read again.
      FCurrentOrder = -1;
      InitPosition();
      break;
    // Full screen, slide show and both exports act on the album just located.
    case ttToolFullScreen:
      fMain->ShowFullScreen(false);
      break;
    case ttToolSlideShow:
      fMain->ShowFullScreen(true);
      break;
    case ttToolAlbumExportPvpk:
      fMain->ExportAlbums({albumId}, true, QString());
      break;
    case ttToolAlbumExportFolder:
      fMain->ExportAlbumFolder({albumId});
      break;
    default:
      break;
  }
  FUpdateMainForm = true;
  if (!before.Restore()) Error(kHeaderRestore, kDeleteRestoreKey);
}

// On a failure the cursor is restored and the exception rethrown with FUpdateMainForm left as it
// was, so the main window still counts as out of date.
void TfImageList::UpdateMainForm() {
  if (!fMain) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  try {
    fMain->LoadCanvas();
    fMain->UpdateMenuStates();
  } catch (...) {
    QApplication::restoreOverrideCursor();
    throw;
  }
  // The page comes in its own steps once the list has closed: nothing else
  // runs inside the list's close.
  FUpdateMainForm = false;
  QApplication::restoreOverrideCursor();
}

// ------------------------------------------------------------------ menus

void TfImageList::popImagePopup() {
  // Delete and edit are enabled only for an editable active tile; no active tile disables both.
  RefreshXPLook();
  const bool editable = FActiveImgBtn && FActiveImgBtn->CanBeEdited();
  actImage_DeleteImage->setEnabled(editable);
  actImage_Editor->setEnabled(editable);
}

void TfImageList::popPagePopup() {
  RefreshXPLook();
  // Page removal shows only in the album image list and is enabled only for an editable page.
  actPage_Remove->setEnabled(FActivePageBtn && FActivePageBtn->CanBeEdited());
  actPage_Remove->setVisible(IsAlbumImageList());
}

void TfImageList::popAlbumPopup() {
  RefreshXPLook();
  // Page order shows only in the album image list and is enabled only for an editable album.
  actAlbum_PageOrder->setVisible(IsAlbumImageList());
  actAlbum_PageOrder->setEnabled(FActivePageBtn && FActivePageBtn->CanBeEdited());
}
