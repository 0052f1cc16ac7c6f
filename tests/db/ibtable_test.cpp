// Table objects on a real catalogue: master-detail, locate, the delete and
// edit loops the program runs, filters, bookmarks, tables without key.
#include <gtest/gtest.h>

#include "DbFixture.h"
#include "db/DataSource.h"

namespace {

// The schema statements come first, then the rows each test seeds.
QStringList catalogueWith(const QStringList& rows) { return CatalogueScript() + rows; }

TEST(IBTable, DetailFollowsItsMasterAndFillsTheLinkOnInsert) {
  TDbFixture f(catalogueWith({
      "INSERT INTO ALBUM (ALBUM_KEY, NAME) VALUES (1, 'One')",
      "INSERT INTO ALBUM (ALBUM_KEY, NAME) VALUES (2, 'Two')",
      "INSERT INTO \"PAGE\" (PAGE_KEY, PAGEALBUM_KEY, \"ORDER\", NAME) VALUES (10, 1, 2, 'b')",
      "INSERT INTO \"PAGE\" (PAGE_KEY, PAGEALBUM_KEY, \"ORDER\", NAME) VALUES (11, 1, 1, 'a')",
      "INSERT INTO \"PAGE\" (PAGE_KEY, PAGEALBUM_KEY, \"ORDER\", NAME) VALUES (20, 2, 1, 'c')",
  }));
  auto album = f.table("ALBUM");
  // The index names sort by album first and then by page order.
  auto page = f.table("PAGE", "PAGEALBUM_KEY;ORDER");
  TDataSource dsAlbum(album.get());
  // The detail follows the master: the leading index column PAGEALBUM_KEY is matched to the
  // master's ALBUM_KEY.
  page->SetMasterSource(&dsAlbum);
  page->SetMasterFields("ALBUM_KEY");
  int pageScrolls = 0;
  page->AfterScroll = [&](TIBCustomDataSet*) { ++pageScrolls; };
  album->Open();
  page->Open();

  // Album 1 is current after Open, and ORDER 1 puts page 11 before page 10.
  EXPECT_EQ(column(*page, "PAGE_KEY"), QStringList({"11", "10"})) << "pages of album 1 in page order";
  page->First();
  // The count is reset after First, so only the re-read caused by the master's move is counted.
  pageScrolls = 0;
  album->Next();
  // Moving the master to album 2 re-reads the detail, leaving page 20 as its only row.
  EXPECT_EQ(page->FieldByName("PAGE_KEY")->AsInteger(), 20);
  EXPECT_EQ(page->RecordCount(), 1);
  EXPECT_EQ(pageScrolls, 1) << "the detail's re-read is a move of its cursor";

  page->Append();
  EXPECT_EQ(page->FieldByName("PAGEALBUM_KEY")->AsInteger(), 2) << "link column filled on insert";
  page->FieldByName("PAGE_KEY")->SetAsInteger(21);
  page->FieldByName("ORDER")->SetAsInteger(2);
  page->Post();
  // Album 2 now shows pages 20 and 21.
  EXPECT_EQ(page->RecordCount(), 2);

  // A new master row without key shows no detail rows, and follows once
  // the key is set; cancelling brings the master's pages back.
  album->Append();
  // The new master row has a NULL ALBUM_KEY, so no pages match it.
  EXPECT_TRUE(page->IsEmpty());
  album->FieldByName("ALBUM_KEY")->SetAsInteger(3);
  // Setting key 3 follows the master, but no page belongs to album 3, so the detail stays empty.
  EXPECT_TRUE(page->IsEmpty());
  album->Cancel();
  // Cancel drops the new album and returns to album 2, the row that was current before Append.
  EXPECT_EQ(album->FieldByName("ALBUM_KEY")->AsInteger(), 2);
  EXPECT_EQ(column(*page, "PAGE_KEY"), QStringList({"20", "21"}));
  // The database holds both rows, so the earlier Post of page 21 was written and not only
  // buffered.
  EXPECT_EQ(f.count("\"PAGE\" WHERE PAGEALBUM_KEY = 2"), 2);
}

TEST(IBTable, RangeReadsOnlyItsRowsFillsThemOnInsertAndCancelsToEveryRow) {
  TDbFixture f(catalogueWith({
      "INSERT INTO \"PAGE\" (PAGE_KEY, PAGEALBUM_KEY, \"ORDER\", NAME) VALUES (10, 1, 2, 'b')",
      "INSERT INTO \"PAGE\" (PAGE_KEY, PAGEALBUM_KEY, \"ORDER\", NAME) VALUES (11, 1, 1, 'a')",
      "INSERT INTO \"PAGE\" (PAGE_KEY, PAGEALBUM_KEY, \"ORDER\", NAME) VALUES (20, 2, 1, 'c')",
      "INSERT INTO TAG (TAG_TYPE, TAG_KEY, TAG_ORDER, VAL_TEXT) VALUES ('EXIF', 7, 1, 'Canon')",
      "INSERT INTO TAG (TAG_TYPE, TAG_KEY, TAG_ORDER, VAL_TEXT) VALUES ('IPTC', 7, 1, 'x'' OR ''1''=''1')",
      "INSERT INTO TAG (TAG_TYPE, TAG_KEY, TAG_ORDER, VAL_TEXT) VALUES ('EXIF', 8, 1, 'Nikon')",
  }));
  auto page = f.table("PAGE", "PAGEALBUM_KEY;ORDER");
  int scrolls = 0;
  page->AfterScroll = [&](TIBCustomDataSet*) { ++scrolls; };
  // A range set before Open binds its values to the leading index columns, here PAGEALBUM_KEY = 1.
  page->SetRange({1});
  page->Open();
  EXPECT_EQ(column(*page, "PAGE_KEY"), QStringList({"11", "10"})) << "the album's pages in their order";
  page->Last();
  scrolls = 0;
  page->SetRange({2});
  EXPECT_EQ(scrolls, 1) << "a new range reads again and moves to the first row";
  EXPECT_EQ(page->FieldByName("PAGE_KEY")->AsInteger(), 20);
  EXPECT_EQ(column(*page, "PAGE_KEY"), QStringList({"20"}));
  page->Append();
  EXPECT_EQ(page->FieldByName("PAGEALBUM_KEY")->AsInteger(), 2) << "a new row takes the range's values";
  page->FieldByName("PAGE_KEY")->SetAsInteger(21);
  page->Post();
  EXPECT_EQ(f.count("\"PAGE\" WHERE PAGEALBUM_KEY = 2"), 2);
  // No page has album -1, so the dataset is empty but stays open.
  page->SetRange({-1});
  EXPECT_TRUE(page->IsEmpty()) << "a key no row has";
  page->CancelRange();
  // CancelRange shows every row: the three seeded pages plus page 21.
  EXPECT_EQ(page->RecordCount(), 4);

  // Over two columns, text and number, the values bound.
  auto tag = f.table("TAG", "TAG_TYPE;TAG_KEY;TAG_ORDER");
  // Two values bind TAG_TYPE and TAG_KEY, and TAG_ORDER is left open.
  tag->SetRange({"EXIF", 7});
  tag->Open();
  // Some values contain quotes. An exact match on the IPTC text, and no rows for the type "' OR",
  // show that the values are compared as data and never become part of the SQL.
  const struct { const char* type; int key; QStringList texts; } ranges[] = {
      {"EXIF", 7, {"Canon"}}, {"IPTC", 7, {"x' OR '1'='1"}}, {"EXIF", 8, {"Nikon"}}, {"' OR", 7, {}}};
  for (const auto& r : ranges) {
    tag->SetRange({r.type, r.key});
    EXPECT_EQ(column(*tag, "VAL_TEXT"), r.texts) << r.type << r.key;
  }

  // A master takes precedence over a range.
  auto album = f.table("ALBUM");
  TDataSource dsAlbum(album.get());
  f.sql("INSERT INTO ALBUM (ALBUM_KEY, NAME) VALUES (1, 'One')");
  album->Open();
  // Range {2} is set, but once the master link is added and the table refreshed, album 1's pages
  // come back, so the master wins.
  page->SetRange({2});
  page->SetMasterSource(&dsAlbum);
  page->SetMasterFields("ALBUM_KEY");
  page->Refresh();
  EXPECT_EQ(column(*page, "PAGE_KEY"), QStringList({"11", "10"}));
}

TEST(IBTable, LocatesOverSeveralColumnsExactlyOrIgnoringCase) {
  TDbFixture f(catalogueWith({
      "INSERT INTO TAG (TAG_TYPE, TAG_KEY, TAG_ORDER, VAL_TEXT) VALUES ('EXIF', 7, 1, 'Canon')",
      "INSERT INTO TAG (TAG_TYPE, TAG_KEY, TAG_ORDER, VAL_TEXT) VALUES ('IPTC', 7, 1, 'Caption')",
      "INSERT INTO TAG (TAG_TYPE, TAG_KEY, TAG_ORDER, VAL_TEXT) VALUES ('IPTC', 8, 1, NULL)",
  }));
  auto tag = f.table("TAG", "TAG_TYPE;TAG_KEY;TAG_ORDER");
  tag->Open();
  int scrolls = 0;
  // The handler is attached after Open, so only the move made by Locate is counted.
  tag->AfterScroll = [&](TIBCustomDataSet*) { ++scrolls; };

  EXPECT_TRUE(tag->Locate("TAG_TYPE;TAG_KEY", QVariantList{"IPTC", 7}));
  EXPECT_EQ(tag->FieldByName("VAL_TEXT")->AsString(), "Caption");
  EXPECT_EQ(scrolls, 1);

  tag->First();
  // Locate compares case-sensitively by default, so "iptc" does not match "IPTC".
  EXPECT_FALSE(tag->Locate("TAG_TYPE;TAG_KEY", QVariantList{"iptc", 7}));
  EXPECT_EQ(tag->RecNo(), 1) << "a failed locate leaves the cursor";
  // The field names match whatever their case. With loCaseInsensitive, "iptc" matches, and the
  // text "7" is compared as the integer key.
  EXPECT_TRUE(tag->Locate("tag_type;Tag_Key", QVariantList{"iptc", "7"}, loCaseInsensitive));
  EXPECT_EQ(tag->RecNo(), 2);
  // With loPartialKey, "can" is matched as a prefix of "Canon", row 1.
  EXPECT_TRUE(tag->Locate("VAL_TEXT", "can", loCaseInsensitive | loPartialKey));
  EXPECT_EQ(tag->RecNo(), 1);
  // Row 3 is the only one whose VAL_TEXT is NULL.
  EXPECT_TRUE(tag->Locate("TAG_KEY;VAL_TEXT", QVariantList{8, QVariant()})) << "NULL finds NULL";
  EXPECT_EQ(tag->RecNo(), 3);
  // A text that cannot become an integer gives false instead of raising.
  EXPECT_FALSE(tag->Locate("TAG_KEY", "seven"));
  // An unknown field name raises instead of giving false.
  EXPECT_THROW(tag->Locate("NO_SUCH", 1), EDatabaseError);
}

// The tag rows of one picture are deleted by locating the first and
// deleting while the key still matches; the run may lie anywhere.
TEST(IBTable, DeletingWhileTheKeyMatchesRemovesExactlyTheRun) {
  QStringList rows;
  // Each pair is a key and its number of rows: 3 + 2 + 3 = 8 rows in all, in index order.
  const QList<QPair<int, int>> runs = {{1, 3}, {2, 2}, {3, 3}};
  for (auto [key, n] : runs)
    for (int o = 1; o <= n; ++o)
      rows << QString("INSERT INTO TAG (TAG_TYPE, TAG_KEY, TAG_ORDER) VALUES ('EXIF', %1, %2)").arg(key).arg(o);
  TDbFixture f(catalogueWith(rows));
  auto tag = f.table("TAG", "TAG_TYPE;TAG_KEY;TAG_ORDER");
  tag->Open();
  struct Case {
    int key;
    QString currentAfter;  // TAG_KEY/TAG_ORDER of the row current after the loop
  };
  // After a run is deleted, the cursor moves to the next row. For key 3, the last run, no row
  // follows, so the cursor falls back to the new last row, 2/2, and Eof stays false.
  for (const Case& c : {Case{1, "2/1"}, Case{2, "3/1"}, Case{3, "2/2"}}) {
    SCOPED_TRACE(c.key);
    ASSERT_TRUE(tag->Locate("TAG_TYPE;TAG_KEY", QVariantList{"EXIF", c.key}));
    // The keys are checked after Eof, so reading a field never happens on a cursor with no row.
    while (!tag->Eof() && tag->FieldByName("TAG_KEY")->AsInteger() == c.key &&
           tag->FieldByName("TAG_TYPE")->AsString() == "EXIF")
      tag->Delete();
    EXPECT_FALSE(tag->Eof());
    EXPECT_EQ(tag->FieldByName("TAG_KEY")->AsString() + "/" + tag->FieldByName("TAG_ORDER")->AsString(),
              c.currentAfter);
    EXPECT_EQ(f.count(QString("TAG WHERE TAG_KEY = %1").arg(c.key)), 0);
    // runs[c.key - 1] works because the keys are 1, 2 and 3 in that order.
    EXPECT_EQ(f.count("TAG"), 8 - runs[c.key - 1].second);
    EXPECT_EQ(tag->RecordCount(), 8 - runs[c.key - 1].second);
    // The retaining rollback undoes the deletes and the table reads its rows again, so each case
    // starts from all eight.
    f.tr.RollbackRetaining();
    EXPECT_EQ(tag->RecordCount(), 8) << "rolled back: the rows are read again";
  }
  // Deleting every row leaves an empty table at its end.
  tag->First();
  while (!tag->Eof()) tag->Delete();
  // After the last Delete, the table is empty and both at its start and at its end.
  EXPECT_TRUE(tag->IsEmpty());
  EXPECT_TRUE(tag->Bof());
  // Deleting from an empty table raises.
  EXPECT_THROW(tag->Delete(), EDatabaseError);
}

TEST(IBTable, EditingTheOrderingColumnWhileWalkingVisitsEachRowOnce) {
  QStringList rows = {"INSERT INTO ALBUM (ALBUM_KEY) VALUES (1)"};
  for (int i = 1; i <= 5; ++i)
    rows << QString("INSERT INTO \"PAGE\" (PAGE_KEY, PAGEALBUM_KEY, \"ORDER\") VALUES (%1, 1, %2)").arg(100 + i).arg(i);
  TDbFixture f(catalogueWith(rows));
  auto page = f.table("PAGE", "PAGEALBUM_KEY;ORDER");
  page->Open();
  QStringList visited;
  page->First();
  while (!page->Eof()) {
    visited << page->FieldByName("PAGE_KEY")->AsString();
    page->Edit();
    // ORDER becomes 10 minus ORDER: 1→9, 2→8 … 5→5. This reverses the sort, so a Post that moved
    // the row to its new place would make the walk skip or repeat rows.
    page->FieldByName("ORDER")->SetAsInteger(10 - page->FieldByName("ORDER")->AsInteger());
    page->Post();
    EXPECT_EQ(page->FieldByName("PAGE_KEY")->AsString(), visited.last()) << "a post does not move the row";
    page->Next();
  }
  EXPECT_EQ(visited, QStringList({"101", "102", "103", "104", "105"}));
  page->Refresh();
  // Only a Refresh applies the new order, where 105 now has the smallest ORDER (5).
  EXPECT_EQ(column(*page, "PAGE_KEY"), QStringList({"105", "104", "103", "102", "101"}));
}

TEST(IBTable, InsertGoesBeforeTheCurrentRowAndCancelReturnsToIt) {
  TDbFixture f(catalogueWith({"INSERT INTO ALBUM (ALBUM_KEY) VALUES (1)", "INSERT INTO ALBUM (ALBUM_KEY) VALUES (2)"}));
  auto album = f.table("ALBUM");
  album->Open();
  album->Last();
  // Last puts the cursor on row 2 and sets Eof here.
  EXPECT_TRUE(album->Eof());
  // The new row goes before row 2, taking RecNo 2 and making a count of 3 until it is posted or
  // cancelled.
  album->Insert();
  EXPECT_EQ(album->RecNo(), 2);
  EXPECT_EQ(album->RecordCount(), 3);
  album->Cancel();
  EXPECT_EQ(album->RecordCount(), 2);
  // Cancel returns to the row that was current before Insert.
  EXPECT_EQ(album->FieldByName("ALBUM_KEY")->AsInteger(), 2);
  album->Insert();
  album->FieldByName("ALBUM_KEY")->SetAsInteger(9);
  album->First();  // moving away posts a modified row
  EXPECT_EQ(album->State(), dsBrowse);
  // Key 9 stays where it was inserted, between 1 and 2, and not in key order.
  EXPECT_EQ(column(*album, "ALBUM_KEY"), QStringList({"1", "9", "2"}));
  EXPECT_EQ(f.count("ALBUM WHERE ALBUM_KEY = 9"), 1);
  album->Insert();
  album->First();  // an untouched new row is dropped
  EXPECT_EQ(album->RecordCount(), 3);
}

TEST(IBTable, FiltersByTheProgramsFilterTextsAndByCallback) {
  QStringList rows = {"INSERT INTO ALBUM (ALBUM_KEY, NAME, ALBUMTHEME) VALUES (1, 'a', 'Sea')",
                      "INSERT INTO ALBUM (ALBUM_KEY, NAME, ALBUMTHEME) VALUES (2, 'b', '  ')",
                      "INSERT INTO ALBUM (ALBUM_KEY, NAME, ALBUMTHEME) VALUES (3, 'c', 'sea')"};
  for (int k = 1; k <= 4; ++k)
    rows << QString("INSERT INTO \"PAGE\" (PAGE_KEY, PAGEALBUM_KEY, \"ORDER\") VALUES (%1, %2, 1)").arg(k).arg(k % 2 + 1);
  rows << "INSERT INTO TPLELE (TPLELE_TPL_KEY, TPLELE_KEY) VALUES (3, 1)"
       << "INSERT INTO TPLELE (TPLELE_TPL_KEY, TPLELE_KEY) VALUES (3, 2)"
       << "INSERT INTO TPLELE (TPLELE_TPL_KEY, TPLELE_KEY) VALUES (4, 1)";
  TDbFixture f(catalogueWith(rows));

  auto page = f.table("PAGE");
  page->Open();
  // The filter text accepts a column name in any case and a quoted number against an integer
  // column.
  page->SetFilter("PageAlbum_Key = '2'");
  page->SetFiltered(true);
  EXPECT_EQ(column(*page, "PAGE_KEY"), QStringList({"1", "3"}));

  auto zones = f.table("TPLELE");
  zones->Open();
  // The filter is switched off before its text changes, then on again.
  zones->SetFiltered(false);
  zones->SetFilter("TPLELE_TPL_KEY = 3");
  zones->SetFiltered(true);
  EXPECT_EQ(zones->RecordCount(), 2);

  auto album = f.table("ALBUM");
  // A filter set before Open already applies when the table opens.
  album->SetFilter("(ALBUM_KEY = 3)");
  album->SetFiltered(true);
  album->Open();
  EXPECT_EQ(column(*album, "NAME"), QStringList({"c"}));

  // The album picker's category filter is a callback; both must accept.
  album->SetFilter(QString());
  // Album 2's theme is blanks and is refused; 'sea' is accepted because the comparison ignores
  // case.
  album->OnFilterRecord = [](TIBCustomDataSet* ds, bool& accept) {
    accept = ds->FieldByName("ALBUMTHEME")->AsString().compare("SEA", Qt::CaseInsensitive) == 0;
  };
  album->Refresh();
  EXPECT_EQ(column(*album, "ALBUM_KEY"), QStringList({"1", "3"}));
  // The text and the callback both apply: ALBUM_KEY <> 1 leaves 2 and 3, and the callback then
  // drops 2.
  album->SetFilter("ALBUM_KEY <> 1 AND NAME >= 'a'");
  EXPECT_EQ(column(*album, "ALBUM_KEY"), QStringList({"3"}));
  album->SetFiltered(false);
  // Switching Filtered off drops the text and the callback together, so all three rows come back.
  EXPECT_EQ(album->RecordCount(), 3);
  // A malformed text raises at SetFilter, not later when rows are read.
  EXPECT_THROW(album->SetFilter("ALBUM_KEY = = 1"), EDatabaseError);
  EXPECT_THROW(album->SetFilter("NAME = 'open"), EDatabaseError);
}

TEST(IBTable, BookmarkFindsItsRowAfterARefresh) {
  TDbFixture f(catalogueWith({"INSERT INTO ALBUM (ALBUM_KEY) VALUES (1)", "INSERT INTO ALBUM (ALBUM_KEY) VALUES (3)",
                              "INSERT INTO ALBUM (ALBUM_KEY) VALUES (5)"}));
  auto album = f.table("ALBUM");
  album->Open();
  ASSERT_TRUE(album->Locate("ALBUM_KEY", 3));
  const TBookmark b = album->GetBookmark();
  // The insert runs on the fixture's own transaction, so the Refresh sees it.
  f.sql("INSERT INTO ALBUM (ALBUM_KEY) VALUES (2)");
  album->Refresh();
  EXPECT_EQ(album->FieldByName("ALBUM_KEY")->AsInteger(), 3) << "refresh keeps the row";
  // After Refresh, key 3 is still current, but the new key 2 before it makes it the third row.
  EXPECT_EQ(album->RecNo(), 3);
  album->First();
  album->GotoBookmark(b);
  EXPECT_EQ(album->FieldByName("ALBUM_KEY")->AsInteger(), 3);
  f.sql("DELETE FROM ALBUM WHERE ALBUM_KEY = 3");
  album->Refresh();
  EXPECT_EQ(album->RecNo(), 3) << "a vanished row leaves the cursor at its place";
  // The bookmark's row is gone, so the bookmark reports itself invalid and going to it raises.
  EXPECT_FALSE(album->BookmarkValid(b));
  EXPECT_THROW(album->GotoBookmark(b), EDatabaseError);
}

TEST(IBTable, TableWithoutPrimaryKeyWritesByRowIdentity) {
  TDbFixture f(catalogueWith({"INSERT INTO SETTING (SOFT_VERSION, SOFT_USER) VALUES ('2007b', 'first')",
                              "INSERT INTO SETTING (SOFT_VERSION, SOFT_USER) VALUES ('2007b', 'second')"}));
  auto setting = f.table("SETTING");
  setting->Open();
  EXPECT_EQ(setting->FieldCount(), 10) << "the row identity is not a field";
  // Both rows share SOFT_VERSION and there is no key, so only the row identity tells them apart
  // for the Edit.
  ASSERT_TRUE(setting->Locate("SOFT_USER", "second"));
  setting->Edit();
  setting->FieldByName("MAIL")->SetAsString("me@example.org");
  setting->Post();
  setting->Append();
  setting->FieldByName("SOFT_USER")->SetAsString("third");
  setting->Post();
  setting->Edit();  // a row just inserted is found again
  setting->FieldByName("SHOW_TIPS")->SetAsString("T");
  setting->Post();
  setting->First();
  // The first row, 'first', is deleted by its row identity, so only that one of the matching rows
  // goes.
  setting->Delete();
  // LIST joins the users in sorted order, and COALESCE turns the NULL columns into empty text.
  EXPECT_EQ(f.sql("SELECT LIST(SOFT_USER || ':' || COALESCE(MAIL, '') || ':' || COALESCE(SHOW_TIPS, ''), ',') "
                  "FROM (SELECT * FROM SETTING ORDER BY SOFT_USER)")
                .toString(),
            "second:me@example.org:,third::T");
}

TEST(IBTable, AnUpdateThatFindsItsRowGoneRaisesAndKeepsTheEdit) {
  TDbFixture f(catalogueWith({"INSERT INTO ALBUM (ALBUM_KEY, NAME) VALUES (1, 'a')"}));
  auto album = f.table("ALBUM");
  album->Open();
  // The row is deleted by a separate statement after Open, so the dataset still shows it.
  f.sql("DELETE FROM ALBUM WHERE ALBUM_KEY = 1");
  album->Edit();
  album->FieldByName("NAME")->SetAsString("b");
  EXPECT_THROW(album->Post(), EDatabaseError);
  // The failed Post leaves the edit in place, so it can be changed again or cancelled.
  EXPECT_EQ(album->State(), dsEdit);
  album->Cancel();
  // Cancel restores the value read before the edit.
  EXPECT_EQ(album->FieldByName("NAME")->AsString(), "a");
}

TEST(IBTable, DeclaredFieldObjectsBindByNameAndRefuseAnotherType) {
  TDbFixture f(catalogueWith({"INSERT INTO ALBUM (ALBUM_KEY) VALUES (1)",
                              "INSERT INTO \"PAGE\" (PAGE_KEY, PAGEALBUM_KEY, \"ORDER\", NAME) VALUES (4, 1, 7, 'p')"}));
  auto page = f.table("PAGE");
  // Declared before Open, each object is bound by column name. Its Name joins the table's Name
  // ("ib" plus the table) to the field name.
  TIntegerField* ibPagePAGE_KEY = page->CreateField<TIntegerField>("PAGE_KEY");
  TIBStringField* ibPageNAME = page->CreateField<TIBStringField>("NAME");
  page->Open();
  EXPECT_EQ(ibPagePAGE_KEY->AsInteger(), 4);
  EXPECT_EQ(ibPagePAGE_KEY->Name(), "ibPAGEPAGE_KEY");
  // The string field takes its Size from the column.
  EXPECT_EQ(ibPageNAME->Size(), 30);
  EXPECT_EQ(page->FieldByName("page_key"), ibPagePAGE_KEY);
  page->Close();
  EXPECT_TRUE(ibPagePAGE_KEY->IsNull()) << "a closed table reads no value";
  page->Open();
  EXPECT_EQ(ibPagePAGE_KEY->AsInteger(), 4) << "the same object after reopening";

  auto wrong = f.table("PAGE");
  // ORDER is an integer column, so a string field for it makes Open raise and the table stays
  // inactive.
  wrong->CreateField<TIBStringField>("ORDER");
  EXPECT_THROW(wrong->Open(), EDatabaseError);
  EXPECT_FALSE(wrong->Active());
  auto missing = f.table("PAGE");
  missing->CreateField<TIntegerField>("NO_SUCH");
  EXPECT_THROW(missing->Open(), EDatabaseError);
}

TEST(IBTable, EventsRunInOrderAndAnAbortRefusesThePost) {
  TDbFixture f(CatalogueScript());
  auto album = f.table("ALBUM");
  QStringList log;
  album->BeforeInsert = [&](TIBCustomDataSet*) { log << "BeforeInsert"; };
  album->AfterInsert = [&](TIBCustomDataSet* ds) {
    log << "AfterInsert";
    ds->FieldByName("ALBUM_KEY")->SetAsInteger(42);  // the key comes from here
  };
  album->BeforePost = [&](TIBCustomDataSet* ds) {
    log << "BeforePost";
    // Throwing EAbort from BeforePost stops the Post with no write, and the row stays in insert
    // state.
    if (ds->FieldByName("NAME")->AsString() == "refused") throw EAbort();
  };
  album->AfterPost = [&](TIBCustomDataSet*) { log << "AfterPost"; };
  album->BeforeDelete = [&](TIBCustomDataSet*) { log << "BeforeDelete"; };
  album->AfterDelete = [&](TIBCustomDataSet*) { log << "AfterDelete"; };
  album->AfterScroll = [&](TIBCustomDataSet*) { log << "AfterScroll"; };
  album->AfterOpen = [&](TIBCustomDataSet*) { log << "AfterOpen"; };
  album->Open();
  album->Append();
  album->FieldByName("NAME")->SetAsString("refused");
  EXPECT_THROW(album->Post(), EAbort);
  EXPECT_EQ(album->State(), dsInsert);
  album->FieldByName("NAME")->SetAsString("kept");
  album->Post();
  album->Delete();
  // Open gives AfterOpen and AfterScroll. Append gives BeforeInsert, AfterInsert and AfterScroll.
  // The refused Post logs only BeforePost. The second Post logs BeforePost and AfterPost with no
  // move. Delete logs BeforeDelete and AfterDelete, then AfterScroll as the cursor moves.
  EXPECT_EQ(log, QStringList({"AfterOpen", "AfterScroll", "BeforeInsert", "AfterInsert", "AfterScroll", "BeforePost",
                              "BeforePost", "AfterPost", "BeforeDelete", "AfterDelete", "AfterScroll"}));
}

TEST(IBTable, OrderingByIndexNameAndEmptyTable) {
  TDbFixture f(catalogueWith({"INSERT INTO ALBUM (ALBUM_KEY, NAME) VALUES (1, 'b')",
                              "INSERT INTO ALBUM (ALBUM_KEY, NAME) VALUES (2, 'a')",
                              "INSERT INTO ALBUM (ALBUM_KEY, NAME) VALUES (3, 'c')"}));
  auto album = f.table("ALBUM");
  album->Open();
  EXPECT_EQ(column(*album, "NAME"), QStringList({"b", "a", "c"})) << "primary key order by default";
  // Choosing an index reads the rows again in its order and moves to the first row.
  album->SetIndexName("IDX_NAME_ALBUM");
  EXPECT_EQ(album->RecNo(), 1);
  EXPECT_EQ(column(*album, "NAME"), QStringList({"a", "b", "c"}));
  // An empty index name returns to primary-key order.
  album->SetIndexName(QString());
  EXPECT_EQ(column(*album, "ALBUM_KEY"), QStringList({"1", "2", "3"}));
  // EmptyTable removes the rows in the database, not only from the dataset.
  album->EmptyTable();
  EXPECT_TRUE(album->IsEmpty());
  EXPECT_EQ(f.count("ALBUM"), 0);
  auto none = f.table("NO_SUCH_TABLE");
  EXPECT_FALSE(none->Exists());
  EXPECT_THROW(none->Open(), EDatabaseError);
}

}  // namespace
