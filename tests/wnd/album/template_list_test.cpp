// The template chooser over the templates the installation ships: which
// templates it lists in each mode, the previews drawn from their zones, the
// use-all boxes, the exact-count mode's single choice and the OK check.
#include <QScrollArea>
#include <gtest/gtest.h>

#include "dm/DataMod.h"
#include "lib/lan/PvCpn.h"
#include "lib/lan/QivLan.h"
#include "provisioner/ProvData.h"
#include "support/TestCatalogue.h"
#include "support/TestEnv.h"
#include "wnd/album/TemplateList.h"

namespace {

struct TemplateListTest : ::testing::Test {
  TTestEnv env;
  std::unique_ptr<TDM> dm;

  void SetUp() override {
    env.writeMachineKey("ENGLISH");
    const QString db = MakeTestCatalogue(env);
    {
      prov::TDM p;
      p.DstDat.SetDatabaseName(db);
      prov::TDM::OpenWith(p.DstDat, p.DstTrs);
      p.DstTbl.SetTableName("TPL");
      p.DstTbl.Open();
      ASSERT_TRUE(prov::ImportTableData(&p.DstTbl, SourcePath("/assets/tpl.dic"), "TPL_KEY"));
      p.DstTbl.Close();
      p.DstTbl.SetTableName("TPLELE");
      p.DstTbl.Open();
      ASSERT_TRUE(prov::ImportTableData(&p.DstTbl, SourcePath("/assets/tplele.dic"), "TPLELE_TPL_KEY;TPLELE_KEY"));
      p.DstTbl.Close();
    }
    dm = std::make_unique<TDM>();
    ASSERT_TRUE(gQivLang.ImpDictFromFile(SourcePath("/assets/pictavo.dic")));
  }
  void TearDown() override { dm.reset(); }

  // Zone counts of every template, in the chooser's order.
  QList<QPair<int, int>> templates() {
    QList<QPair<int, int>> out;
    for (dm->ibTpl.First(); !dm->ibTpl.Eof(); dm->ibTpl.Next())
      out << qMakePair(dm->ibTplTPL_KEY->AsInteger(), dm->ibTplTPL_OCCURENCES->AsInteger());
    return out;
  }
  bool shownKey(const QString& hex) const {
    for (const auto& s : env.ui.shown)
      if (s.title.contains(hex)) return true;
    return false;
  }
};

TEST_F(TemplateListTest, NormalModeListsTemplatesThatFitFiveToARow) {
  TfTemplateList w;
  w.SetFilesCount(4);
  w.show();
  QList<int> expected;
  for (const auto& t : templates())
    if (t.second <= 4) expected << t.first;
  QList<int> listed;
  for (TTemplateInfo* i : w.List()) listed << i->Key;
  EXPECT_EQ(listed, expected);
  ASSERT_GE(listed.size(), 6);
  EXPECT_FALSE(w.lblNoImage->isVisible());
  EXPECT_TRUE(w.chkBlues->isVisible());

  // Five to a row, the check box 2 pixels below its preview, its caption
  // the template's name.
  const QList<TTemplateInfo*>& l = w.List();
  for (int i = 1; i < 5; ++i) {
    EXPECT_EQ(l[i]->Image->y(), l[0]->Image->y());
    EXPECT_GT(l[i]->Image->x(), l[i - 1]->Checkbox->geometry().right()) << "captions do not overlap";
  }
  EXPECT_EQ(l[5]->Image->x(), l[0]->Image->x());
  EXPECT_GT(l[5]->Image->y(), l[0]->Checkbox->geometry().bottom());
  EXPECT_EQ(l[0]->Checkbox->y(), l[0]->Image->y() + TEMPLATE_PREVIEW_HEIGHT + 2);
  EXPECT_EQ(l[0]->Checkbox->text(), gQivLang.Text(2001));
  EXPECT_EQ(l[0]->Image->size(), QSize(TEMPLATE_PREVIEW_WIDTH, TEMPLATE_PREVIEW_HEIGHT));

  // Every installed template has its preview, at key - 1.
  ASSERT_EQ(w.imgImages.size(), templates().size());
  for (const QImage& img : w.imgImages) EXPECT_EQ(img.size(), QSize(64, 45));
  EXPECT_EQ(l[2]->Image->Picture(), w.imgImages[l[2]->Key - 1]);
}

TEST_F(TemplateListTest, UseAllBoxesAndTheirUndoing) {
  TfTemplateList w;
  w.SetFilesCount(12);
  w.show();
  w.chkReds->click();
  int reds = 0;
  for (TTemplateInfo* i : w.List()) {
    EXPECT_EQ(i->Checkbox->isChecked(), i->Group == 2);
    reds += i->Group == 2;
  }
  EXPECT_EQ(w.TemplatesCount(), reds);
  ASSERT_NE(w.Templates(0), nullptr);
  EXPECT_EQ(w.Templates(0)->Group, 2);
  EXPECT_EQ(w.Templates(reds), nullptr);

  // Clicking one red template (here through its preview) unchecks the box
  // without unchecking the others.
  TTemplateInfo* red = w.Templates(0);
  w.ImageClick(red);
  EXPECT_FALSE(red->Checkbox->isChecked());
  EXPECT_FALSE(w.chkReds->isChecked());
  EXPECT_EQ(w.TemplatesCount(), reds - 1);
  w.chkBlues->click();
  w.chkBlues->click();
  EXPECT_EQ(w.TemplatesCount(), reds - 1) << "the blue box leaves the red templates alone";
}

TEST_F(TemplateListTest, ExactCountModeAllowsOneTemplate) {
  TfTemplateList w;
  w.SetFilesCount(3);
  w.SetUniqueFilesCount(true);
  w.show();
  EXPECT_FALSE(w.chkBlues->isVisible());
  EXPECT_FALSE(w.chkReds->isVisible());
  ASSERT_GE(w.List().size(), 2);
  for (TTemplateInfo* i : w.List()) EXPECT_EQ(i->Occurence, 3);
  w.List()[0]->Checkbox->click();
  w.ImageClick(w.List()[1]);
  EXPECT_EQ(w.TemplatesCount(), 1);
  EXPECT_EQ(w.Templates(0), w.List()[1]);

  // OK: accepted with one checked; refused with a warning with none.
  w.btnOkClick();
  EXPECT_EQ(w.result(), int(mrOk));
  w.setResult(0);
  w.List()[1]->Checkbox->click();
  w.btnOkClick();
  EXPECT_TRUE(shownKey("8000024"));
  EXPECT_EQ(w.result(), 0);
}

TEST_F(TemplateListTest, NoTemplateForTheCountSaysSo) {
  TfTemplateList w;
  w.SetFilesCount(13);
  w.SetUniqueFilesCount(true);
  w.show();
  EXPECT_TRUE(w.List().isEmpty());
  EXPECT_TRUE(w.lblNoImage->isVisible());
  EXPECT_EQ(w.lblNoImage->text(), "No template has 13\u00A0zones.");
}

TEST(TemplatePreview, ZonesInTheGroupColourApartFromEachOther) {
  // Four quarters of a page with margins, zones meeting with a 12-pixel gutter.
  TTemplateShape shape;
  shape.PageSize = QSize(1280, 900);
  shape.Zones = {QRect(24, 24, 610, 420), QRect(646, 24, 610, 420), QRect(24, 456, 610, 420),
                 QRect(646, 456, 610, 420)};
  const QImage blue = DrawTemplatePreview(shape);
  ASSERT_EQ(blue.size(), QSize(64, 45));
  auto isZone = [](QColor c) { return c.saturation() > 100; };
  for (QPoint centre : {QPoint(16, 11), QPoint(48, 11), QPoint(16, 33), QPoint(48, 33)}) {
    EXPECT_TRUE(isZone(blue.pixelColor(centre))) << centre.x() << "," << centre.y();
    EXPECT_GT(blue.pixelColor(centre).blue(), blue.pixelColor(centre).red());
  }
  // A line of the page between neighbours, across and down.
  bool columnGap = false, rowGap = false;
  for (int x = 28; x <= 36; ++x) columnGap |= !isZone(blue.pixelColor(x, 11));
  for (int y = 18; y <= 27; ++y) rowGap |= !isZone(blue.pixelColor(16, y));
  EXPECT_TRUE(columnGap);
  EXPECT_TRUE(rowGap);
  EXPECT_FALSE(isZone(blue.pixelColor(0, 0)));

  shape.Group = 2;
  const QImage red = DrawTemplatePreview(shape);
  EXPECT_GT(red.pixelColor(16, 11).red(), red.pixelColor(16, 11).blue());
}

}  // namespace
