#include "lib/jpeg/JpegCodec.h"

#include <QFile>
#include <QSaveFile>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// jpeglib.h needs size_t and FILE declared before it.
#include <jerror.h>
#include <jpeglib.h>

EJpegError::EJpegError(int ACode, const QString& AMessage)
    : std::runtime_error(AMessage.toStdString()), FCode(ACode) {}

namespace jpegcodec {
namespace {

// A decode whose header claims more pixels than this is refused before any
// memory is taken: a corrupt header must not be able to exhaust the machine.
constexpr qint64 kMaxPixels = qint64(1) << 28;

// The library reports a fatal error by calling error_exit, which must not
// return. It jumps back to the setjmp of the function that drives the library;
// only the library's own C frames lie in between, so no C++ object is skipped.
struct TErrorMgr {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  int code;
  char text[JMSG_LENGTH_MAX];
};

void onErrorExit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<TErrorMgr*>(cinfo->err);
  err->code = cinfo->err->msg_code;
  (*cinfo->err->format_message)(cinfo, err->text);
  std::longjmp(err->jump, 1);
}

// Warnings and trace messages are counted by the library but never printed.
void onOutputMessage(j_common_ptr) {}

void initErrorMgr(TErrorMgr& err) {
  jpeg_std_error(&err.pub);
  err.pub.error_exit = onErrorExit;
  err.pub.output_message = onOutputMessage;
  err.code = -1;
  err.text[0] = 0;
}

QString libraryMessage(int code, const QString& text) {
  return QStringLiteral("JPEG error #%1: %2").arg(code).arg(text);
}

[[noreturn]] void raiseLibraryError(int code, const QString& text) {
  throw EJpegError(code, libraryMessage(code, text));
}

// ---------------------------------------------------------------- decoding

struct TDecodeState {
  const unsigned char* data = nullptr;
  unsigned long size = 0;
  QImage image;
  bool tooBig = false;
  bool noMemory = false;
  JDIMENSION width = 0, height = 0;
};

// Adobe writes CMYK inverted (0 = full ink); other writers store it plainly.
void cmykRowToBgr(const unsigned char* in, unsigned char* out, int width, bool inverted) {
  for (int x = 0; x < width; ++x, in += 4, out += 3) {
    int c = in[0], m = in[1], y = in[2], k = in[3];
    if (!inverted) {
      c = 255 - c;
      m = 255 - m;
      y = 255 - y;
      k = 255 - k;
    }
    out[2] = static_cast<unsigned char>((c * k + 127) / 255);
    out[1] = static_cast<unsigned char>((m * k + 127) / 255);
    out[0] = static_cast<unsigned char>((y * k + 127) / 255);
  }
}

// Plain C-style driver: every object here is trivially destructible, so the
// library's longjmp back into it is well defined.
bool decodeInto(TDecodeState* st, TErrorMgr* err) {
  jpeg_decompress_struct cinfo;
  std::memset(&cinfo, 0, sizeof cinfo);
  cinfo.err = &err->pub;
  unsigned char* volatile cmykRow = nullptr;
  if (setjmp(err->jump)) {
    std::free(cmykRow);
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, st->data, st->size);
  jpeg_read_header(&cinfo, TRUE);

  const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGR;
  cinfo.scale_num = 1;
  cinfo.scale_denom = 1;
  st->width = cinfo.image_width;
  st->height = cinfo.image_height;
  if (qint64(cinfo.image_width) * qint64(cinfo.image_height) > kMaxPixels) {
    st->tooBig = true;
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_start_decompress(&cinfo);

  st->image = QImage(int(cinfo.output_width), int(cinfo.output_height), QImage::Format_BGR888);
  if (st->image.isNull()) {
    st->noMemory = true;
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  if (cmyk) {
    cmykRow = static_cast<unsigned char*>(std::malloc(size_t(cinfo.output_width) * 4));
    if (!cmykRow) {
      st->noMemory = true;
      jpeg_destroy_decompress(&cinfo);
      return false;
    }
    const bool inverted = cinfo.saw_Adobe_marker;
    while (cinfo.output_scanline < cinfo.output_height) {
      const int y = int(cinfo.output_scanline);
      JSAMPROW row = cmykRow;
      if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) break;
      cmykRowToBgr(cmykRow, st->image.scanLine(y), int(cinfo.output_width), inverted);
    }
    std::free(cmykRow);
    cmykRow = nullptr;
  } else {
    JSAMPROW rows[16];
    while (cinfo.output_scanline < cinfo.output_height) {
      const int first = int(cinfo.output_scanline);
      const int count = qMin<int>(16, int(cinfo.output_height) - first);
      for (int i = 0; i < count; ++i) rows[i] = st->image.scanLine(first + i);
      if (jpeg_read_scanlines(&cinfo, rows, JDIMENSION(count)) == 0) break;
    }
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

// ---------------------------------------------------------------- encoding

// Output into a malloc'd buffer owned by the caller's state, so that it can
// be freed however the library leaves.
struct TMemDest {
  jpeg_destination_mgr pub;
  unsigned char* buffer;
  size_t capacity;
};

void destInit(j_compress_ptr cinfo) {
  auto* d = reinterpret_cast<TMemDest*>(cinfo->dest);
  d->pub.next_output_byte = d->buffer;
  d->pub.free_in_buffer = d->capacity;
}

boolean destEmpty(j_compress_ptr cinfo) {
  auto* d = reinterpret_cast<TMemDest*>(cinfo->dest);
  const size_t newCapacity = d->capacity * 2;
  auto* grown = static_cast<unsigned char*>(std::realloc(d->buffer, newCapacity));
  if (!grown) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 10);
  d->buffer = grown;
  d->pub.next_output_byte = grown + d->capacity;
  d->pub.free_in_buffer = newCapacity - d->capacity;
  d->capacity = newCapacity;
  return TRUE;
}

void destTerm(j_compress_ptr) {}

struct TEncodeState {
  const QImage* image = nullptr;  // BGR888 or RGB32
  int quality = JPEG_DEFAULT_QUALITY;
  TMemDest dest{};
  size_t written = 0;
};

bool encodeFrom(TEncodeState* st, TErrorMgr* err) {
  jpeg_compress_struct cinfo;
  std::memset(&cinfo, 0, sizeof cinfo);
  cinfo.err = &err->pub;
  if (setjmp(err->jump)) {
    jpeg_destroy_compress(&cinfo);
    return false;
  }
  jpeg_create_compress(&cinfo);
  st->dest.pub.init_destination = destInit;
  st->dest.pub.empty_output_buffer = destEmpty;
  st->dest.pub.term_destination = destTerm;
  cinfo.dest = &st->dest.pub;

  const QImage& img = *st->image;
  cinfo.image_width = JDIMENSION(img.width());
  cinfo.image_height = JDIMENSION(img.height());
  const bool four = img.depth() == 32;
  cinfo.input_components = four ? 4 : 3;
  cinfo.in_color_space = four ? JCS_EXT_BGRX : JCS_EXT_BGR;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, st->quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  JSAMPROW rows[16];
  while (cinfo.next_scanline < cinfo.image_height) {
    const int first = int(cinfo.next_scanline);
    const int count = qMin<int>(16, int(cinfo.image_height) - first);
    for (int i = 0; i < count; ++i) rows[i] = const_cast<JSAMPROW>(img.constScanLine(first + i));
    jpeg_write_scanlines(&cinfo, rows, JDIMENSION(count));
  }
  jpeg_finish_compress(&cinfo);
  st->written = st->dest.capacity - st->dest.pub.free_in_buffer;
  jpeg_destroy_compress(&cinfo);
  return true;
}

}  // namespace

QImage Decode(const QByteArray& AData) {
  TErrorMgr err;
  initErrorMgr(err);
  TDecodeState st;
  st.data = reinterpret_cast<const unsigned char*>(AData.constData());
  st.size = static_cast<unsigned long>(AData.size());
  if (decodeInto(&st, &err)) return st.image;
  if (st.tooBig)
    raiseLibraryError(JERR_IMAGE_TOO_BIG,
                      QStringLiteral("Picture too large: %1 x %2 pixels").arg(st.width).arg(st.height));
  if (st.noMemory) raiseLibraryError(JERR_OUT_OF_MEMORY, QStringLiteral("Insufficient memory for the picture"));
  throw EJpegError(err.code, libraryMessage(err.code, QString::fromLocal8Bit(err.text)));
}

QImage DecodeFile(const QString& AFileName) {
  QFile f(AFileName);
  if (!f.open(QIODevice::ReadOnly))
    raiseLibraryError(JERR_FILE_READ, QStringLiteral("Input file read error: %1").arg(AFileName));
  const QByteArray data = f.readAll();
  if (f.error() != QFileDevice::NoError)
    raiseLibraryError(JERR_FILE_READ, QStringLiteral("Input file read error: %1").arg(AFileName));
  return Decode(data);
}

QByteArray Encode(const QImage& AImage, int AQuality) {
  if (AImage.isNull()) throw EJpegError(-1, QStringLiteral("JPEG error: no picture to encode"));
  QImage source;
  switch (AImage.format()) {
    case QImage::Format_BGR888:
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
      source = AImage;  // shared, not copied
      break;
    default:
      source = AImage.convertToFormat(QImage::Format_BGR888);
      break;
  }
  if (source.isNull()) raiseLibraryError(JERR_OUT_OF_MEMORY, QStringLiteral("Insufficient memory for the picture"));

  TErrorMgr err;
  initErrorMgr(err);
  TEncodeState st;
  st.image = &source;
  st.quality = qBound(1, AQuality, 100);
  st.dest.capacity = qMax<size_t>(65536, size_t(source.width()) * size_t(source.height()) / 4);
  st.dest.buffer = static_cast<unsigned char*>(std::malloc(st.dest.capacity));
  if (!st.dest.buffer) raiseLibraryError(JERR_OUT_OF_MEMORY, QStringLiteral("Insufficient memory for the picture"));
  const bool ok = encodeFrom(&st, &err);
  QByteArray result;
  if (ok) result = QByteArray(reinterpret_cast<const char*>(st.dest.buffer), qsizetype(st.written));
  std::free(st.dest.buffer);
  if (!ok) throw EJpegError(err.code, libraryMessage(err.code, QString::fromLocal8Bit(err.text)));
  return result;
}

void EncodeFile(const QImage& AImage, const QString& AFileName, int AQuality) {
  const QByteArray data = Encode(AImage, AQuality);
  QSaveFile f(AFileName);
  if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size() || !f.commit())
    raiseLibraryError(JERR_FILE_WRITE, QStringLiteral("Output file write error: %1").arg(AFileName));
}

}  // namespace jpegcodec
