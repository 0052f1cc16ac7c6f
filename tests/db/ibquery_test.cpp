// Free queries and statements.
#include <gtest/gtest.h>

#include "DbFixture.h"
#include "db/IBQuery.h"

namespace {

TEST(IBQuery, ReadsWithPositionalAndNamedParametersAndRunsDDL) {
  TDbFixture f(CatalogueScript() + QStringList{
                                       "INSERT INTO ALBUM (ALBUM_KEY, NAME) VALUES (1, 'Sea')",
                                       "INSERT INTO \"PAGE\" (PAGE_KEY, PAGEALBUM_KEY, \"ORDER\", NAME) VALUES (5, 1, 2, 'p2')",
                                       "INSERT INTO \"PAGE\" (PAGE_KEY, PAGEALBUM_KEY, \"ORDER\", NAME) VALUES (6, 1, 1, 'p1')",
                                   });
  TIBQuery q;
  q.SetDatabase(&f.db);
  // The SQL lines are joined into one statement, and :KEY becomes a named parameter.
  q.SQL = QStringList{"SELECT * FROM \"PAGE\" WHERE PAGEALBUM_KEY = :KEY", "ORDER BY \"ORDER\""};
  // Parameter names match in any case, so "key" finds :KEY.
  q.ParamByName("key").SetAsInteger(1);
  q.Open();
  EXPECT_EQ(column(q, "NAME"), QStringList({"p1", "p2"}));
  // A free query is read-only here, so Edit raises.
  EXPECT_FALSE(q.CanModify());
  EXPECT_THROW(q.Edit(), EDatabaseError);

  // Duplicate column names: FieldByName finds the first.
  q.Close();
  // A "?" makes an unnamed parameter, reached only by its index.
  q.SetSQL("SELECT ALBUM.NAME, \"PAGE\".NAME, PAGE_KEY FROM ALBUM, \"PAGE\" WHERE PAGE_KEY = ? AND ALBUM_KEY = PAGEALBUM_KEY");
  ASSERT_EQ(q.Params().Count(), 1);
  // The text "5" is bound to a comparison with an integer column.
  q.Params()[0].SetAsString("5");
  q.Open();
  EXPECT_EQ(q.FieldByName("NAME")->AsString(), "Sea");
  EXPECT_EQ(q.Fields(1)->AsString(), "p2");
  // The second NAME column is renamed with the suffix _1, so each field name stays unique while
  // FieldByName still reaches the first.
  EXPECT_EQ(q.Fields(1)->FieldName(), "NAME_1");

  // A colon or question mark inside a quoted text is no parameter.
  q.Close();
  q.SetSQL("SELECT COUNT(*) FROM ALBUM WHERE NAME <> 'a:b?' AND ALBUM_KEY = :K");
  // The ':' and '?' inside the quoted text are skipped, so :K is the only parameter.
  EXPECT_EQ(q.Params().Count(), 1);
  q.ParamByName("K").SetAsInteger(1);
  q.Open();
  EXPECT_EQ(q.Fields(0)->AsInteger(), 1);
  q.SetSQL("SELECT PAGE_KEY, NAME FROM \"PAGE\" ORDER BY PAGE_KEY");
  q.Refresh();  // a new text read into an open query brings its own columns
  EXPECT_EQ(q.FieldCount(), 2);
  EXPECT_EQ(q.FieldByName("NAME")->AsString(), "p2");

  TIBQuery ddl;
  ddl.SetDatabase(&f.db);
  ddl.SetSQL("CREATE TABLE EXTRA (ID INTEGER NOT NULL PRIMARY KEY, TXT VARCHAR(10))");
  ddl.ExecSQL();
  // The new table is committed before it is opened. The retaining form keeps the transaction and
  // the open query alive.
  f.tr.CommitRetaining();
  auto extra = f.table("EXTRA");
  EXPECT_TRUE(extra->Exists());
  extra->Open();
  EXPECT_EQ(extra->FieldCount(), 2);

  ddl.SetSQL("UPDATE \"PAGE\" SET NAME = 'x' WHERE PAGEALBUM_KEY = ?");
  ddl.Params()[0].SetAsInteger(1);
  ddl.ExecSQL();
  // Both pages of album 1 are updated, so the count is 2.
  EXPECT_EQ(ddl.RowsAffected(), 2);
  // An UPDATE gives no rows, so Open refuses it even after ExecSQL has run it.
  EXPECT_THROW(ddl.Open(), EDatabaseError) << "an update returns no rows";
  ddl.SetSQL("SELECT * FROM NO_SUCH_TABLE");
  // An unknown table raises the engine's own error class.
  EXPECT_THROW(ddl.Open(), EIBError);
}

TEST(IBSQL, ExecutesAndReadsTheFirstRow) {
  TDbFixture f({"CREATE GENERATOR GEN_X", "SET GENERATOR GEN_X TO 41"});
  TIBSQL s;
  s.SetDatabase(&f.db);
  // GEN_ID raises the generator from 41 to 42 and returns the new value. RDB$DATABASE has one row,
  // so a single Next reaches Eof.
  s.SetSQL("SELECT GEN_ID(GEN_X, 1), 'two' AS T FROM RDB$DATABASE");
  s.ExecQuery();
  EXPECT_FALSE(s.Eof());
  EXPECT_EQ(s.Fields(0).AsInteger(), 42);
  // The alias T is found by the lower-case name "t".
  EXPECT_EQ(s.FieldByName("t").AsString(), "two");
  s.Next();
  EXPECT_TRUE(s.Eof());
  s.Close();
}

}  // namespace
