#pragma once
// The album and page pickers: a list of panels drawn by the object grid from
// a table of their own on the album database, from which the user opens one
// row. The start-up chooser adds the choice between creating a new album and
// opening one of the list.
//
// Use: create, set the window title (setWindowTitle), the header
// (lblHead->setText), the not-found text (lblNotFound->setText) and
// AllowCancel; for the page picker filter tTable to the album's pages
// (tTable.SetFilter("PageAlbum_Key = '<key>'"), SetFiltered(true)); show
// modally: mrOpen (6) when a row was chosen, then read tTable's current row
// (ALBUM_KEY, or PAGE_KEY and PAGEALBUM_KEY). The start-up chooser also
// answers ActionMode.
#include "db/DataSource.h"
#include "db/IBQuery.h"
#include "db/IBTable.h"
#include "lib/forms/SkinForm.h"

class TDBCtrlGrid_Tesk;
class TqivButton_PV;
class TqivComboBox_PV;
class TqivImage_PV;
class TqivLabel_PV;
class TqivRadioButton_PV;
class TqivShape_PV;

// The base of the pickers: builds its controls; the window that is created
// runs the creation handler once all its own controls are there.
class TfWindowList : public TfSkinForm {
  Q_OBJECT
 public:
  explicit TfWindowList(QWidget* parent = nullptr);
  ~TfWindowList() override;

  TqivLabel_PV* lblHead = nullptr;
  TqivLabel_PV* lblNotFound = nullptr;  // shown over the grid when it has no row
  TqivImage_PV* imgPictavo = nullptr;
  TqivButton_PV *btnOpen = nullptr, *btnCancel = nullptr;
  TDBCtrlGrid_Tesk* CtrlGrid = nullptr;
  TIBTable tTable;
  TDataSource dsTable;

  bool AllowCancel() const { return FAllowCancel; }
  void SetAllowCancel(bool AValue) { FAllowCancel = AValue; }
  bool CanClose() const { return FCanClose; }

  virtual void btnOpenClick();
  void btnCancelClick();
  void CtrlGridObjectClick(int AObjectID);
  // The wheel: down the next row, up the previous one; true when handled.
  virtual bool MouseWheel(int ADelta);
  // Closing is allowed while AllowCancel, or once a button has closed it.
  bool FormCloseQuery() const { return FAllowCancel || FCanClose; }
  void DoEnterPress() override;
  void DoEscapePress() override;
  void reject() override;

 protected:
  void FormCreate() override;
  // The show handler; derived windows call it first.
  virtual void FormShow();
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void UpdateNotFound();

 private:
  void CreateComponents();
  bool FAllowCancel = true;
  bool FCanClose = false;
};

class TfAlbumList : public TfWindowList {
  Q_OBJECT
 public:
  explicit TfAlbumList(QWidget* parent = nullptr) : TfAlbumList(parent, true) {}

  TqivLabel_PV* lblFilterCategory = nullptr;
  TqivComboBox_PV* cboCategory = nullptr;
  TIBQuery Query;
  QImage imgCadenas;  // the padlock

  void cboCategoryChange();
  // Item 0 every album, item 1 albums without a category (blank), any other
  // the albums of that category, case ignored.
  void tTableFilterRecord(TIBCustomDataSet* DataSet, bool& Accept);
  // Describes the current album's panel.
  void CtrlGridPaintPanel(int AIndex);

 protected:
  // AFormCreate false: a derived window adds controls and runs the creation.
  TfAlbumList(QWidget* parent, bool AFormCreate);
  void FormCreate() override;
  void FormShow() override;

 private:
  void CreateAlbumComponents();
};

class TfPageList : public TfWindowList {
  Q_OBJECT
 public:
  explicit TfPageList(QWidget* parent = nullptr);

  TIBQuery Query;
  void CtrlGridPaintPanel(int AIndex);

 protected:
  void FormCreate() override;
  void FormShow() override;
};

enum TOpenAlbumMode { oamCreate = 0, oamOpen = 1 };

class TfAlbumListOpenApp : public TfAlbumList {
  Q_OBJECT
 public:
  explicit TfAlbumListOpenApp(QWidget* parent = nullptr);

  TqivRadioButton_PV *radCreateAlbum = nullptr, *radOpenAlbum = nullptr;
  TqivLabel_PV* lblCreateAlbum = nullptr;
  TqivShape_PV *shpAlbumCreate = nullptr, *shpAlbumList = nullptr, *shpListBorder = nullptr;

  TOpenAlbumMode ActionMode() const { return FActionMode; }
  void SetControlStates();
  void radOptionClick() { SetControlStates(); }
  void btnOpenClick() override;
  bool MouseWheel(int ADelta) override;

 protected:
  void FormCreate() override;
  void FormShow() override;

 private:
  void CreateOpenAppComponents();
  TOpenAlbumMode FActionMode = oamCreate;
};
