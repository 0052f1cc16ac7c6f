// The add-pictures assistant: its steps and what GetDefaultData reads from
// the choices, in both languages.
#include <QDateEdit>
#include <QKeyEvent>
#include <QTest>
#include <gtest/gtest.h>

#include "cpn/FrameList.h"
#include "dm/DataMod.h"
#include "lib/picture/Frames.h"
#include "lib/lan/PvCpn.h"
#include "lib/lan/QivLan.h"
#include "platform/Delphi.h"
#include "support/TestCatalogue.h"
#include "support/TestEnv.h"
#include "support/TestFrames.h"
#include "wnd/pictures/IntegrateMode.h"

namespace {

// Parameterised fixture: each test runs against the language name given by the parameter and gets
// its own environment, data module and shown window.
struct IntegrateModeTest : ::testing::TestWithParam<const char*> {
  TTestEnv env;
  std::unique_ptr<TDM> dm;
  std::unique_ptr<TfIntegrateMode> w;

  void SetUp() override { open(GetParam()); }
  // The window is released before the data module, the reverse of the order in which they were
  // created.
  void TearDown() override {
    w.reset();
    dm.reset();
  }
  // The machine key is written and the catalogue built before the data module is made; the test
  // stops at once if the dictionary file cannot be loaded.
  void open(const char* language) {
    env.writeMachineKey(language);
    MakeTestCatalogue(env);
    dm = std::make_unique<TDM>();
    ASSERT_TRUE(gQivLang.ImpDictFromFile(SourcePath("/assets/pictavo.dic")));
    openWindow();
  }
  // With pictureOnPage, one album, one page and one picture row ("1.jpg") are posted before the
  // window is built, so the window opens on a page that already holds a picture.
  void openWindow(bool pictureOnPage = false) {
    if (pictureOnPage) {
      dm->ibAlbum.Append();
      dm->ibAlbumNAME->SetAsString("Album");
      dm->ibAlbum.Post();
      dm->ibPage.Append();
      dm->ibPageNAME->SetAsString("Page");
      dm->ibPage.Post();
      dm->ibPicture.Append();
      dm->ibPicturePICTPATH->SetAsString("1.jpg");
      dm->ibPicture.Post();
    }
    w = std::make_unique<TfIntegrateMode>();
    w->show();
  }
  // Reads what GetDefaultData derives from the window's current choices into a fresh record.
  TDefaultData data() {
    TDefaultData d;
    w->GetDefaultData(d);
    return d;
  }
  // An index of -1 leaves the combo with no entry chosen.
  static void choose(TqivComboBox_PV* c, int index) { c->setCurrentIndex(index); }
  // Writes the edit text directly, so the result comes from the text alone and not from a chosen
  // index.
  static void type(TqivComboBox_PV* c, const QString& text) { c->lineEdit()->setText(text); }
};

// One caption choice as GetDefaultData reports it; equality needs type, key and data all to match,
// and PrintTo makes failures print readably.
struct TCaption {
  TTagInfoType type;
  QString key;
  QString data;
  bool operator==(const TCaption& o) const { return type == o.type && key == o.key && data == o.data; }
};
void PrintTo(const TCaption& c, std::ostream* os) {
  *os << int(c.type) << " " << c.key.toStdString() << " " << c.data.toStdString();
}

// Each caption combo lists "none", then "file name" for description and comment only, then the
// five tags in a fixed order. An entry's place in that list decides its type and key: description
// index 1 is the file name and index 2 the headline, while for "by" index 1 is already the
// headline.
TEST_P(IntegrateModeTest, CaptionEntriesMapByTheirPlaceInTheList) {
  const TCaption none{titNone, "", ""}, file{titFileName, "", ""};
  const TCaption tags[] = {{titIptc, "IPTC-IMAGE-HEADLINE", ""},
                           {titIptc, "IPTC-IMAGE-CAPTION", ""},
                           {titIptc, "IPTC-IMAGE-CAPTION-WRITER", ""},
                           {titIptc, "IPTC-SPECIAL-INSTRUCTIONS", ""},
                           {titExif, "EXIF-USERCOMMENT", ""}};
  // fileName marks the combos that carry the file-name entry; read picks the matching three fields
  // out of the record.
  struct {
    const char* name;
    TqivComboBox_PV* combo;
    bool fileName;
    TCaption (*read)(const TDefaultData&);
  } combos[] = {
      {"description", w->cboDescription, true,
       [](const TDefaultData& d) { return TCaption{d.DescriptionType, d.DescriptionKey, d.DescriptionData}; }},
      {"by", w->cboBy, false, [](const TDefaultData& d) { return TCaption{d.ByType, d.ByKey, d.ByData}; }},
      {"place", w->cboPlace, false,
       [](const TDefaultData& d) { return TCaption{d.PlaceType, d.PlaceKey, d.PlaceData}; }},
      {"comment", w->cboComment, true,
       [](const TDefaultData& d) { return TCaption{d.CommentType, d.CommentKey, d.CommentData}; }},
  };
  for (const auto& c : combos) {
    SCOPED_TRACE(c.name);
    QVector<TCaption> expected{none};
    if (c.fileName) expected << file;
    for (const TCaption& t : tags) expected << t;
    ASSERT_EQ(c.combo->count(), expected.size());
    EXPECT_FALSE(c.combo->itemText(0).isEmpty()) << "the none entry has a text of its own";
    // Each entry must give the same caption whether it is chosen by index or its visible text is
    // typed.
    for (int i = 0; i < expected.size(); ++i) {
      choose(c.combo, i);
      EXPECT_EQ(c.read(data()), expected[i]) << "entry " << i << " " << c.combo->itemText(i).toStdString();
      // The same text typed by hand chooses the same entry.
      const QString text = c.combo->itemText(i);
      // The index is cleared first so that the typed text alone has to find the entry.
      choose(c.combo, -1);
      type(c.combo, text);
      EXPECT_EQ(c.read(data()), expected[i]) << "typed " << text.toStdString();
    }
    // Text matching no entry counts as manual, with the text as data and an empty key.
    type(c.combo, "Summer at the lake");
    EXPECT_EQ(c.read(data()), (TCaption{titManual, "", "Summer at the lake"}));
    // Choosing "none" and then emptying the text still reports none.
    choose(c.combo, 0);
    type(c.combo, "");
    EXPECT_EQ(c.read(data()), none) << "an empty text";
  }
  // cboLstTagRef holds only the five tags, headline first, so index 4 is the EXIF comment and
  // index 1 the IPTC caption; each lookup answers only for its own kind of tag, and free text
  // gives an empty key.
  EXPECT_EQ(w->GetTagExif(w->cboLstTagRef->itemText(4)), "EXIF-USERCOMMENT");
  EXPECT_EQ(w->GetTagIptc(w->cboLstTagRef->itemText(1)), "IPTC-IMAGE-CAPTION");
  EXPECT_EQ(w->GetTagIptc(w->cboLstTagRef->itemText(4)), "");
  EXPECT_EQ(w->GetTagExif("Summer"), "");
}

// The date picker sits on the second step, so the window is moved there first.
TEST_P(IntegrateModeTest, DateBackgroundAndFrame) {
  w->SetPanel(1);
  w->datDate->setDate(QDate(2024, 2, 29));
  // Date entries: 0 none, 1 manual with the picker, 2 file date, 3 EXIF date.
  const struct {
    int entry;
    TTagInfoType type;
    const char* key;
    bool picker;
  } dates[] = {{1, titManual, "", true}, {0, titNone, "", false}, {2, titFileDate, "", false},
               {3, titExif, "EXIF-DATETIME", false}};
  for (const auto& c : dates) {
    choose(w->cboDate, c.entry);
    const TDefaultData d = data();
    EXPECT_EQ(d.DateType, c.type) << c.entry;
    EXPECT_EQ(d.DateKey, c.key) << c.entry;
    EXPECT_EQ(w->datDate->isVisible(), c.picker) << c.entry;
    // For entry 1, DateData is the picked day at midnight as a double; every other entry gives
    // 0.0.
    EXPECT_EQ(d.DateData, c.picker ? delphi::DateTimeToDouble(QDateTime(QDate(2024, 2, 29), QTime(0, 0))) : 0.0)
        << "the picker counts only when chosen";
  }

  EXPECT_EQ(data().BackgroundType, bckActivePage) << "the default once shown";
  EXPECT_EQ(w->cboFrame->currentIndex(), 0);
  EXPECT_EQ(data().Frame, "");

  // Background entry 0 is an image: its path panel and select button show, and the queued file
  // answer becomes FileName.
  choose(w->cboBackground, 0);
  EXPECT_TRUE(w->panBackPath->isVisibleTo(w.get()));
  EXPECT_TRUE(w->btnSelect->isVisibleTo(w.get()));
  env.ui.fileAnswers << "/photos/back.jpg";
  w->btnSelectClick();
  EXPECT_EQ(data().BackgroundType, bckImage);
  EXPECT_EQ(data().FileName, "/photos/back.jpg");

  // Entry 1 is a colour: the swatch shows, the path panel hides, and the swatch's brush colour is
  // reported.
  choose(w->cboBackground, 1);
  EXPECT_TRUE(w->shpColor->isVisibleTo(w.get()));
  EXPECT_FALSE(w->panBackPath->isVisibleTo(w.get()));
  w->shpColor->SetBrushColor(0x336699);
  EXPECT_EQ(data().BackgroundType, bckColor);
  EXPECT_EQ(data().Color, 0x336699);
}

// The window is reopened after the shipped frames are installed so its frame combo holds them all
// plus a leading "no frame" entry.
TEST_P(IntegrateModeTest, FrameChooserSetsFrameAndColours) {
  TShippedFrames frames(env);
  w.reset();
  openWindow();
  w->SetPanel(1);
  ASSERT_EQ(w->cboFrame->count(), gFramesList->Count() + 1);
  int shown = 0;
  // Every dialog other than the frame list is cancelled; the frame list chooses SILVER with its
  // own border colour and is accepted.
  env.ui.answer = [&](QDialog* d) {
    auto* f = qobject_cast<TfFrameList*>(d);
    if (!f) return int(mrCancel);
    ++shown;
    EXPECT_EQ(f->FrameCode(), "") << "entry 0 hands no frame";
    EXPECT_FALSE(f->PersoColor());
    // List rows are offset by one from frame indices because row 0 is "no frame".
    f->lstFrame->setCurrentRow(gFramesList->GetFrameIndex("SILVER") + 1);
    f->SetPersoColor(true);
    f->SetBorderColor(0x112233);
    return int(mrOk);
  };
  w->btnSelectFrame->click();
  EXPECT_EQ(shown, 1);
  TDefaultData d = data();
  EXPECT_EQ(d.Frame, "SILVER");
  EXPECT_TRUE(d.PersoColor);
  EXPECT_EQ(d.BorderColor, 0x112233);
  // DescColor comes from the SILVER frame's settings.
  EXPECT_EQ(d.DescColor, gFramesList->GetFrameSetting("SILVER")->DescriptionColor)
      << "the colours the frame gave the buttons before they were the picture's";

  // The chooser opens on the frame and colours chosen; cancelling keeps them.
  env.ui.answer = [&](QDialog* dlg) {
    auto* f = qobject_cast<TfFrameList*>(dlg);
    EXPECT_TRUE(f && f->FrameCode() == "SILVER");
    EXPECT_TRUE(f && f->PersoColor() && f->BorderColor() == 0x112233);
    if (f) f->lstFrame->setCurrentRow(0);
    return int(mrCancel);
  };
  w->btnSelectFrame->click();
  EXPECT_EQ(data().Frame, "SILVER");
  EXPECT_EQ(data().BorderColor, 0x112233);
  w.reset();
}

// Step one opens in template mode with Previous disabled. With no picture on the page the note is
// hidden and the cascade option sits higher by the note's height.
TEST_P(IntegrateModeTest, StepsButtonsAndMode) {
  EXPECT_EQ(w->IntegrationMode(), WIZARD_TEMPLATE);
  EXPECT_TRUE(w->panIntegrateMode->isVisible());
  EXPECT_FALSE(w->btnPrevious->isEnabled());
  EXPECT_EQ(w->lblHeader->text(), gQivLang.Text(993));
  EXPECT_EQ(w->btnNext->text(), gQivLang.Text(898));
  EXPECT_FALSE(w->panNote->isVisibleTo(w.get())) << "the page has no picture";
  EXPECT_EQ(w->radPosCasc->y(), 174 - w->panNote->height()) << "the cascade option moves up";

  w->radPosCasc->click();
  EXPECT_EQ(w->IntegrationMode(), WIZARD_CASCADE);
  EXPECT_FALSE(w->radPosAuto->isChecked());
  EXPECT_TRUE(w->radPosCasc->font().bold());
  EXPECT_FALSE(w->radPosAuto->font().bold());
  EXPECT_EQ(w->btnNext->text(), gQivLang.Text(898)) << "not yet on the last step";
  w->btnNext->click();
  EXPECT_EQ(w->PanelIndex(), 1);
  EXPECT_TRUE(w->panData->isVisible());
  EXPECT_EQ(w->lblHeader->text(), gQivLang.Text(992));
  // In cascade mode the second step is the last: Next shows text 899 and the page background panel
  // is hidden, though its default is still reported.
  EXPECT_EQ(w->btnNext->text(), gQivLang.Text(899));
  EXPECT_FALSE(w->panPageData->isVisibleTo(w.get())) << "no page background in cascade";
  EXPECT_EQ(data().BackgroundType, bckActivePage) << "still reported";

  w->btnPrevious->click();
  w->radPosAuto->click();
  w->btnNext->click();
  // In template mode the second step keeps text 898 and shows the page background; SetPanel cannot
  // pass it, and Next then closes with OK.
  EXPECT_EQ(w->btnNext->text(), gQivLang.Text(898));
  EXPECT_TRUE(w->panPageData->isVisibleTo(w.get()));
  w->SetPanel(1);
  EXPECT_EQ(w->PanelIndex(), 1) << "kept within the last step";

  w->btnNext->click();
  EXPECT_EQ(w->result(), int(mrOk));
}

// Checking the radio buttons in code, not only clicking them, switches the mode, the bold font and
// the second step's layout.
TEST_P(IntegrateModeTest, CallerPreselectsCascadeOnTheSecondStep) {
  w->radPosCasc->setChecked(true);
  w->SetPanel(1);
  EXPECT_EQ(w->IntegrationMode(), WIZARD_CASCADE);
  EXPECT_EQ(w->btnNext->text(), gQivLang.Text(899));
  EXPECT_FALSE(w->panPageData->isVisibleTo(w.get()));
  w->radPosAuto->setChecked(true);
  EXPECT_EQ(w->IntegrationMode(), WIZARD_TEMPLATE);
  EXPECT_TRUE(w->radPosAuto->font().bold());
}

TEST_P(IntegrateModeTest, KeysAndANoteForAPageWithPictures) {
  // Return sent to a step-one control advances to step two; Escape sent to a combo closes the
  // window with Cancel.
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(w->radPosAuto, &enter);
  EXPECT_EQ(w->PanelIndex(), 1) << "Enter moves on";
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(w->cboDescription, &esc);
  EXPECT_EQ(w->result(), int(mrCancel));

  w.reset();
  // When the page already holds a picture the note shows and the cascade option keeps y 174.
  openWindow(true);
  EXPECT_TRUE(w->panNote->isVisibleTo(w.get()));
  EXPECT_EQ(w->radPosCasc->y(), 174);
}

// Every test runs once in English and once in French.
INSTANTIATE_TEST_SUITE_P(Languages, IntegrateModeTest, ::testing::Values("ENGLISH", "FRENCH"));

}  // namespace
