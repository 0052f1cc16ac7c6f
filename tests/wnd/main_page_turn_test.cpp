// Turning pages in the main window while their pictures are read: the window
// keeps answering, a key pressed meanwhile turns the page it was pressed
// for, and the heading always names the page whose pictures are shown.
// The reads are held back by keeping every thread of the page's read pool
// busy until the test lets them go.
#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QSemaphore>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>

#include "cpn/MovingImage.h"
#include "dm/DataMod.h"
#include "lib/app/AppServices.h"
#include "lib/jpeg/JpegCodec.h"
#include "lib/forms/KnowMsg.h"
#include "lib/lan/PvCpn.h"
#include "lib/lan/QivLan.h"
#include "lib/picture/PageReadPool.h"
#include "lib/picture/Thumbnails.h"
#include "support/TestCatalogue.h"
#include "support/TestEnv.h"
#include "support/TestPictures.h"
#include "wnd/Main.h"

namespace {

// Every thread of the page's read pool kept busy: the page's reads queue
// behind until Release(). A window that waited for one of them would wait
// until the holders give up; they count how often that happened.
class THeldReads {
 public:
  explicit THeldReads(int AGiveUpMs = 6000) : FThreads(PageReadPool().MaxThreads()) {
    for (int i = 0; i < FThreads; ++i)
      PageReadPool().Start([this, AGiveUpMs] {
        FStarted.release();
        if (!FRelease.tryAcquire(1, AGiveUpMs)) ++FGaveUp;
      });
    FStarted.acquire(FThreads);
  }
  ~THeldReads() {
    Release();
    PageReadPool().Pool().waitForDone();
  }
  void Release() {
    if (!FReleased) FRelease.release(FThreads);
    FReleased = true;
  }
  int GaveUp() const { return FGaveUp; }

 private:
  int FThreads;
  QSemaphore FStarted, FRelease;
  std::atomic<int> FGaveUp{0};
  bool FReleased = false;
};

struct TPlace {
  int left = 0, top = 0, width = 0, height = 0;
  bool operator==(const TPlace& o) const {
    return left == o.left && top == o.top && width == o.width && height == o.height;
  }
};

struct MainPageTurnTest : ::testing::Test {
  TTestEnv env;
  std::unique_ptr<TDM> dm;
  std::unique_ptr<TfMain> w;
  QMap<int, QString> pageOfPicture;  // picture key -> page name

  void SetUp() override {
    env.writeMachineKey("ENGLISH");
    MakeTestCatalogue(env);
    dm = std::make_unique<TDM>();
    ASSERT_TRUE(gQivLang.ImpDictFromFile(SourcePath("/assets/pictavo.dic")));
    QDir().mkpath(GetImagesFolder());
  }
  void TearDown() override {
    w.reset();
    dm.reset();
  }
  void openWindow() {
    w = std::make_unique<TfMain>();
    w->resize(1024, 740);
    w->SetToolBarVisible(w->actView_VisibleToolBar->isChecked());
    w->SetPageAreas();
    w->show();
    QApplication::setActiveWindow(w.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
  }
  void addAlbum(const QString& name) {
    dm->ibAlbum.Append();
    dm->ibAlbumNAME->SetAsString(name);
    dm->ibAlbumREADONLY->SetAsString("F");
    dm->ibAlbum.Post();
    dm->Commit();
  }
  int addPage(const QString& name) {
    dm->ibPage.Append();
    dm->ibPageNAME->SetAsString(name);
    dm->ibPageORDER->SetAsInteger(dm->ibPage.RecordCount() + 1);
    dm->ibPage.Post();
    dm->Commit();
    return dm->ibPagePAGE_KEY->AsInteger();
  }
  // A picture row of the current page naming AFile, captioned ADesc.
  int addPicture(const QString& file, int left, int top, const QString& desc) {
    dm->ibPicture.Append();
    dm->ibPicturePICTPATH->SetAsString(file);
    dm->ibPictureLEFT->SetAsInteger(left);
    dm->ibPictureTOP->SetAsInteger(top);
    dm->ibPictureWIDTH->SetAsInteger(200);
    dm->ibPictureHEIGHT->SetAsInteger(150);
    dm->ibPictureDESCRIPTION->SetAsString(desc);
    dm->ibPictureSHOWDATE->SetAsString("F");
    dm->ibPicture.Post();
    dm->Commit();
    const int key = dm->ibPicturePICT_KEY->AsInteger();
    pageOfPicture[key] = dm->ibPageNAME->AsString();
    return key;
  }
  // Calls f with each row ASql (one key parameter) reads from the catalogue.
  template <class F>
  void forEachRow(const QString& ASql, int AKey, F f) {
    TIBQuery q;
    q.SetDatabase(&dm->PictavoDatabase);
    q.SetTransaction(&dm->PictavoTransaction);
    q.SetSQL(ASql);
    q.Params()[0].SetAsInteger(AKey);
    q.Open();
    q.FetchAll();
    for (q.First(); !q.Eof(); q.Next()) f(q);
    q.Close();
  }
  QList<TPlace> places(int pageKey) {
    QList<TPlace> out;
    forEachRow("SELECT \"LEFT\", \"TOP\", WIDTH, HEIGHT FROM PICTURE WHERE PICTPAGE_KEY = ? ORDER BY PICT_KEY", pageKey,
               [&out](TIBQuery& q) {
                 out << TPlace{q.Fields(0)->AsInteger(), q.Fields(1)->AsInteger(), q.Fields(2)->AsInteger(),
                               q.Fields(3)->AsInteger()};
               });
    return out;
  }
  // The transaction that wrote each picture row of a page as it stands, by key.
  QMap<int, qint64> rowVersions(int pageKey) {
    QMap<int, qint64> out;
    forEachRow("SELECT PICT_KEY, RDB$RECORD_VERSION FROM PICTURE WHERE PICTPAGE_KEY = ?", pageKey,
               [&out](TIBQuery& q) { out.insert(q.Fields(0)->AsInteger(), q.Fields(1)->AsLargeInt()); });
    return out;
  }
  bool waitForPictures() {
    return QTest::qWaitFor([this] { return !w->PicturesArriving(); }, 30000);
  }
  static QColor middle(const TMovingImage* c) {
    const QImage& b = const_cast<TMovingImage*>(c)->imgPicture->Bitmap();
    return b.isNull() ? QColor() : b.pixelColor(b.width() / 2, b.height() / 2);
  }
};

// A page of three camera photographs with captions, read while the read
// pool is held: the controls stand at their places with their captions at
// once, the window answers, and saving meanwhile writes the rows unchanged.
// Once the reads end every picture shows at its place.
TEST_F(MainPageTurnTest, ThePageStandsAndAnswersWhileItsPicturesAreRead) {
  addAlbum("A");
  const int page = addPage("P");
  const QByteArray photo = jpegcodec::Encode(MakePhotoLike(4000, 3000));
  const QStringList captions{"Pier", "Harbour", "Lighthouse"};
  QList<int> keys;
  for (int i = 0; i < 3; ++i) {
    WriteTextFile(GetImageFilePath(QString("photo%1.jpg").arg(i)), photo);
    keys << addPicture(QString("photo%1.jpg").arg(i), 10 + 220 * i, 120, captions[i]);
  }
  const QList<TPlace> stored = places(page);
  openWindow();

  THeldReads held;
  w->LoadCanvas();
  ASSERT_EQ(w->ImgList.size(), 3);
  EXPECT_TRUE(w->PicturesArriving());
  EXPECT_EQ(w->lblHeadPageName->text(), "P");
  const int realTop = w->GetImageRealTop();
  for (int i = 0; i < 3; ++i) {
    TMovingImage* c = w->ImgList[i];
    EXPECT_EQ(c->PictureID(), keys[i]);
    EXPECT_EQ(c->geometry(), QRect(10 + 220 * i, 120 - realTop, 200, 150)) << "its place at once";
    EXPECT_EQ(c->InfoDesc(), captions[i]);
    EXPECT_TRUE(c->isVisible());
    EXPECT_TRUE(w->AwaitsPicture(c));
  }
  // The event loop answers while the pictures are held back.
  bool answered = false;
  QTimer::singleShot(0, [&] { answered = true; });
  QTest::qWait(50);
  EXPECT_TRUE(answered);
  // A picture still on its way has nothing to copy yet.
  w->Image_GetControl(w->ImgList[1]);
  EXPECT_FALSE(w->actImage_Copy->isEnabled());
  // The rows do not depend on the pixels.
  w->SaveCanvas();
  EXPECT_EQ(places(page), stored);

  held.Release();
  ASSERT_TRUE(waitForPictures());
  EXPECT_EQ(held.GaveUp(), 0) << "the page waited for its reads";
  for (int i = 0; i < 3; ++i) {
    TMovingImage* c = w->ImgList[i];
    EXPECT_FALSE(c->Glyph().isNull());
    EXPECT_EQ(c->PictureSize(), QSize(4000, 3000));
    EXPECT_EQ(c->geometry(), QRect(10 + 220 * i, 120 - realTop, 200, 150)) << "the picture keeps its place";
    EXPECT_EQ(c->imgPicture->Bitmap().size(), c->imgPicture->size());
  }
  EXPECT_EQ(w->StatusProgress->Position(), 0);
  EXPECT_TRUE(w->actImage_Copy->isEnabled()) << "the selected picture arrived";
  w->SaveCanvas();
  EXPECT_EQ(places(page), stored);
}

// Three PageDown keys pressed (press and release, as the keyboard sends
// them) while a page's pictures are read: each turns the page on from the
// page before, none is lost, and at every turn of the event loop the
// heading names the page whose controls are shown. The pictures shown at
// the end are the last page's own.
TEST_F(MainPageTurnTest, PageDownPressedDuringALoadTurnsOnePageEach) {
  addAlbum("A");
  const QColor colors[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::cyan};
  QList<int> pages;
  for (int p = 0; p < 5; ++p) {
    pages << addPage(QString("P%1").arg(p + 1));
    QImage img(1600, 1200, QImage::Format_BGR888);
    img.fill(colors[p]);
    const QString file = QString("page%1.jpg").arg(p + 1);
    jpegcodec::EncodeFile(img, GetImageFilePath(file), 90);
    for (int i = 0; i < 6; ++i) addPicture(file, 10 + 210 * (i % 4), 120 + 160 * (i / 4), QString("p%1").arg(p + 1));
  }
  ASSERT_TRUE(dm->ibPage.Locate("PAGE_KEY", pages[0]));
  openWindow();
  w->LoadCanvas();
  ASSERT_TRUE(waitForPictures());

  int mismatches = 0, samples = 0;
  QTimer sampler;
  sampler.setInterval(0);
  QObject::connect(&sampler, &QTimer::timeout, [&] {
    ++samples;
    for (TMovingImage* c : w->ImgList)
      if (pageOfPicture.value(c->PictureID()) != w->lblHeadPageName->text()) {
        ++mismatches;
        break;
      }
  });
  sampler.start();

  THeldReads held;
  QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : w.get();
  QTest::keyClick(focus, Qt::Key_PageDown);
  ASSERT_EQ(w->lblHeadPageName->text(), "P2");
  ASSERT_TRUE(w->PicturesArriving()) << "the turn returned with its pictures still on their way";
  // The user goes on pressing while P2 loads: the keys queue as the
  // keyboard delivers them.
  focus = QApplication::focusWidget() ? QApplication::focusWidget() : w.get();
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::postEvent(focus, new QKeyEvent(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier));
    QCoreApplication::postEvent(focus, new QKeyEvent(QEvent::KeyRelease, Qt::Key_PageDown, Qt::NoModifier));
  }
  EXPECT_TRUE(QTest::qWaitFor([&] { return w->lblHeadPageName->text() == "P5"; }, 5000));
  EXPECT_TRUE(w->PicturesArriving()) << "the turns came while the reads were held";
  held.Release();
  ASSERT_TRUE(waitForPictures());
  QTest::qWait(20);
  sampler.stop();

  EXPECT_EQ(held.GaveUp(), 0) << "a turn waited for the reads";
  EXPECT_EQ(dm->ibPagePAGE_KEY->AsInteger(), pages[4]);
  EXPECT_EQ(w->lblHeadPageName->text(), "P5");
  ASSERT_EQ(w->ImgList.size(), 6);
  for (TMovingImage* c : w->ImgList) {
    EXPECT_EQ(pageOfPicture.value(c->PictureID()), "P5");
    const QColor m = middle(c);
    EXPECT_LT(m.red(), 60) << "P5's own picture";
    EXPECT_GT(m.green(), 200);
    EXPECT_GT(m.blue(), 200);
  }
  EXPECT_GT(samples, 0);
  EXPECT_EQ(mismatches, 0) << "the heading named another page than the pictures shown";
  EXPECT_EQ(w->StatusProgress->Position(), 0);
}

// Turning away from a page saves its rows; pictures that stayed where they
// were keep their thumbnails as they are: none is looked for, nor made from
// its photograph, on the window's thread (a list makes what it misses).
TEST_F(MainPageTurnTest, TurningAwayMakesNoThumbnailOfThePicturesThatStayed) {
  addAlbum("A");
  const int first = addPage("P1");
  QStringList files;
  QList<int> keys;
  for (int i = 0; i < 3; ++i) {
    files << QString("stay%1.jpg").arg(i);
    keys << addPicture(files[i], 10 + 220 * i, 120, QString("s%1").arg(i));
  }
  addPage("P2");
  // Written after their rows, so that the rows came without thumbnails.
  for (const QString& f : files)
    jpegcodec::EncodeFile(MakePhotoLike(1600, 1200), GetImageFilePath(f), 90);
  ASSERT_TRUE(dm->ibPage.Locate("PAGE_KEY", first));
  openWindow();
  w->LoadCanvas();
  ASSERT_TRUE(waitForPictures());
  ASSERT_EQ(w->ImgList.size(), 3);

  QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : w.get();
  QTest::keyClick(focus, Qt::Key_PageDown);
  ASSERT_EQ(w->lblHeadPageName->text(), "P2");
  ASSERT_TRUE(waitForPictures());
  for (int i = 0; i < 3; ++i)
    EXPECT_FALSE(IsThumbnailCurrent(&dm->ibThumbnail, keys[i], "P", GetImageFilePath(files[i])))
        << files[i].toStdString() << " was made on the window's thread";
  EXPECT_EQ(places(first).size(), 3) << "the rows were saved";
}

// A page of many pictures turned to by PageDown is made a few controls at
// each turn of the event loop, and the page left behind goes at once from
// view (its controls are deleted at the later turns). PageUp pressed before
// the page is complete acts on the whole page: every row of it is kept as
// it was, and the window ends on the first page with its own pictures.
TEST_F(MainPageTurnTest, AKeyPressedWhileAPageIsMadeActsOnTheWholePage) {
  addAlbum("A");
  const int first = addPage("P1");
  jpegcodec::EncodeFile(MakePhotoLike(400, 300), GetImageFilePath("small.jpg"), 90);
  for (int i = 0; i < 3; ++i) addPicture("small.jpg", 10 + 220 * i, 120, QString("p1-%1").arg(i));
  const int big = addPage("P2");
  for (int i = 0; i < 60; ++i) addPicture("small.jpg", 10 + 100 * (i % 10), 120 + 80 * (i / 10), QString("p2-%1").arg(i));
  const QList<TPlace> stored = places(big);
  ASSERT_TRUE(dm->ibPage.Locate("PAGE_KEY", first));
  openWindow();
  w->LoadCanvas();
  ASSERT_TRUE(waitForPictures());
  const QPointer<TMovingImage> left = w->ImgList[0];

  QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : w.get();
  QTest::keyClick(focus, Qt::Key_PageDown);
  ASSERT_EQ(w->lblHeadPageName->text(), "P2");
  ASSERT_TRUE(left) << "deleted within the turn";
  EXPECT_TRUE(left->isHidden()) << "the page left behind still shows";
  EXPECT_TRUE(w->BuildingCanvas());
  EXPECT_LT(w->ImgList.size(), 60) << "the page was made within the key's turn";
  for (TMovingImage* c : w->ImgList) EXPECT_EQ(pageOfPicture.value(c->PictureID()), "P2");

  focus = QApplication::focusWidget() ? QApplication::focusWidget() : w.get();
  QTest::keyClick(focus, Qt::Key_PageUp);
  EXPECT_EQ(w->lblHeadPageName->text(), "P1");
  EXPECT_EQ(places(big), stored) << "rows of the page left were lost or moved";
  ASSERT_TRUE(waitForPictures());
  ASSERT_EQ(w->ImgList.size(), 3);
  for (TMovingImage* c : w->ImgList) EXPECT_EQ(pageOfPicture.value(c->PictureID()), "P1");
  EXPECT_TRUE(QTest::qWaitFor([&] { return left.isNull(); }, 5000)) << "the controls left behind were never deleted";
}

// Saving a page leaves the rows of unchanged pictures alone and writes
// every change the user makes to a picture: each case changes one thing of
// the middle picture of three and finds it stored, the others untouched.
TEST_F(MainPageTurnTest, SavingWritesEveryChangeOfAPictureAndNothingElse) {
  struct TCase {
    const char* what;
    std::function<void(TMovingImage*)> change;
    const char* column;
    QString stored;
  };
  const QList<TCase> cases{
      {"moved", [](TMovingImage* c) { c->move(c->x() + 30, c->y()); }, "\"LEFT\"", "260"},
      {"resized", [](TMovingImage* c) { c->resize(c->width() + 20, c->height()); }, "WIDTH", "220"},
      {"captioned", [](TMovingImage* c) { c->SetInfoDesc("Lighthouse"); }, "DESCRIPTION", "Lighthouse"},
      {"by", [](TMovingImage* c) { c->SetInfoBy("Ann"); }, "\"BY\"", "Ann"},
      {"place", [](TMovingImage* c) { c->SetInfoPlace("Brest"); }, "PLACE", "Brest"},
      {"comment", [](TMovingImage* c) { c->SetInfoComment("Windy"); }, "\"COMMENT\"", "Windy"},
      {"frame", [](TMovingImage* c) { c->SetInfoFrame("Gold"); }, "\"FRAME\"", "Gold"},
      {"border colour", [](TMovingImage* c) { c->SetBorderColor(TColor(0x123456)); }, "BORDERCOLOR", "1193046"},
      {"date shown", [](TMovingImage* c) { c->SetInfoDate(45000); }, "SHOWDATE", "T"},
  };
  addAlbum("A");
  jpegcodec::EncodeFile(MakePhotoLike(400, 300), GetImageFilePath("small.jpg"), 90);
  openWindow();
  for (const TCase& k : cases) {
    SCOPED_TRACE(k.what);
    const int page = addPage(k.what);
    QList<int> keys;
    for (int i = 0; i < 3; ++i) keys << addPicture("small.jpg", 10 + 220 * i, 120, QString("s%1").arg(i));
    ASSERT_TRUE(dm->ibPage.Locate("PAGE_KEY", page));
    w->LoadCanvas();
    ASSERT_TRUE(waitForPictures());
    // The first save gives the rows made here the colours the pictures show.
    w->SaveCanvas();
    const QMap<int, qint64> before = rowVersions(page);

    k.change(w->ImgList[1]);
    w->SaveCanvas();
    const QMap<int, qint64> after = rowVersions(page);
    EXPECT_EQ(after[keys[0]], before[keys[0]]);
    EXPECT_EQ(after[keys[2]], before[keys[2]]);
    QString stored;
    forEachRow(QString("SELECT %1 FROM PICTURE WHERE PICT_KEY = ?").arg(k.column), keys[1],
               [&stored](TIBQuery& q) { stored = q.Fields(0)->AsString(); });
    EXPECT_EQ(stored, k.stored) << "the change was not stored";
  }
}

// A save that comes while the page is made in steps, with no input before
// it (a quit signal right after the turn): the page is finished first, so
// that every row keeps its picture and what the page shows is written.
TEST_F(MainPageTurnTest, ASaveDuringTheStepsFinishesThePageBeforeWriting) {
  addAlbum("A");
  const int first = addPage("P1");
  jpegcodec::EncodeFile(MakePhotoLike(400, 300), GetImageFilePath("small.jpg"), 90);
  addPicture("small.jpg", 10, 120, "p1");
  const int big = addPage("P2");
  for (int i = 0; i < 60; ++i) addPicture("small.jpg", 10 + 100 * (i % 10), 120 + 80 * (i / 10), QString("p2-%1").arg(i));
  ASSERT_TRUE(dm->ibPage.Locate("PAGE_KEY", first));
  openWindow();
  w->LoadCanvas();
  ASSERT_TRUE(waitForPictures());
  QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : w.get();
  QTest::keyClick(focus, Qt::Key_PageDown);
  ASSERT_TRUE(w->BuildingCanvas());
  // The window moved the first picture of the new page (as a picture that
  // arrives may): the quit stores it.
  w->ImgList[0]->move(w->ImgList[0]->x() + 40, w->ImgList[0]->y());
  w->QuitWithoutQuestion();
  const QList<TPlace> after = places(big);
  ASSERT_EQ(after.size(), 60) << "rows whose controls were not made yet were deleted";
  EXPECT_EQ(after[0].left, 50) << "the page shown was not saved";
}

// A press made while the page is made in steps lands on the page the user
// sees once it stands: clicking where the page's last picture lies selects
// that picture, even when its control was not made when the press came.
TEST_F(MainPageTurnTest, APressDuringTheStepsLandsOnTheWholePage) {
  addAlbum("A");
  const int first = addPage("P1");
  jpegcodec::EncodeFile(MakePhotoLike(400, 300), GetImageFilePath("small.jpg"), 90);
  addPicture("small.jpg", 10, 120, "p1");
  addPage("P2");
  for (int i = 0; i < 59; ++i) addPicture("small.jpg", 10 + 60 * (i % 10), 120 + 60 * (i / 10), QString("p2-%1").arg(i));
  // The page's last picture, made last, over the others.
  const int last = addPicture("small.jpg", 250, 250, "last");
  ASSERT_TRUE(dm->ibPage.Locate("PAGE_KEY", first));
  openWindow();
  w->LoadCanvas();
  ASSERT_TRUE(waitForPictures());
  QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : w.get();
  QTest::keyClick(focus, Qt::Key_PageDown);
  ASSERT_TRUE(w->BuildingCanvas());
  ASSERT_LT(w->ImgList.size(), 60);
  // The middle of the last picture, in the window.
  const QPoint inArea(250 + 100, 250 - w->GetImageRealTop() + 75);
  const QPoint at = w->ClientArea->mapTo(w.get(), inArea);
  QTest::mouseClick(w->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
  ASSERT_NE(w->ActiveImage, nullptr) << "the press fell on the page's background";
  EXPECT_EQ(w->ActiveImage->PictureID(), last);
}

// A row that names no bare file is refused with a message; while that
// message is open (its own event loop turning) the rest of the page is made,
// and once it closes the refused row's control stands on the page like the
// others: shown, selectable, removable.
TEST_F(MainPageTurnTest, ARefusedRowStandsOnItsPageAfterItsMessage) {
  addAlbum("A");
  const int first = addPage("P1");
  jpegcodec::EncodeFile(MakePhotoLike(400, 300), GetImageFilePath("small.jpg"), 90);
  addPicture("small.jpg", 10, 120, "p1");
  const int big = addPage("P2");
  const int refused = addPicture("../small.jpg", 10, 120, "refused");
  for (int i = 1; i < 40; ++i) addPicture("small.jpg", 10 + 100 * (i % 10), 120 + 80 * (i / 10), QString("p2-%1").arg(i));
  ASSERT_TRUE(dm->ibPage.Locate("PAGE_KEY", first));
  openWindow();
  w->LoadCanvas();
  ASSERT_TRUE(waitForPictures());
  gHistoryTips.clear();
  // The message box turns the event loop as a real one does, and the user
  // reads it while the page's next steps come due.
  int boxes = 0;
  env.ui.answer = [&](QDialog*) {
    ++boxes;
    QTest::qWaitFor([&] { return !w->BuildingCanvas(); }, 3000);
    return int(mrOk);
  };
  QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : w.get();
  QTest::keyClick(focus, Qt::Key_PageDown);
  ASSERT_TRUE(QTest::qWaitFor([&] { return boxes == 1 && !w->BuildingCanvas(); }, 10000));
  QTest::qWait(50);
  ASSERT_EQ(w->ImgList.size(), 40);
  TMovingImage* c = nullptr;
  for (TMovingImage* i : w->ImgList)
    if (i->PictureID() == refused) c = i;
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(c->isVisible()) << "the refused row's control never showed";
  // Selected by a click, and removed.
  QTest::mouseClick(w->windowHandle(), Qt::LeftButton, Qt::NoModifier, c->mapTo(w.get(), QPoint(20, 20)));
  ASSERT_EQ(w->ActiveImage, c);
  env.ui.answer = [](QDialog*) { return int(mrOk); };
  w->RunAction(maImage_Remove);
  EXPECT_EQ(places(big).size(), 39);
}

// A refused row's message belongs to its page: PageDown pressed twice, the
// second time before the message of the page turned through could show,
// brings no message over the page after it. Back on that page it is told.
TEST_F(MainPageTurnTest, ARefusedRowIsToldOnlyOverItsOwnPage) {
  addAlbum("A");
  const int first = addPage("P1");
  jpegcodec::EncodeFile(MakePhotoLike(400, 300), GetImageFilePath("small.jpg"), 90);
  addPicture("small.jpg", 10, 120, "p1");
  addPage("P2");
  for (int i = 0; i < 59; ++i) {
    const QString file = i == 30 ? QString("../refused.jpg") : QString("small.jpg");
    addPicture(file, 10 + 100 * (i % 10), 120 + 80 * (i / 10), QString("p2-%1").arg(i));
  }
  addPage("P3");
  addPicture("small.jpg", 10, 120, "p3");
  ASSERT_TRUE(dm->ibPage.Locate("PAGE_KEY", first));
  openWindow();
  w->LoadCanvas();
  ASSERT_TRUE(waitForPictures());
  gHistoryTips.clear();
  // The page under each message as it shows, and what it says.
  QStringList toldOver, told;
  env.ui.answer = [&](QDialog* d) {
    toldOver << w->lblHeadPageName->text();
    for (QLabel* l : d->findChildren<QLabel*>()) told << l->text();
    return int(mrOk);
  };
  // Two presses as the keyboard sends them, one right after the other.
  for (int i = 0; i < 2; ++i) {
    QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : w.get();
    QTest::keyClick(focus, Qt::Key_PageDown);
  }
  ASSERT_EQ(w->lblHeadPageName->text(), "P3");
  ASSERT_TRUE(waitForPictures());
  QTest::qWait(100);
  EXPECT_TRUE(toldOver.isEmpty()) << "told over " << toldOver.join(", ").toStdString() << ": "
                                  << told.join(" ").toStdString();

  QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : w.get();
  QTest::keyClick(focus, Qt::Key_PageUp);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !toldOver.isEmpty(); }, 10000)) << "the page's own message never came";
  EXPECT_EQ(toldOver, QStringList({"P2"}));
  EXPECT_FALSE(told.filter("../refused.jpg").isEmpty()) << told.join(" ").toStdString();
}

// The pointer rests on a picture with details, whose panel starts to slide
// out; the user turns the page and drags a picture of the new page. The
// picture left behind keeps its own height: the panel is closed before the
// page left is saved.
TEST_F(MainPageTurnTest, ADragAfterATurnLeavesThePageLeftAsItWas) {
  addAlbum("A");
  const int first = addPage("P1");
  jpegcodec::EncodeFile(MakePhotoLike(400, 300), GetImageFilePath("small.jpg"), 90);
  const int key = addPicture("small.jpg", 200, 200, "left");
  ASSERT_TRUE(dm->ibPicture.Locate("PICT_KEY", key));
  dm->ibPicture.Edit();
  dm->ibPicturePLACE->SetAsString("Brest");
  dm->ibPictureBY->SetAsString("Ann");
  dm->ibPicture.Post();
  dm->Commit();
  const int second = addPage("P2");
  addPicture("small.jpg", 200, 200, "dragged");
  ASSERT_TRUE(dm->ibPage.Locate("PAGE_KEY", first));
  openWindow();
  w->LoadCanvas();
  ASSERT_TRUE(waitForPictures());
  QTest::qWait(50);
  const QList<TPlace> stored = places(first);
  TMovingImage* left = w->ImgList[0];
  const QPoint on = left->imgPicture->mapTo(w.get(), left->imgPicture->rect().center());
  QTest::mouseMove(w->windowHandle(), on - QPoint(5, 5));
  QTest::mouseMove(w->windowHandle(), on);
  // Two steps of the panel's slide.
  QTest::qWait(45);
  QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : w.get();
  QTest::keyClick(focus, Qt::Key_PageDown);
  ASSERT_EQ(w->lblHeadPageName->text(), "P2");
  QTest::qWait(500);
  QTest::mousePress(w->windowHandle(), Qt::LeftButton, Qt::NoModifier, on);
  for (int i = 1; i <= 5; ++i) QTest::mouseMove(w->windowHandle(), on + QPoint(8 * i, 4 * i));
  QTest::mouseRelease(w->windowHandle(), Qt::LeftButton, Qt::NoModifier, on + QPoint(40, 20));
  w->QuitWithoutQuestion();
  EXPECT_EQ(places(first), stored) << "the picture on the page left changed";
  ASSERT_EQ(places(second).size(), 1);
}

}  // namespace

// Each picture of a page that comes in moves the progress bar. The step is
// painted at the next turn of the event loop with whatever else changed:
// painting at once painted the whole window again for every picture, and
// the window did not answer meanwhile.
TEST_F(MainPageTurnTest, AProgressStepPaintsAtTheNextTurnNotAtOnce) {
  openWindow();
  struct TPaints : QObject {
    int Count = 0;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Paint) ++Count;
      return false;
    }
  } paints;
  QTest::qWait(50);
  qApp->installEventFilter(&paints);
  for (const int step : {10, 40, 70}) {
    paints.Count = 0;
    w->UpdateProgress(step);
    EXPECT_EQ(paints.Count, 0) << "painted within the step to " << step;
    EXPECT_TRUE(QTest::qWaitFor([&] { return paints.Count > 0; }, 2000)) << "the step to " << step << " never shown";
  }
  qApp->removeEventFilter(&paints);
  w->UpdateProgress(0);
  EXPECT_EQ(w->StatusProgress->width(), 0);
}
