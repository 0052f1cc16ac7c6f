// Zone geometry of the page-layout templates: position strings, margins, the
// page's top, the picture shrunk by steps of 0.9 and centred in its zone.
#include <QRect>
#include <gtest/gtest.h>

#include "dm/DataMod.h"
#include "support/TestCatalogue.h"
#include "support/TestEnv.h"

namespace {

TEST(TemplateZone, PositionStringsSumTheirTerms) {
  struct TCase {
    int vector;
    const char* formula;
    int expected;
  } cases[] = {
      {800, "50%,10P", 410},      // per cent of the extent plus pixels
      {333, "33%", 109},          // the product is divided, not the percentage
      {801, "50%", 400},          // integer division
      {-333, "33%", -109},        // truncates toward zero
      {800, "50%,-8P", 392},      // a gutter taken off
      {1000, "10%,10%,5P", 205},  // every term counts
      {800, "", 0},
      {800, "25", 0},             // no unit: nothing
      {800, "25Q,5P", 5},
      {800, "abc%,7P", 7},        // a malformed number counts nothing
      {800, " 12P", 12},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(TDM::GetPixel(c.vector, QString::fromLatin1(c.formula)), c.expected) << c.formula << " over " << c.vector;
}

// One template per case (keys 1..n) with one zone each; the last zone names a
// template that does not exist.
struct TZoneCase {
  const char* what;
  int leftMargin, rightMargin, topMargin, bottomMargin;
  const char *leftPos, *rightPos, *topPos, *bottomPos;
  int canvasTop, canvasWidth, canvasHeight, imageWidth, imageHeight;
  bool force;
  QRect expected;  // x, y, width, height
};

const TZoneCase kZoneCases[] = {
    {"a large picture shrinks in 19 steps", 0, 0, 0, 0, "0P", "200P", "0P", "100P", 0, 1000, 1000, 1024, 768, false,
     QRect(33, 1, 135, 99)},
    // Usable 960 x 460; zone x 490 + 20, width 960 + 20 - 510, y 0 + 10 + 51, height 230.
    {"a small picture keeps its size, centred", 20, 20, 10, 30, "50%,10P", "100%", "0%", "50%", 51, 1000, 500, 300,
     200, false, QRect(595, 76, 300, 200)},
    {"forced to the zone's size", 20, 20, 10, 30, "50%,10P", "100%", "0%", "50%", 51, 1000, 500, 300, 200, true,
     QRect(510, 61, 470, 230)},
    {"forced to a zone smaller than the picture", 0, 0, 0, 0, "33%", "66%,-1P", "0P", "100P", 0, 333, 1000, 1000,
     1000, true, QRect(109, 0, 109, 100)},
    {"a picture exactly the zone's size", 0, 0, 0, 0, "0%", "100%", "0%", "100%", 10, 640, 480, 640, 480, false,
     QRect(0, 10, 640, 480)},
    {"a zone of no width ends at nothing", 0, 0, 0, 0, "10P", "10P", "0P", "100P", 0, 1000, 1000, 640, 480, false,
     QRect(10, 50, 0, 0)},
    {"a zone of negative width ends at nothing", 0, 0, 0, 0, "60%", "40%", "0P", "100P", 0, 1000, 1000, 100, 100,
     false, QRect(500, 50, 0, 0)},
    {"margins wider than the page", 600, 600, 0, 0, "0%", "100%", "0%", "100%", 0, 1000, 1000, 100, 100, false,
     QRect(500, 500, 0, 0)},
};

TEST(TemplateZone, PlacesThePictureInTheZoneOfTheCurrentRow) {
  TTestEnv env;
  QStringList extra;
  const int n = int(std::size(kZoneCases));
  for (int i = 0; i < n; ++i) {
    const TZoneCase& c = kZoneCases[i];
    extra << QString("INSERT INTO TPL (TPL_KEY, TPL_GROUP, TPL_ORDER, NAME, TPL_OCCURENCES, LEFT_MARGIN, "
                     "RIGHT_MARGIN, TOP_MARGIN, BOTTOM_MARGIN, TPL_DICT_KEY) VALUES (%1, 1, %1, 'T%1', 1, %2, %3, "
                     "%4, %5, 0)")
                 .arg(i + 1)
                 .arg(c.leftMargin)
                 .arg(c.rightMargin)
                 .arg(c.topMargin)
                 .arg(c.bottomMargin);
    extra << QString("INSERT INTO TPLELE VALUES (%1, 1, '%2', '%3', '%4', '%5')")
                 .arg(i + 1)
                 .arg(c.leftPos, c.rightPos, c.topPos, c.bottomPos);
  }
  extra << "INSERT INTO TPLELE VALUES (99, 1, '0%', '100%', '0%', '100%')";
  MakeTestCatalogue(env, extra);
  TDM dm;
  dm.ibTplEle.FetchAll();
  for (int i = 0; i < n; ++i) {
    const TZoneCase& c = kZoneCases[i];
    ASSERT_TRUE(dm.ibTplEle.Locate("TPLELE_TPL_KEY;TPLELE_KEY", QVariantList{i + 1, 1})) << c.what;
    bool found = false;
    const QRect r =
        dm.GetImageZone(c.canvasTop, c.canvasWidth, c.canvasHeight, c.imageWidth, c.imageHeight, c.force, &found);
    EXPECT_TRUE(found) << c.what << ": a zone of no extent is still a zone";
    EXPECT_EQ(r.x(), c.expected.x()) << c.what;
    EXPECT_EQ(r.y(), c.expected.y()) << c.what;
    EXPECT_EQ(r.width(), c.expected.width()) << c.what;
    EXPECT_EQ(r.height(), c.expected.height()) << c.what;
  }
  // The zone's template is missing: nothing to place.
  ASSERT_TRUE(dm.ibTplEle.Locate("TPLELE_TPL_KEY;TPLELE_KEY", QVariantList{99, 1}));
  bool found = true;
  EXPECT_TRUE(dm.GetImageZone(0, 1000, 1000, 100, 100, false, &found).isNull());
  EXPECT_FALSE(found);
}

TEST(TemplateZone, ShrinkingEndsForEverySize) {
  // Zones of no or negative extent and pictures of odd sizes: the loop ends,
  // and a picture that fits is never enlarged.
  for (int w : {-50, -1, 0, 1, 7, 200})
    for (int h : {-50, 0, 1, 100})
      for (QSize pict : {QSize(0, 0), QSize(1, 1), QSize(-3, 5), QSize(5000, 20), QSize(20, 5000)}) {
        const QRect r = TDM::PlaceImageInZone(QRect(10, 10, w, h), pict.width(), pict.height(), false);
        EXPECT_LE(std::abs(r.width()), std::abs(pict.width()));
        EXPECT_LE(std::abs(r.height()), std::abs(pict.height()));
        if (w > 0 && h > 0 && pict.width() >= 0 && pict.height() >= 0) {
          EXPECT_LE(r.width(), w);
          EXPECT_LE(r.height(), h);
        }
      }
}

}  // namespace
