#pragma once
// A statement run on a connection and a thread of its own, so that the
// thread that asked for it never waits for the engine: its rows come back in
// batches, and then its end, through the event loop of a context object's
// thread, and a cancel stops it at once through the engine.
//
//   auto run = std::make_unique<TIBStatementThread>(dm.PictavoDatabase);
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
// parameters, opened and closed by the statement's thread, in a read-only
// read-committed transaction: the statement sees what is committed. A batch
// or the end is dropped when the context is gone by the time it arrives, or
// when the tool is. The tool and the context belong to one thread, the one
// the tool was made on, and the tool is not freed from inside its own
// callbacks.
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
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
  // Cancels the statement and waits for its thread, which then ends at once.
  ~TIBStatementThread();
  TIBStatementThread(const TIBStatementThread&) = delete;
  TIBStatementThread& operator=(const TIBStatementThread&) = delete;

  // The statement, on the tool's connection: given its text and parameters
  // before Start (nothing is connected yet), untouched afterwards.
  TIBSQL& Query() { return FQuery; }

  // Runs the statement once. ARead makes a row of the current one, on the
  // statement's thread (false leaves the row out); ARows gets each batch and
  // AEnd the end (an empty text, also after a cancel, or the failure's), on
  // AContext's thread. Once only.
  template <class TRow>
  void Start(QObject* AContext, std::function<bool(const TIBSQL&, TRow&)> ARead,
             std::function<void(QList<TRow>)> ARows, std::function<void(const QString&)> AEnd);

  // From the tool's thread: the statement fails at once as cancelled (a
  // statement not yet started never starts); the rows read before it still
  // come, then the end.
  void Cancel();
  bool Canceled() const { return FStop; }
  // Started, and its end not yet delivered.
  bool Running() const { return FStarted && !FEnded; }
  // The statement's thread has returned (its connection is closed).
  bool Finished() const { return FFinished; }

 private:
  // The rows kept so far, handed over as a call for the context's thread.
  using TTake = std::function<std::function<void()>()>;
  void StartThread(QObject* AContext, std::function<int(const TIBSQL&)> ARow, TTake ATake,
                   std::function<void(const QString&)> AEnd);
  void Run(const std::function<int(const TIBSQL&)>& ARow, const TTake& ATake, QString& AError);
  void Deliver(std::function<void()> ACall);

  TIBDatabase FDatabase;
  TIBTransaction FTransaction;
  TIBSQL FQuery;  // after the connection: freed before it
  std::mutex FLock;
  bool FAttached = false;  // the connection may be told to cancel
  std::atomic<bool> FStop{false};
  std::atomic<bool> FFinished{false};
  bool FStarted = false, FEnded = false;
  // Where the batches are posted: the tool's own, so none arrives after it.
  std::unique_ptr<QObject> FReceiver;
  QPointer<QObject> FContext;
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
