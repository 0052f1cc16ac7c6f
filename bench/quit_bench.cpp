// The program's end as the session ends it: the installed program launched
// as a whole process, its main window on screen with the explorer built
// (PICTAVO_BENCH_START), then SIGTERM, timed to the end of the process, in
// four cases: nothing open; the album's picture list filling its
// thumbnails from 4000 x 3000 photographs (PICTAVO_BENCH_OPEN_LIST); right
// after a burst of page turns, PageDown three times and PageUp three times
// queued at once (PICTAVO_BENCH_TURNS), the signal 150 to 1000 ms after the
// keys; and while the mail of the page is being prepared
// (PICTAVO_BENCH_MAIL), the signal 300 ms after Send. Each end must be the
// quit's: exit code 0 and "Close application" logged.
// Beside it, the floor: isql-fb opening and closing the same catalogue as a
// whole process.
//
//   QT_QPA_PLATFORM=offscreen scripts/install.sh /tmp/pv-install
//   build/bench/quit_bench /tmp/pv-install [runs]
//
// The program runs in a copy of the installation whose catalogue holds one
// album of 1,000 pictures (100 pages), their files links to eight camera
// photographs of 4000 x 3000; before each launch its thumbnail cache holds
// the thumbnails of the open page's pictures only, as after an import of
// those (a first start made them), so the list has 990 to make. Each case
// runs on a quiet machine, with every core busy in sessions of their own,
// and with every core busy in the program's session; the floor is taken
// under each. Goal: every end within 2 s, busy machine included. Exits 1
// when a goal is missed.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSize>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "BenchReport.h"
#include "LaunchedProgram.h"
#include "lib/app/AppServices.h"
#include "support/BenchCatalogue.h"

namespace {

constexpr double kGoalMs = 2000;
constexpr int kPages = 100, kPerPage = 10;
// The list is left to fill this long before the signal.
constexpr int kFillingMs = 300;
// The signal comes this long after the turns were pressed, by turns.
constexpr int kAfterTurnsMs[] = {150, 500, 1000};
// The mail's preparation (its pictures resized) is under way by then.
constexpr int kIntoMailMs = 300;

enum TCase { qcIdle, qcList, qcTurns, qcMail, qcCount };
const char* const kCaseNames[qcCount] = {"no list open", "the album's list of 1,000 filling", "right after turn bursts",
                                         "during the mail's preparation"};

[[noreturn]] void Fail(const QString& AWhy) {
  std::fprintf(stderr, "quit_bench: %s\n", qPrintable(AWhy));
  std::exit(2);
}

QString FillStatement() {
  return QString(
             "EXECUTE BLOCK AS DECLARE A INTEGER; DECLARE P INTEGER = 1; DECLARE I INTEGER; DECLARE K INTEGER = 1; "
             "DECLARE G INTEGER; BEGIN A = GEN_ID(GEN_ALBUM, 1); "
             "INSERT INTO ALBUM (ALBUM_KEY, NAME, DESCRIPTION, ASKPASS, READONLY) VALUES "
             "(:A, 'Album 1', 'Holidays and family', 'F', 'F'); "
             "WHILE (P <= %1) DO BEGIN G = GEN_ID(GEN_PAGE, 1); "
             "INSERT INTO \"PAGE\" (PAGE_KEY, PAGEALBUM_KEY, NAME, \"ORDER\", BGCOLOR) VALUES "
             "(:G, :A, 'Page ' || :P, :P, 15532031); I = 1; "
             "WHILE (I <= %2) DO BEGIN "
             "INSERT INTO PICTURE (PICT_KEY, PICTPAGE_KEY, PICTPATH, DESCRIPTION, SHOWDATE, WIDTH, HEIGHT, \"LEFT\", "
             "TOP) VALUES (GEN_ID(GEN_PICTURE, 1), :G, 'album1_' || LPAD(:K, 4, '0') || '.jpg', 'Harbour ' || :K, "
             "'T', 160, 120, 10 + MOD(:I - 1, 5) * 170, 60 + ((:I - 1) / 5) * 140); "
             "K = K + 1; I = I + 1; END P = P + 1; END END")
      .arg(kPages)
      .arg(kPerPage);
}

struct TEnd {
  double ms = 0;
  bool clean = false;
};

QString ThumbnailsKept(const TProgramCopy& ACopy) { return ACopy.Folder() + "/thumbnails-of-the-page.gdb"; }

TEnd QuitOnce(const TProgramCopy& ACopy, TCase ACase, int ARun) {
  const QString thumbnails = ACopy.Folder() + "/" + PV_THUMB_FILE;
  QFile::remove(thumbnails);
  if (QFileInfo::exists(ThumbnailsKept(ACopy))) QFile::copy(ThumbnailsKept(ACopy), thumbnails);
  QStringList env = ACopy.Env();
  const char* awaited = nullptr;
  int waitMs = 0;
  switch (ACase) {
    case qcList:
      env << "PICTAVO_BENCH_OPEN_LIST=1";
      awaited = "list opened";
      waitMs = kFillingMs;
      break;
    case qcTurns:
      env << "PICTAVO_BENCH_TURNS=1";
      awaited = "turns pressed";
      waitMs = kAfterTurnsMs[ARun % 3];
      break;
    case qcMail:
      env << "PICTAVO_BENCH_MAIL=1";
      awaited = "mail sent";
      waitMs = kIntoMailMs;
      break;
    default:
      break;
  }
  TLaunched p(ACopy.Program(), env);
  if (p.WaitFor("main window ready") < 0 || (awaited && p.WaitFor(awaited) < 0)) {
    p.Signal(SIGKILL);
    p.Wait();
    Fail(QStringLiteral("the main window did not come:\n") + QString::fromLocal8Bit(p.Output()));
  }
  if (waitMs > 0) QThread::msleep(waitMs);
  p.Signal(SIGTERM);
  const int status = p.Wait();
  TEnd end;
  end.ms = p.SignalToExitMs();
  QFile log(ACopy.Folder() + "/" + PV_LOG_FILE);
  log.open(QIODevice::ReadOnly);
  const QByteArray text = log.readAll();
  end.clean = WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
              text.lastIndexOf("Close application") > text.lastIndexOf("Open application");
  if (!end.clean)
    std::fprintf(stderr, "the program did not end as its quit ends it (status %d):\n%s\n", status,
                 p.Output().constData());
  return end;
}

// isql-fb opening the catalogue and leaving at once, as a whole process.
double IsqlOpenClose(const QString& AFile) {
  QProcess isql;
  isql.setStandardOutputFile(QProcess::nullDevice());
  QElapsedTimer clock;
  clock.start();
  isql.start("isql-fb", {"-user", PV_DB_USER, "-q", AFile});
  if (!isql.waitForStarted()) return -1;
  isql.write("SELECT COUNT(*) FROM ALBUM;\nQUIT;\n");
  isql.closeWriteChannel();
  isql.waitForFinished(-1);
  return isql.exitCode() == 0 ? BenchMs(clock) : -1;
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
  if (!QFileInfo::exists(install + "/Pictavo") || !QFileInfo::exists(install + "/PICTAVO.GDB"))
    Fail(install + " holds no installed Pictavo");

  TProgramCopy copy(install, "pictavo-quit-bench");
  const QString catalogue = copy.Folder() + "/" + PV_DATABASE_FILE;
  RunOnCatalogue(catalogue, FillStatement());
  // The mail goes to a port where no server answers: the quit comes long
  // before the mail would.
  RunOnCatalogue(catalogue, "UPDATE SETTING SET SMTP = '127.0.0.1:9', MAIL = 'bench@example.org', "
                            "SOFT_USER = 'Bench', SMTP_DELAY = 5");
  const QStringList photos = BenchPhotos(8, QSize(4000, 3000));
  // 1,000 pictures of the album, each its own file name and thumbnail.
  QDir().mkpath(copy.Folder() + "/" + PV_IMAGES_FOLDER);
  for (int i = 1; i <= kPages * kPerPage; ++i) {
    const QString file = copy.Folder() + "/" + PV_IMAGES_FOLDER + "/" + BenchAlbumFile(i);
    if (link(QFile::encodeName(photos[(i - 1) % photos.size()]).constData(), QFile::encodeName(file).constData()) != 0)
      Fail("cannot make " + file);
  }
  copy.SetSettings({{"DOC/TutorialShown", "1"},
                    {"VIEW/Explorer", "1"},
                    {"Tips/19CNT", "2"},
                    {"Tips/24CNT", "2"},
                    {"Tips/25CNT", "2"}});

  // The first start makes the thumbnails of the page it opens (its save at the end).
  QuitOnce(copy, qcIdle, 0);
  QFile::remove(ThumbnailsKept(copy));
  if (!QFile::copy(copy.Folder() + "/" + PV_THUMB_FILE, ThumbnailsKept(copy))) Fail("no thumbnail cache was made");

  std::printf("the end on SIGTERM, whole process (%d runs a case under each load)\n", runs);
  TBenchRuns ends[blCount][qcCount], isql[blCount];
  bool clean = true;
  for (int l = 0; l < blCount; ++l) {
    const auto busy = BenchLoadOn(TBenchLoad(l));
    // The cases take turns, so the machine's load weighs on all alike.
    for (int r = 0; r < runs; ++r) {
      for (int c = 0; c < qcCount; ++c) {
        // A user's counters would show a tip one start in so many.
        copy.SetSettings({{"Tips/19CNT", "2"}, {"Tips/24CNT", "2"}, {"Tips/25CNT", "2"}});
        const TEnd e = QuitOnce(copy, TCase(c), r);
        clean = clean && e.clean;
        ends[l][c].Add(e.ms);
      }
      isql[l].Add(IsqlOpenClose(catalogue));
    }
  }

  TBenchReport report;
  for (int l = 0; l < blCount; ++l) {
    const QString floor = QString::asprintf("floor: isql-fb opening and closing the catalogue, median %.0f ms",
                                            isql[l].Median());
    for (int c = 0; c < qcCount; ++c) {
      const QString what = QStringLiteral("SIGTERM to exit, %1, %2").arg(kCaseNames[c], BenchLoadName(TBenchLoad(l)));
      report.Runs(what, ends[l][c], "ms", kGoalMs, kGoalMs, floor);
      report.Note(what + ", to the floor", QString::asprintf("%.2f x", ends[l][c].Median() / isql[l].Median()));
    }
  }
  report.Check(QStringLiteral("every end the quit's (exit 0, log closed)"), clean ? "yes" : "no", "yes", clean);
  return report.Finish();
}
