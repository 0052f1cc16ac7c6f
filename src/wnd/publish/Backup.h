#pragma once
// The backup and restore wizard. Backup: the chosen albums become one album
// package each, the packages are spread over disc-sized volumes and each
// volume, with its index file, goes to the disc writer. Restore: the disc
// drives (or a disc image the user opens) are searched for index files, their
// packages are listed grouped by backup date, and the ticked ones are
// imported. Pages: 1 mode, 2 backup or restore list, 3 restore progress.
#include <QMutex>
#include <QString>
#include <atomic>
#include <functional>

#include "lib/forms/SkinForm.h"
#include "wnd/publish/BackupIndex.h"

class QTableWidgetItem;
class TfMain;
class TqivButton_PV;
class TqivCDBurner;
class TqivComboBox_PV;
class TqivDrawGrid_PV;
class TqivFormCfg_PV;
class TqivGauge_PV;
class TqivImage_PV;
class TqivLabel_PV;
class TqivListBox_PV;
class TqivPanel_PV;
class TqivRadioButton_PV;

constexpr int MAX_BURN_PAGE_INDEX = 2;
constexpr int MAX_READ_PAGE_INDEX = 3;

extern const QString PV_BURNER_SECTION;  // "BURNER"

class TfBackup : public TfSkinFormHBand {
  Q_OBJECT
 public:
  explicit TfBackup(TfMain* AOwner);
  ~TfBackup() override;

  // Makes the disc writer of each disc; tests put a stand-in for the real
  // recorder here. nullptr restores the real one.
  using TBurnerFactory = std::function<TqivCDBurner*(QWidget* AOwner)>;
  static void SetBurnerFactory(TBurnerFactory AFactory);

  TqivFormCfg_PV* FormCfg = nullptr;
  TqivLabel_PV* lblTitle = nullptr;
  TqivPanel_PV* panMode = nullptr;
  TqivImage_PV* imgBurn = nullptr;
  TqivImage_PV* imgRead = nullptr;
  TqivRadioButton_PV* radModeBurn = nullptr;
  TqivRadioButton_PV* radModeRead = nullptr;
  TqivLabel_PV* lblModeBurn = nullptr;
  TqivLabel_PV* lblModeRead = nullptr;
  TqivButton_PV* btnReadImage = nullptr;
  TqivPanel_PV* panBurnCD = nullptr;
  TqivLabel_PV* lblCdType = nullptr;
  TqivComboBox_PV* cboCdType = nullptr;
  TqivGauge_PV* gauBurnCD = nullptr;
  TqivListBox_PV* lstExportLog = nullptr;
  TqivPanel_PV* panReadCD = nullptr;
  TqivDrawGrid_PV* grdAlbumList = nullptr;
  TqivPanel_PV* panReadProgress = nullptr;
  TqivGauge_PV* gauRead = nullptr;
  TqivListBox_PV* lstReadLog = nullptr;
  TqivButton_PV* btnPrevious = nullptr;
  TqivButton_PV* btnNext = nullptr;
  TqivButton_PV* btnCancel = nullptr;

  int PageIndex() const { return FPageIndex; }
  const TPvpkList& PvpkList() const { return FPvpkList; }
  TqivCDBurner* CDBurner() const { return FCDBurner; }
  bool IsRunning() const { return FIsRunning; }

  void SetPage(int APageIndex);
  void btnNextClick();
  void btnPreviousClick();
  void btnCancelClick();
  void btnReadImageClick();
  // Ticks or unticks a package row of the restore list.
  void ToggleRow(int ARow);
  void DoEnterPress() override;
  void DoEscapePress() override;
  // Refused while a backup or restore runs; every attempt asks it to stop.
  void done(int r) override;

  bool SelectAlbums();
  bool ExportAlbums();
  bool LoadCdRoms();
  // The backups of one ISO image file, read through xorriso.
  bool LoadImage(const QString& AImageFile);
  void ImportAlbums();

 protected:
  void FormCreate() override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void CreateComponents();
  void InitCDBurner();
  void FreeCDBurner();
  void SetButtonsState(bool AEnabled);
  void SetTitle(int AKey);
  void AddLog(TqivListBox_PV* AList, const QString& AText);
  void FillGrid();
  void SaveIndexFile(QStringList& AIndex, const QString& ATempFolder, const QString& ASubFolder);
  // One disc of the backup ABackupName, its files under the disc folder
  // ASubFolder.
  bool StartBurn(const QString& ASubFolder, const QString& ABackupName);
  void MoveToPackageRow(int AStep);
  template <class F>
  void Guard(F AHandler);

  TfMain* FMain;
  int FPageIndex = 1;
  QList<int> FAlbumKeys;
  bool FIsRunning = false;
  bool FCanceled = false;
  // Written by the writer's thread, read by the GUI thread.
  std::atomic<bool> FBurnFinished{false};
  std::atomic<bool> FIsError{false};
  std::atomic<bool> FBurnEnded{false};
  std::atomic<int> FBurnEndCode{0};
  QMutex FErrorLock;
  int FErrorID = 0;
  QString FErrorMessage;
  int FDiskCount = 0;
  TPvpkList FPvpkList;
  TqivCDBurner* FCDBurner = nullptr;
};
