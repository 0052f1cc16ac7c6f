#include "lib/jpeg/JpegCodec.h"

#include <QFile>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>
// After jpeglib.h: which message numbers exist, and so the value of every
// later one, depends on the version and coders jpeglib.h declares.
#include <jerror.h>

#include "platform/Seams.h"

EJpegError::EJpegError(int ACode, const QString& AMessage)
    : std::runtime_error(AMessage.toStdString()), FCode(ACode) {}

EJpegStopped::EJpegStopped() : EJpegError(-1, QStringLiteral("The picture's decoding was stopped")) {}

namespace jpegcodec {
namespace {

// The library reports a fatal error by calling error_exit, which must not
// return. It jumps back to the setjmp of the function that drives the library;
// only the library's own C frames lie in between, so no C++ object is skipped.
// Warnings pass through emit_message, which may end the decoding the same way.
struct TErrorMgr {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  int code;
  char text[JMSG_LENGTH_MAX];
  bool refuseDamage;
  // The input ended early (the source then feeds an end marker).
  bool eofSeen;
  // Once the header is read: whether an early end always loses picture data.
  // A Huffman decoder reads ahead, so it meets the end of a file that lacks
  // only its end marker too; the end costs data only if it then runs out of
  // bits (JWRN_HIT_MARKER follows), or, in a progressive file, if the scans
  // read leave coefficients unrefined (checked once the input is read).
  // Arithmetic-coded and multi-scan sequential files give no such sign, so
  // there the early end itself is the damage.
  bool eofIsDamage;
  // Set by the reader's owner when it no longer wants the picture; looked
  // at by the progress monitor, which the library calls for every row it
  // hands out and for every scan it reads.
  const std::atomic<bool>* stop;
  bool stopped;
};

// Warnings that mean picture data was lost or guessed: the grey or smeared
// rest of the picture the library fills in is not the photograph.
bool isDamageWarning(int code) {
  switch (code) {
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_MUST_RESYNC:
    case JWRN_ARITH_BAD_CODE:
      return true;
    default:
      return false;
  }
}

void onErrorExit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<TErrorMgr*>(cinfo->err);
  err->code = cinfo->err->msg_code;
  (*cinfo->err->format_message)(cinfo, err->text);
  // What fails after the input ran out (a header cut short ends in "no
  // image", a cut segment in a bad length) is the early end.
  if (err->eofSeen && err->code != JWRN_JPEG_EOF) {
    char cause[JMSG_LENGTH_MAX];
    std::memcpy(cause, err->text, sizeof cause);
    cinfo->err->msg_code = JWRN_JPEG_EOF;
    (*cinfo->err->format_message)(cinfo, err->text);
    const size_t used = std::strlen(err->text);
    std::snprintf(err->text + used, sizeof err->text - used, " (%s)", cause);
    err->code = JWRN_JPEG_EOF;
  }
  std::longjmp(err->jump, 1);
}

void onEmitMessage(j_common_ptr cinfo, int level) {
  if (level >= 0) return;  // trace messages
  auto* err = reinterpret_cast<TErrorMgr*>(cinfo->err);
  ++cinfo->err->num_warnings;
  const int code = cinfo->err->msg_code;
  if (code == JWRN_JPEG_EOF) err->eofSeen = true;
  if (!err->refuseDamage) return;
  const bool damage = code == JWRN_JPEG_EOF ? err->eofIsDamage : isDamageWarning(code);
  if (damage) onErrorExit(cinfo);
}

// Warnings and trace messages are counted by the library but never printed.
void onOutputMessage(j_common_ptr) {}

void initErrorMgr(TErrorMgr& err, bool refuseDamage = false) {
  jpeg_std_error(&err.pub);
  err.pub.error_exit = onErrorExit;
  err.pub.emit_message = onEmitMessage;
  err.pub.output_message = onOutputMessage;
  err.code = -1;
  err.text[0] = 0;
  err.refuseDamage = refuseDamage;
  err.eofSeen = false;
  err.eofIsDamage = false;
  err.stop = nullptr;
  err.stopped = false;
}

QString libraryMessage(int code, const QString& text) {
  return QStringLiteral("JPEG error #%1: %2").arg(code).arg(text);
}

[[noreturn]] void raiseLibraryError(int code, const QString& text) {
  throw EJpegError(code, libraryMessage(code, text));
}

// ---------------------------------------------------------------- decoding

// A file is read through this much buffer rather than loaded whole.
constexpr size_t kReadBufferSize = 64 * 1024;

struct TFileSource {
  jpeg_source_mgr pub;
  std::FILE* file;
  unsigned char* buffer;
  bool started;
};

void sourceInit(j_decompress_ptr) {}

boolean sourceFill(j_decompress_ptr cinfo) {
  auto* src = reinterpret_cast<TFileSource*>(cinfo->src);
  size_t n = std::fread(src->buffer, 1, kReadBufferSize, src->file);
  if (n == 0) {
    if (std::ferror(src->file)) ERREXIT(cinfo, JERR_FILE_READ);
    if (!src->started) ERREXIT(cinfo, JERR_INPUT_EMPTY);
    // A file cut short: the library ends the picture as it can.
    WARNMS(cinfo, JWRN_JPEG_EOF);
    src->buffer[0] = 0xFF;
    src->buffer[1] = JPEG_EOI;
    n = 2;
  }
  src->pub.next_input_byte = src->buffer;
  src->pub.bytes_in_buffer = n;
  src->started = true;
  return TRUE;
}

void sourceSkip(j_decompress_ptr cinfo, long count) {
  jpeg_source_mgr* src = cinfo->src;
  if (count <= 0) return;
  while (count > long(src->bytes_in_buffer)) {
    count -= long(src->bytes_in_buffer);
    sourceFill(cinfo);
  }
  src->next_input_byte += count;
  src->bytes_in_buffer -= size_t(count);
}

void sourceTerm(j_decompress_ptr) {}

// Each scan of a progressive file is a pass over the whole picture, so a file
// of a few kilobytes that repeats a scan thousands of times would keep the
// decoder busy for minutes: past the limit the picture is refused.
// A decode told to stop leaves the same way, as a failure the reader tells
// apart.
void onProgress(j_common_ptr cinfo) {
  if (!cinfo->is_decompressor) return;
  auto* err = reinterpret_cast<TErrorMgr*>(cinfo->err);
  if (err->stop && err->stop->load(std::memory_order_relaxed)) {
    err->stopped = true;
    std::longjmp(err->jump, 1);
  }
  const auto* dinfo = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (dinfo->input_scan_number <= JPEG_MAX_SCANS) return;
  err->code = JERR_IMAGE_TOO_BIG;
  std::snprintf(err->text, sizeof err->text, "Too many scans in the picture: more than %d", JPEG_MAX_SCANS);
  std::longjmp(err->jump, 1);
}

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

// The reader's state. The drivers below are plain C-style functions: every
// object they hold is trivially destructible, so the library's longjmp back
// into them is well defined; the reader turns their false into EJpegError.
struct TReaderCore {
  jpeg_decompress_struct cinfo;
  TErrorMgr err;
  jpeg_progress_mgr progress;
  TFileSource source;
  std::FILE* file = nullptr;
  unsigned char* readBuffer = nullptr;
  unsigned char* cmykRow = nullptr;
  bool created = false;
  bool started = false;
  bool cmyk = false;

  TReaderCore() {
    std::memset(&cinfo, 0, sizeof cinfo);
    std::memset(&progress, 0, sizeof progress);
    std::memset(&source, 0, sizeof source);
    initErrorMgr(err);
  }
  ~TReaderCore() {
    if (created) jpeg_destroy_decompress(&cinfo);
    if (file) std::fclose(file);
    std::free(readBuffer);
    std::free(cmykRow);
  }
};

// Creates the decompressor with its limits and reads the header.
bool readHeader(TReaderCore* st, const unsigned char* data, unsigned long size) {
  st->cinfo.err = &st->err.pub;
  if (setjmp(st->err.jump)) return false;
  jpeg_create_decompress(&st->cinfo);
  st->created = true;
  // Beyond this the library would want a backing store, which it has not:
  // it stops with JERR_NO_BACKING_STORE instead of taking the memory.
  st->cinfo.mem->max_memory_to_use = long(JPEG_MAX_WORK_MEMORY);
  st->progress.progress_monitor = onProgress;
  st->cinfo.progress = &st->progress;
  if (st->file) {
    st->source.pub.init_source = sourceInit;
    st->source.pub.fill_input_buffer = sourceFill;
    st->source.pub.skip_input_data = sourceSkip;
    st->source.pub.resync_to_restart = jpeg_resync_to_restart;
    st->source.pub.term_source = sourceTerm;
    st->source.file = st->file;
    st->source.buffer = st->readBuffer;
    st->cinfo.src = &st->source.pub;
  } else {
    jpeg_mem_src(&st->cinfo, data, size);
  }
  jpeg_read_header(&st->cinfo, TRUE);
  const jpeg_decompress_struct& c = st->cinfo;
  st->err.eofIsDamage = c.arith_code || (!c.progressive_mode && c.comps_in_scan < c.num_components);
  return true;
}

// Every coefficient of every component refined to its last bit.
bool progressionComplete(const jpeg_decompress_struct& cinfo) {
  if (!cinfo.coef_bits) return false;
  for (int c = 0; c < cinfo.num_components; ++c)
    for (int k = 0; k < DCTSIZE2; ++k)
      if (cinfo.coef_bits[c][k] != 0) return false;
  return true;
}

bool startDecode(TReaderCore* st, int atLeastWidth, int atLeastHeight) {
  if (setjmp(st->err.jump)) return false;
  jpeg_decompress_struct& cinfo = st->cinfo;
  st->cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  cinfo.out_color_space = st->cmyk ? JCS_CMYK : JCS_EXT_BGR;
  cinfo.scale_num = 8;
  cinfo.scale_denom = 8;
  if (atLeastWidth > 0 && atLeastHeight > 0) {
    for (unsigned k = 1; k <= 8; ++k) {
      cinfo.scale_num = k;
      jpeg_calc_output_dimensions(&cinfo);
      if (cinfo.output_width >= JDIMENSION(atLeastWidth) && cinfo.output_height >= JDIMENSION(atLeastHeight))
        break;
    }
  }
  jpeg_start_decompress(&cinfo);
  // A progressive file is read whole by now. Cut between two scans it is
  // still a picture, only a blurred one: its last refinements are missing.
  if (st->err.eofSeen && cinfo.progressive_mode && !progressionComplete(cinfo)) {
    st->err.eofIsDamage = true;
    WARNMS(&cinfo, JWRN_JPEG_EOF);
  }
  st->started = true;
  if (st->cmyk) {
    st->cmykRow = static_cast<unsigned char*>(std::malloc(size_t(cinfo.output_width) * 4));
    if (!st->cmykRow) ERREXIT1(&cinfo, JERR_OUT_OF_MEMORY, 11);
  }
  return true;
}

// *got: rows delivered into target (0 at the end of the picture).
bool readRow(TReaderCore* st, unsigned char* target, int* got) {
  if (setjmp(st->err.jump)) return false;
  *got = 0;
  if (st->cinfo.output_scanline >= st->cinfo.output_height) return true;
  JSAMPROW rows[1] = {target};
  *got = int(jpeg_read_scanlines(&st->cinfo, rows, 1));
  return true;
}

QString tooLargeText(QSize size) {
  return QStringLiteral("Picture too large: %1 x %2 pixels").arg(size.width()).arg(size.height());
}

// ---------------------------------------------------------------- encoding

// Output straight into the caller's byte array, which outlives any way the
// library leaves: the encoded picture is written once, and no second copy
// of it is made (each is fresh memory the system faults in page by page).
struct TMemDest {
  jpeg_destination_mgr pub;
  QByteArray* out;
};

void destInit(j_compress_ptr cinfo) {
  auto* d = reinterpret_cast<TMemDest*>(cinfo->dest);
  d->pub.next_output_byte = reinterpret_cast<JOCTET*>(d->out->data());
  d->pub.free_in_buffer = size_t(d->out->size());
}

boolean destEmpty(j_compress_ptr cinfo) {
  auto* d = reinterpret_cast<TMemDest*>(cinfo->dest);
  const qsizetype full = d->out->size();
  bool grown = true;
  try {
    d->out->resize(full * 2);
  } catch (const std::bad_alloc&) {
    grown = false;
  }
  if (!grown) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 10);
  d->pub.next_output_byte = reinterpret_cast<JOCTET*>(d->out->data()) + full;
  d->pub.free_in_buffer = size_t(d->out->size() - full);
  return TRUE;
}

void destTerm(j_compress_ptr) {}

struct TEncodeState {
  const QImage* image = nullptr;  // BGR888 or RGB32
  int quality = JPEG_DEFAULT_QUALITY;
  bool fullChroma = false;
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
  if (st->fullChroma) {
    // jpeg_set_defaults gives the luminance 2 x 2 samples per chroma sample.
    cinfo.comp_info[0].h_samp_factor = 1;
    cinfo.comp_info[0].v_samp_factor = 1;
  }
  jpeg_start_compress(&cinfo, TRUE);
  JSAMPROW rows[16];
  while (cinfo.next_scanline < cinfo.image_height) {
    const int first = int(cinfo.next_scanline);
    const int count = qMin<int>(16, int(cinfo.image_height) - first);
    for (int i = 0; i < count; ++i) rows[i] = const_cast<JSAMPROW>(img.constScanLine(first + i));
    jpeg_write_scanlines(&cinfo, rows, JDIMENSION(count));
  }
  jpeg_finish_compress(&cinfo);
  st->written = size_t(st->dest.out->size()) - st->dest.pub.free_in_buffer;
  jpeg_destroy_compress(&cinfo);
  return true;
}

}  // namespace

TJpegFailure FailureKind(int ACode) {
  switch (ACode) {
    case JERR_NO_SOI:
      return TJpegFailure::NotJpeg;
    case JWRN_JPEG_EOF:
    case JERR_INPUT_EOF:
      return TJpegFailure::EndsEarly;
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_MUST_RESYNC:
    case JWRN_ARITH_BAD_CODE:
    case JERR_BAD_COMPONENT_ID:
    case JERR_BAD_DCT_COEF:
    case JERR_BAD_HUFF_TABLE:
    case JERR_BAD_J_COLORSPACE:
    case JERR_BAD_LENGTH:
    case JERR_BAD_MCU_SIZE:
    case JERR_BAD_PROGRESSION:
    case JERR_BAD_SAMPLING:
    case JERR_COMPONENT_COUNT:
    case JERR_DAC_INDEX:
    case JERR_DAC_VALUE:
    case JERR_DHT_INDEX:
    case JERR_DQT_INDEX:
    case JERR_EMPTY_IMAGE:
    case JERR_EOI_EXPECTED:
    case JERR_HUFF_CLEN_OVERFLOW:
    case JERR_HUFF_MISSING_CODE:
    case JERR_MISMATCHED_QUANT_TABLE:
    case JERR_NO_ARITH_TABLE:
    case JERR_NO_HUFF_TABLE:
    case JERR_NO_IMAGE:
    case JERR_NO_QUANT_TABLE:
    case JERR_SOF_DUPLICATE:
    case JERR_SOF_NO_SOS:
    case JERR_SOI_DUPLICATE:
    case JERR_SOS_NO_SOF:
    case JERR_UNKNOWN_MARKER:
    case JERR_WIDTH_OVERFLOW:
      return TJpegFailure::Damaged;
    case JERR_ARITH_NOTIMPL:
    case JERR_BAD_PRECISION:
    case JERR_CCIR601_NOTIMPL:
    case JERR_CONVERSION_NOTIMPL:
    case JERR_FRACT_SAMPLE_NOTIMPL:
    case JERR_NOTIMPL:
    case JERR_NOT_COMPILED:
    case JERR_SOF_UNSUPPORTED:
      return TJpegFailure::Unsupported;
    case JERR_IMAGE_TOO_BIG:
    case JERR_NO_BACKING_STORE:
      return TJpegFailure::TooLarge;
    case JERR_OUT_OF_MEMORY:
      return TJpegFailure::OutOfMemory;
    case JERR_FILE_READ:
      return TJpegFailure::ReadError;
    case JERR_INPUT_EMPTY:
      return TJpegFailure::Empty;
    default:
      return TJpegFailure::Other;
  }
}

bool FitsDecoder(int AWidth, int AHeight) {
  return AWidth > 0 && AHeight > 0 && AWidth <= JPEG_MAX_DIMENSION && AHeight <= JPEG_MAX_DIMENSION &&
         qint64(AWidth) * qint64(AHeight) * 3 <= JPEG_MAX_PICTURE_BYTES;
}

struct TJpegReader::TState : TReaderCore {
  QSize size;
  [[noreturn]] void raise() {
    if (err.stopped) throw EJpegStopped();
    if (err.code == JERR_NO_BACKING_STORE)
      raiseLibraryError(JERR_IMAGE_TOO_BIG,
                        tooLargeText(size) + QStringLiteral(" (more memory than one picture may take)"));
    throw EJpegError(err.code, libraryMessage(err.code, QString::fromLocal8Bit(err.text)));
  }
  void open(const unsigned char* data, unsigned long size, TJpegDamage damage) {
    err.refuseDamage = damage == TJpegDamage::Refuse;
    if (!readHeader(this, data, size)) raise();
    this->size = QSize(int(cinfo.image_width), int(cinfo.image_height));
  }
};

TJpegReader::TJpegReader(const QString& AFileName, TJpegDamage ADamage) : d(std::make_unique<TState>()) {
  d->file = std::fopen(QFile::encodeName(AFileName).constData(), "rb");
  if (!d->file) raiseLibraryError(JERR_FILE_READ, QStringLiteral("Input file read error: %1").arg(AFileName));
  d->readBuffer = static_cast<unsigned char*>(std::malloc(kReadBufferSize));
  if (!d->readBuffer) raiseLibraryError(JERR_OUT_OF_MEMORY, QStringLiteral("Insufficient memory for the picture"));
  d->open(nullptr, 0, ADamage);
}

TJpegReader::TJpegReader(const QByteArray& AData, TJpegDamage ADamage) : d(std::make_unique<TState>()) {
  d->open(reinterpret_cast<const unsigned char*>(AData.constData()), static_cast<unsigned long>(AData.size()),
          ADamage);
}

TJpegReader::~TJpegReader() = default;

void TJpegReader::StopWhen(const std::atomic<bool>* AStop) { d->err.stop = AStop; }

QSize TJpegReader::Size() const { return d->size; }

void TJpegReader::Start(const QSize& AAtLeast) {
  if (d->started) return;
  if (!startDecode(d.get(), AAtLeast.width(), AAtLeast.height())) d->raise();
}

QSize TJpegReader::OutputSize() const {
  return d->started ? QSize(int(d->cinfo.output_width), int(d->cinfo.output_height)) : QSize();
}

int TJpegReader::RowsRead() const { return d->started ? int(d->cinfo.output_scanline) : 0; }

bool TJpegReader::ReadRow(uchar* ARow) {
  if (!d->started) Start();
  int got = 0;
  if (!readRow(d.get(), d->cmyk ? d->cmykRow : ARow, &got)) d->raise();
  if (got == 1 && d->cmyk)
    cmykRowToBgr(d->cmykRow, ARow, int(d->cinfo.output_width), d->cinfo.saw_Adobe_marker);
  return got == 1;
}

namespace {

QImage decodeWhole(TJpegReader& AReader) {
  const QSize size = AReader.Size();
  if (!FitsDecoder(size.width(), size.height())) raiseLibraryError(JERR_IMAGE_TOO_BIG, tooLargeText(size));
  AReader.Start();
  QImage image(AReader.OutputSize(), QImage::Format_BGR888);
  if (image.isNull()) raiseLibraryError(JERR_OUT_OF_MEMORY, QStringLiteral("Insufficient memory for the picture"));
  while (AReader.RowsRead() < image.height() && AReader.ReadRow(image.scanLine(AReader.RowsRead()))) {
  }
  return image;
}

}  // namespace

QImage Decode(const QByteArray& AData, TJpegDamage ADamage) {
  TJpegReader reader(AData, ADamage);
  return decodeWhole(reader);
}

QImage DecodeFile(const QString& AFileName, TJpegDamage ADamage) {
  TJpegReader reader(AFileName, ADamage);
  return decodeWhole(reader);
}

QByteArray Encode(const QImage& AImage, int AQuality, TJpegChroma AChroma) {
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
  if (!FitsDecoder(source.width(), source.height()))
    raiseLibraryError(JERR_IMAGE_TOO_BIG, tooLargeText(source.size()));

  TErrorMgr err;
  initErrorMgr(err);
  TEncodeState st;
  st.image = &source;
  st.quality = qBound(1, AQuality, 100);
  st.fullChroma = AChroma == TJpegChroma::Full;
  QByteArray result;
  try {
    result = QByteArray(qMax<qsizetype>(65536, qsizetype(source.width()) * source.height() / 4), Qt::Uninitialized);
  } catch (const std::bad_alloc&) {
    raiseLibraryError(JERR_OUT_OF_MEMORY, QStringLiteral("Insufficient memory for the picture"));
  }
  st.dest.out = &result;
  if (!encodeFrom(&st, &err)) throw EJpegError(err.code, libraryMessage(err.code, QString::fromLocal8Bit(err.text)));
  result.truncate(qsizetype(st.written));
  return result;
}

QByteArray EncodeStored(const QImage& AImage) {
  return Encode(AImage, JPEG_STORED_QUALITY, TJpegChroma::Full);
}

void EncodeStoredFile(const QImage& AImage, const QString& AFileName) {
  EncodeFile(AImage, AFileName, JPEG_STORED_QUALITY, TJpegChroma::Full);
}

void EncodeFile(const QImage& AImage, const QString& AFileName, int AQuality, TJpegChroma AChroma) {
  // A file that cannot be written is the folder's failure, not the
  // encoder's: the caller tells the folder and the system's cause.
  seams::Files().WriteFileAtomic(AFileName, Encode(AImage, AQuality, AChroma));
}

}  // namespace jpegcodec
