#include "platform/BackgroundWork.h"

#include <QMetaObject>
#include <QRunnable>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <exception>
#include <utility>
#include <vector>

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

TWorkPool::TWorkPool(const QString& AName, int AThreads, int ANice) : FNice(ANice) {
  FPool.setObjectName(AName);
  FPool.setMaxThreadCount(AThreads > 0 ? AThreads : std::max(1, QThread::idealThreadCount() - 1));
}

void NameThisThread(const char* AName) { (void)::pthread_setname_np(::pthread_self(), AName); }

void LowerThisThread(int ANice) { (void)::setpriority(PRIO_PROCESS, id_t(::syscall(SYS_gettid)), ANice); }

namespace {
// The turn asked for: about a third of the kernel's usual one (2.8 ms on
// 8 processors). Half of it waited no less on a busy machine.
constexpr std::uint64_t kShortTurnNs = 1000000;

// The kernel's struct sched_attr (its first version, 48 bytes); the C
// library offers neither the call nor the struct.
struct TSchedAttr {
  std::uint32_t Size;
  std::uint32_t Policy;
  std::uint64_t Flags;
  std::int32_t Nice;
  std::uint32_t Priority;
  std::uint64_t Runtime;
  std::uint64_t Deadline;
  std::uint64_t Period;
};
static_assert(sizeof(TSchedAttr) == 48);
constexpr std::uint64_t kResetOnFork = 0x01;
}  // namespace

void ShortenThisThreadsTurns() {
  const pid_t tid = pid_t(::syscall(SYS_gettid));
  // The call sets the policy and the niceness too: the thread keeps its
  // own, and one scheduled otherwise than by turns (run as such by its
  // user) is left as it is.
  const int policy = ::sched_getscheduler(tid) & ~SCHED_RESET_ON_FORK;
  if (policy != SCHED_OTHER && policy != SCHED_BATCH) return;
  errno = 0;
  const int nice = ::getpriority(PRIO_PROCESS, id_t(tid));
  if (nice == -1 && errno != 0) return;
  TSchedAttr attr{};
  attr.Size = sizeof attr;
  attr.Policy = std::uint32_t(policy);
  // The threads and programs this thread starts begin with the usual turn:
  // each asks for its own.
  attr.Flags = kResetOnFork;
  attr.Nice = nice;
  attr.Runtime = kShortTurnNs;
  (void)::syscall(SYS_sched_setattr, tid, &attr, 0U);
}

void SetThisThreadsPriority(int ANice) {
  if (ANice > 0)
    LowerThisThread(ANice);
  else
    ShortenThisThreadsTurns();
}

void TWorkPool::Prepare() const {
  // A thread belongs to one pool for its whole life, so once is enough. It
  // carries the pool's name, so that a trace or the system's list of
  // threads tells which work ran where and at which priority.
  thread_local const bool prepared = [this] {
    NameThisThread(FPool.objectName().left(15).toUtf8().constData());
    SetThisThreadsPriority(FNice);
    return true;
  }();
  (void)prepared;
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
  std::unordered_set<TPiece*> Queued;
  int Running = 0;
  int InFlight = 0;
  quint64 Round = 0;
  // The group is gone: nothing is posted to its context any more.
  bool Gone = false;
  bool WaitOnEnd = true;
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
    {
      const std::lock_guard<std::mutex> lock(FShared->Lock);
      FShared->Queued.erase(this);
      // Dropped while the pool was handing it to this thread: its drop took
      // what it held, and nothing of its owner is touched from here on.
      if (Round != FShared->Round) return;
      ++FShared->Running;
    }
    FPool.Prepare();
    bool ok = true;
    try {
      FWork(*Stop);
    } catch (...) {
      // A piece reports its own failures in its result; nothing may cross
      // the pool's thread.
      ok = false;
    }
    // Freed before the piece stops counting as running: an owner waiting
    // for its pieces may free what their captures point to next.
    FWork = nullptr;
    // Posted before the piece counts as ended: the owner waiting for its
    // running pieces is still whole, and Qt drops the event with it.
    std::weak_ptr<TShared> shared = FShared;
    std::function<void()> done = std::move(FDone);
    FDone = nullptr;
    const std::lock_guard<std::mutex> lock(FShared->Lock);
    // A group gone without waiting has its context going too: nothing is
    // posted to it, and what the piece held is freed here.
    if (!FShared->Gone && FShared->Round == Round)
      QMetaObject::invokeMethod(
          FContext,
          [shared, round = Round, done = std::move(done), ok]() mutable {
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
    --FShared->Running;
    FShared->Idle.notify_all();
  }

  // What a piece holds of its owner: its work and what follows it.
  struct TCaptures {
    std::function<void(const std::atomic<bool>&)> Work;
    std::function<void()> Done;
  };
  // Called by the drop, under the group's lock, for a piece the pool has
  // taken from its queue and not yet started: its captures go to the drop,
  // which frees them on the owner's thread, and the piece ends at its start
  // holding nothing.
  TCaptures TakeCaptures() { return TCaptures{std::exchange(FWork, nullptr), std::exchange(FDone, nullptr)}; }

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
  bool wait = true;
  {
    const std::lock_guard<std::mutex> lock(FShared->Lock);
    wait = FShared->WaitOnEnd;
  }
  if (wait) WaitRunning();
  const std::lock_guard<std::mutex> lock(FShared->Lock);
  FShared->Gone = true;
}

void TWorkGroup::LetRunningEnd() {
  const std::lock_guard<std::mutex> lock(FShared->Lock);
  FShared->WaitOnEnd = false;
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
  // Freed once the lock is let go: a capture's end may take locks of its own.
  std::vector<std::unique_ptr<TPiece>> taken;
  std::vector<TPiece::TCaptures> freed;
  {
    const std::lock_guard<std::mutex> lock(FShared->Lock);
    ++FShared->Round;
    FShared->Stop->store(true);
    FShared->Stop = std::make_shared<std::atomic<bool>>(false);
    FShared->InFlight = 0;
    // A piece still in the pool's queue is taken back and never runs. One
    // the pool is handing to a thread just now is not there any more: it
    // gives up what it holds here, and finds its round over when it starts.
    // A piece leaves the set under this lock as it starts, so none of these
    // pointers is stale, and none of these pieces has started.
    for (TPiece* piece : FShared->Queued) {
      if (FPool.Pool().tryTake(piece))
        taken.emplace_back(piece);
      else
        freed.push_back(piece->TakeCaptures());
    }
    FShared->Queued.clear();
  }
}

void TWorkGroup::WaitRunning() {
  std::unique_lock<std::mutex> lock(FShared->Lock);
  FShared->Idle.wait(lock, [this] { return FShared->Running == 0; });
}

int TWorkGroup::InFlight() const {
  const std::lock_guard<std::mutex> lock(FShared->Lock);
  return FShared->InFlight;
}
