// The picture editor on photographs (ImageMagick plasma scenes with grain),
// as the user meets it:
// - each slider tool's preview, the operation alone on a 1024 x 768 picture
//   and in the editor's window up to the picture painted, on that picture and
//   on a camera's picture of 3264 x 2448 (goal 30 ms);
// - flips, mirrors and quarter turns of the camera's picture (about 3 MB on
//   disk), in the window up to the picture painted, beside djpeg decoding
//   the same file as a whole process (goal 30 ms): eight in a row from a
//   freshly opened picture (median, worst and first), and one a second
//   after opening;
// - the flesh-balancing chooser, from the command to its six tiles painted
//   (goal 300 ms), and the chosen result in the picture;
// - the memory that undo and redo hold over 20 steps.
// Exits 1 when a figure misses its goal. Run under a real X server
// (xvfb-run) to see what the user sees; the offscreen platform is the default.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSlider>
#include <QThread>
#include <QToolButton>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <set>
#include <vector>

#include "BenchReport.h"
#include "lib/jpeg/JpegCodec.h"
#include "lib/lan/PvCpn.h"
#include "lib/lan/QivLan.h"
#include "support/BenchCatalogue.h"
#include "support/TestEnv.h"
#include "support/TestPictures.h"
#include "wnd/pictures/editor/EditDocument.h"
#include "wnd/pictures/editor/EditImage.h"
#include "wnd/pictures/editor/PreviewSelect.h"
#include "wnd/pictures/editor/tools/ToolOperations.h"
#include "wnd/pictures/editor/tools/ToolWindows.h"

namespace {

constexpr int kWidth = 1024, kHeight = 768, kRuns = 15;
// About 3 MB as a camera JPEG at the program's quality.
constexpr int kBigWidth = 3264, kBigHeight = 2448;
constexpr double kPreviewGoal = 30, kCommandGoal = 30, kChooserGoal = 300;

template <class F>
void preview(TBenchReport& AReport, const QString& AName, const QImage& APhoto, const TRect& AZone, F AEffect) {
  TBenchRuns v;
  for (int i = 0; i < kRuns; ++i) {
    QElapsedTimer t;
    t.start();
    const QImage r = ApplyZoneRule(APhoto, AZone, AEffect);
    v.Add(BenchMs(t));
    if (r.isNull()) std::printf("%s: no result\n", qPrintable(AName));
  }
  AReport.Runs(AName, v, "ms", kPreviewGoal);
}

// The editor on AFile, shown and painted.
std::unique_ptr<TfEditImage> openEditor(const QString& AFile) {
  auto e = std::make_unique<TfEditImage>();
  e->SetImagePath(AFile);
  e->LoadImage();
  e->show();
  // A user presses nothing before the window is on the screen: on a real
  // display it is mapped and first painted some events later.
  BenchTurnEventLoop(2000, [&] { return e->windowHandle() && e->windowHandle()->isExposed(); }, 1);
  QApplication::processEvents();
  return e;
}

// The time from AStep to its result painted in the window.
double painted(QWidget* AWindow, const std::function<void()>& AStep) {
  QElapsedTimer t;
  t.start();
  AStep();
  AWindow->repaint();
  QApplication::processEvents();
  return BenchMs(t);
}

// The four tools' previews in the editor's window on AFile, from the timer
// firing to the picture painted; the first preview of each tool is the
// first run.
void toolsInWindow(TBenchReport& AReport, const QString& AFile, const QString& ASize) {
  auto editor = openEditor(AFile);
  std::printf("preview in the window, %s, up to the picture painted:\n", qPrintable(ASize));
  const auto tool = [&](const char* name, TfToolImgEdit& t, const std::function<void(int)>& move) {
    t.show();
    TBenchRuns v;
    for (int i = 0; i < kRuns; ++i) {
      move(i);
      v.Add(painted(editor.get(), [&] { t.timTimerTimer(); }));
    }
    AReport.Runs(QStringLiteral("%1, %2").arg(QLatin1String(name), ASize), v, "ms", kPreviewGoal);
    t.btnCancelClick();
  };
  {
    TfToolContrast t(editor.get());
    tool("Brightness/Contrast", t, [&](int i) {
      t.trkBrightness->setValue(20 + i);
      t.trkContrast->setValue(40 - i);
    });
  }
  {
    TfToolRGB t(editor.get());
    tool("Red/Green/Blue", t, [&](int i) { t.trkRed->setValue(10 + i); });
  }
  {
    TfToolHueSatur t(editor.get());
    tool("Hue/Saturation/Lightness", t, [&](int i) { t.trkSaturation->setValue(30 + i); });
  }
  {
    TfToolCalibrate t(editor.get());
    tool("Angle adjustment", t, [&](int i) { t.trkAngle->setValue(100 + i); });
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  TTestEnv env;
  env.writeMachineKey("ENGLISH");
  gQivLang.ImpDictFromFile(SourcePath("/assets/pictavo.dic"));
  QDir().mkpath(env.home());
  std::printf("platform: %s, %d processors\n", qPrintable(QGuiApplication::platformName()),
              QThread::idealThreadCount());
  TBenchReport report;

  // ImageMagick photographs: the one for the previews and a camera's of
  // about 3 MB for the previews on a camera's picture and the commands.
  const QImage photo =
      jpegcodec::DecodeFile(BenchPhotos(1, QSize(kWidth, kHeight)).first()).convertToFormat(QImage::Format_RGB32);
  const QString big = env.path("big.jpg");
  QFile::copy(BenchPhotos(1, QSize(kBigWidth, kBigHeight)).first(), big);
  const TRect none = Rect(-1, -1, -1, -1);
  const TRect zone = Rect(200, 150, 712, 534);
  std::printf("picture: %d x %d\n", photo.width(), photo.height());
  for (const TRect& z : {none, zone}) {
    std::printf(z.Left < 0 ? "preview operation, whole picture:\n" : "preview operation, zone of 512 x 384:\n");
    const QString where = z.Left < 0 ? QStringLiteral("whole") : QStringLiteral("zone");
    preview(report, "Brightness/Contrast (40, 60), " + where, photo, z,
            [](const QImage& p) { return ContrastEffect(p, {40, 60}); });
    preview(report, "Red/Green/Blue (30, -20, 10), " + where, photo, z,
            [](const QImage& p) { return RGBEffect(p, {30, -20, 10}); });
    preview(report, "Hue/Saturation/Lightness (50, 40, -20), " + where, photo, z,
            [](const QImage& p) { return HueSaturEffect(p, {50, 40, -20}); });
    preview(report, "Angle adjustment (1.5 degrees), " + where, photo, z,
            [](const QImage& p) { return CalibrateEffect(p, {150, 0}); });
  }

  // The tools' previews in the editor's window, up to the picture painted.
  {
    const QString small = env.path("small.jpg");
    jpegcodec::EncodeFile(photo, small);
    toolsInWindow(report, small, QStringLiteral("%1 x %2").arg(kWidth).arg(kHeight));
    toolsInWindow(report, big, QStringLiteral("%1 x %2").arg(kBigWidth).arg(kBigHeight));
  }

  // Commands on a picture of about 3 MB.
  {
    // The floor: djpeg decoding the file as a whole process.
    TBenchRuns decode;
    for (int i = 0; i < 5; ++i) {
      const double d = BenchProcessMs(BenchDjpeg(), {"-outfile", "/dev/null", QFile::encodeName(big).toStdString()});
      if (d >= 0) decode.Add(d);
    }
    const QString floor = decode.Empty() ? QStringLiteral("djpeg not installed")
                                         : QString::asprintf("djpeg, whole process, %.1f ms", decode.Median());
    std::printf("picture of %d x %d, %.1f MB on disk; %s\n", kBigWidth, kBigHeight, double(QFileInfo(big).size()) / 1e6,
                qPrintable(floor));
    // Each command from a freshly opened picture, more times than the undo
    // stack holds, so that the first commands (nothing to recycle yet) and
    // the later ones (the oldest undo step dropped each time) both count.
    constexpr int kCommands = 8;
    struct Command {
      const char* name;
      TqivAction_PV* TfEditImage::*action;
    } commands[] = {{"Vertical flip", &TfEditImage::actFlip},
                    {"Horizontal mirror", &TfEditImage::actMirror},
                    {"Quarter turn 90", &TfEditImage::actRotate90},
                    {"Half turn 180", &TfEditImage::actRotate180},
                    {"Quarter turn 270", &TfEditImage::actRotate270}};
    std::printf("command in the window from a freshly opened picture, up to the picture painted (%d in a row):\n",
                kCommands);
    for (const Command& c : commands) {
      auto fresh = openEditor(big);
      TBenchRuns v;
      for (int i = 0; i < kCommands; ++i) v.Add(painted(fresh.get(), [&] { (fresh.get()->*c.action)->trigger(); }));
      // The first two matter most: the user turns a picture once or twice.
      report.Runs(QStringLiteral("%1, %2 in a row").arg(QLatin1String(c.name)).arg(kCommands), v, "ms", kCommandGoal,
                  kCommandGoal, floor);
      std::printf("    each:");
      for (double x : v.Values) std::printf(" %.1f", x);
      std::printf("\n");
      fresh.reset();
      // As a user meets it: the picture looked at for a second first, then
      // the command twice.
      auto rested = openEditor(big);
      QElapsedTimer idle;
      idle.start();
      while (idle.elapsed() < 1000) {
        QApplication::processEvents();
        QThread::msleep(10);
      }
      TBenchRuns first;
      for (int i = 0; i < 2; ++i) {
        first.Add(painted(rested.get(), [&] { (rested.get()->*c.action)->trigger(); }));
        QApplication::processEvents();
        QThread::msleep(300);
      }
      report.Runs(QStringLiteral("%1, 1 s after opening").arg(QLatin1String(c.name)), first, "ms", kCommandGoal,
                  kCommandGoal, floor);
    }
    auto editor = openEditor(big);

    // The chooser: from the command to its tiles painted, then the third
    // tile chosen up to the picture painted.
    double opened = 0;
    QElapsedTimer t;
    env.ui.answer = [&](QDialog* d) {
      auto* c = qobject_cast<TfPreviewSelect*>(d);
      if (!c) return int(mrOk);
      c->show();
      c->repaint();
      opened = BenchMs(t);
      c->Buttons()[2]->click();
      c->hide();
      return c->result();
    };
    TBenchRuns open, total;
    for (int i = 0; i < 3; ++i) {
      t.start();
      total.Add(painted(editor.get(), [&] { editor->actFleshBalancing->trigger(); }));
      open.Add(opened);
    }
    report.Runs(QStringLiteral("flesh balancing chooser, tiles painted"), open, "ms", kChooserGoal, kChooserGoal);
    report.Note(QStringLiteral("third tile chosen, result painted"),
                QString::asprintf("%.1f ms from the command (median)", total.Median()));
  }

  // Undo and redo: 20 commands, then 20 undos and 20 redos.
  const double pictureMb = double(photo.sizeInBytes()) / (1024 * 1024);
  const long before = BenchResidentKb();
  long peak = before;
  size_t peakBuffers = 0;
  {
    TEditDocument doc;
    doc.SetPicture(photo);
    const auto count = [&] {
      std::set<const uchar*> buffers{doc.Picture().constBits(), doc.Original().constBits()};
      for (const TEditStep& s : doc.UndoList()) buffers.insert(s.Picture.constBits());
      for (const TEditStep& s : doc.RedoList()) buffers.insert(s.Picture.constBits());
      buffers.erase(nullptr);  // a flip's step holds no picture
      peakBuffers = std::max(peakBuffers, buffers.size());
      peak = std::max(peak, BenchResidentKb());
    };
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < 20; ++i) {
      if (i % 2)
        doc.Mirror();
      else
        doc.Flip();
      count();
    }
    const double commands = BenchMs(t);
    t.restart();
    for (int i = 0; i < 20; ++i) {
      doc.DoUndo();
      count();
    }
    for (int i = 0; i < 20; ++i) {
      doc.DoRedo();
      count();
    }
    report.Note(QStringLiteral("20 flips and mirrors; 20 undos and 20 redos"),
                QString::asprintf("%.1f ms; %.2f ms", commands, BenchMs(t)));
  }
  report.Note(QStringLiteral("picture copy"), QString::asprintf("%.1f MB", pictureMb));
  report.Note(QStringLiteral("most pictures held at once over 20 steps"),
              QStringLiteral("%1 (the working and the loaded picture are 2)").arg(peakBuffers));
  report.Note(QStringLiteral("memory growth at the peak"),
              QString::asprintf("%.1f MB (%.1f copies)", (peak - before) / 1024.0, (peak - before) / 1024.0 / pictureMb));
  return report.Finish();
}
