#pragma once
// The album workspace: the program's main window. It shows the current page
// of the current album as a surface of picture controls under a cool bar of
// tool bars and the album/page/category headers, with a status bar below, a
// main menu and pop-up menus, and a wizard panel that guides an empty
// workspace. Every command is an action of the action table (MainActions.h);
// after any change of album, page, selection or lock state the window
// re-applies the enabling rules (UpdateMenuStates).
//
// A command gets its body by a method "void actXxxExecute();" of this class
// named in the command's row of the action table (MainActions.cpp); every
// command that is not a menu heading has one.
//
// No command runs inside another; hand-overs wait for a command or window to
// end. What keeps it:
// - Every command holds a TCommandScope while it runs: RunAction for the
//   commands of the action table, and the commands that come another way (a
//   page or an album chosen from the lists of the Page and Album menus or
//   from the explorer's tree) hold their own. CommandsRunning() counts them,
//   a command run inside another's modal window included.
// - A command waits without turning the event loop, or turns it only inside
//   a modal window or with the menus off (DisableMenus, LockButtons). Where a
//   wait must turn it (the desktop's secret store), the user's input is
//   excluded and the count keeps the hand-overs out. Never a bare
//   processEvents().
// - A later start's command line (a hand-over: HandOver.h, MainStartup.cpp)
//   is carried out by the timer timParams only while no command runs, no
//   modal window or pop-up menu is open, the menus and buttons are on and no
//   quit has begun (Quitting()). Until it has run it stays in "cmdparam.ini"
//   (ParamsQueue.h): a quit leaves it there for the next start.
// - A page is made a few controls at each turn of the event loop by its
//   steps (TPageSteps, PageSteps.h): a step never runs inside another, any
//   input finishes the page before it is acted on, and a message about one
//   of its rows is told only while that page is shown.
#include <QImage>
#include <QList>
#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>

#include "cpn/MovingImageGeometry.h"
#include "dm/DataMod.h"
#include "lib/forms/WriteFailure.h"
#include "wnd/MainActions.h"

class QLabel;
class QMenu;
class QMenuBar;
class QTimer;
class QToolButton;
class TCoolBar;
struct TCanvasBuild;
class TqivAction_PV;
class TqivButton_PV;
class TqivImage_PV;
class TqivLabel_PV;
class TqivPanel_PV;
class TqivShape_PV;
class TqivStatusBar_PV;
class TqivToolBar_PV;
class TMovingImage;
class TPageSteps;
class TWorkGroup;
struct TPictureRead;
class TDefaultData;
class TfExplorer;
class TfBrowser;
class TqivTwain;
struct TAlbumCheckRequest;

// The picture clipboard of the surface.
struct TCopyPict {
  QString FileName;  // file of the held picture in the images folder
  int PageKey = -1;  // page and key of the copied or cut picture
  int PictKey = -1;
  int Mode = 0;                         // 0 empty, 1 copied, 2 cut
  TMovingImage* MovingImage = nullptr;  // hidden copy of the control, owned until pasted
  // A picture is held and its file is still in the images folder.
  bool HoldsExistingPicture() const;
};

// Status panel 0: the progress indicator of long work.
class TStatusProgress : public QWidget {
  Q_OBJECT
 public:
  explicit TStatusProgress(QWidget* parent = nullptr);
  int Position() const { return FPosition; }
  void SetPosition(int APosition);
  // The navy bar for a position in a panel of that size; empty below 0.
  static QRect BarRect(int APanelWidth, int ABarHeight, int APosition);

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  int FPosition = 0;
};

class TfMain : public QMainWindow, public IExplorerHeaders {
  Q_OBJECT
 public:
  explicit TfMain(QWidget* parent = nullptr);
  ~TfMain() override;

  // ---- components
  QWidget* ClientArea = nullptr;  // the form's client area: parent of the surface and the picture controls
  TCoolBar* CoolBar = nullptr;
  TqivImage_PV* imgCaption = nullptr;
  TqivPanel_PV* panHeaders = nullptr;
  TqivLabel_PV *lblAlbumCaption = nullptr, *lblHeadAlbumName = nullptr;
  TqivLabel_PV *lblPageCaption = nullptr, *lblHeadPageName = nullptr;
  TqivLabel_PV *lblThemeCaption = nullptr, *lblHeadThemeName = nullptr;
  TqivToolBar_PV *tooAlbum = nullptr, *tooPage = nullptr, *tooPicture = nullptr, *tooTools = nullptr;
  // At the right end of the tool bars when the window is too narrow for all
  // their buttons: a menu of the commands whose buttons do not fit.
  QToolButton* btnToolsMore = nullptr;
  TqivImage_PV* imgBackground = nullptr;
  TqivStatusBar_PV* StatusBar = nullptr;
  TStatusProgress* StatusProgress = nullptr;  // panel 0
  QLabel* StatusInfo = nullptr;               // panel 1
  TqivImage_PV* imgWelcome = nullptr;
  TqivShape_PV* shpWizBck = nullptr;
  TqivShape_PV* shpWizPan = nullptr;
  TqivLabel_PV* lblWizTxt = nullptr;
  TqivButton_PV* btnWiz = nullptr;
  QMenuBar* mnuMainMenu = nullptr;
  QMenu* PopMenuPage = nullptr;
  QMenu* PopMenuImage = nullptr;
  QMenu* popDynLPage = nullptr;
  QMenu* popDynLAlb = nullptr;
  // Glyphs of the picture controls' tool buttons: ratio, real size, zoom in,
  // zoom out, editor, properties, print, mail, each followed by its hot twin.
  QList<QImage> imgImageTools;
  QTimer* timParams = nullptr;

  // ---- actions (one member a command)
  TqivAction_PV *actAlbum = nullptr, *actAlbum_New = nullptr, *actAlbum_Remove = nullptr, *actAlbum_ViewList = nullptr,
                *actAlbum_Properties = nullptr, *actAlbum_PageOrder = nullptr, *actAlbum_ImageList = nullptr,
                *actAlbum_ExportPvpk = nullptr, *actAlbum_ExportFolder = nullptr;
  TqivAction_PV *actFile = nullptr, *actFile_Exit = nullptr, *actFile_Settings = nullptr, *actMaintenance = nullptr;
  TqivAction_PV *actHelp = nullptr, *actHelp_About = nullptr, *actHelp_File = nullptr, *actHelp_Faq = nullptr,
                *actHelp_WebSite = nullptr, *actHelp_ReportProblem = nullptr;
  TqivAction_PV *actImage = nullptr, *actImage_NewImages = nullptr, *actImage_New = nullptr,
                *actImage_AddFolder = nullptr, *actImage_Twain = nullptr, *actImage_Remove = nullptr,
                *actImage_Cut = nullptr, *actImage_Copy = nullptr, *actImage_Paste = nullptr, *actImage_Print = nullptr,
                *actImage_ModImg = nullptr, *actImage_Properties = nullptr, *actImage_RealSize = nullptr,
                *actImage_RespectRatio = nullptr, *actImage_ChangeImage = nullptr, *actImage_ExportImage = nullptr,
                *actImage_MailImage = nullptr, *actImage_ConvertBack = nullptr, *actImage_IncZoom = nullptr,
                *actImage_DecZoom = nullptr;
  TqivAction_PV *actImage_Inc10 = nullptr, *actImage_Inc25 = nullptr, *actImage_Inc40 = nullptr,
                *actImage_Inc50 = nullptr, *actImage_Inc60 = nullptr, *actImage_Inc75 = nullptr,
                *actImage_Inc90 = nullptr, *actImage_Dec10 = nullptr, *actImage_Dec25 = nullptr,
                *actImage_Dec40 = nullptr, *actImage_Dec50 = nullptr, *actImage_Dec60 = nullptr,
                *actImage_Dec75 = nullptr, *actImage_Dec90 = nullptr;
  TqivAction_PV *actPage = nullptr, *actPage_New = nullptr, *actPage_Append = nullptr, *actPage_Insert = nullptr,
                *actPage_Remove = nullptr, *actPage_Previous = nullptr, *actPage_Next = nullptr,
                *actPage_Print = nullptr, *actPage_ViewList = nullptr, *actPage_Properties = nullptr,
                *actPage_MoveTo = nullptr, *actPage_MailPage = nullptr, *actPage_ReorganizeImages = nullptr,
                *actPage_ConvertImage = nullptr, *actPage_Back = nullptr;
  TqivAction_PV *actPage_SetBack = nullptr, *actPage_RemoveBack = nullptr, *actPage_StretchBack = nullptr,
                *actPage_MosaicBack = nullptr, *actPage_SimpleBack = nullptr, *actPage_ExportBack = nullptr,
                *actPage_ModBack = nullptr;
  TqivAction_PV *actTools = nullptr, *actTool_Browser = nullptr, *actTool_FullScreen = nullptr,
                *actTool_SlideShow = nullptr, *actTool_ExportWebSite = nullptr, *actTool_ExportAlbum = nullptr,
                *actTool_ImportAlbum = nullptr, *actTool_ExportImages = nullptr, *actTool_Backup = nullptr;
  TqivAction_PV *actView = nullptr, *actView_MaximizeWindow = nullptr, *actView_RestoreWindow = nullptr,
                *actView_VisibleToolBar = nullptr, *actView_VisibleExplorer = nullptr;

  // The action of a command.
  TqivAction_PV* Action(TMainAction AId) const { return FActions[size_t(AId)]; }
  // Runs a command as its menu item would: the pre-check, then its body.
  // Exceptions stop here.
  void RunAction(TMainAction AId);
  // Counts a command under way for as long as it lives.
  class TCommandScope {
   public:
    explicit TCommandScope(TfMain& AMain) : FMain(AMain) { ++FMain.FCommandsRunning; }
    ~TCommandScope() { --FMain.FCommandsRunning; }
    TCommandScope(const TCommandScope&) = delete;
    TCommandScope& operator=(const TCommandScope&) = delete;

   private:
    TfMain& FMain;
  };
  // Commands under way (one inside another's modal window counts too).
  int CommandsRunning() const { return FCommandsRunning; }
  // The user said yes to the quit question, or the session is ending: no
  // hand-over starts any more.
  bool Quitting() const;

  // ---- state (see the field list of the workspace)
  int FDefaultWidth = 0, FDefaultHeight = 0;
  bool FWindowActivated = false;
  bool FControlDisabled = false;
  int FImportTwainCount = 0;
  bool FTwainBusy = false;
  // A scanned picture of this scan command was refused and the user told.
  bool FTwainRefused = false;
  bool FPasswordValide = true;
  int FWizMod = 0;
  int FCurAlbKey = -1, FCurPageKey = -1;
  bool FAllowSaveCanvas = false;
  bool FLockView = false;
  bool FLockedButton = false;
  QString FLastImagePath, FLastBackPath;
  bool FAlbLstLck = false;
  bool FScrollingPage = false;
  bool FirstShowEvent = true;
  TCopyPict FCopyImage;
  int FImportIndex = 1;
  TfBrowser* FBrowser = nullptr;
  TfExplorer* FExplorer = nullptr;
  int FAlbumKeyBeforeInsert = -1, FPageKeyBeforeInsert = -1;
  bool FEnabledMenus = true;
  int FLastBgColor = -1;
  QString FLastPictPath, FLastPictPos;
  QList<TMovingImage*> ImgList;
  TMovingImage* ActiveImage = nullptr;
  bool FLoadingCanvas = false;  // controls are being built from rows
  // The shown page's pictures still being read beside the window: each
  // control draws its place until its picture arrives.
  QList<TMovingImage*> FAwaitingPicture;
  int FPageReadCount = 0;
  std::unique_ptr<TWorkGroup> FPageReads;
  bool PicturesArriving() const { return !FAwaitingPicture.isEmpty() || BuildingCanvas(); }
  bool AwaitsPicture(const TMovingImage* AControl) const;
  // The picture's own size, from its file's header while it is still read.
  QSize PictureSizeOf(const TMovingImage* AControl) const;
  int REAL_TOP = 0, REAL_LEFT = 0, REAL_BOTTOM = 987;

  TfExplorer* Explorer() const { return FExplorer; }
  QString LastBackPath() const { return FLastBackPath; }
  bool LockedButton() const { return FLockedButton; }
  bool EnabledMenus() const { return FEnabledMenus; }
  int AlbumKeyBeforeInsert() const { return FAlbumKeyBeforeInsert; }
  int PageKeyBeforeInsert() const { return FPageKeyBeforeInsert; }

  // ---- frame operations
  void UpdateHeaders();
  void UpdStatusBar();
  // Progress in status panel 0: 0 collapses the panel, -1 shows it empty,
  // 0..100 the bar.
  void UpdateProgress(int APosition);
  void LockButtons(bool AState);
  void DisableMenus();
  void EnableMenus();
  void ShowWizard(bool ShowFirst);
  void WizardsManager();
  void SetToolBarVisible(bool AVisible);
  void SetPageAreas();
  int GetImageRealTop() const;
  void RefreshXPLook();
  void ShowTipsReadOnly();
  // The application's hint hook: a non-blank hint in status panel 1, a blank
  // one gives the panel back to the page.
  void DisplayHint(const QString& AHint);
  // Gathers the workspace's state, applies the enabling rules to the
  // actions, then runs the wizard manager and the headers.
  void UpdateMenuStates();
  // The state the rules read (moves the page cursor for the first/last tests
  // and puts it back).
  TMenuInputs MenuInputs();
  // Text of status panel 1.
  QString StatusText() const;

  // ---- life cycle
  void FormCreate();
  void FormShow();
  // True when the window may close.
  bool FormCloseQuery();
  void FormDestroy();
  // The pre-check of every command: false when the command must not run.
  bool ActionListExecute(TMainAction AId);

  // ---- command bodies of the frame
  void actFile_ExitExecute();
  // What closing does after a yes to the quit question, without asking: the
  // end of the session (SIGTERM), Ctrl+C (SIGINT) and the terminal closed
  // (SIGHUP) come here.
  void QuitWithoutQuestion();
  void actView_MaximizeWindowExecute();
  void actView_RestoreWindowExecute();
  void actView_VisibleToolBarExecute();
  void actView_VisibleExplorerExecute();
  void btnWizClick();
  // ---- settings and about (MainSettings.cpp)
  void actFile_SettingsExecute();
  void actHelp_AboutExecute();
  // Makes the application services ask for missing mail settings through
  // the settings dialog (false: stop asking).
  void InstallSettingsHooks(bool AInstall);
  // ---- mail (MainMail.cpp)
  void SendPageMail();
  void SendImageMail(int APictureKey, const QImage& ABitmap);
  // The picture the picture mail sends: its key and its displayed bitmap;
  // false when there is none.
  bool ActiveMailPicture(int& APictureKey, QImage& ABitmap);
  void actPage_MailPageExecute();
  void actImage_MailImageExecute();

  // ---- page surface (MainCanvas.cpp): one picture control a PICTURE row,
  //      each control tied to its row by the picture's key
  // Rebuilds the surface from the current page's rows: the controls, their
  // places and captions, each picture as its read ends beside the window. A
  // new load drops what is left of the one before. AInSteps makes the
  // controls a few at each turn of the event loop, for a caller that
  // returns to it at once (a page turned to): the window keeps answering,
  // and any input finishes the page before it is acted on.
  void LoadCanvas(bool AInSteps = false);
  // Makes at once the controls of a page still being built in steps.
  void FinishCanvas();
  bool BuildingCanvas() const;
  // A picture of the shown page read: its control shows it.
  void PictureArrived(TMovingImage* AControl, const TPictureRead& ARead);
  // Writes the surface back to the shown page's rows and commits; nothing
  // for a read-only album, before a complete load, or when the shown album
  // or page cannot be found again.
  void SaveCanvas();
  void ClearCanvas();
  // Puts the album and page cursors back on the shown album and page.
  bool LastLoadCanvasPosition();
  // Hides the tool buttons and closes the detail panels: at once (a panel
  // still sliding out too) with pEnabledDelay or pWithoutDelay, by their
  // animation otherwise.
  void LostAllFocus(bool pEnabledDelay, bool pWithoutDelay);
  void DisableAnimations();
  void HideDetailPanels();
  void UpdateReadOnly();
  void DisabledAlbumComponents();
  void EnabledAlbumComponents();
  void ResetEditEdition();
  void CopyPicture();
  void CutPicture();
  void PastePicture();
  // A picture control of the surface with the window's callbacks, owned by
  // the window, placed on the client area, hidden.
  TMovingImage* NewPictureControl();
  // The callbacks of the surface's controls.
  void Image_OnMouseUp(TMovingImage* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
  void Image_OnMouseDown(TMovingImage* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
  void Image_Update(TMovingImage* Sender);
  void Image_OnAfterMouseMove(TMovingImage* Sender);
  void Image_GetControl(TMovingImage* Sender);
  void Image_LostFocus(TMovingImage* Sender);
  void Image_ToolInfo(TMovingImage* Sender, QImage& Bitmap, TGlyphImageType GlyphType, QString& Hint);
  void Image_ToolHint(TMovingImage* Sender, TGlyphImageType ActionType);
  void Image_ToolImage(TMovingImage* Sender, TGlyphImageType ActionType);
  void Image_ChangeImage(TMovingImage* Sender, const QString& OldFileName, bool& CanDelete);
  // The zoom percentage of a zoom command (0 for any other command).
  static int ZoomPercent(TMainAction AId);
  void ZoomActiveImage(int APercent);
  void actImage_CutExecute();
  void actImage_CopyExecute();
  void actImage_PasteExecute();
  void actImage_RemoveExecute();
  void actImage_RealSizeExecute();
  void actImage_RespectRatioExecute();
  void actImage_PropertiesExecute();
  void actImage_ModImgExecute();
  void actImage_Inc10Execute();
  void actImage_Inc25Execute();
  void actImage_Inc40Execute();
  void actImage_Inc50Execute();
  void actImage_Inc60Execute();
  void actImage_Inc75Execute();
  void actImage_Inc90Execute();
  void actImage_Dec10Execute();
  void actImage_Dec25Execute();
  void actImage_Dec40Execute();
  void actImage_Dec50Execute();
  void actImage_Dec60Execute();
  void actImage_Dec75Execute();
  void actImage_Dec90Execute();

  // ---- page backgrounds (MainBackground.cpp)
  // Draws the current page's background; AShowFirst only clears the surface
  // and the cache. False when a background picture could not be shown.
  bool DrawBackground(bool AShowFirst);
  void DeleteBackground();
  void actPage_SetBackExecute();
  void actPage_RemoveBackExecute();
  void actPage_StretchBackExecute();
  void actPage_MosaicBackExecute();
  void actPage_SimpleBackExecute();
  void actPage_ModBackExecute();
  void actImage_ConvertBackExecute();
  void actPage_ConvertImageExecute();

  // ---- picture editor (MainEditor.cpp)
  // The picture editor on a file of the images folder; true when it saved
  // the picture, ARespectRatio telling that its proportions changed. A key
  // of -1 names a page background (no picture thumbnail to refresh).
  bool OpenPictureEditor(const QString& AFileName, int APictKey, bool* ARespectRatio);

  // AInSteps: the explorer's tree is filled at the next turns of the event
  // loop (TfExplorer's ABuildLater).
  void CreateExplorer(bool AInSteps = false);
  void ReleaseExplorer();
  // PICT_KEY of the active picture control; -1 when none is active.
  int ActivePictKey() const;
  // Moves the current page into album AAlbumKey at the 1-based place
  // APageIndex (-1: last; an album key of -1 asks for the album).
  void MovePageTo(int AAlbumKey, int APageIndex);
  void UpdateAlbumHeaders() override;
  void UpdatePageHeaders() override;
  void RemovePageHeader() override;
  void RemoveAlbumHeader() override;

  // ---- picture import (MainImport.cpp)
  // Creates and loads one picture control in cascade slot AImportIndex. With
  // AUserGUID it goes on the page, becomes the active picture and the page is
  // saved; without it the caller reads and frees it. nullptr when the file
  // could not be loaded. ADefaultData (may be null) chooses the captions.
  TMovingImage* AddImage(const QString& AFileName, int AImportIndex, bool AUserGUID, TDefaultData* ADefaultData);
  // AddImage in the next slot of FImportIndex (1 to 10, then 1 again).
  void IntegratesImage(const QString& AFileName, TDefaultData* ADefaultData);
  // The files in cascade; asks once before the tenth whether to go on ("no"
  // clears the list).
  void IntegratesInCascade(QStringList& AFileList, TDefaultData* ADefaultData);
  // The assistant for several files, then cascade or templates.
  void IntegratesList(QStringList& AFileList);
  void UserAddImage();
  void actImage_NewExecute();
  void actImage_AddFolderExecute();
  void actImage_ChangeImageExecute();
  void actImage_TwainExecute();
  // Top-left corner of cascade slot AImportIndex (slot 1 below 1).
  QPoint CascadePosition(int AImportIndex) const;
  // The explanation (dictionary key, 0 for the error text itself) and the
  // message key of a decoding error, from the "#" codes in its text.
  static void ClassifyImportError(const QString& AError, int& ATextKey, int& AMsgKey);
  void DoImportError(TMovingImage* Sender, const QString& AError, const QString& AFileName);
  // Reduces a picture above SETTING.MAX_RESOLUTION by steps of 0.8 (tip 15).
  void DoImportImage(TMovingImage* Sender, QImage& AImage);
  // SETTING.MAX_RESOLUTION, 1024 when unset.
  int ImportMaxResolution() const;
  void ApplyDefaultData(TMovingImage* AControl, const QString& AFileName, const TDefaultData& AData);
  // Why no picture can be added to the current page now: the message box
  // key, its text in AText; 0 when one can.
  int AddImageRefusal(QString& AText) const;
  // The scanner component, made on first use.
  TqivTwain* Twain();
  void DoTwainImageAcquired(TqivTwain* Sender, int AIndex, const QImage& AImage);
  void DoAcquireCancel(TqivTwain* Sender, int AIndex);
  // A free file name in the work folder for a scanned picture.
  QString TwainFileName();
  TqivTwain* FTwain = nullptr;
  // The next picture of a list, decoded ahead for AddImage.
  QString FAheadFile;
  QImage FAheadPicture;
  QSize FAheadOriginal;
  // The picture import under way: a file the images folder refuses is told
  // once, and the files after it are left (a full disc refuses them all).
  TWriteFailureReport FImportWrites;

  // ---- deferred start-up, command line and second instance (MainStartup.cpp)
  // The work that waits until the window is on screen: the explorer, the
  // tutorial once, the start-counter tips and the command line.
  void timParamsTimer();
  // The three start counters: each shows its tip every so many starts.
  void ShowTipsByCounter();
  // Carries out the parameter list ("/ADD=ALBUM file", "/ADD=IMAGE file");
  // true when it was a package import. pIsTest leaves the package unread.
  bool CmdLineProc(bool pIsTest);
  // True while the command line must wait: the window is not on screen.
  bool IsLockCommand() const;
  void FormActivate();
  // A later start handed over: to the front, and its parameters carried out
  // by the timer. True when the message was the hand-over.
  bool AppMessage(quint32 AMessage);

  // ---- full-screen viewer (MainViewer.cpp)
  // The current album's pictures full screen, from the first; a warning
  // when it has none.
  void ShowFullScreen(bool ASlideShow);
  void actTool_FullScreenExecute();
  void actTool_SlideShowExecute();
  void actTool_ExportWebSiteExecute();
  // ---- picture tags (MainTags.cpp): the TAG rows of one picture
  // The file's EXIF and IPTC values under a new tag key (0 when the file
  // does not exist); commits.
  int LoadImageTags(const QString& AFileName, bool ACommit = true);
  void DeleteImageTags(const QString& AType, int AKey);
  // Every row of the key; nothing for key 0.
  void FlushTagsByKey(int AKey);
  // A copy of the key's rows under a new key (0 when it has none); commits.
  int DupplicateImageTags(int AKey);
  // Shows the picture's tags (owner ASender, or this window); false when
  // the key has none.
  bool ShowTags(int ATagKey, QWidget* ASender);

  // ---- album packages and picture exports (MainPackages.cpp)
  // The albums the user ticks in the album check list (empty when cancelled).
  QList<int> GetAlbumsList(QWidget* AOwner, const QString& AFormCaption, const QString& AFormTitle,
                           const QString& AButtonCaption);
  // Writes the albums into one package; an empty AFileName asks for it.
  // False when cancelled, a key is missing or the package was not written.
  bool ExportAlbums(const QList<int>& pAlbKey, bool AShowProgress, const QString& AFileName);
  void ExportAlbum();
  // Reads a package (an empty pFile asks for it); false after a failure, or
  // when an album was passed over before any was imported.
  bool ImportAlbum(const QString& pFile, bool pSaveInitCanvas, bool AShowProgress, bool AAutoCheck,
                   bool AAutoLoadCanvas);
  void ExportAlbumFolder(const QList<int>& pAlbKey);
  void ExportImage(QWidget* AForm, const QString& APictureName, const QString& APicturePath);
  void ExportBackground();
  void actAlbum_ExportPvpkExecute();
  void actAlbum_ExportFolderExecute();
  void actTool_ExportAlbumExecute();
  void actTool_ImportAlbumExecute();
  void actTool_ExportImagesExecute();
  void actImage_ExportImageExecute();
  void actPage_ExportBackExecute();
  // ---- album and page dialogs and pickers (MainAlbumDialogs.cpp)
  // The start-up chooser: the key of the album to open, or -1 to create one.
  int AlbumListOpen();
  // The current album's property window (after its pass code when it has
  // one); true when saved. A new album's row must be inserting.
  bool ShowAlbumProp(bool IsNew, bool ACalledFromMain);
  // The current page's property window; pShowCancel false: the page must be
  // saved. True when saved.
  bool ShowPageProp(QObject* AOwner, bool IsNew, bool pShowCancel, bool ACalledFromMain);
  // How the current album may be opened: 2 full access, 1 read only,
  // 0 cancelled, 3 wrong pass code, 4 pass-code entry cancelled.
  int GetOpeningMode();
  // Asks for the current album's pass code (when it has one) and opens it,
  // locked when the code was not given.
  void ValidateSecurity();
  void ShowAlbumList(bool pShowCancel);
  void ShowPageList(bool pShowCancel);
  void actAlbum_PropertiesExecute();
  void actPage_PropertiesExecute();
  void actAlbum_ViewListExecute();
  void actPage_ViewListExecute();

  // ---- template-driven page filling (MainTemplates.cpp)
  // Pours the files onto pages of the templates the user checks in the
  // template chooser, starting with the current page when it is empty.
  void IntegratesByAssistant(const QStringList& AFileList, TDefaultData* ADefaultData);
  void actPage_ReorganizeImagesExecute();
  // The random draw of the page filling's template choice: a number in
  // [0, ABound). Unset: the system's generator.
  std::function<int(int ABound)> TemplateRandom;

  // ---- backup (MainBackup.cpp)
  void actTool_BackupExecute();
  // Maintenance and help commands (MainMaintenance.cpp).
  void actMaintenanceExecute();
  void actHelp_FileExecute();
  void actHelp_WebSiteExecute();
  void actHelp_FaqExecute();
  void actHelp_ReportProblemExecute();
  // Opens the address of a help text when it is a web address.
  void OpenHelpAddress(int ATextKey);
  // Hands a web address to the desktop's browser; when none starts, the user
  // is told the address to open by hand.
  void OpenWebAddress(const QString& AAddress);

  // ---- thumbnail lists (MainLists.cpp)
  // The current album's pictures as thumbnails.
  void actAlbum_ImageListExecute();
  // The search window, made the first time and kept.
  void actTool_BrowserExecute();

  // ---- printing (MainPrint.cpp)
  // The current page, or one picture by its key, through the print dialog.
  void PrintPage();
  void PrintPicture(int APictureID);
  // The active picture; nothing when no picture is active.
  void PrintPicture();
  void actPage_PrintExecute();
  void actImage_PrintExecute();
  // ---- album and page commands (MainAlbum.cpp)
  // A new album through its property window; the album shown before comes
  // back when the window is cancelled. True when the album was made.
  bool AddAlbum();
  // A new page after the album's last one, or (AInsertMode) in the current
  // page's place, which moves one down; it takes the current page's colour
  // and a copy of its background picture. Nothing stays when its property
  // window is cancelled.
  void AddPage(bool AInsertMode);
  // Deletes the current picture row and its tags (no commit).
  void FlushCurrentImage();
  // Delete the current page (album) with its pictures and tags, commit, then
  // delete their files from the images folder.
  void FlushCurrentPage();
  void FlushCurrentAlbum();
  // The user puts the album's pages in a new order; true once it is stored.
  bool ChangePagesOrder();
  // The album check list window (keys and texts to tick); the keys ticked
  // after OK, none when cancelled.
  static QList<int> AlbumCheckListWindow(const TAlbumCheckRequest& ARequest);
  // Puts the dynamic album and page lists into the Album and Page menus and
  // lets a double click on the page open its properties.
  void ConnectAlbumCommands();
  // The dynamic album and page lists: rebuilt as they open, an entry opens
  // its album or page.
  void popDynLPagePopup();
  void popDynLAlbPopup();
  void DynPageClick(int APageKey);
  void DynAlbumClick(int AAlbumKey);
  // One page back or forward.
  void ScrollPage(bool AForward);
  void actAlbum_NewExecute();
  void actAlbum_RemoveExecute();
  void actAlbum_PageOrderExecute();
  void actPage_AppendExecute();
  void actPage_InsertExecute();
  void actPage_RemoveExecute();
  void actPage_PreviousExecute();
  void actPage_NextExecute();
  void actPage_MoveToExecute();

  // Images of the main window's image list that other windows show: 68 the
  // padlock, 77 an album, 78 a page, 81 a category, 82 and 83 previous and
  // next; null for any other number.
  static QImage MainImage(int AIndex);
  // An icon of the program's ICONS folder at 16 or 22 pixels; null when missing.
  static QImage IconImage(const QString& AName, int ASize);
  // Every icon name the window uses (the installation must provide them all).
  static QStringList IconNames();

 protected:
  bool event(QEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void CreateComponents();
  void CreateActions();
  void CreateMenus();
  void CreateToolBars();
  void CreateWizard();
  void InstallSurfaceEvents();
  bool eventFilter(QObject* watched, QEvent* event) override;
  void KeepUnderToolBars(QWidget* APicture);
  void LayoutClient();
  // Puts on the tool bars the buttons the cool bar's width holds, in order;
  // the others go to btnToolsMore's menu.
  void FitToolBars();
  void ApplyMenuStates(const TMenuStates& AStates);
  QMenu* NewMenu(TMainAction AHeader, std::initializer_list<int> AItems);
  bool IsPageBof();
  bool IsPageEof();

  // The rows of the page whose controls are still to be made (MainCanvas.cpp),
  // made a few at each turn by FPageSteps under the rules in PageSteps.h.
  std::shared_ptr<TCanvasBuild> FCanvasBuild;
  std::unique_ptr<TPageSteps> FPageSteps;
  // Makes the control of one row of the page under way.
  void MakePageControl(int ARow);
  // The page's steps, made on first use.
  TPageSteps& Steps();
  int FCommandsRunning = 0;
  bool FQuitting = false;

  std::array<TqivAction_PV*, maCount> FActions{};
  // Each tool bar's commands, in order, whether their buttons fit or not.
  QList<QList<QAction*>> FToolBarActions;
  bool FFormDestroyed = false;
  bool FExplorerBuilt = false;
};

extern TfMain* fMain;

// Height of the cool bar with and without its tool bars.
constexpr int PV_COOLBAR_HEIGHT = 51;
constexpr int PV_COOLBAR_HEIGHT_NO_TOOLS = 24;
