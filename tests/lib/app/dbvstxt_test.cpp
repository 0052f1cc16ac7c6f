// Text tables: the file format byte for byte and reading it back.
#include <QFile>
#include <gtest/gtest.h>

#include "lib/app/AppServices.h"
#include "db/IBTable.h"
#include "lib/app/DBvsTXT.h"
#include "support/TestDb.h"
#include "support/TestEnv.h"

namespace {

// Returns the whole file, or an empty array when it cannot be opened, so a missing export fails
// the comparison instead of stopping the test.
QByteArray readBytes(const QString& file) {
  QFile f(file);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Scratch database built from the given statements, opened with its default transaction linked
// both ways, so tables can be opened and exported by name.
struct TTextTableDb {
  TTestEnv env;
  TIBDatabase db;
  TIBTransaction tr;
  explicit TTextTableDb(const QStringList& sql) {
    // The database file lives in the test environment's folder and goes with it.
    db.SetDatabaseName(CreateTestDatabase(env.path("t.gdb"), sql));
    db.Params = DatabaseLoginParams();
    db.Open();
    tr.SetDefaultDatabase(&db);
    db.SetDefaultTransaction(&tr);
  }
  // The caller owns the returned table, which is already open on the fixture's connection.
  std::unique_ptr<TIBTable> open(const QString& name) {
    auto t = std::make_unique<TIBTable>();
    t->SetDatabase(&db);
    t->SetTableName(name);
    t->Open();
    return t;
  }
  // Writes every row of a table into a text table file.
  void exportTable(const QString& name, const QString& file) {
    auto t = open(name);
    TDBvsTXT txt;
    // Order matters: PrepareNewFile starts an empty text table, SetFieldsNames takes the header
    // from the table's fields, then each row is added and nothing reaches disk before ExportTXT.
    txt.PrepareNewFile();
    txt.SetFieldsNames(t.get());
    for (t->First(); !t->Eof(); t->Next()) txt.AddRecord(t.get());
    txt.ExportTXT(file);
  }
};

// Each name and value is followed by "|%|" and each line ends in CRLF; a date becomes "**^^**"
// plus yyyyMMdd, a timestamp keeps its ISO form, and a NULL number or timestamp is written empty.
TEST(DBvsTXT, WritesTheFormatByteForByte) {
  TTextTableDb d({"CREATE TABLE TX (NAME VARCHAR(10), DESCRIPTION VARCHAR(20))",
                  "INSERT INTO TX VALUES ('A', 'x' || ASCII_CHAR(13) || ASCII_CHAR(10) || 'y')",
                  "CREATE TABLE TD (ID INTEGER, D DATE, TS TIMESTAMP, N NUMERIC(18,4), F DOUBLE PRECISION)",
                  "INSERT INTO TD VALUES (1, '2007-03-15', '2026-05-17 14:30:15', 1.5, 0.25)",
                  "INSERT INTO TD VALUES (2, NULL, NULL, NULL, NULL)"});
  d.exportTable("TX", d.env.path("~tx.dat"));
  // The CR LF inside 'x' CR LF 'y' is written as the mark "|^|", so the record stays on one line.
  EXPECT_EQ(readBytes(d.env.path("~tx.dat")), QByteArray("NAME|%|DESCRIPTION|%|\r\nA|%|x|^|y|%|\r\n"));
  d.exportTable("TD", d.env.path("~td.dat"));
  EXPECT_EQ(readBytes(d.env.path("~td.dat")),
            QByteArray("ID|%|D|%|TS|%|N|%|F|%|\r\n"
                       "1|%|**^^**20070315|%|2026-05-17 14:30:15|%|1.5|%|0.25|%|\r\n"
                       "2|%|**^^**18991230|%||%||%||%|\r\n"));

  TDBvsTXT txt;
  ASSERT_TRUE(txt.ImportTXT(d.env.path("~td.dat")));
  EXPECT_EQ(txt.RecordCount(), 2);
  txt.First();
  // Field names are looked up without regard to case, so "d" finds column D.
  EXPECT_EQ(txt.GetDateValue("d"), QDate(2007, 3, 15));
  txt.Next();
  // The zero date comes back as an invalid QDate, not as the date 1899-12-30.
  EXPECT_FALSE(txt.GetDateValue("D").isValid()) << "the zero date is no date";
  EXPECT_FALSE(txt.GetDateValue("ID").isValid()) << "not a date value";
}

TEST(DBvsTXT, RoundTripKeepsAccentsAndLineBreaks) {
  TTextTableDb d({"CREATE TABLE TX (NAME VARCHAR(20), DESCRIPTION VARCHAR(40), N NUMERIC(18,4))",
                  "INSERT INTO TX VALUES ('\u00c9l\u00e9phant', 'one' || ASCII_CHAR(10) || 'two' || ASCII_CHAR(13) || 'three', 2.5)",
                  "CREATE TABLE TY (NAME VARCHAR(20), DESCRIPTION VARCHAR(40), N NUMERIC(18,4), EXTRA INTEGER)"});
  d.exportTable("TX", d.env.path("~tx.dat"));
  // Both the lone LF and the lone CR are written as the same mark a CRLF gets.
  EXPECT_TRUE(readBytes(d.env.path("~tx.dat")).contains("one|^|two|^|three")) << "a lone LF or CR travels like CRLF";

  TDBvsTXT txt;
  ASSERT_TRUE(txt.ImportTXT(d.env.path("~tx.dat")));
  txt.First();
  auto ty = d.open("TY");
  ty->Append();
  // Only columns the file names are copied; EXTRA has no column in the file and is left NULL.
  for (int i = 0; i < ty->FieldCount(); ++i) {
    TField* f = ty->Fields(i);
    if (txt.FieldExists(f->FieldName())) f->SetAsString(txt.GetValue(f->FieldName()));
  }
  ty->Post();
  // Rereads the posted row so the checks see what the database stored, not what was set.
  ty->Refresh();
  EXPECT_EQ(ty->FieldByName("NAME")->AsString(), "\u00c9l\u00e9phant");
  // Each mark read back becomes CRLF, so both the LF and the CR of the source come back as CRLF.
  EXPECT_EQ(ty->FieldByName("DESCRIPTION")->AsString(), "one\r\ntwo\r\nthree");
  EXPECT_DOUBLE_EQ(ty->FieldByName("N")->AsFloat(), 2.5);
  EXPECT_TRUE(ty->FieldByName("EXTRA")->IsNull()) << "a column missing from the file stays empty";
  // A column missing from the file reads as an empty string rather than throwing.
  EXPECT_EQ(txt.GetValue("EXTRA"), "");

}

TEST(DBvsTXT, EveryTextReadsBackOrIsNamed) {
  // The text sits between two columns, where a separator next to it counts.
  TTextTableDb d({"CREATE TABLE TX (ID INTEGER, T BLOB SUB_TYPE TEXT, TAIL VARCHAR(5))"});
  auto tx = d.open("TX");
  const QString sep = "|%|", mark = "|^|", lone = "\n";
  // Each case gives the text stored, the text read back and the sequences AddRecord reports for
  // it, in order. Example: "x|%" followed by the separator that ends its column would read as
  // "x|%|%|" and split after "x", so a space is added and it reads back as "x|% ". "%|x" after the
  // separator before it gives "|%|%|x", which still splits at the first "|%|", so it stays as it
  // is.
  const struct {
    QString text, readBack;
    QStringList sequences;  // what the writer names, in order
  } cases[] = {
      {"%|x", "%|x", {}},
      {"x|%", "x|% ", {sep}},
      {"|%|", "|% |", {sep}},
      {"%%|%|%", "%%|% |% ", {sep}},
      {"%|%|", "%|% |", {sep}},
      {"|^|", "|^ |", {mark}},
      {"a|^|^|b", "a|^ |^ |b", {mark}},
      {"|^\n", "|^ \r\n", {mark, lone}},
      {"a|%\nb", "a|% \r\nb", {lone, sep}},
      {"a\rb", "a\r\nb", {lone}},
      {"a\r\n\nb\r\n", "a\r\n\r\nb\r\n", {lone}},
      {"a\n\rb", "a\r\n\r\nb", {lone}},
      {"|", "|", {}},
      {"%", "%", {}},
      {"^|", "^|", {}},
      {"line 1\r\nline 2", "line 1\r\nline 2", {}},
      {"tab\there", "tab\there", {}},
      {"\U0001F600 \U0001F3D6\uFE0F", "\U0001F600 \U0001F3D6\uFE0F", {}},
      {"\u05E9\u05DC\u05D5\u05DD \u0645\u0631\u062D\u0628\u0627", "\u05E9\u05DC\u05D5\u05DD \u0645\u0631\u062D\u0628\u0627", {}},
      {QString(10000, QLatin1Char('w')), QString(10000, QLatin1Char('w')), {}},
  };
  TDBvsTXT out;
  out.PrepareNewFile();
  out.SetFieldsNames(tx.get());
  int id = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.left(20).toStdString());
    tx->Append();
    tx->FieldByName("ID")->SetAsInteger(++id);
    tx->FieldByName("T")->SetAsString(c.text);
    // TAIL holds "%|end" in every row, so a T value that spilled into the next column would change
    // TAIL as well.
    tx->FieldByName("TAIL")->SetAsString("%|end");
    tx->Post();
    QStringList named;
    for (const TDBvsTXT::TStandIn& s : out.AddRecord(tx.get())) {
      EXPECT_EQ(s.Field, "T");
      named << s.Sequence;
    }
    EXPECT_EQ(named, c.sequences);
  }
  out.ExportTXT(d.env.path("~tx.dat"));
  TDBvsTXT back;
  ASSERT_TRUE(back.ImportTXT(d.env.path("~tx.dat")));
  EXPECT_TRUE(back.IsWellFormed());
  ASSERT_EQ(back.RecordCount(), int(std::size(cases)));
  back.First();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.left(20).toStdString());
    EXPECT_EQ(back.GetValue("T"), c.readBack);
    EXPECT_EQ(back.GetValue("TAIL"), "%|end");
    back.Next();
  }
  // StandInFor gives the replacement text for one sequence: a space after the second character of
  // a separator, and CRLF for a lone line end.
  EXPECT_EQ(TDBvsTXT::StandInFor(sep), "|% |");
  EXPECT_EQ(TDBvsTXT::StandInFor(lone), "\r\n");
}

TEST(DBvsTXT, ReadsOlderFilesAndFindsValues) {
  TTestEnv env;
  // A file of an older release: Windows-1252 text, a comma as decimal separator.
  WriteTextFile(env.path("old.dat"), QByteArray("NAME|%|KEY|%|N|%|\r\n\xC9t\xE9|%|1|%|12,5|%|\r\nb|%|2|%||%|\r\n"
                                                 "c|%|3|%||%|\r\nbroken|%|\r\n"));
  TDBvsTXT txt;
  // With no file read yet, the cursor does not report the end.
  EXPECT_EQ(txt.Eof(), false) << "no file read yet";
  ASSERT_TRUE(txt.ImportTXT(env.path("old.dat")));
  EXPECT_EQ(txt.FieldNames(), QStringList({"NAME", "KEY", "N"}));
  // The damaged line "broken|%|" still counts as a record, so four in all.
  EXPECT_EQ(txt.RecordCount(), 4);
  EXPECT_EQ(txt.GetValue("name"), "\u00c9t\u00e9");
  // A comma decimal is kept as text and is not converted.
  EXPECT_EQ(txt.GetValue("N"), "12,5");
  EXPECT_TRUE(txt.FieldExists("key"));
  EXPECT_FALSE(txt.FieldExists("NOPE"));

  // FindValue moves the cursor to the first row whose value matches exactly; when none matches,
  // the cursor is left at the end.
  EXPECT_TRUE(txt.FindValue("KEY", "3"));
  EXPECT_EQ(txt.GetValue("NAME"), "c");
  EXPECT_FALSE(txt.FindValue("NAME", "C")) << "exact, case-sensitive";
  EXPECT_TRUE(txt.Eof());
  // Reading at the end throws std::out_of_range instead of returning an empty string.
  EXPECT_THROW(txt.GetValue("NAME"), std::out_of_range) << "reading at the end";
  txt.First();
  txt.Next();
  txt.Next();
  txt.Next();
  // After three Next calls the cursor is on the fourth record, which has only one value, so its
  // second column throws.
  EXPECT_THROW(txt.GetValue("KEY"), std::out_of_range) << "a damaged line";
  EXPECT_FALSE(txt.IsWellFormed());
  txt.Next();
  // Next at the end stays at the end.
  txt.Next();
  EXPECT_TRUE(txt.Eof());

  // Well formed: one value a column on every line; a lone line feed inside
  // a value splits its record.
  const QList<QPair<QByteArray, bool>> shapes = {
      {"A|%|B|%|\r\nx|%|y|%|\r\n", true},
      {"A|%|B|%|\r\nx|%|%|y|%|\r\n", true},  // "%|y" after a separator
      {"A|%|B|%|\r\n", true},
      {"A|%|B|%|\r\nx|%|y\nz|%|\r\n", false},
      {"A|%|B|%|\r\nx|%|y|%|z|%|\r\n", false},
      {"A|%|B|%|\r\nx|%|y\r\n", false},
      {"\r\nx|%|\r\n", false},
  };
  // Each shape is written and imported alone; the second one splits into "x" and "%|y" because the
  // separator is found from the left.
  for (const auto& shape : shapes) {
    WriteTextFile(env.path("shape.dat"), shape.first);
    TDBvsTXT t;
    ASSERT_TRUE(t.ImportTXT(env.path("shape.dat")));
    EXPECT_EQ(t.IsWellFormed(), shape.second) << shape.first.constData();
  }

  // A missing file returns false, an empty file with no header line throws std::out_of_range, and
  // writing into a folder that does not exist throws std::runtime_error.
  EXPECT_FALSE(txt.ImportTXT(env.path("missing.dat")));
  WriteTextFile(env.path("empty.dat"), QByteArray());
  EXPECT_THROW(txt.ImportTXT(env.path("empty.dat")), std::out_of_range);
  TDBvsTXT out;
  EXPECT_THROW(out.ExportTXT(env.path("no/such/folder/x.dat")), std::runtime_error);
}

}  // namespace
