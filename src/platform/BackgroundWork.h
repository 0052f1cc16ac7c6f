#pragma once
// Work that runs beside the window. The window hands work to a pool and is
// given its result later, on its own thread, as an event like any other: it
// never waits for a result, so a key press or a drop made meanwhile is heard
// at once. Work the window no longer wants (a page turned, a list closed) is
// dropped in one call: what has not started is taken back from the pool,
// what runs is told to stop, and no result of it is delivered.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThreadPool>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <unordered_set>

class QRunnable;

// The niceness of the threads that work beside the window: the window's
// thread, at the normal level, is scheduled first when they compete for a
// processor, with about three quarters of one the two share.
constexpr int kBesideWindowNice = 5;
// Lowers the calling thread's scheduling priority to ANice for the rest of
// its life (Linux gives each thread its own niceness; raising it needs no
// right, taking it back does). Called first by every thread that works
// beside the window.
void LowerThisThread(int ANice = kBesideWindowNice);
// Asks the scheduler for short turns on a processor for the calling thread,
// one whose work the user waits for (the window's own, and those working at
// its priority). Woken beside programs that are busy without end, such a
// thread is given a processor within about a turn of its own rather than
// after their longer one; its share of the processors stays the same. Kept
// for the rest of the thread's life; a kernel without such turns (before
// Linux 6.12) leaves the thread as it was.
void ShortenThisThreadsTurns();
// The calling thread's priority for the rest of its life: above 0, lowered
// to that niceness, for work nobody waits for; 0, the window's own, with
// its short turns.
void SetThisThreadsPriority(int ANice);
// Names the calling thread as the system lists it (/proc, ps, perf): at
// most 15 characters are kept.
void NameThisThread(const char* AName);

// A pool of threads of its own, named and sized once. Not the application's
// global pool: Qt's own picture work (scaling, conversions) splits itself
// over that one and waits for it, so the window would wait behind our work.
class TWorkPool {
 public:
  // AThreads <= 0: one thread fewer than the processors, so that one stays
  // free for the window. ANice is the scheduling priority of the pool's
  // threads: whatever competes with them for the processors at a lower one
  // (the window, another pool) comes first; 0 keeps the window's.
  explicit TWorkPool(const QString& AName, int AThreads = 0, int ANice = kBesideWindowNice);
  TWorkPool(const TWorkPool&) = delete;
  TWorkPool& operator=(const TWorkPool&) = delete;

  QThreadPool& Pool() { return FPool; }
  int MaxThreads() const { return FPool.maxThreadCount(); }
  // Runs AWork on one of the pool's threads (fire and forget).
  void Start(std::function<void()> AWork, int APriority = 0);
  // Queues ARunnable (the pool deletes it once run, unless taken back).
  void Start(QRunnable* ARunnable, int APriority = 0);

 private:
  friend class TWorkGroup;
  // Called first on each of the pool's threads for each piece of work: the
  // thread takes the pool's name (its first 15 characters) and priority.
  void Prepare() const;
  QThreadPool FPool;
  int FNice = 0;
};

// The work one owner (a page, a list) has under way in a pool. Each piece's
// result is delivered to the owner's context object on the context's thread
// once it is ready; Drop() forgets every piece of the current round. Pieces
// of different groups share the pool first in, first out, but a group only
// ever waits for its own running pieces, never behind another's queue.
class TWorkGroup {
 public:
  // AContext receives the results (usually the owning window); results for
  // a context that is gone are dropped by Qt with its posted events.
  TWorkGroup(TWorkPool& APool, QObject* AContext);
  // Drops what is left and waits for the pieces still running: their work
  // may use what the owner frees next. Unless told not to (LetRunningEnd).
  ~TWorkGroup();
  TWorkGroup(const TWorkGroup&) = delete;
  TWorkGroup& operator=(const TWorkGroup&) = delete;

  // Runs AWork(stopped) in the pool; ADone(result) follows on the context's
  // thread, unless the group was dropped first. A long piece of work looks
  // at `stopped` between its steps and returns early once it is set.
  template <class T>
  void Run(std::function<T(const std::atomic<bool>& AStopped)> AWork, std::function<void(T)> ADone,
           int APriority = 0) {
    auto result = std::make_shared<T>();
    RunPiece([work = std::move(AWork), result](const std::atomic<bool>& s) { *result = work(s); },
             [done = std::move(ADone), result] { done(std::move(*result)); }, APriority);
  }

  // Forgets every piece started so far: the queued ones are taken back from
  // the pool, the running ones see `stopped`, no result of them is
  // delivered. A piece the pool was handing to a thread meanwhile gives up
  // its work and its ADone here, on the caller's thread, and never runs
  // them. Pieces run afterwards belong to a new round.
  void Drop();
  // Waits until none of this group's pieces runs (queued ones do not count:
  // call after Drop() to wait only for what has started). After Drop(),
  // once it returns, no piece of the group runs its work or holds what the
  // work and ADone captured.
  void WaitRunning();
  // Pieces of the current round started and not yet delivered: queued,
  // running, or done with their result on its way.
  int InFlight() const;
  // The group's end drops what is left and never waits: the pieces still
  // running end by themselves and deliver nothing. For an owner whose work
  // holds nothing of its own (its captures are values it hands over), whose
  // thread must not wait on threads below its priority.
  void LetRunningEnd();

 private:
  struct TShared;
  class TPiece;
  void RunPiece(std::function<void(const std::atomic<bool>&)> AWork, std::function<void()> ADone, int APriority);
  TWorkPool& FPool;
  QPointer<QObject> FContext;
  std::shared_ptr<TShared> FShared;
};

// One result computed beside the window for the window to take later: the
// next picture decoded while the current one is shown. The window waits
// only for a result it takes. One it no longer wants is let go without
// waiting: not started, its work never runs; running, it is told to stop
// and ends by itself on the pool's thread, which frees what it made. The
// work's captures are values (a file name, a size), so nothing of the owner
// is used once the owner is gone.
template <class T>
class TBesideResult {
 public:
  explicit TBesideResult(TWorkPool& APool) : FPool(APool) {}
  ~TBesideResult() { Drop(); }
  TBesideResult(const TBesideResult&) = delete;
  TBesideResult& operator=(const TBesideResult&) = delete;

  // Runs AWork(stopped) in the pool, letting the one before go. A long
  // piece of work looks at `stopped` between its steps and returns early
  // once it is set: its result is wanted no more.
  void Start(std::function<T(const std::atomic<bool>& AStopped)> AWork) {
    Drop();
    auto piece = std::make_shared<TPiece>();
    FResult = piece->Result.get_future();
    FStop = piece->Stop;
    FPool.Start([piece, work = std::move(AWork)] {
      // Let go before a thread took it: the promise ends unkept, and no one
      // waits for it.
      if (piece->Stop->load()) return;
      try {
        piece->Result.set_value(work(*piece->Stop));
      } catch (...) {
        piece->Result.set_exception(std::current_exception());
      }
    });
  }
  // A result started and neither taken nor let go.
  bool Started() const { return FResult.valid(); }
  // Waits for the result and takes it; what the work threw is thrown here.
  // Nothing is started afterwards.
  T Take() {
    FStop.reset();
    return FResult.get();
  }
  // Lets the result go without waiting for it.
  void Drop() {
    if (FStop) FStop->store(true);
    FStop.reset();
    // A future of a promise, unlike one of std::async, never waits at its end.
    FResult = std::future<T>();
  }

 private:
  struct TPiece {
    std::promise<T> Result;
    std::shared_ptr<std::atomic<bool>> Stop = std::make_shared<std::atomic<bool>>(false);
  };
  TWorkPool& FPool;
  std::future<T> FResult;
  std::shared_ptr<std::atomic<bool>> FStop;
};
