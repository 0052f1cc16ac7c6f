#pragma once
// Connection and transaction objects over the Firebird client library. A
// local file name opens through the embedded engine (no server); a name of
// the form host:path reaches a Firebird server unchanged. Connections use
// the character set UTF8 and SQL dialect 3.
#include <QHash>
#include <QString>
#include <QStringList>
#include <vector>

namespace Firebird {
class IAttachment;
class ITransaction;
}  // namespace Firebird

class TIBDatabase;
class TIBTransaction;

// Anything that works on a connection and a transaction (datasets,
// statements, the key generator). It follows their life: a connection that
// closes or a transaction that ends tells it first.
class TIBBase {
 public:
  TIBBase() = default;
  virtual ~TIBBase();
  TIBBase(const TIBBase&) = delete;
  TIBBase& operator=(const TIBBase&) = delete;

  TIBDatabase* Database() const { return FDatabase; }
  // Also takes the connection's default transaction when none is set yet.
  virtual void SetDatabase(TIBDatabase* db);
  TIBTransaction* Transaction() const { return FTransaction; }
  virtual void SetTransaction(TIBTransaction* tr);

 protected:
  // The connection closes: free statements, close.
  virtual void DatabaseDisconnecting() {}
  // A hard commit or rollback is about to end the transaction.
  virtual void TransactionEnding() {}
  // A rollback retaining has undone the transaction's work.
  virtual void TransactionRolledBackRetaining() {}
  // Connects the database when needed; raises when there is none.
  Firebird::IAttachment* Attachment();
  // Starts the transaction when needed; raises when there is none.
  Firebird::ITransaction* ActiveTransaction();
  void CheckDatabase() const;
  void CheckTransaction() const;

 private:
  friend class TIBDatabase;
  friend class TIBTransaction;
  TIBDatabase* FDatabase = nullptr;
  TIBTransaction* FTransaction = nullptr;
};

// What a table looks like in the catalogue, read once a connection.
struct TIBTableInfo {
  QString name;                // stored name
  QStringList columns;         // in field order
  QList<bool> computed;        // per column: computed columns are never written
  QStringList primaryKey;      // empty when the table has none
  bool exists = false;
};

class TIBDatabase {
 public:
  TIBDatabase();
  ~TIBDatabase();
  TIBDatabase(const TIBDatabase&) = delete;
  TIBDatabase& operator=(const TIBDatabase&) = delete;

  // The login lines "user_name=..." and "password=..."; whoever opens the
  // connection hands the credentials down (the application services read
  // them from the settings, so the password is written nowhere else).
  static QStringList LoginParams(const QString& AUser, const QString& APassword);
  // The creation lines "user '...'", "password '...'", "page_size N".
  static QStringList CreateParams(const QString& AUser, const QString& APassword, int APageSize = 4096);

  const QString& DatabaseName() const { return FDatabaseName; }
  void SetDatabaseName(const QString& AName);  // raises while connected
  // Connection parameters, one "name=value" a line (user_name, password,
  // lc_ctype, sql_role_name); CreateDatabase also reads "user 'x'",
  // "password 'x'", "page_size N" and "force_write 0" (no synchronous
  // writes: for scratch databases only).
  QStringList Params;
  bool LoginPrompt = false;  // never prompts; kept so callers read as designed
  int SQLDialect = 3;
  TIBTransaction* DefaultTransaction() const { return FDefaultTransaction; }
  void SetDefaultTransaction(TIBTransaction* tr);

  void Open();
  void Close();
  bool Connected() const { return FAttachment != nullptr; }
  void SetConnected(bool on) { on ? Open() : Close(); }
  // Creates the database file from Params and leaves it connected.
  void CreateDatabase();
  // The names of the user tables (or also the system tables), sorted.
  void GetTableNames(QStringList& AList, bool ASystemTables = false);
  int PageSize();

  Firebird::IAttachment* Handle() const { return FAttachment; }
  // The catalogue description of a table, cached until the connection
  // closes or a statement changes the structure.
  const TIBTableInfo& TableInfo(const QString& ATable, TIBTransaction* tr);
  // The columns of an index in its order (" DESC" appended for descending ones).
  QStringList IndexColumns(const QString& AIndex, TIBTransaction* tr);
  void FlushSchemaCache();

 private:
  friend class TIBBase;
  friend class TIBTransaction;
  QByteArray buildDpb(bool create) const;
  QString FDatabaseName;
  TIBTransaction* FDefaultTransaction = nullptr;
  Firebird::IAttachment* FAttachment = nullptr;
  std::vector<TIBBase*> FClients;
  std::vector<TIBTransaction*> FTransactions;
  QHash<QString, TIBTableInfo> FTableInfo;
  QHash<QString, QStringList> FIndexInfo;
};

class TIBTransaction {
 public:
  TIBTransaction();
  // Rolls back work that nobody committed.
  ~TIBTransaction();
  TIBTransaction(const TIBTransaction&) = delete;
  TIBTransaction& operator=(const TIBTransaction&) = delete;

  TIBDatabase* DefaultDatabase() const { return FDatabase; }
  void SetDefaultDatabase(TIBDatabase* db);
  // "read_committed", "rec_version", "nowait", "concurrency", "consistency",
  // "read", "write", "wait", "no_rec_version"; empty: a snapshot that waits.
  QStringList Params;

  void StartTransaction();
  // The hard forms end the transaction and close its datasets.
  void Commit();
  void Rollback();
  // The retaining forms keep the transaction and every open dataset on its
  // row; after a rollback retaining the datasets read their rows again, so
  // rows that were rolled back are gone from them too.
  void CommitRetaining();
  void RollbackRetaining();
  bool InTransaction() const { return FHandle != nullptr; }
  bool Active() const { return InTransaction(); }
  void SetActive(bool on);

  Firebird::ITransaction* Handle() const { return FHandle; }

 private:
  friend class TIBBase;
  friend class TIBDatabase;
  QByteArray buildTpb() const;
  void endTransaction(bool commit);
  void checkActive() const;
  TIBDatabase* FDatabase = nullptr;
  Firebird::ITransaction* FHandle = nullptr;
  std::vector<TIBBase*> FClients;
};
