// The dictionary component over a real catalogue: lookups, the controls'
// read and write path, run-time additions, key numbering and file import.
#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QTextLayout>
#include <gtest/gtest.h>

#include "lan_fixture.h"
#include "lib/lan/Typography.h"
#include "support/TestCatalogue.h"

namespace {
// Error texts are compared only as prefixes, because the dictionary appends the database's own
// detail after "TqivLan : ".
const QString kLan106 = "ERROR LAN-106 : \r\n\r\nTqivLan : ";
const QString kLan107 = "ERROR LAN-107 : \r\n\r\nTqivLan : ";
// The LAN-113 import message carries no variable part, so its whole English and French text is
// matched.
const QString kLan113 =
    "ERROR LAN-113 : \r\n\r\nTqivLan : Unable to import the dictionary.\r\nTqivLan : Impossible d'importer le "
    "dictionnaire.\r\n\r\n";

// Key 573 has both languages; key 574 has an empty English text, so a lookup can be seen to return
// "" rather than treating the key as missing.
QStringList BaseRows() {
  return {DictRow(573, "Save", "Enregistrer"), DictRow(574, "", "Vide en anglais")};
}

// A trigger that refuses one key, so that a write fails in the database.
QStringList RefuseKey999() {
  // Raising a database exception on insert of key 999 makes a dictionary write fail inside the
  // server; the exception text later shows up in the LAN-107 message.
  return {"CREATE EXCEPTION E_REFUSED 'refused by the test'",
          "CREATE TRIGGER T_REFUSE FOR DICTIONARY BEFORE INSERT AS BEGIN IF (NEW.DICT_KEY = 999) THEN EXCEPTION "
          "E_REFUSED; END"};
}

// The album row goes through the fixture's transaction f.tr and is never committed, so later
// checks can tell whether a dictionary write committed or rolled back the user's work.
void InsertPendingAlbum(TLanFixture& f) {
  TIBSQL q;
  q.SetDatabase(&f.db);
  q.SetTransaction(&f.tr);
  q.SetSQL("INSERT INTO ALBUM (ALBUM_KEY, NAME) VALUES (1, 'Holidays')");
  q.ExecQuery();
}

// Counting through f.tr sees the uncommitted album; committedCount sees only committed rows.
int PendingAlbums(TLanFixture& f) { return QueryCount(f.db, f.tr, QStringLiteral("SELECT COUNT(*) FROM ALBUM")); }
}  // namespace

// Key 0 gives "", a key absent from the table gives "%INV%CAPTION%", and an empty stored text
// gives "" in that language; the last case switches back to English to show the language change is
// not sticky.
TEST(LanText, LooksKeysUpInTheCurrentLanguage) {
  TLanFixture f(BaseRows());
  struct Case {
    TLangCode lang;
    int key;
    QString expected;
  } cases[] = {
      {lcEnglish, 0, ""},
      {lcEnglish, 573, "Save"},
      {lcEnglish, 574, ""},
      {lcEnglish, 999, "%INV%CAPTION%"},
      {lcFrench, 573, "Enregistrer"},
      {lcFrench, 574, "Vide en anglais"},
      {lcFrench, 999, "%INV%CAPTION%"},
      {lcEnglish, 573, "Save"},
  };
  // gQivLang is global, so each case sets its language before looking up.
  for (const Case& c : cases) {
    gQivLang.SetLangCode(c.lang);
    EXPECT_EQ(gQivLang.Text(c.key), c.expected) << "key " << c.key << " lang " << int(c.lang);
  }
  EXPECT_TRUE(f.env.ui.messages.isEmpty());
}

// English counts only 1 in the singular, French 0 and 1 as well.
TEST(LanText, PluralTextFollowsEachLanguagesRule) {
  // Key 10 is the singular text and key 11 the plural; PluralText returns the raw text, with %d
  // still in it.
  TLanFixture f({DictRow(10, "%d file", "%d fichier"), DictRow(11, "%d files", "%d fichiers")});
  struct Case {
    TLangCode lang;
    qint64 count;
    const char* expected;
  } cases[] = {
      {lcEnglish, 0, "%d files"},   {lcEnglish, 1, "%d file"},    {lcEnglish, 2, "%d files"},
      {lcEnglish, -1, "%d file"},   {lcEnglish, 1000000000000LL, "%d files"},
      {lcFrench, 0, "%d fichier"},  {lcFrench, 1, "%d fichier"},  {lcFrench, 2, "%d fichiers"},
      {lcFrench, -2, "%d fichiers"},
  };
  for (const Case& c : cases) {
    gQivLang.SetLangCode(c.lang);
    // The cases fix the rules: English picks the singular for 1 and -1 and the plural for 0, 2 and
    // 10^12 (a count wider than 32 bits). French picks the singular for 0 and 1 and the plural for
    // 2 and -2.
    EXPECT_EQ(gQivLang.PluralText(c.count, 10, 11), QString::fromUtf8(c.expected))
        << c.count << " lang " << int(c.lang);
  }
}

// With the table closed, key 0 still answers "" without reading it or raising a message. Key 573
// answers "" and raises exactly one LAN-106 message, with detail after the prefix.
TEST(LanText, ClosedTableReportsLan106ButKeyZeroNeverReadsIt) {
  TLanFixture f(BaseRows());
  f.dict.Close();
  EXPECT_EQ(gQivLang.Text(0), "");
  EXPECT_TRUE(f.env.ui.messages.isEmpty());
  EXPECT_EQ(gQivLang.Text(573), "");
  ASSERT_EQ(f.env.ui.messages.size(), 1);
  EXPECT_TRUE(f.env.ui.messages[0].startsWith(kLan106)) << f.env.ui.messages[0].toStdString();
  EXPECT_GT(f.env.ui.messages[0].size(), kLan106.size());
}

TEST(LanText, NothingBoundActsAsAnEmptyDictionary) {
  TTestEnv env;
  gQivLang.ClearLanguageTable();
  EXPECT_EQ(gQivLang.Text(0), "");
  EXPECT_EQ(gQivLang.Text(12), "%INV%CAPTION%");
  int key = 12;
  QString text;
  EXPECT_TRUE(gQivLang.UpdateTextEx(nullptr, "Button", "CAPT", key, text, false));
  EXPECT_EQ(text, "????????");
  text = "Typed";
  EXPECT_TRUE(gQivLang._UpdateTextEx(nullptr, "Button", "CAPT", key, text, true));
  EXPECT_TRUE(env.ui.messages.isEmpty());
}

TEST(LanUpdate, ReadPathGivesStoredTextOrMarksAMissingKey) {
  TLanFixture f(BaseRows());
  struct Case {
    int key;
    QString incoming, expected;
  } cases[] = {
      {573, "", "Save"},
      {573, "Stored in form", "Save"},
      {574, "", ""},
      {999, "", "????????"},
      {999, "Stored in form", "Stored in form"},
  };
  for (const Case& c : cases) {
    int key = c.key;
    QString text = c.incoming;
    EXPECT_TRUE(gQivLang.UpdateTextEx(nullptr, "Button", "CAPT", key, text, false));
    EXPECT_EQ(text, c.expected) << c.key << " " << c.incoming.toStdString();
    EXPECT_EQ(key, c.key);
  }
  // SetTextEx refuses key 0 by returning false and leaves the text alone; the table still holds
  // only its two base rows.
  int zero = 0;
  QString untouched = "kept";
  EXPECT_FALSE(gQivLang.SetTextEx(nullptr, "Button", "CAPT", zero, untouched));
  EXPECT_EQ(untouched, "kept");
  EXPECT_EQ(f.committedCount("DICTIONARY"), 2);
}

// A run-time caption for an absent key adds one committed row: French text, null English, control
// type, and the property code in CONTROLNAME. The row is readable at once through Text.
TEST(LanUpdate, RunTimeTextForAMissingKeyAddsOneRowInItsOwnTransaction) {
  TLanFixture f(BaseRows());
  InsertPendingAlbum(f);
  gQivLang.SetLangCode(lcFrench);

  int key = 880;
  QString text = "Mon libellé";
  EXPECT_TRUE(gQivLang._UpdateTextEx(nullptr, "Label", "CAPT", key, text, true));
  EXPECT_EQ(key, 880);

  EXPECT_EQ(f.committedCount("DICTIONARY WHERE DICT_KEY = 880"), 1);
  EXPECT_EQ(f.committed("SELECT TEXTFRENCH FROM DICTIONARY WHERE DICT_KEY = 880").toString(), "Mon libellé");
  EXPECT_TRUE(f.committed("SELECT TEXTENGLISH FROM DICTIONARY WHERE DICT_KEY = 880").isNull());
  EXPECT_EQ(f.committed("SELECT CONTROLTYPE FROM DICTIONARY WHERE DICT_KEY = 880").toString(), "Label");
  EXPECT_EQ(f.committed("SELECT CONTROLNAME FROM DICTIONARY WHERE DICT_KEY = 880").toString(), "CAPT");
  EXPECT_EQ(gQivLang.Text(880), "Mon libellé");

  // The user's pending album is neither committed nor lost.
  EXPECT_EQ(f.committedCount("ALBUM"), 0);
  // The dictionary write commits on its own: f.tr is still open and the uncommitted album
  // survives.
  EXPECT_TRUE(f.tr.InTransaction());
  EXPECT_EQ(PendingAlbums(f), 1);
  EXPECT_TRUE(f.env.ui.messages.isEmpty());
}

// Neither existing keys nor key 0 are written, even when a row with key 0 exists. The count stays
// 3, and key 574's empty English is not filled with the offered text.
TEST(LanUpdate, RunTimeTextForAnExistingKeyOrKeyZeroWritesNothing) {
  TLanFixture f(BaseRows() << DictRow(0, "Zero row", "Ligne zéro"));
  struct Case {
    int key;
    QString prop;
  } cases[] = {{573, "CAPT"}, {574, "HINT"}, {0, "CAPT"}, {0, "HINT"}};
  for (const Case& c : cases) {
    int key = c.key;
    QString text = "Offered";
    EXPECT_TRUE(gQivLang._UpdateTextEx(nullptr, "Button", c.prop, key, text, true));
  }
  EXPECT_EQ(f.committedCount("DICTIONARY"), 3);
  EXPECT_EQ(f.committed("SELECT TEXTENGLISH FROM DICTIONARY WHERE DICT_KEY = 573").toString(), "Save");
  EXPECT_EQ(f.committed("SELECT TEXTENGLISH FROM DICTIONARY WHERE DICT_KEY = 574").toString(), "");
}

// When the insert of key 999 is refused, _UpdateTextEx returns false and leaves key and text
// unchanged. It raises one LAN-107 message holding the database's error, adds no row, and leaves
// the user's transaction open.
TEST(LanUpdate, FailedWriteReportsLan107AndKeepsTheUsersWork) {
  TLanFixture f(BaseRows(), RefuseKey999());
  InsertPendingAlbum(f);
  int key = 999;
  QString text = "Refused";
  EXPECT_FALSE(gQivLang._UpdateTextEx(nullptr, "Label", "CAPT", key, text, true));
  EXPECT_EQ(key, 999);
  EXPECT_EQ(text, "Refused");
  ASSERT_EQ(f.env.ui.messages.size(), 1);
  EXPECT_TRUE(f.env.ui.messages[0].startsWith(kLan107)) << f.env.ui.messages[0].toStdString();
  EXPECT_TRUE(f.env.ui.messages[0].contains("refused by the test"));
  EXPECT_EQ(f.committedCount("DICTIONARY WHERE DICT_KEY = 999"), 0);
  EXPECT_TRUE(f.tr.InTransaction());
  EXPECT_EQ(PendingAlbums(f), 1);
  // The dictionary still serves its texts afterwards.
  EXPECT_EQ(gQivLang.Text(573), "Save");
}

// InsertRec with key 0 numbers the row after the table's largest key: an empty table gives 1 and
// keys 12 and 57 give 58. A table holding only -5 also gives 1, not -4.
TEST(LanInsertRec, KeyZeroTakesTheLastKeyPlusOne) {
  struct Case {
    QStringList rows;
    int expected;
  } cases[] = {
      {{}, 1},
      {{DictRow(12, "a", "a"), DictRow(57, "b", "b")}, 58},
      {{DictRow(-5, "neg", "neg")}, 1},
  };
  for (const Case& c : cases) {
    TLanFixture f(c.rows);
    int key = 0;
    gQivLang.InsertRec(nullptr, "Button", "CAPT", key, "New text");
    EXPECT_EQ(key, c.expected);
    EXPECT_EQ(f.committed(QString("SELECT TEXTENGLISH FROM DICTIONARY WHERE DICT_KEY = %1").arg(c.expected))
                  .toString(),
              "New text");
  }
}

// The blank line is skipped, and the second key 10 overwrites the first. A UTF-8 line and a
// Windows-1252 line both decode, and "|^|" becomes CR LF. The line without separators stops the
// import, so key 14 after it never arrives.
TEST(LanImport, ImportsUntilABrokenLineAndKeepsWhatCameBefore) {
  TLanFixture f;
  const QString file = f.env.path("pictavo.dic");
  QByteArray bytes;
  bytes += "10|%|CAPT|%|Button|%|Open|%|Ouvrir|%|\r\n";
  bytes += "\r\n";
  bytes += QString("11|%|CAPT|%|Label|%|Crème brûlée|%|Crème brûlée à l'été|%|\r\n").toUtf8();
  bytes += "12|%|CAPT|%|Label|%|Caf\xe9|%|Caf\xe9 cr\xe8me|%|\r\n";  // an older file in Windows-1252
  bytes += "10|%|CAPT|%|Button|%|Open again|%|Ouvrir encore|%|\r\n";
  bytes += "13|%|ITEM|%|ComboBox|%|Two|^|lines|%|Deux|%|\r\n";
  bytes += "no separator on this line\r\n";
  bytes += "14|%|CAPT|%|Label|%|After|%|Après|%|\r\n";
  WriteTextFile(file, bytes);

  // A broken line makes the import answer false with one LAN-113 message, yet rows 10 to 13 read
  // before it stay committed.
  EXPECT_FALSE(gQivLang.ImpDictFromFile(file));
  ASSERT_EQ(f.env.ui.messages.size(), 1);
  EXPECT_TRUE(f.env.ui.messages[0].startsWith(kLan113)) << f.env.ui.messages[0].toStdString();

  EXPECT_EQ(f.committedCount("DICTIONARY"), 4);
  EXPECT_EQ(f.committedCount("DICTIONARY WHERE DICT_KEY = 14"), 0);
  auto en = [&](int k) {
    return f.committed(QString("SELECT TEXTENGLISH FROM DICTIONARY WHERE DICT_KEY = %1").arg(k)).toString();
  };
  auto fr = [&](int k) {
    return f.committed(QString("SELECT TEXTFRENCH FROM DICTIONARY WHERE DICT_KEY = %1").arg(k)).toString();
  };
  EXPECT_EQ(en(10), "Open again");
  EXPECT_EQ(fr(11), "Crème brûlée à l'été");
  EXPECT_EQ(fr(12), "Café crème");
  EXPECT_EQ(en(13), "Two\r\nlines");
  EXPECT_EQ(f.committed("SELECT CONTROLTYPE FROM DICTIONARY WHERE DICT_KEY = 13").toString(), "ComboBox");
  EXPECT_EQ(f.committed("SELECT CONTROLNAME FROM DICTIONARY WHERE DICT_KEY = 13").toString(), "ITEM");
}

// A well-formed file answers true with no message; a file that does not exist answers false with
// LAN-113.
TEST(LanImport, CompleteFileAnswersTrueAndMissingFileFails) {
  TLanFixture f;
  const QString file = f.env.path("ok.dic");
  WriteTextFile(file, "1|%|CAPT|%|Button|%|Yes|%|Oui|%|\r\n2|%|CAPT|%|Button|%|No|%|Non|%|\r\n");
  EXPECT_TRUE(gQivLang.ImpDictFromFile(file));
  EXPECT_TRUE(f.env.ui.messages.isEmpty());
  EXPECT_EQ(f.committedCount("DICTIONARY"), 2);
  gQivLang.SetLangCode(lcFrench);
  EXPECT_EQ(gQivLang.Text(2), "Non");

  EXPECT_FALSE(gQivLang.ImpDictFromFile(f.env.path("absent.dic")));
  ASSERT_EQ(f.env.ui.messages.size(), 1);
  EXPECT_TRUE(f.env.ui.messages[0].startsWith(kLan113));
}

// Each language's spacing before ":", "?", "!" and ";", and inside French
// guillemets, whichever spacing the dictionary row was written with.
TEST(LanTypography, EachLanguageSetsItsOwnSpaceBeforeTheSigns) {
  // nb is the no-break space U+00A0 that French puts before the high signs.
  const QString nb(QChar(0x00A0));
  struct Case {
    TLangCode lang;
    QString text, expected;
  } cases[] = {
      {lcEnglish, "Description :", "Description:"},
      {lcEnglish, "Place : Brest", "Place: Brest"},
      {lcEnglish, "Select a frame" + nb + ":", "Select a frame:"},
      {lcEnglish, "Do you want to quit Pictavo ?", "Do you want to quit Pictavo?"},
      {lcEnglish, "Welcome !  Read this ; then go", "Welcome!  Read this; then go"},
      {lcEnglish, "Import it as \"%s\" ?", "Import it as \"%s\"?"},
      {lcEnglish, "Comment:", "Comment:"},
      {lcEnglish, "Start at 12:30 on https://www.pictavo.net", "Start at 12:30 on https://www.pictavo.net"},
      {lcEnglish, " : nothing before", " : nothing before"},
      {lcFrench, "Description :", "Description" + nb + ":"},
      {lcFrench, "Lieu: Brest", "Lieu" + nb + ": Brest"},
      {lcFrench, "Nom  :", "Nom" + nb + ":"},
      {lcFrench, "Voulez-vous supprimer la page ?", "Voulez-vous supprimer la page" + nb + "?"},
      {lcFrench, "Bienvenue!", "Bienvenue" + nb + "!"},
      {lcFrench, "Quoi ?!", "Quoi" + nb + "?!"},
      {lcFrench, "Importer sous « %s » ?", "Importer sous «" + nb + "%s" + nb + "»" + nb + "?"},
      {lcFrench, "L'adresse « a b » n'est pas", "L'adresse «" + nb + "a b" + nb + "» n'est pas"},
      {lcEnglish, "The address « a » is", "The address « a » is"},
      {lcFrench, "Lisez ceci ; puis", "Lisez ceci" + nb + "; puis"},
      {lcFrench, "Déjà" + nb + ":", "Déjà" + nb + ":"},
      {lcFrench, "https://www.pictavo.net/fr", "https://www.pictavo.net/fr"},
      {lcFrench, "smtp.example.org:587 à 12:30", "smtp.example.org:587 à 12:30"},
  };
  // English drops any run of spaces, no-break ones included, before ":", ";", "?" and "!". French
  // replaces that run, or its absence, with one no-break space and puts no-break spaces inside «
  // ». In both, a colon inside a time, URL or host:port is untouched, as is a sign with nothing
  // before it. English leaves guillemets alone.
  for (const Case& c : cases)
    EXPECT_EQ(LanguageTypography(c.text, c.lang), c.expected)
        << c.text.toStdString() << (c.lang == lcFrench ? " (French)" : " (English)");
}

// The rule sits where texts leave the dictionary: lookups and the controls'
// captions alike, and a French question cannot wrap its sign onto a line of
// its own.
TEST(LanTypography, TextsLeaveTheDictionarySet) {
  // The fourth DictRow argument is the control type; both rows are stored with ordinary spaces
  // before the signs.
  TLanFixture f({DictRow(233, "Place :", "Lieu :", "Label"),
                 DictRow(162, "Do you want to remove this picture from the page ?",
                         "Voulez-vous supprimer la page ?", "Message")});
  gQivLang.SetLangCode(lcEnglish);
  EXPECT_EQ(gQivLang.Text(233), "Place:");
  EXPECT_EQ(gQivLang.Text(162), "Do you want to remove this picture from the page?");
  gQivLang.SetLangCode(lcFrench);
  EXPECT_EQ(gQivLang.Text(233), QString("Lieu") + QChar(0x00A0) + ":");
  QString pText;
  int key = 233;
  // The control read path hands back the same typographic text as a plain lookup.
  ASSERT_TRUE(gQivLang.UpdateTextEx(nullptr, "Label", "CAPT", key, pText, false));
  EXPECT_EQ(pText, gQivLang.Text(233)) << "a control's caption";

  // The width fits the words but not " ?". Because French joins the sign with a no-break space,
  // the layout must break earlier instead of leaving "?" alone on a line.
  const QString question = gQivLang.Text(162);
  QFont font;
  font.setPixelSize(14);
  const QFontMetricsF metrics(font);
  // Just wide enough for everything but the sign.
  const qreal width = metrics.horizontalAdvance("Voulez-vous supprimer la page") + 2;
  QTextLayout layout(question, font);
  layout.beginLayout();
  QStringList lines;
  // Each created line gets the fixed width, and its text is cut from the question by its start and
  // length.
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    lines << question.mid(line.textStart(), line.textLength());
  }
  layout.endLayout();
  // At least two lines prove wrapping happened, so the check on line starts is not empty.
  ASSERT_GE(lines.size(), 2);
  for (const QString& l : lines) EXPECT_FALSE(l.trimmed().startsWith('?')) << lines.join('|').toStdString();
  EXPECT_TRUE(f.env.ui.messages.isEmpty());
}
