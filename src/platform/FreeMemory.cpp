#include "platform/FreeMemory.h"

#include <algorithm>
#include <chrono>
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
std::mutex gSoonLock;
bool gSoonRunning = false, gSoonAgain = false;
}  // namespace

void GiveBackFreeMemorySoon(int ADelayMs) {
  const std::lock_guard<std::mutex> lock(gSoonLock);
  if (gSoonRunning) {
    gSoonAgain = true;
    return;
  }
  gSoonRunning = true;
  // At the normal priority: the walk holds each heap's lock in turn, and
  // the window's allocations wait for it on their own heap.
  std::thread([ADelayMs] {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::max(0, ADelayMs)));
    for (;;) {
      GiveBackFreeMemory();
      const std::lock_guard<std::mutex> lock(gSoonLock);
      if (!gSoonAgain) {
        gSoonRunning = false;
        return;
      }
      gSoonAgain = false;
    }
  }).detach();
}

bool GivingBackFreeMemory() {
  const std::lock_guard<std::mutex> lock(gSoonLock);
  return gSoonRunning;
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
