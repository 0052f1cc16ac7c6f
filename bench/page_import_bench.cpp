// Pictures imported onto a page, as the add-pictures command does it, beside
// the bare decode of the same files on one core.
//
//   page_import_bench [COUNT]     COUNT pictures of 6000 x 4000 (default 50)
//
// The import of each file: the reduced decode, the reduction step, the JPEG
// written into the images folder, the EXIF/IPTC tags read into TAG rows, the
// PICTURE row saved with the page, then the thumbnail the catalogue keeps
// (THUMBNAIL row). The floor: djpeg decoding every pixel of the same files as
// whole processes, one after the other, as the import runs on one thread.
// Goal: at least 0.67 times the floor's rate; exits 1 when it is missed.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "BenchReport.h"
#include "cpn/MovingImage.h"
#include "dm/DataMod.h"
#include "lib/app/AppServices.h"
#include "lib/lan/QivLan.h"
#include "lib/picture/ImageUtils.h"
#include "support/TestCatalogue.h"
#include "support/TestEnv.h"
#include "support/TestPictures.h"
#include "wnd/Main.h"

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
  TTestEnv env;
  env.writeMachineKey("ENGLISH");
  MakeTestCatalogue(env);
  TDM dm;
  gQivLang.ImpDictFromFile(SourcePath("/assets/pictavo.dic"));
  QDir().mkpath(GetImagesFolder());
  env.ui.answer = [](QDialog*) { return int(mrOk); };

  // Five different photographs, each used count / 5 times (files of their own).
  std::printf("writing %d pictures of 6000 x 4000...\n", count);
  QStringList files;
  QByteArray photos[5];
  for (int i = 0; i < 5; ++i) photos[i] = EncodeJpegAs(MakePhotoLike(6000, 4000, unsigned(i + 1)), 92, 2, 1);
  QDir().mkpath(env.path("src"));
  for (int i = 0; i < count; ++i) {
    const QString f = env.path(QStringLiteral("src/p%1.jpg").arg(i, 3, 10, QLatin1Char('0')));
    QFile out(f);
    out.open(QIODevice::WriteOnly);
    out.write(photos[i % 5]);
    files << f;
  }
  // Warm the page cache for both runs alike.
  for (const QString& f : files) BenchDecodeFile(f);

  // The floor: djpeg decoding every file at full size, one whole process
  // after the other, as the import works on one core.
  const double floorMs = BenchDjpegFloorMs(files, 8, 1);
  if (floorMs < 0) {
    std::printf("djpeg is needed for the floor (libjpeg-turbo-progs)\n");
    return 2;
  }
  const double floorS = floorMs / 1000;
  QElapsedTimer clock;
  clock.start();
  for (const QString& f : files) BenchDecodeFile(f);
  const double ownS = clock.nsecsElapsed() / 1e9;

  // For the record: the reduced decode alone, and the tags alone.
  clock.restart();
  for (const QString& f : files) IU_JpegFileDecodeReduced(f, IU_DEFAULT_MAX_RESOLUTION);
  const double reducedS = clock.nsecsElapsed() / 1e9;

  dm.ibAlbum.Append();
  dm.ibAlbumNAME->SetAsString("Bench");
  dm.ibAlbumREADONLY->SetAsString("F");
  dm.ibAlbum.Post();
  dm.ibPage.Append();
  dm.ibPageNAME->SetAsString("P");
  dm.ibPageORDER->SetAsInteger(1);
  dm.ibPage.Post();
  dm.Commit();
  TfMain w;
  w.resize(1024, 740);
  w.SetPageAreas();
  w.LoadCanvas();

  clock.restart();
  QStringList list = files;
  // As the add-pictures and add-folder commands do: thumbnails wait until
  // the pictures are placed.
  dm.LockThumbnail();
  w.IntegratesInCascade(list, nullptr);
  dm.UnlockThumbnail();
  for (TMovingImage* c : w.ImgList) dm.SetThumbnail(c->PictureID(), QStringLiteral("P"), c->StoredFile(), 200, 200);
  dm.Commit();
  const double importS = clock.nsecsElapsed() / 1e9;
  const int placed = int(w.ImgList.size());

  TBenchReport report;
  report.Check(QStringLiteral("pictures placed"), QString::number(placed), QStringLiteral("goal %1").arg(count),
               placed == count);
  report.Note(QStringLiteral("libjpeg alone in this process"), QString::asprintf("%.2f s", ownS));
  report.Note(QStringLiteral("reduced decode alone"), QString::asprintf("%.2f s", reducedS));
  report.AtLeast(QStringLiteral("page import, pictures a second"), placed / importS, 0.67 * count / floorS, "/s",
                 QString::asprintf("floor: djpeg, whole processes one after the other, %.2f pictures/s; goal 0.67 x",
                                   count / floorS));
  return report.Finish();
}
