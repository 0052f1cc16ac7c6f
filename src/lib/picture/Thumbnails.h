#pragma once
// The thumbnail cache: small pictures of album pictures ("P") and page
// backgrounds ("B"), one row of the THUMBNAIL table each, keyed by the
// picture's or page's key and the type. A row remembers the name and the
// modification time of the file it was made from and is made again when
// either changes; a row that still matches is served without decoding the
// file.
//
// The routines work on a THUMBNAIL table object that the caller has opened
// and owns, and commit (retaining) the table's transaction after each write.
// A table object without ordering or master is ranged on the key each
// routine looks for (TIBTable::SetRange), so it holds that key's row only
// and a lookup costs the same in a cache of any size.
// A source file that is not a readable JPEG raises EJpegError.
#include <QDateTime>
#include <QDeadlineTimer>
#include <QHash>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>

#include "platform/BackgroundWork.h"

class TIBCustomDataSet;
class TIBDatabase;
class TIBSQL;
class TIBTransaction;

// The data module and the lists ask for thumbnails of at most this size.
constexpr int THUMBNAIL_MAX_SIZE = 200;

// The thumbnail of the JPEG file AFileName as SetThumbnail stores it: the
// picture halved until it fits AMaximumWidth x AMaximumHeight (a picture
// that fits keeps its size) and smoothed; 24 bits (Format_BGR888). The file
// is decoded no larger than twice that size. Raises EJpegError, and
// EJpegStopped once *AStop (when given) is set.
QImage MakeThumbnail(const QString& AFileName, int AMaximumWidth, int AMaximumHeight,
                     const std::atomic<bool>* AStop = nullptr);

// Builds the thumbnail of the JPEG file AFileName and writes its row: the
// picture is halved until it fits AMaximumWidth x AMaximumHeight (a picture
// that fits keeps its size), smoothed, and stored as a 24-bit Windows bitmap
// file. A new row starts with THUMB_CREATED = now and THUMB_COUNTER = 0; a
// rebuilt row keeps both.
void SetThumbnail(TIBCustomDataSet* ATable, int AKey, const QString& AType, const QString& AFileName,
                  int AMaximumWidth, int AMaximumHeight);

// The thumbnail of AFileName for (AKey, AType), 24 bits (Format_BGR888);
// built or rebuilt (200 x 200 at most) when the row is missing or was made
// from another file name or time; a null picture when the file does not
// exist. Every picture served from a row counts in THUMB_COUNTER.
// AReserved: the expected source time; when valid the row is never rebuilt
// (a null picture is returned instead). Callers leave it out.
QImage GetThumbnail(TIBCustomDataSet* ATable, int AKey, const QString& AType, const QString& AFileName,
                    const QDateTime& AReserved = QDateTime());

// GetThumbnail in steps, for callers that decode away from the GUI thread:
// TakeStoredThumbnail returns the stored bitmap of (AKey, AType) when the row
// was made from AFileName as it was at AExpected (ThumbnailSourceTime), and
// counts it as served; empty when the row is missing or stale.
// DecodeThumbnail (any thread) turns it into the 24-bit picture, null when
// it cannot be read. A thumbnail made by MakeThumbnail (any thread) is
// written by StoreThumbnail.
QByteArray TakeStoredThumbnail(TIBCustomDataSet* ATable, int AKey, const QString& AType, const QString& AFileName,
                               const QDateTime& AExpected);
QImage DecodeThumbnail(const QByteArray& AStored);
QDateTime ThumbnailSourceTime(const QString& AFileName);
void StoreThumbnail(TIBCustomDataSet* ATable, int AKey, const QString& AType, const QString& AFileName,
                    const QImage& AThumbnail);

// The bitmap file a row stores for AThumbnail (any thread). Raises
// EBitmapError when it cannot be written.
QByteArray ThumbnailBitmap(const QImage& AThumbnail);

// The cache read and written for a list of many thumbnails: a batch of rows
// is read by one statement, counted as served by one more, and the
// thumbnails made meanwhile are written together, each transaction step
// committed once for the batch. The statements are prepared once and kept:
// preparing and freeing one a thumbnail costs more than the row itself.
// The rows are the ones GetThumbnail serves and SetThumbnail writes. Works
// on the database and transaction of ATable, which is closed when it held
// a row the batch changed. GUI thread only, like the table.
class TThumbnailBatch {
 public:
  // At most this many rows a Take.
  static constexpr int MAX_TAKE = 32;
  struct TSource {
    int Key = 0;
    QString FileName;
    QDateTime Expected;  // ThumbnailSourceTime of the file
  };
  struct TMade {
    int Key = 0;
    QString FileName;
    QDateTime Time;     // the file's time when the thumbnail was made
    QByteArray Bitmap;  // ThumbnailBitmap of the thumbnail
  };
  TThumbnailBatch(TIBCustomDataSet* ATable, const QString& AType);
  ~TThumbnailBatch();
  TThumbnailBatch(const TThumbnailBatch&) = delete;
  TThumbnailBatch& operator=(const TThumbnailBatch&) = delete;
  // The stored bitmaps of the sources whose rows were made from their file
  // as it was at Expected, by key; each counted as served.
  QHash<int, QByteArray> Take(const QList<TSource>& ASources);
  // Writes the rows of AMade in order, until all are written or ADeadline
  // has passed (one row at least), and commits them; returns how many were
  // written. A new row starts with THUMB_CREATED = now and THUMB_COUNTER = 0,
  // a rebuilt one keeps both.
  int Store(const QList<TMade>& AMade, QDeadlineTimer ADeadline = QDeadlineTimer(QDeadlineTimer::Forever));

 private:
  void Forget(const QList<int>& AKeys);
  TIBCustomDataSet* FTable;
  QString FType;
  std::unique_ptr<TIBSQL> FRead, FCount, FWrite;
};

// The rows of the thumbnails a list makes, written to the cache on a
// connection and a thread of their own, so that the list never waits while
// the cache file grows. Rows are written in the order they are given, each
// batch committed; a row that another connection holds at that moment is
// left out (it is made again when next asked for). Flush returns once every
// row given so far is written; the writer's end writes what is still
// waiting, so a list closed or a program ended mid-fill loses none of the
// rows it handed over. The same rows TThumbnailBatch::Store writes.
class TThumbnailWriter {
 public:
  // The transaction the readers of the cache work in beside a writer: they
  // see its rows as soon as they are committed (a snapshot would not, and
  // would fail to count them as served).
  static const QStringList ReaderTransactionParams;
  // The cache file and the login of the connection the rows are read on.
  // The writes run at the niceness ANice: below the window's by default, as
  // nobody waits for them while the program runs.
  TThumbnailWriter(const QString& ADatabaseName, const QStringList& AParams, int ANice = kBesideWindowNice);
  ~TThumbnailWriter();
  TThumbnailWriter(const TThumbnailWriter&) = delete;
  TThumbnailWriter& operator=(const TThumbnailWriter&) = delete;
  // GUI thread: the rows to write, of type AType, stamped now.
  void Add(const QString& AType, const QList<TThumbnailBatch::TMade>& AMade);
  // Returns once every row given so far is written (a test's call: the
  // program never waits for the writer's thread, whose priority is lowered).
  void Flush();
  // The end of the writer when its rows are waited for (the cache closing):
  // its thread ends after the row it is writing, and the rows still waiting
  // are written here, at the caller's priority, on ADatabase's connection
  // in ATransaction, committed. The writer takes no more rows.
  void Finish(TIBDatabase& ADatabase, TIBTransaction& ATransaction);
  // The writes that failed since the last call, for the log.
  QStringList TakeErrors();

 private:
  struct TImpl;
  std::unique_ptr<TImpl> F;
};

// True when the row of (AKey, AType) exists and was made from AFileName as
// it is now (same name without folder, same modification time). Moves the
// table to that row when it exists.
bool IsThumbnailCurrent(TIBCustomDataSet* ATable, int AKey, const QString& AType, const QString& AFileName);
