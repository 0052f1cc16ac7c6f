// Storing the tags of 10,000 pictures into a catalogue that already holds
// 200,000 TAG rows, through the data module's connection as the main window
// does: the time per picture must stay flat (the last thousand no slower
// than 1.2 times the first thousand). For scale, the run also times one
// reading of the whole TAG table, which the tag import no longer does per
// picture.
#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <vector>

#include "BenchReport.h"
#include "db/IBSQL.h"
#include "dm/DataMod.h"
#include "dm/PictureTags.h"
#include "lib/photo/PhotoFixtures.h"
#include "support/TestCatalogue.h"
#include "support/TestEnv.h"

namespace {

constexpr int kExistingRows = 200000, kPictures = 10000, kBucket = 1000;

void exec(TDM& dm, const QString& sql) {
  TIBSQL s;
  s.SetDatabase(&dm.PictavoDatabase);
  s.SetTransaction(&dm.PictavoTransaction);
  s.ParamCheck = false;
  s.SetSQL(sql);
  s.ExecQuery();
  dm.Commit();
}

// A camera-like picture: a dozen of the stored EXIF values and three IPTC ones.
QByteArray CameraJpeg(bool mm, int n) {
  using namespace fixtures;
  Dir ifd0, exif;
  ifd0.entries = {Ascii(0x010F, "Canon"), Ascii(0x0110, "PowerShot A80"), Short(0x0112, {6}),
                  Ascii(0x0132, QByteArray("2006:07:15 14:30:") + QByteArray::number(10 + n)), Pointer(0x8769, 1)};
  exif.entries = {Rational(0x829A, 1, 250),
                  Rational(0x829D, 28, 10),
                  Short(0x8822, {3}),
                  Short(0x9209, {25}),
                  Rational(0x920A, 58, 10),
                  Undef(0x9286, QByteArray("ASCII\0\0\0Holiday at the lake ", 28) + QByteArray::number(n)),
                  Long(0xA002, {2048}),
                  Long(0xA003, {1536}),
                  Short(0xA402, {1}),
                  Short(0xA403, {1}),
                  Short(0xA406, {3}),
                  Short(0xA408, {2}),
                  Short(0xA40C, {2})};
  const QByteArray tiff = Tiff(mm).build({ifd0, exif});
  const QByteArray iptc = Photoshop(IptcData({{2, 5, "Lake " + QByteArray::number(n)},
                                              {2, 105, "Summer"},
                                              {2, 120, "Boats on the lake"}}));
  return Jpeg({Jfif(), App1Exif(tiff), Segment(0xED, iptc)});
}

double ms(qint64 ns) { return double(ns) / 1e6; }

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  TTestEnv env;
  MakeTestCatalogue(env);
  std::vector<QString> files;
  for (int i = 0; i < 8; ++i) {
    files.push_back(env.path(QStringLiteral("camera%1.jpg").arg(i)));
    if (!fixtures::WriteFile(files.back(), CameraJpeg(i % 2 == 0, i))) return 2;
  }

  QElapsedTimer t;
  {
    TDM dm;
    t.start();
    // 22 rows a key, as a camera picture gives.
    exec(dm, QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 0; DECLARE K INTEGER; DECLARE O INTEGER; BEGIN "
                            "WHILE (I < %1) DO BEGIN K = I / 22 + 1; O = MOD(I, 22); "
                            "IF (O < 17) THEN INSERT INTO TAG (TAG_TYPE, TAG_KEY, TAG_ORDER, TAG_CODE, VAL_INTEGER, "
                            "VAL_TEXT) VALUES ('EXIF', :K, :O + 1, 'EXIF-MAKE', :I, 'Canon'); "
                            "ELSE INSERT INTO TAG (TAG_TYPE, TAG_KEY, TAG_ORDER, TAG_CODE, VAL_TEXT) "
                            "VALUES ('IPTC', :K, :O - 16, 'IPTC-OBJECT-NAME', 'Lake'); "
                            "I = I + 1; END END")
                 .arg(kExistingRows));
    exec(dm, QStringLiteral("SET GENERATOR GEN_TAG TO %1").arg(kExistingRows / 22 + 1));
    std::printf("catalogue filled with %d TAG rows in %.0f ms\n", kExistingRows, ms(t.nsecsElapsed()));
  }

  t.restart();
  TDM dm;  // opens the data module's tables as the program does
  std::printf("data module opened (ibTag reads its %d rows once) in %.0f ms\n", dm.ibTag.RecordCount(),
              ms(t.nsecsElapsed()));
  t.restart();
  dm.ibTag.Close();
  dm.ibTag.Open();
  dm.ibTag.FetchAll();
  std::printf("one reading of the whole TAG table (the per-picture cost avoided): %.0f ms\n", ms(t.nsecsElapsed()));

  std::vector<double> buckets;
  qint64 bucketNs = 0;
  for (int i = 0; i < kPictures; ++i) {
    t.restart();
    TPictureTags tags(&dm.PictavoDatabase, &dm.PictavoTransaction);
    const int key = tags.LoadImageTags(files[size_t(i) % files.size()]);
    bucketNs += t.nsecsElapsed();
    if (key <= 0) {
      std::printf("picture %d: no key\n", i);
      return 2;
    }
    if ((i + 1) % kBucket == 0) {
      buckets.push_back(ms(bucketNs) / kBucket);
      std::printf("pictures %5d-%5d: %.3f ms a picture\n", i + 2 - kBucket, i + 1, buckets.back());
      bucketNs = 0;
    }
  }
  {
    TIBSQL count;
    count.SetDatabase(&dm.PictavoDatabase);
    count.SetTransaction(&dm.PictavoTransaction);
    count.SetSQL(QStringLiteral("SELECT COUNT(*) FROM TAG"));
    count.ExecQuery();
    std::printf("TAG rows at the end: %d\n", count.Fields(0).AsInteger());
  }
  TBenchReport report;
  report.Ratio(QStringLiteral("last thousand / first thousand, a picture"), buckets.back(), buckets.front(), 1.2,
               QString::asprintf("first thousand %.3f ms a picture", buckets.front()));
  return report.Finish();
}
