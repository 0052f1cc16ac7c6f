// Page turns as the user makes them: a PageDown or PageUp key pressed and
// released in the main window, timed from the key until the page is
// complete (every picture shown), with the longest wait of the window's
// event loop meanwhile.
//
// The catalogue (BenchCatalogue.h, 10,000 pictures unless given) has its
// first album of 1,000 pictures whose files are camera photographs (every
// other one of 4000 x 3000 and of 6000 x 4000); two pages of 30 pictures of
// the same photographs are added at its end, and the turns go between them.
// - alone: turns with nothing else under way;
// - after the album list: the album's picture list opened as the user opens
//   it (the window's command, modal) on a thumbnail cache that never held
//   its pictures, closed with Escape from inside while it fills, and the
//   key pressed right after;
// - thumbnail pool busy: turns while every thread of the thumbnail pool
//   makes thumbnails of the album's photographs for another window.
// Every figure with the machine quiet, then again with every core held busy
// by a spinning process of the bench's own.
// Goals, in each pass: the median turn of each side at most 1.5 x the
// median turn alone, and the window never deaf for more than 50 ms during
// any turn. Exits 1 when a goal is missed.
//
//   build/bench/page_turn_bench [pictures]
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QThread>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "BenchReport.h"
#include "cpn/MovingImage.h"
#include "dm/DataMod.h"
#include "lib/app/AppServices.h"
#include "lib/lan/QivLan.h"
#include "lib/picture/PageReadPool.h"
#include "lib/picture/ThumbnailFill.h"
#include "lib/picture/ThumbnailPool.h"
#include "lib/picture/Thumbnails.h"
#include "support/BenchCatalogue.h"
#include "support/TestEnv.h"
#include "wnd/Main.h"
#include "wnd/pictures/ImageList.h"

namespace {
constexpr int kPagePictures = 30, kRuns = 6, kCameraPhotos = 8;
constexpr double kGoalRatio = 1.5, kGoalWaitMs = 50;

struct TTurn {
  double Complete = 0, LongestWait = 0, LongestAsleep = 0;
};

// Whether this process still holds the engine's lock on AFile (the lock an
// engine instance takes on a database it has open, which another instance,
// even in the same process, is refused): /proc/locks lists it by inode.
bool HeldByThisProcess(const QString& AFile) {
  struct stat st;
  if (stat(QFile::encodeName(AFile).constData(), &st) != 0) return false;
  std::ifstream locks("/proc/locks");
  const std::string pid = std::to_string(getpid());
  const std::string inode = ":" + std::to_string(st.st_ino);
  for (std::string line; std::getline(locks, line);) {
    std::istringstream in(line);
    std::string id, type, mode, rw, owner, device;
    in >> id >> type >> mode >> rw >> owner >> device;
    if (type == "->") continue;  // a waiter, not a holder
    if (owner == pid && device.size() > inode.size() &&
        device.compare(device.size() - inode.size(), inode.size(), inode) == 0)
      return true;
  }
  return false;
}

struct TBench {
  TTestEnv Env;
  std::unique_ptr<TDM> Dm;
  std::unique_ptr<TfMain> Main;
  int Pages[2] = {0, 0};
  bool Forward = true;

  void Open() {
    Dm = std::make_unique<TDM>();
    Main = std::make_unique<TfMain>();
    Main->resize(1280, 1000);
    Main->show();
    QApplication::setActiveWindow(Main.get());
    QApplication::processEvents();
    GoToFirstPage();
  }
  void Close() {
    Main.reset();
    Dm.reset();
    // A file still locked once every connection has closed would refuse the
    // reopening: said plainly here rather than as a failed open.
    QElapsedTimer clock;
    clock.start();
    bool held = false;
    while (HeldByThisProcess(gDatabasePath) || HeldByThisProcess(gThumbDataPath)) {
      held = true;
      if (clock.elapsed() > 10000) {
        std::printf("the catalogue is still locked 10 s after it closed (a child process holding its file?)\n");
        std::exit(2);
      }
      QThread::msleep(5);
    }
    if (held) {
      std::printf("a file was still held after the catalogue closed: waited %.0f ms\n", BenchMs(clock));
      std::fflush(stdout);
    }
  }
  void GoToFirstPage() {
    Dm->ibAlbum.Locate("ALBUM_KEY", 1);
    Dm->ibPage.Locate("PAGE_KEY", Pages[0]);
    Main->LoadCanvas();
    Forward = true;
    while (Main->PicturesArriving()) QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }

  // The two pages of 30 pictures, last in the first album, each its own
  // file.
  void AddPages() {
    const QStringList photos = BenchCameraPhotos(kCameraPhotos);
    QStringList files;
    for (int i = 0; i < kPagePictures; ++i) {
      const QString name = QStringLiteral("turn%1.jpg").arg(i, 2, 10, QLatin1Char('0'));
      QFile::remove(GetImageFilePath(name));
      QFile::copy(photos[i % photos.size()], GetImageFilePath(name));
      files << name;
    }
    TDM& dm = *Dm;
    dm.ibAlbum.Locate("ALBUM_KEY", 1);
    for (int& page : Pages) {
      dm.ibPage.Append();
      dm.ibPageNAME->SetAsString("Page");
      dm.ibPageORDER->SetAsInteger(100000 + dm.ibPage.RecordCount());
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
        dm.ibPictureSHOWDATE->SetAsString("F");
        dm.ibPicture.Post();
      }
    }
    dm.Commit();
  }

  // Presses and releases the key that goes to the other page, as the
  // keyboard delivers it to the focused widget, and waits (turning the
  // event loop) until that page is complete.
  TTurn KeyTurn() {
    const int target = Pages[Forward ? 1 : 0];
    const Qt::Key key = Forward ? Qt::Key_PageDown : Qt::Key_PageUp;
    Forward = !Forward;
    TBenchLoopProbe probe;
    QElapsedTimer clock;
    clock.start();
    probe.Start();
    BenchPressKey(Main.get(), key);
    while (Dm->ibPagePAGE_KEY->AsInteger() != target || Main->PicturesArriving()) {
      QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
      if (clock.elapsed() > 60000) {
        std::printf("the key did not turn the page within a minute\n");
        std::exit(2);
      }
    }
    TTurn t;
    t.Complete = BenchMs(clock);
    t.LongestWait = probe.Stop();
    t.LongestAsleep = probe.LongestBlocked();
    int shown = 0;
    for (TMovingImage* c : Main->ImgList)
      if (!c->Glyph().isNull()) ++shown;
    if (shown != kPagePictures) {
      std::printf("the page shows %d pictures instead of %d\n", shown, kPagePictures);
      std::exit(2);
    }
    return t;
  }
};

// Another window's thumbnails: every thread of the thumbnail pool reads the
// album's photographs at thumbnail size until stopped.
class TBusyThumbnails {
 public:
  explicit TBusyThumbnails(const QStringList& AFiles) {
    const int n = ThumbnailPool().MaxThreads();
    for (int i = 0; i < n; ++i)
      ThumbnailPool().Start([this, AFiles, i] {
        for (int k = i; !FStop; ++k) {
          ReadPictureFile(AFiles[k % AFiles.size()], QSize(200, 200));
          ++FMade;
        }
      });
  }
  ~TBusyThumbnails() {
    FStop = true;
    ThumbnailPool().Pool().waitForDone();
  }
  int Made() const { return FMade; }

 private:
  std::atomic<bool> FStop{false};
  std::atomic<int> FMade{0};
};

// The figures of one pass.
struct TPass {
  TBenchRuns Alone, AloneWait, AfterList, AfterListWait, Busy, BusyWait, Asleep;
  int ClosedFilling = 0, Thumbnails = 0;
};

TPass RunPass(TBench& b) {
  TPass p;
  // The first turns read the pages and the files into the system's caches.
  for (int i = 0; i < 2; ++i) b.KeyTurn();
  for (int i = 0; i < kRuns; ++i) {
    const TTurn t = b.KeyTurn();
    p.Alone.Add(t.Complete);
    p.AloneWait.Add(t.LongestWait);
    p.Asleep.Add(t.LongestAsleep);
  }

  // The album list, opened by the window's command on a cache that never
  // held the album's pictures, closed with Escape while it fills.
  for (int run = 0; run < kRuns; ++run) {
    b.Close();
    QFile::remove(gThumbDataPath);
    b.Open();
    bool filling = false;
    b.Env.ui.answer = [&filling](QDialog* d) {
      auto* list = qobject_cast<TfAlbumImageList*>(d);
      if (!list) return int(mrOk);
      QTimer poll;
      poll.setInterval(5);
      QObject::connect(&poll, &QTimer::timeout, [&] {
        if (list->Building() || list->BtnList().size() < BENCH_BIG_ALBUM_PICTURES ||
            TThumbnailFill::Counts().UnderWay == 0)
          return;
        poll.stop();
        filling = list->Filling();
        QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : list;
        QCoreApplication::postEvent(focus, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
        QCoreApplication::postEvent(focus, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier));
      });
      poll.start();
      return d->exec();
    };
    b.Main->actAlbum_ImageList->trigger();
    b.Env.ui.answer = [](QDialog*) { return int(mrOk); };
    if (filling) ++p.ClosedFilling;
    const TTurn t = b.KeyTurn();
    p.AfterList.Add(t.Complete);
    p.AfterListWait.Add(t.LongestWait);
    p.Asleep.Add(t.LongestAsleep);
  }

  TBusyThumbnails other(BenchCameraPhotos(kCameraPhotos));
  for (int i = 0; i < kRuns; ++i) {
    const TTurn t = b.KeyTurn();
    p.Busy.Add(t.Complete);
    p.BusyWait.Add(t.LongestWait);
    p.Asleep.Add(t.LongestAsleep);
  }
  p.Thumbnails = other.Made();
  return p;
}

void Report(TBenchReport& AReport, const QString& APass, const TPass& P) {
  const auto name = [&](const char* AWhat) { return APass + QStringLiteral(": ") + QLatin1String(AWhat); };
  AReport.Runs(name("turn alone"), P.Alone, "ms");
  AReport.Runs(name("turn alone: longest wait"), P.AloneWait, "ms", kGoalWaitMs, kGoalWaitMs);
  AReport.Check(name("album list closed while filling"), QString::number(P.ClosedFilling),
                QStringLiteral("%1 of %1").arg(kRuns), P.ClosedFilling == kRuns);
  AReport.Runs(name("turn right after the album list"), P.AfterList, "ms");
  AReport.Runs(name("turn after the list: longest wait"), P.AfterListWait, "ms", kGoalWaitMs, kGoalWaitMs);
  AReport.Ratio(name("after the list / alone, medians"), P.AfterList.Median(), P.Alone.Median(), kGoalRatio,
                QString::asprintf("worst to worst %.2f x", P.AfterList.Worst() / P.Alone.Worst()));
  AReport.Runs(name("turn, thumbnail pool busy"), P.Busy, "ms",
               QStringLiteral("%1 thumbnails made meanwhile").arg(P.Thumbnails));
  AReport.Runs(name("turn, pool busy: longest wait"), P.BusyWait, "ms", kGoalWaitMs, kGoalWaitMs);
  AReport.Ratio(name("pool busy / alone, medians"), P.Busy.Median(), P.Alone.Median(), kGoalRatio,
                QString::asprintf("worst to worst %.2f x", P.Busy.Worst() / P.Alone.Worst()));
  AReport.Runs(name("of a wait, longest asleep (every turn)"), P.Asleep, "ms",
               QStringLiteral("the rest of a wait is on a processor or queued for one"));
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int catalogue = argc > 1 ? QByteArray(argv[1]).toInt() : 10000;
  TBench b;
  b.Env.writeMachineKey("ENGLISH");
  InstallBenchCatalogue(b.Env, catalogue);
  LinkBenchAlbumFiles(BenchCameraPhotos(kCameraPhotos));
  gQivLang.ImpDictFromFile(SourcePath("/assets/pictavo.dic"));
  b.Dm = std::make_unique<TDM>();
  b.AddPages();
  b.Dm.reset();
  b.Open();

  std::printf("%d processors, %d page read threads, %d thumbnail threads, load average %.1f\n",
              QThread::idealThreadCount(), PageReadPool().MaxThreads(), ThumbnailPool().MaxThreads(), BenchLoadAverage());
  std::printf("PageDown / PageUp between two pages of %d camera photographs on a catalogue of %d pictures\n",
              kPagePictures, catalogue);
  const TPass quiet = RunPass(b);
  std::printf("quiet (no load of ours, load average %.1f)\n", BenchLoadAverage());
  TPass busy;
  int spinning = 0;
  {
    TBusyCores cores;
    spinning = cores.Count();
    busy = RunPass(b);
    std::printf("all cores busy (%d spinning processes, load average %.1f)\n", spinning, BenchLoadAverage());
  }
  TBenchReport report;
  Report(report, QStringLiteral("quiet"), quiet);
  Report(report, QStringLiteral("busy"), busy);
  report.Note(QStringLiteral("busy / quiet, medians"),
              QString::asprintf("alone %.2f x, after the list %.2f x, pool busy %.2f x; longest waits %.1f / %.1f ms",
                                busy.Alone.Median() / quiet.Alone.Median(),
                                busy.AfterList.Median() / quiet.AfterList.Median(),
                                busy.Busy.Median() / quiet.Busy.Median(), busy.AloneWait.Worst(),
                                quiet.AloneWait.Worst()));
  b.Close();
  return report.Finish();
}
