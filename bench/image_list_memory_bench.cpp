// The memory the program keeps once the album's picture list is closed:
// the list of the first album (1,000 pictures of 1024 x 768, BenchCatalogue.h;
// a catalogue of 10,000 pictures unless given) opened, filled and closed 20
// times in the main window, as a user opens it again and again; the first
// opening makes the thumbnails (cold), the others read them from the cache.
// After each closing the bench reads the memory the program's objects hold
// (the allocator's blocks in use, every arena) and the resident size. The
// resident size also counts the free memory the allocator keeps for later,
// which it gives back to the system only when asked (shown at the end, once
// the cycles are over, as the resident size after malloc_trim).
// Goal: the memory in use flat from the second closing on (at most 2 MB
// above it at any later closing). Exits 1 when the goal is missed.
//
//   build/bench/image_list_memory_bench [pictures]
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>

#include <malloc.h>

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
constexpr int kCycles = 20, kPhotos = 20;
constexpr long kGoalKb = 2048;

// Runs the event loop for AMs: what the closing left for later is done.
void Settle(int AMs) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < AMs) QApplication::processEvents(QEventLoop::AllEvents, 10);
}
}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int catalogue = argc > 1 ? QByteArray(argv[1]).toInt() : 10000;
  TTestEnv env;
  SetUpBenchFolder(env, catalogue, kPhotos, QSize(1024, 768));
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
              QString::asprintf("in use %8ld kB, resident %8ld kB", startUsed, startRss));
  report.Note(QStringLiteral("with the list open (most)"),
              QString::asprintf("in use %8ld kB, resident %8ld kB", openUsed, openRss));
  for (int cycle : {1, 2, 5, 10, 15, 20})
    report.Note(QStringLiteral("after closing %1").arg(cycle),
                QString::asprintf("in use %8ld kB, resident %8ld kB", used[cycle - 1], rss[cycle - 1]));
  long worstUsed = 0, worstRss = 0;
  for (int cycle = 2; cycle <= kCycles; ++cycle) {
    worstUsed = std::max(worstUsed, used[cycle - 1] - used[1]);
    worstRss = std::max(worstRss, rss[cycle - 1] - rss[1]);
  }
  report.Note(QStringLiteral("resident, growth from the 2nd closing on"),
              QString::asprintf("%+ld kB at the 20th, worst %+ld kB", rss.last() - rss[1], worstRss));
  // What the allocator kept free, given back: what is left is held.
  malloc_trim(0);
  report.Note(QStringLiteral("resident after the 20th, free memory given back"),
              QString::asprintf("%8ld kB (malloc_trim)", BenchResidentKb()));
  report.AtMost(QStringLiteral("in use, growth from the 2nd closing on (worst)"), double(worstUsed), double(kGoalKb),
                "kB", QString::asprintf("%+ld kB at the 20th", used.last() - used[1]));
  main.reset();
  dm.reset();
  return report.Finish();
}
