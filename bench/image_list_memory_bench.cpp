// The memory the program keeps once the album's picture list is closed:
// the list of the first album (1,000 pictures of 1024 x 768, BenchCatalogue.h;
// a catalogue of 10,000 pictures unless given) opened, filled and closed 20
// times in the main window, as a user opens it again and again; the first
// opening makes the thumbnails (cold), the others read them from the cache.
// The resident memory is read after each closing.
// Goal: flat from the second closing on (at most 2 MB above it at the 20th).
// Exits 1 when the goal is missed.
//
//   build/bench/image_list_memory_bench [pictures]
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>
#include <memory>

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

// Run from a build folder outside the checkout, the source tree is the one
// the build folder was configured from.
void FindSourceTree() {
  if (!qEnvironmentVariableIsEmpty("PV_SOURCE_DIR")) return;
  QFile cache(QCoreApplication::applicationDirPath() + QStringLiteral("/../CMakeCache.txt"));
  if (!cache.open(QIODevice::ReadOnly)) return;
  for (const QByteArray& line : cache.readAll().split('\n'))
    if (line.startsWith("CMAKE_HOME_DIRECTORY:INTERNAL=")) qputenv("PV_SOURCE_DIR", line.mid(line.indexOf('=') + 1));
}

// Resident memory of the process in kB.
long ResidentKb() {
  QFile f("/proc/self/status");
  if (!f.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLong();
  return -1;
}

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
  FindSourceTree();
  const int catalogue = argc > 1 ? QByteArray(argv[1]).toInt() : 10000;
  TTestEnv env;
  env.writeMachineKey("ENGLISH");
  InstallBenchCatalogue(env, catalogue);
  LinkBenchAlbumFiles(kPhotos, QSize(1024, 768));
  auto dm = std::make_unique<TDM>();
  gQivLang.ImpDictFromFile(SourcePath("/assets/pictavo.dic"));
  QFile::remove(gThumbDataPath);
  auto main = std::make_unique<TfMain>();
  main->resize(1024, 740);
  main->show();
  Settle(200);

  std::printf("the album list of %d pictures opened, filled and closed %d times (catalogue of %d pictures)\n",
              BENCH_BIG_ALBUM_PICTURES, kCycles, catalogue);
  const long start = ResidentKb();
  QList<long> closed;
  long open = 0;
  for (int cycle = 0; cycle < kCycles; ++cycle) {
    auto list = std::make_unique<TfAlbumImageList>(main.get());
    list->SetAlbumKey(1);
    list->SetIgnoreSecurity(true);
    list->show();
    list->activateWindow();
    while (list->BtnList().isEmpty() || list->Building() || list->Filling())
      QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    open = std::max(open, ResidentKb());
    list->close();
    list.reset();
    Settle(100);
    closed << ResidentKb();
  }
  std::printf("  resident before the first opening   %8ld kB\n", start);
  std::printf("  resident with the list open (most)  %8ld kB\n", open);
  for (int cycle : {1, 2, 5, 10, 15, 20})
    std::printf("  resident after closing %2d           %8ld kB\n", cycle, closed[cycle - 1]);
  long worst = 0;
  for (int cycle = 2; cycle <= kCycles; ++cycle) worst = std::max(worst, closed[cycle - 1] - closed[1]);
  std::printf("  growth from the 2nd closing on      %+8ld kB   worst %+ld kB   (goal <= %ld kB)\n",
              closed.last() - closed[1], worst, kGoalKb);
  const bool ok = worst <= kGoalKb;
  std::printf("  %s\n", ok ? "goal met" : "GOAL MISSED");
  main.reset();
  dm.reset();
  return ok ? 0 : 1;
}
