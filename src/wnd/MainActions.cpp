/*
 * Defines the main window's action table and computes which of those actions are enabled and
 * checked. Each table row ties a TMainAction id to its object name, the TfMain member that holds
 * it, dictionary keys for caption and hint, a combined Qt key code, an icon theme name, its menu
 * group, a header flag, a checkable flag and a TfMain handler. Header rows carry a null handler.
 * MainActionTable and MainActionDef give read access to the table. ComputeMenuStates takes a
 * TMenuInputs snapshot of the window and returns a TMenuStates value, using no shared state, so it
 * can be called whenever the inputs change.
 */
#include "wnd/MainActions.h"

#include "wnd/Main.h"

namespace {

// Caption and hint keys of the table below, for the dictionary file check.
// dict: 6 19 2 14 5 17 3 15 4 16 7 18 949 962 1408 1409 1411 1410 10 22 9 21 11 23 756 757 13 12 24 699 698
// dict: 702 703 696 697 705 706 53 52 1379 1380 29 28 922 923 714 715 30 31 33 32 34 35 37 36 38 39 26 27 47
// dict: 46 44 45 867 868 48 49 50 51 56 57 1224 1225 41 40 43 42 79 72 80 73 81 74 82 75 83 76 84 77 85 78 65
// dict: 58 66 59 67 60 68 61 69 62 70 63 71 64 87 86 1240 1239 88 89 1237 1238 90 91 92 93 95 94 96 97 98 99
// dict: 100 101 104 103 695 105 1252 1253 1228 1229 102 107 106 108 109 111 110 1456 1467 1457 1468 112 113
// dict: 817 818 122 123 115 114 55 54 660 661 121 120 117 119 116 118 1427 1426 1350 1351 1244 1245 1246 1247
// dict: 1249 1248 1250 1251 1387 1388
// clang-format off
const std::array<TMainActionDef, maCount> kMainActions = {{
    // id, name, member, caption key, hint key, shortcut, icon, menu, header, checkable, body
    {maAlbum, "actAlbum", &TfMain::actAlbum, 6, 19, 0, "", mcAlbum, true, false, nullptr},
    {maAlbum_New, "actAlbum_New", &TfMain::actAlbum_New, 2, 14, (Qt::SHIFT | Qt::Key_Insert).toCombined(), "address-book-new", mcAlbum, false, false, &TfMain::actAlbum_NewExecute},
    {maAlbum_Remove, "actAlbum_Remove", &TfMain::actAlbum_Remove, 5, 17, (Qt::SHIFT | Qt::Key_Delete).toCombined(), "edit-delete", mcAlbum, false, false, &TfMain::actAlbum_RemoveExecute},
    {maAlbum_ViewList, "actAlbum_ViewList", &TfMain::actAlbum_ViewList, 3, 15, 0, "x-office-address-book", mcAlbum, false, false, &TfMain::actAlbum_ViewListExecute},
    {maAlbum_Properties, "actAlbum_Properties", &TfMain::actAlbum_Properties, 4, 16, 0, "document-properties", mcAlbum, false, false, &TfMain::actAlbum_PropertiesExecute},
    {maAlbum_PageOrder, "actAlbum_PageOrder", &TfMain::actAlbum_PageOrder, 7, 18, 0, "view-sort-ascending", mcAlbum, false, false, &TfMain::actAlbum_PageOrderExecute},
    {maAlbum_ImageList, "actAlbum_ImageList", &TfMain::actAlbum_ImageList, 949, 962, 0, "emblem-photos", mcAlbum, false, false, &TfMain::actAlbum_ImageListExecute},
    {maAlbum_ExportPvpk, "actAlbum_ExportPvpk", &TfMain::actAlbum_ExportPvpk, 1408, 1409, 0, "package-x-generic", mcAlbum, false, false, &TfMain::actAlbum_ExportPvpkExecute},
    {maAlbum_ExportFolder, "actAlbum_ExportFolder", &TfMain::actAlbum_ExportFolder, 1411, 1410, 0, "folder", mcAlbum, false, false, &TfMain::actAlbum_ExportFolderExecute},
    {maFile, "actFile", &TfMain::actFile, 10, 22, 0, "", mcFile, true, false, nullptr},
    {maFile_Exit, "actFile_Exit", &TfMain::actFile_Exit, 9, 21, 0, "application-exit", mcFile, false, false, &TfMain::actFile_ExitExecute},
    {maFile_Settings, "actFile_Settings", &TfMain::actFile_Settings, 11, 23, 0, "preferences-system", mcFile, false, false, &TfMain::actFile_SettingsExecute},
    {maMaintenance, "actMaintenance", &TfMain::actMaintenance, 756, 757, 0, "utilities-system-monitor", mcFile, false, false, &TfMain::actMaintenanceExecute},
    {maHelp, "actHelp", &TfMain::actHelp, 13, 0, 0, "", mcHelp, true, false, nullptr},
    {maHelp_About, "actHelp_About", &TfMain::actHelp_About, 12, 24, 0, "help-about", mcHelp, false, false, &TfMain::actHelp_AboutExecute},
    {maHelp_File, "actHelp_File", &TfMain::actHelp_File, 699, 698, int(Qt::Key_F1), "help-contents", mcHelp, false, false, &TfMain::actHelp_FileExecute},
    {maHelp_Faq, "actHelp_Faq", &TfMain::actHelp_Faq, 702, 703, (Qt::SHIFT | Qt::Key_F1).toCombined(), "help-faq", mcHelp, false, false, &TfMain::actHelp_FaqExecute},
    {maHelp_WebSite, "actHelp_WebSite", &TfMain::actHelp_WebSite, 696, 697, 0, "web-browser", mcHelp, false, false, &TfMain::actHelp_WebSiteExecute},
    {maHelp_ReportProblem, "actHelp_ReportProblem", &TfMain::actHelp_ReportProblem, 705, 706, 0, "dialog-warning", mcHelp, false, false, &TfMain::actHelp_ReportProblemExecute},
    {maImage, "actImage", &TfMain::actImage, 53, 52, 0, "", mcImage, true, false, nullptr},
    {maImage_NewImages, "actImage_NewImages", &TfMain::actImage_NewImages, 1379, 1380, 0, "insert-image", mcImage, true, false, nullptr},
    {maImage_New, "actImage_New", &TfMain::actImage_New, 29, 28, int(Qt::Key_Insert), "image-x-generic", mcImage, false, false, &TfMain::actImage_NewExecute},
    {maImage_AddFolder, "actImage_AddFolder", &TfMain::actImage_AddFolder, 922, 923, 0, "folder-open", mcImage, false, false, &TfMain::actImage_AddFolderExecute},
    {maImage_Twain, "actImage_Twain", &TfMain::actImage_Twain, 714, 715, 0, "scanner", mcImage, false, false, &TfMain::actImage_TwainExecute},
    {maImage_Remove, "actImage_Remove", &TfMain::actImage_Remove, 30, 31, int(Qt::Key_Delete), "edit-delete", mcImage, false, false, &TfMain::actImage_RemoveExecute},
    {maImage_Cut, "actImage_Cut", &TfMain::actImage_Cut, 33, 32, (Qt::CTRL | Qt::Key_X).toCombined(), "edit-cut", mcImage, false, false, &TfMain::actImage_CutExecute},
    {maImage_Copy, "actImage_Copy", &TfMain::actImage_Copy, 34, 35, (Qt::CTRL | Qt::Key_C).toCombined(), "edit-copy", mcImage, false, false, &TfMain::actImage_CopyExecute},
    {maImage_Paste, "actImage_Paste", &TfMain::actImage_Paste, 37, 36, (Qt::CTRL | Qt::Key_V).toCombined(), "edit-paste", mcImage, false, false, &TfMain::actImage_PasteExecute},
    {maImage_Print, "actImage_Print", &TfMain::actImage_Print, 38, 39, (Qt::CTRL | Qt::Key_P).toCombined(), "document-print", mcImage, false, false, &TfMain::actImage_PrintExecute},
    {maImage_ModImg, "actImage_ModImg", &TfMain::actImage_ModImg, 26, 27, (Qt::CTRL | Qt::Key_E).toCombined(), "applications-graphics", mcImage, false, false, &TfMain::actImage_ModImgExecute},
    {maImage_Properties, "actImage_Properties", &TfMain::actImage_Properties, 47, 46, 0, "document-properties", mcImage, false, false, &TfMain::actImage_PropertiesExecute},
    {maImage_RealSize, "actImage_RealSize", &TfMain::actImage_RealSize, 44, 45, 0, "zoom-original", mcImage, false, false, &TfMain::actImage_RealSizeExecute},
    {maImage_RespectRatio, "actImage_RespectRatio", &TfMain::actImage_RespectRatio, 867, 868, 0, "zoom-fit-best", mcImage, false, false, &TfMain::actImage_RespectRatioExecute},
    {maImage_ChangeImage, "actImage_ChangeImage", &TfMain::actImage_ChangeImage, 48, 49, 0, "view-refresh", mcImage, false, false, &TfMain::actImage_ChangeImageExecute},
    {maImage_ExportImage, "actImage_ExportImage", &TfMain::actImage_ExportImage, 50, 51, 0, "document-save-as", mcImage, false, false, &TfMain::actImage_ExportImageExecute},
    {maImage_MailImage, "actImage_MailImage", &TfMain::actImage_MailImage, 56, 57, 0, "mail-send", mcImage, false, false, &TfMain::actImage_MailImageExecute},
    {maImage_ConvertBack, "actImage_ConvertBack", &TfMain::actImage_ConvertBack, 1224, 1225, 0, "preferences-desktop-wallpaper", mcImage, false, false, &TfMain::actImage_ConvertBackExecute},
    {maImage_IncZoom, "actImage_IncZoom", &TfMain::actImage_IncZoom, 41, 40, 0, "zoom-in", mcImage, true, false, nullptr},
    {maImage_DecZoom, "actImage_DecZoom", &TfMain::actImage_DecZoom, 43, 42, 0, "zoom-out", mcImage, true, false, nullptr},
    {maImage_Inc10, "actImage_Inc10", &TfMain::actImage_Inc10, 79, 72, 0, "", mcImage, false, false, &TfMain::actImage_Inc10Execute},
    {maImage_Inc25, "actImage_Inc25", &TfMain::actImage_Inc25, 80, 73, 0, "", mcImage, false, false, &TfMain::actImage_Inc25Execute},
    {maImage_Inc40, "actImage_Inc40", &TfMain::actImage_Inc40, 81, 74, 0, "", mcImage, false, false, &TfMain::actImage_Inc40Execute},
    {maImage_Inc50, "actImage_Inc50", &TfMain::actImage_Inc50, 82, 75, 0, "", mcImage, false, false, &TfMain::actImage_Inc50Execute},
    {maImage_Inc60, "actImage_Inc60", &TfMain::actImage_Inc60, 83, 76, 0, "", mcImage, false, false, &TfMain::actImage_Inc60Execute},
    {maImage_Inc75, "actImage_Inc75", &TfMain::actImage_Inc75, 84, 77, 0, "", mcImage, false, false, &TfMain::actImage_Inc75Execute},
    {maImage_Inc90, "actImage_Inc90", &TfMain::actImage_Inc90, 85, 78, 0, "", mcImage, false, false, &TfMain::actImage_Inc90Execute},
    {maImage_Dec10, "actImage_Dec10", &TfMain::actImage_Dec10, 65, 58, 0, "", mcImage, false, false, &TfMain::actImage_Dec10Execute},
    {maImage_Dec25, "actImage_Dec25", &TfMain::actImage_Dec25, 66, 59, 0, "", mcImage, false, false, &TfMain::actImage_Dec25Execute},
    {maImage_Dec40, "actImage_Dec40", &TfMain::actImage_Dec40, 67, 60, 0, "", mcImage, false, false, &TfMain::actImage_Dec40Execute},
    {maImage_Dec50, "actImage_Dec50", &TfMain::actImage_Dec50, 68, 61, 0, "", mcImage, false, false, &TfMain::actImage_Dec50Execute},
    {maImage_Dec60, "actImage_Dec60", &TfMain::actImage_Dec60, 69, 62, 0, "", mcImage, false, false, &TfMain::actImage_Dec60Execute},
    {maImage_Dec75, "actImage_Dec75", &TfMain::actImage_Dec75, 70, 63, 0, "", mcImage, false, false, &TfMain::actImage_Dec75Execute},
    {maImage_Dec90, "actImage_Dec90", &TfMain::actImage_Dec90, 71, 64, 0, "", mcImage, false, false, &TfMain::actImage_Dec90Execute},
    {maPage, "actPage", &TfMain::actPage, 87, 86, 0, "", mcPage, true, false, nullptr},
    {maPage_New, "actPage_New", &TfMain::actPage_New, 1240, 1239, 0, "document-new", mcPage, true, false, nullptr},
    {maPage_Append, "actPage_Append", &TfMain::actPage_Append, 88, 89, (Qt::CTRL | Qt::Key_Insert).toCombined(), "document-new", mcPage, false, false, &TfMain::actPage_AppendExecute},
    {maPage_Insert, "actPage_Insert", &TfMain::actPage_Insert, 1237, 1238, 0, "tab-new", mcPage, false, false, &TfMain::actPage_InsertExecute},
    {maPage_Remove, "actPage_Remove", &TfMain::actPage_Remove, 90, 91, (Qt::CTRL | Qt::Key_Delete).toCombined(), "edit-delete", mcPage, false, false, &TfMain::actPage_RemoveExecute},
    {maPage_Previous, "actPage_Previous", &TfMain::actPage_Previous, 92, 93, int(Qt::Key_PageUp), "go-previous", mcPage, false, false, &TfMain::actPage_PreviousExecute},
    {maPage_Next, "actPage_Next", &TfMain::actPage_Next, 95, 94, int(Qt::Key_PageDown), "go-next", mcPage, false, false, &TfMain::actPage_NextExecute},
    {maPage_Print, "actPage_Print", &TfMain::actPage_Print, 96, 97, (Qt::CTRL | Qt::ALT | Qt::Key_P).toCombined(), "document-print", mcPage, false, false, &TfMain::actPage_PrintExecute},
    {maPage_ViewList, "actPage_ViewList", &TfMain::actPage_ViewList, 98, 99, 0, "document-open", mcPage, false, false, &TfMain::actPage_ViewListExecute},
    {maPage_Properties, "actPage_Properties", &TfMain::actPage_Properties, 100, 101, 0, "document-properties", mcPage, false, false, &TfMain::actPage_PropertiesExecute},
    {maPage_MoveTo, "actPage_MoveTo", &TfMain::actPage_MoveTo, 104, 103, (Qt::CTRL | Qt::Key_M).toCombined(), "go-jump", mcPage, false, false, &TfMain::actPage_MoveToExecute},
    {maPage_MailPage, "actPage_MailPage", &TfMain::actPage_MailPage, 695, 105, 0, "mail-send", mcPage, false, false, &TfMain::actPage_MailPageExecute},
    {maPage_ReorganizeImages, "actPage_ReorganizeImages", &TfMain::actPage_ReorganizeImages, 1252, 1253, 0, "document-page-setup", mcPage, false, false, &TfMain::actPage_ReorganizeImagesExecute},
    {maPage_ConvertImage, "actPage_ConvertImage", &TfMain::actPage_ConvertImage, 1228, 1229, 0, "insert-image", mcPage, false, false, &TfMain::actPage_ConvertImageExecute},
    {maPage_Back, "actPage_Back", &TfMain::actPage_Back, 102, 0, 0, "preferences-desktop-wallpaper", mcPage, true, false, nullptr},
    {maPage_SetBack, "actPage_SetBack", &TfMain::actPage_SetBack, 107, 106, 0, "image-x-generic", mcPage, false, false, &TfMain::actPage_SetBackExecute},
    {maPage_RemoveBack, "actPage_RemoveBack", &TfMain::actPage_RemoveBack, 108, 109, 0, "edit-clear", mcPage, false, false, &TfMain::actPage_RemoveBackExecute},
    {maPage_StretchBack, "actPage_StretchBack", &TfMain::actPage_StretchBack, 111, 110, 0, "", mcPage, false, true, &TfMain::actPage_StretchBackExecute},
    {maPage_MosaicBack, "actPage_MosaicBack", &TfMain::actPage_MosaicBack, 1456, 1467, 0, "", mcPage, false, true, &TfMain::actPage_MosaicBackExecute},
    {maPage_SimpleBack, "actPage_SimpleBack", &TfMain::actPage_SimpleBack, 1457, 1468, 0, "", mcPage, false, true, &TfMain::actPage_SimpleBackExecute},
    {maPage_ExportBack, "actPage_ExportBack", &TfMain::actPage_ExportBack, 112, 113, 0, "document-save-as", mcPage, false, false, &TfMain::actPage_ExportBackExecute},
    {maPage_ModBack, "actPage_ModBack", &TfMain::actPage_ModBack, 817, 818, 0, "applications-graphics", mcPage, false, false, &TfMain::actPage_ModBackExecute},
    {maTools, "actTools", &TfMain::actTools, 122, 123, 0, "", mcTools, true, false, nullptr},
    {maTool_Browser, "actTool_Browser", &TfMain::actTool_Browser, 115, 114, (Qt::CTRL | Qt::Key_B).toCombined(), "system-search", mcTools, false, false, &TfMain::actTool_BrowserExecute},
    {maTool_FullScreen, "actTool_FullScreen", &TfMain::actTool_FullScreen, 55, 54, (Qt::CTRL | Qt::Key_F).toCombined(), "view-fullscreen", mcTools, false, false, &TfMain::actTool_FullScreenExecute},
    {maTool_SlideShow, "actTool_SlideShow", &TfMain::actTool_SlideShow, 660, 661, 0, "media-playback-start", mcTools, false, false, &TfMain::actTool_SlideShowExecute},
    {maTool_ExportWebSite, "actTool_ExportWebSite", &TfMain::actTool_ExportWebSite, 121, 120, (Qt::CTRL | Qt::Key_W).toCombined(), "applications-internet", mcTools, false, false, &TfMain::actTool_ExportWebSiteExecute},
    {maTool_ExportAlbum, "actTool_ExportAlbum", &TfMain::actTool_ExportAlbum, 117, 119, 0, "package-x-generic", mcTools, false, false, &TfMain::actTool_ExportAlbumExecute},
    {maTool_ImportAlbum, "actTool_ImportAlbum", &TfMain::actTool_ImportAlbum, 116, 118, 0, "system-software-install", mcTools, false, false, &TfMain::actTool_ImportAlbumExecute},
    {maTool_ExportImages, "actTool_ExportImages", &TfMain::actTool_ExportImages, 1427, 1426, 0, "folder", mcTools, false, false, &TfMain::actTool_ExportImagesExecute},
    {maTool_Backup, "actTool_Backup", &TfMain::actTool_Backup, 1350, 1351, 0, "media-optical", mcTools, false, false, &TfMain::actTool_BackupExecute},
    {maView, "actView", &TfMain::actView, 1244, 1245, 0, "", mcView, true, false, nullptr},
    {maView_MaximizeWindow, "actView_MaximizeWindow", &TfMain::actView_MaximizeWindow, 1246, 1247, 0, "", mcView, false, false, &TfMain::actView_MaximizeWindowExecute},
    {maView_RestoreWindow, "actView_RestoreWindow", &TfMain::actView_RestoreWindow, 1249, 1248, 0, "view-restore", mcView, false, false, &TfMain::actView_RestoreWindowExecute},
    {maView_VisibleToolBar, "actView_VisibleToolBar", &TfMain::actView_VisibleToolBar, 1250, 1251, 0, "", mcView, false, true, &TfMain::actView_VisibleToolBarExecute},
    {maView_VisibleExplorer, "actView_VisibleExplorer", &TfMain::actView_VisibleExplorer, 1387, 1388, 0, "system-file-manager", mcView, false, true, &TfMain::actView_VisibleExplorerExecute},
}};
// clang-format on

}  // namespace

// Returns the file-scope constant table by reference, so the reference stays valid for the whole
// program run and callers can iterate all maCount rows in declaration order.
const std::array<TMainActionDef, maCount>& MainActionTable() { return kMainActions; }

// Looks a row up by using the enum value directly as the array index. The lookup only returns the
// row for AId if the rows are in the same order as the TMainAction enumerators, so a new action
// must be inserted at the matching position. AId must be below maCount, since std::array's
// operator[] does no range check.
const TMainActionDef& MainActionDef(TMainAction AId) { return kMainActions[size_t(AId)]; }

// Derives each action's enabled flag from lock, read-only and content flags. The backgrounds'
// checked flags are derived from BgMode. Several ids are never assigned here: the file, help and
// header entries, Album_New, Page_New, the fixed zoom steps, Tool_Backup and View_VisibleExplorer.
// These keep whatever TMenuStates starts with. No id appears in more than one set call, so
// reordering the calls does not change the result.
TMenuStates ComputeMenuStates(const TMenuInputs& in) {
  // Starts from a default-constructed state. Only the entries written below differ from those
  // defaults in the returned value.
  TMenuStates s;
  // Writes the same flag to every listed id. This lets one condition govern a group of related
  // actions.
  auto set = [&s](std::initializer_list<TMainAction> ids, bool on) {
    for (TMainAction id : ids) s.Enabled[size_t(id)] = on;
  };
  // free is true only when neither the view lock nor the button lock is active. Read-only mode
  // alone does not clear it, so viewing actions such as print and properties stay available in a
  // read-only album.
  const bool free = !in.LockView && !in.LockedButton;
  // Editing also needs the album not to be read-only. For example, with LockView false,
  // LockedButton false and ReadOnly true, free is true and editable is false. Image_Print can then
  // be enabled while Image_Cut stays off.
  const bool editable = free && !in.ReadOnly;
  // An image action needs both pictures on the page and an active selection. Page print, MailPage
  // and ReorganizeImages test Pictures on its own, because they act on the whole page rather than
  // on the active image.
  const bool pictures = in.Pictures && in.Active;

  set({maImage_Remove, maImage_ConvertBack}, in.Controls && in.Active && editable);
  set({maImage_IncZoom, maImage_DecZoom, maImage_RealSize, maImage_ModImg, maImage_ChangeImage, maImage_Cut,
       maImage_Copy},
      pictures && editable);
  set({maImage_Print, maImage_Properties, maImage_ExportImage, maImage_MailImage}, pictures && free);
  // Without pictures the page print keeps whatever it was.
  if (in.Pictures) set({maPage_Print}, free);
  set({maTool_FullScreen, maTool_SlideShow}, in.Pages && free);
  set({maPage_SetBack, maPage_Remove, maPage_MoveTo, maImage_New, maImage_AddFolder, maImage_Twain},
      in.Pages && editable);
  set({maPage_ConvertImage, maPage_RemoveBack, maPage_StretchBack, maPage_MosaicBack, maPage_SimpleBack, maPage_ModBack,
       maPage_ExportBack},
      in.Pages && in.Background && editable);
  // Navigation adds AlbLstLck to the locks in free and ignores ReadOnly. For example, on a single
  // page where FirstPage and LastPage are both true, Previous and Next are both disabled while
  // ViewList stays enabled. With AlbLstLck set, all three are off even though page properties may
  // still be on. Album_PageOrder also requires PageCount of at least 2, so a one-page album cannot
  // be reordered.
  const bool navigable = in.Pages && !in.AlbLstLck && !in.LockView && !in.LockedButton;
  set({maPage_Previous}, navigable && !in.FirstPage);
  set({maPage_Next}, navigable && !in.LastPage);
  set({maPage_ViewList}, navigable);
  set({maPage_Properties}, in.Pages && free);
  set({maPage_MailPage, maPage_ReorganizeImages}, in.Pages && in.Controls && in.Pictures && free);
  set({maImage_Paste}, in.Pages && in.ClipboardPicture && editable);
  set({maPage_Back}, in.Pages && !in.LockView);
  set({maAlbum_Properties, maAlbum_Remove, maTool_Browser, maAlbum_ImageList, maAlbum_ExportPvpk, maAlbum_ExportFolder},
      in.Albums && free);
  set({maAlbum_PageOrder}, in.Albums && !in.ReadOnly && !in.LockView && in.PageCount >= 2 && !in.LockedButton);
  set({maAlbum_ViewList}, in.Albums && !in.AlbLstLck && !in.LockedButton);
  set({maPage_Append, maPage_Insert}, in.Albums && editable);
  set({maTool_ExportAlbum, maTool_ExportImages, maTool_ExportWebSite}, in.Albums && !in.LockedButton);
  set({maTool_ImportAlbum, maView_MaximizeWindow, maView_RestoreWindow, maView_VisibleToolBar}, !in.LockedButton);

  // The three background modes' checked flags are only refreshed when there are pages. Without
  // pages they keep the defaults from TMenuStates.
  if (in.Pages) {
    // The comparison is exact and case-sensitive. Only "T" marks the stretched mode, so any other
    // string, including an empty one or "t", falls through to the simple mode below.
    const bool stretched = in.BgMode == QLatin1String("T") && !in.LockedButton;
    // Only the exact string "M" selects the mosaic mode. The button lock clears this flag just as
    // it clears the stretched one.
    const bool mosaic = in.BgMode == QLatin1String("M") && !in.LockedButton;
    // Checked is indexed with the enumerator itself rather than through size_t as Enabled is. This
    // relies on the unscoped enum converting implicitly to an index.
    s.Checked[maPage_StretchBack] = stretched;
    s.Checked[maPage_MosaicBack] = mosaic;
    // Simple is checked whenever neither of the other two modes matched, so at most one of the
    // three is ever checked. For example, BgMode "M" gives false, true, false. With LockedButton
    // set, all three are false whatever BgMode holds.
    s.Checked[maPage_SimpleBack] = !stretched && !mosaic && !in.LockedButton;
  }
  // The state is returned by value, so each call yields an independent snapshot that the caller
  // applies to the actions.
  return s;
}
