// The search window on catalogues of 10,000 and 1,000,000 pictures (1,000
// albums; BenchCatalogue.h), a simplified search that finds a few pictures:
// - the longest the window's event loop waited while the search ran (from
//   the press on Search to the found tiles in place), first run and worst of
//   the runs beside the median, goal at most 50 ms;
// - the time from the press to the found tiles in place, beside isql-fb
//   running the search's own statement on the same file (its whole process:
//   start, connection, every row read), goal at most 1.0 x isql-fb;
// - the time from a press on Stop, once the statement is under way, to the
//   window being ready for another search.
// Exits with 1 when a figure misses its goal. PV_BENCH_STALLS=40 prints the
// main thread's stack during each wait over 40 ms (BenchReport.h).
//
//   build/bench/search_bench [pictures...]   (default 10000 1000000)
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <memory>

#include "BenchReport.h"
#include "db/IBSQL.h"
#include "dm/DataMod.h"
#include "lib/app/AppServices.h"
#include "lib/lan/QivLan.h"
#include "support/BenchCatalogue.h"
#include "support/TestEnv.h"
#include "wnd/Main.h"
#include "wnd/pictures/Browser.h"

namespace {
constexpr int kRuns = 5, kPhotos = 20;
// What is searched: the description of one picture of a thousand.
const QString kSearched = QStringLiteral("harbour 777");

struct TSearchRun {
  double Time = 0, Gap = 0;
  int Found = 0;
};

// One search as the user makes it: the text typed, Search pressed; the
// event loop probed until the found tiles are in place.
TSearchRun Search(TfBrowser& ABrowser) {
  TSearchRun r;
  QElapsedTimer clock;
  TBenchLoopProbe probe;
  ABrowser.edSimpText->setText(kSearched);
  // The press comes from the event loop, as a click does.
  bool ended = false;
  QTimer::singleShot(0, &ABrowser, [&] {
    clock.start();
    probe.Start();
    ABrowser.btnSearchClick();
    r.Time = BenchMs(clock);
    r.Gap = probe.Stop();
    ended = true;
  });
  while (!ended) QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  r.Found = int(ABrowser.BtnList().size());
  return r;
}

// Stop pressed 20 ms into a search (the statement under way): the time
// until the window is ready for another search; -1 when the search had
// ended before.
double StopSearch(TfBrowser& ABrowser) {
  ABrowser.edSimpText->setText(kSearched);
  QElapsedTimer stopped;
  double ready = -1;
  bool ended = false;
  QTimer stop;
  stop.setSingleShot(true);
  stop.setInterval(20);
  QObject::connect(&stop, &QTimer::timeout, [&] {
    if (!ABrowser.Building()) return;
    stopped.start();
    ABrowser.btnStop->click();
  });
  QTimer::singleShot(0, &ABrowser, [&] {
    stop.start();
    ABrowser.btnSearchClick();
    if (stopped.isValid()) ready = BenchMs(stopped);
    ended = true;
  });
  while (!ended) QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  stop.stop();
  return ready;
}

// isql-fb running AStatement on AFile, each run its whole process.
TBenchRuns Isql(const QString& AFile, const QString& AStatement) {
  QTemporaryDir scripts;
  const QString file = scripts.filePath("s.sql");
  QFile f(file);
  f.open(QIODevice::WriteOnly | QIODevice::Truncate);
  f.write(("SET HEADING OFF;\nOUTPUT /dev/null;\n" + AStatement + ";\nOUTPUT;\nQUIT;\n").toUtf8());
  f.close();
  TBenchRuns times;
  for (int run = 0; run < kRuns; ++run) {
    QElapsedTimer clock;
    clock.start();
    QProcess p;
    p.start("isql-fb", {"-q", "-user", "SYSDBA", "-i", file, AFile});
    p.waitForFinished(-1);
    times.Add(BenchMs(clock));
  }
  return times;
}

void Bench(TBenchReport& AReport, int APictures) {
  TTestEnv env;
  // The found pictures are listed only when their files are there.
  const QString catalogue = SetUpBenchFolder(env, APictures, kPhotos, QSize(1024, 768));
  auto dm = std::make_unique<TDM>();
  gQivLang.ImpDictFromFile(SourcePath("/assets/pictavo.dic"));
  auto main = std::make_unique<TfMain>();
  main->resize(1024, 740);
  std::printf("catalogue of %d pictures, %d albums; a simplified search for \"%s\" (%d runs)\n", APictures,
              BENCH_ALBUMS, qPrintable(kSearched), kRuns);

  TBenchRuns times, gaps, stops;
  int found = 0;
  QString statement;
  {
    TfBrowser b(main.get());
    b.show();
    QApplication::processEvents();
    for (int run = 0; run < kRuns; ++run) {
      const TSearchRun r = Search(b);
      times.Add(r.Time);
      gaps.Add(r.Gap);
      found = r.Found;
    }
    for (int run = 0; run < kRuns; ++run)
      if (const double t = StopSearch(b); t >= 0) stops.Add(t);
    TIBSQL q;
    b.PrepareListStatement(q);
    statement = q.SQL.join("\n").replace(":CritDesc", "'" + kSearched + "'");
    b.close();
  }
  // isql-fb on the same file once the program has let it go.
  main.reset();
  dm.reset();
  const TBenchRuns isql = Isql(catalogue, statement);
  const QString size = QStringLiteral(" (%1 pictures)").arg(APictures);

  AReport.Runs("longest event-loop wait during a search" + size, gaps, "ms", 50, 50);
  AReport.Runs(QStringLiteral("search, press to %1 tiles in place").arg(found) + size, times, "ms", isql.Median(), -1,
               QString::asprintf("peer: isql-fb, whole process, median %.1f ms, worst %.1f ms", isql.Median(),
                                 isql.Worst()));
  AReport.Ratio("search / isql-fb, medians" + size, times.Median(), isql.Median(), 1.0, QStringLiteral("isql-fb"));
  if (stops.Empty())
    AReport.Note("Stop pressed mid-search" + size, QStringLiteral("every search had ended within 20 ms"));
  else
    AReport.Runs("Stop pressed mid-search, to ready again" + size, stops, "ms", 50, 50);
  AReport.Check("pictures found" + size, QString::number(found), QStringLiteral("goal > 0"), found > 0);
}
}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  std::printf("%d processors\n", QThread::idealThreadCount());
  TBenchReport report;
  for (int n : BenchSizes(argc, argv, {10000, 1000000})) Bench(report, n);
  return report.Finish();
}
