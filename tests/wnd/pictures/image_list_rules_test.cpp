// The thumbnail list's rules: the order of each sort, the grid row by row
// with its headers, and the search window's matching and found-in hint.
#include <gtest/gtest.h>

#include "platform/Delphi.h"
#include "wnd/pictures/ImageListRules.h"

using namespace imagelist;

namespace {
QList<int> Sorted(const QList<TSortKey>& keys, int order) {
  QList<int> ids;
  for (int i : SortOrder(keys, order)) ids << keys[i].SortIndex;
  return ids;
}
}  // namespace

TEST(ImageListRules, SortTable) {
  const QList<TSortKey> keys = {
      {1, "beta", "Paris", "zoe", 45000},
      {2, "Alpha", "lyon", "Adam", 0},
      {3, "alpha", "Lyon", "adam", 44000.9},
      {4, "", "", "", 44000.1},
      {5, "Beta", "paris", "Zoe", 0},
  };
  struct Case {
    int order;
    QList<int> expected;
  } cases[] = {
      {soAlbum, {1, 2, 3, 4, 5}},
      {soPage, {1, 2, 3, 4, 5}},
      // ASCII case ignored, equal keys keep creation order, empty first.
      {soDescription, {4, 2, 3, 1, 5}},
      {soPlace, {4, 2, 3, 1, 5}},
      {soBy, {4, 2, 3, 1, 5}},
      // No date first (in creation order), then by the day and time.
      {soDate, {2, 5, 4, 3, 1}},
  };
  for (const Case& c : cases) EXPECT_EQ(Sorted(keys, c.order), c.expected) << "order " << c.order;
}

TEST(ImageListRules, TilesPerRowNeverBelowOne) {
  EXPECT_EQ(ItemsByLine(700, 0, 100, 2), 6);
  EXPECT_EQ(ItemsByLine(700, 4, 375, 2), 1);
  EXPECT_EQ(ItemsByLine(50, 0, 100, 2), 1);
  EXPECT_EQ(ItemsByLine(0, 4, 100, 2), 1);
  EXPECT_EQ(ItemsByLine(-30, 0, 0, 0), 1);
}

TEST(ImageListRules, LayoutPerRow) {
  TLayoutParams p;
  p.Width = 330;  // (330 - 22) div 102 = 3 a row
  // Unsorted by album: plain rows of three.
  p.Order = soDescription;
  QList<TLayoutTile> tiles = {{1, 10}, {1, 10}, {1, 11}, {1, 11}, {2, 20}};
  TLayoutResult r = Layout(tiles, p);
  EXPECT_EQ(r.ItemsByLine, 3);
  EXPECT_TRUE(r.Headers.isEmpty());
  EXPECT_EQ(r.Tiles, (QList<QPoint>{{0, 3}, {102, 3}, {204, 3}, {0, 105}, {102, 105}}));

  // By album: a header above each album, the second album on a new row.
  p.Order = soAlbum;
  r = Layout(tiles, p);
  ASSERT_EQ(r.Headers.size(), 2);
  EXPECT_EQ(r.Headers[0].Top, 3);
  EXPECT_EQ(r.Headers[0].Width, 330);
  EXPECT_EQ(r.Tiles[0], QPoint(0, 56));
  EXPECT_EQ(r.Tiles[3], QPoint(0, 158));
  EXPECT_EQ(r.Headers[1].Top, 258);  // under the bottom of the album's last tile
  EXPECT_EQ(r.Tiles[4], QPoint(0, 260 + 53));

  // By page: a page change inside a row starts a new row under its header.
  p.Order = soPage;
  r = Layout(tiles, p);
  ASSERT_EQ(r.Headers.size(), 5);
  EXPECT_EQ(r.Headers[1].Kind, hkPage);
  EXPECT_EQ(r.Headers[1].Top, 56);
  EXPECT_EQ(r.Tiles[0], QPoint(0, 89));
  EXPECT_EQ(r.Tiles[1], QPoint(102, 89));
  EXPECT_EQ(r.Headers[2].Kind, hkPage);
  EXPECT_EQ(r.Headers[2].PageID, 11);
  EXPECT_EQ(r.Headers[2].Top, 189);
  EXPECT_EQ(r.Tiles[2], QPoint(0, 224));  // the header, then the row gap

  // A window narrower than one tile still shows one tile a row.
  p.Width = 40;
  p.Order = soDescription;
  r = Layout(tiles, p);
  EXPECT_EQ(r.Tiles[1], QPoint(0, 105));
}

TEST(ImageListRules, MatchTable) {
  TSearchRow row;
  row.Desc = "Sunset on the beach";
  row.Place = "Nice";
  row.By = "Anne";
  row.Comment = "with Marco";
  row.Theme = "Holidays";
  row.AlbumName = "Summer";
  row.AlbumDesc = "South of France";
  row.PageName = "Côte d'Azur";
  row.PageDesc = "The coast";
  row.Date = 44326 + 23.0 / 24;  // 10 May 2021 23:00
  row.ShowDate = true;

  auto simple = [](const char* text) {
    TSearchCriteria c;
    c.Desc = Criterion(QString::fromUtf8(text));
    return c;
  };
  auto detailed = [] {
    TSearchCriteria c;
    c.Detailed = true;
    return c;
  };
  struct Case {
    const char* name;
    TSearchCriteria c;
    bool match;
    QList<int> foundIn;
  };
  QList<Case> cases;
  cases.append({"page name, any ASCII case, no found-in word", simple("  côte D'AZ "), true, {}});
  cases.append({"comment", simple("marc"), true, {kFoundInComment}});
  cases.append({"nowhere", simple("winter"), false, {}});
  cases.append({"empty text matches all", simple(""), true, {}});
  {
    TSearchCriteria c = simple("o");
    cases.append({"several found-in words in their order", c, true,
                  {kFoundInComment, kFoundInCategory, kFoundInPageDesc, kFoundInAlbumDesc}});
  }
  {
    TSearchCriteria c = simple("");
    c.CheckedFrom = true;
    c.DateFrom = 44326;
    cases.append({"start bound on the same day, time ignored", c, true, {}});
    c.DateFrom = 44327;
    cases.append({"start bound the day after", c, false, {}});
  }
  {
    TSearchCriteria c = simple("");
    c.CheckedTo = true;
    c.DateTo = 44400;
    TSearchRow hidden = row;
    hidden.ShowDate = false;
    cases.append({"end bound", c, true, {}});
    Q_UNUSED(hidden);
  }
  {
    TSearchCriteria c = detailed();
    c.Category = Criterion("holi");
    cases.append({"detailed category only", c, true, {kFoundInCategory}});
    c.Place = Criterion("paris");
    cases.append({"detailed category and wrong place", c, false, {}});
  }
  {
    TSearchCriteria c = detailed();
    c.Desc = Criterion("summer");
    cases.append({"detailed description finds the album name", c, true, {}});
    c.Desc = Criterion("coast");
    cases.append({"detailed description ignores the page description", c, false, {}});
  }
  {
    TSearchCriteria c = detailed();
    c.Comment = Criterion("coast");
    cases.append({"detailed comment in the page description", c, true, {kFoundInPageDesc}});
    c.By = Criterion("anne");
    c.Place = Criterion("nic");
    cases.append({"detailed all criteria", c, true, {kFoundInPageDesc}});
  }
  for (const Case& c : cases) {
    QList<int> found = {-1};
    EXPECT_EQ(MatchPicture(c.c, row, &found), c.match) << c.name;
    EXPECT_EQ(found, c.foundIn) << c.name;
  }

  // A date bound excludes pictures without a date; simplified mode also
  // those whose date is not shown, detailed mode does not.
  TSearchCriteria end = simple("");
  end.CheckedTo = true;
  end.DateTo = 50000;
  TSearchRow undated = row;
  undated.Date = 0;
  EXPECT_FALSE(MatchPicture(end, undated, nullptr));
  TSearchRow hidden = row;
  hidden.ShowDate = false;
  EXPECT_FALSE(MatchPicture(end, hidden, nullptr));
  end.Detailed = true;
  EXPECT_TRUE(MatchPicture(end, hidden, nullptr));
  EXPECT_FALSE(MatchPicture(end, undated, nullptr));
}

TEST(ImageListRules, FoundInHintText) {
  EXPECT_EQ(FoundInHint({}, "found in", "and"), QString());
  EXPECT_EQ(FoundInHint({"the comment"}, "found in", "and"), "\r\nfound in the comment.");
  EXPECT_EQ(FoundInHint({"A", "B"}, "found in", "and"), "\r\nfound in A and B.");
  EXPECT_EQ(FoundInHint({"A", "B", "C"}, "found in", "and"), "\r\nfound in A, B \r\nand C.");
  EXPECT_EQ(FoundInHint({"A", "B", "C", "D"}, "found in", "and"), "\r\nfound in A, B, \r\nC and D.");
}
