// The object grid over a real table: zones per panel, clicks and double
// clicks resolved on the panel under the mouse with its row made current,
// hot objects, hot keys, the disabled look and the default colours.
#include <gtest/gtest.h>

#include <QTest>

#include "db/DbFixture.h"
#include "lib/grid/DBCtrlGrid_Tesk.h"

namespace {

// Five rows in ITEMS, shown in a 300 by 90 grid of three 30-pixel panels.
struct GridTest : ::testing::Test {
  TDbFixture f{{"CREATE TABLE ITEMS (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20))",
                "INSERT INTO ITEMS VALUES (1, 'Alpha')", "INSERT INTO ITEMS VALUES (2, 'Bravo')",
                "INSERT INTO ITEMS VALUES (3, 'Charlie')", "INSERT INTO ITEMS VALUES (4, 'Delta')",
                "INSERT INTO ITEMS VALUES (5, 'Echo')"}};
  std::unique_ptr<TIBTable> t = f.table("ITEMS", "ID");
  TDataSource ds;
  std::unique_ptr<TDBCtrlGrid_Tesk> grid = std::make_unique<TDBCtrlGrid_Tesk>();
  // Read by the paint handler; a test sets it before refreshing so the panels gain a hot column.
  bool withHotObject = false;
  QStringList log;  // what the handlers saw, in order

  static TCtrlGridFont font(TColor color) {
    TCtrlGridFont f;
    f.Font.setPixelSize(14);
    f.Font.setBold(true);
    f.Color = color;
    return f;
  }
  // The normal and hot fonts are both navy and the active font is red, so the colour tests can
  // tell the states apart.
  static TCtrlGridObject* text(const QString& s, int id, int hotKey = 0) {
    auto* o = new TCtrlGridObject;
    o->Text = s;
    o->ObjectID = id;
    o->HotKey = hotKey;
    o->Font = font(wincolor::clNavy);
    o->HotFont = font(wincolor::clNavy);
    o->ActiveFont = font(wincolor::clRed);
    return o;
  }

  // The handlers are set before the data source and RefreshPanels, so the first painting already
  // builds objects and zones.
  void SetUp() override {
    t->Open();
    ds.SetDataSet(t.get());
    grid->setGeometry(0, 0, 300, 90);
    grid->SetPanelHeight(30);
    grid->SetRowCount(3);
    // ID 99 is what a double click outside every zone reports.
    grid->SetDefaultObjectID(99);
    grid->Loaded();
    // Each panel gets its hot column first when asked for. Then comes a column with the row's name
    // (ID 7, hot key F2) and plain text whose undefined ID gives it no zone.
    grid->OnPaintPanel = [this](TDBCtrlGrid_Tesk* g, int) {
      if (withHotObject) {
        g->InsertColumn();
        g->InsertLine();
        TCtrlGridObject* hot = text("HOT", 5);
        hot->HotObject = true;
        g->AddObject(1, 1, hot);
      }
      const int col = g->InsertColumn();
      g->InsertLine();
      g->AddObject(col, 1, text(t->FieldByName("NAME")->AsString(), 7, Qt::Key_F2));
      g->AddObject(col, 1, text("(plain)", UNDEFINED_OBJECT_ID));
    };
    grid->OnObjectClick = [this](TDBCtrlGrid_Tesk*, int id) {
      // The name is read at click time, so the log shows which row was current when the handler
      // ran.
      log << QString("click %1 on %2").arg(id).arg(t->FieldByName("NAME")->AsString());
    };
    grid->SetDataSource(&ds);
    grid->show();
    grid->RefreshPanels();
  }
  void TearDown() override {
    grid.reset();
    t->Close();
  }
  // Zones are panel-local: panel 2's name zone is moved down 60 pixels into grid coordinates.
  QRect nameZone(int panel) {
    for (const TZoneDefinition& z : grid->Zones(panel))
      if (z.ObjectID == 7) return z.Zone.translated(0, panel * grid->PanelHeight());
    return QRect();
  }
};

TEST_F(GridTest, ClicksResolveOnThePanelClickedWithItsRowCurrent) {
  ASSERT_EQ(grid->Zones(0).size(), 1) << "the plain text has no zone";
  const QRect charlie = nameZone(2);
  ASSERT_FALSE(charlie.isEmpty());
  // Edges belong to the zone.
  EXPECT_EQ(grid->FindZone(charlie.right(), charlie.bottom()), 1);
  QTest::mouseClick(grid.get(), Qt::LeftButton, {}, charlie.center());
  EXPECT_EQ(log, QStringList({"click 7 on Charlie"})) << "the row of the clicked panel is current first";
  EXPECT_EQ(t->RecNo(), 3);

  // Beside every zone: nothing for a click, the default object for a double click.
  log.clear();
  // x 290 is right of every zone; y 45 falls in panel 1 (30 to 59), which is Bravo's row.
  const QPoint beside(290, 45);
  EXPECT_EQ(grid->FindZone(beside.x(), beside.y()), ZONE_NOT_FOUND);
  QTest::mouseClick(grid.get(), Qt::LeftButton, {}, beside);
  EXPECT_TRUE(log.isEmpty());
  EXPECT_EQ(t->RecNo(), 2) << "a click anywhere on a panel selects its row";
  QTest::mouseDClick(grid.get(), Qt::LeftButton, {}, beside);
  EXPECT_EQ(log, QStringList({"click 99 on Bravo"}));

  // Below the last row's panel nothing answers.
  t->Last();
  grid->RefreshPanels();
  EXPECT_EQ(grid->TopRow(), 2);
  // y 95 lies below the 90-pixel grid, so no panel answers.
  EXPECT_EQ(grid->PanelAt(95), -1);
}

TEST_F(GridTest, HotObjectsShowOnTheActivePanelOnlyWithoutMovingTheRest) {
  withHotObject = true;
  grid->setFocus();
  QApplication::processEvents();
  ASSERT_TRUE(grid->hasFocus());
  grid->RefreshPanels();
  ASSERT_EQ(grid->SelectedPanel(), 0);
  EXPECT_EQ(grid->Zones(0).size(), 2) << "the hot object is clickable where it is shown";
  EXPECT_EQ(grid->Zones(1).size(), 1);
  // The hot column is inserted on every panel, so the name starts at the same x whether or not the
  // hot object is shown.
  EXPECT_EQ(grid->Zones(0).last().Zone.left(), grid->Zones(1).first().Zone.left())
      << "the columns right of a hot object stay in place";
  grid->clearFocus();
  QApplication::processEvents();
  grid->RefreshPanels();
  EXPECT_EQ(grid->Zones(0).size(), 1) << "without the focus no panel is active";
}

TEST_F(GridTest, HotKeyClicksAfterTheOwnersKeyUpHandler) {
  grid->OnKeyUp = [this](QKeyEvent* e) { log << QString("key up %1").arg(e->key() == Qt::Key_F2 ? "F2" : "?"); };
  t->SetRecNo(2);
  grid->setFocus();
  QApplication::processEvents();
  grid->RefreshPanels();
  int id = 0;
  // Key 0 is never a hot key and leaves id untouched.
  EXPECT_FALSE(grid->IsValidHotKey(0, id));
  ASSERT_TRUE(grid->IsValidHotKey(Qt::Key_F2, id));
  EXPECT_EQ(id, 7);
  QTest::keyRelease(grid.get(), Qt::Key_F2);
  EXPECT_EQ(log, QStringList({"key up F2", "click 7 on Bravo"}));
}

TEST_F(GridTest, DisabledGridDrawsInSilverAndStillHasItsZones) {
  // The mask drops alpha so colours compare as plain RGB.
  auto colours = [this](int panel) {
    QSet<QRgb> set;
    const QImage img = grid->PanelImage(panel);
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) set.insert(img.pixel(x, y) & 0xFFFFFF);
    return set;
  };
  EXPECT_TRUE(colours(1).contains(0x000080)) << "navy text";
  grid->setEnabled(false);
  grid->RefreshPanels();
  const QSet<QRgb> disabled = colours(1);
  EXPECT_TRUE(disabled.contains(0xC0C0C0));
  EXPECT_FALSE(disabled.contains(0x000080));
  EXPECT_EQ(grid->Zones(1).size(), 1);
}

TEST_F(GridTest, PanelColoursDefaultWhenLeftAtZero) {
  // A separate grid: a zero active colour, and the unset normal colour, become the defaults when
  // Loaded runs.
  TDBCtrlGrid_Tesk g;
  g.SetPanelActiveColor(0);
  g.Loaded();
  EXPECT_EQ(g.PanelActiveColor(), PV_GRID_ACTIVE_COLOR);
  EXPECT_EQ(g.PanelNormalColor(), PV_GRID_NORMAL_COLOR);
  EXPECT_EQ(g.Color(), PV_GRID_NORMAL_COLOR);
  // The background of a panel follows the selection and the focus.
  EXPECT_EQ(grid->PanelImage(1).pixel(grid->PanelWidth() - 1, 29) & 0xFFFFFF, wincolor::ToQColor(PV_GRID_NORMAL_COLOR).rgb() & 0xFFFFFF);
  grid->setFocus();
  QApplication::processEvents();
  grid->RefreshPanels();
  // With focus, the selected panel 0 takes the active colour.
  EXPECT_EQ(grid->PanelImage(0).pixel(grid->PanelWidth() - 1, 29) & 0xFFFFFF, wincolor::ToQColor(PV_GRID_ACTIVE_COLOR).rgb() & 0xFFFFFF);
}

}  // namespace
