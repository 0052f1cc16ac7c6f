/*
 * Synthesises repeatable photo-like test images, encodes them with libjpeg under chosen sampling,
 * progression and entropy-coding settings, and measures how close two images are as a peak
 * signal-to-noise ratio. MakePhotoLike mixes seven TOctave noise fields with grain hashed from
 * each pixel's position. The same size and seed always give the same pixels.
 */
#include "support/TestPictures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

#include <jpeglib.h>

namespace {

// Alternating xor-shifts and multiplications mix the bits of x, so consecutive lattice indices or
// pixel positions give scattered values.
uint32_t hash32(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352dU;
  x ^= x >> 15;
  x *= 0x846ca68bU;
  x ^= x >> 16;
  return x;
}

// Value noise of one octave: random values on a lattice every `cell` pixels,
// smoothly interpolated between; -1..1.
class TOctave {
 public:
  TOctave(int w, int h, int cell, uint32_t seed) : FCell(std::max(1, cell)) {
    // The +2 margin leaves room for index i+1 at the last pixel: with w=100 and cell=33 the last x
    // gives i=3 and needs 4, and FGw=100/33+2=5 covers 0..4.
    FGw = w / FCell + 2;
    FGh = h / FCell + 2;
    FGrid.resize(size_t(FGw) * size_t(FGh));
    for (size_t i = 0; i < FGrid.size(); ++i)
      FGrid[i] = float(hash32(uint32_t(i) * 2654435761U ^ seed) / 2147483648.0 - 1.0);
    FX.resize(size_t(w));
    // Column positions are computed once here, because every row reuses them.
    for (int x = 0; x < w; ++x) FX[size_t(x)] = cellPos(x);
  }

  // Prepares row y; then At(x) gives the row's values.
  void Row(int y) {
    const TPos p = cellPos(y);
    // The two lattice rows around y; FRow1 exists for the last row as well because FGh has the
    // same +2 margin.
    FRow0 = FGrid.data() + size_t(p.i) * size_t(FGw);
    FRow1 = FRow0 + FGw;
    FTy = p.t;
  }
  float At(int x) const {
    const TPos& p = FX[size_t(x)];
    const float a = FRow0[p.i] + (FRow0[p.i + 1] - FRow0[p.i]) * p.t;
    const float b = FRow1[p.i] + (FRow1[p.i + 1] - FRow1[p.i]) * p.t;
    // Bilinear: each of the two rows is interpolated along x, then the results are blended by FTy.
    return a + (b - a) * FTy;
  }

 private:
  struct TPos {
    int i;
    float t;
  };
  TPos cellPos(int v) const {
    const int i = v / FCell;
    const float f = float(v - i * FCell) / float(FCell);
    // With cell 4, v=6 gives i=1 and f=0.5, so t=0.5; v=5 gives f=0.25, so t=0.15625.
    return TPos{i, f * f * (3.0F - 2.0F * f)};  // smoothstep: no creases along the lattice
  }

  int FCell, FGw = 0, FGh = 0;
  std::vector<float> FGrid;
  std::vector<TPos> FX;
  const float* FRow0 = nullptr;
  const float* FRow1 = nullptr;
  float FTy = 0;
};

// Rounds to the nearest integer and clamps to 0..255, so channel sums that overshoot saturate
// instead of wrapping.
uchar clampByte(float v) { return uchar(std::clamp(int(std::lround(v)), 0, 255)); }

}  // namespace

QImage MakePhotoLike(int AWidth, int AHeight, unsigned ASeed) {
  QImage img(AWidth, AHeight, QImage::Format_BGR888);
  // Cells sized from the larger side can come out as 0 in small images; TOctave raises them to 1,
  // for example big/40 when big is 30.
  const int big = std::max(AWidth, AHeight);
  // Light and shapes scale with the picture; texture and grain are a matter
  // of pixels, as in a camera's picture.
  TOctave light(AWidth, AHeight, big / 3, ASeed * 11 + 1);
  TOctave shape(AWidth, AHeight, big / 9, ASeed * 11 + 2);
  TOctave shapeDetail(AWidth, AHeight, big / 40, ASeed * 11 + 3);
  TOctave hue(AWidth, AHeight, big / 6, ASeed * 11 + 4);
  // The texture cells stay fixed at 48, 12 and 3 pixels whatever the picture size.
  TOctave coarse(AWidth, AHeight, 48, ASeed * 11 + 5);
  TOctave medium(AWidth, AHeight, 12, ASeed * 11 + 6);
  TOctave fine(AWidth, AHeight, 3, ASeed * 11 + 7);
  for (int y = 0; y < AHeight; ++y) {
    // Every octave must be given its row before At is called in it.
    for (TOctave* o : {&light, &shape, &shapeDetail, &hue, &coarse, &medium, &fine}) o->Row(y);
    uchar* p = img.scanLine(y);
    // sky runs from 0 at the top towards 1 at the bottom, so the background darkens downwards.
    const float sky = float(y) / float(AHeight);
    for (int x = 0; x < AWidth; ++x, p += 3) {
      const float l = light.At(x);
      const bool object = shape.At(x) + 0.35F * shapeDetail.At(x) > 0.1F;  // a hard outline
      const uint32_t h = hash32(uint32_t(y) * 0x9E3779B1U + uint32_t(x) * 0x85EBCA77U + ASeed);
      // Sensor grain, triangular, mostly in the light.
      const float grain = float(int(h & 0xFF) + int((h >> 8) & 0xFF) - 255) / 255.0F * 12.0F;
      // Chroma grain of at most ±2.5 is added to red and taken from blue, and green is left alone.
      const float chromaGrain = float(int((h >> 16) & 0xFF) - 128) / 128.0F * 2.5F;
      float r, g, b;
      if (object) {
        const float t = 0.45F * coarse.At(x) + 0.35F * medium.At(x) + 0.25F * fine.At(x);
        const float v = 105.0F + 55.0F * l + 75.0F * t;
        const float k = hue.At(x);
        r = v * (0.80F + 0.25F * k);
        g = v * (0.95F - 0.10F * k);
        b = v * (0.55F + 0.15F * k);
      } else {
        const float t = 0.5F * coarse.At(x) + 0.15F * medium.At(x);
        const float v = 150.0F + 45.0F * l - 40.0F * sky + 25.0F * t;
        r = v * 0.78F;
        g = v * 0.90F;
        b = std::min(255.0F, v * 1.12F);
      }
      // Format_BGR888 stores each pixel blue first, so p[2] is red and p[0] is blue.
      p[2] = clampByte(r + grain + chromaGrain);
      p[1] = clampByte(g + grain);
      p[0] = clampByte(b + grain - chromaGrain);
    }
  }
  return img;
}

QByteArray EncodeJpegAs(const QImage& AImage, int AQuality, int AHSamp, int AVSamp, bool AProgressive,
                        bool AArithmetic) {
  // BGR888 rows can be handed to libjpeg directly as JCS_EXT_BGR, without any copy of each row.
  const QImage src = AImage.format() == QImage::Format_BGR888 ? AImage : AImage.convertToFormat(QImage::Format_BGR888);
  jpeg_compress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // libjpeg allocates and grows the output buffer itself; it is copied out and released with free
  // at the end.
  jpeg_mem_dest(&cinfo, &out, &size);
  cinfo.image_width = JDIMENSION(src.width());
  cinfo.image_height = JDIMENSION(src.height());
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_EXT_BGR;
  // jpeg_set_defaults chooses its settings from in_color_space, so it must follow that line; the
  // settings after it override its choices.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, AQuality, TRUE);
  // Luma takes the given factors and both chroma components are set to 1x1: 2,2 gives 4:2:0 and
  // 1,1 gives 4:4:4.
  cinfo.comp_info[0].h_samp_factor = AHSamp;
  cinfo.comp_info[0].v_samp_factor = AVSamp;
  for (int c = 1; c < 3; ++c) cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
  if (AProgressive) jpeg_simple_progression(&cinfo);
  cinfo.arith_code = AArithmetic ? TRUE : FALSE;
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    // libjpeg's row type is non-const, but it only reads the rows it is given.
    JSAMPROW row = const_cast<JSAMPROW>(src.constScanLine(int(cinfo.next_scanline)));
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  QByteArray result(reinterpret_cast<const char*>(out), qsizetype(size));
  std::free(out);
  return result;
}

double Psnr(const QImage& A, const QImage& B) {
  const QImage a = A.convertToFormat(QImage::Format_RGB32), b = B.convertToFormat(QImage::Format_RGB32);
  // Differing sizes or a null image give 0, the lowest score.
  if (a.size() != b.size() || a.isNull()) return 0;
  double sum = 0;
  for (int y = 0; y < a.height(); ++y) {
    const QRgb* p = reinterpret_cast<const QRgb*>(a.constScanLine(y));
    const QRgb* q = reinterpret_cast<const QRgb*>(b.constScanLine(y));
    for (int x = 0; x < a.width(); ++x) {
      const int dr = qRed(p[x]) - qRed(q[x]), dg = qGreen(p[x]) - qGreen(q[x]), db = qBlue(p[x]) - qBlue(q[x]);
      sum += double(dr * dr + dg * dg + db * db);
    }
  }
  // Identical images give infinity, since a zero error would make the logarithm's argument
  // infinite.
  if (sum == 0) return std::numeric_limits<double>::infinity();
  // The error averages all three channels over every pixel: every channel off by 1 gives mse 1 and
  // 10·log10(65025) ≈ 48.13 dB.
  const double mse = sum / (3.0 * double(a.width()) * double(a.height()));
  return 10.0 * std::log10(255.0 * 255.0 / mse);
}
