// The memory the program keeps once the album's picture list is closed:
// the list of the first album (1,000 camera photographs, every other one of
// 4000 x 3000 and of 6000 x 4000, BenchCatalogue.h; a catalogue of 10,000
// pictures unless given) opened, filled and closed 20 times in the main
// window, as a user opens it again and again; the first opening makes the
// thumbnails (cold), the others read them from the cache. After each
// closing the bench reads the program's resident memory, as the system
// counts it for the user (the free memory the allocator keeps counts in
// it: the bench gives none back itself), and, for the record, the memory
// the program's objects hold.
// Goal: the resident memory flat from the second closing on (at most 2 MB
// above it at any later closing). Exits 1 when the goal is missed.
//
//   build/bench/image_list_memory_bench [pictures]
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "BenchReport.h"
#include "dm/DataMod.h"
#include "lib/app/AppServices.h"
#include "lib/lan/QivLan.h"
#include "support/BenchCatalogue.h"
#include "support/TestEnv.h"
#include "wnd/Main.h"
#include "wnd/pictures/ImageList.h"

namespace {
constexpr int kCycles = 20, kCameraPhotos = 8;
constexpr long kGoalKb = 2048;

// Runs the event loop for AMs and until what the closing left for later is
// done: the memory goes back on a thread of its own, a moment after.
void Settle(int AMs) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < AMs || TfImageList::GivingBackMemory())
    QApplication::processEvents(QEventLoop::AllEvents, 10);
}
}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int catalogue = argc > 1 ? QByteArray(argv[1]).toInt() : 10000;
  TTestEnv env;
  env.writeMachineKey("ENGLISH");
  InstallBenchCatalogue(env, catalogue);
  LinkBenchAlbumFiles(BenchCameraPhotos(kCameraPhotos));
  auto dm = std::make_unique<TDM>();
  gQivLang.ImpDictFromFile(SourcePath("/assets/pictavo.dic"));
  QFile::remove(gThumbDataPath);
  auto main = std::make_unique<TfMain>();
  main->resize(1024, 740);
  main->show();
  Settle(200);

  std::printf("the album list of %d pictures opened, filled and closed %d times (catalogue of %d pictures)\n",
              BENCH_BIG_ALBUM_PICTURES, kCycles, catalogue);
  const long startRss = BenchResidentKb(), startUsed = BenchHeapInUseKb();
  QList<long> rss, used;
  long openRss = 0, openUsed = 0;
  for (int cycle = 0; cycle < kCycles; ++cycle) {
    auto list = std::make_unique<TfAlbumImageList>(main.get());
    list->SetAlbumKey(1);
    list->SetIgnoreSecurity(true);
    list->show();
    list->activateWindow();
    while (list->BtnList().isEmpty() || list->Building() || list->Filling())
      QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    openRss = std::max(openRss, BenchResidentKb());
    openUsed = std::max(openUsed, BenchHeapInUseKb());
    list->close();
    list.reset();
    Settle(100);
    rss << BenchResidentKb();
    used << BenchHeapInUseKb();
  }
  TBenchReport report;
  report.Note(QStringLiteral("before the first opening"),
              QString::asprintf("resident %8ld kB, in use %8ld kB", startRss, startUsed));
  report.Note(QStringLiteral("with the list open (most)"),
              QString::asprintf("resident %8ld kB, in use %8ld kB", openRss, openUsed));
  for (int cycle = 1; cycle <= kCycles; ++cycle)
    report.Note(QStringLiteral("after closing %1").arg(cycle),
                QString::asprintf("resident %8ld kB (%+6ld from the 2nd), in use %8ld kB", rss[cycle - 1],
                                  rss[cycle - 1] - rss[1], used[cycle - 1]));
  // The closings from the 2nd on, each above the 2nd.
  TBenchRuns growth;
  long worstUsed = 0;
  for (int cycle = 2; cycle <= kCycles; ++cycle) {
    growth.Add(double(rss[cycle - 1] - rss[1]));
    worstUsed = std::max(worstUsed, used[cycle - 1] - used[1]);
  }
  report.Note(QStringLiteral("in use, growth from the 2nd closing on"),
              QString::asprintf("worst %+ld kB, %+ld kB at the 20th (for the record)", worstUsed,
                                used.last() - used[1]));
  report.Note(QStringLiteral("resident after the 1st closing (cold)"), QString::asprintf("%8ld kB", rss[0]));
  report.Runs(QStringLiteral("resident, growth from the 2nd closing on"), growth, "kB",
              QString::asprintf("%+ld kB at the 20th", rss.last() - rss[1]));
  report.AtMost(QStringLiteral("resident, growth from the 2nd closing on (worst)"), growth.Worst(), double(kGoalKb),
                "kB");
  main.reset();
  dm.reset();
  return report.Finish();
}
