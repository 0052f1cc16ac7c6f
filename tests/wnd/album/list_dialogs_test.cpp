// The check list and the order list: ticking rules, the OK check, the keys
// read back, the move rule of the order list (buttons, drops and the
// scrolling timer).
#include <gtest/gtest.h>

#include <QListWidget>
#include <QScrollBar>
#include <QTimer>

#include "dm/DataMod.h"
#include "lib/lan/PvCpn.h"
#include "lib/lan/QivLan.h"
#include "support/TestCatalogue.h"
#include "support/TestEnv.h"
#include "wnd/album/ListDialogs.h"

namespace {

struct ListDialogsTest : ::testing::Test {
  TTestEnv env;
  std::unique_ptr<TDM> dm;
  void SetUp() override {
    env.writeMachineKey("ENGLISH");
    MakeTestCatalogue(env);
    dm = std::make_unique<TDM>();
    ASSERT_TRUE(gQivLang.ImpDictFromFile(SourcePath("/assets/pictavo.dic")));
  }
  void fill(TfListCheck& d, int n) {
    for (int i = 0; i < n; ++i) d.AddItem(10 + i, QString("Album %1").arg(i));
  }
  // A tick as the user's click makes it.
  static void tick(TfListCheck& d, int row, bool on = true) {
    d.lstCheck->item(row)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
  }
};

TEST_F(ListDialogsTest, SingleSelectionKeepsOneTick) {
  TfListCheck d;
  fill(d, 4);
  EXPECT_FALSE(d.MultiSelect());
  EXPECT_FALSE(d.btnSelAll->isEnabled());
  tick(d, 1);
  tick(d, 3);
  EXPECT_FALSE(d.lstCheck->Checked(1)) << "ticking a second row unticks the first";
  EXPECT_TRUE(d.lstCheck->Checked(3));
  EXPECT_EQ(d.lstCheck->currentRow(), 3);
  d.btnOkClick();
  EXPECT_EQ(d.ResultButton(), 1);
  EXPECT_EQ(d.result(), int(mrOk));
  EXPECT_EQ(d.GetCheckedKeys(), QList<int>({13}));
}

TEST_F(ListDialogsTest, OkWithNothingTickedWarnsAndStaysOpen) {
  TfListCheck d;
  fill(d, 3);
  d.btnOkClick();
  EXPECT_EQ(d.ResultButton(), 0);
  EXPECT_EQ(d.result(), 0) << "still open";
  ASSERT_EQ(env.ui.shown.size(), 1);
  EXPECT_EQ(env.ui.shown[0].className, "TfKnowMsg");
  EXPECT_TRUE(env.ui.shown[0].texts.contains("Tick at least one line of the list."));
  EXPECT_TRUE(ReadTextFile(env.path("Pictavo.log")).contains("[WARN 8000008]"));
}

TEST_F(ListDialogsTest, KeysComeFromTheTicksOnlyAfterOk) {
  TfListCheck d;
  fill(d, 4);
  d.SetMultiSelect(true);
  EXPECT_TRUE(d.btnUnselAll->isEnabled());
  d.CheckAll();
  EXPECT_TRUE(d.GetCheckedKeys().isEmpty()) << "not confirmed yet";
  tick(d, 2, false);
  d.DoEnterPress();  // never shown: the ticks still answer
  EXPECT_EQ(d.GetCheckedKeys(), QList<int>({10, 11, 13}));

  TfListCheck cancelled;
  fill(cancelled, 2);
  cancelled.CheckAll();
  cancelled.reject();  // the window's close button
  EXPECT_EQ(cancelled.ResultButton(), 0);
  EXPECT_TRUE(cancelled.GetCheckedKeys().isEmpty());
}

// The order-move rule: the dragged row lands where the drop row was.
TEST(OrderMove, DropIndexTable) {
  struct Case {
    int count, dragged, drop, expected;
  } cases[] = {
      {5, 0, 3, 3},   // rows 1..3 move up one, the dragged row takes index 3
      {5, 0, 4, 4},   // onto the last row: to the end
      {5, 4, 0, 0},   // last row onto the first
      {5, 2, 2, 2},   // onto itself: stays
      {5, 1, -1, -1}, // below the last row: nothing moves
      {5, 1, 5, -1},  // out of range
      {0, 0, 0, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OrderDropIndex(c.count, c.dragged, c.drop), c.expected)
        << c.count << " rows, " << c.dragged << " dropped on " << c.drop;
  }
  QStringList rows{"a", "b", "c", "d", "e"};
  OrderMoveItem(rows, 0, OrderDropIndex(5, 0, 3));
  EXPECT_EQ(rows, QStringList({"b", "c", "d", "a", "e"}));
  OrderMoveItem(rows, 4, 3);
  EXPECT_EQ(rows, QStringList({"b", "c", "d", "e", "a"}));
}

TEST_F(ListDialogsTest, OrderListMovesRowsWithTheirKeys) {
  TfOrderSelect d;
  for (int i = 0; i < 5; ++i) d.AddItem(100 + i, QString("Page %1").arg(i + 1));
  d.show();
  EXPECT_EQ(d.lstItems->currentRow(), 0);
  EXPECT_FALSE(d.btnMoveUp->isEnabled());
  EXPECT_TRUE(d.btnMoveDown->isEnabled());
  d.lstItems->setCurrentRow(4);
  EXPECT_FALSE(d.btnMoveDown->isEnabled());
  d.btnMoveUpClick();
  EXPECT_EQ(d.lstItems->item(3)->text(), "Page 5");
  EXPECT_EQ(d.KeyLst(), QStringList({"100", "101", "102", "104", "103"}));
  EXPECT_EQ(d.lstItems->currentRow(), 3);

  // Row 0 dropped on row 3.
  d.lstItems->setCurrentRow(0);
  d.lstItemsDragDrop(d.lstItems->visualItemRect(d.lstItems->item(3)).center());
  EXPECT_EQ(d.KeyLst(), QStringList({"101", "102", "104", "100", "103"}));
  EXPECT_EQ(d.lstItems->item(3)->text(), "Page 1");
  EXPECT_EQ(d.lstItems->currentRow(), 3);
  // Below the last row: nothing moves.
  d.lstItemsDragDrop(QPoint(5, d.lstItems->viewport()->height() - 2));
  EXPECT_EQ(d.KeyLst(), QStringList({"101", "102", "104", "100", "103"}));
  d.btnOkClick();
  EXPECT_EQ(d.ResultButton(), 1);
}

TEST_F(ListDialogsTest, DragAboveTheListScrollsItUntilTheTop) {
  TfOrderSelect d;
  for (int i = 0; i < 60; ++i) d.AddItem(i, QString("Page %1").arg(i + 1));
  d.show();
  QScrollBar* bar = d.lstItems->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 3);
  bar->setValue(3);
  const QRect list = d.lstItems->geometry();
  const QPoint above(list.center().x(), list.top() - 3);
  d.FormDragOver(above, true);
  EXPECT_TRUE(d.Timer->isActive());
  EXPECT_EQ(d.Timer->interval(), 100);
  for (int i = 0; i < 5; ++i) d.TimerTick(above);
  EXPECT_EQ(bar->value(), 0);
  // Below the list it scrolls down; sideways out of the list it stops.
  const QPoint below(list.center().x(), list.bottom() + 4);
  EXPECT_TRUE(d.TimerTick(below));
  EXPECT_EQ(bar->value(), 1);
  EXPECT_FALSE(d.TimerTick(QPoint(list.right() + 4, list.top() - 3)));
  EXPECT_FALSE(d.Timer->isActive());
  d.FormDragOver(list.center(), true);
  EXPECT_FALSE(d.Timer->isActive());
  d.FormDragOver(above, false);
  EXPECT_FALSE(d.Timer->isActive()) << "only rows of a list scroll it";
}

}  // namespace
