// The main window's side of the album explorer: opening and closing it, the
// header hooks through which the data module reports changed albums and
// pages, and the page transfer that the explorer's drops call.
#include <QApplication>
#include <algorithm>

#include "lib/forms/KnowMsg.h"
#include "lib/lan/PvCpn.h"
#include "lib/lan/QivLan.h"
#include "platform/CoolBar.h"
#include "platform/Delphi.h"
#include "platform/Seams.h"
#include "wnd/Main.h"
#include "wnd/album/AlbumPackage.h"
#include "wnd/pictures/Explorer.h"

namespace {
// A page parked at the end of its new album while the albums are renumbered.
constexpr int kParkedOrder = 9999999;
}  // namespace

void TfMain::CreateExplorer(bool AInSteps) {
  if (FExplorer) return;
  FExplorer = new TfExplorer(this, AInSteps);
  FExplorerBuilt = true;
  // Narrow beside a small window, but never narrower than its own texts.
  const int w = qMax(width() < 900 ? 148 : (width() >= 1100 ? 168 : 158), FExplorer->FittingWidth());
  const int h = int(delphi::Trunc(0.6 * height()));
  const QPoint origin = mapToGlobal(QPoint(0, 0));
  FExplorer->resize(w, h);
  const int coolBarBottom = CoolBar ? CoolBar->y() + CoolBar->height() : 0;
  FExplorer->move(origin.x() + width() - w - 10, origin.y() + coolBarBottom + 50);
  FExplorer->show();
  if (!AInSteps) FExplorer->SetNodeFocus();
}

void TfMain::ReleaseExplorer() {
  TfExplorer* explorer = FExplorer;
  FExplorer = nullptr;
  delete explorer;
}

void TfMain::UpdateAlbumHeaders() {
  if (!FExplorer) return;
  FExplorer->SetTableCursors();
  FExplorer->SetAlbumProperties(nullptr);
}

void TfMain::UpdatePageHeaders() {
  if (!FExplorer) return;
  FExplorer->SetTableCursors();
  FExplorer->SetPageProperties(nullptr);
}

void TfMain::RemovePageHeader() {
  if (FExplorer) FExplorer->RemovePage();
}

void TfMain::RemoveAlbumHeader() {
  if (FExplorer) FExplorer->RemoveAlbum();
}

void TfMain::MovePageTo(int AAlbumKey, int APageIndex) {
  TDM& dm = *DM;
  if (dm.ibPage.IsEmpty()) return;
  LostAllFocus(true, true);
  SaveCanvas();
  if (AAlbumKey == -1) {
    // The transfer command: the user ticks the album that receives the page.
    const int currentAlbum = dm.ibAlbumALBUM_KEY->AsInteger();
    TAlbumCheckRequest request;
    request.Owner = this;
    request.Label = gQivLang.Text(203);
    request.Title = gQivLang.Text(204);
    request.Button = gQivLang.Text(205);
    request.MultiSelect = false;
    TIBTable albums;
    albums.Name = QStringLiteral("tMoveAlbums");
    albums.SetDatabase(&dm.PictavoDatabase);
    albums.SetTableName(QStringLiteral("ALBUM"));
    albums.SetIndexName(QStringLiteral("IDX_NAME_ALBUM"));
    albums.Open();
    albums.FetchAll();
    for (albums.First(); !albums.Eof(); albums.Next()) {
      const int key = albums.FieldByName(QStringLiteral("ALBUM_KEY"))->AsInteger();
      if (key != currentAlbum)
        request.Rows << qMakePair(key, albums.FieldByName(QStringLiteral("NAME"))->AsString());
    }
    albums.Close();
    const QList<int> chosen = AlbumCheckListWindow(request);
    if (!chosen.isEmpty()) AAlbumKey = chosen.first();
    // Cancelled: nothing has moved, and nothing does.
    if (AAlbumKey == -1) return;
  }

  if (FExplorer) FExplorer->SetLockCursor(true);
  const int oldAlbumKey = dm.ibAlbumALBUM_KEY->AsInteger();
  const int pageKey = dm.ibPagePAGE_KEY->AsInteger();
  FAllowSaveCanvas = false;
  int position = APageIndex;
  try {
    dm.ibPage.Edit();
    dm.ibPagePAGEALBUM_KEY->SetAsInteger(AAlbumKey);
    dm.ibPageORDER->SetAsInteger(kParkedOrder);
    dm.ibPage.Post();
    dm.Commit();

    // Renumbering follows a list of keys taken first: a post may move the
    // row it wrote within an ordered table.
    auto renumber = [&dm](int AAlbum, int ASkipKey, int AFreePlace) {
      dm.OpenAlbumPages(AAlbum);
      QList<QPair<int, int>> orders;  // key, order
      for (dm.tSchPage.First(); !dm.tSchPage.Eof(); dm.tSchPage.Next())
        if (dm.tSchPagePAGEALBUM_KEY->AsInteger() == AAlbum && dm.tSchPagePAGE_KEY->AsInteger() != ASkipKey)
          orders << qMakePair(dm.tSchPagePAGE_KEY->AsInteger(), dm.tSchPageORDER->AsInteger());
      std::stable_sort(orders.begin(), orders.end(), [](auto a, auto b) { return a.second < b.second; });
      int n = 1;
      for (const auto& o : orders) {
        if (n == AFreePlace) ++n;
        dm.tSchPage.Locate(QStringLiteral("PAGE_KEY"), o.first);
        if (dm.tSchPageORDER->AsInteger() != n) {
          dm.tSchPage.Edit();
          dm.tSchPageORDER->SetAsInteger(n);
          dm.tSchPage.Post();
        }
        ++n;
      }
      return n;  // the first number after the album's pages
    };
    if (oldAlbumKey != AAlbumKey) renumber(oldAlbumKey, -1, -1);
    const int next = renumber(AAlbumKey, pageKey, APageIndex);
    if (position == -1 || position > next) position = next;
    dm.OpenAlbumPages(AAlbumKey);
    if (dm.tSchPage.Locate(QStringLiteral("PAGE_KEY"), pageKey)) {
      dm.tSchPage.Edit();
      dm.tSchPageORDER->SetAsInteger(position);
      dm.tSchPage.Post();
    }
    dm.Commit();
    dm.ibPage.Refresh();
  } catch (...) {
    if (dm.ibPage.State() != dsBrowse) dm.ibPage.Cancel();
    if (dm.tSchPage.State() != dsBrowse) dm.tSchPage.Cancel();
    if (FExplorer) FExplorer->SetLockCursor(false);
    FAllowSaveCanvas = true;
    throw;
  }

  if (FExplorer) FExplorer->MovedPageUpdate(oldAlbumKey, pageKey, AAlbumKey, pageKey, position);
  dm.ibAlbum.Locate(QStringLiteral("ALBUM_KEY"), AAlbumKey);
  dm.ibPage.Locate(QStringLiteral("PAGE_KEY"), pageKey);
  if (FExplorer) FExplorer->SetLockCursor(false);
  // Another album opens only through its pass code.
  if (oldAlbumKey != AAlbumKey)
    ValidateSecurity();
  else
    LoadCanvas();
  dm.ibPicture.Refresh();
  dm.Commit();
  // The tree follows the page to its new place.
  if (FExplorer) FExplorer->SetNodeFocus();
}
