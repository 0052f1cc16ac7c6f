#include "lib/picture/ImageUtils.h"

#include <QFileInfo>
#include <QPainter>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <cstring>
#include <new>
#include <stdexcept>
#include <thread>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "lib/app/FileUtils.h"
#include "lib/jpeg/JpegCodec.h"
#include "platform/BackgroundWork.h"
#include "platform/Delphi.h"
#include "platform/PixelMemory.h"

// jpeglib.h needs size_t and FILE declared before it.
#include <cstdio>
#include <jpeglib.h>
// After jpeglib.h: which message numbers exist, and so the value of every
// later one, depends on the version and coders jpeglib.h declares.
#include <jerror.h>

QString IMAGEUTIL_0001 = QStringLiteral("Can only work with a 32 bits bitmap.");
QString IMAGEUTIL_0002 = QStringLiteral("Can only rotate a 32 bits bitmap.");
QString IMAGEUTIL_0003 = QStringLiteral("The angle is not positive value or a multiple of 90 degrees.");
const QString IU_FLIP24_ERROR = QStringLiteral("Can Flip/Reverse only 24-bit bitmap");
const QString IU_ROTATE24_ERROR = QStringLiteral("Can Rotate90 only 24-bit bitmap");
const QString IU_ANGLE24_ERROR = QStringLiteral("Rotate90:  Angle not positive multiple of 90 degrees");

namespace {

inline int clamp255(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

bool isByteOrder32(const QImage& img) {
  return img.format() == QImage::Format_RGB32 || img.format() == QImage::Format_ARGB32;
}

// A private 32-bit copy to work in; a picture of another layout is converted,
// since its scan lines cannot be read as four-byte pixels.
QImage workCopy32(const QImage& src) {
  if (src.isNull()) return QImage();
  return isByteOrder32(src) ? src.copy() : src.convertToFormat(QImage::Format_RGB32);
}

// The threads the picture operations share their bands of rows with: kept
// from one operation to the next, so that a preview or a move starts no
// thread, and apart from the application's pools, so that it never waits
// behind a page's or a list's pictures. At the window's priority: the
// window's thread works a band itself and waits for the others.
TWorkPool& bandPool() {
  // Freed at the program's end, after the last operation.
  static TWorkPool pool(QStringLiteral("PictureBands"), std::max(1, std::min(8, QThread::idealThreadCount()) - 1), 0);
  return pool;
}

// Runs ABody(from, to) over the rows [0, ARows) of a picture of APixels
// pixels, in bands on several threads when the picture is large enough to
// repay them; the editor's previews keep up with a slider that way. A row
// must depend on nothing that another band writes.
template <class F>
void inRowBands(int ARows, qsizetype APixels, F ABody) {
  constexpr qsizetype kParallelPixels = 200000;
  const int threads = std::min(8, QThread::idealThreadCount());
  if (APixels < kParallelPixels || threads < 2 || ARows < 2 * threads) {
    ABody(0, ARows);
    return;
  }
  // Four bands a thread, taken in turn by whichever thread is free: on a
  // busy machine a thread the system leaves waiting holds up one small band
  // at most, and one that starts late finds nothing left and touches nothing.
  struct TBands {
    int Count = 0, Step = 0, Rows = 0;
    std::atomic<int> Next{0}, Done{0};
    std::function<void(int, int)> Body;  // valid until Done reaches Count
    std::mutex Lock;
    std::condition_variable Finished;
  };
  auto bands = std::make_shared<TBands>();
  bands->Rows = ARows;
  bands->Step = (ARows + threads * 4 - 1) / (threads * 4);
  bands->Count = (ARows + bands->Step - 1) / bands->Step;
  bands->Body = [&ABody](int from, int to) { ABody(from, to); };
  const auto work = [](TBands& b) {
    for (int i = b.Next.fetch_add(1); i < b.Count; i = b.Next.fetch_add(1)) {
      b.Body(i * b.Step, std::min(b.Rows, (i + 1) * b.Step));
      if (b.Done.fetch_add(1) + 1 == b.Count) {
        const std::lock_guard<std::mutex> lock(b.Lock);
        b.Finished.notify_all();
      }
    }
  };
  for (int i = 1; i < threads; ++i) bandPool().Start([bands, work] { work(*bands); });
  work(*bands);
  std::unique_lock<std::mutex> lock(bands->Lock);
  bands->Finished.wait(lock, [&] { return bands->Done.load() == bands->Count; });
}

// The part APart of a result of ASize, cut to the result; ATarget must be
// a 32-bit picture of that size, made by the caller.
QRect resultPart(const QImage& ATarget, const QSize& ASize, const QRect& APart) {
  // A target of the wrong shape would be written out of bounds.
  if (!isByteOrder32(ATarget) || ATarget.size() != ASize)
    throw std::invalid_argument("part: target of the wrong size or format");
  return APart.intersected(QRect(QPoint(0, 0), ASize));
}

// The picture read as four-byte pixels: itself when it is, else converted.
QImage readable32(const QImage& src) {
  return src.isNull() || isByteOrder32(src) ? src : src.convertToFormat(QImage::Format_RGB32);
}

// Runs ABody(out, in, width) over the rows of APart of the 32-bit pictures
// dst and src (of the same size), in bands on several threads when the part
// is large: out and in are the part's first pixel on a row.
template <class F>
void forPartRows(const QImage& src, QImage& dst, const QRect& APart, F ABody) {
  if (APart.isEmpty()) return;
  const int left = APart.left(), top = APart.top(), w = APart.width();
  uchar* const out = dst.bits();
  const uchar* const in = src.constBits();
  const qsizetype outLine = dst.bytesPerLine(), inLine = src.bytesPerLine();
  inRowBands(APart.height(), qsizetype(w) * APart.height(), [&](int from, int to) {
    for (int y = top + from; y < top + to; ++y) ABody(out + y * outLine + left * 4, in + y * inLine + left * 4, w);
  });
}

// Calls f(r, g, b) with the channels of every pixel of APart of src (a
// 32-bit picture) and writes the new values, limited to 0..255, at the same
// place in dst; the fourth byte is copied.
template <class F>
void mapPixelsPart(const QImage& src, QImage& dst, const QRect& APart, F f) {
  forPartRows(src, dst, APart, [&](uchar* d, const uchar* s, int w) {
    for (int x = 0; x < w; ++x, d += 4, s += 4) {
      int red = s[2], green = s[1], blue = s[0];
      f(red, green, blue);
      d[3] = s[3];
      d[2] = uchar(clamp255(red));
      d[1] = uchar(clamp255(green));
      d[0] = uchar(clamp255(blue));
    }
  });
}

// The same over the whole picture, into a new 32-bit picture.
template <class F>
QImage mapPixels(const QImage& src, F f) {
  const QImage in = readable32(src);
  if (in.isNull()) return QImage();
  QImage r(in.size(), in.format());
  if (r.isNull()) return r;
  mapPixelsPart(in, r, r.rect(), f);
  return r;
}

// A channel operation that depends on the channel alone, as a table of the
// 256 values it gives: one table look-up a channel instead of the sum.
struct TChannelTable {
  uchar v[256];
};

template <class F>
TChannelTable channelTable(F f) {
  TChannelTable t;
  for (int i = 0; i < 256; ++i) t.v[i] = uchar(clamp255(f(i)));
  return t;
}

TChannelTable composed(const TChannelTable& first, const TChannelTable& then) {
  TChannelTable t;
  for (int i = 0; i < 256; ++i) t.v[i] = then.v[first.v[i]];
  return t;
}

void mapChannelsPart(const QImage& src, QImage& dst, const QRect& APart, const TChannelTable& red,
                     const TChannelTable& green, const TChannelTable& blue) {
  forPartRows(src, dst, APart, [&](uchar* d, const uchar* s, int w) {
    for (int x = 0; x < w; ++x, d += 4, s += 4) {
      d[3] = s[3];
      d[2] = red.v[s[2]];
      d[1] = green.v[s[1]];
      d[0] = blue.v[s[0]];
    }
  });
}

QImage mapChannels(const QImage& src, const TChannelTable& red, const TChannelTable& green,
                   const TChannelTable& blue) {
  const QImage in = readable32(src);
  if (in.isNull()) return QImage();
  QImage r(in.size(), in.format());
  if (r.isNull()) return r;
  mapChannelsPart(in, r, r.rect(), red, green, blue);
  return r;
}

TChannelTable contrastTable(int pLevel) {
  const int k = pLevel * 256 / 100;
  return channelTable([k](int c) { return c + (k * (c - 127)) / 256; });
}

TChannelTable brightnessTable(int pLevel) {
  const int f = pLevel + 256;
  return channelTable([f](int c) { return (c * f) / 256; });
}

TChannelTable offsetTable(int pOffset) {
  return channelTable([pOffset](int c) { return c + pOffset; });
}

// ------------------------------------------------------------ hue, saturation, lightness

void rgbToHsl(int R, int G, int B, float& H, float& S, float& L) {
  const float r = R / 255.0f, g = G / 255.0f, b = B / 255.0f;
  const float mx = std::max(r, std::max(g, b));
  const float mn = std::min(r, std::min(g, b));
  L = (mx + mn) / 2.0f;
  if (mx == mn) {
    H = 0.0f;
    S = 0.0f;
    return;
  }
  const float d = mx - mn;
  S = L >= 0.5f ? d / (2.0f - mx - mn) : d / (mx + mn);
  if (r == mx)
    H = (g - b) / d;
  else if (g != mx)
    H = (r - g) / d + 4.0f;
  else
    H = (b - r) / d + 2.0f;
  H = H / 6.0f;
  if (H < 0.0f) H += 1.0f;
}

// h - std::floor(h), the same value, without the library call for the
// range a hue takes here (the call, made four times a pixel, cost the
// colour previews more than the rest of their arithmetic).
inline float hueFraction(float h) {
  if (h >= 0.0f && h < 1.0f) return h;
  if (h >= 1.0f && h < 2.0f) return h - 1.0f;
  if (h >= -1.0f && h < 0.0f) return h - -1.0f;
  return h - std::floor(h);
}

float hueToValue(float m1, float m2, float h) {
  h = hueFraction(h);
  if (6.0f * h < 1.0f) return m1 + (m2 - m1) * 6.0f * h;
  if (2.0f * h < 1.0f) return m2;
  if (3.0f * h < 2.0f) return m1 + (m2 - m1) * (2.0f / 3.0f - h) * 6.0f;
  return m1;
}

// Rounded half to even, as delphi::Round, here where the compiler can inline
// it: below 2^23, adding and taking away 2^23 rounds a float to an integer
// in the default rounding mode, exactly as nearbyint does, without its
// library call.
int toChannel(float v) {
  const float x = v * 255.0f;
  if (!(x >= 0.0f && x < 8388608.0f)) return clamp255(int(std::nearbyint(double(x))));
  return clamp255(int((x + 8388608.0f) - 8388608.0f));
}

void hslToRgb(float H, float S, float L, int& R, int& G, int& B) {
  if (S == 0.0f) {
    R = G = B = toChannel(L);
    return;
  }
  const float m2 = L <= 0.5f ? L * (1.0f + S) : L + S - L * S;
  const float m1 = 2.0f * L - m2;
  R = toChannel(hueToValue(m1, m2, H + 1.0f / 3.0f));
  G = toChannel(hueToValue(m1, m2, H));
  B = toChannel(hueToValue(m1, m2, H - 1.0f / 3.0f));
}

float limitUnit(float v) {
  if (v >= 1.0f) return 0.999f;
  if (v <= 0.0f) return 0.001f;
  return v;
}

// ------------------------------------------------------------ filters

struct TKernel {
  int w[9];
  int divisor;
};

const TKernel kKernels[13] = {
    {{0, 0, 0, 0, 1, 0, 0, 0, 0}, 1},              // neutral
    {{0, 0, 0, 0, 1, 1, 0, 1, 1}, 4},              // anti-alias
    {{1, 2, 1, 2, 20, 2, 1, 2, 1}, 32},            // soften
    {{2, 1, 2, 1, 20, 1, 2, 1, 2}, 32},            // soften more
    {{-1, -2, -1, -2, 28, -2, -1, -2, -1}, 16},    // sharpen
    {{0, -1, 0, -1, 6, -1, 0, -1, 0}, 2},          // sharpen more
    {{-5, -5, -5, -5, 42, -5, -5, -5, -5}, 2},     // intaglio
    {{-1, -1, -1, -1, 9, -1, -1, -1, -1}, 1},      // glaze engraved
    {{0, -1, 0, -1, 1, 1, 0, 1, 0}, 1},            // relief
    {{0, 0, 0, 0, 1, 0, 0, 0, 0}, 1},              // stamp
    {{1, 1, 1, 1, -8, 1, 1, 1, 1}, 1},             // feature
    {{3, 3, 3, 3, -25, 3, 3, 3, 3}, 1},            // wax
    {{0, -1, -1, 0, 2, 0, 0, 0, 0}, 1},            // sculpture
};

inline void writeFiltered(uchar* d, int red, int green, int blue, bool grey) {
  if (grey) {
    const int avg = (red + green + blue) / 3;
    red = green = blue = avg;
  }
  d[2] = uchar(clamp255(red));
  d[1] = uchar(clamp255(green));
  d[0] = uchar(clamp255(blue));
}

QImage filterByMatrix(const QImage& src, const TKernel& k, bool grey) {
  const QImage s = isByteOrder32(src) ? src : src.convertToFormat(QImage::Format_RGB32);
  QImage r = s.copy();
  const int w = r.width(), h = r.height();
  if (w == 0 || h == 0) return r;
  std::vector<const uchar*> srcRows(static_cast<size_t>(h));
  std::vector<uchar*> dstRows(static_cast<size_t>(h));
  for (int y = 0; y < h; ++y) {
    srcRows[size_t(y)] = s.constScanLine(y);
    dstRows[size_t(y)] = r.scanLine(y);
  }
  for (int y = 0; y < h; ++y) {
    const bool rowInside = y > 0 && y < h - 1;
    for (int x = 0; x < w; ++x) {
      const bool inside = rowInside && x > 0 && x < w - 1;
      int sr = 0, sg = 0, sb = 0;
      int i = 0;
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx, ++i) {
          const int wt = k.w[i];
          if (wt == 0) continue;
          int nx = x + dx, ny = y + dy;
          // A neighbour outside the picture is replaced by the pixel itself.
          if (!inside && (nx < 0 || nx >= w || ny < 0 || ny >= h)) {
            nx = x;
            ny = y;
          }
          const uchar* p = srcRows[size_t(ny)] + nx * 4;
          sb += p[0] * wt;
          sg += p[1] * wt;
          sr += p[2] * wt;
        }
      }
      writeFiltered(dstRows[size_t(y)] + x * 4, sr / k.divisor, sg / k.divisor, sb / k.divisor, grey);
    }
  }
  return r;
}

// T[i] = round((i / 255) ^ 0.33 * 128).
const int* balanceTable() {
  static const std::vector<int> table = [] {
    std::vector<int> t(256);
    for (int i = 0; i < 256; ++i) t[size_t(i)] = int(delphi::Round(std::pow(i / 255.0, 0.33) * 128.0));
    return t;
  }();
  return table.data();
}

// The pixel filters depend on the pixel alone, so applying one ATimes over
// is done pixel by pixel in one pass over the picture, with the same result
// as ATimes passes.
QImage filterByScanLine(const QImage& src, int id, bool grey, int times = 1) {
  const int* T = (id == FILTER_FOG) ? nullptr : balanceTable();
  QImage r = workCopy32(src);
  if (r.isNull()) return r;
  const int w = r.width(), h = r.height();
  uchar* const bits = r.bits();
  const qsizetype line = r.bytesPerLine();
  inRowBands(h, qsizetype(w) * h, [&](int from, int to) {
  for (int y = from; y < to; ++y) {
    uchar* p = bits + y * line;
    for (int x = 0; x < w; ++x, p += 4) {
      for (int k = 0; k < times; ++k) {
        const int R = p[2], G = p[1], B = p[0];
        int nr, ng, nb;
        if (id == FILTER_FOG) {
          nr = (3 * R + 255) / 4;
          ng = (3 * G + 255) / 4;
          nb = (3 * B + 255) / 4;
        } else {
          const int wt = T[(R + G + B) / 3];
          if (id == FILTER_BALANCE_FLESH) {
            nr = R + ((4 - wt) * 16) / 256;
            ng = G + ((8 - wt) * 4) / 256;
            nb = B + (wt * 10) / 256;
          } else {
            nr = R + ((4 - wt) * 14) / 256;
            ng = G + ((8 - wt) * 2) / 256;
            nb = B + (wt * 9) / 256;
          }
        }
        writeFiltered(p, nr, ng, nb, grey);
      }
    }
  }
  });
  return r;
}

// ------------------------------------------------------------ quarter turns

// q as the original computes it: (angle div 90) mod 4, both truncating, so
// negative angles give a negative q.
int quarterOf(int angle) { return (angle / 90) % 4; }

// q = 1 or 3 into r, already H x W in src's format.
template <int BPP>
void quarterTurnInto(const QImage& src, int q, QImage& r) {
  const int W = src.width(), H = src.height();
  // Square tiles, so that the rows read and the rows written both stay in
  // the cache: walking whole columns of a large picture misses it at every
  // pixel.
  constexpr int kTile = 64;
  uchar* const out = r.bits();
  const qsizetype outLine = r.bytesPerLine(), inLine = src.bytesPerLine();
  const uchar* const in = src.constBits();
  inRowBands((W + kTile - 1) / kTile, qsizetype(W) * H, [&](int fromTile, int toTile) {
    for (int ty = fromTile * kTile; ty < std::min(W, toTile * kTile); ty += kTile) {
      const int tyEnd = std::min(W, ty + kTile);
      for (int tx = 0; tx < H; tx += kTile) {
        const int txEnd = std::min(H, tx + kTile);
        for (int dy = ty; dy < tyEnd; ++dy) {
          uchar* d = out + dy * outLine + tx * BPP;
          for (int dx = tx; dx < txEnd; ++dx, d += BPP) {
            // q = 1: (x, y) goes to (y, W - 1 - x); q = 3: (x, y) goes to (H - 1 - y, x).
            const int sx = q == 1 ? W - 1 - dy : dy;
            const int sy = q == 1 ? dx : H - 1 - dx;
            std::memcpy(d, in + sy * inLine + sx * BPP, BPP);
          }
        }
      }
    }
  });
}

template <int BPP>
QImage quarterTurn(const QImage& src, int q) {
  if (q == 0) return src.copy();
  if (q == 2) return src.mirrored(true, true);
  QImage r(src.height(), src.width(), src.format());
  if (!r.isNull()) quarterTurnInto<BPP>(src, q, r);
  return r;
}

bool is24(const QImage& img) {
  return img.format() == QImage::Format_BGR888 || img.format() == QImage::Format_RGB888;
}

// ------------------------------------------------------------ resampling

// Each destination sample is a weighted sum of a run of source samples; the
// weights are fixed point and add up to exactly 1 << kWeightBits.
constexpr int kWeightBits = 14;

struct TContrib {
  int start;
  int count;
  int offset;  // into the weight table
};

void buildContribs(int srcLen, int dstLen, std::vector<TContrib>& contribs, std::vector<int>& weights) {
  contribs.resize(size_t(dstLen));
  weights.clear();
  const double scale = double(srcLen) / double(dstLen);
  std::vector<double> w;
  for (int d = 0; d < dstLen; ++d) {
    int first = 0;
    w.clear();
    if (scale >= 1.0) {
      // Area average: each source sample counts by how much of it the
      // destination sample covers.
      const double a = d * scale, b = std::min(double(srcLen), (d + 1) * scale);
      first = std::min(srcLen - 1, int(std::floor(a)));
      const int last = std::max(first, std::min(srcLen - 1, int(std::ceil(b)) - 1));
      for (int i = first; i <= last; ++i) w.push_back(std::max(0.0, std::min(b, i + 1.0) - std::max(a, double(i))));
    } else {
      // Enlargement: linear between the two nearest source samples.
      double centre = (d + 0.5) * scale - 0.5;
      centre = std::max(0.0, std::min(double(srcLen - 1), centre));
      first = int(std::floor(centre));
      const double frac = centre - first;
      w.push_back(1.0 - frac);
      if (first + 1 < srcLen) w.push_back(frac);
    }
    // Drop empty weights at both ends.
    size_t lo = 0, hi = w.size();
    while (hi - lo > 1 && w[lo] <= 0.0) ++lo;
    while (hi - lo > 1 && w[hi - 1] <= 0.0) --hi;
    double sum = 0;
    for (size_t i = lo; i < hi; ++i) sum += w[i];
    if (sum <= 0) sum = 1;
    TContrib c{first + int(lo), int(hi - lo), int(weights.size())};
    int total = 0, biggest = 0;
    for (size_t i = lo; i < hi; ++i) {
      const int iw = int(std::lround(w[i] / sum * (1 << kWeightBits)));
      weights.push_back(iw);
      total += iw;
      if (iw > weights[size_t(c.offset + biggest)]) biggest = int(i - lo);
    }
    weights[size_t(c.offset + biggest)] += (1 << kWeightBits) - total;
    contribs[size_t(d)] = c;
  }
}

// Blends the source rows of one result row into 16-bit samples holding
// value * 128. Two rows at a time, sixteen bytes at a time where the
// processor has SSE2.
constexpr int kMidShift = kWeightBits - 7;
// Samples a blended row holds past its last pixel: what a four-sample load
// of its last 24-bit pixel reads.
constexpr size_t kMidPadding = 4;

void blendRows(const uchar* const* rows, const int* w, int count, size_t len, int16_t* mid) {
  size_t k = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i half = _mm_set1_epi32(1 << (kMidShift - 1));
  for (; k + 16 <= len; k += 16) {
    __m128i a0 = half, a1 = half, a2 = half, a3 = half;
    for (int i = 0; i < count; i += 2) {
      const bool pair = i + 1 < count;
      const int w1 = pair ? w[i + 1] : 0;
      const __m128i wp = _mm_set1_epi32(int((uint32_t(w1) << 16) | uint32_t(w[i] & 0xFFFF)));
      const __m128i r0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[i] + k));
      const __m128i r1 = pair ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[i + 1] + k)) : zero;
      const __m128i r0l = _mm_unpacklo_epi8(r0, zero), r0h = _mm_unpackhi_epi8(r0, zero);
      const __m128i r1l = _mm_unpacklo_epi8(r1, zero), r1h = _mm_unpackhi_epi8(r1, zero);
      a0 = _mm_add_epi32(a0, _mm_madd_epi16(_mm_unpacklo_epi16(r0l, r1l), wp));
      a1 = _mm_add_epi32(a1, _mm_madd_epi16(_mm_unpackhi_epi16(r0l, r1l), wp));
      a2 = _mm_add_epi32(a2, _mm_madd_epi16(_mm_unpacklo_epi16(r0h, r1h), wp));
      a3 = _mm_add_epi32(a3, _mm_madd_epi16(_mm_unpackhi_epi16(r0h, r1h), wp));
    }
    a0 = _mm_srai_epi32(a0, kMidShift);
    a1 = _mm_srai_epi32(a1, kMidShift);
    a2 = _mm_srai_epi32(a2, kMidShift);
    a3 = _mm_srai_epi32(a3, kMidShift);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(mid + k), _mm_packs_epi32(a0, a1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(mid + k + 8), _mm_packs_epi32(a2, a3));
  }
#endif
  for (; k < len; ++k) {
    int32_t a = 1 << (kMidShift - 1);
    for (int i = 0; i < count; ++i) a += int32_t(rows[i][k]) * w[i];
    mid[k] = int16_t(a >> kMidShift);
  }
}

// The weights of a resampling from one size to another.
struct TResamplePlan {
  int srcWidth = 0, srcHeight = 0;
  std::vector<TContrib> cx, cy;
  std::vector<int> wx, wy;
  int maxRows = 1;  // most source rows one result row blends

  TResamplePlan(int sw, int sh, int dw, int dh) : srcWidth(sw), srcHeight(sh) {
    buildContribs(sw, dw, cx, wx);
    buildContribs(sh, dh, cy, wy);
    for (const TContrib& c : cy) maxRows = std::max(maxRows, c.count);
  }
};

// One result row: its source rows are blended first, then each result pixel
// blends its run of the blended samples.
template <int BPP>
void resampleRow(const TResamplePlan& plan, const uchar* const* rows, int y, int16_t* mid, uchar* d, int dw) {
  const TContrib& c = plan.cy[size_t(y)];
  blendRows(rows, plan.wy.data() + c.offset, c.count, size_t(plan.srcWidth) * BPP, mid);
  constexpr int shift = kWeightBits + 7;
  for (int x = 0; x < dw; ++x, d += 3) {
    const TContrib& h = plan.cx[size_t(x)];
    const int* w = plan.wx.data() + h.offset;
    const int16_t* p = mid + size_t(h.start) * BPP;
#if defined(__SSE2__)
    // The three samples of two neighbouring source pixels side by side, so
    // that one multiply-add weighs both: the same sums as below, in a
    // quarter of the instructions. A load reads one sample past the last
    // pixel; the blended row has room for it (kMidPadding).
    __m128i acc = _mm_set1_epi32(1 << (shift - 1));
    int i = 0;
    for (; i + 1 < h.count; i += 2, p += 2 * BPP) {
      const __m128i s0 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
      const __m128i s1 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + BPP));
      const __m128i wp = _mm_set1_epi32(int((uint32_t(w[i + 1]) << 16) | uint32_t(w[i] & 0xFFFF)));
      acc = _mm_add_epi32(acc, _mm_madd_epi16(_mm_unpacklo_epi16(s0, s1), wp));
    }
    if (i < h.count) {
      const __m128i s0 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
      acc = _mm_add_epi32(acc, _mm_madd_epi16(_mm_unpacklo_epi16(s0, _mm_setzero_si128()),
                                              _mm_set1_epi32(w[i] & 0xFFFF)));
    }
    alignas(16) int32_t sum[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(sum), acc);
    const int32_t b = sum[0], g = sum[1], r = sum[2];
#else
    int32_t b = 1 << (shift - 1), g = b, r = b;
    for (int i = 0; i < h.count; ++i, p += BPP) {
      b += int32_t(p[0]) * w[i];
      g += int32_t(p[1]) * w[i];
      r += int32_t(p[2]) * w[i];
    }
#endif
    d[0] = uchar(clamp255(b >> shift));
    d[1] = uchar(clamp255(g >> shift));
    d[2] = uchar(clamp255(r >> shift));
  }
}

// A whole source picture into dst.
template <int BPP>
void resample(const QImage& src, QImage& dst) {
  const TResamplePlan plan(src.width(), src.height(), dst.width(), dst.height());
  std::vector<int16_t> mid(size_t(src.width()) * BPP + kMidPadding);
  std::vector<const uchar*> rows;
  for (int y = 0; y < dst.height(); ++y) {
    const TContrib& c = plan.cy[size_t(y)];
    rows.clear();
    for (int i = 0; i < c.count; ++i) rows.push_back(src.constScanLine(c.start + i));
    resampleRow<BPP>(plan, rows.data(), y, mid.data(), dst.scanLine(y), dst.width());
  }
}

// The same resampling for 24-bit source rows that arrive one at a time, top
// to bottom (from a decoder): only the few rows the next result row still
// needs are kept, in a ring, so the source is never held whole. A result row
// is written as soon as its last source row is in.
class TRowResampler {
 public:
  TRowResampler(int sw, int sh, QImage& dst)
      : FPlan(sw, sh, dst.width(), dst.height()),
        FDst(dst),
        FRing(size_t(FPlan.maxRows) * size_t(sw) * 3),
        FMid(size_t(sw) * 3 + kMidPadding),
        FRows(size_t(FPlan.maxRows)) {}

  // Where the next source row goes (width * 3 bytes).
  uchar* Slot() { return slotOf(FNextSource); }

  // The row in Slot() is complete.
  void Commit() {
    const int row = FNextSource++;
    while (FNextResult < FDst.height()) {
      const TContrib& c = FPlan.cy[size_t(FNextResult)];
      if (c.start + c.count - 1 > row) break;
      for (int i = 0; i < c.count; ++i) FRows[size_t(i)] = slotOf(c.start + i);
      resampleRow<3>(FPlan, FRows.data(), FNextResult, FMid.data(), FDst.scanLine(FNextResult), FDst.width());
      ++FNextResult;
    }
  }

  int SourceRows() const { return FNextSource; }

 private:
  uchar* slotOf(int row) {
    return FRing.data() + size_t(row % FPlan.maxRows) * size_t(FPlan.srcWidth) * 3;
  }

  TResamplePlan FPlan;
  QImage& FDst;
  std::vector<uchar> FRing;
  std::vector<int16_t> FMid;
  std::vector<const uchar*> FRows;
  int FNextSource = 0;
  int FNextResult = 0;
};

TRect ordered(const TRect& r) {
  return TRect{std::min(r.Left, r.Right), std::min(r.Top, r.Bottom), std::max(r.Left, r.Right),
               std::max(r.Top, r.Bottom)};
}

}  // namespace

// ============================================================ colours and filters

QImage IU_ModifyRGB(const QImage& pBitmap, int pRed, int pGreen, int pBlue) {
  return mapChannels(pBitmap, offsetTable(pRed), offsetTable(pGreen), offsetTable(pBlue));
}

void IU_ModifyRGBPart(const QImage& pBitmap, int pRed, int pGreen, int pBlue, QImage& ATarget, const QRect& APart) {
  const QRect part = resultPart(ATarget, pBitmap.size(), APart);
  mapChannelsPart(readable32(pBitmap), ATarget, part, offsetTable(pRed), offsetTable(pGreen), offsetTable(pBlue));
}

QImage IU_ModifyContrast(const QImage& pBitmap, int pLevel) {
  const TChannelTable t = contrastTable(pLevel);
  return mapChannels(pBitmap, t, t, t);
}

QImage IU_ModifyBrightness(const QImage& pBitmap, int pLevel) {
  const TChannelTable t = brightnessTable(pLevel);
  return mapChannels(pBitmap, t, t, t);
}

QImage IU_ModifyContrastBrightness(const QImage& pBitmap, int pContrastLevel, int pBrightness) {
  const TChannelTable t = composed(contrastTable(pContrastLevel), brightnessTable(pBrightness));
  return mapChannels(pBitmap, t, t, t);
}

void IU_ModifyContrastBrightnessPart(const QImage& pBitmap, int pContrastLevel, int pBrightness, QImage& ATarget,
                                     const QRect& APart) {
  const QRect part = resultPart(ATarget, pBitmap.size(), APart);
  const TChannelTable t = composed(contrastTable(pContrastLevel), brightnessTable(pBrightness));
  mapChannelsPart(readable32(pBitmap), ATarget, part, t, t, t);
}

namespace {

// The hue, saturation and lightness change of one pixel.
auto hueSaturation(float pHue, float pSaturation, float pLightness) {
  return [=](int& r, int& g, int& b) {
    float h, s, l;
    rgbToHsl(r, g, b, h, s, l);
    // Hue is an angle: a shift goes round the colour circle.
    h = hueFraction(h + pHue);
    s = limitUnit(s + pSaturation);
    l = limitUnit(l + pLightness);
    hslToRgb(h, s, l, r, g, b);
  };
}

}  // namespace

QImage IU_ModifyHueSaturation(const QImage& pBitmap, float pHue, float pSaturation, float pLightness) {
  return mapPixels(pBitmap, hueSaturation(pHue, pSaturation, pLightness));
}

void IU_ModifyHueSaturationPart(const QImage& pBitmap, float pHue, float pSaturation, float pLightness,
                                QImage& ATarget, const QRect& APart) {
  const QRect part = resultPart(ATarget, pBitmap.size(), APart);
  mapPixelsPart(readable32(pBitmap), ATarget, part, hueSaturation(pHue, pSaturation, pLightness));
}

QImage IU_ChangeBackground(const QImage& pBitmap, TColor pNewColor) {
  QImage r = workCopy32(pBitmap);
  if (r.isNull() || r.width() == 0 || r.height() == 0) return r;
  const QColor c = wincolor::ToQColor(pNewColor);
  const uchar nb = uchar(c.blue()), ng = uchar(c.green()), nr = uchar(c.red());
  const uchar* tl = r.constScanLine(0);
  const uchar kb = tl[0], kg = tl[1], kr = tl[2];
  for (int y = 0; y < r.height(); ++y) {
    uchar* p = r.scanLine(y);
    for (int x = 0; x < r.width(); ++x, p += 4) {
      if (p[0] == kb && p[1] == kg && p[2] == kr) {
        p[0] = nb;
        p[1] = ng;
        p[2] = nr;
      }
    }
  }
  return r;
}

QImage IU_GrayScale(const QImage& pBitmap) { return IU_Filter(pBitmap, FILTER_NEUTRAL, true); }

QImage IU_AntiAlias(const QImage& pBitmap) { return IU_Filter(pBitmap, FILTER_ANTI_ALIAS, false); }

QImage IU_RemoveRedEyes(const QImage& pImage) {
  QImage r = workCopy32(pImage);
  const int w = r.width(), h = r.height();
  if (w == 0 || h == 0) return r;
  // The ellipse inscribed in the rectangle from the first to the last pixel,
  // its outline included: a pixel counts when its centre lies inside.
  const double cx = (w - 1) / 2.0, cy = (h - 1) / 2.0;
  const double rx = w / 2.0, ry = h / 2.0;
  for (int y = 0; y < h; ++y) {
    uchar* p = r.scanLine(y);
    const double ny = (y - cy) / ry;
    for (int x = 0; x < w; ++x, p += 4) {
      const double nx = (x - cx) / rx;
      if (nx * nx + ny * ny <= 1.0) p[2] = std::min(p[1], p[0]);
    }
  }
  return r;
}

QImage IU_Filter(const QImage& pBitmap, int pFilterID, bool pGrayScale) {
  if (pBitmap.isNull()) return QImage();
  if (pFilterID >= FILTER_NEUTRAL && pFilterID <= FILTER_SCULPTURE)
    return filterByMatrix(pBitmap, kKernels[pFilterID], pGrayScale);
  if (pFilterID >= FILTER_FOG && pFilterID <= FILTER_BALANCE_LANDSCAPE)
    return filterByScanLine(pBitmap, pFilterID, pGrayScale);
  return QImage();
}

QImage IU_FilterRepeated(const QImage& pBitmap, int pFilterID, int pTimes) {
  if (pBitmap.isNull() || pTimes < 1) return QImage();
  if (pFilterID >= FILTER_FOG && pFilterID <= FILTER_BALANCE_LANDSCAPE)
    return filterByScanLine(pBitmap, pFilterID, false, pTimes);
  QImage r = pBitmap;
  for (int k = 0; k < pTimes && !r.isNull(); ++k) r = IU_Filter(r, pFilterID, false);
  return r;
}

// ============================================================ geometry

QImage IU_FlipMirror(bool pFlip, bool pMirror, const QImage& pBitmap) {
  if (pBitmap.depth() != 32) throw EBitmapError(IMAGEUTIL_0001);
  return pBitmap.mirrored(pMirror, pFlip);
}

void IU_FlipMirrorInto(bool pFlip, bool pMirror, const QImage& pBitmap, QImage& pTarget) {
  if (pBitmap.depth() != 32) throw EBitmapError(IMAGEUTIL_0001);
  // A target of the wrong shape would be written out of bounds.
  if (pTarget.format() != pBitmap.format() || pTarget.size() != pBitmap.size())
    throw std::invalid_argument("flip: target of the wrong size or format");
  const int w = pBitmap.width(), h = pBitmap.height();
  uchar* const out = pTarget.bits();
  const uchar* const in = pBitmap.constBits();
  const qsizetype outLine = pTarget.bytesPerLine(), inLine = pBitmap.bytesPerLine();
  inRowBands(h, qsizetype(w) * h, [&](int from, int to) {
    for (int y = from; y < to; ++y) {
      const auto* src = reinterpret_cast<const quint32*>(in + (pFlip ? h - 1 - y : y) * inLine);
      auto* dst = reinterpret_cast<quint32*>(out + y * outLine);
      if (pMirror)
        std::reverse_copy(src, src + w, dst);
      else
        std::memcpy(dst, src, size_t(w) * 4);
    }
  });
}

void IU_FlipMirrorInPlace(bool pFlip, bool pMirror, QImage& pBitmap) {
  if (pBitmap.isNull()) return;
  if (pBitmap.depth() != 32) throw EBitmapError(IMAGEUTIL_0001);
  if (!pFlip && !pMirror) return;
  const int w = pBitmap.width(), h = pBitmap.height();
  uchar* const bits = pBitmap.bits();
  const qsizetype line = pBitmap.bytesPerLine();
  const auto row = [bits, line](int y) { return reinterpret_cast<quint32*>(bits + y * line); };
  // Row y trades places with row h - 1 - y, so each band owns both rows of
  // its pairs; the middle row of an odd height stays (mirrored if asked).
  const int rows = pFlip ? (h + 1) / 2 : h;
  inRowBands(rows, qsizetype(w) * h, [&](int from, int to) {
    for (int y = from; y < to; ++y) {
      quint32* const a = row(y);
      quint32* const b = pFlip ? row(h - 1 - y) : a;
      if (a != b) std::swap_ranges(a, a + w, b);
      if (pMirror) {
        std::reverse(a, a + w);
        if (a != b) std::reverse(b, b + w);
      }
    }
  });
}

QImage IU_RotateScanLine(int pAngle, const QImage& pBitmap) {
  if (pBitmap.depth() != 32) throw EBitmapError(IMAGEUTIL_0002);
  if (pAngle >= 0 && pAngle % 90 != 0) throw EBitmapError(IMAGEUTIL_0003);
  const int q = quarterOf(pAngle);
  // A turn by a negative quarter is refused rather than answered with no
  // picture, which no caller checks for.
  if (q < 0) throw EBitmapError(IMAGEUTIL_0003);
  return quarterTurn<4>(pBitmap, q);
}

void IU_QuarterTurnInto(int pAngle, const QImage& pBitmap, QImage& pTarget) {
  if (pBitmap.depth() != 32) throw EBitmapError(IMAGEUTIL_0002);
  const int q = quarterOf(pAngle);
  if (q != 1 && q != 3) throw EBitmapError(IMAGEUTIL_0003);
  // A target of the wrong shape would be written out of bounds.
  if (pTarget.format() != pBitmap.format() || pTarget.width() != pBitmap.height() ||
      pTarget.height() != pBitmap.width())
    throw std::invalid_argument("quarter turn: target of the wrong size or format");
  quarterTurnInto<4>(pBitmap, q, pTarget);
}

QImage IU_CropImage(const QImage& pBitmap, const TRect& pRect) {
  if (pBitmap.isNull()) return QImage();
  TRect r = ordered(pRect);
  r.Left = std::max(r.Left, 0);
  r.Top = std::max(r.Top, 0);
  r.Right = std::min(r.Right, pBitmap.width() - 1);
  r.Bottom = std::min(r.Bottom, pBitmap.height() - 1);
  if (r.Left > r.Right || r.Top > r.Bottom) return QImage();
  const QImage part = pBitmap.copy(QRect(r.Left, r.Top, r.Right - r.Left + 1, r.Bottom - r.Top + 1));
  return part.format() == QImage::Format_RGB32 ? part : part.convertToFormat(QImage::Format_RGB32);
}

QImage IU_MergeBitmap(const QImage& pBack, const QImage& pFront, const TRect& pRect) {
  QImage r = workCopy32(pBack);
  if (r.isNull() || pFront.isNull()) return r;
  const QImage front = isByteOrder32(pFront) ? pFront : pFront.convertToFormat(QImage::Format_RGB32);
  const TRect z = ordered(pRect);
  const int x0 = std::max(z.Left, 0), y0 = std::max(z.Top, 0);
  const int x1 = std::min({z.Right, r.width(), z.Left + front.width()});
  const int y1 = std::min({z.Bottom, r.height(), z.Top + front.height()});
  for (int y = y0; y < y1; ++y) {
    uchar* d = r.scanLine(y) + x0 * 4;
    const uchar* s = front.constScanLine(y - z.Top) + (x0 - z.Left) * 4;
    for (int x = x0; x < x1; ++x, d += 4, s += 4) {
      d[0] = s[0];
      d[1] = s[1];
      d[2] = s[2];
    }
  }
  return r;
}

QImage IU_BitmapResize(const QImage& pSrc, int pNewWidth, int pNewHeight) {
  if (pSrc.isNull() || pSrc.width() == 0 || pSrc.height() == 0 || pNewWidth <= 0 || pNewHeight <= 0)
    return QImage();
  try {
    QImage src = pSrc;
    if (src.format() != QImage::Format_BGR888 && !isByteOrder32(src))
      src = src.convertToFormat(QImage::Format_BGR888);
    if (src.isNull()) return QImage();
    if (src.width() == pNewWidth && src.height() == pNewHeight)
      return src.format() == QImage::Format_BGR888 ? src.copy() : src.convertToFormat(QImage::Format_BGR888);
    QImage dst(pNewWidth, pNewHeight, QImage::Format_BGR888);
    if (dst.isNull()) return QImage();
    if (src.depth() == 32)
      resample<4>(src, dst);
    else
      resample<3>(src, dst);
    return dst;
  } catch (const std::bad_alloc&) {
    return QImage();
  }
}

QSize IU_ImportSize(const QSize& ASize, int AMaxResolution) {
  const int limit = AMaxResolution > 0 ? AMaxResolution : IU_DEFAULT_MAX_RESOLUTION;
  qint64 w = ASize.width(), h = ASize.height();
  while (w > limit || h > limit) {
    w = delphi::Trunc(double(w) * 0.8);
    h = delphi::Trunc(double(h) * 0.8);
  }
  // A very long, thin picture would lose its short side entirely.
  return QSize(int(std::max<qint64>(1, w)), int(std::max<qint64>(1, h)));
}

QSize IU_FitSize(const QSize& ASize, const QSize& ABox) {
  if (ASize.isEmpty() || ABox.isEmpty()) return QSize();
  if (ASize.width() <= ABox.width() && ASize.height() <= ABox.height()) return ASize;
  const double f = std::min(double(ABox.width()) / ASize.width(), double(ABox.height()) / ASize.height());
  return QSize(std::max(1, std::min(ABox.width(), int(std::lround(ASize.width() * f)))),
               std::max(1, std::min(ABox.height(), int(std::lround(ASize.height() * f)))));
}

QSize IU_CoverSize(const QSize& ASize, const QSize& ABox) {
  if (ASize.isEmpty() || ABox.isEmpty()) return QSize();
  if (ASize.width() <= ABox.width() || ASize.height() <= ABox.height()) return ASize;
  const double f = std::max(double(ABox.width()) / ASize.width(), double(ABox.height()) / ASize.height());
  return QSize(std::max(ABox.width(), std::min(ASize.width(), int(std::ceil(ASize.width() * f)))),
               std::max(ABox.height(), std::min(ASize.height(), int(std::ceil(ASize.height() * f)))));
}

namespace {

QImage decodeFileTo(const QString& AFileName, const std::function<QSize(const QSize&)>& ATarget,
                    QSize* AOriginalSize, jpegcodec::TJpegDamage ADamage, const std::atomic<bool>* AStop,
                    bool ALargePicture) {
  jpegcodec::TJpegReader reader(AFileName, ADamage);
  reader.StopWhen(AStop);
  if (AOriginalSize) *AOriginalSize = reader.Size();
  const QSize target = ATarget(reader.Size());
  if (target.isEmpty()) return QImage();
  if (!jpegcodec::FitsDecoder(target.width(), target.height()))
    throw EJpegError(JERR_IMAGE_TOO_BIG, QStringLiteral("JPEG error #%1: Picture too large: %2 x %3 pixels")
                                             .arg(JERR_IMAGE_TOO_BIG)
                                             .arg(target.width())
                                             .arg(target.height()));
  reader.Start(target);
  const QSize decoded = reader.OutputSize();
  QImage result = ALargePicture ? NewLargePicture(target, QImage::Format_BGR888)
                                : QImage(target, QImage::Format_BGR888);
  if (result.isNull())
    throw EJpegError(JERR_OUT_OF_MEMORY, QStringLiteral("JPEG error #%1: Insufficient memory for the picture")
                                             .arg(JERR_OUT_OF_MEMORY));
  TRowResampler rows(decoded.width(), decoded.height(), result);
  while (rows.SourceRows() < decoded.height() && reader.ReadRow(rows.Slot())) rows.Commit();
  return result;
}

}  // namespace

QImage IU_JpegFileDecodeTo(const QString& AFileName, const std::function<QSize(const QSize&)>& ATarget,
                           QSize* AOriginalSize, jpegcodec::TJpegDamage ADamage, const std::atomic<bool>* AStop) {
  return decodeFileTo(AFileName, ATarget, AOriginalSize, ADamage, AStop, false);
}

QImage IU_JpegFileDecodeReduced(const QString& AFileName, int AMaxResolution, QSize* AOriginalSize) {
  // The imported picture is written once as it is decoded and then kept (on
  // the page, and encoded into its file), while the user waits for it.
  return decodeFileTo(
      AFileName, [AMaxResolution](const QSize& s) { return IU_ImportSize(s, AMaxResolution); }, AOriginalSize,
      jpegcodec::TJpegDamage::Refuse, nullptr, true);
}

QImage IU_JpegFileDecodeToBox(const QString& AFileName, const QSize& ABox, QSize* AOriginalSize) {
  return IU_JpegFileDecodeTo(
      AFileName, [ABox](const QSize& s) { return IU_FitSize(s, ABox); }, AOriginalSize);
}

QImage IU_JpegFileDecodeToCover(const QString& AFileName, const QSize& ABox, QSize* AOriginalSize,
                                const std::atomic<bool>* AStop) {
  return IU_JpegFileDecodeTo(
      AFileName, [ABox](const QSize& s) { return IU_CoverSize(s, ABox); }, AOriginalSize,
      jpegcodec::TJpegDamage::Keep, AStop);
}

bool IU_JpegFileResize(const QString& pInput, const QString& pOutput, int pNewWidth, int pNewHeight,
                       int pResizeMode, int pCompQuality, bool pAutoIfTooBig) {
  if (pCompQuality < 1 || pCompQuality > 100) return false;
  const QString input = fu_FormatPath(pInput);
  if (!QFileInfo(input).isFile()) return false;
  // The new size follows from the picture's own size, so the file is decoded
  // straight to it: a reduction never holds the full-size picture.
  const QImage resized = IU_JpegFileDecodeTo(input, [&](const QSize& s) {
    int w = pNewWidth, h = pNewHeight;
    if (pAutoIfTooBig && (s.width() > 1200 || s.height() >= 1025)) {
      w -= int(delphi::Trunc(w * 0.4));
      h -= int(delphi::Trunc(h * 0.4));
    }
    if (pResizeMode == RESIZE_MODE_PERCENT) {
      w = int(qint64(s.width()) * w / 100);
      h = int(qint64(s.height()) * h / 100);
    }
    return w > 0 && h > 0 ? QSize(w, h) : QSize();
  });
  if (resized.isNull()) return false;
  jpegcodec::EncodeFile(resized, pOutput, pCompQuality);
  return true;
}

QImage IU_ExifOrient(const QImage& APicture, int AOrientation) {
  if (APicture.isNull()) return APicture;
  // The values that swap the sides are turned in one pass, the mirror
  // included, into the picture that is kept: QImage mirrors a picture on
  // memory of its own (NewLargePicture) by copying it first. The others are
  // a mirror or a half turn, which QImage does in place of a copy.
  const auto turn = [&](bool reverseColumns, bool reverseRows) {
    const QImage src = APicture.depth() == 32 || APicture.depth() == 24
                           ? APicture
                           : APicture.convertToFormat(QImage::Format_RGB32);
    const int W = src.width(), H = src.height(), bpp = src.depth() / 8;
    QImage r = NewLargePicture(QSize(H, W), src.format());
    if (r.isNull()) throw std::bad_alloc();
    for (int y = 0; y < W; ++y) {
      uchar* d = r.scanLine(y);
      // (x, y) from (y, x), either of them counted from the other end.
      const int sx = reverseColumns ? W - 1 - y : y;
      for (int x = 0; x < H; ++x, d += bpp)
        std::memcpy(d, src.constScanLine(reverseRows ? H - 1 - x : x) + sx * bpp, bpp);
    }
    return src.format() == APicture.format() ? r : r.convertToFormat(APicture.format());
  };
  switch (AOrientation) {
    case 2: return APicture.mirrored(true, false);
    case 3: return APicture.mirrored(true, true);
    case 4: return APicture.mirrored(false, true);
    case 5: return turn(false, false);  // transposed
    case 6: return turn(false, true);   // a quarter turn clockwise
    case 7: return turn(true, true);    // anti-transposed
    case 8: return turn(true, false);   // a quarter turn counter-clockwise
    default: return APicture;
  }
}

namespace {

// Rounds half to even as the processor does by default (nearbyint, and
// delphi::Round), without a call into the maths library: adding and taking
// away 1.5 x 2^52 leaves the nearest integer (for |v| below 2^51).
inline double roundHalfEven(double v) {
  constexpr double kShift = 6755399441055744.0;
  return (v + kShift) - kShift;
}

}  // namespace

namespace {

// A free rotation: where a result pixel takes its source pixel from.
struct TAngleTurn {
  double c = 1, s = 0;
  int Width = 0, Height = 0;  // the result's size; 0 when there is none
  int scx = 0, scy = 0;       // the source's centre as the turn rounds it
};

TAngleTurn angleTurn(const QSize& ASource, double AAngle) {
  TAngleTurn t;
  if (ASource.isEmpty() || !std::isfinite(AAngle)) return t;
  double a = std::fmod(AAngle, 360.0);
  if (a < 0) a += 360.0;
  if (a >= 360.0) a -= 360.0;
  // Quarter turns use exact values, and a zero takes the sign it has just
  // past the quarter, so that they move every pixel without loss.
  double c, s;
  if (a == 0.0) {
    c = 1;
    s = 0;
  } else if (a == 90.0) {
    c = 0;
    s = 1;
  } else if (a == 180.0) {
    c = -1;
    s = 0;
  } else if (a == 270.0) {
    c = 0;
    s = -1;
  } else {
    const double rad = a * M_PI / 180.0;
    c = std::cos(rad);
    s = std::sin(rad);
  }
  const bool cNegative = c < 0 || (c == 0 && s > 0);
  const bool sNegative = s < 0 || (s == 0 && c < 0);
  const int W = ASource.width(), H = ASource.height();
  int width, height;
  if (c * s >= 0) {
    width = int(delphi::Round(std::fabs(c * W + s * H)));
    height = int(delphi::Round(std::fabs(s * W + c * H)));
  } else {
    width = int(delphi::Round(std::fabs(c * W - s * H)));
    height = int(delphi::Round(std::fabs(s * W - c * H)));
  }
  if (width <= 0 || height <= 0) return t;
  t.c = c;
  t.s = s;
  t.Width = width;
  t.Height = height;
  t.scx = W / 2 - (cNegative ? 1 : 0);
  t.scy = H / 2 - (sNegative ? 1 : 0);
  return t;
}

// The source as the turn reads it: three bytes a pixel or four, blue first;
// any other layout is converted once.
QImage turnSource(const QImage& ASource) {
  return ASource.format() == QImage::Format_BGR888 ? ASource : readable32(ASource);
}

// The part APart of the turned picture into result (32 bits, of the turn's size).
void turnPart(const QImage& src, const TAngleTurn& t, TColor AForeground, QImage& result, const QRect& APart) {
  if (APart.isEmpty()) return;
  const QRgb fill = 0xFF000000u | (wincolor::ToQColor(AForeground).rgb() & 0xFFFFFFu);
  const int W = src.width(), H = src.height();
  const int bpp = src.format() == QImage::Format_BGR888 ? 3 : 4;
  const double c = t.c, s = t.s;
  const int rcx = t.Width / 2, rcy = t.Height / 2, scx = t.scx, scy = t.scy;
  const int left = APart.left(), right = APart.right() + 1, top = APart.top();
  uchar* const out = result.bits();
  const qsizetype outLine = result.bytesPerLine(), inLine = src.bytesPerLine();
  const uchar* const in = src.constBits();
  inRowBands(APart.height(), qsizetype(APart.width()) * APart.height(), [&](int from, int to) {
    for (int y = top + from; y < top + to; ++y) {
      auto* d = reinterpret_cast<QRgb*>(out + y * outLine);
      const double py = y - rcy;
      const double sPy = s * py, cPy = c * py;
      for (int x = left; x < right; ++x) {
        const double px = x - rcx;
        const qint64 sx = qint64(roundHalfEven(c * px - sPy)) + scx;
        const qint64 sy = qint64(roundHalfEven(s * px + cPy)) + scy;
        if (sx >= 0 && sx < W && sy >= 0 && sy < H) {
          const uchar* p = in + sy * inLine + sx * bpp;
          d[x] = 0xFF000000u | (QRgb(p[2]) << 16) | (QRgb(p[1]) << 8) | p[0];
        } else {
          d[x] = fill;
        }
      }
    }
  });
}

}  // namespace

QImage IU_AdjustAngleOf(const QImage& ASource, TColor AForeground, double AAngle,
                        const std::function<QImage(int, int)>& AMake) {
  const TAngleTurn t = angleTurn(ASource.size(), AAngle);
  if (t.Width <= 0) return QImage();
  const QImage src = turnSource(ASource);
  QImage result = AMake ? AMake(t.Width, t.Height) : QImage(t.Width, t.Height, QImage::Format_RGB32);
  if (result.isNull() || result.size() != QSize(t.Width, t.Height) || result.format() != QImage::Format_RGB32)
    return QImage();
  turnPart(src, t, AForeground, result, result.rect());
  return result;
}

QSize IU_AdjustAngleSize(const QSize& ASource, double AAngle) {
  const TAngleTurn t = angleTurn(ASource, AAngle);
  return t.Width > 0 ? QSize(t.Width, t.Height) : QSize();
}

void IU_AdjustAngleOfPart(const QImage& ASource, TColor AForeground, double AAngle, QImage& ATarget,
                          const QRect& APart) {
  const TAngleTurn t = angleTurn(ASource.size(), AAngle);
  if (t.Width <= 0) return;
  const QRect part = resultPart(ATarget, QSize(t.Width, t.Height), APart);
  turnPart(turnSource(ASource), t, AForeground, ATarget, part);
}

QImage IU_AdjustAngle(QImage& ABitmap, TColor AForeground, double AAngle) {
  if (ABitmap.isNull() || !std::isfinite(AAngle)) return QImage();
  if (ABitmap.format() != QImage::Format_BGR888) ABitmap = ABitmap.convertToFormat(QImage::Format_BGR888);
  return IU_AdjustAngleOf(ABitmap, AForeground, AAngle);
}

TRect ShowMagnifier(QImage& AControl, const QSize& AControlSize, const QImage& ABuffer, int X, int Y,
                    int ARadius, int AZoomFactor, const TRect& APriorRect, bool AShowBorder,
                    TColor ABorderColor, bool AStretch) {
  const int W = ABuffer.width(), H = ABuffer.height();
  int x = X, y = Y;
  if (AStretch && AControlSize.width() > 0 && AControlSize.height() > 0) {
    x = int(delphi::Round(double(X) * W / AControlSize.width()));
    y = int(delphi::Round(double(Y) * H / AControlSize.height()));
  }
  const int zoom = std::max(1, AZoomFactor);
  const int r = std::max(2, int(delphi::Round(double(ARadius) / zoom)));
  const int z = zoom * r;
  TRect t{x - z, y - z, x + z, y + z};
  if (t.Left < 4) {
    t.Right += 4 - t.Left;
    t.Left = 4;
  }
  if (t.Top < 4) {
    t.Bottom += 4 - t.Top;
    t.Top = 4;
  }
  if (t.Right > W - 4) {
    t.Left -= t.Right - (W - 4);
    t.Right = W - 4;
  }
  if (t.Bottom > H - 4) {
    t.Top -= t.Bottom - (H - 4);
    t.Bottom = H - 4;
  }
  x = std::min(std::max(x, r), W - r);
  y = std::min(std::max(y, r), H - r);

  const TRect result{std::max(0, t.Left - 8), std::max(0, t.Top - 8), std::min(W, t.Right + 8),
                     std::min(H, t.Bottom + 8)};
  if (AControl.isNull() || ABuffer.isNull()) return result;

  QPainter p(&AControl);
  p.setCompositionMode(QPainter::CompositionMode_Source);
  if (APriorRect.Left != -1) {
    const TRect pr = ordered(APriorRect);
    const QRect back(pr.Left, pr.Top, pr.Right - pr.Left, pr.Bottom - pr.Top);
    p.drawImage(back.topLeft(), ABuffer, back);
  }
  if (AShowBorder)
    p.fillRect(QRect(t.Left - 4, t.Top - 4, t.Right - t.Left + 8, t.Bottom - t.Top + 8),
               wincolor::ToQColor(ABorderColor));
  p.drawImage(QRect(t.Left, t.Top, t.Right - t.Left, t.Bottom - t.Top), ABuffer,
              QRect(x - r, y - r, 2 * r, 2 * r));
  return result;
}

QImage FlipReverseScanLine(bool Flip, bool Reverse, const QImage& Bitmap) {
  if (!is24(Bitmap)) throw EBitmapError(IU_FLIP24_ERROR);
  return Bitmap.mirrored(Reverse, Flip);
}

QImage RotateScanline90(int angle, const QImage& Bitmap) {
  if (!is24(Bitmap)) throw EBitmapError(IU_ROTATE24_ERROR);
  if (angle >= 0 && angle % 90 != 0) throw EBitmapError(IU_ANGLE24_ERROR);
  const int q = quarterOf(angle);
  if (q < 0) throw EBitmapError(IU_ANGLE24_ERROR);
  return quarterTurn<3>(Bitmap, q);
}
