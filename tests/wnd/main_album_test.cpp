// The main window's album and page commands on a real catalogue, with the
// property windows, questions and pickers answered by a script: new albums
// and pages, their deletion, navigation, page order, page transfer, the
// dynamic lists and the explorer's place.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

#include "db/IBSQL.h"
#include "dm/DataMod.h"
#include "lib/app/AppServices.h"
#include "lib/app/PassCode.h"
#include "lib/jpeg/JpegCodec.h"
#include "lib/forms/KnowMsg.h"
#include "lib/lan/PvCpn.h"
#include "lib/lan/QivLan.h"
#include "platform/CoolBar.h"
#include "platform/Delphi.h"
#include "support/TestCatalogue.h"
#include "support/TestEnv.h"
#include "wnd/Main.h"
#include "wnd/album/AlbumPackage.h"
#include "wnd/album/AlbumProp.h"
#include "wnd/album/ListDialogs.h"
#include "wnd/album/PassCodeDialogs.h"
#include "wnd/pictures/Explorer.h"

namespace {

// Album 1 "Summer" with the pages 11 "Beach" (order 1), 12 "Dunes" (2) and
// 13 "Harbour" (3); album 2 "Winter" with 21 "Snow" (1) and 22 "Ice" (2).
const QStringList kTwoAlbums = {
    "SET GENERATOR GEN_ALBUM TO 100",
    "SET GENERATOR GEN_PAGE TO 200",
    "SET GENERATOR GEN_PICTURE TO 300",
    "INSERT INTO ALBUM (ALBUM_KEY, NAME, READONLY) VALUES (1, 'Summer', 'F')",
    "INSERT INTO ALBUM (ALBUM_KEY, NAME, READONLY) VALUES (2, 'Winter', 'F')",
    "INSERT INTO \"PAGE\" (PAGE_KEY, PAGEALBUM_KEY, \"ORDER\", NAME, BGCOLOR) VALUES (11, 1, 1, 'Beach', 0)",
    "INSERT INTO \"PAGE\" (PAGE_KEY, PAGEALBUM_KEY, \"ORDER\", NAME, BGCOLOR) VALUES (12, 1, 2, 'Dunes', 0)",
    "INSERT INTO \"PAGE\" (PAGE_KEY, PAGEALBUM_KEY, \"ORDER\", NAME, BGCOLOR) VALUES (13, 1, 3, 'Harbour', 0)",
    "INSERT INTO \"PAGE\" (PAGE_KEY, PAGEALBUM_KEY, \"ORDER\", NAME, BGCOLOR) VALUES (21, 2, 1, 'Snow', 0)",
    "INSERT INTO \"PAGE\" (PAGE_KEY, PAGEALBUM_KEY, \"ORDER\", NAME, BGCOLOR) VALUES (22, 2, 2, 'Ice', 0)",
};

// The fixture builds a catalogue with extra SQL per test and a main window answered by user; count
// and pages query the database directly, apart from the data module's cursors, so they see what
// was stored.
struct MainAlbumTest : ::testing::Test {
  TTestEnv env;
  std::unique_ptr<TDM> dm;
  std::unique_ptr<TfMain> w;
  QStringList windows;  // classes of the windows shown, in order
  // The scripted user, asked with each window before it closes.
  std::function<int(QDialog*)> user = [](QDialog* d) { return int(mrCancel); };

  // Also called by hand between the cases of MovePageToTable, so it must take repeated calls: w
  // may already be null.
  void TearDown() override {
    SetAlbumCheckList(nullptr);
    if (w) w->ReleaseExplorer();
    w.reset();
    dm.reset();
  }
  // Must be the first call of each test: machine key, catalogue, data module, dictionary and
  // images folder come before the main window.
  void open(const QStringList& extra, const char* language = "ENGLISH") {
    // Each test is a run of its own: no tip counts as seen already.
    gHistoryTips.clear();
    env.writeMachineKey(language);
    MakeTestCatalogue(env, extra);
    dm = std::make_unique<TDM>();
    ASSERT_TRUE(gQivLang.ImpDictFromFile(SourcePath("/assets/pictavo.dic")));
    QDir().mkpath(GetImagesFolder());
    // Refresh then First makes the first album current before the main window is built.
    dm->ibAlbum.Refresh();
    dm->ibAlbum.First();
    w = std::make_unique<TfMain>();
    w->resize(1024, 740);
    // user is read at each call, so a test can swap it between commands.
    env.ui.answer = [this](QDialog* d) {
      windows << d->metaObject()->className();
      return user(d);
    };
    // open({}) leaves no album, and then no canvas is loaded.
    if (!dm->ibAlbum.IsEmpty()) w->LoadCanvas();
  }
  // Opens a page of the current album as the user would see it.
  void showPage(int APageKey) {
    // A fatal assertion in this helper only returns from the helper; the test goes on.
    ASSERT_TRUE(dm->ibPage.Locate("PAGE_KEY", APageKey));
    w->LoadCanvas();
  }
  // Returns the first column of the first row as an integer, for COUNT(*) and single-value selects
  // alike.
  int count(const QString& sql) {
    TIBQuery q;
    q.SetDatabase(&dm->PictavoDatabase);
    q.SetSQL(sql);
    q.Open();
    const int n = q.Fields(0)->AsInteger();
    q.Close();
    return n;
  }
  // "order name" of an album's pages, in their order.
  QStringList pages(int AAlbumKey) {
    TIBQuery q;
    q.SetDatabase(&dm->PictavoDatabase);
    // PAGE_KEY breaks ties, so two pages with the same order still come back in a fixed order.
    q.SetSQL("SELECT \"ORDER\", NAME FROM \"PAGE\" WHERE PAGEALBUM_KEY = ? ORDER BY \"ORDER\", PAGE_KEY");
    q.Params()[0].SetAsInteger(AAlbumKey);
    q.Open();
    QStringList out;
    for (q.FetchAll(); !q.Eof(); q.Next()) out << q.Fields(0)->AsString() + " " + q.Fields(1)->AsString();
    q.Close();
    return out;
  }
  // Writes a 16 by 12 JPEG of one colour into the images folder under the given bare name.
  static void jpeg(const QString& AName, QColor AColor = Qt::green) {
    QImage img(16, 12, QImage::Format_RGB32);
    img.fill(AColor);
    ASSERT_NO_THROW(jpegcodec::EncodeFile(img, GetImageFilePath(AName)));
  }
  static QStringList imageFiles() { return QDir(GetImagesFolder()).entryList(QDir::Files, QDir::Name); }
  int thumbnails() { return CountThumbnailRows(*dm); }
  bool logHas(const char* AText) { return ReadTextFile(env.path("Pictavo.log")).contains(AText); }
};

TEST_F(MainAlbumTest, InsertBeforeTheSecondPageThenCancelThenSave) {
  open(kTwoAlbums);
  // Page 12, "Dunes", holds order 2 of Summer.
  showPage(12);
  QStringList during;
  QString name;
  user = [&](QDialog* d) {
    if (auto* p = qobject_cast<TfPageProp*>(d)) {
      // Read while the window is open: from order 2 on, the pages have already moved down by one.
      during = pages(1);
      name = dm->ibPageNAME->AsString();
      p->btnCancelClick();
    }
    return d->result();
  };
  w->UpdateMenuStates();
  w->RunAction(maPage_Insert);
  EXPECT_EQ(windows, QStringList({"TfPageProp"}));
  EXPECT_EQ(during, QStringList({"1 Beach", "3 Dunes", "4 Harbour"})) << "the pages from the second on move down";
  EXPECT_EQ(name, "Page 4");
  // With the window cancelled, the orders are 1, 2 and 3 again and page 12 stays current.
  EXPECT_EQ(pages(1), QStringList({"1 Beach", "2 Dunes", "3 Harbour"})) << "cancelled: the shift is taken back";
  EXPECT_EQ(dm->ibPagePAGE_KEY->AsInteger(), 12);
  EXPECT_EQ(w->FCurPageKey, 12);

  // Saved, the new page takes the second place and is shown.
  user = [&](QDialog* d) {
    if (auto* p = qobject_cast<TfPageProp*>(d)) p->btnSaveClick();
    return d->result();
  };
  w->RunAction(maPage_Insert);
  EXPECT_EQ(pages(1), QStringList({"1 Beach", "2 Page 4", "3 Dunes", "4 Harbour"}));
  EXPECT_EQ(dm->ibPageNAME->AsString(), "Page 4");
  EXPECT_EQ(w->FCurPageKey, 202) << "key 201 went with the cancelled page";
  EXPECT_EQ(w->AlbumKeyBeforeInsert(), 1);
  EXPECT_EQ(w->PageKeyBeforeInsert(), 12);
  EXPECT_EQ(w->lblHeadPageName->text(), "Page 4");
}

TEST_F(MainAlbumTest, AppendAfterADeletionCopiesTheStretchedBackground) {
  QStringList extra = kTwoAlbums;
  // Harbour gets a stretched background and a colour; Dunes gets a picture whose tag key 7 matches
  // the EXIF row.
  extra << "UPDATE \"PAGE\" SET BGPICTPATH = 'back.jpg', BGPICTSTRECH = 'T', BGCOLOR = 1193046 WHERE PAGE_KEY = 13"
        << "INSERT INTO PICTURE (PICT_KEY, PICTPAGE_KEY, PICTPATH, PICTTAG_KEY) VALUES (1, 12, 'dune.jpg', 7)"
        << "INSERT INTO TAG (TAG_TYPE, TAG_KEY, TAG_ORDER, TAG_CODE, VAL_TEXT) VALUES ('EXIF', 7, 1, 'Make', 'Cam')";
  open(extra);
  jpeg("back.jpg", Qt::blue);
  jpeg("dune.jpg");

  // The middle page goes with its picture, its tags and its file; the
  // orders keep their gap.
  showPage(12);
  // Every question is answered OK, so the deletion's confirmation (TfAskMsg) is accepted.
  user = [](QDialog*) { return int(mrOk); };
  w->UpdateMenuStates();
  w->RunAction(maPage_Remove);
  EXPECT_EQ(windows, QStringList({"TfAskMsg"}));
  // Orders are not renumbered after a deletion: 1 and 3 remain.
  EXPECT_EQ(pages(1), QStringList({"1 Beach", "3 Harbour"}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM PICTURE"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM TAG"), 0);
  EXPECT_FALSE(QFile::exists(GetImageFilePath("dune.jpg")));
  EXPECT_TRUE(w->EnabledMenus());

  // Appended from the page with the stretched picture: after the highest
  // order (a count would give 3 twice), with its colour and a copy of its picture.
  showPage(13);
  windows.clear();
  QString copy, mode;
  int color = 0;
  user = [&](QDialog* d) {
    if (auto* p = qobject_cast<TfPageProp*>(d)) {
      copy = dm->ibPageBGPICTPATH->AsString();
      mode = dm->ibPageBGPICTSTRECH->AsString();
      color = dm->ibPageBGCOLOR->AsInteger();
      p->btnSaveClick();
    }
    return d->result();
  };
  w->RunAction(maPage_Append);
  // Appended after the highest order, 3, the new page takes 4.
  EXPECT_EQ(pages(1), QStringList({"1 Beach", "3 Harbour", "4 Page 3"}));
  EXPECT_EQ(w->FCurPageKey, dm->ibPagePAGE_KEY->AsInteger());
  EXPECT_EQ(mode, "T");
  EXPECT_EQ(color, 1193046);
  EXPECT_EQ(dm->ibPageBGPICTPATH->AsString(), copy);
  // The new page names a copy under a name of its own, with the same bytes as back.jpg.
  EXPECT_NE(copy, "back.jpg");
  ASSERT_TRUE(IsBareFileName(copy));
  QFile a(GetImageFilePath("back.jpg")), b(GetImageFilePath(copy));
  ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
  EXPECT_EQ(a.readAll(), b.readAll());
  // An append, unlike the insert of the previous test where it was 1, leaves AlbumKeyBeforeInsert
  // at -1.
  EXPECT_EQ(w->AlbumKeyBeforeInsert(), -1);

  // Cancelled, the copy made for the page goes with it.
  const QStringList before = imageFiles();
  const int thumbsBefore = thumbnails();
  user = [](QDialog* d) {
    if (auto* p = qobject_cast<TfPageProp*>(d)) p->btnCancelClick();
    return d->result();
  };
  env.clock.now = env.clock.now.addSecs(120);  // another name for the copy
  w->RunAction(maPage_Append);
  // The cancelled append leaves the image folder and the thumbnail rows as they were.
  EXPECT_EQ(imageFiles(), before);
  EXPECT_EQ(thumbnails(), thumbsBefore);
  EXPECT_EQ(pages(1).size(), 3);
  EXPECT_EQ(w->FCurPageKey, dm->ibPagePAGE_KEY->AsInteger());
}

// Every case moves page 12 ("Dunes") from Summer; index 1 puts it first, 2 second, -1 last and 9
// past the end also last; a move within its own album or to another renumbers the source album
// from 1.
TEST_F(MainAlbumTest, MovePageToTable) {
  struct Case {
    const char* what;
    int album, index;  // the call; album -1 is the transfer command
    int ticked;        // the album the user ticks (-1: cancels)
    QStringList summer, winter;
  } cases[] = {
      {"dropped first", 2, 1, 0, {"1 Beach", "2 Harbour"}, {"1 Dunes", "2 Snow", "3 Ice"}},
      {"dropped second", 2, 2, 0, {"1 Beach", "2 Harbour"}, {"1 Snow", "2 Dunes", "3 Ice"}},
      {"dropped last", 2, -1, 0, {"1 Beach", "2 Harbour"}, {"1 Snow", "2 Ice", "3 Dunes"}},
      {"dropped past the end", 2, 9, 0, {"1 Beach", "2 Harbour"}, {"1 Snow", "2 Ice", "3 Dunes"}},
      {"moved within its album", 1, 1, 0, {"1 Dunes", "2 Beach", "3 Harbour"}, {"1 Snow", "2 Ice"}},
      {"transfer command", -1, -1, 2, {"1 Beach", "2 Harbour"}, {"1 Snow", "2 Ice", "3 Dunes"}},
      {"transfer cancelled", -1, -1, -1, {"1 Beach", "2 Dunes", "3 Harbour"}, {"1 Snow", "2 Ice"}},
  };
  // Each case starts from a fresh catalogue: the window and data module go, the database file is
  // removed, the recorded windows are cleared and open runs again.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The window and data module are released before their database file is removed.
    TearDown();
    QFile::remove(env.path(PV_DATABASE_FILE));
    env.ui.shown.clear();
    windows.clear();
    open(kTwoAlbums);
    showPage(12);
    QList<QPair<int, QString>> offered;
    user = [&](QDialog* d) {
      if (auto* l = qobject_cast<TfListCheck*>(d)) {
        for (int i = 0; i < l->lstCheck->count(); ++i) offered << qMakePair(0, l->lstCheck->item(i)->text());
        EXPECT_EQ(l->windowTitle(), "Move the page");
        EXPECT_EQ(l->btnOk->text(), "Move");
        EXPECT_EQ(l->lblCaption->text(), "Tick the album that will receive this page.");
        if (c.ticked == -1) {
          l->btnCancelClick();
        } else {
          // Winter is the only album offered, so ticking item 0 picks it.
          l->lstCheck->item(0)->setCheckState(Qt::Checked);
          l->btnOkClick();
        }
      }
      return d->result();
    };
    // Album -1 goes through the menu command and the tick list; any other case calls MovePageTo
    // with the album and index directly.
    if (c.album == -1) {
      w->UpdateMenuStates();
      w->RunAction(maPage_MoveTo);
      ASSERT_EQ(offered.size(), 1) << "every album but the current one";
      EXPECT_EQ(offered[0].second, "Winter");
    } else {
      w->MovePageTo(c.album, c.index);
    }
    EXPECT_EQ(pages(1), c.summer);
    EXPECT_EQ(pages(2), c.winter);
    // Only the cancelled transfer leaves the page where it was.
    const bool moved = !(c.album == -1 && c.ticked == -1);
    // Page 12's album key is 2 after a move to Winter, and 1 when it stayed or moved within
    // Summer.
    EXPECT_EQ(count("SELECT PAGEALBUM_KEY FROM \"PAGE\" WHERE PAGE_KEY = 12"), moved && c.album != 1 ? 2 : 1);
    // The moved page is the one shown.
    EXPECT_EQ(dm->ibPagePAGE_KEY->AsInteger(), 12);
    EXPECT_EQ(w->FCurPageKey, 12);
    // No page ends up under an album key other than 1 or 2.
    EXPECT_EQ(count("SELECT COUNT(*) FROM \"PAGE\" WHERE PAGEALBUM_KEY NOT IN (1, 2)"), 0);
  }
}

TEST_F(MainAlbumTest, PreviousAndNextWalkTheAlbum) {
  open(kTwoAlbums);
  auto enabled = [this](TMainAction id) { return w->Action(id)->isEnabled(); };
  w->UpdateMenuStates();
  // open loaded the first album, so its first page, 11, is shown and Previous is off.
  EXPECT_EQ(w->FCurPageKey, 11);
  EXPECT_FALSE(enabled(maPage_Previous));
  w->RunAction(maPage_Next);
  EXPECT_EQ(w->FCurPageKey, 12);
  EXPECT_TRUE(enabled(maPage_Previous));
  w->RunAction(maPage_Next);
  EXPECT_EQ(w->FCurPageKey, 13);
  EXPECT_EQ(w->lblHeadPageName->text(), "Harbour");
  EXPECT_FALSE(enabled(maPage_Next));
  w->RunAction(maPage_Previous);
  EXPECT_EQ(w->FCurPageKey, 12);
  EXPECT_TRUE(enabled(maPage_Next));
  EXPECT_FALSE(w->FAlbLstLck);
  EXPECT_FALSE(w->FScrollingPage);
  // At an end nothing moves.
  w->RunAction(maPage_Previous);
  w->ScrollPage(false);
  EXPECT_EQ(w->FCurPageKey, 11);
  EXPECT_EQ(dm->ibPagePAGE_KEY->AsInteger(), 11);
}

TEST_F(MainAlbumTest, DoubleClickOnThePageOpensItsProperties) {
  open(kTwoAlbums);
  w->FirstShowEvent = false;  // no start-up chooser
  w->show();
  w->UpdateMenuStates();
  windows.clear();
  QTest::mouseDClick(w->imgBackground, Qt::LeftButton);
  EXPECT_EQ(windows, QStringList({"TfPageProp"}));
  // An album without pages has no page to show.
  windows.clear();
  // Winter becomes current; the two flushes leave its page table empty, as the assertion checks,
  // before the canvas is loaded again.
  dm->ibAlbum.Last();
  w->FlushCurrentPage();
  w->FlushCurrentPage();
  ASSERT_TRUE(dm->ibPage.IsEmpty());
  w->LoadCanvas();
  QTest::mouseDClick(w->imgBackground, Qt::LeftButton);
  EXPECT_TRUE(windows.isEmpty());
  w->hide();
}

TEST_F(MainAlbumTest, PageOrderStoresTheUsersOrder) {
  open(kTwoAlbums);
  showPage(13);
  QStringList listed;
  bool confirm = false;
  user = [&](QDialog* d) {
    if (auto* o = qobject_cast<TfOrderSelect*>(d)) {
      for (int i = 0; i < o->lstItems->count(); ++i) listed << o->lstItems->item(i)->text();
      // Row 2 is Harbour, the third listed; two moves up bring it to the top.
      o->lstItems->setCurrentRow(2);
      o->btnMoveUpClick();
      o->btnMoveUpClick();
      if (confirm)
        o->btnOkClick();
      else
        o->btnCancelClick();
    }
    return d->result();
  };
  w->UpdateMenuStates();
  w->RunAction(maAlbum_PageOrder);
  EXPECT_EQ(listed, QStringList({"Beach", "Dunes", "Harbour"}));
  EXPECT_EQ(pages(1), QStringList({"1 Beach", "2 Dunes", "3 Harbour"}));
  // Cancelled, the orders stay as they were.
  EXPECT_TRUE(w->FAllowSaveCanvas);

  confirm = true;
  w->RunAction(maAlbum_PageOrder);
  // The confirmed order is stored from 0: Harbour 0, Beach 1, Dunes 2; Winter's pages are
  // untouched.
  EXPECT_EQ(pages(1), QStringList({"0 Harbour", "1 Beach", "2 Dunes"}));
  EXPECT_EQ(w->FCurPageKey, 13) << "the first page of the new order is shown";
  EXPECT_EQ(pages(2), QStringList({"1 Snow", "2 Ice"}));
}

TEST_F(MainAlbumTest, DynamicPageListOpensAPage) {
  QStringList extra = kTwoAlbums;
  // The ampersand checks that a page name is shown as written and not as an accelerator.
  extra << "UPDATE \"PAGE\" SET NAME = 'Tom & Jerry' WHERE PAGE_KEY = 13";
  open(extra);
  ASSERT_TRUE(w->actPage->menu()->actions().contains(w->popDynLPage->menuAction()));
  ASSERT_TRUE(w->actAlbum->menu()->actions().contains(w->popDynLAlb->menuAction()));
  w->UpdateMenuStates();
  // Emitting aboutToShow fills the menu as opening it would.
  emit w->popDynLPage->aboutToShow();
  QStringList texts;
  for (QAction* a : w->popDynLPage->actions()) texts << (a->isSeparator() ? "-" : a->text());
  // Each page's text carries its position, a doubled ampersand and trailing spaces; a separator
  // and the page order command follow.
  EXPECT_EQ(texts, QStringList({"1. Beach       ", "2. Dunes       ", "3. Tom && Jerry       ", "-",
                                 w->actAlbum_PageOrder->text()}))
      << "the order command's caption already ends with its dots";
  EXPECT_TRUE(texts.last().endsWith("...") && !texts.last().endsWith("...."));
  // Entry 2 is the third page, Harbour, key 13.
  w->popDynLPage->actions()[2]->trigger();
  EXPECT_EQ(w->FCurPageKey, 13);
  EXPECT_FALSE(w->FAlbLstLck);
  EXPECT_EQ(env.clock.sleptMs, 0) << "choosing a page waits for nothing";
  // The order entry runs the page order command.
  emit w->popDynLPage->aboutToShow();
  w->popDynLPage->actions().last()->trigger();
  EXPECT_EQ(windows, QStringList({"TfOrderSelect"}));
}

TEST_F(MainAlbumTest, WrongPassCodeInTheAlbumListLocksTheAlbum) {
  QStringList extra = kTwoAlbums;
  // The stored pass code is the hash of the clear code, not the code itself.
  extra << QString("UPDATE ALBUM SET PASSWORD = '%1' WHERE ALBUM_KEY = 2").arg(HashPassCode("s3cret"));
  open(extra);
  user = [](QDialog* d) {
    if (auto* p = qobject_cast<TfPassword*>(d)) {
      p->edPassword->setText("wrong");
      p->btnOKClick();
    }
    return d->result();
  };
  w->UpdateMenuStates();
  emit w->popDynLAlb->aboutToShow();
  QStringList texts;
  for (QAction* a : w->popDynLAlb->actions()) texts << a->text();
  EXPECT_EQ(texts, QStringList({"1. Summer       ", "2. Winter       "}));
  // Entry 1 is Winter, the protected album.
  w->popDynLAlb->actions()[1]->trigger();
  EXPECT_EQ(windows, QStringList({"TfPassword", "TfKnowMsg"}));
  EXPECT_TRUE(logHas("[WARN 8000004]"));
  EXPECT_EQ(dm->ibAlbumALBUM_KEY->AsInteger(), 2);
  EXPECT_TRUE(w->FLockView);
  EXPECT_FALSE(w->FPasswordValide);
  EXPECT_FALSE(w->FAlbLstLck);
  // While locked, every page command and the page order stay disabled.
  for (TMainAction id : {maPage_Append, maPage_Remove, maPage_Next, maPage_MoveTo, maAlbum_PageOrder})
    EXPECT_FALSE(w->Action(id)->isEnabled()) << MainActionDef(id).Name;
  EXPECT_TRUE(w->actAlbum_ViewList->isEnabled()) << "another album can still be opened";
  EXPECT_TRUE(w->shpWizPan->isHidden());
}

TEST_F(MainAlbumTest, DeletingTheOnlyAlbumLeavesNothing) {
  open({"INSERT INTO ALBUM (ALBUM_KEY, NAME, READONLY) VALUES (1, 'Only', 'F')",
        "INSERT INTO \"PAGE\" (PAGE_KEY, PAGEALBUM_KEY, \"ORDER\", NAME, BGPICTPATH, BGPICTSTRECH) "
        "VALUES (11, 1, 1, 'One', 'bg.jpg', 'T')",
        "INSERT INTO \"PAGE\" (PAGE_KEY, PAGEALBUM_KEY, \"ORDER\", NAME) VALUES (12, 1, 2, 'Two')",
        "INSERT INTO PICTURE (PICT_KEY, PICTPAGE_KEY, PICTPATH, PICTTAG_KEY) VALUES (1, 11, 'a.jpg', 7)",
        "INSERT INTO PICTURE (PICT_KEY, PICTPAGE_KEY, PICTPATH, PICTTAG_KEY) VALUES (2, 12, 'b.jpg', 8)",
        "INSERT INTO PICTURE (PICT_KEY, PICTPAGE_KEY, PICTPATH) VALUES (3, 12, 'gone.jpg')",
        "INSERT INTO TAG (TAG_TYPE, TAG_KEY, TAG_ORDER, TAG_CODE, VAL_TEXT) VALUES ('EXIF', 7, 1, 'Make', 'Cam')",
        "INSERT INTO TAG (TAG_TYPE, TAG_KEY, TAG_ORDER, TAG_CODE, VAL_TEXT) VALUES ('IPTC', 8, 1, 'City', 'Oslo')"});
  // keep.jpg is named by no row and must survive the deletion.
  for (const char* f : {"bg.jpg", "a.jpg", "b.jpg", "keep.jpg"}) jpeg(f);
  // Three thumbnail rows: pictures 1 and 2 (kind "P") and page 11's background (kind "B").
  dm->GetThumbnail(1, "P", GetImageFilePath("a.jpg"));
  dm->GetThumbnail(2, "P", GetImageFilePath("b.jpg"));
  dm->GetThumbnail(11, "B", GetImageFilePath("bg.jpg"));
  ASSERT_EQ(thumbnails(), 3);
  w->UpdateMenuStates();

  // No: nothing goes.
  user = [](QDialog*) { return int(mrCancel); };
  w->RunAction(maAlbum_Remove);
  EXPECT_EQ(count("SELECT COUNT(*) FROM PICTURE"), 3);
  EXPECT_TRUE(w->EnabledMenus());

  user = [](QDialog*) { return int(mrOk); };
  w->RunAction(maAlbum_Remove);
  for (const char* table : {"ALBUM", "\"PAGE\"", "PICTURE", "TAG"})
    EXPECT_EQ(count(QString("SELECT COUNT(*) FROM %1").arg(table)), 0) << table;
  // gone.jpg never existed as a file; deleting its row must log no error.
  EXPECT_EQ(imageFiles(), QStringList({"keep.jpg"})) << "a file no row named stays";
  EXPECT_EQ(thumbnails(), 0);
  EXPECT_TRUE(dm->ibAlbum.IsEmpty());
  // With no album left: no current album key, wizard back at step 0 and its panel shown.
  EXPECT_EQ(w->FCurAlbKey, -1);
  EXPECT_EQ(w->FWizMod, 0);
  EXPECT_FALSE(w->shpWizPan->isHidden());
  EXPECT_TRUE(w->EnabledMenus());
  EXPECT_FALSE(logHas("[ERRO 900002B]")) << "a picture file already missing is no failure";
}

// After a restore two albums can name one file: deleting one album, a page
// or a picture keeps every file another row still names; the last row to go
// takes the file with it.
TEST_F(MainAlbumTest, AFileAnotherRowNamesIsKept) {
  // Two albums share bg.jpg and shared.jpg; own.jpg is named by one picture in each album.
  open({"INSERT INTO ALBUM (ALBUM_KEY, NAME, READONLY) VALUES (1, 'First', 'F')",
        "INSERT INTO ALBUM (ALBUM_KEY, NAME, READONLY) VALUES (2, 'Restored', 'F')",
        "INSERT INTO \"PAGE\" (PAGE_KEY, PAGEALBUM_KEY, \"ORDER\", NAME, BGPICTPATH, BGPICTSTRECH) "
        "VALUES (11, 1, 1, 'One', 'bg.jpg', 'T')",
        "INSERT INTO \"PAGE\" (PAGE_KEY, PAGEALBUM_KEY, \"ORDER\", NAME, BGPICTPATH, BGPICTSTRECH) "
        "VALUES (21, 2, 1, 'One', 'bg.jpg', 'T')",
        "INSERT INTO \"PAGE\" (PAGE_KEY, PAGEALBUM_KEY, \"ORDER\", NAME) VALUES (22, 2, 2, 'Two')",
        "INSERT INTO PICTURE (PICT_KEY, PICTPAGE_KEY, PICTPATH) VALUES (1, 11, 'shared.jpg')",
        "INSERT INTO PICTURE (PICT_KEY, PICTPAGE_KEY, PICTPATH) VALUES (2, 11, 'own.jpg')",
        "INSERT INTO PICTURE (PICT_KEY, PICTPAGE_KEY, PICTPATH) VALUES (3, 21, 'shared.jpg')",
        "INSERT INTO PICTURE (PICT_KEY, PICTPAGE_KEY, PICTPATH) VALUES (4, 22, 'own.jpg')"});
  for (const char* f : {"bg.jpg", "shared.jpg", "own.jpg"}) jpeg(f);
  user = [](QDialog*) { return int(mrOk); };
  ASSERT_TRUE(dm->ibAlbum.Locate("ALBUM_KEY", 1));
  // Album 1 is made current and shown before it is removed.
  w->LoadCanvas();
  w->UpdateMenuStates();
  w->RunAction(maAlbum_Remove);
  ASSERT_EQ(count("SELECT COUNT(*) FROM ALBUM"), 1);
  // Page 21 still names bg.jpg, picture 3 shared.jpg and picture 4 own.jpg, so every file stays.
  EXPECT_EQ(imageFiles(), QStringList({"bg.jpg", "own.jpg", "shared.jpg"}))
      << "the restored album still names every file";

  // Its page 2 goes: "own.jpg" is no longer named by anyone.
  ASSERT_TRUE(dm->ibAlbum.Locate("ALBUM_KEY", 2));
  w->LoadCanvas();
  // Page 22 holds picture 4, the last row naming own.jpg.
  showPage(22);
  w->UpdateMenuStates();
  w->RunAction(maPage_Remove);
  ASSERT_EQ(count("SELECT COUNT(*) FROM \"PAGE\""), 1);
  EXPECT_EQ(imageFiles(), QStringList({"bg.jpg", "shared.jpg"}));

  // The last album: its files go with it.
  w->UpdateMenuStates();
  w->RunAction(maAlbum_Remove);
  EXPECT_EQ(count("SELECT COUNT(*) FROM PICTURE"), 0);
  EXPECT_TRUE(imageFiles().isEmpty());
}

TEST_F(MainAlbumTest, AFailedAlbumDeletionKeepsRowsAndFiles) {
  // The trigger makes every album deletion fail with the exception's text "kept".
  open({"CREATE EXCEPTION E_KEPT 'kept'",
        "CREATE TRIGGER ALBUM_KEPT FOR ALBUM BEFORE DELETE AS BEGIN EXCEPTION E_KEPT; END",
        "INSERT INTO ALBUM (ALBUM_KEY, NAME, READONLY) VALUES (1, 'Kept', 'F')",
        "INSERT INTO \"PAGE\" (PAGE_KEY, PAGEALBUM_KEY, \"ORDER\", NAME, BGPICTPATH) VALUES (11, 1, 1, 'One', 'bg.jpg')",
        "INSERT INTO PICTURE (PICT_KEY, PICTPAGE_KEY, PICTPATH, PICTTAG_KEY) VALUES (1, 11, 'a.jpg', 7)",
        "INSERT INTO TAG (TAG_TYPE, TAG_KEY, TAG_ORDER, TAG_CODE, VAL_TEXT) VALUES ('EXIF', 7, 1, 'Make', 'Cam')"});
  jpeg("bg.jpg");
  jpeg("a.jpg");
  user = [](QDialog*) { return int(mrOk); };
  w->UpdateMenuStates();
  w->RunAction(maAlbum_Remove);
  // A single message tells the failure, carrying the exception's text.
  ASSERT_EQ(env.ui.messages.size(), 1);
  EXPECT_TRUE(env.ui.messages[0].contains("kept"));
  EXPECT_EQ(count("SELECT COUNT(*) FROM \"PAGE\""), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM PICTURE"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM TAG"), 1);
  // Pages, pictures, tags and both files all stay, as before the command.
  EXPECT_EQ(imageFiles(), QStringList({"a.jpg", "bg.jpg"}));
  EXPECT_TRUE(w->EnabledMenus());
}

TEST_F(MainAlbumTest, NewAlbumsFromTheWizardAndTheMenu) {
  open({});
  EXPECT_EQ(w->FWizMod, 0);
  QString albumName = "Trips";
  bool save = true;
  user = [&](QDialog* d) {
    if (auto* a = qobject_cast<TfAlbumProp*>(d)) {
      dm->ibAlbumNAME->SetAsString(albumName);
      save ? a->btnSaveClick() : a->btnCancelClick();
    } else if (auto* p = qobject_cast<TfPageProp*>(d)) {
      save ? p->btnSaveClick() : p->btnCancelClick();
    }
    return d->result();
  };
  // The wizard's button makes the album, then its first page.
  w->btnWizClick();
  EXPECT_EQ(windows, QStringList({"TfAlbumProp", "TfKnowMsg"})) << "then the tip";
  EXPECT_EQ(dm->ibAlbumNAME->AsString(), "Trips");
  EXPECT_EQ(w->FCurAlbKey, dm->ibAlbumALBUM_KEY->AsInteger());
  EXPECT_EQ(w->FWizMod, 1);
  windows.clear();
  w->btnWizClick();
  EXPECT_EQ(windows, QStringList({"TfPageProp"}));
  EXPECT_EQ(pages(w->FCurAlbKey), QStringList({"1 Page 1"}));
  EXPECT_EQ(w->FWizMod, 2);
  const int trips = w->FCurAlbKey, firstPage = w->FCurPageKey;

  // A second album from the menu, cancelled: the first one is back.
  save = false;
  albumName = "Dropped";
  // The cancelled new album leaves one album and restores the previous album and page.
  w->RunAction(maAlbum_New);
  EXPECT_EQ(count("SELECT COUNT(*) FROM ALBUM"), 1);
  EXPECT_EQ(w->FCurAlbKey, trips);
  EXPECT_EQ(w->FCurPageKey, firstPage);
  EXPECT_EQ(dm->ibAlbumNAME->AsString(), "Trips");

  // Saved, it is the current album with no page yet, open even after a locked one.
  save = true;
  albumName = "Garden";
  // The lock flags are set by hand to check that a saved new album clears them.
  w->FLockView = true;
  w->FPasswordValide = false;
  w->RunAction(maAlbum_New);
  EXPECT_EQ(dm->ibAlbumNAME->AsString(), "Garden");
  EXPECT_EQ(w->FCurAlbKey, dm->ibAlbumALBUM_KEY->AsInteger());
  EXPECT_EQ(w->FCurPageKey, -1);
  EXPECT_FALSE(w->FLockView);
  EXPECT_EQ(w->FWizMod, 1);
}

// The tip after a new album speaks of the album made: a window left with
// Escape makes none and shows no tip, which then still comes after the
// first album saved.
TEST_F(MainAlbumTest, ANewAlbumLeftWithEscapeGetsNoTip) {
  open({});
  bool save = false;
  user = [&](QDialog* d) {
    if (auto* a = qobject_cast<TfAlbumProp*>(d)) {
      // A name is typed, so an album left unmade is not down to an empty name.
      a->dxAlbumName->setText("Never made");
      if (save)
        a->btnSaveClick();
      else
        QTest::keyClick(a, Qt::Key_Escape);
    }
    return d->result();
  };
  w->RunAction(maAlbum_New);
  EXPECT_EQ(windows, QStringList({"TfAlbumProp"})) << "no tip after Escape";
  EXPECT_EQ(count("SELECT COUNT(*) FROM ALBUM"), 0);
  windows.clear();
  save = true;
  w->RunAction(maAlbum_New);
  EXPECT_EQ(windows, QStringList({"TfAlbumProp", "TfKnowMsg"}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM ALBUM"), 1);
}

// Explorer width steps with the window width: below 900 it is 148, from 900 to 1099 it is 158, and
// at 1100 it is 168.
TEST_F(MainAlbumTest, ExplorerSizeAndPlaceFollowTheWindow) {
  open(kTwoAlbums);
  struct Case {
    int width, height, explorerWidth;
  } cases[] = {{850, 600, 148}, {899, 700, 148}, {900, 700, 158}, {1099, 740, 158}, {1100, 800, 168}};
  for (const Case& c : cases) {
    w->resize(c.width, c.height);
    w->CreateExplorer();
    ASSERT_TRUE(w->FExplorer);
    const QPoint origin = w->mapToGlobal(QPoint(0, 0));
    // Never narrower than its own texts.
    const int width = qMax(c.explorerWidth, w->FExplorer->FittingWidth());
    EXPECT_EQ(w->FExplorer->width(), width) << c.width;
    // int() truncates: a window 700 high gives an explorer 420 high.
    EXPECT_EQ(w->FExplorer->height(), int(0.6 * c.height)) << c.width;
    // Right-aligned 10 pixels inside the window: for 900 wide and a 158 explorer, x is 732 from
    // the window's origin.
    EXPECT_EQ(w->FExplorer->x() - origin.x(), c.width - width - 10);
    EXPECT_EQ(w->FExplorer->y() - origin.y(), w->CoolBar->height() + 50);
    // Release sets FExplorer back to null, so the next CreateExplorer makes a new one at the new
    // size.
    w->ReleaseExplorer();
    EXPECT_EQ(w->FExplorer, nullptr);
  }
}

TEST_F(MainAlbumTest, ToolCommandsUseTheAlbumCheckList) {
  open(kTwoAlbums);
  // Set here and cleared in TearDown, so other tests do not share the check list.
  SetAlbumCheckList(&TfMain::AlbumCheckListWindow);
  QTemporaryDir out;
  QStringList listed;
  user = [&](QDialog* d) {
    if (auto* l = qobject_cast<TfListCheck*>(d)) {
      for (int i = 0; i < l->lstCheck->count(); ++i) listed << l->lstCheck->item(i)->text();
      // Both albums are ticked, so the package holds both.
      l->CheckAll();
      l->btnOkClick();
      return d->result();
    }
    // Any window but the tick list is answered OK, the import's questions among them.
    return int(mrOk);  // yes to the import's questions
  };
  // The file name handed back for the save; the package is expected under it with ".pvpk" added.
  env.ui.fileAnswers = {out.path() + "/both"};
  w->UpdateMenuStates();
  w->RunAction(maTool_ExportAlbum);
  EXPECT_EQ(windows.first(), "TfListCheck");
  ASSERT_EQ(listed.size(), 2);
  EXPECT_TRUE(listed[0].startsWith("Summer"));
  EXPECT_TRUE(QFile::exists(out.path() + "/both.pvpk"));

  // The import lists the package's albums and brings the ticked ones in.
  windows.clear();
  listed.clear();
  env.ui.fileAnswers = {out.path() + "/both.pvpk"};
  w->RunAction(maTool_ImportAlbum);
  EXPECT_EQ(windows.first(), "TfListCheck");
  EXPECT_EQ(listed.size(), 2);
  // The two imported albums come in beside the two already there, giving 4.
  EXPECT_EQ(count("SELECT COUNT(*) FROM ALBUM"), 4);

  // The picture export asks for its albums the same way; cancelled, it stops there.
  windows.clear();
  QString title;
  user = [&](QDialog* d) {
    if (auto* l = qobject_cast<TfListCheck*>(d)) {
      title = l->windowTitle();
      l->btnCancelClick();
    }
    return d->result();
  };
  w->RunAction(maTool_ExportImages);
  EXPECT_EQ(windows, QStringList({"TfListCheck"}));
  // The title is compared with dictionary entry 1429, whatever its text in the language.
  EXPECT_EQ(title, gQivLang.Text(1429));
}

}  // namespace
