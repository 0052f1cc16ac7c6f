// The album explorer on a catalogue of 1,000 albums and 10,000 pages (one
// album of 200 pages, 20 pictures a page on a tenth of the pages): the
// window opened and its tree built, then the big album expanded on screen.
// Floors: opening under 0.5 s, expanding under 50 ms.
#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "db/IBSQL.h"
#include "dm/DataMod.h"
#include "lib/lan/QivLan.h"
#include "support/TestCatalogue.h"
#include "support/TestEnv.h"
#include "wnd/pictures/Explorer.h"

namespace {
constexpr int kAlbums = 1000, kBigAlbumPages = 200, kPages = 10000, kRuns = 5;
double ms(QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }
}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  TTestEnv env;
  env.writeMachineKey("ENGLISH");
  const QString fill = QString(
      "EXECUTE BLOCK AS DECLARE I INTEGER = 1; DECLARE P INTEGER = 1; DECLARE A INTEGER; BEGIN "
      "WHILE (I <= %1) DO BEGIN "
      "INSERT INTO ALBUM (ALBUM_KEY, NAME, DESCRIPTION, ALBUMTHEME, ASKPASS, READONLY) VALUES "
      "(:I, 'Album ' || :I, 'Holidays and family', 'Theme ' || MOD(:I, 24), 'F', 'F'); I = I + 1; END "
      "WHILE (P <= %2) DO BEGIN "
      "A = IIF(P <= %3, 1, 2 + MOD(P, %1 - 1)); "
      "INSERT INTO \"PAGE\" (PAGE_KEY, PAGEALBUM_KEY, NAME, DESCRIPTION, PAGEDATE, \"ORDER\", BGCOLOR) VALUES "
      "(:P, :A, 'Page ' || :P, 'At the seaside', DATE '2006-07-14', :P, 15532031); "
      "IF (MOD(P, 10) = 0) THEN BEGIN I = 1; WHILE (I <= 20) DO BEGIN "
      "INSERT INTO PICTURE (PICT_KEY, PICTPAGE_KEY, PICTPATH, DESCRIPTION) VALUES "
      "(:P * 100 + :I, :P, 'pic.jpg', 'A walk along the harbour'); I = I + 1; END END "
      "P = P + 1; END END")
                           .arg(kAlbums)
                           .arg(kPages)
                           .arg(kBigAlbumPages);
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

  double bestOpen = 1e9, bestExpand = 1e9;
  int nodes = 0;
  for (int run = 0; run < kRuns; ++run) {
    QElapsedTimer clock;
    clock.start();
    auto explorer = std::make_unique<TfExplorer>();
    explorer->show();
    QApplication::processEvents();
    bestOpen = std::min(bestOpen, ms(clock));
    QTreeWidgetItem* big = explorer->FindAlbumNode(1);
    nodes = big ? big->childCount() : -1;
    big->setExpanded(false);
    QApplication::processEvents();
    clock.restart();
    big->setExpanded(true);
    explorer->lstExplore->scrollToItem(big->child(kBigAlbumPages - 1));
    QApplication::processEvents();
    explorer->lstExplore->repaint();
    bestExpand = std::min(bestExpand, ms(clock));
  }
  std::printf("explorer on %d albums, %d pages (best of %d runs)\n", kAlbums, kPages, kRuns);
  std::printf("  open and build the tree      %8.1f ms   (floor 500 ms)\n", bestOpen);
  std::printf("  expand an album of %d pages %8.1f ms   (floor 50 ms, %d nodes)\n", kBigAlbumPages, bestExpand,
              nodes);
  return bestOpen <= 500 && bestExpand <= 50 ? 0 : 1;
}
