// The main window on a real catalogue: tool bars, headers, status bar,
// progress, wizard, the enabling rules applied to the actions, the command
// pre-check and the window's life cycle.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLocale>
#include <QMenuBar>
#include <QToolButton>
#include <QRegularExpression>
#include <QTextDocument>
#include <QTimer>

#include "dm/DataMod.h"
#include "lib/jpeg/JpegCodec.h"
#include "lib/app/AppServices.h"
#include "lib/app/FileUtils.h"
#include "lib/picture/ImageUtils.h"
#include "lib/lan/PvCpn.h"
#include "lib/lan/QivLan.h"
#include "platform/CoolBar.h"
#include "platform/IniFile.h"
#include "support/StartupChooser.h"
#include "support/TestCatalogue.h"
#include "support/TestEnv.h"
#include "platform/ProgramLocale.h"
#include "wnd/Main.h"
#include "wnd/album/AlbumProp.h"
#include "wnd/album/WindowList.h"
#include "wnd/pictures/Explorer.h"

namespace {

// Each test gets a fresh environment and catalogue from SetUp, but the window is built only when
// the test calls openWindow, so a test can first fill the catalogue that the window reads when it
// is created and shown.
struct MainWindowTest : ::testing::Test {
  TTestEnv env;
  std::unique_ptr<TDM> dm;
  std::unique_ptr<TfMain> w;

  void SetUp() override { openCatalogue(); }
  // Objects are released in the reverse of their creation order: the window, made after the data
  // module, goes first.
  void TearDown() override {
    w.reset();
    dm.reset();
  }
  // The machine key is written before the catalogue and the data module exist, and it sets the
  // language the dictionary texts are taken in. The ASSERT here ends only this helper, so a failed
  // dictionary load leaves the calling test running with a data module but no texts.
  void openCatalogue(const char* language = "ENGLISH") {
    env.writeMachineKey(language);
    MakeTestCatalogue(env);
    dm = std::make_unique<TDM>();
    ASSERT_TRUE(gQivLang.ImpDictFromFile(SourcePath("/assets/pictavo.dic")));
  }
  // The window is never shown here, so the client area is sized by hand. Tool bar visibility is
  // then taken from the action's check mark, which holds the VIEW setting the window read, so the
  // layout matches what a real start would give.
  void openWindow() {
    w = std::make_unique<TfMain>();
    w->resize(1024, 740);
    // The client area as the shown window lays it out.
    w->ClientArea->resize(1024, 680);
    w->SetToolBarVisible(w->actView_VisibleToolBar->isChecked());
  }
  // Appends and commits one album and returns its key. The read-only flag is stored as "T" or "F",
  // and the password is stored exactly as given.
  int addAlbum(const QString& name, const QString& theme = QString(), bool readOnly = false,
               const QString& password = QString()) {
    dm->ibAlbum.Append();
    dm->ibAlbumNAME->SetAsString(name);
    dm->ibAlbumALBUMTHEME->SetAsString(theme);
    dm->ibAlbumREADONLY->SetAsString(readOnly ? "T" : "F");
    dm->ibAlbumPASSWORD->SetAsString(password);
    dm->ibAlbum.Post();
    dm->Commit();
    return dm->ibAlbumALBUM_KEY->AsInteger();
  }
  // The order is the current page count plus one, so pages added one after another in a new album
  // get orders 1, 2, 3.
  int addPage(const QString& name, const QDate& date = QDate(), const QString& description = QString()) {
    dm->ibPage.Append();
    dm->ibPageNAME->SetAsString(name);
    dm->ibPageORDER->SetAsInteger(dm->ibPage.RecordCount() + 1);
    dm->ibPagePAGEDATE->SetAsDate(date);
    dm->ibPageDESCRIPTION->SetAsString(description);
    dm->ibPage.Post();
    dm->Commit();
    return dm->ibPagePAGE_KEY->AsInteger();
  }
  // Only the path is set. A picture row is enough for the rules that ask whether the page holds
  // pictures, as in the wizard test.
  void addPictureRow(const QString& file) {
    dm->ibPicture.Append();
    dm->ibPicturePICTPATH->SetAsString(file);
    dm->ibPicture.Post();
    dm->Commit();
  }
  // Reports the state the rules last applied to the action, so callers run UpdateMenuStates first
  // when the catalogue has changed.
  bool enabled(TMainAction id) const { return w->Action(id)->isEnabled(); }
};

TEST_F(MainWindowTest, ToolBarsShownAndHidden) {
  openWindow();
  EXPECT_TRUE(w->actView_VisibleToolBar->isChecked()) << "no VIEW section: tool bars shown";
  EXPECT_TRUE(w->actView_VisibleExplorer->isChecked()) << "no VIEW section: explorer shown";
  // With tool bars the cool bar is 51 pixels high, and the surface then needs no extra offset from
  // the real top.
  EXPECT_EQ(w->CoolBar->height(), 51);
  EXPECT_EQ(w->GetImageRealTop(), 0);
  EXPECT_EQ(w->REAL_TOP, 51);
  // Each bar starts where the previous one ends, as wide as its buttons allow.
  int left = 9;
  // For example, a bar with 5 actions is 5 * 30 + 12 = 162 wide, so the next bar starts 162 pixels
  // further right.
  for (TqivToolBar_PV* b : {w->tooAlbum, w->tooPage, w->tooPicture, w->tooTools}) {
    EXPECT_EQ(b->geometry().topLeft(), QPoint(left, 22)) << b->objectName().toStdString();
    EXPECT_EQ(b->width(), int(b->actions().size()) * 30 + 12);
    EXPECT_FALSE(b->isHidden());
    left += b->width();
  }

  w->SetToolBarVisible(false);
  // The page areas are laid out again before the offsets are read, because hiding the bars alone
  // does not move the surface.
  w->SetPageAreas();
  EXPECT_EQ(w->CoolBar->height(), 24);
  EXPECT_EQ(w->GetImageRealTop(), 27);
  EXPECT_EQ(w->REAL_TOP, 24);
  for (TqivToolBar_PV* b : {w->tooAlbum, w->tooPage, w->tooPicture, w->tooTools}) EXPECT_TRUE(b->isHidden());
  EXPECT_EQ(w->imgBackground->y(), 24) << "the surface fills the client area below the cool bar";
}

// A small screen or a large scale factor (1366 x 768 at 2x is 683 x 384):
// the wizard's button and every tool bar command stay in reach.
TEST_F(MainWindowTest, SmallWindowKeepsWizardAndToolsInReach) {
  openWindow();
  // Two heights at 683 wide (a 1366 x 768 screen at 2x), a width below that, and one size large
  // enough for the designed layout.
  for (const QSize client : {QSize(683, 300), QSize(683, 330), QSize(400, 280), QSize(1366, 690)}) {
    w->ClientArea->resize(client);
    w->SetToolBarVisible(true);
    w->UpdateMenuStates();
    ASSERT_FALSE(w->shpWizPan->isHidden());
    // This is the part of the client area below the cool bar. The wizard panel and its button must
    // both fit inside it.
    const QRect area(0, w->CoolBar->height(), client.width(), client.height() - w->CoolBar->height());
    EXPECT_TRUE(area.contains(w->btnWiz->geometry())) << client.width() << "x" << client.height();
    EXPECT_GE(w->shpWizPan->y(), area.top());
    EXPECT_LE(w->shpWizPan->geometry().bottom(), area.bottom()) << client.width() << "x" << client.height();
    if (!w->imgWelcome->isHidden()) {
      EXPECT_LE(w->imgWelcome->geometry().bottom(), w->shpWizPan->y());
    }
    // The fixed place at y 256 is checked only when the client area is at least 680 high; smaller
    // heights move the panel up.
    if (client.height() >= 680) {
      EXPECT_EQ(w->shpWizPan->y(), 256) << "the designed place when there is room";
    }

    // Every command of the four tool bars: on its bar within the cool bar,
    // or in the overflow menu, in the bars' order.
    QList<QAction*> reachable;
    for (TqivToolBar_PV* b : {w->tooAlbum, w->tooPage, w->tooPicture, w->tooTools}) {
      if (b->isHidden()) continue;
      EXPECT_LE(b->geometry().right(), w->CoolBar->width()) << b->objectName().toStdString();
      reachable << b->actions();
    }
    if (!w->btnToolsMore->isHidden()) {
      EXPECT_LE(w->btnToolsMore->geometry().right(), w->CoolBar->width());
      reachable << w->btnToolsMore->menu()->actions();
    }
    // The four bars together hold 22 commands. Whatever does not fit on a bar must appear in the
    // overflow menu, so the total stays 22 at every size.
    EXPECT_EQ(reachable.size(), 22) << client.width();
    // The overflow button appears exactly below 717 pixels of width: it shows at 683 and 400 and
    // stays hidden at 1366.
    EXPECT_EQ(w->btnToolsMore->isHidden(), client.width() >= 717) << client.width();
  }
}

TEST_F(MainWindowTest, ToolBarCommandIsRememberedAcrossRuns) {
  openWindow();
  // Running the command toggles the check mark and the bars together, and the default page size
  // then follows the new surface.
  w->RunAction(maView_VisibleToolBar);
  EXPECT_FALSE(w->actView_VisibleToolBar->isChecked());
  EXPECT_EQ(w->CoolBar->height(), 24);
  EXPECT_EQ(w->GetImageRealTop(), 27);
  EXPECT_EQ(w->FDefaultWidth, w->imgBackground->width());
  EXPECT_EQ(w->FDefaultHeight, w->imgBackground->height());
  w.reset();
  // Destroying the window writes the VIEW section. The defaults passed to ReadBool are the
  // opposite of the expected values, so a missing key fails the check.
  const TIniFile ini(env.path("ZazEvi.ini"));
  EXPECT_FALSE(ini.ReadBool("VIEW", "ToolBar", true));
  EXPECT_TRUE(ini.ReadBool("VIEW", "Explorer", false));
  openWindow();
  EXPECT_FALSE(w->actView_VisibleToolBar->isChecked());
  EXPECT_EQ(w->CoolBar->height(), 24);
}

// The explorer shown when the main window goes shows again at the next
// start, however the window goes (closed by the user, or ended with the
// session) and whatever closes the explorer after it; one the user closed
// stays hidden.
TEST_F(MainWindowTest, ExplorerSettingIsTheOneTheWindowEndedWith) {
  struct Case {
    const char* way;
    bool userClosesTheExplorer;
  };
  // Two ways of ending the window with the explorer open, and one where the user closes the
  // explorer first; only that last case must leave the setting off.
  for (const Case c : {Case{"close", false}, Case{"quit", false}, Case{"close", true}}) {
    const std::string what = std::string(c.way) + (c.userClosesTheExplorer ? " after closing the explorer" : "");
    openWindow();
    w->show();
    w->CreateExplorer();
    ASSERT_TRUE(w->Explorer());
    ASSERT_TRUE(w->actView_VisibleExplorer->isChecked());
    if (c.userClosesTheExplorer) {
      w->Explorer()->close();
      // Pending deleteLater calls are run so the explorer is really gone before its check mark is
      // read.
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      EXPECT_FALSE(w->actView_VisibleExplorer->isChecked()) << what;
    }
    if (std::string(c.way) == "quit") {
      w->QuitWithoutQuestion();
    } else {
      EXPECT_TRUE(w->close()) << what;  // the question answered yes
    }
    // The rest of the program's windows close after the main one.
    if (w->Explorer()) w->Explorer()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    w.reset();
    // The stored value must equal whether the explorer was open when the window ended.
    EXPECT_EQ(TIniFile(env.path("ZazEvi.ini")).ReadBool("VIEW", "Explorer", !c.userClosesTheExplorer),
              !c.userClosesTheExplorer)
        << what;
  }
}

TEST_F(MainWindowTest, HeadersWithAndWithoutAlbumPageAndCategory) {
  openWindow();
  EXPECT_EQ(w->lblHeadAlbumName->text(), "(no album)");
  EXPECT_EQ(w->lblHeadPageName->text(), "(no page)");
  EXPECT_TRUE(w->lblThemeCaption->isHidden());
  EXPECT_TRUE(w->lblHeadThemeName->isHidden());

  // The category labels appear only once the current album has a non-empty theme.
  addAlbum("Summer 2006", "Holidays");
  w->UpdateHeaders();
  EXPECT_EQ(w->lblHeadAlbumName->text(), "Summer 2006");
  EXPECT_EQ(w->lblHeadPageName->text(), "(no page)");
  addPage("The beach");
  w->UpdateHeaders();
  EXPECT_EQ(w->lblAlbumCaption->text(), "Album:");
  EXPECT_EQ(w->lblHeadPageName->text(), "The beach");
  EXPECT_EQ(w->lblThemeCaption->text(), "Category:");
  EXPECT_EQ(w->lblHeadThemeName->text(), "Holidays");
  EXPECT_FALSE(w->lblThemeCaption->isHidden());
  EXPECT_FALSE(w->lblHeadThemeName->isHidden());
  // Left to right from 3, each label as wide as its text plus 3 (captions) or 25 (names).
  TqivLabel_PV* order[] = {w->lblAlbumCaption, w->lblHeadAlbumName, w->lblPageCaption,
                           w->lblHeadPageName, w->lblThemeCaption,  w->lblHeadThemeName};
  // For example, a caption whose text is 40 pixels wide is 43 wide, so the name label after it
  // starts at 3 + 43 = 46.
  int left = 3;
  for (int i = 0; i < 6; ++i) {
    const int extra = i % 2 == 0 ? 3 : 25;
    EXPECT_EQ(order[i]->x(), left) << i;
    EXPECT_EQ(order[i]->width(), order[i]->fontMetrics().horizontalAdvance(order[i]->text()) + extra) << i;
    left += order[i]->width();
  }

  // Clearing the theme and posting the row is enough to hide both category labels again on the
  // next UpdateHeaders.
  dm->ibAlbum.Edit();
  dm->ibAlbumALBUMTHEME->SetAsString("");
  dm->ibAlbum.Post();
  w->UpdateHeaders();
  EXPECT_TRUE(w->lblThemeCaption->isHidden());
  EXPECT_TRUE(w->lblHeadThemeName->isHidden());
}

TEST_F(MainWindowTest, StatusPanelShowsPageDateAndDescription) {
  addAlbum("Trip");
  const QDate date(2006, 7, 14);
  // The date is formatted in the program's locale with the short format, so the expected text
  // follows whatever locale the test runs in.
  const QString dateText = "Date: " + ProgramLocale().toString(date, QLocale::ShortFormat);
  struct {
    QDate date;
    const char* description;
    QString expected;
  } cases[] = {
      {QDate(), "  ", ""},
      {date, "", dateText},
      {QDate(), " On the bridge ", "On the bridge"},
      {date, "On the bridge", dateText + ", On the bridge"},
  };
  addPage("p");
  openWindow();
  // Blanks are trimmed, a lone date or a lone description shows on its own, and the two are joined
  // by ", " when both are present.
  for (const auto& c : cases) {
    dm->ibPage.Edit();
    dm->ibPagePAGEDATE->SetAsDate(c.date);
    dm->ibPageDESCRIPTION->SetAsString(c.description);
    dm->ibPage.Post();
    w->UpdStatusBar();
    EXPECT_EQ(w->StatusText(), c.expected);
  }
  // A hint takes the panel for a while; a blank one gives it back.
  w->DisplayHint("Copy the selected picture");
  EXPECT_EQ(w->StatusText(), "Copy the selected picture");
  // A hint of blanks counts as empty and gives back the page text left by the last case.
  w->DisplayHint("  ");
  EXPECT_EQ(w->StatusText(), dateText + ", On the bridge");
}

// A picture's hint with a comment of many lines, or a page description of
// several, keeps the status bar one line high: the first line shows, the
// whole text on hover.
TEST_F(MainWindowTest, StatusPanelKeepsOneLineAndShowsTheRestOnHover) {
  addAlbum("Trip");
  addPage("p");
  openWindow();
  w->show();
  QCoreApplication::processEvents();
  const int height = w->StatusBar->height();
  const int width = w->width();
  QStringList lines;
  // Twenty lines, each holding markup, so the tip must keep the text as it is rather than render
  // it as bold.
  for (int i = 1; i <= 20; ++i) lines << QString("Comment line %1 <b>%1</b>").arg(i);
  // Both line-break styles are tried; the plain text of the tip must come back with "\n" breaks in
  // either case.
  for (const QString& text : {lines.join("\n"), lines.join("\r\n")}) {
    w->DisplayHint("Description: Harbour\nComment: " + text);
    QCoreApplication::processEvents();
    EXPECT_EQ(w->StatusText(), QString::fromUtf8("Description: Harbour \u2026"));
    EXPECT_EQ(w->StatusBar->height(), height);
    EXPECT_EQ(w->width(), width);
    QTextDocument tip;
    const QString shown = w->StatusInfo->toolTip();
    // The tip may be rich or plain text, so it is parsed with the matching QTextDocument call
    // before its plain text is compared.
    if (Qt::mightBeRichText(shown))
      tip.setHtml(shown);
    else
      tip.setPlainText(shown);
    EXPECT_EQ(tip.toPlainText(), QString("Description: Harbour\nComment: " + lines.join("\n")));
  }
  // One line shows as it is, with no tip.
  const QString wide = QString("word ").repeated(200).trimmed();
  w->DisplayHint(wide);
  QCoreApplication::processEvents();
  EXPECT_EQ(w->StatusText(), wide);
  EXPECT_TRUE(w->StatusInfo->toolTip().isEmpty());
  EXPECT_EQ(w->width(), width) << "a long line is cut, not the window widened";
  EXPECT_EQ(w->StatusBar->height(), height);
}

TEST_F(MainWindowTest, ProgressPanel) {
  openWindow();
  // Any positive value shows the panel at its fixed width of 100.
  w->UpdateProgress(50);
  EXPECT_EQ(w->StatusProgress->width(), 100);
  // The bar is inset 3 on the left and 5 from the top of a 100 x 20 panel. At 50 it ends at x 50,
  // and at 100 it ends at x 99, one pixel inside the right edge.
  EXPECT_EQ(TStatusProgress::BarRect(100, 20, 50), QRect(QPoint(3, 5), QPoint(50, 16)));
  EXPECT_EQ(TStatusProgress::BarRect(100, 20, 100), QRect(QPoint(3, 5), QPoint(99, 16)));
  w->StatusProgress->resize(100, 20);
  QImage shot(w->StatusProgress->size(), QImage::Format_RGB32);
  w->StatusProgress->render(&shot);
  // Pixel 10 lies inside the bar at 50 percent, while pixel 70 lies beyond its right end at 50.
  EXPECT_EQ(shot.pixelColor(10, 10), QColor(0, 0, 128)) << "navy bar";
  EXPECT_NE(shot.pixelColor(70, 10), QColor(0, 0, 128)) << "beyond half the panel";

  // -1 keeps the panel at full width but gives an invalid bar rectangle, so nothing is filled in.
  w->UpdateProgress(-1);
  EXPECT_EQ(w->StatusProgress->width(), 100);
  EXPECT_FALSE(TStatusProgress::BarRect(100, 20, -1).isValid());
  w->StatusProgress->resize(100, 20);
  w->StatusProgress->render(&shot);
  EXPECT_NE(shot.pixelColor(10, 10), QColor(0, 0, 128)) << "-1: the empty panel";

  // 0 collapses the panel to no width at all.
  w->UpdateProgress(0);
  EXPECT_EQ(w->StatusProgress->width(), 0);
}

TEST_F(MainWindowTest, WizardFollowsTheCatalogue) {
  openWindow();
  auto shown = [this] { return !w->shpWizPan->isHidden(); };
  // Empty catalogue: create an album.
  w->UpdateMenuStates();
  ASSERT_TRUE(shown());
  // Mode 0 is an empty catalogue, 1 is an album without pages, and 2 is a page without pictures or
  // background, as the steps below set up.
  EXPECT_EQ(w->FWizMod, 0);
  EXPECT_EQ(w->btnWiz->text(), "Create an album");
  EXPECT_EQ(w->lblWizTxt->text(),
            "Welcome to Pictavo! Pictavo keeps your photos in albums, and each album is made of pages on which you "
            "lay out your pictures.\n\nTo begin, create your first album: give it a name and, if you like, a "
            "description and a category.\n\nAn album can be protected by a pass code or made read-only in its "
            "properties.\n\nClick \u201cCreate an album\u201d to start.");
  EXPECT_EQ(w->shpWizPan->BrushColor(), TColor(0xF7F7F4));
  EXPECT_FALSE(w->imgWelcome->isHidden());
  EXPECT_TRUE(w->imgBackground->isHidden()) << "the wizard shows on a cleared surface";
  // Placed from the window's width.
  const int b = (w->ClientArea->width() - w->shpWizPan->width() + 8) / 2;
  EXPECT_EQ(w->shpWizPan->pos(), QPoint(b - 4, 256));
  EXPECT_EQ(w->shpWizBck->pos(), QPoint(b + 4, 264));
  EXPECT_EQ(w->lblWizTxt->pos(), QPoint(b + 12, 272));
  // The button keeps a margin of 32 from the panel's right edge and 10 from its bottom edge.
  EXPECT_EQ(w->btnWiz->geometry().right() + 1, w->shpWizPan->geometry().right() + 1 - 32);
  EXPECT_EQ(w->btnWiz->geometry().bottom() + 1, w->shpWizPan->geometry().bottom() + 1 - 10);
  EXPECT_EQ(w->imgWelcome->y(), 80);

  addAlbum("A");
  w->UpdateMenuStates();
  ASSERT_TRUE(shown());
  EXPECT_EQ(w->FWizMod, 1);
  EXPECT_EQ(w->btnWiz->text(), "Add a page");
  EXPECT_EQ(w->lblWizTxt->text(),
            "This album has no page yet.\n\nA page is a free surface on which you place, size and caption your "
            "pictures.\n\nClick \u201cAdd a page\u201d to create the first page of the album.");
  EXPECT_EQ(w->shpWizPan->BrushColor(), TColor(0xEAF8FF));

  addPage("P");
  w->UpdateMenuStates();
  ASSERT_TRUE(shown());
  EXPECT_EQ(w->FWizMod, 2);
  EXPECT_EQ(w->btnWiz->text(), "Add pictures");

  QImage back(8, 8, QImage::Format_BGR888);
  back.fill(Qt::darkGreen);
  // A real 8 x 8 JPEG is written so that the background path names a decodable picture in the
  // images folder.
  WriteTextFile(GetImageFilePath("back.jpg"), jpegcodec::Encode(back, 90));
  dm->ibPage.Edit();
  dm->ibPageBGPICTPATH->SetAsString("back.jpg");
  dm->ibPage.Post();
  w->UpdateMenuStates();
  EXPECT_FALSE(shown()) << "a background picture hides the wizard";
  EXPECT_TRUE(w->btnWiz->isHidden());
  EXPECT_FALSE(w->imgBackground->isHidden());

  dm->ibPage.Edit();
  dm->ibPageBGPICTPATH->SetAsString("");
  dm->ibPage.Post();
  // The background is cleared first so that only the picture row can account for the hidden
  // wizard.
  addPictureRow("a.jpg");
  w->UpdateMenuStates();
  EXPECT_FALSE(shown()) << "pictures hide the wizard";
}

TEST_F(MainWindowTest, WizardStaysAwayFromReadOnlyAndLockedAlbums) {
  openWindow();
  addAlbum("Read only", "", true);
  w->UpdateMenuStates();
  EXPECT_TRUE(w->shpWizPan->isHidden());
  addAlbum("Locked", "", false, "hash");
  // A protected album hides the wizard until its password is accepted, and even then the welcome
  // picture stays hidden while the view is locked.
  w->FPasswordValide = false;
  w->UpdateMenuStates();
  EXPECT_TRUE(w->shpWizPan->isHidden());
  w->FPasswordValide = true;
  w->FLockView = true;
  w->UpdateMenuStates();
  EXPECT_FALSE(w->shpWizPan->isHidden());
  EXPECT_TRUE(w->imgWelcome->isHidden()) << "the welcome picture stays hidden on a locked view";
}

TEST_F(MainWindowTest, RulesAppliedToTheCatalogue) {
  addAlbum("Three pages");
  addPage("one");
  const int second = addPage("two");
  addPage("three");
  openWindow();
  // The middle of three pages enables both moves and the reordering of pages.
  ASSERT_TRUE(dm->ibPage.Locate("PAGE_KEY", second));
  w->UpdateMenuStates();
  EXPECT_TRUE(enabled(maPage_Previous));
  EXPECT_TRUE(enabled(maPage_Next));
  EXPECT_TRUE(enabled(maAlbum_PageOrder));
  // The rules move the page cursor to test for neighbours, so they must put it back on the page
  // they found it on.
  EXPECT_EQ(dm->ibPagePAGE_KEY->AsInteger(), second) << "the cursor tests put the page back";
  EXPECT_FALSE(enabled(maImage_Paste));
  EXPECT_FALSE(enabled(maPage_Print)) << "nothing to print before a page with pictures";

  dm->ibPage.First();
  w->UpdateMenuStates();
  EXPECT_FALSE(enabled(maPage_Previous));
  EXPECT_TRUE(enabled(maPage_Next));
  dm->ibPage.Last();
  w->UpdateMenuStates();
  EXPECT_TRUE(enabled(maPage_Previous));
  EXPECT_FALSE(enabled(maPage_Next));

  // A held picture can be pasted while its file is in the images folder.
  QDir().mkpath(GetImagesFolder());
  // Only the file's presence in the images folder matters to the paste rule, not its content.
  WriteTextFile(GetImageFilePath("held.jpg"), "jpeg");
  w->FCopyImage.FileName = "held.jpg";
  w->FCopyImage.Mode = 1;
  w->UpdateMenuStates();
  EXPECT_TRUE(enabled(maImage_Paste));
  QFile::remove(GetImageFilePath("held.jpg"));
  w->UpdateMenuStates();
  EXPECT_FALSE(enabled(maImage_Paste));
  // A name that climbs out of the images folder does not count as a held picture, even though a
  // file could exist there.
  w->FCopyImage.FileName = "../outside.jpg";
  EXPECT_FALSE(w->FCopyImage.HoldsExistingPicture());
}

TEST_F(MainWindowTest, RulesLeaveAPageBeingEditedAlone) {
  addAlbum("Album");
  addPage("one");
  addPage("two");
  openWindow();
  dm->ibPage.First();
  dm->ibPage.Edit();
  // The row is left in edit mode with an unsaved name.
  dm->ibPageNAME->SetAsString("renamed, not saved");
  w->UpdateMenuStates();
  EXPECT_EQ(dm->ibPage.State(), dsEdit) << "working out the rules must not post the row";
  EXPECT_FALSE(enabled(maPage_Previous));
  EXPECT_TRUE(enabled(maPage_Next));
  // Cancel restores the old name, which shows the rules never posted the edit.
  dm->ibPage.Cancel();
  EXPECT_EQ(dm->ibPageNAME->AsString(), "one");
}

TEST_F(MainWindowTest, LockButtonsTurnsCommandsOffAndBack) {
  addAlbum("A");
  addPage("P");
  openWindow();
  w->LockButtons(true);
  EXPECT_TRUE(w->LockedButton());
  // Commands named by the lock rules go off together, including both window-size commands.
  for (TMainAction id : {maTool_ImportAlbum, maView_MaximizeWindow, maView_RestoreWindow, maView_VisibleToolBar,
                         maAlbum_ViewList, maPage_Append, maTool_ExportAlbum})
    EXPECT_FALSE(enabled(id)) << MainActionDef(id).Name;
  EXPECT_TRUE(enabled(maFile)) << "the menu headers stay";
  // Commands that the lock rules do not name keep their state.
  EXPECT_TRUE(enabled(maView_VisibleExplorer)) << "not named by the rules";
  w->LockButtons(false);
  for (TMainAction id : {maTool_ImportAlbum, maView_VisibleToolBar, maAlbum_ViewList, maPage_Append})
    EXPECT_TRUE(enabled(id)) << MainActionDef(id).Name;
}

TEST_F(MainWindowTest, EveryCommandHasABodyAndHeadingsRunNothing) {
  openWindow();
  // No command can answer that it is not available.
  for (const TMainActionDef& d : MainActionTable()) {
    if (!d.Header) {
      EXPECT_NE(d.Execute, nullptr) << d.Name;
    }
  }
  // Menu headings run nothing; disabled commands do not run.
  w->RunAction(maTools);
  // With no album, the properties command is disabled. Neither call may show a dialog or log the
  // "not available" line.
  w->RunAction(maAlbum_Properties);
  EXPECT_TRUE(env.ui.shown.isEmpty());
  EXPECT_FALSE(ReadTextFile(env.path("Pictavo.log")).contains("[SORR 8000032]"));
}

TEST_F(MainWindowTest, DisabledMenusAndControlsSwallowCommands) {
  openWindow();
  // Turning the menus off disables every top menu except View.
  w->DisableMenus();
  EXPECT_FALSE(w->EnabledMenus());
  for (TMainAction id : {maFile, maAlbum, maImage, maPage, maHelp, maTools}) EXPECT_FALSE(enabled(id));
  EXPECT_TRUE(enabled(maView));
  // Shortcuts reach the commands through the same pre-check. Import album
  // starts by asking for its package: the one answer queued is taken only
  // when the command runs (an empty answer is a cancelled dialog).
  env.ui.fileAnswers = {QString()};
  // The shortcut path goes through the same pre-check, so the queued file answer must still be
  // there afterwards.
  w->actTool_ImportAlbum->trigger();
  w->RunAction(maHelp_About);
  EXPECT_TRUE(env.ui.shown.isEmpty());
  // An untouched answer queue proves the import never began.
  EXPECT_EQ(env.ui.fileAnswers.size(), 1) << "no file asked for while the menus are off";
  w->RunAction(maView_VisibleToolBar);
  EXPECT_FALSE(w->actView_VisibleToolBar->isChecked()) << "the view menu stays usable";
  w->EnableMenus();
  for (TMainAction id : {maFile, maAlbum, maImage, maPage, maHelp, maTools}) EXPECT_TRUE(enabled(id));
  // With the menus back on, the import runs and takes the empty answer, which counts as a
  // cancelled file dialog.
  w->actTool_ImportAlbum->trigger();
  EXPECT_TRUE(env.ui.fileAnswers.isEmpty()) << "the package was asked for";
  EXPECT_TRUE(w->EnabledMenus()) << "a cancelled import gives the menus back";

  // With controls disabled, even the View commands are swallowed, whether run by id or triggered
  // directly.
  w->FControlDisabled = true;
  w->RunAction(maView_VisibleToolBar);
  EXPECT_FALSE(w->actView_VisibleToolBar->isChecked());
  // Triggering a checkable action would normally flip its check mark; here the mark stays off.
  w->actView_VisibleToolBar->trigger();
  EXPECT_FALSE(w->actView_VisibleToolBar->isChecked()) << "a swallowed command leaves its check mark";
  // The working folder is left at the program folder.
  EXPECT_EQ(QDir::currentPath() + "/", GetProgramFolder());
}

TEST_F(MainWindowTest, CloseAsksFirst) {
  openWindow();
  // Cancelling the question keeps the window open, and exactly one question dialog is shown.
  env.ui.answer = [](QDialog*) { return int(mrCancel); };
  EXPECT_FALSE(w->FormCloseQuery());
  ASSERT_EQ(env.ui.shown.size(), 1);
  EXPECT_EQ(env.ui.shown[0].className, "TfAskMsg");
  EXPECT_TRUE(env.ui.shown[0].texts.contains("Do you want to quit Pictavo?"));
  env.ui.answer = [](QDialog*) { return int(mrOk); };
  EXPECT_TRUE(w->FormCloseQuery());
}

TEST_F(MainWindowTest, FirstShowOnAnEmptyCatalogue) {
  openWindow();
  // The start-up chooser goes on to create an album, whose window is cancelled.
  QStringList windows;
  // Records the class of every dialog in the order it is shown; the chooser can only create
  // because opening is disabled with no albums.
  env.ui.answer = [&windows](QDialog* d) {
    windows << d->metaObject()->className();
    if (auto* chooser = qobject_cast<TfAlbumListOpenApp*>(d)) {
      EXPECT_FALSE(chooser->radOpenAlbum->isEnabled());
      chooser->btnOpenClick();
      EXPECT_EQ(chooser->ActionMode(), oamCreate);
    } else if (auto* prop = qobject_cast<TfAlbumProp*>(d)) {
      prop->btnCancelClick();
    }
    // Each dialog returns the result its own button click set.
    return d->result();
  };
  w->show();
  EXPECT_EQ(windows, QStringList({"TfAlbumListOpenApp", "TfAlbumProp"}));
  EXPECT_FALSE(w->FirstShowEvent);
  EXPECT_EQ(w->windowTitle(), "Pictavo 2007b - Photo albums");
  // Showing the window arms a single-shot 200 ms timer.
  EXPECT_TRUE(w->timParams->isActive());
  EXPECT_EQ(w->timParams->interval(), 200);
  EXPECT_TRUE(w->timParams->isSingleShot());
  // The cancelled album window leaves the catalogue empty, so the wizard is back in mode 0.
  EXPECT_TRUE(dm->ibAlbum.IsEmpty()) << "the album offered at start is dropped when not confirmed";
  EXPECT_EQ(w->FWizMod, 0);
  EXPECT_FALSE(w->shpWizPan->isHidden());
  EXPECT_EQ(w->menuBar(), w->mnuMainMenu);
  EXPECT_EQ(w->mnuMainMenu->actions().size(), 7);
  EXPECT_EQ(w->mnuMainMenu->actions().first()->text(), "&File");
  w->hide();
}

TEST_F(MainWindowTest, FirstShowOpensTheCurrentAlbum) {
  addAlbum("Family");
  addPage("Grandma");
  openWindow();
  // The start-up chooser: open the album it offers.
  env.ui.answer = [](QDialog* d) { return OpenTheOfferedAlbum(d).value_or(int(mrCancel)); };
  w->show();
  // The window's current album and page keys must match the data module's cursors after the
  // offered album is opened.
  EXPECT_EQ(w->FCurAlbKey, dm->ibAlbumALBUM_KEY->AsInteger());
  EXPECT_EQ(w->FCurPageKey, dm->ibPagePAGE_KEY->AsInteger());
  EXPECT_FALSE(w->FLockView);
  EXPECT_EQ(w->FWizMod, 2);
  EXPECT_EQ(w->lblHeadAlbumName->text(), "Family");
  w->hide();
}

TEST_F(MainWindowTest, CreationSetsTheOtherUnitsTexts) {
  openWindow();
  EXPECT_EQ(RSC_STR_FILEUTIL_KB, "KB");
  // The global window pointer is set while the window exists and cleared when it is destroyed.
  EXPECT_EQ(fMain, w.get());
  // Sixteen images are set up for the picture tools.
  EXPECT_EQ(w->imgImageTools.size(), 16);
  EXPECT_EQ(w->Action(maAlbum_New)->text(), "&New album...");
  EXPECT_EQ(w->Action(maAlbum_New)->statusTip(), "Create a new album");
  EXPECT_EQ(w->Action(maImage_Copy)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_C));
  w.reset();
  EXPECT_EQ(fMain, nullptr);
}

TEST(MainWindowFrench, TextsFollowTheInstallationLanguage) {
  // The window puts its texts into other units' globals: give them back afterwards.
  struct TKeep {
    QString b = RSC_STR_FILEUTIL_B, kb = RSC_STR_FILEUTIL_KB, mb = RSC_STR_FILEUTIL_MB, gb = RSC_STR_FILEUTIL_GB;
    QString byte = RSC_STR_FILEUTIL_BYTE;
    QString i1 = IMAGEUTIL_0001, i2 = IMAGEUTIL_0002, i3 = IMAGEUTIL_0003;
    ~TKeep() {
      RSC_STR_FILEUTIL_B = b, RSC_STR_FILEUTIL_KB = kb, RSC_STR_FILEUTIL_MB = mb, RSC_STR_FILEUTIL_GB = gb;
      RSC_STR_FILEUTIL_BYTE = byte;
      IMAGEUTIL_0001 = i1, IMAGEUTIL_0002 = i2, IMAGEUTIL_0003 = i3;
    }
  } keep;
  TTestEnv env;
  env.writeMachineKey("FRENCH");
  MakeTestCatalogue(env);
  TDM dm;
  ASSERT_TRUE(gQivLang.ImpDictFromFile(SourcePath("/assets/pictavo.dic")));
  TfMain w;
  // With the French machine key, the headers, wizard button, menu texts and the other units'
  // globals all take French texts from the dictionary.
  EXPECT_EQ(w.lblHeadAlbumName->text(), "(aucun album)");
  EXPECT_EQ(w.btnWiz->text(), "Créer un album");
  EXPECT_EQ(w.Action(maFile)->text(), "&Fichier");
  EXPECT_EQ(RSC_STR_FILEUTIL_KB, "Ko");
  EXPECT_EQ(IMAGEUTIL_0002, "Ne peut faire pivoter qu'une image de 32 bits.");
}

// The installation copies every icon the window names from the icon theme.
TEST(MainIcons, EveryIconIsInstalledFromTheTheme) {
  QFile f(SourcePath("/cmake/Icons.cmake"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QString cmake = QString::fromUtf8(f.readAll());
  // Captures everything between "set(PV_ICONS" and the next closing bracket, and then splits it on
  // runs of white space into icon names.
  const QRegularExpression list(R"(set\(PV_ICONS\s+([^)]*)\))");
  const auto m = list.match(cmake);
  ASSERT_TRUE(m.hasMatch());
  const QStringList installed = m.captured(1).split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
  const QString theme = QStringLiteral("/usr/share/icons/gnome");
  const bool haveTheme = QDir(theme).exists();
  for (const QString& name : TfMain::IconNames()) {
    EXPECT_TRUE(installed.contains(name)) << name.toStdString();
    // The theme check runs only when the theme folder exists on this machine; the install list is
    // checked either way.
    if (!haveTheme) continue;
    for (const char* size : {"16x16", "22x22"}) {
      const QStringList found = QDir(theme + "/" + size).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
      bool exists = false;
      // Every category folder is searched at both sizes; the icon needs to exist in at least one
      // of them.
      for (const QString& category : found)
        exists = exists || QFile::exists(theme + "/" + size + "/" + category + "/" + name + ".png");
      EXPECT_TRUE(exists) << name.toStdString() << " " << size;
    }
  }
}

}  // namespace
