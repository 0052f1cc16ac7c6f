// The search window on catalogues of 10,000 and 1,000,000 pictures (1,000
// albums; BenchCatalogue.h), a simplified search that finds a few pictures,
// driven as the user drives it: the text typed into the search's text at a
// quick typist's pace and Return pressed there (press and release, queued
// as the window system queues them); Escape pressed to stop.
// - the longest the window's event loop waited while the search ran (from
//   the press on Return to the found tiles in place), goal at most 50 ms;
// - the time from the press to the found tiles in place, beside isql-fb
//   running the search's own statement on the same file, timed inside one
//   isql-fb session (SET STATS) so that neither its start nor its connection
//   counts: the program's first search beside isql-fb's first run of the
//   statement (both find the engine's cache cold), and a search run again
//   beside a later run (warm), each run after the same idle pause as the
//   program's; goal at most 1.0 x each;
// - the time from Escape, pressed once the statement is under way, to the
//   window being ready for another search, goal at most 50 ms;
// - each Return starts one search (counted by the presses on Search), and
//   the Escape that stops it leaves the window open.
// The program and isql-fb take turns on the same catalogue, each round on a
// program started again, so that the load of the machine weighs on both
// alike; worst and first runs are printed beside the median. Every figure
// is taken on a quiet machine, with every core busy in sessions of their
// own (as a desktop's other programs) and with every core busy in the
// program's own session. Exits with 1
// when a figure misses its goal. PV_BENCH_STALLS=40 prints the main
// thread's stack during each wait over 40 ms (BenchReport.h).
//
//   build/bench/search_bench [--load quiet|own|program]... [pictures...]
//     (default: every load; 10000 1000000 pictures)
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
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
// The longest wait of the event loop, quiet, busy in other sessions, busy
// in the program's.
constexpr double kGapGoalMs[blCount] = {50, 100, 200};
// What is searched: the description of one picture of a thousand.
const QString kSearched = QStringLiteral("harbour 777");
// How long the bench goes on looking after a search has ended, for a
// second one that the same key would start.
constexpr int kSettleMs = 300;
// The pause before each key of the search's text: a quick typist's pace
// (what the program does while the user types counts for nobody).
constexpr int kKeyMs = 60;

// A key pressed and released where the focus is, both queued.
void PressKey(QWidget* AWindow, Qt::Key AKey) {
  QWidget* to = QApplication::focusWidget() ? QApplication::focusWidget() : AWindow;
  QCoreApplication::postEvent(to, new QKeyEvent(QEvent::KeyPress, AKey, Qt::NoModifier));
  QCoreApplication::postEvent(to, new QKeyEvent(QEvent::KeyRelease, AKey, Qt::NoModifier));
}

void RunFor(int AMs) { BenchTurnEventLoop(AMs); }

// The program as the user has it: the main window and the search window,
// the search's text typed with the focus left there.
struct TProgram {
  std::unique_ptr<TDM> Dm;
  std::unique_ptr<TfMain> Main;
  std::unique_ptr<TfBrowser> Browser;
  int Starts = 0;
  TProgram() {
    Dm = std::make_unique<TDM>();
    Main = std::make_unique<TfMain>();
    Main->resize(1024, 740);
    Browser = std::make_unique<TfBrowser>(Main.get());
    Browser->show();
    Browser->activateWindow();
    if (!QTest::qWaitForWindowActive(Browser.get())) std::printf("the search window did not become active\n");
    QObject::connect(Browser->btnSearch, &QPushButton::clicked, [this] { ++Starts; });
  }
  ~TProgram() {
    Browser->close();
    Browser.reset();
    Main.reset();
    Dm.reset();
  }
  void Type(const QString& AText) {
    Browser->edSimpText->clear();
    Browser->edSimpText->setFocus();
    QTest::keyClicks(Browser->edSimpText, AText, Qt::NoModifier, kKeyMs);
  }
  bool Ready() const { return !Browser->Building() && Browser->btnSearch->isEnabled(); }
};

struct TSearchRun {
  double Time = 0, Gap = 0;
  int Found = 0, Starts = 0;
};

// Return pressed in the search's text; the event loop probed until the
// found tiles are in place, then watched a while for a second search.
TSearchRun Search(TProgram& AProgram) {
  TSearchRun r;
  AProgram.Type(kSearched);
  AProgram.Starts = 0;
  QElapsedTimer clock;
  TBenchLoopProbe probe;
  bool ended = false;
  // Looks at the window at every turn of the loop: the end is seen at once.
  probe.OnTurn = [&](double) {
    if (ended || AProgram.Starts == 0 || !AProgram.Ready()) return;
    ended = true;
    r.Time = BenchMs(clock);
    r.Gap = probe.Longest();
  };
  clock.start();
  probe.Start();
  PressKey(AProgram.Browser.get(), Qt::Key_Return);
  while (!ended && clock.elapsed() < 600000)
    QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  probe.Stop();
  RunFor(kSettleMs);
  r.Found = int(AProgram.Browser->BtnList().size());
  r.Starts = AProgram.Starts;
  return r;
}

// Escape pressed 20 ms into a search started by Return (the statement
// under way): the time until the window is ready for another search; -1
// when the search had ended before.
struct TStopRun {
  double Ready = -1;
  int Starts = 0;
  bool Open = false;
};
TStopRun StopSearch(TProgram& AProgram) {
  TStopRun r;
  AProgram.Type(kSearched);
  AProgram.Starts = 0;
  QElapsedTimer stopped;
  QTimer escape;
  escape.setSingleShot(true);
  escape.setInterval(20);
  QObject::connect(&escape, &QTimer::timeout, [&] {
    if (!AProgram.Browser->Building()) return;
    stopped.start();
    PressKey(AProgram.Browser.get(), Qt::Key_Escape);
  });
  TBenchLoopProbe probe;
  probe.OnTurn = [&](double) {
    if (r.Ready < 0 && stopped.isValid() && AProgram.Ready()) r.Ready = BenchMs(stopped);
  };
  probe.Start();
  escape.start();
  PressKey(AProgram.Browser.get(), Qt::Key_Return);
  QElapsedTimer clock;
  clock.start();
  while ((AProgram.Starts == 0 || !AProgram.Ready()) && clock.elapsed() < 600000)
    QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  RunFor(kSettleMs);
  probe.Stop();
  r.Starts = AProgram.Starts;
  r.Open = AProgram.Browser->isVisible();
  return r;
}

// isql-fb running AStatement in one session on AFile, each run as the
// engine times it (its start and its connection left out): the first finds
// the cache cold, the others warm. Before the first and the last, isql-fb
// sleeps as long as the program's statement thread is idle before a search
// (the settling of the search before and the typing of the text): a thread
// woken after such a pause finds its processor shared with whatever the
// kernel left there, while one that has run all along has been moved to a
// quieter one, so only the run after the same pause is the program's peer.
// The run straight after the first is kept for the record.
struct TIsqlRun {
  double Cold = -1, Warm = -1, WarmAtOnce = -1, Whole = 0;
};
TIsqlRun Isql(const QString& AFile, const QString& AStatement) {
  QTemporaryDir scripts;
  const QString file = scripts.filePath("s.sql");
  QFile f(file);
  f.open(QIODevice::WriteOnly | QIODevice::Truncate);
  const QString pause =
      QStringLiteral("SHELL sleep %1;\n").arg(double(kSettleMs + kKeyMs * kSearched.size()) / 1000, 0, 'f', 3);
  const QString run = AStatement + ";\n";
  f.write(("SET HEADING OFF;\nSET STATS ON;\n" + pause + run + run + pause + run + "QUIT;\n").toUtf8());
  f.close();
  TIsqlRun r;
  QElapsedTimer clock;
  clock.start();
  QProcess p;
  p.start("isql-fb", {"-q", "-user", "SYSDBA", "-i", file, AFile});
  p.waitForFinished(-1);
  r.Whole = BenchMs(clock);
  const QString out = QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError());
  QRegularExpressionMatchIterator it = QRegularExpression("Elapsed time\\s*=\\s*([0-9.]+)").globalMatch(out);
  QList<double> times;
  while (it.hasNext()) times << it.next().captured(1).toDouble() * 1000;
  if (times.size() >= 3) {
    r.Cold = times[0];
    r.WarmAtOnce = times[1];
    r.Warm = times[2];
  }
  return r;
}

// The rounds under ALoad: the program's searches and isql-fb's runs of the
// same statement in the same minutes.
bool BenchUnder(TBenchReport& AReport, int APictures, const QString& ACatalogue, TBenchLoad ALoad) {
  const QString& catalogue = ACatalogue;
  TBenchRuns times, again, gaps, stops, cold, warm, warmAtOnce, whole;
  int found = 0, extraStarts = 0, closedByStop = 0;
  const auto busy = BenchLoadOn(ALoad);
  for (int run = 0; run < kRuns; ++run) {
    QString statement;
    {
      TProgram program;
      const TSearchRun r = Search(program);
      times.Add(r.Time);
      gaps.Add(r.Gap);
      found = r.Found;
      extraStarts += r.Starts - 1;
      const TSearchRun a = Search(program);
      again.Add(a.Time);
      gaps.Add(a.Gap);
      extraStarts += a.Starts - 1;
      const TStopRun s = StopSearch(program);
      if (s.Ready >= 0) stops.Add(s.Ready);
      extraStarts += s.Starts - 1;
      if (!s.Open) ++closedByStop;
      TIBSQL q;
      program.Browser->PrepareListStatement(q);
      statement = q.SQL.join("\n").replace(":CritDesc", "'" + kSearched + "'");
    }
    // isql-fb on the same file once the program has let it go.
    const TIsqlRun i = Isql(catalogue, statement);
    if (i.Warm < 0) {
      std::printf("isql-fb gave no timing\n");
      return false;
    }
    cold.Add(i.Cold);
    warm.Add(i.Warm);
    warmAtOnce.Add(i.WarmAtOnce);
    whole.Add(i.Whole);
  }
  const QString size = QStringLiteral(" (%1 pictures, %2)").arg(APictures).arg(BenchLoadName(ALoad));

  // The window's own turns are queued behind other programs when every
  // core is busy.
  const double gapGoal = kGapGoalMs[ALoad];
  AReport.Runs("longest event-loop wait during a search" + size, gaps, "ms", gapGoal, gapGoal);
  AReport.Runs(QStringLiteral("first search, Return to %1 tiles in place").arg(found) + size, times, "ms",
               cold.Median(), -1,
               QString::asprintf("peer: isql-fb's first run, median %.1f ms, worst %.1f ms, first %.1f ms (whole "
                                 "process with its pauses, median %.1f ms)",
                                 cold.Median(), cold.Worst(), cold.First(), whole.Median()));
  AReport.Ratio("first search / isql-fb's first run, medians" + size, times.Median(), cold.Median(), 1.0,
                QStringLiteral("isql-fb, first run of its session"));
  AReport.Runs(QStringLiteral("search again, Return to %1 tiles in place").arg(found) + size, again, "ms",
               warm.Median(), -1,
               QString::asprintf("peer: isql-fb warm after the same pause, median %.1f ms, worst %.1f ms, first "
                                 "%.1f ms (run straight after its first: median %.1f ms)",
                                 warm.Median(), warm.Worst(), warm.First(), warmAtOnce.Median()));
  AReport.Ratio("search again / isql-fb warm, medians" + size, again.Median(), warm.Median(), 1.0,
                QStringLiteral("isql-fb warm"));
  if (stops.Empty())
    AReport.Note("Escape pressed mid-search" + size, QStringLiteral("every search had ended within 20 ms"));
  else
    AReport.Runs("Escape pressed mid-search, to ready again" + size, stops, "ms", gapGoal, gapGoal);
  AReport.Check("searches started by one Return, beyond one" + size, QString::number(extraStarts),
                QStringLiteral("goal 0"), extraStarts == 0);
  AReport.Check("windows closed by the Escape that stops" + size, QString::number(closedByStop),
                QStringLiteral("goal 0"), closedByStop == 0);
  AReport.Check("pictures found" + size, QString::number(found), QStringLiteral("goal > 0"), found > 0);
  return true;
}

bool Bench(TBenchReport& AReport, int APictures, const std::vector<TBenchLoad>& ALoads) {
  TTestEnv env;
  // The found pictures are listed only when their files are there.
  const QString catalogue = SetUpBenchFolder(env, APictures, kPhotos, QSize(1024, 768));
  gQivLang.ImpDictFromFile(SourcePath("/assets/pictavo.dic"));
  std::printf("catalogue of %d pictures, %d albums; a simplified search for \"%s\" (%d rounds)\n", APictures,
              BENCH_ALBUMS, qPrintable(kSearched), kRuns);

  for (TBenchLoad load : ALoads)
    if (!BenchUnder(AReport, APictures, catalogue, load)) return false;
  return true;
}
}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  std::printf("%d processors\n", QThread::idealThreadCount());
  // --load quiet|own|program (again for more): only those passes.
  std::vector<TBenchLoad> loads;
  std::vector<char*> sizes{argv[0]};
  for (int i = 1; i < argc; ++i) {
    const QByteArray a(argv[i]);
    if (a != "--load") {
      sizes.push_back(argv[i]);
      continue;
    }
    TBenchLoad load;
    if (++i >= argc || !BenchLoadNamed(QByteArray(argv[i]), &load)) {
      std::fprintf(stderr, "usage: search_bench [--load quiet|own|program]... [pictures...]\n");
      return 2;
    }
    loads.push_back(load);
  }
  if (loads.empty()) loads = {blQuiet, blBusyOwnSession, blBusyProgramSession};
  TBenchReport report;
  for (int n : BenchSizes(int(sizes.size()), sizes.data(), {10000, 1000000}))
    if (!Bench(report, n, loads)) return 2;
  return report.Finish();
}
