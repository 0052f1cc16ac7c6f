#pragma once
// The thumbnail list: pictures of the catalogue as thumbnail tiles in a
// scrolling grid, grouped under album and page headers when sorted by album
// or page, in a short or detailed view, with their tool buttons and pop-up
// menus; a click on a tile takes the main window to the picture. The base
// window lists every picture of the albums without a pass code; the album
// image list shows one album and the search window the pictures that match
// its criteria. The list is built in overridable steps so that each
// subclass changes only what differs.
//
// The rows are read through one statement of the window's own, so reading
// never moves the data module's cursors; the commands point the data
// module's linked tables at a tile's rows, let the main window do the work
// and put them back.
#include <QElapsedTimer>
#include <QHash>
#include <QMenu>
#include <atomic>
#include <memory>
#include <QList>
#include <QPointer>
#include <QToolButton>

#include "cpn/ButtonImage.h"
#include "lib/forms/SkinForm.h"
#include "lib/lan/PvCpn.h"
#include "wnd/pictures/ImageListRules.h"

class QMenu;
class QScrollArea;
class QTimer;
class TStatusProgress;
class TqivAction_PV;
class TqivComboBox_PV;
class TqivImage_PV;
class TqivLabel_PV;
class TqivPanel_PV;
class TMovingImage;
class TThumbnailBatch;
class TIBStatementThread;
class TThumbnailFill;

enum THeaderType { htAlbum = 0, htPage = 1 };

enum TTaskType {
  ttDeleteImage = 0,
  ttPageProperties = 1,
  ttPagePrint = 2,
  ttPageDelete = 3,
  ttPageMail = 4,
  ttAlbumProperties = 5,
  ttAlbumChangeOrder = 6,
  ttToolFullScreen = 7,
  ttToolSlideShow = 8,
  ttToolAlbumExportPvpk = 9,
  ttToolAlbumExportFolder = 10
};

// The small task button of a header.
class TPageBitBtn : public QToolButton {
  Q_OBJECT
 public:
  explicit TPageBitBtn(QWidget* parent = nullptr);
  int AlbumID() const { return FAlbumID; }
  void SetAlbumID(int v) { FAlbumID = v; }
  int PageID() const { return FPageID; }
  void SetPageID(int v) { FPageID = v; }
  bool CanBeEdited() const { return FCanBeEdited; }
  void SetCanBeEdited(bool v) { FCanBeEdited = v; }
  QLabel* PageNameCtl() const { return FPageNameCtl; }
  void SetPageNameCtl(QLabel* v) { FPageNameCtl = v; }
  std::function<void(TPageBitBtn*)> OnPress;

 protected:
  void mousePressEvent(QMouseEvent* e) override;

 private:
  int FAlbumID = 0, FPageID = 0;
  bool FCanBeEdited = true;
  QLabel* FPageNameCtl = nullptr;
};

// A header's name: red under the pointer; a click runs the header's task, a
// right-button press opens its menu.
class THeaderLabel : public QLabel {
  Q_OBJECT
 public:
  explicit THeaderLabel(QWidget* parent = nullptr);
  TPageBitBtn* PageBitBtn() const { return FPageBitBtn; }
  void SetPageBitBtn(TPageBitBtn* v) { FPageBitBtn = v; }
  void SetFontColor(const QColor& c);
  std::function<void(TPageBitBtn*)> OnTaskClick;
  std::function<void(THeaderLabel*, Qt::MouseButton)> OnMouseDown;

 protected:
  void enterEvent(QEnterEvent* e) override;
  void leaveEvent(QEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  TPageBitBtn* FPageBitBtn = nullptr;
  QColor FBackColor, FColor;
  bool FPressed = false;
};

class THeaderPanel : public QFrame {
  Q_OBJECT
 public:
  explicit THeaderPanel(QWidget* parent = nullptr) : QFrame(parent) {}
  int AlbumID = 0, PageID = 0;
  THeaderType HeaderType = htAlbum;
  TPageBitBtn* Button = nullptr;
  THeaderLabel* Label = nullptr;
  QFrame* Separator = nullptr;

 protected:
  void resizeEvent(QResizeEvent* e) override;
};

// The status bar of the list: progress, counts, hints.
class TListStatusBar : public QFrame {
  Q_OBJECT
 public:
  explicit TListStatusBar(QWidget* parent = nullptr);
  TStatusProgress* Progress = nullptr;  // panel 0
  QLabel* Counts = nullptr;             // panel 1
  QLabel* Hints = nullptr;              // panel 2
};

class TfImageList : public TfSkinForm {
  Q_OBJECT
 public:
  explicit TfImageList(QWidget* parent = nullptr);
  ~TfImageList() override;

  // ---- components
  QScrollArea* ImageList = nullptr;
  QWidget* Grid = nullptr;  // the scroll box's contents: tiles and headers
  TqivPanel_PV* panOptions = nullptr;
  TqivLabel_PV *lblViewMode = nullptr, *lblSort = nullptr;
  TqivComboBox_PV *cboViewMode = nullptr, *cboSort = nullptr;
  TListStatusBar* StatusBar = nullptr;
  QFrame* panParrot = nullptr;
  TqivImage_PV* imgProfessor = nullptr;
  TqivLabel_PV* lblParrot = nullptr;
  QTimer* timInit = nullptr;
  QMenu *popImage = nullptr, *popPage = nullptr, *popAlbum = nullptr, *popTools = nullptr;
  TqivAction_PV *actImage_Editor = nullptr, *actImage_Property = nullptr, *actImage_Print = nullptr,
                *actImage_ImageMail = nullptr, *actImage_ExportFile = nullptr, *actImage_DeleteImage = nullptr,
                *actPage_Properties = nullptr, *actPage_Print = nullptr, *actPage_Remove = nullptr,
                *actPage_MailPage = nullptr, *actAlbum_Properties = nullptr, *actAlbum_PageOrder = nullptr,
                *actTool_FullScreen = nullptr, *actTool_SlideShow = nullptr, *actTools = nullptr,
                *actAlbum_ExportAlbumPvpk = nullptr, *actAlbum_ExportAlbumFolder = nullptr;

  // ---- properties
  bool Canceled() const { return FCanceled; }
  // Set: a list being built stops, its statement at once.
  void SetCanceled(bool v);
  int ItemsByLines() const { return FItemsByLines; }
  const QList<TButtonImage*>& BtnList() const { return FBtnList; }
  const QList<THeaderPanel*>& PanList() const { return FPanList; }
  int ButtonWidth() const { return FButtonWidth; }
  int ButtonHeight() const { return FButtonHeight; }
  int ButtonSpace() const { return FButtonSpace; }
  bool Activated() const { return FActivated; }
  TPageBitBtn* ActivePageBtn() const { return FActivePageBtn; }
  void SetActivePageBtn(TPageBitBtn* v) { FActivePageBtn = v; }
  TButtonImage* ActiveImgBtn() const { return FActiveImgBtn; }
  void SetActiveImgBtn(TButtonImage* v) { FActiveImgBtn = v; }
  bool AutoUpdate() const { return FAutoUpdate; }
  void SetAutoUpdate(bool v) { FAutoUpdate = v; }
  bool IgnoreSecurity() const { return FIgnoreSecurity; }
  void SetIgnoreSecurity(bool v) { FIgnoreSecurity = v; }
  QString AdditionnalHint() const { return FAdditionnalHint; }
  void SetAdditionnalHint(const QString& v) { FAdditionnalHint = v; }
  int CurrentOrder() const { return FCurrentOrder; }
  bool UpdateMainFormPending() const { return FUpdateMainForm; }
  int FoundCount() const { return FFoundProgress; }
  int PositionProgress() const { return FPositionProgress; }
  // A building of the list is running.
  bool Building() const { return FBuilding; }
  // Thumbnails still being read into the tiles, or decoded or made away
  // from the GUI thread.
  bool Filling() const;

  // ---- list building and layout
  // Starts building the list and returns: the rows are read on a connection
  // and a thread of their own while the window answers, the tiles are made
  // once they are in, a step at each turn of the event loop, and DoListBuilt
  // tells the end.
  void StartList();
  // Compiles the list's statement, as StartList would run it now, on the
  // list's connection while the user is still choosing what to list.
  void PrepareListAhead();
  // The list's connection is closed once the window is hidden and no list
  // is being read.
  void LetConnectionGo();
  // The list's statement with its parameters bound, as StartList runs it.
  void PrepareListStatement(class TIBSQL& AQuery) const;
  // Sorts and lays the tiles out.
  void InitPosition();
  void InitSort();
  void UpdateProgress(int APosition);
  void SetFoundStats();
  void ScrollDown(int ASteps = 1);
  void ScrollUp(int ASteps = 1);
  void ClearCustom();
  void HideCustom();
  void FinishView();
  void RefreshXPLook();
  TViewMode GetViewMode() const;
  virtual void cboViewModeClick();
  void cboSortClick();
  THeaderPanel* GetHeaderPanel(int AAlbumID, int APageID, THeaderType AType) const;

  // ---- commands (ImageListCommands.cpp)
  void BtnOnClick(TButtonImage* Sender);
  void Image_ToolInfo(TButtonImage* Sender, QImage& Bitmap, TGlyphImageType GlyphType, QString& Hint);
  void Image_ToolImage(TButtonImage* Sender, TGlyphImageType ActionType);
  void Image_ToolHint(TButtonImage* Sender, TGlyphImageType ActionType);
  void EditImageProperties(TButtonImage* Sender);
  void DoImageEdit();
  void DoImageMail();
  void DoImageTask(TTaskType ATask);
  void DoDeleteFile();
  void DoPageTask(TTaskType ATaskType);
  void DoAlbumTask(TTaskType ATaskType);
  void UpdateMainForm();
  bool SetActiveImage(const QString& AImageFile);
  void actImage_ExportFileExecute();
  void popImagePopup();
  void popPagePopup();
  void popAlbumPopup();
  // Whether the album image list shows the page removal and page order.
  virtual bool IsAlbumImageList() const { return false; }

 protected:
  // ---- overridable steps
  virtual void DisableControls();
  virtual void EnableControls();
  // The current row (FRow) is to be listed.
  virtual bool IsCriteriaImage();
  virtual void DoPrepareDisplay();
  virtual void DoEndSearch();
  virtual void DoLoadingProgress(int AProgress, int AMaximumProgress, int AFoundCount);
  virtual void DoInitProgress(int AProgress, int AMaximumProgress);
  // A building of the list has ended: laid out, stopped (FCanceled), failed
  // or closed.
  virtual void DoListBuilt() {}
  // The one album to list, or -1 for the whole catalogue.
  virtual int ListedAlbum() const { return -1; }
  // A condition that narrows the rows read before IsCriteriaImage decides,
  // in the program's own text with named parameters; empty for none.
  virtual QString CriteriaFilter() const { return QString(); }
  // Gives the filter's parameters their values.
  virtual void BindCriteria(class TIBSQL&) const {}

  virtual void FormActivate();
  void FormDeactivate();
  virtual void FormShow();
  virtual void FormClose();
  void FormCreate() override;
  void DoEscapePress() override;

  bool event(QEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

  // The picture row being examined by the list building.
  struct TRow {
    int AlbumKey = 0, PageKey = 0, PictKey = 0, TagKey = 0, Width = 0, Height = 0;
    int PageOrder = 0;
    bool HasPageOrder = false;
    QString AlbumName, AlbumDesc, Theme, Password;
    bool ReadOnly = false;
    QString PageName, PageDesc;
    QString PictPath, Desc, By, Place, Comment, Frame;
    double Date = 0;
    bool ShowDate = false;
  };
  TRow FRow;
  // The current row of the list's statement.
  static TRow ReadRow(const class TIBSQL& q);

  // Tiles are being put in their places.
  bool LayingOut() const { return FLaying; }
  // Runs an event-loop handler: a failure is reported, never thrown on.
  void Guarded(const std::function<void()>& AWork);
  // A building whose end can no longer come (the window goes, the event
  // loop has ended for a quit) ends here: the statement is dropped and the
  // window's state, cursor included, is as after a stop. Called by each
  // window's destructor, so that its own DoListBuilt runs.
  void AbandonBuilding();

  bool FCanceled = false;
  int FItemsByLines = 6;
  int FBase_Top = 3;
  int FButtonWidth = 100, FButtonHeight = 100, FButtonSpace = 2;
  int FLeftMarging = 0, FTopMarging = 0;
  bool FClosing = false;
  // Commands running: the list is not rebuilt under them.
  int FBusy = 0;
  int FCurrentOrder = -1;

 private:
  void CreateComponents();
  void CreateActions();
  // The rows are in (or the statement failed, AError): the tiles are made
  // and laid out, unless the building was stopped or the window closed.
  void RowsRead(const QString& AError);
  // Makes the tiles of the rows read, for a few hundredths of a second, then
  // leaves the rest to the next turn of the event loop; at the last row the
  // layout and the building end.
  void MakeTilesStep();
  // The end of every building: controls, counts, cursor.
  void EndBuilding();
  TButtonImage* NewTile();
  THeaderPanel* CreateAlbumPanel(int AAlbumID, bool ACanBeEdited, const QString& AName);
  THeaderPanel* CreatePagePanel(int AAlbumID, int APageID, bool ACanBeEdited, const QString& AName);
  void PopHeaderMenu(QMenu* AMenu, TPageBitBtn* AButton);
  void ClearTiles();
  // The list going: its tiles and headers leave the window at once and are
  // deleted at later turns of the event loop.
  void RetireTiles();
  void RemoveTile(TButtonImage* ATile);
  // Puts the tiles from AFrom on in their places, with the headers they
  // bring; the tiles before keep theirs, as a tile's place depends only on
  // the tiles before it.
  void PlaceTiles(int AFrom, bool AShowProgress);
  // The end of a layout: controls, counts and the tip.
  void EndLayout();
  // The width the tiles are laid out in: the scroll box's, its scroll bar
  // included, so that the bar's coming does not move the tiles.
  int LayoutWidth() const;
  void FillStep();
  // The next tiles to fill, at most AMax: a batch the cache reads at once.
  QList<TButtonImage*> NextFillBatch(int AMax);
  // How many more thumbnails the list may have under way: handed to the
  // thread pool, or back and waiting for their tiles.
  int FillRoom() const;
  // How long a filling step works.
  int FillSliceMs() const;
  // Starts the filling steps over the tiles not yet filled.
  void ResumeFilling();
  // A list closed, hidden or freed stops its thumbnail work: the tasks still
  // queued end without decoding, the results on their way are dropped, and
  // the tiles they were for are filled again if the list shows again.
  void StopFilling();
  // Hands the thumbnails of ATiles to the fill: read from the cache, or
  // made from the pictures of those without one. AShown: the tiles are on
  // screen, made at the window's priority; otherwise they are ahead, made
  // lowered.
  void FillTiles(const QList<TButtonImage*>& ATiles, bool AShown);
  // The tiles placed that the scroll box shows, in list order.
  QList<TButtonImage*> ShownTiles() const;
  // The user waits for the tiles on screen: those not yet handed out are
  // handed out now, and those handed out ahead are hurried.
  void FillShown();
  // The tiles on screen may have changed (scrolled, laid out again): the
  // next filling step looks at them.
  void FillShownSoon();
  // Puts the thumbnails back from the fill in their tiles, for what is left
  // of the filling step's slice; the made ones go to the cache's writer.
  void ApplyFillResults(QElapsedTimer& ASlice);
  void RestoreHintDelays();
  // Locates album, page and (when given) picture in the data module's
  // linked tables.
  bool LocateInMain(int AAlbumKey, int APageKey, int APictKey);

  QList<TButtonImage*> FBtnList;
  QList<THeaderPanel*> FPanList;
  int FBackHintPause = 0, FBackHintHide = 0;
  int FPositionProgress = 0, FMaximumProgress = 0, FFoundProgress = 0;
  bool FAutoUpdate = true;
  bool FIgnoreSecurity = false;
  QString FAdditionnalHint;
  bool FActivated = false;
  QPointer<TButtonImage> FActiveImgBtn;
  QPointer<TPageBitBtn> FActivePageBtn;
  bool FUpdateMainForm = false;
  bool FBuilding = false;
  // The list's statement, and the rows it has handed over so far.
  std::unique_ptr<TIBStatementThread> FRowRun;
  QList<TRow> FRows;
  // Cancels the statement once a stop, a close or a quit is seen.
  QTimer* FRowWatch = nullptr;
  // Tiles already in their places, and the width they were placed in.
  int FPlaced = 0, FPlacedWidth = -1;
  // The rows read whose tiles are being made, and the next one.
  QList<TRow> FMakeRows;
  int FMakeAt = 0;
  bool FMakeProgressive = false;
  QTimer* FMakeTimer = nullptr;
  // Tiles being put in their places.
  bool FLaying = false;
  int FFillIndex = -1;
  // The tiles whose thumbnails were handed out and not yet put in, by
  // picture key.
  QHash<int, QPointer<TButtonImage>> FFillOut;
  QTimer* FFillTimer = nullptr;
  // The thumbnail work of the tiles, made at the first tile to fill.
  std::unique_ptr<TThumbnailFill> FFill;
  bool FHintDelaysSaved = false;
};

// The pictures of one album.
class TfAlbumImageList : public TfImageList {
  Q_OBJECT
 public:
  explicit TfAlbumImageList(QWidget* parent = nullptr);
  ~TfAlbumImageList() override;
  int AlbumKey() const { return FAlbumKey; }
  // Another album while the window is in use stops a list being built and
  // builds the new album's.
  void SetAlbumKey(int Value);
  QTimer* timCreateList = nullptr;
  TqivImage_PV* imgBck2 = nullptr;
  void cboViewModeClick() override;
  bool IsAlbumImageList() const override { return true; }

 protected:
  void DisableControls() override;
  void EnableControls() override;
  int ListedAlbum() const override { return FAlbumKey; }
  void FormActivate() override;
  void FormShow() override;
  void FormClose() override;
  void DoEscapePress() override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  int FAlbumKey = -1;
};

// Section of the album image list's remembered options.
extern const QString PV_IMAGELIST_SECTION;
