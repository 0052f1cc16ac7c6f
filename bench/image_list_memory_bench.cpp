// The memory the program keeps once the album's picture list is closed:
// the list of the first album (1,000 camera photographs, every other one of
// 4000 x 3000 and of 6000 x 4000, BenchCatalogue.h; a catalogue of 10,000
// pictures unless given) opened, filled and closed 20 times in the main
// window, as a user opens it again and again; the first opening makes the
// thumbnails (cold), the others read them from the cache. After each
// closing the bench reads the program's resident memory, as the system
// counts it for the user (the free memory the allocator keeps counts in
// it: the bench gives none back itself), and, for the record, the memory
// the program's objects hold and the resident part of the allocator's main
// heap (the rest of a growth lies in the worker threads' heaps, the
// database engine's own memory, the libraries, the stacks).
// Goals: the resident memory flat from the second closing on (at most 2 MB
// above it at any later closing), and the window answering meanwhile: its
// longest wait from a closing until the memory has gone back at most 50 ms,
// each turn of its loop taking memory as any event does. Exits 1 when a
// goal is missed.
//
//   build/bench/image_list_memory_bench [pictures]
//
// With PV_BENCH_MEMORY_DUMPS naming a folder, the bench also leaves there,
// after each closing N, closing-N.smaps (the process's mappings with their
// resident sizes) and closing-N.heaps (the allocator's own account of each
// of its heaps): what a growth is made of.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <memory>

#include <malloc.h>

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

// The resident part of the allocator's main heap (the program's break
// area, where the window's thread allocates), in kB.
long HeapResidentKb() {
  QFile f(QStringLiteral("/proc/self/smaps"));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  bool inHeap = false;
  for (const QByteArray& line : f.readAll().split('\n')) {
    // A mapping's first line starts with its address range.
    const int dash = line.indexOf('-');
    if (dash > 0 && dash < line.indexOf(' ')) {
      inHeap = line.endsWith("[heap]");
      continue;
    }
    if (inHeap && line.startsWith("Rss:")) return line.mid(4).trimmed().split(' ').first().toLong();
  }
  return -1;
}

// Leaves the mappings and the allocator's heaps after closing ACycle in
// ADir (see the header).
void DumpMemory(const QString& ADir, int ACycle) {
  const QString base = ADir + QStringLiteral("/closing-%1").arg(ACycle);
  QFile in(QStringLiteral("/proc/self/smaps")), out(base + QStringLiteral(".smaps"));
  if (in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly | QIODevice::Truncate)) out.write(in.readAll());
  if (FILE* f = std::fopen(QFile::encodeName(base + QStringLiteral(".heaps")).constData(), "w")) {
    malloc_info(0, f);
    std::fclose(f);
  }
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
  const QString dumps = qEnvironmentVariable("PV_BENCH_MEMORY_DUMPS");
  if (!dumps.isEmpty()) QDir().mkpath(dumps);
  QList<long> rss, used, heap;
  TBenchRuns waits;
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
    // Meanwhile the window goes on answering: each turn of its loop takes
    // memory as any event does, so a wait for the allocator while the free
    // memory goes back counts.
    TBenchLoopProbe probe;
    probe.OnTurn = [](double) { QByteArray event(512, 'x'); };
    probe.Start();
    Settle(100);
    waits.Add(probe.Stop());
    rss << BenchResidentKb();
    used << BenchHeapInUseKb();
    heap << HeapResidentKb();
    if (!dumps.isEmpty()) DumpMemory(dumps, cycle + 1);
  }
  TBenchReport report;
  report.Note(QStringLiteral("before the first opening"),
              QString::asprintf("resident %8ld kB, in use %8ld kB", startRss, startUsed));
  report.Note(QStringLiteral("with the list open (most)"),
              QString::asprintf("resident %8ld kB, in use %8ld kB", openRss, openUsed));
  for (int cycle = 1; cycle <= kCycles; ++cycle)
    report.Note(QStringLiteral("after closing %1").arg(cycle),
                QString::asprintf("resident %8ld kB (%+6ld from the 2nd), in use %8ld kB, window's wait %6.1f ms",
                                  rss[cycle - 1], rss[cycle - 1] - rss[1], used[cycle - 1], waits.Values[size_t(cycle - 1)]));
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
  report.Note(QStringLiteral("resident, growth from the 2nd closing to the last"),
              QString::asprintf("%+ld kB in the allocator's main heap, %+ld kB elsewhere (for the record)",
                                heap.last() - heap[1], (rss.last() - rss[1]) - (heap.last() - heap[1])));
  report.Note(QStringLiteral("resident after the 1st closing (cold)"), QString::asprintf("%8ld kB", rss[0]));
  report.Runs(QStringLiteral("resident, growth from the 2nd closing on"), growth, "kB",
              QString::asprintf("%+ld kB at the 20th", rss.last() - rss[1]));
  report.AtMost(QStringLiteral("resident, growth from the 2nd closing on (worst)"), growth.Worst(), double(kGoalKb),
                "kB");
  report.Runs(QStringLiteral("the window's longest wait after a closing, the memory going back"), waits, "ms", 50.0,
              50.0);
  main.reset();
  dm.reset();
  return report.Finish();
}
