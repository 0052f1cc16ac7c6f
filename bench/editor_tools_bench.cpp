// The picture editor on photographs (ImageMagick plasma scenes with grain),
// as the user meets it:
// - each slider tool's preview on a 1024 x 768 picture, the operation alone
//   and in the editor's window up to the picture painted (goal 30 ms);
// - flips, mirrors and quarter turns of a picture of about 3 MB on disk, in
//   the window up to the picture painted, beside the bare decode of that
//   file (goal 30 ms): eight in a row from a freshly opened picture (median,
//   worst and first), and one a second after opening;
// - the flesh-balancing chooser, from the command to its six tiles painted
//   (goal 300 ms), and the chosen result in the picture;
// - the memory that undo and redo hold over 20 steps.
// Run under a real X server (xvfb-run) to see what the user sees; the
// offscreen platform is the default.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSlider>
#include <QThread>
#include <QToolButton>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <set>
#include <vector>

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

double ms(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double worst(const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); }

long rssKb() {
  QFile f("/proc/self/status");
  if (!f.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLong();
  return 0;
}

template <class F>
void preview(const char* name, const QImage& photo, const TRect& zone, F effect) {
  std::vector<double> v;
  for (int i = 0; i < kRuns; ++i) {
    QElapsedTimer t;
    t.start();
    const QImage r = ApplyZoneRule(photo, zone, effect);
    v.push_back(ms(t));
    if (r.isNull()) std::printf("%s: no result\n", name);
  }
  std::printf("  %-40s %7.1f ms (median of %d, worst %.1f)   goal 30 ms\n", name, median(v), kRuns, worst(v));
}

// The editor on AFile, shown and painted.
std::unique_ptr<TfEditImage> openEditor(const QString& AFile) {
  auto e = std::make_unique<TfEditImage>();
  e->SetImagePath(AFile);
  e->LoadImage();
  e->show();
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
  return ms(t);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  TTestEnv env;
  env.writeMachineKey("ENGLISH");
  gQivLang.ImpDictFromFile(SourcePath("/assets/pictavo.dic"));
  QDir().mkpath(env.home());
  std::printf("platform: %s\n", qPrintable(QGuiApplication::platformName()));

  // ImageMagick photographs: the one for the previews and a camera's of
  // about 3 MB for the commands.
  const QImage photo =
      jpegcodec::DecodeFile(BenchPhotos(1, QSize(kWidth, kHeight)).first()).convertToFormat(QImage::Format_RGB32);
  const TRect none = Rect(-1, -1, -1, -1);
  const TRect zone = Rect(200, 150, 712, 534);
  std::printf("picture: %d x %d\n", photo.width(), photo.height());
  for (const TRect& z : {none, zone}) {
    std::printf(z.Left < 0 ? "preview operation, whole picture:\n" : "preview operation, zone of 512 x 384:\n");
    preview("Brightness/Contrast (40, 60)", photo, z, [](const QImage& p) { return ContrastEffect(p, {40, 60}); });
    preview("Red/Green/Blue (30, -20, 10)", photo, z, [](const QImage& p) { return RGBEffect(p, {30, -20, 10}); });
    preview("Hue/Saturation/Lightness (50, 40, -20)", photo, z,
            [](const QImage& p) { return HueSaturEffect(p, {50, 40, -20}); });
    preview("Angle adjustment (1.5 degrees)", photo, z, [](const QImage& p) { return CalibrateEffect(p, {150, 0}); });
  }

  // The tools' previews in the editor's window, up to the picture painted.
  {
    const QString small = env.path("small.jpg");
    jpegcodec::EncodeFile(photo, small);
    auto editor = openEditor(small);
    std::printf("preview in the window, %d x %d, up to the picture painted:\n", kWidth, kHeight);
    const auto tool = [&](const char* name, TfToolImgEdit& t, const std::function<void(int)>& move) {
      t.show();
      std::vector<double> v;
      for (int i = 0; i < kRuns; ++i) {
        move(i);
        v.push_back(painted(editor.get(), [&] { t.timTimerTimer(); }));
      }
      std::printf("  %-40s %7.1f ms (median of %d, worst %.1f)   goal 30 ms\n", name, median(v), kRuns, worst(v));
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

  // Commands on a picture of about 3 MB.
  {
    const QString big = env.path("big.jpg");
    QFile::copy(BenchPhotos(1, QSize(kBigWidth, kBigHeight)).first(), big);
    std::vector<double> decode;
    for (int i = 0; i < 5; ++i) {
      QElapsedTimer t;
      t.start();
      const QImage img = jpegcodec::DecodeFile(big);
      decode.push_back(ms(t));
    }
    std::printf("picture of %d x %d, %.1f MB on disk; bare decode of the file %.1f ms\n", kBigWidth, kBigHeight,
                double(QFileInfo(big).size()) / 1e6, median(decode));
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
      std::vector<double> v;
      for (int i = 0; i < kCommands; ++i)
        v.push_back(painted(fresh.get(), [&] { (fresh.get()->*c.action)->trigger(); }));
      std::printf("  %-22s median %6.1f ms, worst %6.1f ms, first %6.1f ms   goal < 30 ms; decode %.1f ms\n",
                  c.name, median(v), worst(v), v.front(), median(decode));
      std::printf("    each:");
      for (double x : v) std::printf(" %.1f", x);
      std::printf("\n");
      // As a user meets it: the picture looked at for a second first.
      auto rested = openEditor(big);
      QElapsedTimer idle;
      idle.start();
      while (idle.elapsed() < 1000) {
        QApplication::processEvents();
        QThread::msleep(10);
      }
      std::printf("    first command 1 s after opening: %.1f ms   goal < 30 ms\n",
                  painted(rested.get(), [&] { (rested.get()->*c.action)->trigger(); }));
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
      opened = ms(t);
      c->Buttons()[2]->click();
      c->hide();
      return c->result();
    };
    std::vector<double> open, total;
    for (int i = 0; i < 3; ++i) {
      t.start();
      total.push_back(painted(editor.get(), [&] { editor->actFleshBalancing->trigger(); }));
      open.push_back(opened);
    }
    std::printf("flesh balancing chooser, %d x %d: tiles painted %.1f ms (worst %.1f)   goal 300 ms\n", kBigWidth,
                kBigHeight, median(open), worst(open));
    std::printf("  third tile chosen, result painted: %.1f ms from the command\n", median(total));
  }

  // Undo and redo: 20 commands, then 20 undos and 20 redos.
  const double pictureMb = double(photo.sizeInBytes()) / (1024 * 1024);
  const long before = rssKb();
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
      peak = std::max(peak, rssKb());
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
    const double commands = ms(t);
    t.restart();
    for (int i = 0; i < 20; ++i) {
      doc.DoUndo();
      count();
    }
    for (int i = 0; i < 20; ++i) {
      doc.DoRedo();
      count();
    }
    std::printf("20 commands %.1f ms; 20 undos and 20 redos %.2f ms\n", commands, ms(t));
  }
  std::printf("picture copy: %.1f MB; most pictures held at once: %zu; memory growth at the peak: %.1f MB (%.1f copies)\n",
              pictureMb, peakBuffers, (peak - before) / 1024.0, (peak - before) / 1024.0 / pictureMb);
  return 0;
}
