// The thumbnail list windows on a real catalogue: building (missing and
// damaged pictures, pass codes, stopping midway, closing while building, a
// big album shown as it is built, another album asked for meanwhile), the
// search window's hint lines and keys, and deleting a picture.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <thread>
#include <sys/resource.h>
#include <unistd.h>

#include "cpn/MovingImage.h"
#include "db/IBQuery.h"
#include "db/IBSQL.h"
#include "dm/DataMod.h"
#include "lib/app/AppServices.h"
#include "lib/app/PassCode.h"
#include "lib/jpeg/JpegCodec.h"
#include "lib/lan/PvCpn.h"
#include "lib/lan/QivLan.h"
#include "lib/picture/ThumbnailFill.h"
#include "lib/picture/ThumbnailPool.h"
#include "lib/picture/Thumbnails.h"
#include "platform/BackgroundWork.h"
#include "platform/Delphi.h"
#include "support/StartupChooser.h"
#include "support/HeldRow.h"
#include "support/TestCatalogue.h"
#include "support/TestDb.h"
#include "support/TestEnv.h"
#include "support/TestPictures.h"
#include "support/TestScreen.h"
#include "support/ThreadTurns.h"
#include "wnd/Main.h"
#include "wnd/Startup.h"
#include "wnd/album/WindowList.h"
#include "wnd/pictures/Browser.h"
#include "wnd/pictures/ImageList.h"

namespace {

// Runs a step of the test when the list examines its n-th picture.
template <class TBase>
class THooked : public TBase {
 public:
  using TBase::TBase;
  int calls = 0;
  int at = -1;
  std::function<void(THooked*)> hook;
  bool IsCriteriaImage() override {
    ++calls;
    if (calls == at && hook) hook(this);
    return TBase::IsCriteriaImage();
  }
  void Escape() { this->DoEscapePress(); }
};

// Thumbnail work of the test, handed over as a list hands its own, that holds
// every thread it is given until it is let go: what a list hands over
// meanwhile waits in the queue behind it, as it does behind a busy machine,
// and can neither end before the test looks nor be made before the test
// lets it. Let go at the latest after a while, so that a fault that never
// lets it go (or a page read that waits for it) still ends. Holds every
// thread of APools: both thumbnail pools unless told.
class THeldThumbnailWork {
 public:
  explicit THeldThumbnailWork(qint64 ALastResortMs = 60000,
                              QList<TWorkPool*> APools = {&ThumbnailPool(), &ShownThumbnailPool()})
      : FPools(APools) {
    int threads = 0;
    for (TWorkPool* pool : FPools) {
      pool->Pool().waitForDone();
      for (int i = 0; i < pool->MaxThreads(); ++i, ++threads)
        pool->Start([this] {
          FStarted.release();
          FGate.acquire();
          FGate.release();
        });
    }
    FStarted.acquire(threads);
    FLastResort = std::thread([this, ALastResortMs] {
      std::unique_lock<std::mutex> lock(FLock);
      if (!FLetGo.wait_for(lock, std::chrono::milliseconds(TestTimeLimit(ALastResortMs)), [this] { return FReleased; }))
        FByLastResort = true;
      lock.unlock();
      Release();
    });
  }
  ~THeldThumbnailWork() {
    Release();
    FLastResort.join();
    for (TWorkPool* pool : FPools) pool->Pool().waitForDone();
    QThreadPool::globalInstance()->waitForDone();
  }
  void Release() {
    {
      std::lock_guard<std::mutex> lock(FLock);
      if (FReleased) return;
      FReleased = true;
    }
    FLetGo.notify_all();
    FGate.release();
  }
  // Let go only because the test never did.
  bool ReleasedByLastResort() {
    std::lock_guard<std::mutex> lock(FLock);
    return FByLastResort;
  }

 private:
  QList<TWorkPool*> FPools;
  QSemaphore FStarted, FGate;
  std::mutex FLock;
  std::condition_variable FLetGo;
  bool FReleased = false;
  bool FByLastResort = false;
  std::thread FLastResort;
};

// The system's ids of the process's threads named AName.
static QStringList threadIds(const QString& AName) {
  QStringList ids;
  for (const QString& tid : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile comm("/proc/self/task/" + tid + "/comm");
    if (comm.open(QIODevice::ReadOnly) && QString::fromUtf8(comm.readAll()).trimmed() == AName) ids << tid;
  }
  return ids;
}

struct ImageListTest : ::testing::Test {
  TTestEnv env;
  std::unique_ptr<TDM> dm;
  std::unique_ptr<TfMain> w;

  void SetUp() override {
    env.writeMachineKey("ENGLISH");
    MakeTestCatalogue(env);
    dm = std::make_unique<TDM>();
    ASSERT_TRUE(gQivLang.ImpDictFromFile(SourcePath("/assets/pictavo.dic")));
    QDir().mkpath(GetImagesFolder());
    w = std::make_unique<TfMain>();
    w->resize(1024, 740);
  }
  void TearDown() override {
    w.reset();
    dm.reset();
  }
  int addAlbum(const QString& name, bool readOnly = false, const QString& password = QString(),
               const QString& theme = QString()) {
    dm->ibAlbum.Append();
    dm->ibAlbumNAME->SetAsString(name);
    dm->ibAlbumREADONLY->SetAsString(readOnly ? "T" : "F");
    dm->ibAlbumALBUMTHEME->SetAsString(theme);
    dm->ibAlbumPASSWORD->SetAsString(password.isEmpty() ? QString() : HashPassCode(password));
    dm->ibAlbum.Post();
    dm->Commit();
    return dm->ibAlbumALBUM_KEY->AsInteger();
  }
  int addPage(const QString& name) {
    dm->ibPage.Append();
    dm->ibPageNAME->SetAsString(name);
    dm->ibPageORDER->SetAsInteger(dm->ibPage.RecordCount() + 1);
    dm->ibPage.Post();
    dm->Commit();
    return dm->ibPagePAGE_KEY->AsInteger();
  }
  // A picture of the current page; kind "jpg" a real picture, "bad" a file
  // that is no picture, "none" no file at all.
  int addPicture(const QString& file, const QString& kind = "jpg", const QString& comment = QString(),
                 int tagKey = 0) {
    if (kind == "jpg") {
      QImage img(160, 120, QImage::Format_BGR888);
      img.fill(Qt::darkGreen);
      jpegcodec::EncodeFile(img, GetImageFilePath(file), 90);
    } else if (kind == "bad") {
      QFile f(GetImageFilePath(file));
      f.open(QIODevice::WriteOnly);
      f.write("this is not a picture");
    }
    dm->ibPicture.Append();
    dm->ibPicturePICTPATH->SetAsString(file);
    dm->ibPictureWIDTH->SetAsInteger(160);
    dm->ibPictureHEIGHT->SetAsInteger(120);
    dm->ibPictureCOMMENT->SetAsString(comment);
    dm->ibPictureSHOWDATE->SetAsString("F");
    dm->ibPicturePICTTAG_KEY->SetAsInteger(tagKey);
    dm->ibPicture.Post();
    dm->Commit();
    return dm->ibPicturePICT_KEY->AsInteger();
  }
  int count(const QString& sql, int key) {
    TIBQuery q;
    q.SetDatabase(&dm->PictavoDatabase);
    q.SetTransaction(&dm->PictavoTransaction);
    q.SetSQL(sql);
    q.Params()[0].SetAsInteger(key);
    q.Open();
    const int n = q.Fields(0)->AsInteger();
    q.Close();
    return n;
  }
  // An album of APages pages of APerPage pictures, all showing one file
  // (APicture, a small flat picture by default), written straight into the
  // tables; keys from AFirstKey on.
  int addBigAlbum(const QString& name, int APages, int APerPage, int AFirstKey, QImage APicture = QImage()) {
    const int album = addAlbum(name);
    if (APicture.isNull()) {
      APicture = QImage(160, 120, QImage::Format_BGR888);
      APicture.fill(Qt::darkBlue);
    }
    jpegcodec::EncodeFile(APicture, GetImageFilePath("big.jpg"), 90);
    TIBSQL s;
    s.SetDatabase(&dm->PictavoDatabase);
    s.SetTransaction(&dm->PictavoTransaction);
    s.ParamCheck = false;
    s.SetSQL(QString("EXECUTE BLOCK AS DECLARE P INTEGER = 1; DECLARE I INTEGER; DECLARE K INTEGER = %1; BEGIN "
                     "WHILE (P <= %2) DO BEGIN "
                     "INSERT INTO \"PAGE\" (PAGE_KEY, PAGEALBUM_KEY, NAME, \"ORDER\") VALUES (%1 + :P, %4, 'Page ' || :P, :P); "
                     "I = 1; WHILE (I <= %3) DO BEGIN "
                     "INSERT INTO PICTURE (PICT_KEY, PICTPAGE_KEY, PICTPATH, DESCRIPTION, SHOWDATE, WIDTH, HEIGHT) "
                     "VALUES (:K, %1 + :P, 'big.jpg', 'Picture ' || :K, 'F', 160, 120); "
                     "K = K + 1; I = I + 1; END P = P + 1; END END")
                 .arg(AFirstKey)
                 .arg(APages)
                 .arg(APerPage)
                 .arg(album));
    s.ExecQuery();
    dm->Commit();
    return album;
  }
  // An album of camera-sized photographs whose thumbnails are not cached:
  // each takes a thread of the pool a good while to make.
  int addCameraAlbum(int APictures) {
    return addBigAlbum("Camera", APictures / 10, 10, 5000, MakePhotoLike(3000, 2000));
  }
  // Runs the event loop until ADone or the deadline (which only keeps a
  // fault from hanging the suite); a tick wakes the loop to look.
  static bool waitFor(const std::function<bool()>& ADone, int AMs = 60000) {
    const QDeadlineTimer deadline(AMs);
    QTimer tick;
    tick.start(5);
    while (!ADone() && !deadline.hasExpired())
      QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    return ADone();
  }
  // The album's list shown and filling, with thumbnails being made. Opened
  // as the user opens it, shown and made active, which builds it: a list
  // built beforehand would be built again by its activation, its work
  // dropped under the test's feet.
  std::unique_ptr<TfAlbumImageList> fillingList(int AAlbum) {
    auto list = std::make_unique<TfAlbumImageList>(w.get());
    list->SetAlbumKey(AAlbum);
    list->SetIgnoreSecurity(true);
    list->show();
    list->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(list.get()));
    EXPECT_TRUE(waitFor([&] {
      return !list->Building() && !list->timCreateList->isActive() && list->Filling() &&
             TThumbnailFill::Counts().UnderWay > 0;
    }));
    return list;
  }
  // The list built as its windows build it, and waited for (the window
  // answers meanwhile): the number of tiles made.
  static int build(TfImageList& AList) {
    AList.StartList();
    EXPECT_TRUE(waitFor([&] { return !AList.Building(); }));
    return AList.FoundCount();
  }
  // A search started by its button's handler, as a click starts it, and
  // waited for: the window answers while it runs.
  static void search(TfBrowser& ABrowser) {
    ABrowser.btnSearchClick();
    EXPECT_TRUE(waitFor([&] { return !ABrowser.Building() && !ABrowser.btnStop->isEnabled(); }));
  }
  // One picture found by ABrowser while the cache's writer runs, with the
  // search's thread and the writer's both there to be looked at (the
  // search's connection is kept while its window shows).
  void searchBesideTheCacheWriter(TfBrowser& ABrowser) {
    addAlbum("Trip");
    addPage("Day 1");
    addPicture("a.jpg", "jpg", "sea");
    dm->ThumbnailWriter();
    ABrowser.show();
    ABrowser.edSimpText->setText("sea");
    search(ABrowser);
    EXPECT_EQ(ABrowser.FoundCount(), 1);
    ASSERT_TRUE(waitFor([] { return !threadIds("PvStatement").isEmpty() && !threadIds("PvThumbWriter").isEmpty(); },
                        10000));
  }
  // A key pressed and released where the focus is, both queued as the window
  // system queues them.
  static void pressKey(QWidget* AWindow, Qt::Key AKey) {
    QWidget* to = QApplication::focusWidget() ? QApplication::focusWidget() : AWindow;
    QCoreApplication::postEvent(to, new QKeyEvent(QEvent::KeyPress, AKey, Qt::NoModifier));
    QCoreApplication::postEvent(to, new QKeyEvent(QEvent::KeyRelease, AKey, Qt::NoModifier));
  }
  // The tiles the list's scroll box shows, as the user sees them.
  static QList<TButtonImage*> shownTiles(const TfImageList& l) {
    QList<TButtonImage*> shown;
    const QRect view = l.ImageList->viewport()->rect();
    for (TButtonImage* b : l.BtnList())
      if (b->isVisible() && QRect(b->mapTo(l.ImageList->viewport(), QPoint(0, 0)), b->size()).intersects(view))
        shown << b;
    return shown;
  }
  static QStringList files(const TfImageList& l) {
    QStringList out;
    for (TButtonImage* b : l.BtnList()) out << b->ImageFile();
    return out;
  }
};

TEST_F(ImageListTest, AlbumListSkipsMissingFilesAndShowsPlaceholderForDamagedOnes) {
  const int album = addAlbum("Trip");
  addPage("Day 1");
  addPicture("a.jpg");
  addPicture("gone.jpg", "none");
  addPicture("bad.jpg", "bad");
  addPicture("b.jpg");
  addAlbum("Other");
  addPage("x");
  addPicture("other.jpg");

  TfAlbumImageList list(w.get());
  list.SetAlbumKey(album);
  list.SetIgnoreSecurity(true);
  list.resize(787, 537);
  // Opened as the user opens it: its activation builds it, and the tiles
  // fill once it shows.
  list.show();
  list.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&list));
  EXPECT_TRUE(waitFor([&] {
    return !list.Building() && !list.timCreateList->isActive() && !list.Filling() && list.BtnList().size() == 3;
  }));
  EXPECT_EQ(files(list), (QStringList{"a.jpg", "bad.jpg", "b.jpg"}));
  // Real thumbnails for the pictures; the damaged one keeps the placeholder
  // and the tiles after it were still filled.
  const QSize placeholder(80, 60);
  EXPECT_NE(list.BtnList()[0]->Glyph().size(), placeholder);
  EXPECT_EQ(list.BtnList()[1]->Glyph().size(), placeholder);
  EXPECT_NE(list.BtnList()[2]->Glyph().size(), placeholder);
  for (TButtonImage* b : list.BtnList()) EXPECT_EQ(b->parentWidget(), list.Grid);
  // In the list's first order, by page: the album's header and its page's.
  EXPECT_EQ(list.PanList().size(), 2);
}

// Thumbnails not yet in the cache are made away from the list and come in
// as they are made: every tile gets its own picture's, whatever order they
// come back in, and the next opening is served from the cache. A list
// closed and freed while its thumbnails are being made goes quietly.
TEST_F(ImageListTest, ThumbnailsComeInEachToItsOwnTileAndStopWithTheList) {
  const int album = addAlbum("Colours");
  addPage("p");
  constexpr int kPictures = 45;  // more than one batch of the cache
  QHash<int, QColor> colours;
  for (int i = 0; i < kPictures; ++i) {
    const QString name = QString("c%1.jpg").arg(i);
    QImage img(320, 240, QImage::Format_BGR888);
    img.fill(QColor::fromHsv(i * 8, 220, 200));
    jpegcodec::EncodeFile(img, GetImageFilePath(name), 90);
    colours.insert(addPicture(name, "none"), img.pixelColor(0, 0));
  }
  const auto waitFilled = [](TfImageList& l) {
    const QDeadlineTimer deadline(60000);
    QTimer tick;
    tick.start(50);
    while ((l.Building() || l.Filling()) && !deadline.hasExpired())
      QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  };
  for (const char* pass : {"made", "from the cache"}) {
    SCOPED_TRACE(pass);
    TfAlbumImageList list(w.get());
    list.SetAlbumKey(album);
    list.SetIgnoreSecurity(true);
    list.show();
    EXPECT_EQ(build(list), kPictures);
    waitFilled(list);
    ASSERT_FALSE(list.Filling());
    dm->ThumbnailWriter().Flush();
    for (TButtonImage* b : list.BtnList()) {
      const QImage g = b->Glyph();
      ASSERT_EQ(g.size(), QSize(160, 120)) << qPrintable(b->ImageFile());
      const QColor got = g.pixelColor(g.width() / 2, g.height() / 2), want = colours.value(b->PictureID());
      EXPECT_LE(qAbs(got.red() - want.red()) + qAbs(got.green() - want.green()) + qAbs(got.blue() - want.blue()), 24)
          << qPrintable(b->ImageFile());
    }
    EXPECT_EQ(CountThumbnailRows(*dm), kPictures);
  }
  EXPECT_EQ(QueryCount(dm->ThumbDatabase, dm->ThumbTransaction,
                       "SELECT COUNT(*) FROM THUMBNAIL WHERE THUMB_COUNTER >= 1 AND THUMB_TYPE = 'P'"),
            kPictures)
      << "each served from its row";

  ExecCommitted(dm->ThumbDatabase, dm->ThumbTransaction, {"DELETE FROM THUMBNAIL"});
  dm->ibThumbnail.Close();
  auto list = std::make_unique<TfAlbumImageList>(w.get());
  list->SetAlbumKey(album);
  list->SetIgnoreSecurity(true);
  list->show();
  build(*list);
  ASSERT_TRUE(list->Filling());
  list->close();
  list.reset();
  dm->ThumbnailWriter().Flush();
  const int written = CountThumbnailRows(*dm);
  ThumbnailPool().Pool().waitForDone();
  ShownThumbnailPool().Pool().waitForDone();
  QApplication::processEvents();
  dm->ThumbnailWriter().Flush();
  EXPECT_EQ(CountThumbnailRows(*dm), written) << "the freed list writes no more rows";
}

// The thumbnails a list has shown are stored on the writer's own thread;
// a program that ends while the list fills loses none of them, and the
// cache it leaves serves each from its row at the next start.
TEST_F(ImageListTest, ThumbnailsShownBeforeTheEndAreInTheCacheAtTheNextStart) {
  const int album = addAlbum("Colours");
  addPage("p");
  constexpr int kPictures = 80;
  for (int i = 0; i < kPictures; ++i) {
    const QString name = QString("c%1.jpg").arg(i);
    QImage img(640, 480, QImage::Format_BGR888);
    img.fill(QColor::fromHsv(i * 4, 220, 200));
    jpegcodec::EncodeFile(img, GetImageFilePath(name), 90);
    addPicture(name, "none");
  }
  auto list = std::make_unique<TfAlbumImageList>(w.get());
  list->SetAlbumKey(album);
  list->SetIgnoreSecurity(true);
  list->show();
  build(*list);
  const QSize placeholder = list->BtnList()[0]->Glyph().size();
  const auto shown = [&] {
    QList<TThumbnailBatch::TSource> filled;
    for (TButtonImage* b : list->BtnList())
      if (b->Glyph().size() != placeholder) {
        const QString file = GetImageFilePath(b->ImageFile());
        filled << TThumbnailBatch::TSource{b->PictureID(), file, ThumbnailSourceTime(file)};
      }
    return filled;
  };
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown().size() >= 10; }, 60000));
  // The end of the program: the list closed mid-fill, then the data module.
  list->close();
  const QList<TThumbnailBatch::TSource> filled = shown();
  ASSERT_LT(filled.size(), kPictures) << "the list had filled every tile";
  list.reset();
  w.reset();
  dm.reset();

  dm = std::make_unique<TDM>();
  TIBSQL q;
  q.SetDatabase(&dm->ThumbDatabase);
  q.SetTransaction(&dm->ThumbTransaction);
  q.SetSQL("SELECT THUMB_IMAGE FROM THUMBNAIL");
  for (q.ExecQuery(); !q.Eof(); q.Next())
    EXPECT_EQ(DecodeThumbnail(q.Fields(0).Value.toByteArray()).size(), QSize(160, 120));
  q.Close();
  auto batch = dm->NewThumbnailBatch("P");
  for (int i = 0; i < filled.size(); i += TThumbnailBatch::MAX_TAKE)
    EXPECT_EQ(batch->Take(filled.mid(i, TThumbnailBatch::MAX_TAKE)).size(),
              qMin<qsizetype>(TThumbnailBatch::MAX_TAKE, filled.size() - i))
        << "every thumbnail shown is served from its row";
  batch.reset();
  w = std::make_unique<TfMain>();
}

// A list closed or hidden while its thumbnails are being made stops that
// work at once: nothing of it stays queued in the pool, no result is kept
// for the tiles, and a list shown again fills the tiles it had left.
TEST_F(ImageListTest, AListClosedOrHiddenWhileFillingStopsItsThumbnailWork) {
  constexpr int kPictures = 300;
  const int album = addCameraAlbum(kPictures);
  for (const bool close : {true, false}) {
    SCOPED_TRACE(close ? "closed" : "hidden");
    auto list = fillingList(album);
    if (close)
      list->close();
    else
      list->hide();
    // Counted once stopped: only the thumbnails being made then may still end.
    const qint64 done = TThumbnailFill::Counts().Done;
    EXPECT_FALSE(list->Filling()) << "results kept for a list no one sees";
    // The pools only end the thumbnails their threads were making.
    EXPECT_TRUE(waitFor([] { return TThumbnailFill::Counts().UnderWay == 0; }, 20000));
    EXPECT_LE(TThumbnailFill::Counts().Done - done, ThumbnailPool().MaxThreads() + ShownThumbnailPool().MaxThreads());
    QApplication::processEvents();
    EXPECT_FALSE(list->Filling()) << "results came back to the stopped list";
    if (close) continue;
    // Shown again, it fills what it had left: a few tiles are enough to see
    // it come back to them.
    int unfilled = 0;
    for (TButtonImage* b : list->BtnList()) unfilled += b->Glyph().size() == QSize(80, 60);
    ASSERT_GT(unfilled, 0);
    list->show();
    // A list still laying out its tiles resumes once they are laid out.
    EXPECT_TRUE(waitFor([&] { return list->Filling(); }));
    // Shown, it may also be built again (each activation does): looked at
    // once it has the tile again.
    EXPECT_TRUE(waitFor([&] { return list->BtnList().size() > 5 && list->BtnList()[5]->Glyph().size() != QSize(80, 60); }));
    list->close();
  }
}

// A list freed while its thumbnails are being made does not wait for them:
// the tasks see they are stopped and end by themselves, and nothing of them
// comes back to the freed list.
TEST_F(ImageListTest, AListFreedWhileMakingThumbnailsLetsThemEndByThemselves) {
  const int album = addCameraAlbum(30);
  auto list = fillingList(album);
  list.reset();
  EXPECT_TRUE(waitFor([] { return TThumbnailFill::Counts().UnderWay == 0; }, 20000))
      << "a task still runs for the freed list";
  QApplication::processEvents();
}

// A list freed after Escape closed it, as the main window frees it, leaves
// its tiles and headers, out of sight, to later turns of the event loop,
// which delete them all; its owner freed first takes them with it. A list
// closed while it is still being built has tiles not placed yet: they go
// the same way.
TEST_F(ImageListTest, AFreedListsTilesGoAtLaterTurnsOrWithTheirOwner) {
  const int album = addBigAlbum("Big", 3, 10, 1000);
  for (const bool whileBuilding : {false, true}) {
    for (const bool ownerFirst : {false, true}) {
      SCOPED_TRACE(std::string(whileBuilding ? "closed while building" : "closed built") +
                   (ownerFirst ? ", owner freed first" : ""));
      auto list = std::make_unique<THooked<TfAlbumImageList>>(w.get());
      list->SetAlbumKey(album);
      list->SetIgnoreSecurity(true);
      list->cboSort->setCurrentIndex(1);  // by page, with headers
      list->show();
      list->activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(list.get()));
      if (whileBuilding) {
        list->at = 12;
        list->hook = [](THooked<TfAlbumImageList>* l) { l->Escape(); };
      }
      ASSERT_TRUE(waitFor(
          [&] { return !list->Building() && !list->timCreateList->isActive() && !list->BtnList().isEmpty(); }));
      if (!whileBuilding) {
        ASSERT_EQ(list->BtnList().size(), 30);
        pressKey(list.get(), Qt::Key_Escape);
      }
      ASSERT_TRUE(waitFor([&] { return !list->isVisible(); }));
      QList<QPointer<QWidget>> parts;
      for (TButtonImage* b : list->BtnList()) parts << b;
      for (THeaderPanel* p : list->PanList()) parts << p;
      ASSERT_FALSE(parts.isEmpty());
      list.reset();
      const auto alive = [&] {
        return std::count_if(parts.begin(), parts.end(), [](const QPointer<QWidget>& p) { return !p.isNull(); });
      };
      EXPECT_EQ(alive(), parts.size()) << "deleted with the window, all in one turn";
      for (const QPointer<QWidget>& p : parts)
        if (p) EXPECT_FALSE(p->isVisible());
      if (ownerFirst) {
        w.reset();
        EXPECT_EQ(alive(), 0) << "left behind by the owner";
        w = std::make_unique<TfMain>();
        w->resize(1024, 740);
      } else {
        EXPECT_TRUE(waitFor([&] { return alive() == 0; }, 20000)) << alive() << " never deleted";
      }
    }
  }
}

// The pools are shared with other lists: a list freed while another's work
// fills every thread and the queues before its own does not wait for that
// work; its own queued thumbnails are taken back.
TEST_F(ImageListTest, AListFreedBehindAnotherListsWorkReturnsAtOnce) {
  const int album = addCameraAlbum(30);
  QObject otherWindow;
  TWorkGroup otherAhead(ThumbnailPool(), &otherWindow), otherShown(ShownThumbnailPool(), &otherWindow);
  constexpr int kRounds = 8, kPieceMs = 250;
  for (TWorkGroup* other : {&otherAhead, &otherShown})
    for (int i = 0; i < kRounds * ThumbnailPool().MaxThreads(); ++i)
      other->Run<int>(
          [](const std::atomic<bool>&) {
            QThread::msleep(kPieceMs);
            return 0;
          },
          [](int) {});
  auto list = fillingList(album);
  QElapsedTimer freeing;
  freeing.start();
  list.reset();
  EXPECT_LT(freeing.elapsed(), TestTimeLimit(kPieceMs)) << "the freed list waited behind the other's work";
  EXPECT_EQ(TThumbnailFill::Counts().UnderWay, 0) << "work of the freed list left in the pool";
}

// A list keeps only its tiles on screen and a few thumbnails ahead for each
// thread of the pool under way: with the threads busy elsewhere, its tiles
// wait as tiles, not as work queued (and decoded pictures kept) for every
// tile at once.
TEST_F(ImageListTest, AListKeepsAFewThumbnailsUnderWayWhileThePoolIsBusy) {
  const int album = addCameraAlbum(300);
  THeldThumbnailWork held;
  auto list = fillingList(album);
  int most = 0;
  QElapsedTimer looking;
  looking.start();
  while (looking.elapsed() < 500) {
    QApplication::processEvents(QEventLoop::AllEvents, 10);
    most = std::max(most, TThumbnailFill::Counts().UnderWay);
  }
  EXPECT_GT(most, 0);
  EXPECT_LE(most, shownTiles(*list).size() + TThumbnailFill::PER_THREAD * ThumbnailPool().MaxThreads());
  EXPECT_TRUE(list->Filling());
  held.Release();
  EXPECT_TRUE(waitFor([&] { return !list->Filling(); }));
  for (TButtonImage* b : list->BtnList()) ASSERT_NE(b->Glyph().size(), QSize(80, 60));
}

// The thumbnail writer holds the row of a tile while the list reads the
// cache: the list waits for the writer's commit, and every tile, the held
// one too, still gets its thumbnail. The list is opened as the user opens
// it, shown and made active, and looked at once it is built and filled:
// each activation builds the list again, so tiles filled before it are not
// the ones the user sees.
TEST_F(ImageListTest, ATileWhoseRowTheWriterHoldsIsStillFilled) {
  const int album = addAlbum("Trip");
  addPage("p");
  QList<int> keys;
  for (int i = 0; i < 4; ++i) keys << addPicture(QString("p%1.jpg").arg(i));
  for (const bool held : {false, true}) {
    SCOPED_TRACE(held ? "a row held by the writer" : "the rows made");
    std::unique_ptr<THeldRowChange> writer;
    // The second opening reads the rows the first one left; the hold lasts
    // beyond the list's first reading of the cache.
    if (held) {
      writer = std::make_unique<THeldRowChange>(
          dm->ThumbDatabase.DatabaseName(),
          QString("UPDATE THUMBNAIL SET THUMB_MODIFIED = THUMB_MODIFIED WHERE THUMB_KEY = %1").arg(keys[2]), 1000);
      ASSERT_TRUE(writer->Error().isEmpty()) << writer->Error().toStdString();
    }
    TfAlbumImageList list(w.get());
    list.SetAlbumKey(album);
    list.SetIgnoreSecurity(true);
    list.show();
    list.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&list));
    ASSERT_TRUE(waitFor([&] {
      return !list.Building() && !list.timCreateList->isActive() && !list.Filling() && list.BtnList().size() == 4;
    }));
    for (TButtonImage* b : list.BtnList())
      EXPECT_EQ(b->Glyph().size(), QSize(160, 120))
          << qPrintable(b->ImageFile()) << " " << ReadTextFile(GetProgramFolder() + PV_LOG_FILE).toStdString();
    list.close();
    writer.reset();
    dm->ThumbnailWriter().Flush();
  }
}

// The main window reads a page's pictures while a list's thumbnails wait for
// threads that the thumbnail work holds: the page is read at once, not after
// the list's work.
TEST_F(ImageListTest, APageIsReadAtOnceWhileAListFills) {
  constexpr int kPictures = 300;
  const int pageAlbum = addAlbum("Page");
  const int page = addPage("p");
  for (int i = 0; i < 3; ++i) {
    WriteTextFile(GetImageFilePath(QString("page%1.jpg").arg(i)), jpegcodec::Encode(MakePhotoLike(1024, 768, i + 1)));
    addPicture(QString("page%1.jpg").arg(i), "none");
  }
  const int album = addCameraAlbum(kPictures);
  THeldThumbnailWork held(20000);
  auto list = fillingList(album);
  const qint64 done = TThumbnailFill::Counts().Done;
  ASSERT_TRUE(dm->ibAlbum.Locate("ALBUM_KEY", pageAlbum));
  ASSERT_TRUE(dm->ibPage.Locate("PAGE_KEY", page));
  w->LoadCanvas();
  EXPECT_FALSE(held.ReleasedByLastResort()) << "the page waited for the thumbnail work";
  ASSERT_EQ(w->ImgList.size(), 3);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !w->PicturesArriving(); }, 15000)) << "the page's pictures arrive";
  for (TMovingImage* c : w->ImgList) EXPECT_FALSE(c->Glyph().isNull());
  // The list's thumbnails were still held back all the while: the page came
  // beside them, not after them.
  EXPECT_FALSE(held.ReleasedByLastResort());
  EXPECT_EQ(TThumbnailFill::Counts().Done, done);
  held.Release();
}

// The whole program run in this process: the user moves a picture of the
// page, opens the album's list on camera pictures not yet in the cache, and
// the session ends while the list's thumbnails wait for the pool. The
// program ends at once, the move kept, and none of the thumbnails the list
// had queued is made once the quit has closed it, even when the pool's
// threads reach them before the list is freed.
TEST(ImageListQuit, AQuitWhileTheListFillsEndsAtOnceWithThePageSaved) {
  TTestEnv env;
  env.writeMachineKey(QStringLiteral("ENGLISH"));
  QStringList rows{
      "INSERT INTO ALBUM (ALBUM_KEY, NAME, READONLY) VALUES (1, 'Summer', 'F')",
      "INSERT INTO \"PAGE\" (PAGE_KEY, PAGEALBUM_KEY, \"ORDER\", NAME, BGCOLOR) VALUES (11, 1, 1, 'Beach', 0)",
      "INSERT INTO \"PAGE\" (PAGE_KEY, PAGEALBUM_KEY, \"ORDER\", NAME, BGCOLOR) VALUES (12, 1, 2, 'Camera', 0)",
      "INSERT INTO PICTURE (PICT_KEY, PICTPAGE_KEY, PICTPATH, \"LEFT\", \"TOP\", WIDTH, HEIGHT) VALUES (101, 11, "
      "'a.jpg', 10, 100, 126, 86)"};
  for (int key = 200; key < 500; ++key)
    rows << QString("INSERT INTO PICTURE (PICT_KEY, PICTPAGE_KEY, PICTPATH, \"LEFT\", \"TOP\", WIDTH, HEIGHT) "
                    "VALUES (%1, 12, 'camera.jpg', 10, 100, 150, 100)")
                .arg(key);
  const QString catalogue = MakeTestCatalogue(env, rows);
  QDir().mkpath(GetImagesFolder());
  WriteTextFile(GetImageFilePath("a.jpg"), jpegcodec::Encode(MakePhotoLike(160, 120)));
  WriteTextFile(GetImageFilePath("camera.jpg"), jpegcodec::Encode(MakePhotoLike(3000, 2000)));
  const auto stored = [&catalogue] {
    return QueryTestScalar(catalogue, "SELECT \"LEFT\" || ',' || \"TOP\" FROM PICTURE WHERE PICT_KEY = 101").toString();
  };
  THeldThumbnailWork held;
  QElapsedTimer sinceSignal;
  qint64 doneAtSignal = -1;
  int queuedAtSignal = 0;
  QTimer user;
  user.setInterval(20);
  // The user clicks the list's command once it is there to click: not while
  // the page is still being read, which keeps the commands off.
  QObject::connect(&user, &QTimer::timeout, [&] {
    if (!fMain || !fMain->isVisible() || fMain->ImgList.size() != 1 || QApplication::activeModalWidget() ||
        !fMain->actAlbum_ImageList->isEnabled())
      return;
    user.stop();
    fMain->actAlbum_ImageList->trigger();
  });
  // The quit hides the list. Once it has (its own hide done), the pool gets
  // its threads back, and they run whatever the list left queued before
  // the list goes on to be freed.
  struct TLetGoOnHide : QObject {
    THeldThumbnailWork& Held;
    explicit TLetGoOnHide(THeldThumbnailWork& AHeld) : Held(AHeld) {}
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() != QEvent::HideToParent) return false;
      Held.Release();
      const QDeadlineTimer deadline(TestTimeLimit(20000));
      while (TThumbnailFill::Counts().UnderWay > 0 && !deadline.hasExpired()) QThread::msleep(1);
      return false;
    }
  } letGo(held);
  QTimer signal;
  signal.setInterval(5);
  QString lastState;
  env.ui.answer = [&](QDialog* d) {
    if (const std::optional<int> opened = OpenTheOfferedAlbum(d)) {
      user.start();
      return *opened;
    }
    auto* list = qobject_cast<TfAlbumImageList*>(d);
    if (!list) return int(mrCancel);  // the splash, the tips
    list->installEventFilter(&letGo);
    // The list built, its thumbnails handed to the pool and waiting there.
    QObject::connect(&signal, &QTimer::timeout, list, [&, list] {
      lastState = QString("building %1, filling %2, under way %3")
                      .arg(list->Building())
                      .arg(list->Filling())
                      .arg(TThumbnailFill::Counts().UnderWay);
      if (list->Building() || !list->Filling() || TThumbnailFill::Counts().UnderWay == 0) return;
      signal.stop();
      fMain->ImgList[0]->SetBounds(300, 200, 126, 86);
      doneAtSignal = TThumbnailFill::Counts().Done;
      queuedAtSignal = TThumbnailFill::Counts().UnderWay;
      sinceSignal.start();
      ::kill(::getpid(), SIGTERM);
    });
    signal.start();
    return d->exec();
  };
  // Only a fault gets here: the run ends, and says where it was.
  QString gaveUp;
  QTimer giveUp;
  giveUp.setSingleShot(true);
  QObject::connect(&giveUp, &QTimer::timeout, [&] {
    gaveUp = QString("list opened: %1; %2").arg(!lastState.isEmpty()).arg(lastState);
    ::kill(::getpid(), SIGTERM);
  });
  giveUp.start(int(TestTimeLimit(60000)));
  const int code = RunPictavo(*qApp);
  const qint64 ended = sinceSignal.isValid() ? sinceSignal.elapsed() : -1;
  giveUp.stop();
  signal.stop();
  held.Release();
  LetLoopsRunAgain();
  EXPECT_EQ(code, 0);
  ASSERT_TRUE(gaveUp.isEmpty()) << "no fill to quit in: " << gaveUp.toStdString();
  ASSERT_GE(doneAtSignal, 0);
  EXPECT_GT(queuedAtSignal, 0);
  EXPECT_LT(ended, TestTimeLimit(2000)) << "the program waited for the list's thumbnails";
  EXPECT_EQ(TThumbnailFill::Counts().Done, doneAtSignal)
      << "thumbnails queued before the quit were made after it";
  EXPECT_EQ(TThumbnailFill::Counts().UnderWay, 0);
  EXPECT_EQ(stored(), "300,200");
}

// A quit signal while a search started by Return runs over a big catalogue
// ends the program at once: the search stops and no other starts.
TEST(ImageListQuit, AQuitDuringASearchEndsAtOnce) {
  TTestEnv env;
  env.writeMachineKey(QStringLiteral("ENGLISH"));
  const QString catalogue = MakeTestCatalogue(
      env, {"INSERT INTO ALBUM (ALBUM_KEY, NAME, READONLY) VALUES (1, 'Big', 'F')",
            "INSERT INTO \"PAGE\" (PAGE_KEY, PAGEALBUM_KEY, \"ORDER\", NAME, BGCOLOR) VALUES (11, 1, 1, 'All', 0)"});
  {
    TIBDatabase db;
    db.SetDatabaseName(catalogue);
    db.Params = DatabaseLoginParams();
    TIBTransaction tr;
    tr.SetDefaultDatabase(&db);
    TIBSQL s;
    s.SetDatabase(&db);
    s.SetTransaction(&tr);
    s.ParamCheck = false;
    // The page the main window opens is empty; the others hold the pictures.
    s.SetSQL("EXECUTE BLOCK AS DECLARE P INTEGER = 1; DECLARE I INTEGER; DECLARE K INTEGER = 1000; BEGIN "
             "WHILE (:P <= 200) DO BEGIN "
             "INSERT INTO \"PAGE\" (PAGE_KEY, PAGEALBUM_KEY, NAME, \"ORDER\", BGCOLOR) VALUES (100 + :P, 1, 'p', 1 + :P, 0); "
             "I = 1; WHILE (:I <= 1000) DO BEGIN "
             "INSERT INTO PICTURE (PICT_KEY, PICTPAGE_KEY, PICTPATH, DESCRIPTION, SHOWDATE, WIDTH, HEIGHT) "
             "VALUES (:K, 100 + :P, 'p.jpg', 'Picture ' || :K, 'F', 160, 120); "
             "K = :K + 1; I = :I + 1; END P = :P + 1; END END");
    s.ExecQuery();
    tr.Commit();
  }
  QDir().mkpath(GetImagesFolder());
  QElapsedTimer sinceSignal;
  int starts = 0;
  QTimer user;
  user.setInterval(20);
  QObject::connect(&user, &QTimer::timeout, [&] {
    if (!fMain || !fMain->isVisible() || QApplication::activeModalWidget() || !fMain->actTool_Browser->isEnabled())
      return;
    user.stop();
    fMain->actTool_Browser->trigger();
  });
  QTimer signal;
  signal.setInterval(5);
  env.ui.answer = [&](QDialog* d) {
    if (const std::optional<int> opened = OpenTheOfferedAlbum(d)) {
      user.start();
      return *opened;
    }
    auto* b = qobject_cast<TfBrowser*>(d);
    if (!b) return int(mrCancel);  // the splash, the tips
    QObject::connect(b->btnSearch, &QPushButton::clicked, [&] { ++starts; });
    // Typed and Return pressed once the window is there and active (its
    // activation sets its own focus); the signal comes while the search runs.
    auto* typist = new QTimer(b);
    typist->setInterval(20);
    QObject::connect(typist, &QTimer::timeout, b, [b, typist] {
      if (QApplication::activeWindow() != b) {
        b->activateWindow();
        return;
      }
      typist->stop();
      b->edSimpText->setFocus();
      QTest::keyClicks(b->edSimpText, "words no picture holds");
      ImageListTest::pressKey(b, Qt::Key_Return);
    });
    typist->start();
    QObject::connect(&signal, &QTimer::timeout, b, [&, b] {
      if (!b->Building()) return;
      signal.stop();
      sinceSignal.start();
      ::kill(::getpid(), SIGTERM);
    });
    signal.start();
    return d->exec();
  };
  QTimer giveUp;
  giveUp.setSingleShot(true);
  QObject::connect(&giveUp, &QTimer::timeout, [&] { ::kill(::getpid(), SIGTERM); });
  giveUp.start(int(TestTimeLimit(60000)));
  const int code = RunPictavo(*qApp);
  const qint64 ended = sinceSignal.isValid() ? sinceSignal.elapsed() : -1;
  giveUp.stop();
  signal.stop();
  LetLoopsRunAgain();
  EXPECT_EQ(code, 0);
  ASSERT_GE(ended, 0) << "no search to quit in";
  EXPECT_LT(ended, TestTimeLimit(2000)) << "the program went on after the quit";
  EXPECT_EQ(starts, 1);
  // The search's state ended with it: no wait cursor is left for what runs
  // next in the process.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
}

TEST_F(ImageListTest, AlbumsWithPassCodeListedOnlyWhenSecurityIgnored) {
  addAlbum("Open");
  addPage("p");
  addPicture("open.jpg");
  addAlbum("Secret", false, "1234");
  addPage("p");
  addPicture("secret.jpg");

  TfImageList list(w.get());
  build(list);
  EXPECT_EQ(files(list), QStringList{"open.jpg"});
  list.SetIgnoreSecurity(true);
  build(list);
  EXPECT_EQ(files(list), (QStringList{"open.jpg", "secret.jpg"}));
}

TEST_F(ImageListTest, StopMidwayLaysOutWhatWasFound) {
  addAlbum("Many");
  addPage("p");
  for (int i = 0; i < 6; ++i) addPicture(QString("m%1.jpg").arg(i));

  THooked<TfImageList> list(w.get());
  list.at = 3;
  list.hook = [](THooked<TfImageList>* l) { l->SetCanceled(true); };
  EXPECT_EQ(build(list), 3);
  EXPECT_EQ(list.PositionProgress(), 3);
  EXPECT_FALSE(list.Building());
  for (TButtonImage* b : list.BtnList()) EXPECT_TRUE(b->isVisibleTo(list.Grid));
}

// The progress runs over the album's own pictures, its two pages together,
// whatever the other albums hold.
TEST_F(ImageListTest, AlbumProgressRunsOverItsOwnPictures) {
  addAlbum("Other");
  addPage("o");
  for (int i = 0; i < 3; ++i) addPicture(QString("o%1.jpg").arg(i));
  const int album = addAlbum("Four");
  addPage("a");
  addPicture("a0.jpg");
  addPicture("a1.jpg");
  addPage("b");
  addPicture("b0.jpg");
  addPicture("b1.jpg");

  THooked<TfAlbumImageList> list(w.get());
  list.SetAlbumKey(album);
  QList<int> seen;
  list.at = 3;
  list.hook = [&seen](THooked<TfAlbumImageList>* l) { seen << l->StatusBar->Progress->Position(); };
  EXPECT_EQ(build(list), 4);
  EXPECT_EQ(seen, QList<int>{50}) << "two rows of four read when the third is examined";
}

TEST_F(ImageListTest, ClosingWhileBuildingStopsTheList) {
  const int album = addAlbum("Many");
  addPage("p");
  for (int i = 0; i < 5; ++i) addPicture(QString("m%1.jpg").arg(i));

  THooked<TfAlbumImageList> list(w.get());
  list.SetAlbumKey(album);
  list.show();
  list.at = 2;
  list.hook = [](THooked<TfAlbumImageList>* l) { l->close(); };
  build(list);
  EXPECT_EQ(list.calls, 2);
  EXPECT_FALSE(list.isVisible());
  EXPECT_FALSE(list.Building());
  EXPECT_FALSE(list.Filling());
}

// A big album shows its first tiles while the rest are still being made:
// the event loop turns in between, and what is built piece by piece is
// exactly what a whole layout of the list gives.
TEST_F(ImageListTest, BigAlbumComesOnScreenAsItIsBuilt) {
  const int album = addBigAlbum("Big", 10, 100, 1000);
  TfAlbumImageList list(w.get());
  list.SetAlbumKey(album);
  list.SetIgnoreSecurity(true);
  list.show();
  list.cboSort->setCurrentIndex(1);  // by page, with headers

  // Turns of the event loop before the last tile exists, and among them
  // those with tiles already on the grid.
  int turns = 0, withTiles = 0;
  QTimer probe;
  probe.setInterval(0);
  QObject::connect(&probe, &QTimer::timeout, [&] {
    if (!list.Building() || list.BtnList().size() == 1000) return;
    ++turns;
    for (TButtonImage* b : list.BtnList())
      if (b->parentWidget() == list.Grid && b->isVisibleTo(list.Grid)) {
        ++withTiles;
        break;
      }
  });
  probe.start();
  EXPECT_EQ(build(list), 1000);
  probe.stop();
  EXPECT_GT(turns, 1);
  EXPECT_GT(withTiles, 0);
  EXPECT_FALSE(list.Building());
  // In page order, under the album's header and the ten page headers.
  EXPECT_EQ(list.BtnList().first()->PictureID(), 1000);
  EXPECT_EQ(list.BtnList().last()->PictureID(), 1999);
  EXPECT_EQ(list.PanList().size(), 11);
  QList<QPoint> built;
  for (TButtonImage* b : list.BtnList()) {
    EXPECT_TRUE(b->parentWidget() == list.Grid && b->isVisibleTo(list.Grid));
    built << b->pos();
  }
  QList<QRect> headers;
  for (THeaderPanel* p : list.PanList()) headers << p->geometry();
  EXPECT_GE(list.Grid->height(), built.last().y() + list.ButtonHeight());

  list.cboSortClick();
  QList<QPoint> laidOut;
  for (TButtonImage* b : list.BtnList()) laidOut << b->pos();
  EXPECT_EQ(built, laidOut);
  QList<QRect> headersAgain;
  for (THeaderPanel* p : list.PanList()) headersAgain << p->geometry();
  EXPECT_EQ(headers, headersAgain);
}

// The album list builds itself once the window is active. Closed, or asked
// for another album, while it is building, it stops at the next picture; the
// other album's list follows, with none of the first album's tiles left.
TEST_F(ImageListTest, BigAlbumClosedOrChangedWhileBuilding) {
  const int big = addBigAlbum("Big", 5, 100, 1000);
  const int small = addAlbum("Small");
  addPage("p");
  addPicture("s1.jpg");
  addPicture("s2.jpg");
  struct TCase {
    const char* name;
    bool close;
  };
  for (const TCase& c : {TCase{"closed", true}, TCase{"other album", false}}) {
    SCOPED_TRACE(c.name);
    auto list = std::make_unique<THooked<TfAlbumImageList>>(w.get());
    list->SetAlbumKey(big);
    list->SetIgnoreSecurity(true);
    QPointer<TButtonImage> early;
    list->at = 300;
    list->hook = [&](THooked<TfAlbumImageList>* l) {
      early = l->BtnList().first();
      if (c.close)
        l->close();
      else
        l->SetAlbumKey(small);
    };
    list->show();
    list->activateWindow();
    // The timer builds the list; the other album's list follows the first.
    // Each wait ends with an event (a timer, a thumbnail back); the deadline,
    // looked at on every tick, only keeps a fault from hanging the suite.
    const QDeadlineTimer deadline(60000);
    QTimer tick;
    tick.start(100);
    while ((list->calls < 300 || list->Building() || list->timCreateList->isActive() || list->Filling()) &&
           !deadline.hasExpired())
      QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    ASSERT_FALSE(list->Building());
    EXPECT_FALSE(list->Filling());
    if (c.close) {
      EXPECT_EQ(list->calls, 300);
      EXPECT_FALSE(list->isVisible());
    } else {
      EXPECT_EQ(list->calls, 302);
      EXPECT_EQ(files(*list), (QStringList{"s1.jpg", "s2.jpg"}));
      for (TButtonImage* b : list->BtnList()) EXPECT_EQ(b->AlbumID(), small);
      EXPECT_TRUE(early.isNull());
      EXPECT_FALSE(list->PanList().isEmpty());
      for (THeaderPanel* p : list->PanList()) EXPECT_EQ(p->AlbumID, small);
    }
    list.reset();
  }
}

TEST_F(ImageListTest, SearchGivesFoundInHint) {
  addAlbum("Summer", false, QString(), "Holidays");
  addPage("Beach");
  addPicture("s1.jpg", "jpg", "with Marco");
  addPicture("s2.jpg", "jpg", "nothing");
  addPicture("s3.jpg", "jpg", "Marco again");
  addAlbum("Locked", false, "pw");
  addPage("p");
  addPicture("l1.jpg", "jpg", "Marco");

  TfBrowser b(w.get());
  b.show();
  b.edSimpText->setText("marco");
  search(b);
  EXPECT_EQ(files(b), (QStringList{"s1.jpg", "s3.jpg"}));
  EXPECT_TRUE(b.BtnList()[0]->Hint().endsWith("Text found in the comment."));

  // Detailed: the category finds every picture of the album.
  b.cboSearchMode->setCurrentIndex(1);
  b.cboSearchModeClick();
  b.cboDetailCategory->setCurrentText("holi");
  search(b);
  EXPECT_EQ(files(b).size(), 3);
  EXPECT_TRUE(b.BtnList()[0]->Hint().endsWith("Text found in the category."));
}

// The keys as the user presses them, each press followed by its release,
// with the focus where the user leaves it: the text typed into the search's
// text, the search started by Return there or by a click on Search. The
// search runs once; an Escape while it runs stops it and leaves the window
// open, and a second one closes the window.
TEST_F(ImageListTest, SearchStartedByReturnOrClickRunsOnceAndEscapeStopsThenCloses) {
  addBigAlbum("Big", 100, 1000, 100000);
  TfBrowser b(w.get());
  for (const bool byReturn : {true, false}) {
    SCOPED_TRACE(byReturn ? "Return" : "click");
    b.show();
    b.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&b));
    b.edSimpText->clear();
    b.edSimpText->setFocus();
    QTest::keyClicks(b.edSimpText, "words no picture holds");
    ASSERT_EQ(b.edSimpText->text(), "words no picture holds");
    int starts = 0, escapes = 0;
    QMetaObject::Connection counting =
        QObject::connect(b.btnSearch, &QPushButton::clicked, [&] { ++starts; });
    // The user presses Escape as soon as the search is seen running (the
    // first time only).
    QTimer user;
    user.setInterval(1);
    QObject::connect(&user, &QTimer::timeout, [&] {
      if (escapes > 0 || !b.Building()) return;
      ++escapes;
      pressKey(&b, Qt::Key_Escape);
    });
    user.start();
    if (byReturn)
      pressKey(&b, Qt::Key_Return);
    else
      QTest::mouseClick(b.btnSearch, Qt::LeftButton);
    // Stopped, and nothing starts again afterwards.
    EXPECT_TRUE(waitFor([&] { return escapes > 0 && !b.Building() && b.btnSearch->isEnabled(); }));
    QTest::qWait(300);
    user.stop();
    QObject::disconnect(counting);
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(escapes, 1);
    EXPECT_FALSE(b.Building());
    EXPECT_TRUE(b.btnSearch->isEnabled());
    EXPECT_FALSE(b.btnStop->isEnabled());
    EXPECT_EQ(b.lblParrot->text(), gQivLang.Text(3250)) << "stopped before anything was found";
    EXPECT_TRUE(b.isVisible());
    // The second Escape closes the window.
    pressKey(&b, Qt::Key_Escape);
    EXPECT_TRUE(waitFor([&] { return !b.isVisible(); }, 5000));
  }
}

// The user clicks the Text field, types and presses Return: one search runs,
// and only one, also when the keys come as the window opens, its own
// connection still being made, and again once it was closed and reopened.
TEST_F(ImageListTest, ReturnInTheTextFieldRunsExactlyOneSearch) {
  addBigAlbum("Big", 20, 100, 100000);
  TfBrowser b(w.get());
  for (const bool atOnce : {true, false, true}) {
    SCOPED_TRACE(atOnce ? "keys as the window opens" : "keys once the window is active");
    int starts = 0;
    const QMetaObject::Connection counting = QObject::connect(b.btnSearch, &QPushButton::clicked, [&] { ++starts; });
    b.show();
    b.activateWindow();
    if (!atOnce) ASSERT_TRUE(QTest::qWaitForWindowActive(&b));
    QTest::mouseClick(b.edSimpText, Qt::LeftButton);
    b.edSimpText->clear();
    QTest::keyClicks(b.edSimpText, "Picture 1000");
    QTest::keyClick(b.edSimpText, Qt::Key_Return);
    EXPECT_TRUE(waitFor([&] { return starts > 0 && !b.Building() && b.btnSearch->isEnabled(); }, 30000));
    QTest::qWait(300);
    QObject::disconnect(counting);
    EXPECT_EQ(starts, 1);
    // "Picture 1000" and "Picture 100000" to "Picture 100099".
    EXPECT_EQ(b.FoundCount(), 100);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    b.close();
    ASSERT_TRUE(waitFor([&] { return !b.isVisible(); }, 5000));
  }
}

// The niceness of each of the process's threads named AName, as the system
// lists them.
static QList<int> threadNices(const QString& AName) {
  QList<int> nices;
  for (const QString& tid : threadIds(AName)) {
    QFile stat("/proc/self/task/" + tid + "/stat");
    if (!stat.open(QIODevice::ReadOnly)) continue;
    // After the name in parentheses: state is the 3rd field, nice the 19th.
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() > 16) nices << fields[16].toInt();
  }
  return nices;
}

// The search the user waits for reads at the window's own priority, so that
// other programs do not take its processor; the thumbnail cache's writes,
// which nobody waits for, run below it.
TEST_F(ImageListTest, TheSearchReadsAtTheWindowsPriorityAndCacheWritesBelowIt) {
  const int window = getpriority(PRIO_PROCESS, 0);
  ASSERT_LT(window, kBesideWindowNice) << "the tests run lowered already";
  TfBrowser b(w.get());
  ASSERT_NO_FATAL_FAILURE(searchBesideTheCacheWriter(b));
  for (const int nice : threadNices("PvStatement")) EXPECT_EQ(nice, window) << "the search's reads lowered";
  for (const int nice : threadNices("PvThumbWriter")) EXPECT_EQ(nice, kBesideWindowNice);
}

// The window and the search the user waits for take a processor from other
// programs within a short turn of their own; the cache's writes keep the
// usual turn, though the window's thread started them.
TEST_F(ImageListTest, TheWindowAndTheSearchRunInShortTurnsAndCacheWritesInTheUsualOnes) {
  const qint64 usual = UsualTurnWhereShortOnesAreGranted();
  if (usual == 0) GTEST_SKIP() << "this kernel grants no thread a turn of its own";
  TfBrowser b(w.get());
  ASSERT_NO_FATAL_FAILURE(searchBesideTheCacheWriter(b));
  EXPECT_LT(ThisThreadsTurnNs(), usual) << "the window's";
  for (const QString& tid : threadIds("PvStatement")) EXPECT_LT(ThreadTurnNs(tid.toLongLong()), usual) << "the search's";
  for (const QString& tid : threadIds("PvThumbWriter")) EXPECT_EQ(ThreadTurnNs(tid.toLongLong()), usual);
}

// The tiles on screen are what the user waits for: their thumbnails are made
// at the window's priority, also while every lowered thread is taken; the
// thumbnails ahead wait for the lowered threads. After the user scrolls,
// the tiles then on screen are made at once too, those already handed out
// ahead among them.
TEST_F(ImageListTest, TheTilesOnScreenAreMadeAtTheWindowsPriorityAndThoseAheadBelowIt) {
  const int album = addBigAlbum("Big", 30, 10, 1000);
  const int window = getpriority(PRIO_PROCESS, 0);
  ASSERT_LT(window, kBesideWindowNice) << "the tests run lowered already";
  THeldThumbnailWork aheadHeld(60000, {&ThumbnailPool()});
  TfAlbumImageList list(w.get());
  list.SetAlbumKey(album);
  list.SetIgnoreSecurity(true);
  list.resize(787, 537);
  list.show();
  list.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&list));
  ASSERT_TRUE(waitFor([&] { return !list.Building() && !list.timCreateList->isActive() && list.BtnList().size() == 300; }));
  const QSize placeholder(80, 60);
  const auto made = [&](const QList<TButtonImage*>& ATiles) {
    for (TButtonImage* b : ATiles)
      if (b->Glyph().size() == placeholder) return false;
    return !ATiles.isEmpty();
  };
  for (const int pageDowns : {0, 3, 3}) {
    SCOPED_TRACE(pageDowns == 0 ? "the first screenful" : "scrolled down");
    for (int i = 0; i < pageDowns; ++i) QTest::keyClick(list.ImageList, Qt::Key_PageDown);
    EXPECT_TRUE(waitFor([&] { return made(shownTiles(list)); }, 30000))
        << "the tiles on screen waited for the lowered threads";
  }
  EXPECT_FALSE(aheadHeld.ReleasedByLastResort());
  EXPECT_EQ(list.BtnList().last()->Glyph().size(), placeholder) << "a thumbnail ahead was made at the window's priority";
  const QList<int> shown = threadNices("ShownThumbnails"), ahead = threadNices("ThumbnailPool");
  ASSERT_FALSE(shown.isEmpty());
  ASSERT_FALSE(ahead.isEmpty());
  for (const int nice : shown) EXPECT_EQ(nice, window) << "the tiles on screen made lowered";
  for (const int nice : ahead) EXPECT_GT(nice, window) << "the thumbnails ahead made at the window's priority";
  // Let go, the lowered threads make the rest.
  aheadHeld.Release();
  EXPECT_TRUE(waitFor([&] { return !list.Filling(); }));
  for (TButtonImage* b : list.BtnList()) ASSERT_NE(b->Glyph().size(), placeholder);
  list.close();
}

// The user stops a search, closes the window and opens it again at once
// while the catalogue is busy: the stopped statement's end has not come
// back yet (no turn of the event loop here lets it), and the new window's
// connection is still being made. Return in the text field runs the new
// search, which finds its pictures.
TEST_F(ImageListTest, ReturnInTheWindowOpenedAgainWhileTheStoppedSearchEndsRunsTheSearch) {
  addBigAlbum("Big", 20, 100, 100000);
  TfBrowser b(w.get());
  int starts = 0;
  QObject::connect(b.btnSearch, &QPushButton::clicked, [&] { ++starts; });
  b.show();
  b.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&b));
  QTest::mouseClick(b.edSimpText, Qt::LeftButton);
  QTest::keyClicks(b.edSimpText, "Picture");
  QTest::keyClick(b.edSimpText, Qt::Key_Return);
  ASSERT_EQ(starts, 1);
  ASSERT_TRUE(b.Building());
  QTest::keyClick(b.edSimpText, Qt::Key_Escape);
  b.close();
  ASSERT_FALSE(b.isVisible());
  b.show();
  b.activateWindow();
  QTest::mouseClick(b.edSimpText, Qt::LeftButton);
  b.edSimpText->clear();
  QTest::keyClicks(b.edSimpText, "Picture 1000");
  QTest::keyClick(b.edSimpText, Qt::Key_Return);
  EXPECT_EQ(starts, 2) << "the Return started no search";
  EXPECT_TRUE(waitFor([&] { return !b.Building() && b.btnSearch->isEnabled(); }, 30000));
  QTest::qWait(300);
  EXPECT_EQ(starts, 2);
  // "Picture 1000" and "Picture 100000" to "Picture 100099".
  EXPECT_EQ(b.FoundCount(), 100);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  b.close();
}

// The search's statement is compiled on the list's connection while the
// user types its text, and Return runs that one: the engine holds a single
// compiled statement of the search, the same before and after.
TEST_F(ImageListTest, TheSearchIsCompiledWhileTheUserTypesAndReturnRunsIt) {
  addBigAlbum("Big", 2, 10, 500);
  TfBrowser b(w.get());
  b.show();
  b.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&b));
  const auto compiled = [&] {
    TIBTransaction tr;
    tr.SetDefaultDatabase(&dm->PictavoDatabase);
    TIBSQL q;
    q.SetDatabase(&dm->PictavoDatabase);
    q.SetTransaction(&tr);
    q.SetSQL("SELECT COUNT(*) || ':' || COALESCE(MAX(MON$STATEMENT_ID), 0) FROM MON$STATEMENTS WHERE "
             "MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND MON$SQL_TEXT CONTAINING 'I.DESCRIPTION CONTAINING'");
    q.ExecQuery();
    const QString n = q.Fields(0).AsString();
    q.Close();
    tr.Commit();
    return n;
  };
  QTest::mouseClick(b.edSimpText, Qt::LeftButton);
  QTest::keyClicks(b.edSimpText, "Picture 51");
  QString ahead;
  ASSERT_TRUE(waitFor([&] { return (ahead = compiled()).startsWith("1:"); })) << ahead.toStdString();
  QTest::keyClick(b.edSimpText, Qt::Key_Return);
  ASSERT_TRUE(waitFor([&] { return !b.Building() && b.btnSearch->isEnabled(); }));
  EXPECT_EQ(b.FoundCount(), 10);
  EXPECT_EQ(compiled(), ahead) << "compiled again as Return ran it";
  b.close();
}

// While the tiles of a list are being made, what the user presses waits
// until the step under way is over: it never runs inside it. (An object whose
// deletion the step posted is gone once the step has returned to the event
// loop; a loop turned inside the step would leave it there.)
TEST_F(ImageListTest, KeysPressedWhileTheTilesAreMadeRunBetweenSteps) {
  const int album = addBigAlbum("Big", 5, 100, 1000);
  THooked<TfAlbumImageList> list(w.get());
  list.SetAlbumKey(album);
  list.SetIgnoreSecurity(true);
  list.show();
  QPointer<QObject> stepMark;
  int keys = 0, keysInsideAStep = 0;
  struct TKeySeen : QObject {
    std::function<void()> Seen;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::KeyPress) Seen();
      return false;
    }
  } keySeen;
  keySeen.Seen = [&] {
    ++keys;
    if (stepMark) ++keysInsideAStep;
  };
  list.ImageList->installEventFilter(&keySeen);
  list.at = 50;
  list.hook = [&](THooked<TfAlbumImageList>* l) {
    stepMark = new QObject;
    stepMark->deleteLater();
    // The user types while the tiles are being made; the step has been long
    // enough for the window to look at its events.
    QCoreApplication::postEvent(l->ImageList, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a"));
    QThread::msleep(40);
  };
  EXPECT_EQ(build(list), 500);
  EXPECT_EQ(keys, 1);
  EXPECT_EQ(keysInsideAStep, 0) << "the key ran inside the step that made the tiles";
}

// Drags a window by its title bar with the real pointer, as a user moves it.
static void dragByTitle(QWidget* AWindow, const QPoint& AFrameTo) {
  const QRect frame = AWindow->windowHandle()->frameGeometry();
  const QPoint grip(frame.center().x(), frame.top() + (AWindow->geometry().top() - frame.top()) / 2);
  const QPoint to = grip + (AFrameTo - frame.topLeft());
  const auto xdotool = [](const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral("xdotool"), args);
    p.waitForFinished(5000);
    QTest::qWait(100);
  };
  xdotool({"mousemove", QString::number(grip.x()), QString::number(grip.y())});
  xdotool({"mousedown", "1"});
  xdotool({"mousemove", QString::number(grip.x() + 10), QString::number(grip.y() + 10)});
  xdotool({"mousemove", QString::number(to.x()), QString::number(to.y())});
  xdotool({"mouseup", "1"});
}

// The main window keeps its search window and shows it again each time: it
// reopens exactly where it was left, moved by the user or not, also low on
// a small screen. Offscreen the frame never changes; under a window manager
// (the next test) it comes and goes with the window and the user drags it.
TEST_F(ImageListTest, SearchWindowReopensWhereItWasLeft) {
  const bool underManager = qEnvironmentVariableIsSet("PV_TEST_WINDOW_MANAGER");
  w->show();
  TfBrowser b(w.get());
  // The window manager frames and places the window in its own time: the
  // place is read once its frame is known and it has stood still a moment,
  // from the window system (the widget's count of its frame can lag).
  const auto frameOf = [&] { return b.windowHandle()->frameGeometry(); };
  const auto settle = [&] {
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&b));
    if (underManager)
      EXPECT_TRUE(QTest::qWaitFor([&] { return !b.windowHandle()->frameMargins().isNull(); }, 10000)) << "framed";
    QRect was;
    QTest::qWaitFor([&] {
      const bool still = frameOf() == was;
      was = frameOf();
      QTest::qWait(100);
      return still;
    }, 5000);
  };
  const auto openAgain = [&] {
    b.show();
    settle();
    const QRect frame = frameOf();
    b.close();
    QTest::qWait(50);
    return frame;
  };
  const QRect area = b.screen()->availableGeometry();
  const QRect first = openAgain();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(openAgain().topLeft(), first.topLeft()) << "reopened " << i + 1;

  // Moved by the user as low as the screen lets it.
  b.resize(700, 400);
  b.show();
  settle();
  const QPoint low(area.left() + 40, area.bottom() + 1 - frameOf().height());
  if (underManager)
    dragByTitle(&b, low);
  else
    b.move(low);
  settle();
  ASSERT_NE(frameOf().topLeft(), first.topLeft()) << "moved";
  const QRect left = frameOf();
  b.close();
  QTest::qWait(50);
  for (int i = 0; i < 3; ++i) {
    const QRect again = openAgain();
    EXPECT_EQ(again.topLeft(), left.topLeft()) << "reopened " << i + 1;
    EXPECT_TRUE(area.contains(again)) << "on the screen";
  }
}

TEST(SearchWindowPlace, ReopensWhereTheUserLeftItUnderAWindowManager) {
  const TScreenRun run =
      RunTestUnderWindowManager(QStringLiteral("ImageListTest.SearchWindowReopensWhereItWasLeft"), QSize(1366, 768));
  if (run.Unavailable) GTEST_SKIP() << run.Output.toStdString();
  EXPECT_TRUE(run.Passed) << run.Output.toStdString();
}

TEST_F(ImageListTest, SearchTextWithQuotesIsOnlyEverAValue) {
  addAlbum("A");
  addPage("p");
  addPicture("a.jpg", "jpg", "O'Brien's boat; -- 100% sure");
  addPicture("b.jpg", "jpg", "nothing");
  TfBrowser b(w.get());
  b.show();
  for (const char* text : {"o'brien's", "; -- 100%", "' OR 1=1 --"}) {
    b.edSimpText->setText(text);
    search(b);
    EXPECT_EQ(files(b), QString(text).startsWith("'") ? QStringList() : QStringList{"a.jpg"}) << text;
  }
}

TEST_F(ImageListTest, SearchWithoutResultShowsSorryBox) {
  addAlbum("A");
  addPage("p");
  addPicture("a.jpg");
  TfBrowser b(w.get());
  b.show();
  env.ui.shown.clear();
  b.edSimpText->setText("zebra");
  search(b);
  EXPECT_TRUE(b.BtnList().isEmpty());
  ASSERT_FALSE(env.ui.shown.isEmpty());
  EXPECT_TRUE(env.ui.shown.last().texts.join(" ").contains("No picture matches your search."));
  EXPECT_TRUE(b.panParrot->isVisibleTo(&b));
}

TEST_F(ImageListTest, DeleteRefusedForReadOnlyAlbumAndRemovesRowTagsThenFile) {
  const int ro = addAlbum("Archive", true);
  addPage("p");
  const int roPict = addPicture("keep.jpg");
  const int album = addAlbum("Live");
  addPage("p");
  const int tag = w->LoadImageTags(GetImageFilePath("keep.jpg"));
  const int pict = addPicture("del.jpg", "jpg", QString(), tag);
  Q_UNUSED(ro);
  Q_UNUSED(album);

  TfImageList list(w.get());
  build(list);
  ASSERT_EQ(list.BtnList().size(), 2);
  TButtonImage* roTile = list.BtnList()[0];
  TButtonImage* tile = list.BtnList()[1];

  // Read-only: the menu entries are off, the command and the tool button refuse.
  list.SetActiveImgBtn(roTile);
  list.popImagePopup();
  EXPECT_FALSE(list.actImage_DeleteImage->isEnabled());
  EXPECT_FALSE(list.actImage_Editor->isEnabled());
  list.DoImageTask(ttDeleteImage);
  list.Image_ToolImage(roTile, gimImageEditor);
  EXPECT_EQ(count("SELECT COUNT(*) FROM PICTURE WHERE PICT_KEY = ?", roPict), 1);
  EXPECT_TRUE(QFile::exists(GetImageFilePath("keep.jpg")));
  EXPECT_EQ(list.BtnList().size(), 2);

  list.SetActiveImgBtn(tile);
  list.popImagePopup();
  EXPECT_TRUE(list.actImage_DeleteImage->isEnabled());
  list.DoImageTask(ttDeleteImage);
  EXPECT_EQ(count("SELECT COUNT(*) FROM PICTURE WHERE PICT_KEY = ?", pict), 0);
  if (tag != 0) {
    EXPECT_EQ(count("SELECT COUNT(*) FROM TAG WHERE TAG_KEY = ?", tag), 0);
  }
  EXPECT_FALSE(QFile::exists(GetImageFilePath("del.jpg")));
  EXPECT_EQ(files(list), QStringList{"keep.jpg"});
  // Committed: a rollback does not bring the row back.
  dm->Rollback();
  EXPECT_EQ(count("SELECT COUNT(*) FROM PICTURE WHERE PICT_KEY = ?", pict), 0);
}

TEST_F(ImageListTest, SortAndViewChangesKeepTheTiles) {
  const int album = addAlbum("A");
  addPage("p1");
  addPicture("z.jpg");
  addPage("p2");
  addPicture("y.jpg");
  TfAlbumImageList list(w.get());
  list.SetAlbumKey(album);
  list.resize(787, 537);
  list.cboViewMode->setCurrentIndex(1);
  list.cboViewModeClick();
  build(list);
  const QList<TButtonImage*> before = list.BtnList();
  EXPECT_EQ(before[0]->width(), 375);
  list.cboSort->setCurrentIndex(1);
  list.cboSortClick();
  EXPECT_EQ(list.PanList().size(), 3);  // the album and its two pages
  list.cboViewMode->setCurrentIndex(0);
  list.cboViewModeClick();
  EXPECT_EQ(list.BtnList()[0]->width(), 100);
  EXPECT_EQ(QSet<TButtonImage*>(list.BtnList().begin(), list.BtnList().end()),
            QSet<TButtonImage*>(before.begin(), before.end()));
}

// Album and page names are shown as typed: markup in a name is text, not
// formatting, so the header is as wide as the whole name drawn in its font.
TEST_F(ImageListTest, HeadersShowNamesAsTyped) {
  const QString albumName = "Holidays <b>bold</b>";
  const QString pageName = "<i>Beach</i> & <sea>";
  const int album = addAlbum(albumName);
  addPage(pageName);
  addPicture("z.jpg");
  TfAlbumImageList list(w.get());
  list.SetAlbumKey(album);
  list.resize(787, 537);
  build(list);
  list.cboSort->setCurrentIndex(1);
  list.cboSortClick();
  ASSERT_EQ(list.PanList().size(), 2);
  QStringList shown;
  for (THeaderPanel* p : list.PanList()) {
    THeaderLabel* l = p->Label;
    shown << l->text();
    EXPECT_EQ(l->textFormat(), Qt::PlainText);
    EXPECT_GE(l->width(), QFontMetrics(l->font()).horizontalAdvance(l->text())) << l->text().toStdString();
    // Drawn, the name reaches past where the name without its "<...>" parts
    // would end.
    const QImage img = l->grab().toImage();
    const int stripped = QFontMetrics(l->font()).horizontalAdvance(QString(l->text()).remove(QRegularExpression("<[^>]*>")));
    int inkRight = -1;
    const QRgb bg = img.pixel(img.width() - 1, 0);
    for (int x = 0; x < img.width(); ++x)
      for (int y = 0; y < img.height(); ++y)
        if (img.pixel(x, y) != bg) inkRight = qMax(inkRight, x);
    EXPECT_GT(inkRight, stripped + 4) << l->text().toStdString();
  }
  EXPECT_EQ(shown, (QStringList{albumName, pageName}));
}

TEST_F(ImageListTest, MainWindowOpensTheListsAndKeepsTheSearchWindow) {
  addAlbum("A");
  addPage("p");
  addPicture("a.jpg");
  w->UpdateMenuStates();
  env.ui.shown.clear();
  w->RunAction(maAlbum_ImageList);
  w->RunAction(maTool_Browser);
  TfBrowser* first = w->FBrowser;
  w->RunAction(maTool_Browser);
  QStringList classes;
  for (const auto& s : env.ui.shown) classes << s.className;
  EXPECT_TRUE(classes.contains("TfAlbumImageList")) << classes.join(",").toStdString();
  EXPECT_EQ(classes.count("TfBrowser"), 2);
  EXPECT_EQ(w->FBrowser, first);
  EXPECT_EQ(first->parent(), w.get());
}

// Printing from the list, a picture from its tile or a page from its
// heading's menu: the print window belongs to the list and opens over it, not
// over the main window behind.
TEST_F(ImageListTest, PrintFromTheListOpensOverTheList) {
  const int album = addAlbum("A");
  const int page = addPage("p");
  addPicture("a.jpg");
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  w->setGeometry(area.left() + 20, area.top() + 20, area.width() - 40, area.height() - 40);
  w->FirstShowEvent = false;  // no start-up album chooser
  w->show();
  // The list off the main window's middle, so that the two places differ.
  TfImageList list(w.get());
  list.resize(area.width() / 2, area.height() - 100);
  list.move(area.right() + 1 - list.width() - 10, area.top() + 40);
  list.show();
  build(list);
  ASSERT_EQ(list.BtnList().size(), 1);
  list.cboSort->setCurrentIndex(1);  // by page, with headers
  list.cboSortClick();
  THeaderPanel* header = list.GetHeaderPanel(album, page, htPage);
  ASSERT_TRUE(header && header->Button);
  const std::pair<const char*, std::function<void()>> commands[] = {
      {"picture", [&] { list.Image_ToolImage(list.BtnList()[0], gimImagePrint); }},
      {"page", [&] {
         list.SetActivePageBtn(header->Button);
         list.DoPageTask(ttPagePrint);
       }},
  };
  for (const auto& [what, run] : commands) {
    SCOPED_TRACE(what);
    QStringList kinds;
    QWidget* owner = nullptr;
    QPoint centre;
    env.ui.answer = [&](QDialog* d) {
      kinds << d->metaObject()->className();
      owner = d->parentWidget();
      d->show();
      centre = d->frameGeometry().center();
      d->hide();
      return int(mrCancel);
    };
    run();
    ASSERT_EQ(kinds, QStringList({"TfPrintDlg"}));
    EXPECT_EQ(owner, &list);
    const QPoint onList = list.frameGeometry().center(), onMain = w->frameGeometry().center();
    EXPECT_LT((centre - onList).manhattanLength(), (centre - onMain).manhattanLength());
    EXPECT_TRUE(list.isVisible()) << "the list stays open";
  }
}

TEST_F(ImageListTest, TileClickTakesTheMainWindowToThePictureByKey) {
  addAlbum("First");
  addPage("p1");
  addPicture("same.jpg");
  const int album = addAlbum("Second");
  const int page = addPage("p2");
  const int pict = addPicture("same.jpg");  // the same file name on another page
  dm->ibAlbum.First();

  TfImageList list(w.get());
  list.show();
  build(list);
  ASSERT_EQ(list.BtnList().size(), 2);
  list.BtnOnClick(list.BtnList()[1]);
  EXPECT_EQ(dm->ibAlbumALBUM_KEY->AsInteger(), album);
  EXPECT_EQ(dm->ibPagePAGE_KEY->AsInteger(), page);
  EXPECT_EQ(dm->ibPicturePICT_KEY->AsInteger(), pict);
  EXPECT_FALSE(list.isVisible());
}

// The search's statement walks the whole catalogue: it runs on a connection
// of its own while the window answers (here a probe of the engine's running
// statements from the window's thread), and Stop cancels it in the engine:
// the window is ready again at once, long before the statement would have
// ended, and the engine runs nothing of it any more. Stopped before
// anything was found, the window says so, and no box says that nothing
// matches.
TEST_F(ImageListTest, SearchRunsBesideTheWindowAndStopEndsIt) {
  addBigAlbum("Big", 200, 1000, 100000);
  TfBrowser b(w.get());
  b.show();
  const QString searchRuns = "SELECT COUNT(*) FROM MON$STATEMENTS WHERE MON$STATE = 1 AND MON$ATTACHMENT_ID <> "
                             "CURRENT_CONNECTION AND MON$SQL_TEXT CONTAINING 'I.PICTPATH'";
  const auto running = [&] {
    TIBTransaction tr;
    tr.SetDefaultDatabase(&dm->PictavoDatabase);
    TIBSQL q;
    q.SetDatabase(&dm->PictavoDatabase);
    q.SetTransaction(&tr);
    q.SetSQL(searchRuns);
    q.ExecQuery();
    const int n = q.Fields(0).AsInteger();
    q.Close();
    tr.Commit();
    return n;
  };
  // How long the statement takes when nobody stops it.
  b.edSimpText->setText("words no picture holds");
  QElapsedTimer clock;
  clock.start();
  search(b);
  const qint64 whole = clock.elapsed();
  ASSERT_TRUE(b.BtnList().isEmpty());

  env.ui.shown.clear();
  bool sawItRunning = false;
  QElapsedTimer stopped;
  QTimer user;
  user.setInterval(0);
  QObject::connect(&user, &QTimer::timeout, [&] {
    if (!b.Building() || running() == 0) return;
    user.stop();
    sawItRunning = true;
    stopped.start();
    b.btnStop->click();
  });
  user.start();
  b.btnSearchClick();
  ASSERT_TRUE(waitFor([&] { return stopped.isValid() && !b.Building() && b.btnSearch->isEnabled(); }));
  const qint64 toReady = stopped.elapsed();
  user.stop();
  EXPECT_TRUE(sawItRunning) << "the window answered while the statement ran";
  EXPECT_EQ(running(), 0) << "the statement still runs in the engine";
  EXPECT_LT(toReady * 4, whole) << "ready " << toReady << " ms after Stop; the whole statement takes " << whole
                                << " ms";
  EXPECT_TRUE(b.BtnList().isEmpty());
  EXPECT_FALSE(b.btnStop->isEnabled());
  EXPECT_TRUE(b.panParrot->isVisibleTo(&b));
  EXPECT_EQ(b.lblParrot->text(), gQivLang.Text(3250));
  EXPECT_TRUE(env.ui.shown.isEmpty()) << env.ui.shown.last().texts.join(" ").toStdString();

  // The next search, not stopped, finds what it looks for.
  b.edSimpText->setText("Picture 100007");
  search(b);
  ASSERT_EQ(b.BtnList().size(), 1);
  EXPECT_EQ(b.BtnList()[0]->PictureID(), 100007);
}

}  // namespace
