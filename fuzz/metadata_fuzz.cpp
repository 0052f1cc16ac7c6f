// Feeds arbitrary bytes to the JPEG and TIFF metadata reader, the IPTC parser
// and the attribute model built on them.
#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <cstdint>

#include "lib/photo/ImageInfo.h"
#include "lib/photo/dEXIF.h"
#include "lib/photo/dIPTC.h"

namespace {

// Calls each getter of every attribute; the float, integer and date conversions may throw
// EPhotoError for attributes that hold no such value, and each is caught on its own so the later
// getters still run.
void readAll(const TImageInfo& info) {
  for (int i = 0; i < info.AttributesCount(); ++i) {
    TImageAttribute* a = info.Attributes(i);
    (void)a->GetAsString(0);
    (void)a->DataType();
    try {
      (void)a->GetAsFloat(0);
    } catch (const EPhotoError&) {
    }
    try {
      (void)a->GetAsInteger(0);
    } catch (const EPhotoError&) {
    }
    try {
      (void)a->GetAsDateTime(0);
    } catch (const EPhotoError&) {
    }
  }
}

// The process id in the name keeps fuzzing processes run side by side from writing the same
// scratch file.
QString scratch(const char* ext) {
  return QDir::tempPath() + QStringLiteral("/pv-fuzz-%1.%2").arg(QCoreApplication::applicationPid()).arg(ext);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));

  // A fresh buffer for each pass, so the JPEG reading and the TIFF reading each start at the first
  // byte.
  for (const bool tiff : {false, true}) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    dEXIF::TimgData reader;
    try {
      if (tiff)
        reader.ReadTiffSections(buffer);
      else
        reader.ReadJpegSections(buffer);
    } catch (const EPhotoError&) {
      // A bad Flash value in the first directory ends the reading.
    }
    if (reader.IptcObj) (void)reader.IptcObj->ReadFileStrings(QString());
  }
  (void)dIPTC::TIPTCdata::ParseIPTCStrings(bytes);

  for (const char* ext : {"jpg", "tif"}) {
    const QString name = scratch(ext);
    QFile f(name);
    // An input whose scratch file cannot be written is skipped.
    if (!f.open(QIODevice::WriteOnly)) return 0;
    f.write(bytes);
    f.close();
    TImageInfo info;
    info.ReadImageInfo(name);
    readAll(info);
    QFile::remove(name);
  }
  return 0;
}
