// The page surface on a real catalogue with real picture files: controls
// built from the rows and written back to the same rows, the picture
// clipboard, removal, zoom and the read-only album.
#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSemaphore>
#include <QTest>
#include <QThreadPool>
#include <atomic>
#include <gtest/gtest.h>

#include "cpn/MovingImage.h"
#include "dm/DataMod.h"
#include "dm/PictureTags.h"
#include "lib/app/AppServices.h"
#include "lib/jpeg/JpegCodec.h"
#include "lib/lan/PvCpn.h"
#include "lib/lan/QivLan.h"
#include "lib/photo/PhotoFixtures.h"
#include "platform/Delphi.h"
#include "support/TestCatalogue.h"
#include "support/TestEnv.h"
#include "platform/CoolBar.h"
#include "wnd/Main.h"

namespace {

// One PICTURE row as the database holds it. rows() fills it so tests compare against the catalogue
// itself, not against the window's dataset cursors.
struct TRow {
  int key = 0, tag = 0, left = 0, top = 0, width = 0, height = 0;
  QString path, showDate;
  QDate date;
};

// Each test gets a fresh environment and catalogue, while the main window is made only when
// openWindow() runs. TearDown drops the window before the data module, the reverse of the order in
// which they are made.
struct MainCanvasTest : ::testing::Test {
  TTestEnv env;
  std::unique_ptr<TDM> dm;
  std::unique_ptr<TfMain> w;
  QString tagged;  // a JPEG with one EXIF and one IPTC value

  // The machine key is written before the catalogue and the data module are made, so the module
  // opens in English. A missing dictionary fails the test at once. The images folder is created,
  // then one tagged JPEG is written for addPicture to read tags from.
  void SetUp() override {
    env.writeMachineKey("ENGLISH");
    MakeTestCatalogue(env);
    dm = std::make_unique<TDM>();
    ASSERT_TRUE(gQivLang.ImpDictFromFile(SourcePath("/assets/pictavo.dic")));
    QDir().mkpath(GetImagesFolder());
    using namespace fixtures;
    Dir d;
    // The EXIF directory holds one ASCII entry and the IPTC block holds one record. Each picture
    // tagged from this file therefore gets two tag rows, which the removal and copy tests count.
    d.entries = {Ascii(0x010F, "Canon")};
    tagged = env.path("tagged.jpg");
    ASSERT_TRUE(WriteFile(tagged, Jpeg({App1Exif(Tiff(false).build({d})),
                                        Segment(0xED, Photoshop(IptcData({{2, 5, "Pier"}})))})));
  }
  void TearDown() override {
    w.reset();
    dm.reset();
  }
  // The page loaded, its pictures shown.
  void loadPage() {
    // LoadCanvas delivers the pictures asynchronously. Waiting up to 30 s for PicturesArriving to
    // turn false makes glyphs and geometry final before any assertion.
    w->LoadCanvas();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->PicturesArriving(); }, 30000));
  }
  void openWindow() {
    // The window gets a fixed 1024x740 size. The tool bar state is copied from its action before
    // SetPageAreas computes the areas, and the tests that depend on REAL_TOP and the shown top
    // rely on that order.
    w = std::make_unique<TfMain>();
    w->resize(1024, 740);
    w->SetToolBarVisible(w->actView_VisibleToolBar->isChecked());
    w->SetPageAreas();
  }
  int addAlbum(const QString& name, bool readOnly = false) {
    // READONLY is stored as "T" or "F". The returned key is read back from the dataset after Post
    // and Commit.
    dm->ibAlbum.Append();
    dm->ibAlbumNAME->SetAsString(name);
    dm->ibAlbumREADONLY->SetAsString(readOnly ? "T" : "F");
    dm->ibAlbum.Post();
    dm->Commit();
    return dm->ibAlbumALBUM_KEY->AsInteger();
  }
  int addPage(const QString& name) {
    dm->ibPage.Append();
    dm->ibPageNAME->SetAsString(name);
    // ORDER is one past the number of pages already in the dataset, so successive pages get 1, 2
    // and so on.
    dm->ibPageORDER->SetAsInteger(dm->ibPage.RecordCount() + 1);
    dm->ibPage.Post();
    dm->Commit();
    return dm->ibPagePAGE_KEY->AsInteger();
  }
  static void writeJpeg(const QString& file, QColor color, QSize size = QSize(120, 80)) {
    // A flat colour at quality 90. The default 120x80 size is what the RealSize zoom test expects
    // back as 126x86 once the control's border is added.
    QImage img(size, QImage::Format_BGR888);
    img.fill(color);
    jpegcodec::EncodeFile(img, file, 90);
  }
  // A picture row of the current page with its own file and tags.
  int addPicture(const QString& file, int left, int top, const QString& desc = QString()) {
    // The file goes into the images folder under the stored name. Tags are read from the shared
    // tagged JPEG only once a window exists, because LoadImageTags is a window method. Without a
    // window the row's tag key stays 0, which tagCount reports as no tags. The size is always
    // 126x86 and SHOWDATE is always "F".
    writeJpeg(GetImageFilePath(file), Qt::red);
    const int tags = w ? w->LoadImageTags(tagged) : 0;
    dm->ibPicture.Append();
    dm->ibPicturePICTPATH->SetAsString(file);
    dm->ibPictureLEFT->SetAsInteger(left);
    dm->ibPictureTOP->SetAsInteger(top);
    dm->ibPictureWIDTH->SetAsInteger(126);
    dm->ibPictureHEIGHT->SetAsInteger(86);
    dm->ibPictureDESCRIPTION->SetAsString(desc);
    dm->ibPicturePICTTAG_KEY->SetAsInteger(tags);
    dm->ibPictureSHOWDATE->SetAsString("F");
    dm->ibPicture.Post();
    dm->Commit();
    return dm->ibPicturePICT_KEY->AsInteger();
  }
  // Every PICTURE row of a page, read apart from the window's cursors.
  QList<TRow> rows(int pageKey) {
    // This query runs on the module's own database and transaction but apart from its datasets, so
    // it sees the rows the window saved. Ordering by PICT_KEY puts the earliest added picture at
    // index 0.
    TIBQuery q;
    q.SetDatabase(&dm->PictavoDatabase);
    q.SetTransaction(&dm->PictavoTransaction);
    q.SetSQL(
        "SELECT PICT_KEY, PICTTAG_KEY, \"LEFT\", \"TOP\", WIDTH, HEIGHT, PICTPATH, SHOWDATE, \"DATE\" FROM PICTURE "
        "WHERE PICTPAGE_KEY = ? ORDER BY PICT_KEY");
    q.Params()[0].SetAsInteger(pageKey);
    q.Open();
    q.FetchAll();
    QList<TRow> out;
    for (q.First(); !q.Eof(); q.Next()) {
      TRow r;
      // The field indices follow the SELECT list: 0 is the key, 1 the tag key, 2 to 5 the
      // geometry, 6 the path, 7 SHOWDATE and 8 DATE.
      r.key = q.Fields(0)->AsInteger();
      r.tag = q.Fields(1)->AsInteger();
      r.left = q.Fields(2)->AsInteger();
      r.top = q.Fields(3)->AsInteger();
      r.width = q.Fields(4)->AsInteger();
      r.height = q.Fields(5)->AsInteger();
      r.path = q.Fields(6)->AsString();
      r.showDate = q.Fields(7)->AsString();
      r.date = q.Fields(8)->AsDate();
      out << r;
    }
    q.Close();
    return out;
  }
  int tagCount(int key) {
    TPictureTags tags(&dm->PictavoDatabase, &dm->PictavoTransaction);
    // A key of 0 means a picture without tags and gives 0 without running a query.
    return key ? int(tags.ReadTags(key).size()) : 0;
  }
  TMovingImage* control(int key) {
    // This is a linear search over the window's controls by picture key. It returns nullptr when
    // the shown page has no control with that key.
    for (TMovingImage* c : w->ImgList)
      if (c->PictureID() == key) return c;
    return nullptr;
  }
  void select(int key) {
    TMovingImage* c = control(key);
    ASSERT_NE(c, nullptr);
    // The pick goes through the window's own Image_GetControl, so ActiveImage and the enabled
    // state of the picture actions follow it, as later assertions on Remove, Cut and Paste need.
    w->Image_GetControl(c);
  }
  bool shownKey(const QString& hex) const {
    // Message boxes carry a hex key in their title. A substring match finds the key whatever text
    // surrounds it.
    for (const auto& s : env.ui.shown)
      if (s.title.contains(hex)) return true;
    return false;
  }
};

TEST_F(MainCanvasTest, ControlsFollowTheRowsAndWriteThemBack) {
  addAlbum("A");
  const int page = addPage("P");
  openWindow();
  const int a = addPicture("a.jpg", 10, 100, "first");
  const int b = addPicture("b.jpg", 200, 120);
  loadPage();
  ASSERT_EQ(w->ImgList.size(), 2);
  EXPECT_EQ(w->FCurPageKey, page);
  TMovingImage* ca = control(a);
  ASSERT_NE(ca, nullptr);
  // With the tool bar shown, the stored top of 100 is also the shown top.
  EXPECT_EQ(ca->geometry(), QRect(10, 100, 126, 86));
  EXPECT_EQ(ca->InfoDesc(), "first");
  EXPECT_EQ(ca->PictureName(), "a.jpg");
  EXPECT_FALSE(ca->Glyph().isNull()) << "the picture file is shown";
  EXPECT_TRUE(ca->CanBeMoved());
  EXPECT_EQ(w->ActiveImage, nullptr) << "showing a page picks no picture";
  EXPECT_FALSE(control(b)->IsActive());

  // This changes only the control. Nothing reaches the row until SaveCanvas writes every control's
  // bounds back.
  ca->SetBounds(30, 140, 150, 90);
  w->SaveCanvas();
  const QList<TRow> r = rows(page);
  ASSERT_EQ(r.size(), 2);
  EXPECT_EQ(r[0].key, a);
  EXPECT_EQ(QRect(r[0].left, r[0].top, r[0].width, r[0].height), QRect(30, 140, 150, 90));
  EXPECT_EQ(r[0].path, "a.jpg");
  EXPECT_EQ(r[1].key, b);
  // The second row keeps its stored left of 200, because saving one moved control leaves the
  // others as they were.
  EXPECT_EQ(r[1].left, 200);
}

TEST_F(MainCanvasTest, RemovingTheMiddlePictureLeavesTheOthersTheirKeysTagsAndFiles) {
  addAlbum("A");
  const int page = addPage("P");
  openWindow();
  const int a = addPicture("a.jpg", 10, 100);
  const int b = addPicture("b.jpg", 200, 100);
  const int c = addPicture("c.jpg", 400, 100);
  loadPage();
  const QList<TRow> before = rows(page);
  ASSERT_EQ(before.size(), 3);
  // The middle picture's tag key is kept before removal so its tag rows can be counted once the
  // row is gone.
  const int tagB = before[1].tag;
  ASSERT_EQ(tagCount(tagB), 2);

  select(b);
  // The confirmation gets the environment's default answer here, which lets the removal go
  // through. Only the row, the file and the tags of b must go.
  w->RunAction(maImage_Remove);
  const QList<TRow> after = rows(page);
  ASSERT_EQ(after.size(), 2);
  EXPECT_EQ(after[0].key, a);
  EXPECT_EQ(after[0].path, "a.jpg");
  EXPECT_EQ(after[0].tag, before[0].tag);
  EXPECT_EQ(after[1].key, c) << "the third picture keeps its own key";
  EXPECT_EQ(after[1].path, "c.jpg");
  EXPECT_EQ(after[1].tag, before[2].tag);
  EXPECT_EQ(after[1].left, 400);
  EXPECT_EQ(tagCount(before[0].tag), 2);
  EXPECT_EQ(tagCount(before[2].tag), 2);
  EXPECT_EQ(tagCount(tagB), 0) << "the removed picture's tags go";
  EXPECT_FALSE(QFileInfo::exists(GetImageFilePath("b.jpg")));
  EXPECT_TRUE(QFileInfo::exists(GetImageFilePath("a.jpg")));
  EXPECT_TRUE(QFileInfo::exists(GetImageFilePath("c.jpg")));
  EXPECT_EQ(w->ActiveImage, nullptr);
  EXPECT_EQ(w->ImgList.size(), 2);
}

TEST_F(MainCanvasTest, RemovalAnsweredNoChangesNothing) {
  addAlbum("A");
  const int page = addPage("P");
  openWindow();
  const int a = addPicture("a.jpg", 10, 100);
  loadPage();
  // Every dialog now returns mrCancel, so the removal's confirmation is declined.
  env.ui.answer = [](QDialog*) { return int(mrCancel); };
  select(a);
  w->RunAction(maImage_Remove);
  EXPECT_EQ(rows(page).size(), 1);
  EXPECT_TRUE(QFileInfo::exists(GetImageFilePath("a.jpg")));
}

TEST_F(MainCanvasTest, HiddenToolBarsDoNotShiftTheStoredTop) {
  addAlbum("A");
  const int page = addPage("P");
  openWindow();
  const int a = addPicture("a.jpg", 10, 100);
  loadPage();
  EXPECT_EQ(control(a)->y(), 100);
  // The command hides the tool bar. Afterwards GetImageRealTop reports 27, the height by which the
  // page area moves up.
  w->RunAction(maView_VisibleToolBar);
  ASSERT_EQ(w->GetImageRealTop(), 27);
  EXPECT_EQ(control(a)->y(), 73) << "shown 27 pixels higher under the shorter cool bar";
  // Saving adds the difference back: shown at 73, plus 27, stored as 100. Hiding bars therefore
  // never moves a picture in the catalogue.
  w->SaveCanvas();
  EXPECT_EQ(rows(page)[0].top, 100);
  // The control is moved to a shown top of 80, which is stored as 80 + 27 = 107.
  control(a)->SetTop(80);
  w->SaveCanvas();
  EXPECT_EQ(rows(page)[0].top, 107);
}

// A picture stored high on the page (as packages and older catalogues hold
// them): the tool bars stay over it, a click leaves it where it is, only the
// user's own move brings it into the page.
TEST_F(MainCanvasTest, APictureUnderTheToolBarsStaysUnderThemUntilTheUserMovesIt) {
  addAlbum("A");
  const int page = addPage("P");
  openWindow();
  // A top of 30 lies above REAL_TOP, as asserted below, inside the band the tool bars cover.
  const int a = addPicture("a.jpg", 10, 30);
  loadPage();
  TMovingImage* c = control(a);
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(c->pos(), QPoint(10, 30)) << "shown where it is stored";
  ASSERT_LT(c->y(), w->REAL_TOP);
  // Stacked above the picture: the later of the two among the surface's children.
  const auto barsOnTop = [&] {
    // Later children in a widget's child list are painted above earlier ones. A higher index for
    // the cool bar means it covers the picture.
    const QObjectList& stack = w->ClientArea->children();
    return stack.indexOf(w->CoolBar) > stack.indexOf(c);
  };
  EXPECT_TRUE(barsOnTop()) << "the tool bars cover the picture";
  // Builds a mouse event with its local and global position and delivers it directly to the
  // widget, so its effect can be checked right after the call.
  const auto send = [](QWidget* to, QEvent::Type t, QPoint pos, Qt::MouseButton b, Qt::MouseButtons bs) {
    QMouseEvent e(t, QPointF(pos), to->mapToGlobal(QPointF(pos)), b, bs, Qt::NoModifier);
    QApplication::sendEvent(to, &e);
  };
  // The pointer over the picture raises it, the tool bars stay above.
  QWidget* picture = c->imgPicture;
  // REAL_TOP - c->y() + 20 is counted from the picture widget's top. With the control at 30, the
  // point lies 20 pixels below REAL_TOP, on the part of the picture not under the bars.
  const QPoint inside(20, w->REAL_TOP - c->y() + 20);
  send(picture, QEvent::MouseMove, inside, Qt::NoButton, Qt::NoButton);
  EXPECT_TRUE(barsOnTop()) << "after the picture was raised";

  // A click without a move.
  send(picture, QEvent::MouseButtonPress, inside, Qt::LeftButton, Qt::LeftButton);
  send(picture, QEvent::MouseButtonRelease, inside, Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(c->pos(), QPoint(10, 30));
  w->SaveCanvas();
  EXPECT_EQ(rows(page)[0].top, 30) << "a click changes nothing";

  // Dragged by the user: brought into the page area.
  send(picture, QEvent::MouseButtonPress, inside, Qt::LeftButton, Qt::LeftButton);
  // A move of (6, 4) with the left button held makes a drag. On release x becomes 10 + 6 = 16, and
  // y is set to REAL_TOP rather than 30 + 4.
  send(picture, QEvent::MouseMove, inside + QPoint(6, 4), Qt::NoButton, Qt::LeftButton);
  send(picture, QEvent::MouseButtonRelease, inside + QPoint(6, 4), Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(c->pos(), QPoint(16, w->REAL_TOP));
  w->SaveCanvas();
  // Unlike the click, the drag changes the stored top, here to REAL_TOP.
  EXPECT_EQ(rows(page)[0].top, w->REAL_TOP);
}

TEST_F(MainCanvasTest, AReadOnlyAlbumWritesNothing) {
  // The album is created read-only before the page and the picture are added.
  addAlbum("A", true);
  const int page = addPage("P");
  openWindow();
  const int a = addPicture("a.jpg", 10, 100);
  loadPage();
  TMovingImage* c = control(a);
  ASSERT_NE(c, nullptr);
  EXPECT_FALSE(c->CanBeMoved());
  EXPECT_FALSE(c->CanBeEdited());
  select(a);
  EXPECT_FALSE(w->Action(maImage_Remove)->isEnabled());
  EXPECT_FALSE(w->Action(maImage_Cut)->isEnabled());
  // The control is resized, taken out of ImgList and destroyed. ActiveImage is cleared so
  // SaveCanvas holds no pointer to it. The row must still hold its original geometry afterwards.
  c->SetBounds(300, 300, 50, 50);
  w->ImgList.clear();  // even a surface without the picture changes nothing
  delete c;
  w->ActiveImage = nullptr;
  w->SaveCanvas();
  const QList<TRow> r = rows(page);
  ASSERT_EQ(r.size(), 1);
  EXPECT_EQ(QRect(r[0].left, r[0].top, r[0].width, r[0].height), QRect(10, 100, 126, 86));
}

TEST_F(MainCanvasTest, DatesAreStoredAsDatesAndHiddenDatesKept) {
  addAlbum("A");
  const int page = addPage("P");
  openWindow();
  const int a = addPicture("a.jpg", 10, 100);
  const int b = addPicture("b.jpg", 200, 100);
  for (int key : {a, b}) {
    // Both rows are located and edited through the dataset. Both get the same DATE, but SHOWDATE
    // is "F" for a and "T" for b, and all are committed once.
    ASSERT_TRUE(dm->ibPicture.Locate("PICT_KEY", key));
    dm->ibPicture.Edit();
    dm->ibPictureDATE->SetAsDate(QDate(2020, 1, 2));
    dm->ibPictureSHOWDATE->SetAsString(key == a ? "F" : "T");
    dm->ibPicture.Post();
  }
  dm->Commit();
  // Loading and saving run under a French default locale, and the C locale is restored before the
  // rows are read back. The date round trip therefore does not depend on the locale the dates are
  // shown in.
  QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
  loadPage();
  EXPECT_EQ(control(a)->InfoDate(), 0) << "SHOWDATE F: no date shown";
  // InfoDate is a day count held as a double, built here from the date's start of day with
  // DateTimeToDouble, as the window builds it.
  EXPECT_EQ(control(b)->InfoDate(), delphi::DateTimeToDouble(QDate(2020, 1, 2).startOfDay()));
  // Only b's shown date changes. a's hidden date must survive the save even though its control
  // reports 0.
  control(b)->SetInfoDate(delphi::DateTimeToDouble(QDate(2021, 5, 6).startOfDay()));
  w->SaveCanvas();
  QLocale::setDefault(QLocale::c());
  const QList<TRow> r = rows(page);
  EXPECT_EQ(r[0].showDate, "F");
  EXPECT_EQ(r[0].date, QDate(2020, 1, 2)) << "a hidden date stays as it was";
  EXPECT_EQ(r[1].showDate, "T");
  EXPECT_EQ(r[1].date, QDate(2021, 5, 6));
}

// A date kept but not shown gives the caption's tool tip no date line (day 0
// would read as 30 December 1899); a shown one keeps its line. Both
// languages, each with the program's own date format.
TEST_F(MainCanvasTest, AHiddenDateGivesTheCaptionToolTipNoDateLine) {
  const struct {
    // language is the machine key to write, place is the start of the place line's title in that
    // language, and date is the shown date in the program's own format.
    const char* language;
    const char* place;  // the place line's title, to know the language is on
    const char* date;
  } cases[] = {{"ENGLISH", "Place:", "01 Jan 2026"}, {"FRENCH", "Lieu", "01 janv. 2026"}};
  addAlbum("A");
  addPage("P");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    // The window and the module are dropped and made again for each case, so the newly written
    // machine key is read by a fresh data module.
    w.reset();
    dm.reset();
    env.writeMachineKey(c.language);
    dm = std::make_unique<TDM>();
    openWindow();
    // Pictures are added only on the first pass. The second language reloads the same two
    // committed rows.
    if (dm->ibPicture.IsEmpty()) {
      for (const char* show : {"F", "T"}) {
        // The SHOWDATE value names the file, "F.jpg" at left 10 and "T.jpg" at left 200, so the
        // loop below tells the pictures apart by name.
        const int key = addPicture(QStringLiteral("%1.jpg").arg(show), show[0] == 'F' ? 10 : 200, 100, "Pier");
        ASSERT_TRUE(dm->ibPicture.Locate("PICT_KEY", key));
        dm->ibPicture.Edit();
        dm->ibPictureDATE->SetAsDate(QDate(2026, 1, 1));
        dm->ibPictureSHOWDATE->SetAsString(show);
        dm->ibPicturePLACE->SetAsString("Quimper");
        dm->ibPictureBY->SetAsString("Anne");
        dm->ibPicture.Post();
        dm->Commit();
      }
    }
    w->LoadCanvas();
    ASSERT_EQ(w->ImgList.size(), 2);
    // This checks that the dictionary really switched: the place label must start with the case's
    // expected title.
    ASSERT_TRUE(RSC_STR_MOVING_1003.startsWith(c.place)) << RSC_STR_MOVING_1003.toStdString();
    // The expected tool tip is the description line, then a date line only for the shown date,
    // then the place and author lines. The author line has no trailing newline.
    const QString head = RSC_STR_MOVING_1001 + " Pier\n";
    const QString tail = RSC_STR_MOVING_1003 + " Quimper\n" + RSC_STR_MOVING_1004 + " Anne";
    for (TMovingImage* p : w->ImgList) {
      const bool hidden = p->PictureName() == "F.jpg";
      EXPECT_EQ(p->lblDesc->toolTip(),
                hidden ? head + tail : head + RSC_STR_MOVING_1002 + " " + QString::fromUtf8(c.date) + "\n" + tail)
          << p->PictureName().toStdString();
    }
  }
}

TEST_F(MainCanvasTest, CopyAndPasteOnTheSamePage) {
  addAlbum("A");
  const int page = addPage("P");
  openWindow();
  const int a = addPicture("a.jpg", 10, 100);
  loadPage();
  select(a);
  w->RunAction(maImage_Copy);
  // Mode 1 marks a held copy. A cut gives 2, and 0 means nothing is held, as the later assertions
  // show.
  EXPECT_EQ(w->FCopyImage.Mode, 1);
  EXPECT_TRUE(w->Action(maImage_Paste)->isEnabled());
  w->RunAction(maImage_Paste);
  const QList<TRow> r = rows(page);
  ASSERT_EQ(r.size(), 2);
  EXPECT_EQ(r[0].key, a);
  EXPECT_EQ(r[0].path, "a.jpg");
  EXPECT_NE(r[1].path, "a.jpg") << "the copy has a file of its own";
  EXPECT_TRUE(QFileInfo::exists(GetImageFilePath(r[1].path)));
  // The pasted copy is offset by 15 both ways from its source, so (10, 100) becomes (25, 115).
  EXPECT_EQ(r[1].left, 25);
  EXPECT_EQ(r[1].top, 115);
  // The copy gets a new tag key with two tag rows of its own, while the source keeps its key and
  // its two rows.
  EXPECT_NE(r[1].tag, r[0].tag);
  EXPECT_EQ(tagCount(r[1].tag), 2) << "and tags of its own";
  EXPECT_EQ(tagCount(r[0].tag), 2);
  EXPECT_EQ(w->FCopyImage.Mode, 0);
  EXPECT_EQ(w->ImgList.size(), 2) << "the page is shown again";
}

TEST_F(MainCanvasTest, CutAndPasteIsRefusedOnItsOwnPageAndEscapeClearsTheMark) {
  addAlbum("A");
  const int page = addPage("P");
  openWindow();
  const int a = addPicture("a.jpg", 10, 100);
  loadPage();
  select(a);
  w->RunAction(maImage_Cut);
  EXPECT_EQ(w->FCopyImage.Mode, 2);
  // Cutting only marks the control with esCut. The row stays on the page until a paste elsewhere
  // moves it.
  EXPECT_EQ(control(a)->EditState(), esCut);
  env.ui.shown.clear();
  w->RunAction(maImage_Paste);
  // Pasting onto the cut picture's own page shows the message keyed 800000B and adds no row.
  EXPECT_TRUE(shownKey("800000B"));
  EXPECT_EQ(rows(page).size(), 1);
  loadPage();
  EXPECT_EQ(control(a)->EditState(), esCut) << "the mark stays on the reloaded page";
  // ResetEditEdition drops the mark and empties FCopyImage: mode back to 0 and no held image.
  w->ResetEditEdition();
  EXPECT_EQ(control(a)->EditState(), esBrowse);
  EXPECT_EQ(w->FCopyImage.Mode, 0);
  EXPECT_EQ(w->FCopyImage.MovingImage, nullptr);
}

TEST_F(MainCanvasTest, CutAndPasteMovesThePictureToAnotherPage) {
  addAlbum("A");
  const int first = addPage("one");
  openWindow();
  const int a = addPicture("a.jpg", 10, 100);
  const int b = addPicture("b.jpg", 200, 100);
  // The second page is added after the pictures so both pictures belong to the first page. The
  // dataset is then moved back to the first page before loading it.
  const int second = addPage("two");
  ASSERT_TRUE(dm->ibPage.Locate("PAGE_KEY", first));
  loadPage();
  // a's tag key is read before the cut so its tag rows can be shown gone after the paste.
  const int tagA = rows(first)[0].tag;
  select(a);
  w->RunAction(maImage_Cut);
  // The first page is saved before switching pages, and the paste runs only once the second page
  // is loaded.
  w->SaveCanvas();
  ASSERT_TRUE(dm->ibPage.Locate("PAGE_KEY", second));
  loadPage();
  w->RunAction(maImage_Paste);

  const QList<TRow> left = rows(first);
  ASSERT_EQ(left.size(), 1);
  EXPECT_EQ(left[0].key, b) << "the other picture of the page stays";
  EXPECT_TRUE(QFileInfo::exists(GetImageFilePath("b.jpg")));
  EXPECT_FALSE(QFileInfo::exists(GetImageFilePath("a.jpg")));
  EXPECT_EQ(tagCount(tagA), 0);
  const QList<TRow> moved = rows(second);
  ASSERT_EQ(moved.size(), 1);
  EXPECT_TRUE(QFileInfo::exists(GetImageFilePath(moved[0].path)));
  EXPECT_EQ(tagCount(moved[0].tag), 2);
  EXPECT_EQ(QPoint(moved[0].left, moved[0].top), QPoint(10, 100)) << "in the same place on the other page";
}

TEST_F(MainCanvasTest, ACutWhoseCopyFailsKeepsTheOriginal) {
  addAlbum("A");
  const int first = addPage("one");
  openWindow();
  const int a = addPicture("a.jpg", 10, 100);
  const int second = addPage("two");
  ASSERT_TRUE(dm->ibPage.Locate("PAGE_KEY", first));
  loadPage();
  select(a);
  w->RunAction(maImage_Cut);
  w->SaveCanvas();
  ASSERT_TRUE(dm->ibPage.Locate("PAGE_KEY", second));
  loadPage();
  // The file cannot be copied (it went away); the picture must not be lost.
  ASSERT_TRUE(QFile::rename(GetImageFilePath("a.jpg"), env.path("away.jpg")));
  env.ui.shown.clear();
  // The paste is called directly, without going through the action and its enabled state.
  w->PastePicture();
  // The failure is reported with key 9000010. The original row stays on the first page, the second
  // page gets nothing, and the clipboard is emptied.
  EXPECT_TRUE(shownKey("9000010"));
  ASSERT_EQ(rows(first).size(), 1);
  EXPECT_EQ(rows(first)[0].key, a);
  EXPECT_TRUE(rows(second).isEmpty());
  EXPECT_EQ(w->FCopyImage.Mode, 0);
}

TEST_F(MainCanvasTest, ZoomCommandsTable) {
  // Each zoom action is paired with the percent ZoomPercent must give: Inc n gives 100 + n and Dec
  // n gives 100 - n. A non-zoom action gives 0, as checked after the loop.
  const std::pair<TMainAction, int> table[] = {
      {maImage_Inc10, 110}, {maImage_Inc25, 125}, {maImage_Inc40, 140}, {maImage_Inc50, 150}, {maImage_Inc60, 160},
      {maImage_Inc75, 175}, {maImage_Inc90, 190}, {maImage_Dec10, 90},  {maImage_Dec25, 75},  {maImage_Dec40, 60},
      {maImage_Dec50, 50},  {maImage_Dec60, 40},  {maImage_Dec75, 25},  {maImage_Dec90, 10}};
  for (const auto& [id, percent] : table) {
    EXPECT_EQ(TfMain::ZoomPercent(id), percent) << MainActionDef(id).Name;
    EXPECT_NE(MainActionDef(id).Execute, nullptr) << MainActionDef(id).Name;
  }
  EXPECT_EQ(TfMain::ZoomPercent(maImage_Remove), 0);

  addAlbum("A");
  addPage("P");
  openWindow();
  const int a = addPicture("a.jpg", 10, 100);
  loadPage();
  select(a);
  // A 200x100 start keeps the results whole. +50% gives 300x150, and -50% applies to that current
  // size, giving 150x75 rather than 100x50.
  control(a)->SetBounds(10, 100, 200, 100);
  w->RunAction(maImage_Inc50);
  EXPECT_EQ(control(a)->size(), QSize(300, 150));
  w->RunAction(maImage_Dec50);
  EXPECT_EQ(control(a)->size(), QSize(150, 75));
  // RealSize ignores the zoom history and returns the 120x80 file plus the border, 126x86.
  w->RunAction(maImage_RealSize);
  EXPECT_EQ(control(a)->size(), QSize(126, 86)) << "the picture's own size and its border";
}

TEST_F(MainCanvasTest, PictureCommandsHaveBodiesAndToolButtonsTheirGlyphs) {
  for (TMainAction id : {maImage_Remove, maImage_Cut, maImage_Copy, maImage_Paste, maImage_ModImg,
                         maImage_Properties, maImage_RealSize, maImage_RespectRatio, maImage_ConvertBack})
    EXPECT_NE(MainActionDef(id).Execute, nullptr) << MainActionDef(id).Name;
  addAlbum("A");
  addPage("P");
  openWindow();
  const int a = addPicture("a.jpg", 10, 100);
  loadPage();
  TMovingImage* c = control(a);
  QImage glyph;
  QString hint;
  // Image_ToolInfo fills the glyph and the hint for one kind of tool button. RealSize gives image
  // 2 of imgImageTools with its action's tool tip, and HotRatio gives image 1. ImageMail gives
  // neither, which the reset before the call makes visible.
  w->Image_ToolInfo(c, glyph, gimRealSize, hint);
  EXPECT_EQ(glyph, w->imgImageTools[2]);
  EXPECT_EQ(hint, w->actImage_RealSize->toolTip());
  w->Image_ToolInfo(c, glyph, gimHotRatio, hint);
  EXPECT_EQ(glyph, w->imgImageTools[1]);
  hint.clear();
  glyph = QImage();
  w->Image_ToolInfo(c, glyph, gimImageMail, hint);
  EXPECT_TRUE(glyph.isNull());
  EXPECT_TRUE(hint.isEmpty());
  EXPECT_TRUE(c->ToolButtons().isEmpty()) << "a page builds no tool buttons before they are wanted";
  c->ShowToolButtons();
  EXPECT_EQ(c->ToolButtons().size(), 7) << "an activated picture makes its tool buttons when they first show";
}

// Qt's own picture work (smooth scaling, conversions) splits itself over
// the application's global thread pool and waits for it: a page must never
// need that pool, or it waits behind whatever fills it (its own reads once
// did). Each picture still shows at its control's size, an unreadable one
// as its grey box.
TEST_F(MainCanvasTest, APageShowsItsPicturesWhileQtsThreadPoolIsHeldBusy) {
  addAlbum("A");
  addPage("P");
  openWindow();
  // An 800x600 blue picture must be scaled down to fit a 400x300 control. The broken file starts
  // with JPEG marker bytes but holds text after them.
  writeJpeg(GetImageFilePath("big.jpg"), Qt::blue, QSize(800, 600));
  QFile broken(GetImageFilePath("broken.jpg"));
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  broken.write(QByteArray("\xFF\xD8\xFF\xE0 not a picture"));
  broken.close();
  // Rows are appended directly, without a tag key. The second row's left is 10 + 420 = 430, and
  // both are committed together after the loop.
  QList<int> keys;
  for (const QString& file : {QStringLiteral("big.jpg"), QStringLiteral("broken.jpg")}) {
    dm->ibPicture.Append();
    dm->ibPicturePICTPATH->SetAsString(file);
    dm->ibPictureLEFT->SetAsInteger(10 + 420 * keys.size());
    dm->ibPictureTOP->SetAsInteger(100);
    dm->ibPictureWIDTH->SetAsInteger(400);
    dm->ibPictureHEIGHT->SetAsInteger(300);
    dm->ibPictureDESCRIPTION->SetAsString("caption");
    dm->ibPictureSHOWDATE->SetAsString("F");
    dm->ibPicture.Post();
    keys << dm->ibPicturePICT_KEY->AsInteger();
  }
  dm->Commit();

  // Every thread of Qt's global pool gets a task that signals it started and then waits up to 5 s
  // to be released. A task whose wait runs out adds to gaveUp.
  QThreadPool* pool = QThreadPool::globalInstance();
  const int threads = pool->maxThreadCount();
  QSemaphore started, release;
  std::atomic<int> gaveUp{0};
  for (int i = 0; i < threads; ++i)
    pool->start([&] {
      started.release();
      if (!release.tryAcquire(1, 5000)) ++gaveUp;
    });
  // All tasks must be running before the page loads, so the pool is truly full while LoadCanvas
  // runs.
  ASSERT_TRUE(started.tryAcquire(threads, 5000));
  w->LoadCanvas();
  // The count is read before the release. A nonzero value means some task's 5 s wait ran out while
  // the page was loading.
  const int gaveUpDuringLoad = gaveUp;
  // The tasks are released and awaited before the test goes on, because they hold the semaphores
  // and the counter by reference.
  release.release(threads);
  pool->waitForDone();
  EXPECT_EQ(gaveUpDuringLoad, 0) << "the page waited for the busy pool";
  ASSERT_TRUE(QTest::qWaitFor([&] { return !w->PicturesArriving(); }, 30000));

  ASSERT_EQ(w->ImgList.size(), 2);
  TMovingImage* big = control(keys[0]);
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(big->geometry(), QRect(10, 100, 400, 300));
  const QImage& shown = big->imgPicture->Bitmap();
  // The shown bitmap has the picture widget's own size, more than 200 pixels high, and its centre
  // is strongly blue, so the 800x600 file was scaled, not cropped.
  EXPECT_EQ(shown.size(), big->imgPicture->size()) << "drawn at the size it is shown";
  EXPECT_GT(big->imgPicture->height(), 200);
  EXPECT_GT(shown.pixelColor(shown.width() / 2, shown.height() / 2).blue(), 200);
  EXPECT_LT(shown.pixelColor(shown.width() / 2, shown.height() / 2).red(), 60);

  TMovingImage* none = control(keys[1]);
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->geometry(), QRect(430, 100, 400, 300)) << "an unreadable picture keeps its place";
  EXPECT_TRUE(none->Glyph().isNull());
  const QImage& grey = none->imgPicture->Bitmap();
  ASSERT_EQ(grey.size(), none->imgPicture->size());
  // The unreadable file gets no glyph, only a grey C0C0C0 box at the widget's size, and the
  // message keyed 9000013.
  EXPECT_EQ(grey.pixelColor(grey.width() / 2, grey.height() / 2), QColor(0xC0, 0xC0, 0xC0));
  EXPECT_TRUE(shownKey("9000013")) << "and is reported";
}

// A picture's details belong to the pointer resting on it: "Change the
// picture..." cancelled leaves nothing sliding out or open under it.
TEST_F(MainCanvasTest, ACancelledChangeOfPictureLeavesNoDetailPanel) {
  addAlbum("A");
  addPage("P");
  openWindow();
  const int a = addPicture("a.jpg", 10, 100);
  loadPage();
  // The window is shown and exposed so the mouse move below reaches a real widget and the detail
  // animation can run.
  w->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
  TMovingImage* c = control(a);
  c->SetInfoPlace("Brest");
  c->SetInfoBy("Anne");
  // Slow steps: the command surely starts while the details slide out.
  c->SetAnimDetailDelay(150);
  select(a);
  // Below the tool buttons, which show at the top.
  QTest::mouseMove(c->imgPicture, QPoint(60, 70));
  ASSERT_TRUE(c->IsDetailShowing()) << "the pointer rests on the picture";
  // With no file answers queued, the file dialog is cancelled.
  env.ui.fileAnswers.clear();  // the file dialog is cancelled
  w->RunAction(maImage_ChangeImage);
  // The details must close within 3 s and stay closed for 200 ms more. The control must come back
  // to 86, the picture's own height.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !c->IsDetailShowing(); }, 3000));
  QTest::qWait(200);
  EXPECT_FALSE(c->IsDetailShowing()) << "nor opened again";
  EXPECT_FALSE(c->panDetail->isVisibleTo(c));
  EXPECT_EQ(c->height(), 86) << "the picture's own height";
}

TEST_F(MainCanvasTest, LosingTheFocusWaitsForTheDetailPanelsWithinABound) {
  addAlbum("A");
  addPage("P");
  openWindow();
  const int a = addPicture("a.jpg", 10, 100);
  loadPage();
  TMovingImage* c = control(a);
  c->SetInfoPlace("Brest");
  // The panel is opened by stepping TimerProc by hand, at most 20 times, because no event loop
  // runs here.
  c->ShowDetail();
  for (int i = 0; i < 20 && !c->IsDetailVisible(); ++i) c->TimerProc();
  ASSERT_TRUE(c->IsDetailVisible());
  // No event loop runs the closing animation here: the wait must still end.
  env.clock.sleptMs = 0;
  w->LostAllFocus(true, false);
  EXPECT_FALSE(c->IsDetailVisible());
  EXPECT_LE(env.clock.sleptMs, 3000);
  EXPECT_EQ(c->height(), 86) << "closed to the picture's own height";
}

}  // namespace
