// The page-layout templates the installation ships (assets/tpl.dic and
// assets/tplele.dic): loaded as Provisioner loads them, every template has
// as many zones as it announces, every zone lies inside the page with room
// for a picture and clear of the template's other zones on the page sizes of
// common screens, and every template has its name in both languages.
#include <QFile>
#include <QMap>
#include <QSet>
#include <gtest/gtest.h>

#include "dm/DataMod.h"
#include "lib/app/AppServices.h"
#include "platform/TextCodec.h"
#include "provisioner/ProvData.h"
#include "support/TestCatalogue.h"
#include "support/TestEnv.h"

namespace {

QString Asset(const char* name) { return SourcePath("/assets/") + QLatin1String(name); }

QStringList Records(const QString& file) {
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) return {};
  QStringList out;
  for (QString line : textcodec::Decode(f.readAll()).split(QLatin1Char('\n'))) {
    line.remove(QLatin1Char('\r'));
    if (!line.isEmpty()) out << line;
  }
  return out;
}

// The page surface of the main window maximised on common screens
// (1024 x 768, 1280 x 1024, 1920 x 1080), below its tool bars.
struct TPage {
  int top, width, height;
};
const TPage kPages[] = {{51, 1024, 620}, {51, 1280, 880}, {51, 1920, 940}};

struct TemplateFiles : ::testing::Test {
  TTestEnv env;
  void SetUp() override {
    const QString db = MakeTestCatalogue(env);
    prov::TDM p;
    p.DstDat.SetDatabaseName(db);
    prov::TDM::OpenWith(p.DstDat, p.DstTrs);
    p.DstTbl.SetTableName("TPL");
    p.DstTbl.Open();
    ASSERT_TRUE(prov::ImportTableData(&p.DstTbl, Asset("tpl.dic"), "TPL_KEY"));
    p.DstTbl.Close();
    p.DstTbl.SetTableName("TPLELE");
    p.DstTbl.Open();
    ASSERT_TRUE(prov::ImportTableData(&p.DstTbl, Asset("tplele.dic"), "TPLELE_TPL_KEY;TPLELE_KEY"));
    p.DstTbl.Close();
  }
};

TEST_F(TemplateFiles, EveryTemplateLoadsWithItsZones) {
  TDM dm;
  dm.ibTpl.FetchAll();
  dm.ibTplEle.FetchAll();
  EXPECT_EQ(dm.ibTpl.RecordCount(), Records(Asset("tpl.dic")).size() - 1);
  EXPECT_EQ(dm.ibTplEle.RecordCount(), Records(Asset("tplele.dic")).size() - 1);

  QMap<int, QList<int>> zones;  // template key -> zone keys in table order
  for (dm.ibTplEle.First(); !dm.ibTplEle.Eof(); dm.ibTplEle.Next())
    zones[dm.ibTplEleTPLELE_TPL_KEY->AsInteger()] << dm.ibTplEleTPLELE_KEY->AsInteger();

  QSet<QPair<int, int>> orders;
  QMap<int, QSet<int>> countsByGroup;
  int key = 0;
  for (dm.ibTpl.First(); !dm.ibTpl.Eof(); dm.ibTpl.Next()) {
    key = dm.ibTplTPL_KEY->AsInteger();
    const int group = dm.ibTplTPL_GROUP->AsInteger();
    const int count = dm.ibTplTPL_OCCURENCES->AsInteger();
    EXPECT_TRUE(group == 1 || group == 2) << key;
    EXPECT_FALSE(orders.contains({group, dm.ibTplTPL_ORDER->AsInteger()})) << key << ": order repeated";
    orders.insert({group, dm.ibTplTPL_ORDER->AsInteger()});
    EXPECT_FALSE(dm.ibTplNAME->AsString().trimmed().isEmpty()) << key;
    ASSERT_GT(count, 0) << key;
    QList<int> expected;
    for (int i = 1; i <= count; ++i) expected << i;
    EXPECT_EQ(zones.value(key), expected) << key << ": zones numbered 1.." << count;
    countsByGroup[group].insert(count);
  }
  EXPECT_EQ(zones.size(), dm.ibTpl.RecordCount()) << "zones of a template that does not exist";
  // Both kinds of layout for every number of pictures up to nine.
  for (int n = 1; n <= 9; ++n) {
    EXPECT_TRUE(countsByGroup[1].contains(n) || countsByGroup[2].contains(n)) << n;
    if (n <= 6) {
      EXPECT_TRUE(countsByGroup[1].contains(n) && countsByGroup[2].contains(n)) << n;
    }
  }
}

TEST_F(TemplateFiles, EveryZoneFitsTheDefaultPage) {
  TDM dm;
  dm.ibTplEle.FetchAll();
  QMap<int, QList<QRect>> placed;  // template key -> zones on the page being checked
  for (const TPage& page : kPages) {
    placed.clear();
    const QRect surface(0, page.top, page.width, page.height);
    for (dm.ibTplEle.First(); !dm.ibTplEle.Eof(); dm.ibTplEle.Next()) {
      const int tpl = dm.ibTplEleTPLELE_TPL_KEY->AsInteger();
      const QString where = QString("template %1 zone %2 on %3 x %4")
                                .arg(tpl)
                                .arg(dm.ibTplEleTPLELE_KEY->AsInteger())
                                .arg(page.width)
                                .arg(page.height);
      const QRect zone = dm.GetImageZone(page.top, page.width, page.height, 1, 1, true);
      ASSERT_FALSE(zone.isNull()) << where.toStdString();
      // Room for a picture larger than a thumbnail, even on the small screen.
      EXPECT_GE(zone.width(), 80) << where.toStdString();
      EXPECT_GE(zone.height(), 80) << where.toStdString();
      EXPECT_TRUE(surface.contains(zone)) << where.toStdString();
      for (const QRect& other : placed[tpl]) EXPECT_FALSE(zone.intersects(other)) << where.toStdString();
      placed[tpl] << zone;
      // A picture as the import leaves it lands inside its zone.
      for (QSize pict : {QSize(1024, 768), QSize(768, 1024)}) {
        const QRect r = dm.GetImageZone(page.top, page.width, page.height, pict.width(), pict.height(), false);
        EXPECT_GT(r.width(), 0) << where.toStdString();
        EXPECT_GT(r.height(), 0) << where.toStdString();
        EXPECT_TRUE(zone.contains(r)) << where.toStdString();
      }
    }
  }
}

TEST_F(TemplateFiles, EveryTemplateHasItsNameInBothLanguages) {
  QMap<int, QStringList> dic;
  for (const QString& line : Records(Asset("pictavo.dic"))) {
    const QStringList v = line.split("|%|");
    dic[v[0].toInt()] = v;
  }
  TDM dm;
  dm.ibTpl.FetchAll();
  for (dm.ibTpl.First(); !dm.ibTpl.Eof(); dm.ibTpl.Next()) {
    const int key = dm.ibTplTPL_DICT_KEY->AsInteger();
    ASSERT_TRUE(dic.contains(key)) << "template " << dm.ibTplTPL_KEY->AsInteger() << ": text " << key;
    const QStringList& v = dic[key];
    ASSERT_GE(v.size(), 5);
    EXPECT_EQ(v[3], dm.ibTplNAME->AsString()) << key;
    EXPECT_FALSE(v[4].trimmed().isEmpty()) << key;
  }
}

}  // namespace
