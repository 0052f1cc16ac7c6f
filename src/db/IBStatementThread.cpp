#include "db/IBStatementThread.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <unordered_set>

#include "db/IBCancel.h"
#include "db/IBDatabase.h"
#include "platform/BackgroundWork.h"

struct TIBStatementThread::TState {
  struct TJob {
    QPointer<QObject> Context;
    std::function<int(const TIBSQL&)> Row;
    TTake Take;
    std::function<void(const QString&)> End;
  };

  TIBDatabase Database;
  TIBTransaction Transaction;
  TIBSQL Query;  // after the connection: freed before it
  // Compiled ahead of the statement that will run it (Prepare), handed to
  // Query when its text comes.
  TIBSQL Ahead;
  int Nice = 0;
  std::mutex Lock;
  std::condition_variable Wake;
  std::unique_ptr<TJob> Job;  // given, not yet taken by the thread
  // Given, not yet taken by the thread: a text to compile ahead.
  QString AheadText;
  bool AheadParamCheck = true;
  bool Quit = false;
  bool Attached = false;  // a statement is under way: the connection may be told to cancel
  std::atomic<bool> Stop{false};
  std::atomic<bool> Finished{false};
  // Under Lock: where the batches and the end go, null once the tool is gone.
  QObject* Receiver = nullptr;
  TIBStatementThread* Owner = nullptr;
  // Under the freed threads' lock.
  bool Freed = false, Ended = false;

  void Loop();
  void Run(const TJob& AJob, QString& AError);
  void PrepareAhead(const QString& AText, bool AParamCheck);
  void Deliver(const QPointer<QObject>& AContext, std::function<void()> ACall);
  void PostEnd(const QPointer<QObject>& AContext, std::function<void(const QString&)> AEnd, const QString& AError);
  // Under Lock.
  void CancelLocked() {
    if (Attached) CancelOperation(Database);
  }
};

namespace {
// The threads of the tools already freed, until each has closed its connection.
std::mutex gFreedLock;
std::condition_variable gFreedEnded;
// Their states, as TIBStatementThread::TState.
std::unordered_set<void*>& Freed() {
  static std::unordered_set<void*> freed;
  return freed;
}
}  // namespace

TIBStatementThread::TIBStatementThread(const TIBDatabase& ALike, int ANice)
    : F(std::make_shared<TState>()), FReceiver(std::make_unique<QObject>()) {
  F->Nice = ANice;
  F->Receiver = FReceiver.get();
  F->Owner = this;
  F->Database.SetDatabaseName(ALike.DatabaseName());
  F->Database.Params = ALike.Params;
  F->Database.SetDefaultTransaction(&F->Transaction);
  F->Transaction.SetDefaultDatabase(&F->Database);
  F->Transaction.Params = {QStringLiteral("read"), QStringLiteral("read_committed"), QStringLiteral("rec_version"),
                           QStringLiteral("nowait")};
  F->Query.SetDatabase(&F->Database);
  F->Query.SetTransaction(&F->Transaction);
  F->Ahead.SetDatabase(&F->Database);
  F->Ahead.SetTransaction(&F->Transaction);
}

TIBStatementThread::~TIBStatementThread() {
  {
    std::lock_guard<std::mutex> lock(F->Lock);
    F->Stop = true;
    F->CancelLocked();
    F->Quit = true;
    // Nothing is posted from here on; what was posted goes with the receiver.
    F->Receiver = nullptr;
    F->Owner = nullptr;
  }
  F->Wake.notify_all();
  if (FThreadStarted) {
    std::lock_guard<std::mutex> lock(gFreedLock);
    if (!F->Ended) {
      F->Freed = true;
      Freed().insert(F.get());
    }
  }
  FReceiver.reset();
}

TIBSQL& TIBStatementThread::Query() { return F->Query; }

bool TIBStatementThread::Canceled() const { return F->Stop; }

bool TIBStatementThread::Finished() const { return F->Finished; }

void TIBStatementThread::Cancel() {
  std::lock_guard<std::mutex> lock(F->Lock);
  if (F->Stop.exchange(true)) return;
  F->CancelLocked();
}

void TIBStatementThread::EndFreed() {
  std::unique_lock<std::mutex> lock(gFreedLock);
  for (void* p : Freed()) {
    TState* s = static_cast<TState*>(p);
    std::lock_guard<std::mutex> stateLock(s->Lock);
    s->Stop = true;
    s->CancelLocked();
  }
  gFreedEnded.wait(lock, [] { return Freed().empty(); });
}

int TIBStatementThread::FreedRunning() {
  std::lock_guard<std::mutex> lock(gFreedLock);
  return int(Freed().size());
}

void TIBStatementThread::Attach() { EnsureThread(); }

void TIBStatementThread::Prepare() {
  if (Running()) return;
  const QString text = F->Query.SQL.join(QLatin1Char('\n'));
  if (text.trimmed().isEmpty() || text == FAhead) return;
  FAhead = text;
  {
    std::lock_guard<std::mutex> lock(F->Lock);
    F->AheadText = text;
    F->AheadParamCheck = F->Query.ParamCheck;
  }
  EnsureThread();
  F->Wake.notify_all();
}

void TIBStatementThread::EnsureThread() {
  if (FThreadStarted) return;
  // The thread holds the state: it may outlive the tool, which never waits
  // for it.
  std::thread([state = F] {
    state->Loop();
    {
      std::lock_guard<std::mutex> lock(gFreedLock);
      state->Ended = true;
      if (state->Freed) Freed().erase(state.get());
    }
    gFreedEnded.notify_all();
  }).detach();
  FThreadStarted = true;
}

void TIBStatementThread::TState::Deliver(const QPointer<QObject>& AContext, std::function<void()> ACall) {
  if (!ACall) return;
  std::lock_guard<std::mutex> lock(Lock);
  if (!Receiver) return;
  QMetaObject::invokeMethod(
      Receiver,
      [context = AContext, call = std::move(ACall)] {
        if (context) call();
      },
      Qt::QueuedConnection);
}

void TIBStatementThread::TState::PostEnd(const QPointer<QObject>& AContext, std::function<void(const QString&)> AEnd,
                                         const QString& AError) {
  std::lock_guard<std::mutex> lock(Lock);
  if (!Receiver) return;
  // The receiver goes with the tool: the owner is whole when this runs.
  QMetaObject::invokeMethod(
      Receiver,
      [owner = Owner, context = AContext, end = std::move(AEnd), AError] {
        owner->FEnded = true;
        if (context && end) end(AError);
      },
      Qt::QueuedConnection);
}

void TIBStatementThread::StartThread(QObject* AContext, std::function<int(const TIBSQL&)> ARow, TTake ATake,
                                     std::function<void(const QString&)> AEnd) {
  if (Running()) throw std::logic_error("a statement is already running");
  auto job = std::make_unique<TState::TJob>();
  job->Context = AContext;
  job->Row = std::move(ARow);
  job->Take = std::move(ATake);
  job->End = std::move(AEnd);
  FStarted = true;
  FEnded = false;
  F->Finished = false;
  {
    std::lock_guard<std::mutex> lock(F->Lock);
    F->Stop = false;
    F->Job = std::move(job);
  }
  EnsureThread();
  F->Wake.notify_all();
}

void TIBStatementThread::TState::Loop() {
  NameThisThread("PvStatement");
  SetThisThreadsPriority(Nice);
  QString connectError;
  try {
    Database.Open();
  } catch (const std::exception& e) {
    connectError = QString::fromUtf8(e.what());
  }
  for (;;) {
    std::unique_ptr<TJob> job;
    QString ahead;
    bool aheadParamCheck = true;
    {
      std::unique_lock<std::mutex> lock(Lock);
      Wake.wait(lock, [this] { return Quit || Job || !AheadText.isEmpty(); });
      if (Quit) break;
      job = std::move(Job);
      // A statement given meanwhile compiles its own text.
      ahead.swap(AheadText);
      aheadParamCheck = AheadParamCheck;
    }
    if (!job) {
      if (Database.Connected()) PrepareAhead(ahead, aheadParamCheck);
      continue;
    }
    QString error;
    if (!Database.Connected()) {
      // Connecting failed ahead of time: tried again for this statement.
      try {
        Database.Open();
      } catch (const std::exception& e) {
        if (connectError.isEmpty()) connectError = QString::fromUtf8(e.what());
      }
    }
    if (Database.Connected())
      Run(*job, error);
    else if (!Stop)
      error = connectError;
    connectError.clear();
    Deliver(job->Context, job->Take());
    Finished = true;
    PostEnd(job->Context, job->End, error);
  }
  try {
    Database.Close();
  } catch (const std::exception&) {
  }
}

void TIBStatementThread::TState::PrepareAhead(const QString& AText, bool AParamCheck) {
  Ahead.ParamCheck = AParamCheck;
  Ahead.SQL = QStringList{AText};
  try {
    // The statement that ran last may have compiled it already. Query's own
    // text is the caller's meanwhile.
    if (!Query.HoldsPreparedOf(Ahead)) Ahead.Prepare();
  } catch (const std::exception&) {
    Ahead.FreeHandle();
  }
  try {
    if (Transaction.InTransaction()) Transaction.Commit();
  } catch (const std::exception&) {
    try {
      Transaction.Rollback();
    } catch (const std::exception&) {
    }
  }
}

void TIBStatementThread::TState::Run(const TJob& AJob, QString& AError) {
  bool failed = false;
  try {
    // The statement before was disarmed as it ended.
    ArmCancel(Database);
    {
      std::lock_guard<std::mutex> lock(Lock);
      Attached = true;
    }
    if (!Stop) {
      Query.TakePrepared(Ahead);
      QElapsedTimer waited;
      for (Query.ExecQuery(); !Query.Eof() && !Stop; Query.Next()) {
        const int kept = AJob.Row(Query);
        if (kept == 1) waited.start();
        if (kept >= BATCH_ROWS || (kept > 0 && waited.elapsed() >= BATCH_MS)) Deliver(AJob.Context, AJob.Take());
      }
    }
  } catch (const std::exception& e) {
    // A cancelled statement is no failure.
    if (!Stop) AError = QString::fromUtf8(e.what());
    failed = true;
  }
  {
    std::lock_guard<std::mutex> lock(Lock);
    Attached = false;
  }
  // A cancel that came after the last row is still armed: it would fail the
  // calls that end the work and the next statement.
  DisarmCancel(Database);
  try {
    Query.Close();
    // Kept prepared while it worked: the same search run again skips the
    // engine's compiling of its text (a text that changes is prepared
    // anew).
    if (failed) Query.FreeHandle();
    if (Transaction.InTransaction()) Transaction.Commit();
  } catch (const std::exception&) {
    try {
      if (Transaction.InTransaction()) Transaction.Rollback();
    } catch (const std::exception&) {
    }
  }
}
