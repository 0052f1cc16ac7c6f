#pragma once
// The thumbnail list's rules apart from any widget: the order of the tiles
// for each sort, where tiles and album/page headers go, and the search
// window's matching of a picture with the found-in hint it gives the tile.
#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>

namespace imagelist {

// Entries of the sort combo box.
enum TSortOrder { soAlbum = 0, soPage = 1, soDescription = 2, soDate = 3, soPlace = 4, soBy = 5 };

// What a tile is sorted by.
struct TSortKey {
  int SortIndex = 0;  // creation order, 1-based
  QString Text, Place, By;
  double Date = 0;  // days since 30 December 1899; 0 = no date
};

// The tiles' positions in the new order: each tile goes before the first
// one that compares greater, so equal keys keep their order. Album and page
// keep creation order; texts compare without regard to ASCII letter case;
// pictures without a date come first.
QList<int> SortOrder(const QList<TSortKey>& AKeys, int AOrder);

// Tiles per row for a scroll box AWidth wide: never fewer than one, however
// narrow the window.
int ItemsByLine(int AWidth, int ALeftMargin, int AButtonWidth, int AButtonSpace);

enum THeaderKind { hkAlbum = 0, hkPage = 1 };

struct TLayoutParams {
  int Width = 0;  // the scroll box's width
  int LeftMargin = 0, TopMargin = 0, BaseTop = 3;
  int ButtonWidth = 100, ButtonHeight = 100, ButtonSpace = 2;
  int ScrollPos = 0;
  int AlbumHeaderHeight = 50, PageHeaderHeight = 30;
  int Order = soAlbum;
};

struct TLayoutTile {
  int AlbumID = 0, PageID = 0;
};

struct TLayoutHeader {
  THeaderKind Kind = hkAlbum;
  int AlbumID = 0, PageID = 0;
  int Top = 0, Left = 0, Width = 0;
};

struct TLayoutResult {
  int ItemsByLine = 1;
  QList<QPoint> Tiles;  // top-left of each tile, in list order
  QList<TLayoutHeader> Headers;
};

// The grid, row by row: sorted by album, an album header opens each album
// and sorted by page a page header each page, each header starting a new row.
TLayoutResult Layout(const QList<TLayoutTile>& ATiles, const TLayoutParams& AParams);

// ------------------------------------------------------------- search

// The texts of one picture with its page and album.
struct TSearchRow {
  QString Desc, Place, By, Comment;           // picture
  QString Theme, AlbumName, AlbumDesc;        // album
  QString PageName, PageDesc;                 // page
  double Date = 0;                            // days; 0 = none
  bool ShowDate = false;
};

struct TSearchCriteria {
  bool Detailed = false;
  // Upper-cased and trimmed; an empty one is not tested.
  QString Desc, Place, By, Category, Comment;
  bool CheckedFrom = false, CheckedTo = false;
  double DateFrom = 0, DateTo = 0;  // whole days
};

// Dictionary texts of the found-in words.
constexpr int kFoundInComment = 1049;
constexpr int kFoundInCategory = 1046;
constexpr int kFoundInPageDesc = 1047;
constexpr int kFoundInAlbumDesc = 1048;
constexpr int kFoundInIntro = 1054;
constexpr int kFoundInAnd = 1055;

// Criteria as the window reads them: upper-cased (ASCII letters only) and trimmed.
QString Criterion(const QString& AText);

// True when the picture matches; AFoundIn gets the keys of the found-in
// words in their order.
bool MatchPicture(const TSearchCriteria& ACriteria, const TSearchRow& ARow, QList<int>* AFoundIn);

// The tile's last hint line for the found-in words (empty for none):
// line break, "found in" and the first word, the others after ", " or, the
// last of several, after " and ", a line break before every even one, ".".
QString FoundInHint(const QStringList& AWords, const QString& AIntro, const QString& AAnd);

}  // namespace imagelist
