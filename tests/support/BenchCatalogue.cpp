#include "support/BenchCatalogue.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "db/IBDatabase.h"
#include "db/IBSQL.h"
#include "lib/app/AppServices.h"
#include "support/TestCatalogue.h"
#include "support/TestEnv.h"

namespace {

QString BenchFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::TempLocation) + QStringLiteral("/pictavo-bench");
}

[[noreturn]] void Fail(const QString& AWhat) {
  std::fprintf(stderr, "%s\n", qPrintable(AWhat));
  std::exit(2);
}

// The first album's pictures have their own files; the others name files
// the benches never open. Pages hold 10 pictures; page and picture keys
// follow their album's, so an album's rows sit together as a user's would.
QString FillStatement(int APictures) {
  const int others = (APictures - BENCH_BIG_ALBUM_PICTURES) / (BENCH_ALBUMS - 1);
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

QString BenchAlbumFile(int AIndex) { return QStringLiteral("album1_%1.jpg").arg(AIndex, 4, 10, QLatin1Char('0')); }

QString InstallBenchCatalogue(TTestEnv& env, int APictures) {
  const QString kept = BenchFolder() + QStringLiteral("/catalogue-%1.gdb").arg(APictures);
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
  QFile::remove(file);
  if (!QFile::copy(kept, file)) Fail(QStringLiteral("cannot copy ") + kept);
  QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  ResetAppServices();
  return file;
}

QStringList BenchPhotos(int ACount, const QSize& ASize) {
  const QString folder = BenchFolder() + QStringLiteral("/photos");
  QDir().mkpath(folder);
  QStringList files;
  for (int i = 1; i <= ACount; ++i) {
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

void LinkBenchAlbumFiles(const QStringList& APhotos) {
  QDir().mkpath(GetImagesFolder());
  for (int i = 1; i <= BENCH_BIG_ALBUM_PICTURES; ++i) {
    const QString file = GetImageFilePath(BenchAlbumFile(i));
    QFile::remove(file);
    const QString photo = APhotos[(i - 1) % APhotos.size()];
    if (link(QFile::encodeName(photo).constData(), QFile::encodeName(file).constData()) != 0 &&
        !QFile::copy(photo, file))
      Fail(QStringLiteral("cannot make ") + file);
  }
}

QString SetUpBenchFolder(TTestEnv& env, int APictures, int APhotos, const QSize& ASize) {
  env.writeMachineKey("ENGLISH");
  const QString file = InstallBenchCatalogue(env, APictures);
  LinkBenchAlbumFiles(APhotos, ASize);
  return file;
}

QList<int> BenchSizes(int argc, char** argv, const QList<int>& ADefault) {
  QList<int> sizes;
  for (int i = 1; i < argc; ++i) sizes << QByteArray(argv[i]).toInt();
  return sizes.isEmpty() ? ADefault : sizes;
}
