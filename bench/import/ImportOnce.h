#pragma once
// The import of one JPEG file as the program does it, for image_import_bench
// and the small program it times as a whole process: the picture control's
// load (decoded straight to the size the resolution limit allows, turned
// upright by its EXIF orientation, written as a stored picture under a name
// nothing takes for a finished file, synced with its folder) and the
// thumbnail the data module then makes from the stored file.
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QString>

#include <cstdlib>

#include "lib/jpeg/JpegCodec.h"
#include "lib/photo/dEXIF.h"
#include "lib/picture/ImageUtils.h"
#include "lib/picture/Thumbnails.h"
#include "platform/Seams.h"

inline void BenchImportOnce(const QString& AIn, const QString& AOut, const QString& AThumb) {
  const QImage picture =
      IU_ExifOrient(IU_JpegFileDecodeReduced(AIn, IU_DEFAULT_MAX_RESOLUTION), dEXIF::ExifOrientation(AIn));
  QFile::remove(AOut);
  seams::Files().WriteNewFile(AOut, jpegcodec::EncodeStored(picture));
  const QByteArray bitmap = ThumbnailBitmap(MakeThumbnail(AOut, THUMBNAIL_MAX_SIZE, THUMBNAIL_MAX_SIZE));
  QFile file(AThumb);
  if (!file.open(QIODevice::WriteOnly) || file.write(bitmap) != bitmap.size())
    throw EJpegError(-1, QStringLiteral("cannot write %1").arg(AThumb));
}

// A started process inherits the peak memory of the one that started it, so
// each run reports its own peak (VmHWM) into the file this names.
constexpr char kBenchPeakFileVariable[] = "PV_BENCH_PEAK_FILE";

inline void BenchReportPeak() {
  const char* target = std::getenv(kBenchPeakFileVariable);
  if (!target) return;
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (!line.startsWith("VmHWM:")) continue;
    QFile out(QFile::decodeName(target));
    if (out.open(QIODevice::WriteOnly)) out.write(line.mid(6).trimmed());
  }
}
