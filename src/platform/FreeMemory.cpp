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
// with it up to 64 MB; with one heap per worker thread, that much stayed
// resident in each after a list had closed.
constexpr int kOwnMappingFrom = 1 << 20;
// The free end of a heap past this size goes back to the system as soon
// as a free makes it so.
constexpr int kGiveBackEndFrom = 256 << 10;
}  // namespace

void GiveBackFreeMemory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

namespace {
// One thread, made at the first call and kept: a thread made for each walk
// would cost the process a heap of its own, and its stack, each time.
struct TGiveBack {
  std::mutex Lock;
  std::condition_variable Wake;
  bool Due = false, Walking = false;
  std::chrono::steady_clock::time_point At;
  std::chrono::milliseconds Delay{0};

  TGiveBack() {
    // At the normal priority: the walk holds each heap's lock in turn, and
    // the window's allocations wait for it on their own heap.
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
