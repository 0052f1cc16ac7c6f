// The memory the program gives back: the threads that decode pictures
// allocate from the one heap the walk gives back whole, not from heaps of
// their own whose free end it leaves resident.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/BackgroundWork.h"
#include "platform/FreeMemory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

#if defined(__GLIBC__)
// The heaps the allocator has made so far, as it reports them itself.
int AllocatorHeaps() {
  char* text = nullptr;
  size_t size = 0;
  FILE* f = open_memstream(&text, &size);
  if (!f) return -1;
  malloc_info(0, f);
  std::fclose(f);
  const std::string info(text, size);
  std::free(text);
  int heaps = 0;
  for (size_t at = info.find("<heap nr="); at != std::string::npos; at = info.find("<heap nr=", at + 1)) ++heaps;
  return heaps;
}

// What a thread does with a picture's thumbnail: blocks of many sizes,
// kept a moment, then freed, some by another thread.
std::vector<void*> AllocateLikeADecode() {
  std::vector<void*> blocks;
  for (int size : {48, 200, 1024, 4096, 64 << 10, 90 << 10, 300 << 10}) blocks.push_back(std::malloc(size));
  return blocks;
}
#endif

TEST(FreeMemory, PoolAndOtherThreadsAllocateFromTheOneHeap) {
#if !defined(__GLIBC__)
  GTEST_SKIP() << "the heaps are the GNU C library's";
#else
  ASSERT_EQ(AllocatorHeaps(), 1);
  // A pool's threads at once, so that none can take the heap another left.
  TWorkPool pool(QStringLiteral("test"), 4);
  QObject context;
  std::vector<void*> handedOver;
  std::atomic<int> done{0};
  {
    TWorkGroup group(pool, &context);
    std::atomic<int> started{0};
    for (int i = 0; i < 4; ++i)
      group.Run<std::vector<void*>>(
          [&started](const std::atomic<bool>&) {
            ++started;
            QElapsedTimer t;
            t.start();
            while (started < 4 && t.elapsed() < 5000) QThread::msleep(1);
            return AllocateLikeADecode();
          },
          [&](std::vector<void*> blocks) {
            handedOver.insert(handedOver.end(), blocks.begin(), blocks.end());
            ++done;
          });
    QElapsedTimer t;
    t.start();
    while (done < 4 && t.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  ASSERT_EQ(done.load(), 4);
  // A thread of its own, as a list's statement thread is.
  std::thread([] {
    for (void* b : AllocateLikeADecode()) std::free(b);
  }).join();
  EXPECT_EQ(AllocatorHeaps(), 1);
  for (void* b : handedOver) std::free(b);
  GiveBackFreeMemory();
  EXPECT_EQ(AllocatorHeaps(), 1);
#endif
}

}  // namespace
