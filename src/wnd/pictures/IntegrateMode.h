#pragma once
// The add-pictures assistant: before pictures are added, step 1 chooses how
// they are placed (on new pages by layout templates, or in cascade on the
// current page) and step 2 where their captions come from, their frame and
// caption colours and, for template placement, the background of the new
// pages. The caller shows it modally (1 finished, 2 cancelled) and reads
// IntegrationMode and GetDefaultData.
#include <QString>

#include "lib/forms/SkinForm.h"
#include "platform/WinColor.h"

class QDateEdit;
class TqivButton_PV;
class TqivComboBox_PV;
class TqivFormCfg_PV;
class TqivLabel_PV;
class TqivPanel_PV;
class TqivRadioButton_PV;
class TqivShape_PV;

constexpr int WIZARD_TEMPLATE = 9001;  // automated positioning with templates
constexpr int WIZARD_CASCADE = 9002;   // cascade on the current page
constexpr int INDEX_MINIMUM = 0;
constexpr int INDEX_MAXIMUM = 1;

// Source of one caption field.
enum TTagInfoType { titNone = 0, titManual = 1, titIptc = 2, titExif = 3, titFileName = 4, titFileDate = 5 };
// Background of the new pages.
enum TBackgroundType { bckNone = 0, bckColor = 1, bckImage = 2, bckActivePage = 3 };

// What the assistant hands over; the Key fields name a tag code (titIptc,
// titExif), the Data fields a typed value (titManual).
class TDefaultData {
 public:
  TTagInfoType DescriptionType = titNone;
  QString DescriptionKey;
  QString DescriptionData;
  TTagInfoType DateType = titNone;
  QString DateKey;
  double DateData = 0;  // days since 1899-12-30
  TTagInfoType ByType = titNone;
  QString ByKey;
  QString ByData;
  TTagInfoType CommentType = titNone;
  QString CommentKey;
  QString CommentData;
  TTagInfoType PlaceType = titNone;
  QString PlaceKey;
  QString PlaceData;
  QString Frame;  // frame code; empty = no frame
  TBackgroundType BackgroundType = bckNone;
  TColor Color = 0;
  QString FileName;
  bool PersoColor = false;
  TColor DescColor = 0, TitleColor = 0, ValueColor = 0, DropColor = 0, BorderColor = 0;
};

class TfIntegrateMode : public TfSkinFormVBand {
  Q_OBJECT
 public:
  explicit TfIntegrateMode(QWidget* parent = nullptr);

  TqivFormCfg_PV* FormCfg = nullptr;
  TqivPanel_PV* panHeader = nullptr;
  TqivLabel_PV* lblHeader = nullptr;
  // step 1
  TqivPanel_PV* panIntegrateMode = nullptr;
  TqivRadioButton_PV *radPosAuto = nullptr, *radPosCasc = nullptr;
  TqivLabel_PV *lblPosAuto = nullptr, *lblPosCasc = nullptr;
  TqivPanel_PV* panNote = nullptr;
  TqivShape_PV* Shape1 = nullptr;
  TqivLabel_PV *lblNote = nullptr, *lblNoteText = nullptr;
  // step 2
  TqivPanel_PV* panData = nullptr;
  TqivLabel_PV *lblImage = nullptr, *lblDescription = nullptr, *lblDate = nullptr, *lblBy = nullptr,
               *lblPlace = nullptr, *lblComment = nullptr, *lblFrame = nullptr;
  TqivComboBox_PV *cboDescription = nullptr, *cboDate = nullptr, *cboBy = nullptr, *cboPlace = nullptr,
                  *cboComment = nullptr, *cboFrame = nullptr, *cboLstTagRef = nullptr;
  QDateEdit* datDate = nullptr;
  TqivButton_PV* btnSelectFrame = nullptr;
  TqivPanel_PV* panPageData = nullptr;
  TqivLabel_PV *lblPage = nullptr, *lblBackground = nullptr;
  TqivComboBox_PV* cboBackground = nullptr;
  TqivButton_PV* btnSelect = nullptr;
  TqivPanel_PV* panBackPath = nullptr;
  TqivLabel_PV* lblFileName = nullptr;
  TqivShape_PV* shpColor = nullptr;
  // buttons
  TqivButton_PV *btnPrevious = nullptr, *btnNext = nullptr, *btnCancel = nullptr;

  int IntegrationMode() const { return FIntegrationMode; }
  int IndexMinimum() const { return FIndexMinimum; }
  void SetIndexMinimum(int AValue) { FIndexMinimum = AValue; }
  int IndexMaximum() const { return FIndexMaximum; }
  void SetIndexMaximum(int AValue) { FIndexMaximum = AValue; }
  int PanelIndex() const { return FPanelIndex; }

  // Fills AData from the choices; every entry is read by its position in
  // its list, so the language shown never changes what is chosen.
  void GetDefaultData(TDefaultData& AData);
  // Tag code of a combo text that is one of the tag entries; empty otherwise.
  QString GetTagExif(const QString& AValue);
  QString GetTagIptc(const QString& AValue);
  // Moves ACursor steps (-1, 0, +1) within the first and last step.
  void SetPanel(int ACursor);

  // Handlers.
  void DoRadioClick(TqivRadioButton_PV* ASender);
  void btnCancelClick();
  void btnPreviousClick();
  void btnNextClick();
  void cboDateChange();
  void cboBackgroundChange();
  void btnSelectClick();
  void shpColorMouseUp();
  void lblFileNameClick();
  void btnSelectFrameClick();
  void DoEnterPress() override;
  void DoEscapePress() override;

 protected:
  void FormCreate() override;
  void showEvent(QShowEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void CreateComponents();
  void FormShow();
  void UpdateNextCaption();
  void BackgroundSelect();
  // Runs a handler at the event loop's boundary: a failure is shown, never thrown on.
  template <class F>
  void Guard(F AHandler);

  int FIntegrationMode = WIZARD_TEMPLATE;
  int FPanelIndex = 0;
  int FIndexMinimum = INDEX_MINIMUM;
  int FIndexMaximum = INDEX_MAXIMUM;
  bool FPersoColor = false;
  TColor FDescColor = 0, FTitleColor = 0, FValueColor = 0, FDropColor = 0, FBorderColor = 0;
  bool FShown = false;
};
