#pragma once
// The web site export: the options dialog and the progress window that
// chooses the albums, builds the site with the web generator, asks where to
// save it, writes it with a coloured log of every step, and opens it.
#include <QList>
#include <QTimer>

#include "lib/forms/SkinForm.h"
#include "wnd/publish/WebTubes.h"

class TqivButton_PV;
class TqivCheckBox_PV;
class TqivEdit_PV;
class TqivGauge_PV;
class TqivLabel_PV;
class TqivPanel_PV;
class TqivStatusBar_PV;
class TqivStringGrid_PV;

extern const QString PV_WEBGEN_SECTION;  // "WEBGEN"

class TfHTMLProperty : public TfSkinFormHBand {
  Q_OBJECT
 public:
  explicit TfHTMLProperty(QWidget* parent = nullptr);

  TqivLabel_PV *lblImageOptions = nullptr, *lblPageOptions = nullptr, *lblAlbumOptions = nullptr,
               *lblIndexOptions = nullptr, *lblIndexTitle = nullptr;
  TqivCheckBox_PV *chkAnimation = nullptr, *chkShowFrame = nullptr, *chkShowBackground = nullptr,
                  *chkShowClose = nullptr, *chkShowPrint = nullptr, *chkNewWindowAlbum = nullptr;
  TqivEdit_PV* edIndexTitle = nullptr;
  TqivButton_PV *btnNext = nullptr, *btnDefaults = nullptr, *btnCancel = nullptr;

  bool MultiAlbums() const { return FMultiAlbums; }
  void SetMultiAlbums(bool v) { FMultiAlbums = v; }
  void UpdateStatus();
  void btnDefaultsClick();
  void DoEnterPress() override;
  void DoEscapePress() override;

 protected:
  void FormCreate() override;
  void showEvent(QShowEvent* e) override;

 private:
  void CreateComponents();
  bool FMultiAlbums = false;
  bool FUpdateStatusInit = false;
  bool FDefaultsLoaded = false;
};

class TfHTMLProgress : public TfSkinFormHBand, public IHTMLProgress {
  Q_OBJECT
 public:
  explicit TfHTMLProgress(QWidget* parent = nullptr);
  ~TfHTMLProgress() override;

  TqivPanel_PV *panProgress = nullptr, *panAlbumsProg = nullptr, *panStats = nullptr;
  TqivLabel_PV *lblAlbum = nullptr, *lblPage = nullptr, *lblAlbumTo = nullptr;
  TqivGauge_PV *gauPage = nullptr, *gauImage = nullptr;
  TqivStringGrid_PV* gridLog = nullptr;
  TqivLabel_PV *lblStatistics = nullptr, *lblWarnings = nullptr, *lblErrors = nullptr, *lblWarningsCount = nullptr,
               *lblErrorsCount = nullptr;
  TqivStatusBar_PV* staStatusBar = nullptr;
  TqivButton_PV *btnClose = nullptr, *btnCancel = nullptr;
  QTimer timStartProc, timBtnClose;

  QList<int> FSelectList;
  bool FFinished = false;
  int FAlbumsRemaining = 0;
  int FAlbumsCount = 0;
  bool FEnableAnimation = false, FNewAlbumWindow = false, FShowBackground = false, FShowFrame = false,
       FShowPrintButton = false, FShowCloseButton = false;
  QString FIndexTitle;
  // The tool bar's height, subtracted from the stored picture tops.
  int FMenuHeight = 0;
  // The site's page as saved; empty when nothing was saved.
  QString FSavedFile;

  bool SelectAlbums();
  void StartExport();
  void timStartProcTimer();
  void btnCancelClick();
  void ClearData();

  // IHTMLProgress
  void AddLog(const QString& pInfo, int pType) override;
  void ShowStatus(const QString& pText) override;
  void StartAlbum(const QString& AName, int APageCount) override;
  void StepPage() override;
  void StartPage(const QString& AName, int APictureCount) override;
  void StepPicture() override;
  void CalculStatistics(int& pErrCnt, int& pWarnCnt) override;
  void IncAlbumCount() override;

  void DoEnterPress() override;
  void DoEscapePress() override;

 protected:
  void FormCreate() override;
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  void CreateComponents();
  void RefreshStatistics();
  // False when the user declines to replace files of the folder the export
  // would write over.
  bool ConfirmReplace(const QStringList& APlanned, const QString& AChosen);
};
