// The full-screen viewer moving to the next picture, on an album of 30
// photograph-like pictures stored at the largest import resolution the
// settings offer (1280 pixels): the time from the command to the new picture
// painted, beside djpeg decoding the same file as a whole process. Goals:
// median under 40 ms, worst under 100 ms; exits 1 when one is missed. Run
// under a real X server (xvfb-run) to see what the user sees; the offscreen
// platform is the default.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "BenchReport.h"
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

  // The floor: djpeg decoding each file as a whole process (the viewer
  // shows them at their own size or larger).
  TBenchRuns decode;
  for (const QString& f : files) decode.Add(BenchProcessMs(BenchDjpeg(), {"-outfile", "/dev/null", QFile::encodeName(f).toStdString()}));
  if (decode.Best() < 0) {
    std::printf("djpeg is needed for the floor (libjpeg-turbo-progs)\n");
    return 2;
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
  BenchTurnEventLoop(5000, [&] { return viewer.windowHandle() && viewer.windowHandle()->isExposed(); }, 1);
  viewer.repaint();
  QApplication::processEvents();
  const double opened = BenchMs(opening);
  TBenchRuns steps;
  for (int i = 1; i < kPictures; ++i) {
    // The user looks at a picture for a while before moving on.
    BenchTurnEventLoop(150);
    QElapsedTimer t;
    t.start();
    viewer.NextImage();
    viewer.repaint();
    QApplication::processEvents();
    steps.Add(BenchMs(t));
  }
  std::printf("viewer, %d pictures of 1280x960, window 1600x1000, platform %s\n", kPictures,
              qPrintable(QGuiApplication::platformName()));
  TBenchReport report;
  const QString floor = QString::asprintf("floor: djpeg, whole process, median %.1f ms", decode.Median());
  report.Runs(QStringLiteral("next picture on screen"), steps, "ms", 40, 100, floor);
  report.Note(QStringLiteral("window opened, first picture on screen"), QString::asprintf("%.1f ms", opened));
  report.Note(QStringLiteral("ratio to the floor"), QString::asprintf("median %.1f x, worst %.1f x",
                                                                     steps.Median() / decode.Median(),
                                                                     steps.Worst() / decode.Median()));
  std::printf("  each step (ms):");
  for (double s : steps.Values) std::printf(" %.0f", s);
  std::printf("\n");
  return report.Finish();
}
