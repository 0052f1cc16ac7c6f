// A page of 30 camera photographs (4000 x 3000, ImageMagick plasma scenes
// with grain: ten photographs under thirty file names) turned to in the
// main window by PageDown and PageUp pressed as the keyboard does, with the machine quiet and with every core held busy by a
// spinning process of its own.
// - longest wait: the longest the window's event loop did not answer from
//   the turn until the last picture is shown (a precise 2 ms timer notes
//   every gap). Goal: at most 50 ms, in every run.
// - page complete: from the turn until every picture is shown, beside its
//   floor: djpeg decoding the same 30 files at the scale shown, one whole
//   process a file, on every core, under the same load. No goal: the ratio
//   is printed for the record.
//
//   build/bench/page_load_bench [runs]
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QTimer>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "BenchReport.h"
#include "cpn/MovingImage.h"
#include "dm/DataMod.h"
#include "lib/app/AppServices.h"
#include "lib/lan/QivLan.h"
#include "lib/picture/PageReadPool.h"
#include "support/BenchCatalogue.h"
#include "support/TestCatalogue.h"
#include "support/TestEnv.h"
#include "wnd/Main.h"

namespace {
constexpr int kPictures = 30, kPhotos = 10, kShownW = 156, kShownH = 123;
constexpr double kGoalWaitMs = 50;

struct TBench {
  TTestEnv Env;
  std::unique_ptr<TDM> Dm;
  std::unique_ptr<TfMain> Main;
  int Pages[2] = {0, 0};
  QStringList Files;

  void Open() {
    Dm = std::make_unique<TDM>();
    Main = std::make_unique<TfMain>();
    Main->resize(1280, 1000);
    Main->show();
    QApplication::processEvents();
  }

  void AddPages() {
    const QStringList photos = BenchPhotos(kPhotos, QSize(4000, 3000));
    QDir().mkpath(GetImagesFolder());
    QStringList names;
    for (int i = 0; i < kPictures; ++i) {
      const QString name = QStringLiteral("load%1.jpg").arg(i, 2, 10, QLatin1Char('0'));
      QFile::remove(GetImageFilePath(name));
      QFile::copy(photos[i % photos.size()], GetImageFilePath(name));
      names << name;
      Files << GetImageFilePath(name);
    }
    TDM& dm = *Dm;
    dm.ibAlbum.Append();
    dm.ibAlbumNAME->SetAsString("Loads");
    dm.ibAlbumREADONLY->SetAsString("F");
    dm.ibAlbum.Post();
    for (int& page : Pages) {
      dm.ibPage.Append();
      dm.ibPageNAME->SetAsString("Page");
      dm.ibPageORDER->SetAsInteger(dm.ibPage.RecordCount() + 1);
      dm.ibPage.Post();
      page = dm.ibPagePAGE_KEY->AsInteger();
      for (int i = 0; i < kPictures; ++i) {
        dm.ibPicture.Append();
        dm.ibPicturePICTPATH->SetAsString(names[i]);
        dm.ibPictureLEFT->SetAsInteger(10 + (i % 6) * 160);
        dm.ibPictureTOP->SetAsInteger(60 + (i / 6) * 130);
        dm.ibPictureWIDTH->SetAsInteger(kShownW);
        dm.ibPictureHEIGHT->SetAsInteger(kShownH);
        dm.ibPictureDESCRIPTION->SetAsString(QStringLiteral("Picture %1").arg(i));
        dm.ibPictureSHOWDATE->SetAsString("F");
        dm.ibPicture.Post();
      }
    }
    dm.Commit();
  }

  // The first page shown, its pictures in, before the turns.
  void ShowFirstPage() {
    Dm->ibPage.Locate("PAGE_KEY", Pages[0]);
    Main->LoadCanvas();
    while (Main->PicturesArriving()) QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }

  // One turn to the other page as the user makes it, PageDown or PageUp
  // pressed and released; the longest wait of the loop and the time until
  // the page is complete.
  void Load(double& ALongestWait, double& AComplete) {
    const bool forward = Dm->ibPagePAGE_KEY->AsInteger() == Pages[0];
    const int target = Pages[forward ? 1 : 0];
    TBenchLoopProbe probe;
    QElapsedTimer clock;
    probe.Start();
    clock.start();
    BenchPressKey(Main.get(), forward ? Qt::Key_PageDown : Qt::Key_PageUp);
    while (Dm->ibPagePAGE_KEY->AsInteger() != target || Main->PicturesArriving()) {
      QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
      if (clock.elapsed() > 60000) {
        std::printf("the key did not turn the page within a minute\n");
        std::exit(2);
      }
    }
    AComplete = BenchMs(clock);
    ALongestWait = probe.Stop();
    int shown = 0;
    for (TMovingImage* c : Main->ImgList)
      if (!c->Glyph().isNull()) ++shown;
    if (shown != kPictures) {
      std::printf("the page shows %d pictures instead of %d\n", shown, kPictures);
      std::exit(2);
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int runs = argc > 1 ? std::max(3, QByteArray(argv[1]).toInt()) : 7;
  TBench b;
  b.Env.writeMachineKey(QStringLiteral("ENGLISH"));
  MakeTestCatalogue(b.Env);
  gQivLang.ImpDictFromFile(SourcePath("/assets/pictavo.dic"));
  b.Open();
  b.AddPages();
  b.ShowFirstPage();

  const int scale = BenchDjpegScale(4000, 3000, kShownW, kShownH);
  std::printf("%d processors, %d page read threads, load average %.1f at the start\n", QThread::idealThreadCount(),
              PageReadPool().MaxThreads(), BenchLoadAverage());
  std::printf("a page of %d pictures of 4000 x 3000 shown at %d x %d (djpeg at %d/8)\n", kPictures, kShownW, kShownH,
              scale);
  TBenchReport report;
  for (const bool busy : {false, true}) {
    std::unique_ptr<TBusyCores> cores;
    if (busy) cores = std::make_unique<TBusyCores>();
    const QString what = busy ? QStringLiteral("all cores busy") : QStringLiteral("quiet");
    TBenchRuns waits, complete;
    double wait = 0, done = 0;
    for (int i = 0; i < runs; ++i) {
      b.Load(wait, done);
      waits.Add(wait);
      complete.Add(done);
    }
    TBenchRuns floor;
    for (int i = 0; i < 3; ++i) floor.Add(BenchDjpegFloorMs(b.Files, scale));
    std::printf("%s (%s, load average %.1f)\n", qPrintable(what),
                busy ? qPrintable(QStringLiteral("%1 spinning processes").arg(cores->Count())) : "no load of ours",
                BenchLoadAverage());
    report.Runs(what + ": longest wait of the window", waits, "ms", kGoalWaitMs, kGoalWaitMs);
    const QString floorText =
        floor.Median() > 0 ? QString::asprintf("djpeg floor median %.1f ms, worst %.1f", floor.Median(), floor.Worst())
                           : QStringLiteral("djpeg missing");
    report.Runs(what + ": page complete", complete, "ms", floorText);
    if (floor.Median() > 0)
      report.Note(what + ": page complete / floor",
                  QString::asprintf("%.2f x (medians)", complete.Median() / floor.Median()));
  }
  b.Main.reset();
  b.Dm.reset();
  return report.Finish();
}
