// Connections and transactions: creation, retaining commit and rollback.
#include <QFile>
#include <gtest/gtest.h>
#include <ibase.h>

#include <cerrno>

#include "DbFixture.h"
#include "db/IBErrors.h"
#include "db/IBQuery.h"
#include "lib/app/AppServices.h"

namespace {

TEST(IBDatabase, CreatesWithThePageSizeAskedAndListsUserTables) {
  // Each page size gets its own folder and file.
  for (int pageSize : {4096, 8192}) {
    TTestEnv env;
    const QString file = CreateTestDatabase(env.path("p.gdb"), {"CREATE TABLE ZETA (A INTEGER)", "CREATE TABLE ALPHA (A INTEGER)"},
                                            pageSize);
    TIBDatabase db;
    db.SetDatabaseName(file);
    db.Params = DatabaseLoginParams();
    db.Open();
    EXPECT_EQ(db.PageSize(), pageSize);
    QStringList names;
    db.GetTableNames(names);
    // Without the second argument, only user tables are listed, sorted by name.
    EXPECT_EQ(names, QStringList({"ALPHA", "ZETA"}));
    db.GetTableNames(names, true);
    EXPECT_TRUE(names.contains("RDB$DATABASE"));
    // The database name cannot change while the connection is open.
    EXPECT_THROW(db.SetDatabaseName(env.path("other.gdb")), EDatabaseError);
  }
}

TEST(IBDatabase, LoginComesFromTheSettingsAndFailuresRaise) {
  TTestEnv env;
  // These are the values at fixed positions in the login and creation parameter lists.
  EXPECT_EQ(DatabaseLoginParams().value(0), "user_name=sysdba");
  EXPECT_EQ(DatabaseCreateParams().value(2), "page_size 4096");
  TIBDatabase db;
  db.SetDatabaseName(env.path("missing.gdb"));
  db.Params = DatabaseLoginParams();
  try {
    db.Open();
    FAIL() << "a missing file opens";
  } catch (const EIBError& e) {
    EXPECT_NE(e.IBErrorCode(), 0);
    EXPECT_FALSE(e.Message().contains(DatabasePassword())) << "the password never shows";
    EXPECT_EQ(e.SystemError(), 0) << "a file that cannot be opened is no refused write";
  }
  EXPECT_FALSE(db.Connected());
  TIBDatabase unnamed;
  // Opening with no database name raises the general database error.
  EXPECT_THROW(unnamed.Open(), EDatabaseError);
}

// The engine's status of a write the disc refused, as it reports a full disc.
TEST(IBErrors, ARefusedWriteOfTheEngineCarriesTheSystemsCauseAndFile) {
  const char* op = "write";
  const char* file = "/data/Pictavo/PICTAVO.GDB";
  // The status is laid out as the engine lays it out: a tag followed by its value, ending at
  // isc_arg_end. isc_io_write_err marks the write, and isc_arg_unix carries the errno.
  const intptr_t full[] = {isc_arg_gds, isc_io_error,     isc_arg_string, intptr_t(op),
                           isc_arg_string, intptr_t(file), isc_arg_gds,   isc_io_write_err,
                           isc_arg_unix, ENOSPC,           isc_arg_end};
  int error = -1;
  QString name;
  // A write error gives true, with the errno and the file named in the status.
  EXPECT_TRUE(StatusSystemError(full, error, name));
  EXPECT_EQ(error, ENOSPC);
  EXPECT_EQ(name, QString::fromLatin1(file));
  // An open that failed carries a system error too, but is no write.
  const char* open = "open";
  // isc_arg_cstring takes a length and a pointer, so the file takes three slots here.
  const intptr_t missing[] = {isc_arg_gds,    isc_io_error,   isc_arg_string, intptr_t(open), isc_arg_cstring,
                              intptr_t(8),    intptr_t("/x/a.gdb"), isc_arg_gds, isc_io_open_err, isc_arg_unix,
                              ENOENT,         isc_arg_end};
  // A failed open gives false and resets the error to 0.
  EXPECT_FALSE(StatusSystemError(missing, error, name));
  EXPECT_EQ(error, 0);
  // A null status gives false.
  EXPECT_FALSE(StatusSystemError(nullptr, error, name));
}

TEST(IBTransaction, RetainingFormsKeepTheRowAndRollbackDropsUndoneRows) {
  TDbFixture f(CatalogueScript() + QStringList{"INSERT INTO ALBUM (ALBUM_KEY, NAME) VALUES (1, 'a')",
                                               "INSERT INTO ALBUM (ALBUM_KEY, NAME) VALUES (2, 'b')",
                                               "INSERT INTO ALBUM (ALBUM_KEY, NAME) VALUES (3, 'c')"});
  auto album = f.table("ALBUM");
  auto other = f.table("ALBUM");  // a second cursor on the same transaction
  album->Open();
  other->Open();
  album->Locate("ALBUM_KEY", 2);
  // The new row goes before key 2. After the retaining commit, it is still current at RecNo 2.
  album->Insert();
  album->FieldByName("ALBUM_KEY")->SetAsInteger(4);
  album->Post();
  f.tr.CommitRetaining();
  EXPECT_TRUE(f.tr.InTransaction());
  EXPECT_EQ(album->FieldByName("ALBUM_KEY")->AsInteger(), 4);
  EXPECT_EQ(album->RecNo(), 2);

  // Work after the commit: an edit, a new row, a pending edit.
  album->Locate("ALBUM_KEY", 2);
  album->Edit();
  album->FieldByName("NAME")->SetAsString("changed");
  album->Post();
  album->Append();
  album->FieldByName("ALBUM_KEY")->SetAsInteger(5);
  album->Post();
  other->Edit();
  other->FieldByName("NAME")->SetAsString("pending");
  // The retaining rollback undoes all work since the commit: the NAME change, row 5, and the other
  // cursor's unposted edit. Key 4 stays, because it was committed.
  f.tr.RollbackRetaining();
  EXPECT_TRUE(f.tr.InTransaction());
  EXPECT_EQ(other->State(), dsBrowse) << "a pending edit is dropped with the work";
  EXPECT_EQ(column(*album, "ALBUM_KEY"), QStringList({"1", "2", "3", "4"}));
  // Key 4 was never given a NAME, so its NULL reads as empty.
  EXPECT_EQ(column(*other, "NAME"), QStringList({"a", "b", "c", ""}));
  // A later post of that row writes only its own change.
  album->Locate("ALBUM_KEY", 2);
  album->Edit();
  album->FieldByName("DESCRIPTION")->SetAsString("d");
  album->Post();
  f.tr.CommitRetaining();
  // "bd" shows that the later Post wrote only DESCRIPTION and did not send the rolled-back
  // "changed" again.
  EXPECT_EQ(f.sql("SELECT NAME || DESCRIPTION FROM ALBUM WHERE ALBUM_KEY = 2").toString(), "bd");
  EXPECT_EQ(f.count("ALBUM"), 4);

  // The hard forms end the transaction and close its datasets.
  f.tr.Commit();
  EXPECT_FALSE(f.tr.InTransaction());
  EXPECT_FALSE(album->Active());
  album->Open();  // starts the transaction again
  EXPECT_TRUE(f.tr.InTransaction());
  EXPECT_EQ(album->RecordCount(), 4);
  // Closing the database closes the open datasets and ends the transaction.
  f.db.Close();
  EXPECT_FALSE(album->Active());
  EXPECT_FALSE(f.tr.InTransaction());
}

TEST(IBTransaction, SnapshotAndReadCommittedSeeOthersWorkAsConfigured) {
  TDbFixture f({"CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY)"});
  // This transaction keeps empty Params, and the test expects it to keep the view it had when it
  // started.
  TIBTransaction snapshot;
  snapshot.SetDefaultDatabase(&f.db);
  snapshot.StartTransaction();
  TIBQuery q;
  q.SetDatabase(&f.db);
  q.SetTransaction(&snapshot);
  q.SetSQL("SELECT COUNT(*) FROM T");
  q.Open();
  EXPECT_EQ(q.Fields(0)->AsInteger(), 0);
  f.sql("INSERT INTO T VALUES (1)");
  f.tr.CommitRetaining();
  // Refresh runs the count again inside the same snapshot, so the committed row stays unseen.
  q.Refresh();
  EXPECT_EQ(q.Fields(0)->AsInteger(), 0) << "a snapshot does not see later commits";
  auto t = f.table("T");
  t->Open();
  // The fixture's read_committed transaction sees the row it inserted.
  EXPECT_EQ(t->RecordCount(), 1);
  // Params apply when a transaction starts, so the Commit comes first; the unknown word then makes
  // StartTransaction raise.
  f.tr.Params = {"nowait", "bad_word"};
  f.tr.Commit();
  EXPECT_THROW(f.tr.StartTransaction(), EDatabaseError);
}

}  // namespace
