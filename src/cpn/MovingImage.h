#pragma once
// The picture object of an album page: a borderless panel that shows one
// picture stretched to its size, a caption line under it (description and
// date), a detail panel that slides out below the caption with the place and
// the author, eight thin border handles for resizing, drag-to-move, an
// optional frame drawn over the picture, a cut mark, and seven tool buttons
// while the pointer is over the active picture.
//
// The control never changes the album database: it reports every command to
// its owner through its events. A control made without owner and without
// parent (a measuring instance) needs no window: it lays itself out all the
// same and raises its load failures to the caller instead of showing a box.
#include <QDateTime>
#include <QFrame>
#include <QImage>
#include <QPointer>
#include <QStringList>
#include <atomic>
#include <functional>
#include <stdexcept>

#include "cpn/MovingImageGeometry.h"
#include "platform/WinColor.h"

class QLabel;
class QMenu;
class QTimer;
class TButtonImage;
class TMovingImage;
class TPictureBox;

// Texts of the unit, English until the main window puts the dictionary's in.
extern QString RSC_STR_MOVING_1001;  // "Description:"
extern QString RSC_STR_MOVING_1002;  // "Date:"
extern QString RSC_STR_MOVING_1003;  // "Place:"
extern QString RSC_STR_MOVING_1004;  // "By:"
extern QString RSC_STR_MOVING_1005;  // "Unable to import the picture!"
extern QString RSC_STR_MOVING_1006;  // "The file doesn't exists!"
extern QString RSC_STR_MOVING_1007;  // "JPEG Image File (*.jpg, *.jpeg)"
extern QString RSC_STR_MOVING_1008;  // "Unable to find the image file"
extern QString RSC_STR_MOVING_1009;  // "Unable to load the picture from the specified path"
extern QString RSC_STR_MOVING_1010;  // "Bitmap Image File (*.bmp)"
extern QString RSC_STR_MOVING_1011;  // "Graphics Images (*.jpg, *.jpeg, *.bmp)"
extern QString RSC_STR_MOVING_1012;  // "Physical Dimensions :"
extern QString RSC_STR_MOVING_1013;  // "Displayed Dimensions :"
extern QString RSC_STR_MOVING_1014;  // "pixels"
extern QString RSC_STR_MOVING_1015;  // "All images are converted in 32 bits JPEG format."
extern QString RSC_STR_MOVING_1016;  // "Image file size :"
extern QString RSC_STR_MOVING_1017;  // "Integration date :"
extern QString RSC_STR_MOVING_1018;  // "Folder :"
extern QString RSC_STR_MOVING_1019;  // "File :"
extern QString RSC_STR_MOVING_1020;  // "Unable to find the image file"

// A load failure of a control that has no window to show it in.
class EMovingImageError : public std::runtime_error {
 public:
  EMovingImageError(int AKey, const QString& AMessage)
      : std::runtime_error(AMessage.toStdString()), FKey(AKey) {}
  int Key() const { return FKey; }
  QString Message() const { return QString::fromUtf8(what()); }

 private:
  int FKey;
};

// What the picture properties dialog shows and gives back. SetImgProp fills
// it, the dialog edits it, SetImgProp applies it once the user saved.
struct TPictPropData {
  QString Caption;        // the dialog's caption; empty keeps its own
  QString ImageFileName;  // the shown picture's full path
  int TagKey = 0;
  bool PersoColor = false;
  TColor BorderColor = 0, DescColor = 0, DropColor = 0, TitleColor = 0, ValueColor = 0;
  QString Desc, Place, By, Comment;
  double Date = 0;           // the picker's date
  bool DateChecked = false;  // the date box, and the picker visible
  int FrameIndex = 0;        // entry of the frame list; 0 = no frame
  bool SaveEnabled = true;
  QString WidthText, HeightText;  // the shown picture area, in pixels
  QString Information1, Information3, Information4, Information5;
};
// Shows the properties dialog (owned by AOwner) over AData and returns its
// modal result (1 saved, 2 cancelled). The dialog's unit installs it.
using TPictPropertiesRunner = std::function<int(TMovingImage* AOwner, TPictPropData& AData)>;

using TMovingNotifyEvent = std::function<void(TMovingImage* Sender)>;
using TMovingMouseEvent =
    std::function<void(TMovingImage* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)>;
using TMovingMouseMoveEvent =
    std::function<void(TMovingImage* Sender, Qt::MouseButtons Buttons, Qt::KeyboardModifiers Shift, int X, int Y)>;
using TImportImageEvent = std::function<void(TMovingImage* Sender, QImage& Image)>;
using TImportErrorEvent = std::function<void(TMovingImage* Sender, const QString& Error, const QString& FileName)>;
using TChangeImageEvent = std::function<void(TMovingImage* Sender, const QString& OldFileName, bool& CanDelete)>;
// The owner hands the glyph of a tool button (its own tool pictures) and the
// hint of its action.
using TToolInfoEvent =
    std::function<void(TMovingImage* Sender, QImage& Bitmap, TGlyphImageType GlyphType, QString& Hint)>;
using TToolActionEvent = std::function<void(TMovingImage* Sender, TGlyphImageType ActionType)>;

class TMovingImage : public QFrame {
  Q_OBJECT
 public:
  // AOwner frees the control when it goes (the page surface's window, the
  // frame chooser); nullptr for a control its creator frees. The control
  // gets no parent here: the owner places it with setParent.
  explicit TMovingImage(QObject* AOwner = nullptr);
  ~TMovingImage() override;

  // --------------------------------------------------------- children
  QFrame* panTopLeft = nullptr;
  QFrame* panLeft = nullptr;
  QFrame* panBottomLeft = nullptr;
  QFrame* panTop = nullptr;
  QFrame* panBottom = nullptr;
  QFrame* panTopRight = nullptr;
  QFrame* panRight = nullptr;
  QFrame* panRightBottom = nullptr;
  QFrame* panDetail = nullptr;
  QLabel* lblDesc = nullptr;
  QLabel* lblByTitle = nullptr;
  QLabel* lblBy = nullptr;
  QLabel* lblPlaceTitle = nullptr;
  QLabel* lblPlace = nullptr;
  TPictureBox* imgPicture = nullptr;
  QTimer* Timer = nullptr;

  QObject* Owner() const { return FOwner; }
  QFrame* Handle(TMovingHandle AHandle) const;

  // --------------------------------------------------------- geometry
  // Size and place changes lay the control out at once, shown or not.
  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);
  void SetLeft(int v) { SetBounds(v, y(), width(), height()); }
  void SetTop(int v) { SetBounds(x(), v, width(), height()); }
  void SetWidth(int v) { SetBounds(x(), y(), v, height()); }
  void SetHeight(int v) { SetBounds(x(), y(), width(), v); }

  // --------------------------------------------------------- properties
  bool ShowHint() const { return FShowHint; }
  void SetShowHint(bool value);
  QString Caption() const { return FCaption; }
  void SetCaption(const QString& value) { FCaption = value; }
  QString PicturePath() const { return FPictPath; }
  void SetPictPath(const QString& value);
  // The same with the picture already read (ReadPictureFile of value's file
  // on disc), in place of reading it.
  void SetPictPath(const QString& value, const struct TPictureRead& ARead);
  void SetPicturePath(const QString& value) { SetPictPath(value); }
  int PictureID() const { return FPictureID; }
  void SetPictureID(int value) { FPictureID = value; }
  QString PictureName() const { return FPictureName; }
  // Shows another file of the images folder; a bare file name only.
  bool SetPictureName(const QString& Value);
  // Stores the name without loading it (a control being built from its row).
  void StorePictureName(const QString& value) { FPictureName = value; }
  QString InfoDesc() const { return FInfoDesc; }
  void SetDesc(const QString& value);
  void SetInfoDesc(const QString& value) { SetDesc(value); }
  QString EmptyPicturePath() const { return FEmptyPictPath; }
  void SetEmptyPictPath(const QString& value);
  void SetEmptyPicturePath(const QString& value) { SetEmptyPictPath(value); }
  double InfoDate() const { return FInfoDate; }
  void SetDateFrom(double value);
  void SetInfoDate(double value) { SetDateFrom(value); }
  QString InfoPlace() const { return FInfoPlace; }
  void SetInfoPlace(const QString& value);
  QString InfoBy() const { return FInfoBy; }
  void SetInfoBy(const QString& value);
  QString InfoComment() const { return FInfoComment; }
  void SetInfoComment(const QString& value) { FInfoComment = value; }
  QString InfoFrame() const { return FInfoFrame; }
  void SetInfoFrame(const QString& value) { FInfoFrame = value; }
  int AnimDetailDelay() const { return FAnimDetDelay; }
  void SetAnimDetailDelay(int value) { FAnimDetDelay = value; }
  int ShowDetailDelay() const { return FShowDetDelay; }
  void SetShowDetailDelay(int value) { FShowDetDelay = value; }
  bool EnabledShowDetail() const { return FDetailShow; }
  void SetEnabledShowDetail(bool value) { FDetailShow = value; }
  TColor DetailBgColor() const { return FDetColor; }
  void SetColor(TColor value);
  void SetDetailBgColor(TColor value) { SetColor(value); }
  TColor ActiveColor() const { return FActiveColor; }
  void SetActiveColor(TColor value);
  QString ImagesDir() const { return FImagesDir; }
  void SetImagesDir(const QString& value) { FImagesDir = value; }
  QString Path() const { return FPath; }
  void SetPath(const QString& value) { FPath = value; }
  int HeightDetail() const { return FHeightDetail; }
  void SetHeightDetail(int value) { FHeightDetail = value; }
  bool IsDetailVisible() const { return GetIsDetailVisible(); }
  bool GetIsDetailVisible() const { return FIsShowed; }
  QString InitialDir() const { return FInitialDir; }
  void SetInitialDir(const QString& value) { FInitialDir = value; }
  bool CanBeMoved() const { return FCanBeMoved; }
  void SetCanBeMoved(bool value);
  bool CanBeEdited() const { return FCanBeEdited; }
  void SetCanBeEdited(bool value) { FCanBeEdited = value; }
  bool AnimActivated() const { return FAnimActivated; }
  void SetAnimActivated(bool value) { FAnimActivated = value; }
  QString CurrentDir() const { return FCurrentDir; }
  void SetCurrentDir(const QString& value) { FCurrentDir = value; }
  int MaxWidth() const { return FMaxWidth; }
  void SetMaxWidth(int value) { FMaxWidth = value; }
  int MaxHeight() const { return FMaxHeight; }
  void SetMaxHeight(int value) { FMaxHeight = value; }
  QStringList& FilesToImport() { return FFilesToImport; }
  // The import's resolution limit: a JPEG imported while it is above 0 is
  // decoded straight to the size the limit allows (the full picture is never
  // held); 0 decodes every pixel. The owner sets it for one load.
  int ImportMaxResolution() const { return FImportMaxResolution; }
  void SetImportMaxResolution(int value) { FImportMaxResolution = value; }
  // The size of the file being imported, as stored, while OnImportImage runs
  // (the picture handed to it may already be reduced).
  QSize ImportOriginalSize() const { return FImportOriginalSize; }
  // A JPEG already decoded for the next load (ahead of time, by the owner):
  // the picture as the import limit reduces it and the file's own size. The
  // next LoadPicture of that file uses it instead of decoding, then drops it.
  void SetImportPicture(const QString& AFileName, const QImage& APicture, const QSize& AOriginalSize);
  int TagKey() const { return FTagKey; }
  void SetTagKey(int value) { FTagKey = value; }
  QString SourceFile() const { return FSourceFile; }
  void SetSourceFile(const QString& value) { FSourceFile = value; }
  TColor BorderColor() const { return FBorderColor; }
  void SetBorderColor(TColor value);
  TColor DescriptionColor() const { return FDescriptionColor; }
  void SetDescriptionColor(TColor value);
  TColor TitleCaptionColor() const { return FTitleCaptionColor; }
  void SetTitleCaptionColor(TColor value);
  TColor ValueCaptionColor() const { return FValueCaptionColor; }
  void SetValueCaptionColor(TColor value);
  bool CanUpdateGraphic() const { return FCanUpdateGraphic; }
  void SetCanUpdateGraphic(bool value) { FCanUpdateGraphic = value; }
  bool PersoColor() const { return FPersoColor; }
  void SetPersoColor(bool value) { FPersoColor = value; }
  // The picture as the control holds it: at its full resolution, or, read
  // for a page, no larger than it is shown (read again larger when the
  // control grows past it).
  const QImage& Glyph() const { return FGlyph; }
  // The picture's own size, whatever the size it is held at.
  QSize PictureSize() const { return FPictureSize; }
  TEditState EditState() const { return FEditState; }
  void SetEditState(TEditState value);
  bool LockHideDetail() const { return FLockHideDetail; }
  void SetLockHideDetail(bool value) { FLockHideDetail = value; }
  bool CanShowPropWindow() const { return FCanShowPropWindow; }
  void SetCanShowPropWindow(bool value) { FCanShowPropWindow = value; }
  bool DetailShowed() const { return FDetailShowed; }
  void SetDetailShowed(bool value) { FDetailShowed = value; }
  // The pop-up menu of a right click on the picture; not owned.
  QMenu* PopupMenu() const { return FPopupMenu; }
  void SetPopupMenu(QMenu* value) { FPopupMenu = value; }
  // The caption line's hint: description, date (only when one is shown),
  // place and author, joined by CR LF.
  QString DescHint() const { return FDescHint; }
  bool IsPictureLoaded() const { return PictureLoaded; }
  bool IsDetailShowing() const { return DetailShowing; }
  int GetHeightBase() const { return HeightBase; }
  bool ToolInfoLoaded() const { return FToolInfoLoaded; }
  // The tool buttons in the order they are created; empty until they exist.
  QList<TButtonImage*> ToolButtons() const;
  bool IsActive() const { return FActive; }

  // --------------------------------------------------------- events
  TToolInfoEvent OnToolInfo;
  TMovingNotifyEvent OnGetControl;
  TMovingNotifyEvent OnLostFocus;
  TMovingMouseEvent OnMouseUp;
  TMovingMouseEvent OnMouseDown;
  TMovingMouseMoveEvent OnMouseMove;
  TMovingNotifyEvent OnAfterMouseMove;
  TMovingNotifyEvent OnDblClick;
  TMovingNotifyEvent OnClick;
  TMovingNotifyEvent OnUpdate;
  TImportImageEvent OnImportImage;
  TImportErrorEvent OnImportError;
  TToolActionEvent OnToolAction;
  TToolActionEvent OnToolHint;
  TChangeImageEvent OnChangeImage;

  // --------------------------------------------------------- display
  void SetRealSize();
  void ShowCtls();
  void LostControl();
  void LostFocus();
  void ActiveControl();
  void SetZoom(int Zoom);
  void ShowDetail();
  void HideDetail();
  void HideDetailNow();
  void ResetShowDetail();
  // One step of the detail panel's animation (the timer's tick).
  void TimerProc();
  void UpdateGraphic();
  void RespectRatio();
  void SetDefaultColors();
  void SetNewSize();
  // A size that SetNewSize applies; 0 = none.
  void SetPendingSize(int AWidth, int AHeight) {
    FNewWidth = AWidth;
    FNewHeight = AHeight;
  }
  void DoUpdate();
  bool HavingDetailsData() const;
  // The caption line shows the description or the date.
  bool CaptionShown() const;

  // --------------------------------------------------------- files
  // Imports a picture file into the images folder as a new JPEG; an empty
  // name lets the user choose. True when a new file was written and shown.
  bool LoadPicture(const QString& AFileName, bool AUserGUID);
  // Full paths chosen in a multi-selection picture dialog; empty when cancelled.
  QStringList GetFilesSelection();
  void ReloadPicture();
  void FlipPicture() { FlipReverse(true, false); }
  void FlipReverse(bool pFlip, bool pReverse);
  void Rotate90() { Rotate(90); }
  void Rotate(int pAngle);
  // A clone owned by this control's parent, without parent; nullptr on failure.
  bool MakeCopy(TMovingImage*& obj);
  bool SetImgProp();
  void SetInformations(TPictPropData& pDlg);
  // The stored file: Path/ImagesDir/PictureName; "" when the name is not a bare file name.
  QString StoredFile() const;
  // The images folder, with its trailing "/".
  QString ImagesFolder() const;

  // The properties dialog; its unit installs the real one.
  static void SetPictPropertiesRunner(TPictPropertiesRunner ARunner);

  // --------------------------------------------------------- tool buttons
  void LoadToolInfos();
  void ShowToolButtons();
  void HideToolButtons();
  void DoToolClick(TButtonImage* Sender);
  void DoToolHint(TButtonImage* Sender, TGlyphImageType ActionType);

 protected:
  bool event(QEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void enterEvent(QEnterEvent* e) override;
  void leaveEvent(QEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 public:
  // The pointer entering and leaving the control.
  void OnMouseEnter();
  void OnMouseLeave();

 private:
  // The picture and its own size (the picture's when not given).
  void SetGlyph(const QImage& APicture, const QSize& AFullSize = QSize());
  // A picture held smaller than its own size is read again to cover AShown.
  void EnsureGlyphCovers(const QSize& AShown);
  void Self_OnResize();
  void SetDescription();
  void SetHint();
  void ShowDetailLabels();
  void MoveOutDetCtls();
  void ApplyEmptyPicture();
  void PaintBackground(TColor AColor);
  void SetWindowRegion(const QRect& ARect);
  bool Windowless() const;
  // Shows an error box, or raises it on a control that has no window.
  void ReportError(const QString& AText, int AKey);
  QString LoadFailureText(const QString& ATitle, const QString& AFile) const;
  QString DateText() const;
  void TransformStoredFile(const std::function<QImage(const QImage&)>& ATransform);

  void imgPicture_OnMouseDown(QMouseEvent* e);
  void lblDesc_OnMouseDown(QMouseEvent* e);
  void Controls_OnMouseMove(QObject* ASender, QMouseEvent* e);
  void imgPicture_OnMouseUp(QObject* ASender, QMouseEvent* e);
  void Controls_OnClick();
  void imgPicture_DblClick();
  void Handle_OnMouseUp(TMovingHandle AHandle, QMouseEvent* e);
  // Runs an event or command from the event loop; a failure is reported
  // instead of crossing the loop.
  void Guarded(const std::function<void()>& AWork);

  QPointer<QObject> FOwner;
  bool FShowDetDone = false;
  bool FreezePictSize = false;
  bool FCanUpdateGraphic = false;
  bool DetailShowing = false;
  bool DetailVisible = false;
  bool FDetailShowed = false;
  bool FCanBeMoved = true;
  bool FCanBeEdited = true;
  bool FAnimActivated = true;
  bool ControlsCreated = false;
  bool PictureLoaded = false;
  int HeightBase = 0;
  QString FPictureName;
  QString FPath;
  QString FImagesDir;
  int FNewWidth = 0;
  int FNewHeight = 0;
  QString FCurrentDir;
  QString FInitialDir;
  int FMaxHeight = 0;
  int FMaxWidth = 0;
  QStringList FFilesToImport;
  int FImportMaxResolution = 0;
  QSize FImportOriginalSize;
  QString FImportPictureFile;
  QImage FImportPicture;
  QSize FImportPictureSize;
  int FTagKey = 0;
  QString FSourceFile;
  int Xdn = 0;
  int Ydn = 0;
  bool FToolInfoLoaded = false;
  // Activated once: the tool buttons are made when they first show.
  bool FToolsWanted = false;
  QImage FGlyph;
  // The glyph already stretched for the next drawing (read with the
  // picture); dropped once used or when the glyph changes.
  QImage FShown;
  QSize FPictureSize;
  TEditState FEditState = esBrowse;
  bool FLockHideDetail = false;
  TColor FBorderColor = wincolor::clWhite;
  TColor FDescriptionColor = wincolor::clNavy;
  TColor FTitleCaptionColor = wincolor::clNavy;
  TColor FValueCaptionColor = wincolor::clRed;
  bool FPersoColor = false;
  TButtonImage* FToolRatio = nullptr;
  TButtonImage* FToolRealSize = nullptr;
  TButtonImage* FToolEditor = nullptr;
  TButtonImage* FToolZoomIn = nullptr;
  TButtonImage* FToolZoomOut = nullptr;
  TButtonImage* FToolProperty = nullptr;
  TButtonImage* FToolPrint = nullptr;
  TColor FActiveColor = 0xA00000;
  TColor FDetColor = 0xE6FFFF;
  int FAnimDetDelay = 20;
  int FShowDetDelay = 4000;
  int FHeightDetail = HEIGHT_DETAIL;
  int FPictureID = 0;
  QString FPictPath;
  QString FEmptyPictPath;
  QString FInfoComment, FInfoDesc, FInfoBy, FInfoPlace, FInfoFrame, FCaption;
  double FInfoDate = 0;
  bool FIsShowed = false;
  bool FShowHint = true;
  bool FDetailShow = false;
  bool FCanShowPropWindow = true;
  QMenu* FPopupMenu = nullptr;
  QString FDescHint;
  bool FActive = false;
  QPoint FDownCursor;
};

// The visible picture of the control: the bitmap UpdateGraphic paints,
// stretched over the box.
class TPictureBox : public QWidget {
  Q_OBJECT
 public:
  explicit TPictureBox(QWidget* parent) : QWidget(parent) {}
  QImage& Bitmap() { return FBitmap; }
  const QImage& Bitmap() const { return FBitmap; }

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  QImage FBitmap;
};

// Reads a picture file (JPEG through the program's codec, bitmaps through
// Qt) as a 24-bit picture; raises on a missing or unreadable file, a JPEG
// failure keeping the library's "#" number in its text.
QImage LoadPictureFile(const QString& AFileName);
// A picture file read for a control that shows it over AShown (any thread):
// a JPEG decoded no larger than it takes to cover AShown (IU_CoverSize), a
// bitmap whole; FullSize is the picture's own size. A file that cannot be
// read gives no picture and the reason in Error.
// With ABox (PictureBoxFor of the control), Shown is also the picture
// stretched over that box in 32 bits, as the control draws it, so that the
// window has no stretching left to do.
struct TPictureRead {
  QImage Picture;
  QSize FullSize;
  QString Error;
  QImage Shown;
};
// AStop: a read whose page was left ends early once it is set, with no
// picture (its result is not wanted).
TPictureRead ReadPictureFile(const QString& AFileName, const QSize& AShown, const QSize& ABox = QSize(),
                             const std::atomic<bool>* AStop = nullptr);
// The picture's box in a control of ASize with or without its caption line,
// the detail panel closed.
QSize PictureBoxFor(const QSize& ASize, bool ACaptionShown);
// True for a file of a kind the picture import takes (JPEG and BMP, by name).
bool IsPictureImportFile(const QString& AFileName);
// The file-dialog filter of those kinds.
QString PictureImportFilter();
