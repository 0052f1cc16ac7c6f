#pragma once
// The property windows of the current album and the current page. Both edit
// the data module's current row in place (the caller has put a new row in
// insert mode); saving posts and commits, cancelling cancels the row and
// rolls the album database's pending work back.
//
// Use: create, set the information lines (and for the page AllowCancel),
// show modally; modal result 1 saved, 2 cancelled.
#include <QSize>
#include <QString>

#include "lib/forms/SkinForm.h"
#include "platform/WinColor.h"

class QFrame;
class TqivButtonColor_PV;
class TqivButton_PV;
class TqivCheckBox_PV;
class TqivComboBox_PV;
class TqivDBComboBox_PV;
class TqivDBEdit_PV;
class TqivDBMemo_PV;
class TqivFormCfg_PV;
class TqivImage_PV;
class TqivLabel_PV;

class TfAlbumProp : public TfSkinFormVBand {
  Q_OBJECT
 public:
  // Puts the album table in edit mode unless the caller has it inserting.
  explicit TfAlbumProp(QWidget* parent = nullptr);

  TqivFormCfg_PV* FormCfg = nullptr;
  TqivLabel_PV *lblTitle = nullptr, *lblCategory = nullptr, *lblComment = nullptr, *lblInformation = nullptr;
  TqivLabel_PV *lblInformation1 = nullptr, *lblInformation2 = nullptr, *lblInformation3 = nullptr;
  TqivDBEdit_PV* dxAlbumName = nullptr;
  TqivDBMemo_PV* dxAlbumDesc = nullptr;
  TqivDBComboBox_PV* cboCategory = nullptr;
  TqivCheckBox_PV *chkReadOnly = nullptr, *chkPassword = nullptr;
  TqivButton_PV *btnSetPwd = nullptr, *btnSave = nullptr, *btnCancel = nullptr;

  // Read-only viewing: no saving, no pass-code or read-only change.
  void DisactiveControls();
  // Asks for a new pass code (TfChgPwd) and stores its hash in the row; the
  // pass-code box then shows whether the album has one.
  void SetPassword();
  void chkPasswordClick();
  void btnSaveClick();
  void btnCancelClick();
  void DoEnterPress() override;
  void DoEscapePress() override;
  // The window's close button cancels as the cancel button does.
  void reject() override;

 protected:
  void FormCreate() override;
  void showEvent(QShowEvent* e) override;

 private:
  void CreateComponents();
  bool FShown = false;
};

class TfPageProp : public TfSkinFormVBand {
  Q_OBJECT
 public:
  explicit TfPageProp(QWidget* parent = nullptr);

  TqivFormCfg_PV* FormCfg = nullptr;
  TqivLabel_PV *lblTitle = nullptr, *lblComment = nullptr, *lblBackground = nullptr, *lblBackDraw = nullptr;
  TqivLabel_PV *lblInformation = nullptr, *lblInformation1 = nullptr, *lblInformation2 = nullptr,
               *lblInformation3 = nullptr;
  TqivDBEdit_PV* dxPageName = nullptr;
  TqivDBMemo_PV* dxDescPage = nullptr;
  TqivComboBox_PV* cboBackground = nullptr;  // 0 colour, 1 picture
  TqivButtonColor_PV* btnBackColor = nullptr;
  QFrame* panBackground = nullptr;
  TqivImage_PV* imgBackground = nullptr;
  TqivComboBox_PV* cboBackDraw = nullptr;  // 0 simple, 1 stretched, 2 tiled
  TqivButton_PV *btnSave = nullptr, *btnCancel = nullptr;

  // The background picture chosen (a file name in the images folder).
  QString FBackgroundFile;
  // A picture chosen here but not saved leaves the images folder.
  void DropUnsavedBackground();
  int FMaxThumbWidth = 0, FMaxThumbHeight = 0;

  // The preview's size for a thumbnail of that size in a panel of that
  // size: both sides times 0.95 (truncated) until it fits inside the
  // panel's 2-pixel margins.
  static QSize PreviewSize(const QSize& AThumb, const QSize& APanel);

  void SetBackgroundControls();
  // Builds the preview from the page's background thumbnail of AFile.
  void SetThumbnails(const QString& AFile);
  // Colour mode: the colour dialog; picture mode: a picture copied into the
  // images folder.
  void SelectBackground();
  void cboBackgroundChange();
  void btnBackColorClick();
  void btnSaveClick();
  void btnCancelClick();
  void DoEnterPress() override;
  void DoEscapePress() override;
  void reject() override;

 protected:
  void FormCreate() override;
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void CreateComponents();
  void ShowBackgroundMode(bool APicture);
  void BackgroundChoiceFailed();
  TColor FBackColor = 0;
};
