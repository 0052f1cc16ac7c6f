#pragma once
// The program's one JPEG decoder and encoder (libjpeg-turbo). Every JPEG file
// the program reads or writes goes through here.
//
// A corrupt or unreadable file raises EJpegError, whose text carries the
// library's message number as "#" + number ("JPEG error #53: Not a JPEG file:
// starts with 0x89 0x50"); the import reports its explanation from these
// numbers. The library's warnings (data cut short inside the picture, stray
// bytes) stay warnings: the picture is returned as far as it could be read.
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
#include <memory>
#include <stdexcept>

constexpr int JPEG_DEFAULT_QUALITY = 90;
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

namespace jpegcodec {

// True when a whole 24-bit picture of this size may be decoded (and so may
// be written: the codec never writes a file it would refuse to read).
bool FitsDecoder(int AWidth, int AHeight);

// Full-size decode into a 24-bit picture (QImage::Format_BGR888: bytes B, G, R).
// Grey and CMYK files come out in colour too.
QImage Decode(const QByteArray& AData);
QImage DecodeFile(const QString& AFileName);

// Encodes any picture (alpha is dropped) at a quality of 1..100. A picture
// that FitsDecoder refuses is refused with #41.
QByteArray Encode(const QImage& AImage, int AQuality = JPEG_DEFAULT_QUALITY);
// Writes through a temporary file beside AFileName that replaces it only
// once complete, so a failure leaves an existing file as it was.
void EncodeFile(const QImage& AImage, const QString& AFileName, int AQuality = JPEG_DEFAULT_QUALITY);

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
  explicit TJpegReader(const QString& AFileName);
  explicit TJpegReader(const QByteArray& AData);
  ~TJpegReader();
  TJpegReader(const TJpegReader&) = delete;
  TJpegReader& operator=(const TJpegReader&) = delete;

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
