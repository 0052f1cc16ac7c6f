// Table object speed on a catalogue of 100,000 PICTURE rows: open (every row
// fetched) and walk reading a few columns, printed beside the command-line
// client isql-fb running the same SELECT on the same file; then 10,000 rows
// inserted through the table object with one commit. The table object should
// cost no more than twice the command-line client, on the median and on the
// first runs (the file out of the system's cache, the database's cache
// empty); exits 1 when it costs more.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

#include "BenchReport.h"
#include "db/IBDatabase.h"
#include "db/IBSQL.h"
#include "db/IBTable.h"
#include "lib/app/AppServices.h"

namespace {

// Both sides are timed kRuns times, and the first run of each is the one started with the file
// evicted from the system's cache.
constexpr int kRows = 100000, kInserts = 10000, kRuns = 3;

// %1 appears twice, so filling it with PICTURE gives the constraint PK_PICTURE, and PICTURE2 gets
// the same columns under its own key name; quoted names such as "TOP" and "DATE" are SQL reserved
// words.
const char* const kPicture =
    "CREATE TABLE %1 (PICT_KEY INTEGER NOT NULL, PICTPAGE_KEY INTEGER NOT NULL, PICTPATH VARCHAR(255), "
    "\"TOP\" INTEGER, \"LEFT\" INTEGER, HEIGHT INTEGER, WIDTH INTEGER, DESCRIPTION VARCHAR(80), \"BY\" VARCHAR(40), "
    "PLACE VARCHAR(80), \"DATE\" DATE, SHOWDATE VARCHAR(1), PICTTAG_KEY INTEGER, \"COMMENT\" VARCHAR(255), "
    "FRAME VARCHAR(30), DESCCOLOR INTEGER, TITLECOLOR INTEGER, VALUECOLOR INTEGER, DROPCOLOR INTEGER, "
    "BORDERCOLOR INTEGER, PERSOCOLOR VARCHAR(1), CONSTRAINT PK_%1 PRIMARY KEY (PICT_KEY))";

void exec(TIBDatabase& db, TIBTransaction& tr, const QString& sql) {
  TIBSQL s;
  s.SetDatabase(&db);
  s.SetTransaction(&tr);
  s.ParamCheck = false;
  s.SetSQL(sql);
  s.ExecQuery();
  tr.CommitRetaining();
}

// nsecsElapsed is in nanoseconds, so 1,500,000,000 becomes 1.5 s.
double seconds(QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e9; }

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir dir;
  TBenchRuns load;
  const QString file = dir.path() + "/bench.gdb";
  {
    TIBDatabase db;
    db.SetDatabaseName(file);
    db.Params = DatabaseCreateParams(4096);
    db.CreateDatabase();
    TIBTransaction tr;
    tr.SetDefaultDatabase(&db);
    // Read committed with record versions lets readers skip waiting on newer versions; nowait
    // reports a lock conflict at once instead of blocking.
    tr.Params = QStringList{"read_committed", "rec_version", "nowait"};
    tr.StartTransaction();
    exec(db, tr, QString::fromLatin1(kPicture).arg("PICTURE"));
    exec(db, tr, QString::fromLatin1(kPicture).arg("PICTURE2"));
    // The server makes every row in this one statement: I / 12 puts twelve pictures on a page and
    // the date moves a day every 50 rows, so I = 120 gives page 10 and 2001-01-03.
    exec(db, tr,
         QString("EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < %1) DO BEGIN "
                 "INSERT INTO PICTURE VALUES (:I, :I / 12, '2026051714301' || :I || '.jpg', 40, 30, 300, 400, "
                 "'A walk along the harbour at low tide', 'Someone', 'Brest, Finistere', DATEADD(:I / 50 DAY TO DATE '2001-01-01'), "
                 "'T', :I, 'Taken with the old camera', 'Classic', 0, 16777215, 12632256, 8421504, 0, 'O'); "
                 "I = I + 1; END END")
             .arg(kRows));
    // The rows are committed before the file is closed and evicted, so the first timed open really
    // reads them from the disc.
    tr.Commit();
    // The first open reads the file from the disc, as on the first start of the day.
    db.Close();
    BenchEvictFile(file);
    db.LoginPrompt = false;
    // The file is reopened with login parameters instead of the create ones, and with no prompt,
    // since nobody is there to answer.
    db.Params = DatabaseLoginParams();
    db.Open();

    // Starting at 1e9 s lets the first run's time replace it.
    double bestLoad = 1e9;
    // Summing the values read keeps the walk's reads in use and gives a figure to print.
    qint64 checksum = 0;
    for (int run = 0; run < kRuns; ++run) {
      TIBTable t;
      t.SetDatabase(&db);
      t.SetTransaction(&tr);
      t.SetTableName("PICTURE");
      // Ordering by PICTPAGE_KEY matches the ORDER BY that isql-fb is given below, so both sides
      // sort the same rows.
      t.SetIndexFieldNames("PICTPAGE_KEY");
      QElapsedTimer clock;
      clock.start();
      t.Open();
      TField* key = t.FieldByName("PICT_KEY");
      TField* path = t.FieldByName("PICTPATH");
      TField* top = t.FieldByName("TOP");
      TField* desc = t.FieldByName("DESCRIPTION");
      for (t.First(); !t.Eof(); t.Next())
        checksum += key->AsInteger() + path->AsString().size() + top->AsInteger() + desc->AsString().size();
      // bestLoad is kept in seconds for the printed rate, while load takes milliseconds for the
      // report.
      bestLoad = std::min(bestLoad, seconds(clock));
      load.Add(seconds(clock) * 1000);
      if (t.RecordCount() != kRows) std::fprintf(stderr, "wrong row count %d\n", t.RecordCount());
      // Each run closes the table, so the next Open fetches every row again.
      t.Close();
    }

    TIBTable ins;
    ins.SetDatabase(&db);
    ins.SetTransaction(&tr);
    ins.SetTableName("PICTURE2");
    // The table is opened before the clock starts, so only the appends and the commit are timed.
    ins.Open();
    QElapsedTimer clock;
    clock.start();
    // Each row is an Append, its fields set, then a Post; DESCCOLOR, TITLECOLOR, VALUECOLOR and
    // DROPCOLOR are left unset.
    for (int i = 0; i < kInserts; ++i) {
      ins.Append();
      ins.FieldByName("PICT_KEY")->SetAsInteger(i);
      ins.FieldByName("PICTPAGE_KEY")->SetAsInteger(i / 12);
      ins.FieldByName("PICTPATH")->SetAsString(QString("2026051714301%1.jpg").arg(i));
      ins.FieldByName("TOP")->SetAsInteger(40);
      ins.FieldByName("LEFT")->SetAsInteger(30);
      ins.FieldByName("HEIGHT")->SetAsInteger(300);
      ins.FieldByName("WIDTH")->SetAsInteger(400);
      ins.FieldByName("DESCRIPTION")->SetAsString("A walk along the harbour at low tide");
      ins.FieldByName("BY")->SetAsString("Someone");
      ins.FieldByName("PLACE")->SetAsString("Brest, Finistere");
      ins.FieldByName("DATE")->SetAsDate(QDate(2001, 1, 1).addDays(i / 50));
      ins.FieldByName("SHOWDATE")->SetAsString("T");
      ins.FieldByName("PICTTAG_KEY")->SetAsInteger(i);
      ins.FieldByName("COMMENT")->SetAsString("Taken with the old camera");
      ins.FieldByName("FRAME")->SetAsString("Classic");
      ins.FieldByName("BORDERCOLOR")->SetAsInteger(0);
      ins.FieldByName("PERSOCOLOR")->SetAsString("O");
      ins.Post();
    }
    // The single commit falls inside the timed span.
    tr.CommitRetaining();
    const double insertTime = seconds(clock);
    ins.Close();
    db.Close();

    // The rate is rows over seconds: 100,000 rows in 0.5 s print as 200000 rows/s.
    std::printf("table object: open + walk %d rows: best %.3f s (%.0f rows/s)  [checksum %lld]\n", kRows, bestLoad,
                kRows / bestLoad, static_cast<long long>(checksum));
    std::printf("table object: %d inserts, one commit: %.3f s (%.0f rows/s)\n", kInserts, insertTime,
                kInserts / insertTime);
  }

  // The command-line client on the same file, its output thrown away; its
  // first run also with the file out of the system's cache.
  TBenchRuns isqlRuns;
  // The table object's runs warmed the cache, so the file is evicted again before isql-fb's first
  // run.
  BenchEvictFile(file);
  for (int run = 0; run < kRuns; ++run) {
    QProcess isql;
    isql.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    // The time includes starting the process and connecting, not just the SELECT.
    isql.start("isql-fb", {"-user", PV_DB_USER, "-q", file});
    if (!isql.waitForStarted()) {
      std::printf("isql-fb: not available (firebird3.0-utils)\n");
      // Exit code 2 keeps a missing client apart from a missed goal (1).
      return 2;
    }
    isql.write("SELECT * FROM PICTURE ORDER BY PICTPAGE_KEY;\nQUIT;\n");
    // Closing the write channel ends isql-fb's input after QUIT.
    isql.closeWriteChannel();
    isql.waitForFinished(-1);
    isqlRuns.Add(seconds(clock) * 1000);
  }
  TBenchReport report;
  const QString peer = QString::asprintf("peer: isql-fb, whole process, same SELECT, median %.1f ms, worst %.1f, first %.1f",
                                         isqlRuns.Median(), isqlRuns.Worst(), isqlRuns.First());
  // The goal for the table object's runs is twice isql-fb's median.
  report.Runs(QStringLiteral("table object, open + walk %1 rows").arg(kRows), load, "ms", 2 * isqlRuns.Median(),
              -1, peer);
  report.Ratio(QStringLiteral("  medians, table object / isql-fb"), load.Median(), isqlRuns.Median(), 2.0, peer);
  report.Ratio(QStringLiteral("  first runs (file uncached) / isql-fb's"), load.First(), isqlRuns.First(), 2.0,
               QString::asprintf("%.1f ms against %.1f ms", load.First(), isqlRuns.First()));
  // Finish returns the exit status.
  return report.Finish();
}
