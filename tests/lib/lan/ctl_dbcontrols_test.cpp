// The data-aware controls over a real album table: they show the current
// row, typing starts editing it, leaving and posting write the control's
// value, Escape gives the field's value back.
#include <QTest>
#include <gtest/gtest.h>

#include "ctl_fixture.h"

TEST(CtlDataAware, ShowTheCurrentRowAndFollowTheCursor) {
  TCtlFixture f;
  TfCtlDemo w(&f.albumSource);
  EXPECT_EQ(w.edAlbumName->text(), "Summer");
  EXPECT_EQ(w.meAlbumNote->Text(), "First note");
  EXPECT_TRUE(w.chkAlbumDate->isChecked());
  EXPECT_EQ(w.cboAlbumTheme->currentIndex(), 1);  // "::9012" after the items came from the dictionary
  EXPECT_EQ(w.cboAlbumTheme->Text(), "::9012");
  EXPECT_TRUE(w.edAlbumName->isReadOnly());  // read-only until the row is edited

  f.album.Next();
  EXPECT_EQ(w.edAlbumName->text(), "Winter");
  EXPECT_FALSE(w.chkAlbumDate->isChecked());
  EXPECT_EQ(w.cboAlbumTheme->currentIndex(), -1);
  EXPECT_EQ(w.cboAlbumTheme->EditText(), "Free theme");
  EXPECT_EQ(w.edAlbumName->maxLength(), 40);
  EXPECT_EQ(f.album.State(), dsBrowse);
}

TEST(CtlDataAware, TypingEditsTheRowAndLeavingWritesTheField) {
  TCtlFixture f;
  TfCtlDemo w(&f.albumSource);
  SendFocusIn(w.edAlbumName);
  w.edAlbumName->end(false);
  QTest::keyClicks(w.edAlbumName, " 2026");
  EXPECT_EQ(f.album.State(), dsEdit);
  EXPECT_EQ(w.edAlbumName->text(), "Summer 2026");
  EXPECT_EQ(f.album.FieldByName("NAME")->AsString(), "Summer");
  SendFocusOut(w.edAlbumName);
  EXPECT_EQ(f.album.FieldByName("NAME")->AsString(), "Summer 2026");

  // Typed into the memo, written by the post without leaving the control.
  SendFocusIn(w.meAlbumNote);
  QTest::keyClick(w.meAlbumNote, Qt::Key_End, Qt::ControlModifier);
  QTest::keyClicks(w.meAlbumNote, "!");
  f.album.Post();
  EXPECT_EQ(f.album.FieldByName("NOTE")->AsString(), "First note!");
  EXPECT_EQ(f.album.FieldByName("NAME")->AsString(), "Summer 2026");
  EXPECT_TRUE(w.edAlbumName->isReadOnly());
  EXPECT_TRUE(f.env.ui.messages.isEmpty());
}

TEST(CtlDataAware, EscapeGivesTheFieldsValueBack) {
  TCtlFixture f;
  TfCtlDemo w(&f.albumSource);
  SendFocusIn(w.edAlbumName);
  w.edAlbumName->end(false);
  QTest::keyClicks(w.edAlbumName, "xyz");
  QTest::keyClick(w.edAlbumName, Qt::Key_Escape);
  EXPECT_EQ(w.edAlbumName->text(), "Summer");
  EXPECT_EQ(w.edAlbumName->selectedText(), "Summer");
  SendFocusOut(w.edAlbumName);
  f.album.Post();
  EXPECT_EQ(f.album.FieldByName("NAME")->AsString(), "Summer");
}

TEST(CtlDataAware, CheckBoxAndComboBoxWriteTheirValues) {
  TCtlFixture f;
  TfCtlDemo w(&f.albumSource);
  QTest::mouseClick(w.chkAlbumDate, Qt::LeftButton);
  EXPECT_FALSE(w.chkAlbumDate->isChecked());
  EXPECT_EQ(f.album.State(), dsEdit);

  // Choosing the first item writes its key.
  QTest::keyClick(w.cboAlbumTheme, Qt::Key_Up);
  EXPECT_EQ(w.cboAlbumTheme->currentIndex(), 0);
  f.album.Post();
  EXPECT_EQ(f.album.FieldByName("SHOWDATE")->AsString(), "F");
  EXPECT_EQ(f.album.FieldByName("THEME")->AsString(), "::9011");
}

TEST(CtlDataAware, ReadOnlyLinkRefusesEveryChange) {
  TCtlFixture f;
  TfCtlDemo w(&f.albumSource);
  w.edAlbumName->SetReadOnly(true);
  w.cboAlbumTheme->SetReadOnly(true);
  w.chkAlbumDate->SetReadOnly(true);
  QTest::keyClicks(w.edAlbumName, "abc");
  QTest::keyClick(w.cboAlbumTheme, Qt::Key_Up);
  QTest::mouseClick(w.chkAlbumDate, Qt::LeftButton);
  EXPECT_EQ(w.edAlbumName->text(), "Summer");
  EXPECT_EQ(w.cboAlbumTheme->currentIndex(), 1);
  EXPECT_TRUE(w.chkAlbumDate->isChecked());
  EXPECT_EQ(f.album.State(), dsBrowse);
}

TEST(CtlDataAware, RefusedEditIsReportedAndNothingEscapes) {
  TCtlFixture f;
  TfCtlDemo w(&f.albumSource);
  f.album.BeforeEdit = [](TIBCustomDataSet*) { throw EAbort(); };
  QTest::keyClicks(w.edAlbumName, "a");
  EXPECT_EQ(w.edAlbumName->text(), "Summer");
  EXPECT_TRUE(f.env.ui.messages.isEmpty());

  f.album.BeforeEdit = [](TIBCustomDataSet*) { DatabaseError("The row is locked"); };
  QTest::keyClick(w.cboAlbumTheme, Qt::Key_Up);
  QTest::mouseClick(w.chkAlbumDate, Qt::LeftButton);
  EXPECT_EQ(w.cboAlbumTheme->currentIndex(), 1);
  EXPECT_TRUE(w.chkAlbumDate->isChecked());
  EXPECT_EQ(f.env.ui.messages, QStringList({"The row is locked", "The row is locked"}));
  EXPECT_EQ(f.album.State(), dsBrowse);
}
