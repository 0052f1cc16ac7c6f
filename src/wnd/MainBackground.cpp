// The page backgrounds of the main window: drawing the current page's colour
// or picture on the page surface, and the background commands of the page
// menu. A background change that fails leaves the page with the background
// it had; a background turned into a picture is deleted only once the
// picture is on the page.
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>

#include "cpn/MovingImage.h"
#include "dm/DataMod.h"
#include "dm/ImageFiles.h"
#include "lib/app/AppServices.h"
#include "lib/app/PendingImages.h"
#include "lib/app/FileUtils.h"
#include "lib/forms/AskMsg.h"
#include "lib/forms/KnowMsg.h"
#include "lib/lan/PvCpn.h"
#include "lib/lan/QivLan.h"
#include "lib/lan/Typography.h"
#include "platform/Delphi.h"
#include "platform/Seams.h"
#include "platform/WinColor.h"
#include "wnd/Main.h"
#include "wnd/PictureImport.h"
#include "wnd/PageBackground.h"

namespace {

QString Text(int AKey) { return gQivLang.Text(AKey); }

QSize ScreenSize() {
  if (QScreen* s = QGuiApplication::primaryScreen()) return s->size();
  return QSize(1280, 1024);
}

// The current page row in edit mode.
void EditPage(TDM& dm) {
  if (dm.ibPage.State() == dsBrowse) dm.ibPage.Edit();
}

void PostPage(TDM& dm) {
  if (dm.ibPage.State() == dsEdit || dm.ibPage.State() == dsInsert) dm.ibPage.Post();
  dm.Commit();
}

QString CurrentBackground(TDM& dm) { return delphi::Trim(dm.ibPageBGPICTPATH->AsString()); }

// A display mode command: the page takes the mode and is shown again.
void SetBackgroundMode(TfMain* AMain, const QString& ALetter) {
  TDM& dm = *DM;
  if (dm.ibPage.IsEmpty() || dm.ibPageBGPICTSTRECH->AsString() == ALetter) return;
  EditPage(dm);
  dm.ibPageBGPICTSTRECH->SetAsString(ALetter);
  PostPage(dm);
  AMain->SaveCanvas();
  AMain->LoadCanvas();
}

}  // namespace

// ------------------------------------------------------------------ drawing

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
  const bool albums = dm.ibAlbum.Active() && !dm.ibAlbum.IsEmpty();
  const bool pages = albums && dm.ibPage.Active() && !dm.ibPage.IsEmpty();
  pagebg::TPageBackground page;
  page.Locked = albums && !delphi::Trim(dm.ibAlbumPASSWORD->AsString()).isEmpty() && !FPasswordValide;
  page.Color = PV_DEFAULT_PAGE_COLOR;
  if (pages) {
    page.PictPath = CurrentBackground(dm);
    page.Mode = dm.ibPageBGPICTSTRECH->AsString();
    page.Color = TColor(dm.ibPageBGCOLOR->AsInteger());
  }
  pagebg::TBackgroundCache cache{FLastPictPath, FLastPictPos, FLastBgColor};
  const pagebg::TBackgroundPlan plan = pagebg::Plan(page, cache);
  FLastPictPath = cache.LastPictPath;
  FLastPictPos = cache.LastPictPos;
  FLastBgColor = cache.LastBgColor;

  switch (plan.Step) {
    case pagebg::bsKeep:
      return true;
    case pagebg::bsColor: {
      QImage pixel(1, 1, QImage::Format_RGB32);
      pixel.fill(wincolor::ToQColor(plan.Color));
      imgBackground->SetPicture(pixel);
      imgBackground->SetStretch(true);
      imgBackground->show();
      return true;
    }
    case pagebg::bsPicture:
      break;
  }

  const QString file = IsBareFileName(plan.PictPath) ? GetImageFilePath(plan.PictPath) : QString();
  if (file.isEmpty() || !QFileInfo(file).isFile()) {
    imgBackground->hide();
    imgBackground->SetPicture(QImage());
    ShowTips(TYPE_MSG_ERROR, Text(129), 0x9000002, false);
    return false;
  }
  if (FLockView) {
    imgBackground->hide();
    imgBackground->SetPicture(QImage());
    // Nothing was drawn: the page is drawn in full once it is unlocked.
    FLastPictPath.clear();
    return true;
  }
  imgBackground->show();
  imgBackground->SetStretch(plan.Mode == pagebg::kStretched);
  try {
    const QImage picture = LoadPictureFile(file);
    imgBackground->SetPicture(plan.Mode == pagebg::kTiled ? pagebg::Tile(picture, ScreenSize())
                                                           : picture.convertToFormat(QImage::Format_RGB32));
  } catch (const std::exception& e) {
    LogAppend(QString::fromUtf8(e.what()));
    imgBackground->SetPicture(QImage());
    return false;
  }
  return true;
}

// ------------------------------------------------------------------ choosing and removing

void TfMain::actPage_SetBackExecute() {
  TDM& dm = *DM;
  if (dm.ibPage.IsEmpty()) return;
  // The kinds the picture import takes, and only those.
  const QString chosen = seams::Ui().GetOpenFileName(this, QString(), FLastBackPath, PictureImportFilter());
  if (chosen.isEmpty()) return;
  try {
    if (!QFileInfo(chosen).isFile()) {
      ShowTips(TYPE_MSG_WARNING, Text(132), 0x8000001, false);
      return;
    }
    // Stored like any picture; an unreadable file was explained and the
    // page keeps what it had.
    const QString newName = ImportBackgroundPicture(this, chosen);
    if (newName.isEmpty()) return;
    const QString oldName = CurrentBackground(dm);
    const QString oldMode = dm.ibPageBGPICTSTRECH->AsString();
    EditPage(dm);
    dm.ibPageBGPICTPATH->SetAsString(newName);
    dm.ibPageBGPICTSTRECH->SetAsString(pagebg::ModeForNewPicture(!oldName.isEmpty(), oldMode));
    PostPage(dm);
    if (!DrawBackground(false)) {
      // The page keeps the background it had.
      EditPage(dm);
      dm.ibPageBGPICTPATH->SetAsString(oldName);
      dm.ibPageBGPICTSTRECH->SetAsString(oldMode);
      PostPage(dm);
      DropPendingImage(newName);
      QFile::remove(GetImageFilePath(newName));
      FLastPictPath.clear();
      DrawBackground(false);
    } else if (!oldName.isEmpty()) {
      dm.DeleteThumb(dm.ibPagePAGE_KEY->AsInteger(), QStringLiteral("B"));
      const QString oldFile = IsBareFileName(oldName) ? GetImageFilePath(oldName) : QString();
      if (!oldFile.isEmpty() && QFileInfo::exists(oldFile) && !DeleteImageFile(dm, oldName))
        ShowTips(TYPE_MSG_ERROR, Text(719) + QStringLiteral("\r\n") + oldFile, 0x900002A, false);
    }
    UpdateMenuStates();
    ShowWizard(false);
    WizardsManager();
  } catch (const std::exception& e) {
    LogAppend(QString::fromUtf8(e.what()));
    ShowTips(TYPE_MSG_ERROR, Typeset(Text(159) + QStringLiteral(" :")) + QStringLiteral(" \"") + chosen.toUpper() + QStringLiteral("\"."),
             0x9000019, false);
  }
}

void TfMain::DeleteBackground() {
  TDM& dm = *DM;
  if (dm.ibPage.IsEmpty()) return;
  const QString name = CurrentBackground(dm);
  dm.DeleteThumb(dm.ibPagePAGE_KEY->AsInteger(), QStringLiteral("B"));
  EditPage(dm);
  dm.ibPageBGPICTPATH->SetAsString(QString());
  dm.ibPageBGPICTSTRECH->SetAsString(pagebg::kSimple);
  PostPage(dm);
  // The file goes once the page no longer names it; one already gone is
  // reported too, so the user learns the images folder lacked it.
  const QString file = IsBareFileName(name) ? GetImageFilePath(name) : QString();
  if (!name.isEmpty() && (file.isEmpty() || !QFileInfo::exists(file) || !DeleteImageFile(dm, name)))
    ShowTips(TYPE_MSG_ERROR, Text(718) + QStringLiteral("\r\n") + GetImageFilePath(name), 0x9000029, false);
  DrawBackground(false);
  UpdateMenuStates();
}

void TfMain::actPage_RemoveBackExecute() {
  if (!Ask(this, Text(161), Text(160), amYesNo)) return;
  DeleteBackground();
  WizardsManager();
}

// ------------------------------------------------------------------ display modes

void TfMain::actPage_StretchBackExecute() { SetBackgroundMode(this, pagebg::kStretched); }
void TfMain::actPage_MosaicBackExecute() { SetBackgroundMode(this, pagebg::kTiled); }
void TfMain::actPage_SimpleBackExecute() { SetBackgroundMode(this, pagebg::kSimple); }

// ------------------------------------------------------------------ editing

void TfMain::actPage_ModBackExecute() {
  TDM& dm = *DM;
  if (dm.ibPage.IsEmpty()) return;
  const QString name = CurrentBackground(dm);
  if (name.isEmpty()) return;
  const QString file = IsBareFileName(name) ? GetImageFilePath(name) : QString();
  if (file.isEmpty() || !QFileInfo(file).isFile()) {
    ShowTips(TYPE_MSG_ERROR,
             Typeset(Text(819) + QStringLiteral(" :")) + QStringLiteral("\r\n\r\n") + Text(820) + QLatin1Char(' ') +
                 GetImagesFolder().toUpper() + QStringLiteral("\r\n") + Text(821) + QLatin1Char(' ') +
                 name.toUpper(),
             0x9000014, false);
    return;
  }
  QApplication::setOverrideCursor(Qt::WaitCursor);
  LostAllFocus(true, true);
  QApplication::restoreOverrideCursor();
  // The modal editor's owner stays enabled (see the picture edit command).
  if (!OpenPictureEditor(name, -1, nullptr)) return;
  // The same file with new content: drawn again, its thumbnail made anew.
  dm.DeleteThumb(dm.ibPagePAGE_KEY->AsInteger(), QStringLiteral("B"));
  FLastPictPath.clear();
  DrawBackground(false);
}

// ------------------------------------------------------------------ picture <-> background

void TfMain::actImage_ConvertBackExecute() {
  TMovingImage* c = ActiveImage;
  TDM& dm = *DM;
  if (!c || dm.ibPage.IsEmpty()) return;
  SaveCanvas();
  if (!Ask(this, Text(1226), Text(1227), amYesNo)) return;
  const QString oldName = CurrentBackground(dm);
  const QString newName = c->PictureName();
  EditPage(dm);
  dm.ibPageBGPICTPATH->SetAsString(newName);
  PostPage(dm);
  ImgList.removeAll(c);
  delete c;
  ActiveImage = nullptr;
  // The picture's row and tags go; its file stays as the background's.
  SaveCanvas();
  if (!oldName.isEmpty() && oldName != newName) {
    dm.DeleteThumb(dm.ibPagePAGE_KEY->AsInteger(), QStringLiteral("B"));
    DeleteImageFile(dm, oldName);
  }
  LoadCanvas();
  const QString mode = dm.ibPageBGPICTSTRECH->AsString();
  if (mode != pagebg::kStretched && mode != pagebg::kTiled && Ask(this, Text(1404), Text(1403), amYesNo))
    actPage_StretchBackExecute();
}

void TfMain::actPage_ConvertImageExecute() {
  TDM& dm = *DM;
  if (dm.ibPage.IsEmpty()) return;
  const QString name = CurrentBackground(dm);
  if (name.isEmpty()) return;
  SaveCanvas();
  if (!Ask(this, Text(1231), Text(1230), amYesNo)) return;
  if (!IsBareFileName(name)) return;
  const int before = int(ImgList.size());
  IntegratesImage(GetImageFilePath(name), nullptr);
  const bool placed = int(ImgList.size()) > before && ImgList.last()->PictureID() > 0;
  if (placed) DeleteBackground();
}
