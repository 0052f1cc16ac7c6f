#include "lib/picture/Thumbnails.h"

#include <QFileInfo>
#include <QVariantList>
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "db/IBCustomDataSet.h"
#include "db/IBDatabase.h"
#include "db/RowConflict.h"
#include "db/IBSQL.h"
#include "db/IBTable.h"
#include "lib/app/FileUtils.h"
#include "lib/picture/ImageUtils.h"
#include "lib/jpeg/JpegCodec.h"
#include "platform/Delphi.h"
#include "platform/BackgroundWork.h"
#include "platform/Seams.h"

namespace {

const QString THUMB_KEY_FIELDS = QStringLiteral("THUMB_KEY;THUMB_TYPE");

// A row another connection keeps changing is given up on after this many
// tries: the writer commits a row at a time, so a second try finds it free.
constexpr int kConflictAttempts = 3;

void CancelPending(TIBCustomDataSet* ATable) {
  if (ATable->State() == dsEdit || ATable->State() == dsInsert) ATable->Cancel();
}

// A table object ordered on its primary key reads the one row of the key
// (a bound range), so a lookup costs the same in a cache of any size; other
// datasets are searched among the rows they hold.
bool LocateRow(TIBCustomDataSet* ATable, int AKey, const QString& AType) {
  const QVariantList key{AKey, AType};
  if (auto* table = dynamic_cast<TIBTable*>(ATable);
      table && table->IndexFieldNames().isEmpty() && table->IndexName().isEmpty() && !table->MasterSource()) {
    if (table->Range() != key || !table->Active()) {
      table->SetRange(key);
      if (!table->Active()) table->Open();
    }
  }
  return ATable->Locate(THUMB_KEY_FIELDS, key);
}

// File systems keep finer times than the TIMESTAMP column; QDateTime holds
// whole milliseconds, which the column stores exactly, so a time written and
// read back compares equal to the file's.
QDateTime FileTime(const QString& AFileName) { return fu_GetModifiedFileTime(AFileName); }

bool RowMatches(TIBCustomDataSet* ATable, const QString& AFileName, const QDateTime& AExpected) {
  return ATable->FieldByName(QStringLiteral("THUMB_TIMESTAMP"))->AsDateTime() == AExpected &&
         ATable->FieldByName(QStringLiteral("THUMB_FILENAME"))->AsString() == QFileInfo(AFileName).fileName();
}

}  // namespace

void SetThumbnail(TIBCustomDataSet* ATable, int AKey, const QString& AType, const QString& AFileName,
                  int AMaximumWidth, int AMaximumHeight) {
  CancelPending(ATable);
  StoreThumbnail(ATable, AKey, AType, AFileName, MakeThumbnail(AFileName, AMaximumWidth, AMaximumHeight));
}

void StoreThumbnail(TIBCustomDataSet* ATable, int AKey, const QString& AType, const QString& AFileName,
                    const QImage& AThumbnail) {
  const QByteArray bitmap = ThumbnailBitmap(AThumbnail);
  CancelPending(ATable);
  const QDateTime now = seams::Clock().Now();
  try {
    if (LocateRow(ATable, AKey, AType)) {
      ATable->Edit();
    } else {
      ATable->Append();
      ATable->FieldByName(QStringLiteral("THUMB_CREATED"))->SetAsDateTime(now);
      ATable->FieldByName(QStringLiteral("THUMB_COUNTER"))->SetAsInteger(0);
    }
    ATable->FieldByName(QStringLiteral("THUMB_KEY"))->SetAsInteger(AKey);
    ATable->FieldByName(QStringLiteral("THUMB_TYPE"))->SetAsString(AType);
    ATable->FieldByName(QStringLiteral("THUMB_TIMESTAMP"))->SetAsDateTime(FileTime(AFileName));
    ATable->FieldByName(QStringLiteral("THUMB_MODIFIED"))->SetAsDateTime(now);
    ATable->FieldByName(QStringLiteral("THUMB_ACCESSED"))->SetAsDateTime(now);
    ATable->FieldByName(QStringLiteral("THUMB_FILENAME"))->SetAsString(QFileInfo(AFileName).fileName());
    ATable->FieldByName(QStringLiteral("THUMB_IMAGE"))->SetAsBytes(bitmap);
    ATable->Post();
  } catch (...) {
    CancelPending(ATable);
    throw;
  }
  ATable->Transaction()->CommitRetaining();
}

QByteArray TakeStoredThumbnail(TIBCustomDataSet* ATable, int AKey, const QString& AType, const QString& AFileName,
                               const QDateTime& AExpected) {
  CancelPending(ATable);
  if (!LocateRow(ATable, AKey, AType) || !RowMatches(ATable, AFileName, AExpected)) return QByteArray();
  const QByteArray stored = ATable->FieldByName(QStringLiteral("THUMB_IMAGE"))->AsBytes();
  if (stored.isEmpty()) return stored;
  try {
    ATable->Edit();
    ATable->FieldByName(QStringLiteral("THUMB_ACCESSED"))->SetAsDateTime(seams::Clock().Now());
    TField* counter = ATable->FieldByName(QStringLiteral("THUMB_COUNTER"));
    counter->SetAsInteger(counter->AsInteger() + 1);
    ATable->Post();
  } catch (...) {
    CancelPending(ATable);
    throw;
  }
  ATable->Transaction()->CommitRetaining();
  return stored;
}

QImage DecodeThumbnail(const QByteArray& AStored) {
  const QImage stored = QImage::fromData(AStored, "BMP");
  return stored.isNull() ? stored : stored.convertToFormat(QImage::Format_BGR888);
}

QDateTime ThumbnailSourceTime(const QString& AFileName) { return FileTime(AFileName); }

QImage GetThumbnail(TIBCustomDataSet* ATable, int AKey, const QString& AType, const QString& AFileName,
                    const QDateTime& AReserved) {
  CancelPending(ATable);
  if (!QFileInfo(AFileName).isFile()) return QImage();
  const QDateTime expected = AReserved.isValid() ? AReserved : FileTime(AFileName);
  // A row whose bitmap cannot be read is made again like a stale one.
  const QImage stored = DecodeThumbnail(TakeStoredThumbnail(ATable, AKey, AType, AFileName, expected));
  if (!stored.isNull()) return stored;
  if (AReserved.isValid()) return QImage();
  SetThumbnail(ATable, AKey, AType, AFileName, THUMBNAIL_MAX_SIZE, THUMBNAIL_MAX_SIZE);
  return GetThumbnail(ATable, AKey, AType, AFileName, expected);
}

bool IsThumbnailCurrent(TIBCustomDataSet* ATable, int AKey, const QString& AType, const QString& AFileName) {
  CancelPending(ATable);
  if (!QFileInfo(AFileName).isFile()) return false;
  return LocateRow(ATable, AKey, AType) && RowMatches(ATable, AFileName, FileTime(AFileName));
}

// ------------------------------------------------------------------ batches

namespace {

// The keys of a batch as parameters :K0 .. :Kn of one IN list; the slots a
// smaller batch leaves repeat its first key, so one text serves every batch.
QString KeyList() {
  QStringList keys;
  for (int i = 0; i < TThumbnailBatch::MAX_TAKE; ++i) keys << QStringLiteral(":K%1").arg(i);
  return keys.join(QStringLiteral(", "));
}

void BindKeys(TIBSQL& AStatement, const QList<int>& AKeys) {
  for (int i = 0; i < TThumbnailBatch::MAX_TAKE; ++i)
    AStatement.ParamByName(QStringLiteral("K%1").arg(i)).SetAsInteger(AKeys[i < AKeys.size() ? i : 0]);
}

std::unique_ptr<TIBSQL> Statement(TIBCustomDataSet* ATable, const QString& AText) {
  auto s = std::make_unique<TIBSQL>();
  s->SetDatabase(ATable->Database());
  s->SetTransaction(ATable->Transaction());
  s->SetSQL(AText);
  return s;
}


// The row of a made thumbnail, new or rebuilt (a rebuilt one keeps its
// creation and its count).
QString WriteRowText() {
  return QStringLiteral(
      "MERGE INTO THUMBNAIL T USING RDB$DATABASE ON T.THUMB_KEY = :K AND T.THUMB_TYPE = :T "
      "WHEN MATCHED THEN UPDATE SET THUMB_TIMESTAMP = :STAMP, THUMB_MODIFIED = :NOW, THUMB_ACCESSED = :NOW, "
      "THUMB_FILENAME = :FILENAME, THUMB_IMAGE = :IMAGE "
      "WHEN NOT MATCHED THEN INSERT (THUMB_KEY, THUMB_TYPE, THUMB_CREATED, THUMB_COUNTER, THUMB_TIMESTAMP, "
      "THUMB_MODIFIED, THUMB_ACCESSED, THUMB_FILENAME, THUMB_IMAGE) VALUES (:K, :T, :NOW, 0, :STAMP, :NOW, "
      ":NOW, :FILENAME, :IMAGE)");
}

void WriteRow(TIBSQL& AStatement, const QString& AType, const TThumbnailBatch::TMade& AMade, const QDateTime& ANow) {
  AStatement.ParamByName(QStringLiteral("K")).SetAsInteger(AMade.Key);
  AStatement.ParamByName(QStringLiteral("T")).SetAsString(AType);
  AStatement.ParamByName(QStringLiteral("STAMP")).SetAsDateTime(AMade.Time);
  AStatement.ParamByName(QStringLiteral("NOW")).SetAsDateTime(ANow);
  AStatement.ParamByName(QStringLiteral("FILENAME")).SetAsString(QFileInfo(AMade.FileName).fileName());
  AStatement.ParamByName(QStringLiteral("IMAGE")).SetAsBlob(AMade.Bitmap);
  AStatement.ExecQuery();
  AStatement.Close();
}

}  // namespace

TThumbnailBatch::TThumbnailBatch(TIBCustomDataSet* ATable, const QString& AType) : FTable(ATable), FType(AType) {}

TThumbnailBatch::~TThumbnailBatch() = default;

void TThumbnailBatch::Forget(const QList<int>& AKeys) {
  // The table object holds the row of the key it was last ranged on; a row
  // written behind it is read again at its next use.
  auto* table = dynamic_cast<TIBTable*>(FTable);
  if (!table || !table->Active() || table->Range().size() != 2) return;
  if (table->Range()[1].toString() == FType && AKeys.contains(table->Range()[0].toInt())) table->Close();
}

QHash<int, QByteArray> TThumbnailBatch::Take(const QList<TSource>& ASources) {
  QHash<int, QByteArray> served;
  if (ASources.isEmpty()) return served;
  if (ASources.size() > MAX_TAKE) throw std::invalid_argument("thumbnail batch: too many rows");
  CancelPending(FTable);
  QList<int> keys;
  QHash<int, const TSource*> byKey;
  for (const TSource& s : ASources) {
    keys << s.Key;
    byKey.insert(s.Key, &s);
  }
  if (!FRead)
    FRead = Statement(FTable, QStringLiteral("SELECT THUMB_KEY, THUMB_TIMESTAMP, THUMB_FILENAME, THUMB_IMAGE "
                                             "FROM THUMBNAIL WHERE THUMB_TYPE = :T AND THUMB_KEY IN (") +
                                  KeyList() + QLatin1Char(')'));
  FRead->ParamByName(QStringLiteral("T")).SetAsString(FType);
  BindKeys(*FRead, keys);
  QList<int> matched;
  for (FRead->ExecQuery(); !FRead->Eof(); FRead->Next()) {
    const TSource* s = byKey.value(FRead->Fields(0).AsInteger());
    if (!s || FRead->Fields(1).AsDateTime() != s->Expected ||
        FRead->Fields(2).AsString() != QFileInfo(s->FileName).fileName())
      continue;
    const QByteArray stored = FRead->Fields(3).Value.toByteArray();
    if (stored.isEmpty()) continue;
    served.insert(s->Key, stored);
    matched << s->Key;
  }
  FRead->Close();
  if (matched.isEmpty()) return served;
  if (!FCount)
    FCount = Statement(FTable, QStringLiteral("UPDATE THUMBNAIL SET THUMB_ACCESSED = :NOW, "
                                              "THUMB_COUNTER = THUMB_COUNTER + 1 WHERE THUMB_TYPE = :T AND "
                                              "THUMB_KEY IN (") +
                                   KeyList() + QLatin1Char(')'));
  // A row the writer's connection is rewriting holds this statement until
  // the writer commits, and then refuses it; run again, it counts the row
  // as the writer left it. The rows read are served whatever happens to
  // their count: a tile never waits for its row's bookkeeping.
  for (int attempt = 1;; ++attempt) {
    FCount->ParamByName(QStringLiteral("NOW")).SetAsDateTime(seams::Clock().Now());
    FCount->ParamByName(QStringLiteral("T")).SetAsString(FType);
    BindKeys(*FCount, matched);
    try {
      FCount->ExecQuery();
      FCount->Close();
      break;
    } catch (const std::exception& e) {
      FCount->Close();
      if (!IsRowConflict(e)) throw;
      if (attempt == kConflictAttempts) break;
    }
  }
  FTable->Transaction()->CommitRetaining();
  Forget(matched);
  return served;
}

int TThumbnailBatch::Store(const QList<TMade>& AMade, QDeadlineTimer ADeadline) {
  if (AMade.isEmpty()) return 0;
  CancelPending(FTable);
  if (!FWrite) FWrite = Statement(FTable, WriteRowText());
  const QDateTime now = seams::Clock().Now();
  QList<int> keys;
  for (const TMade& m : AMade) {
    WriteRow(*FWrite, FType, m, now);
    keys << m.Key;
    if (ADeadline.hasExpired()) break;
  }
  FTable->Transaction()->CommitRetaining();
  Forget(keys);
  return int(keys.size());
}

// ------------------------------------------------------------------ writer

struct TThumbnailWriter::TImpl {
  struct TRow {
    QString Type;
    TThumbnailBatch::TMade Made;
    QDateTime Now;
  };
  QString DatabaseName;
  QStringList Params;
  std::mutex Lock;
  std::condition_variable Wake, Written;
  std::deque<TRow> Rows;
  quint64 Given = 0, Done = 0;
  bool Ending = false;
  // The rows still waiting go to the one ending the writer: the thread ends
  // after the row it is writing.
  bool HandingOver = false;
  int Nice = 0;
  QStringList Errors;
  std::thread Thread;

  // Once the writer is being ended, the rows of ABatch from AAt on go back
  // to the front of the queue for the one ending it, and the batch stops
  // there.
  bool Handed(std::vector<TRow>& ABatch, size_t AAt) {
    std::lock_guard<std::mutex> lock(Lock);
    if (!HandingOver) return false;
    for (size_t i = ABatch.size(); i-- > AAt;) Rows.push_front(std::move(ABatch[i]));
    ABatch.resize(AAt);
    return true;
  }

  void Note(const QString& AError) {
    std::lock_guard<std::mutex> lock(Lock);
    Errors << AError;
  }

  void Run() {
    NameThisThread("PvThumbWriter");
    SetThisThreadsPriority(Nice);
    TIBDatabase db;
    TIBTransaction tr;
    db.SetDefaultTransaction(&tr);
    tr.SetDefaultDatabase(&db);
    db.SetDatabaseName(DatabaseName);
    db.LoginPrompt = false;
    db.Params = Params;
    // A row the GUI thread's connection is changing (counting it as served,
    // deleting it) is not waited for: it is left out, and the cache makes
    // it again when next asked for.
    tr.Params = {QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("nowait")};
    std::unique_ptr<TIBSQL> write;
    for (;;) {
      std::vector<TRow> batch;
      {
        std::unique_lock<std::mutex> lock(Lock);
        Wake.wait(lock, [this] { return Ending || !Rows.empty(); });
        if (Rows.empty() || HandingOver) break;
        while (!Rows.empty() && int(batch.size()) < TThumbnailBatch::MAX_TAKE) {
          batch.push_back(std::move(Rows.front()));
          Rows.pop_front();
        }
      }
      try {
        if (!db.Connected()) db.Open();
        if (!write) {
          write = std::make_unique<TIBSQL>();
          write->SetDatabase(&db);
          write->SetTransaction(&tr);
          write->SetSQL(WriteRowText());
        }
        if (!tr.InTransaction()) tr.StartTransaction();
        for (size_t i = 0; i < batch.size(); ++i) {
          if (Handed(batch, i)) break;
          const TRow& r = batch[i];
          try {
            WriteRow(*write, r.Type, r.Made, r.Now);
          } catch (const std::exception& e) {
            Note(QStringLiteral("Thumbnail %1 not stored: %2").arg(r.Made.Key).arg(QString::fromUtf8(e.what())));
          }
        }
        tr.Commit();
      } catch (const std::exception& e) {
        Note(QStringLiteral("Thumbnails not stored: ") + QString::fromUtf8(e.what()));
        try {
          if (tr.InTransaction()) tr.Rollback();
        } catch (const std::exception&) {
        }
      }
      {
        std::lock_guard<std::mutex> lock(Lock);
        Done += batch.size();
      }
      Written.notify_all();
    }
    write.reset();
    try {
      if (tr.InTransaction()) tr.Commit();
      db.Close();
    } catch (const std::exception& e) {
      Note(QString::fromUtf8(e.what()));
    }
  }
};

// A reader that changes a row the writer is rewriting (counting it as
// served, deleting it) waits for the writer's commit and is then refused
// (IsRowConflict): it runs its change again on the row as written.
const QStringList TThumbnailWriter::ReaderTransactionParams = {
    QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("wait")};

TThumbnailWriter::TThumbnailWriter(const QString& ADatabaseName, const QStringList& AParams, int ANice)
    : F(std::make_unique<TImpl>()) {
  F->DatabaseName = ADatabaseName;
  F->Params = AParams;
  F->Nice = ANice;
  F->Thread = std::thread([this] { F->Run(); });
}

TThumbnailWriter::~TThumbnailWriter() {
  {
    std::lock_guard<std::mutex> lock(F->Lock);
    F->Ending = true;
  }
  F->Wake.notify_all();
  if (F->Thread.joinable()) F->Thread.join();
}

void TThumbnailWriter::Add(const QString& AType, const QList<TThumbnailBatch::TMade>& AMade) {
  if (AMade.isEmpty()) return;
  const QDateTime now = seams::Clock().Now();
  {
    std::lock_guard<std::mutex> lock(F->Lock);
    for (const TThumbnailBatch::TMade& m : AMade) F->Rows.push_back(TImpl::TRow{AType, m, now});
    F->Given += AMade.size();
  }
  F->Wake.notify_all();
}

void TThumbnailWriter::Finish(TIBDatabase& ADatabase, TIBTransaction& ATransaction) {
  {
    std::lock_guard<std::mutex> lock(F->Lock);
    F->Ending = true;
    F->HandingOver = true;
  }
  F->Wake.notify_all();
  // At most the row under way and its commit.
  if (F->Thread.joinable()) F->Thread.join();
  std::deque<TImpl::TRow> rows;
  {
    std::lock_guard<std::mutex> lock(F->Lock);
    rows.swap(F->Rows);
  }
  if (rows.empty()) return;
  try {
    if (!ADatabase.Connected()) ADatabase.Open();
    TIBSQL write;
    write.SetDatabase(&ADatabase);
    write.SetTransaction(&ATransaction);
    write.SetSQL(WriteRowText());
    if (!ATransaction.InTransaction()) ATransaction.StartTransaction();
    for (const TImpl::TRow& r : rows) {
      try {
        WriteRow(write, r.Type, r.Made, r.Now);
      } catch (const std::exception& e) {
        F->Note(QStringLiteral("Thumbnail %1 not stored: %2").arg(r.Made.Key).arg(QString::fromUtf8(e.what())));
      }
    }
    write.FreeHandle();
    ATransaction.Commit();
  } catch (const std::exception& e) {
    F->Note(QStringLiteral("Thumbnails not stored: ") + QString::fromUtf8(e.what()));
    try {
      if (ATransaction.InTransaction()) ATransaction.Rollback();
    } catch (const std::exception&) {
    }
  }
  {
    std::lock_guard<std::mutex> lock(F->Lock);
    F->Done += rows.size();
  }
  F->Written.notify_all();
}

void TThumbnailWriter::Flush() {
  std::unique_lock<std::mutex> lock(F->Lock);
  const quint64 given = F->Given;
  F->Written.wait(lock, [this, given] { return F->Done >= given; });
}

QStringList TThumbnailWriter::TakeErrors() {
  std::lock_guard<std::mutex> lock(F->Lock);
  QStringList errors;
  errors.swap(F->Errors);
  return errors;
}
