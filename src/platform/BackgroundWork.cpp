#include "platform/BackgroundWork.h"

#include <QMetaObject>
#include <QRunnable>
#include <QThread>
#include <algorithm>
#include <exception>

#include "platform/FreeMemory.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

TWorkPool::TWorkPool(const QString& AName, int AThreads, int ANice) : FNice(ANice) {
  // Each of the pool's threads gets a heap of its own from the allocator,
  // whose free end would otherwise stay with the program after the work.
  KeepFreeMemoryLow();
  FPool.setObjectName(AName);
  FPool.setMaxThreadCount(AThreads > 0 ? AThreads : std::max(1, QThread::idealThreadCount() - 1));
}

void TWorkPool::Prepare() const {
  if (FNice <= 0) return;
  // Linux gives each thread its own niceness; raising it needs no right. A
  // thread belongs to one pool for its whole life, so once is enough.
  thread_local const bool lowered = ::setpriority(PRIO_PROCESS, id_t(::syscall(SYS_gettid)), FNice) == 0;
  (void)lowered;
}

void TWorkPool::Start(std::function<void()> AWork, int APriority) {
  FPool.start(
      [this, work = std::move(AWork)] {
        Prepare();
        work();
      },
      APriority);
}

void TWorkPool::Start(QRunnable* ARunnable, int APriority) { FPool.start(ARunnable, APriority); }

// ------------------------------------------------------------------ group

struct TWorkGroup::TShared {
  std::mutex Lock;
  std::condition_variable Idle;
  std::unordered_set<QRunnable*> Queued;
  int Running = 0;
  int InFlight = 0;
  quint64 Round = 0;
  std::shared_ptr<std::atomic<bool>> Stop = std::make_shared<std::atomic<bool>>(false);
};

class TWorkGroup::TPiece : public QRunnable {
 public:
  TPiece(TWorkPool& APool, QObject* AContext, std::shared_ptr<TShared> AShared,
         std::function<void(const std::atomic<bool>&)> AWork, std::function<void()> ADone)
      : FPool(APool), FContext(AContext), FShared(std::move(AShared)), FWork(std::move(AWork)), FDone(std::move(ADone)) {
    setAutoDelete(true);
  }
  quint64 Round = 0;
  std::shared_ptr<std::atomic<bool>> Stop;

  void run() override {
    bool current = false;
    {
      const std::lock_guard<std::mutex> lock(FShared->Lock);
      FShared->Queued.erase(this);
      // Not current: dropped while the pool was handing it to this thread.
      current = Round == FShared->Round;
      // Counted as running until what the piece holds is freed: an owner
      // waiting for its pieces may free what their captures point to next.
      ++FShared->Running;
    }
    bool ok = false;
    if (current) {
      FPool.Prepare();
      ok = true;
      try {
        FWork(*Stop);
      } catch (...) {
        // A piece reports its own failures in its result; nothing may cross
        // the pool's thread.
        ok = false;
      }
    }
    FWork = nullptr;
    if (current) {
      // Posted before the piece counts as ended: the owner waiting for its
      // running pieces is still whole, and Qt drops the event with it.
      std::weak_ptr<TShared> shared = FShared;
      QMetaObject::invokeMethod(
          FContext,
          [shared, round = Round, done = std::move(FDone), ok]() mutable {
            const std::shared_ptr<TShared> s = shared.lock();
            if (!s) return;
            {
              const std::lock_guard<std::mutex> lock(s->Lock);
              if (round != s->Round) return;
              --s->InFlight;
            }
            if (ok) done();
          },
          Qt::QueuedConnection);
    }
    FDone = nullptr;
    const std::lock_guard<std::mutex> lock(FShared->Lock);
    --FShared->Running;
    FShared->Idle.notify_all();
  }

 private:
  TWorkPool& FPool;
  QObject* FContext;
  std::shared_ptr<TShared> FShared;
  std::function<void(const std::atomic<bool>&)> FWork;
  std::function<void()> FDone;
};

TWorkGroup::TWorkGroup(TWorkPool& APool, QObject* AContext)
    : FPool(APool), FContext(AContext), FShared(std::make_shared<TShared>()) {}

TWorkGroup::~TWorkGroup() {
  Drop();
  WaitRunning();
}

void TWorkGroup::RunPiece(std::function<void(const std::atomic<bool>&)> AWork, std::function<void()> ADone,
                          int APriority) {
  auto* piece = new TPiece(FPool, FContext, FShared, std::move(AWork), std::move(ADone));
  {
    const std::lock_guard<std::mutex> lock(FShared->Lock);
    piece->Round = FShared->Round;
    piece->Stop = FShared->Stop;
    FShared->Queued.insert(piece);
    ++FShared->InFlight;
  }
  FPool.Start(piece, APriority);
}

void TWorkGroup::Drop() {
  const std::lock_guard<std::mutex> lock(FShared->Lock);
  ++FShared->Round;
  FShared->Stop->store(true);
  FShared->Stop = std::make_shared<std::atomic<bool>>(false);
  FShared->InFlight = 0;
  // A piece still in the pool's queue is taken back and never runs; one the
  // pool is handing to a thread just now is not there any more, and finds
  // its round over when it starts. The pieces are in the set until they
  // start, so none of these pointers is stale.
  for (QRunnable* piece : FShared->Queued)
    if (FPool.Pool().tryTake(piece)) delete piece;
  FShared->Queued.clear();
}

void TWorkGroup::WaitRunning() {
  std::unique_lock<std::mutex> lock(FShared->Lock);
  FShared->Idle.wait(lock, [this] { return FShared->Running == 0; });
}

int TWorkGroup::InFlight() const {
  const std::lock_guard<std::mutex> lock(FShared->Lock);
  return FShared->InFlight;
}
