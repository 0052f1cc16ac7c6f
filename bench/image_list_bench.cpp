// The thumbnail lists on a catalogue of 100,000 pictures (100 albums of 10
// pages of 100 pictures), the thumbnails of the first album in the cache:
// the album's image list of 1,000 pictures: its first screenful of tiles on
// screen, all its tiles in place, the time its thumbnails take to fill in
// and the longest the event loop waited from the window's showing until
// then (all counted from before the window is made, its build timer
// included); then a simplified search over the whole catalogue. Each
// beside its peer: the list's own statement (the same text and parameters)
// read alone, and isql-fb running it on the same file.
// Goals: tiles on screen under 1 s (the first screenful and all of them),
// every thumbnail under 3 s, no wait of the
// event loop over 50 ms; the search within 1.0 x isql-fb.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "db/IBSQL.h"
#include "dm/DataMod.h"
#include "lib/app/AppServices.h"
#include "lib/jpeg/JpegCodec.h"
#include "lib/lan/QivLan.h"
#include "support/TestCatalogue.h"
#include "support/TestEnv.h"
#include "support/TestPictures.h"
#include "wnd/Main.h"
#include "wnd/pictures/Browser.h"
#include "wnd/pictures/ImageList.h"

namespace {
constexpr int kAlbums = 100, kPages = 10, kPictures = 100, kRuns = 3;
double ms(QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }
}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  TTestEnv env;
  env.writeMachineKey("ENGLISH");
  const QString fill =
      QString(
          "EXECUTE BLOCK AS DECLARE A INTEGER = 1; DECLARE P INTEGER; DECLARE I INTEGER; DECLARE K INTEGER = 1; "
          "BEGIN WHILE (A <= %1) DO BEGIN "
          "INSERT INTO ALBUM (ALBUM_KEY, NAME, DESCRIPTION, ALBUMTHEME, ASKPASS, READONLY) VALUES "
          "(:A, 'Album ' || :A, 'Holidays and family', 'Theme ' || MOD(:A, 24), 'F', 'F'); "
          "P = 1; WHILE (P <= %2) DO BEGIN "
          "INSERT INTO \"PAGE\" (PAGE_KEY, PAGEALBUM_KEY, NAME, DESCRIPTION, \"ORDER\") VALUES "
          "(:A * 100 + :P, :A, 'Page ' || :P, 'At the seaside', :P); "
          "I = 1; WHILE (I <= %3) DO BEGIN "
          "INSERT INTO PICTURE (PICT_KEY, PICTPAGE_KEY, PICTPATH, DESCRIPTION, PLACE, \"BY\", \"COMMENT\", SHOWDATE, "
          "\"DATE\", WIDTH, HEIGHT) VALUES (:K, :A * 100 + :P, 'pic.jpg', 'A walk along the harbour ' || :K, "
          "'Saint-Malo', 'Anne', 'Windy day', 'T', DATE '2006-07-14', 320, 240); "
          "K = K + 1; I = I + 1; END P = P + 1; END A = A + 1; END END")
          .arg(kAlbums)
          .arg(kPages)
          .arg(kPictures);
  MakeTestCatalogue(env);
  auto dm = std::make_unique<TDM>();
  {
    TIBSQL s;
    s.SetDatabase(&dm->PictavoDatabase);
    s.SetTransaction(&dm->PictavoTransaction);
    s.ParamCheck = false;
    s.SetSQL(fill);
    s.ExecQuery();
    dm->Commit();
    dm->ibAlbum.Refresh();
  }
  gQivLang.ImpDictFromFile(SourcePath("/assets/pictavo.dic"));
  QDir().mkpath(GetImagesFolder());
  jpegcodec::EncodeFile(MakePhotoLike(1024, 768), GetImageFilePath("pic.jpg"), 90);
  // A warm cache: the first album's thumbnails are made once beforehand.
  for (int k = 1; k <= kPages * kPictures; ++k)
    dm->GetThumbnail(k, QStringLiteral("P"), GetImageFilePath("pic.jpg"));
  auto main = std::make_unique<TfMain>();
  main->resize(1024, 740);

  double bestFirst = 1e9, bestShown = 1e9, bestFilled = 1e9, worstGap = 0, bestSearch = 1e9;
  int tiles = 0, found = 0;
  for (int run = 0; run < kRuns; ++run) {
    // A zero timer measures how long the event loop waits between two
    // turns, from the window's showing until every thumbnail is in.
    // It also notes when the tiles first fill the visible part of the list:
    // at the turn after the one that found them there, so that they have
    // been painted.
    QElapsedTimer gap, clock;
    double worst = 0, first = -1;
    bool screenFull = false;
    std::unique_ptr<TfAlbumImageList> list;
    QTimer probe;
    probe.setInterval(0);
    QObject::connect(&probe, &QTimer::timeout, [&] {
      worst = std::max(worst, ms(gap));
      gap.restart();
      if (first >= 0 || !list) return;
      if (screenFull) {
        first = ms(clock);
        return;
      }
      int bottom = -1;
      for (TButtonImage* b : list->BtnList())
        if (b->parentWidget() == list->Grid && b->isVisible()) bottom = std::max(bottom, b->geometry().bottom());
      screenFull = bottom >= 0 && (bottom >= list->ImageList->viewport()->height() || !list->Building());
    });
    clock.start();
    gap.start();
    probe.start();
    list = std::make_unique<TfAlbumImageList>(main.get());
    list->SetAlbumKey(1);
    list->SetIgnoreSecurity(true);
    // As the main window opens it: shown, activated, the list built by its
    // timer.
    list->show();
    list->activateWindow();
    while (list->BtnList().isEmpty() || list->Building()) QApplication::processEvents(QEventLoop::AllEvents, 5);
    list->repaint();
    tiles = int(list->BtnList().size());
    bestShown = std::min(bestShown, ms(clock));
    while (first < 0) QApplication::processEvents(QEventLoop::AllEvents, 5);
    bestFirst = std::min(bestFirst, first);
    while (list->Filling()) QApplication::processEvents(QEventLoop::AllEvents, 50);
    probe.stop();
    bestFilled = std::min(bestFilled, ms(clock));
    worstGap = std::max(worstGap, worst);
    list->close();
  }
  // The list's own statement alone, every row and column read.
  auto timeStatement = [&](TfImageList& AList) {
    double best = 1e9;
    for (int run = 0; run < kRuns; ++run) {
      QElapsedTimer clock;
      clock.start();
      TIBSQL q;
      AList.PrepareListStatement(q);
      for (q.ExecQuery(); !q.Eof(); q.Next())
        for (int i = 0; i < q.FieldCount(); ++i) (void)q.Fields(i).AsString();
      q.Close();
      best = std::min(best, ms(clock));
    }
    return best;
  };
  QString listSql, searchSql;
  double bestRead = 0, bestSearchRead = 0;
  {
    TfAlbumImageList list(main.get());
    list.SetAlbumKey(1);
    list.SetIgnoreSecurity(true);
    bestRead = timeStatement(list);
    TIBSQL q;
    list.PrepareListStatement(q);
    listSql = q.SQL.join("\n").replace(":AlbumKey", "1");
  }
  for (int run = 0; run < kRuns; ++run) {
    auto b = std::make_unique<TfBrowser>(main.get());
    b->show();
    QApplication::processEvents();
    b->edSimpText->setText(QStringLiteral("harbour 777"));
    QElapsedTimer clock;
    clock.start();
    b->btnSearchClick();
    QApplication::processEvents();
    bestSearch = std::min(bestSearch, ms(clock));
    found = int(b->BtnList().size());
    if (run == kRuns - 1) {
      bestSearchRead = timeStatement(*b);
      TIBSQL q;
      b->PrepareListStatement(q);
      searchSql = q.SQL.join("\n").replace(":CritDesc", "'harbour 777'");
    }
    b->close();
  }
  // isql-fb on the same file once the program has let it go: each
  // statement's run less a run of a statement that reads nothing, so both
  // sides leave out starting and connecting.
  main.reset();
  dm.reset();
  QTemporaryDir scripts;
  auto isql = [&](const QString& AStatement) {
    const QString file = scripts.filePath("s.sql");
    QFile f(file);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(("SET HEADING OFF;\nOUTPUT /dev/null;\n" + AStatement + ";\nOUTPUT;\nQUIT;\n").toUtf8());
    f.close();
    double best = 1e9;
    for (int run = 0; run < kRuns; ++run) {
      QElapsedTimer clock;
      clock.start();
      QProcess p;
      p.start("isql-fb", {"-q", "-user", "SYSDBA", "-i", file, gDatabasePath});
      p.waitForFinished(-1);
      best = std::min(best, ms(clock));
    }
    return best;
  };
  const double isqlBase = isql("SELECT 1 FROM RDB$DATABASE");
  const double isqlList = isql(listSql) - isqlBase, isqlSearch = isql(searchSql) - isqlBase;
  std::printf("thumbnail lists on %d pictures (best of %d runs)\n", kAlbums * kPages * kPictures, kRuns);
  std::printf("  album list: first screenful on screen %8.1f ms   (goal < 1000 ms)\n", bestFirst);
  std::printf("  album list: all %d tiles in place    %8.1f ms   (goal < 1000 ms)\n", tiles, bestShown);
  std::printf("  its thumbnails all filled in          %8.1f ms   (goal < 3000 ms)\n", bestFilled);
  std::printf("  longest event-loop wait (shown->filled) %7.1f ms   (goal <= 50 ms)\n", worstGap);
  std::printf("  the list's statement alone            %8.1f ms   isql-fb %8.1f ms\n", bestRead, isqlList);
  std::printf("  search over the catalogue (%d found)  %8.1f ms   isql-fb %8.1f ms   (%.2f x, goal <= 1.0 x)\n", found,
              bestSearch, isqlSearch, bestSearch / isqlSearch);
  std::printf("  the search's statement alone          %8.1f ms\n", bestSearchRead);
  const bool ok = bestFirst < 1000 && bestShown < 1000 && bestFilled < 3000 && worstGap <= 50 && bestSearch <= isqlSearch;
  return ok ? 0 : 1;
}
