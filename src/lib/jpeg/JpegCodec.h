#pragma once
// The program's one JPEG decoder and encoder (libjpeg-turbo). Every JPEG file
// the program reads or writes goes through here.
//
// A corrupt or unreadable file raises EJpegError, whose text carries the
// library's message number as "#" + number ("JPEG error #53: Not a JPEG file:
// starts with 0x89 0x50"); the import reports its explanation from these
// numbers. The library's warnings (data cut short inside the picture, stray
// bytes) stay warnings: the picture is returned as far as it could be read.
#include <QByteArray>
#include <QImage>
#include <QString>
#include <stdexcept>

constexpr int JPEG_DEFAULT_QUALITY = 90;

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

// Full-size decode into a 24-bit picture (QImage::Format_BGR888: bytes B, G, R).
// Grey and CMYK files come out in colour too.
QImage Decode(const QByteArray& AData);
QImage DecodeFile(const QString& AFileName);

// Encodes any picture (alpha is dropped) at a quality of 1..100.
QByteArray Encode(const QImage& AImage, int AQuality = JPEG_DEFAULT_QUALITY);
// Writes through a temporary file beside AFileName that replaces it only
// once complete, so a failure leaves an existing file as it was.
void EncodeFile(const QImage& AImage, const QString& AFileName, int AQuality = JPEG_DEFAULT_QUALITY);

}  // namespace jpegcodec
