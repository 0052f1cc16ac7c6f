// Opening a page of 30 pictures of 1024 x 768 pixels (ImageMagick
// photographs as the program stores them) in the main window, on a
// catalogue of 1,000,000 pictures (BenchCatalogue.h; another size as the
// first argument): rows read, files decoded, frames drawn, controls laid
// out; the first page with nothing in the system's cache, then again warm
// (median and worst). The floor: libjpeg alone (not the program's decoder)
// decoding the same 30 files at the size the page shows them on every core.
// Then turning between two such pages to see whether memory grows. Goals:
// the page at most 1.5 times the floor, cold and warm; memory flat once the
// first turns are done. Exits 1 when a goal is missed.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "BenchReport.h"
#include "dm/DataMod.h"
#include "lib/app/AppServices.h"
#include "lib/jpeg/JpegCodec.h"
#include "lib/lan/QivLan.h"
#include "support/BenchCatalogue.h"
#include "support/TestEnv.h"
#include "wnd/Main.h"

namespace {
constexpr int kPictures = 30, kRuns = 5, kTurns = 40;
// The page within 1.5 times its floor; memory flat: what 40 more turns add
// stays within what the allocator keeps for reuse.
constexpr double kRatio = 1.5, kFlatMb = 2;
}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  TTestEnv env;
  env.writeMachineKey("ENGLISH");
  const int catalogue = argc > 1 ? QByteArray(argv[1]).toInt() : 1000000;
  InstallBenchCatalogue(env, catalogue);
  auto dm = std::make_unique<TDM>();
  gQivLang.ImpDictFromFile(SourcePath("/assets/pictavo.dic"));
  QDir().mkpath(GetImagesFolder());

  QStringList files;
  const QStringList photos = BenchPhotos(kPictures, QSize(1024, 768));
  for (int i = 0; i < kPictures; ++i) {
    const QString name = QStringLiteral("photo%1.jpg").arg(i, 2, 10, QLatin1Char('0'));
    QFile::copy(photos[i], GetImageFilePath(name));
    files << name;
  }
  dm->ibAlbum.Append();
  dm->ibAlbumNAME->SetAsString("Bench");
  dm->ibAlbumREADONLY->SetAsString("F");
  dm->ibAlbum.Post();
  const int album = dm->ibAlbumALBUM_KEY->AsInteger();
  int pages[2];
  for (int& page : pages) {
    dm->ibPage.Append();
    dm->ibPageNAME->SetAsString("Page");
    dm->ibPageORDER->SetAsInteger(dm->ibPage.RecordCount() + 1);
    dm->ibPage.Post();
    page = dm->ibPagePAGE_KEY->AsInteger();
    for (int i = 0; i < kPictures; ++i) {
      dm->ibPicture.Append();
      dm->ibPicturePICTPATH->SetAsString(files[i]);
      dm->ibPictureLEFT->SetAsInteger(10 + (i % 6) * 160);
      dm->ibPictureTOP->SetAsInteger(60 + (i / 6) * 130);
      dm->ibPictureWIDTH->SetAsInteger(156);
      dm->ibPictureHEIGHT->SetAsInteger(123);
      dm->ibPictureDESCRIPTION->SetAsString(QStringLiteral("Picture %1").arg(i));
      dm->ibPictureFRAME->SetAsString(QString());
      dm->ibPictureSHOWDATE->SetAsString("F");
      dm->ibPicture.Post();
    }
  }
  dm->Commit();

  TBenchReport report;
  QStringList paths;
  for (const QString& f : files) paths << GetImageFilePath(f);
  // The floor: the same 30 files decoded by libjpeg alone at the size the
  // page shows them (156 x 123 out of 1024 x 768) on every core; for the
  // record, djpeg doing the same as whole processes.
  const int scale = BenchDjpegScale(1024, 768, 156, 123);
  TBenchRuns floor, serial;
  for (int run = 0; run < kRuns; ++run) {
    floor.Add(BenchDecodeFloorMs(paths, scale));
    serial.Add(BenchDjpegFloorMs(paths, scale));
  }
  if (floor.Best() < 0) {
    std::printf("the floor's decode failed\n");
    return 2;
  }

  auto w = std::make_unique<TfMain>();
  w->resize(1280, 1000);
  w->show();
  QApplication::processEvents();
  // The window opens on the catalogue's first album: the pages are found in
  // theirs.
  auto locate = [&](int page) {
    if (!dm->ibAlbum.Locate("ALBUM_KEY", album) || !dm->ibPage.Locate("PAGE_KEY", page)) {
      std::printf("page %d not found\n", page);
      std::exit(1);
    }
  };
  auto open = [&](int page) {
    w->SaveCanvas();
    locate(page);
    w->LoadCanvas();
    QApplication::processEvents();
  };
  // The first page of the day: the catalogue and the pictures' files out of
  // the system's cache, the database's own cache never used for these rows;
  // beside the floor with the files out of the cache too.
  for (const QString& f : paths) BenchEvictFile(f);
  const double coldFloor = BenchDecodeFloorMs(paths, scale);
  for (const QString& f : paths) BenchEvictFile(f);
  BenchEvictFile(gDatabasePath);
  QElapsedTimer clock;
  clock.start();
  locate(pages[0]);
  w->LoadCanvas();
  QApplication::processEvents();
  const double coldPage = BenchMs(clock);

  TBenchRuns page;
  for (int run = 0; run < kRuns; ++run) {
    open(pages[1]);
    clock.restart();
    locate(pages[0]);
    w->LoadCanvas();
    QApplication::processEvents();
    page.Add(BenchMs(clock));
  }
  const int controls = int(w->ImgList.size());

  for (int i = 0; i < 6; ++i) open(pages[i % 2]);
  const long before = BenchResidentKb();
  QElapsedTimer turns;
  turns.start();
  for (int i = 0; i < kTurns; ++i) open(pages[i % 2]);
  const double perTurn = BenchMs(turns) / kTurns;
  const long after = BenchResidentKb();

  std::printf("page of %d pictures of 1024 x 768 on a catalogue of %d pictures (%d runs)\n", controls, catalogue,
              kRuns);
  const QString floorText =
      QString::asprintf("floor: libjpeg at %d/8, the 30 files on %d cores, %.1f ms (worst %.1f)", scale,
                        QThread::idealThreadCount(), floor.Median(), floor.Worst());
  report.Note(QStringLiteral("djpeg the same, whole processes on every core"),
              QString::asprintf("%.1f ms (median, for the record)", serial.Median()));
  report.Runs(QStringLiteral("page opened (load, decode, frames, layout)"), page, "ms", kRatio * floor.Median(), -1,
              floorText);
  report.Ratio(QStringLiteral("  median page / median floor"), page.Median(), floor.Median(), kRatio, floorText);
  report.Ratio(QStringLiteral("first page, nothing cached / floor uncached"), coldPage, coldFloor, kRatio,
               QString::asprintf("%.1f ms against %.1f ms", coldPage, coldFloor));
  report.Note(QStringLiteral("one page turn (save + load)"), QString::asprintf("%.1f ms", perTurn));
  report.AtMost(QStringLiteral("memory growth over %1 more turns").arg(kTurns), double(after - before) / 1024,
                kFlatMb, "MB", QString::asprintf("%ld kB after 6 turns", before));
  w.reset();
  dm.reset();
  return report.Finish();
}
