// The full-screen viewer moving to the next picture, on an album of 30
// photograph-like pictures stored at the largest import resolution the
// settings offer (1280 pixels): the time from the command to the new picture
// painted, beside a bare decode of the same file. Goals: median under 40 ms,
// worst under 100 ms. Run under a real X server (xvfb-run) to see what the
// user sees; the offscreen platform is the default.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "dm/DataMod.h"
#include "lib/app/AppServices.h"
#include "lib/jpeg/JpegCodec.h"
#include "lib/lan/QivLan.h"
#include "support/TestCatalogue.h"
#include "support/TestEnv.h"
#include "support/TestPictures.h"
#include "wnd/pictures/PreviewImage.h"

namespace {
constexpr int kPictures = 30;
double ms(QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}
}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  TTestEnv env;
  env.writeMachineKey("ENGLISH");
  MakeTestCatalogue(env);
  auto dm = std::make_unique<TDM>();
  gQivLang.ImpDictFromFile(SourcePath("/assets/pictavo.dic"));
  QDir().mkpath(GetImagesFolder());
  dm->ibAlbum.Append();
  dm->ibAlbumNAME->SetAsString("Bench");
  dm->ibAlbum.Post();
  dm->ibPage.Append();
  dm->ibPageNAME->SetAsString("p");
  dm->ibPageORDER->SetAsInteger(1);
  dm->ibPage.Post();
  QStringList files;
  for (int i = 0; i < kPictures; ++i) {
    const QString name = QString("pic%1.jpg").arg(i);
    jpegcodec::EncodeFile(MakePhotoLike(1280, 960, unsigned(i + 1)), GetImageFilePath(name));
    files << GetImageFilePath(name);
    dm->ibPicture.Append();
    dm->ibPicturePICTPATH->SetAsString(name);
    dm->ibPictureDESCRIPTION->SetAsString("A walk along the harbour");
    dm->ibPicture.Post();
  }
  dm->Commit();

  std::vector<double> decode;
  for (const QString& f : files) {
    QElapsedTimer t;
    t.start();
    const QImage img = jpegcodec::DecodeFile(f);
    decode.push_back(ms(t));
    if (img.isNull()) std::fprintf(stderr, "decode failed\n");
  }

  TfPreviewImage viewer;
  viewer.resize(1600, 1000);
  viewer.Prepare(dm->ibAlbumALBUM_KEY->AsInteger(), -1);
  // Opening the window is not a step: the window's first paint (the server
  // mapping it, the backing store made) is timed on its own line, and the
  // steps start once the window is on screen.
  QElapsedTimer opening;
  opening.start();
  viewer.show();
  while (!(viewer.windowHandle() && viewer.windowHandle()->isExposed()) && opening.elapsed() < 5000)
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  viewer.repaint();
  QApplication::processEvents();
  const double opened = ms(opening);
  std::vector<double> steps;
  for (int i = 1; i < kPictures; ++i) {
    // The user looks at a picture for a while before moving on.
    QElapsedTimer pause;
    pause.start();
    while (pause.elapsed() < 150) QApplication::processEvents(QEventLoop::AllEvents, 20);
    QElapsedTimer t;
    t.start();
    viewer.NextImage();
    viewer.repaint();
    QApplication::processEvents();
    steps.push_back(ms(t));
  }
  const double worst = *std::max_element(steps.begin(), steps.end());
  std::printf("viewer, %d pictures of 1280x960, window 1600x1000\n", kPictures);
  std::printf("  bare decode of one picture      median %6.1f ms\n", median(decode));
  std::printf("platform: %s\n", qPrintable(QGuiApplication::platformName()));
  std::printf("  next picture on screen          median %6.1f ms, worst %6.1f ms   (goals: median < 40 ms, worst < 100 ms)\n",
              median(steps), worst);
  std::printf("  window opened, first picture on screen %6.1f ms\n", opened);
  std::printf("  each step (ms):");
  for (double s : steps) std::printf(" %.0f", s);
  std::printf("\n");
  std::printf("  ratio to the bare decode        median %6.1fx, worst %6.1fx\n", median(steps) / median(decode),
              worst / median(decode));
  return median(steps) < 40 && worst < 100 ? 0 : 1;
}
