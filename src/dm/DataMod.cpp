/*
 * Sets up the application's data module: a catalogue database and a thumbnail cache database, each
 * with its own transaction, and the table objects over them. The constructor wires table names,
 * orderings and master-detail links (albums, then pages, then pictures), declares fields, installs
 * event handlers that draw keys and keep headers and thumbnails in step, then opens both files and
 * the lookup tables. The global DM points at the module only while it is fully constructed. The
 * destructor closes both databases in parallel. The remaining methods are catalogue queries,
 * thumbnail cache access with retry on row conflicts, and the geometry that places pictures in
 * template zones.
 */
#include "dm/DataMod.h"

#include "db/IBStatementThread.h"

#include <thread>

#include <QFileInfo>
#include <climits>

#include "db/IBErrors.h"
#include "db/RowConflict.h"
#include "db/IBSQL.h"
#include "dm/ImageFiles.h"
#include "lib/app/AppServices.h"
#include "lib/app/PendingImages.h"
#include "lib/lan/QivLan.h"
#include "lib/picture/Thumbnails.h"
#include "lib/forms/KnowMsg.h"
#include "platform/Delphi.h"
#include "platform/Registry.h"
#include "platform/Seams.h"

TDM* DM = nullptr;

// dict: 796 797 798 799 800 801 802 803 804 805 807 808 809 810 811 812 814 815 816 813 942 943 944 945
const int CATEGORY_LIST[24] = {796, 797, 798, 799, 800, 801, 802, 803, 804, 805, 807, 808,
                               809, 810, 811, 812, 814, 815, 816, 813, 942, 943, 944, 945};

const QString TDM::THUMBNAIL_CREATE_SQL = QStringLiteral(
    "CREATE TABLE THUMBNAIL (THUMB_KEY INTEGER NOT NULL, THUMB_TYPE CHAR(1) NOT NULL, "
    "THUMB_IMAGE BLOB SUB_TYPE -1 SEGMENT SIZE 80, THUMB_CREATED TIMESTAMP NOT NULL, "
    "THUMB_MODIFIED TIMESTAMP NOT NULL, THUMB_ACCESSED TIMESTAMP NOT NULL, THUMB_COUNTER INTEGER NOT NULL, "
    "THUMB_TIMESTAMP TIMESTAMP NOT NULL, THUMB_FILENAME VARCHAR(255), "
    "CONSTRAINT IDX_PRIMARY_THUMBNAIL PRIMARY KEY (THUMB_KEY, THUMB_TYPE))");

namespace {
template <class T>
T* declare(TIBTable& t, const char* column) {
  // Creates a field of type T on the table under the given column name, so each field member below
  // is bound once, before the table is opened.
  return t.CreateField<T>(QString::fromLatin1(column));
}

// A failed key draw has already been reported; the row must not be stored with -1.
// Drawn in the row's own transaction: a generator keeps its value whatever
// becomes of the transaction, and one started and committed for the draw
// alone wrote the catalogue's header and transaction pages through to the
// disc at every new picture.
int drawKey(TIBCustomDataSet* ds, const QString& table) {
  // On failure the insert is cancelled and EAbort raised, so the AfterInsert handler that called
  // this never leaves a row in insert mode with an invalid key.
  const int key = GenerateKey(ds->Database(), ds->Transaction(), table);
  if (key < 0) {
    ds->Cancel();
    throw EAbort("key generator");
  }
  return key;
}

QDate today() { return seams::Clock().Now().date(); }
}  // namespace

TDM::TDM() {
  ibAlbum.Name = QStringLiteral("ibAlbum");
  ibPage.Name = QStringLiteral("ibPage");
  ibPicture.Name = QStringLiteral("ibPicture");
  ibTag.Name = QStringLiteral("ibTag");
  tSchPage.Name = QStringLiteral("tSchPage");
  tSchPicture.Name = QStringLiteral("tSchPicture");
  tSchTag.Name = QStringLiteral("tSchTag");
  ibTpl.Name = QStringLiteral("ibTpl");
  ibTplEle.Name = QStringLiteral("ibTplEle");
  ibSetting.Name = QStringLiteral("ibSetting");
  ibDictionary.Name = QStringLiteral("ibDictionary");
  ibEmail.Name = QStringLiteral("ibEmail");
  ibThumbnail.Name = QStringLiteral("ibThumbnail");
  QueryX.Name = QStringLiteral("QueryX");
  ibThumbsInit.Name = QStringLiteral("ibThumbsInit");

  PictavoDatabase.SetDefaultTransaction(&PictavoTransaction);
  PictavoTransaction.SetDefaultDatabase(&PictavoDatabase);
  // Read-committed, record-version and nowait: the catalogue sees other transactions' committed
  // rows and a conflicting write fails at once instead of waiting.
  PictavoTransaction.Params = {QStringLiteral("read_committed"), QStringLiteral("rec_version"),
                               QStringLiteral("nowait")};
  ThumbDatabase.SetDefaultTransaction(&ThumbTransaction);
  ThumbTransaction.SetDefaultDatabase(&ThumbDatabase);
  // The cache's rows are also written by the thumbnail writer's own
  // connection, which never waits for a row. A change made here to a row
  // the writer is rewriting waits for the writer's commit and is then
  // refused as a conflict; the cache's routines make it again.
  ThumbTransaction.Params = TThumbnailWriter::ReaderTransactionParams;

  // Every table object works on the catalogue except the two thumbnail objects, which are attached
  // to the cache database below.
  for (TIBCustomDataSet* t : std::initializer_list<TIBCustomDataSet*>{
           &ibAlbum, &ibPage, &ibPicture, &ibTag, &tSchPage, &tSchPicture, &tSchTag, &ibTpl, &ibTplEle, &ibSetting,
           &ibDictionary, &ibEmail, &QueryX})
    t->SetDatabase(&PictavoDatabase);
  ibThumbnail.SetDatabase(&ThumbDatabase);
  ibThumbsInit.SetDatabase(&ThumbDatabase);

  ibAlbum.SetTableName(QStringLiteral("ALBUM"));
  ibPage.SetTableName(QStringLiteral("PAGE"));
  // Pages are ordered by album, then by ORDER; with ALBUM_KEY as master field, the first ordering
  // column PAGEALBUM_KEY becomes the one link column, so only the current album's pages are read.
  ibPage.SetIndexFieldNames(QStringLiteral("PAGEALBUM_KEY;ORDER"));
  ibPage.SetMasterSource(&dsibAlbum);
  ibPage.SetMasterFields(QStringLiteral("ALBUM_KEY"));
  // Posted page rows are read back from the database after each write.
  ibPage.ForcedRefresh = true;
  ibPicture.SetTableName(QStringLiteral("PICTURE"));
  // Ordering on PICTPAGE_KEY alone makes it the link column for the master field PAGE_KEY.
  ibPicture.SetIndexFieldNames(QStringLiteral("PICTPAGE_KEY"));
  ibPicture.SetMasterSource(&dsibPage);
  ibPicture.SetMasterFields(QStringLiteral("PAGE_KEY"));
  ibTag.SetTableName(QStringLiteral("TAG"));
  ibTag.SetIndexFieldNames(QStringLiteral("TAG_TYPE;TAG_KEY;TAG_ORDER"));
  // The tSch tables read the same tables as the browsing ones but without a master; OpenAlbumPages
  // and OpenPagePictures range them on a key instead.
  tSchPage.SetTableName(QStringLiteral("PAGE"));
  tSchPage.SetIndexFieldNames(QStringLiteral("PAGEALBUM_KEY"));
  tSchPicture.SetTableName(QStringLiteral("PICTURE"));
  tSchPicture.SetIndexFieldNames(QStringLiteral("PICTPAGE_KEY"));
  tSchTag.SetTableName(QStringLiteral("TAG"));
  tSchTag.SetIndexName(QStringLiteral("IDX_TAG_KEY"));
  ibTpl.SetTableName(QStringLiteral("TPL"));
  ibTpl.SetIndexFieldNames(QStringLiteral("TPL_GROUP;TPL_ORDER"));
  ibTplEle.SetTableName(QStringLiteral("TPLELE"));
  ibSetting.SetTableName(QStringLiteral("SETTING"));
  ibDictionary.SetTableName(QStringLiteral("DICTIONARY"));
  ibEmail.SetTableName(QStringLiteral("EMAIL"));
  ibEmail.SetIndexFieldNames(QStringLiteral("EMA_FIRSTNAME;EMA_SECONDNAME;EMA_MAIL"));
  ibThumbnail.SetTableName(QStringLiteral("THUMBNAIL"));
  // The cache is read one row at a time (the thumbnail routines range it on
  // the key they look for); it opens on no key.
  ibThumbnail.SetRange({QVariant(), QVariant()});
  ibThumbsInit.SetSQL(THUMBNAIL_CREATE_SQL);

  dsibAlbum.SetDataSet(&ibAlbum);
  dsibPage.SetDataSet(&ibPage);
  dsibPicture.SetDataSet(&ibPicture);
  dsibTag.SetDataSet(&ibTag);
  dsibSetting.SetDataSet(&ibSetting);
  dsibEmail.SetDataSet(&ibEmail);
  dsThumbnail.SetDataSet(&ibThumbnail);
  dsSchPage.SetDataSet(&tSchPage);
  dsSchPicture.SetDataSet(&tSchPicture);

  DeclareFields();

  // Keys and defaults of new rows.
  ibAlbum.AfterInsert = [this](TIBCustomDataSet* ds) { ibAlbumALBUM_KEY->SetAsInteger(drawKey(ds, "ALBUM")); };
  ibAlbum.BeforePost = [this](TIBCustomDataSet*) { ibAlbumLASTMODIF->SetAsDate(today()); };
  ibPage.AfterInsert = [this](TIBCustomDataSet* ds) {
    // A new page belongs to the album current in ibAlbum.
    ibPagePAGEALBUM_KEY->SetAsInteger(ibAlbumALBUM_KEY->AsInteger());
    ibPagePAGE_KEY->SetAsInteger(drawKey(ds, "PAGE"));
    ibPagePAGEDATE->SetAsDate(today());
    ibPageBGCOLOR->SetAsInteger(PV_DEFAULT_PAGE_COLOR);
  };
  ibPicture.AfterInsert = [this](TIBCustomDataSet* ds) {
    ibPicturePICT_KEY->SetAsInteger(drawKey(ds, "PICTURE"));
  };

  // Detail cursors start at their first row whenever their master moves.
  ibAlbum.AfterScroll = [this](TIBCustomDataSet*) {
    // Reading all rows before First makes the detail complete before the user sees it.
    if (ibPage.Active()) {
      ibPage.FetchAll();
      ibPage.First();
    }
  };
  auto pageScroll = [this](TIBCustomDataSet*) {
    if (ibPicture.Active()) {
      ibPicture.FetchAll();
      ibPicture.First();
    }
  };
  // Browsing pages and search pages both move the browsed pictures to their first row.
  ibPage.AfterScroll = pageScroll;
  tSchPage.AfterScroll = pageScroll;

  // Explorer headers and the thumbnail cache.
  ibAlbum.AfterPost = [this](TIBCustomDataSet*) {
    if (FHeaders) FHeaders->UpdateAlbumHeaders();
  };
  ibPage.AfterPost = [this](TIBCustomDataSet*) {
    if (FHeaders) FHeaders->UpdatePageHeaders();
  };
  ibPicture.AfterPost = [this](TIBCustomDataSet*) { PictureAfterPost(); };
  // The key is captured while the deleted row is still current.
  ibAlbum.BeforeDelete = [this](TIBCustomDataSet*) { FAlbumKeyBeforeDelete = ibAlbumALBUM_KEY->AsInteger(); };
  ibAlbum.AfterDelete = [this](TIBCustomDataSet*) {
    if (FHeaders) FHeaders->RemoveAlbumHeader();
  };
  ibPage.BeforeDelete = [this](TIBCustomDataSet*) {
    // A page has a background thumbnail ("B") only when it has a background picture path.
    if (!ibPageBGPICTPATH->AsString().isEmpty()) DeleteThumb(ibPagePAGE_KEY->AsInteger(), QStringLiteral("B"));
    FPageKeyBeforeDelete = ibPagePAGE_KEY->AsInteger();
  };
  ibPage.AfterDelete = [this](TIBCustomDataSet*) {
    if (FHeaders) FHeaders->RemovePageHeader();
  };
  ibPicture.BeforeDelete = [this](TIBCustomDataSet*) {
    // Picture thumbnails are stored under type "P", keyed by the picture's key.
    DeleteThumb(ibPicturePICT_KEY->AsInteger(), QStringLiteral("P"));
  };
  // Binding runs each time the dictionary opens.
  ibDictionary.AfterOpen = [this](TIBCustomDataSet*) { BindDictionary(); };

  // Set the module first so that key draws during the opening reach it.
  DM = this;
  try {
    // Each file's failure names that file, so the user knows which one to restore.
    try {
      // An ECatalogueOpen passes through unchanged; any other std::exception is wrapped with the
      // path of the file being opened.
      OpenAlbumDatabase();
    } catch (const ECatalogueOpen&) {
      throw;
    } catch (const std::exception& e) {
      throw ECatalogueOpen(gDatabasePath, e.what());
    }
    try {
      OpenThumbDatabase();
    } catch (const ECatalogueOpen&) {
      throw;
    } catch (const std::exception& e) {
      throw ECatalogueOpen(gThumbDataPath, e.what());
    }
    // Cleared before anything is posted, so PictureAfterPost makes thumbnails from now on.
    FLockedThumbnail = false;
    for (TIBTable* t : {&ibEmail, &ibTpl, &ibTplEle}) {
      t->Open();
      t->FetchAll();
    }
    ibDictionary.Open();
    ibDictionary.FetchAll();
    ibSetting.Open();
    ibSetting.FetchAll();
    // These readers read the current setting row when called, so a change to the settings is seen
    // without registering again.
    SetShowTipsReader([this] { return ibSettingSHOW_TIPS->AsString(); });
    SetKeyDatabase(&PictavoDatabase);
    SetMailSettingsReader([this] { return TMailSettings{ibSettingMAIL->AsString(), ibSettingSMTP->AsString()}; });
  } catch (...) {
    // On any failure the module is unpublished and the language table, which may already point at
    // ibDictionary, is released before the error goes on.
    gQivLang.ClearLanguageTable();
    DM = nullptr;
    throw;
  }
}

TDM::~TDM() {
  // The readers capture this module, so they are removed before its tables close.
  SetShowTipsReader(nullptr);
  SetKeyDatabase(nullptr);
  SetMailSettingsReader(nullptr);
  if (gQivLang.LanguageTable() == &ibDictionary) gQivLang.ClearLanguageTable();
  // Details close before their masters: pictures, then pages, then albums.
  for (TIBCustomDataSet* t : std::initializer_list<TIBCustomDataSet*>{
           &ibPicture, &ibPage, &ibAlbum, &ibTag, &tSchPage, &tSchPicture, &tSchTag, &ibTpl, &ibTplEle, &ibSetting,
           &ibDictionary, &ibEmail, &QueryX, &ibThumbnail, &ibThumbsInit})
    t->Close();
  // The thumbnail cache and the catalogue close side by side: the engine
  // stops each database's own threads as it closes, which a busy machine
  // makes the user wait for, once for each file when they close in turn.
  QStringList thumbnailErrors;
  // The thread writes thumbnailErrors; it is read only after the join below.
  std::thread thumbnails([this, &thumbnailErrors] {
    // The thumbnails handed over are written before the cache closes: those
    // still waiting on this thread, at the closer's priority, rather than
    // waiting for the writer's lowered one.
    if (FThumbnailWriter) {
      FThumbnailWriter->Finish(ThumbDatabase, ThumbTransaction);
      thumbnailErrors = FThumbnailWriter->TakeErrors();
      FThumbnailWriter.reset();
    }
    try {
      // Errors while closing the cache are ignored so the catalogue can still be closed.
      if (ThumbTransaction.InTransaction()) ThumbTransaction.Commit();
      ThumbDatabase.Close();
    } catch (const std::exception&) {
    }
  });
  // Joined on every way out.
  struct TJoin {
    // If anything between here and the explicit join raises, the thread is still joined, since
    // destroying a joinable std::thread calls std::terminate.
    std::thread& T;
    ~TJoin() {
      if (T.joinable()) T.join();
    }
  } join{thumbnails};
  try {
    // Closing the catalogue keeps what was posted, as closing the connection
    // always did, and the picture files of those rows take their names.
    if (PictavoTransaction.InTransaction()) {
      // Commit first runs the module's own commit, which renames pending picture files; the plain
      // commit then ends the transaction.
      Commit();
      PictavoTransaction.Commit();
    }
    PictavoDatabase.Close();
  } catch (const std::exception&) {
  }
  // The statements of the windows freed before are cancelled, and their
  // threads let go of the engine before it goes with the program.
  TIBStatementThread::EndFreed();
  thumbnails.join();
  // The writer's errors are logged only after the cache is closed and the thread has ended.
  for (const QString& e : thumbnailErrors) LogAppend(e);
  // DM is cleared only if it still points at this module.
  if (DM == this) DM = nullptr;
}

void TDM::OpenAlbumDatabase() {
  // Closing first lets the same object be opened again, for example on a new path.
  PictavoDatabase.Close();
  PictavoDatabase.SetDatabaseName(gDatabasePath);
  PictavoDatabase.LoginPrompt = false;
  PictavoDatabase.Params = DatabaseLoginParams();
  PictavoDatabase.Open();
  // The transaction starts before the tables open, because their selects run in it.
  PictavoTransaction.StartTransaction();
  // The pages and pictures follow their master: only the current album's
  // pages and the current page's pictures are read.
  for (TIBTable* t : {&ibAlbum, &ibPage, &ibPicture}) {
    t->Open();
    t->FetchAll();
    t->First();
  }
}

void TDM::OpenThumbDatabase() {
  ThumbDatabase.Close();
  ThumbDatabase.SetDatabaseName(gThumbDataPath);
  ThumbDatabase.LoginPrompt = false;
  ThumbDatabase.Params = DatabaseLoginParams();
  try {
    ThumbDatabase.Open();
    ThumbTransaction.StartTransaction();
  } catch (const std::exception&) {
    // A file that is there but cannot be opened holds somebody's cache: it is
    // reported, never replaced by an empty one.
    if (QFileInfo::exists(gThumbDataPath)) throw;
    ThumbDatabase.Close();
    // The cache is made again from the pictures whatever it loses in a
    // crash: its commits (one a thumbnail served) do not wait for the disk.
    ThumbDatabase.Params = DatabaseCreateParams(4096) << QStringLiteral("force_write 0");
    ThumbDatabase.CreateDatabase();
    ThumbDatabase.Close();
    ThumbDatabase.Params = DatabaseLoginParams();
    ThumbDatabase.Open();
    ThumbTransaction.StartTransaction();
    // Creates the THUMBNAIL table; CommitRetaining makes it visible while keeping the transaction
    // open for the reads that follow.
    ibThumbsInit.ExecSQL();
    ThumbTransaction.CommitRetaining();
  }
  // Opened on the range of NULLs set in the constructor, so it starts with no rows.
  ibThumbnail.Open();
}

void TDM::BindDictionary() {
  // English unless the registry key says the install language is French, compared without regard
  // to case.
  TLangCode lang = lcEnglish;
  TRegistry reg(TRegRoot::LocalMachine);
  if (reg.OpenKeyReadOnly(PV_REGISTRY_KEY) &&
      delphi::UpperCase(reg.ReadString(QStringLiteral("InstallLanguage"))) == QLatin1String("FRENCH"))
    lang = lcFrench;
  gQivLang.SetLangCode(lang);
  // The language table reads its texts through ibDictionary and the catalogue transaction, by key,
  // with the French and English text columns and the control type and name.
  gQivLang.SetLanguageTable(&ibDictionary, &PictavoTransaction, QStringLiteral("DICT_KEY"),
                            QStringLiteral("TEXTFRENCH"), QStringLiteral("TEXTENGLISH"), QStringLiteral("CONTROLTYPE"),
                            QStringLiteral("CONTROLNAME"));
}

void TDM::DeclareFields() {
  ibAlbumALBUM_KEY = declare<TIntegerField>(ibAlbum, "ALBUM_KEY");
  ibAlbumNAME = declare<TIBStringField>(ibAlbum, "NAME");
  ibAlbumDESCRIPTION = declare<TIBStringField>(ibAlbum, "DESCRIPTION");
  ibAlbumALBUMTHEME = declare<TIBStringField>(ibAlbum, "ALBUMTHEME");
  ibAlbumASKPASS = declare<TIBStringField>(ibAlbum, "ASKPASS");
  ibAlbumPASSWORD = declare<TIBStringField>(ibAlbum, "PASSWORD");
  ibAlbumREADONLY = declare<TIBStringField>(ibAlbum, "READONLY");
  ibAlbumLASTMODIF = declare<TDateField>(ibAlbum, "LASTMODIF");

  // Page and search-page tables have the same columns; one lambda fills either set of members
  // through reference parameters.
  auto pageFields = [](TIBTable& t, TIntegerField*& key, TIntegerField*& album, TIntegerField*& order,
                       TIntegerField*& color, TIBStringField*& name, TIBStringField*& bg, TIBStringField*& stretch,
                       TIBStringField*& desc, TDateField*& date) {
    key = declare<TIntegerField>(t, "PAGE_KEY");
    album = declare<TIntegerField>(t, "PAGEALBUM_KEY");
    order = declare<TIntegerField>(t, "ORDER");
    name = declare<TIBStringField>(t, "NAME");
    bg = declare<TIBStringField>(t, "BGPICTPATH");
    stretch = declare<TIBStringField>(t, "BGPICTSTRECH");
    desc = declare<TIBStringField>(t, "DESCRIPTION");
    date = declare<TDateField>(t, "PAGEDATE");
    color = declare<TIntegerField>(t, "BGCOLOR");
  };
  pageFields(ibPage, ibPagePAGE_KEY, ibPagePAGEALBUM_KEY, ibPageORDER, ibPageBGCOLOR, ibPageNAME, ibPageBGPICTPATH,
             ibPageBGPICTSTRECH, ibPageDESCRIPTION, ibPagePAGEDATE);
  pageFields(tSchPage, tSchPagePAGE_KEY, tSchPagePAGEALBUM_KEY, tSchPageORDER, tSchPageBGCOLOR, tSchPageNAME,
             tSchPageBGPICTPATH, tSchPageBGPICTSTRECH, tSchPageDESCRIPTION, tSchPagePAGEDATE);

  // Pointers to the member pointers let one lambda fill either table's fields. The brace lists
  // below initialise the members in declaration order (integer fields, then string fields, then
  // the date), so their order must follow this struct, not the order in which the lambda declares
  // the columns.
  struct PictureFields {
    TIntegerField **key, **page, **top, **left, **height, **width, **tag, **desccolor, **titlecolor, **valuecolor,
        **dropcolor, **bordercolor;
    TIBStringField **path, **desc, **by, **place, **showdate, **comment, **frame, **perso;
    TDateField** date;
  };
  auto pictureFields = [](TIBTable& t, const PictureFields& f) {
    *f.key = declare<TIntegerField>(t, "PICT_KEY");
    *f.page = declare<TIntegerField>(t, "PICTPAGE_KEY");
    *f.path = declare<TIBStringField>(t, "PICTPATH");
    *f.top = declare<TIntegerField>(t, "TOP");
    *f.left = declare<TIntegerField>(t, "LEFT");
    *f.height = declare<TIntegerField>(t, "HEIGHT");
    *f.width = declare<TIntegerField>(t, "WIDTH");
    *f.desc = declare<TIBStringField>(t, "DESCRIPTION");
    *f.by = declare<TIBStringField>(t, "BY");
    *f.place = declare<TIBStringField>(t, "PLACE");
    *f.date = declare<TDateField>(t, "DATE");
    *f.showdate = declare<TIBStringField>(t, "SHOWDATE");
    *f.tag = declare<TIntegerField>(t, "PICTTAG_KEY");
    *f.comment = declare<TIBStringField>(t, "COMMENT");
    *f.frame = declare<TIBStringField>(t, "FRAME");
    *f.desccolor = declare<TIntegerField>(t, "DESCCOLOR");
    *f.titlecolor = declare<TIntegerField>(t, "TITLECOLOR");
    *f.valuecolor = declare<TIntegerField>(t, "VALUECOLOR");
    *f.dropcolor = declare<TIntegerField>(t, "DROPCOLOR");
    *f.bordercolor = declare<TIntegerField>(t, "BORDERCOLOR");
    *f.perso = declare<TIBStringField>(t, "PERSOCOLOR");
  };
  pictureFields(ibPicture, {&ibPicturePICT_KEY, &ibPicturePICTPAGE_KEY, &ibPictureTOP, &ibPictureLEFT,
                            &ibPictureHEIGHT, &ibPictureWIDTH, &ibPicturePICTTAG_KEY, &ibPictureDESCCOLOR,
                            &ibPictureTITLECOLOR, &ibPictureVALUECOLOR, &ibPictureDROPCOLOR, &ibPictureBORDERCOLOR,
                            &ibPicturePICTPATH, &ibPictureDESCRIPTION, &ibPictureBY, &ibPicturePLACE,
                            &ibPictureSHOWDATE, &ibPictureCOMMENT, &ibPictureFRAME, &ibPicturePERSOCOLOR,
                            &ibPictureDATE});
  pictureFields(tSchPicture, {&tSchPicturePICT_KEY, &tSchPicturePICTPAGE_KEY, &tSchPictureTOP, &tSchPictureLEFT,
                              &tSchPictureHEIGHT, &tSchPictureWIDTH, &tSchPicturePICTTAG_KEY, &tSchPictureDESCCOLOR,
                              &tSchPictureTITLECOLOR, &tSchPictureVALUECOLOR, &tSchPictureDROPCOLOR,
                              &tSchPictureBORDERCOLOR, &tSchPicturePICTPATH, &tSchPictureDESCRIPTION, &tSchPictureBY,
                              &tSchPicturePLACE, &tSchPictureSHOWDATE, &tSchPictureCOMMENT, &tSchPictureFRAME,
                              &tSchPicturePERSOCOLOR, &tSchPictureDATE});

  // The tag and search-tag tables share these columns; VAL_FLOAT is declared as a BCD field.
  auto tagFields = [](TIBTable& t, TIBStringField*& type, TIntegerField*& key, TIntegerField*& order,
                      TIBStringField*& code, TIntegerField*& vi, TIBBCDField*& vf, TDateField*& vd,
                      TIBStringField*& vt) {
    type = declare<TIBStringField>(t, "TAG_TYPE");
    key = declare<TIntegerField>(t, "TAG_KEY");
    order = declare<TIntegerField>(t, "TAG_ORDER");
    code = declare<TIBStringField>(t, "TAG_CODE");
    vi = declare<TIntegerField>(t, "VAL_INTEGER");
    vf = declare<TIBBCDField>(t, "VAL_FLOAT");
    vd = declare<TDateField>(t, "VAL_DATETIME");
    vt = declare<TIBStringField>(t, "VAL_TEXT");
  };
  tagFields(ibTag, ibTagTAG_TYPE, ibTagTAG_KEY, ibTagTAG_ORDER, ibTagTAG_CODE, ibTagVAL_INTEGER, ibTagVAL_FLOAT,
            ibTagVAL_DATETIME, ibTagVAL_TEXT);
  tagFields(tSchTag, tSchTagTAG_TYPE, tSchTagTAG_KEY, tSchTagTAG_ORDER, tSchTagTAG_CODE, tSchTagVAL_INTEGER,
            tSchTagVAL_FLOAT, tSchTagVAL_DATETIME, tSchTagVAL_TEXT);

  ibTplTPL_KEY = declare<TIntegerField>(ibTpl, "TPL_KEY");
  ibTplTPL_GROUP = declare<TIntegerField>(ibTpl, "TPL_GROUP");
  ibTplTPL_ORDER = declare<TIntegerField>(ibTpl, "TPL_ORDER");
  ibTplNAME = declare<TIBStringField>(ibTpl, "NAME");
  ibTplTPL_OCCURENCES = declare<TIntegerField>(ibTpl, "TPL_OCCURENCES");
  ibTplLEFT_MARGIN = declare<TIntegerField>(ibTpl, "LEFT_MARGIN");
  ibTplRIGHT_MARGIN = declare<TIntegerField>(ibTpl, "RIGHT_MARGIN");
  ibTplTOP_MARGIN = declare<TIntegerField>(ibTpl, "TOP_MARGIN");
  ibTplBOTTOM_MARGIN = declare<TIntegerField>(ibTpl, "BOTTOM_MARGIN");
  ibTplTPL_DICT_KEY = declare<TIntegerField>(ibTpl, "TPL_DICT_KEY");

  ibTplEleTPLELE_TPL_KEY = declare<TIntegerField>(ibTplEle, "TPLELE_TPL_KEY");
  ibTplEleTPLELE_KEY = declare<TIntegerField>(ibTplEle, "TPLELE_KEY");
  ibTplEleLEFT_POS = declare<TIBStringField>(ibTplEle, "LEFT_POS");
  ibTplEleRIGHT_POS = declare<TIBStringField>(ibTplEle, "RIGHT_POS");
  ibTplEleTOP_POS = declare<TIBStringField>(ibTplEle, "TOP_POS");
  ibTplEleBOTTOM_POS = declare<TIBStringField>(ibTplEle, "BOTTOM_POS");

  ibSettingSOFT_VERSION = declare<TIBStringField>(ibSetting, "SOFT_VERSION");
  ibSettingSOFT_USER = declare<TIBStringField>(ibSetting, "SOFT_USER");
  ibSettingMAIL = declare<TIBStringField>(ibSetting, "MAIL");
  ibSettingMAIL_PASSWORD = declare<TIBStringField>(ibSetting, "MAIL_PASSWORD");
  ibSettingSMTP = declare<TIBStringField>(ibSetting, "SMTP");
  ibSettingSMTP_DELAY = declare<TIntegerField>(ibSetting, "SMTP_DELAY");
  ibSettingSLIDESHOW_DELAY = declare<TIntegerField>(ibSetting, "SLIDESHOW_DELAY");
  ibSettingIMG_SIZE_DEF = declare<TIntegerField>(ibSetting, "IMG_SIZE_DEF");
  ibSettingMAX_RESOLUTION = declare<TIntegerField>(ibSetting, "MAX_RESOLUTION");
  ibSettingSHOW_TIPS = declare<TIBStringField>(ibSetting, "SHOW_TIPS");

  ibDictionaryDICT_KEY = declare<TIntegerField>(ibDictionary, "DICT_KEY");
  ibDictionaryCONTROLNAME = declare<TIBStringField>(ibDictionary, "CONTROLNAME");
  ibDictionaryCONTROLTYPE = declare<TIBStringField>(ibDictionary, "CONTROLTYPE");
  ibDictionaryTEXTENGLISH = declare<TIBStringField>(ibDictionary, "TEXTENGLISH");
  ibDictionaryTEXTFRENCH = declare<TIBStringField>(ibDictionary, "TEXTFRENCH");

  ibEmailEMA_MAIL = declare<TIBStringField>(ibEmail, "EMA_MAIL");
  ibEmailEMA_FIRSTNAME = declare<TIBStringField>(ibEmail, "EMA_FIRSTNAME");
  ibEmailEMA_SECONDNAME = declare<TIBStringField>(ibEmail, "EMA_SECONDNAME");

  ibThumbnailTHUMB_KEY = declare<TIntegerField>(ibThumbnail, "THUMB_KEY");
  ibThumbnailTHUMB_TYPE = declare<TIBStringField>(ibThumbnail, "THUMB_TYPE");
  ibThumbnailTHUMB_IMAGE = declare<TBlobField>(ibThumbnail, "THUMB_IMAGE");
  ibThumbnailTHUMB_CREATED = declare<TDateTimeField>(ibThumbnail, "THUMB_CREATED");
  ibThumbnailTHUMB_MODIFIED = declare<TDateTimeField>(ibThumbnail, "THUMB_MODIFIED");
  ibThumbnailTHUMB_ACCESSED = declare<TDateTimeField>(ibThumbnail, "THUMB_ACCESSED");
  ibThumbnailTHUMB_COUNTER = declare<TIntegerField>(ibThumbnail, "THUMB_COUNTER");
  ibThumbnailTHUMB_TIMESTAMP = declare<TDateTimeField>(ibThumbnail, "THUMB_TIMESTAMP");
  ibThumbnailTHUMB_FILENAME = declare<TIBStringField>(ibThumbnail, "THUMB_FILENAME");
}

void TDM::Commit() {
  // CommitRetaining keeps the transaction open, so open tables keep their cursors after the
  // commit.
  PictavoTransaction.CommitRetaining();
  // Picture files written for rows that are now committed take their names.
  // The rows are committed whatever follows: a file the catalogue cannot be
  // asked about now keeps its pending name, to take its name at a later
  // commit or at the next start. Told as a failed commit, it would make a
  // caller take its work back and delete the files of rows that are kept.
  try {
    // A file counts as in use when ImageFileInUse finds it referenced from the catalogue.
    CommitPendingImages([this](const QString& AName) { return ImageFileInUse(*this, AName); });
  } catch (const std::exception& e) {
    LogAppend(QStringLiteral("Picture files left under their pending names after a commit: ") +
              QString::fromUtf8(e.what()));
  }
}

void TDM::Rollback() {
  if (PictavoTransaction.InTransaction()) PictavoTransaction.RollbackRetaining();
}

void TDM::PictureAfterPost() {
  // FLockedThumbnail suppresses thumbnail work; the constructor clears it once both databases are
  // open.
  if (FLockedThumbnail) return;
  const QString name = ibPicturePICTPATH->AsString();
  // Only a bare file name is resolved to an image file; anything else, or a file that is not on
  // disk, gets no thumbnail here.
  if (!IsBareFileName(name)) return;
  const QString file = GetImageFilePath(name);
  if (!QFileInfo::exists(file)) return;
  const int key = ibPicturePICT_KEY->AsInteger();
  try {
    // The thumbnail is rebuilt only when the cached one is not current for the file.
    if (!IsThumbnailCurrent(&ibThumbnail, key, QStringLiteral("P"), file))
      ::SetThumbnail(&ibThumbnail, key, QStringLiteral("P"), file, THUMBNAIL_MAX_SIZE, THUMBNAIL_MAX_SIZE);
  } catch (const std::exception& e) {
    // The row is stored; its thumbnail is made again when it is first asked for.
    LogAppend(QStringLiteral("Thumbnail of ") + name + QStringLiteral(": ") + QString::fromUtf8(e.what()));
  }
}

void TDM::SetThumbnail(int AKey, const QString& AType, const QString& AFileName, int AMaximumWidth,
                       int AMaximumHeight) {
  ::SetThumbnail(&ibThumbnail, AKey, AType, AFileName, AMaximumWidth, AMaximumHeight);
}

QImage TDM::GetThumbnail(int AKey, const QString& AType, const QString& AFileName) {
  return ::GetThumbnail(&ibThumbnail, AKey, AType, AFileName);
}

std::unique_ptr<TThumbnailBatch> TDM::NewThumbnailBatch(const QString& AType) {
  return std::make_unique<TThumbnailBatch>(&ibThumbnail, AType);
}

TThumbnailWriter& TDM::ThumbnailWriter() {
  // Created on first use, on the cache's file with the same parameters as this connection, so it
  // opens its own connection.
  if (!FThumbnailWriter)
    FThumbnailWriter = std::make_unique<TThumbnailWriter>(ThumbDatabase.DatabaseName(), ThumbDatabase.Params);
  return *FThumbnailWriter;
}

void TDM::DeleteThumb(int AKey, const QString& AType) {
  // Without an open cache there is nothing to delete.
  if (!ibThumbnail.Active()) return;
  // A row the thumbnail writer is rewriting refuses the delete once the
  // writer commits: read again as written, it is deleted.
  for (int attempt = 1;; ++attempt) {
    try {
      // Ranging on the key reads only that row; Locate then makes it current.
      ibThumbnail.SetRange({AKey, AType});
      if (ibThumbnail.Locate(QStringLiteral("THUMB_KEY;THUMB_TYPE"), QVariantList{AKey, AType})) {
        ibThumbnail.Delete();
        // The delete is committed at once, so it holds no row lock while other work goes on.
        ThumbTransaction.CommitRetaining();
      }
      return;
    } catch (const std::exception& e) {
      // Only row conflicts are retried, up to three attempts; reopening the table reads the row
      // again as the other transaction left it.
      if (!IsRowConflict(e) || attempt == 3) throw;
      ibThumbnail.Close();
      ibThumbnail.Open();
    }
  }
}

// Reads only the pictures of one page into tSchPicture, whatever page the browsing tables show.
void TDM::OpenPagePictures(int APageKey) {
  tSchPicture.Close();
  tSchPicture.SetRange({APageKey});
  tSchPicture.Open();
}

namespace {
// The one integer a keyed select returns; -1 when it returns no row or NULL.
int selectKey(TIBDatabase* ADatabase, TIBTransaction* ATransaction, const QString& ASql, int AKey) {
  TIBSQL q;
  q.SetDatabase(ADatabase);
  q.SetTransaction(ATransaction);
  q.SetSQL(ASql);
  q.Params()[0].SetAsInteger(AKey);
  q.ExecQuery();
  // The first output column, or -1 when no row came back or its value is NULL.
  const int value = q.Eof() || q.Fields(0).IsNull() ? -1 : q.Fields(0).AsInteger();
  q.Close();
  return value;
}
}  // namespace

int TDM::PicturePageKey(int APictKey) {
  return selectKey(&PictavoDatabase, &PictavoTransaction,
                   QStringLiteral("SELECT PICTPAGE_KEY FROM PICTURE WHERE PICT_KEY = ?"), APictKey);
}

void TDM::OpenAlbumPages(int AAlbumKey) {
  tSchPage.Close();
  tSchPage.SetRange({AAlbumKey});
  tSchPage.Open();
}

int TDM::PageAlbumKey(int APageKey) {
  return selectKey(&PictavoDatabase, &PictavoTransaction,
                   QStringLiteral("SELECT PAGEALBUM_KEY FROM \"PAGE\" WHERE PAGE_KEY = ?"), APageKey);
}

bool TDM::IsAlbumNameExists(const QString& AName, int AAlbumKey) {
  TIBQuery q;
  q.SetDatabase(&PictavoDatabase);
  // -1 compares against every album; any other key leaves that album out, so an album keeps its
  // own name when renamed.
  if (AAlbumKey == -1) {
    q.SetSQL(QStringLiteral("SELECT NAME FROM ALBUM"));
  } else {
    q.SetSQL(QStringLiteral("SELECT NAME FROM ALBUM WHERE ALBUM_KEY <> ?"));
    q.Params()[0].SetAsInteger(AAlbumKey);
  }
  q.Open();
  q.FetchAll();
  bool found = false;
  // Compared here without regard to case; the loop stops at the first match.
  for (q.First(); !q.Eof() && !found; q.Next())
    found = q.Fields(0)->AsString().compare(AName, Qt::CaseInsensitive) == 0;
  q.Close();
  return found;
}

void TDM::LoadThemesList(QStringList& AList, bool AProposeCategory) {
  TIBQuery q;
  q.SetDatabase(&PictavoDatabase);
  // Rows with an empty theme are filtered out, and NULL themes fail the comparison as well.
  q.SetSQL(QStringLiteral("SELECT ALBUMTHEME AlbumTheme FROM ALBUM WHERE AlbumTheme <> '' ORDER BY ALBUMTHEME"));
  q.Open();
  q.FetchAll();
  QStringList remembered;
  // Categories come first, in the user's language, and are remembered so a theme with the same
  // text is not listed twice.
  if (AProposeCategory)
    for (int key : CATEGORY_LIST) {
      const QString text = gQivLang.Text(key);
      AList << text;
      remembered << text;
    }
  for (q.First(); !q.Eof(); q.Next()) {
    const QString theme = q.Fields(0)->AsString();
    if (theme.isEmpty()) continue;
    // Duplicates are removed without regard to case: "travel" and "Travel" both give one entry
    // "Travel", the first letter uppercase.
    if (remembered.contains(theme, Qt::CaseInsensitive)) continue;
    remembered << theme.toUpper();
    AList << theme.left(1).toUpper() + theme.mid(1);
  }
  q.Close();
  // The final sort without regard to case mixes the categories in with the themes.
  AList.sort(Qt::CaseInsensitive);
}

// A formula is a comma-separated list of terms, each a number followed by one unit letter: "%" of
// AVector or "P" for pixels. Example with AVector 200: "50%,10P" gives 200*50/100 + 10 = 110.
// Terms with any other unit add nothing; the sum is kept in 64 bits and clamped to the int range.
int TDM::GetPixel(int AVector, const QString& AFormula) {
  qint64 result = 0;
  for (const QString& term : AFormula.split(QLatin1Char(','))) {
    if (term.isEmpty()) continue;
    bool ok = false;
    // A malformed number counts nothing rather than stopping the page filling.
    const qint64 n = delphi::Trim(term.left(term.size() - 1)).toLongLong(&ok);
    if (!ok) continue;
    if (term.contains(QLatin1Char('%')))
      result += qint64(AVector) * n / 100;
    else if (term.contains(QLatin1Char('P')))
      result += n;
  }
  return int(qBound(qint64(INT_MIN), result, qint64(INT_MAX)));
}

// The image is shrunk by 10 % per step until it fits, then centred. Example: zone 100x100, image
// 120x60 goes to 108x54 and then to 97x48 (truncated), placed at x+50-48, y+50-24. With
// AForceTemplateSize the image takes the full zone size.
QRect TDM::PlaceImageInZone(const QRect& AZone, int AImageWidth, int AImageHeight, bool AForceTemplateSize) {
  const int x = AZone.x(), y = AZone.y(), w = AZone.width(), h = AZone.height();
  int pw = AImageWidth, ph = AImageHeight;
  // Each step brings a non-zero size nearer to 0, so a zone too small for
  // anything (even of negative size) ends the loop at 0 x 0.
  while ((w < pw || h < ph) && (pw != 0 || ph != 0)) {
    pw = int(delphi::Trunc(pw * 0.9));
    ph = int(delphi::Trunc(ph * 0.9));
  }
  if (AForceTemplateSize) {
    pw = w;
    ph = h;
  }
  return QRect(x + w / 2 - pw / 2, y + h / 2 - ph / 2, pw, ph);
}

// Positions are computed inside the margins and then shifted by them; width and height are
// differences of two positions. Example: canvas width 1000, margins 50 and 50, usable 900: left
// "10%" gives x = 90+50 = 140, right "60%" gives w = 540+50-140 = 450.
QRect TDM::TemplateZone(int ACanvasTop, int ACanvasWidth, int ACanvasHeight, int ALeftMargin, int ARightMargin,
                        int ATopMargin, int ABottomMargin, const QString& ALeftPos, const QString& ARightPos,
                        const QString& ATopPos, const QString& ABottomPos) {
  const int usableWidth = ACanvasWidth - ALeftMargin - ARightMargin;
  const int usableHeight = ACanvasHeight - ATopMargin - ABottomMargin;
  const int x = GetPixel(usableWidth, ALeftPos) + ALeftMargin;
  const int w = GetPixel(usableWidth, ARightPos) + ALeftMargin - x;
  // ACanvasTop shifts only the vertical positions, so a page drawn lower on the canvas keeps its
  // zones.
  const int y = GetPixel(usableHeight, ATopPos) + ATopMargin + ACanvasTop;
  const int h = GetPixel(usableHeight, ABottomPos) + ATopMargin + ACanvasTop - y;
  return QRect(x, y, w, h);
}

QRect TDM::GetImageZone(int ACanvasTop, int ACanvasWidth, int ACanvasHeight, int AImageWidth, int AImageHeight,
                        bool AForceTemplateSize, bool* AFound) {
  // The template searched is the one of the current ibTplEle row; without an element row, or when
  // its template is not found, an empty rectangle comes back and *AFound, when given, is false.
  ibTpl.First();
  const bool found =
      !ibTplEle.IsEmpty() && ibTpl.Locate(QStringLiteral("TPL_KEY"), ibTplEleTPLELE_TPL_KEY->AsInteger());
  if (AFound) *AFound = found;
  if (!found) return QRect();
  const QRect zone = TemplateZone(ACanvasTop, ACanvasWidth, ACanvasHeight, ibTplLEFT_MARGIN->AsInteger(),
                                  ibTplRIGHT_MARGIN->AsInteger(), ibTplTOP_MARGIN->AsInteger(),
                                  ibTplBOTTOM_MARGIN->AsInteger(), ibTplEleLEFT_POS->AsString(),
                                  ibTplEleRIGHT_POS->AsString(), ibTplEleTOP_POS->AsString(),
                                  ibTplEleBOTTOM_POS->AsString());
  return PlaceImageInZone(zone, AImageWidth, AImageHeight, AForceTemplateSize);
}
