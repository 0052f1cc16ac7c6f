#include "db/IBStatementThread.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <stdexcept>

#include "db/IBCancel.h"
#include "platform/BackgroundWork.h"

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
  {
    std::lock_guard<std::mutex> lock(FLock);
    FQuit = true;
  }
  FWake.notify_all();
  if (FThread.joinable()) FThread.join();
  // Batches still posted go with the receiver.
  FReceiver.reset();
}

void TIBStatementThread::Cancel() {
  std::lock_guard<std::mutex> lock(FLock);
  if (FStop.exchange(true)) return;
  if (FAttached) CancelOperation(FDatabase);
}

void TIBStatementThread::Attach() { EnsureThread(); }

void TIBStatementThread::EnsureThread() {
  if (!FThread.joinable()) FThread = std::thread([this] { Loop(); });
}

void TIBStatementThread::Deliver(const QPointer<QObject>& AContext, std::function<void()> ACall) {
  if (!ACall) return;
  QMetaObject::invokeMethod(
      FReceiver.get(),
      [context = AContext, call = std::move(ACall)] {
        if (context) call();
      },
      Qt::QueuedConnection);
}

void TIBStatementThread::StartThread(QObject* AContext, std::function<int(const TIBSQL&)> ARow, TTake ATake,
                                     std::function<void(const QString&)> AEnd) {
  if (Running()) throw std::logic_error("a statement is already running");
  auto job = std::make_unique<TJob>();
  job->Context = AContext;
  job->Row = std::move(ARow);
  job->Take = std::move(ATake);
  job->End = std::move(AEnd);
  FStarted = true;
  FEnded = false;
  FFinished = false;
  FStop = false;
  {
    std::lock_guard<std::mutex> lock(FLock);
    FJob = std::move(job);
  }
  EnsureThread();
  FWake.notify_all();
}

void TIBStatementThread::Loop() {
  LowerThisThread();
  QString connectError;
  try {
    FDatabase.Open();
  } catch (const std::exception& e) {
    connectError = QString::fromUtf8(e.what());
  }
  for (;;) {
    std::unique_ptr<TJob> job;
    {
      std::unique_lock<std::mutex> lock(FLock);
      FWake.wait(lock, [this] { return FQuit || FJob; });
      if (FQuit) break;
      job = std::move(FJob);
    }
    QString error;
    if (!FDatabase.Connected()) {
      // Connecting failed ahead of time: tried again for this statement.
      try {
        FDatabase.Open();
      } catch (const std::exception& e) {
        if (connectError.isEmpty()) connectError = QString::fromUtf8(e.what());
      }
    }
    if (FDatabase.Connected())
      Run(*job, error);
    else if (!FStop)
      error = connectError;
    connectError.clear();
    Deliver(job->Context, job->Take());
    FFinished = true;
    QMetaObject::invokeMethod(
        FReceiver.get(),
        [this, context = job->Context, end = job->End, error] {
          FEnded = true;
          if (context && end) end(error);
        },
        Qt::QueuedConnection);
  }
  try {
    FDatabase.Close();
  } catch (const std::exception&) {
  }
}

void TIBStatementThread::Run(const TJob& AJob, QString& AError) {
  try {
    // The statement before was disarmed as it ended.
    ArmCancel(FDatabase);
    {
      std::lock_guard<std::mutex> lock(FLock);
      FAttached = true;
    }
    if (!FStop) {
      QElapsedTimer waited;
      for (FQuery.ExecQuery(); !FQuery.Eof() && !FStop; FQuery.Next()) {
        const int kept = AJob.Row(FQuery);
        if (kept == 1) waited.start();
        if (kept >= BATCH_ROWS || (kept > 0 && waited.elapsed() >= BATCH_MS)) Deliver(AJob.Context, AJob.Take());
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
  // calls that end the work and the next statement.
  DisarmCancel(FDatabase);
  try {
    FQuery.Close();
    FQuery.FreeHandle();
    if (FTransaction.InTransaction()) FTransaction.Commit();
  } catch (const std::exception&) {
    try {
      if (FTransaction.InTransaction()) FTransaction.Rollback();
    } catch (const std::exception&) {
    }
  }
}
