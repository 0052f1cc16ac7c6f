#pragma once
// A catalogue holding the DICTIONARY table (and a small album table for the
// user's own pending work), opened as the album program opens it and bound
// to the dictionary component for the length of one test.
#include <QStringList>
#include <QVariant>

#include "lib/app/AppServices.h"
#include "db/IBDatabase.h"
#include "db/IBQuery.h"
#include "db/IBSQL.h"
#include "db/IBTable.h"
#include "lib/lan/QivLan.h"
#include "support/TestDb.h"
#include "support/TestEnv.h"

inline QStringList DictionarySchema() {
  return {
      "CREATE TABLE DICTIONARY (DICT_KEY INTEGER NOT NULL, CONTROLNAME VARCHAR(10), CONTROLTYPE VARCHAR(40), "
      "TEXTENGLISH VARCHAR(2000), TEXTFRENCH VARCHAR(2000), CONSTRAINT PK_DICTIONARY PRIMARY KEY (DICT_KEY))",
      "CREATE TABLE ALBUM (ALBUM_KEY INTEGER NOT NULL, NAME VARCHAR(40), SHOWDATE CHAR(1), THEME VARCHAR(40), "
      "NOTE VARCHAR(255), PAGES INTEGER, CONSTRAINT PK_ALBUM PRIMARY KEY (ALBUM_KEY))",
  };
}

// "INSERT ..." for one dictionary row.
inline QString DictRow(int key, const QString& english, const QString& french, const QString& kind = "Button",
                       const QString& prop = "CAPT") {
  auto q = [](QString s) { return "'" + s.replace("'", "''") + "'"; };
  return QString("INSERT INTO DICTIONARY VALUES (%1, %2, %3, %4, %5)")
      .arg(key)
      .arg(q(prop), q(kind), q(english), q(french));
}

struct TLanFixture {
  TTestEnv env;
  QString file;
  TIBDatabase db;
  TIBTransaction tr;
  TIBTable dict;

  explicit TLanFixture(const QStringList& rows = {}, const QStringList& extraSql = {}) {
    file = CreateTestDatabase(env.path("PICTAVO.GDB"), DictionarySchema() + extraSql + rows);
    db.SetDatabaseName(file);
    db.Params = DatabaseLoginParams();
    db.Open();
    tr.SetDefaultDatabase(&db);
    tr.Params = QStringList{"read_committed", "rec_version", "nowait"};
    db.SetDefaultTransaction(&tr);
    tr.StartTransaction();
    dict.Name = "ibDictionary";
    dict.SetDatabase(&db);
    dict.SetTransaction(&tr);
    dict.SetTableName("DICTIONARY");
    dict.Open();
    gQivLang.SetLangCode(lcEnglish);
    gQivLang.SetLanguageTable(&dict, &tr, "DICT_KEY", "TEXTFRENCH", "TEXTENGLISH", "CONTROLTYPE", "CONTROLNAME");
  }
  ~TLanFixture() {
    gQivLang.ClearLanguageTable();
    gQivLang.SetLangCode(lcEnglish);
  }

  // What another connection sees: only committed work.
  QVariant committed(const QString& select) { return QueryTestScalar(file, select); }
  int committedCount(const QString& tableAndWhere) {
    return committed("SELECT COUNT(*) FROM " + tableAndWhere).toInt();
  }
};
