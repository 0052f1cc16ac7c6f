/*
 * Tests of the data module TDM, each run on a fresh test catalogue: keys and defaults drawn on
 * insert, pages and pictures following the current album and page, the thumbnail cache kept up on
 * posts and deletes and served one key or one batch at a time, and commit, rollback and name
 * lookups. The fixture makes the catalogue first, optionally with extra SQL run on it, and only
 * then builds the module, so each test calls open() or MakeTestCatalogue before touching dm. The
 * helpers append and post one row and return the key it was given. The global DM pointer and the
 * binding of gQivLang last exactly as long as the module.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include "db/IBSQL.h"
#include "db/IBDatabase.h"
#include "db/IBErrors.h"
#include "dm/DataMod.h"
#include "lib/app/AppServices.h"
#include "lib/app/PendingImages.h"
#include "lib/jpeg/JpegCodec.h"
#include "lib/lan/QivLan.h"
#include "lib/picture/Thumbnails.h"
#include "support/HeldRow.h"
#include "support/TestCatalogue.h"
#include "support/TestDb.h"
#include "support/TestEnv.h"

namespace {

// Records the explorer header calls of the main window.
struct THeaderLog : IExplorerHeaders {
  // Every call in order, compared whole by the tests, so a missing or extra header update shows as
  // a different list.
  QStringList calls;
  void UpdateAlbumHeaders() override { calls << "album"; }
  void UpdatePageHeaders() override { calls << "page"; }
  void RemovePageHeader() override { calls << "-page"; }
  void RemoveAlbumHeader() override { calls << "-album"; }
};

// env supplies the paths, the test clock and the messages shown to the user; dm stays null until
// open() builds it.
struct DataModTest : ::testing::Test {
  TTestEnv env;
  std::unique_ptr<TDM> dm;
  // The catalogue must exist before TDM is built, because the constructor opens it; extra
  // statements let a test break it first, for example by dropping a generator.
  void open(const QStringList& extra = {}) {
    MakeTestCatalogue(env, extra);
    dm = std::make_unique<TDM>();
  }
  // The key is read back after Post: it is drawn on Append, so a failed draw refuses the insert
  // before any field is set.
  int addAlbum(const QString& name, const QString& theme = QString()) {
    dm->ibAlbum.Append();
    dm->ibAlbumNAME->SetAsString(name);
    dm->ibAlbumALBUMTHEME->SetAsString(theme);
    dm->ibAlbum.Post();
    return dm->ibAlbumALBUM_KEY->AsInteger();
  }
  // No album key is set here: a new page takes the current album's key, as the insert test checks.
  int addPage(const QString& name) {
    dm->ibPage.Append();
    dm->ibPageNAME->SetAsString(name);
    dm->ibPage.Post();
    return dm->ibPagePAGE_KEY->AsInteger();
  }
  // The image size decides the thumbnail's size: 400x100 comes back as 200x50 in the cache tests.
  void writeJpeg(const QString& name, int w, int h) {
    QDir().mkpath(GetImagesFolder());
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(QColor(200, 120, 40));
    jpegcodec::EncodeFile(img, GetImageFilePath(name));
  }
  // Posting a picture whose file exists makes its thumbnail unless the cache is locked.
  int addPicture(const QString& file) {
    dm->ibPicture.Append();
    dm->ibPicturePICTPATH->SetAsString(file);
    dm->ibPicture.Post();
    return dm->ibPicturePICT_KEY->AsInteger();
  }
  // Rows in the thumbnail database itself, not in the module's open dataset, which may hold at
  // most one.
  int thumbRows() { return CountThumbnailRows(*dm); }
};

// Opens the catalogue straight through TIBDatabase, with no data module, so only the script's own
// schema is checked.
TEST(DataModScript, ShippedScriptBuildsEveryTableIndexAndGenerator) {
  TTestEnv env;
  MakeTestCatalogue(env);
  TIBDatabase db;
  db.SetDatabaseName(env.path("PICTAVO.GDB"));
  db.Params = DatabaseLoginParams();
  db.Open();
  QStringList tables;
  db.GetTableNames(tables);
  EXPECT_EQ(tables, (QStringList{"ALBUM", "DICTIONARY", "EMAIL", "PAGE", "PICTURE", "SETTING", "TAG", "TPL",
                                 "TPLELE"}));
  TIBTransaction tr;
  tr.SetDefaultDatabase(&db);
  tr.StartTransaction();
  const struct { const char* index; const char* columns; } indexes[] = {
      {"IDX_NAME_ALBUM", "NAME"},
      {"IDX_NAME_PAGE", "NAME"},
      {"IDX_ORDER_PAGE", "PAGEALBUM_KEY;ORDER"},
      {"IDX_ALBUM_PAGE", "PAGEALBUM_KEY"},
      {"IDX_PAGE_PICTURE", "PICTPAGE_KEY"},
      {"IDX_TAG_KEY", "TAG_KEY"},
      {"IDX_TPL_GROUP", "TPL_GROUP;TPL_ORDER"},
      {"IDX_EMAIL_NAME", "EMA_FIRSTNAME;EMA_SECONDNAME;EMA_MAIL"},
  };
  // Index columns are joined with ';' in their index order, so a reordered compound index fails.
  for (const auto& i : indexes) EXPECT_EQ(db.IndexColumns(i.index, &tr).join(';'), QString(i.columns)) << i.index;
  tr.Commit();
  // On a fresh catalogue, the first draw of each generator gives 1.
  for (const char* gen : {"ALBUM", "PAGE", "PICTURE", "TAG"}) EXPECT_EQ(GenerateKey(&db, gen), 1) << gen;
  // Two pages may share a place while pages are being reordered.
  RunTestSql(env.path("PICTAVO.GDB"), {"INSERT INTO \"PAGE\" (PAGE_KEY, PAGEALBUM_KEY, \"ORDER\") VALUES (1, 1, 1)",
                                       "INSERT INTO \"PAGE\" (PAGE_KEY, PAGEALBUM_KEY, \"ORDER\") VALUES (2, 1, 1)"});
  // A pass-code hash fits.
  RunTestSql(env.path("PICTAVO.GDB"),
             {"INSERT INTO ALBUM (ALBUM_KEY, \"PASSWORD\") VALUES (1, '" + QString(120, 'h') + "')"});
}

TEST_F(DataModTest, FirstOpenCreatesTheThumbnailDatabase) {
  open();
  EXPECT_TRUE(QFileInfo::exists(env.path("THUMBNAILS.GDB")));
  // Checked again after the second start, which must open the file the first one made rather than
  // make it anew.
  EXPECT_EQ(dm->ThumbDatabase.PageSize(), 4096);
  EXPECT_TRUE(dm->ibThumbnail.Active());
  EXPECT_TRUE(dm->ibThumbnail.IsEmpty());
  EXPECT_EQ(DM, dm.get());
  EXPECT_TRUE(gQivLang.IsBound());
  EXPECT_EQ(dm->ibSettingSOFT_VERSION->AsString(), "2007b");
  dm.reset();
  EXPECT_EQ(DM, nullptr);
  EXPECT_FALSE(gQivLang.IsBound());
  // The second start opens the file it made.
  dm = std::make_unique<TDM>();
  EXPECT_EQ(dm->ThumbDatabase.PageSize(), 4096);
}

TEST_F(DataModTest, UnreadableThumbnailFileIsReportedNotReplaced) {
  MakeTestCatalogue(env);
  WriteTextFile(env.path("THUMBNAILS.GDB"), "not a database");
  // The constructor throws, the unreadable file keeps its content, and DM is left null.
  EXPECT_THROW(TDM(), std::exception);
  EXPECT_EQ(ReadTextFile(env.path("THUMBNAILS.GDB")), "not a database");
  EXPECT_EQ(DM, nullptr);
}

TEST_F(DataModTest, InsertsDrawKeysAndDefaults) {
  open();
  THeaderLog headers;
  dm->SetExplorerHeaders(&headers);
  const int a1 = addAlbum("Summer");
  const int a2 = addAlbum("Winter");
  EXPECT_EQ(a1, 1);
  EXPECT_EQ(a2, 2);
  // Defaults come from the test clock, so they are compared with env.clock and not with the system
  // date.
  EXPECT_EQ(dm->ibAlbumLASTMODIF->AsDate(), env.clock.now.date());
  const int p1 = addPage("Beach");
  EXPECT_EQ(p1, 1);
  EXPECT_EQ(dm->ibPagePAGEALBUM_KEY->AsInteger(), a2);
  EXPECT_EQ(dm->ibPagePAGEDATE->AsDate(), env.clock.now.date());
  EXPECT_EQ(dm->ibPageBGCOLOR->AsInteger(), 0xECFFFF);
  const int pict = addPicture("none.jpg");
  EXPECT_EQ(pict, 1);
  EXPECT_EQ(dm->ibPicturePICTPAGE_KEY->AsInteger(), p1);
  // One album header update for each album insert and one page update for the page insert; the
  // picture insert makes none.
  EXPECT_EQ(headers.calls, (QStringList{"album", "album", "page"}));
  dm->Commit();
  // The commit keeps the transaction open and the cursor on the same album.
  EXPECT_TRUE(dm->PictavoTransaction.InTransaction()) << "commit keeps the transaction";
  EXPECT_EQ(dm->ibAlbumALBUM_KEY->AsInteger(), a2) << "and the row";
}

TEST_F(DataModTest, ClosingTheModuleKeepsPostedWork) {
  open();
  addAlbum("Posted, not committed");
  dm.reset();
  // Read through a separate connection after the module is freed: closing it kept the posted row.
  EXPECT_EQ(QueryTestScalar(env.path("PICTAVO.GDB"), "SELECT NAME FROM ALBUM").toString(), "Posted, not committed");
}

TEST_F(DataModTest, FailedKeyDrawRefusesTheInsert) {
  open({"DROP GENERATOR GEN_ALBUM"});
  // The draw fails inside Append: the dataset stays in browse, gets no row, and exactly one error
  // message is shown.
  EXPECT_THROW(dm->ibAlbum.Append(), EAbort);
  EXPECT_EQ(dm->ibAlbum.State(), dsBrowse);
  EXPECT_TRUE(dm->ibAlbum.IsEmpty());
  ASSERT_EQ(env.ui.messages.size(), 1);
  EXPECT_TRUE(env.ui.messages[0].startsWith("ERROR IB-101 : ")) << env.ui.messages[0].toStdString();
}

TEST_F(DataModTest, PagesFollowTheAlbumAndPicturesThePage) {
  open();
  const int a1 = addAlbum("One");
  addPage("1a");
  addPage("1b");
  addAlbum("Two");
  addPage("2a");
  dm->ibAlbum.Locate("ALBUM_KEY", a1);
  EXPECT_EQ(dm->ibPage.RecordCount(), 2);
  // Moving the album reopens its pages at their first one.
  EXPECT_EQ(dm->ibPageNAME->AsString(), "1a") << "first page after the album moved";
  dm->ibAlbum.Last();
  EXPECT_EQ(dm->ibPage.RecordCount(), 1);
  EXPECT_EQ(dm->ibPageNAME->AsString(), "2a");
}

TEST_F(DataModTest, OpeningReadsOnlyTheCurrentAlbumAndPageAndKeyedTablesReadByKey) {
  open({"INSERT INTO ALBUM (ALBUM_KEY, NAME) VALUES (1, 'One')",
        "INSERT INTO ALBUM (ALBUM_KEY, NAME) VALUES (2, 'Two')",
        "INSERT INTO \"PAGE\" (PAGE_KEY, PAGEALBUM_KEY, \"ORDER\") VALUES (10, 1, 1)",
        "INSERT INTO \"PAGE\" (PAGE_KEY, PAGEALBUM_KEY, \"ORDER\") VALUES (11, 1, 2)",
        "INSERT INTO \"PAGE\" (PAGE_KEY, PAGEALBUM_KEY, \"ORDER\") VALUES (20, 2, 1)",
        "INSERT INTO PICTURE (PICT_KEY, PICTPAGE_KEY, PICTPATH) VALUES (100, 10, 'a.jpg')",
        "INSERT INTO PICTURE (PICT_KEY, PICTPAGE_KEY, PICTPATH) VALUES (101, 11, 'b.jpg')",
        "INSERT INTO PICTURE (PICT_KEY, PICTPAGE_KEY, PICTPATH) VALUES (102, 11, 'c.jpg')",
        "INSERT INTO PICTURE (PICT_KEY, PICTPAGE_KEY, PICTPATH) VALUES (200, 20, 'd.jpg')",
        "INSERT INTO TAG (TAG_TYPE, TAG_KEY, TAG_ORDER, VAL_TEXT) VALUES ('EXIF', 7, 1, 'Canon')"});
  // At open only album 1's two pages and page 10's single picture are read; tSchPicture and ibTag
  // stay closed until asked for.
  EXPECT_EQ(dm->ibPage.RecordCount(), 2);
  EXPECT_EQ(dm->ibPicture.RecordCount(), 1);
  EXPECT_FALSE(dm->tSchPicture.Active());
  EXPECT_FALSE(dm->ibTag.Active());

  dm->OpenPagePictures(11);
  QStringList keys;
  for (dm->tSchPicture.First(); !dm->tSchPicture.Eof(); dm->tSchPicture.Next())
    keys << dm->tSchPicturePICT_KEY->AsString();
  EXPECT_EQ(keys, (QStringList{"101", "102"}));
  // Reopened, it sees rows written since.
  dm->ibPicture.Append();
  dm->ibPicturePICTPATH->SetAsString("new.jpg");
  dm->ibPicturePICTPAGE_KEY->SetAsInteger(11);
  dm->ibPicture.Post();
  // Called again, it reads anew and finds the row just posted: three pictures on page 11.
  dm->OpenPagePictures(11);
  EXPECT_EQ(dm->tSchPicture.RecordCount(), 3);

  const struct { int picture, page; } pictures[] = {{100, 10}, {200, 20}, {999, -1}};
  // Unknown keys give -1, as the 999 cases show.
  for (const auto& c : pictures) EXPECT_EQ(dm->PicturePageKey(c.picture), c.page) << c.picture;
  const struct { int page, album; } pages[] = {{11, 1}, {20, 2}, {999, -1}};
  for (const auto& c : pages) EXPECT_EQ(dm->PageAlbumKey(c.page), c.album) << c.page;
  dm->OpenAlbumPages(2);
  EXPECT_EQ(dm->tSchPage.RecordCount(), 1);
  EXPECT_EQ(dm->tSchPagePAGE_KEY->AsInteger(), 20);
}

TEST_F(DataModTest, TheCacheIsReadOneKeyAtATimeAndServesEachKeyItsOwnRow) {
  open();
  addAlbum("A");
  addPage("P");
  writeJpeg("wide.jpg", 400, 100);
  writeJpeg("tall.jpg", 100, 400);
  const int wide = addPicture("wide.jpg"), tall = addPicture("tall.jpg");
  ASSERT_EQ(thumbRows(), 2);
  dm.reset();
  dm = std::make_unique<TDM>();
  EXPECT_TRUE(dm->ibThumbnail.Active());
  EXPECT_TRUE(dm->ibThumbnail.IsEmpty()) << "nothing read at start";
  for (int round = 0; round < 2; ++round) {
    // Alternating two keys over two rounds checks that each key gets its own row back even though
    // the dataset holds at most one row at a time.
    EXPECT_EQ(dm->GetThumbnail(wide, "P", GetImageFilePath("wide.jpg")).size(), QSize(200, 50));
    EXPECT_EQ(dm->GetThumbnail(tall, "P", GetImageFilePath("tall.jpg")).size(), QSize(50, 200));
  }
  EXPECT_LE(dm->ibThumbnail.RecordCount(), 1);
  EXPECT_EQ(thumbRows(), 2) << "served, not made again";
  // Served in batches, as the lists do: the stored bitmap counts as served.
  const QString file = GetImageFilePath("wide.jpg");
  const auto batch = dm->NewThumbnailBatch("P");
  // A batch serves the stored bitmap for each key whose recorded source time matches the file's.
  const QHash<int, QByteArray> stored = batch->Take({{wide, file, ThumbnailSourceTime(file)}});
  EXPECT_EQ(DecodeThumbnail(stored.value(wide)).size(), QSize(200, 50));
  EXPECT_TRUE(dm->GetThumbnail(wide, "P", file).size() == QSize(200, 50));
  // Four reads of the wide one: two rounds, the batch, and the read just above.
  EXPECT_EQ(dm->ibThumbnailTHUMB_COUNTER->AsInteger(), 4) << "two rounds, the batch, the read just now";
  // Five seconds earlier than the file's time means another state of the file, so the batch serves
  // nothing.
  EXPECT_TRUE(batch->Take({{wide, file, ThumbnailSourceTime(file).addSecs(-5)}}).isEmpty())
      << "a row made from another state of the file";
  dm->DeleteThumb(tall, "P");
  EXPECT_EQ(thumbRows(), 1);
}

// The thumbnail writer is rewriting a picture's row when the picture's
// thumbnail is deleted: the delete waits for the writer and deletes the row
// as written.
TEST_F(DataModTest, DeletingAThumbnailTheWriterIsRewriting) {
  open();
  addAlbum("A");
  addPage("P");
  writeJpeg("wide.jpg", 400, 100);
  const int wide = addPicture("wide.jpg");
  ASSERT_EQ(thumbRows(), 1);
  {
    // Another connection holds an update on the row while the delete runs; the delete must wait
    // for it and then remove the row.
    THeldRowChange writer(dm->ThumbDatabase.DatabaseName(),
                          QString("UPDATE THUMBNAIL SET THUMB_MODIFIED = THUMB_MODIFIED WHERE THUMB_KEY = %1").arg(wide),
                          300);
    ASSERT_TRUE(writer.Error().isEmpty()) << writer.Error().toStdString();
    EXPECT_NO_THROW(dm->DeleteThumb(wide, "P"));
  }
  EXPECT_EQ(thumbRows(), 0);
}

TEST_F(DataModTest, RollbackKeepsCursorsAndDoesNothingOutsideATransaction) {
  open();
  addAlbum("Kept");
  dm->Commit();
  addAlbum("Dropped");
  // After the rollback the cursor is back on the committed album, the only row left.
  dm->Rollback();
  EXPECT_EQ(dm->ibAlbum.RecordCount(), 1);
  EXPECT_EQ(dm->ibAlbumNAME->AsString(), "Kept");
  dm->PictavoTransaction.Commit();
  // With no transaction open, Rollback neither throws nor starts one.
  EXPECT_NO_THROW(dm->Rollback());
  EXPECT_FALSE(dm->PictavoTransaction.InTransaction());
}

TEST_F(DataModTest, ThumbnailUpkeepOnPost) {
  open();
  addAlbum("A");
  addPage("P");
  // A missing file leaves the cache alone.
  addPicture("missing.jpg");
  EXPECT_EQ(thumbRows(), 0);
  // A missing file makes no cache row, and asking for its thumbnail gives a null image.
  EXPECT_TRUE(dm->GetThumbnail(1, "P", GetImageFilePath("missing.jpg")).isNull());
  // The first post of an existing file makes the thumbnail.
  writeJpeg("a.jpg", 400, 300);
  const int key = addPicture("a.jpg");
  ASSERT_EQ(thumbRows(), 1);
  ASSERT_TRUE(dm->ibThumbnail.Locate("THUMB_KEY;THUMB_TYPE", QVariantList{key, "P"}));
  const QDateTime made = dm->ibThumbnailTHUMB_MODIFIED->AsDateTime();
  // An unchanged file is not made again, however often the row is posted.
  env.clock.now = env.clock.now.addSecs(60);
  for (int i = 0; i < 2; ++i) {
    dm->ibPicture.Edit();
    dm->ibPictureDESCRIPTION->SetAsString(QString("post %1").arg(i));
    dm->ibPicture.Post();
  }
  dm->ibThumbnail.Refresh();
  ASSERT_TRUE(dm->ibThumbnail.Locate("THUMB_KEY;THUMB_TYPE", QVariantList{key, "P"}));
  EXPECT_EQ(dm->ibThumbnailTHUMB_MODIFIED->AsDateTime(), made);
  // A touched file is made again.
  QFile f(GetImageFilePath("a.jpg"));
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  // Setting the file's time three days back makes it another state of the file from the one
  // recorded, so the next post remakes the thumbnail.
  f.setFileTime(QDateTime::currentDateTime().addDays(-3), QFileDevice::FileModificationTime);
  f.close();
  dm->ibPicture.Edit();
  dm->ibPictureDESCRIPTION->SetAsString("touched");
  dm->ibPicture.Post();
  dm->ibThumbnail.Refresh();
  ASSERT_TRUE(dm->ibThumbnail.Locate("THUMB_KEY;THUMB_TYPE", QVariantList{key, "P"}));
  EXPECT_NE(dm->ibThumbnailTHUMB_MODIFIED->AsDateTime(), made);
  // While locked, posts leave the cache alone.
  dm->LockThumbnail();
  writeJpeg("b.jpg", 100, 100);
  addPicture("b.jpg");
  // Posted while locked, the new picture gets no thumbnail: the count stays at one.
  EXPECT_EQ(thumbRows(), 1);
  dm->UnlockThumbnail();
  // Deleting the picture row deletes its thumbnail.
  dm->ibPicture.Locate("PICT_KEY", key);
  dm->ibPicture.Delete();
  EXPECT_EQ(thumbRows(), 0);
}

TEST_F(DataModTest, PageDeleteRemovesOnlyItsBackgroundThumbnail) {
  open();
  THeaderLog headers;
  dm->SetExplorerHeaders(&headers);
  addAlbum("A");
  const int plain = addPage("plain");
  const int withBg = addPage("with background");
  dm->ibPage.Edit();
  dm->ibPageBGPICTPATH->SetAsString("bg.jpg");
  dm->ibPage.Post();
  writeJpeg("bg.jpg", 300, 300);
  // A background thumbnail ("B") for the page with a background, and an ordinary one ("P") under
  // the plain page's key.
  dm->SetThumbnail(withBg, "B", GetImageFilePath("bg.jpg"), 200, 200);
  dm->SetThumbnail(plain, "P", GetImageFilePath("bg.jpg"), 200, 200);
  ASSERT_EQ(thumbRows(), 2);
  headers.calls.clear();
  dm->ibPage.Locate("PAGE_KEY", plain);
  dm->ibPage.Delete();
  EXPECT_EQ(dm->PageKeyBeforeDelete(), plain);
  // The plain page has no background path, so its delete leaves both rows, its own "P" row
  // included: a page delete drops only a background thumbnail.
  EXPECT_EQ(thumbRows(), 2) << "a page without background has no thumbnail to drop";
  dm->ibPage.Locate("PAGE_KEY", withBg);
  dm->ibPage.Delete();
  EXPECT_EQ(dm->PageKeyBeforeDelete(), withBg);
  EXPECT_EQ(thumbRows(), 1);
  // Each page delete removes the page header once.
  EXPECT_EQ(headers.calls, (QStringList{"-page", "-page"}));
  const int album = dm->ibAlbumALBUM_KEY->AsInteger();
  dm->ibAlbum.Delete();
  EXPECT_EQ(dm->AlbumKeyBeforeDelete(), album);
}

// The rows of a commit stay committed when naming their picture files
// afterwards fails (here the catalogue cannot be asked about a name longer
// than its page column, as in a catalogue an older version made): the file
// keeps its pending name for a later commit or the next start.
TEST_F(DataModTest, ACommitKeepsItsRowsWhenTheirFilesCannotBeNamedYet) {
  // The page column is remade five characters wide, so a longer picture name cannot be compared
  // with it.
  open({"ALTER TABLE \"PAGE\" DROP BGPICTPATH", "ALTER TABLE \"PAGE\" ADD BGPICTPATH VARCHAR(5)"});
  const QString name = "a-picture-name-longer-than-the-page-column.jpg";
  writeJpeg(name, 40, 30);
  // The file is put under its pending name and registered, as a picture not yet committed would
  // be.
  ASSERT_TRUE(QFile::rename(GetImageFilePath(name), GetPendingImageFilePath(name)));
  AddPendingImage(name);
  addAlbum("Album");
  addPage("Page");
  addPicture(name);
  // The commit succeeds and its row is stored while the file keeps its pending name.
  EXPECT_NO_THROW(dm->Commit());
  EXPECT_EQ(QueryTestScalar(env.path("PICTAVO.GDB"), "SELECT COUNT(*) FROM PICTURE").toInt(), 1);
  EXPECT_TRUE(QFileInfo::exists(GetPendingImageFilePath(name)));
  EXPECT_FALSE(QFileInfo::exists(GetImageFilePath(name)));
}

TEST_F(DataModTest, AlbumNamesCompareIgnoringCase) {
  open();
  const int k = addAlbum("Vacances d'Été");
  addAlbum("Noël");
  // Names match ignoring case, accents kept; the key passed is left out, so an album does not
  // clash with its own name.
  EXPECT_TRUE(dm->IsAlbumNameExists("vacances d'été", -1));
  EXPECT_FALSE(dm->IsAlbumNameExists("Vacances d'Été", k)) << "its own name";
  EXPECT_TRUE(dm->IsAlbumNameExists("NOËL", k));
  // Quotes are taken as part of the name: no album has this one.
  EXPECT_FALSE(dm->IsAlbumNameExists("x' OR '1'='1", -1));
}

TEST_F(DataModTest, ThemesListMergesCategoriesIgnoringCase) {
  open();
  addAlbum("a", "Travel");
  addAlbum("b", "TRAVEL");
  addAlbum("c", "family");
  addAlbum("d", "");
  QStringList list;
  // false lists only the categories in use: empty ones are skipped, spellings differing only in
  // case count once, and the first letter is shown upper case ("family" becomes "Family").
  dm->LoadThemesList(list, false);
  // The first spelling met in the ordered rows is the one shown.
  EXPECT_EQ(list, (QStringList{"Family", "TRAVEL"}));
  list.clear();
  dm->LoadThemesList(list, true);
  // true adds 24 proposed categories to the two in use.
  EXPECT_EQ(list.size(), 24 + 2) << "the proposed categories (texts of this test's empty dictionary) and the two";
}

}  // namespace
