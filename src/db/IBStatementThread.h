#pragma once
// Statements run on a connection and a thread of their own, so that the
// thread that asked for them never waits for the engine: the rows of each
// come back in batches, and then its end, through the event loop of a
// context object's thread, and a cancel stops it at once through the engine.
//
//   auto run = std::make_unique<TIBStatementThread>(dm.PictavoDatabase);
//   run->Attach();  // optional: connects now, ahead of the first statement
//   run->Query().SetSQL("SELECT ... WHERE X = :X");
//   run->Query().ParamByName("X").SetAsInteger(7);
//   run->Start<TRow>(window,
//       [](const TIBSQL& q, TRow& r) { r = ...; return true; },   // its thread
//       [window](QList<TRow> rows) { ... },                       // window's
//       [window](const QString& error) { ... });                  // window's
//   ...
//   run->Cancel();  // the rows read so far, then the end, still come
//
// The connection is another attachment to the same file with the same
// parameters, opened by the tool's thread when first needed and kept until
// the tool is freed, so that a search run again finds the engine's cache
// and the tables' descriptions ready; each statement runs in a read-only
// read-committed transaction of its own: it sees what is committed. A batch
// or the end is dropped when the context is gone by the time it arrives, or
// when the tool is. The tool and the context belong to one thread, the one
// the tool was made on, and the tool is not freed from inside its own
// callbacks.
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "db/IBDatabase.h"
#include "db/IBSQL.h"

class TIBStatementThread {
 public:
  // A batch goes back once it holds this many rows, or once the first of its
  // rows has waited this long: the first rows show at once, and a long read
  // costs the receiving thread a few calls a second.
  static constexpr int BATCH_ROWS = 2000;
  static constexpr int BATCH_MS = 50;

  // The connection will be to ALike's file, with its parameters.
  explicit TIBStatementThread(const TIBDatabase& ALike);
  // Cancels the statement, waits for the thread, which then ends at once,
  // and closes the connection.
  ~TIBStatementThread();
  TIBStatementThread(const TIBStatementThread&) = delete;
  TIBStatementThread& operator=(const TIBStatementThread&) = delete;

  // Opens the connection on the tool's thread now, so that the first
  // statement does not wait for it. A failure to connect is the end's text
  // of the next statement.
  void Attach();

  // The statement, on the tool's connection: given its text and parameters
  // while no statement runs (before Start, or once the end has come),
  // untouched by the caller while one runs.
  TIBSQL& Query() { return FQuery; }

  // Runs the statement once. ARead makes a row of the current one, on the
  // statement's thread (false leaves the row out); ARows gets each batch and
  // AEnd the end (an empty text, also after a cancel, or the failure's), on
  // AContext's thread. Again once the end of the one before has come.
  template <class TRow>
  void Start(QObject* AContext, std::function<bool(const TIBSQL&, TRow&)> ARead,
             std::function<void(QList<TRow>)> ARows, std::function<void(const QString&)> AEnd);

  // From the tool's thread: the running statement fails at once as
  // cancelled (one given and not yet started never starts); the rows read
  // before it still come, then the end. The next Start runs normally.
  void Cancel();
  bool Canceled() const { return FStop; }
  // Started, and its end not yet delivered.
  bool Running() const { return FStarted && !FEnded; }
  // The statement's work on its thread is over (its transaction ended).
  bool Finished() const { return FFinished; }

 private:
  // The rows kept so far, handed over as a call for the context's thread.
  using TTake = std::function<std::function<void()>()>;
  struct TJob {
    QPointer<QObject> Context;
    std::function<int(const TIBSQL&)> Row;
    TTake Take;
    std::function<void(const QString&)> End;
  };
  void StartThread(QObject* AContext, std::function<int(const TIBSQL&)> ARow, TTake ATake,
                   std::function<void(const QString&)> AEnd);
  void EnsureThread();
  void Loop();
  void Run(const TJob& AJob, QString& AError);
  void Deliver(const QPointer<QObject>& AContext, std::function<void()> ACall);

  TIBDatabase FDatabase;
  TIBTransaction FTransaction;
  TIBSQL FQuery;  // after the connection: freed before it
  std::mutex FLock;
  std::condition_variable FWake;
  std::unique_ptr<TJob> FJob;  // given, not yet taken by the thread
  bool FQuit = false;
  bool FAttached = false;  // a statement is under way: the connection may be told to cancel
  std::atomic<bool> FStop{false};
  std::atomic<bool> FFinished{false};
  bool FStarted = false, FEnded = false;
  // Where the batches are posted: the tool's own, so none arrives after it.
  std::unique_ptr<QObject> FReceiver;
  std::thread FThread;
};

template <class TRow>
void TIBStatementThread::Start(QObject* AContext, std::function<bool(const TIBSQL&, TRow&)> ARead,
                               std::function<void(QList<TRow>)> ARows, std::function<void(const QString&)> AEnd) {
  // Filled on the statement's thread only; emptied by each hand-over.
  auto batch = std::make_shared<QList<TRow>>();
  StartThread(
      AContext,
      [batch, ARead = std::move(ARead)](const TIBSQL& q) {
        TRow row;
        if (ARead(q, row)) batch->append(std::move(row));
        return int(batch->size());
      },
      [batch, ARows = std::move(ARows)]() -> std::function<void()> {
        if (batch->isEmpty()) return {};
        QList<TRow> rows;
        rows.swap(*batch);
        return [ARows, rows = std::move(rows)]() mutable {
          if (ARows) ARows(std::move(rows));
        };
      },
      std::move(AEnd));
}
