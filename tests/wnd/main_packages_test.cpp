// The main window's package and export commands on a real catalogue.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "dm/DataMod.h"
#include "lib/app/AppServices.h"
#include "lib/jpeg/JpegCodec.h"
#include "lib/lan/PvCpn.h"
#include "lib/lan/QivLan.h"
#include "support/TestCatalogue.h"
#include "support/TestDb.h"
#include "support/TestEnv.h"
#include "wnd/Main.h"
#include "wnd/album/AlbumPackage.h"

namespace {
struct MainPackagesTest : ::testing::Test {
  TTestEnv env;
  std::unique_ptr<TDM> dm;
  std::unique_ptr<TfMain> w;
  QTemporaryDir out;

  void SetUp() override {
    env.writeMachineKey("ENGLISH");
    MakeTestCatalogue(env, {"SET GENERATOR GEN_ALBUM TO 100", "SET GENERATOR GEN_PAGE TO 200",
                            "INSERT INTO ALBUM (ALBUM_KEY, NAME, LASTMODIF) VALUES (1, 'Summer', '2026-12-14')",
                            "INSERT INTO \"PAGE\" (PAGE_KEY, PAGEALBUM_KEY, \"ORDER\", NAME, BGPICTPATH) "
                            "VALUES (2, 1, 1, 'Beach', 'bg.jpg')"});
    dm = std::make_unique<TDM>();
    ASSERT_TRUE(gQivLang.ImpDictFromFile(SourcePath("/assets/pictavo.dic")));
    QDir().mkpath(GetImagesFolder());
    QImage img(8, 8, QImage::Format_RGB32);
    img.fill(Qt::green);
    jpegcodec::EncodeFile(img, GetImageFilePath("bg.jpg"));
    dm->ibAlbum.Refresh();
    dm->ibAlbum.First();
    w = std::make_unique<TfMain>();
    w->resize(1024, 740);
  }
  void TearDown() override {
    SetAlbumCheckList(nullptr);
    w.reset();
    dm.reset();
  }
};
}  // namespace

TEST_F(MainPackagesTest, ExportTheAlbumThenImportItBack) {
  env.ui.fileAnswers = {out.path() + "/summer"};
  w->RunAction(maAlbum_ExportPvpk);
  ASSERT_TRUE(QFile::exists(out.path() + "/summer.pvpk"));
  EXPECT_TRUE(w->EnabledMenus());

  // The import command needs the album list; once connected it runs.
  QStringList rows;
  SetAlbumCheckList([&rows](const TAlbumCheckRequest& r) {
    for (const auto& row : r.Rows) rows << row.second;
    QList<int> keys;
    for (const auto& row : r.Rows) keys << row.first;
    return keys;
  });
  env.ui.fileAnswers = {out.path() + "/summer.pvpk"};
  w->RunAction(maTool_ImportAlbum);
  EXPECT_TRUE(w->EnabledMenus());
  // The package's album with its date, written as the export's list writes it.
  ASSERT_EQ(rows.size(), 1);
  EXPECT_TRUE(QRegularExpression(R"(^Summer \[\d\d/\d\d/\d{4}\]$)").match(rows[0]).hasMatch()) << rows[0].toStdString();
  EXPECT_EQ(dm->ibAlbum.RecordCount(), 2);
  // The imported album is the current one, loaded.
  EXPECT_EQ(w->FCurAlbKey, 101);
  EXPECT_EQ(dm->ibAlbumNAME->AsString(), "Summer (2)");
  EXPECT_EQ(dm->ibPageBGPICTPATH->AsString().isEmpty(), false);
  EXPECT_TRUE(w->ClientArea->isEnabled());
}

TEST_F(MainPackagesTest, ThePickerIsTheConnectedCheckList) {
  // With the list, the picker shows every album with its date.
  TAlbumCheckRequest seen;
  SetAlbumCheckList([&](const TAlbumCheckRequest& r) {
    seen = r;
    return QList<int>();
  });
  EXPECT_TRUE(w->GetAlbumsList(w.get(), "label", "title", "button").isEmpty());
  ASSERT_EQ(seen.Rows.size(), 1);
  EXPECT_EQ(seen.Rows[0].first, 1);
  // The short date of the language, as the package import's list shows it.
  EXPECT_EQ(seen.Rows[0].second, "Summer [14/12/2026]");
  EXPECT_EQ(seen.Title, "title");
}

TEST_F(MainPackagesTest, TheBackgroundIsSavedUnderItsOwnExtension) {
  env.ui.fileAnswers = {out.path() + "/back.png"};
  w->RunAction(maPage_ExportBack);
  EXPECT_TRUE(QFile::exists(out.path() + "/back.jpg"));
}
