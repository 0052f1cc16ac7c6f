#include "db/IBStatementThread.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <stdexcept>

#include "db/IBCancel.h"

TIBStatementThread::TIBStatementThread(const TIBDatabase& ALike) : FReceiver(std::make_unique<QObject>()) {
  FDatabase.SetDatabaseName(ALike.DatabaseName());
  FDatabase.Params = ALike.Params;
  FDatabase.SetDefaultTransaction(&FTransaction);
  FTransaction.SetDefaultDatabase(&FDatabase);
  FTransaction.Params = {QStringLiteral("read"), QStringLiteral("read_committed"), QStringLiteral("rec_version"),
                         QStringLiteral("nowait")};
  FQuery.SetDatabase(&FDatabase);
  FQuery.SetTransaction(&FTransaction);
}

TIBStatementThread::~TIBStatementThread() {
  Cancel();
  if (FThread.joinable()) FThread.join();
  // Batches still posted go with the receiver.
  FReceiver.reset();
}

void TIBStatementThread::Cancel() {
  std::lock_guard<std::mutex> lock(FLock);
  if (FStop.exchange(true)) return;
  if (FAttached) CancelOperation(FDatabase);
}

void TIBStatementThread::Deliver(std::function<void()> ACall) {
  if (!ACall) return;
  QMetaObject::invokeMethod(
      FReceiver.get(),
      [context = FContext, call = std::move(ACall)] {
        if (context) call();
      },
      Qt::QueuedConnection);
}

void TIBStatementThread::StartThread(QObject* AContext, std::function<int(const TIBSQL&)> ARow, TTake ATake,
                                     std::function<void(const QString&)> AEnd) {
  if (FStarted) throw std::logic_error("the statement has already been started");
  FStarted = true;
  FContext = AContext;
  FThread = std::thread([this, row = std::move(ARow), take = std::move(ATake), end = std::move(AEnd)] {
    QString error;
    Run(row, take, error);
    Deliver(take());
    QMetaObject::invokeMethod(
        FReceiver.get(),
        [this, context = FContext, end, error] {
          FEnded = true;
          if (context && end) end(error);
        },
        Qt::QueuedConnection);
    FFinished = true;
  });
}

void TIBStatementThread::Run(const std::function<int(const TIBSQL&)>& ARow, const TTake& ATake, QString& AError) {
  try {
    FDatabase.Open();
    {
      std::lock_guard<std::mutex> lock(FLock);
      FAttached = true;
    }
    if (!FStop) {
      QElapsedTimer waited;
      for (FQuery.ExecQuery(); !FQuery.Eof() && !FStop; FQuery.Next()) {
        const int kept = ARow(FQuery);
        if (kept == 1) waited.start();
        if (kept >= BATCH_ROWS || (kept > 0 && waited.elapsed() >= BATCH_MS)) Deliver(ATake());
      }
    }
  } catch (const std::exception& e) {
    // A cancelled statement is no failure.
    if (!FStop) AError = QString::fromUtf8(e.what());
  }
  {
    std::lock_guard<std::mutex> lock(FLock);
    FAttached = false;
  }
  // A cancel that came after the last row is still armed: it would fail the
  // calls that end the work, and leave the connection open in the engine.
  DisarmCancel(FDatabase);
  try {
    FQuery.Close();
    FQuery.FreeHandle();
    if (FTransaction.InTransaction()) FTransaction.Commit();
  } catch (const std::exception&) {
  }
  try {
    FDatabase.Close();
  } catch (const std::exception&) {
  }
}
