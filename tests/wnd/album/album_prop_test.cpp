// The album and page property windows and the pass-code windows on a real
// catalogue: name checks, the pass code (stored hashed, cleared when its box
// is off), save and cancel, the page that must be saved, the background
// preview and the background files.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTest>
#include <functional>

#include "dm/DataMod.h"
#include "lib/app/AppServices.h"
#include "lib/app/PendingImages.h"
#include "lib/app/PassCode.h"
#include "lib/jpeg/JpegCodec.h"
#include "lib/lan/PvCpn.h"
#include "lib/lan/QivLan.h"
#include "support/TestCatalogue.h"
#include "support/TestDb.h"
#include "support/TestEnv.h"
#include "wnd/album/AlbumProp.h"
#include "wnd/album/PassCodeDialogs.h"

namespace {

// Fixture for every test here. Each test gets its own environment and catalogue and a new data
// module on it. The English dictionary is loaded because the tests compare the English texts of
// warnings. The images folder is created first so pictures can be written into it.
struct AlbumPropTest : ::testing::Test {
  TTestEnv env;
  QString catalogue;
  std::unique_ptr<TDM> dm;

  void SetUp() override {
    env.writeMachineKey("ENGLISH");
    catalogue = MakeTestCatalogue(env);
    dm = std::make_unique<TDM>();
    ASSERT_TRUE(gQivLang.ImpDictFromFile(SourcePath("/assets/pictavo.dic")));
    QDir().mkpath(GetImagesFolder());
  }
  // Appends, posts and commits an album that is not read-only, with an optional stored pass code,
  // and returns its key. The tests then open the window on this album, taking it as the current
  // record.
  int addAlbum(const QString& name, const QString& password = QString()) {
    dm->ibAlbum.Append();
    dm->ibAlbumNAME->SetAsString(name);
    dm->ibAlbumREADONLY->SetAsString("F");
    dm->ibAlbumPASSWORD->SetAsString(password);
    dm->ibAlbum.Post();
    dm->Commit();
    return dm->ibAlbumALBUM_KEY->AsInteger();
  }
  // The colour 0x123456 is what the colour test later expects back from the colour button.
  // BGPICTSTRECH is "T" only when a background file is given and empty otherwise. A page made with
  // "back.jpg" therefore opens with its draw mode at index 1.
  int addPage(const QString& name, const QString& background = QString()) {
    dm->ibPage.Append();
    dm->ibPageNAME->SetAsString(name);
    dm->ibPageORDER->SetAsInteger(dm->ibPage.RecordCount() + 1);
    dm->ibPageBGCOLOR->SetAsInteger(0x123456);
    dm->ibPageBGPICTPATH->SetAsString(background);
    dm->ibPageBGPICTSTRECH->SetAsString(background.isEmpty() ? "" : "T");
    dm->ibPage.Post();
    dm->Commit();
    return dm->ibPagePAGE_KEY->AsInteger();
  }
  // Writes a dark green JPEG and returns its full path. With no folder it goes into the images
  // folder under the given name. Otherwise the path is simply folder + name, so the folder must
  // end with a separator.
  QString picture(const QString& name, int w = 200, int h = 150, const QString& folder = QString()) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::darkGreen);
    const QString file = folder.isEmpty() ? GetImageFilePath(name) : folder + name;
    jpegcodec::EncodeFile(img, file);
    return file;
  }
  // Reads one value straight from the catalogue file, so it shows what was committed and not what
  // the data module buffers hold.
  QVariant stored(const QString& select) { return QueryTestScalar(catalogue, select); }
  // True when any window the test environment recorded as shown carried this text among its texts.
  bool warned(const QString& text) const {
    for (const auto& s : env.ui.shown)
      if (s.texts.contains(text)) return true;
    return false;
  }
};

// The name check ignores case: "FAMILY" clashes with "Family", and a name of only spaces is
// refused. The album's own name in another case ("TRAVEL" for "Travel") is accepted and saved with
// the read-only flag as "T".
TEST_F(AlbumPropTest, NameTakenByAnotherAlbumInAnyCaseIsRefusedItsOwnAccepted) {
  addAlbum("Family");
  const int key = addAlbum("Travel");
  TfAlbumProp d;
  EXPECT_EQ(dm->ibAlbum.State(), dsEdit) << "the window edits the current album";
  dm->ibAlbumNAME->SetAsString("FAMILY");
  d.btnSaveClick();
  EXPECT_EQ(d.result(), 0) << "stays open";
  EXPECT_TRUE(warned("An album named \u201cFAMILY\u201d already exists. Choose another name."));
  // The refusal is also written to the log with its message code.
  EXPECT_TRUE(ReadTextFile(env.path("Pictavo.log")).contains("[WARN 8000026]"));

  dm->ibAlbumNAME->SetAsString("   ");
  d.btnSaveClick();
  EXPECT_EQ(d.result(), 0);
  EXPECT_TRUE(warned("The album must have a name."));

  dm->ibAlbumNAME->SetAsString("TRAVEL");
  d.chkReadOnly->setChecked(true);
  d.btnSaveClick();
  EXPECT_EQ(d.result(), int(mrOk));
  EXPECT_EQ(stored(QString("SELECT NAME FROM ALBUM WHERE ALBUM_KEY = %1").arg(key)).toString(), "TRAVEL");
  EXPECT_EQ(stored(QString("SELECT \"READONLY\" FROM ALBUM WHERE ALBUM_KEY = %1").arg(key)).toString(), "T");
}

// Everything is typed through the widgets. Return in the description memo adds a line and leaves
// the window open, while Return in the name box saves. Only the start of the description is
// checked because the memo may keep the typed line break.
TEST_F(AlbumPropTest, WhatTheUserTypesIsSaved) {
  const int key = addAlbum("Old title");
  TfAlbumProp d;
  d.show();
  d.dxAlbumName->selectAll();
  QTest::keyClicks(d.dxAlbumName, "Holidays");
  d.cboCategory->lineEdit()->selectAll();
  QTest::keyClicks(d.cboCategory->lineEdit(), "Travel");
  d.dxAlbumDesc->setFocus();
  QTest::keyClicks(d.dxAlbumDesc, "By the sea");
  QTest::keyClick(d.dxAlbumDesc, Qt::Key_Return);  // a new line in the memo, no save
  EXPECT_TRUE(d.isVisible());
  d.dxAlbumName->setFocus();
  QTest::keyClick(d.dxAlbumName, Qt::Key_Return);
  EXPECT_EQ(d.result(), int(mrOk));
  EXPECT_EQ(stored(QString("SELECT NAME FROM ALBUM WHERE ALBUM_KEY = %1").arg(key)).toString(), "Holidays");
  EXPECT_EQ(stored(QString("SELECT ALBUMTHEME FROM ALBUM WHERE ALBUM_KEY = %1").arg(key)).toString(), "Travel");
  EXPECT_TRUE(stored(QString("SELECT DESCRIPTION FROM ALBUM WHERE ALBUM_KEY = %1").arg(key))
                  .toString()
                  .startsWith("By the sea"));
}

TEST_F(AlbumPropTest, PassCodeIsStoredHashedAndClearedWhenItsBoxIsOff) {
  const int key = addAlbum("Secret");
  TfAlbumProp d;
  d.show();
  // Ticking the box asks for the code; the second attempt gives it.
  int asked = 0;
  // Called for each dialog the window shows. Any dialog other than the pass-code one is answered
  // OK. The first pass-code request is cancelled and the second is given the same code twice.
  env.ui.answer = [&asked](QDialog* dlg) {
    auto* chg = qobject_cast<TfChgPwd*>(dlg);
    if (!chg) return int(mrOk);
    if (++asked == 1) {
      chg->btnCancelClick();
    } else {
      chg->edFirst->setText("open sesame");
      chg->edSecond->setText("open sesame");
      chg->btnSaveClick();
    }
    return chg->result();
  };
  d.chkPassword->click();
  // After a cancelled request the box goes back to unticked.
  EXPECT_FALSE(d.chkPassword->isChecked()) << "no code was given";
  d.chkPassword->click();
  EXPECT_TRUE(d.chkPassword->isChecked());
  d.btnSaveClick();
  ASSERT_EQ(d.result(), int(mrOk));
  // The column holds a hash that checks against the code, never the code itself, and the log does
  // not contain the code either.
  const QString hash = stored(QString("SELECT \"PASSWORD\" FROM ALBUM WHERE ALBUM_KEY = %1").arg(key)).toString();
  EXPECT_TRUE(IsPassCodeHash(hash));
  EXPECT_TRUE(CheckPassCode("open sesame", hash));
  EXPECT_FALSE(ReadTextFile(env.path("Pictavo.log")).contains("open sesame"));

  // A fresh window ticks the box from the stored hash. Unticking it asks nothing, so the count
  // stays at 2, and saving stores an empty string.
  TfAlbumProp again;
  EXPECT_TRUE(again.chkPassword->isChecked());
  again.show();
  again.chkPassword->click();  // unticked: no question, cleared on save
  EXPECT_EQ(asked, 2);
  again.btnSaveClick();
  EXPECT_EQ(stored(QString("SELECT \"PASSWORD\" FROM ALBUM WHERE ALBUM_KEY = %1").arg(key)).toString(), "");
}

TEST_F(AlbumPropTest, CancelGivesTheAlbumBack) {
  addAlbum("First");
  const int key = addAlbum("Second");
  addAlbum("Third");
  // The record number is taken so the test can see that cancelling returns to the same record, not
  // merely to some browse position.
  ASSERT_TRUE(dm->ibAlbum.Locate("ALBUM_KEY", key));
  const int recNo = dm->ibAlbum.RecNo();
  TfAlbumProp d;
  dm->ibAlbumNAME->SetAsString("Changed");
  // Escape cancels the edit: the dataset is back in browse on the same record, and both the buffer
  // and the catalogue still hold "Second".
  d.DoEscapePress();
  EXPECT_EQ(d.result(), int(mrCancel));
  EXPECT_EQ(dm->ibAlbum.State(), dsBrowse);
  EXPECT_EQ(dm->ibAlbum.RecNo(), recNo);
  EXPECT_EQ(dm->ibAlbumNAME->AsString(), "Second");
  EXPECT_EQ(stored(QString("SELECT NAME FROM ALBUM WHERE ALBUM_KEY = %1").arg(key)).toString(), "Second");

  // A new album cancelled is gone.
  dm->ibAlbum.Append();
  // Cancelling a freshly appended album removes it. Three albums remain both in the catalogue and
  // in the dataset.
  TfAlbumProp added;
  dm->ibAlbumNAME->SetAsString("Never");
  added.reject();
  EXPECT_EQ(stored("SELECT COUNT(*) FROM ALBUM").toInt(), 3);
  EXPECT_EQ(dm->ibAlbum.RecordCount(), 3);
}

// A new album or page has nothing to tell under "Information": the heading
// goes and the buttons come up under the controls above it; one with its
// lines keeps them.
template <class TForm>
void ExpectInformationOnlyWhenTold(const char* AName, const std::function<const QWidget*(TForm&)>& AAbove) {
  // Labels every failure with the window kind, because the same checks run for both forms.
  SCOPED_TRACE(AName);
  {
    // A window given information lines shows the heading and the third line, with the buttons
    // below that line.
    TForm d;
    d.lblInformation1->setText("Changed on 01-02-2026");
    d.lblInformation2->setText("Pages 3");
    d.show();
    EXPECT_TRUE(d.lblInformation->isVisible());
    EXPECT_TRUE(d.lblInformation3->isVisible());
    EXPECT_GT(d.btnSave->y(), d.lblInformation3->geometry().bottom());
    d.reject();
  }
  // With nothing told, the heading and all three lines are hidden. Save and Cancel sit less than
  // 20 pixels below the control passed in, and the window ends less than 20 pixels below them.
  TForm d;
  d.show();
  EXPECT_FALSE(d.lblInformation->isVisible());
  for (QLabel* l : {d.lblInformation1, d.lblInformation2, d.lblInformation3}) EXPECT_FALSE(l->isVisible());
  const int above = AAbove(d)->geometry().bottom();
  EXPECT_GT(d.btnSave->y(), above);
  EXPECT_LT(d.btnSave->y(), above + 20) << "no empty band above the buttons";
  EXPECT_EQ(d.btnCancel->y(), d.btnSave->y());
  EXPECT_GT(d.height(), d.btnSave->geometry().bottom());
  EXPECT_LT(d.height(), d.btnSave->geometry().bottom() + 20);
  d.reject();
}

// The album window is checked against its description memo and the page window against the
// background panel. Each append is cancelled so the next one starts from browse.
TEST_F(AlbumPropTest, TheInformationHeadingOnlyOverInformation) {
  addAlbum("Known");
  addPage("Known page");
  dm->ibAlbum.Append();
  ExpectInformationOnlyWhenTold<TfAlbumProp>("album", [](TfAlbumProp& d) { return d.dxAlbumDesc; });
  dm->ibAlbum.Cancel();
  dm->ibPage.Append();
  ExpectInformationOnlyWhenTold<TfPageProp>("page", [](TfPageProp& d) { return d.panBackground; });
  dm->ibPage.Cancel();
}

// After DisactiveControls only Cancel stays enabled, and Enter leaves the window open with result
// 0.
TEST_F(AlbumPropTest, ReadOnlyViewingCannotSave) {
  addAlbum("Locked");
  TfAlbumProp d;
  d.DisactiveControls();
  for (QWidget* w : std::initializer_list<QWidget*>{d.btnSave, d.btnSetPwd, d.chkPassword, d.chkReadOnly})
    EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
  EXPECT_TRUE(d.btnCancel->isEnabled());
  d.DoEnterPress();
  EXPECT_EQ(d.result(), 0);
}

TEST_F(AlbumPropTest, NewPageMustBeSavedBeforeTheWindowCloses) {
  addAlbum("Album");
  dm->ibPage.Append();
  dm->ibPageORDER->SetAsInteger(1);
  TfPageProp d;
  // With cancel disallowed, Escape, reject, the Cancel handler and close all leave the window
  // shown and the page still in insert.
  d.SetAllowCancel(false);
  d.show();
  EXPECT_FALSE(d.btnCancel->isEnabled());
  d.DoEscapePress();
  d.reject();
  d.btnCancelClick();
  d.close();
  EXPECT_TRUE(d.isVisible()) << "neither Escape, cancel nor the close button end it";
  EXPECT_EQ(dm->ibPage.State(), dsInsert);

  // Saving without a title warns and keeps the window open. Once a title is set, saving works,
  // cancel is allowed again, and one page exists. A page saved with no picture stores BGPICTSTRECH
  // as "F".
  d.btnSaveClick();
  EXPECT_TRUE(warned("Give the page a title before saving it."));
  EXPECT_TRUE(d.isVisible());
  dm->ibPageNAME->SetAsString("Page 1");
  d.btnSaveClick();
  EXPECT_EQ(d.result(), int(mrOk));
  EXPECT_TRUE(d.AllowCancel());
  EXPECT_EQ(stored("SELECT COUNT(*) FROM \"PAGE\"").toInt(), 1);
  EXPECT_EQ(stored("SELECT BGPICTSTRECH FROM \"PAGE\"").toString(), "F");
}

TEST_F(AlbumPropTest, BackgroundPreviewShrinksInStepsOfFivePerCent) {
  // A 200×150 picture in a 92×58 box shows at 74×54. A 60×40 picture already fits and keeps its
  // size.
  EXPECT_EQ(TfPageProp::PreviewSize(QSize(200, 150), QSize(92, 58)), QSize(74, 54));
  EXPECT_EQ(TfPageProp::PreviewSize(QSize(60, 40), QSize(92, 58)), QSize(60, 40)) << "a small one stays";
  addAlbum("Album");
  picture("back.jpg");
  addPage("Page", "back.jpg");
  TfPageProp d;
  d.show();
  EXPECT_EQ(d.cboBackground->currentIndex(), 1);
  EXPECT_EQ(d.cboBackDraw->currentIndex(), 1) << "stretched";
  EXPECT_EQ(d.FBackgroundFile, "back.jpg");
  // The image sits 2 pixels inside the panel on each side, so the panel is 74+4 by 54+4, that is
  // 78×58.
  EXPECT_EQ(d.imgBackground->geometry(), QRect(2, 2, 74, 54));
  EXPECT_EQ(d.panBackground->size(), QSize(78, 58));
  EXPECT_TRUE(d.cboBackDraw->isVisible());
  // While a picture is the background the draw mode is shown and the colour button is hidden.
  EXPECT_FALSE(d.btnBackColor->isVisible());
}

TEST_F(AlbumPropTest, NewBackgroundReplacesTheOldFileOnlyWhenSaved) {
  addAlbum("Album");
  const QString old = picture("old.jpg");
  const QString chosen = picture("holiday.jpg", 320, 200, env.home());
  const int key = addPage("Page", "old.jpg");
  {
    // Choosing a picture imports it under a new name at once. Cancelling leaves the stored path
    // and the old file untouched and removes the imported copy, so only old.jpg remains.
    TfPageProp d;
    d.show();
    env.ui.fileAnswers = QStringList{chosen};
    d.SelectBackground();
    EXPECT_NE(d.FBackgroundFile, "old.jpg");
    EXPECT_TRUE(QFile::exists(GetImageFileOnDisc(d.FBackgroundFile))) << "imported into the images folder";
    d.btnCancelClick();
  }
  EXPECT_EQ(stored("SELECT BGPICTPATH FROM \"PAGE\"").toString(), "old.jpg");
  EXPECT_TRUE(QFile::exists(old)) << "cancel keeps the page's background usable";
  EXPECT_EQ(QDir(GetImagesFolder()).entryList(QDir::Files), QStringList({"old.jpg"})) << "the cancelled choice left nothing";

  TfPageProp d;
  d.show();
  env.ui.fileAnswers = QStringList{chosen};
  d.SelectBackground();
  const QString copy = d.FBackgroundFile;
  // Draw mode index 2 is stored as "M". Saving deletes the old file and keeps the imported copy.
  d.cboBackDraw->setCurrentIndex(2);
  d.btnSaveClick();
  ASSERT_EQ(d.result(), int(mrOk));
  EXPECT_EQ(stored("SELECT BGPICTPATH FROM \"PAGE\"").toString(), copy);
  EXPECT_EQ(stored("SELECT BGPICTSTRECH FROM \"PAGE\"").toString(), "M");
  EXPECT_FALSE(QFile::exists(old));
  EXPECT_TRUE(QFile::exists(GetImageFilePath(copy)));

  // Back to a colour: the picture and its thumbnail go.
  ASSERT_TRUE(dm->ibPage.Locate("PAGE_KEY", key));
  // The page is located again because the window edits the current page.
  TfPageProp colour;
  colour.show();
  // Going back to a colour brings the stored colour into the colour button. Saving clears the
  // path, keeps the colour and deletes the picture file.
  colour.cboBackground->setCurrentIndex(0);
  colour.cboBackgroundChange();
  EXPECT_TRUE(colour.btnBackColor->isVisible());
  EXPECT_EQ(colour.btnBackColor->Color(), 0x123456);
  colour.btnSaveClick();
  EXPECT_EQ(stored("SELECT BGPICTPATH FROM \"PAGE\"").toString(), "");
  EXPECT_EQ(stored("SELECT BGCOLOR FROM \"PAGE\"").toInt(), 0x123456);
  EXPECT_FALSE(QFile::exists(GetImageFilePath(copy)));
  // The cache table holds the rows of the key it is ranged on.
  dm->ibThumbnail.SetRange({key, "B"});
  // No rows remain in the range of this page key with "B", so the page's cached thumbnail was
  // removed as well.
  EXPECT_TRUE(dm->ibThumbnail.IsEmpty());
}

// The page's properties offer the kinds the picture import takes; a PNG is
// refused with a message and the page keeps its colour.
TEST_F(AlbumPropTest, ABackgroundOfAnotherKindIsRefusedWithAMessage) {
  // The PNG is written outside the images folder. The refusal names its full path, the combo box
  // returns to the colour, and nothing is imported.
  addAlbum("Album");
  addPage("Page");
  QImage img(64, 48, QImage::Format_RGB32);
  img.fill(Qt::red);
  ASSERT_TRUE(img.save(env.path("red.png"), "PNG"));
  TfPageProp d;
  d.show();
  d.cboBackground->setCurrentIndex(1);
  d.cboBackgroundChange();
  env.ui.fileAnswers = QStringList{env.path("red.png")};
  d.SelectBackground();
  EXPECT_TRUE(warned(QString("\u201c%1\u201d cannot be a page background: Pictavo takes JPEG (.jpg, .jpeg) and BMP (.bmp) "
                             "pictures. Save it as JPEG and choose it again.")
                         .arg(env.path("red.png"))));
  EXPECT_EQ(d.cboBackground->currentIndex(), 0) << "back to the colour";
  EXPECT_TRUE(QDir(GetImagesFolder()).entryList(QDir::Files).isEmpty());
}

TEST_F(AlbumPropTest, MissingChosenPictureIsAnError) {
  // A chosen file that does not exist gives a warning and puts a colour-background page back to
  // the colour.
  addAlbum("Album");
  addPage("Page");
  TfPageProp d;
  d.show();
  d.cboBackground->setCurrentIndex(1);
  d.cboBackgroundChange();
  env.ui.fileAnswers = QStringList{env.path("nowhere.jpg")};
  d.SelectBackground();
  EXPECT_TRUE(warned("The chosen picture cannot be found."));
  EXPECT_EQ(d.cboBackground->currentIndex(), 0) << "back to the colour";
}

TEST_F(AlbumPropTest, FailedPictureChoiceKeepsThePagesPicture) {
  // On a page that already has a picture, a failed choice keeps the picture entry selected. Saving
  // then keeps the old path and the old file.
  addAlbum("Album");
  const QString old = picture("old.jpg");
  addPage("Page", "old.jpg");
  TfPageProp d;
  d.show();
  env.ui.fileAnswers = QStringList{env.path("nowhere.jpg")};
  d.SelectBackground();
  EXPECT_EQ(d.cboBackground->currentIndex(), 1);
  d.btnSaveClick();
  EXPECT_EQ(stored("SELECT BGPICTPATH FROM \"PAGE\"").toString(), "old.jpg");
  EXPECT_TRUE(QFile::exists(old));
}

// ------------------------------------------------------------------ pass-code windows

TEST_F(AlbumPropTest, NewPassCodeMustBeTypedTwiceTheSame) {
  // The entry is masked and limited to 15 characters. An empty save and a mismatch each warn and
  // leave the window open, and matching codes close it with OK. The log records both warning codes
  // but never the typed text.
  TfChgPwd d;
  EXPECT_EQ(d.edFirst->echoMode(), QLineEdit::Password);
  EXPECT_EQ(d.edFirst->maxLength(), 15);
  d.btnSaveClick();
  EXPECT_TRUE(warned("Type a pass code, or cancel."));
  d.edFirst->setText("abc");
  d.edSecond->setText("abd");
  d.DoEnterPress();
  EXPECT_TRUE(warned("The two pass codes are not the same: type them again."));
  EXPECT_EQ(d.result(), 0);
  d.edSecond->setText("abc");
  d.DoEnterPress();
  EXPECT_EQ(d.result(), int(mrOk));
  const QString log = ReadTextFile(env.path("Pictavo.log"));
  EXPECT_TRUE(log.contains("[WARN 8000027]"));
  EXPECT_TRUE(log.contains("[WARN 8000006]"));
  EXPECT_FALSE(log.contains("abd"));
}

TEST_F(AlbumPropTest, AccessModeAndPromptResults) {
  // Each case pairs an action with the expected mode: 2 for the pass-code button, 1 for read-only,
  // and 0 for cancel, Escape or no action at all.
  struct Case {
    std::function<void(TfAccessMode&)> act;
    int mode;
  } cases[] = {{[](TfAccessMode& d) { d.btnPassClick(); }, 2},
               {[](TfAccessMode& d) { d.btnReadOnlyClick(); }, 1},
               {[](TfAccessMode& d) { d.btnCancelClick(); }, 0},
               {[](TfAccessMode& d) { d.DoEscapePress(); }, 0},
               {[](TfAccessMode&) {}, 0}};
  for (const Case& c : cases) {
    // A new window for each case, so no result carries over from the one before.
    TfAccessMode d;
    c.act(d);
    EXPECT_EQ(d.ResultMode(), c.mode);
  }
  // The password prompt starts at 2. Enter makes it 1 and Escape sets it back to 2.
  TfPassword p;
  EXPECT_EQ(p.ResultValue(), 2);
  EXPECT_EQ(p.edPassword->echoMode(), QLineEdit::Password);
  p.DoEnterPress();
  EXPECT_EQ(p.ResultValue(), 1);
  p.DoEscapePress();
  EXPECT_EQ(p.ResultValue(), 2);
}

}  // namespace
