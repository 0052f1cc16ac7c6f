#pragma once
// The product's controls: the classes the windows are built from. Most add
// nothing to their dictionary-aware base; the edits can capitalise the first
// letter typed, the pictures and shapes report the mouse entering and
// leaving, and four controls are the product's own: a thumbnail, a picture
// button, a picture check box and a colour-picker button.
#include <QMouseEvent>

#include "lib/lan/QivControls.h"
#include "lib/lan/QivDBControls.h"

#define PV_PLAIN_SUBCLASS(Name, Base, ParentType)          \
  class Name : public Base {                                \
    Q_OBJECT                                                \
   public:                                                  \
    explicit Name(ParentType* parent = nullptr) : Base(parent) {} \
  };

PV_PLAIN_SUBCLASS(TqivButton_PV, TqivButton_Lan, QWidget)
PV_PLAIN_SUBCLASS(TqivBitBtn_PV, TqivBitBtn_Lan, QWidget)
PV_PLAIN_SUBCLASS(TqivCheckBox_PV, TqivCheckBox_Lan, QWidget)
PV_PLAIN_SUBCLASS(TqivDBCheckBox_PV, TqivDBCheckBox_Lan, QWidget)
PV_PLAIN_SUBCLASS(TqivRadioButton_PV, TqivRadioButton_Lan, QWidget)
PV_PLAIN_SUBCLASS(TqivLabel_PV, TqivLabel_Lan, QWidget)
PV_PLAIN_SUBCLASS(TqivAction_PV, TqivAction_Lan, QObject)
PV_PLAIN_SUBCLASS(TqivGroupBox_PV, TqivGroupBox_Lan, QWidget)
PV_PLAIN_SUBCLASS(TqivPanel_PV, TqivPanel_Lan, QWidget)
PV_PLAIN_SUBCLASS(TqivTabSheet_PV, TqivTabSheet_Lan, QWidget)
PV_PLAIN_SUBCLASS(TqivSpinEdit_PV, TqivSpinEdit_Lan, QWidget)
PV_PLAIN_SUBCLASS(TqivGauge_PV, TqivGauge_Lan, QWidget)
PV_PLAIN_SUBCLASS(TqivListBox_PV, TqivListBox_Lan, QWidget)
PV_PLAIN_SUBCLASS(TqivCheckListBox_PV, TqivCheckListBox_Lan, QWidget)
PV_PLAIN_SUBCLASS(TqivPageControl_PV, TqivPageControl_Lan, QWidget)
PV_PLAIN_SUBCLASS(TqivToolBar_PV, TqivToolBar_Lan, QWidget)
PV_PLAIN_SUBCLASS(TqivStringGrid_PV, TqivStringGrid_Lan, QWidget)
PV_PLAIN_SUBCLASS(TqivDrawGrid_PV, TqivDrawGrid_Lan, QWidget)
PV_PLAIN_SUBCLASS(TqivStatusBar_PV, TqivStatusBar_Lan, QWidget)
PV_PLAIN_SUBCLASS(TqivEditNum_PV, TqivEditNum_Lan, QWidget)

#undef PV_PLAIN_SUBCLASS

// The caption keys of a window; its parent must be the window.
class TqivFormCfg_PV : public TqivFormCfg_Lan {
  Q_OBJECT
 public:
  explicit TqivFormCfg_PV(QWidget* form) : TqivFormCfg_Lan(form) {}
};

// Automatic capitalisation: with UseAutoUpper on, the first change after
// entering the control capitalises a text of one character (combo boxes:
// the first letter of the text) and puts the caret at the end. One state
// and one pair of handlers serve every edit kind.
struct TAutoUpper {
  bool Use = false;      // the control's UseAutoUpper
  bool Pending = false;  // set on entering, spent by the first change
};

#define PV_AUTO_UPPER_SUBCLASS(Name, Base)                              \
  class Name : public Base {                                            \
    Q_OBJECT                                                            \
   public:                                                              \
    explicit Name(QWidget* parent = nullptr) : Base(parent) {}          \
    bool UseAutoUpper() const { return FAutoUpper.Use; }                \
    void SetUseAutoUpper(bool v) { FAutoUpper.Use = v; }                \
                                                                        \
   protected:                                                           \
    void DoEnter() override;                                            \
    void DoChange() override;                                           \
                                                                        \
   private:                                                             \
    TAutoUpper FAutoUpper;                                              \
  };

PV_AUTO_UPPER_SUBCLASS(TqivEdit_PV, TqivEdit_Lan)
PV_AUTO_UPPER_SUBCLASS(TqivMemo_PV, TqivMemo_Lan)
PV_AUTO_UPPER_SUBCLASS(TqivDBEdit_PV, TqivDBEdit_Lan)
PV_AUTO_UPPER_SUBCLASS(TqivDBMemo_PV, TqivDBMemo_Lan)
PV_AUTO_UPPER_SUBCLASS(TqivComboBox_PV, TqivComboBox_Lan)
PV_AUTO_UPPER_SUBCLASS(TqivDBComboBox_PV, TqivDBComboBox_Lan)

#undef PV_AUTO_UPPER_SUBCLASS

// A picture reporting the mouse entering and leaving it.
class TqivImage_PV : public TqivImage_Lan {
  Q_OBJECT
 public:
  explicit TqivImage_PV(QWidget* parent = nullptr) : TqivImage_Lan(parent) {}
  int ImageIndex() const { return FImageIndex; }
  void SetImageIndex(int v) { FImageIndex = v; }
 signals:
  void MouseEnter(QObject* sender);
  void MouseLeave(QObject* sender);

 protected:
  void enterEvent(QEnterEvent* e) override;
  void leaveEvent(QEvent* e) override;

 private:
  int FImageIndex = 0;
};

class TqivShape_PV : public TqivShape_Lan {
  Q_OBJECT
 public:
  explicit TqivShape_PV(QWidget* parent = nullptr) : TqivShape_Lan(parent) {}
  int ShapeIndex() const { return FShapeIndex; }
  void SetShapeIndex(int v) { FShapeIndex = v; }
 signals:
  void MouseEnter(QObject* sender);
  void MouseLeave(QObject* sender);

 protected:
  void enterEvent(QEnterEvent* e) override;
  void leaveEvent(QEvent* e) override;

 private:
  int FShapeIndex = 0;
};

// A framed picture: a white shape filling the panel and a stretched image
// inside the margins. Every mouse event of its parts is reported with the
// thumbnail as sender.
class TqivThumbnail_PV : public QFrame {
  Q_OBJECT
 public:
  explicit TqivThumbnail_PV(QWidget* parent = nullptr);
  TqivImage_PV* Image() const { return FImage; }
  TqivShape_PV* Shape() const { return FShape; }
  int ThumbIndex() const { return FThumbIndex; }
  void SetThumbIndex(int v) { FThumbIndex = v; }
  int LeftMarging() const { return FLeftMarging; }
  int RightMarging() const { return FRightMarging; }
  int TopMarging() const { return FTopMarging; }
  int BottomMarging() const { return FBottomMarging; }
  void SetLeftMarging(int v) { FLeftMarging = v; }
  void SetRightMarging(int v) { FRightMarging = v; }
  void SetTopMarging(int v) { FTopMarging = v; }
  void SetBottomMarging(int v) { FBottomMarging = v; }
  // Lays the image out inside the margins.
  void UpdateThumb();
 signals:
  void MouseEnter(QObject* sender);
  void MouseLeave(QObject* sender);
  void MouseDown(QObject* sender, Qt::MouseButton button, QPoint pos);
  void MouseUp(QObject* sender, Qt::MouseButton button, QPoint pos);

 protected:
  void enterEvent(QEnterEvent* e) override;
  void leaveEvent(QEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  TqivImage_PV* FImage;
  TqivShape_PV* FShape;
  int FThumbIndex = 0;
  int FLeftMarging = 0, FRightMarging = 0, FTopMarging = 0, FBottomMarging = 0;
};

// A picture acting as a button with four glyphs: disabled, enabled, under
// the mouse, held down. A click needs the button released over it.
class TqivImageButton_PV : public TqivImage_Lan {
  Q_OBJECT
 public:
  explicit TqivImageButton_PV(QWidget* parent = nullptr);
  const QImage& GlyphDisable() const { return FGlyphDisable; }
  const QImage& GlyphEnable() const { return FGlyphEnable; }
  const QImage& GlyphOver() const { return FGlyphOver; }
  const QImage& GlyphDown() const { return FGlyphDown; }
  void SetGlyphDisable(const QImage& g) { FGlyphDisable = g; }
  void SetGlyphEnable(const QImage& g);
  void SetGlyphOver(const QImage& g) { FGlyphOver = g; }
  void SetGlyphDown(const QImage& g) { FGlyphDown = g; }
  // The picture the window gave the control before it was translated.
  const QImage& Original() const { return FOriginal; }
  bool Enabled() const { return isEnabled(); }
  void SetEnabled(bool v);
  bool IsOver() const { return FIsOver; }
 signals:
  void MouseDown(QObject* sender, Qt::MouseButton button, QPoint pos);
  void MouseUp(QObject* sender, Qt::MouseButton button, QPoint pos);
  void Click(QObject* sender);

 protected:
  void Loaded() override;
  void enterEvent(QEnterEvent* e) override;
  void leaveEvent(QEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  void Show(const QImage& g) { SetPicture(g); }
  QImage FGlyphDisable, FGlyphEnable, FGlyphOver, FGlyphDown, FOriginal;
  bool FIsOver = false;
  bool FIsClickedDown = false;
};

// A picture acting as a check box with eight glyphs (unchecked and checked:
// disabled, enabled, under the mouse, held down).
class TqivCheckboxButton_PV : public TqivImage_Lan {
  Q_OBJECT
 public:
  explicit TqivCheckboxButton_PV(QWidget* parent = nullptr);
#define PV_GLYPH(N)                                 \
  const QImage& N() const { return F##N; }          \
  void Set##N(const QImage& g) { F##N = g; }
  PV_GLYPH(GlyphUncheckDisable)
  PV_GLYPH(GlyphUncheckEnable)
  PV_GLYPH(GlyphUncheckOver)
  PV_GLYPH(GlyphUncheckDown)
  PV_GLYPH(GlyphCheckedDisable)
  PV_GLYPH(GlyphCheckedEnable)
  PV_GLYPH(GlyphCheckedOver)
  PV_GLYPH(GlyphCheckedDown)
#undef PV_GLYPH
  bool Checked() const { return FChecked; }
  // Redraws; never raises Click.
  void SetChecked(bool v);
  bool Enabled() const { return isEnabled(); }
  void SetEnabled(bool v);
  // Shows the glyph for the current state.
  void UpdateGlyph();
 signals:
  void MouseDown(QObject* sender, Qt::MouseButton button, QPoint pos);
  void MouseUp(QObject* sender, Qt::MouseButton button, QPoint pos);
  void Click(QObject* sender);

 protected:
  void Loaded() override;
  void enterEvent(QEnterEvent* e) override;
  void leaveEvent(QEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  QImage FGlyphUncheckDisable, FGlyphUncheckEnable, FGlyphUncheckOver, FGlyphUncheckDown;
  QImage FGlyphCheckedDisable, FGlyphCheckedEnable, FGlyphCheckedOver, FGlyphCheckedDown;
  bool FIsOver = false;
  bool FIsClickedDown = false;
  bool FChecked = false;
};

// A "..." button beside a colour swatch; the button or a click on the
// swatch opens the colour dialog, then Click is raised (also on cancel).
class TqivButtonColor_PV : public QFrame {
  Q_OBJECT
 public:
  explicit TqivButtonColor_PV(QWidget* parent = nullptr);
  // A Windows colour value.
  TColor Color() const;
  void SetColor(TColor c);
  bool Enabled() const { return isEnabled(); }
  void SetEnabled(bool v);
  void PickColor();
  TqivButton_PV* Button() const { return FButton; }
  TqivShape_Lan* Swatch() const { return FShape; }
 signals:
  void Click(QObject* sender);

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void Clicked(QObject* sender);
  TqivShape_Lan* FShape;
  TqivButton_PV* FButton;
};

// A control of a window built in code with its object name, caption key
// and place, as the windows' CreateComponents make their labels and buttons.
template <class TControl>
TControl* NewCaptioned(QWidget* AParent, const char* AName, int ACaptionKey, const QRect& ARect) {
  auto* c = new TControl(AParent);
  c->setObjectName(QLatin1String(AName));
  c->CaptionKey()->SetKey(ACaptionKey);
  c->setGeometry(ARect);
  return c;
}
