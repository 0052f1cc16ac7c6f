// Pages filled from layout templates on a real catalogue with real JPEG
// files: the template choice, new pages after the album's last one, pictures
// fitted into their zones, a cancel that keeps what was placed, and the
// pictures of a page laid out again.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QTest>
#include <gtest/gtest.h>

#include "cpn/MovingImage.h"
#include "dm/DataMod.h"
#include "lib/app/AppServices.h"
#include "lib/forms/Waiting.h"
#include "lib/jpeg/JpegCodec.h"
#include "lib/lan/PvCpn.h"
#include "lib/lan/QivLan.h"
#include "platform/IniFile.h"
#include "support/TestCatalogue.h"
#include "support/TestEnv.h"
#include "wnd/Main.h"
#include "wnd/MainTemplates.h"
#include "wnd/album/TemplateList.h"
#include "wnd/pictures/IntegrateMode.h"

namespace {

TEST(TemplateChoice, FollowsTheDrawUnlessItHasTooManyZones) {
  const struct {
    QList<int> zones;
    int remaining, draw, expected;
  } cases[] = {
      {{}, 3, 0, -1},
      {{5}, 1, 7, 0},             // one checked: taken, whatever it holds
      {{3, 2}, 3, 0, 0},          // 3 files: either is kept
      {{3, 2}, 3, 1, 1},
      {{3, 2}, 3, 10001, 1},      // the draw counts modulo the checked ones
      {{3, 2}, 1, 0, 0},          // none fits: the draw stands
      {{4, 2, 3, 2}, 2, 0, 3},    // the last with exactly the files left
      {{4, 1, 3, 6}, 2, 3, 1},    // else the last with fewer
      {{4, 1, 2, 6}, 2, 2, 2},    // the draw fits: kept
  };
  for (const auto& c : cases)
    EXPECT_EQ(ChooseTemplateIndex(c.zones, c.remaining, c.draw), c.expected)
        << c.zones.size() << " templates, " << c.remaining << " left, draw " << c.draw;
}

struct TPictRow {
  int page = 0, left = 0, top = 0, width = 0, height = 0;
  QString path;
};
struct TPageRow {
  int key = 0, order = 0;
  QString name, background;
  int color = 0;
};

// Template 1: three columns; template 2: two halves; both without margins.
const QStringList kTemplates = {
    "INSERT INTO TPL VALUES (1, 1, 1, 'Three', 3, 0, 0, 0, 0, 2001)",
    "INSERT INTO TPL VALUES (2, 1, 2, 'Two', 2, 0, 0, 0, 0, 2002)",
    "INSERT INTO TPLELE VALUES (1, 1, '0%', '33%', '0%', '100%')",
    "INSERT INTO TPLELE VALUES (1, 2, '33%', '66%', '0%', '100%')",
    "INSERT INTO TPLELE VALUES (1, 3, '66%', '100%', '0%', '100%')",
    "INSERT INTO TPLELE VALUES (2, 1, '0%', '50%', '0%', '100%')",
    "INSERT INTO TPLELE VALUES (2, 2, '50%', '100%', '0%', '100%')",
};

struct MainTemplatesTest : ::testing::Test {
  TTestEnv env;
  std::unique_ptr<TDM> dm;
  std::unique_ptr<TfMain> w;
  QList<int> checkKeys;   // templates the chooser's user checks
  std::function<void()> onError;  // runs when an error message shows

  void SetUp() override {
    env.writeMachineKey("ENGLISH");
    MakeTestCatalogue(env, kTemplates);
    dm = std::make_unique<TDM>();
    ASSERT_TRUE(gQivLang.ImpDictFromFile(SourcePath("/assets/pictavo.dic")));
    QDir().mkpath(GetImagesFolder());
    env.ui.answer = [this](QDialog* d) {
      if (auto* list = qobject_cast<TfTemplateList*>(d)) {
        list->show();
        for (TTemplateInfo* info : list->List())
          if (checkKeys.contains(info->Key)) info->Checkbox->click();
        list->btnOkClick();
        list->hide();
        return list->result();
      }
      if (onError) onError();
      return int(mrOk);
    };
  }
  void TearDown() override {
    w.reset();
    dm.reset();
  }
  void addAlbum() {
    dm->ibAlbum.Append();
    dm->ibAlbumNAME->SetAsString("Holidays");
    dm->ibAlbumREADONLY->SetAsString("F");
    dm->ibAlbum.Post();
    dm->Commit();
  }
  int addPage(int order) {
    dm->ibPage.Append();
    dm->ibPageNAME->SetAsString("P" + QString::number(order));
    dm->ibPageORDER->SetAsInteger(order);
    dm->ibPage.Post();
    dm->Commit();
    return dm->ibPagePAGE_KEY->AsInteger();
  }
  void openWindow() {
    w = std::make_unique<TfMain>();
    w->resize(1024, 740);
    w->SetToolBarVisible(true);
    w->SetPageAreas();
    // The page of the window maximised on a 1024 x 768 screen.
    w->FDefaultWidth = 1024;
    w->FDefaultHeight = 620;
    w->LoadCanvas();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->PicturesArriving(); }, 30000));
  }
  QString jpeg(const QString& name, QSize size) {
    QImage img(size, QImage::Format_BGR888);
    img.fill(Qt::darkGreen);
    const QString file = env.path(name);
    jpegcodec::EncodeFile(img, file, 90);
    return file;
  }
  QList<TPageRow> pages() {
    TIBQuery q;
    q.SetDatabase(&dm->PictavoDatabase);
    q.SetTransaction(&dm->PictavoTransaction);
    q.SetSQL("SELECT PAGE_KEY, \"ORDER\", NAME, BGPICTPATH, BGCOLOR FROM \"PAGE\" ORDER BY \"ORDER\"");
    q.Open();
    q.FetchAll();
    QList<TPageRow> out;
    for (q.First(); !q.Eof(); q.Next())
      out << TPageRow{q.Fields(0)->AsInteger(), q.Fields(1)->AsInteger(), q.Fields(2)->AsString(),
                      q.Fields(3)->AsString(), q.Fields(4)->AsInteger()};
    return out;
  }
  QList<TPictRow> pictures() {
    TIBQuery q;
    q.SetDatabase(&dm->PictavoDatabase);
    q.SetTransaction(&dm->PictavoTransaction);
    q.SetSQL("SELECT PICTPAGE_KEY, \"LEFT\", \"TOP\", WIDTH, HEIGHT, PICTPATH FROM PICTURE ORDER BY PICT_KEY");
    q.Open();
    q.FetchAll();
    QList<TPictRow> out;
    for (q.First(); !q.Eof(); q.Next())
      out << TPictRow{q.Fields(0)->AsInteger(), q.Fields(1)->AsInteger(), q.Fields(2)->AsInteger(),
                      q.Fields(3)->AsInteger(), q.Fields(4)->AsInteger(), q.Fields(5)->AsString()};
    return out;
  }
  bool shownKey(const QString& hex) const {
    for (const auto& s : env.ui.shown)
      if (s.title.contains(hex)) return true;
    return false;
  }
};

TEST_F(MainTemplatesTest, ASeededChoiceFillsTheEmptyPageThenNewPagesAfterTheLastOne) {
  addAlbum();
  const int first = addPage(1);
  addPage(5);  // a gap left by a deletion
  dm->ibPage.Locate("PAGE_KEY", first);
  openWindow();
  const QStringList files = {jpeg("a.jpg", QSize(1024, 768)), jpeg("b.jpg", QSize(300, 200)),
                             jpeg("c.jpg", QSize(640, 480))};
  checkKeys = {1, 2};
  QRandomGenerator seeded(2026);
  QList<int> draws;
  w->TemplateRandom = [&](int ABound) {
    const int v = int(seeded.bounded(ABound));
    draws << v;
    return v;
  };
  TDefaultData data;
  data.BackgroundType = bckColor;
  data.Color = 0x00FF00;
  w->IntegratesByAssistant(files, &data);

  ASSERT_FALSE(draws.isEmpty());
  const QList<TPictRow> picts = pictures();
  ASSERT_EQ(picts.size(), 3);
  const QList<TPageRow> all = pages();
  const int top = w->imgBackground->y() + w->GetImageRealTop();
  const int width = w->FDefaultWidth, height = w->FDefaultHeight;
  if (draws.first() % 2 == 0) {
    // Three columns on the page that was empty.
    ASSERT_EQ(all.size(), 2);
    for (const TPictRow& p : picts) EXPECT_EQ(p.page, first);
  } else {
    // Two halves, then the third file on a new page of its own, after the
    // album's highest order and named after the album's page count.
    ASSERT_EQ(all.size(), 3);
    EXPECT_EQ(picts[0].page, first);
    EXPECT_EQ(picts[1].page, first);
    const TPageRow& added = all.last();
    EXPECT_EQ(added.order, 6);
    EXPECT_EQ(added.name, gQivLang.Text(869) + " 3");
    EXPECT_EQ(added.color, 0x00FF00);
    EXPECT_EQ(picts[2].page, added.key);
  }
  // The first picture in the first zone: shrunk until it fits, centred.
  const int zoneWidth = draws.first() % 2 == 0 ? width * 33 / 100 : width * 50 / 100;
  const QRect expected = TDM::PlaceImageInZone(QRect(0, top, zoneWidth, height), 1024, 768, false);
  EXPECT_EQ(QRect(picts[0].left, picts[0].top, picts[0].width, picts[0].height), expected);
  EXPECT_LE(picts[0].width, zoneWidth);
  // The smaller picture keeps its size.
  EXPECT_EQ(picts[1].width, 300);
  EXPECT_EQ(picts[1].height, 200);
  for (const TPictRow& p : picts) EXPECT_TRUE(QFile::exists(GetImageFilePath(p.path)));
  // The page that was empty took the assistant's colour; the surface shows it.
  EXPECT_EQ(all.first().color, 0x00FF00);
  EXPECT_EQ(dm->ibPagePAGE_KEY->AsInteger(), first);
  EXPECT_EQ(w->ImgList.size(), draws.first() % 2 == 0 ? 3 : 2);
  EXPECT_EQ(TIniFile(GetSettingsFile()).ReadString("Config", "LoadPictFolder", ""), env.home());
}

TEST_F(MainTemplatesTest, TheTwoZoneTemplateSendsTheThirdFileToANewPage) {
  addAlbum();
  openWindow();  // an album without pages: the first page is made, not taken over
  w->TemplateRandom = [](int) { return 1; };
  checkKeys = {1, 2};
  TDefaultData data;
  data.BackgroundType = bckActivePage;
  w->IntegratesByAssistant({jpeg("a.jpg", QSize(200, 100)), jpeg("b.jpg", QSize(200, 100)),
                            jpeg("c.jpg", QSize(200, 100))},
                           &data);
  const QList<TPageRow> all = pages();
  ASSERT_EQ(all.size(), 2);
  EXPECT_EQ(all[0].order, 1);
  EXPECT_EQ(all[1].order, 2);
  EXPECT_EQ(all[0].name, gQivLang.Text(869) + " 1");
  EXPECT_EQ(all[0].color, PV_DEFAULT_PAGE_COLOR);
  const QList<TPictRow> picts = pictures();
  ASSERT_EQ(picts.size(), 3);
  EXPECT_EQ(picts[0].page, all[0].key);
  EXPECT_EQ(picts[1].page, all[0].key);
  EXPECT_EQ(picts[2].page, all[1].key);
  // Second half of the page for the second picture.
  EXPECT_GE(picts[1].left, w->FDefaultWidth / 2);
  EXPECT_EQ(w->ImgList.size(), 2) << "the first new page is shown";
}

TEST_F(MainTemplatesTest, CancellingMidwayKeepsWhatWasPlacedCommitsAndReloads) {
  addAlbum();
  const int first = addPage(1);
  openWindow();
  checkKeys = {1};
  QString broken = env.path("broken.jpg");
  WriteTextFile(broken, "not a picture");
  // The user stops the run while the message about the unreadable file shows.
  onError = [] {
    ASSERT_NE(fWaiting, nullptr);
    fWaiting->btnCancelClick();
  };
  w->IntegratesByAssistant({jpeg("a.jpg", QSize(120, 80)), broken, jpeg("c.jpg", QSize(120, 80)),
                            jpeg("d.jpg", QSize(120, 80))},
                           nullptr);
  // The import's own error table explains the unreadable file.
  bool explained = false;
  for (const char* key : {"9000031", "9000032", "9000033", "9000034", "9000035", "9000036", "9002800", "9002801",
                          "9002802"})
    explained = explained || shownKey(key);
  EXPECT_TRUE(explained);
  const QList<TPictRow> picts = pictures();
  ASSERT_EQ(picts.size(), 1);
  EXPECT_EQ(picts[0].page, first);
  EXPECT_EQ(fWaiting, nullptr) << "the progress window is gone";
  // Committed: a connection of its own sees the row.
  dm->Rollback();
  EXPECT_EQ(pictures().size(), 1);
  EXPECT_EQ(w->ImgList.size(), 1) << "the first page is reloaded";
  EXPECT_EQ(pages().size(), 1);
}

TEST_F(MainTemplatesTest, ChooserCancelledOrMissingTemplate) {
  addAlbum();
  addPage(1);
  openWindow();
  checkKeys = {};
  // Nothing checked: the warning, and the window stays until cancelled.
  env.ui.answer = [this](QDialog* d) {
    if (auto* list = qobject_cast<TfTemplateList*>(d)) {
      list->show();
      list->btnOkClick();
      EXPECT_TRUE(shownKey("8000024"));
      list->btnCancelClick();
      list->hide();
      return list->result();
    }
    return int(mrOk);
  };
  w->IntegratesByAssistant({jpeg("a.jpg", QSize(120, 80))}, nullptr);
  EXPECT_TRUE(pictures().isEmpty());

  // A template whose TPL row goes while the chooser is open: an error, and
  // the picture still lands on the page (centred on it) instead of at an
  // undefined place.
  env.ui.answer = [this](QDialog* d) {
    if (auto* list = qobject_cast<TfTemplateList*>(d)) {
      list->show();
      for (TTemplateInfo* info : list->List())
        if (info->Key == 1) info->Checkbox->click();
      TIBQuery q;
      q.SetDatabase(&dm->PictavoDatabase);
      q.SetTransaction(&dm->PictavoTransaction);
      q.SetSQL("DELETE FROM TPL WHERE TPL_KEY = 1");
      q.ExecSQL();
      dm->Commit();
      dm->ibTpl.Refresh();
      list->btnOkClick();
      list->hide();
      return list->result();
    }
    return int(mrOk);
  };
  w->IntegratesByAssistant({jpeg("b.jpg", QSize(120, 80)), jpeg("c.jpg", QSize(120, 80)), jpeg("d.jpg", QSize(120, 80))},
                           nullptr);
  EXPECT_TRUE(shownKey("9000039"));
  const QList<TPictRow> picts = pictures();
  ASSERT_EQ(picts.size(), 3);
  const int top = w->imgBackground->y() + w->GetImageRealTop();
  EXPECT_EQ(QRect(picts[0].left, picts[0].top, picts[0].width, picts[0].height),
            QRect(w->FDefaultWidth / 2 - 60, top + w->FDefaultHeight / 2 - 40, 120, 80));
}

TEST_F(MainTemplatesTest, ReorganizeLaysThePicturesOutAlongTheCheckedTemplate) {
  addAlbum();
  addPage(1);
  openWindow();
  checkKeys = {1};
  w->TemplateRandom = [](int) { return 0; };
  // Three pictures in cascade first (one template of three zones, forced to
  // the page; then moved away by hand).
  w->IntegratesByAssistant({jpeg("a.jpg", QSize(120, 80)), jpeg("b.jpg", QSize(120, 80)),
                            jpeg("c.jpg", QSize(120, 80))},
                           nullptr);
  ASSERT_EQ(w->ImgList.size(), 3);
  for (TMovingImage* c : w->ImgList) c->SetBounds(5, 60, 50, 40);
  w->SaveCanvas();

  int listed = -1;
  env.ui.answer = [&](QDialog* d) {
    if (auto* list = qobject_cast<TfTemplateList*>(d)) {
      list->show();
      listed = int(list->List().size());
      EXPECT_FALSE(list->chkBlues->isVisible());
      // Exact-count mode: template 1 only; checking twice keeps one.
      for (TTemplateInfo* info : list->List()) info->Checkbox->click();
      EXPECT_EQ(list->TemplatesCount(), listed > 0 ? 1 : 0);
      list->btnOkClick();
      list->hide();
      return list->result();
    }
    return int(mrOk);
  };
  w->RunAction(maPage_ReorganizeImages);
  EXPECT_EQ(listed, 1);
  const int third = w->FDefaultWidth * 33 / 100;
  for (int i = 0; i < 3; ++i) {
    TMovingImage* c = w->ImgList[i];
    EXPECT_EQ(c->width(), 120);
    EXPECT_EQ(c->height(), 80);
    EXPECT_GE(c->x(), i * third) << i;
    EXPECT_LT(c->x(), (i + 1) * third) << i;
  }
  w->SaveCanvas();
  const QList<TPictRow> picts = pictures();
  ASSERT_EQ(picts.size(), 3);
  EXPECT_EQ(picts[2].left, w->ImgList[2]->x());
}

}  // namespace
