// The main window's side of the album and page windows: the property
// windows with their information lines, the album pass code, the start-up
// chooser and the album and page pickers.
#include <QApplication>
#include <QFileInfo>

#include "dm/DataMod.h"
#include "lib/app/AppServices.h"
#include "lib/app/FileUtils.h"
#include "lib/app/PassCode.h"
#include "lib/forms/KnowMsg.h"
#include "lib/lan/PvCpn.h"
#include "lib/lan/CountText.h"
#include "lib/lan/QivLan.h"
#include "platform/Delphi.h"
#include "platform/Seams.h"
#include "wnd/Hourglass.h"
#include "wnd/Main.h"
#include "wnd/album/AlbumProp.h"
#include "wnd/album/PassCodeDialogs.h"
#include "wnd/album/WindowList.h"

namespace {
// Gives an empty string for an invalid or null date, so an album or page without one shows only
// its label; a valid date reads day-month-year with two-digit day and month.
QString DateText(const QDate& d) { return d.isValid() ? d.toString(QStringLiteral("dd-MM-yyyy")) : QString(); }

// Sizes of the picture files named by the first column of a query's rows:
// the number of rows, the total size of the files that exist; AMissing set
// when one does not.
struct TFileTotals {
  // Counts every name passed to Add, including those whose file is gone; Size takes only the files
  // found.
  int Count = 0;
  qint64 Size = 0;
  bool Missing = false;
  void Add(const QString& AName) {
    ++Count;
    // A name that is not a bare file name gets no path and so counts as missing instead of being
    // looked up outside the images folder.
    const QString file = IsBareFileName(AName) ? GetImageFilePath(AName) : QString();
    if (!file.isEmpty() && QFileInfo(file).isFile())
      Size += fu_GetFileSize(file);
    else
      Missing = true;
  }
};

// The SQL must take exactly one parameter, bound to AKey, and name the file in its first column;
// with ASkipBlank, blank names (pages with no background) are neither counted nor marked missing.
void AddQueryFiles(TFileTotals& ATotals, const QString& ASql, int AKey, bool ASkipBlank) {
  TIBQuery q;
  q.SetDatabase(&DM->PictavoDatabase);
  q.SetSQL(ASql);
  q.Params()[0].SetAsInteger(AKey);
  q.Open();
  q.FetchAll();
  for (q.First(); !q.Eof(); q.Next()) {
    const QString name = q.Fields(0)->AsString();
    if (ASkipBlank && delphi::Trim(name).isEmpty()) continue;
    ATotals.Add(name);
  }
  q.Close();
}

// dict: 3042 3043
QString FilesLine(const TFileTotals& t) {
  // Count phrase picks between keys 3042 and 3043 by t.Count, then the total size formatted by
  // fu_GetSizeToStr.
  return gQivLang.Text(211) + QLatin1Char(' ') + CountText(t.Count, 3042, 3043) +
         QLatin1Char(' ') + gQivLang.Text(215) + QLatin1Char(' ') + fu_GetSizeToStr(t.Size);
}

// Without a cancel button the open button moves toward the middle.
void CentreOpenButton(TfWindowList& dlg) {
  // Shifts right by half the button's width: a button at x 200 and 80 wide moves to 240.
  dlg.btnOpen->move(dlg.btnOpen->x() + dlg.btnOpen->width() / 2, dlg.btnOpen->y());
}
}  // namespace

// ------------------------------------------------------------------ pass code

int TfMain::GetOpeningMode() {
  // Yields 2 at once when the album has no pass code. Otherwise the access window decides, and
  // only its answer 2 leads to the pass code prompt, which yields 4 when dismissed, 2 on a
  // matching code and 3 on a wrong one. ShowAlbumProp stops on 0 and 4, reports 3 and opens
  // read-only controls on 1.
  TDM& dm = *DM;
  const QString stored = dm.ibAlbumPASSWORD->AsString();
  if (stored.isEmpty()) return 2;
  TfAccessMode access(this);
  seams::Ui().ExecModal(&access);
  if (access.ResultMode() != 2) return access.ResultMode();
  TfPassword prompt(this);
  prompt.lblAlbumName->setText(dm.ibAlbumNAME->AsString());
  seams::Ui().ExecModal(&prompt);
  if (prompt.ResultValue() != 1) return 4;
  return CheckPassCode(prompt.edPassword->text(), stored) ? 2 : 3;
}

// Surface saving is switched off before the reload; an empty album table or an album without pass
// code passes without a prompt.
void TfMain::ValidateSecurity() {
  FAllowSaveCanvas = false;
  TDM& dm = *DM;
  bool passed = true;
  if (!dm.ibAlbum.IsEmpty() && !dm.ibAlbumPASSWORD->AsString().isEmpty()) {
    TfPassword prompt(this);
    prompt.lblAlbumName->setText(dm.ibAlbumNAME->AsString());
    seams::Ui().ExecModal(&prompt);
    const bool ok = prompt.ResultValue() == 1;
    // A dismissed prompt fails silently; only a code typed and rejected brings the warning.
    passed = ok && CheckPassCode(prompt.edPassword->text(), dm.ibAlbumPASSWORD->AsString());
    if (ok && !passed) ShowTips(TYPE_MSG_WARNING, gQivLang.Text(131), 0x8000004, false);
  }
  FPasswordValide = passed;
  // The lock is always the opposite of the result, so a failed check both locks the view and
  // withdraws the pass.
  FLockView = !passed;
  DrawBackground(false);
  LoadCanvas();
}

// ------------------------------------------------------------------ property windows

bool TfMain::ShowAlbumProp(bool IsNew, bool ACalledFromMain) {
  TDM& dm = *DM;
  int mode = 2;
  // New albums and albums without pass code open in mode 2 with no question asked.
  if (!IsNew && !dm.ibAlbumPASSWORD->AsString().isEmpty()) {
    mode = GetOpeningMode();
    if (mode == 0 || mode == 4) return false;
    if (mode == 3) {
      ShowTips(TYPE_MSG_ERROR, gQivLang.Text(131), 0x9000004, false);
      return false;
    }
  }
  bool result = false;
  {
    THourglass hourglass;
    TfAlbumProp dlg(this);
    bool missing = false;
    // The insert state also catches a row appended by AddAlbum, which has no date, pages or files
    // to report yet.
    if (IsNew || dm.ibAlbum.State() == dsInsert) {
      dlg.setWindowTitle(gQivLang.Text(173));
      dlg.chkReadOnly->setEnabled(false);
    } else {
      const int albumKey = dm.ibAlbumALBUM_KEY->AsInteger();
      dlg.lblInformation1->setText(gQivLang.Text(217) + QLatin1Char(' ') + DateText(dm.ibAlbumLASTMODIF->AsDate()));
      // Fetching all rows first makes RecordCount cover every page, not only those fetched so far.
      dm.ibPage.FetchAll();
      dlg.lblInformation2->setText(gQivLang.Text(216) + QLatin1Char(' ') + QString::number(dm.ibPage.RecordCount()));
      TFileTotals totals;
      // Totals join the pictures of all the album's pages; the background query below adds to the
      // same count and size.
      AddQueryFiles(totals,
                    QStringLiteral("SELECT PICTURE.PICTPATH FROM PICTURE JOIN \"PAGE\" ON PICTURE.PICTPAGE_KEY = "
                                   "\"PAGE\".PAGE_KEY WHERE \"PAGE\".PAGEALBUM_KEY = ?"),
                    albumKey, false);
      AddQueryFiles(totals, QStringLiteral("SELECT BGPICTPATH FROM \"PAGE\" WHERE PAGEALBUM_KEY = ?"), albumKey, true);
      dlg.lblInformation3->setText(FilesLine(totals) + QLatin1Char(' ') + gQivLang.Text(218));
      missing = totals.Missing;
    }
    // Mode 1 opens the window with its controls disabled.
    if (mode == 1) dlg.DisactiveControls();
    hourglass.Restore();
    if (missing) ShowTips(TYPE_MSG_ERROR, gQivLang.Text(220), 0x1000008, true);
    if (seams::Ui().ExecModal(&dlg) == mrOk) {
      if (ACalledFromMain) {
        UpdateHeaders();
        UpdateMenuStates();
      }
      result = true;
    }
  }
  // Runs after the window has closed, saved or not, unless the wizard panel already shows.
  if (!shpWizPan->isVisible()) WizardsManager();
  return result;
}

// The first parameter is not read.
bool TfMain::ShowPageProp(QObject*, bool IsNew, bool pShowCancel, bool ACalledFromMain) {
  TDM& dm = *DM;
  THourglass hourglass;
  TfPageProp dlg(this);
  dlg.SetAllowCancel(pShowCancel);
  bool missing = false;
  if (IsNew) {
    dlg.setWindowTitle(gQivLang.Text(171));
    // A read-only album keeps the new page's window from saving it.
    if (!dm.ibAlbum.IsEmpty() && dm.ibAlbumREADONLY->AsBoolean()) {
      dlg.btnSave->setEnabled(false);
      // A page that cannot be saved must at least be dropped.
      dlg.SetAllowCancel(true);
    }
  } else {
    const int pageKey = dm.ibPagePAGE_KEY->AsInteger();
    dlg.lblInformation1->setText(gQivLang.Text(210) + QLatin1Char(' ') + DateText(dm.ibPagePAGEDATE->AsDate()));
    TFileTotals totals;
    AddQueryFiles(totals, QStringLiteral("SELECT PICTPATH FROM PICTURE WHERE PICTPAGE_KEY = ?"), pageKey, false);
    dlg.lblInformation2->setText(FilesLine(totals));
    missing = totals.Missing;
    const QString background = dm.ibPageBGPICTPATH->AsString();
    const QString backFile = IsBareFileName(background) ? GetImageFilePath(background) : QString();
    if (!backFile.isEmpty() && QFileInfo(backFile).isFile())
      dlg.lblInformation3->setText(gQivLang.Text(212) + QLatin1Char(' ') + fu_GetSizeToStr(fu_GetFileSize(backFile)));
    else
      dlg.lblInformation3->setText(gQivLang.Text(212) + QLatin1Char(' ') + gQivLang.Text(213));
  }
  hourglass.Restore();
  if (missing) ShowTips(TYPE_MSG_ERROR, gQivLang.Text(221), 0x1000007, true);
  // Opens the row for editing so the window writes into it; a row still being appended by AddPage
  // is not in browse state and stays as it is.
  if (dm.ibPage.State() == dsBrowse) dm.ibPage.Edit();
  if (seams::Ui().ExecModal(&dlg) != mrOk) return false;
  // A page with pictures reloads the whole surface; without pictures only the background is
  // redrawn.
  if (ACalledFromMain && !dm.ibPicture.IsEmpty())
    LoadCanvas();
  else if (ACalledFromMain)
    DrawBackground(false);  // a page without pictures still shows its new background
  return true;
}

void TfMain::actAlbum_PropertiesExecute() {
  SaveCanvas();
  ShowAlbumProp(false, true);
}

void TfMain::actPage_PropertiesExecute() {
  SaveCanvas();
  ShowPageProp(this, false, true, true);
  UpdateHeaders();
}

// ------------------------------------------------------------------ pickers

int TfMain::AlbumListOpen() {
  // No cancel is offered: the result is an album key only when the open button was used in open
  // mode on a non-empty list, else -1.
  TfAlbumListOpenApp dlg(this);
  dlg.SetAllowCancel(false);
  dlg.lblHead->setText(gQivLang.Text(1374));
  dlg.setWindowTitle(gQivLang.Text(1375));
  CentreOpenButton(dlg);
  const int result = seams::Ui().ExecModal(&dlg);
  if (result == mrOpen && dlg.ActionMode() == oamOpen && dlg.tTable.Active() && !dlg.tTable.IsEmpty())
    return dlg.tTable.FieldByName(QStringLiteral("ALBUM_KEY"))->AsInteger();
  return -1;
}

void TfMain::ShowAlbumList(bool pShowCancel) {
  TDM& dm = *DM;
  // The album index is cleared while the picker runs and restored before the chosen album is
  // located.
  const QString indexName = dm.ibAlbum.IndexName();
  THourglass hourglass;
  TfAlbumList dlg(this);
  dlg.lblNotFound->setText(gQivLang.Text(167));
  dlg.lblHead->setText(gQivLang.Text(168));
  LostAllFocus(true, true);
  dlg.setWindowTitle(gQivLang.Text(726));
  dlg.SetAllowCancel(pShowCancel);
  if (!pShowCancel) CentreOpenButton(dlg);
  if (!indexName.isEmpty()) dm.ibAlbum.SetIndexName(QString());
  dm.ibAlbum.First();
  hourglass.Restore();
  int chosen = -1;
  if (seams::Ui().ExecModal(&dlg) == mrOpen && dlg.tTable.Active() && !dlg.tTable.IsEmpty())
    chosen = dlg.tTable.FieldByName(QStringLiteral("ALBUM_KEY"))->AsInteger();
  if (!indexName.isEmpty()) dm.ibAlbum.SetIndexName(indexName);
  if (chosen != -1) {
    // The chosen album starts on its first page and picture, then its pass code check loads the
    // surface.
    if (dm.ibAlbum.Locate(QStringLiteral("ALBUM_KEY"), chosen)) {
      dm.ibPage.First();
      dm.ibPicture.First();
      ValidateSecurity();
    } else {
      ShowTips(TYPE_MSG_ERROR, gQivLang.Text(130), 0x9000003, false);
    }
    return;
  }
  // Back on the page shown before.
  if (FCurAlbKey != -1 && dm.ibAlbum.Locate(QStringLiteral("ALBUM_KEY"), FCurAlbKey) && FCurPageKey != -1)
    dm.ibPage.Locate(QStringLiteral("PAGE_KEY"), FCurPageKey);
}

void TfMain::ShowPageList(bool pShowCancel) {
  TDM& dm = *DM;
  THourglass hourglass;
  TfPageList dlg(this);
  dlg.SetAllowCancel(pShowCancel);
  if (!pShowCancel) CentreOpenButton(dlg);
  dlg.lblNotFound->setText(gQivLang.Text(169));
  dlg.lblHead->setText(gQivLang.Text(170));
  dlg.setWindowTitle(dm.ibAlbumNAME->AsString());
  // The filter limits the picker to pages of the current album, the key compared as a quoted
  // value.
  dlg.tTable.SetFilter(QStringLiteral("PageAlbum_Key = '") + QString::number(dm.ibAlbumALBUM_KEY->AsInteger()) +
                       QStringLiteral("'"));
  dlg.tTable.SetFiltered(true);
  hourglass.Restore();
  if (seams::Ui().ExecModal(&dlg) != mrOpen || !dlg.tTable.Active() || dlg.tTable.IsEmpty()) return;
  const int pageKey = dlg.tTable.FieldByName(QStringLiteral("PAGE_KEY"))->AsInteger();
  const int albumKey = dlg.tTable.FieldByName(QStringLiteral("PAGEALBUM_KEY"))->AsInteger();
  // Both keys are matched, so a page of another album is never located.
  if (dm.ibPage.Locate(QStringLiteral("PAGE_KEY;PAGEALBUM_KEY"), QVariantList{pageKey, albumKey}))
    LoadCanvas();
  else
    ShowTips(TYPE_MSG_ERROR, gQivLang.Text(130), 0x9000012, false);
}

void TfMain::actAlbum_ViewListExecute() {
  LostAllFocus(true, true);
  // The surface is saved before the picker may move the cursors to another album.
  SaveCanvas();
  ShowAlbumList(true);
  UpdateMenuStates();
  ShowTipsReadOnly();
}

void TfMain::actPage_ViewListExecute() {
  LostAllFocus(true, true);
  // Saved first, as a page chosen in the picker replaces the surface.
  SaveCanvas();
  ShowPageList(true);
  UpdateMenuStates();
}
