#pragma once
// The program's one JPEG decoder and encoder (libjpeg-turbo). Every JPEG file
// the program reads or writes goes through here.
//
// A corrupt or unreadable file raises EJpegError, whose text carries the
// library's message number as "#" + number ("JPEG error #53: Not a JPEG file:
// starts with 0x89 0x50"); the import reports its explanation from these
// numbers. What the library only warns about is decided by the caller
// (TJpegDamage): a picture whose data ends early or is damaged is either
// refused or returned as far as it could be read; harmless warnings (stray
// bytes between segments, an unknown JFIF revision) never refuse a picture.
//
// Hostile files are refused with #41 (JERR_IMAGE_TOO_BIG) before they can
// tie the machine up: a whole picture larger than JPEG_MAX_PICTURE_BYTES, a
// file whose decoding needs more than JPEG_MAX_WORK_MEMORY of the library's
// own buffers (the coefficients a progressive file keeps), and a progressive
// file of more than JPEG_MAX_SCANS scans (each scan costs a pass over the
// whole picture, however few bytes it takes in the file).
#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <atomic>
#include <memory>
#include <stdexcept>

constexpr int JPEG_DEFAULT_QUALITY = 90;
// Pictures the program keeps (imported, edited, turned) are written at this
// quality with full colour resolution (EncodeStored).
constexpr int JPEG_STORED_QUALITY = 90;
constexpr qint64 JPEG_MAX_PICTURE_BYTES = qint64(384) << 20;
constexpr qint64 JPEG_MAX_WORK_MEMORY = qint64(384) << 20;
// Encoders write about ten; no real one comes near this.
constexpr int JPEG_MAX_SCANS = 100;

class EJpegError : public std::runtime_error {
 public:
  EJpegError(int ACode, const QString& AMessage);
  // The library's message number; -1 when the failure is not the library's.
  int Code() const { return FCode; }
  QString Message() const { return QString::fromUtf8(what()); }

 private:
  int FCode;
};

// Raised by a decode whose owner no longer wants the picture (the stop flag
// given to the reader was set): not a fault of the file.
class EJpegStopped : public EJpegError {
 public:
  EJpegStopped();
};

namespace jpegcodec {

// A file that ends inside the picture or whose data is damaged: Refuse
// raises EJpegError with the library's warning number (JWRN_JPEG_EOF for an
// early end, whatever else went wrong after it; JWRN_HIT_MARKER,
// JWRN_HUFF_BAD_CODE, JWRN_MUST_RESYNC or JWRN_ARITH_BAD_CODE for damaged
// data). Keep returns the picture as far as it could be read, the rest grey:
// right for showing a picture already stored, wrong for taking one in.
// A file that lacks only its end marker after complete data is whole.
enum class TJpegDamage { Keep, Refuse };

// What a failure's library number (EJpegError::Code) says to the user.
enum class TJpegFailure {
  Other,        // not the file's fault, or a number not listed
  NotJpeg,      // no JPEG start marker: another kind of file
  EndsEarly,    // the data stops before the picture is complete
  Damaged,      // the data is corrupt
  Unsupported,  // a JPEG the library does not decode (12-bit, lossless...)
  TooLarge,     // beyond the library's or the program's limits
  OutOfMemory,
  ReadError,    // the file could not be read
  Empty         // the file holds no byte
};
TJpegFailure FailureKind(int ACode);

// Colour resolution of an encoded file: half in both directions (4:2:0, the
// usual camera and web choice) or full (4:4:4).
enum class TJpegChroma { Half, Full };

// True when a whole 24-bit picture of this size may be decoded (and so may
// be written: the codec never writes a file it would refuse to read).
bool FitsDecoder(int AWidth, int AHeight);

// Full-size decode into a 24-bit picture (QImage::Format_BGR888: bytes B, G, R).
// Grey and CMYK files come out in colour too.
QImage Decode(const QByteArray& AData, TJpegDamage ADamage = TJpegDamage::Keep);
QImage DecodeFile(const QString& AFileName, TJpegDamage ADamage = TJpegDamage::Keep);

// Encodes any picture (alpha is dropped) at a quality of 1..100. A picture
// that FitsDecoder refuses is refused with #41.
QByteArray Encode(const QImage& AImage, int AQuality = JPEG_DEFAULT_QUALITY,
                  TJpegChroma AChroma = TJpegChroma::Half);
// Writes through a temporary file beside AFileName that replaces it only
// once complete, so a failure leaves an existing file as it was.
void EncodeFile(const QImage& AImage, const QString& AFileName, int AQuality = JPEG_DEFAULT_QUALITY,
                TJpegChroma AChroma = TJpegChroma::Half);
// A picture the program keeps in its images folder. Every such file is
// written through here: a stored picture is the only copy the albums have,
// and it is decoded and re-encoded by later edits, so it keeps full colour
// resolution (4:2:0 alone costs a photograph some 8 dB against the ideal).
QByteArray EncodeStored(const QImage& AImage);
void EncodeStoredFile(const QImage& AImage, const QString& AFileName);

// Reads a JPEG row by row in 24-bit BGR, at full size or at one of the
// library's reduced scales (k/8 of each side, k = 1..8), where the library
// skips the detail the smaller picture cannot show: a reduced decode costs a
// fraction of a full one and never holds the full-size picture. A file is
// read through a small buffer, not loaded whole. Every method may raise
// EJpegError; the reader is then of no further use.
class TJpegReader {
 public:
  // Opens the file (or the bytes, which must outlive the reader) and reads
  // its header.
  explicit TJpegReader(const QString& AFileName, TJpegDamage ADamage = TJpegDamage::Keep);
  explicit TJpegReader(const QByteArray& AData, TJpegDamage ADamage = TJpegDamage::Keep);
  ~TJpegReader();
  TJpegReader(const TJpegReader&) = delete;
  TJpegReader& operator=(const TJpegReader&) = delete;

  // Once *AStop is set, the reader ends at its next step (a row, or a scan
  // of a progressive file while Start reads them) with EJpegStopped: a
  // decode nobody waits for any more gives its processor back at once
  // instead of at the picture's end. AStop must outlive the reader.
  void StopWhen(const std::atomic<bool>* AStop);
  // The picture's size as the file gives it.
  QSize Size() const;
  // Starts decoding at the smallest scale whose result is still at least
  // AAtLeast on both sides; an empty AAtLeast, or one the picture does not
  // reach, decodes at full size.
  void Start(const QSize& AAtLeast = QSize());
  // The size the rows come out at (valid after Start).
  QSize OutputSize() const;
  // Rows read so far.
  int RowsRead() const;
  // Reads the next row into ARow (OutputSize().width() * 3 bytes); false
  // when all rows were read.
  bool ReadRow(uchar* ARow);

 private:
  struct TState;
  std::unique_ptr<TState> d;
};

}  // namespace jpegcodec
