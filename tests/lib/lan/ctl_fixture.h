/*
 * Test fixture: a TLanFixture database seeded with two ALBUM rows, the demonstration dictionary
 * written to demo.dic and imported, and the ALBUM table opened behind a data source. The inline
 * helpers send focus, enter and leave events straight to a widget, so tests need no shown window
 * or real pointer.
 */
#pragma once
// The demonstration dictionary loaded (through the file import) into a test
// catalogue, plus the album table the data-aware controls edit.
#include <QEnterEvent>
#include <QFocusEvent>
#include <QCoreApplication>

#include "ctl_demo_window.h"
#include "lan_fixture.h"

struct TCtlFixture : TLanFixture {
  TIBTable album;
  TDataSource albumSource;

  explicit TCtlFixture(TLangCode lang = lcEnglish)
      : TLanFixture({}, {"INSERT INTO ALBUM (ALBUM_KEY, NAME, SHOWDATE, THEME, NOTE) VALUES (1, 'Summer', 'T', "
                         "'::9012', 'First note')",
                         "INSERT INTO ALBUM (ALBUM_KEY, NAME, SHOWDATE, THEME, NOTE) VALUES (2, 'Winter', 'F', "
                         "'Free theme', '')"}) {
    // The import has to succeed before the language is chosen; a failed import is reported but
    // does not stop the fixture.
    WriteTextFile(env.path("demo.dic"), DemoDictionaryFile());
    EXPECT_TRUE(gQivLang.ImpDictFromFile(env.path("demo.dic")));
    gQivLang.SetLangCode(lang);
    album.Name = "ibAlbum";
    // Database, transaction and table name are all set before Open.
    album.SetDatabase(&db);
    album.SetTransaction(&tr);
    album.SetTableName("ALBUM");
    album.Open();
    albumSource.SetDataSet(&album);
  }
  // Counts the committed DICTIONARY rows, as the import leaves them.
  int dictionaryRows() { return committedCount("DICTIONARY"); }
};

inline void SendFocusIn(QWidget* w) {
  QFocusEvent e(QEvent::FocusIn, Qt::TabFocusReason);
  QCoreApplication::sendEvent(w, &e);
}
inline void SendFocusOut(QWidget* w) {
  QFocusEvent e(QEvent::FocusOut, Qt::TabFocusReason);
  QCoreApplication::sendEvent(w, &e);
}
inline void SendEnter(QWidget* w) {
  QEnterEvent e(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
  QCoreApplication::sendEvent(w, &e);
}
inline void SendLeave(QWidget* w) {
  QEvent e(QEvent::Leave);
  QCoreApplication::sendEvent(w, &e);
}
