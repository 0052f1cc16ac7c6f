// The main window's picture-tag operations reach the catalogue, and the tag
// viewer's request answers a picture without tags.
#include <QImage>
#include <gtest/gtest.h>

#include "dm/DataMod.h"
#include "dm/PictureTags.h"
#include "lib/lan/QivLan.h"
#include "lib/photo/PhotoFixtures.h"
#include "support/TestCatalogue.h"
#include "support/TestEnv.h"
#include "wnd/Main.h"

TEST(MainTags, TagsOfAPictureThroughTheMainWindow) {
  TTestEnv env;
  env.writeMachineKey("ENGLISH");
  MakeTestCatalogue(env);
  TDM dm;
  ASSERT_TRUE(gQivLang.ImpDictFromFile(SourcePath("/assets/pictavo.dic")));
  TfMain w;

  using namespace fixtures;
  Dir d;
  d.entries = {Ascii(0x010F, "Canon")};
  const QString file = env.path("one.jpg");
  ASSERT_TRUE(WriteFile(file, Jpeg({App1Exif(Tiff(false).build({d})),
                                    Segment(0xED, Photoshop(IptcData({{2, 5, "Pier"}})))})));
  const int key = w.LoadImageTags(file);
  ASSERT_GT(key, 0);
  const int copy = w.DupplicateImageTags(key);
  TPictureTags tags(&dm.PictavoDatabase, &dm.PictavoTransaction);
  EXPECT_EQ(tags.ReadTags(copy).size(), 2);
  w.DeleteImageTags("IPTC", key);
  EXPECT_EQ(tags.ReadTags(key).size(), 1);
  w.FlushTagsByKey(copy);
  EXPECT_TRUE(tags.ReadTags(copy).isEmpty());

  EXPECT_FALSE(w.ShowTags(0, nullptr));
  EXPECT_FALSE(w.ShowTags(copy, nullptr));
  ASSERT_EQ(env.ui.shown.size(), 2);
  EXPECT_EQ(env.ui.shown[0].className, "TfKnowMsg");
  EXPECT_TRUE(env.ui.shown[0].texts.join('|').contains(gQivLang.Text(858)))
      << env.ui.shown[0].texts.join('|').toStdString();
}
