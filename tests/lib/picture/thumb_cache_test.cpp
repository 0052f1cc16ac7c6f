// The thumbnail cache over a real THUMBNAIL table in a database of its own.
#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QDir>
#include <QFile>
#include <QImage>
#include <atomic>
#include <cerrno>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "lib/app/AppServices.h"
#include "db/IBDatabase.h"
#include "db/IBTable.h"
#include "lib/jpeg/JpegCodec.h"
#include "lib/picture/ImageUtils.h"
#include "lib/picture/ThumbnailFill.h"
#include "lib/picture/Thumbnails.h"
#include "support/HeldRow.h"
#include "support/TestDb.h"
#include "support/TestEnv.h"
#include "support/TestPictures.h"

namespace {

const QString kThumbnailTable = QStringLiteral(
    "CREATE TABLE THUMBNAIL (THUMB_KEY INTEGER NOT NULL, THUMB_TYPE CHAR(1) NOT NULL, "
    "THUMB_IMAGE BLOB SUB_TYPE -1 SEGMENT SIZE 80, THUMB_CREATED TIMESTAMP NOT NULL, "
    "THUMB_MODIFIED TIMESTAMP NOT NULL, THUMB_ACCESSED TIMESTAMP NOT NULL, THUMB_COUNTER INTEGER NOT NULL, "
    "THUMB_TIMESTAMP TIMESTAMP NOT NULL, THUMB_FILENAME VARCHAR(255), "
    "CONSTRAINT IDX_PRIMARY_THUMBNAIL PRIMARY KEY (THUMB_KEY, THUMB_TYPE))");

class ThumbCache : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateTestDatabase(env.path("THUMBNAILS.GDB"), {kThumbnailTable});
    db.SetDatabaseName(env.path("THUMBNAILS.GDB"));
    db.Params = DatabaseLoginParams();
    db.Open();
    tr.SetDefaultDatabase(&db);
    tr.Params = TThumbnailWriter::ReaderTransactionParams;  // as the data module's
    tr.StartTransaction();
    table.SetDatabase(&db);
    table.SetTransaction(&tr);
    table.SetTableName(QStringLiteral("THUMBNAIL"));
    table.Open();
  }
  void TearDown() override {
    table.Close();
    if (tr.InTransaction()) tr.Commit();
    db.Close();
  }

  // A JPEG of that size with a gradient, so pictures of two sizes differ.
  QString Jpeg(const QString& AName, int AWidth, int AHeight, const QDateTime& ATime = QDateTime()) {
    QImage img(AWidth, AHeight, QImage::Format_RGB32);
    for (int y = 0; y < AHeight; ++y)
      for (int x = 0; x < AWidth; ++x) img.setPixel(x, y, qRgb(x * 255 / AWidth, y * 255 / AHeight, 90));
    const QString file = env.path(AName);
    jpegcodec::EncodeFile(img, file);
    SetTime(file, ATime.isValid() ? ATime : QDateTime(QDate(2025, 3, 1), QTime(10, 0, 0, 123)));
    return file;
  }
  static void SetTime(const QString& AFile, const QDateTime& ATime) {
    QFile f(AFile);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(ATime, QFileDevice::FileModificationTime));
  }

  // The row as another connection sees it: proves every write was committed.
  struct Row {
    bool found = false;
    QDateTime created, modified, accessed, timestamp;
    int counter = -1;
    QString fileName;
    QByteArray image;
  };
  Row Committed(int AKey, const QString& AType) {
    TIBDatabase other;
    other.SetDatabaseName(env.path("THUMBNAILS.GDB"));
    other.Params = DatabaseLoginParams();
    other.Open();
    TIBTransaction otr;
    otr.SetDefaultDatabase(&other);
    otr.StartTransaction();
    TIBTable t;
    t.SetDatabase(&other);
    t.SetTransaction(&otr);
    t.SetTableName(QStringLiteral("THUMBNAIL"));
    t.Open();
    Row r;
    if (t.Locate(QStringLiteral("THUMB_KEY;THUMB_TYPE"), QVariantList{AKey, AType})) {
      r.found = true;
      r.created = t.FieldByName("THUMB_CREATED")->AsDateTime();
      r.modified = t.FieldByName("THUMB_MODIFIED")->AsDateTime();
      r.accessed = t.FieldByName("THUMB_ACCESSED")->AsDateTime();
      r.timestamp = t.FieldByName("THUMB_TIMESTAMP")->AsDateTime();
      r.counter = t.FieldByName("THUMB_COUNTER")->AsInteger();
      r.fileName = t.FieldByName("THUMB_FILENAME")->AsString();
      r.image = t.FieldByName("THUMB_IMAGE")->AsBytes();
    }
    t.Close();
    otr.Commit();
    other.Close();
    return r;
  }

  TTestEnv env;
  TIBDatabase db;
  TIBTransaction tr;
  TIBTable table;
};

// Bits per pixel of a Windows bitmap file.
int BitCount(const QByteArray& ABmp) {
  if (ABmp.size() < 30) return -1;
  return uchar(ABmp[28]) | (uchar(ABmp[29]) << 8);
}

}  // namespace

TEST_F(ThumbCache, SizesFollowTheHalvingRule) {
  struct Case {
    int w, h, tw, th;
  };
  const Case cases[] = {
      {1600, 1200, 200, 150},  // halved three times
      {150, 100, 150, 100},    // fits: kept (stretched, smoothed, drawn back)
      {201, 50, 100, 25},      // trunc of 100.5
      {200, 200, 200, 200},    // exactly the limit
      {50, 1000, 6, 125},      // the height decides
      {3000, 2, 187, 1},       // a side that would vanish keeps one pixel
  };
  int key = 1;
  for (const Case& c : cases) {
    const QString file = Jpeg(QStringLiteral("p%1.jpg").arg(key), c.w, c.h);
    SetThumbnail(&table, key, "P", file, 200, 200);
    const Row r = Committed(key, "P");
    ASSERT_TRUE(r.found) << c.w << "x" << c.h;
    ASSERT_TRUE(r.image.startsWith("BM")) << "a bitmap file with its header";
    EXPECT_EQ(BitCount(r.image), 24);
    EXPECT_EQ(QImage::fromData(r.image, "BMP").size(), QSize(c.tw, c.th)) << c.w << "x" << c.h;
    const QImage served = GetThumbnail(&table, key, "P", file);
    EXPECT_EQ(served.size(), QSize(c.tw, c.th));
    EXPECT_EQ(served.format(), QImage::Format_BGR888);
    ++key;
  }
  // Other limits are honoured too.
  const QString file = Jpeg("wide.jpg", 640, 480);
  SetThumbnail(&table, 99, "B", file, 100, 100);
  EXPECT_EQ(QImage::fromData(Committed(99, "B").image, "BMP").size(), QSize(80, 60));
}

TEST_F(ThumbCache, ThumbnailLooksLikeItsPicture) {
  const QString file = Jpeg("look.jpg", 800, 600);
  const QImage t = GetThumbnail(&table, 1, "P", file);
  ASSERT_EQ(t.size(), QSize(200, 150));
  // The gradient runs red left to right and green top to bottom.
  const QColor tl = t.pixelColor(5, 5), br = t.pixelColor(194, 144);
  EXPECT_LT(tl.red(), 20);
  EXPECT_GT(br.red(), 235);
  EXPECT_LT(tl.green(), 20);
  EXPECT_GT(br.green(), 230);
  EXPECT_NEAR(t.pixelColor(100, 75).blue(), 90, 12);
}

// Rows written before keep being read, and rows written now read the same
// everywhere: the stored bitmap is byte for byte the one Qt's writer gives.
TEST(ThumbnailBitmapFile, IsTheBitmapQtWrites) {
  struct Case {
    int w, h;
    QImage::Format format;
    int dpm;  // 0: the picture's own
  };
  const Case cases[] = {
      {1, 1, QImage::Format_RGB32, 0},     {2, 3, QImage::Format_BGR888, 0},     // rows padded
      {3, 2, QImage::Format_RGB32, 0},     {5, 7, QImage::Format_ARGB32, 0},     // alpha dropped
      {125, 83, QImage::Format_BGR888, 0}, {200, 133, QImage::Format_RGB32, 3937},
  };
  for (const Case& c : cases) {
    QImage img(c.w, c.h, c.format);
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x)
        img.setPixel(x, y, qRgba((x * 37 + y) & 255, (y * 53 + x * 3) & 255, (x * y * 7) & 255, (x * 11) & 255));
    if (c.dpm) {
      img.setDotsPerMeterX(c.dpm);
      img.setDotsPerMeterY(c.dpm + 1);
    }
    QByteArray qt;
    QBuffer buffer(&qt);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(img.convertToFormat(QImage::Format_RGB32).save(&buffer, "BMP"));
    const QByteArray ours = ThumbnailBitmap(img);
    EXPECT_EQ(ours.toHex().toStdString(), qt.toHex().toStdString()) << c.w << "x" << c.h << " format " << c.format << " dpm " << c.dpm;
    const QImage back = QImage::fromData(ours, "BMP");
    EXPECT_EQ(back.convertToFormat(QImage::Format_RGB32), img.convertToFormat(QImage::Format_RGB32))
        << c.w << "x" << c.h;
  }
  EXPECT_THROW(ThumbnailBitmap(QImage()), EBitmapError);
}

TEST_F(ThumbCache, UnchangedFileIsServedFromTheRow) {
  const QString file = Jpeg("same.jpg", 400, 300);
  const QDateTime t0 = env.clock.now;
  const QImage first = GetThumbnail(&table, 7, "P", file);
  ASSERT_FALSE(first.isNull());
  Row r = Committed(7, "P");
  EXPECT_EQ(r.counter, 1) << "built, then served once";
  EXPECT_EQ(r.created, t0);
  EXPECT_EQ(r.modified, t0);
  EXPECT_EQ(r.fileName, "same.jpg");
  EXPECT_EQ(r.timestamp, QDateTime(QDate(2025, 3, 1), QTime(10, 0, 0, 123)));

  // Served twice more without rebuilding: the counter goes up by two, the
  // build time stays, even when the row's picture is no longer the file's.
  const QByteArray marker = [] {
    QImage m(3, 2, QImage::Format_RGB32);
    m.fill(Qt::blue);
    QByteArray b;
    QBuffer buf(&b);
    buf.open(QIODevice::WriteOnly);
    m.save(&buf, "BMP");
    return b;
  }();
  table.Edit();
  table.FieldByName("THUMB_IMAGE")->SetAsBytes(marker);
  table.Post();
  tr.CommitRetaining();

  env.clock.now = t0.addSecs(60);
  EXPECT_EQ(GetThumbnail(&table, 7, "P", file).size(), QSize(3, 2));
  env.clock.now = t0.addSecs(120);
  EXPECT_EQ(GetThumbnail(&table, 7, "P", file).size(), QSize(3, 2));
  r = Committed(7, "P");
  EXPECT_EQ(r.counter, 3);
  EXPECT_EQ(r.modified, t0);
  EXPECT_EQ(r.accessed, t0.addSecs(120));
  EXPECT_TRUE(IsThumbnailCurrent(&table, 7, "P", file));
}

TEST_F(ThumbCache, ChangedFileIsRebuiltInPlace) {
  const QString file = Jpeg("photo.jpg", 400, 300);
  const QDateTime t0 = env.clock.now;
  GetThumbnail(&table, 3, "P", file);
  GetThumbnail(&table, 3, "P", file);
  ASSERT_EQ(Committed(3, "P").counter, 2);

  // Rewritten with another picture and a later time: rebuilt, the creation
  // time kept and the counter going on (this read adds one).
  Jpeg("photo.jpg", 100, 400, QDateTime(QDate(2025, 3, 2), QTime(8, 30, 0, 7)));
  EXPECT_FALSE(IsThumbnailCurrent(&table, 3, "P", file));
  env.clock.now = t0.addDays(1);
  EXPECT_EQ(GetThumbnail(&table, 3, "P", file).size(), QSize(50, 200));
  Row r = Committed(3, "P");
  EXPECT_EQ(r.created, t0);
  EXPECT_EQ(r.modified, t0.addDays(1));
  EXPECT_EQ(r.counter, 3);
  EXPECT_EQ(r.timestamp, QDateTime(QDate(2025, 3, 2), QTime(8, 30, 0, 7)));

  // Renamed in place with the same time: rebuilt, since the name differs.
  const QString renamed = env.path("Photo.jpg");
  ASSERT_TRUE(QFile::rename(file, renamed));
  env.clock.now = t0.addDays(2);
  EXPECT_FALSE(GetThumbnail(&table, 3, "P", renamed).isNull());
  r = Committed(3, "P");
  EXPECT_EQ(r.fileName, "Photo.jpg");
  EXPECT_EQ(r.modified, t0.addDays(2));
  EXPECT_EQ(r.counter, 4);
  EXPECT_EQ(r.created, t0);
  EXPECT_EQ(table.RecordCount(), 1);
}

TEST_F(ThumbCache, MissingFilesStaleExpectationsAndBadPictures) {
  // No file: nothing, and no row.
  EXPECT_TRUE(GetThumbnail(&table, 5, "P", env.path("absent.jpg")).isNull());
  EXPECT_FALSE(Committed(5, "P").found);
  EXPECT_FALSE(IsThumbnailCurrent(&table, 5, "P", env.path("absent.jpg")));

  // An expected time that the row does not carry forbids rebuilding.
  const QString file = Jpeg("x.jpg", 64, 48);
  EXPECT_TRUE(GetThumbnail(&table, 5, "P", file, QDateTime(QDate(2001, 1, 1), QTime(0, 0))).isNull());
  EXPECT_FALSE(Committed(5, "P").found);

  // Types are told apart: a background of the same key is its own row.
  ASSERT_FALSE(GetThumbnail(&table, 5, "P", file).isNull());
  ASSERT_FALSE(GetThumbnail(&table, 5, "B", file).isNull());
  EXPECT_TRUE(Committed(5, "P").found && Committed(5, "B").found);

  // A file that is not a JPEG raises the codec's error and leaves the table
  // ready for the next call.
  WriteTextFile(env.path("fake.jpg"), "not a picture at all");
  EXPECT_THROW(GetThumbnail(&table, 6, "P", env.path("fake.jpg")), EJpegError);
  EXPECT_THROW(SetThumbnail(&table, 6, "P", env.path("fake.jpg"), 200, 200), EJpegError);
  EXPECT_EQ(table.State(), dsBrowse);
  EXPECT_FALSE(Committed(6, "P").found);

  // A pending edit of the caller is cancelled, not posted.
  ASSERT_TRUE(IsThumbnailCurrent(&table, 5, "P", file));  // on that row
  table.Edit();
  table.FieldByName("THUMB_FILENAME")->SetAsString("edited");
  EXPECT_FALSE(GetThumbnail(&table, 5, "P", file).isNull());
  EXPECT_EQ(Committed(5, "P").fileName, "x.jpg");
}

// The batches the lists use write the rows GetThumbnail serves and serve
// the rows it writes: a rebuilt row keeps its creation and count, a served
// one counts, a row of another state of the file or of another type is not
// served, and the table object reads a row written behind it afresh.
TEST_F(ThumbCache, BatchesReadAndWriteTheRowsGetThumbnailServes) {
  const QString a = Jpeg("a.jpg", 400, 300), b = Jpeg("b.jpg", 300, 400);
  const QString absent = env.path("absent.jpg");
  const QDateTime first = env.clock.now;
  EXPECT_FALSE(GetThumbnail(&table, 1, "P", a).isNull());  // a row made the usual way, on the table's key
  GetThumbnail(&table, 1, "B", a);

  TThumbnailBatch batch(&table, "P");
  const QImage made = MakeThumbnail(b, THUMBNAIL_MAX_SIZE, THUMBNAIL_MAX_SIZE);
  env.clock.now = first.addSecs(60);
  // Row 1 rebuilt (as if its picture had changed), row 2 new.
  EXPECT_EQ(batch.Store({{1, a, ThumbnailSourceTime(a), ThumbnailBitmap(MakeThumbnail(a, 200, 200))},
                         {2, b, ThumbnailSourceTime(b), ThumbnailBitmap(made)}}),
            2);
  const Row one = Committed(1, "P"), two = Committed(2, "P");
  EXPECT_EQ(one.created, first);
  EXPECT_EQ(one.modified, first.addSecs(60));
  EXPECT_EQ(one.counter, 1) << "its count kept";
  EXPECT_EQ(two.created, first.addSecs(60));
  EXPECT_EQ(two.counter, 0);
  EXPECT_EQ(two.fileName, "b.jpg");
  EXPECT_EQ(two.timestamp, ThumbnailSourceTime(b));
  EXPECT_EQ(BitCount(two.image), 24);
  EXPECT_EQ(GetThumbnail(&table, 2, "P", b), made.convertToFormat(QImage::Format_BGR888));
  EXPECT_EQ(Committed(2, "P").counter, 1);

  // Taken: only rows of the files as they are, of this type; each counted.
  env.clock.now = first.addSecs(120);
  const QHash<int, QByteArray> taken = batch.Take({{1, a, ThumbnailSourceTime(a)},
                                                   {2, b, ThumbnailSourceTime(b).addSecs(-1)},
                                                   {3, absent, QDateTime(QDate(2020, 1, 1), QTime(0, 0))}});
  EXPECT_EQ(taken.keys(), QList<int>{1});
  EXPECT_EQ(DecodeThumbnail(taken.value(1)).size(), QSize(200, 150));
  EXPECT_EQ(Committed(1, "P").counter, 2);
  EXPECT_EQ(Committed(1, "P").accessed, first.addSecs(120));
  EXPECT_EQ(Committed(2, "P").counter, 1) << "a stale row is not served";
  EXPECT_EQ(Committed(1, "B").counter, 1) << "the other type's row is untouched";
  // The table object holds row 2 from its last read: the count a batch
  // adds behind it is not lost by the next read.
  EXPECT_EQ(batch.Take({{2, b, ThumbnailSourceTime(b)}}).size(), 1);
  EXPECT_EQ(GetThumbnail(&table, 2, "P", b).size(), made.size());
  EXPECT_EQ(Committed(2, "P").counter, 3);
  EXPECT_THROW(batch.Take(QList<TThumbnailBatch::TSource>(TThumbnailBatch::MAX_TAKE + 1, {1, a, {}})),
               std::invalid_argument);
}

// The writer stores on its own connection the rows a batch then serves on
// the table's, a row the table's connection holds is left out rather than
// waited for, and the rows still waiting when the writer ends are written.
TEST_F(ThumbCache, TheWriterStoresRowsBesideTheReadersAndWritesTheRestAtItsEnd) {
  const QString a = Jpeg("a.jpg", 400, 300), b = Jpeg("b.jpg", 300, 400);
  const QByteArray bitmapA = ThumbnailBitmap(MakeThumbnail(a, 200, 200)),
                   bitmapB = ThumbnailBitmap(MakeThumbnail(b, 200, 200));
  const QDateTime first = env.clock.now;
  GetThumbnail(&table, 1, "P", a);
  GetThumbnail(&table, 5, "P", a);
  TThumbnailBatch batch(&table, "P");
  // The table's transaction has read before the writer writes.
  EXPECT_TRUE(batch.Take({{2, b, ThumbnailSourceTime(b)}}).isEmpty());
  constexpr int kMany = 2 * TThumbnailBatch::MAX_TAKE + 3;
  {
    TThumbnailWriter writer(env.path("THUMBNAILS.GDB"), DatabaseLoginParams());
    env.clock.now = first.addSecs(60);
    writer.Add("P", {{1, a, ThumbnailSourceTime(a), bitmapA}, {2, b, ThumbnailSourceTime(b), bitmapB}});
    writer.Flush();
    EXPECT_TRUE(writer.TakeErrors().isEmpty());
    const QHash<int, QByteArray> taken = batch.Take({{1, a, ThumbnailSourceTime(a)}, {2, b, ThumbnailSourceTime(b)}});
    EXPECT_EQ(taken.size(), 2) << "the written rows are served on the table's connection";
    EXPECT_EQ(DecodeThumbnail(taken.value(2)).size(), QSize(150, 200));
    const Row one = Committed(1, "P"), two = Committed(2, "P");
    EXPECT_EQ(one.created, first) << "a rebuilt row keeps its creation";
    EXPECT_EQ(one.counter, 2);
    EXPECT_EQ(two.created, first.addSecs(60));
    EXPECT_EQ(two.fileName, "b.jpg");

    // Row 5 being changed on the table's connection, not yet committed.
    ASSERT_TRUE(table.Locate(QStringLiteral("THUMB_KEY;THUMB_TYPE"), QVariantList{5, "P"}));
    table.Edit();
    table.FieldByName("THUMB_COUNTER")->SetAsInteger(7);
    table.Post();
    writer.Add("P", {{5, b, ThumbnailSourceTime(b), bitmapB}, {6, b, ThumbnailSourceTime(b), bitmapB}});
    writer.Flush();
    const QStringList errors = writer.TakeErrors();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].startsWith("Thumbnail 5 not stored")) << errors[0].toStdString();
    tr.CommitRetaining();
    EXPECT_EQ(Committed(5, "P").fileName, "a.jpg");
    EXPECT_TRUE(Committed(6, "P").found);

    QList<TThumbnailBatch::TMade> many;
    for (int key = 100; key < 100 + kMany; ++key) many.append({key, a, ThumbnailSourceTime(a), bitmapA});
    writer.Add("P", many);
  }
  for (int key = 100; key < 100 + kMany; ++key) ASSERT_TRUE(Committed(key, "P").found) << key;
}

// The writer's connection holds a row it is rewriting while a list takes a
// batch that holds it too: the batch waits for the writer's commit and
// still serves and counts every row it read, that one included.
TEST_F(ThumbCache, ABatchServesAndCountsARowTheWriterIsRewriting) {
  const QString a = Jpeg("a.jpg", 400, 300);
  for (int key : {1, 2, 3}) ASSERT_FALSE(GetThumbnail(&table, key, "P", a).isNull());
  ASSERT_EQ(Committed(2, "P").counter, 1);
  TThumbnailBatch batch(&table, "P");
  QHash<int, QByteArray> taken;
  {
    THeldRowChange writer(env.path("THUMBNAILS.GDB"),
                          "UPDATE THUMBNAIL SET THUMB_MODIFIED = THUMB_MODIFIED WHERE THUMB_KEY = 2", 300);
    ASSERT_TRUE(writer.Error().isEmpty()) << writer.Error().toStdString();
    ASSERT_NO_THROW(taken = batch.Take({{1, a, ThumbnailSourceTime(a)},
                                        {2, a, ThumbnailSourceTime(a)},
                                        {3, a, ThumbnailSourceTime(a)}}));
  }
  EXPECT_EQ(taken.size(), 3);
  for (int key : {1, 2, 3}) EXPECT_EQ(Committed(key, "P").counter, 2) << key;
}

// A list closed while one of its photographs is being decoded: the fill's
// end does not wait for that decode to run its course, it stops where it
// is and no thumbnail of it is made. The photograph comes through a pipe,
// so the decode is known to be under way (the pipe's writer is let in only
// once the decode opened it) and the bytes arrive only after the stop.
TEST_F(ThumbCache, AFillStoppedMidDecodeDoesNotRunTheDecodeToItsEnd) {
  const QByteArray photo = jpegcodec::Encode(MakePhotoLike(2000, 1500));
  const QString pipe = env.path("arriving.jpg");
  ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
  TWorkPool pool(QStringLiteral("ThumbnailFillTest"), 1);
  TThumbnailWriter writer(env.path("THUMBNAILS.GDB"), DatabaseLoginParams());
  auto fill = std::make_unique<TThumbnailFill>(
      QStringLiteral("P"), [this] { return std::make_unique<TThumbnailBatch>(&table, QStringLiteral("P")); },
      [&writer]() -> TThumbnailWriter& { return writer; }, &pool);
  const TThumbnailFill::TCounts before = TThumbnailFill::Counts();
  ASSERT_TRUE(fill->Start({{1, pipe}}));

  // A writer is let in once the decode has the pipe open for reading.
  int fd = -1;
  QElapsedTimer clock;
  clock.start();
  while ((fd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK)) < 0 && errno == ENXIO &&
         clock.elapsed() < 20000)
    QThread::msleep(1);
  ASSERT_GE(fd, 0) << "the decode never opened the picture";
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  fill->Stop();
  std::thread feed([fd, &photo] {
    // The decode closes its end once stopped: the rest is refused, not a
    // signal that ends the tests.
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
    for (qint64 at = 0; at < photo.size();) {
      const ssize_t n = ::write(fd, photo.constData() + at, size_t(photo.size() - at));
      if (n <= 0) break;
      at += n;
    }
    ::close(fd);
  });
  fill.reset();
  feed.join();
  // The fill's end never waits for its decode; the pool's does, so the
  // counts below are the decode's last word, not a look while it unwinds.
  ASSERT_TRUE(pool.Pool().waitForDone(20000));
  const TThumbnailFill::TCounts after = TThumbnailFill::Counts();
  EXPECT_EQ(after.Done, before.Done) << "the decode ran to its end after its list was closed";
  EXPECT_EQ(after.UnderWay, before.UnderWay);

  // The same photograph from an ordinary file is made in full.
  const QString file = env.path("photo.jpg");
  WriteTextFile(file, photo);
  TThumbnailFill again(
      QStringLiteral("P"), [this] { return std::make_unique<TThumbnailBatch>(&table, QStringLiteral("P")); },
      [&writer]() -> TThumbnailWriter& { return writer; }, &pool);
  ASSERT_TRUE(again.Start({{2, file}}));
  clock.restart();
  while (!again.HasResult() && clock.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  ASSERT_TRUE(again.HasResult());
  EXPECT_EQ(again.TakeResult().Image.size(), QSize(125, 93));
  EXPECT_EQ(TThumbnailFill::Counts().Done, after.Done + 1);
}
