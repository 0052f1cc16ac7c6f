/*
 * Pure functions behind the thumbnail list, keeping no state between calls. SortOrder returns a
 * permutation of tile indexes rather than moving the keys. Layout walks the tiles in list order,
 * placing each tile and any album or page header in front of it. On the search side, Criterion
 * normalises the typed texts and MatchPicture tests one row against them, collecting found-in
 * keys. FoundInHint joins the found-in words into one hint line.
 */
#include "wnd/pictures/ImageListRules.h"

#include <algorithm>
#include <numeric>

#include "platform/Delphi.h"

namespace imagelist {

namespace {
// <0, 0, >0 as a sorts before, with, after b.
int CompareKeys(const TSortKey& a, const TSortKey& b, int AOrder) {
  // Any order without a case of its own, soAlbum and soPage included, falls back to creation order
  // through SortIndex.
  switch (AOrder) {
    case soDescription:
      return delphi::CompareText(a.Text, b.Text);
    case soPlace:
      return delphi::CompareText(a.Place, b.Place);
    case soBy:
      return delphi::CompareText(a.By, b.By);
    case soDate:
      // Dates compare as raw doubles, so an undated 0 sorts ahead of any positive date.
      return a.Date < b.Date ? -1 : (a.Date > b.Date ? 1 : 0);
    default:
      return a.SortIndex - b.SortIndex;
  }
}

bool Has(const QString& AField, const QString& ACriterion) {
  // Only the field is upper-cased here, so ACriterion must already be upper-case, as Criterion
  // returns it, or letters will not match.
  return delphi::UpperCase(AField).contains(ACriterion);
}

bool DatePasses(const TSearchCriteria& c, double ADate) {
  // Time of day is dropped so the bounds compare whole days; e.g. 45000.75 becomes 45000 and still
  // passes a DateTo of 45000.
  const double d = double(delphi::Trunc(ADate));
  // A picture without a date fails every date filter; callers get here only when From or To is
  // checked.
  if (d == 0) return false;
  if (c.CheckedFrom && d < c.DateFrom) return false;
  if (c.CheckedTo && d > c.DateTo) return false;
  return true;
}
}  // namespace

QList<int> SortOrder(const QList<TSortKey>& AKeys, int AOrder) {
  QList<int> order(AKeys.size());
  // Start from the identity 0..n-1 and sort the indexes; stable_sort keeps equal keys in their
  // list order.
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return CompareKeys(AKeys[a], AKeys[b], AOrder) < 0; });
  return order;
}

int ItemsByLine(int AWidth, int ALeftMargin, int AButtonWidth, int AButtonSpace) {
  // The lower bound of 1 keeps odd button sizes from giving a zero or negative divisor.
  const int step = qMax(1, AButtonWidth + AButtonSpace);
  // 22 more is taken off the usable width; e.g. width 600, margin 10, button 100, space 2 gives
  // (600-10-22)/102 = 5 tiles.
  return qMax(1, (AWidth - ALeftMargin - 22) / step);
}

TLayoutResult Layout(const QList<TLayoutTile>& ATiles, const TLayoutParams& p) {
  TLayoutResult r;
  r.ItemsByLine = ItemsByLine(p.Width, p.LeftMargin, p.ButtonWidth, p.ButtonSpace);
  // Headers exist only in album and page order; every other sort gives a plain grid.
  const bool headers = p.Order == soAlbum || p.Order == soPage;
  const int rowStep = p.ButtonHeight + p.ButtonSpace;
  const int m = p.TopMargin;
  int column = 0, row = 0, offset = 0;
  int priorBottom = 0;
  const TLayoutTile* prior = nullptr;
  for (const TLayoutTile& tile : ATiles) {
    // Recomputed at each call because row and offset change inside the loop; offset is the height
    // of all headers placed so far.
    auto rowTop = [&] { return rowStep * row + p.BaseTop + m + offset - p.ScrollPos; };
    if (headers) {
      const int futureTop = rowTop();
      // After a tile, the header starts below that tile's bottom rather than at the next row's
      // top.
      const int headerTop = (prior ? priorBottom : futureTop) + m;
      bool placed = false;
      int nextTop = headerTop;
      if (!prior || prior->AlbumID != tile.AlbumID) {
        r.Headers << TLayoutHeader{hkAlbum, tile.AlbumID, 0, headerTop, m, p.Width - 2 * m};
        // Example with TopMargin 0, BaseTop 3 and ScrollPos 0: the first album header sits at 3,
        // offset becomes 53, so the first tile lands at 56.
        offset += p.AlbumHeaderHeight + m + 3;
        nextTop = headerTop + p.AlbumHeaderHeight + m + 3;
        placed = true;
      }
      if (p.Order == soPage && (!prior || prior->PageID != tile.PageID || prior->AlbumID != tile.AlbumID)) {
        r.Headers << TLayoutHeader{hkPage, tile.AlbumID, tile.PageID, nextTop, m, p.Width - 2 * m};
        offset += p.PageHeaderHeight + m + 3;
        placed = true;
      }
      // The first tile is already on row 0, so only later groups move to a fresh row; the header
      // height itself comes from offset, not from the row step.
      if (placed && prior) {
        ++row;
        column = 0;
      }
    }
    // Wrapping happens before placing, so a full last row does not leave an empty row after it.
    if (column == r.ItemsByLine) {
      column = 0;
      ++row;
    }
    const QPoint at((p.ButtonWidth + p.ButtonSpace) * column + p.LeftMargin, rowTop());
    r.Tiles << at;
    // Remembered so the next group's header starts under this tile.
    priorBottom = at.y() + p.ButtonHeight;
    prior = &tile;
    ++column;
  }
  return r;
}

QString Criterion(const QString& AText) { return delphi::Trim(delphi::UpperCase(AText)); }

bool MatchPicture(const TSearchCriteria& c, const TSearchRow& row, QList<int>* AFoundIn) {
  QList<int> found;
  bool match = true;
  const bool dated = c.CheckedFrom || c.CheckedTo;
  // Simple search: one text is looked for in nine fields, and any hit is enough.
  if (!c.Detailed) {
    if (!c.Desc.isEmpty()) {
      match = false;
      for (const QString* f : {&row.Desc, &row.Theme, &row.Place, &row.By, &row.PageName, &row.PageDesc,
                               &row.AlbumName, &row.AlbumDesc, &row.Comment})
        if (Has(*f, c.Desc)) {
          match = true;
          break;
        }
    }
    // Unlike detailed mode, a simple search with a date bound also requires the picture's
    // ShowDate.
    if (match && dated) match = row.ShowDate && DatePasses(c, row.Date);
    // Found-in keys are gathered only once the match is settled, in the order comment, category,
    // page description, album description.
    if (match && !c.Desc.isEmpty()) {
      if (Has(row.Comment, c.Desc)) found << kFoundInComment;
      if (Has(row.Theme, c.Desc)) found << kFoundInCategory;
      if (Has(row.PageDesc, c.Desc)) found << kFoundInPageDesc;
      if (Has(row.AlbumDesc, c.Desc)) found << kFoundInAlbumDesc;
    }
  } else {
    // Detailed search: each filled criterion must hold in turn, and the first one that fails stops
    // the rest.
    if (match && !c.Category.isEmpty()) {
      match = Has(row.Theme, c.Category);
      if (match) found << kFoundInCategory;
    }
    if (match && !c.Desc.isEmpty())
      match = Has(row.Desc, c.Desc) || Has(row.PageName, c.Desc) || Has(row.AlbumName, c.Desc);
    if (match && !c.Place.isEmpty()) match = Has(row.Place, c.Place);
    if (match && !c.By.isEmpty()) match = Has(row.By, c.By);
    if (match && !c.Comment.isEmpty()) {
      // The comment criterion is tried on the comment, page and album descriptions joined by
      // spaces, so a match may span two of them.
      match = Has(row.Comment + QLatin1Char(' ') + row.PageDesc + QLatin1Char(' ') + row.AlbumDesc, c.Comment);
      if (match) {
        if (Has(row.Comment, c.Comment)) found << kFoundInComment;
        if (Has(row.PageDesc, c.Comment)) found << kFoundInPageDesc;
        if (Has(row.AlbumDesc, c.Comment)) found << kFoundInAlbumDesc;
      }
    }
    if (match && dated) match = DatePasses(c, row.Date);
  }
  // A failed match leaves AFoundIn empty even if keys were gathered on the way.
  if (AFoundIn) *AFoundIn = match ? found : QList<int>();
  return match;
}

QString FoundInHint(const QStringList& AWords, const QString& AIntro, const QString& AAnd) {
  if (AWords.isEmpty()) return QString();
  const QString br = QStringLiteral("\r\n");
  QString hint = br + AIntro + QLatin1Char(' ') + AWords[0];
  for (int i = 1; i < AWords.size(); ++i) {
    // Example: words A, B, C give CRLF, intro, " A", then ", B", then for the last " ", CRLF, the
    // and-word, " C", then ".".
    const QString l = i % 2 == 0 ? br : QString();
    if (i == AWords.size() - 1)
      hint += QLatin1Char(' ') + l + AAnd + QLatin1Char(' ') + AWords[i];
    else
      hint += QStringLiteral(", ") + l + AWords[i];
  }
  return hint + QLatin1Char('.');
}

}  // namespace imagelist
