#include "platform/FreeMemory.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {
// Blocks from this size on get mappings of their own, given back the
// moment they are freed: the decoded pictures and the buffers of their
// reads. Left to itself the allocator raises this bound up to 32 MB as such
// blocks are freed, and the bound for giving back the free end of a heap
// with it up to 64 MB: that much could stay resident after a list had
// closed.
constexpr int kOwnMappingFrom = 1 << 20;
// The free end of a heap past this size goes back to the system as soon
// as a free makes it so.
constexpr int kGiveBackEndFrom = 256 << 10;

#if defined(__GLIBC__)
// Every thread allocates from the one heap the program starts with. Left to
// itself the allocator gives each thread that allocates a heap of its own
// (up to eight per processor: every pool thread, each list's statement
// thread). The walk below gives back the free blocks inside such a heap but
// never its free end, and a free end only shrinks when a large block is
// freed onto it: after a list closed, each worker's heap kept up to a
// megabyte of free memory resident, a different amount at each closing.
// The one heap's free end goes back with the walk. The decoded pictures,
// the large blocks the threads would contend for, have mappings of their
// own (kOwnMappingFrom). Set before any thread starts: a thread keeps the
// heap it was first given.
[[maybe_unused]] const bool gOneHeap = [] { return mallopt(M_ARENA_MAX, 1) == 1; }();
#endif
}  // namespace

void GiveBackFreeMemory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

namespace {
// One thread, made at the first call and kept: a thread made for each walk
// would cost the process its stack, and its start, each time.
struct TGiveBack {
  std::mutex Lock;
  std::condition_variable Wake;
  bool Due = false, Walking = false;
  std::chrono::steady_clock::time_point At;
  std::chrono::milliseconds Delay{0};

  TGiveBack() {
    // At the normal priority: the walk holds the heap's lock, and the
    // window's allocations wait for it.
    std::thread([this] { Run(); }).detach();
  }
  void Run() {
    std::unique_lock<std::mutex> lock(Lock);
    for (;;) {
      Wake.wait(lock, [this] { return Due; });
      // A later call moves the walk on: the last closing counts.
      while (std::chrono::steady_clock::now() < At) Wake.wait_until(lock, At);
      Due = false;
      Walking = true;
      lock.unlock();
      GiveBackFreeMemory();
      lock.lock();
      Walking = false;
    }
  }
  // Never freed: its thread lives as long as the process.
  static TGiveBack& Get() {
    static TGiveBack* const giveBack = new TGiveBack;
    return *giveBack;
  }
};
}  // namespace

void GiveBackFreeMemorySoon(int ADelayMs) {
  TGiveBack& g = TGiveBack::Get();
  {
    const std::lock_guard<std::mutex> lock(g.Lock);
    g.Due = true;
    g.Delay = std::chrono::milliseconds(std::max(0, ADelayMs));
    g.At = std::chrono::steady_clock::now() + g.Delay;
  }
  g.Wake.notify_all();
}

void PutOffGivingBackFreeMemory() {
  TGiveBack& g = TGiveBack::Get();
  const std::lock_guard<std::mutex> lock(g.Lock);
  if (g.Due) g.At = std::chrono::steady_clock::now() + g.Delay;
}

bool GivingBackFreeMemory() {
  TGiveBack& g = TGiveBack::Get();
  const std::lock_guard<std::mutex> lock(g.Lock);
  return g.Due || g.Walking;
}

void KeepFreeMemoryLow() {
#if defined(__GLIBC__)
  static const bool done = [] {
    mallopt(M_MMAP_THRESHOLD, kOwnMappingFrom);
    mallopt(M_TRIM_THRESHOLD, kGiveBackEndFrom);
    return true;
  }();
  (void)done;
#endif
}
