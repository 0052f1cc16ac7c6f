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
// them). Goal: median within 2 x djpeg's median, worst within 3 x djpeg's
// worst; exits 1 when either is missed.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <memory>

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

constexpr double kMedianGoal = 2.0, kWorstGoal = 3.0;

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
};

TRun HandOver(const QString& AProgram, const QString& APhoto, TfMain& AMain) {
  const int before = FinalFiles();
  const int controls = int(AMain.ImgList.size());
  QProcess p;
  p.setProcessChannelMode(QProcess::ForwardedChannels);
  QElapsedTimer clock;
  TBenchLoopProbe probe;
  clock.start();
  probe.Start();
  p.start(AProgram, {QStringLiteral("/ADD=IMAGE"), APhoto});
  TRun run;
  // The hand-over's message reaching the running program (the window takes
  // it first, then places the picture from its next turn of the loop).
  const QMetaObject::Connection message =
      QObject::connect(AppInstanceListener(), &TAppInstanceListener::MessageReceived, [&] {
        if (run.received == 0) run.received = BenchMs(clock);
      });
  if (!p.waitForStarted(10000)) Fail(QStringLiteral("cannot start ") + AProgram);
  while (run.placed == 0 || run.exited == 0) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    if (run.exited == 0 && p.state() == QProcess::NotRunning) {
      run.exited = BenchMs(clock);
      if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        Fail(QStringLiteral("the later start ended with %1").arg(p.exitCode()));
    }
    if (run.placed == 0 && FinalFiles() > before && int(AMain.ImgList.size()) > controls) run.placed = BenchMs(clock);
    if (clock.elapsed() > 60000) Fail(QStringLiteral("the picture was not placed within a minute"));
  }
  run.gap = probe.Stop();
  QObject::disconnect(message);
  // The next start finds the program idle again.
  while (HandOverPending() || AMain.timParams->isActive()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  return run;
}

double Djpeg(const QString& APhoto) {
  const double t = BenchProcessMs(BenchDjpeg(), {"-outfile", "/dev/null", QFile::encodeName(APhoto).toStdString()});
  if (t < 0) Fail(QStringLiteral("djpeg failed (libjpeg-turbo-progs)"));
  return t;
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

  std::printf("a picture handed to the running program (4000 x 3000), whole processes, %d runs\n", runs);
  TBenchRuns received, placing, placed, exited, gaps, djpeg;
  // Round robin, a warm-up of each first, so the file cache treats both alike.
  for (int r = -1; r < runs; ++r) {
    const TRun run = HandOver(program, photo, *window);
    const double peer = Djpeg(photo);
    if (r < 0) continue;
    received.Add(run.received);
    placing.Add(run.placed - run.received);
    placed.Add(run.placed);
    gaps.Add(run.gap);
    exited.Add(run.exited);
    djpeg.Add(peer);
  }
  if (int(window->ImgList.size()) != runs + 1) Fail(QStringLiteral("%1 pictures placed").arg(window->ImgList.size()));

  TBenchReport report;
  const QString peer = QString::asprintf("peer: djpeg of the same file, median %.1f ms, worst %.1f ms",
                                         djpeg.Median(), djpeg.Worst());
  report.Runs(QStringLiteral("launch to picture placed"), placed, "ms", peer);
  report.Runs(QStringLiteral("  of which launch to the message received"), received, "ms");
  report.Runs(QStringLiteral("  of which message received to placed"), placing, "ms");
  report.Runs(QStringLiteral("launch to the later start's end"), exited, "ms");
  report.Runs(QStringLiteral("the running window's longest event-loop wait"), gaps, "ms");
  report.Ratio(QStringLiteral("placed / djpeg, medians"), placed.Median(), djpeg.Median(), kMedianGoal,
               QStringLiteral("djpeg"));
  report.Ratio(QStringLiteral("placed / djpeg, worst runs"), placed.Worst(), djpeg.Worst(), kWorstGoal,
               QStringLiteral("djpeg"));
  window->hide();
  window.reset();
  dm.reset();
  return report.Finish();
}
