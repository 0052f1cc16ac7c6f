// The memory the program keeps once the album's picture list is closed, and
// the window meanwhile, as a user opens the list again and again: the list
// of the first album (1,000 pictures, each its own camera photograph of
// 4000 x 3000 with its EXIF block, BenchDistinctCameraPhotos; a catalogue
// of 10,000 pictures unless given) opened by the main window's command and
// closed with Escape, every other time while its thumbnails are still
// coming and otherwise once they are all in; the first opening makes the
// thumbnails it gets to (cold), later ones read those from the cache and
// make the rest. After each closing the bench watches the window's event
// loop, asleep between its events as the program's is, for a few seconds
// and until the list's last widget is deleted, each turn taking memory as
// any event does, so that a wait for the allocator while the free memory
// goes back counts
// (and, of each wait, the part the window's thread spent asleep, neither on
// a processor nor queued for one: a lock held elsewhere, where a busy
// machine's share of the wait is not), lets the allocator's own thread give
// back the pages the closing freed (on a busy machine it waits for a
// processor too), and then reads the program's resident memory as the
// system counts it for the user (the bench gives none back itself),
// beside what the allocator has handed out and not had back (the heap in
// use: where a growth of the resident memory is the program's own).
// Three passes: the machine quiet; every core held busy by spinning
// processes in a session of their own (as a desktop's other programs run,
// each session its own scheduling group); and by spinning processes in the
// bench's own session.
// Of each wait, the part the window's thread spent queued for a processor
// is given too (another thread's turn), and, for the record, the time from
// the Escape press until the list was gone with the window's own work in it.
// Goals, in each pass: the resident memory flat from the pass's second
// closing on (at most 2 MB above it at any later closing), and the window's
// longest wait after a closing, and the longest it slept in one, at most
// 50 ms. Exits 1 when a goal is missed.
//
//   build/bench/image_list_memory_bench [--photos N] [--closings N] [--photo-cache DIR] [--load quiet|own|program]... [catalogue]
//
// --photos: how many distinct photographs the album's 1,000 files are (1,000
// unless given; fewer are used in turn). --closings: closings a pass (50).
// The photographs are made once, on several threads, and kept in
// --photo-cache ($TMPDIR/pictavo-bench/photos unless given) for later runs:
// 1,000 camera-sized files take a few minutes to make and some 3 GB.
// --load: only this pass (quiet, busy in a session of its own, busy in the
// bench's session); given again, those passes; all three unless given. The
// first pass of a run is the program's first list: its memory settles over
// its first few closings, so a growth figure is the one of a later pass.
//
// With PV_BENCH_MEMORY_DUMPS naming a folder, the bench also leaves there,
// after each closing N, closing-N.smaps (the process's mappings with their
// resident sizes): what a growth is made of.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QTimer>

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

#include "BenchReport.h"
#include "dm/DataMod.h"
#include "lib/app/AppServices.h"
#include "lib/lan/QivLan.h"
#include "lib/picture/ThumbnailFill.h"
#include "support/BenchCatalogue.h"
#include "support/TestEnv.h"
#include "wnd/Main.h"
#include "wnd/pictures/ImageList.h"

namespace {
constexpr int kWatchMs = 3000;
constexpr long kGoalKb = 2048;
constexpr double kGoalWaitMs = 50;

struct TClosing {
  bool WhileFilling = false;
  double LongestWait = 0, LongestBlocked = 0, LongestQueued = 0;
  // From the Escape press until the list was gone, and the window's thread's
  // work in that time.
  double CloseMs = 0, CloseWorkMs = 0;
  long ResidentKb = 0, HeapKb = -1;
};

using TMallctl = int (*)(const char*, void*, size_t*, void*, size_t);

// The allocator's control entry with its statistics brought up to date;
// null when the bench runs on another allocator (an instrumented build).
TMallctl FreshAllocatorStats() {
  static const auto mallctl = reinterpret_cast<TMallctl>(dlsym(RTLD_DEFAULT, "mallctl"));
  if (!mallctl) return nullptr;
  uint64_t epoch = 1;
  size_t size = sizeof epoch;
  mallctl("epoch", &epoch, &size, &epoch, size);
  return mallctl;
}

// The bytes the allocator has handed out and not had back, in kB; -1 when
// unknown.
long HeapInUseKb() {
  const TMallctl mallctl = FreshAllocatorStats();
  if (!mallctl) return -1;
  size_t allocated = 0;
  size_t size = sizeof allocated;
  if (mallctl("stats.allocated", &allocated, &size, nullptr, 0) != 0) return -1;
  return long(allocated / 1024);
}

// The free pages the allocator still holds, on their way back to the system
// (its own thread returns them a second after they were freed), in kB; -1
// when unknown.
long AllocatorDirtyKb() {
  const TMallctl mallctl = FreshAllocatorStats();
  if (!mallctl) return -1;
  size_t dirty = 0, page = 4096;
  size_t size = sizeof dirty;
  if (mallctl("stats.arenas.4096.pdirty", &dirty, &size, nullptr, 0) != 0) return -1;
  size = sizeof page;
  mallctl("arenas.page", &page, &size, nullptr, 0);
  return long(dirty * page / 1024);
}

// Turns the event loop until the allocator has given back what the closing
// freed (at most 10 s more: on a busy machine its thread waits for a
// processor too): the memory kept, not the memory still on its way back.
void LetFreedMemoryGo() {
  BenchTurnEventLoop(10000, [] {
    const long dirty = AllocatorDirtyKb();
    return dirty < 512;
  });
}

// Opens the album's list by the window's command and closes it with Escape
// once its tiles are all there and, with AWhileFilling, while thumbnails are
// still being made or read, otherwise once they are all in. Notes in
// AClosing whether it was closed while filling, and the closing's own time.
void OpenAndClose(TTestEnv& AEnv, TfMain& AMain, bool AWhileFilling, long& AOpenRss, TClosing& AClosing) {
  bool filling = false;
  QElapsedTimer escaped;
  TBenchSched escapedSched;
  AEnv.ui.answer = [&](QDialog* d) {
    auto* list = qobject_cast<TfAlbumImageList*>(d);
    if (!list) return int(mrOk);
    QTimer poll;
    poll.setTimerType(Qt::PreciseTimer);
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (list->Building() || list->BtnList().size() < BENCH_BIG_ALBUM_PICTURES) return;
      // Filling, its work not yet handed out: wait for it (a fill over
      // already is closed as it is, and counts as closed filled).
      if (list->Filling() && (!AWhileFilling || TThumbnailFill::Counts().UnderWay == 0)) return;
      poll.stop();
      filling = list->Filling();
      AOpenRss = std::max(AOpenRss, BenchResidentKb());
      QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : list;
      escaped.start();
      escapedSched = TBenchSched::Now();
      QCoreApplication::postEvent(focus, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
      QCoreApplication::postEvent(focus, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier));
    });
    poll.start();
    return d->exec();
  };
  AMain.actAlbum_ImageList->trigger();
  AClosing.WhileFilling = filling;
  AClosing.CloseMs = BenchMs(escaped);
  AClosing.CloseWorkMs = TBenchSched::Now().Running - escapedSched.Running;
  AEnv.ui.answer = [](QDialog*) { return int(mrOk); };
}

// The window's longest wait from now for kWatchMs, while the memory the
// closing freed goes back, into AClosing.
void WatchWindow(TClosing& AClosing, qsizetype AWidgetsBefore) {
  TBenchLoopProbe probe;
  probe.OnTurn = [](double) { QByteArray event(512, 'x'); };
  probe.Start();
  BenchTurnEventLoop(kWatchMs);
  // The list's widgets still being deleted at later turns count too.
  BenchTurnEventLoop(60000, [AWidgetsBefore] { return QApplication::allWidgets().size() <= AWidgetsBefore; });
  AClosing.LongestWait = probe.Stop();
  AClosing.LongestBlocked = probe.LongestBlocked();
  AClosing.LongestQueued = probe.LongestQueued();
}

void DumpMemory(const QString& ADir, int AClosing) {
  QFile in(QStringLiteral("/proc/self/smaps")), out(ADir + QStringLiteral("/closing-%1.smaps").arg(AClosing));
  if (in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly | QIODevice::Truncate)) out.write(in.readAll());
}

// The figures of one pass, against its own second closing.
void Report(TBenchReport& AReport, const QString& APass, const std::vector<TClosing>& AClosings, long AOpenRss) {
  const TClosing& second = AClosings[1];
  AReport.Note(APass + QStringLiteral(": with the list open (most)"), QString::asprintf("resident %8ld kB", AOpenRss));
  int filling = 0, wanted = 0;
  TBenchRuns growth, waitsFilling, waitsFilled, asleep, closes, closeWork;
  for (size_t i = 0; i < AClosings.size(); ++i) {
    const TClosing& c = AClosings[i];
    AReport.Note(APass + QStringLiteral(": after closing %1").arg(i + 1),
                 QString::asprintf("resident %8ld kB (%+6ld from the 2nd), heap in use %+6ld kB, window's longest "
                                   "wait %6.1f ms (queued for a processor %5.1f ms, asleep %5.1f ms), Escape to "
                                   "closed %5.1f ms (worked %5.1f ms)%s",
                                   c.ResidentKb, c.ResidentKb - second.ResidentKb, c.HeapKb - second.HeapKb,
                                   c.LongestWait, c.LongestQueued, c.LongestBlocked, c.CloseMs, c.CloseWorkMs,
                                   c.WhileFilling ? ", closed while filling" : ""));
    closes.Add(c.CloseMs);
    closeWork.Add(c.CloseWorkMs);
    if (i % 2 == 0) ++wanted;
    if (c.WhileFilling) ++filling;
    (c.WhileFilling ? waitsFilling : waitsFilled).Add(c.LongestWait);
    asleep.Add(c.LongestBlocked);
    if (i >= 1) growth.Add(double(c.ResidentKb - second.ResidentKb));
  }
  AReport.Check(APass + QStringLiteral(": closings while filling"), QString::number(filling),
                QStringLiteral("%1 of %2").arg(wanted).arg(AClosings.size()), filling == wanted);
  QString heap;
  if (second.HeapKb >= 0) heap = QString::asprintf(", heap in use %+ld kB", AClosings.back().HeapKb - second.HeapKb);
  AReport.Runs(APass + QStringLiteral(": resident, growth from the 2nd closing"), growth, "kB",
               QString::asprintf("%+ld kB at the last", AClosings.back().ResidentKb - second.ResidentKb) + heap);
  AReport.AtMost(APass + QStringLiteral(": resident growth, worst"), growth.Worst(), double(kGoalKb), "kB");
  AReport.Runs(APass + QStringLiteral(": longest wait, closed while filling"), waitsFilling, "ms", kGoalWaitMs,
               kGoalWaitMs);
  AReport.Runs(APass + QStringLiteral(": longest wait, closed filled"), waitsFilled, "ms", kGoalWaitMs, kGoalWaitMs);
  AReport.Runs(APass + QStringLiteral(": of a wait, longest asleep"), asleep, "ms", kGoalWaitMs, kGoalWaitMs,
               QStringLiteral("neither on a processor nor queued for one: a lock held elsewhere"));
  AReport.Runs(APass + QStringLiteral(": Escape to the list closed"), closes, "ms",
               QString::asprintf("the window's own work in it: median %.1f ms, worst %.1f ms", closeWork.Median(),
                                 closeWork.Worst()));
}

[[noreturn]] void Usage() {
  std::fprintf(stderr,
               "usage: image_list_memory_bench [--photos N] [--closings N] [--photo-cache DIR] "
               "[--load quiet|own|program]... [catalogue]\n");
  std::exit(2);
}
}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  int catalogue = 10000, photos = BENCH_BIG_ALBUM_PICTURES, closings = 50;
  QString photoCache;
  std::vector<TBenchLoad> loads;
  for (int i = 1; i < argc; ++i) {
    const QByteArray a(argv[i]);
    const bool valued = a == "--photos" || a == "--closings" || a == "--photo-cache" || a == "--load";
    if (valued && i + 1 >= argc) Usage();
    if (a == "--photos")
      photos = QByteArray(argv[++i]).toInt();
    else if (a == "--closings")
      closings = QByteArray(argv[++i]).toInt();
    else if (a == "--photo-cache")
      photoCache = QFile::decodeName(argv[++i]);
    else if (a == "--load") {
      TBenchLoad load;
      if (!BenchLoadNamed(QByteArray(argv[++i]), &load)) Usage();
      loads.push_back(load);
    }
    else if (a.startsWith('-'))
      Usage();
    else
      catalogue = a.toInt();
  }
  if (photos < 1 || closings < 2 || catalogue < BENCH_BIG_ALBUM_PICTURES) Usage();
  if (loads.empty()) loads = {blQuiet, blBusyOwnSession, blBusyProgramSession};
  TTestEnv env;
  env.writeMachineKey("ENGLISH");
  InstallBenchCatalogue(env, catalogue);
  LinkBenchAlbumFiles(BenchDistinctCameraPhotos(photos, photoCache));
  auto dm = std::make_unique<TDM>();
  gQivLang.ImpDictFromFile(SourcePath("/assets/pictavo.dic"));
  QFile::remove(gThumbDataPath);
  auto main = std::make_unique<TfMain>();
  main->resize(1024, 740);
  main->show();
  QApplication::setActiveWindow(main.get());
  dm->ibAlbum.Locate("ALBUM_KEY", 1);
  TClosing none;
  WatchWindow(none, QApplication::allWidgets().size());

  std::printf("the album list of %d pictures (%d distinct camera photographs of 4000 x 3000) opened by the "
              "window's command and closed %d times a pass, every other time while filling (catalogue of %d "
              "pictures)\n",
              BENCH_BIG_ALBUM_PICTURES, std::min(photos, BENCH_BIG_ALBUM_PICTURES), closings, catalogue);
  const QString dumps = qEnvironmentVariable("PV_BENCH_MEMORY_DUMPS");
  if (!dumps.isEmpty()) QDir().mkpath(dumps);
  const long startRss = BenchResidentKb();
  TBenchReport report;
  report.Note(QStringLiteral("before the first opening"), QString::asprintf("resident %8ld kB", startRss));
  int dumped = 0;
  for (const TBenchLoad load : loads) {
    const std::unique_ptr<TBusyCores> cores = BenchLoadOn(load);
    const QString pass = QString::fromLatin1(BenchLoadName(load));
    std::vector<TClosing> done;
    long openRss = 0;
    for (int cycle = 0; cycle < closings; ++cycle) {
      TClosing c;
      const qsizetype widgets = QApplication::allWidgets().size();
      OpenAndClose(env, *main, cycle % 2 == 0, openRss, c);
      WatchWindow(c, widgets);
      LetFreedMemoryGo();
      c.ResidentKb = BenchResidentKb();
      c.HeapKb = HeapInUseKb();
      done.push_back(c);
      if (!dumps.isEmpty()) DumpMemory(dumps, ++dumped);
    }
    if (load == blQuiet)
      std::printf("quiet (no load of ours, load average %.1f)\n", BenchLoadAverage());
    else
      std::printf("all cores busy (%d spinning processes in %s, load average %.1f)\n", cores->Count(),
                  load == blBusyOwnSession ? "a session of their own" : "the bench's session", BenchLoadAverage());
    Report(report, pass, done, openRss);
  }
  main.reset();
  dm.reset();
  return report.Finish();
}
