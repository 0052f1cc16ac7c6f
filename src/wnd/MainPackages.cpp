// The main window's album packages and picture exports: the package export
// and import, the folder export, the album picker they share, and the saving
// of one picture or one page background.
#include <QFileInfo>

#include "dm/DataMod.h"
#include "lib/app/AppServices.h"
#include "lib/lan/PvCpn.h"
#include "lib/lan/QivLan.h"
#include "platform/ProgramLocale.h"
#include "platform/Seams.h"
#include "wnd/Main.h"
#include "wnd/album/AlbumFolderExport.h"
#include "wnd/album/AlbumPackage.h"
#include "wnd/album/ListDialogs.h"
#include "wnd/pictures/Explorer.h"

namespace {
// Shorthand for a dictionary text of the program's language, used for the dialog captions and file
// filters below.
QString Text(int key) { return gQivLang.Text(key); }

// The surface stays out of reach while a package is written or read.
struct TSurfaceLock {
  QWidget* w;
  bool was;
  // The enabled state is recorded before disabling, so nested locks restore only what they found.
  // For example, actTool_ExportAlbumExecute locks ClientArea and ExportAlbums locks it again: the
  // inner lock sees it already disabled, keeps was false and leaves it disabled, and only the
  // outer lock re-enables it.
  explicit TSurfaceLock(QWidget* area) : w(area), was(area && area->isEnabled()) {
    if (w) w->setEnabled(false);
  }
  // A widget that was already disabled when the lock was taken stays disabled.
  ~TSurfaceLock() {
    if (w && was) w->setEnabled(true);
  }
};
}  // namespace

// Fills the check list with the request's rows in their order, runs it modally and returns the
// keys that are checked when the dialog closes.
QList<int> TfMain::AlbumCheckListWindow(const TAlbumCheckRequest& ARequest) {
  TfListCheck f(ARequest.Owner);
  f.SetMultiSelect(ARequest.MultiSelect);
  f.lblCaption->setText(ARequest.Label);
  f.setWindowTitle(ARequest.Title);
  f.btnOk->setText(ARequest.Button);
  for (const auto& row : ARequest.Rows) f.AddItem(row.first, row.second);
  seams::Ui().ExecModal(&f);
  return f.GetCheckedKeys();
}

// Builds one row per album, as key and name plus the last-change date, then shows the check list.
// AOwner falls back to the main window.
QList<int> TfMain::GetAlbumsList(QWidget* AOwner, const QString& AFormCaption, const QString& AFormTitle,
                                 const QString& AButtonCaption) {
  TDM& dm = *DM;
  TAlbumCheckRequest request;
  request.Owner = AOwner ? AOwner : this;
  request.Label = AFormCaption;
  request.Title = AFormTitle;
  request.Button = AButtonCaption;
  // The album table is walked in place, so its current row is marked and returned to afterwards.
  const TBookmark mark = dm.ibAlbum.GetBookmark();
  // Controls stay detached while the cursor moves. Both the normal path and the exception path
  // re-enable them.
  dm.ibAlbum.DisableControls();
  QList<int> keys;
  try {
    for (dm.ibAlbum.First(); !dm.ibAlbum.Eof(); dm.ibAlbum.Next()) {
      QString text = dm.ibAlbumNAME->AsString();
      // The short date of the program's language, as every album list shows it.
      if (!dm.ibAlbumLASTMODIF->IsNull())
        text += QStringLiteral(" [") + ShortDateText(dm.ibAlbumLASTMODIF->AsDate()) +
                QLatin1Char(']');
      request.Rows << qMakePair(dm.ibAlbumALBUM_KEY->AsInteger(), text);
    }
    // The marked row may no longer exist, so the cursor returns to it only if the bookmark is
    // still valid.
    if (dm.ibAlbum.BookmarkValid(mark)) dm.ibAlbum.GotoBookmark(mark);
    dm.ibAlbum.EnableControls();
  } catch (...) {
    if (dm.ibAlbum.BookmarkValid(mark)) dm.ibAlbum.GotoBookmark(mark);
    dm.ibAlbum.EnableControls();
    // The table is restored before the error propagates to the caller.
    throw;
  }
  // The dialog opens only after the table is back on its row with controls enabled.
  keys = ShowAlbumCheckList(request);
  return keys;
}

bool TfMain::ExportAlbums(const QList<int>& pAlbKey, bool AShowProgress, const QString& AFileName) {
  QString file = AFileName;
  bool confirmed = false;
  DisableMenus();
  // The destructor re-enables the menus on every return, including a cancelled save dialog.
  struct TRestore {
    TfMain* m;
    ~TRestore() { m->EnableMenus(); }
  } restore{this};
  // An empty AFileName means the user picks the file. A name passed in is written with confirmed
  // left false.
  if (file.isEmpty()) {
    const QString filter = Text(165) + QStringLiteral(" (*") + PV_PACKAGE_EXT + QLatin1Char(')');
    file = seams::Ui().GetSaveFileName(this, Text(164), QString(), filter);
    if (file.isEmpty()) return false;
    // The save dialog asked before naming an existing file.
    confirmed = true;
  }
  // The surface is locked only after the file is chosen, and only for the package write.
  TSurfaceLock lock(ClientArea);
  return WriteAlbumPackage(pAlbKey, AShowProgress, file, confirmed, this);
}

void TfMain::ExportAlbum() {
  SaveCanvas();
  LostAllFocus(true, true);
  const QList<int> keys = GetAlbumsList(this, Text(194), Text(195), Text(198));
  if (!keys.isEmpty()) ExportAlbums(keys, true, QString());
  UpdateMenuStates();
}

bool TfMain::ImportAlbum(const QString& pFile, bool pSaveInitCanvas, bool AShowProgress, bool AAutoCheck,
                         bool AAutoLoadCanvas) {
  TDM& dm = *DM;
  LostAllFocus(true, true);
  if (pSaveInitCanvas && !dm.ibPage.IsEmpty()) SaveCanvas();
  QString file = pFile;
  DisableMenus();
  TImportOutcome out;
  {
    struct TRestore {
      TfMain* m;
      ~TRestore() { m->EnableMenus(); }
    } restore{this};
    if (file.isEmpty()) {
      const QString filter = Text(165) + QStringLiteral(" (*") + PV_PACKAGE_EXT + QLatin1Char(')');
      file = seams::Ui().GetOpenFileName(this, Text(166), QString(), filter);
      if (file.isEmpty()) {
        UpdateMenuStates();
        // Cancelling the file choice counts as success.
        return true;
      }
    }
    TSurfaceLock lock(ClientArea);
    out = ReadAlbumPackage(file, AShowProgress, AAutoCheck, this);
    if (out.Ran) {
      // Only tables already open are refreshed, so they show the imported rows.
      for (TIBTable* t : {&dm.ibAlbum, &dm.ibPage, &dm.ibPicture, &dm.ibTag})
        if (t->Active()) t->Refresh();
      // The view moves to the last imported album only when pages came in and that album can be
      // located. If it is not located, security is not validated again.
      if (AAutoLoadCanvas && out.PagesImported > 0 && !dm.ibAlbum.IsEmpty() &&
          dm.ibAlbum.Locate(QStringLiteral("ALBUM_KEY"), out.LastAlbumKey))
        ValidateSecurity();
      // The explorer shows the new albums and focuses the album now shown.
      if (FExplorer) FExplorer->Refresh();
    }
  }
  UpdateMenuStates();
  return out.Result;
}

void TfMain::ExportAlbumFolder(const QList<int>& pAlbKey) {
  SaveCanvas();
  ExportAlbumFolders(pAlbKey, this);
}

void TfMain::ExportImage(QWidget* AForm, const QString& APictureName, const QString& APicturePath) {
  UpdateMenuStates();
  ExportImageFile(AForm ? AForm : this, APictureName, APicturePath);
  UpdateMenuStates();
}

void TfMain::ExportBackground() {
  TDM& dm = *DM;
  if (dm.ibPage.IsEmpty()) return;
  UpdateMenuStates();
  ExportBackgroundFile(this, dm.ibPageBGPICTPATH->AsString());
  UpdateMenuStates();
}

// ---- command bodies

void TfMain::actAlbum_ExportPvpkExecute() {
  SaveCanvas();
  // Exports just the current album, with progress shown and the file chosen by the user.
  ExportAlbums({DM->ibAlbumALBUM_KEY->AsInteger()}, true, QString());
  UpdateMenuStates();
}

void TfMain::actAlbum_ExportFolderExecute() { ExportAlbumFolder({DM->ibAlbumALBUM_KEY->AsInteger()}); }

void TfMain::actTool_ExportAlbumExecute() {
  // The lock is nested with the one in ExportAlbums, as traced in TSurfaceLock.
  TSurfaceLock lock(ClientArea);
  ExportAlbum();
}

void TfMain::actTool_ImportAlbumExecute() {
  ImportAlbum(QString(), true, true, false, true);
}

void TfMain::actTool_ExportImagesExecute() {
  SaveCanvas();
  const QList<int> keys = GetAlbumsList(this, Text(1428), Text(1429), Text(1430));
  if (!keys.isEmpty()) ExportAlbumFolder(keys);
}

void TfMain::actImage_ExportImageExecute() {
  // The selected picture's row is the current row of the page's pictures.
  TDM& dm = *DM;
  if (dm.ibPicture.IsEmpty()) return;
  const QString name = dm.ibPicturePICTPATH->AsString();
  // A picture path that is not a bare file name is not exported. A bare name is resolved to its
  // file in the images folder.
  if (!IsBareFileName(name)) return;
  ExportImage(this, name, GetImageFilePath(name));
}

void TfMain::actPage_ExportBackExecute() { ExportBackground(); }
