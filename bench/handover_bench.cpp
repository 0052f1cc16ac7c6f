// A picture handed to the running program by a later start, as a file
// manager or a shell does it: `Pictavo /ADD=IMAGE photo.jpg` run as a whole
// process while the program runs with a page open, timed from the launch to
// the picture placed on the page and committed (its file under its final
// name in the images folder). Beside it, the peer: djpeg decoding the same
// file as a whole process, and the later start's own life (launch to exit).
//
//   QT_QPA_PLATFORM=offscreen scripts/install.sh /tmp/pv-install
//   build/bench/handover_bench /tmp/pv-install [runs]
//
// The running program is this process: the installation's catalogue (its
// dictionary included) copied into a program folder of its own, one album
// with one page, the main window shown and its start-up work over; the
// later starts are the installation's own Pictavo, on that program folder.
// The photograph is 4000 x 3000 (ImageMagick, as BenchCatalogue.h makes
// them). Every figure is taken three ways: on a quiet machine, beside a
// busy loop on every core in sessions of their own (as a desktop's other
// programs run), and beside the same loops in the bench's own session.
// Beside each time, the processor time it took: the later start's whole
// process, and the running program's from launch to placed, against
// djpeg's. Goal in each: median within 1.5 x djpeg's median, worst within
// 3 x djpeg's worst; exits 1 when one is missed.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "BenchReport.h"
#include "dm/DataMod.h"
#include "lib/app/AppInstance.h"
#include "lib/app/AppServices.h"
#include "lib/app/PendingImages.h"
#include "lib/forms/KnowMsg.h"
#include "platform/IniFile.h"
#include "support/BenchCatalogue.h"
#include "support/TestEnv.h"
#include "wnd/HandOver.h"
#include "wnd/Main.h"
#include "wnd/album/WindowList.h"

namespace {

constexpr double kMedianGoal = 1.5, kWorstGoal = 3.0;

[[noreturn]] void Fail(const QString& AWhy) {
  std::fprintf(stderr, "handover_bench: %s\n", qPrintable(AWhy));
  std::exit(2);
}

// Pictures on disc under their final names: one more once a placed
// picture's row is committed.
int FinalFiles() {
  int n = 0;
  for (const QString& f : QDir(GetImagesFolder()).entryList(QDir::Files))
    if (!f.endsWith(PV_PENDING_SUFFIX) && f.endsWith(QLatin1String(".jpg"), Qt::CaseInsensitive)) ++n;
  return n;
}

struct TRun {
  double received = 0;  // launch to the hand-over message received by the running program
  double placed = 0;    // launch to picture committed
  double exited = 0;  // launch to the later start's end
  double gap = 0;     // the running program's longest wait of its event loop
  double startCpu = 0;    // the later start's processor time
  double programCpu = 0;  // the running program's, launch to placed
};

TRun HandOver(const std::string& AProgram, const QString& APhoto, TfMain& AMain) {
  const int before = FinalFiles();
  const int controls = int(AMain.ImgList.size());
  QElapsedTimer clock;
  TBenchLoopProbe probe;
  TRun run;
  // The hand-over's message reaching the running program (the window takes
  // it first, then places the picture from its next turn of the loop).
  const QMetaObject::Connection message =
      QObject::connect(AppInstanceListener(), &TAppInstanceListener::MessageReceived, [&] {
        if (run.received == 0) run.received = BenchMs(clock);
      });
  // The running program waits in its event loop as the real one does, not
  // turning it without a pause: the loop wakes at most every millisecond to
  // look for the later start's end, and its processor time stays the
  // program's own.
  QTimer tick;
  tick.setTimerType(Qt::PreciseTimer);
  tick.start(1);
  const double cpu = BenchOwnCpuMs();
  clock.start();
  probe.Start();
  const pid_t pid = BenchSpawn(AProgram, {"/ADD=IMAGE", QFile::encodeName(APhoto).toStdString()});
  if (pid == 0) Fail(QStringLiteral("cannot start ") + QString::fromStdString(AProgram));
  while (run.placed == 0 || run.exited == 0) {
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    if (run.exited == 0) {
      int status = 0;
      rusage usage{};
      if (wait4(pid, &status, WNOHANG, &usage) == pid) {
        run.exited = BenchMs(clock);
        run.startCpu = BenchRusageMs(usage.ru_utime) + BenchRusageMs(usage.ru_stime);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
          Fail(QStringLiteral("the later start ended with status %1").arg(status));
      }
    }
    // The folder is looked at only once the page has the picture.
    if (run.placed == 0 && int(AMain.ImgList.size()) > controls && FinalFiles() > before) {
      run.placed = BenchMs(clock);
      run.programCpu = BenchOwnCpuMs() - cpu;
    }
    if (clock.elapsed() > 60000) Fail(QStringLiteral("the picture was not placed within a minute"));
  }
  run.gap = probe.Stop();
  QObject::disconnect(message);
  // The next start finds the program idle again.
  while (HandOverPending() || AMain.timParams->isActive()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  return run;
}

TBenchProcessRun Djpeg(const QString& APhoto) {
  const TBenchProcessRun r = BenchProcessRun(BenchDjpeg(), {"-outfile", "/dev/null", QFile::encodeName(APhoto).toStdString()});
  if (!r.Ok()) Fail(QStringLiteral("djpeg failed (libjpeg-turbo-progs)"));
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s INSTALLED_PROGRAM_FOLDER [runs]\n", argv[0]);
    return 2;
  }
  const QString install = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
  const int runs = argc > 2 ? std::max(3, atoi(argv[2])) : 11;
  const QString program = install + QStringLiteral("/Pictavo");
  if (!QFileInfo(program).isExecutable() || !QFileInfo::exists(install + QStringLiteral("/PICTAVO.GDB")))
    Fail(install + QStringLiteral(" holds no installed Pictavo"));

  // The program folder of the running program, which the later starts share.
  TTestEnv env;
  env.writeMachineKey(QStringLiteral("ENGLISH"));
  if (!QFile::copy(install + QStringLiteral("/PICTAVO.GDB"), env.path(QStringLiteral("PICTAVO.GDB"))))
    Fail(QStringLiteral("cannot copy the catalogue"));
  QFile::setPermissions(env.path(QStringLiteral("PICTAVO.GDB")), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  RunOnCatalogue(env.path(QStringLiteral("PICTAVO.GDB")),
                 QStringLiteral("EXECUTE BLOCK AS DECLARE A INTEGER; BEGIN A = GEN_ID(GEN_ALBUM, 1); "
                                "INSERT INTO ALBUM (ALBUM_KEY, NAME, READONLY) VALUES (:A, 'Bench', 'F'); "
                                "INSERT INTO \"PAGE\" (PAGE_KEY, PAGEALBUM_KEY, NAME, \"ORDER\", BGCOLOR) VALUES "
                                "(GEN_ID(GEN_PAGE, 1), :A, 'Page', 1, 16777215); END"));
  InitAppServices();
  QDir().mkpath(GetImagesFolder());
  // The tip that follows a placed picture, silenced as by its check box.
  TIniFile(GetSettingsFile()).WriteBool(PV_TIPS_SECTION, QString::number(0x1000001), true);
  TIniFile(GetSettingsFile()).WriteBool(QStringLiteral("DOC"), QStringLiteral("TutorialShown"), true);
  const QString photo = BenchPhotos(1, QSize(4000, 3000)).first();

  auto dm = std::make_unique<TDM>();
  if (FindAppMutex(QStringLiteral("Pictavo"))) Fail(QStringLiteral("another instance holds the guard"));
  env.ui.answer = [](QDialog* d) {
    if (auto* chooser = qobject_cast<TfAlbumListOpenApp*>(d)) {
      chooser->btnOpenClick();
      return chooser->result();
    }
    return int(mrOk);
  };
  auto window = std::make_unique<TfMain>();
  window->resize(1024, 740);
  window->show();
  QElapsedTimer ready;
  ready.start();
  while ((window->timParams->isActive() || HandOverPending()) && ready.elapsed() < 30000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  if (window->ImgList.size() != 0 || DM->ibPage.IsEmpty()) Fail(QStringLiteral("the page did not open"));

  std::printf("a picture handed to the running program (4000 x 3000), whole processes, %d runs each way\n", runs);
  TBenchReport report;
  int placedCount = 0;
  for (const TBenchLoad load : {blQuiet, blBusyOwnSession, blBusyProgramSession}) {
    const std::unique_ptr<TBusyCores> busy = BenchLoadOn(load);
    std::printf("-- %s (load %.1f)\n", BenchLoadName(load), BenchLoadAverage());
    TBenchRuns received, placing, placed, exited, gaps, djpeg, startCpu, programCpu, djpegCpu;
    // Round robin, a warm-up of each first, so the file cache treats both alike.
    for (int r = -1; r < runs; ++r) {
      const TRun run = HandOver(program.toStdString(), photo, *window);
      ++placedCount;
      const TBenchProcessRun peer = Djpeg(photo);
      if (r < 0) continue;
      received.Add(run.received);
      placing.Add(run.placed - run.received);
      placed.Add(run.placed);
      gaps.Add(run.gap);
      exited.Add(run.exited);
      startCpu.Add(run.startCpu);
      programCpu.Add(run.programCpu);
      djpeg.Add(peer.Ms);
      djpegCpu.Add(peer.CpuMs);
    }
    const QString peer = QString::asprintf("peer: djpeg of the same file, median %.1f ms, worst %.1f ms",
                                           djpeg.Median(), djpeg.Worst());
    report.Runs(QStringLiteral("launch to picture placed"), placed, "ms", peer);
    report.Runs(QStringLiteral("  of which launch to the message received"), received, "ms");
    report.Runs(QStringLiteral("  of which message received to placed"), placing, "ms");
    report.Runs(QStringLiteral("launch to the later start's end"), exited, "ms");
    report.Runs(QStringLiteral("the running window's longest event-loop wait"), gaps, "ms");
    report.Note(QStringLiteral("processor: later start / program / djpeg"),
                QString::asprintf("median %.1f ms / %.1f ms / %.1f ms", startCpu.Median(), programCpu.Median(),
                                  djpegCpu.Median()));
    const QString how = QStringLiteral(" (%1)").arg(QString::fromLatin1(BenchLoadName(load)));
    report.Ratio(QStringLiteral("placed / djpeg, medians") + how, placed.Median(), djpeg.Median(), kMedianGoal,
                 QStringLiteral("djpeg"));
    report.Ratio(QStringLiteral("placed / djpeg, worst runs") + how, placed.Worst(), djpeg.Worst(), kWorstGoal,
                 QStringLiteral("djpeg"));
  }
  if (int(window->ImgList.size()) != placedCount)
    Fail(QStringLiteral("%1 pictures placed of %2").arg(window->ImgList.size()).arg(placedCount));

  window->hide();
  window.reset();
  dm.reset();
  return report.Finish();
}
