/*
 * Exercises the provisioner's skin chooser against skin folders built on disk. The fixture
 * supplies an English machine key and the /PICTAVO /ENGLISH switches, makeSkin lays out SKINS
 * subfolders, and skinSetting reads back the Skin entry of ZazEvi.ini. Each test either drives a
 * TfSkinSelect directly, calling ListSkins before reading its combo box, or runs SelectSkin with
 * env.ui.answer standing in for the user.
 */
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QPushButton>
#include <gtest/gtest.h>

#include "lib/app/AppServices.h"
#include "platform/IniFile.h"
#include "provisioner/CustomWindow.h"
#include "provisioner/ProvLanguage.h"
#include "support/TestEnv.h"

namespace {

// Fixture whose SetUp writes an English machine key in the home folder and sets the /PICTAVO
// /ENGLISH switches; TearDown clears the switches so the next test starts with none.
struct SkinSelectTest : ::testing::Test {
  TTestEnv env;
  void SetUp() override {
    env.writeMachineKey("ENGLISH", env.home());
    prov::SetParams({"/PICTAVO", "/ENGLISH"});
  }
  void TearDown() override { prov::SetParams({}); }
  // A null name leaves its key out of settings.ski, and thumb false leaves out thumbnail.bmp; the
  // 190 by 150 thumbnail is what the combo's width is later checked against.
  void makeSkin(const QString& folder, const QString& en, const QString& fr, bool thumb = true) {
    const QString dir = env.path("SKINS/" + folder);
    QDir().mkpath(dir);
    TIniFile ini(dir + "/settings.ski");
    if (!en.isNull()) ini.WriteString("INFO", "EnglishName", en);
    if (!fr.isNull()) ini.WriteString("INFO", "FrenchName", fr);
    if (thumb) {
      QImage img(190, 150, QImage::Format_RGB888);
      img.fill(Qt::darkCyan);
      img.save(dir + "/thumbnail.bmp", "BMP");
    }
  }
  QString skinSetting() { return TIniFile(env.path("ZazEvi.ini")).ReadString("Config", "Skin", "<none>"); }
};

// Expects the last slash switch to pick the language whatever its case; with no language switch,
// or with words lacking the leading slash, the text is empty.
TEST(ProvLanguage, LastSwitchWinsWhateverItsCase) {
  const struct { QStringList params; const char* out; } cases[] = {
      {{"/PICTAVO", "/english"}, "yes"},
      {{"/english", "/FRENCH"}, "oui"},
      {{"/FRENCH", "/English"}, "yes"},
      {{"/PICTAVO"}, ""},
      {{"FRENCH", "-ENGLISH"}, ""},
  };
  for (const auto& c : cases) {
    prov::SetParams(c.params);
    EXPECT_EQ(prov::GetLanguageText("yes", "oui"), QString(c.out)) << c.params.join(' ').toStdString();
  }
  prov::SetParams({});
}

TEST_F(SkinSelectTest, FirstInstallationPreselectsPrestigiousAndWritesIt) {
  makeSkin("CLASSICAL", "Classical", "Classique");
  makeSkin("prestigious", "Prestigious", "Prestige");
  makeSkin("NOENGLISH", QString(), "Seulement français");
  makeSkin("NOTHUMB", "No preview", "Sans aperçu", false);
  QDir().mkpath(env.path("SKINS/EMPTY"));
  prov::TfSkinSelect w;
  EXPECT_EQ(w.PictavoFolder(), env.home());
  ASSERT_TRUE(w.ListSkins());
  // NOENGLISH lacks an English name and EMPTY lacks settings.ski, so neither is expected in the
  // list; NOTHUMB is kept even without a thumbnail.
  EXPECT_EQ(w.FSkinNames, (QStringList{"CLASSICAL", "NOTHUMB", "prestigious"}));
  // The folder is lower case, yet it is expected to be the preselected skin.
  EXPECT_EQ(w.cboSkin->currentText(), "Prestigious");
  EXPECT_FALSE(w.btnCancel->isVisibleTo(&w));
  EXPECT_EQ(w.btnOk->text(), "Next >");
  EXPECT_EQ(w.cboSkin->width(), 190);
  // Centred: half of the 190-pixel width is 95, left of the window's middle.
  EXPECT_EQ(w.cboSkin->x(), w.width() / 2 - 95);
  // Escape answers like the OK button.
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QCoreApplication::sendEvent(&w, &esc);
  EXPECT_EQ(w.result(), int(mrOk));
  EXPECT_EQ(skinSetting(), "prestigious");
}

TEST_F(SkinSelectTest, ConfirmedCurrentSkinLeavesTheSettingsFileAlone) {
  makeSkin("CLASSICAL", "Classical", "Classique");
  makeSkin("PRESTIGIOUS", "Prestigious", "Prestige");
  WriteTextFile(env.path("ZazEvi.ini"), "[Config]\r\nSkin=CLASSICAL\r\n");
  const QByteArray original = ReadTextFile(env.path("ZazEvi.ini")).toUtf8();
  prov::TfSkinSelect w;
  ASSERT_TRUE(w.ListSkins());
  EXPECT_EQ(w.cboSkin->currentText(), "Classical");
  w.done(mrOk);
  // Compared byte for byte, so even the CRLF line ends must survive.
  EXPECT_EQ(ReadTextFile(env.path("ZazEvi.ini")).toUtf8(), original);
}

TEST_F(SkinSelectTest, SavedSkinNoLongerInstalledSelectsNothingAndWritesNothing) {
  makeSkin("CLASSICAL", "Classical", "Classique");
  WriteTextFile(env.path("ZazEvi.ini"), "[Config]\r\nSkin=GONE\r\n");
  prov::TfSkinSelect w;
  ASSERT_TRUE(w.ListSkins());
  EXPECT_EQ(w.cboSkin->currentIndex(), -1);
  w.done(mrOk);
  EXPECT_EQ(skinSetting(), "GONE");
}

TEST_F(SkinSelectTest, ChoosingAnotherSkinWritesItsFolderName) {
  makeSkin("CLASSICAL", "Classical", "Classique");
  makeSkin("PRESTIGIOUS", "Prestigious", "Prestige");
  prov::SetParams({"/PICTAVO", "/FRENCH"});
  // Plays the user for the modal dialog: checks that the French name is shown, picks the first
  // skin and closes with OK.
  env.ui.answer = [](QDialog* d) {
    auto* w = static_cast<prov::TfSkinSelect*>(d);
    EXPECT_EQ(w->cboSkin->itemText(0), "Classique");
    w->cboSkin->setCurrentIndex(0);
    w->done(mrOk);
    return int(mrOk);
  };
  prov::SelectSkin();
  ASSERT_EQ(env.ui.shown.size(), 1);
  EXPECT_EQ(skinSetting(), "CLASSICAL");
}

TEST_F(SkinSelectTest, NoLanguageSwitchListsNothingAndShowsNothing) {
  makeSkin("CLASSICAL", "Classical", "Classique");
  prov::SetParams({"/PICTAVO"});
  prov::SelectSkin();
  EXPECT_TRUE(env.ui.shown.isEmpty());
  EXPECT_FALSE(QFileInfo::exists(env.path("ZazEvi.ini")));
}

// Without the machine key file there is no Pictavo folder, so ListSkins is expected to fail.
TEST_F(SkinSelectTest, MissingMachineKeyMeansNoSkins) {
  QFile::remove(qEnvironmentVariable("PICTAVO_MACHINE_REGISTRY"));
  makeSkin("CLASSICAL", "Classical", "Classique");
  prov::TfSkinSelect w;
  EXPECT_EQ(w.PictavoFolder(), "");
  EXPECT_FALSE(w.ListSkins());
}

}  // namespace
