#pragma once
// The print settings: printer, paper, orientation, margins, copies and what
// to show, for the current page as it is laid out on screen or for one
// picture on a sheet of its own. The choices are remembered per kind in the
// settings file; OK builds the report and prints or previews it.
#include <QMap>
#include <QStringList>

#include "lib/forms/SkinForm.h"
#include "platform/Report.h"
#include "wnd/publish/PrintReport.h"

class TqivButton_PV;
class TqivCheckBox_PV;
class TqivComboBox_PV;
class TqivEditNum_PV;
class TqivGroupBox_PV;
class TqivImage_PV;
class TqivLabel_PV;
class TqivRadioButton_PV;
class TqivSpinEdit_PV;

enum TPrintType { poPage = 0, poPicture = 1, poNone = 2 };

// Sections of the settings file.
extern const QString PV_PAGEPRINT_SECTION;     // "PagePrint"
extern const QString PV_PICTUREPRINT_SECTION;  // "PicturePrint"

class TfPrintDlg : public TfSkinFormHBand {
  Q_OBJECT
 public:
  explicit TfPrintDlg(QWidget* AOwner = nullptr);
  ~TfPrintDlg() override;

  TPrintType PrintObject() const { return FPrintObject; }
  void SetPrintObject(TPrintType AValue);
  int SubHeight() const { return FSubHeight; }
  void SetSubHeight(int AValue) { FSubHeight = AValue; }
  int PictureID() const { return FPictureID; }
  void SetPictureID(int AValue) { FPictureID = AValue; }
  TqPrintReport& Report() { return FReport; }
  // The printers the list offers, the PDF file last.
  const QStringList& Printers() const { return FPrinters; }

  TqivLabel_PV *lblPrinter = nullptr, *lblPaperSize = nullptr, *lblOrientation = nullptr, *lblCopies = nullptr;
  TqivComboBox_PV *cboPrinter = nullptr, *cboPaperSize = nullptr, *cboOrientation = nullptr;
  TqivImage_PV *imgPortrait = nullptr, *imgLandscape = nullptr;
  TqivLabel_PV *lblPageLength = nullptr, *lblPageWidth = nullptr, *lblPageMargins = nullptr;
  TqivLabel_PV *lblInchLength = nullptr, *lblInchWidth = nullptr, *lblInchMargins = nullptr;
  TqivEditNum_PV *edPageLength = nullptr, *edPageWidth = nullptr, *edPageMargins = nullptr;
  TqivSpinEdit_PV* spinCopies = nullptr;
  TqivGroupBox_PV* grpOutput = nullptr;
  TqivRadioButton_PV *radPreview = nullptr, *radPrint = nullptr;
  TqivGroupBox_PV* grpPage = nullptr;
  TqivCheckBox_PV *chkBackground = nullptr, *chkStretch = nullptr, *chkFrame = nullptr, *chkDesc = nullptr;
  TqivGroupBox_PV* grpImage = nullptr;
  TqivCheckBox_PV *chkImgMaxSize = nullptr, *chkImgFrame = nullptr, *chkImgData = nullptr, *chkImgDesc = nullptr,
                  *chkImgPlace = nullptr, *chkImgComment = nullptr, *chkImgBy = nullptr;
  TqivButton_PV *btnOk = nullptr, *btnCancel = nullptr;

  void btnOkClick();
  void btnCancelClick();
  void cboPaperSizeChange();
  void cboOrientationChange();
  void edPageSizeExit();
  void edPageMarginsExit();
  void imgOrientationClick();
  void DoEnterPress() override;
  void DoEscapePress() override;

  // The choices as the report building reads them.
  TPrintOptions Options() const;
  // The sheet the paper list and the user-size edits give.
  TQRPageSetup PageSetup() const;
  // Loads and saves the options of the section of the print object.
  void LoadOptions();
  void SaveOptions();

 protected:
  void FormCreate() override;
  void showEvent(QShowEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void CreateComponents();
  void UpdateDataOptions();
  // Brings the margin edit within the sheet; false when it changed.
  bool CheckMargin();
  QString Section() const;

  TPrintType FPrintObject = poNone;
  int FSubHeight = 0;
  TqPrintReport FReport;
  QStringList FPrinters;
  int FCustomPaper = PV_CUSTOM_PAPER;
  int FDefaultPaper = PV_DEFAULT_PAPER;
  int FPictureID = 0;
  bool FDefaultLoaded = false;
  bool FShown = false;
  // Tops of the controls under the user-size rows, with those rows shown.
  QMap<QWidget*, int> FLowerTops;
};
