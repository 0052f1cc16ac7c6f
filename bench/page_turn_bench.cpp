// A page turn in the main window while the album's picture list is making
// its thumbnails, beside the same turn with no list open.
//
// The catalogue (BenchCatalogue.h, 10,000 pictures unless given) has its
// first album of 1,000 pictures whose files are camera-sized photographs
// (3000 x 2000, ImageMagick), and an album of two pages of 30 pictures of
// 1024 x 768, which the turns go between: each turn saves the page shown
// and reads the other one (rows, files decoded at the size shown, controls
// laid out, painted).
// - alone: turns with no list open;
// - beside a list: the album list opened on a thumbnail cache that never
//   held its pictures (a new cache file each run), and the same turns made
//   while it fills.
// Goal: the median turn beside a list at most 1.5 x the median turn alone;
// the worst turn of each is shown beside its median. Exits 1 when the goal
// is missed.
//
//   build/bench/page_turn_bench [pictures]
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QThreadPool>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "BenchReport.h"
#include "dm/DataMod.h"
#include "lib/app/AppServices.h"
#include "lib/lan/QivLan.h"
#include "lib/picture/ThumbnailFill.h"
#include "lib/picture/ThumbnailPool.h"
#include "lib/picture/Thumbnails.h"
#include "support/BenchCatalogue.h"
#include "support/TestEnv.h"
#include "wnd/Main.h"
#include "wnd/pictures/ImageList.h"

namespace {
constexpr int kPagePictures = 30, kRuns = 3, kTurnsPerRun = 8, kCameraPhotos = 8;
constexpr double kGoal = 1.5;
struct TBench {
  TTestEnv Env;
  std::unique_ptr<TDM> Dm;
  std::unique_ptr<TfMain> Main;
  int Album = 0, Pages[2] = {0, 0};
  int Turn = 0;

  void Open() {
    Dm = std::make_unique<TDM>();
    Main = std::make_unique<TfMain>();
    Main->resize(1280, 1000);
    Main->show();
    QApplication::processEvents();
  }
  void Close() {
    Main.reset();
    Dm.reset();
  }

  // The two pages of 30 pictures, in an album of their own.
  void AddPages() {
    const QStringList photos = BenchPhotos(kPagePictures, QSize(1024, 768));
    QStringList files;
    for (int i = 0; i < kPagePictures; ++i) {
      const QString name = QStringLiteral("turn%1.jpg").arg(i, 2, 10, QLatin1Char('0'));
      QFile::remove(GetImageFilePath(name));
      QFile::copy(photos[i], GetImageFilePath(name));
      files << name;
    }
    TDM& dm = *Dm;
    dm.ibAlbum.Append();
    dm.ibAlbumNAME->SetAsString("Turns");
    dm.ibAlbumREADONLY->SetAsString("F");
    dm.ibAlbum.Post();
    Album = dm.ibAlbumALBUM_KEY->AsInteger();
    for (int& page : Pages) {
      dm.ibPage.Append();
      dm.ibPageNAME->SetAsString("Page");
      dm.ibPageORDER->SetAsInteger(dm.ibPage.RecordCount() + 1);
      dm.ibPage.Post();
      page = dm.ibPagePAGE_KEY->AsInteger();
      for (int i = 0; i < kPagePictures; ++i) {
        dm.ibPicture.Append();
        dm.ibPicturePICTPATH->SetAsString(files[i]);
        dm.ibPictureLEFT->SetAsInteger(10 + (i % 6) * 160);
        dm.ibPictureTOP->SetAsInteger(60 + (i / 6) * 130);
        dm.ibPictureWIDTH->SetAsInteger(156);
        dm.ibPictureHEIGHT->SetAsInteger(123);
        dm.ibPictureDESCRIPTION->SetAsString(QStringLiteral("Picture %1").arg(i));
        dm.ibPictureFRAME->SetAsString(QString());
        dm.ibPictureSHOWDATE->SetAsString("F");
        dm.ibPicture.Post();
      }
    }
    dm.Commit();
  }

  // One turn to the other page, as the page buttons make it; its time.
  double TurnPage() {
    QElapsedTimer clock;
    clock.start();
    Main->SaveCanvas();
    const int page = Pages[Turn++ % 2];
    if (!Dm->ibAlbum.Locate("ALBUM_KEY", Album) || !Dm->ibPage.Locate("PAGE_KEY", page)) {
      std::printf("page %d not found\n", page);
      std::exit(2);
    }
    Main->LoadCanvas();
    QApplication::processEvents();
    const double t = BenchMs(clock);
    if (Main->ImgList.size() != kPagePictures) {
      std::printf("the page shows %d pictures instead of %d\n", int(Main->ImgList.size()), kPagePictures);
      std::exit(2);
    }
    return t;
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int catalogue = argc > 1 ? QByteArray(argv[1]).toInt() : 10000;
  TBench b;
  SetUpBenchFolder(b.Env, catalogue, kCameraPhotos, QSize(3000, 2000));
  gQivLang.ImpDictFromFile(SourcePath("/assets/pictavo.dic"));
  b.Open();
  b.AddPages();

  std::printf("%d processors, %d thumbnail threads\n", QThread::idealThreadCount(), ThumbnailPool().MaxThreads());
  std::printf("page turns between two pages of %d pictures of 1024 x 768 on a catalogue of %d pictures\n",
              kPagePictures, catalogue);
  // The first turns read the catalogue's pages and the files into the
  // system's caches; each side then makes the same turns.
  for (int i = 0; i < 4; ++i) b.TurnPage();
  TBenchRuns alone, beside;
  for (int run = 0; run < kRuns; ++run)
    for (int i = 0; i < kTurnsPerRun; ++i) alone.Add(b.TurnPage());

  int made = 0;
  for (int run = 0; run < kRuns; ++run) {
    // A cache that never held the album's pictures.
    b.Close();
    QFile::remove(gThumbDataPath);
    b.Open();
    auto list = std::make_unique<TfAlbumImageList>(b.Main.get());
    list->SetAlbumKey(1);
    list->SetIgnoreSecurity(true);
    list->show();
    list->activateWindow();
    // Once its tiles are in place and its thumbnails are being made.
    while (list->Building() || list->BtnList().size() < BENCH_BIG_ALBUM_PICTURES ||
           TThumbnailFill::Counts().UnderWay == 0)
      QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    const qint64 done = TThumbnailFill::Counts().Done;
    for (int i = 0; i < kTurnsPerRun; ++i) {
      beside.Add(b.TurnPage());
      // The list's own turns of the event loop between two page turns.
      QElapsedTimer pause;
      pause.start();
      while (pause.elapsed() < 20) QApplication::processEvents();
      if (!list->Filling()) {
        std::printf("the list was filled before the turns ended: use a larger album\n");
        return 2;
      }
    }
    made += int(TThumbnailFill::Counts().Done - done);
    list->close();
    list.reset();
  }

  TBenchReport report;
  report.Runs(QStringLiteral("turn alone"), alone, "ms");
  report.Runs(QStringLiteral("turn beside a filling list"), beside, "ms",
              QStringLiteral("%1 thumbnails made meanwhile").arg(made));
  report.Ratio(QStringLiteral("beside / alone, medians"), beside.Median(), alone.Median(), kGoal,
               QString::asprintf("worst to worst %.2f x", beside.Worst() / alone.Worst()));
  b.Close();
  return report.Finish();
}
