// The key generator and the database services of the application unit.
#include <QFile>
#include <gtest/gtest.h>

#include "db/IBSQL.h"
#include "db/IBTable.h"
#include "lib/app/AppServices.h"
#include "lib/app/IBGenerator_Tesk.h"
#include "support/TestDb.h"
#include "support/TestEnv.h"

namespace {

// The start of the library's message for a failed increment; the generator's name comes later in
// the description.
const QString kIB101 =
    "ERROR IB-101 : \r\n\r\nTIBGenerator_Tesk : Can not generate a new key.\r\n"
    "TIBGenerator_Tesk : Creation d'une nouvelle cl\u00e9 \u00e9chou\u00e9e.\r\n\r\nDescription : ";

// GEN_ALBUM starts at 41; the connection is left closed and the default transaction is linked both
// ways, so each test chooses when to connect.
struct TGenDb {
  TTestEnv env;
  TIBDatabase db;
  TIBTransaction tr;
  TGenDb() {
    db.SetDatabaseName(CreateTestDatabase(env.path("g.gdb"), {"CREATE GENERATOR GEN_ALBUM", "SET GENERATOR GEN_ALBUM TO 41"}));
    db.Params = DatabaseLoginParams();
    tr.SetDefaultDatabase(&db);
    db.SetDefaultTransaction(&tr);
  }
};

TEST(IBGenerator, AdvancesByTheStepAndLeavesTheCallersTransactionOpen) {
  TGenDb g;
  TIBGenerator_Tesk gen;
  gen.SetDatabase(&g.db);
  // With no transaction set, the generator takes the connection's default one.
  EXPECT_EQ(gen.Transaction(), &g.tr) << "the connection's default transaction";
  // The lower-case name still reaches GEN_ALBUM.
  gen.SetGeneratorName("gen_album");
  g.db.Open();
  g.tr.StartTransaction();
  // The result is 41 + 1 = 42, and Value() keeps the last result.
  EXPECT_EQ(gen.Increment(1), 42);
  EXPECT_EQ(gen.Value(), 42);
  EXPECT_TRUE(g.tr.InTransaction()) << "a transaction the caller started stays open";
  g.tr.Commit();
  // Without an open transaction it starts and commits its own: 42 + 10 = 52.
  EXPECT_EQ(gen.Increment(10), 52);
  EXPECT_FALSE(g.tr.InTransaction()) << "a transaction it started itself is committed";
  g.db.Close();
  EXPECT_EQ(gen.Increment(1), 53) << "connects when needed";
  EXPECT_TRUE(g.env.ui.messages.isEmpty());

  TIBTransaction own;
  own.SetDefaultDatabase(&g.db);
  TIBGenerator_Tesk keeps;
  // A transaction set before the database is kept and is not replaced by the default one.
  keeps.SetTransaction(&own);
  keeps.SetDatabase(&g.db);
  EXPECT_EQ(keeps.Transaction(), &own);
}

TEST(IBGenerator, FailureReturnsMinusOneAfterTheLibrarysBox) {
  TGenDb g;
  TIBGenerator_Tesk gen;
  gen.SetDatabase(&g.db);
  gen.SetGeneratorName("GEN_MISSING");
  // A failure returns -1, sets Value() to -1 and shows exactly one message box.
  EXPECT_EQ(gen.Increment(1), -1);
  EXPECT_EQ(gen.Value(), -1);
  ASSERT_EQ(g.env.ui.messages.size(), 1);
  EXPECT_TRUE(g.env.ui.messages[0].startsWith(kIB101)) << g.env.ui.messages[0].toStdString();
  EXPECT_TRUE(g.env.ui.messages[0].contains("GEN_MISSING"));
  EXPECT_FALSE(g.tr.InTransaction()) << "its own transaction is ended after a failure too";

  // A name that tries to be SQL stays a name.
  gen.SetGeneratorName("GEN_ALBUM, 1) FROM RDB$DATABASE UNION SELECT 7");
  // The whole string is taken as one generator name, which does not exist, so the increment fails
  // with -1.
  EXPECT_EQ(gen.Increment(1), -1);

  TIBGenerator_Tesk none;
  // With no database set it also fails with -1; the three failures together produced three boxes.
  EXPECT_EQ(none.Increment(1), -1);
  EXPECT_EQ(g.env.ui.messages.size(), 3);
}

TEST(AppServicesDb, GenerateKeyDrawsOnTheGivenConnection) {
  TGenDb g;
  g.db.Open();
  g.tr.StartTransaction();
  // "ALBUM" draws on GEN_ALBUM, starting at 41, on the connection given, inside the caller's open
  // transaction.
  EXPECT_EQ(GenerateKey(&g.db, "ALBUM"), 42);
  EXPECT_EQ(GenerateKey(&g.db, "ALBUM"), 43);
  EXPECT_TRUE(g.tr.InTransaction()) << "the caller's work is not touched";
  // With no matching generator the call returns -1 after one message box.
  EXPECT_EQ(GenerateKey(&g.db, "PAGE"), -1);
  EXPECT_EQ(g.env.ui.messages.size(), 1);
}

// SOFT_VERSION is read from the catalogue at gDatabasePath and trimmed. An empty result is not
// kept, so the next call reads again. A value once read is kept in memory until ResetAppServices,
// after which a missing catalogue throws ECatalogueOpen.
TEST(AppServicesDb, DatabaseVersionIsReadOnceTrimmedAndAgainWhileEmpty) {
  TTestEnv env;
  CreateTestDatabase(gDatabasePath, {"CREATE TABLE SETTING (SOFT_VERSION VARCHAR(8), SOFT_USER VARCHAR(60))",
                                     "INSERT INTO SETTING VALUES ('', 'u')"});
  EXPECT_EQ(GetDatabaseVersion(), "");
  RunTestSql(gDatabasePath, {"UPDATE SETTING SET SOFT_VERSION = ' 2007b '"});
  EXPECT_EQ(GetDatabaseVersion(), "2007b") << "an empty version is read again";
  ASSERT_TRUE(QFile::remove(gDatabasePath));
  EXPECT_EQ(GetDatabaseVersion(), "2007b") << "then served from memory";
  ResetAppServices();
  EXPECT_THROW(GetDatabaseVersion(), ECatalogueOpen) << "a missing catalogue reaches the caller, named";
}

}  // namespace
