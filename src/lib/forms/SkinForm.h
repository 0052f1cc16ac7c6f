#pragma once
// The skinned windows most dialogs derive from: the skin's background
// picture and colours, Enter and Escape seen by the window before its
// controls, and the window's check boxes and edits remembered in the
// settings file between runs. The band variants add a skin picture in a band
// across the top or down the left side.
//
// A derived window builds its own controls in its constructor and then runs
// the creation handler once, as the last step:
//
//   TfSettings::TfSettings(QWidget* parent) : TfSkinFormHBand(parent) {
//     QivBuildComponents(this, [this] { CreateComponents(); });
//     FormCreate();  // its override calls TfSkinFormHBand::FormCreate() first
//   }
//
// The base constructors build only the base's own controls; nothing is
// skinned until FormCreate runs, so every control of the window is there by
// then.
//
// A skinned window is a dialog with a title and a close button only. It keeps
// the size it is first shown at (setFixedSize changes it afterwards), unless
// it enables its size grip, which makes it resizable.
#include <QDialog>
#include <QMargins>
#include <QPointer>
#include <QString>

class QKeyEvent;
class QShowEvent;
class QLabel;
class TqivImage_PV;
class TqivPanel_PV;
class TqivShape_PV;

class TfSkinForm : public QDialog {
  Q_OBJECT
 public:
  explicit TfSkinForm(QWidget* parent = nullptr);
  ~TfSkinForm() override;

  // The skin's background picture, filling the client area behind every
  // other control.
  TqivImage_PV* imgBck = nullptr;

  // A shown window keeps a fixed size (no window-manager grip), so a window
  // that fits itself to its contents later takes the new size as its fixed
  // one. These hide QWidget's own, so the windows' calls come here.
  void resize(int w, int h);
  void resize(const QSize& s) { resize(s.width(), s.height()); }

  // Enter and Escape pressed anywhere in the window, before the control with
  // the focus gets the key. Overrides call the inherited one first. Enter
  // is not previewed when a push button takes it (the focused button, or
  // else the window's default button, is clicked instead).
  virtual void DoEscapePress();
  virtual void DoEnterPress();

  // Restores the remembered state of the window's named check boxes and
  // plain (not password) edits from section pIniSection of the settings
  // file; nothing changes until SaveDefaults has written the section once.
  void LoadDefaults(const QString& pIniSection);
  // Stores the state of the enabled ones (disabled ones keep what was stored
  // before), then the section's "_defined" marker. Throws std::runtime_error
  // when the settings file cannot be written.
  void SaveDefaults(const QString& pIniSection);

  bool IsFormCreated() const { return FFormCreated; }

 public slots:
  // The window's close button answers "cancel".
  void reject() override;

 protected:
  // The creation handler: skin background picture (skin picture 1) and the
  // skin's colours over every control the window has. Runs once; may throw
  // std::runtime_error for a skin picture that cannot be decoded.
  virtual void FormCreate();
  // Enter → DoEnterPress, Escape → DoEscapePress; the key is then passed on.
  void FormKeyDown(QKeyEvent* Key);

  bool eventFilter(QObject* watched, QEvent* e) override;
  // Enter and Escape that no control took end here: the window has no
  // implicit default or cancel behaviour beyond its two handlers.
  void keyPressEvent(QKeyEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;

 private:
  void CreateSkinComponents();
  void MakeButtonsExplicit();
  // True when a push button took Enter (and was clicked).
  bool ClickButtonForEnter(QWidget* receiver);

  bool FFormCreated = false;
  bool FSizeFixed = false;
  // Placed by PlaceWindow as it was first shown (not by its own code).
  bool FAutoPlaced = false;
  // The key press last previewed and the control it was previewed at: the
  // same press bubbling up to a parent is not previewed twice.
  const QEvent* FPreviewedKey = nullptr;
  QPointer<QWidget> FPreviewedAt;
  // Handlers of a previewed press running (they may run the event loop).
  int FPreviewing = 0;
};

// A band across the top holding the band picture, a black line under it.
// The band carries the window's heading, its caption, right of the band
// picture's emblem.
class TfSkinFormHBand : public TfSkinForm {
  Q_OBJECT
 public:
  explicit TfSkinFormHBand(QWidget* parent = nullptr);

  TqivPanel_PV* panHBand = nullptr;
  TqivImage_PV* imgBookmark = nullptr;
  TqivShape_PV* Shape2 = nullptr;
  QLabel* lblBandHeading = nullptr;

  // True after creation. The band form's own Escape handling does nothing
  // while it is false; derived windows read it before cancelling.
  bool AllowCancel() const { return FAllowCancel; }
  void SetAllowCancel(bool value) { FAllowCancel = value; }

  void DoEscapePress() override;
  // Puts skin picture AImageID into the band; the band takes the picture's
  // height. A missing picture leaves the band as it was.
  void SetBandBitmap(int AImageID);

 protected:
  void FormCreate() override;
  void resizeEvent(QResizeEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  void AlignBand();
  // The heading follows the caption, in the largest size that fits the band.
  void FitBandHeading();
  bool FAllowCancel = true;
};

// A band down the left side: the band picture sits on the band's bottom edge
// inside a frame one pixel wider on each side.
class TfSkinFormVBand : public TfSkinForm {
  Q_OBJECT
 public:
  explicit TfSkinFormVBand(QWidget* parent = nullptr);

  TqivPanel_PV* panHBand = nullptr;
  TqivImage_PV* imgBookmark = nullptr;
  TqivShape_PV* shpBookmark = nullptr;

  bool AllowCancel() const { return FAllowCancel; }
  void SetAllowCancel(bool value) { FAllowCancel = value; }

  void DoEscapePress() override;
  // Puts skin picture AImageID into the band at left 1, bottom-aligned, and
  // stretches the frame over the band's height and the picture's width + 2.
  void SetBandBitmap(int AImageID);

 protected:
  void FormCreate() override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void AlignBand();
  bool FAllowCancel = true;
};

// The frame the window manager puts around AWindow: its own once it is on
// screen, else the one around AOwner (the same window manager draws both).
QMargins WindowFrameMargins(const QWidget* AWindow, const QWidget* AOwner);
// Moves AWindow so that its frame's top left corner (AFrame around it) lands
// on AFrameTopLeft, also while the window is not yet on screen.
void MoveFrameTo(QWidget* AWindow, const QPoint& AFrameTopLeft, const QMargins& AFrame);

// Moves the window AWindow so that it is centred on AOwner's window (on the
// screen without an owner), kept inside the available area of the screen.
void CentreOnOwner(QWidget* AWindow, const QWidget* AOwner);

// Where a window opens: centred on the window it belongs to (the nearest
// shown one up its owners, else the active window), or on the screen when
// no window is on screen yet. Windows run it as they are first shown, unless
// their own code placed them; afterwards they keep their place, so a window
// the user moved reopens where the user left it.
void PlaceWindow(QWidget* AWindow);
// The same from a window's showEvent, before the base class's: the window is
// placed unless the event is the window system's or the window already has
// its place (its code moved it, or it was shown before). True when placed.
bool PlaceAsShown(QWidget* AWindow, const QShowEvent* AEvent);
