// The enabling rules of the workspace's commands, as a table of situations.
#include <gtest/gtest.h>

#include <QSet>

#include "wnd/MainActions.h"

namespace {

// A browsable album: two pages or more, the current one in the middle, with
// pictures, one of them selected, no lock.
TMenuInputs Normal() {
  TMenuInputs in;
  in.Albums = in.Pages = in.Pictures = in.Controls = in.Active = true;
  in.PageCount = 3;
  in.BgMode = QStringLiteral("F");
  return in;
}

// One row of the table: the inputs, plus the actions that must come out enabled and those that
// must come out disabled. Actions in neither list are not checked for that row.
struct RuleCase {
  const char* name;
  TMenuInputs in;
  std::vector<TMainAction> on;   // must be enabled
  std::vector<TMainAction> off;  // must be disabled
};

// Builds the table the parameterised suite runs. Where a block pushes two rows from one
// TMenuInputs, push_back stores a copy, so a field changed after the first row affects only the
// second.
std::vector<RuleCase> Cases() {
  std::vector<RuleCase> c;
  {
    // Every case starts from Normal() and changes only the inputs it names, so each row shows how
    // that one change differs from the browsable default.
    TMenuInputs in = Normal();
    in.ReadOnly = true;
    c.push_back({"ReadOnlyAlbumBrowsesButChangesNothing",
                 in,
                 {maPage_Previous, maPage_Next, maPage_ViewList, maPage_Properties, maAlbum_Properties, maImage_Print,
                  maImage_Properties, maTool_FullScreen, maTool_SlideShow, maImage_MailImage, maPage_MailPage,
                  maImage_ExportImage, maAlbum_ExportPvpk, maAlbum_ExportFolder, maTool_ExportAlbum, maPage_Print,
                  maAlbum_ViewList},
                 {maImage_Remove, maImage_Cut, maImage_Copy, maImage_ModImg, maImage_ChangeImage, maImage_ConvertBack,
                  maImage_IncZoom, maImage_DecZoom, maImage_RealSize, maImage_New, maImage_AddFolder, maImage_Twain,
                  maPage_Remove, maPage_MoveTo, maPage_SetBack, maPage_Append, maPage_Insert, maAlbum_PageOrder,
                  maImage_Paste}});
  }
  {
    TMenuInputs in = Normal();
    // PageCount, FirstPage and LastPage are separate inputs, so a one-page album sets all three to
    // agree: one page is both the first and the last.
    in.PageCount = 1;
    in.FirstPage = in.LastPage = true;
    c.push_back({"OnePageHasNoNavigationNorOrder",
                 in,
                 {maPage_ViewList, maPage_Remove},
                 {maPage_Previous, maPage_Next, maAlbum_PageOrder}});
  }
  {
    TMenuInputs in = Normal();
    // With two pages, page order is offered. Being on the first page turns off Previous but leaves
    // Next on.
    in.PageCount = 2;
    in.FirstPage = true;
    c.push_back({"FirstOfTwoPages", in, {maPage_Next, maAlbum_PageOrder}, {maPage_Previous}});
  }
  {
    TMenuInputs in = Normal();
    // Pictures remain but none is active. Page-level commands stay on, while every command on a
    // single picture goes off.
    in.Active = false;
    c.push_back({"PicturesWithoutSelection",
                 in,
                 {maPage_MailPage, maPage_ReorganizeImages, maPage_Print},
                 {maImage_Print, maImage_Properties, maImage_ExportImage, maImage_MailImage, maImage_Cut, maImage_Copy,
                  maImage_Remove, maImage_ModImg}});
  }
  {
    TMenuInputs in = Normal();
    in.Pictures = in.Controls = in.Active = false;
    c.push_back({"EmptyPage",
                 in,
                 {maImage_New, maPage_SetBack, maTool_FullScreen},
                 {maPage_MailPage, maPage_ReorganizeImages, maImage_Properties}});
  }
  {
    TMenuInputs in = Normal();
    // LockView leaves only the catalogue-wide commands on: listing albums, export, import and the
    // toolbar toggle. Browsing, properties, printing and editing go off.
    in.LockView = true;
    c.push_back({"LockedAlbum",
                 in,
                 {maAlbum_ViewList, maTool_ExportAlbum, maTool_ImportAlbum, maView_VisibleToolBar},
                 {maPage_Back, maPage_Next, maAlbum_Properties, maImage_Print, maTool_FullScreen, maPage_Append}});
  }
  {
    TMenuInputs in = Normal();
    // AlbLstLck turns off page and album navigation and listing, but properties stay on.
    in.AlbLstLck = true;
    c.push_back({"SwitchInProgress",
                 in,
                 {maPage_Properties, maAlbum_Properties},
                 {maPage_Previous, maPage_Next, maPage_ViewList, maAlbum_ViewList}});
  }
  {
    TMenuInputs in = Normal();
    in.ClipboardPicture = true;
    c.push_back({"HeldPictureCanBePasted", in, {maImage_Paste}, {}});
    // The same inputs with the clipboard picture cleared, checking that Paste follows that flag
    // alone.
    in.ClipboardPicture = false;
    c.push_back({"ClipboardFileGone", in, {}, {maImage_Paste}});
  }
  {
    TMenuInputs in = Normal();
    in.Background = true;
    c.push_back({"BackgroundCommands",
                 in,
                 {maPage_RemoveBack, maPage_StretchBack, maPage_MosaicBack, maPage_SimpleBack, maPage_ModBack,
                  maPage_ExportBack, maPage_ConvertImage},
                 {}});
    in.Background = false;
    c.push_back({"NoBackgroundPicture",
                 in,
                 {maPage_SetBack, maPage_Back},
                 {maPage_RemoveBack, maPage_StretchBack, maPage_ModBack, maPage_ExportBack, maPage_ConvertImage}});
  }
  {
    TMenuInputs in;  // an empty catalogue
    c.push_back({"NoAlbum",
                 in,
                 {maTool_ImportAlbum, maView_MaximizeWindow, maView_RestoreWindow, maView_VisibleToolBar},
                 {maAlbum_Properties, maAlbum_Remove, maAlbum_ViewList, maTool_Browser, maPage_Append,
                  maTool_ExportAlbum, maTool_FullScreen, maPage_Back, maImage_New}});
    in.Albums = true;
    c.push_back({"AlbumWithoutPage",
                 in,
                 {maPage_Append, maPage_Insert, maAlbum_Properties, maTool_ExportWebSite},
                 {maPage_Remove, maPage_Properties, maPage_ViewList, maImage_New, maAlbum_PageOrder}});
  }
  return c;
}

class MainRules : public ::testing::TestWithParam<RuleCase> {};

// Each listed action is first asserted to have a value. An empty optional means ComputeMenuStates
// leaves that action's state alone, and dereferencing it would be undefined, so ASSERT ends the
// test there.
TEST_P(MainRules, EnableWhatApplies) {
  const RuleCase& c = GetParam();
  const TMenuStates s = ComputeMenuStates(c.in);
  for (TMainAction id : c.on) {
    ASSERT_TRUE(s.Enabled[id].has_value()) << MainActionDef(id).Name;
    EXPECT_TRUE(*s.Enabled[id]) << MainActionDef(id).Name;
  }
  for (TMainAction id : c.off) {
    ASSERT_TRUE(s.Enabled[id].has_value()) << MainActionDef(id).Name;
    EXPECT_FALSE(*s.Enabled[id]) << MainActionDef(id).Name;
  }
}

// Each row's name becomes its test name. Google Test needs these names to be unique and made of
// letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Table, MainRules, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<RuleCase>& i) { return std::string(i.param.name); });

// With LockedButton set, every action that ComputeMenuStates rules on, apart from menu headers,
// must be disabled. Actions it leaves unset are skipped.
TEST(MainRulesLock, LockedButtonsLeaveOnlyUnruledCommands) {
  TMenuInputs in = Normal();
  in.LockedButton = true;
  const TMenuStates s = ComputeMenuStates(in);
  for (int i = 0; i < maCount; ++i) {
    const TMainActionDef& d = MainActionDef(TMainAction(i));
    // An empty optional is falsy here, so unruled actions are skipped. Headers are skipped too,
    // because they keep their own state.
    if (s.Enabled[i] && !d.Header) {
      EXPECT_FALSE(*s.Enabled[i]) << d.Name;
    }
  }
  // Import and the view commands are off too; the menu headers keep their state.
  for (TMainAction id : {maTool_ImportAlbum, maView_MaximizeWindow, maView_RestoreWindow, maView_VisibleToolBar})
    EXPECT_EQ(s.Enabled[id], std::optional<bool>(false)) << MainActionDef(id).Name;
  // These actions get no value at all: the menu headers and a few commands whose enabled state
  // ComputeMenuStates never sets.
  for (TMainAction id : {maFile, maAlbum, maImage, maPage, maTools, maHelp, maView, maFile_Exit, maHelp_About,
                         maView_VisibleExplorer, maImage_Inc10})
    EXPECT_FALSE(s.Enabled[id].has_value()) << MainActionDef(id).Name;
}

// Page printing is ruled only when the page has pictures: with none, the optional stays empty.
// With pictures it is on, and LockView then turns it off.
TEST(MainRulesPrint, PagePrintKeepsItsStateWithoutPictures) {
  TMenuInputs in = Normal();
  in.Pictures = false;
  EXPECT_FALSE(ComputeMenuStates(in).Enabled[maPage_Print].has_value());
  in.Pictures = true;
  EXPECT_EQ(ComputeMenuStates(in).Enabled[maPage_Print], std::optional<bool>(true));
  in.LockView = true;
  EXPECT_EQ(ComputeMenuStates(in).Enabled[maPage_Print], std::optional<bool>(false));
}

TEST(MainRulesChecks, BackgroundModeMarks) {
  // Each row gives a background mode and the lock, then which of the three exclusive marks is
  // expected. An empty mode marks Simple just as "F" does. Setting LockedButton clears all three
  // marks even for "T".
  struct {
    const char* mode;
    bool locked;
    bool simple, stretched, mosaic;
  } cases[] = {
      {"T", false, false, true, false}, {"M", false, false, false, true}, {"F", false, true, false, false},
      {"", false, true, false, false},  {"T", true, false, false, false},
  };
  for (const auto& c : cases) {
    TMenuInputs in = Normal();
    in.BgMode = QString::fromLatin1(c.mode);
    in.LockedButton = c.locked;
    const TMenuStates s = ComputeMenuStates(in);
    SCOPED_TRACE(c.mode);
    EXPECT_EQ(s.Checked[maPage_SimpleBack], std::optional<bool>(c.simple));
    EXPECT_EQ(s.Checked[maPage_StretchBack], std::optional<bool>(c.stretched));
    EXPECT_EQ(s.Checked[maPage_MosaicBack], std::optional<bool>(c.mosaic));
  }
  // An album with no page leaves the Checked marks unset rather than clearing them.
  TMenuInputs none;
  none.Albums = true;
  EXPECT_FALSE(ComputeMenuStates(none).Checked[maPage_StretchBack].has_value()) << "no page: marks kept";
}

// Checks every row of the action table in id order.
TEST(MainActionTable, RowsMatchTheirIdsNamesAndShortcuts) {
  QSet<QString> names;
  for (int i = 0; i < maCount; ++i) {
    const TMainActionDef& d = MainActionTable()[size_t(i)];
    // Row i must hold id i, so the table can be indexed directly by a TMainAction.
    EXPECT_EQ(int(d.Id), i) << d.Name;
    EXPECT_TRUE(QString::fromLatin1(d.Name).startsWith("act")) << d.Name;
    // Names must be unique, checked by collecting them in a set as the loop goes.
    EXPECT_FALSE(names.contains(QString::fromLatin1(d.Name))) << d.Name;
    names << QString::fromLatin1(d.Name);
    EXPECT_NE(d.CaptionKey, 0) << d.Name;
    // A header only opens a submenu, so it must have no Execute handler.
    EXPECT_FALSE(d.Header && d.Execute) << d.Name << ": a menu header runs nothing";
  }
  // Modifier combinations are compared as toCombined() ints. A bare key such as Page Down is
  // compared through a plain int cast.
  EXPECT_EQ(MainActionDef(maAlbum_New).Shortcut, (Qt::SHIFT | Qt::Key_Insert).toCombined());
  EXPECT_EQ(MainActionDef(maPage_Print).Shortcut, (Qt::CTRL | Qt::ALT | Qt::Key_P).toCombined());
  EXPECT_EQ(MainActionDef(maPage_Next).Shortcut, int(Qt::Key_PageDown));
  EXPECT_EQ(MainActionDef(maHelp_Faq).Shortcut, (Qt::SHIFT | Qt::Key_F1).toCombined());
  // Pins the caption and hint dictionary keys of this one row to their exact values.
  EXPECT_EQ(MainActionDef(maAlbum_ExportFolder).CaptionKey, 1411);
  EXPECT_EQ(MainActionDef(maAlbum_ExportFolder).HintKey, 1410);
}

}  // namespace
