// Start-up on catalogues of 0, 100,000 and 1,000,000 pictures (1,000 albums
// of 10 pages): the installed program launched as a whole process until its
// main window is on screen (PICTAVO_EXIT_AFTER_FIRST_WINDOW), and the peak
// memory of that process. The empty catalogue is the peer of the full ones.
//
//   QT_QPA_PLATFORM=offscreen scripts/install.sh /tmp/pv-install
//   build/bench/startup_bench /tmp/pv-install [runs]
//
// The filled catalogues are kept in $TMPDIR/pictavo-startup-bench between
// runs (made once from the installation's own catalogue by one EXECUTE BLOCK
// in one transaction); the program runs in a copy of the installation.
// Goals: first window within 1.2 x the empty catalogue's time (the median of
// the runs, the worst beside it, and the first start of the day, its
// catalogue out of the system's cache, against the empty one's), memory
// within the empty catalogue's + 30 MB. Exits 1 when a goal is missed.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <vector>

#include "BenchReport.h"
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
      QStandardPaths::writableLocation(QStandardPaths::TempLocation) + "/pictavo-startup-bench/" + QString::number(APictures);
  const QString file = folder + "/PICTAVO.GDB";
  if (QFileInfo::exists(file)) return folder;
  QDir().mkpath(folder + "/IMAGES");
  const QString part = file + ".part";
  QFile::remove(part);
  if (!QFile::copy(AInstall + "/PICTAVO.GDB", part)) {
    std::fprintf(stderr, "cannot copy %s\n", qPrintable(AInstall + "/PICTAVO.GDB"));
    std::exit(2);
  }
  if (APictures > 0) {
    QElapsedTimer clock;
    clock.start();
    RunOnCatalogue(part, FillStatement(APictures / (kAlbums * kPagesPerAlbum)));
    std::printf("  made the catalogue of %d pictures in %.1f s (kept in %s)\n", APictures,
                double(clock.elapsed()) / 1000, qPrintable(folder));
  }
  QFile::rename(part, file);
  return folder;
}

struct TRun {
  double ms = 0;
  long peakKb = 0;
  bool ok = false;
};

// One launch: the time to the program's first-window line and the peak
// resident memory of the process.
TRun Launch(const QString& AProgram, const QStringList& AEnv) {
  TRun run;
  int pipeFd[2];
  if (pipe(pipeFd) != 0) return run;
  std::vector<QByteArray> env;
  for (const QString& e : AEnv) env.push_back(e.toLocal8Bit());
  std::vector<char*> envp;
  for (QByteArray& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  const QByteArray program = AProgram.toLocal8Bit();
  QElapsedTimer clock;
  clock.start();
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(pipeFd[1], STDERR_FILENO);
    close(pipeFd[0]);
    char* argv[] = {const_cast<char*>(program.constData()), nullptr};
    execve(argv[0], argv, envp.data());
    _exit(127);
  }
  close(pipeFd[1]);
  QByteArray seen;
  char buf[4096];
  for (;;) {
    const ssize_t n = read(pipeFd[0], buf, sizeof buf);
    if (n <= 0) break;
    seen.append(buf, int(n));
    if (!run.ok && seen.contains("first window shown")) {
      run.ms = double(clock.nsecsElapsed()) / 1e6;
      run.ok = true;
    }
  }
  close(pipeFd[0]);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  run.peakKb = usage.ru_maxrss;
  if (!run.ok) std::fprintf(stderr, "no first window:\n%s\n", seen.constData());
  return run;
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
  if (!QFileInfo::exists(install + "/Pictavo") || !QFileInfo::exists(install + "/PICTAVO.GDB")) {
    std::fprintf(stderr, "%s holds no installed Pictavo\n", qPrintable(install));
    return 2;
  }
  InitAppServices();
  std::printf("start-up to the first window, whole process (%d runs a size)\n", runs);
  const std::vector<int> sizes{0, 100000, 1000000};
  std::vector<QString> folders;
  for (int n : sizes) folders.push_back(CatalogueFolder(install, n));

  // The program runs in a copy of the installation, on its own registry files.
  const QString work = QStandardPaths::writableLocation(QStandardPaths::TempLocation) + "/pictavo-startup-bench/program";
  QDir(work).removeRecursively();
  QProcess::execute("cp", {"-a", install, work});
  const QString machine = work + "/bench-machine.ini", user = work + "/bench-user.ini";
  {
    QFile f(machine);
    f.open(QIODevice::WriteOnly);
    f.write(QString("[Software\\Pictavo]\r\nInstallLanguage=ENGLISH\r\nInstallPath=%1/\r\n").arg(work).toLocal8Bit());
  }
  // A runtime folder of its own: the single-instance lock lives there, and
  // a Pictavo the user runs would otherwise take every launch over.
  QStringList env = QProcess::systemEnvironment().filter(QRegularExpression("^(?!XDG_RUNTIME_DIR=)"));
  QDir().mkpath(work + "/run");
  QFile::setPermissions(work + "/run", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  env << "XDG_RUNTIME_DIR=" + work + "/run" << "PICTAVO_HOME=" + work << "PICTAVO_MACHINE_REGISTRY=" + machine << "PICTAVO_USER_REGISTRY=" + user
      << "PICTAVO_EXIT_AFTER_FIRST_WINDOW=1";
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
    env << "QT_QPA_PLATFORM=offscreen";

  std::vector<std::vector<TRun>> results(sizes.size());
  std::vector<TRun> cold(sizes.size());
  // Round robin so the file cache treats every size alike. The first launch
  // of each size is the first start of the day: its catalogue out of the
  // system's cache.
  for (int r = -1; r < runs; ++r)
    for (size_t i = 0; i < sizes.size(); ++i) {
      if (r < 0) BenchEvictFile(folders[i] + "/PICTAVO.GDB");
      QFile ini(work + "/ZazEvi.ini");
      // DatabaseFolder moves the catalogue (and the thumbnail cache) to the size's folder.
      QStringList lines;
      if (ini.open(QIODevice::ReadOnly)) {
        for (const QByteArray& l : ini.readAll().split('\n')) {
          const QString line = QString::fromLocal8Bit(l).trimmed();
          if (!line.startsWith("DatabaseFolder=", Qt::CaseInsensitive) && !line.isEmpty()) lines << line;
        }
        ini.close();
      }
      int config = lines.indexOf(QRegularExpression("\\[Config\\]", QRegularExpression::CaseInsensitiveOption));
      if (config < 0) {
        lines << "[Config]";
        config = int(lines.size()) - 1;
      }
      lines.insert(config + 1, "DatabaseFolder=" + folders[i]);
      ini.open(QIODevice::WriteOnly | QIODevice::Truncate);
      ini.write((lines.join("\r\n") + "\r\n").toLocal8Bit());
      ini.close();
      const TRun run = Launch(work + "/Pictavo", env);
      if (!run.ok) return 1;
      if (r >= 0)
        results[i].push_back(run);
      else
        cold[i] = run;
    }

  TBenchReport report;
  std::vector<TBenchRuns> ms(sizes.size()), mb(sizes.size());
  for (size_t i = 0; i < sizes.size(); ++i)
    for (const TRun& r : results[i]) {
      ms[i].Add(r.ms);
      mb[i].Add(double(r.peakKb) / 1024);
    }
  for (size_t i = 0; i < sizes.size(); ++i) {
    std::printf("  %8d pictures\n", sizes[i]);
    const QString peer = QString::asprintf("peer: the empty catalogue, median %.0f ms", ms[0].Median());
    if (i == 0) {
      report.Note(QStringLiteral("first window"), QString::asprintf("median %.0f ms, worst %.0f ms", ms[0].Median(),
                                                                    ms[0].Worst()));
      report.Note(QStringLiteral("  first start of the day"), QString::asprintf("%.0f ms", cold[0].ms));
      report.Note(QStringLiteral("peak memory"), QString::asprintf("median %.1f MB", mb[0].Median()));
      continue;
    }
    report.Runs(QStringLiteral("first window"), ms[i], "ms", 1.2 * ms[0].Median(), -1, peer + ", goal 1.2 x");
    report.Ratio(QStringLiteral("  first start of the day, to the empty one's"), cold[i].ms, cold[0].ms, 1.2,
                 QString::asprintf("%.0f ms against %.0f ms", cold[i].ms, cold[0].ms));
    report.AtMost(QStringLiteral("peak memory over the empty catalogue's"), mb[i].Median() - mb[0].Median(), 30, "MB",
                  QString::asprintf("%.1f MB against %.1f MB (medians)", mb[i].Median(), mb[0].Median()));
  }
  return report.Finish();
}
