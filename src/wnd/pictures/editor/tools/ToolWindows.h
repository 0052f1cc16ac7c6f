#pragma once
// The editor's slider tools. Each window takes a snapshot of the editor's
// picture when it opens, previews its effect in the editor's view 750 ms
// after the last change, commits the preview the user saw as one undo step
// on OK, and puts the picture back on Cancel (also when closed by its frame).
#include <QDialog>
#include <QImage>
#include <QList>
#include <QTimer>
#include <memory>

#include "lib/picture/ImageUtils.h"
#include "wnd/pictures/editor/tools/ToolOperations.h"

class QSlider;
class QFrame;
class TfEditImage;
class TqivButton_PV;
class TqivEditNum_PV;
class TqivFormCfg_PV;
class TqivImage_PV;
class TqivLabel_PV;
class TqivPanel_PV;
class TqivShape_PV;
class TqivSpinEdit_PV;

constexpr int PREVIEW_DELAY_MS = 750;

class TfToolImgEdit : public QDialog {
  Q_OBJECT
 public:
  explicit TfToolImgEdit(TfEditImage* AEditor);
  ~TfToolImgEdit() override;

  bool Modified() const { return FModified; }
  void SetModified(bool v);
  const QImage& BackImage() const { return FBackImage; }
  QTimer* Timer() { return timTimer; }

  // Runs the preview now, as the timer does.
  void timTimerTimer();
  virtual void btnOKClick();
  void btnCancelClick();
  // A slider moved: the edits follow, the status tells, the timer restarts.
  void SliderMoved();

  TqivPanel_PV* panBack = nullptr;
  TqivImage_PV* imgBck = nullptr;
  QFrame* shpLine = nullptr;
  TqivButton_PV* btnOK = nullptr;
  TqivButton_PV* btnCancel = nullptr;
  TqivFormCfg_PV* FormCfg = nullptr;
  QTimer* timTimer = nullptr;

 protected:
  // The tool's values into the editor's status bar.
  virtual void UpdateStatus() {}
  // Step 2 of the preview: the edits made valid and copied into the sliders.
  virtual void EditsToSliders() = 0;
  // Each edit shows its slider's value.
  virtual void SlidersToEdits() = 0;
  // The tool's effect for its values now.
  virtual TToolEffect Effect() const = 0;
  // Builds the base's controls around a client area of the given height.
  void BuildBase(int AClientWidth, int AToolHeight);
  void RestartTimer();
  void StopTimer() { timTimer->stop(); }
  QSlider* MakeSlider(QWidget* AParent, const char* AName, int AMin, int AMax, int ALeft, int ATop, int AWidth);
  TqivLabel_PV* MakeLabel(QWidget* AParent, const char* AName, int AKey, const char* AText, int ALeft, int ATop,
                          int AWidth, Qt::Alignment AAlign = Qt::AlignLeft | Qt::AlignVCenter);
  TqivSpinEdit_PV* MakeSpin(QWidget* AParent, const char* AName, int AMin, int AMax, int ALeft, int ATop);
  // One slider row: name and edit above, the slider, its end labels below.
  struct TSliderRow {
    QSlider* Track = nullptr;
    TqivSpinEdit_PV* Edit = nullptr;
  };
  TSliderRow MakeRow(const char* ATrack, const char* AEdit, int AMin, int AMax, int ANameKey, const char* AName,
                     int ALowKey, const char* ALow, int AHighKey, const char* AHigh, int ATop);
  void SkinBase();

  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

  TfEditImage* FEditor;
  bool FModified = false;
  QImage FBackImage;
  TRect FSelRec{-1, -1, -1, -1};
  // The last preview: worked out where the editor's window shows it.
  std::shared_ptr<TPartialResult> FPreview;
  bool FDone = false;
  int FClientWidth = 360;
};

class TfToolContrast : public TfToolImgEdit {
  Q_OBJECT
 public:
  explicit TfToolContrast(TfEditImage* AEditor);
  TContrastParams Params() const;
  QSlider *trkBrightness = nullptr, *trkContrast = nullptr;
  TqivSpinEdit_PV *edBrightness = nullptr, *edContrast = nullptr;

 protected:
  void UpdateStatus() override;
  void EditsToSliders() override;
  void SlidersToEdits() override;
  TToolEffect Effect() const override;
};

class TfToolRGB : public TfToolImgEdit {
  Q_OBJECT
 public:
  explicit TfToolRGB(TfEditImage* AEditor);
  TRGBParams Params() const;
  QSlider *trkRed = nullptr, *trkGreen = nullptr, *trkBlue = nullptr;
  TqivSpinEdit_PV *edRed = nullptr, *edGreen = nullptr, *edBlue = nullptr;

 protected:
  void UpdateStatus() override;
  void EditsToSliders() override;
  void SlidersToEdits() override;
  TToolEffect Effect() const override;
};

class TfToolHueSatur : public TfToolImgEdit {
  Q_OBJECT
 public:
  explicit TfToolHueSatur(TfEditImage* AEditor);
  THueSaturParams Params() const;
  QSlider *trkHue = nullptr, *trkSaturation = nullptr, *trkLightness = nullptr;
  TqivSpinEdit_PV *edHue = nullptr, *edSaturation = nullptr, *edLightness = nullptr;

 protected:
  void UpdateStatus() override;
  void EditsToSliders() override;
  void SlidersToEdits() override;
  TToolEffect Effect() const override;
};

class TfToolCalibrate : public TfToolImgEdit {
  Q_OBJECT
 public:
  explicit TfToolCalibrate(TfEditImage* AEditor);
  TCalibrateParams Params() const;
  void btnOKClick() override;
  void btnSelectClick();
  TColor Foreground() const { return FForeground; }
  void SetForeground(TColor c);
  QSlider* trkAngle = nullptr;
  TqivEditNum_PV* edAngle = nullptr;
  TqivLabel_PV* lblForeground = nullptr;
  TqivShape_PV* panColor = nullptr;
  TqivButton_PV* btnSelect = nullptr;

 protected:
  void UpdateStatus() override;
  void EditsToSliders() override;
  void SlidersToEdits() override;
  TToolEffect Effect() const override;
  void showEvent(QShowEvent* e) override;

 private:
  TColor FForeground = 0;
};
