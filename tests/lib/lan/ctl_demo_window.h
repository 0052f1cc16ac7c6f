#pragma once
// A small window made of the product's controls, built the way every window
// of the program is built: components with their keys and stored texts,
// then the dictionary pass. The widget tests drive it.
#include <QDialog>

#include "lib/lan/PvCpn.h"

// The dictionary of the demonstration, in the installation's file layout.
QByteArray DemoDictionaryFile();

class TfCtlDemo : public QDialog {
  Q_OBJECT
 public:
  // albumSource: the album rows the data-aware controls edit (may be null).
  explicit TfCtlDemo(TDataSource* albumSource = nullptr, QWidget* parent = nullptr);

  TqivFormCfg_PV* qivFormCfg = nullptr;
  TqivLabel_PV* lblTitle = nullptr;
  TqivButton_PV* btnSave = nullptr;       // caption 9001, hint 9002
  TqivBitBtn_PV* btnCancel = nullptr;     // caption 9003, hint missing (9998)
  TqivButton_PV* btnPlain = nullptr;      // key 0: keeps "Plain"
  TqivButton_PV* btnMissing = nullptr;    // caption key missing (9999)
  TqivCheckBox_PV* chkShow = nullptr;     // 9004
  TqivRadioButton_PV* radOne = nullptr;   // 9005
  TqivGroupBox_PV* grpOptions = nullptr;  // 9006
  TqivPanel_PV* panInfo = nullptr;        // 9007
  TqivPageControl_PV* pgcMain = nullptr;
  TqivTabSheet_PV* tabGeneral = nullptr;  // 9008
  TqivTabSheet_PV* tabMore = nullptr;     // 9009
  TqivEdit_PV* edName = nullptr;          // hint 9010, capitalises
  TqivMemo_PV* meNote = nullptr;          // capitalises
  TqivComboBox_PV* cboSort = nullptr;     // items 9011, 9012, key mode
  TqivListBox_PV* lstSort = nullptr;      // items 9011, 9012
  TqivCheckListBox_PV* clbSort = nullptr; // items 9011, 9012
  TqivEditNum_PV* edAngle = nullptr;      // -3 .. 3
  TqivSpinEdit_PV* spnLevel = nullptr;    // 0 .. 100
  TqivAction_PV* actOpen = nullptr;       // 9013, hint 9014
  TqivImageButton_PV* imgPlay = nullptr;
  TqivCheckboxButton_PV* imgLock = nullptr;
  TqivButtonColor_PV* btnColor = nullptr;
  TqivThumbnail_PV* thumb = nullptr;
  TqivDBEdit_PV* edAlbumName = nullptr;
  TqivDBMemo_PV* meAlbumNote = nullptr;
  TqivDBCheckBox_PV* chkAlbumDate = nullptr;
  TqivDBComboBox_PV* cboAlbumTheme = nullptr;

 private:
  void CreateComponents();
  TDataSource* FAlbumSource;
};
