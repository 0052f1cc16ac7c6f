#pragma once
// The data module of the album program: the album and thumbnail databases
// with their transactions, one table object per table, and the rules that
// run when rows are inserted, posted, deleted or scrolled (keys, the album's
// modification date, the thumbnail cache and the explorer headers).
#include <QImage>
#include <QRect>
#include <QStringList>
#include <memory>

#include "db/DataSource.h"
#include "db/Fields.h"
#include "db/IBDatabase.h"
#include "db/IBQuery.h"
#include "db/IBTable.h"
#include "lib/picture/Thumbnails.h"

// What the main window does when albums and pages change: it keeps its
// explorer headers in step.
class IExplorerHeaders {
 public:
  virtual ~IExplorerHeaders() = default;
  virtual void UpdateAlbumHeaders() = 0;
  virtual void UpdatePageHeaders() = 0;
  virtual void RemovePageHeader() = 0;
  virtual void RemoveAlbumHeader() = 0;
};

// Dictionary keys of the 24 proposed album categories.
extern const int CATEGORY_LIST[24];
// The background colour of a new page (a Windows colour value).
constexpr int PV_DEFAULT_PAGE_COLOR = 0xECFFFF;

class TDM {
 public:
  // Opens both databases and the tables whose size does not follow the
  // number of pictures (albums, the pages of the current album, the pictures
  // of the current page, templates, settings, dictionary, addresses); the
  // thumbnail database is created when it cannot be opened. The tag table,
  // the second picture and page tables and the thumbnail cache read their
  // rows by key when asked (SetRange, OpenPagePictures, the thumbnail
  // routines). Raises when the album database cannot be opened.
  TDM();
  ~TDM();
  TDM(const TDM&) = delete;
  TDM& operator=(const TDM&) = delete;

  // ---- connections
  TIBDatabase PictavoDatabase;
  TIBTransaction PictavoTransaction;
  TIBDatabase ThumbDatabase;
  TIBTransaction ThumbTransaction;

  // ---- table objects
  TIBTable ibAlbum, ibPage, ibPicture, ibTag;
  TIBTable tSchPage, tSchPicture, tSchTag;
  TIBTable ibTpl, ibTplEle, ibSetting, ibDictionary, ibEmail;
  TIBTable ibThumbnail;
  TIBQuery QueryX;
  TIBQuery ibThumbsInit;

  // ---- data sources (the first two carry the master links)
  TDataSource dsibAlbum, dsibPage, dsibPicture, dsibTag, dsibSetting, dsibEmail, dsThumbnail, dsSchPage,
      dsSchPicture;

  // ---- field objects
  TIntegerField* ibAlbumALBUM_KEY;
  TIBStringField *ibAlbumNAME, *ibAlbumDESCRIPTION, *ibAlbumALBUMTHEME, *ibAlbumASKPASS, *ibAlbumPASSWORD,
      *ibAlbumREADONLY;
  TDateField* ibAlbumLASTMODIF;

  TIntegerField *ibPagePAGE_KEY, *ibPagePAGEALBUM_KEY, *ibPageORDER, *ibPageBGCOLOR;
  TIBStringField *ibPageNAME, *ibPageBGPICTPATH, *ibPageBGPICTSTRECH, *ibPageDESCRIPTION;
  TDateField* ibPagePAGEDATE;

  TIntegerField *ibPicturePICT_KEY, *ibPicturePICTPAGE_KEY, *ibPictureTOP, *ibPictureLEFT, *ibPictureHEIGHT,
      *ibPictureWIDTH, *ibPicturePICTTAG_KEY, *ibPictureDESCCOLOR, *ibPictureTITLECOLOR, *ibPictureVALUECOLOR,
      *ibPictureDROPCOLOR, *ibPictureBORDERCOLOR;
  TIBStringField *ibPicturePICTPATH, *ibPictureDESCRIPTION, *ibPictureBY, *ibPicturePLACE, *ibPictureSHOWDATE,
      *ibPictureCOMMENT, *ibPictureFRAME, *ibPicturePERSOCOLOR;
  TDateField* ibPictureDATE;

  TIBStringField *ibTagTAG_TYPE, *ibTagTAG_CODE, *ibTagVAL_TEXT;
  TIntegerField *ibTagTAG_KEY, *ibTagTAG_ORDER, *ibTagVAL_INTEGER;
  TIBBCDField* ibTagVAL_FLOAT;
  TDateField* ibTagVAL_DATETIME;

  TIntegerField *tSchPagePAGE_KEY, *tSchPagePAGEALBUM_KEY, *tSchPageORDER, *tSchPageBGCOLOR;
  TIBStringField *tSchPageNAME, *tSchPageBGPICTPATH, *tSchPageBGPICTSTRECH, *tSchPageDESCRIPTION;
  TDateField* tSchPagePAGEDATE;

  TIntegerField *tSchPicturePICT_KEY, *tSchPicturePICTPAGE_KEY, *tSchPictureTOP, *tSchPictureLEFT,
      *tSchPictureHEIGHT, *tSchPictureWIDTH, *tSchPicturePICTTAG_KEY, *tSchPictureDESCCOLOR,
      *tSchPictureTITLECOLOR, *tSchPictureVALUECOLOR, *tSchPictureDROPCOLOR, *tSchPictureBORDERCOLOR;
  TIBStringField *tSchPicturePICTPATH, *tSchPictureDESCRIPTION, *tSchPictureBY, *tSchPicturePLACE,
      *tSchPictureSHOWDATE, *tSchPictureCOMMENT, *tSchPictureFRAME, *tSchPicturePERSOCOLOR;
  TDateField* tSchPictureDATE;

  TIBStringField *tSchTagTAG_TYPE, *tSchTagTAG_CODE, *tSchTagVAL_TEXT;
  TIntegerField *tSchTagTAG_KEY, *tSchTagTAG_ORDER, *tSchTagVAL_INTEGER;
  TIBBCDField* tSchTagVAL_FLOAT;
  TDateField* tSchTagVAL_DATETIME;

  TIntegerField *ibTplTPL_KEY, *ibTplTPL_GROUP, *ibTplTPL_ORDER, *ibTplTPL_OCCURENCES, *ibTplLEFT_MARGIN,
      *ibTplRIGHT_MARGIN, *ibTplTOP_MARGIN, *ibTplBOTTOM_MARGIN, *ibTplTPL_DICT_KEY;
  TIBStringField* ibTplNAME;

  TIntegerField *ibTplEleTPLELE_TPL_KEY, *ibTplEleTPLELE_KEY;
  TIBStringField *ibTplEleLEFT_POS, *ibTplEleRIGHT_POS, *ibTplEleTOP_POS, *ibTplEleBOTTOM_POS;

  TIBStringField *ibSettingSOFT_VERSION, *ibSettingSOFT_USER, *ibSettingMAIL, *ibSettingMAIL_PASSWORD,
      *ibSettingSMTP, *ibSettingSHOW_TIPS;
  TIntegerField *ibSettingSMTP_DELAY, *ibSettingSLIDESHOW_DELAY, *ibSettingIMG_SIZE_DEF, *ibSettingMAX_RESOLUTION;

  TIntegerField* ibDictionaryDICT_KEY;
  TIBStringField *ibDictionaryCONTROLNAME, *ibDictionaryCONTROLTYPE, *ibDictionaryTEXTENGLISH,
      *ibDictionaryTEXTFRENCH;

  TIBStringField *ibEmailEMA_MAIL, *ibEmailEMA_FIRSTNAME, *ibEmailEMA_SECONDNAME;

  TIntegerField *ibThumbnailTHUMB_KEY, *ibThumbnailTHUMB_COUNTER;
  TIBStringField *ibThumbnailTHUMB_TYPE, *ibThumbnailTHUMB_FILENAME;
  TBlobField* ibThumbnailTHUMB_IMAGE;
  TDateTimeField *ibThumbnailTHUMB_CREATED, *ibThumbnailTHUMB_MODIFIED, *ibThumbnailTHUMB_ACCESSED,
      *ibThumbnailTHUMB_TIMESTAMP;

  // ---- operations
  void Commit();
  void Rollback();
  void SetThumbnail(int AKey, const QString& AType, const QString& AFileName, int AMaximumWidth, int AMaximumHeight);
  // Null when the file does not exist.
  QImage GetThumbnail(int AKey, const QString& AType, const QString& AFileName);
  void DeleteThumb(int AKey, const QString& AType);
  // The cache read and written in batches (Thumbnails.h), for lists that
  // decode and make thumbnails away from the GUI thread; the batch is
  // freed before the data module.
  std::unique_ptr<TThumbnailBatch> NewThumbnailBatch(const QString& AType);
  // The rows of the thumbnails the lists make, written on a connection and
  // a thread of their own (Thumbnails.h); made at its first use, and done
  // writing before the cache is closed.
  TThumbnailWriter& ThumbnailWriter();
  void LockThumbnail() { FLockedThumbnail = true; }
  void UnlockThumbnail() { FLockedThumbnail = false; }
  bool LockedThumbnail() const { return FLockedThumbnail; }
  bool IsAlbumNameExists(const QString& AName, int AAlbumKey);
  // tSchPicture opened anew on the pictures of one page (none for a key no
  // page has), so it shows rows written since it was last read.
  void OpenPagePictures(int APageKey);
  // The page of a picture; -1 when no picture has that key.
  int PicturePageKey(int APictKey);
  // tSchPage opened anew on the pages of one album.
  void OpenAlbumPages(int AAlbumKey);
  // The album of a page; -1 when no page has that key.
  int PageAlbumKey(int APageKey);
  void LoadThemesList(QStringList& AList, bool AProposeCategory);

  // ---- page-layout templates
  // The place of one picture in the zone of the current ibTplEle row, on a
  // page of ACanvasWidth x ACanvasHeight whose top is ACanvasTop. The rect's
  // x, y, width and height are the picture's left, top, width and height: the
  // picture shrunk by steps of 0.9 until it fits the zone (never enlarged)
  // and centred there, or the zone itself with AForceTemplateSize. When the
  // zone's template is missing there is no zone: *AFound is false and the
  // rect null (a zone of no extent also gives a null rect, so callers that
  // must tell the two apart ask for AFound).
  QRect GetImageZone(int ACanvasTop, int ACanvasWidth, int ACanvasHeight, int AImageWidth, int AImageHeight,
                     bool AForceTemplateSize, bool* AFound = nullptr);
  // The value of a position string over an extent of AVector pixels: the sum
  // of its comma-separated terms, "n%" adding n per cent of the extent and
  // "nP" adding n pixels; any other term adds nothing.
  static int GetPixel(int AVector, const QString& AFormula);
  // The zone of one TPLELE row on a page of ACanvasWidth x ACanvasHeight
  // whose top is ACanvasTop, for a template of the given margins; the rect's
  // far edges come from the right and bottom position strings.
  static QRect TemplateZone(int ACanvasTop, int ACanvasWidth, int ACanvasHeight, int ALeftMargin, int ARightMargin,
                            int ATopMargin, int ABottomMargin, const QString& ALeftPos, const QString& ARightPos,
                            const QString& ATopPos, const QString& ABottomPos);
  // Steps 0.9 of GetImageZone: the picture fitted into and centred in AZone.
  static QRect PlaceImageInZone(const QRect& AZone, int AImageWidth, int AImageHeight, bool AForceTemplateSize);

  int PageKeyBeforeDelete() const { return FPageKeyBeforeDelete; }
  int AlbumKeyBeforeDelete() const { return FAlbumKeyBeforeDelete; }

  // The main window's explorer headers (none until it exists).
  void SetExplorerHeaders(IExplorerHeaders* AHeaders) { FHeaders = AHeaders; }

  // The thumbnail database's table, as the creation statement makes it.
  static const QString THUMBNAIL_CREATE_SQL;

 private:
  void DeclareFields();
  void OpenAlbumDatabase();
  void OpenThumbDatabase();
  void BindDictionary();
  void PictureAfterPost();

  bool FLockedThumbnail = false;
  std::unique_ptr<TThumbnailWriter> FThumbnailWriter;
  int FPageKeyBeforeDelete = 0;
  int FAlbumKeyBeforeDelete = 0;
  IExplorerHeaders* FHeaders = nullptr;
};

extern TDM* DM;
