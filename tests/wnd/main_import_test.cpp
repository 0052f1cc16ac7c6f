// The picture import on a real catalogue with real JPEG files: cascade
// slots, the reduction on import, the error table, the ten-picture question,
// captions from tags and file names, the commands and their remembered
// folder, and the source files left as they were.
#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QThread>
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include "cpn/MovingImage.h"
#include "cpn/twain/QivTwain.h"
#include "db/IBQuery.h"
#include "dm/DataMod.h"
#include "dm/PictureTags.h"
#include "lib/app/AppServices.h"
#include "lib/app/FileUtils.h"
#include "lib/forms/KnowMsg.h"
#include "lib/jpeg/JpegCodec.h"
#include "lib/lan/PvCpn.h"
#include "lib/lan/QivLan.h"
#include "lib/photo/PhotoFixtures.h"
#include "lib/picture/Thumbnails.h"
#include "platform/IniFile.h"
#include "platform/Seams.h"
#include "support/FullDisc.h"
#include "support/HeldPicture.h"
#include "support/SaneTest.h"
#include "support/TestCatalogue.h"
#include "support/TestEnv.h"
#include "support/TestPictures.h"
#include "wnd/Main.h"
#include "wnd/pictures/IntegrateMode.h"

namespace {

// Each test gets a fresh catalogue with one writable album "A" and one page "P", committed. The
// page key is kept for counting rows, and a window is made and loaded so imports land on that
// page.
struct MainImportTest : ::testing::Test {
  TTestEnv env;
  std::unique_ptr<TDM> dm;
  std::unique_ptr<TfMain> w;
  int page = 0;

  void SetUp() override {
    env.writeMachineKey("ENGLISH");
    MakeTestCatalogue(env);
    dm = std::make_unique<TDM>();
    ASSERT_TRUE(gQivLang.ImpDictFromFile(SourcePath("/assets/pictavo.dic")));
    QDir().mkpath(GetImagesFolder());
    // Tip history starts empty, so checks on the reduction tip do not depend on tips shown before.
    gHistoryTips.clear();
    dm->ibAlbum.Append();
    dm->ibAlbumNAME->SetAsString("A");
    dm->ibAlbumREADONLY->SetAsString("F");
    dm->ibAlbum.Post();
    dm->ibPage.Append();
    dm->ibPageNAME->SetAsString("P");
    dm->ibPageORDER->SetAsInteger(1);
    dm->ibPage.Post();
    dm->Commit();
    page = dm->ibPagePAGE_KEY->AsInteger();
    w = std::make_unique<TfMain>();
    w->resize(1024, 740);
    w->SetToolBarVisible(w->actView_VisibleToolBar->isChecked());
    w->SetPageAreas();
    w->LoadCanvas();
  }
  void TearDown() override {
    w.reset();
    dm.reset();
  }
  // Writes a flat-colour JPEG under the environment's folder and creates any sub-folders in the
  // name, such as "keep/holiday.jpg" or "folder/sub/c.jpg".
  QString jpeg(const QString& name, QSize size = QSize(120, 80), QColor color = Qt::darkGreen) {
    QImage img(size, QImage::Format_BGR888);
    img.fill(color);
    const QString file = env.path(name);
    QDir().mkpath(QFileInfo(file).path());
    jpegcodec::EncodeFile(img, file, 90);
    return file;
  }
  // Runs a one-value query in the module's transaction and returns its first column as an integer.
  int count(const QString& sql) {
    TIBQuery q;
    q.SetDatabase(&dm->PictavoDatabase);
    q.SetTransaction(&dm->PictavoTransaction);
    q.SetSQL(sql);
    q.Open();
    const int n = q.Fields(0)->AsInteger();
    q.Close();
    return n;
  }
  int pictureRows() { return count(QStringLiteral("SELECT COUNT(*) FROM PICTURE WHERE PICTPAGE_KEY = %1").arg(page)); }
  int tagRows() { return count(QStringLiteral("SELECT COUNT(*) FROM TAG")); }
  // Titles of the message boxes shown, for their keys.
  int shownWithKey(int key) const {
    int n = 0;
    for (const auto& s : env.ui.shown)
      if (s.title.endsWith(QLatin1Char('#') + FormatHex(key))) ++n;
    return n;
  }
  // Boxes whose texts hold dictionary text AKey (tips carry no key in their title).
  int shownWithText(int AKey) const {
    int n = 0;
    for (const auto& s : env.ui.shown)
      if (s.texts.join(QLatin1Char(' ')).contains(gQivLang.Text(AKey))) ++n;
    return n;
  }
  // A SHA-1 of the whole file, compared before and after an import to show that the source file
  // was left as it was.
  static QByteArray digest(const QString& file) {
    QFile f(file);
    f.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1);
  }
};

TEST_F(MainImportTest, CascadeSlotsRunDiagonallyAndStartAgainFurtherRight) {
  // Every cascade position is relative to the page area's real origin.
  const QPoint o(w->REAL_LEFT, w->REAL_TOP);
  struct Case {
    int slot;
    QPoint at;
  };
  // Slots 0 and below are treated as slot 1. Each slot steps 20 right and 20 down from (5, 5), so
  // slot 10 is at 5 + 9 x 20 = 185. Slot 11 starts again at the top, 20 further right, at (25, 5),
  // and slot 21 at (45, 5).
  for (const Case& c : {Case{-3, {5, 5}}, Case{0, {5, 5}}, Case{1, {5, 5}}, Case{2, {25, 25}}, Case{10, {185, 185}},
                        Case{11, {25, 5}}, Case{21, {45, 5}}})
    EXPECT_EQ(w->CascadePosition(c.slot), o + c.at) << "slot " << c.slot;

  // The assistant's slot wraps after ten pictures.
  const QString file = jpeg("a.jpg");
  // With FImportIndex at 10, the first import takes slot 10 at (185, 185). The second wraps to
  // slot 1 at (5, 5), and the index then stands at 2.
  w->FImportIndex = 10;
  w->IntegratesImage(file, nullptr);
  EXPECT_EQ(w->ActiveImage->pos(), o + QPoint(185, 185));
  w->IntegratesImage(file, nullptr);
  EXPECT_EQ(w->ActiveImage->pos(), o + QPoint(5, 5));
  EXPECT_EQ(w->FImportIndex, 2);
  EXPECT_EQ(pictureRows(), 2);
}

TEST_F(MainImportTest, LargePicturesAreReducedBySteps_SmallOnesLeftAlone) {
  const QString big = jpeg("big.jpg", QSize(3000, 2000));
  const QString small = jpeg("small.jpg", QSize(800, 600));
  // AddImage returns the new control, or nullptr when the file is refused, as the refusal cases
  // below assert.
  TMovingImage* c = w->AddImage(big, 1, true, nullptr);
  ASSERT_NE(c, nullptr);
  // Each step multiplies by 0.8 and truncates: 3000 becomes 2400, 1920, 1536, 1228, 982, and 2000
  // becomes 1600, 1280, 1024, 819, 655.
  EXPECT_EQ(QImage(c->StoredFile()).size(), QSize(982, 655)) << "five steps of 0.8, truncated";
  EXPECT_EQ(shownWithText(766), 1) << "the reduction tip";

  env.ui.shown.clear();
  gHistoryTips.clear();
  c = w->AddImage(small, 2, true, nullptr);
  ASSERT_NE(c, nullptr);
  // An 800x600 picture is stored unchanged, and no reduction tip is shown.
  EXPECT_EQ(QImage(c->StoredFile()).size(), QSize(800, 600));
  EXPECT_EQ(shownWithText(766), 0);

  // The limit follows the setting.
  dm->ibSetting.Edit();
  dm->ibSettingMAX_RESOLUTION->SetAsInteger(700);
  dm->ibSetting.Post();
  c = w->AddImage(small, 3, true, nullptr);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(QImage(c->StoredFile()).size(), QSize(640, 480));
}

TEST_F(MainImportTest, APictureCutShortOrNotAJpegIsRefusedWithItsOwnExplanation) {
  // A photo-like 1600x1200 picture gives more than 100000 bytes, so every cut point below falls
  // well inside its data.
  const QByteArray photo = jpegcodec::Encode(MakePhotoLike(1600, 1200));
  ASSERT_GT(photo.size(), 100000);
  QByteArray png;
  {
    QBuffer b(&png);
    b.open(QIODevice::WriteOnly);
    ASSERT_TRUE(MakePhotoLike(40, 30).save(&b, "PNG"));
  }
  const QByteArray small = jpegcodec::Encode(MakePhotoLike(160, 120));
  // The offsets of the SOF0 and SOS markers in a small valid JPEG, used to damage the file at
  // known places.
  const int sof = small.indexOf(QByteArray::fromHex("ffc0"));
  const int sos = small.indexOf(QByteArray::fromHex("ffda"));
  ASSERT_GT(sof, 0);
  QByteArray twelveBit = small, lossless = small, holed = small;
  // After the SOF marker come two length bytes, so sof+4 is the sample precision. sof+1 is the
  // marker's second byte, and 0xC3 makes it a lossless frame. holed puts an end marker in the
  // middle of the scan data.
  twelveBit[sof + 4] = 12;  // sample precision
  lossless[sof + 1] = char(0xC3);
  holed.replace(sos + (small.size() - sos) / 2, 2, QByteArray::fromHex("ffd9"));

  // Each case gives the file's bytes, the dictionary text expected in its message, and the key
  // expected in the message title.
  struct Case {
    const char* name;
    QByteArray bytes;
    int text, key;
  } cases[] = {
      {"cut at 20 KB", photo.left(20000), 873, 0x9000032},
      {"cut at half", photo.left(photo.size() / 2), 873, 0x9000032},
      {"cut 100 bytes short", photo.chopped(100), 873, 0x9000032},
      {"cut inside its header", photo.left(200), 873, 0x9000032},
      {"text", "Shopping list: bread, milk\n", 2800, 0x9002800},
      {"png", png, 2800, 0x9002800},
      {"empty", QByteArray(), 2802, 0x9002802},
      {"12-bit", twelveBit, 874, 0x9000033},
      {"lossless", lossless, 874, 0x9000033},
      {"an end marker inside the data", holed, 872, 0x9000031},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The file name is the case name with ".jpg", so the extension claims JPEG whatever the bytes
    // are.
    const QString file = env.path(QStringLiteral("%1.jpg").arg(QString::fromLatin1(c.name)));
    WriteTextFile(file, c.bytes);
    env.ui.shown.clear();
    const int tagsBefore = tagRows();
    // A refused file leaves no control, no picture row, no new tag rows and no file in the images
    // folder. It is told by exactly one message with the expected text and key, and that message
    // names the file.
    EXPECT_EQ(w->AddImage(file, 1, true, nullptr), nullptr);
    EXPECT_TRUE(w->ImgList.isEmpty());
    EXPECT_EQ(pictureRows(), 0);
    EXPECT_EQ(tagRows(), tagsBefore);
    EXPECT_TRUE(QDir(GetImagesFolder()).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(shownWithText(c.text), 1);
    EXPECT_EQ(shownWithKey(c.key), 1);
    ASSERT_FALSE(env.ui.shown.isEmpty());
    EXPECT_TRUE(env.ui.shown.last().texts.join(' ').contains(QFileInfo(file).fileName()));
  }
}

TEST_F(MainImportTest, HarmlessWarningsAndArithmeticCodingStillImport) {
  const QImage picture = MakePhotoLike(160, 120);
  QByteArray stray = jpegcodec::Encode(picture);
  // stray gets four junk bytes before the DQT marker. noEnd loses its last two bytes, the end
  // marker. arithmetic comes from EncodeJpegAs with its arithmetic-coding flag set.
  stray.insert(stray.indexOf(QByteArray::fromHex("ffdb")), QByteArray("junk"));
  QByteArray noEnd = jpegcodec::Encode(picture);
  noEnd.chop(2);  // complete data, only the end marker missing
  const struct {
    const char* name;
    QByteArray bytes;
  } cases[] = {
      {"stray", stray},
      {"no end marker", noEnd},
      {"arithmetic", EncodeJpegAs(picture, 90, 2, 2, false, true)},
  };
  for (const auto& c : cases) {
    const QString file = env.path(QStringLiteral("%1.jpg").arg(QString::fromLatin1(c.name)));
    WriteTextFile(file, c.bytes);
    TMovingImage* image = w->AddImage(file, 1, true, nullptr);
    ASSERT_NE(image, nullptr) << c.name;
    // A PSNR above 30 dB against the source shows the stored picture decodes to essentially the
    // same image.
    EXPECT_GT(Psnr(jpegcodec::DecodeFile(image->StoredFile()), picture), 30.0) << c.name;
  }
  EXPECT_EQ(pictureRows(), 3);
}

TEST_F(MainImportTest, PicturesAreStoredAndThumbnailedUprightForEveryExifOrientation) {
  // The scene as seen: red, green / blue, white quadrants, 1600 x 1200. Each
  // value's file holds the pixels as a camera would write them, given by the
  // colours of its corners (top-left, top-right, bottom-left, bottom-right).
  const QRgb R = qRgb(220, 30, 30), G = qRgb(30, 200, 30), B = qRgb(30, 30, 220), W = qRgb(250, 250, 250);
  // Each row gives the corner colours as stored in the file for one EXIF orientation. Values 5 to
  // 8 are stored sideways, at 1200x1600.
  const struct {
    int orientation;
    bool sideways;
    QRgb tl, tr, bl, br;
  } cases[] = {
      {1, false, R, G, B, W}, {2, false, G, R, W, B}, {3, false, W, B, G, R}, {4, false, B, W, R, G},
      {5, true, R, B, G, W},  {6, true, G, W, R, B},  {7, true, W, G, B, R},  {8, true, B, R, W, G},
  };
  using namespace fixtures;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.orientation);
    const QSize size = c.sideways ? QSize(1200, 1600) : QSize(1600, 1200);
    QImage raw(size, QImage::Format_BGR888);
    const int hw = size.width() / 2, hh = size.height() / 2;
    {
      QPainter p(&raw);
      p.fillRect(0, 0, hw, hh, QColor(c.tl));
      p.fillRect(hw, 0, hw, hh, QColor(c.tr));
      p.fillRect(0, hh, hw, hh, QColor(c.bl));
      p.fillRect(hw, hh, hw, hh, QColor(c.br));
    }
    Dir d;
    // The orientation is written as EXIF tag 0x0112, a SHORT, in an APP1 segment placed right
    // after the file's first two bytes, the start-of-image marker.
    d.entries = {Short(0x0112, {c.orientation})};
    const QByteArray pixels = jpegcodec::Encode(raw);
    const QString file = env.path(QStringLiteral("o%1.jpg").arg(c.orientation));
    // Big-endian for some values, little-endian for others: cameras write both.
    WriteTextFile(file, pixels.left(2) + App1Exif(Tiff(c.orientation % 2 == 0).build({d})) + pixels.mid(2));
    const QByteArray before = digest(file);

    TMovingImage* image = w->AddImage(file, 1, true, nullptr);
    ASSERT_NE(image, nullptr);
    const QImage stored = jpegcodec::DecodeFile(image->StoredFile());
    // However the file is stored, the upright picture is 1600x1200, and two steps of 0.8 bring it
    // to 1280x960 and then 1024x768.
    ASSERT_EQ(stored.size(), QSize(1024, 768)) << "upright, reduced as the upright picture";
    const QRgb expected[] = {R, G, B, W};
    const QPoint at[] = {{256, 192}, {768, 192}, {256, 576}, {768, 576}};
    // Each quadrant is sampled at its centre. The summed channel difference from the scene's
    // colour must stay under 30.
    for (int q = 0; q < 4; ++q) {
      const QRgb got = stored.pixel(at[q]);
      EXPECT_LT(qAbs(qRed(got) - qRed(expected[q])) + qAbs(qGreen(got) - qGreen(expected[q])) +
                    qAbs(qBlue(got) - qBlue(expected[q])),
                30)
          << "quadrant " << q;
    }
    // The thumbnail made from the stored file must also be upright: wider than it is tall, and red
    // at its top-left quarter.
    const QImage thumb = MakeThumbnail(image->StoredFile(), THUMBNAIL_MAX_SIZE, THUMBNAIL_MAX_SIZE);
    EXPECT_GT(thumb.width(), thumb.height());
    const QColor thumbTopLeft = thumb.pixelColor(thumb.width() / 4, thumb.height() / 4);
    EXPECT_GT(thumbTopLeft.red(), 150);
    EXPECT_LT(thumbTopLeft.green(), 100);
    EXPECT_EQ(digest(file), before) << "the source file stays as it was";
  }
}

TEST_F(MainImportTest, TwelveFilesAskOnceBeforeTheTenth_NoLeavesNine) {
  QStringList files;
  // Twelve files named f00 to f11.
  for (int i = 0; i < 12; ++i) files << jpeg(QStringLiteral("f%1.jpg").arg(i, 2, 10, QLatin1Char('0')));
  int asked = 0, placedWhenAsked = -1;
  // Only the ask dialog is answered with Cancel, and it records how many pictures were already
  // placed. Every other dialog gets OK.
  env.ui.answer = [&](QDialog* d) {
    if (QString::fromLatin1(d->metaObject()->className()) == "TfAskMsg") {
      ++asked;
      placedWhenAsked = int(w->ImgList.size());
      return int(mrCancel);
    }
    return int(mrOk);
  };
  // Starting at slot 1, the question comes once, with nine pictures placed. No keeps those nine
  // and empties the list passed in.
  w->FImportIndex = 1;
  w->IntegratesInCascade(files, nullptr);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(placedWhenAsked, 9);
  EXPECT_EQ(w->ImgList.size(), 9);
  EXPECT_EQ(pictureRows(), 9);
  EXPECT_TRUE(files.isEmpty()) << "the list is cleared on no";

  // Yes places them all; the slots wrap after ten.
  env.ui.answer = [](QDialog*) { return int(mrOk); };
  QStringList more;
  for (int i = 0; i < 12; ++i) more << jpeg(QStringLiteral("g%1.jpg").arg(i));
  w->IntegratesInCascade(more, nullptr);
  EXPECT_EQ(pictureRows(), 21);
}

TEST_F(MainImportTest, AFullDiscStopsTheImportWithOneMessageNamingTheFolderAndTheCause) {
  QStringList files;
  for (int i = 0; i < 4; ++i) files << jpeg(QStringLiteral("full%1.jpg").arg(i));
  {
    // While the TFullDisc object lives, writes into the images folder are refused. One refusal
    // shows that the import stopped at the first refused file.
    TFullDisc disc(GetImagesFolder());
    w->FImportIndex = 1;
    w->IntegratesInCascade(files, nullptr);
    EXPECT_EQ(disc.refused, 1) << "the files after the refused one are left";
  }
  // The single message names the cleaned images folder path and the system's cause text.
  ASSERT_EQ(env.ui.shown.size(), 1);
  const QString text = env.ui.shown[0].texts.join(' ');
  EXPECT_TRUE(text.contains(QDir::cleanPath(GetImagesFolder()))) << text.toStdString();
  EXPECT_TRUE(text.contains("No space left on device")) << text.toStdString();
  EXPECT_TRUE(w->ImgList.isEmpty());
  EXPECT_EQ(pictureRows(), 0);
  EXPECT_TRUE(QDir(GetImagesFolder()).entryList(QDir::Files).isEmpty()) << "nothing half-written";

  // The next import, once there is room, goes on as usual.
  env.ui.shown.clear();
  // Once the TFullDisc object is gone, an import of the first file succeeds without the message
  // keyed 9002962.
  w->IntegratesImage(files.first(), nullptr);
  EXPECT_EQ(w->ImgList.size(), 1);
  EXPECT_EQ(shownWithKey(0x9002962), 0);
}

// The next file is decoded while one is placed; a file whose read never
// ends stands for a camera photo on a busy desktop. An import stopped by a
// failure lets that decode go: the user is told at once.
TEST_F(MainImportTest, AnImportStoppedByAFailureLetsTheDecodeAheadGoWithoutWaiting) {
  QStringList files{jpeg(QStringLiteral("stop0.jpg")), env.path(QStringLiteral("stop1.jpg")),
                    jpeg(QStringLiteral("stop2.jpg"))};
  // The middle file is a held picture whose read does not end by itself. WaitForReader reports
  // whether a reader has reached it.
  THeldPicture held(files[1]);
  ASSERT_TRUE(held.Made());
  // The failure is told while the next file is being read.
  bool readAhead = false;
  // The failure dialog's answer waits for the reader, recording whether the next file was being
  // decoded when the user was told.
  env.ui.answer = [&](QDialog*) {
    readAhead = held.WaitForReader();
    return int(mrOk);
  };
  {
    TFullDisc disc(GetImagesFolder());
    w->FImportIndex = 1;
    w->IntegratesInCascade(files, nullptr);
    EXPECT_EQ(disc.refused, 1);
  }
  // TimedOut being false means the held read was let go rather than waited out.
  EXPECT_FALSE(held.TimedOut()) << "the stopped import waited for the decode of the next file";
  EXPECT_EQ(env.ui.shown.size(), 1) << "the failure is told";
  EXPECT_TRUE(readAhead) << "the next file was being decoded";
  EXPECT_TRUE(w->ImgList.isEmpty());
}

TEST_F(MainImportTest, SourceFilesAreCopiedUnderNewNamesAndNeverChanged) {
  const QString src = jpeg("keep/holiday.jpg", QSize(1600, 1200));
  const QByteArray before = digest(src);
  const QDateTime modified = QFileInfo(src).lastModified();
  // The source must keep its bytes and its modification time. The stored copy gets another name in
  // the images folder, and LoadPictFolder is set to the source's folder, "keep".
  TMovingImage* c = w->AddImage(src, 1, true, nullptr);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(digest(src), before);
  EXPECT_EQ(QFileInfo(src).lastModified(), modified);
  EXPECT_NE(c->PictureName(), "holiday.jpg");
  EXPECT_TRUE(QFileInfo(c->StoredFile()).absolutePath() == QFileInfo(GetImagesFolder()).absoluteFilePath() ||
              c->StoredFile().startsWith(GetImagesFolder()));
  EXPECT_EQ(TIniFile(GetSettingsFile()).ReadString("Config", "LoadPictFolder", ""), c->CurrentDir())
      << "the folder of the last picture is remembered";
  EXPECT_TRUE(c->CurrentDir().contains("keep"));
}

TEST_F(MainImportTest, CaptionsComeFromTagsFileNamesAndTheFileDate) {
  using namespace fixtures;
  Dir d;
  d.entries = {Ascii(0x010F, "Canon")};
  // A leading space and an upper-case extension. The description is expected as "Harbour view",
  // trimmed and without its extension.
  const QString tagged = env.path(" Harbour view.JPG");
  // A real picture carrying the EXIF and IPTC segments.
  QImage img(64, 48, QImage::Format_BGR888);
  img.fill(Qt::gray);
  const QByteArray real = jpegcodec::Encode(img, 90);
  const QByteArray segs = Jpeg({App1Exif(Tiff(false).build({d})),
                                Segment(0xED, Photoshop(IptcData({{2, 5, "Pier"}, {2, 90, "Brest"}})))});
  // The fixture's segments between its start-of-image marker and its SOS are spliced in after the
  // real image's first two bytes, giving a decodable file that carries EXIF and IPTC.
  const int sos = segs.indexOf(QByteArray("\xFF\xDA", 2));
  ASSERT_TRUE(WriteFile(tagged, real.left(2) + segs.mid(2, sos - 2) + real.mid(2)));
  // The caption sources are set here: description from the file name, comment from the IPTC object
  // name, author typed as "Ann", date from the file date, and place from the file name, which the
  // test expects to give nothing.
  TDefaultData data;
  data.DescriptionType = titFileName;
  data.CommentType = titIptc;
  data.CommentKey = QStringLiteral("IPTC-OBJECT-NAME");
  data.ByType = titManual;
  data.ByData = QStringLiteral("Ann");
  data.DateType = titFileDate;
  data.PlaceType = titFileName;  // not a source for the place
  data.Frame = QStringLiteral("FRAME1");
  TMovingImage* c = w->AddImage(tagged, 1, true, &data);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->InfoDesc(), "Harbour view");
  EXPECT_EQ(c->InfoBy(), "Ann");
  EXPECT_EQ(c->InfoPlace(), "");
  EXPECT_EQ(c->InfoFrame(), "FRAME1");
  EXPECT_NE(c->TagKey(), 0);
  TPictureTags tags(&dm->PictavoDatabase, &dm->PictavoTransaction);
  QString iptc5;
  for (const TTagRow& r : tags.ReadTags(c->TagKey()))
    if (r.Type == "IPTC" && r.Code == "IPTC-OBJECT-NAME") iptc5 = r.Text.toString();
  EXPECT_EQ(c->InfoComment(), iptc5);
  EXPECT_EQ(iptc5, "Pier");
  // InfoDate counts days from 30 December 1899. Times 86400 it gives seconds, whose date must
  // equal the file's modification date.
  EXPECT_EQ(QDateTime(QDate(1899, 12, 30), QTime(0, 0)).addSecs(qint64(c->InfoDate() * 86400)).date(),
            QFileInfo(tagged).lastModified().date());
}

TEST_F(MainImportTest, TheAddPictureCommandAndTheFolderCommandPlaceThePictures) {
  // One file: the assistant opens on its caption step with cascade chosen.
  const QString one = jpeg("pics/one.jpg");
  env.ui.fileAnswers = {one};
  int wizards = 0;
  // For a single file, the wizard must open at panel 1 in cascade mode with Previous disabled.
  // Every dialog is answered OK.
  env.ui.answer = [&](QDialog* d) {
    if (auto* wiz = qobject_cast<TfIntegrateMode*>(d)) {
      ++wizards;
      EXPECT_EQ(wiz->PanelIndex(), 1);
      EXPECT_EQ(wiz->IntegrationMode(), WIZARD_CASCADE);
      EXPECT_FALSE(wiz->btnPrevious->isEnabled());
    }
    return int(mrOk);
  };
  w->RunAction(maImage_New);
  EXPECT_EQ(wizards, 1);
  EXPECT_EQ(pictureRows(), 1);
  EXPECT_FALSE(w->LockedButton());

  // A folder with a sub-folder: "yes" takes the sub-folder's pictures too.
  jpeg("folder/a.jpg");
  jpeg("folder/b.jpeg");
  jpeg("folder/sub/c.jpg");
  WriteTextFile(env.path("folder/notes.txt"), "x");
  env.ui.fileAnswers = {env.path("folder")};
  // The wizard is switched to cascade through its radio button and its own click handler.
  env.ui.answer = [](QDialog* d) {
    if (auto* wiz = qobject_cast<TfIntegrateMode*>(d)) {
      wiz->radPosCasc->setChecked(true);
      wiz->DoRadioClick(wiz->radPosCasc);
    }
    return int(mrOk);
  };
  w->RunAction(maImage_AddFolder);
  EXPECT_EQ(pictureRows(), 4);
  EXPECT_EQ(TIniFile(GetSettingsFile()).ReadString("Config", "LoadPictFolder", ""), env.path("folder"));

  // An empty folder: warning 0x8000025.
  QDir().mkpath(env.path("empty"));
  env.ui.fileAnswers = {env.path("empty")};
  w->RunAction(maImage_AddFolder);
  EXPECT_EQ(shownWithKey(0x8000025), 1);
  EXPECT_EQ(pictureRows(), 4);
}

// Each commit of the catalogue writes its pages through to the disc while
// the user waits for the picture: the picture's key, its tag rows and its
// row are committed together, once, and are then seen by any other
// transaction.
TEST_F(MainImportTest, APicturePlacedOnThePageIsCommittedOnceWithItsKeyAndItsTags) {
  using namespace fixtures;
  const QString tagged = env.path("pier.jpg");
  QImage img(64, 48, QImage::Format_BGR888);
  img.fill(Qt::gray);
  const QByteArray real = jpegcodec::Encode(img, 90);
  const QByteArray segs = Jpeg({Segment(0xED, Photoshop(IptcData({{2, 5, "Pier"}, {2, 90, "Brest"}})))});
  const int sos = segs.indexOf(QByteArray("\xFF\xDA", 2));
  ASSERT_TRUE(WriteFile(tagged, real.left(2) + segs.mid(2, sos - 2) + real.mid(2)));
  // The database's current transaction number, read before and after the import. Their difference
  // is 1.
  const QString current = QStringLiteral("SELECT CURRENT_TRANSACTION FROM RDB$DATABASE");

  const int before = count(current);
  w->IntegratesImage(tagged, nullptr);
  EXPECT_EQ(count(current) - before, 1) << "one commit, no transaction of its own for the key or the tags";

  ASSERT_NE(w->ActiveImage, nullptr);
  const int key = w->ActiveImage->PictureID(), tagKey = w->ActiveImage->TagKey();
  ASSERT_GT(key, 0);
  ASSERT_GT(tagKey, 0);
  // A second, independent transaction sees only committed data. It must find the picture row with
  // its tag key and the same number of tag rows as the module's own transaction.
  TIBTransaction other;
  other.SetDefaultDatabase(&dm->PictavoDatabase);
  other.StartTransaction();
  auto committed = [&](const QString& ASql) {
    TIBQuery q;
    q.SetDatabase(&dm->PictavoDatabase);
    q.SetTransaction(&other);
    q.SetSQL(ASql);
    q.Open();
    const int n = q.Fields(0)->AsInteger();
    q.Close();
    return n;
  };
  EXPECT_EQ(committed(QStringLiteral("SELECT COUNT(*) FROM PICTURE WHERE PICT_KEY = %1 AND PICTTAG_KEY = %2")
                          .arg(key)
                          .arg(tagKey)),
            1);
  const QString tagRowsOfThePicture = QStringLiteral("SELECT COUNT(*) FROM TAG WHERE TAG_KEY = %1").arg(tagKey);
  EXPECT_GT(count(tagRowsOfThePicture), 0);
  EXPECT_EQ(committed(tagRowsOfThePicture), count(tagRowsOfThePicture));
  other.Commit();
}

// The folder a picture came from is remembered for the next choice without
// the window writing the settings itself: a synced write there, or a wait
// for the one under way, held up the picture the user waits for.
TEST_F(MainImportTest, ThePlacedPicturesFolderIsWrittenBesideTheWindow) {
  // A file seam that records every atomic write made on the application's main thread and then
  // passes the write on.
  struct TWindowWrites : TFileSeam {
    QStringList written;
    void WriteFileAtomic(const QString& fileName, const QByteArray& data) override {
      if (QThread::currentThread() == QCoreApplication::instance()->thread()) written << fileName;
      TFileSeam::WriteFileAtomic(fileName, data);
    }
  } files;
  // The seam is installed only around the import and removed with nullptr before the assertions
  // run.
  seams::SetFiles(&files);
  const QString file = jpeg("from/here/a.jpg");
  w->IntegratesImage(file, nullptr);
  seams::SetFiles(nullptr);
  EXPECT_EQ(pictureRows(), 1);
  EXPECT_FALSE(files.written.contains(GetSettingsFile())) << "the settings written by the window";
  // LoadPictFolder still ends up as the source's folder, so it was written from a thread other
  // than the window's.
  EXPECT_EQ(TIniFile(GetSettingsFile()).ReadString("Config", "LoadPictFolder", ""), fu_GetFilePath(file));
}

TEST_F(MainImportTest, ReplacingAPictureReplacesItsTagsAndKeepsTheSource) {
  const QString first = jpeg("first.jpg");
  TMovingImage* c = w->AddImage(first, 1, true, nullptr);
  ASSERT_NE(c, nullptr);
  // The old tag key and the old stored path are kept for comparison after the change.
  const int oldKey = c->TagKey();
  const QString oldStored = c->StoredFile();
  const QString second = jpeg("second.jpg", QSize(2000, 1000), Qt::blue);
  const QByteArray before = digest(second);
  env.ui.fileAnswers = {second};
  // The file dialog returns the second file. The picture gets a new tag key and a new stored file,
  // the old tags go, and 2000x1000 is reduced in three steps to 1024x512.
  w->RunAction(maImage_ChangeImage);
  EXPECT_NE(c->TagKey(), oldKey);
  TPictureTags tags(&dm->PictavoDatabase, &dm->PictavoTransaction);
  EXPECT_TRUE(tags.ReadTags(oldKey).isEmpty());
  EXPECT_NE(c->StoredFile(), oldStored);
  EXPECT_EQ(QImage(c->StoredFile()).size(), QSize(1024, 512)) << "reduced as an added picture is";
  EXPECT_EQ(digest(second), before);
}

}  // namespace

namespace {

// SANE's "test" device scans two pictures in one session; both land on the
// page in cascade and the temporary files go.
TEST_F(MainImportTest, TwoScansOfTheTestDeviceBecomeTwoPicturesOnThePage) {
  // SANE's test device is selected and every dialog is answered OK.
  UseSaneTestDevice();
  env.ui.answer = [](QDialog*) { return int(mrOk); };
  w->RunAction(maImage_Twain);
  ASSERT_NE(w->FTwain, nullptr);
  TfTwainScan* scan = w->FTwain->Acquire()->ScanWindow();
  ASSERT_NE(scan, nullptr) << "the scan window is open";
  // The scan command is disabled while its scan window is open.
  EXPECT_FALSE(w->actImage_Twain->isEnabled());
  // Pumps events in 20 ms slices until the condition holds or 30 s pass, then returns the
  // condition.
  auto waitFor = [](const std::function<bool()>& done) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 30000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
  };
  // Each round waits for the Scan button, clicks it, and waits for one more picture with scanning
  // finished.
  for (int n = 1; n <= 2; ++n) {
    ASSERT_TRUE(waitFor([&] { return scan->btnScan->isEnabled(); }));
    scan->btnScan->click();
    ASSERT_TRUE(waitFor([&] { return w->ImgList.size() == n && !w->FTwain->Acquire()->Scanning(); }));
  }
  EXPECT_EQ(pictureRows(), 2);
  // The two scans take cascade slots 1 and 2 in order.
  EXPECT_EQ(w->ImgList[0]->pos(), w->CascadePosition(1));
  EXPECT_EQ(w->ImgList[1]->pos(), w->CascadePosition(2));
  EXPECT_TRUE(QDir(GetWorkFolder()).entryList({"*.jpg"}, QDir::Files).isEmpty()) << "temporary scans removed";
  EXPECT_EQ(QDir(GetImagesFolder()).entryList(QDir::Files).size(), 2);
  scan->close();
  // Closing the scan window disables the acquisition object, and the command becomes enabled
  // again, with no message keyed 8000016.
  ASSERT_TRUE(waitFor([&] { return !w->FTwain->Enabled(); }));
  EXPECT_TRUE(w->actImage_Twain->isEnabled());
  EXPECT_EQ(shownWithKey(0x8000016), 0);
}

TEST_F(MainImportTest, CancellingTheDeviceChoiceIsSilent) {
  UseSaneTestDevice();
  // Cancelling the device choice shows nothing and leaves the command enabled.
  env.ui.answer = [](QDialog*) { return int(mrCancel); };
  w->RunAction(maImage_Twain);
  EXPECT_EQ(shownWithKey(0x8000016), 0);
  EXPECT_TRUE(w->actImage_Twain->isEnabled());
}

// Scans that reach a read-only album, two of them while the first is still
// being placed: the user is told once, and none of them turns up later on
// another page with the next scan that can be placed.
TEST_F(MainImportTest, ScansARefusingPageCannotTakeAreToldOnceAndNeverPlacedLater) {
  QImage img(40, 30, QImage::Format_BGR888);
  img.fill(Qt::red);
  // Edits the current album row's READONLY flag and commits it.
  auto setReadOnly = [this](bool AReadOnly) {
    dm->ibAlbum.Edit();
    dm->ibAlbumREADONLY->SetAsString(AReadOnly ? "T" : "F");
    dm->ibAlbum.Post();
    dm->Commit();
  };
  // Five passes of the event loop, letting queued placements run.
  auto settle = [] {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  };
  setReadOnly(true);
  // Scans 1 and 2 arrive while FTwainBusy says a scan is being placed. Scans 0 and 3 come after it
  // is cleared.
  w->FTwainBusy = true;  // the two later scans come while one is placed
  w->DoTwainImageAcquired(nullptr, 1, img);
  w->DoTwainImageAcquired(nullptr, 2, img);
  w->FTwainBusy = false;
  w->DoTwainImageAcquired(nullptr, 0, img);
  settle();
  w->DoTwainImageAcquired(nullptr, 3, img);  // the scanner goes on
  settle();
  // Across all four scans the read-only refusal is told once, keyed 8000021, and nothing is
  // placed.
  EXPECT_EQ(shownWithKey(0x8000021), 1);
  EXPECT_EQ(env.ui.shown.size(), 1);
  EXPECT_TRUE(w->ImgList.isEmpty());

  // The album may change again and another page become current: one scan
  // then places one picture there and nothing on the first page.
  setReadOnly(false);
  // The album becomes writable and a new page P2 becomes current with LoadCanvas. One scan then
  // places one picture on P2 and none on P, so no refused scan is placed later.
  dm->ibPage.Append();
  dm->ibPageNAME->SetAsString("P2");
  dm->ibPageORDER->SetAsInteger(2);
  dm->ibPage.Post();
  dm->Commit();
  const int page2 = dm->ibPagePAGE_KEY->AsInteger();
  w->LoadCanvas();
  w->DoTwainImageAcquired(nullptr, 0, img);
  settle();
  EXPECT_EQ(w->ImgList.size(), 1);
  EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM PICTURE WHERE PICTPAGE_KEY = %1").arg(page2)), 1);
  EXPECT_EQ(pictureRows(), 0);
  EXPECT_EQ(shownWithKey(0x8000021), 1);
}

TEST_F(MainImportTest, ScannedSlotsWrapAfterTen) {
  QImage img(40, 30, QImage::Format_BGR888);
  img.fill(Qt::red);
  // Eleven scans, numbered 0 to 10. The tenth lands at slot 10 and the eleventh wraps back to slot
  // 1.
  for (int i = 0; i < 11; ++i) w->DoTwainImageAcquired(nullptr, i, img);
  ASSERT_EQ(w->ImgList.size(), 11);
  EXPECT_EQ(w->ImgList[9]->pos(), w->CascadePosition(10));
  EXPECT_EQ(w->ImgList[10]->pos(), w->CascadePosition(1));
}

}  // namespace
