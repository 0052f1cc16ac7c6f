#pragma once
// The options of the picture export to folders: which parts make the file
// names, and whether page backgrounds go too. Remembered in the settings
// file (section EXPORTIMAGE): loaded when shown, saved on OK.
#include "lib/forms/SkinForm.h"

class TqivButton_PV;
class TqivCheckBox_PV;
class TqivLabel_PV;

extern const QString PV_EXPORTIMAGE_SECTION;  // "EXPORTIMAGE"

class TfExportImageSetting : public TfSkinForm {
  Q_OBJECT
 public:
  explicit TfExportImageSetting(QWidget* parent = nullptr);

  TqivLabel_PV* lblInfo = nullptr;
  TqivCheckBox_PV* chkWriteAlbum = nullptr;
  TqivCheckBox_PV* chkWritePage = nullptr;
  TqivCheckBox_PV* chkWriteDesc = nullptr;
  TqivCheckBox_PV* chkWriteDate = nullptr;
  TqivCheckBox_PV* chkExportBackground = nullptr;
  TqivButton_PV* btnOk = nullptr;
  TqivButton_PV* btnCancel = nullptr;

  void btnOkClick();
  void btnCancelClick();
  void DoEnterPress() override;
  void DoEscapePress() override;

 protected:
  void FormCreate() override;
  void showEvent(QShowEvent* e) override;

 private:
  void CreateComponents();
  bool FDefaultsLoaded = false;
};
