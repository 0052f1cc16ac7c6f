#pragma once
// The frame chooser: a frame from the frames list (or none) and, when the
// user wants them, caption colours of his own, with a live preview made of a
// picture control over the sample picture "frameprev.jpg".
//
// Use: create, SetFrameCode, SetPersoColor, the five colour setters and
// SetColors, in that order; show modally (1 OK, 2 cancel); read FrameCode,
// PersoColor and the five colours.
//
// Every frame list of the program has entry 0 = no frame, then the frames
// of the frames list in its order; FrameEntryIndex and FrameEntryCode turn
// entries and frame codes into each other.
#include <QString>
#include <QStringList>

#include "lib/forms/SkinForm.h"
#include "platform/WinColor.h"

class TMovingImage;
class TqivButtonColor_PV;
class TqivButton_PV;
class TqivCheckBox_PV;
class TqivFormCfg_PV;
class TqivLabel_PV;
class TqivListBox_PV;
class TqivPanel_PV;

// The texts of a frame list: "no frame", then every frame's name.
QStringList FrameEntries();
// The entry of a frame code; 0 for an empty or unknown code.
int FrameEntryIndex(const QString& ACode);
// The frame code of an entry; empty for entry 0 or an entry outside the list.
QString FrameEntryCode(int AEntry);

class TfFrameList : public TfSkinForm {
  Q_OBJECT
 public:
  explicit TfFrameList(QWidget* parent = nullptr);
  ~TfFrameList() override;

  TqivFormCfg_PV* FormCfg = nullptr;
  TqivLabel_PV* lblSelect = nullptr;
  TqivListBox_PV* lstFrame = nullptr;
  TqivPanel_PV* panPreview = nullptr;
  TqivPanel_PV* panColors = nullptr;
  TqivCheckBox_PV* chkPersoColors = nullptr;
  TqivLabel_PV *lblBorderColor = nullptr, *lblDropColor = nullptr, *lblDescColor = nullptr,
               *lblTitleColor = nullptr, *lblValueColor = nullptr;
  TqivButtonColor_PV *btnBorderColor = nullptr, *btnDropColor = nullptr, *btnDescColor = nullptr,
                     *btnTitleColor = nullptr, *btnValueColor = nullptr;
  TqivButton_PV *btnOk = nullptr, *btnCancel = nullptr;

  QString FrameCode() const { return FFrameCode; }
  // Selects the frame of that code (entry 0 when the list does not know it).
  void SetFrameCode(const QString& Value);
  bool GetPersoColor() const;
  bool PersoColor() const { return GetPersoColor(); }
  void SetPersoColor(bool Value);
  // The colour setters change their button only while custom colours are on;
  // the getters read their button.
  TColor GetDescColor() const;
  TColor GetTitleColor() const;
  TColor GetValueColor() const;
  TColor GetDropColor() const;
  TColor GetBorderColor() const;
  TColor DescColor() const { return GetDescColor(); }
  TColor TitleColor() const { return GetTitleColor(); }
  TColor ValueColor() const { return GetValueColor(); }
  TColor DropColor() const { return GetDropColor(); }
  TColor BorderColor() const { return GetBorderColor(); }
  void SetDescColor(TColor Value);
  void SetTitleColor(TColor Value);
  void SetValueColor(TColor Value);
  void SetDropColor(TColor Value);
  void SetBorderColor(TColor Value);

  // The preview takes the selected frame, then the custom colours or gives
  // the frame's colours to the buttons.
  void UpdatePreview();
  // The buttons take the preview's colours (only without custom colours).
  void ReadColors();
  // The preview takes the buttons' colours (only with custom colours).
  void SetColors();
  // The colour buttons and their labels are enabled exactly with custom colours.
  void SetColorsStates();
  TMovingImage* Preview() const { return FMovingImage; }

  void lstFrameClick();
  void lstFrameDblClick();
  void btnOkClick();
  void btnSelectColor();
  void chkPersoColorsClick();
  void btnColorClick();
  void DoEscapePress() override;

 protected:
  void FormCreate() override;
  void showEvent(QShowEvent* e) override;

 private:
  void CreateComponents();
  void CreatePreview();
  QList<TqivButtonColor_PV*> ColorButtons() const;

  QString FFrameCode;
  TMovingImage* FMovingImage = nullptr;
  bool FIsChecking = false;
};
