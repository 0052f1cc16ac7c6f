// Opening a page of 30 pictures of 1024 x 768 pixels in the main window (rows
// read, files decoded, frames drawn, controls laid out) beside a bare decode
// of the same 30 files, then turning between two such pages to see whether
// memory grows. Target: the page at most 1.5 times the bare decode; memory
// flat once the first turns are done.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "dm/DataMod.h"
#include "lib/app/AppServices.h"
#include "lib/jpeg/JpegCodec.h"
#include "lib/lan/QivLan.h"
#include "support/TestCatalogue.h"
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

// A photograph-like picture: gradients, shapes and noise, so the JPEG has
// the weight of a real one.
QImage Photo(int seed) {
  QImage img(1024, 768, QImage::Format_RGB32);
  QPainter p(&img);
  QLinearGradient sky(0, 0, 0, 768);
  sky.setColorAt(0, QColor::fromHsv((seed * 37) % 360, 120, 230));
  sky.setColorAt(1, QColor::fromHsv((seed * 53) % 360, 160, 90));
  p.fillRect(img.rect(), sky);
  QRandomGenerator rnd(quint32(seed + 1));
  for (int i = 0; i < 60; ++i) {
    p.setBrush(QColor::fromHsv(rnd.bounded(360), rnd.bounded(255), rnd.bounded(255)));
    p.setPen(Qt::NoPen);
    p.drawEllipse(rnd.bounded(1024), rnd.bounded(768), 20 + rnd.bounded(200), 20 + rnd.bounded(150));
  }
  p.end();
  for (int y = 0; y < img.height(); ++y) {
    QRgb* line = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < img.width(); ++x) {
      const int n = int(rnd.bounded(24)) - 12;
      const QRgb c = line[x];
      line[x] = qRgb(qBound(0, qRed(c) + n, 255), qBound(0, qGreen(c) + n, 255), qBound(0, qBlue(c) + n, 255));
    }
  }
  return img;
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

  QStringList files;
  for (int i = 0; i < kPictures; ++i) {
    const QString name = QStringLiteral("photo%1.jpg").arg(i, 2, 10, QLatin1Char('0'));
    jpegcodec::EncodeFile(Photo(i), GetImageFilePath(name), 90);
    files << name;
  }
  dm->ibAlbum.Append();
  dm->ibAlbumNAME->SetAsString("Bench");
  dm->ibAlbumREADONLY->SetAsString("F");
  dm->ibAlbum.Post();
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

  auto w = std::make_unique<TfMain>();
  w->resize(1280, 1000);
  w->show();
  QApplication::processEvents();
  auto open = [&](int page) {
    w->SaveCanvas();
    dm->ibPage.Locate("PAGE_KEY", page);
    w->LoadCanvas();
    QApplication::processEvents();
  };
  double bestPage = 1e9;
  for (int run = 0; run < kRuns; ++run) {
    open(pages[1]);
    QElapsedTimer clock;
    clock.start();
    dm->ibPage.Locate("PAGE_KEY", pages[0]);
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

  std::printf("page of %d pictures of 1024 x 768 (best of %d runs)\n", controls, kRuns);
  std::printf("  bare decode of the 30 files   %8.1f ms\n", bestDecode);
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
