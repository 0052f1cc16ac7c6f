// Services of the application unit that reach the album database.
#include "db/IBDatabase.h"
#include "db/IBTable.h"
#include "lib/app/AppServices.h"
#include "lib/app/IBGenerator_Tesk.h"
#include "platform/Delphi.h"

// The version read once a process (AppServices.cpp forgets it on reset).
extern QString mSoftVersion;

QStringList DatabaseLoginParams() { return TIBDatabase::LoginParams(PV_DB_USER, DatabasePassword()); }

QStringList DatabaseCreateParams(int APageSize) {
  return TIBDatabase::CreateParams(PV_DB_USER, DatabasePassword(), APageSize);
}

QString GetDatabaseVersion() {
  // The version is kept after the first read, so later calls skip the connection. An empty
  // SOFT_VERSION counts as not read yet and is read again on every call.
  if (!mSoftVersion.isEmpty()) return mSoftVersion;
  try {
    TIBDatabase db;
    db.SetDatabaseName(gDatabasePath);
    db.Params = DatabaseLoginParams();
    db.LoginPrompt = false;
    // Opening, starting the transaction and reading all happen inside the try, so any failure up
    // to the close is rethrown below as ECatalogueOpen.
    db.Open();
    TIBTransaction tr;
    tr.SetDefaultDatabase(&db);
    tr.StartTransaction();
    TIBTable setting;
    setting.Name = QStringLiteral("ibSetting");
    setting.SetDatabase(&db);
    setting.SetTransaction(&tr);
    setting.SetTableName(QStringLiteral("SETTING"));
    setting.Open();
    setting.FetchAll();
    mSoftVersion = delphi::Trim(setting.FieldByName(QStringLiteral("SOFT_VERSION"))->AsString());
    setting.Close();
    db.Close();
  } catch (const std::exception& e) {
    // Missing, damaged or held by another program: the caller names the file.
    throw ECatalogueOpen(gDatabasePath, e.what());
  }
  return mSoftVersion;
}

int GenerateKey(TIBDatabase* db, const QString& ATable) {
  TIBTransaction tr;
  tr.SetDefaultDatabase(db);
  TIBGenerator_Tesk gen;
  gen.SetDatabase(db);
  gen.SetTransaction(&tr);
  gen.SetGeneratorName(QStringLiteral("GEN_") + ATable);
  // A connection that cannot start a transaction is left to Increment,
  // which reports the failure in its own box.
  try {
    // A transaction started here is already active when Increment sees it, so Increment neither
    // starts nor commits it. With a null or closed connection, Increment opens the database and
    // starts the transaction itself.
    if (db && db->Connected()) tr.StartTransaction();
  } catch (const EDatabaseError&) {
  }
  return gen.Increment(1);
}

// When ATransaction is already active, Increment does not commit it: the key's allocation and the
// row share that transaction's commit.
int GenerateKey(TIBDatabase* db, TIBTransaction* ATransaction, const QString& ATable) {
  TIBGenerator_Tesk gen;
  gen.SetDatabase(db);
  gen.SetTransaction(ATransaction);
  gen.SetGeneratorName(QStringLiteral("GEN_") + ATable);
  return gen.Increment(1);
}

namespace {
TIBDatabase* mKeyDatabase = nullptr;
}

void SetKeyDatabase(TIBDatabase* db) { mKeyDatabase = db; }

// Uses the connection last named by SetKeyDatabase. With none named, nullptr is passed on and no
// transaction is started here.
int GenerateKey(const QString& ATable) { return GenerateKey(mKeyDatabase, ATable); }

namespace {
std::function<TMailSettings()> mMailSettingsReader;
std::function<void()> mMailSettingsEditor;

// Without a reader the settings count as empty. ValidSMTPSettings then still calls the editor
// once, and the second reading is false again.
bool MailSettingsFilled() {
  if (!mMailSettingsReader) return false;
  const TMailSettings s = mMailSettingsReader();
  return !delphi::Trim(s.Mail).isEmpty() && !delphi::Trim(s.Smtp).isEmpty();
}
}  // namespace

void SetMailSettingsReader(std::function<TMailSettings()> AReader) { mMailSettingsReader = std::move(AReader); }

void SetMailSettingsEditor(std::function<void()> AEditor) { mMailSettingsEditor = std::move(AEditor); }

// Example: Mail " a@b " with Smtp "" is not filled. The editor runs, and the reader is called
// again for the answer.
bool ValidSMTPSettings() {
  if (MailSettingsFilled()) return true;
  if (mMailSettingsEditor) mMailSettingsEditor();
  return MailSettingsFilled();
}
