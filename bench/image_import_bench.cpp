// Picture import speed, measured as a user's machine runs it.
//
//   image_import_bench                      the built-in run (below)
//   image_import_once IN OUT THUMB          (beside it) the program's import of
//                                           the JPEG file IN, once: the picture
//                                           reduced by steps of 0.8 to at most
//                                           1024 pixels, turned upright by its
//                                           EXIF orientation, written to OUT as a
//                                           stored picture, and the thumbnail
//                                           made from OUT written to THUMB as the
//                                           thumbnail cache stores it; a process
//                                           that loads what the import uses alone
//   image_import_bench --floor IN           a bare libjpeg decode of IN at full
//                                           size whose rows go nowhere
//   image_import_bench --make-photo OUT     writes the built-in run's picture
//   image_import_bench --start              starts and ends, doing nothing
//   image_import_once --start               the same for the import's program
//
// image_import_once and --floor do one thing and exit, so they can be timed
// as whole processes beside `djpeg -outfile /dev/null IN` and
// `vipsthumbnail IN --size 1024` (hyperfine, or /usr/bin/time -v for the peak
// memory).
//
// The built-in run writes a synthetic photograph of 6000 x 4000 (grain,
// texture and hard edges; 4:2:2, quality 92, about 8 MB: a flat picture would
// flatter the decoder) and times, run for run, the import against the floor:
// first inside this process (for the record), then as whole processes
// (image_import_once, this program with --floor, and the floor
// `djpeg -outfile /dev/null`), with their peak memory and processor time;
// quiet (the first run of each with the file out of the system's cache),
// beside a busy loop on every core in sessions of their own, and beside the
// same loops in the bench's session. The import should take no longer than
// djpeg (median and first run), and no more processor time, each way.
//
// Beside them, each program's start alone (this one with --start, djpeg
// -version), for the record: this program loads every library of the
// program and of its tests before it can do anything, which no import in
// the running program waits for. image_import_once --start gives the part
// of the import's own process spent loading its libraries (QtGui, which
// QImage needs, brings some fifty with it), which djpeg's few do not cost.
//
// It also measures what the stored picture keeps: its PSNR against an ideal
// resize of the original (ImageMagick's `convert -resize`, from the full
// picture, when it is installed; otherwise the full decode reduced by area
// average), beside the same picture stored with halved colour (4:2:0) as
// before. The goal is 38 dB or more at a similar file size. Exits 1 when a
// goal is missed.
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <jpeglib.h>

#include "BenchReport.h"
#include "ImportOnce.h"
#include "lib/jpeg/JpegCodec.h"
#include "lib/photo/dEXIF.h"
#include "lib/picture/ImageUtils.h"
#include "lib/picture/Thumbnails.h"
#include "support/TestPictures.h"

namespace {

constexpr int kWidth = 6000, kHeight = 4000, kQuality = 92, kRuns = 9;

struct TProcessRun {
  double ms = 0;
  double cpuMs = 0;     // user and system
  double systemMs = 0;  // of which in the kernel
  long peakKb = 0;
  bool ok = false;
};

// Starts a program (this one when AProgram is empty) with the arguments and
// waits for it; the peak memory is reported only by this program.
TProcessRun runProgram(const std::string& AProgram, const std::vector<std::string>& args,
                       const QString& peakFile) {
  std::vector<char*> argv;
  std::string program = AProgram.empty() ? std::string("/proc/self/exe") : AProgram;
  argv.push_back(program.data());
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  env.push_back(std::string(kBenchPeakFileVariable) + "=" + QFile::encodeName(peakFile).toStdString());
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  if (!peakFile.isEmpty()) QFile::remove(peakFile);

  TProcessRun run;
  QElapsedTimer clock;
  clock.start();
  pid_t pid = 0;
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) return run;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return run;
  run.ms = double(clock.nsecsElapsed()) / 1e6;
  run.systemMs = BenchRusageMs(usage.ru_stime);
  run.cpuMs = BenchRusageMs(usage.ru_utime) + run.systemMs;
  if (!peakFile.isEmpty()) {
    QFile peak(peakFile);
    if (peak.open(QIODevice::ReadOnly)) run.peakKb = peak.readAll().split(' ').value(0).toLong();
  }
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

TProcessRun runSelf(const std::vector<std::string>& args, const QString& peakFile) {
  return runProgram(std::string(), args, peakFile);
}

// The ideal reduction of AFile to ASize: ImageMagick's resize of the whole
// picture when it is there, else the full decode reduced by area average.
QImage idealResize(const QString& AFile, QSize ASize, const QString& ATemp, QString* AHow) {
  const std::string convert = BenchFindProgram({"/usr/bin/convert"});
  if (!convert.empty()) {
    const std::string target = "ppm:" + QFile::encodeName(ATemp).toStdString();
    const std::string geometry = QStringLiteral("%1x%2!").arg(ASize.width()).arg(ASize.height()).toStdString();
    if (runProgram(convert, {QFile::encodeName(AFile).toStdString(), "-resize", geometry, target}, QString()).ok) {
      QImage ideal(ATemp, "PPM");
      if (ideal.size() == ASize) {
        *AHow = QStringLiteral("ImageMagick convert -resize");
        return ideal;
      }
    }
  }
  *AHow = QStringLiteral("full decode, area average");
  return IU_BitmapResize(jpegcodec::DecodeFile(AFile), ASize.width(), ASize.height());
}

int builtInRun() {
  TBenchReport report;
  QTemporaryDir dir;
  const QString file = dir.filePath("photo.jpg"), out = dir.filePath("imported.jpg"),
                thumb = dir.filePath("thumb.bmp");
  {
    const QByteArray jpeg = EncodeJpegAs(MakePhotoLike(kWidth, kHeight), kQuality, 2, 1);
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly) || f.write(jpeg) != jpeg.size()) return 1;
  }
  std::printf("source: %d x %d, 4:2:2, quality %d, %lld bytes\n", kWidth, kHeight, kQuality,
              (long long)QFile(file).size());
  const std::string fileName = QFile::encodeName(file).toStdString();

  // Inside this process, run for run.
  TBenchRuns floorMs, importMs, fullMs;
  QImage fullPathResult;
  for (int i = 0; i < kRuns; ++i) {
    QElapsedTimer clock;
    clock.start();
    BenchDecodeFile(file);
    floorMs.Add(BenchMs(clock));
    clock.restart();
    BenchImportOnce(file, out, thumb);
    importMs.Add(BenchMs(clock));
    // For the record: the same import decoding the full picture first.
    clock.restart();
    const QImage full = jpegcodec::DecodeFile(file);
    const QSize size = IU_ImportSize(full.size(), IU_DEFAULT_MAX_RESOLUTION);
    fullPathResult = IU_BitmapResize(full, size.width(), size.height());
    fullMs.Add(BenchMs(clock));
  }
  const QImage reduced = IU_JpegFileDecodeReduced(file, IU_DEFAULT_MAX_RESOLUTION);
  std::printf("imported picture: %d x %d; against a full decode then reduced: PSNR %.1f dB\n", reduced.width(),
              reduced.height(), Psnr(reduced, fullPathResult));
  {
    // What the stored picture keeps of the photograph.
    QString how;
    const QImage ideal = idealResize(file, reduced.size(), dir.filePath("ideal.ppm"), &how);
    const QByteArray stored = jpegcodec::EncodeStored(reduced);
    const QByteArray halved = jpegcodec::Encode(reduced, JPEG_STORED_QUALITY, jpegcodec::TJpegChroma::Half);
    std::printf("ideal resize: %s\n", qPrintable(how));
    std::printf("  reduction alone                     PSNR %.1f dB\n", Psnr(reduced, ideal));
    report.AtLeast(QStringLiteral("stored picture (4:4:4, quality %1)").arg(JPEG_STORED_QUALITY),
                   Psnr(jpegcodec::Decode(stored), ideal), 38.0, "dB",
                   QStringLiteral("%1 bytes").arg(stored.size()));
    std::printf("  for the record, 4:2:0 at quality %d  PSNR %.1f dB  %lld bytes\n", JPEG_STORED_QUALITY,
                Psnr(jpegcodec::Decode(halved), ideal), (long long)halved.size());
  }
  std::printf("\nin this process (median of %d):\n", kRuns);
  std::printf("  bare decode to nothing (floor)    %8.1f ms\n", floorMs.Median());
  std::printf("  import (decode, encode, thumbnail)%8.1f ms   %.2f x the floor\n", importMs.Median(),
              importMs.Median() / floorMs.Median());
  std::printf("  full decode then reduce (for the record) %.1f ms\n", fullMs.Median());

  // Whole processes, run for run, quiet and beside busy programs (in
  // sessions of their own, and in the bench's session); quiet, the first
  // of each with the file out of the system's cache, as a picture just
  // copied from a card is not.
  const std::string djpeg = BenchDjpeg();
  if (djpeg.empty()) {
    std::printf("djpeg is needed for the floor (libjpeg-turbo-progs)\n");
    return 2;
  }
  const QString peakFile = dir.filePath("peak");
  // The import's own small program, beside this one.
  const std::string onceProgram =
      QFile::encodeName(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath()).toStdString() +
      "/image_import_once";
  if (access(onceProgram.c_str(), X_OK) != 0) {
    std::printf("%s is missing\n", onceProgram.c_str());
    return 2;
  }
  const std::vector<std::string> once = {fileName, QFile::encodeName(out).toStdString(),
                                         QFile::encodeName(thumb).toStdString()};
  for (const TBenchLoad load : {blQuiet, blBusyOwnSession, blBusyProgramSession}) {
    const bool quiet = load == blQuiet;
    const std::unique_ptr<TBusyCores> busy = BenchLoadOn(load);
    TBenchRuns floorProc, importProc, djpegProc, importCpu, importSystem, djpegCpu, djpegSystem, startProc,
        djpegStartProc, onceStartProc, onceStartCpu;
    long floorPeak = 0, importPeak = 0;
    double coldDjpeg = 0, coldImport = 0;
    for (int i = 0; i < kRuns; ++i) {
      if (quiet && i == 0) BenchEvictFile(file);
      const TBenchProcessRun d = BenchProcessRun(djpeg, {"-outfile", "/dev/null", fileName});
      if (!d.Ok()) {
        std::printf("djpeg failed\n");
        return 1;
      }
      if (quiet && i == 0) BenchEvictFile(file);
      const TProcessRun m = runProgram(onceProgram, once, peakFile);
      if (!m.ok) {
        std::printf("a process run failed\n");
        return 1;
      }
      if (quiet) {
        const TProcessRun f = runSelf({"--floor", fileName}, peakFile);
        const TProcessRun st = runSelf({"--start"}, QString());
        const TProcessRun os = runProgram(onceProgram, {"--start"}, QString());
        if (os.ok) {
          onceStartProc.Add(os.ms);
          onceStartCpu.Add(os.cpuMs);
        }
        const double ds = BenchProcessMs(djpeg, {"-version"});
        if (!f.ok) {
          std::printf("a process run failed\n");
          return 1;
        }
        floorProc.Add(f.ms);
        floorPeak = std::max(floorPeak, f.peakKb);
        if (st.ok) startProc.Add(st.ms);
        if (ds >= 0) djpegStartProc.Add(ds);
      }
      if (i == 0) {
        coldDjpeg = d.Ms;
        coldImport = m.ms;
      }
      djpegProc.Add(d.Ms);
      djpegCpu.Add(d.CpuMs);
      djpegSystem.Add(d.SystemMs);
      importProc.Add(m.ms);
      importCpu.Add(m.cpuMs);
      importSystem.Add(m.systemMs);
      importPeak = std::max(importPeak, m.peakKb);
    }
    std::printf("\nwhole processes, %s (load %.1f, %d runs%s):\n", BenchLoadName(load), BenchLoadAverage(), kRuns,
                quiet ? ", the first with the file out of the system's cache" : "");
    const QString how = QStringLiteral(" (%1)").arg(QString::fromLatin1(BenchLoadName(load)));
    const QString floor = QString::asprintf("floor: djpeg -outfile /dev/null, median %.1f ms, worst %.1f ms",
                                            djpegProc.Median(), djpegProc.Worst());
    if (quiet)
      report.Note(QStringLiteral("--floor (libjpeg alone, this program)"),
                  QString::asprintf("median %.1f ms, worst %.1f ms, peak %.1f MB", floorProc.Median(),
                                    floorProc.Worst(), floorPeak / 1024.0));
    report.Runs(QStringLiteral("image_import_once (the import)"), importProc, "ms", floor);
    report.Note(QStringLiteral("image_import_once peak memory"), QString::asprintf("%.1f MB", importPeak / 1024.0));
    report.Note(QStringLiteral("processor: import / djpeg (of it kernel)"),
                QString::asprintf("median %.1f ms (%.1f) / %.1f ms (%.1f)", importCpu.Median(), importSystem.Median(),
                                  djpegCpu.Median(), djpegSystem.Median()));
    if (quiet) {
      report.Note(QStringLiteral("start alone: --start / djpeg -version"),
                  QString::asprintf("median %.1f ms / %.1f ms", startProc.Median(), djpegStartProc.Median()));
      report.Note(QStringLiteral("image_import_once --start (its libraries alone)"),
                  QString::asprintf("median %.1f ms, processor %.1f ms", onceStartProc.Median(),
                                    onceStartCpu.Median()));
      report.Ratio(QStringLiteral("import / djpeg, first runs (file uncached)"), coldImport, coldDjpeg, 1.0,
                   QString::asprintf("%.1f ms against %.1f ms", coldImport, coldDjpeg));
    }
    report.Ratio(QStringLiteral("import / djpeg, medians") + how, importProc.Median(), djpegProc.Median(), 1.0,
                 floor);
    report.Ratio(QStringLiteral("import / djpeg, processor time") + how, importCpu.Median(), djpegCpu.Median(), 1.0,
                 QStringLiteral("djpeg's processor time"));
  }
  return report.Finish();
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (argc == 3 && std::strcmp(argv[1], "--floor") == 0) {
      const bool ok = BenchDecodeFile(QFile::decodeName(argv[2]));
      BenchReportPeak();
      return ok ? 0 : 1;
    }
    if (argc == 2 && std::strcmp(argv[1], "--start") == 0) return 0;
    if (argc == 3 && std::strcmp(argv[1], "--make-photo") == 0) {
      const QByteArray jpeg = EncodeJpegAs(MakePhotoLike(kWidth, kHeight), kQuality, 2, 1);
      QFile f(QFile::decodeName(argv[2]));
      return f.open(QIODevice::WriteOnly) && f.write(jpeg) == jpeg.size() ? 0 : 1;
    }
    if (argc == 1) return builtInRun();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  std::fprintf(stderr,
               "usage: image_import_bench [--floor IN | --make-photo OUT | --start]\n");
  return 2;
}
