#pragma once
// The start-up chooser answered as a user opening the album it offers.
#include <QDialog>
#include <optional>

#include "wnd/album/WindowList.h"

// When ADialog is the start-up chooser: opens the album it offers and gives
// the chooser's result; nothing for any other window.
inline std::optional<int> OpenTheOfferedAlbum(QDialog* ADialog) {
  auto* chooser = qobject_cast<TfAlbumListOpenApp*>(ADialog);
  if (!chooser) return std::nullopt;
  chooser->btnOpenClick();
  return chooser->result();
}
