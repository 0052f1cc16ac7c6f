#pragma once
// The commands of the album workspace and the rules that say which of them
// apply. The rules are one pure function of the workspace's state, so the
// window only gathers that state (TMenuInputs) and applies the answer.
#include <QString>
#include <array>
#include <optional>

class TfMain;
class TqivAction_PV;

// Every command of the main window, in the order of the action table.
enum TMainAction : int {
  // album
  maAlbum,
  maAlbum_New,
  maAlbum_Remove,
  maAlbum_ViewList,
  maAlbum_Properties,
  maAlbum_PageOrder,
  maAlbum_ImageList,
  maAlbum_ExportPvpk,
  maAlbum_ExportFolder,
  // file
  maFile,
  maFile_Exit,
  maFile_Settings,
  maMaintenance,
  // help
  maHelp,
  maHelp_About,
  maHelp_File,
  maHelp_Faq,
  maHelp_WebSite,
  maHelp_ReportProblem,
  // picture
  maImage,
  maImage_NewImages,
  maImage_New,
  maImage_AddFolder,
  maImage_Twain,
  maImage_Remove,
  maImage_Cut,
  maImage_Copy,
  maImage_Paste,
  maImage_Print,
  maImage_ModImg,
  maImage_Properties,
  maImage_RealSize,
  maImage_RespectRatio,
  maImage_ChangeImage,
  maImage_ExportImage,
  maImage_MailImage,
  maImage_ConvertBack,
  maImage_IncZoom,
  maImage_DecZoom,
  // picture zoom
  maImage_Inc10,
  maImage_Inc25,
  maImage_Inc40,
  maImage_Inc50,
  maImage_Inc60,
  maImage_Inc75,
  maImage_Inc90,
  maImage_Dec10,
  maImage_Dec25,
  maImage_Dec40,
  maImage_Dec50,
  maImage_Dec60,
  maImage_Dec75,
  maImage_Dec90,
  // page
  maPage,
  maPage_New,
  maPage_Append,
  maPage_Insert,
  maPage_Remove,
  maPage_Previous,
  maPage_Next,
  maPage_Print,
  maPage_ViewList,
  maPage_Properties,
  maPage_MoveTo,
  maPage_MailPage,
  maPage_ReorganizeImages,
  maPage_ConvertImage,
  maPage_Back,
  // page background
  maPage_SetBack,
  maPage_RemoveBack,
  maPage_StretchBack,
  maPage_MosaicBack,
  maPage_SimpleBack,
  maPage_ExportBack,
  maPage_ModBack,
  // tools
  maTools,
  maTool_Browser,
  maTool_FullScreen,
  maTool_SlideShow,
  maTool_ExportWebSite,
  maTool_ExportAlbum,
  maTool_ImportAlbum,
  maTool_ExportImages,
  maTool_Backup,
  // view
  maView,
  maView_MaximizeWindow,
  maView_RestoreWindow,
  maView_VisibleToolBar,
  maView_VisibleExplorer,
  maCount
};

// The menu a command belongs to.
enum TMainCategory { mcAlbum, mcFile, mcHelp, mcImage, mcPage, mcTools, mcView };

// One row of the action table.
struct TMainActionDef {
  TMainAction Id;
  const char* Name;               // the action's object name ("actAlbum_New")
  TqivAction_PV* TfMain::*Field;  // the window's member holding it
  int CaptionKey;                 // dictionary keys, 0 = none
  int HintKey;
  int Shortcut;      // a Qt key combination, 0 = none
  const char* Icon;  // icon name in the program's ICONS folder, "" = none
  TMainCategory Category;
  bool Header;  // opens a menu; runs nothing itself
  bool Checkable;
  void (TfMain::*Execute)();  // the command's body, nullptr while it has none
};

// The whole table, indexed by TMainAction.
const std::array<TMainActionDef, maCount>& MainActionTable();
const TMainActionDef& MainActionDef(TMainAction AId);

// Everything the enabling rules look at.
struct TMenuInputs {
  bool ReadOnly = false;          // the current album is read-only
  bool LockView = false;          // the album is locked (pass code not given)
  bool LockedButton = false;      // long work in progress
  bool AlbLstLck = false;         // an album or page switch is running
  bool Albums = false;            // at least one album
  bool Pages = false;             // the current album has pages
  int PageCount = 0;              // pages of the current album
  bool Pictures = false;          // the current page has picture rows
  bool Controls = false;          // the surface holds picture controls
  bool Active = false;            // a picture control is selected
  bool Background = false;        // the current page has a background picture
  bool FirstPage = false;         // the current page is the album's first
  bool LastPage = false;          // the current page is the album's last
  bool ClipboardPicture = false;  // the picture clipboard holds a picture whose file exists
  QString BgMode;                 // the page's BGPICTSTRECH
};

// What the rules decide: a value for the commands they name, nothing for the
// commands that keep their state.
struct TMenuStates {
  std::array<std::optional<bool>, maCount> Enabled;
  std::array<std::optional<bool>, maCount> Checked;
};

TMenuStates ComputeMenuStates(const TMenuInputs& AIn);
