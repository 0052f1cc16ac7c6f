// The frame chooser over the shipped frames: its list, the preview, and the
// custom colours that count only while their box is ticked.
#include <QEnterEvent>
#include <QListWidget>
#include <QTest>
#include <gtest/gtest.h>

#include "cpn/FrameList.h"
#include "cpn/MovingImage.h"
#include "dm/DataMod.h"
#include "lib/lan/PvCpn.h"
#include "lib/lan/QivLan.h"
#include "lib/picture/Frames.h"
#include "support/TestCatalogue.h"
#include "support/TestEnv.h"
#include "support/TestFrames.h"

namespace {

// The colour dialog answers with a fixed colour.
class TColourUi : public TRecordingUi {
 public:
  QColor answer = QColor(0x12, 0x34, 0x56);
  int asked = 0;
  bool ChooseColor(QWidget*, QColor& color) override {
    ++asked;
    color = answer;
    return true;
  }
};

struct TColours {
  TColor border, drop, desc, title, value;
  bool operator==(const TColours& o) const {
    return border == o.border && drop == o.drop && desc == o.desc && title == o.title && value == o.value;
  }
};
void PrintTo(const TColours& c, std::ostream* os) {
  *os << std::hex << c.border << " " << c.drop << " " << c.desc << " " << c.title << " " << c.value;
}

TColours OfFrame(const TPictFrameSetting* f) {
  return {f->BorderColor, f->DropColor, f->DescriptionColor, f->CaptionTitleColor, f->CaptionValueColor};
}
TColours OfButtons(const TfFrameList& w) {
  return {w.BorderColor(), w.DropColor(), w.DescColor(), w.TitleColor(), w.ValueColor()};
}
TColours OfPreview(const TMovingImage* p) {
  return {p->BorderColor(), p->DetailBgColor(), p->DescriptionColor(), p->TitleCaptionColor(), p->ValueCaptionColor()};
}

class FrameListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env.writeMachineKey("ENGLISH");
    MakeTestCatalogue(env);
    dm = std::make_unique<TDM>();
    ASSERT_TRUE(gQivLang.ImpDictFromFile(SourcePath("/assets/pictavo.dic")));
    frames = std::make_unique<TShippedFrames>(env);
    ASSERT_GT(gFramesList->Count(), 1);
    seams::SetUi(&ui);
  }
  void TearDown() override {
    seams::SetUi(nullptr);
    frames.reset();
  }
  TTestEnv env;
  TColourUi ui;
  std::unique_ptr<TDM> dm;
  std::unique_ptr<TShippedFrames> frames;
};

TEST_F(FrameListTest, ListStartsWithNoFrameAndUnknownCodesSelectIt) {
  TfFrameList w;
  ASSERT_EQ(w.lstFrame->count(), gFramesList->Count() + 1);
  EXPECT_EQ(w.lstFrame->item(0)->text(), gQivLang.Text(1123));
  EXPECT_EQ(w.lstFrame->item(1)->text(), gFramesList->GetFrameName(0));
  EXPECT_EQ(w.FrameCode(), "");
  EXPECT_FALSE(w.Preview()->Glyph().isNull()) << "the sample picture is shown";
  EXPECT_EQ(w.Preview()->parentWidget(), w.panPreview);
  EXPECT_EQ(w.Preview()->width(), w.panPreview->width() - 10);

  w.SetFrameCode("oak");
  EXPECT_EQ(w.lstFrame->currentRow(), gFramesList->GetFrameIndex("OAK") + 1);
  EXPECT_EQ(w.FrameCode(), "OAK");
  EXPECT_EQ(w.Preview()->InfoFrame(), "OAK");
  w.SetFrameCode("NOSUCHFRAME");
  EXPECT_EQ(w.lstFrame->currentRow(), 0);
  EXPECT_EQ(w.FrameCode(), "");

  // Choosing in the list changes the preview at once.
  w.lstFrame->setCurrentRow(gFramesList->GetFrameIndex("EBONY") + 1);
  EXPECT_EQ(w.FrameCode(), "EBONY");
  EXPECT_EQ(OfPreview(w.Preview()), OfFrame(gFramesList->GetFrameSetting("EBONY")));
  EXPECT_EQ(FrameEntryIndex(""), 0);
  EXPECT_EQ(FrameEntryCode(0), "");
  EXPECT_EQ(FrameEntryCode(999), "");
}

TEST_F(FrameListTest, CustomColoursCountOnlyWhileTicked) {
  const TColours oak = OfFrame(gFramesList->GetFrameSetting("OAK"));
  const TColours mine{0x010203, 0x040506, 0x070809, 0x0A0B0C, 0x0D0E0F};
  // As the callers hand them over, with the box off: the colours are ignored.
  {
    TfFrameList w;
    w.SetFrameCode("OAK");
    w.SetPersoColor(false);
    w.SetDescColor(mine.desc);
    w.SetTitleColor(mine.title);
    w.SetValueColor(mine.value);
    w.SetDropColor(mine.drop);
    w.SetBorderColor(mine.border);
    w.SetColors();
    EXPECT_EQ(OfButtons(w), oak) << "the buttons show the frame's colours";
    EXPECT_EQ(OfPreview(w.Preview()), oak);
    EXPECT_FALSE(w.btnDescColor->isEnabled());
    EXPECT_FALSE(w.lblDescColor->isEnabled());
  }
  // With the box on they are the picture's.
  TfFrameList w;
  w.SetFrameCode("OAK");
  w.SetPersoColor(true);
  w.SetDescColor(mine.desc);
  w.SetTitleColor(mine.title);
  w.SetValueColor(mine.value);
  w.SetDropColor(mine.drop);
  w.SetBorderColor(mine.border);
  w.SetColors();
  EXPECT_TRUE(w.PersoColor());
  EXPECT_TRUE(w.btnDescColor->isEnabled());
  EXPECT_EQ(OfButtons(w), mine);
  EXPECT_EQ(OfPreview(w.Preview()), mine);
  // Another frame keeps them.
  w.lstFrame->setCurrentRow(gFramesList->GetFrameIndex("SILVER") + 1);
  EXPECT_EQ(OfPreview(w.Preview()), mine);

  // A colour button lets the user choose and the preview follows.
  w.btnTitleColor->Button()->click();
  EXPECT_EQ(ui.asked, 1);
  EXPECT_EQ(w.TitleColor(), wincolor::FromQColor(ui.answer));
  EXPECT_EQ(w.Preview()->TitleCaptionColor(), wincolor::FromQColor(ui.answer));

  // Unticking brings the selected frame's colours back, in the buttons and the preview.
  w.chkPersoColors->click();
  const TColours silver = OfFrame(gFramesList->GetFrameSetting("SILVER"));
  EXPECT_FALSE(w.PersoColor());
  EXPECT_EQ(OfButtons(w), silver);
  EXPECT_EQ(OfPreview(w.Preview()), silver);
  EXPECT_FALSE(w.btnValueColor->isEnabled());
}

TEST_F(FrameListTest, OkDoubleClickAndCancel) {
  TfFrameList w;
  w.btnOk->click();
  EXPECT_EQ(w.result(), int(mrOk));
  TfFrameList w2;
  emit w2.lstFrame->itemDoubleClicked(w2.lstFrame->item(1));
  EXPECT_EQ(w2.result(), int(mrOk));
  TfFrameList w3;
  w3.btnCancel->click();
  EXPECT_EQ(w3.result(), int(mrCancel));
}

// The chooser opens where the user clicked its button, so the pointer often
// rests on the preview from the start, or comes onto it while the sample's
// place and author slide out: both lines show whole all the same.
TEST_F(FrameListTest, TheSamplePlaceAndAuthorShowUnderARestingPointer) {
  for (const bool enteredWhileSliding : {false, true}) {
    SCOPED_TRACE(enteredWhileSliding ? "pointer came while sliding" : "pointer resting from the start");
    TfFrameList w;
    TMovingImage* p = w.findChild<TMovingImage*>(QStringLiteral("FMovingImage"));
    ASSERT_NE(p, nullptr);
    p->setAttribute(Qt::WA_UnderMouse);
    w.show();
    if (enteredWhileSliding) {
      QEnterEvent enter(QPointF(20, 20), QPointF(20, 20), p->mapToGlobal(QPointF(20, 20)));
      QApplication::sendEvent(p, &enter);
    }
    ASSERT_TRUE(QTest::qWaitFor([p] { return p->IsDetailVisible(); }, 5000));
    for (QLabel* l : {p->lblPlaceTitle, p->lblPlace, p->lblByTitle, p->lblBy}) {
      EXPECT_TRUE(l->isVisible()) << l->objectName().toStdString();
      const QRect onControl(l->mapTo(p, QPoint(0, 0)), l->size());
      EXPECT_TRUE(p->mask().contains(onControl)) << l->objectName().toStdString() << " cut by the control's shape";
    }
  }
}

}  // namespace
