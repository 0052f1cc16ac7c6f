// A statement run on a connection and a thread of its own: its rows come
// back in batches on the asking thread's event loop, then its end; a cancel
// stops a statement that would run for ever, through the engine.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include <sys/resource.h>

#include "DbFixture.h"
#include "db/IBStatementThread.h"

namespace {

// Never ends by itself: billions of combinations counted before one row.
const QString kEndless = "SELECT COUNT(*) FROM RDB$FIELDS A, RDB$FIELDS B, RDB$FIELDS C, RDB$FIELDS D";

struct StatementThreadTest : ::testing::Test {
  TDbFixture f{CatalogueScript()};

  // Runs the event loop until ADone or the deadline (which only keeps a fault
  // from hanging the suite).
  static bool waitFor(const std::function<bool()>& ADone, int AMs = 60000) {
    const QDeadlineTimer deadline(AMs);
    QTimer tick;
    tick.start(5);
    while (!ADone() && !deadline.hasExpired())
      QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    return ADone();
  }
  // AColumns over the statements of other connections compiled for a text
  // containing AText (and holding AAlso), seen from the fixture's own.
  QVariant statementsElsewhere(const QString& AColumns, const QString& AText, const QString& AAlso = {}) {
    if (f.tr.InTransaction()) f.tr.Commit();
    f.tr.StartTransaction();
    return f.sql("SELECT " + AColumns + " FROM MON$STATEMENTS WHERE " + AAlso +
                 "MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND MON$SQL_TEXT CONTAINING '" + AText + "'");
  }
  // Those the engine is running.
  int runningElsewhere(const QString& AText) {
    return statementsElsewhere("COUNT(*)", AText, "MON$STATE = 1 AND ").toInt();
  }
  // "count:highest id".
  QString compiledElsewhere(const QString& AText) {
    return statementsElsewhere("COUNT(*) || ':' || COALESCE(MAX(MON$STATEMENT_ID), 0)", AText).toString();
  }
  int attachmentsElsewhere() {
    if (f.tr.InTransaction()) f.tr.Commit();
    f.tr.StartTransaction();
    return f.sql("SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND "
                 "MON$SYSTEM_FLAG = 0")
        .toInt();
  }
};

struct TEnd {
  bool Came = false;
  QString Error;
  // The statement's end as the tool delivers it.
  std::function<void(const QString&)> Take() {
    return [this](const QString& e) {
      Came = true;
      Error = e;
    };
  }
};

TEST_F(StatementThreadTest, RowsComeInBatchesOnTheAskingThreadThenTheEnd) {
  {
    TIBSQL fill;
    fill.SetDatabase(&f.db);
    fill.SetTransaction(&f.tr);
    fill.ParamCheck = false;
    fill.SetSQL("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= 5000) DO BEGIN "
                "INSERT INTO ALBUM (ALBUM_KEY, NAME) VALUES (:I, 'Album ' || :I); I = I + 1; END END");
    fill.ExecQuery();
    f.tr.Commit();
  }
  QObject context;
  auto tool = std::make_unique<TIBStatementThread>(f.db);
  TIBStatementThread& run = *tool;
  run.Query().SetSQL("SELECT ALBUM_KEY, NAME FROM ALBUM WHERE ALBUM_KEY > :FROM ORDER BY ALBUM_KEY");
  run.Query().ParamByName("FROM").SetAsInteger(1000);
  QList<int> keys;
  int batches = 0;
  bool offThread = false;
  // The user waits for the rows: they are read at the asking thread's
  // priority, not below it.
  const int askingNice = getpriority(PRIO_PROCESS, 0);
  int readingNice = askingNice;
  TEnd end;
  run.Start<int>(
      &context,
      [&](const TIBSQL& q, int& key) {
        offThread = offThread || QThread::currentThread() != qApp->thread();
        readingNice = getpriority(PRIO_PROCESS, 0);
        key = q.Fields(0).AsInteger();
        return key % 2 == 0;  // the odd ones left out
      },
      [&](QList<int> rows) {
        EXPECT_EQ(QThread::currentThread(), qApp->thread());
        EXPECT_FALSE(end.Came) << "a batch after the end";
        ++batches;
        keys << rows;
      },
      end.Take());
  // Nothing is waited for: the call returns before anything is read.
  EXPECT_TRUE(run.Running());
  EXPECT_EQ(batches, 0);
  ASSERT_TRUE(waitFor([&] { return end.Came; }));
  EXPECT_TRUE(end.Error.isEmpty()) << end.Error.toStdString();
  EXPECT_TRUE(offThread) << "rows read on the statement's own thread";
  EXPECT_EQ(readingNice, askingNice) << "rows read below the window's priority";
  EXPECT_FALSE(run.Running());
  ASSERT_EQ(keys.size(), 2000);
  EXPECT_EQ(keys.first(), 1002);
  EXPECT_EQ(keys.last(), 5000);
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
  EXPECT_GE(batches, 1);
  EXPECT_TRUE(waitFor([&] { return run.Finished(); }));

  // Run again on the same connection, which sees what was committed since.
  f.sql("DELETE FROM ALBUM WHERE ALBUM_KEY > 4000");
  f.tr.Commit();
  keys.clear();
  end = TEnd();
  run.Query().SetSQL("SELECT ALBUM_KEY FROM ALBUM WHERE ALBUM_KEY > :FROM");
  run.Query().ParamByName("FROM").SetAsInteger(3990);
  run.Start<int>(
      &context,
      [](const TIBSQL& q, int& key) {
        key = q.Fields(0).AsInteger();
        return true;
      },
      [&](QList<int> rows) { keys << rows; },
      end.Take());
  ASSERT_TRUE(waitFor([&] { return end.Came; }));
  EXPECT_TRUE(end.Error.isEmpty()) << end.Error.toStdString();
  EXPECT_EQ(keys.size(), 10);
  EXPECT_EQ(attachmentsElsewhere(), 1) << "one connection kept for the statements";
  tool.reset();
  EXPECT_TRUE(waitFor([&] { return attachmentsElsewhere() == 0; }, 10000)) << "its connection is closed with it";

  // Work nobody waits for runs below the window when its owner says so.
  TIBStatementThread lowered(f.db, 10);
  lowered.Query().SetSQL("SELECT COUNT(*) FROM ALBUM");
  end = TEnd();
  lowered.Start<int>(
      &context,
      [&](const TIBSQL&, int&) {
        readingNice = getpriority(PRIO_PROCESS, 0);
        return true;
      },
      {}, end.Take());
  ASSERT_TRUE(waitFor([&] { return end.Came; }));
  EXPECT_EQ(readingNice, std::max(askingNice, 10));
}

// Connected ahead, the first statement finds the connection open; a
// connection that cannot be made is the next statement's failure.
TEST_F(StatementThreadTest, AttachConnectsAheadAndAFailedConnectionIsTheNextEnd) {
  {
    TIBStatementThread run(f.db);
    run.Attach();
    EXPECT_TRUE(waitFor([&] { return attachmentsElsewhere() == 1; }, 10000)) << "connected before any statement";
  }
  EXPECT_TRUE(waitFor([&] { return attachmentsElsewhere() == 0; }, 10000));

  TIBDatabase missing;
  missing.SetDatabaseName(f.db.DatabaseName() + ".missing");
  missing.Params = f.db.Params;
  TIBStatementThread run(missing);
  run.Attach();
  run.Query().SetSQL("SELECT ALBUM_KEY FROM ALBUM");
  QObject context;
  TEnd end;
  run.Start<int>(
      &context, [](const TIBSQL&, int&) { return true; }, {}, end.Take());
  ASSERT_TRUE(waitFor([&] { return end.Came; }));
  EXPECT_FALSE(end.Error.isEmpty()) << "the failure to connect is told";
}

// A cancel ends a statement that would not end by itself, while it runs and
// before it has started; the engine runs nothing of it afterwards and its
// connection closes. Freed while running, the tool cancels and returns at
// once.
TEST_F(StatementThreadTest, CancelEndsTheStatementThroughTheEngine) {
  // One tool for every round: a cancel also stops the statements that come
  // after one that was cancelled or ran to its end.
  auto tool = std::make_unique<TIBStatementThread>(f.db);
  TIBStatementThread& run = *tool;
  for (const bool whileRunning : {true, true, false}) {
    SCOPED_TRACE(whileRunning ? "while running" : "before it starts");
    QObject context;
    run.Query().SetSQL(kEndless);
    TEnd end;
    int rows = 0;
    run.Start<int>(
        &context, [](const TIBSQL&, int&) { return true; }, [&](QList<int> r) { rows += int(r.size()); },
        end.Take());
    if (whileRunning) {
      ASSERT_TRUE(waitFor([&] { return runningElsewhere("RDB$FIELDS D") > 0; }));
    }
    QElapsedTimer clock;
    clock.start();
    run.Cancel();
    EXPECT_TRUE(run.Canceled());
    ASSERT_TRUE(waitFor([&] { return end.Came; }, 10000)) << "the statement still runs";
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_TRUE(end.Error.isEmpty()) << "a cancel is no failure: " << end.Error.toStdString();
    EXPECT_EQ(rows, 0);
    EXPECT_EQ(runningElsewhere("RDB$FIELDS D"), 0);
    EXPECT_TRUE(waitFor([&] { return run.Finished(); }, 10000));

    // The next statement on the same connection runs as if nothing had
    // been cancelled.
    end = TEnd();
    int albums = -1;
    run.Query().SetSQL("SELECT COUNT(*) FROM ALBUM");
    run.Start<int>(
        &context,
        [](const TIBSQL& q, int& n) {
          n = q.Fields(0).AsInteger();
          return true;
        },
        [&](QList<int> r) { albums = r.value(0, -1); },
        end.Take());
    ASSERT_TRUE(waitFor([&] { return end.Came; }, 10000));
    EXPECT_TRUE(end.Error.isEmpty()) << end.Error.toStdString();
    EXPECT_EQ(albums, 0);
  }
  tool.reset();
  EXPECT_TRUE(waitFor([&] { return attachmentsElsewhere() == 0; }, 10000)) << "its connection is closed with it";

  // Freed while the engine runs it: cancelled, and gone once the catalogue's
  // close has waited for its thread.
  {
    TIBStatementThread run(f.db);
    run.Query().SetSQL(kEndless);
    run.Start<int>(nullptr, [](const TIBSQL&, int&) { return true; }, {}, {});
    ASSERT_TRUE(waitFor([&] { return runningElsewhere("RDB$FIELDS D") > 0; }));
  }
  TIBStatementThread::EndFreed();
  EXPECT_EQ(TIBStatementThread::FreedRunning(), 0);
  EXPECT_EQ(runningElsewhere("RDB$FIELDS D"), 0);
  EXPECT_EQ(attachmentsElsewhere(), 0);
}

// The thread that frees the tool never waits for the statement's thread:
// freed while a row is still being read (held here, where no cancel of the
// engine reaches it), the tool is gone at once and its thread goes on; once
// let go, the thread ends by itself, closes its connection and frees what
// it held.
TEST_F(StatementThreadTest, FreeingTheToolNeverWaitsForItsThread) {
  f.sql("INSERT INTO ALBUM (ALBUM_KEY, NAME) VALUES (1, 'One')");
  f.tr.Commit();
  struct THold {
    std::mutex Lock;
    std::condition_variable Changed;
    bool Reading = false, LetGo = false, Ended = false;
  };
  auto hold = std::make_shared<THold>();
  // Lets the row go after a while whatever happens, so that a tool that
  // waits for its thread fails the test instead of hanging it.
  std::thread lastResort([hold] {
    std::unique_lock<std::mutex> lock(hold->Lock);
    hold->Changed.wait_for(lock, std::chrono::seconds(20), [&] { return hold->Ended; });
    hold->LetGo = true;
    hold->Changed.notify_all();
  });
  QObject context;
  bool readingWhenFreed = false;
  {
    TIBStatementThread run(f.db);
    run.Query().SetSQL("SELECT ALBUM_KEY FROM ALBUM");
    run.Start<int>(
        &context,
        [hold](const TIBSQL&, int&) {
          std::unique_lock<std::mutex> lock(hold->Lock);
          hold->Reading = true;
          hold->Changed.notify_all();
          hold->Changed.wait(lock, [&] { return hold->LetGo; });
          hold->Reading = false;
          return true;
        },
        {}, {});
    std::unique_lock<std::mutex> lock(hold->Lock);
    ASSERT_TRUE(hold->Changed.wait_for(lock, std::chrono::seconds(30), [&] { return hold->Reading; }));
  }
  {
    std::lock_guard<std::mutex> lock(hold->Lock);
    readingWhenFreed = hold->Reading;
    hold->LetGo = true;
    hold->Ended = true;
  }
  hold->Changed.notify_all();
  lastResort.join();
  EXPECT_TRUE(readingWhenFreed) << "the tool waited for its thread";
  TIBStatementThread::EndFreed();
  EXPECT_EQ(TIBStatementThread::FreedRunning(), 0);
  EXPECT_EQ(attachmentsElsewhere(), 0) << "the thread closed its connection as it ended";
  // The row callback's capture went with the thread.
  EXPECT_EQ(hold.use_count(), 1);
}

TEST_F(StatementThreadTest, AFailureIsTheEndsTextAndAContextGoneGetsNothing) {
  QObject context;
  TIBStatementThread bad(f.db);
  bad.Query().SetSQL("SELECT NO_SUCH_COLUMN FROM ALBUM");
  TEnd end;
  bad.Start<int>(
      &context, [](const TIBSQL&, int&) { return true; }, {}, end.Take());
  ASSERT_TRUE(waitFor([&] { return end.Came; }));
  EXPECT_TRUE(end.Error.contains("NO_SUCH_COLUMN")) << end.Error.toStdString();

  // The context goes before the rows come: nothing is called.
  f.sql("INSERT INTO ALBUM (ALBUM_KEY, NAME) VALUES (1, 'One')");
  f.tr.Commit();
  auto gone = std::make_unique<QObject>();
  TIBStatementThread run(f.db);
  run.Query().SetSQL("SELECT ALBUM_KEY FROM ALBUM");
  bool called = false;
  run.Start<int>(
      gone.get(), [](const TIBSQL&, int&) { return true; }, [&](QList<int>) { called = true; },
      [&](const QString&) { called = true; });
  gone.reset();
  EXPECT_TRUE(waitFor([&] { return run.Finished(); }));
  QCoreApplication::processEvents();
  EXPECT_FALSE(called);
}

// Compiled ahead while the caller goes on, a statement is not compiled again
// when it runs: the engine holds one statement of its text, the one compiled
// ahead, through the run and after it. A text that cannot be compiled is the
// failure of the statement that runs it.
TEST_F(StatementThreadTest, AStatementCompiledAheadRunsAsCompiled) {
  f.sql("INSERT INTO ALBUM (ALBUM_KEY, NAME) VALUES (1, 'Harbour')");
  f.sql("INSERT INTO ALBUM (ALBUM_KEY, NAME) VALUES (2, 'Hills')");
  f.sql("INSERT INTO ALBUM (ALBUM_KEY, NAME) VALUES (3, 'Old harbour')");
  f.tr.Commit();
  QObject context;
  TIBStatementThread run(f.db);
  run.Query().SetSQL("SELECT ALBUM_KEY FROM ALBUM WHERE NAME CONTAINING :WORD");
  run.Prepare();
  QString ahead;
  ASSERT_TRUE(waitFor([&] { return (ahead = compiledElsewhere("WHERE NAME CONTAINING")).startsWith("1:"); }))
      << ahead.toStdString();
  run.Query().ParamByName("WORD").SetAsString("harbour");
  QList<int> keys;
  TEnd end;
  run.Start<int>(
      &context,
      [](const TIBSQL& q, int& key) {
        key = q.Fields(0).AsInteger();
        return true;
      },
      [&](QList<int> rows) { keys << rows; }, end.Take());
  ASSERT_TRUE(waitFor([&] { return end.Came; }));
  EXPECT_TRUE(end.Error.isEmpty()) << end.Error.toStdString();
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys, QList<int>({1, 3}));
  EXPECT_EQ(compiledElsewhere("WHERE NAME CONTAINING"), ahead) << "compiled again to run";

  run.Query().SetSQL("SELECT NO_SUCH_COLUMN FROM ALBUM");
  run.Prepare();
  end = TEnd();
  run.Start<int>(&context, [](const TIBSQL&, int&) { return true; }, {}, end.Take());
  ASSERT_TRUE(waitFor([&] { return end.Came; }));
  EXPECT_TRUE(end.Error.contains("NO_SUCH_COLUMN")) << end.Error.toStdString();
}

}  // namespace
