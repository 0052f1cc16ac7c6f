// Work beside the window: results reach the window's thread without it
// waiting, dropped work delivers nothing, and an owner waits only for its own
// running work, never behind another owner's queue. A result computed
// ahead is taken when wanted and let go without waiting when not.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSemaphore>
#include <QThread>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <utility>

#include "platform/BackgroundWork.h"
#include "support/ThreadTurns.h"

#include <sys/resource.h>

namespace {

// Runs the event loop until APred holds or AMs pass.
template <class P>
bool SpinUntil(P APred, int AMs = 5000) {
  QElapsedTimer t;
  t.start();
  while (!APred() && t.elapsed() < AMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  return APred();
}

TEST(BackgroundWork, ResultsArriveOnTheContextThreadWithoutWaiting) {
  TWorkPool pool(QStringLiteral("test"), 2);
  QObject context;
  TWorkGroup group(pool, &context);
  QSemaphore release;
  QList<int> got;
  Qt::HANDLE deliveredOn = nullptr;
  for (int i = 0; i < 3; ++i)
    group.Run<int>(
        [&release, i](const std::atomic<bool>&) {
          release.acquire();
          return i * 10;
        },
        [&](int v) {
          got << v;
          deliveredOn = QThread::currentThreadId();
        });
  // Nothing is delivered, nor waited for, until the work ends.
  QCoreApplication::processEvents();
  EXPECT_TRUE(got.isEmpty());
  EXPECT_EQ(group.InFlight(), 3);
  release.release(3);
  ASSERT_TRUE(SpinUntil([&] { return got.size() == 3; }));
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (QList<int>{0, 10, 20}));
  EXPECT_EQ(deliveredOn, QThread::currentThreadId());
  EXPECT_EQ(group.InFlight(), 0);
}

// The window's thread is scheduled ahead of the work beside it; a pool the
// window waits for keeps its priority. getpriority(PRIO_PROCESS, 0) is the
// calling thread's own niceness on Linux.
TEST(BackgroundWork, APoolsWorkRunsBelowTheWindowUnlessToldOtherwise) {
  const int window = getpriority(PRIO_PROCESS, 0);
  struct TCase {
    const char* Name;
    std::unique_ptr<TWorkPool> Pool;
    int Expected;
  };
  ASSERT_LT(window, kBesideWindowNice) << "the tests run lowered already";
  TCase cases[] = {{"beside the window", std::make_unique<TWorkPool>(QStringLiteral("beside"), 2), kBesideWindowNice},
                   {"lowered further", std::make_unique<TWorkPool>(QStringLiteral("lower"), 2, 10), 10},
                   {"at the window's", std::make_unique<TWorkPool>(QStringLiteral("same"), 2, 0), window}};
  for (TCase& c : cases) {
    QObject context;
    TWorkGroup group(*c.Pool, &context);
    int got = -100;
    group.Run<int>([](const std::atomic<bool>&) { return getpriority(PRIO_PROCESS, 0); }, [&](int v) { got = v; });
    ASSERT_TRUE(SpinUntil([&] { return got != -100; })) << c.Name;
    EXPECT_EQ(got, c.Expected) << c.Name;
    EXPECT_EQ(getpriority(PRIO_PROCESS, 0), window) << "the window's thread itself lowered, " << c.Name;
  }
}

// The threads the user waits for take a processor from other programs
// within a short turn of their own; lowered work keeps the usual turn. A
// thread that asks keeps its niceness, and what it starts begins with the
// usual turn.
TEST(BackgroundWork, ThreadsAtTheWindowsPriorityAskForShortTurnsAndPassThemOnToNone) {
  const qint64 usual = UsualTurnWhereShortOnesAreGranted();
  if (usual == 0) GTEST_SKIP() << "this kernel grants no thread a turn of its own";
  const auto turns = [](std::function<void()> AAsk) {
    std::pair<qint64, qint64> got{-1, -1};
    std::thread([&] {
      AAsk();
      got.first = ThisThreadsTurnNs();
      std::thread([&] { got.second = ThisThreadsTurnNs(); }).join();
    }).join();
    return got;
  };
  struct TCase {
    const char* Name;
    int Nice;
    bool Short;
  } cases[] = {{"at the window's", 0, true}, {"beside the window", kBesideWindowNice, false}, {"lowered further", 10, false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const auto [own, started] = turns([&] { SetThisThreadsPriority(c.Nice); });
    if (c.Short)
      EXPECT_LT(own, usual);
    else
      EXPECT_EQ(own, usual);
    EXPECT_EQ(started, usual) << "a thread it started";
  }
  int nice = -100;
  const auto [own, started] = turns([&] {
    setpriority(PRIO_PROCESS, 0, 3);
    ShortenThisThreadsTurns();
    nice = getpriority(PRIO_PROCESS, 0);
  });
  EXPECT_LT(own, usual);
  EXPECT_EQ(started, usual);
  EXPECT_EQ(nice, 3) << "a thread run at nice 3 by its user";
}

TEST(BackgroundWork, DroppedWorkDeliversNothingAndQueuedWorkNeverRuns) {
  TWorkPool pool(QStringLiteral("test"), 1);
  QObject context;
  TWorkGroup group(pool, &context);
  QSemaphore started, release;
  std::atomic<int> ran{0};
  std::atomic<bool> sawStop{false};
  int delivered = 0;
  group.Run<int>(
      [&](const std::atomic<bool>& stopped) {
        ++ran;
        started.release();
        release.acquire();
        sawStop = stopped.load();
        return 1;
      },
      [&](int) { ++delivered; });
  for (int i = 0; i < 5; ++i)
    group.Run<int>([&](const std::atomic<bool>&) { return ++ran; }, [&](int) { ++delivered; });
  started.acquire();
  group.Drop();
  EXPECT_EQ(group.InFlight(), 0);
  release.release();
  group.WaitRunning();
  pool.Pool().waitForDone();
  QCoreApplication::processEvents();
  EXPECT_EQ(ran.load(), 1) << "queued pieces were taken back";
  EXPECT_TRUE(sawStop.load());
  EXPECT_EQ(delivered, 0);

  // The group goes on with a new round.
  group.Run<int>([](const std::atomic<bool>& stopped) { return stopped ? -1 : 7; }, [&](int v) { delivered = v; });
  ASSERT_TRUE(SpinUntil([&] { return delivered != 0; }));
  EXPECT_EQ(delivered, 7);
}

TEST(BackgroundWork, AnOwnerWaitsOnlyForItsOwnRunningWork) {
  // One thread, busy with another owner's long queue: the second owner's
  // end must not wait for that queue.
  TWorkPool pool(QStringLiteral("test"), 1);
  QObject context;
  auto other = std::make_unique<TWorkGroup>(pool, &context);
  QSemaphore hold, running;
  std::atomic<int> otherRan{0};
  for (int i = 0; i < 4; ++i)
    other->Run<int>(
        [&](const std::atomic<bool>&) {
          ++otherRan;
          running.release();
          hold.acquire();
          return 0;
        },
        [](int) {});
  running.acquire();
  std::atomic<bool> mineRan{false};
  QElapsedTimer t;
  {
    TWorkGroup mine(pool, &context);
    mine.Run<int>(
        [&](const std::atomic<bool>&) {
          mineRan = true;
          return 0;
        },
        [](int) {});
    t.start();
  }  // its end drops its queued piece and waits for nothing
  EXPECT_LT(t.elapsed(), 1000);
  EXPECT_FALSE(mineRan.load());
  hold.release(4);
  other.reset();
  pool.Pool().waitForDone();
  EXPECT_GE(otherRan.load(), 1);
}

// A fresh pool hands each piece straight to a thread it starts for it: the
// piece is out of the pool's queue, so it cannot be taken back, and has not
// started yet. Dropped then, it must hold nothing of its owner once the
// owner has waited: what its work captured may be freed next (a result
// already posted goes with the owner's events). Many rounds, each with
// fresh threads, give the drop that moment.
TEST(BackgroundWork, APieceDroppedAsThePoolHandsItOutHoldsNothingOnceWaitedFor) {
  constexpr int kRounds = 20, kPieces = 8;
  int holding = 0, delivered = 0;
  for (int round = 0; round < kRounds; ++round) {
    TWorkPool pool(QStringLiteral("test"), kPieces);
    QObject context;
    TWorkGroup group(pool, &context);
    auto owned = std::make_shared<int>(0);
    for (int i = 0; i < kPieces; ++i)
      group.Run<int>([owned](const std::atomic<bool>&) { return *owned; }, [&delivered](int) { ++delivered; });
    group.Drop();
    group.WaitRunning();
    holding += owned.use_count() > 1;
    pool.Pool().waitForDone();
  }
  QCoreApplication::processEvents();
  EXPECT_EQ(holding, 0) << "rounds whose dropped pieces still held their captures after the wait";
  EXPECT_EQ(delivered, 0);
}

// An owner whose work holds only its own copies frees its group, and then
// its context, while a piece still runs: nothing waits for the piece, which
// sees it is stopped, ends by itself, posts nothing to the context gone and
// frees what it held.
TEST(BackgroundWork, AGroupLetGoWithoutWaitingLeavesItsRunningPieceToEnd) {
  TWorkPool pool(QStringLiteral("test"), 1);
  auto context = std::make_unique<QObject>();
  auto group = std::make_unique<TWorkGroup>(pool, context.get());
  group->LetRunningEnd();
  QSemaphore started, release;
  std::atomic<bool> sawStop{false}, ended{false};
  auto owned = std::make_shared<int>(7);
  bool delivered = false;
  group->Run<int>(
      [&, owned](const std::atomic<bool>& stopped) {
        started.release();
        // Held until the test lets it go, or at the latest after a while, so
        // that a group that waits fails instead of hanging.
        (void)release.tryAcquire(1, 20000);
        sawStop = stopped.load();
        ended = true;
        return *owned;
      },
      [&](int) { delivered = true; });
  started.acquire();
  group.reset();
  context.reset();
  const bool endedWhenFreed = ended;
  release.release();
  pool.Pool().waitForDone();
  QCoreApplication::processEvents();
  EXPECT_FALSE(endedWhenFreed) << "the group's end waited for its running piece";
  EXPECT_TRUE(sawStop);
  EXPECT_FALSE(delivered);
  EXPECT_EQ(owned.use_count(), 1) << "the piece still holds its captures";
}

TEST(BackgroundWork, AContextGoneBeforeDeliveryIsNotCalled) {
  TWorkPool pool(QStringLiteral("test"), 1);
  auto context = std::make_unique<QObject>();
  TWorkGroup group(pool, context.get());
  bool delivered = false;
  group.Run<int>([](const std::atomic<bool>&) { return 1; }, [&](int) { delivered = true; });
  pool.Pool().waitForDone();
  context.reset();
  QCoreApplication::processEvents();
  EXPECT_FALSE(delivered);
}

TEST(BackgroundWork, AFailingPieceDeliversNothingAndLeavesTheGroupUsable) {
  TWorkPool pool(QStringLiteral("test"), 1);
  QObject context;
  TWorkGroup group(pool, &context);
  int delivered = 0;
  group.Run<int>([](const std::atomic<bool>&) -> int { throw std::runtime_error("unreadable"); },
                 [&](int) { ++delivered; });
  ASSERT_TRUE(SpinUntil([&] { return group.InFlight() == 0; }));
  EXPECT_EQ(delivered, 0);
}

// ---------------------------------------------------------------- a result ahead

TEST(BesideResult, TakeWaitsForTheResultOrWhatTheWorkThrew) {
  TWorkPool pool(QStringLiteral("test"), 1, 0);
  TBesideResult<QString> result(pool);
  EXPECT_FALSE(result.Started());
  QSemaphore release;
  result.Start([&release](const std::atomic<bool>&) {
    release.acquire();
    return QStringLiteral("next picture");
  });
  EXPECT_TRUE(result.Started());
  release.release();
  EXPECT_EQ(result.Take(), QStringLiteral("next picture"));
  EXPECT_FALSE(result.Started()) << "a result is taken once";
  result.Start([](const std::atomic<bool>&) -> QString { throw std::runtime_error("unreadable"); });
  EXPECT_THROW(result.Take(), std::runtime_error);
  EXPECT_FALSE(result.Started());
}

// Work held on a gate stands for a decode on a busy desktop. The gate opens
// by itself after a while, so that a wait fails the test rather than hangs.
TEST(BesideResult, DropAndTheEndLetRunningWorkGoWithoutWaiting) {
  for (const bool byEnd : {false, true}) {
    SCOPED_TRACE(byEnd ? "the holder's end" : "a drop");
    TWorkPool pool(QStringLiteral("test"), 1, 0);
    auto result = std::make_unique<TBesideResult<int>>(pool);
    QSemaphore started, release;
    std::atomic<bool> sawStop{false}, ended{false};
    auto owned = std::make_shared<int>(7);
    result->Start([&, owned](const std::atomic<bool>& stopped) {
      started.release();
      (void)release.tryAcquire(1, 20000);
      sawStop = stopped.load();
      ended = true;
      return *owned;
    });
    started.acquire();
    if (byEnd)
      result.reset();
    else
      result->Drop();
    const bool endedWhenLetGo = ended;
    release.release();
    pool.Pool().waitForDone();
    EXPECT_FALSE(endedWhenLetGo) << "letting the result go waited for its work";
    EXPECT_TRUE(sawStop) << "the work let go is told to stop";
    EXPECT_EQ(owned.use_count(), 1) << "the work still holds its captures";
    if (!byEnd) EXPECT_FALSE(result->Started());
  }
}

// A start lets the result before go as a drop does: one still queued never
// runs, and the new one is the one taken.
TEST(BesideResult, WorkLetGoWhileQueuedNeverRuns) {
  TWorkPool pool(QStringLiteral("test"), 1, 0);
  QSemaphore busy;
  pool.Start([&busy] { busy.acquire(); });
  std::atomic<int> dropped{0}, replaced{0};
  {
    TBesideResult<int> result(pool);
    result.Start([&dropped](const std::atomic<bool>&) { return ++dropped; });
    result.Drop();
    result.Start([&replaced](const std::atomic<bool>&) { return ++replaced; });
    result.Start([](const std::atomic<bool>&) { return 42; });
    busy.release();
    EXPECT_EQ(result.Take(), 42);
    pool.Start([&busy] { busy.acquire(); });
    result.Start([&dropped](const std::atomic<bool>&) { return ++dropped; });
    // Let go as its holder ends, while the pool is still busy.
  }
  busy.release();
  pool.Pool().waitForDone();
  EXPECT_EQ(dropped, 0);
  EXPECT_EQ(replaced, 0);
}

}  // namespace
