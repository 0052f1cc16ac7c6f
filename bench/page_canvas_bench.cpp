// Opening a page of 30 pictures of 1024 x 768 pixels (ImageMagick
// photographs as the program stores them) in the main window, on a
// catalogue of 1,000,000 pictures (BenchCatalogue.h; another size as the
// first argument): rows read, files decoded, frames drawn, controls laid
// out; beside a bare decode of the same 30 files one after the other with
// the program's decoder (and djpeg doing the same, as a check of that
// decoder); then turning between two such pages to see whether memory
// grows. Target: the page at most 1.5 times the bare decode; memory flat
// once the first turns are done.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "dm/DataMod.h"
#include "lib/app/AppServices.h"
#include "lib/jpeg/JpegCodec.h"
#include "lib/lan/QivLan.h"
#include "support/BenchCatalogue.h"
#include "support/TestEnv.h"
#include "wnd/Main.h"

namespace {
constexpr int kPictures = 30, kRuns = 5, kTurns = 40;
double ms(QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

// Resident memory of the process in kB.
long ResidentKb() {
  QFile f("/proc/self/status");
  if (!f.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLong();
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  TTestEnv env;
  env.writeMachineKey("ENGLISH");
  const int catalogue = argc > 1 ? QByteArray(argv[1]).toInt() : 1000000;
  InstallBenchCatalogue(env, catalogue);
  auto dm = std::make_unique<TDM>();
  gQivLang.ImpDictFromFile(SourcePath("/assets/pictavo.dic"));
  QDir().mkpath(GetImagesFolder());

  QStringList files;
  const QStringList photos = BenchPhotos(kPictures, QSize(1024, 768));
  for (int i = 0; i < kPictures; ++i) {
    const QString name = QStringLiteral("photo%1.jpg").arg(i, 2, 10, QLatin1Char('0'));
    QFile::copy(photos[i], GetImageFilePath(name));
    files << name;
  }
  dm->ibAlbum.Append();
  dm->ibAlbumNAME->SetAsString("Bench");
  dm->ibAlbumREADONLY->SetAsString("F");
  dm->ibAlbum.Post();
  const int album = dm->ibAlbumALBUM_KEY->AsInteger();
  int pages[2];
  for (int& page : pages) {
    dm->ibPage.Append();
    dm->ibPageNAME->SetAsString("Page");
    dm->ibPageORDER->SetAsInteger(dm->ibPage.RecordCount() + 1);
    dm->ibPage.Post();
    page = dm->ibPagePAGE_KEY->AsInteger();
    for (int i = 0; i < kPictures; ++i) {
      dm->ibPicture.Append();
      dm->ibPicturePICTPATH->SetAsString(files[i]);
      dm->ibPictureLEFT->SetAsInteger(10 + (i % 6) * 160);
      dm->ibPictureTOP->SetAsInteger(60 + (i / 6) * 130);
      dm->ibPictureWIDTH->SetAsInteger(156);
      dm->ibPictureHEIGHT->SetAsInteger(123);
      dm->ibPictureDESCRIPTION->SetAsString(QStringLiteral("Picture %1").arg(i));
      dm->ibPictureFRAME->SetAsString(QString());
      dm->ibPictureSHOWDATE->SetAsString("F");
      dm->ibPicture.Post();
    }
  }
  dm->Commit();

  double bestDecode = 1e9;
  for (int run = 0; run < kRuns; ++run) {
    QElapsedTimer clock;
    clock.start();
    for (const QString& f : files) {
      const QImage img = jpegcodec::DecodeFile(GetImageFilePath(f));
      if (img.isNull()) std::printf("decode failed\n");
    }
    bestDecode = std::min(bestDecode, ms(clock));
  }
  double bestDjpeg = 1e9;
  for (int run = 0; run < kRuns; ++run) {
    QElapsedTimer clock;
    clock.start();
    for (const QString& f : files) QProcess::execute("djpeg", {"-outfile", "/dev/null", GetImageFilePath(f)});
    bestDjpeg = std::min(bestDjpeg, ms(clock));
  }

  auto w = std::make_unique<TfMain>();
  w->resize(1280, 1000);
  w->show();
  QApplication::processEvents();
  // The window opens on the catalogue's first album: the pages are found in
  // theirs.
  auto locate = [&](int page) {
    if (!dm->ibAlbum.Locate("ALBUM_KEY", album) || !dm->ibPage.Locate("PAGE_KEY", page)) {
      std::printf("page %d not found\n", page);
      std::exit(1);
    }
  };
  auto open = [&](int page) {
    w->SaveCanvas();
    locate(page);
    w->LoadCanvas();
    QApplication::processEvents();
  };
  double bestPage = 1e9;
  for (int run = 0; run < kRuns; ++run) {
    open(pages[1]);
    QElapsedTimer clock;
    clock.start();
    locate(pages[0]);
    w->LoadCanvas();
    QApplication::processEvents();
    bestPage = std::min(bestPage, ms(clock));
  }
  const int controls = int(w->ImgList.size());

  for (int i = 0; i < 6; ++i) open(pages[i % 2]);
  const long before = ResidentKb();
  QElapsedTimer turns;
  turns.start();
  for (int i = 0; i < kTurns; ++i) open(pages[i % 2]);
  const double perTurn = ms(turns) / kTurns;
  const long after = ResidentKb();

  std::printf("page of %d pictures of 1024 x 768 on a catalogue of %d pictures (best of %d runs)\n", controls,
              catalogue, kRuns);
  std::printf("  bare decode of the 30 files   %8.1f ms   (djpeg, whole processes: %.1f ms)\n", bestDecode,
              bestDjpeg);
  std::printf("  page opened (load, decode,    %8.1f ms   ratio %.2f (target 1.5)\n", bestPage,
              bestPage / bestDecode);
  std::printf("    frames, controls laid out)\n");
  std::printf("  one page turn (save + load)   %8.1f ms\n", perTurn);
  std::printf("  resident memory after 6 turns %8ld kB, after %d more %8ld kB (%+ld kB)\n", before, kTurns, after,
              after - before);
  w.reset();
  dm.reset();
  return 0;
}
