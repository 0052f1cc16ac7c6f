// The picture properties window as the picture control opens it: what it
// shows, the checks of its fields (again when saving), Enter and the memo,
// the date box, the frame list and chooser, and the way to the tags.
#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QTest>
#include <gtest/gtest.h>

#include "cpn/FrameList.h"
#include "cpn/MovingImage.h"
#include "cpn/PictProperties.h"
#include "dm/DataMod.h"
#include "lib/jpeg/JpegCodec.h"
#include "lib/lan/PvCpn.h"
#include "lib/lan/QivLan.h"
#include "lib/picture/Frames.h"
#include "platform/Delphi.h"
#include "support/TestCatalogue.h"
#include "support/TestEnv.h"
#include "support/TestFrames.h"

namespace {

// Each test gets a fresh environment: an English machine key, the test catalogue, a data module,
// the dictionary and the shipped frames. It also gets a 200 x 100 JPEG under IMAGES, which the
// picture control loads, with tag key 77.
class PictPropertiesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env.writeMachineKey("ENGLISH");
    MakeTestCatalogue(env);
    dm = std::make_unique<TDM>();
    ASSERT_TRUE(gQivLang.ImpDictFromFile(SourcePath("/assets/pictavo.dic")));
    frames = std::make_unique<TShippedFrames>(env);
    // The tag handler opens no window. It records the key and the sender's class name, or an empty
    // name for a null sender, and answers true.
    InstallPictProperties([this](int key, QWidget* sender) {
      tagRequests << key;
      tagSenders << QString::fromLatin1(sender ? sender->metaObject()->className() : "");
      return true;
    });
    QDir().mkpath(env.home() + "IMAGES");
    // This 200 x 100 size is what the first test reads back as width 200 and in the dimensions
    // line.
    QImage img(200, 100, QImage::Format_RGB32);
    img.fill(Qt::darkCyan);
    jpegcodec::EncodeFile(img, env.home() + "IMAGES/p.jpg");
    surface.resize(800, 600);
    c = new TMovingImage(&surface);
    // The control is a child of surface, so Qt frees it with the fixture; TearDown does not delete
    // it.
    c->setParent(&surface);
    c->SetPath(env.home());
    c->SetImagesDir("IMAGES");
    c->SetCanUpdateGraphic(true);
    c->SetPictPath(env.home() + "IMAGES/p.jpg");
    c->StorePictureName("p.jpg");
    // 77 is the key the tag handler must later receive when the tags are asked for from the
    // window.
    c->SetTagKey(77);
  }
  void TearDown() override {
    // Both static hooks are cleared because the handler installed in SetUp captures this fixture,
    // which is gone after the test.
    TMovingImage::SetPictPropertiesRunner(nullptr);
    TfPictProperties::SetShowTagsHandler(nullptr);
    frames.reset();
  }
  // Opens the window through the picture control; AWork plays the user and
  // the window's own modal result is the answer.
  bool open(const std::function<void(TfPictProperties&)>& AWork) {
    // This answer replaces every modal run. For the properties window it shows the window, lets
    // AWork act, then returns the window's result. Any other dialog, such as the frame chooser,
    // goes to frameAnswer, or is cancelled when that is empty. AWork is captured by reference, so
    // it is only valid during SetImgProp.
    env.ui.answer = [&](QDialog* d) {
      if (auto* p = qobject_cast<TfPictProperties*>(d)) {
        p->show();
        AWork(*p);
        // The result is read before hiding; 0 means no button closed the window.
        const int r = p->result();
        p->hide();
        return r;
      }
      return frameAnswer ? frameAnswer(d) : int(mrCancel);
    };
    return c->SetImgProp();
  }
  TTestEnv env;
  std::unique_ptr<TDM> dm;
  std::unique_ptr<TShippedFrames> frames;
  QWidget surface;
  TMovingImage* c = nullptr;
  QList<int> tagRequests;
  QStringList tagSenders;
  // Answers nested dialogs opened from the window; left empty, they are cancelled.
  std::function<int(QDialog*)> frameAnswer;
};

TEST_F(PictPropertiesTest, ShowsThePictureAndSavesTheFields) {
  c->SetDesc("Beach");
  c->SetInfoPlace("Quimper");
  c->SetInfoBy("Anne");
  c->SetInfoComment("Windy");
  c->SetInfoFrame("oak");
  const bool saved = open([&](TfPictProperties& w) {
    EXPECT_EQ(w.windowTitle(), gQivLang.Text(681));
    EXPECT_EQ(w.edDesc->text(), "Beach");
    EXPECT_EQ(w.edPlace->text(), "Quimper");
    EXPECT_EQ(w.edBy->text(), "Anne");
    EXPECT_EQ(w.edComment->Text(), "Windy");
    EXPECT_FALSE(w.chkDate->isChecked());
    EXPECT_FALSE(w.dpDate->isVisibleTo(&w));
    EXPECT_EQ(w.edWidth->text(), "200");
    EXPECT_EQ(w.edHeight->text(), QString::number(c->imgPicture->height()));
    EXPECT_EQ(w.cboFrame->itemText(0), gQivLang.Text(1123));
    // Entry 0 of the combo is the no-frame item, so the frame at list index i sits at i + 1; "oak"
    // as stored matches "OAK".
    EXPECT_EQ(w.cboFrame->currentIndex(), gFramesList->GetFrameIndex("OAK") + 1);
    EXPECT_EQ(w.lblInformation1->text(), "Physical Dimensions : 200 x 100 pixels");
    EXPECT_EQ(w.TagKey(), 77);
    EXPECT_TRUE(w.btnSave->isEnabled());
    EXPECT_EQ(w.edDesc->maxLength(), 80);
    EXPECT_EQ(w.edPlace->maxLength(), 40);

    w.edDesc->setText("Lighthouse");
    // Index 0 stores an empty frame name, checked after saving.
    w.cboFrame->setCurrentIndex(0);
    // The memo takes all 300 characters; only saving cuts them to 255.
    w.edComment->SetText(QString(300, 'x'));
    // This button asks for the tags. The handler records key 77 with this window as sender.
    w.btnExif->click();
    w.btnSave->click();
  });
  EXPECT_TRUE(saved);
  EXPECT_EQ(tagRequests, QList<int>{77});
  EXPECT_EQ(tagSenders, QStringList{"TfPictProperties"}) << "the tags open over the window";
  EXPECT_EQ(c->InfoDesc(), "Lighthouse");
  EXPECT_EQ(c->InfoFrame(), "");
  EXPECT_EQ(c->InfoComment().size(), 255) << "the comment is cut to its column";
}

// The information lines are read whole in either language: none runs past
// its panel.
TEST_F(PictPropertiesTest, InformationLinesFitTheirPanelInBothLanguages) {
  // These five globals are read by the window. They are kept here and restored at the end so later
  // tests see the defaults whichever language ran last.
  const QString defaults[] = {RSC_STR_MOVING_1012, RSC_STR_MOVING_1014, RSC_STR_MOVING_1015, RSC_STR_MOVING_1016,
                              RSC_STR_MOVING_1017};
  for (const TLangCode lang : {lcEnglish, lcFrench}) {
    SCOPED_TRACE(lang == lcEnglish ? "English" : "French");
    gQivLang.SetLangCode(lang);
    // As the main window gives them at start.
    RSC_STR_MOVING_1012 = gQivLang.Text(485);
    RSC_STR_MOVING_1014 = gQivLang.Text(487);
    RSC_STR_MOVING_1015 = gQivLang.Text(488);
    RSC_STR_MOVING_1016 = gQivLang.Text(489);
    RSC_STR_MOVING_1017 = gQivLang.Text(490);
    open([&](TfPictProperties& w) {
      for (QLabel* l : {static_cast<QLabel*>(w.lblInformation1), static_cast<QLabel*>(w.lblInformation3),
                        static_cast<QLabel*>(w.lblInformation4), static_cast<QLabel*>(w.lblInformation5)}) {
        // The room is the label's width, or less when it starts near the panel's right edge. For
        // example, a 300-wide label at x 250 in a 500-wide panel has 250.
        const int room = qMin(l->width(), l->parentWidget()->width() - l->x());
        EXPECT_LE(l->fontMetrics().horizontalAdvance(l->text()), room) << l->text().toStdString();
      }
      // Cancel closes without saving; the result of open is not needed here.
      w.btnCancel->click();
    });
  }
  gQivLang.SetLangCode(lcEnglish);
  RSC_STR_MOVING_1012 = defaults[0];
  RSC_STR_MOVING_1014 = defaults[1];
  RSC_STR_MOVING_1015 = defaults[2];
  RSC_STR_MOVING_1016 = defaults[3];
  RSC_STR_MOVING_1017 = defaults[4];
}

TEST_F(PictPropertiesTest, InvalidSizesRevertInsteadOfBeingStored) {
  const int width = c->width(), height = c->height();
  bool stayedOpen = false;
  const bool saved = open([&](TfPictProperties& w) {
    // Leaving the field puts back what was shown.
    for (const char* bad : {"9", "abc", "", "-50", "12.5"}) {
      w.edWidth->setText(bad);
      w.edWidthExit();
      EXPECT_EQ(w.edWidth->text(), "200") << bad;
    }
    w.edHeight->setText("x");
    w.edHeightExit();
    EXPECT_EQ(w.edHeight->text(), "100");
    // Saving checks again: a width typed and saved at once is put back and
    // the window stays open to show it.
    w.edWidth->setText("5");
    w.btnSave->click();
    // A refused save leaves the result at 0, so the window is still open.
    stayedOpen = w.result() == 0;
    EXPECT_EQ(w.edWidth->text(), "200");
    w.edHeight->setText("0");
    w.btnSave->click();
    EXPECT_EQ(w.edHeight->text(), "100");
    EXPECT_EQ(w.result(), 0);
    // 150 is 50 more than the shown 100. The control's own height, whatever it was, grows by the
    // same 50, and the width is unchanged.
    w.edHeight->setText("150");
    w.btnSave->click();
  });
  EXPECT_TRUE(stayedOpen);
  EXPECT_TRUE(saved);
  EXPECT_EQ(c->width(), width);
  EXPECT_EQ(c->height(), height + 50);
  EXPECT_TRUE(TfPictProperties::ValidSize("10"));
  EXPECT_TRUE(TfPictProperties::ValidSize(" 640 "));
  // Surrounding spaces are accepted; an 11-digit number is refused.
  EXPECT_FALSE(TfPictProperties::ValidSize("99999999999"));
}

TEST_F(PictPropertiesTest, EnterSavesExceptInTheComment) {
  bool afterMemo = true;
  const bool saved = open([&](TfPictProperties& w) {
    w.edComment->setFocus();
    // In the memo, Enter adds a line and does not close the window.
    QTest::keyClick(w.edComment, Qt::Key_Return);
    afterMemo = w.result() == 0;
    EXPECT_EQ(w.edComment->Text(), "\n") << "Enter makes a new line in the comment";
    w.edDesc->setFocus();
    w.edDesc->setText("Harbour");
    // In a single-line field, Enter acts as Save.
    QTest::keyClick(w.edDesc, Qt::Key_Return);
  });
  EXPECT_TRUE(afterMemo);
  EXPECT_TRUE(saved);
  EXPECT_EQ(c->InfoDesc(), "Harbour");

  // A read-only album's picture: Enter saves nothing.
  c->SetCanBeEdited(false);
  EXPECT_FALSE(open([&](TfPictProperties& w) {
    EXPECT_FALSE(w.btnSave->isEnabled());
    w.edDesc->setText("changed");
    QTest::keyClick(w.edDesc, Qt::Key_Return);
    // If Enter left the window open, Escape closes it as a cancel. Either way open returns false
    // and the description is unchanged.
    if (w.result() == 0) QTest::keyClick(w.edDesc, Qt::Key_Escape);
  }));
  EXPECT_EQ(c->InfoDesc(), "Harbour");
}

TEST_F(PictPropertiesTest, DateBoxResetsTheDateToToday) {
  c->SetInfoDate(40000);  // 6 July 2009
  const QDate today = env.clock.now.date();
  const bool saved = open([&](TfPictProperties& w) {
    EXPECT_TRUE(w.chkDate->isChecked());
    EXPECT_EQ(w.dpDate->date(), QDate(2009, 7, 6));
    // Unticking hides the date and resets it to today from the environment's clock. Ticking again
    // after choosing 2001 shows today again, not 2001.
    w.chkDate->click();
    EXPECT_FALSE(w.dpDate->isVisibleTo(&w));
    EXPECT_EQ(w.dpDate->date(), today);
    w.dpDate->setDate(QDate(2001, 1, 1));
    w.chkDate->click();
    EXPECT_TRUE(w.dpDate->isVisibleTo(&w));
    EXPECT_EQ(w.dpDate->date(), today);
    w.btnSave->click();
  });
  EXPECT_TRUE(saved);
  // The saved date is today at midnight, in the control's double form.
  EXPECT_EQ(c->InfoDate(), delphi::DateTimeToDouble(QDateTime(today, QTime(0, 0))));

  open([&](TfPictProperties& w) {
    // The box starts ticked from the saved date; this click unticks it, so saving stores 0.
    w.chkDate->click();
    w.btnSave->click();
  });
  EXPECT_EQ(c->InfoDate(), 0) << "an unticked box: no date";
}

TEST_F(PictPropertiesTest, UnknownFrameSelectsNoFrameAndTheChooserSetsFrameAndColours) {
  // An unknown name matches no frame, so the combo falls to index 0.
  c->SetInfoFrame("NOSUCHFRAME");
  int chooserShown = 0;
  // The chooser starts on row 0 (no frame), picks EBONY at its index + 1, turns on personal
  // colours and sets the description colour. OK hands all three back to the window.
  frameAnswer = [&](QDialog* d) {
    auto* f = qobject_cast<TfFrameList*>(d);
    if (!f) return int(mrCancel);
    ++chooserShown;
    EXPECT_EQ(f->lstFrame->currentRow(), 0) << "no frame handed over";
    f->lstFrame->setCurrentRow(gFramesList->GetFrameIndex("EBONY") + 1);
    f->chkPersoColors->click();
    f->SetDescColor(0x00AA00);
    return int(mrOk);
  };
  const bool saved = open([&](TfPictProperties& w) {
    EXPECT_EQ(w.cboFrame->currentIndex(), 0);
    w.btnSelectFrame->click();
    EXPECT_EQ(w.cboFrame->currentIndex(), gFramesList->GetFrameIndex("EBONY") + 1);
    EXPECT_TRUE(w.PersoColor());
    EXPECT_EQ(w.DescColor(), 0x00AA00);
    w.btnSave->click();
  });
  EXPECT_EQ(chooserShown, 1);
  EXPECT_TRUE(saved);
  EXPECT_EQ(c->InfoFrame(), "EBONY");
  EXPECT_TRUE(c->PersoColor());
  EXPECT_EQ(c->DescriptionColor(), 0x00AA00);

  // Cancelling the chooser keeps what the window had.
  frameAnswer = [&](QDialog*) { return int(mrCancel); };
  open([&](TfPictProperties& w) {
    const int before = w.cboFrame->currentIndex();
    w.btnSelectFrame->click();
    EXPECT_EQ(w.cboFrame->currentIndex(), before);
    w.btnCancel->click();
  });
  EXPECT_EQ(c->InfoFrame(), "EBONY");
}

}  // namespace
