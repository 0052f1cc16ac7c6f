// The tag viewer filled from stored tag rows: EXIF lines labelled by the
// tag vocabulary, dates as dates, IPTC codes into their boxes.
#include <QTableWidget>
#include <gtest/gtest.h>

#include "cpn/ImageTagsList.h"
#include "dm/DataMod.h"
#include "dm/PictureTags.h"
#include "lib/lan/PvCpn.h"
#include "lib/lan/QivLan.h"
#include "support/TestCatalogue.h"
#include "support/TestEnv.h"

namespace {

// Builds one stored tag row. DateTime defaults to a null QVariant, so a row carries its value
// either in Text or in DateTime.
TTagRow Row(const char* type, const char* code, QVariant text, QVariant date = {}) {
  TTagRow r;
  r.Type = type;
  r.Code = code;
  r.Text = text;
  r.DateTime = date;
  return r;
}

TEST(ImageTagsList, FillsTheGridAndTheBoxes) {
  TTestEnv env;
  env.writeMachineKey("ENGLISH");
  MakeTestCatalogue(env);
  TDM dm;
  ASSERT_TRUE(gQivLang.ImpDictFromFile(SourcePath("/assets/pictavo.dic")));
  // The window title and both grid headers come from dictionary entries, and the EXIF page is the
  // one shown first.
  TfImageTagsList w;
  EXPECT_EQ(w.windowTitle(), gQivLang.Text(855));
  EXPECT_EQ(w.grdExif->horizontalHeaderItem(0)->text(), gQivLang.Text(856));
  EXPECT_EQ(w.grdExif->horizontalHeaderItem(1)->text(), gQivLang.Text(857));
  EXPECT_EQ(w.pagSheets->currentWidget(), w.tabExif);

  const QList<TTagRow> rows = {
      Row("EXIF", "EXIF-USERCOMMENT", QString()),  // an empty value keeps its own line
      Row("EXIF", "EXIF-MAKE", "Canon"),
      Row("EXIF", "EXIF-DATETIME", QVariant(), QDate(2024, 2, 29)),
      Row("EXIF", "EXIF-NOTINTHELIST", "42"),
      Row("IPTC", "IPTC-OBJECT-NAME", "Pier"),
      Row("IPTC", "IPTC-IMAGE-CAPTION", "Low tide\nat dawn"),
      Row("IPTC", "IPTC-IMAGE-CAPTION-WRITER", "Anne"),
      Row("IPTC", "IPTC-IMAGE-HEADLINE", "Brittany"),
      Row("IPTC", "IPTC-SPECIAL-INSTRUCTIONS", "No crop"),
      Row("IPTC", "IPTC-SOMETHING-ELSE", "ignored"),
  };
  // LoadTags returns true for a non-empty list. Only the four EXIF rows reach the grid, in their
  // given order; the IPTC rows fill their boxes, and the unknown IPTC code is dropped.
  EXPECT_TRUE(w.LoadTags(rows));
  ASSERT_EQ(w.grdExif->rowCount(), 4);
  EXPECT_EQ(w.grdExif->item(0, 0)->text(), gQivLang.Text(828));
  EXPECT_EQ(w.grdExif->item(0, 1)->text(), "");
  EXPECT_EQ(w.grdExif->item(1, 0)->text(), gQivLang.Text(829));
  EXPECT_EQ(w.grdExif->item(1, 1)->text(), "Canon");
  // A row with only a DateTime shows it as day/month/year with zero-padded fields.
  EXPECT_EQ(w.grdExif->item(2, 1)->text(), "29/02/2024");
  EXPECT_EQ(w.grdExif->item(3, 0)->text(), "EXIF-NOTINTHELIST") << "a code without a label shows itself";
  EXPECT_EQ(w.IptcName->text(), "Pier");
  EXPECT_EQ(w.IptcCaption->Text(), "Low tide\nat dawn");
  EXPECT_EQ(w.IptcAuthor->text(), "Anne");
  EXPECT_EQ(w.IptcHeadline->text(), "Brittany");
  EXPECT_EQ(w.IptcInstruction->Text(), "No crop");
  // The IPTC boxes are read-only.
  EXPECT_TRUE(w.IptcName->isReadOnly());
  EXPECT_TRUE(w.IptcCaption->isReadOnly());
  // An empty list makes LoadTags return false.
  EXPECT_FALSE(w.LoadTags({}));

  w.show();
  // The close button is centred: its x is half the window width minus half its own width, using
  // integer division.
  EXPECT_EQ(w.btnClose->mapTo(&w, QPoint(0, 0)).x(), w.width() / 2 - w.btnClose->width() / 2);
  EXPECT_EQ(w.imgBck->height(), 37);
  // Closing ends the dialog with mrOk.
  w.btnClose->click();
  EXPECT_EQ(w.result(), int(mrOk));
}

}  // namespace
