/*
 * Prepares large catalogues and JPEG files for benchmarks, keeping each under a pictavo-bench
 * folder in the temporary location so later runs reuse them. InstallBenchCatalogue fills a fresh
 * test catalogue with one EXECUTE BLOCK run through RunOnCatalogue and copies the kept file into
 * the test environment. BenchPhotos and BenchCameraPhotos make photos with ImageMagick's convert,
 * while BenchDistinctCameraPhotos derives them from a few in-memory scenes and adds a hand-built
 * EXIF segment. LinkBenchAlbumFiles then gives the first album's album1_NNNN.jpg names to those
 * photos. Files are written under a .part name then renamed, and failing to make or copy one ends
 * the process through Fail.
 */
#include "support/BenchCatalogue.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <unistd.h>
#include <vector>

#include "db/IBDatabase.h"
#include "db/IBSQL.h"
#include "lib/app/AppServices.h"
#include "lib/jpeg/JpegCodec.h"
#include "support/TestCatalogue.h"
#include "support/TestEnv.h"
#include "support/TestPictures.h"

namespace {

// Shared by every run, so catalogues and photos made once stay for the next bench.
QString BenchFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::TempLocation) + QStringLiteral("/pictavo-bench");
}

// Exits with status 2 after printing the message, so a bench never goes on with half-prepared
// files.
[[noreturn]] void Fail(const QString& AWhat) {
  std::fprintf(stderr, "%s\n", qPrintable(AWhat));
  std::exit(2);
}

// The first album's pictures have their own files; the others name files
// the benches never open. Pages hold 10 pictures; page and picture keys
// follow their album's, so an album's rows sit together as a user's would.
QString FillStatement(int APictures) {
  // Pictures left after the big first album are shared evenly by the others, dropping any
  // remainder: with 10000 pictures, 1000 in the big album and 10 albums, each other album gets
  // 1000.
  const int others = (APictures - BENCH_BIG_ALBUM_PICTURES) / (BENCH_ALBUMS - 1);
  // A new page starts every 10 pictures, named by I/10+1 within its album; pictures sit in two
  // rows of five, LEFT 10 to 690 in steps of 170 and TOP 60 or 200. First-album paths match
  // BenchAlbumFile (I=6 gives album1_0007.jpg), and the generators are set beyond the last keys
  // used.
  return QString(
             "EXECUTE BLOCK AS DECLARE A INTEGER = 1; DECLARE N INTEGER; DECLARE I INTEGER; DECLARE K INTEGER = 1; "
             "DECLARE P INTEGER = 0; "
             "BEGIN WHILE (A <= %1) DO BEGIN "
             "INSERT INTO ALBUM (ALBUM_KEY, NAME, DESCRIPTION, ALBUMTHEME, ASKPASS, READONLY) VALUES "
             "(:A, 'Album ' || :A, 'Holidays and family', 'Theme ' || MOD(:A, 24), 'F', 'F'); "
             "N = IIF(A = 1, %2, %3); I = 0; "
             "WHILE (I < N) DO BEGIN "
             "IF (MOD(I, 10) = 0) THEN BEGIN P = P + 1; "
             "INSERT INTO \"PAGE\" (PAGE_KEY, PAGEALBUM_KEY, NAME, DESCRIPTION, \"ORDER\", BGCOLOR) VALUES "
             "(:P, :A, 'Page ' || (:I / 10 + 1), 'At the seaside', :I / 10 + 1, 15532031); END "
             "INSERT INTO PICTURE (PICT_KEY, PICTPAGE_KEY, PICTPATH, DESCRIPTION, PLACE, \"BY\", \"COMMENT\", "
             "SHOWDATE, \"DATE\", WIDTH, HEIGHT, \"LEFT\", TOP) VALUES (:K, :P, "
             "IIF(:A = 1, 'album1_' || LPAD(:I + 1, 4, '0') || '.jpg', 'pic' || :K || '.jpg'), "
             "'A walk along the harbour ' || :K, 'Saint-Malo', 'Anne', 'Windy day', 'T', "
             "DATEADD(MOD(:K, 3000) DAY TO DATE '2004-01-01'), 160, 120, 10 + MOD(:I, 5) * 170, "
             "60 + MOD(:I / 5, 2) * 140); "
             "K = K + 1; I = I + 1; END A = A + 1; END "
             "EXECUTE STATEMENT 'SET GENERATOR GEN_ALBUM TO ' || (:A + 1); "
             "EXECUTE STATEMENT 'SET GENERATOR GEN_PAGE TO ' || (:P + 1); "
             "EXECUTE STATEMENT 'SET GENERATOR GEN_PICTURE TO ' || (:K + 1); END")
      .arg(BENCH_ALBUMS)
      .arg(BENCH_BIG_ALBUM_PICTURES)
      .arg(others);
}

}  // namespace

// Runs one statement in its own transaction and commits before closing; ParamCheck is off so the
// colon names inside an EXECUTE BLOCK are left for the server rather than taken as parameters to
// fill.
void RunOnCatalogue(const QString& AFile, const QString& ASQL) {
  TIBDatabase db;
  TIBTransaction tr;
  db.SetDefaultTransaction(&tr);
  tr.SetDefaultDatabase(&db);
  db.SetDatabaseName(AFile);
  db.LoginPrompt = false;
  db.Params = DatabaseLoginParams();
  db.Open();
  tr.StartTransaction();
  {
    TIBSQL s;
    s.SetDatabase(&db);
    s.SetTransaction(&tr);
    s.ParamCheck = false;
    s.SetSQL(ASQL);
    s.ExecQuery();
    s.Close();
  }
  tr.Commit();
  db.Close();
}

// Index 7 gives album1_0007.jpg, the same name FillStatement stores for the first album's seventh
// picture.
QString BenchAlbumFile(int AIndex) { return QStringLiteral("album1_%1.jpg").arg(AIndex, 4, 10, QLatin1Char('0')); }

QString InstallBenchCatalogue(TTestEnv& env, int APictures) {
  const QString kept = BenchFolder() + QStringLiteral("/catalogue-%1.gdb").arg(APictures);
  // The filled catalogue is built once per picture count and kept; the built file is copied under
  // .part and renamed, so an interrupted copy never passes this existence check.
  if (!QFileInfo::exists(kept)) {
    QDir().mkpath(BenchFolder());
    QElapsedTimer clock;
    clock.start();
    const QString made = MakeTestCatalogue(env);
    RunOnCatalogue(made, FillStatement(APictures));
    const QString part = kept + QStringLiteral(".part");
    QFile::remove(part);
    if (!QFile::copy(made, part) || !QFile::rename(part, kept)) Fail(QStringLiteral("cannot keep ") + kept);
    std::printf("made the catalogue of %d pictures in %.1f s (kept in %s)\n", APictures,
                double(clock.elapsed()) / 1000, qPrintable(kept));
  }
  const QString file = env.path(PV_DATABASE_FILE);
  // Removed first because QFile::copy does not overwrite an existing file.
  QFile::remove(file);
  if (!QFile::copy(kept, file)) Fail(QStringLiteral("cannot copy ") + kept);
  // Makes the copy readable and writable by its owner.
  QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  ResetAppServices();
  return file;
}

QStringList BenchPhotos(int ACount, const QSize& ASize) {
  const QString folder = BenchFolder() + QStringLiteral("/photos");
  QDir().mkpath(folder);
  QStringList files;
  for (int i = 1; i <= ACount; ++i) {
    // Named by size and index and drawn with seed i, so a name stands for one picture and is
    // reused by later runs.
    const QString file = folder + QStringLiteral("/plasma-%1x%2-%3.jpg").arg(ASize.width()).arg(ASize.height()).arg(i);
    if (!QFileInfo::exists(file)) {
      // Soft shapes, the grain of a sensor and a slight blur: it compresses
      // like a camera's picture of the same size.
      const QString part = file + QStringLiteral(".part.jpg");
      const int rc = QProcess::execute(
          QStringLiteral("convert"),
          {QStringLiteral("-size"), QStringLiteral("%1x%2").arg(ASize.width()).arg(ASize.height()),
           QStringLiteral("-seed"), QString::number(i), QStringLiteral("plasma:fractal"), QStringLiteral("-blur"),
           QStringLiteral("0x1"), QStringLiteral("-attenuate"), QStringLiteral("0.2"), QStringLiteral("+noise"),
           QStringLiteral("Gaussian"), QStringLiteral("-quality"), QStringLiteral("90"), part});
      // QProcess::execute returns the exit code, or a negative value when convert cannot start or
      // crashes, so any nonzero result fails.
      if (rc != 0 || !QFile::rename(part, file)) Fail(QStringLiteral("ImageMagick could not make ") + file);
    }
    files << file;
  }
  return files;
}

void LinkBenchAlbumFiles(int APhotos, const QSize& ASize) { LinkBenchAlbumFiles(BenchPhotos(APhotos, ASize)); }

QStringList BenchCameraPhotos(int ACount) {
  const QString folder = BenchFolder() + QStringLiteral("/photos");
  QDir().mkpath(folder);
  QStringList files;
  for (int i = 1; i <= ACount; ++i) {
    // Odd indexes give 4000 by 3000 pictures and even ones 6000 by 4000.
    const QSize size = i % 2 ? QSize(4000, 3000) : QSize(6000, 4000);
    const QString file =
        folder + QStringLiteral("/camera-%1x%2-%3.jpg").arg(size.width()).arg(size.height()).arg(i);
    if (QFileInfo::exists(file)) {
      files << file;
      continue;
    }
    // Soft shapes drawn at an eighth of the size and enlarged (a plasma
    // scene at camera size takes minutes), then the grain of a sensor.
    const QString part = file + QStringLiteral(".part.jpg");
    // The trailing ! in the resize geometry makes convert enlarge to exactly the target size, e.g.
    // 500 x 375 up to 4000 x 3000.
    const int rc = QProcess::execute(
        QStringLiteral("convert"),
        {QStringLiteral("-size"), QStringLiteral("%1x%2").arg(size.width() / 8).arg(size.height() / 8),
         QStringLiteral("-seed"), QString::number(i), QStringLiteral("plasma:fractal"), QStringLiteral("-resize"),
         QStringLiteral("%1x%2!").arg(size.width()).arg(size.height()), QStringLiteral("-attenuate"),
         QStringLiteral("0.3"), QStringLiteral("+noise"), QStringLiteral("Gaussian"), QStringLiteral("-quality"),
         QStringLiteral("90"), part});
    if (rc != 0 || !QFile::rename(part, file)) Fail(QStringLiteral("ImageMagick could not make ") + file);
    files << file;
  }
  return files;
}

namespace {

// A little-endian TIFF directory set as a camera writes it in its APP1
// segment: the main directory (make, model, orientation, time) and the
// EXIF one (exposure, aperture, sensitivity, time taken).
class TExifWriter {
 public:
  QByteArray App1(int AIndex) const {
    // For AIndex 5 the stamp is 2024:06:06 13:05:35 plus a terminating zero, 20 bytes; months
    // cycle 01 to 12, days 01 to 28, hours 08 to 19.
    const QByteArray stamp = QStringLiteral("2024:%1:%2 %3:%4:%5")
                                 .arg(1 + AIndex % 12, 2, 10, QLatin1Char('0'))
                                 .arg(1 + AIndex % 28, 2, 10, QLatin1Char('0'))
                                 .arg(8 + AIndex % 12, 2, 10, QLatin1Char('0'))
                                 .arg(AIndex % 60, 2, 10, QLatin1Char('0'))
                                 .arg(AIndex * 7 % 60, 2, 10, QLatin1Char('0'))
                                 .toLatin1() +
                             '\0';
    const QByteArray make("Camera Maker\0", 13), model("Model 12\0", 9);
    // Offsets from the TIFF header: the main directory at 8 (5 entries),
    // the EXIF directory after it (4 entries), then the values.
    const quint32 ifd0 = 8, exif = ifd0 + 2 + 5 * 12 + 4, values = exif + 2 + 4 * 12 + 4;
    QByteArray data;
    quint32 at = values;
    // Appends a value after the directories, pads to even length and returns its offset: make's 13
    // bytes go at 128 and take 14, so model lands at 142. Values are placed in the order entries
    // are written, which keeps each offset matching where tiff += data puts it.
    auto place = [&](const QByteArray& AValue) {
      const quint32 offset = at;
      data += AValue;
      if (data.size() % 2) data += '\0';
      at = values + quint32(data.size());
      return offset;
    };
    QByteArray tiff("II*\0", 4);
    Put32(tiff, ifd0);
    Put16(tiff, 5);
    Entry(tiff, 0x010F, 2, quint32(make.size()), place(make));
    Entry(tiff, 0x0110, 2, quint32(model.size()), place(model));
    Entry(tiff, 0x0112, 3, 1, 1);
    Entry(tiff, 0x0132, 2, quint32(stamp.size()), place(stamp));
    // Its value is the EXIF directory's offset, 74, which is exactly where the directory written
    // below begins.
    Entry(tiff, 0x8769, 4, 1, exif);
    Put32(tiff, 0);
    QByteArray exposure, aperture;
    Put32(exposure, 1);
    // Two rationals, 1/(60 + AIndex % 200) and (28 + AIndex % 60)/10: for AIndex 5 they are 1/65
    // and 33/10.
    Put32(exposure, quint32(60 + AIndex % 200));
    Put32(aperture, quint32(28 + AIndex % 60));
    Put32(aperture, 10);
    Put16(tiff, 4);
    Entry(tiff, 0x829A, 5, 1, place(exposure));
    Entry(tiff, 0x829D, 5, 1, place(aperture));
    // Fits inline as a SHORT: 100 shifted by AIndex % 5 gives 100, 200, 400, 800 or 1600.
    Entry(tiff, 0x8827, 3, 1, quint32(100 << (AIndex % 5)));
    Entry(tiff, 0x9003, 2, quint32(stamp.size()), place(stamp));
    Put32(tiff, 0);
    // The directories end at offset 128, exactly where values begins, so appending the value area
    // here puts every placed value at its recorded offset.
    tiff += data;
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment("\xFF\xE1", 2);
    // The JPEG segment length counts its own two bytes and the payload but not the marker.
    Put16Big(segment, quint16(payload.size() + 2));
    return segment + payload;
  }

 private:
  // Little-endian, as the II header declares; Put16Big is used only for the JPEG segment length.
  static void Put16(QByteArray& A, quint16 V) {
    A += char(V & 0xFF);
    A += char(V >> 8);
  }
  static void Put16Big(QByteArray& A, quint16 V) {
    A += char(V >> 8);
    A += char(V & 0xFF);
  }
  static void Put32(QByteArray& A, quint32 V) {
    Put16(A, quint16(V & 0xFFFF));
    Put16(A, quint16(V >> 16));
  }
  // A SHORT value sits in the entry's first two bytes.
  static void Entry(QByteArray& A, quint16 ATag, quint16 AType, quint32 ACount, quint32 AValue) {
    Put16(A, ATag);
    Put16(A, AType);
    Put32(A, ACount);
    if (AType == 3 && ACount == 1) {
      Put16(A, quint16(AValue));
      Put16(A, 0);
    } else {
      // Other types and counts take the four bytes as given, either the value itself or an offset.
      Put32(A, AValue);
    }
  }
};

// Photo AIndex from one of a few scenes: shifted (wrapping round) and tinted
// its own way, so that no two files or thumbnails are alike, at the cost of
// a copy instead of a scene drawn for each.
QByteArray DistinctPhoto(const QImage& AScene, int AIndex) {
  const int w = AScene.width(), h = AScene.height();
  QImage photo(w, h, QImage::Format_BGR888);
  // Each photo is its scene rotated by (397·i mod w, 211·i mod h): for i 5 at 4000 by 3000 that is
  // 1985 across and 1055 down.
  const int dx = (AIndex * 397) % w, dy = (AIndex * 211) % h;
  uchar lut[3][256];
  for (int c = 0; c < 3; ++c) {
    // Per-channel offsets from -20 to 20, results clamped to 0..255: for i 5 they are 1, -18 and
    // 4.
    const int shift = int((unsigned(AIndex) * (37U + 29U * unsigned(c))) % 41U) - 20;
    for (int v = 0; v < 256; ++v) lut[c][v] = uchar(std::clamp(v + shift, 0, 255));
  }
  for (int y = 0; y < h; ++y) {
    const uchar* from = AScene.constScanLine((y + dy) % h);
    uchar* to = photo.scanLine(y);
    // Reads three bytes per pixel, so the scene's rows must be packed that way; the two copies
    // rotate the row left by dx pixels.
    std::copy(from + dx * 3, from + w * 3, to);
    std::copy(from, from + dx * 3, to + (w - dx) * 3);
    for (int x = 0; x < w * 3; x += 3) {
      to[x] = lut[0][to[x]];
      to[x + 1] = lut[1][to[x + 1]];
      to[x + 2] = lut[2][to[x + 2]];
    }
  }
  // The codec's stream with the camera's EXIF segment in place of the
  // JFIF one a camera does not write.
  QByteArray jpeg = jpegcodec::Encode(photo, 90, jpegcodec::TJpegChroma::Half);
  // With no APP0 segment the EXIF one goes straight after the start marker; otherwise APP0's
  // big-endian length, which counts its own two bytes, is skipped too, e.g. length 16 gives body
  // 20.
  int body = 2;
  if (jpeg.size() > 6 && uchar(jpeg[2]) == 0xFF && uchar(jpeg[3]) == 0xE0)
    body = 4 + ((uchar(jpeg[4]) << 8) | uchar(jpeg[5]));
  return jpeg.left(2) + TExifWriter().App1(AIndex) + jpeg.mid(body);
}

}  // namespace

QStringList BenchDistinctCameraPhotos(int ACount, const QString& AFolder) {
  const QString folder = AFolder.isEmpty() ? BenchFolder() + QStringLiteral("/photos") : AFolder;
  QDir().mkpath(folder);
  QStringList files;
  QList<int> missing;
  for (int i = 1; i <= ACount; ++i) {
    // Every name is listed but only absent files are queued, so a partial earlier run is finished
    // rather than redone.
    files << folder + QStringLiteral("/distinct-4000x3000-%1.jpg").arg(i);
    if (!QFileInfo::exists(files.last())) missing << i;
  }
  if (missing.isEmpty()) return files;
  QElapsedTimer clock;
  clock.start();
  constexpr int kScenes = 4;
  std::vector<QImage> scenes(kScenes);
  // At most four scene threads, half the ideal count: with three, thread 0 draws scenes 0 and 3
  // and threads 1 and 2 one each. The join makes all scenes complete before any photo reads them.
  const int threads = std::clamp(QThread::idealThreadCount() / 2, 1, kScenes);
  std::atomic<int> next{0}, failed{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t)
    workers.emplace_back([&, t] {
      for (int s = t; s < kScenes; s += threads) scenes[size_t(s)] = MakePhotoLike(4000, 3000, unsigned(s + 1));
    });
  for (std::thread& t : workers) t.join();
  workers.clear();
  for (int t = 0; t < threads; ++t)
    workers.emplace_back([&] {
      // Workers claim the next missing index atomically, so each file is written once; photo i
      // uses scene i % 4, e.g. photo 5 uses scene 1.
      for (int n; (n = next++) < missing.size();) {
        const int i = missing.at(n);
        const QString file = files.at(i - 1), part = file + QStringLiteral(".part");
        QFile out(part);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            out.write(DistinctPhoto(scenes[size_t(i % kScenes)], i)) < 0 || !out.flush()) {
          // A failure is counted and the worker moves on; Fail is called only after all threads
          // have joined.
          ++failed;
          continue;
        }
        out.close();
        // The .part name keeps a half-written photo from passing the existence check on a later
        // run.
        if (!QFile::rename(part, file)) ++failed;
      }
    });
  for (std::thread& t : workers) t.join();
  if (failed) Fail(QStringLiteral("could not write the photos into ") + folder);
  std::printf("made %d distinct camera photos in %.1f s (kept in %s)\n", int(missing.size()),
              double(clock.elapsed()) / 1000, qPrintable(folder));
  return files;
}

void LinkBenchAlbumFiles(const QStringList& APhotos) {
  QDir().mkpath(GetImagesFolder());
  // Each of the big album's names gets a photo, cycling through the list: with three photos,
  // picture 4 reuses the first.
  for (int i = 1; i <= BENCH_BIG_ALBUM_PICTURES; ++i) {
    const QString file = GetImageFilePath(BenchAlbumFile(i));
    // Removed first since link fails on an existing name; copying is the fallback when a hard link
    // cannot be made, e.g. across file systems.
    QFile::remove(file);
    const QString photo = APhotos[(i - 1) % APhotos.size()];
    if (link(QFile::encodeName(photo).constData(), QFile::encodeName(file).constData()) != 0 &&
        !QFile::copy(photo, file))
      Fail(QStringLiteral("cannot make ") + file);
  }
}

QString SetUpBenchFolder(TTestEnv& env, int APictures, int APhotos, const QSize& ASize) {
  // Machine key first, then the catalogue, then the album's picture files.
  env.writeMachineKey("ENGLISH");
  const QString file = InstallBenchCatalogue(env, APictures);
  LinkBenchAlbumFiles(APhotos, ASize);
  return file;
}

QList<int> BenchSizes(int argc, char** argv, const QList<int>& ADefault) {
  QList<int> sizes;
  // Each argument after the program name is a size, and QByteArray::toInt gives 0 for one that is
  // not a number; with no arguments the default list is used.
  for (int i = 1; i < argc; ++i) sizes << QByteArray(argv[i]).toInt();
  return sizes.isEmpty() ? ADefault : sizes;
}
