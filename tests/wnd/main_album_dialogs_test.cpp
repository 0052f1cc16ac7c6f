// The main window's side of the album windows: opening modes of a protected
// album, the pass-code check on opening, the property commands and the
// pickers, on a real catalogue with the windows answered by a script.
#include <gtest/gtest.h>

#include "dm/DataMod.h"
#include "lib/app/AppServices.h"
#include "lib/app/PassCode.h"
#include "lib/lan/PvCpn.h"
#include "lib/lan/QivLan.h"
#include "support/TestCatalogue.h"
#include "support/TestEnv.h"
#include "wnd/Main.h"
#include "wnd/album/AlbumProp.h"
#include "wnd/album/PassCodeDialogs.h"
#include "wnd/album/WindowList.h"

namespace {

// The fixture pairs a real catalogue and main window with a scripted user that records each
// window's class, drives TfAccessMode by accessChoice and TfPassword by typed, and hands any other
// window to other.
struct MainAlbumDialogsTest : ::testing::Test {
  TTestEnv env;
  std::unique_ptr<TDM> dm;
  std::unique_ptr<TfMain> w;
  QStringList windows;  // classes of the windows shown, in order
  // The scripted user: the access mode's button, the typed pass code (empty:
  // cancel the prompt), what to do in the other windows.
  int accessChoice = 2;
  QString typed;
  // By default every other window is cancelled.
  std::function<int(QDialog*)> other = [](QDialog* d) { return int(mrCancel); };

  void SetUp() override {
    env.writeMachineKey("ENGLISH");
    MakeTestCatalogue(env);
    dm = std::make_unique<TDM>();
    ASSERT_TRUE(gQivLang.ImpDictFromFile(SourcePath("/assets/pictavo.dic")));
    w = std::make_unique<TfMain>();
    env.ui.answer = [this](QDialog* d) {
      windows << d->metaObject()->className();
      if (auto* a = qobject_cast<TfAccessMode*>(d)) {
        // The three tests are not chained, but their values differ, so at most one button is
        // pressed.
        if (accessChoice == 2) a->btnPassClick();
        if (accessChoice == 1) a->btnReadOnlyClick();
        if (accessChoice == 0) a->btnCancelClick();
        return a->result();
      }
      if (auto* p = qobject_cast<TfPassword*>(d)) {
        if (typed.isEmpty()) {
          p->btnCancelClick();
        } else {
          // The text is set exactly as given, case included, before OK, so a wrong case reaches
          // the check.
          p->edPassword->setText(typed);
          p->btnOKClick();
        }
        return p->result();
      }
      return other(d);
    };
  }
  // The main window goes before the data module it reads.
  void TearDown() override {
    w.reset();
    dm.reset();
  }
  // Adds and commits an album, returning its key read after Post; an empty clear code stores an
  // empty value, which the tests treat as no pass code.
  int addAlbum(const QString& name, const QString& clearCode = QString()) {
    dm->ibAlbum.Append();
    dm->ibAlbumNAME->SetAsString(name);
    dm->ibAlbumREADONLY->SetAsString("F");
    dm->ibAlbumPASSWORD->SetAsString(clearCode.isEmpty() ? QString() : HashPassCode(clearCode));
    dm->ibAlbum.Post();
    dm->Commit();
    return dm->ibAlbumALBUM_KEY->AsInteger();
  }
};

TEST_F(MainAlbumDialogsTest, OpeningModeTable) {
  addAlbum("Plain");
  // An album without pass code opens in mode 2 without any window.
  EXPECT_EQ(w->GetOpeningMode(), 2);
  EXPECT_TRUE(windows.isEmpty()) << "no question for an album without pass code";
  // Appended last, Guarded is the current album from here on.
  addAlbum("Guarded", "s3cret");
  struct Case {
    int access;
    QString typed;
    int mode;
  } cases[] = {{2, "s3cret", 2}, {2, "S3CRET", 3}, {2, "", 4}, {1, "", 1}, {0, "", 0}};
  for (const Case& c : cases) {
    accessChoice = c.access;
    typed = c.typed;
    EXPECT_EQ(w->GetOpeningMode(), c.mode) << c.access << " " << c.typed.toStdString();
  }
  // Neither the clear code nor its other cases reach the log.
  EXPECT_FALSE(ReadTextFile(env.path("Pictavo.log")).contains("s3cret", Qt::CaseInsensitive));
}

TEST_F(MainAlbumDialogsTest, WrongPassCodeOnOpeningLocksTheAlbum) {
  addAlbum("Guarded", "s3cret");
  typed = "wrong";
  // The wrong code locks the album and shows a message after the prompt; a second call with the
  // right code clears the lock, so the state is not kept between calls.
  w->ValidateSecurity();
  EXPECT_TRUE(w->FLockView);
  EXPECT_FALSE(w->FPasswordValide);
  const QString log = ReadTextFile(env.path("Pictavo.log"));
  EXPECT_TRUE(log.contains("[WARN 8000004]"));
  EXPECT_FALSE(log.contains("wrong"));
  EXPECT_EQ(windows, QStringList({"TfPassword", "TfKnowMsg"}));

  typed = "s3cret";
  w->ValidateSecurity();
  EXPECT_FALSE(w->FLockView);
  EXPECT_TRUE(w->FPasswordValide);
}

TEST_F(MainAlbumDialogsTest, AlbumPropertiesReadOnlyChoiceAndInformation) {
  addAlbum("Guarded", "s3cret");
  dm->ibPage.Append();
  dm->ibPageNAME->SetAsString("Only page");
  dm->ibPageORDER->SetAsInteger(1);
  dm->ibPagePAGEDATE->SetAsDate(QDate(2025, 3, 9));
  dm->ibPage.Post();
  dm->ibPicture.Append();
  dm->ibPicturePICTPATH->SetAsString("missing.jpg");
  dm->ibPicture.Post();
  dm->Commit();
  accessChoice = 1;
  // Starts true so the check below fails if the properties window never opens.
  bool saveEnabled = true;
  QString info;
  other = [&](QDialog* d) {
    if (auto* p = qobject_cast<TfAlbumProp*>(d)) {
      saveEnabled = p->btnSave->isEnabled();
      info = p->lblInformation2->text() + " | " + p->lblInformation3->text();
      p->btnCancelClick();
    }
    return d->result();
  };
  // Menu states are updated before RunAction, as the commands depend on them.
  w->UpdateMenuStates();
  w->RunAction(maAlbum_Properties);
  // The stored picture names a file that does not exist, so a message comes before the properties
  // window.
  EXPECT_EQ(windows, QStringList({"TfAccessMode", "TfKnowMsg", "TfAlbumProp"}))
      << "read only asks no code; the missing picture file is told first";
  EXPECT_FALSE(saveEnabled);
  // The no-break space keeps the count with its noun.
  EXPECT_TRUE(info.startsWith("Pages: 1 | Pictures: 1\u00A0file taking ")) << info.toStdString();

  // A wrong code: nothing opens.
  windows.clear();
  accessChoice = 2;
  typed = "nope";
  // With a wrong code ShowAlbumProp returns false and the properties window is never shown.
  EXPECT_FALSE(w->ShowAlbumProp(false, true));
  EXPECT_EQ(windows, QStringList({"TfAccessMode", "TfPassword", "TfKnowMsg"}));
  EXPECT_TRUE(ReadTextFile(env.path("Pictavo.log")).contains("[ERRO 9000004]"));

  // The page command: its window tells the date and the background.
  windows.clear();
  other = [&](QDialog* d) {
    if (auto* p = qobject_cast<TfPageProp*>(d)) {
      info = p->lblInformation1->text() + " | " + p->lblInformation3->text();
      p->btnCancelClick();
    }
    return d->result();
  };
  w->UpdateMenuStates();
  w->RunAction(maPage_Properties);
  EXPECT_EQ(info, "Date: 09-03-2025 | Background picture: none");
  // After the cancelled page window the page data set is back in browse state.
  EXPECT_EQ(dm->ibPage.State(), dsBrowse);
}

TEST_F(MainAlbumDialogsTest, AlbumPickerOpensTheChosenAlbumThroughItsPassCode) {
  addAlbum("Alpha");
  const int guarded = addAlbum("Guarded", "s3cret");
  // Alpha is made current, so picking Guarded has to change the album.
  dm->ibAlbum.First();
  typed = "s3cret";
  other = [&](QDialog* d) {
    if (auto* l = qobject_cast<TfAlbumList*>(d)) {
      // The picker's own table is put on Guarded before Open is pressed.
      EXPECT_TRUE(l->tTable.Locate("ALBUM_KEY", guarded));
      l->btnOpenClick();
    }
    return d->result();
  };
  w->UpdateMenuStates();
  w->RunAction(maAlbum_ViewList);
  EXPECT_EQ(windows, QStringList({"TfAlbumList", "TfPassword"}));
  EXPECT_EQ(dm->ibAlbumALBUM_KEY->AsInteger(), guarded);
  EXPECT_FALSE(w->FLockView);
  EXPECT_EQ(w->FCurAlbKey, guarded);
}

}  // namespace
