// Start-up on catalogues of 1,000 albums of 10 pages holding 0, 10,000 and
// 1,000,000 pictures: the installed program launched as a whole process, the
// start-up album chooser answered as its Open button answers it, until the
// main window is on screen with its explorer built; the peak memory of that
// process; and the longest the main thread kept its event loop waiting in
// the first five seconds after the main window showed (the program tells
// these on its standard error under PICTAVO_BENCH_START), with the machine
// quiet and again with every core held busy by a spinning process of its
// own, where the window's thread gets about half a processor. The
// catalogue without pictures is the peer of the full ones.
//
//   QT_QPA_PLATFORM=offscreen scripts/install.sh /tmp/pv-install
//   build/bench/startup_bench /tmp/pv-install [runs]
//
// The filled catalogues are kept in $TMPDIR/pictavo-startup-bench between
// runs (made once from the installation's own catalogue by one EXECUTE BLOCK
// in one transaction); the program runs in a copy of the installation.
// Goals: the main window within 1.2 x the empty catalogue's time (the median
// of the runs, the worst beside it, and the first start of the day, its
// catalogue out of the system's cache, against the empty one's), memory
// within the empty catalogue's + 30 MB, quiet; no wait of the event loop
// over 50 ms (median of the runs), quiet and busy (three busy starts a
// size at most), with the most processor time the window's thread spent
// between two turns beside it: a wait far over it is the thread waiting
// for a processor. Each start's waits over 25 ms go to the standard error
// ("ms/processor ms@since shown"). Exits 1 when a goal is missed.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSize>
#include <QStandardPaths>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <memory>
#include <vector>

#include "BenchReport.h"
#include "LaunchedProgram.h"
#include "lib/app/AppServices.h"
#include "support/BenchCatalogue.h"

namespace {

constexpr int kAlbums = 1000, kPagesPerAlbum = 10;

// Albums, pages and pictures with their own keys, the key generators set
// past them so the program draws keys that are free.
QString FillStatement(int APicturesPerPage) {
  return QString(
             "EXECUTE BLOCK AS DECLARE A INTEGER = 1; DECLARE P INTEGER; DECLARE I INTEGER; DECLARE K INTEGER = 1; "
             "BEGIN WHILE (A <= %1) DO BEGIN "
             "INSERT INTO ALBUM (ALBUM_KEY, NAME, DESCRIPTION, ALBUMTHEME, ASKPASS, READONLY) VALUES "
             "(:A, 'Album ' || :A, 'Holidays and family', 'Theme ' || MOD(:A, 24), 'F', 'F'); "
             "P = 1; WHILE (P <= %2) DO BEGIN "
             "INSERT INTO \"PAGE\" (PAGE_KEY, PAGEALBUM_KEY, NAME, DESCRIPTION, \"ORDER\", BGCOLOR) VALUES "
             "(:A * 100 + :P, :A, 'Page ' || :P, 'At the seaside', :P, 15532031); "
             "I = 1; WHILE (I <= %3) DO BEGIN "
             "INSERT INTO PICTURE (PICT_KEY, PICTPAGE_KEY, PICTPATH, DESCRIPTION, PLACE, \"BY\", \"COMMENT\", "
             "SHOWDATE, \"DATE\", WIDTH, HEIGHT, \"LEFT\", TOP) VALUES (:K, :A * 100 + :P, 'pic' || :K || '.jpg', "
             "'A walk along the harbour ' || :K, 'Saint-Malo', 'Anne', 'Windy day', 'T', DATE '2006-07-14', "
             "320, 240, 10, 10); "
             "K = K + 1; I = I + 1; END P = P + 1; END A = A + 1; END "
             "EXECUTE STATEMENT 'SET GENERATOR GEN_ALBUM TO ' || (:A + 1); "
             "EXECUTE STATEMENT 'SET GENERATOR GEN_PAGE TO ' || (:A * 100 + 100); "
             "EXECUTE STATEMENT 'SET GENERATOR GEN_PICTURE TO ' || (:K + 1); END")
      .arg(kAlbums)
      .arg(kPagesPerAlbum)
      .arg(APicturesPerPage);
}

// The catalogue of APictures pictures in its cache folder, made when missing.
QString CatalogueFolder(const QString& AInstall, int APictures) {
  const QString folder =
      QStandardPaths::writableLocation(QStandardPaths::TempLocation) + "/pictavo-startup-bench/albums-" + QString::number(APictures);
  const QString file = folder + "/PICTAVO.GDB";
  if (QFileInfo::exists(file)) return folder;
  QDir().mkpath(folder + "/IMAGES");
  const QString part = file + ".part";
  QFile::remove(part);
  if (!QFile::copy(AInstall + "/PICTAVO.GDB", part)) {
    std::fprintf(stderr, "cannot copy %s\n", qPrintable(AInstall + "/PICTAVO.GDB"));
    std::exit(2);
  }
  {
    // The peer's albums and pages hold no picture.
    QElapsedTimer clock;
    clock.start();
    RunOnCatalogue(part, FillStatement(APictures / (kAlbums * kPagesPerAlbum)));
    std::printf("  made the catalogue of %d pictures in %.1f s (kept in %s)\n", APictures,
                double(clock.elapsed()) / 1000, qPrintable(folder));
  }
  QFile::rename(part, file);
  return folder;
}

constexpr int kFirstPagePictures = 10;

// The first page of "Album 1" (page key 101) with its pictures.
QString FirstPageStatement() {
  return QString(
             "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN DELETE FROM PICTURE WHERE PICTPAGE_KEY = 101; "
             "WHILE (I <= %1) DO BEGIN "
             "INSERT INTO PICTURE (PICT_KEY, PICTPAGE_KEY, PICTPATH, DESCRIPTION, SHOWDATE, WIDTH, HEIGHT, \"LEFT\", "
             "TOP) VALUES (GEN_ID(GEN_PICTURE, 1), 101, 'album1_' || LPAD(:I, 4, '0') || '.jpg', 'Harbour ' || :I, "
             "'T', 160, 120, 10 + MOD(:I - 1, 5) * 170, 60 + ((:I - 1) / 5) * 140); I = I + 1; END END")
      .arg(kFirstPagePictures);
}

struct TRun {
  double ms = 0;
  double wait = 0;
  // The most processor time the window's thread spent between two turns.
  double cpu = 0;
  long peakKb = 0;
};

// One start: the time to the main window with its explorer, the longest
// wait of its first five seconds and the peak resident memory of the
// process, ended as the session ends it. The program's line about its waits
// goes to the standard error under AWhat.
TRun Launch(const TProgramCopy& ACopy, const QByteArray& AWhat) {
  TRun run;
  TLaunched p(ACopy.Program(), ACopy.Env());
  run.ms = p.WaitFor("main window ready");
  if (run.ms < 0 || p.WaitFor("longest wait", 60000, &run.wait) < 0) {
    p.Signal(SIGKILL);
    p.Wait();
    std::fprintf(stderr, "the main window did not come:\n%s\n", p.Output().constData());
    std::exit(2);
  }
  static const QRegularExpression cpu(QStringLiteral("processor time between turns ([0-9.]+) ms"));
  for (const QByteArray& line : p.Output().split('\n')) {
    if (!line.contains("longest wait")) continue;
    std::fprintf(stderr, "%s: %s\n", AWhat.constData(), line.constData());
    const QRegularExpressionMatch m = cpu.match(QString::fromLocal8Bit(line));
    if (m.hasMatch()) run.cpu = m.captured(1).toDouble();
  }
  p.Signal(SIGTERM);
  p.Wait(&run.peakKb);
  return run;
}

struct TPass {
  std::vector<TBenchRuns> Ms, Mb, Waits, Cpu;
  std::vector<TRun> Cold;
};

// The figures of one pass (quiet, or every core busy). The first start of
// the day is the quiet pass's alone: ABusy has none.
void Report(TBenchReport& AReport, bool ABusy, const std::vector<int>& ASizes, const TPass& APass) {
  const QString pass = ABusy ? QStringLiteral("busy: ") : QStringLiteral("quiet: ");
  const std::vector<TBenchRuns>& ms = APass.Ms;
  for (size_t i = 0; i < ASizes.size(); ++i) {
    std::printf("  %8d pictures\n", ASizes[i]);
    const TBenchRuns& waits = APass.Waits[i];
    const auto cpuNote = [&] {
      AReport.Runs(QStringLiteral("  its most processor time between turns"), APass.Cpu[i], "ms");
    };
    const QString firstWait =
        ABusy ? QString() : QString::asprintf("first start of the day %.1f ms", APass.Cold[i].wait);
    if (i == 0 || ABusy) {
      AReport.Runs(pass + "main window with its explorer", ms[i], "ms",
                   i == 0 ? QString() : QString::asprintf("empty catalogue's median %.0f ms", ms[0].Median()));
      if (!ABusy) {
        AReport.Note(QStringLiteral("  first start of the day"), QString::asprintf("%.0f ms", APass.Cold[0].ms));
        AReport.Runs(pass + "peak memory", APass.Mb[0], "MB");
      }
      AReport.Runs(pass + "longest wait of the loop, first 5 s", waits, "ms", 50, -1, firstWait);
      cpuNote();
      continue;
    }
    const QString peer = QString::asprintf("peer: the empty catalogue, median %.0f ms", ms[0].Median());
    AReport.Runs(pass + "main window with its explorer", ms[i], "ms", 1.2 * ms[0].Median(), -1, peer + ", goal 1.2 x");
    AReport.Ratio(QStringLiteral("  first start of the day, to the empty one's"), APass.Cold[i].ms, APass.Cold[0].ms,
                  1.2, QString::asprintf("%.0f ms against %.0f ms", APass.Cold[i].ms, APass.Cold[0].ms));
    const std::vector<TBenchRuns>& mb = APass.Mb;
    AReport.AtMost(pass + "peak memory over the empty catalogue's", mb[i].Median() - mb[0].Median(), 30, "MB",
                   QString::asprintf("%.1f MB against %.1f MB (medians), worst %.1f MB", mb[i].Median(),
                                     mb[0].Median(), mb[i].Worst()));
    AReport.Runs(pass + "longest wait of the loop, first 5 s", waits, "ms", 50, -1, firstWait);
    cpuNote();
  }
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s INSTALLED_PROGRAM_FOLDER [runs]\n", argv[0]);
    return 2;
  }
  const QString install = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
  const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
  // Fewer busy starts keep the whole bench within a few minutes.
  const int busyRuns = std::min(runs, 3);
  if (!QFileInfo::exists(install + "/Pictavo") || !QFileInfo::exists(install + "/PICTAVO.GDB")) {
    std::fprintf(stderr, "%s holds no installed Pictavo\n", qPrintable(install));
    return 2;
  }
  InitAppServices();
  std::printf("start-up to the main window with its explorer, whole process (%d runs a size quiet, %d busy)\n",
              runs, busyRuns);
  const std::vector<int> sizes{0, 10000, 1000000};
  std::vector<QString> folders;
  for (int n : sizes) folders.push_back(CatalogueFolder(install, n));
  // The album the chooser opens first ("Album 1") shows on its first page
  // ten photographs whose files are there, the same in every catalogue.
  const QStringList photos = BenchPhotos(4, QSize(4000, 3000));
  for (const QString& folder : folders) {
    RunOnCatalogue(folder + "/PICTAVO.GDB", FirstPageStatement());
    for (int i = 1; i <= kFirstPagePictures; ++i) {
      const QString file = folder + "/IMAGES/" + BenchAlbumFile(i);
      QFile::remove(file);
      if (link(QFile::encodeName(photos[(i - 1) % photos.size()]).constData(), QFile::encodeName(file).constData()) != 0) {
        std::fprintf(stderr, "cannot make %s\n", qPrintable(file));
        return 2;
      }
    }
  }
  TProgramCopy copy(install, "pictavo-startup-bench");

  TBenchReport report;
  for (const bool busy : {false, true}) {
    std::unique_ptr<TBusyCores> cores;
    if (busy) cores = std::make_unique<TBusyCores>();
    TPass pass;
    pass.Ms.resize(sizes.size());
    pass.Mb.resize(sizes.size());
    pass.Waits.resize(sizes.size());
    pass.Cpu.resize(sizes.size());
    pass.Cold.resize(sizes.size());
    // Round robin so the file cache treats every size alike. The first
    // quiet launch of each size is the first start of the day: its
    // catalogue out of the system's cache.
    for (int r = busy ? 0 : -1; r < (busy ? busyRuns : runs); ++r)
      for (size_t i = 0; i < sizes.size(); ++i) {
        if (r < 0) BenchEvictFile(folders[i] + "/PICTAVO.GDB");
        // DatabaseFolder moves the catalogue (and the thumbnail cache) to the
        // size's folder; a user who has run the program before, whose start
        // counters show no tip this time.
        copy.SetSettings({{"Config/DatabaseFolder", folders[i]},
                          {"DOC/TutorialShown", "1"},
                          {"VIEW/Explorer", "1"},
                          {"Tips/19CNT", "2"},
                          {"Tips/24CNT", "2"},
                          {"Tips/25CNT", "2"}});
        const QByteArray what = QByteArray(busy ? "busy, " : "quiet, ") + QByteArray::number(sizes[i]) +
                                " pictures, " +
                                (r < 0 ? QByteArray("first of the day") : "run " + QByteArray::number(r + 1));
        const TRun run = Launch(copy, what);
        if (r < 0) {
          pass.Cold[i] = run;
          continue;
        }
        pass.Ms[i].Add(run.ms);
        pass.Mb[i].Add(double(run.peakKb) / 1024);
        pass.Waits[i].Add(run.wait);
        pass.Cpu[i].Add(run.cpu);
      }
    if (busy)
      std::printf("all cores busy (%d spinning processes, load average %.1f)\n", cores->Count(), BenchLoadAverage());
    else
      std::printf("quiet (no load of ours, load average %.1f)\n", BenchLoadAverage());
    Report(report, busy, sizes, pass);
  }
  return report.Finish();
}
