#pragma once
// Statements run on a connection and a thread of their own, so that the
// thread that asked for them never waits for the engine: the rows of each
// come back in batches, and then its end, through the event loop of a
// context object's thread, and a cancel stops it at once through the engine.
//
//   auto run = std::make_unique<TIBStatementThread>(dm.PictavoDatabase);
//   run->Attach();  // optional: connects now, ahead of the first statement
//   run->Query().SetSQL("SELECT ... WHERE X = :X");
//   run->Prepare();  // optional: compiles it now, while the user still types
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
//
// Freeing the tool never waits for its thread: the statement is cancelled,
// and the thread, which owns the connection, ends by itself once the engine
// has let go of it, closing the connection as it goes. The catalogue's close
// waits for those threads (EndFreed) before the engine goes with the
// process.
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <utility>

#include "db/IBSQL.h"

class TIBStatementThread {
 public:
  // A batch goes back once it holds this many rows, or once the first of its
  // rows has waited this long: the first rows show at once, and a long read
  // costs the receiving thread a few calls a second.
  static constexpr int BATCH_ROWS = 2000;
  static constexpr int BATCH_MS = 50;

  // The connection will be to ALike's file, with its parameters. The
  // statements run at the niceness ANice: 0, the window's own, for reads the
  // user waits for (a search, a list being opened), so that other programs
  // do not take their processor; above it only for work nobody waits for.
  explicit TIBStatementThread(const TIBDatabase& ALike, int ANice = 0);
  // Cancels the statement and returns: the thread ends by itself and closes
  // the connection. Nothing it had posted is delivered any more.
  ~TIBStatementThread();
  TIBStatementThread(const TIBStatementThread&) = delete;
  TIBStatementThread& operator=(const TIBStatementThread&) = delete;

  // Opens the connection on the tool's thread now, so that the first
  // statement does not wait for it. A failure to connect is the end's text
  // of the next statement.
  void Attach();

  // Compiles the statement as given now (Query's text) on the tool's
  // connection, while the caller goes on, so that a Start of the same text
  // does not wait for the engine to compile it. Nothing while a statement
  // runs or when the text is the one given last; a text that fails to
  // compile is left for the Start to report.
  void Prepare();

  // The statement, on the tool's connection: given its text and parameters
  // while no statement runs (before Start, or once the end has come),
  // untouched by the caller while one runs.
  TIBSQL& Query();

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
  bool Canceled() const;
  // Started, and its end not yet delivered.
  bool Running() const { return FStarted && !FEnded; }
  // The statement's work on its thread is over (its transaction ended).
  bool Finished() const;

  // The threads of the tools freed so far and still ending: their
  // statements cancelled (again), waits until each has closed its
  // connection. The catalogue's close calls it, so that no thread is still
  // in the engine when the program ends. Any thread.
  static void EndFreed();
  // Threads of freed tools that have not ended yet.
  static int FreedRunning();

 private:
  // The rows kept so far, handed over as a call for the context's thread.
  using TTake = std::function<std::function<void()>()>;
  // Shared by the tool and its thread: the one that goes last frees it.
  struct TState;
  void StartThread(QObject* AContext, std::function<int(const TIBSQL&)> ARow, TTake ATake,
                   std::function<void(const QString&)> AEnd);
  void EnsureThread();

  std::shared_ptr<TState> F;
  bool FStarted = false, FEnded = false;
  bool FThreadStarted = false;
  // The text given last to Prepare.
  QString FAhead;
  // Where the batches are posted: the tool's own, so none arrives after it.
  std::unique_ptr<QObject> FReceiver;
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
