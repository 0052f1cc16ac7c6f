// The thumbnail lists on catalogues of 10,000 and 1,000,000 pictures
// (1,000 albums, the first of 1,000 pictures whose files are camera
// photographs, every other one of 4000 x 3000 and of 6000 x 4000;
// BenchCatalogue.h):
// - the album's image list of 1,000 pictures, its thumbnails not yet cached
//   (cold) and then cached (warm): its first screenful of tiles on screen,
//   all its tiles in place, all its thumbnails filled in (each counted from
//   before the window is made, its build timer included), the longest a
//   key press of the user waited for the window from its showing until
//   then (a press posted every 2 ms from another thread), the longest
//   wait of the event loop for the record, and the share of that time the
//   main thread spent working;
// - the list's own statement (the same text and parameters) read alone,
//   beside isql-fb running it on the same file;
// - a simplified search over the whole catalogue, to its tiles in place,
//   and the longest the event loop waited meanwhile; its statement read
//   alone by the program beside isql-fb running the same statement, the
//   program and isql-fb taking turns.
// Each figure as the median, the worst and the first of its runs (the
// first of the cold runs with the catalogue out of the system's cache);
// the floor of the thumbnails is djpeg decoding the same files at the
// scale the thumbnails are decoded at, as whole processes on every core.
// PV_BENCH_TRACE prints each wait over 50 ms, PV_BENCH_STALLS=40 the main
// thread's stack during each (BenchReport.h).
// - the album's list closed by Escape while it fills, six times on a quiet
//   machine, with every core busy in sessions of their own and with every
//   core busy in the program's session: the longest wait of the event loop
//   from the press until the window is freed and every widget of it
//   deleted (200 ms at least), and the longest part of a wait spent asleep
//   (goal 5 ms: the window joins no thread). PV_BENCH_TRACE prints each
//   closing's parts: to the window hidden, its freeing, and after.
// Goals: first screenful under 1 s, every thumbnail under 3 s, no key press
// waiting over 50 ms, cold and warm (worst run); the search's statement
// within 1.0 x isql-fb (medians) and no wait over 50 ms during the search.
// Exits 1 when a goal is missed.
//
//   build/bench/image_list_bench [--closing] [pictures...]   (default 10000 1000000)
//
// --closing: only the closings of the filling list.
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "BenchReport.h"
#include "db/IBSQL.h"
#include "dm/DataMod.h"
#include "lib/app/AppServices.h"
#include "lib/lan/QivLan.h"
#include "lib/picture/Thumbnails.h"
#include "support/BenchCatalogue.h"
#include "support/TestEnv.h"
#include "wnd/Main.h"
#include "wnd/pictures/Browser.h"
#include "wnd/pictures/ImageList.h"

namespace {
constexpr int kRuns = 3, kCameraPhotos = 8;
// Closings of the filling list under each load.
constexpr int kCloseRuns = 6;
// The window waits for no thread as the list closes: no wait asleep longer
// than a page fault or two; its own work to close the list within a turn a
// user does not notice, queued behind other programs when every core is
// busy in its session.
constexpr double kAsleepGoalMs = 5;
constexpr double kCloseGoalMs[blCount] = {50, 100, 200};
// The event loop is looked at this often: its longest wait is the longest
// gap between two looks; between them it sleeps, so the main thread's own
// work is what its processor time measures.
constexpr int kProbeMs = 2;

double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

struct TListRun {
  double First = 0, Shown = 0, Filled = 0, Gap = 0, Input = 0, Busy = 0;
  int Tiles = 0;
};

// One opening of the album list as the main window opens it: shown,
// activated, the list built by its timer, the thumbnails filled in.
TListRun OpenAlbumList(TfMain* AMain) {
  TListRun r;
  QElapsedTimer clock;
  double first = -1;
  bool screenFull = false;
  std::unique_ptr<TfAlbumImageList> list;
  TBenchLoopProbe probe(kProbeMs);
  // It also notes when the tiles first fill the visible part of the list:
  // at the look after the one that found them there, so that they have
  // been painted.
  probe.OnTurn = [&](double AGap) {
    if (qEnvironmentVariableIsSet("PV_BENCH_TRACE") && AGap > 50)
      std::printf("    wait of %.1f ms ending at %.1f ms (building %d, tiles %d, filling %d)\n", AGap, BenchMs(clock),
                  list && list->Building(), list ? int(list->BtnList().size()) : -1, list && list->Filling());
    if (first >= 0 || !list) return;
    if (screenFull) {
      first = BenchMs(clock);
      return;
    }
    int bottom = -1;
    for (TButtonImage* b : list->BtnList())
      if (b->parentWidget() == list->Grid && b->isVisible()) bottom = std::max(bottom, b->geometry().bottom());
    screenFull = bottom >= 0 && (bottom >= list->ImageList->viewport()->height() || !list->Building());
  };
  clock.start();
  probe.Start();
  const double cpu0 = ThreadCpuMs();
  list = std::make_unique<TfAlbumImageList>(AMain);
  list->SetAlbumKey(1);
  list->SetIgnoreSecurity(true);
  TBenchInputProbe input(list.get());
  list->show();
  list->activateWindow();
  // The test's own loop waits like the program's: it sleeps until the next
  // event.
  auto spin = [] { QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents); };
  while (list->BtnList().isEmpty() || list->Building()) spin();
  r.Tiles = int(list->BtnList().size());
  r.Shown = BenchMs(clock);
  while (first < 0) spin();
  r.First = first;
  while (list->Filling()) spin();
  r.Gap = probe.Stop();
  r.Input = input.Stop();
  r.Filled = BenchMs(clock);
  r.Busy = (ThreadCpuMs() - cpu0) / r.Filled;
  probe.OnTurn = nullptr;
  list->close();
  list.reset();
  return r;
}

// The album's list closed by Escape while it is filling (its tiles in,
// thumbnails still being made), then freed as the main window frees it:
// from the press until the window is gone, the longest wait of the window's
// event loop and the longest part of a wait spent asleep (on a lock or a
// thread held elsewhere, neither working nor queued for a processor).
struct TCloseRun {
  double Gap = 0, Asleep = 0;
  bool Filling = false;
};
TCloseRun CloseFillingList(TfMain* AMain) {
  TCloseRun r;
  const qsizetype widgetsBefore = QApplication::allWidgets().size();
  auto list = std::make_unique<TfAlbumImageList>(AMain);
  list->SetAlbumKey(1);
  list->SetIgnoreSecurity(true);
  list->show();
  list->activateWindow();
  QElapsedTimer clock;
  clock.start();
  BenchTurnEventLoop(
      120000, [&] { return !list->BtnList().isEmpty() && !list->Building() && list->Filling(); }, 5);
  r.Filling = list->Filling();
  TBenchLoopProbe probe(kProbeMs);
  probe.Start();
  const bool trace = qEnvironmentVariableIsSet("PV_BENCH_TRACE");
  const double cpu0 = ThreadCpuMs();
  BenchPressKey(list.get(), Qt::Key_Escape);
  clock.restart();
  BenchTurnEventLoop(60000, [&] { return !list->isVisible(); }, 1);
  probe.Turn();
  const double hidden = BenchMs(clock), cpuHidden = ThreadCpuMs();
  const double gapHidden = probe.Longest();
  list.reset();
  probe.Turn();
  const double freed = BenchMs(clock), cpuFreed = ThreadCpuMs();
  const qsizetype widgetsFreed = QApplication::allWidgets().size();
  // What the closing left to the next turns of the loop: at least until
  // every widget of the list has been deleted.
  clock.restart();
  BenchTurnEventLoop(
      60000, [&] { return clock.elapsed() >= 200 && QApplication::allWidgets().size() <= widgetsBefore; }, 5);
  r.Gap = probe.Stop();
  r.Asleep = probe.LongestBlocked();
  if (trace)
    std::printf("    closing: hidden after %.1f ms (worked %.1f ms, longest wait %.1f ms), freed in %.1f ms (worked "
                "%.1f ms), afterwards worked %.1f ms; longest wait %.1f ms, asleep %.1f ms; widgets %lld as freed, "
                "%lld after\n",
                hidden, cpuHidden - cpu0, gapHidden, freed - hidden, cpuFreed - cpuHidden, ThreadCpuMs() - cpuFreed,
                r.Gap, r.Asleep, (long long)widgetsFreed, (long long)QApplication::allWidgets().size());
  return r;
}

// For the record: the album's thumbnails made from their files by the
// program's own routine on every core of the thread pool, nothing else done.
double MakeThumbnailsOwn() {
  QElapsedTimer clock;
  clock.start();
  for (int i = 1; i <= BENCH_BIG_ALBUM_PICTURES; ++i)
    QThreadPool::globalInstance()->start([file = GetImageFilePath(BenchAlbumFile(i))] {
      (void)MakeThumbnail(file, THUMBNAIL_MAX_SIZE, THUMBNAIL_MAX_SIZE);
    });
  QThreadPool::globalInstance()->waitForDone();
  return BenchMs(clock);
}

// Closing the list while it fills, under each load, the thumbnails not
// yet cached at each opening.
void BenchClosing(TBenchReport& AReport, std::unique_ptr<TDM>& dm, std::unique_ptr<TfMain>& main) {
  for (int l = 0; l < blCount; ++l) {
    const TBenchLoad load = TBenchLoad(l);
    TBenchRuns gap, asleep;
    bool filling = true;
    {
      const auto busy = BenchLoadOn(load);
      for (int run = 0; run < kCloseRuns; ++run) {
        main.reset();
        dm.reset();
        QFile::remove(gThumbDataPath);
        dm = std::make_unique<TDM>();
        main = std::make_unique<TfMain>();
        main->resize(1024, 740);
        const TCloseRun r = CloseFillingList(main.get());
        gap.Add(r.Gap);
        asleep.Add(r.Asleep);
        filling = filling && r.Filling;
      }
    }
    const QString what = QStringLiteral("closing the filling list, %1").arg(BenchLoadName(load));
    AReport.Runs(what + ": longest event-loop wait", gap, "ms", kCloseGoalMs[load], kCloseGoalMs[load]);
    AReport.Runs(what + ": longest time asleep", asleep, "ms", kAsleepGoalMs, kAsleepGoalMs);
    AReport.Check(what + ": closed while filling", filling ? "yes" : "no", "yes", filling);
  }
}

bool Bench(TBenchReport& AReport, int APictures, bool AClosingOnly) {
  TTestEnv env;
  env.writeMachineKey("ENGLISH");
  InstallBenchCatalogue(env, APictures);
  LinkBenchAlbumFiles(BenchCameraPhotos(kCameraPhotos));
  auto dm = std::make_unique<TDM>();
  gQivLang.ImpDictFromFile(SourcePath("/assets/pictavo.dic"));
  auto main = std::make_unique<TfMain>();
  main->resize(1024, 740);

  std::printf("catalogue of %d pictures, %d albums; the album list of %d pictures (%d runs)\n", APictures,
              BENCH_ALBUMS, BENCH_BIG_ALBUM_PICTURES, kRuns);
  if (AClosingOnly) {
    BenchClosing(AReport, dm, main);
    return true;
  }
  // The floor of a cold list: djpeg decoding the album's files at the
  // scale the thumbnails decode them at (twice the thumbnail, Thumbnails.h),
  // as whole processes on every core.
  QStringList albumFiles;
  for (int i = 1; i <= BENCH_BIG_ALBUM_PICTURES; ++i) albumFiles << GetImageFilePath(BenchAlbumFile(i));
  int scale = 1;
  for (const QSize size : {QSize(4000, 3000), QSize(6000, 4000)}) {
    QSizeF t = size;
    while (t.width() > THUMBNAIL_MAX_SIZE || t.height() > THUMBNAIL_MAX_SIZE) t /= 2;
    scale = std::max(scale, BenchDjpegScale(size.width(), size.height(), 2 * int(t.width()), 2 * int(t.height())));
  }
  TBenchRuns floor, own;
  for (int run = 0; run < kRuns; ++run) {
    floor.Add(BenchDjpegFloorMs(albumFiles, scale));
    own.Add(MakeThumbnailsOwn());
  }
  if (floor.Best() < 0) {
    std::printf("the floor's decode failed (djpeg missing?)\n");
    return false;
  }
  const QString floorText = QString::asprintf("floor: djpeg -scale %d/8, the %d files on %d cores, median %.1f ms, "
                                              "worst %.1f ms, first %.1f ms",
                                              scale, BENCH_BIG_ALBUM_PICTURES, QThread::idealThreadCount(),
                                              floor.Median(), floor.Worst(), floor.First());
  AReport.Runs(QStringLiteral("the program's thumbnails alone, thread pool"), own, "ms", QStringLiteral("for the record"));
  for (const bool cold : {true, false}) {
    TBenchRuns first, shown, filled, gap, input, busy;
    int tiles = 0;
    for (int run = 0; run < kRuns; ++run) {
      if (cold) {
        // A cache that never held these pictures: the program made anew
        // on a new cache file, the catalogue out of the system's cache.
        main.reset();
        dm.reset();
        QFile::remove(gThumbDataPath);
        BenchEvictFile(gDatabasePath);
        dm = std::make_unique<TDM>();
        main = std::make_unique<TfMain>();
        main->resize(1024, 740);
      }
      const TListRun r = OpenAlbumList(main.get());
      first.Add(r.First);
      shown.Add(r.Shown);
      filled.Add(r.Filled);
      gap.Add(r.Gap);
      input.Add(r.Input);
      busy.Add(r.Busy * 100);
      tiles = r.Tiles;
    }
    const QString what = cold ? QStringLiteral("cold") : QStringLiteral("warm");
    AReport.Runs(what + ": first screenful on screen", first, "ms", 1000, 1000);
    AReport.Note(what + QStringLiteral(": all %1 tiles in place").arg(tiles),
                 QString::asprintf("median %.1f ms, worst %.1f ms", shown.Median(), shown.Worst()));
    AReport.Runs(what + ": thumbnails all filled in", filled, "ms", 3000, 3000, floorText);
    AReport.Note(what + ": filled in, to the floor", QString::asprintf("%.2f x", filled.Median() / floor.Median()));
    AReport.Runs(what + ": longest wait of a key press", input, "ms", 50, 50);
    AReport.Runs(what + ": longest event-loop wait", gap, "ms", QStringLiteral("for the record"));
    AReport.Note(what + ": main thread busy", QString::asprintf("median %.0f %%, worst %.0f %%", busy.Median(), busy.Worst()));
    AReport.Check(what + ": tiles", QString::number(tiles), QStringLiteral("goal %1").arg(BENCH_BIG_ALBUM_PICTURES),
                  tiles == BENCH_BIG_ALBUM_PICTURES);
  }

  BenchClosing(AReport, dm, main);

  // A statement of the program alone, every row and column read, through
  // the program's query object on the data module's connection.
  auto readStatement = [](TfImageList& AList) {
    QElapsedTimer clock;
    clock.start();
    TIBSQL q;
    AList.PrepareListStatement(q);
    for (q.ExecQuery(); !q.Eof(); q.Next())
      for (int i = 0; i < q.FieldCount(); ++i) (void)q.Fields(i).AsString();
    q.Close();
    return BenchMs(clock);
  };
  // isql-fb on the same file, once the program has let it go: its run of a
  // statement less its run of one that reads nothing, so that starting and
  // connecting are left out.
  QTemporaryDir scripts;
  auto isql = [&](const QString& AStatement) {
    const QString file = scripts.filePath("s.sql");
    QFile f(file);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(("SET HEADING OFF;\nOUTPUT /dev/null;\n" + AStatement + ";\nOUTPUT;\nQUIT;\n").toUtf8());
    f.close();
    QElapsedTimer clock;
    clock.start();
    QProcess p;
    p.start("isql-fb", {"-q", "-user", "SYSDBA", "-i", file, gDatabasePath});
    p.waitForFinished(-1);
    return BenchMs(clock);
  };
  auto isqlShare = [&](const QString& AStatement) { return isql(AStatement) - isql("SELECT 1 FROM RDB$DATABASE"); };

  TBenchRuns listRead, listIsql;
  QString listSql;
  for (int run = 0; run < kRuns; ++run) {
    {
      TfAlbumImageList list(main.get());
      list.SetAlbumKey(1);
      list.SetIgnoreSecurity(true);
      listRead.Add(readStatement(list));
      TIBSQL q;
      list.PrepareListStatement(q);
      listSql = q.SQL.join("\n").replace(":AlbumKey", "1");
    }
    main.reset();
    dm.reset();
    listIsql.Add(isqlShare(listSql));
    dm = std::make_unique<TDM>();
    main = std::make_unique<TfMain>();
    main->resize(1024, 740);
  }
  AReport.Note(QStringLiteral("the list's statement alone"),
               QString::asprintf("median %.1f ms, isql-fb's share %.1f ms (%.2f x)", listRead.Median(),
                                 listIsql.Median(), listRead.Median() / listIsql.Median()));

  // The search from the button to its tiles in place and the longest the
  // event loop waited meanwhile (a search that runs away from the main
  // thread is waited for until its tiles are there); then its statement
  // alone, the same text and parameters; then isql-fb on that statement.
  // The three take turns, each round on a program started again, so that
  // the load of the machine weighs on each side alike.
  TBenchRuns search, searchGap, searchRead, searchIsql;
  int found = 0;
  for (int run = 0; run < kRuns; ++run) {
    QString searchSql;
    {
      auto b = std::make_unique<TfBrowser>(main.get());
      b->show();
      QApplication::processEvents();
      b->edSimpText->setText(QStringLiteral("harbour 777"));
      TBenchLoopProbe probe;
      QElapsedTimer clock;
      clock.start();
      probe.Start();
      b->btnSearchClick();
      QApplication::processEvents();
      while ((b->BtnList().isEmpty() || b->Building()) && clock.elapsed() < 60000)
        QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
      searchGap.Add(probe.Stop());
      search.Add(BenchMs(clock));
      found = int(b->BtnList().size());
      searchRead.Add(readStatement(*b));
      TIBSQL q;
      b->PrepareListStatement(q);
      searchSql = q.SQL.join("\n").replace(":CritDesc", "'harbour 777'");
      b->close();
    }
    main.reset();
    dm.reset();
    searchIsql.Add(isqlShare(searchSql));
    if (run + 1 < kRuns) {
      dm = std::make_unique<TDM>();
      main = std::make_unique<TfMain>();
      main->resize(1024, 740);
    }
  }
  const QString peer = QString::asprintf("peer: isql-fb's share of the same statement, median %.1f ms, worst %.1f ms",
                                         searchIsql.Median(), searchIsql.Worst());
  AReport.Runs(QStringLiteral("the search's statement alone"), searchRead, "ms", peer);
  AReport.Ratio(QStringLiteral("the search's statement / isql-fb, medians"), searchRead.Median(), searchIsql.Median(),
                1.0, QStringLiteral("isql-fb's share"));
  // More work than isql-fb's share (its own connection, the rows checked,
  // the tiles): given beside it; search_bench sets its goal against
  // isql-fb's whole process.
  AReport.Runs(QStringLiteral("search over the catalogue (%1 found)").arg(found), search, "ms",
               QString::asprintf("%.2f x isql-fb's share of its statement", search.Median() / searchIsql.Median()));
  AReport.Runs(QStringLiteral("search: longest event-loop wait"), searchGap, "ms", 50, 50);
  return true;
}
}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  std::printf("%d processors\n", QThread::idealThreadCount());
  TBenchReport report;
  // --closing: only the closings of the filling list.
  QList<int> sizes;
  bool closingOnly = false;
  for (int i = 1; i < argc; ++i) {
    if (QByteArray(argv[i]) == "--closing")
      closingOnly = true;
    else
      sizes << QByteArray(argv[i]).toInt();
  }
  if (sizes.isEmpty()) sizes = {10000, 1000000};
  for (int n : sizes)
    if (!Bench(report, n, closingOnly)) return 2;
  return report.Finish();
}
