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
// Exits with 1 when a figure misses its goal.
//
//   build/bench/search_bench [pictures...]   (default 10000 1000000)
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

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
// The event loop is looked at this often: its longest wait is the longest
// gap between two looks.
constexpr int kProbeMs = 2;
// What is searched: the description of one picture of a thousand.
const QString kSearched = QStringLiteral("harbour 777");

double ms(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}
double Worst(const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }

struct TSearchRun {
  double Time = 0, Gap = 0;
  int Found = 0;
};

// One search as the user makes it: the text typed, Search pressed; the
// event loop probed until the found tiles are in place.
TSearchRun Search(TfBrowser& ABrowser) {
  TSearchRun r;
  QElapsedTimer gap, clock;
  double worst = 0;
  QTimer probe;
  probe.setTimerType(Qt::PreciseTimer);
  probe.setInterval(kProbeMs);
  QObject::connect(&probe, &QTimer::timeout, [&] {
    worst = std::max(worst, ms(gap));
    gap.restart();
  });
  ABrowser.edSimpText->setText(kSearched);
  // The press comes from the event loop, as a click does.
  bool ended = false;
  QTimer::singleShot(0, &ABrowser, [&] {
    clock.start();
    gap.start();
    probe.start();
    ABrowser.btnSearchClick();
    r.Time = ms(clock);
    worst = std::max(worst, ms(gap));
    probe.stop();
    ended = true;
  });
  while (!ended) QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  r.Gap = worst;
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
    if (stopped.isValid()) ready = ms(stopped);
    ended = true;
  });
  while (!ended) QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  stop.stop();
  return ready;
}

// isql-fb running AStatement on AFile: the whole process, best and median.
std::vector<double> Isql(const QString& AFile, const QString& AStatement) {
  QTemporaryDir scripts;
  const QString file = scripts.filePath("s.sql");
  QFile f(file);
  f.open(QIODevice::WriteOnly | QIODevice::Truncate);
  f.write(("SET HEADING OFF;\nOUTPUT /dev/null;\n" + AStatement + ";\nOUTPUT;\nQUIT;\n").toUtf8());
  f.close();
  std::vector<double> times;
  for (int run = 0; run < kRuns; ++run) {
    QElapsedTimer clock;
    clock.start();
    QProcess p;
    p.start("isql-fb", {"-q", "-user", "SYSDBA", "-i", file, AFile});
    p.waitForFinished(-1);
    times.push_back(ms(clock));
  }
  return times;
}

bool Bench(int APictures) {
  TTestEnv env;
  env.writeMachineKey("ENGLISH");
  const QString catalogue = InstallBenchCatalogue(env, APictures);
  // The found pictures are listed only when their files are there.
  LinkBenchAlbumFiles(kPhotos, QSize(1024, 768));
  auto dm = std::make_unique<TDM>();
  gQivLang.ImpDictFromFile(SourcePath("/assets/pictavo.dic"));
  auto main = std::make_unique<TfMain>();
  main->resize(1024, 740);
  std::printf("catalogue of %d pictures, %d albums; a simplified search for \"%s\" (%d runs)\n", APictures,
              BENCH_ALBUMS, qPrintable(kSearched), kRuns);

  std::vector<double> times, gaps, stops;
  int found = 0;
  QString statement;
  {
    TfBrowser b(main.get());
    b.show();
    QApplication::processEvents();
    for (int run = 0; run < kRuns; ++run) {
      const TSearchRun r = Search(b);
      times.push_back(r.Time);
      gaps.push_back(r.Gap);
      found = r.Found;
    }
    for (int run = 0; run < kRuns; ++run)
      if (const double t = StopSearch(b); t >= 0) stops.push_back(t);
    TIBSQL q;
    b.PrepareListStatement(q);
    statement = q.SQL.join("\n").replace(":CritDesc", "'" + kSearched + "'");
    b.close();
  }
  // isql-fb on the same file once the program has let it go.
  main.reset();
  dm.reset();
  const std::vector<double> isql = Isql(catalogue, statement);
  const double peer = Median(isql);

  std::printf("  longest event-loop wait during a search  first %7.1f ms   median %7.1f ms   worst %7.1f ms   "
              "(goal <= 50 ms)\n",
              gaps.front(), Median(gaps), Worst(gaps));
  std::printf("  search, press to %d tiles in place      first %7.1f ms   median %7.1f ms   worst %7.1f ms\n", found,
              times.front(), Median(times), Worst(times));
  std::printf("  isql-fb, whole process, same statement            median %7.1f ms   worst %7.1f ms\n", peer,
              Worst(isql));
  std::printf("  search / isql-fb                                  median %7.2f x     worst %7.2f x     "
              "(goal <= 1.0 x)\n",
              Median(times) / peer, Worst(times) / peer);
  if (stops.empty())
    std::printf("  Stop pressed mid-search: every search had ended within 20 ms\n");
  else
    std::printf("  Stop pressed mid-search, to ready again           median %7.1f ms   worst %7.1f ms   "
                "(goal <= 50 ms)\n",
                Median(stops), Worst(stops));
  const bool ok = Worst(gaps) <= 50 && Median(times) <= peer && Worst(stops) <= 50 && found > 0;
  std::printf("  %s\n", ok ? "all goals met" : "SOME GOALS MISSED");
  return ok;
}

// Run from any build folder: without PV_SOURCE_DIR the sources are the ones
// the build folder was configured from.
void FindSources() {
  if (!qEnvironmentVariableIsEmpty("PV_SOURCE_DIR")) return;
  QFile cache(QCoreApplication::applicationDirPath() + QStringLiteral("/../CMakeCache.txt"));
  if (!cache.open(QIODevice::ReadOnly)) return;
  for (const QByteArray& line : cache.readAll().split('\n'))
    if (line.startsWith("CMAKE_HOME_DIRECTORY:INTERNAL=")) {
      qputenv("PV_SOURCE_DIR", line.mid(line.indexOf('=') + 1).trimmed());
      return;
    }
}
}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  FindSources();
  std::printf("%d processors\n", QThread::idealThreadCount());
  QList<int> sizes;
  for (int i = 1; i < argc; ++i) sizes << QByteArray(argv[i]).toInt();
  if (sizes.isEmpty()) sizes = {10000, 1000000};
  bool ok = true;
  for (int n : sizes) ok = Bench(n) && ok;
  return ok ? 0 : 1;
}
