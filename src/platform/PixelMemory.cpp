#include "platform/PixelMemory.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>

namespace {

// The size of the system's large pages on x86-64 and arm64 (with 4 kB pages).
constexpr size_t kLargePage = size_t(2) << 20;

// Below this a picture fits a few hundred small pages at most and a whole
// large page would waste more than it holds.
constexpr qsizetype kLargePictureBytes = qsizetype(1) << 20;

struct TLargeMapping {
  void* Data;
  size_t Size;
};

void UnmapLarge(void* AInfo) {
  const TLargeMapping* m = static_cast<TLargeMapping*>(AInfo);
  munmap(m->Data, m->Size);
  delete m;
}

size_t WholeLargePages(size_t ASize) { return (ASize + kLargePage - 1) & ~(kLargePage - 1); }

// ASize bytes (whole large pages) starting on a large page's bound: the
// system backs only whole aligned large pages with one.
void* MapLarge(size_t size) {
  void* p = mmap(nullptr, size + kLargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  const uintptr_t start = reinterpret_cast<uintptr_t>(p);
  const uintptr_t aligned = (start + kLargePage - 1) & ~uintptr_t(kLargePage - 1);
  if (aligned > start) munmap(p, aligned - start);
  const uintptr_t end = start + size + kLargePage;
  if (end > aligned + size) munmap(reinterpret_cast<void*>(aligned + size), end - (aligned + size));
#ifdef MADV_HUGEPAGE
  // A system that keeps large pages for those who ask: this asks. Without
  // them the picture simply lies on small pages.
  madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
#endif
  return reinterpret_cast<void*>(aligned);
}

}  // namespace

uchar* MapPixels(qsizetype ASize) {
  int flags = MAP_PRIVATE | MAP_ANONYMOUS;
#ifdef MAP_POPULATE
  flags |= MAP_POPULATE;
#endif
  void* p = mmap(nullptr, size_t(ASize), PROT_READ | PROT_WRITE, flags, -1, 0);
  return p == MAP_FAILED ? nullptr : static_cast<uchar*>(p);
}

void UnmapPixels(uchar* AData, qsizetype ASize) {
  if (AData) munmap(AData, size_t(ASize));
}

QImage NewLargePicture(const QSize& ASize, QImage::Format AFormat) {
  if (ASize.isEmpty()) return QImage();
  const int depth = QImage::toPixelFormat(AFormat).bitsPerPixel();
  // Rows padded to 4 bytes, as QImage pads its own.
  const qsizetype bytesPerLine = (qsizetype(ASize.width()) * depth + 31) / 32 * 4;
  const qsizetype bytes = bytesPerLine * ASize.height();
  if (depth <= 0 || bytes < kLargePictureBytes) return QImage(ASize, AFormat);
  const size_t size = WholeLargePages(size_t(bytes));
  void* data = MapLarge(size);
  if (!data) return QImage(ASize, AFormat);
  TLargeMapping* mapping = new (std::nothrow) TLargeMapping{data, size};
  if (!mapping) {
    munmap(data, size);
    return QImage(ASize, AFormat);
  }
  QImage picture(static_cast<uchar*>(data), ASize.width(), ASize.height(), bytesPerLine, AFormat, UnmapLarge,
                 mapping);
  if (picture.isNull()) UnmapLarge(mapping);
  return picture;
}
