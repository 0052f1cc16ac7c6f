// The main window's picture-tag operations reach the catalogue, and the tag
// viewer shows a picture's tags or answers a picture without tags.
#include <QImage>
#include <gtest/gtest.h>

#include "cpn/ImageTagsList.h"
#include "dm/DataMod.h"
#include "dm/PictureTags.h"
#include "lib/lan/PvCpn.h"
#include "lib/lan/QivLan.h"
#include "lib/photo/PhotoFixtures.h"
#include "support/TestCatalogue.h"
#include "support/TestEnv.h"
#include "wnd/Main.h"

// Writes a JPEG holding one Exif entry and one IPTC entry, loads its tags through the main window,
// then checks the tag viewer, duplication, deletion by kind and flushing against the catalogue.
// Dialogs go through env.ui.answer, and each shown dialog is recorded in env.ui.shown.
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
  // A positive key means the tags were stored in the catalogue.
  const int key = w.LoadImageTags(file);
  ASSERT_GT(key, 0);
  // The viewer shows the stored tags.
  int gridRows = -1;
  QString objectName;
  // Only the tag viewer has its grid and IPTC name read; every dialog is closed with mrOk.
  env.ui.answer = [&](QDialog* d) {
    if (auto* v = qobject_cast<TfImageTagsList*>(d)) {
      gridRows = v->grdExif->rowCount();
      objectName = v->IptcName->text();
    }
    return int(mrOk);
  };
  EXPECT_TRUE(w.ShowTags(key, nullptr));
  EXPECT_EQ(gridRows, 1);
  EXPECT_EQ(objectName, "Pier");
  // Clearing here lets the count of two below cover only the failing ShowTags calls.
  env.ui.shown.clear();

  const int copy = w.DupplicateImageTags(key);
  TPictureTags tags(&dm.PictavoDatabase, &dm.PictavoTransaction);
  // The copy holds both tags, one Exif and one IPTC.
  EXPECT_EQ(tags.ReadTags(copy).size(), 2);
  w.DeleteImageTags("IPTC", key);
  // Only the Exif tag is left on the original.
  EXPECT_EQ(tags.ReadTags(key).size(), 1);
  w.FlushTagsByKey(copy);
  EXPECT_TRUE(tags.ReadTags(copy).isEmpty());

  // Neither key 0 nor the flushed copy has tags, so each shows a message instead of the viewer.
  EXPECT_FALSE(w.ShowTags(0, nullptr));
  EXPECT_FALSE(w.ShowTags(copy, nullptr));
  ASSERT_EQ(env.ui.shown.size(), 2);
  EXPECT_EQ(env.ui.shown[0].className, "TfKnowMsg");
  EXPECT_TRUE(env.ui.shown[0].texts.join('|').contains(gQivLang.Text(858)))
      << env.ui.shown[0].texts.join('|').toStdString();
}
