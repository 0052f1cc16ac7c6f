#pragma once
// The picture editor: one JPEG picture of the images folder edited in
// place, with zoom, scrolling, a marker zone, a magnifier, undo and redo, the
// picture commands and the slider tools. The editing state lives in
// TEditDocument; this window shows it and runs the commands.
//
// The caller creates it, sets ImagePath, calls LoadImage (EJpegError when the
// file cannot be decoded), shows it modally and reads Modified and
// RespectRatio.
#include <functional>
#include <memory>

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>

#include "lib/forms/SkinForm.h"
#include "wnd/pictures/editor/EditDocument.h"

class QMenu;
class QMenuBar;
class QScrollBar;
class QLabel;
class QActionGroup;
class TqivAction_PV;
class TqivFormCfg_PV;
class TqivImage_PV;
class TqivStatusBar_PV;
class TqivToolBar_PV;
class TfFloatingToolBar;
class TPartialResult;

enum TSelectionMode { smNormal = 0, smBoundaries = 1, smMagnifier = 2 };

class TfEditImage : public TfSkinForm {
  Q_OBJECT
 public:
  explicit TfEditImage(QWidget* parent = nullptr);
  ~TfEditImage() override;

  QString ImagePath() const { return FImagePath; }
  void SetImagePath(const QString& v) { FImagePath = v; }
  // Decodes the file into the editor; throws EJpegError.
  void LoadImage();
  bool Modified() const { return FDoc.Modified(); }
  bool RespectRatio() const { return FDoc.RespectRatio(); }
  TEditDocument& Document() { return FDoc; }
  TfFloatingToolBar* EditFloatingBar() const { return FEditFloatingBar; }
  TSelectionMode SelectionMode() const;
  void SetSelectionMode(TSelectionMode AMode);
  bool CanClose() const { return FCanClose; }

  // Shared with the tools and the filter chooser.
  void UpdateUndoRedo(const QImage* pUndo = nullptr);
  void DoUndo();
  void DoRedo();
  void UpdateMenuStates();
  void UpdateStatusBar(const QString& pText);
  void UpdateStatusDynamicData(int pX, int pY, const QString& pText);
  void SetScaledView();
  void ResetSelection();
  void DisableButtons();
  void EnableButtons();
  // The view shows APicture (a whole picture of the editor's size) with the
  // zone drawn over it.
  void ShowPicture(const QImage& APicture);
  // The view shows the working picture again.
  void RefreshView() { ShowPicture(FDoc.Picture()); }
  // The view shows a tool's result as it is worked out: the part in sight
  // (and a margin round it) now, any other part as it comes into sight, the
  // zone drawn over it; until the next ShowPicture.
  void ShowPreview(std::shared_ptr<TPartialResult> APreview);
  // The view lets go of its copies of the working picture, so that a flip,
  // mirror or turn works in the picture's own buffer; nothing is painted
  // before the next RefreshView.
  void ReleaseView();
  // Undo or redo: the view lets go of the picture for the step, and a step
  // that fails is told, not thrown out of the menu's handler.
  void StepHistory(const std::function<void()>& AStep);
  // A tool's OK: its result becomes the working picture, its snapshot one undo step.
  void CommitToolResult(const QImage& AResult, const QImage& ABefore);
  // Moves a tool window opening over this editor beside its picture.
  void PlaceToolWindow(QWidget* ATool) const;
  // The picture the view control holds (zone and marks drawn in).
  const QImage& ViewPicture() const;
  QString StatusText(int APanel) const;

  // Commands (also bound to the actions).
  bool SavePicture();
  void RestoreOriginal();
  void Zoom(int AStepHundredths);  // > 0 in, < 0 out
  void RealSize();
  void RunFilter(int AFilterID);
  // The balancing chooser, or IU_Filter; null when the chooser is cancelled.
  QImage DoFilter(const QImage& ABitmap, int AFilterID, bool AGrayScale);
  void Rotate(int AAngle);
  void Crop();
  void RemoveRedEyes();
  void OpenTool(int AToolKind);  // 0 contrast, 1 RGB, 2 hue, 3 calibration

  // ---- components
  TqivFormCfg_PV* FormCfg = nullptr;
  QMenuBar* mnuMain = nullptr;
  TqivToolBar_PV* tooTools = nullptr;
  QWidget* panView = nullptr;
  TqivImage_PV* ImageView = nullptr;
  QScrollBar* ScrollHor = nullptr;
  QScrollBar* ScrollVer = nullptr;
  TqivStatusBar_PV* StatusBar = nullptr;
  QLabel* StatusPanel[3] = {nullptr, nullptr, nullptr};
  QMenu* popMainMenu = nullptr;

  TqivAction_PV *actFile = nullptr, *actSave = nullptr, *actClose = nullptr, *actEdit = nullptr,
                *actUndo = nullptr, *actRedo = nullptr, *actRestoreOriginal = nullptr, *actView = nullptr,
                *actShowToolBar = nullptr, *actShowFloatingBar = nullptr, *actZoomBig = nullptr,
                *actZoomSmall = nullptr, *actZoom_Inc = nullptr, *actZoom_Dec = nullptr, *actRealSize = nullptr,
                *actRealSize2 = nullptr, *actHelp = nullptr, *actAbout = nullptr, *actTools = nullptr;
  TqivAction_PV* actZoom_IncSteps[7] = {};
  TqivAction_PV* actZoom_DecSteps[7] = {};
  TqivAction_PV *actSelection = nullptr, *actNormalSelection = nullptr, *actBoundaries = nullptr,
                *actMagnifier = nullptr, *actInversion = nullptr, *actFlip = nullptr, *actMirror = nullptr,
                *actRotate = nullptr, *actRotate90 = nullptr, *actRotate180 = nullptr, *actRotate270 = nullptr,
                *actOrientation = nullptr, *actAngle = nullptr, *actCrop = nullptr, *actColors = nullptr,
                *actRemoveRedEyes = nullptr, *actRGB = nullptr, *actBrightnessContrast = nullptr,
                *actHueSaturation = nullptr, *actGreyscale = nullptr, *actFleshBalancing = nullptr,
                *actLandscapeBalancing = nullptr, *actFilters = nullptr, *actSoften = nullptr,
                *actSoftenMore = nullptr, *actSharpen = nullptr, *actSharpenMore = nullptr, *actIntaglio = nullptr,
                *actRelief = nullptr, *actAntialias = nullptr, *actWax = nullptr, *actGlass = nullptr,
                *actFog = nullptr;

  // Pointer events on the view, in view pixels (the tests call them too).
  void ViewMouseDown(Qt::MouseButton AButton, int X, int Y);
  void ViewMouseMove(Qt::MouseButtons AButtons, int X, int Y);
  void ViewMouseUp(Qt::MouseButton AButton, int X, int Y);
  void ViewMouseLeave();

 public slots:
  void reject() override;

 protected:
  void FormCreate() override;
  void closeEvent(QCloseEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void moveEvent(QMoveEvent* e) override;
  void showEvent(QShowEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void CreateComponents();
  void CreateActions();
  void CreateMenus();
  TqivAction_PV* MakeAction(const char* AName, int ACaptionKey, int AHintKey, const char* ACaption,
                            const QKeySequence& AShortcut = QKeySequence());
  template <class F>
  void Command(F ABody);
  template <class F>
  void Guard(F ABody);
  void SetScrollBars();
  void ScrollChanged();
  // The view takes the size of a picture of APicture's size at the scale.
  void FitView(const QSize& APicture);
  // The pixels of a picture of APicture's size that the view shows, with a
  // margin, within the picture.
  QRect PictureInSight(const QSize& APicture) const;
  // The preview's part now in sight worked out and shown; AShow shows it
  // also when nothing was left to work out.
  void ShowPreviewPart(bool AShow);
  void DrawSelectionOn(QImage& APicture) const;
  void DrawCoordinates(QImage& APicture, const QPoint& ACorner) const;
  void ApplyViewToggles();
  // The first size and place: as large as the picture needs within the
  // screen, leaving room for the palette beside the window.
  void PlaceOnScreen();
  // The palette beside the editor's frame as the window manager placed it;
  // asked again whenever the editor moves or changes size.
  void PlacePalette();
  void SchedulePalettePlacement();

  TEditDocument FDoc;
  QString FImagePath;
  QString FRatioLabel;
  TEditStatusTexts FStatusTexts;
  TfFloatingToolBar* FEditFloatingBar = nullptr;
  bool FIsUpdatingMove = false;
  QPoint FHandPoint{-1, -1};
  TRect FPriorRect{-1, -1, -1, -1};
  bool FCanClose = true;
  bool FClosingAsked = false;
  QString FDetail;  // what a tool reports in the information panel
  QImage FViewImage;  // what the view shows
  std::shared_ptr<TPartialResult> FPreview;  // the tool's result it shows, if any
  bool FPlaced = false;
  bool FPalettePending = false;
  bool CloseQuery();
  void DoEscapePress() override;
};

// Where the palette's frame (size APalette) goes, on the screen area AArea,
// for an editor whose frame is AEditor: right of the editor, else left of it,
// else over a corner of the view (AView) that the picture (APicture) leaves
// free, else over the view's top left corner.
QPoint PalettePlace(const QRect& AArea, const QRect& AEditor, const QSize& APalette, const QRect& AView,
                    const QRect& APicture);

// Where a tool window's frame (size ATool) goes, on the screen area AArea: the
// picture it changes (APicture, as on screen) stays in sight. Beside the
// editor (AEditor) when the screen has room there, else beside the picture;
// where neither has room, the place that hides least of the picture. Never
// over the palette (APalette, empty when hidden) when any place avoids it.
QPoint ToolWindowPlace(const QRect& AArea, const QRect& AEditor, const QRect& APalette, const QRect& APicture,
                       const QSize& ATool);

// The editor now open (one at a time), for the tools.
extern TfEditImage* fEditImage;

// The floating palette: the editor's commands in four bars.
class TfFloatingToolBar : public QWidget {
  Q_OBJECT
 public:
  explicit TfFloatingToolBar(TfEditImage* AEditor);
  TqivToolBar_PV* tooUndo = nullptr;
  TqivToolBar_PV* tooSelection = nullptr;
  TqivToolBar_PV* tooColors = nullptr;
  TqivToolBar_PV* tooOrientation = nullptr;

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  TfEditImage* FEditor;
};

// Opens the editor on a picture of the images folder (a bare file name) and
// refreshes its thumbnail when it was saved. True when the file was
// rewritten; ARespectRatio tells whether its proportions changed. A missing
// file is reported and gives false.
bool EditPicture(const QString& AFileName, int APictKey, bool* ARespectRatio = nullptr);
