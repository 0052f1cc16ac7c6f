/*
 * Implements the connection, the transaction and the base class of their users over the Firebird
 * client interfaces. Each TIBBase puts itself in the client list of its connection and of its
 * transaction. Close, Commit, Rollback and RollbackRetaining walk those lists to warn the clients,
 * and the destructors on both sides clear each other's pointers. Connection and transaction
 * parameters are text lines turned into DPB and TPB buffers. Catalogue lookups go through
 * catalogueQuery and are cached per connection until Close or FlushSchemaCache.
 */
#include "db/IBDatabase.h"

#include <ibase.h>

#include <QRegularExpression>
#include <algorithm>

#include "db/IBInternal.h"

using namespace Firebird;
using ibint::Guard;
using ibint::TStatus;

namespace {

// Erases every copy of p, so a pointer that was pushed twice is gone too; a pointer that is not
// there leaves the vector unchanged.
template <class T>
void removeFrom(std::vector<T*>& v, T* p) {
  v.erase(std::remove(v.begin(), v.end(), p), v.end());
}

// Runs a catalogue query with text parameters; every value as trimmed text.
QList<QStringList> catalogueQuery(IAttachment* att, ITransaction* tr, const QString& sql, const QStringList& params) {
  ibint::TStatement stmt;
  stmt.Prepare(att, tr, sql, 3);
  // Parameters bind by position, 0 for the first "?", each as UTF-8 text.
  for (int i = 0; i < params.size(); ++i) {
    ibint::TValue v;
    v.type = ibint::TValue::Text;
    v.b = params[i].toUtf8();
    stmt.SetParam(unsigned(i), v, tr);
  }
  QList<QStringList> rows;
  const auto& cols = stmt.OutColumns();
  IResultSet* rs = stmt.OpenCursor(tr);
  // When fetching or closing throws, release frees the cursor before the error goes on; on the
  // normal path close ends it.
  Guard([&] {
    TStatus st;
    try {
      while (rs->fetchNext(&st, stmt.OutBuffer()) == IStatus::RESULT_OK) {
        const ibint::TRecord r = ibint::TRecord::FromMessage(stmt.OutBuffer(), cols);
        QStringList row;
        // Text is trimmed because catalogue names are space-padded CHAR columns. Numbers become
        // decimal text, so the CASE result 1 arrives as "1", which is what TableInfo and
        // IndexColumns compare against.
        for (int i = 0; i < int(cols.size()); ++i) {
          const ibint::TValue v = ibint::TValue::FromRecord(r, i, cols[size_t(i)]);
          if (v.type == ibint::TValue::Text)
            row << QString::fromUtf8(v.b).trimmed();
          else if (v.type == ibint::TValue::Null)
            row << QString();
          else
            row << QString::number(v.i);
        }
        rows << row;
      }
      rs->close(&st);
    } catch (...) {
      rs->release();
      throw;
    }
  });
  return rows;
}

// Splits "name=value", "name 'value'" and "name value" parameter lines.
bool splitParam(const QString& line, QString* name, QString* value) {
  const QString s = line.trimmed();
  if (s.isEmpty()) return false;
  const int eq = s.indexOf(QLatin1Char('='));
  const int sp = s.indexOf(QLatin1Char(' '));
  // '=' splits only when it comes before the first space, so "user 'a=b'" splits at the space. A
  // line that starts with '=' falls through to the space rules.
  if (eq > 0 && (sp < 0 || eq < sp)) {
    *name = s.left(eq).trimmed().toLower();
    *value = s.mid(eq + 1);
    return true;
  }
  if (sp <= 0) {
    *name = s.toLower();
    value->clear();
    return true;
  }
  *name = s.left(sp).toLower();
  QString v = s.mid(sp + 1).trimmed();
  // Quotes are stripped only when both ends carry one, and doubled quotes inside are undone,
  // matching the escaping in CreateParams.
  if (v.size() >= 2 && v.startsWith(QLatin1Char('\'')) && v.endsWith(QLatin1Char('\''))) {
    v = v.mid(1, v.size() - 2);
    v.replace(QStringLiteral("''"), QStringLiteral("'"));
  }
  *value = v;
  return true;
}

}  // namespace

// ---------------------------------------------------------------- TIBBase

TIBBase::~TIBBase() {
  // Unregistering keeps a closing connection or an ending transaction from calling into a
  // destroyed object.
  if (FDatabase) removeFrom(FDatabase->FClients, this);
  if (FTransaction) removeFrom(FTransaction->FClients, this);
}

void TIBBase::SetDatabase(TIBDatabase* db) {
  if (db == FDatabase) return;
  if (FDatabase) removeFrom(FDatabase->FClients, this);
  FDatabase = db;
  if (db) {
    db->FClients.push_back(this);
    // FDatabase is set before SetTransaction runs, so SetTransaction's own !FDatabase test fails
    // and the two setters do not recurse.
    if (!FTransaction && db->DefaultTransaction()) SetTransaction(db->DefaultTransaction());
  }
}

void TIBBase::SetTransaction(TIBTransaction* tr) {
  if (tr == FTransaction) return;
  if (FTransaction) removeFrom(FTransaction->FClients, this);
  FTransaction = tr;
  if (tr) {
    tr->FClients.push_back(this);
    // This is the mirror of SetDatabase: FTransaction is already set, so the call back into
    // SetTransaction stops at its equality check.
    if (!FDatabase && tr->DefaultDatabase()) SetDatabase(tr->DefaultDatabase());
  }
}

void TIBBase::CheckDatabase() const {
  if (!FDatabase) DatabaseError(QStringLiteral("Database not assigned"));
}

void TIBBase::CheckTransaction() const {
  if (!FTransaction) DatabaseError(QStringLiteral("Transaction not assigned"));
}

IAttachment* TIBBase::Attachment() {
  CheckDatabase();
  // The connection opens lazily on first use.
  if (!FDatabase->Connected()) FDatabase->Open();
  return FDatabase->Handle();
}

ITransaction* TIBBase::ActiveTransaction() {
  CheckTransaction();
  // The connection must be open first, because StartTransaction raises on a closed database.
  Attachment();
  if (!FTransaction->InTransaction()) FTransaction->StartTransaction();
  return FTransaction->Handle();
}

// ---------------------------------------------------------------- TIBDatabase

TIBDatabase::TIBDatabase() = default;

TIBDatabase::~TIBDatabase() {
  // Errors from Close are swallowed so destruction finishes. The clients and transactions are then
  // cut loose by nulling their pointers, so their destructors skip this object's lists.
  try {
    Close();
  } catch (...) {
  }
  for (TIBBase* c : FClients) c->FDatabase = nullptr;
  for (TIBTransaction* t : FTransactions) t->FDatabase = nullptr;
}

QStringList TIBDatabase::LoginParams(const QString& AUser, const QString& APassword) {
  return {QStringLiteral("user_name=") + AUser, QStringLiteral("password=") + APassword};
}

QStringList TIBDatabase::CreateParams(const QString& AUser, const QString& APassword, int APageSize) {
  QString pw = APassword;
  // Single quotes in the password are doubled, so splitParam gets the original back: a'b becomes
  // 'a''b'.
  pw.replace(QLatin1Char('\''), QStringLiteral("''"));
  return {QStringLiteral("user '") + AUser + QLatin1Char('\''), QStringLiteral("password '") + pw + QLatin1Char('\''),
          QStringLiteral("page_size ") + QString::number(APageSize)};
}

void TIBDatabase::SetDatabaseName(const QString& AName) {
  // Setting the same name again while connected is allowed.
  if (Connected() && AName != FDatabaseName)
    DatabaseError(QStringLiteral("Cannot change the database name of an open connection"));
  FDatabaseName = AName;
}

void TIBDatabase::SetDefaultTransaction(TIBTransaction* tr) {
  FDefaultTransaction = tr;
  // A transaction that already belongs to another connection keeps it.
  if (tr && !tr->DefaultDatabase()) tr->SetDefaultDatabase(this);
}

// Unknown names are ignored. lc_ctype is written once after the loop, so the last lc_ctype line
// wins, and UTF8 is used when none is given. page_size and force_write count only when creating;
// creation also fixes the database charset to UTF8 and the dialect to SQLDialect.
QByteArray TIBDatabase::buildDpb(bool create) const {
  return Guard([&] {
    TStatus st;
    IXpbBuilder* b = ibint::Util()->getXpbBuilder(&st, IXpbBuilder::DPB, nullptr, 0);
    QString charset = QStringLiteral("UTF8");
    for (const QString& line : Params) {
      QString name, value;
      if (!splitParam(line, &name, &value)) continue;
      if (name == QLatin1String("user_name") || name == QLatin1String("user"))
        b->insertString(&st, isc_dpb_user_name, value.toUtf8().constData());
      else if (name == QLatin1String("password"))
        b->insertString(&st, isc_dpb_password, value.toUtf8().constData());
      else if (name == QLatin1String("lc_ctype"))
        charset = value.trimmed();
      else if (name == QLatin1String("sql_role_name"))
        b->insertString(&st, isc_dpb_sql_role_name, value.toUtf8().constData());
      else if (create && name == QLatin1String("page_size"))
        b->insertInt(&st, isc_dpb_page_size, value.trimmed().toInt());
      else if (create && name == QLatin1String("force_write"))
        b->insertInt(&st, isc_dpb_force_write, value.trimmed().toInt());
    }
    b->insertString(&st, isc_dpb_lc_ctype, charset.toUtf8().constData());
    if (create) {
      b->insertString(&st, isc_dpb_set_db_charset, "UTF8");
      b->insertInt(&st, isc_dpb_sql_dialect, SQLDialect);
    }
    // The bytes are copied out before dispose, because the buffer belongs to the builder.
    const QByteArray out(reinterpret_cast<const char*>(b->getBuffer(&st)), int(b->getBufferLength(&st)));
    b->dispose();
    return out;
  });
}

namespace {
// Attaches to the file, or creates it, through the client library's dispatcher.
IAttachment* attachOrCreate(const QString& file, const QByteArray& dpb, bool create) {
  const QByteArray name = file.toUtf8();
  return Guard([&] {
    TStatus st;
    IProvider* prov = ibint::Master()->getDispatcher();
    IAttachment* att = nullptr;
    try {
      const auto* buf = reinterpret_cast<const unsigned char*>(dpb.constData());
      att = create ? prov->createDatabase(&st, name.constData(), unsigned(dpb.size()), buf)
                   : prov->attachDatabase(&st, name.constData(), unsigned(dpb.size()), buf);
    } catch (...) {
      // The dispatcher is released whether or not the attach succeeds; the attachment it returned
      // lives on.
      prov->release();
      throw;
    }
    prov->release();
    return att;
  });
}
}  // namespace

void TIBDatabase::Open() {
  if (Connected()) return;
  if (FDatabaseName.isEmpty()) DatabaseError(QStringLiteral("Database name is missing"));
  FAttachment = attachOrCreate(FDatabaseName, buildDpb(false), false);
}

void TIBDatabase::CreateDatabase() {
  if (Connected()) DatabaseError(QStringLiteral("The connection is already open"));
  if (FDatabaseName.isEmpty()) DatabaseError(QStringLiteral("Database name is missing"));
  FAttachment = attachOrCreate(FDatabaseName, buildDpb(true), true);
}

void TIBDatabase::Close() {
  if (!Connected()) return;
  // The walk uses a copy because a client may unregister itself while reacting.
  const std::vector<TIBBase*> clients = FClients;
  for (TIBBase* c : clients) c->DatabaseDisconnecting();
  for (TIBTransaction* t : std::vector<TIBTransaction*>(FTransactions))
    if (t->InTransaction()) {
      try {
        t->Rollback();
      } catch (const EDatabaseError&) {
        t->FHandle->release();
        t->FHandle = nullptr;
      }
    }
  FlushSchemaCache();
  IAttachment* att = FAttachment;
  // The handle is cleared before detaching, so Connected() is false even when detach fails; on
  // failure the interface is only released.
  FAttachment = nullptr;
  try {
    TStatus st;
    att->detach(&st);
  } catch (const FbException&) {
    att->release();
  }
}

void TIBDatabase::GetTableNames(QStringList& AList, bool ASystemTables) {
  if (!Connected()) Open();
  AList.clear();
  // A short read-only transaction of its own; if the query raises, its destructor rolls it back.
  TIBTransaction tr;
  tr.SetDefaultDatabase(this);
  tr.Params = QStringList{QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("read")};
  tr.StartTransaction();
  // Views are left out through RDB$VIEW_BLR. COALESCE counts a null system flag as a user table.
  const QString sql = ASystemTables
                          ? QStringLiteral("SELECT RDB$RELATION_NAME FROM RDB$RELATIONS WHERE RDB$VIEW_BLR IS NULL "
                                           "ORDER BY RDB$RELATION_NAME")
                          : QStringLiteral("SELECT RDB$RELATION_NAME FROM RDB$RELATIONS WHERE RDB$VIEW_BLR IS NULL "
                                           "AND COALESCE(RDB$SYSTEM_FLAG, 0) = 0 ORDER BY RDB$RELATION_NAME");
  for (const QStringList& row : catalogueQuery(FAttachment, tr.Handle(), sql, {})) AList << row.value(0);
  tr.Commit();
}

int TIBDatabase::PageSize() {
  if (!Connected()) DatabaseError(QStringLiteral("Database not connected"));
  return Guard([&] {
    TStatus st;
    const unsigned char items[] = {isc_info_page_size, isc_info_end};
    unsigned char buf[64] = {0};
    // The reply is a tag byte, a two-byte little-endian length and then the value. For bytes tag,
    // 4, 0 and four value bytes, len is 4 and the value is read from buf+3. Any other first byte
    // yields 0.
    FAttachment->getInfo(&st, sizeof items, items, sizeof buf, buf);
    if (buf[0] != isc_info_page_size) return 0;
    const short len = short(isc_portable_integer(buf + 1, 2));
    return int(isc_portable_integer(buf + 3, len));
  });
}

const TIBTableInfo& TIBDatabase::TableInfo(const QString& ATable, TIBTransaction* tr) {
  const QString key = ibint::StoredName(ATable);
  auto it = FTableInfo.find(key);
  if (it != FTableInfo.end()) return *it;
  TIBTableInfo info;
  info.name = key;
  // tr is used through its raw handle, so the caller must have started it.
  const auto cols = catalogueQuery(
      FAttachment, tr->Handle(),
      QStringLiteral("SELECT RF.RDB$FIELD_NAME, CASE WHEN F.RDB$COMPUTED_BLR IS NULL THEN 0 ELSE 1 END "
                     "FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
                     "WHERE RF.RDB$RELATION_NAME = ? ORDER BY RF.RDB$FIELD_POSITION"),
      {key});
  for (const QStringList& r : cols) {
    info.columns << r.value(0);
    info.computed << (r.value(1) == QLatin1String("1"));
  }
  // A missing table is cached too, with exists false, so a table created later stays unseen until
  // FlushSchemaCache.
  info.exists = !info.columns.isEmpty();
  const auto pk = catalogueQuery(
      FAttachment, tr->Handle(),
      QStringLiteral("SELECT S.RDB$FIELD_NAME FROM RDB$RELATION_CONSTRAINTS C JOIN RDB$INDEX_SEGMENTS S "
                     "ON S.RDB$INDEX_NAME = C.RDB$INDEX_NAME WHERE C.RDB$RELATION_NAME = ? "
                     "AND C.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' ORDER BY S.RDB$FIELD_POSITION"),
      {key});
  for (const QStringList& r : pk) info.primaryKey << r.value(0);
  return *FTableInfo.insert(key, info);
}

QStringList TIBDatabase::IndexColumns(const QString& AIndex, TIBTransaction* tr) {
  const QString key = ibint::StoredName(AIndex);
  auto it = FIndexInfo.find(key);
  if (it != FIndexInfo.end()) return *it;
  QStringList cols;
  const auto rows = catalogueQuery(
      FAttachment, tr->Handle(),
      QStringLiteral("SELECT S.RDB$FIELD_NAME, COALESCE(I.RDB$INDEX_TYPE, 0) FROM RDB$INDICES I "
                     "JOIN RDB$INDEX_SEGMENTS S ON S.RDB$INDEX_NAME = I.RDB$INDEX_NAME "
                     "WHERE I.RDB$INDEX_NAME = ? ORDER BY S.RDB$FIELD_POSITION"),
      {key});
  // Index type 1 marks a descending index, so its columns come back as for example "NAME DESC".
  for (const QStringList& r : rows) cols << (r.value(1) == QLatin1String("1") ? r.value(0) + QStringLiteral(" DESC") : r.value(0));
  // An index that is not found raises and is not cached.
  if (cols.isEmpty()) DatabaseError(QStringLiteral("Index '%1' not found").arg(AIndex));
  FIndexInfo.insert(key, cols);
  return cols;
}

void TIBDatabase::FlushSchemaCache() {
  FTableInfo.clear();
  FIndexInfo.clear();
}

// ---------------------------------------------------------------- TIBTransaction

TIBTransaction::TIBTransaction() = default;

TIBTransaction::~TIBTransaction() {
  // If the rollback raises, the handle is released anyway and dropped.
  if (InTransaction()) {
    try {
      Rollback();
    } catch (...) {
      if (FHandle) FHandle->release();
      FHandle = nullptr;
    }
  }
  // The clients and the connection forget this transaction, and a connection that used it as its
  // default loses that default.
  for (TIBBase* c : FClients) c->FTransaction = nullptr;
  if (FDatabase) {
    removeFrom(FDatabase->FTransactions, this);
    if (FDatabase->FDefaultTransaction == this) FDatabase->FDefaultTransaction = nullptr;
  }
}

void TIBTransaction::SetDefaultDatabase(TIBDatabase* db) {
  if (db == FDatabase) return;
  // Moving an active transaction to another connection raises.
  if (InTransaction()) DatabaseError(QStringLiteral("Cannot change the database of an active transaction"));
  if (FDatabase) removeFrom(FDatabase->FTransactions, this);
  FDatabase = db;
  if (db) db->FTransactions.push_back(this);
}

QByteArray TIBTransaction::buildTpb() const {
  return Guard([&] {
    TStatus st;
    IXpbBuilder* b = ibint::Util()->getXpbBuilder(&st, IXpbBuilder::TPB, nullptr, 0);
    static const QHash<QString, int> tags = {
        {QStringLiteral("read_committed"), isc_tpb_read_committed},
        {QStringLiteral("rec_version"), isc_tpb_rec_version},
        {QStringLiteral("no_rec_version"), isc_tpb_no_rec_version},
        {QStringLiteral("nowait"), isc_tpb_nowait},
        {QStringLiteral("wait"), isc_tpb_wait},
        {QStringLiteral("concurrency"), isc_tpb_concurrency},
        {QStringLiteral("consistency"), isc_tpb_consistency},
        {QStringLiteral("read"), isc_tpb_read},
        {QStringLiteral("write"), isc_tpb_write},
    };
    // Each line must be one of the listed keywords, trimmed and compared without case; blank lines
    // are skipped, and any other word raises. Tags go into the buffer in line order.
    for (const QString& p : Params) {
      const QString t = p.trimmed().toLower();
      if (t.isEmpty()) continue;
      auto it = tags.find(t);
      if (it == tags.end()) DatabaseError(QStringLiteral("Unknown transaction parameter '%1'").arg(p));
      b->insertTag(&st, unsigned(*it));
    }
    const QByteArray out(reinterpret_cast<const char*>(b->getBuffer(&st)), int(b->getBufferLength(&st)));
    b->dispose();
    return out;
  });
}

void TIBTransaction::StartTransaction() {
  // The checks run in order: already active, then no database, then not connected.
  if (InTransaction()) DatabaseError(QStringLiteral("Transaction is active"));
  if (!FDatabase) DatabaseError(QStringLiteral("Database not assigned"));
  if (!FDatabase->Connected()) DatabaseError(QStringLiteral("Database not connected"));
  const QByteArray tpb = buildTpb();
  FHandle = Guard([&] {
    TStatus st;
    return FDatabase->Handle()->startTransaction(&st, unsigned(tpb.size()),
                                                 reinterpret_cast<const unsigned char*>(tpb.constData()));
  });
}

void TIBTransaction::checkActive() const {
  if (!InTransaction()) DatabaseError(QStringLiteral("Transaction is not active"));
}

void TIBTransaction::endTransaction(bool commit) {
  checkActive();
  // Clients hear of the end while the handle still works, and the copy lets them unregister during
  // the call.
  for (TIBBase* c : std::vector<TIBBase*>(FClients)) c->TransactionEnding();
  Guard([&] {
    TStatus st;
    if (commit)
      FHandle->commit(&st);
    else
      FHandle->rollback(&st);
  });
  // Reached only when the commit or rollback returned, so a failed end leaves the handle set and
  // the transaction still active.
  FHandle = nullptr;
}

void TIBTransaction::Commit() { endTransaction(true); }
void TIBTransaction::Rollback() { endTransaction(false); }

void TIBTransaction::CommitRetaining() {
  checkActive();
  // No client is told here: datasets keep their rows.
  Guard([&] {
    TStatus st;
    FHandle->commitRetaining(&st);
  });
}

void TIBTransaction::RollbackRetaining() {
  checkActive();
  Guard([&] {
    TStatus st;
    FHandle->rollbackRetaining(&st);
  });
  // Clients are told only after the rollback, so they read their rows again against the undone
  // state.
  for (TIBBase* c : std::vector<TIBBase*>(FClients)) c->TransactionRolledBackRetaining();
}

void TIBTransaction::SetActive(bool on) {
  if (on && !InTransaction())
    StartTransaction();
  else if (!on && InTransaction())
    Commit();
}
