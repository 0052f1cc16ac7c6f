#pragma once
// The properties window of a page picture: description, date, place,
// author, comment, displayed size, frame and caption colours, facts about
// its file, and the way to its stored EXIF and IPTC tags. The picture
// control fills it from its own state and applies what was saved.
//
// Every check of a field runs again when saving: a size that is not a whole
// number of at least 10 pixels is put back as the window showed it instead of
// being stored.
#include <QString>
#include <functional>

#include "cpn/MovingImage.h"
#include "lib/forms/SkinForm.h"
#include "platform/WinColor.h"

class QDateEdit;
class TqivButton_PV;
class TqivCheckBox_PV;
class TqivComboBox_PV;
class TqivEdit_PV;
class TqivFormCfg_PV;
class TqivLabel_PV;
class TqivMemo_PV;
class TqivPanel_PV;

// Opens the tag viewer of a tag key over ASender; false when there is none.
using TShowTagsHandler = std::function<bool(int ATagKey, QWidget* ASender)>;

class TfPictProperties : public TfSkinFormVBand {
  Q_OBJECT
 public:
  explicit TfPictProperties(QWidget* parent = nullptr);

  static constexpr int DESC_LENGTH = 80, PLACE_LENGTH = 40, BY_LENGTH = 40, COMMENT_LENGTH = 255;
  static constexpr int MINIMUM_SIZE = 10;

  TqivFormCfg_PV* FormCfg = nullptr;
  TqivLabel_PV *lblDesc = nullptr, *lblPlace = nullptr, *lblBy = nullptr, *lblComment = nullptr,
               *lblDimensions = nullptr, *lblWidth = nullptr, *lblHeight = nullptr, *lblFrame = nullptr;
  TqivEdit_PV *edDesc = nullptr, *edPlace = nullptr, *edBy = nullptr;
  TqivCheckBox_PV* chkDate = nullptr;
  QDateEdit* dpDate = nullptr;
  TqivMemo_PV* edComment = nullptr;
  TqivEdit_PV *edWidth = nullptr, *edHeight = nullptr;
  TqivComboBox_PV* cboFrame = nullptr;
  TqivButton_PV* btnSelectFrame = nullptr;
  TqivPanel_PV* Panel1 = nullptr;
  TqivLabel_PV *lblInformation = nullptr, *lblInformation1 = nullptr, *lblInformation3 = nullptr,
               *lblInformation4 = nullptr, *lblInformation5 = nullptr;
  TqivButton_PV *btnExif = nullptr, *btnSave = nullptr, *btnCancel = nullptr;

  QString ImageFileName() const { return FImageFileName; }
  void SetImageFileName(const QString& v) { FImageFileName = v; }
  int TagKey() const { return FTagKey; }
  void SetTagKey(int v) { FTagKey = v; }
  bool PersoColor() const { return FPersoColor; }
  void SetPersoColor(bool v) { FPersoColor = v; }
  TColor DescColor() const { return FDescColor; }
  void SetDescColor(TColor v) { FDescColor = v; }
  TColor TitleColor() const { return FTitleColor; }
  void SetTitleColor(TColor v) { FTitleColor = v; }
  TColor ValueColor() const { return FValueColor; }
  void SetValueColor(TColor v) { FValueColor = v; }
  TColor DropColor() const { return FDropColor; }
  void SetDropColor(TColor v) { FDropColor = v; }
  TColor BorderColor() const { return FBorderColor; }
  void SetBorderColor(TColor v) { FBorderColor = v; }

  // Puts a picture's state into the window, and reads the window back.
  void LoadData(const TPictPropData& AData);
  void SaveData(TPictPropData& AData) const;

  // A size text the picture can take: a whole number of at least 10.
  static bool ValidSize(const QString& AText);

  void btnSaveClick();
  void btnCancelClick();
  void chkDateClick();
  void edWidthExit();
  void edHeightExit();
  void btnExifClick();
  void btnSelectFrameClick();
  void DoEnterPress() override;
  void DoEscapePress() override;
  void reject() override;

  // The tag viewer behind "Advanced" (the main window's).
  static void SetShowTagsHandler(TShowTagsHandler AHandler);

 protected:
  void FormCreate() override;
  void showEvent(QShowEvent* e) override;

 private:
  void CreateComponents();
  // Puts back the text shown at opening when the field holds no valid size;
  // true when it was valid.
  bool CheckSize(TqivEdit_PV* AEdit, const QString& ABack, bool AFocus);
  void CutComment();

  QString FBackHeight, FBackWidth;
  QString FImageFileName;
  int FTagKey = 0;
  bool FPersoColor = false;
  TColor FDescColor = 0, FTitleColor = 0, FValueColor = 0, FDropColor = 0, FBorderColor = 0;
};

// Makes TfPictProperties the picture control's properties window; AShowTags
// serves its "Advanced" button.
void InstallPictProperties(TShowTagsHandler AShowTags);
