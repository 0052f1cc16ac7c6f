// The album explorer on a real catalogue beside the main window: the two
// views, the drop rules, drops carried out, renames, the search with the
// pictures' texts, refresh, the header hooks and locked albums.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QHelpEvent>
#include <QStyleOptionComboBox>
#include <QTextDocument>
#include <QToolTip>
#include <QTreeWidgetItemIterator>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <QRegularExpression>
#include <QSemaphore>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <unistd.h>

#include "cpn/MovingImage.h"
#include "dm/DataMod.h"
#include "lib/app/AppServices.h"
#include "lib/app/PassCode.h"
#include "lib/jpeg/JpegCodec.h"
#include "lib/lan/PvCpn.h"
#include "lib/lan/QivLan.h"
#include "lib/picture/PageReadPool.h"
#include "support/StartupChooser.h"
#include "support/TestCatalogue.h"
#include "support/TestDb.h"
#include "support/TestEnv.h"
#include "support/TestPictures.h"
#include "wnd/Main.h"
#include "wnd/Startup.h"
#include "wnd/album/WindowList.h"
#include "wnd/pictures/Explorer.h"
#include "platform/IniFile.h"

namespace {

// A hang fails the run instead of holding it up: past its time the watchdog
// names what hung and ends the test program.
class TWatchdog {
 public:
  TWatchdog(int ASeconds, const char* AWhat)
      : FThread([this, ASeconds, AWhat] {
          std::unique_lock<std::mutex> lock(FLock);
          if (!FEnded.wait_for(lock, std::chrono::seconds(ASeconds), [this] { return FStop; })) {
            std::fprintf(stderr, "HUNG for %d s: %s\n", ASeconds, AWhat);
            std::fflush(stderr);
            std::_Exit(1);
          }
        }) {}
  ~TWatchdog() {
    {
      std::lock_guard<std::mutex> lock(FLock);
      FStop = true;
    }
    FEnded.notify_all();
    FThread.join();
  }

 private:
  std::mutex FLock;
  std::condition_variable FEnded;
  bool FStop = false;
  std::thread FThread;
};

// Pictures from a camera: 30 files of 2400 x 1600 for one page.
void WriteBigPictures(int ACount) {
  QDir().mkpath(GetImagesFolder());
  const QByteArray jpeg = jpegcodec::Encode(MakePhotoLike(2400, 1600));
  for (int i = 0; i < ACount; ++i) WriteTextFile(GetImageFilePath(QString("big%1.jpg").arg(i)), jpeg);
}

// The rows of those pictures on page APageKey, keys from AFirstKey on.
QStringList BigPictureRows(int APageKey, int ACount, int AFirstKey) {
  QStringList rows;
  for (int i = 0; i < ACount; ++i)
    rows << QString("INSERT INTO PICTURE (PICT_KEY, PICTPAGE_KEY, PICTPATH, \"LEFT\", \"TOP\", WIDTH, HEIGHT) "
                    "VALUES (%1, %2, 'big%3.jpg', %4, %5, 120, 80)")
                .arg(AFirstKey + i)
                .arg(APageKey)
                .arg(i)
                .arg(10 + (i % 6) * 130)
                .arg(100 + (i / 6) * 90);
  return rows;
}

struct ExplorerTest : ::testing::Test {
  TTestEnv env;
  std::unique_ptr<TDM> dm;
  std::unique_ptr<TfMain> w;

  void SetUp() override {
    env.writeMachineKey("ENGLISH");
    MakeTestCatalogue(env);
    dm = std::make_unique<TDM>();
    ASSERT_TRUE(gQivLang.ImpDictFromFile(SourcePath("/assets/pictavo.dic")));
  }
  void TearDown() override {
    if (w) w->ReleaseExplorer();
    w.reset();
    dm.reset();
  }
  void openWindow() {
    w = std::make_unique<TfMain>();
    w->resize(1024, 740);
  }
  TfExplorer* openExplorer(int AView = 1) {
    if (!w) openWindow();
    TIniFile(env.path("ZazEvi.ini")).WriteInteger(PV_EXPLORER_SECTION, "cboSortView", AView);
    w->CreateExplorer();
    return w->FExplorer;
  }
  int addAlbum(const QString& name, const QString& theme = QString(), const QString& password = QString()) {
    dm->ibAlbum.Append();
    dm->ibAlbumNAME->SetAsString(name);
    dm->ibAlbumALBUMTHEME->SetAsString(theme);
    dm->ibAlbumPASSWORD->SetAsString(password.isEmpty() ? QString() : HashPassCode(password));
    dm->ibAlbum.Post();
    dm->Commit();
    return dm->ibAlbumALBUM_KEY->AsInteger();
  }
  int addPage(const QString& name, const QString& description = QString()) {
    dm->ibPage.Append();
    dm->ibPageNAME->SetAsString(name);
    dm->ibPageORDER->SetAsInteger(dm->ibPage.RecordCount() + 1);
    dm->ibPageDESCRIPTION->SetAsString(description);
    dm->ibPage.Post();
    dm->Commit();
    return dm->ibPagePAGE_KEY->AsInteger();
  }
  void addPicture(const QString& comment) {
    dm->ibPicture.Append();
    dm->ibPicturePICTPATH->SetAsString("p.jpg");
    dm->ibPictureCOMMENT->SetAsString(comment);
    dm->ibPicture.Post();
    dm->Commit();
  }
  // The tree as text: one line a node, two blanks of indent a level.
  static QStringList tree(QTreeWidget* t) {
    QStringList out;
    for (QTreeWidgetItemIterator it(t); *it; ++it) {
      int depth = 0;
      for (QTreeWidgetItem* p = (*it)->parent(); p; p = p->parent()) ++depth;
      out << QString(depth * 2, ' ') + (*it)->text(0);
    }
    return out;
  }
  // Expands every album as the user's clicks do, reading their pages.
  static void expandAlbums(QTreeWidget* t) {
    QList<QTreeWidgetItem*> albums;
    for (QTreeWidgetItemIterator it(t); *it; ++it) {
      const TRecordDataCommon* rec = TfExplorer::RecordOf(*it);
      if (rec && rec->RecordType() == RECORD_ALBUM) albums << *it;
    }
    for (QTreeWidgetItem* a : albums) a->setExpanded(true);
  }
  static QTreeWidgetItem* node(QTreeWidget* t, const QString& text) {
    for (QTreeWidgetItemIterator it(t); *it; ++it)
      if ((*it)->text(0) == text) return *it;
    return nullptr;
  }
  // Page names of an album in their stored order.
  QStringList pageOrder(int albumKey) {
    QStringList names;
    dm->OpenAlbumPages(albumKey);
    QList<QPair<int, QString>> rows;
    for (dm->tSchPage.First(); !dm->tSchPage.Eof(); dm->tSchPage.Next())
      if (dm->tSchPagePAGEALBUM_KEY->AsInteger() == albumKey)
        rows << qMakePair(dm->tSchPageORDER->AsInteger(), dm->tSchPageNAME->AsString());
    std::sort(rows.begin(), rows.end());
    for (int i = 0; i < rows.size(); ++i) names << QString("%1 %2").arg(rows[i].first).arg(rows[i].second);
    return names;
  }
};

TEST_F(ExplorerTest, BothViewsFromMixedCaseAndBlankCategories) {
  addAlbum("Zoo", "Travel");
  addPage("Lions");
  addPage("Bears");
  addAlbum("Beach", "travel");
  addAlbum("Aunt", "");
  addAlbum("Cars", "   ");
  addAlbum("Boats", "Hobbies");

  TfExplorer* e = openExplorer(1);
  expandAlbums(e->lstExplore);
  // Blank categories come first under one node; "Travel" and "travel" are one.
  EXPECT_EQ(tree(e->lstExplore), (QStringList{"(No category)", "  Aunt", "  Cars", "Hobbies", "  Boats", "Travel",
                                              "  Beach", "  Zoo", "    Lions", "    Bears"}));
  EXPECT_EQ(e->CategRecList().size(), 3);

  e->cboSortView->setCurrentIndex(0);
  e->Refresh();
  expandAlbums(e->lstExplore);
  EXPECT_EQ(tree(e->lstExplore),
            (QStringList{"Aunt", "Beach", "Boats", "Cars", "Zoo", "  Lions", "  Bears"}));
}

TEST_F(ExplorerTest, DropRules) {
  const int a = addAlbum("A", "One");
  addPage("a1");
  addPage("a2");
  addAlbum("B", "Two");
  addPage("b1");
  addAlbum("C", "One");
  TfExplorer* e = openExplorer(1);
  QTreeWidget* t = e->lstExplore;
  expandAlbums(t);
  ASSERT_GT(a, 0);
  struct {
    const char* source;
    const char* target;
    bool allowed;
  } cases[] = {
      {"a1", "A", false},   // its own album
      {"a1", "a1", false},  // itself
      {"a1", "B", true},    {"a1", "b1", true}, {"a1", "a2", true},  // another place in its album
      {"A", "Two", true},   {"A", "b1", true},  // any node of another category
      {"A", "One", false},  {"A", "C", false},   {"One", "Two", false}, {"b1", "One", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(e->CanDrop(node(t, c.source), node(t, c.target)), c.allowed) << c.source << " on " << c.target;

  e->cboSortView->setCurrentIndex(0);
  e->Refresh();
  EXPECT_FALSE(e->CanDrop(node(e->lstExplore, "A"), node(e->lstExplore, "B"))) << "albums move by category only";
}

TEST_F(ExplorerTest, PageDroppedOnAPageOfAnotherAlbumGoesBeforeIt) {
  const int a = addAlbum("A");
  addPage("a1");
  addPage("a2");
  addPage("a3");
  const int b = addAlbum("B");
  addPage("b1");
  addPage("b2");
  TfExplorer* e = openExplorer(0);
  QTreeWidget* t = e->lstExplore;
  expandAlbums(t);
  // The main window shows a2 when the drag starts.
  e->lstExploreChanging(node(t, "a2"));
  ASSERT_EQ(dm->ibPageNAME->AsString(), "a2");
  e->DropOn(node(t, "a2"), node(t, "b2"));

  EXPECT_EQ(pageOrder(a), (QStringList{"1 a1", "2 a3"}));
  EXPECT_EQ(pageOrder(b), (QStringList{"1 b1", "2 a2", "3 b2"}));
  EXPECT_EQ(tree(t), (QStringList{"A", "  a1", "  a3", "B", "  b1", "  a2", "  b2"}));
  EXPECT_EQ(dm->ibAlbumALBUM_KEY->AsInteger(), b) << "the moved page is shown in its new album";
  EXPECT_EQ(dm->ibPageNAME->AsString(), "a2");
  dm->Rollback();
  EXPECT_EQ(pageOrder(b), (QStringList{"1 b1", "2 a2", "3 b2"})) << "the move is committed";
}

TEST_F(ExplorerTest, AlbumDroppedOnAnotherCategoryKeepsTheCurrentAlbum) {
  addAlbum("A", "One");
  const int b = addAlbum("B", "Two");
  TfExplorer* e = openExplorer(1);
  QTreeWidget* t = e->lstExplore;
  e->DropOn(node(t, "A"), node(t, "B"));
  EXPECT_EQ(tree(t), (QStringList{"One", "Two", "  B", "  A"})) << "the emptied category stays until a refresh";
  EXPECT_EQ(dm->ibAlbumALBUM_KEY->AsInteger(), b);
  dm->Rollback();
  ASSERT_TRUE(dm->ibAlbum.Locate("NAME", "A"));
  EXPECT_EQ(dm->ibAlbumALBUMTHEME->AsString(), "Two");
}

TEST_F(ExplorerTest, RenamesAreCheckedAndCommitted) {
  addAlbum("Summer");
  addAlbum("Winter");
  addPage("Snow");
  TfExplorer* e = openExplorer(0);
  QTreeWidget* t = e->lstExplore;

  e->lstExploreEdited(node(t, "Winter"), "  summer ");
  EXPECT_EQ(node(t, "Winter") != nullptr, true) << "a name another album has in other letters is refused";
  ASSERT_FALSE(env.ui.shown.isEmpty());
  EXPECT_TRUE(env.ui.shown.last().texts.join(' ').contains("summer"));

  e->lstExploreEdited(node(t, "Winter"), "  Cold days ");
  e->lstExploreEdited(node(t, "Snow"), "Ice");
  dm->Rollback();
  EXPECT_EQ(dm->ibAlbumNAME->AsString(), "Cold days");
  EXPECT_EQ(dm->ibPageNAME->AsString(), "Ice");
  EXPECT_EQ(w->lblHeadAlbumName->text(), "Cold days");
  EXPECT_NE(node(t, "Cold days"), nullptr);
  EXPECT_NE(node(t, "Ice"), nullptr);
}

TEST_F(ExplorerTest, RenamingTheBlankCategoryGivesItsAlbumsTheName) {
  addAlbum("A", "");
  addAlbum("B", " ");
  addAlbum("C", "Kept");
  TfExplorer* e = openExplorer(1);
  e->lstExploreEdited(node(e->lstExplore, "(No category)"), "Family");
  dm->Rollback();
  for (const char* name : {"A", "B"}) {
    ASSERT_TRUE(dm->ibAlbum.Locate("NAME", name));
    EXPECT_EQ(dm->ibAlbumALBUMTHEME->AsString(), "Family") << name;
  }
  ASSERT_TRUE(dm->ibAlbum.Locate("NAME", "C"));
  EXPECT_EQ(dm->ibAlbumALBUMTHEME->AsString(), "Kept");
}

TEST_F(ExplorerTest, SearchFindsPicturesTextsAndReportsTheEnd) {
  addAlbum("Trip", "Travel");
  addPage("Arrival");
  addPage("Harbour");
  addPicture("the old LIGHTHOUSE at dusk");
  addPage("Departure", "lighthouse again");
  addPicture("lighthouse from the boat");
  TfExplorer* e = openExplorer(0);
  QTreeWidget* t = e->lstExplore;

  EXPECT_TRUE(e->Locate(fdNext, t->topLevelItem(0), "lighthouse"));
  EXPECT_EQ(t->currentItem()->text(0), "Harbour");
  EXPECT_EQ(e->panStatus->text(), gQivLang.Text(1400));
  EXPECT_TRUE(e->Locate(fdNext, t->currentItem(), "lighthouse"));
  EXPECT_EQ(t->currentItem()->text(0), "Departure");
  EXPECT_EQ(e->panStatus->text(), gQivLang.Text(1402));
  EXPECT_FALSE(e->Locate(fdNext, t->currentItem(), "lighthouse"));
  EXPECT_EQ(e->panStatus->text(), gQivLang.Text(1401));
  // The start node itself is never tested: backwards onto the album.
  EXPECT_TRUE(e->Locate(fdPrevious, node(t, "Arrival"), "TRIP"));
  EXPECT_EQ(t->currentItem()->text(0), "Trip");
  EXPECT_EQ(e->panStatus->text(), gQivLang.Text(1398));
  EXPECT_FALSE(e->Locate(fdNext, t->topLevelItem(0), "Trip")) << "only after the start node";
}

TEST_F(ExplorerTest, RefreshKeepsTheSelectionAndHooksFollowChanges) {
  addAlbum("A", "One");
  addPage("a1");
  addPage("a2");
  TfExplorer* e = openExplorer(1);
  QTreeWidget* t = e->lstExplore;
  EXPECT_EQ(t->currentItem()->text(0), "a2") << "the current page is selected";
  e->Refresh();
  EXPECT_EQ(t->currentItem()->text(0), "a2");

  // The album's category changed elsewhere (its properties): the node moves
  // and the emptied category goes.
  dm->ibAlbum.Edit();
  dm->ibAlbumALBUMTHEME->SetAsString("Two");
  dm->ibAlbum.Post();
  EXPECT_EQ(tree(t), (QStringList{"Two", "  A", "    a1", "    a2"}));
  dm->ibPage.Edit();
  dm->ibPageNAME->SetAsString("second");
  dm->ibPage.Post();
  EXPECT_NE(node(t, "second"), nullptr);
}

TEST_F(ExplorerTest, ALockedAlbumChosenInTheTreeStaysClosed) {
  addAlbum("Open");
  addPage("o1");
  addAlbum("Secret", "", "1234");
  addPage("s1");
  addPicture("hidden");
  ASSERT_TRUE(dm->ibAlbum.Locate("NAME", "Open"));
  openWindow();
  w->ValidateSecurity();
  TfExplorer* e = openExplorer(0);
  expandAlbums(e->lstExplore);
  auto locked = [e](const char* name) {
    return static_cast<TRecordAlbum*>(TfExplorer::RecordOf(node(e->lstExplore, name)))->LockedState;
  };
  EXPECT_TRUE(locked("Secret")) << "the padlock shows";
  EXPECT_FALSE(locked("Open"));
  env.ui.passCodes = {"wrong"};
  e->lstExploreChanging(node(e->lstExplore, "s1"));
  EXPECT_EQ(dm->ibAlbumNAME->AsString(), "Secret");
  EXPECT_FALSE(w->FPasswordValide);
  EXPECT_TRUE(w->FLockView);
  for (TMovingImage* c : w->ImgList) EXPECT_TRUE(c->isHidden()) << "no picture of the locked album is shown";
}

// Building the tree counts the pictures of the current album's pages only:
// another album's pages are read and counted when it is expanded, and a
// page's line then shows its count.
TEST_F(ExplorerTest, PicturesAreCountedWhenTheirAlbumIsExpanded) {
  addAlbum("Other", "Travel");
  addPage("o1");
  addPicture("p");
  addPicture("p");
  addPage("o2");
  addAlbum("Shown", "Travel");
  addPage("s1");
  addPicture("p");
  for (int view : {0, 1}) {
    SCOPED_TRACE(view);
    if (w) {
      w->ReleaseExplorer();
      w.reset();
    }
    ASSERT_TRUE(dm->ibAlbum.Locate("NAME", "Shown"));
    TfExplorer* e = openExplorer(view);
    QTreeWidget* t = e->lstExplore;
    auto count = [t](const char* page) {
      return static_cast<TRecordPage*>(TfExplorer::RecordOf(node(t, page)))->ImageCount;
    };
    ASSERT_EQ(t->currentItem()->text(0), "s1");
    EXPECT_EQ(count("s1"), 1);
    EXPECT_TRUE(e->lblData2->text().endsWith(" 1\u00A0picture")) << e->lblData2->text().toStdString();
    ASSERT_FALSE(node(t, "Other")->isExpanded());
    EXPECT_EQ(node(t, "o1"), nullptr) << "another album's pages are read when it is expanded";

    node(t, "Other")->setExpanded(true);  // as the user's click does
    EXPECT_EQ(count("o1"), TRecordPage::kNotCounted) << "counted once the expanded album is on screen";
    QCoreApplication::processEvents();
    EXPECT_EQ(count("o1"), 2);
    EXPECT_EQ(count("o2"), 0);
    // The main window goes to o1: its line shows the count read on expanding.
    ASSERT_TRUE(dm->ibAlbum.Locate("NAME", "Other"));
    ASSERT_TRUE(dm->ibPage.Locate("NAME", "o1"));
    e->SetNodeFocus();
    EXPECT_EQ(t->currentItem()->text(0), "o1");
    EXPECT_TRUE(e->lblData2->text().endsWith(" 2\u00A0pictures")) << e->lblData2->text().toStdString();
  }
}

// Opened by the start-up, the window shows at once and its tree comes at
// the next turns of the event loop, ending on the current page; an explorer
// closed before then reads nothing.
TEST_F(ExplorerTest, OpenedInStepsTheWindowComesFirstAndThenItsTree) {
  addAlbum("Other");
  addPage("o1");
  addAlbum("Shown");
  addPage("s1");
  addPicture("p");
  openWindow();
  TIniFile(env.path("ZazEvi.ini")).WriteInteger(PV_EXPLORER_SECTION, "cboSortView", 0);
  w->CreateExplorer(true);
  w->ReleaseExplorer();
  QCoreApplication::processEvents();

  w->CreateExplorer(true);
  TfExplorer* e = w->FExplorer;
  ASSERT_NE(e, nullptr);
  EXPECT_TRUE(e->isVisible());
  EXPECT_FALSE(e->Builded());
  EXPECT_EQ(e->lstExplore->topLevelItemCount(), 0) << "nothing read in the turn that made the window";
  QTreeWidget* t = e->lstExplore;
  ASSERT_TRUE(QTest::qWaitFor([&] { return e->Builded() && t->currentItem() && t->currentItem()->text(0) == "s1"; }));
  EXPECT_EQ(tree(t), (QStringList{"Other", "Shown", "  s1"}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return e->lblData2->text().endsWith(" 1\u00A0picture"); }))
      << e->lblData2->text().toStdString();
}

// Albums enough for several steps of the start-up's fill, their names in
// another order than their keys, a few without category.
void AddManyAlbums(TDM& ADM, int ACount) {
  QStringList rows;
  for (int a = 1; a <= ACount; ++a)
    rows << QString("INSERT INTO ALBUM (ALBUM_KEY, NAME, ALBUMTHEME, ASKPASS, READONLY) VALUES "
                    "(GEN_ID(GEN_ALBUM, 1), 'Album %1', '%2', 'F', 'F')")
                .arg(ACount + 1 - a, 4, 10, QChar('0'))
                .arg(a % 9 == 0 ? QString() : QString("Theme %1").arg(a % 7));
  ExecCommitted(ADM.PictavoDatabase, ADM.PictavoTransaction, rows);
}

// Opened by the start-up, an explorer of many albums fills its tree a step
// at each turn: in the end every album is there once, in the order and
// under the categories a full read gives, in both views; a refresh made
// while it fills leaves one tree, not the refresh's and the rest of the
// fill's.
struct ExplorerFilledInSteps : ExplorerTest, ::testing::WithParamInterface<int> {};

TEST_P(ExplorerFilledInSteps, EveryAlbumOnceInTheFullReadsOrder) {
  constexpr int kAlbums = 650;
  AddManyAlbums(*dm, kAlbums);
  addPage("first page");
  openWindow();
  TIniFile(env.path("ZazEvi.ini")).WriteInteger(PV_EXPLORER_SECTION, "cboSortView", GetParam());
  w->CreateExplorer(true);
  TfExplorer* e = w->FExplorer;
  QTreeWidget* t = e->lstExplore;
  ASSERT_TRUE(QTest::qWaitFor([&] { return e->Builded() && t->currentItem(); }, 20000));
  const QStringList stepped = tree(t);
  e->Refresh();
  const QStringList full = tree(t);
  EXPECT_EQ(stepped, full);
  EXPECT_EQ(full.filter(QRegularExpression("^ *Album \\d{4}$")).size(), kAlbums);
  EXPECT_EQ(QStringList(full).removeDuplicates(), 0);

  // Again, refreshed as soon as the first albums show.
  w->ReleaseExplorer();
  w->CreateExplorer(true);
  e = w->FExplorer;
  t = e->lstExplore;
  ASSERT_TRUE(QTest::qWaitFor([&] { return t->topLevelItemCount() > 0; }, 20000));
  ASSERT_FALSE(e->Builded()) << "the tree was made in one turn";
  e->Refresh();
  QTest::qWait(200);
  EXPECT_EQ(tree(t), full);
}

INSTANTIATE_TEST_SUITE_P(Views, ExplorerFilledInSteps, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& AInfo) {
                           return AInfo.param == 0 ? std::string("ByAlbum") : std::string("ByCategory");
                         });

// An album of more pages than are counted in one turn: every page gets its
// own count, the last step a short one.
TEST_F(ExplorerTest, AnAlbumOfManyPagesIsCountedPageByPage) {
  addAlbum("Big");
  QList<QPair<QString, int>> expected;
  for (int i = 1; i <= 23; ++i) {
    const QString name = QString("b%1").arg(i);
    addPage(name);
    for (int k = 0; k < i % 4; ++k) addPicture("p");
    expected << qMakePair(name, i % 4);
  }
  addAlbum("Shown");
  addPage("s1");
  TfExplorer* e = openExplorer(0);
  QTreeWidget* t = e->lstExplore;
  auto count = [t](const QString& page) {
    return static_cast<TRecordPage*>(TfExplorer::RecordOf(node(t, page)))->ImageCount;
  };
  node(t, "Big")->setExpanded(true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return count("b23") != TRecordPage::kNotCounted; }));
  for (const auto& [name, pictures] : expected) EXPECT_EQ(count(name), pictures) << name.toStdString();
}

// A catalogue has many albums: the tree is built from the albums alone, and
// an album's pages are read when it is expanded, when the main window shows
// it, or when a search or a drop reaches it.
TEST_F(ExplorerTest, AnAlbumsPagesAreReadWhenItIsExpandedOrShown) {
  const int other = addAlbum("Other");
  addPage("o1");
  addPage("o2");
  addAlbum("Empty");
  addAlbum("Third");
  addPage("t1");
  addPage("t2");
  addPage("t3");
  addAlbum("Shown");
  addPage("s1");
  TfExplorer* e = openExplorer(0);
  QTreeWidget* t = e->lstExplore;
  EXPECT_EQ(tree(t), (QStringList{"Empty", "Other", "Shown", "  s1", "Third"})) << "the current album's pages only";
  EXPECT_EQ(node(t, "Other")->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator) << "it may be expanded";
  node(t, "Empty")->setExpanded(true);
  EXPECT_EQ(node(t, "Empty")->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicatorWhenChildless)
      << "read, an album without pages offers nothing to expand";

  // The main window goes to another album (its lists, its picker): the tree follows.
  ASSERT_TRUE(dm->ibAlbum.Locate("ALBUM_KEY", other));
  e->SetNodeFocus();
  EXPECT_EQ(t->currentItem()->text(0), "o1");
  EXPECT_EQ(tree(t), (QStringList{"Empty", "Other", "  o1", "  o2", "Shown", "  s1", "Third"}));

  // The user chooses an album not read yet: its line counts its pages.
  e->lstExploreChanging(node(t, "Third"));
  EXPECT_EQ(dm->ibAlbumNAME->AsString(), "Third");
  EXPECT_TRUE(e->lblData2->text().endsWith(", 3\u00A0pages")) << e->lblData2->text().toStdString();
  EXPECT_EQ(node(t, "Third")->childCount(), 3);

  // F5 starts again from the albums, the current one read.
  e->Refresh();
  EXPECT_EQ(tree(t), (QStringList{"Empty", "Other", "Shown", "Third", "  t1", "  t2", "  t3"}));
}

// The search meets the pages of albums not read yet where it always met
// them, after their album forwards and before it backwards.
TEST_F(ExplorerTest, SearchReadsThePagesOfAlbumsOnItsWay) {
  addAlbum("Alpha");
  addPage("a1");
  addPage("a2");
  addPicture("the LIGHTHOUSE at dusk");
  addAlbum("Beta");
  addPage("b1", "lighthouse again");
  addAlbum("Gamma");
  addPage("g1");
  TfExplorer* e = openExplorer(0);
  QTreeWidget* t = e->lstExplore;
  ASSERT_EQ(node(t, "a1"), nullptr);
  const struct {
    TFindDirection direction;
    const char* from;  // nullptr: the node selected by the previous search
    const char* found;  // nullptr: nothing found
    int status;
  } steps[] = {
      {fdNext, "Alpha", "a2", 1400}, {fdNext, nullptr, "b1", 1399}, {fdNext, nullptr, nullptr, 1401},
      {fdPrevious, "g1", "b1", 1399}, {fdPrevious, nullptr, "a2", 1400}, {fdPrevious, nullptr, nullptr, 1401},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(std::string(s.from ? s.from : "selection") + (s.direction == fdNext ? " next" : " previous"));
    if (s.from) {
      // Back on the last album, nothing read but that album.
      e->lstExploreChanging(node(t, "Gamma"));
      e->Refresh();
      ASSERT_EQ(node(t, "a1"), nullptr);
    }
    QTreeWidgetItem* start = s.from ? node(t, s.from) : t->currentItem();
    EXPECT_EQ(e->Locate(s.direction, start, "lighthouse"), s.found != nullptr);
    if (s.found) {
      EXPECT_EQ(t->currentItem()->text(0), s.found);
    }
    EXPECT_EQ(e->panStatus->text(), gQivLang.Text(s.status));
  }
  // From an album not read yet, its first page comes next.
  e->Refresh();
  EXPECT_TRUE(e->Locate(fdNext, node(t, "Alpha"), "a1"));
  EXPECT_EQ(t->currentItem()->text(0), "a1");
}

// A page dropped on an album not read yet, or moved there by the main
// window, takes its place among that album's pages.
TEST_F(ExplorerTest, PagesMovedToAlbumsNotReadYetJoinTheirPages) {
  const int a = addAlbum("A");
  addPage("a1");
  addPage("a2");
  addAlbum("B");
  addPage("b1");
  addPage("b2");
  TfExplorer* e = openExplorer(0);
  QTreeWidget* t = e->lstExplore;
  ASSERT_EQ(node(t, "a1"), nullptr);
  e->DropOn(node(t, "b2"), node(t, "A"));
  EXPECT_EQ(pageOrder(a), (QStringList{"1 a1", "2 a2", "3 b2"}));
  EXPECT_EQ(tree(t), (QStringList{"A", "  a1", "  a2", "  b2", "B", "  b1"}));

  // The main window moves b1 to the first place of A, a refresh having left A unread.
  e->lstExploreChanging(node(t, "b1"));
  e->Refresh();
  ASSERT_EQ(node(t, "a1"), nullptr);
  w->MovePageTo(a, 1);
  EXPECT_EQ(pageOrder(a), (QStringList{"1 b1", "2 a1", "3 a2", "4 b2"}));
  EXPECT_EQ(tree(t), (QStringList{"A", "  b1", "  a1", "  a2", "  b2", "B"}));
  EXPECT_EQ(t->currentItem()->text(0), "b1");
}

}  // namespace

namespace {

// The page's line under the tree: its date in the program's language (the
// desktop's is American here), no date no comma, singular and plural by each
// language's rule.
TEST_F(ExplorerTest, ThePageLineSpeaksTheProgramLanguage) {
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  addAlbum("A");
  addPage("dated");
  dm->ibPage.Edit();
  dm->ibPagePAGEDATE->SetAsDate(QDate(2026, 12, 13));
  dm->ibPage.Post();
  dm->Commit();
  addPage("undated");
  dm->ibPage.Edit();
  dm->ibPagePAGEDATE->Clear();  // a new page is dated today
  dm->ibPage.Post();
  dm->Commit();
  TfExplorer* e = openExplorer(0);
  const struct {
    TLangCode lang;
    const char* page;
    int pictures;
    const char* line;
  } cases[] = {
      {lcEnglish, "dated", 0, "13/12/2026, 0\u00A0pictures"}, {lcFrench, "dated", 0, "13/12/2026, 0\u00A0image"},
      {lcEnglish, "undated", 0, "0\u00A0pictures"},           {lcFrench, "undated", 0, "0\u00A0image"},
      {lcEnglish, "undated", 1, "1\u00A0picture"},            {lcFrench, "undated", 1, "1\u00A0image"},
      {lcEnglish, "undated", 2, "2\u00A0pictures"},           {lcFrench, "undated", 2, "2\u00A0images"},
  };
  int added = 0;  // all on the undated page
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    gQivLang.SetLangCode(c.lang);
    e->lstExploreChanging(node(e->lstExplore, c.page));
    for (; added < c.pictures; ++added) addPicture("p");
    e->UpdatePageNode();
    EXPECT_EQ(e->lblData2->text(), QString::fromUtf8(c.line));
  }
  gQivLang.SetLangCode(lcEnglish);
  QLocale::setDefault(QLocale::c());
}

// Names the narrow tree cuts show whole on hover, tags and all as typed; a
// name shown whole has no tool tip.
TEST_F(ExplorerTest, ANameShownCutShowsWholeOnHover) {
  const QString first = "Vacances <b>x</b> en Bretagne", second = "Vacances <b>x</b> en Bretagne (2)";
  addAlbum(first);
  addAlbum(second);
  addAlbum("Ski");
  TfExplorer* e = openExplorer(0);
  e->show();
  QCoreApplication::processEvents();
  auto hover = [&](const QString& name) {
    QTreeWidgetItem* n = node(e->lstExplore, name);
    EXPECT_NE(n, nullptr) << name.toStdString();
    if (!n) return QString();
    const QPoint at = e->lstExplore->visualItemRect(n).center();
    QHelpEvent help(QEvent::ToolTip, at, e->lstExplore->viewport()->mapToGlobal(at));
    QApplication::sendEvent(e->lstExplore->viewport(), &help);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
  };
  EXPECT_EQ(hover("Ski"), QString());
  for (const QString& name : {first, second}) {
    SCOPED_TRACE(name.toStdString());
    const QString tip = hover(name);
    ASSERT_FALSE(tip.isEmpty());
    QTextDocument shown;
    shown.setHtml(tip);
    EXPECT_EQ(shown.toPlainText(), name) << tip.toStdString();
  }
  QToolTip::hideText();
}

// The information panel's heading keeps one line above "Changed on ...":
// a long name is cut there and shows whole on hover; a short one shows as
// it is, with no tip.
TEST_F(ExplorerTest, ALongNameInTheInformationPanelIsCutAndWholeOnHover) {
  const QString longName = "Vacances <b>x</b> chez les cousins";
  const int longKey = addAlbum(longName);
  const int skiKey = addAlbum("Ski");
  TfExplorer* e = openExplorer(0);
  e->show();
  QCoreApplication::processEvents();
  for (const QString& name : {longName, QString("Ski")}) {
    SCOPED_TRACE(name.toStdString());
    ASSERT_TRUE(dm->ibAlbum.Locate("ALBUM_KEY", name == longName ? longKey : skiKey));
    e->SetNodeFocus();
    QLabel* heading = e->lblData1;
    ASSERT_TRUE(heading->isVisible());
    EXPECT_LE(heading->fontMetrics().horizontalAdvance(heading->text()), heading->width());
    EXPECT_LE(heading->geometry().bottom(), e->lblData2->geometry().top()) << "no overlap with the line below";
    if (name == "Ski") {
      EXPECT_EQ(heading->text(), name);
      EXPECT_TRUE(heading->toolTip().isEmpty());
      continue;
    }
    EXPECT_TRUE(heading->text().endsWith(QChar(0x2026))) << heading->text().toStdString();
    QTextDocument tip;
    tip.setHtml(heading->toolTip());
    EXPECT_EQ(tip.toPlainText(), name);
    // Wider, it shows more of the name.
    const QString narrow = heading->text();
    e->resize(e->width() + 200, e->height());
    QCoreApplication::processEvents();
    EXPECT_GT(heading->text().size(), narrow.size());
  }
}

// At the size the main window gives it, the view list shows its entries and
// the title bar its title whole, in both languages.
TEST_F(ExplorerTest, ItsTextsFitAtTheDefaultSize) {
  addAlbum("A");
  addPage("a1");
  for (TLangCode lang : {lcEnglish, lcFrench}) {
    SCOPED_TRACE(int(lang));
    gQivLang.SetLangCode(lang);
    TfExplorer* e = openExplorer(1);
    e->resize(e->size());  // as shown
    QCoreApplication::processEvents();
    QComboBox* list = e->cboSortView;
    QStyleOptionComboBox opt;
    opt.initFrom(list);
    opt.rect = list->rect();
    const QRect field = list->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, list);
    const QFontMetrics fm(list->font());
    ASSERT_EQ(list->count(), 2);
    for (int i = 0; i < list->count(); ++i)
      EXPECT_GE(field.width(), fm.horizontalAdvance(list->itemText(i))) << list->itemText(i).toStdString();
    EXPECT_EQ(list->itemText(1), lang == lcFrench ? QString::fromUtf8("Classement par catégorie")
                                                  : QString("Classification by category"));
    QFont bold = QApplication::font("QMdiSubWindowTitleBar");
    bold.setBold(true);
    // Room left for the icon and the close button beside the title.
    EXPECT_GE(e->width() - QFontMetrics(bold).horizontalAdvance(e->windowTitle()), 48)
        << e->windowTitle().toStdString();
    w->ReleaseExplorer();
    w.reset();
  }
  gQivLang.SetLangCode(lcEnglish);
}

// The explorer stays on top of every window: a modal window over its place
// would be covered, so it hides while one is shown and comes back after.
TEST_F(ExplorerTest, ModalWindowsOverItsPlaceHideItUntilTheyGo) {
  TfExplorer* e = openExplorer(0);
  w->show();
  QCoreApplication::processEvents();
  ASSERT_TRUE(e->isVisible());
  const QRect place = e->frameGeometry();
  const QRect away(w->frameGeometry().topLeft() + QPoint(20, 20), QSize(200, 120));
  ASSERT_FALSE(away.intersects(place));
  struct Case {
    const char* name;
    Qt::WindowStates state;
    QRect geometry;
    bool modal;
    bool hides;
  };
  const Case cases[] = {
      {"maximised modal window (print preview)", Qt::WindowMaximized, away, true, true},
      {"full-screen modal window (viewer)", Qt::WindowFullScreen, away, true, true},
      {"modal window over its place (picture editor)", Qt::WindowNoState, place.adjusted(-300, -20, 20, 20), true,
       true},
      {"modal window elsewhere", Qt::WindowNoState, away, true, false},
      {"window that is not modal", Qt::WindowMaximized, away, false, false},
  };
  for (const Case& c : cases) {
    QDialog d(c.modal ? nullptr : w.get());
    d.setGeometry(c.geometry);
    d.setWindowState(c.state);
    if (c.modal) d.setWindowModality(Qt::ApplicationModal);
    d.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(e->isVisible(), !c.hides) << c.name;
    EXPECT_EQ(e->SteppedAside(), c.hides) << c.name;
    d.hide();
    QCoreApplication::processEvents();
    EXPECT_TRUE(e->isVisible()) << c.name << ": back when the window goes";
    EXPECT_EQ(e->frameGeometry(), place) << c.name;
  }
  // A tool window of a modal window (the editor's palette) over its place.
  {
    QDialog editor;
    editor.setGeometry(away);
    editor.setWindowModality(Qt::ApplicationModal);
    editor.show();
    QWidget palette(&editor, Qt::Tool);
    palette.setGeometry(QRect(place.topLeft(), QSize(120, 90)));
    palette.show();
    QCoreApplication::processEvents();
    EXPECT_FALSE(e->isVisible()) << "under the palette";
    palette.hide();
    editor.hide();
    QCoreApplication::processEvents();
    EXPECT_TRUE(e->isVisible());
  }
  // A question of the explorer's own sits above it.
  QDialog own(e);
  own.setGeometry(place);
  own.setWindowModality(Qt::ApplicationModal);
  own.show();
  QCoreApplication::processEvents();
  EXPECT_TRUE(e->isVisible());
}

}  // namespace

namespace {

// The user presses a page of 30 large pictures that is not the current one
// and drags it at once onto another album, collapsed or expanded: the drop
// comes while the page's pictures are still being read (here held back in
// the read pool). The press has ended its page change by then, the drop
// moves the page at once, once, and the pictures arrive on the moved page.
class ExplorerDropWhileLoading : public ExplorerTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ExplorerDropWhileLoading, MovesThePageAtOnce) {
  const bool expanded = GetParam();
  const int a = addAlbum("A");
  const int a1 = addPage("a1");
  const int big = addPage("Big");
  const int b = addAlbum("B");
  addPage("b1");
  addPage("b2");
  WriteBigPictures(30);
  ExecCommitted(dm->PictavoDatabase, dm->PictavoTransaction, BigPictureRows(big, 30, 5001));
  ASSERT_TRUE(dm->ibAlbum.Locate("ALBUM_KEY", a));
  ASSERT_TRUE(dm->ibPage.Locate("PAGE_KEY", a1));
  openWindow();
  w->show();
  TfExplorer* e = openExplorer(0);
  e->show();
  QCoreApplication::processEvents();
  QTreeWidget* t = e->lstExplore;
  if (expanded) node(t, "B")->setExpanded(true);
  ASSERT_NE(node(t, "Big"), nullptr);
  ASSERT_EQ(node(t, "b1") != nullptr, expanded);

  TWatchdog dog(120, "a page dropped while it loads");
  // Every thread of the read pool busy until released: a window that waited
  // for a read would wait until the holders give up.
  const int threads = PageReadPool().MaxThreads();
  QSemaphore started, release;
  std::atomic<int> gaveUp{0};
  for (int i = 0; i < threads; ++i)
    PageReadPool().Start([&] {
      started.release();
      if (!release.tryAcquire(1, 6000)) ++gaveUp;
    });
  started.acquire(threads);
  QTest::mousePress(t->viewport(), Qt::LeftButton, {}, t->visualItemRect(node(t, "Big")).center());
  EXPECT_EQ(dm->ibPagePAGE_KEY->AsInteger(), big);
  EXPECT_FALSE(e->OnChangingRunning()) << "the press ended its page change";
  EXPECT_TRUE(w->PicturesArriving());
  // The drag ends on the other album (its controls may still be being made:
  // the move finishes them first).
  e->DropOn(node(t, "Big"), node(t, "B"));
  EXPECT_FALSE(e->DropPending()) << "the drop was carried out at once";
  EXPECT_EQ(pageOrder(b), (QStringList{"1 b1", "2 b2", "3 Big"}));
  release.release(threads);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !w->PicturesArriving() && !e->DropPending(); }, 60000));
  PageReadPool().Pool().waitForDone();
  EXPECT_EQ(gaveUp, 0) << "the window waited for a read";

  EXPECT_EQ(pageOrder(a), QStringList{"1 a1"});
  EXPECT_EQ(pageOrder(b), (QStringList{"1 b1", "2 b2", "3 Big"}));
  EXPECT_EQ(tree(t), (QStringList{"A", "  a1", "B", "  b1", "  b2", "  Big"}));
  EXPECT_EQ(dm->ibAlbumALBUM_KEY->AsInteger(), b);
  EXPECT_EQ(dm->ibPagePAGE_KEY->AsInteger(), big);
  ASSERT_EQ(w->ImgList.size(), 30);
  for (TMovingImage* c : w->ImgList) EXPECT_FALSE(c->Glyph().isNull());
  EXPECT_EQ(QueryCount(dm->PictavoDatabase, dm->PictavoTransaction,
                       QString("SELECT COUNT(*) FROM PICTURE WHERE PICTPAGE_KEY = %1").arg(big)),
            30);
}

INSTANTIATE_TEST_SUITE_P(Targets, ExplorerDropWhileLoading, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) {
                           return std::string(i.param ? "OnAnExpandedAlbum" : "OnACollapsedAlbum");
                         });

// A page whose change was refused (another album's pass code not given) is
// not the main window's page: dropped, it stays, and the shown page too.
TEST_F(ExplorerTest, APageTheMainWindowDoesNotShowIsNotMoved) {
  const int a = addAlbum("A");
  const int a1 = addPage("a1");
  addPage("a2");
  const int b = addAlbum("B");
  addPage("b1");
  ASSERT_TRUE(dm->ibAlbum.Locate("ALBUM_KEY", a));
  ASSERT_TRUE(dm->ibPage.Locate("PAGE_KEY", a1));
  TfExplorer* e = openExplorer(0);
  QTreeWidget* t = e->lstExplore;
  expandAlbums(t);
  const QStringList inA = pageOrder(a), inB = pageOrder(b), shown = tree(t);
  e->DropOn(node(t, "a2"), node(t, "B"));
  EXPECT_EQ(pageOrder(a), inA);
  EXPECT_EQ(pageOrder(b), inB);
  EXPECT_EQ(tree(t), shown);
  EXPECT_EQ(dm->ibPagePAGE_KEY->AsInteger(), a1);
}

// The whole program in this process: the user presses the page of 30
// pictures in the explorer and drops it on the other album while it loads,
// and the session ends right then. The program ends as its quit command
// ends it, with 0, and the page is in one album only.
TEST(ExplorerQuit, ASignalDuringADropWhileThePageLoadsEndsWithZero) {
  TTestEnv env;
  env.writeMachineKey(QStringLiteral("ENGLISH"));
  const QString catalogue = MakeTestCatalogue(
      env, QStringList{"INSERT INTO ALBUM (ALBUM_KEY, NAME, READONLY) VALUES (1, 'A', 'F')",
                       "INSERT INTO ALBUM (ALBUM_KEY, NAME, READONLY) VALUES (2, 'B', 'F')",
                       "INSERT INTO \"PAGE\" (PAGE_KEY, PAGEALBUM_KEY, \"ORDER\", NAME, BGCOLOR) VALUES (11, 1, 1, 'a1', 0)",
                       "INSERT INTO \"PAGE\" (PAGE_KEY, PAGEALBUM_KEY, \"ORDER\", NAME, BGCOLOR) VALUES (12, 1, 2, 'Big', 0)",
                       "INSERT INTO \"PAGE\" (PAGE_KEY, PAGEALBUM_KEY, \"ORDER\", NAME, BGCOLOR) VALUES (21, 2, 1, 'b1', 0)"} +
               BigPictureRows(12, 30, 101));
  WriteBigPictures(30);
  // Every thread of the read pool busy until the signal is sent: the page
  // is still loading when the drop comes, however quickly its pictures
  // would otherwise be read.
  const int threads = PageReadPool().MaxThreads();
  QSemaphore started, release;
  for (int i = 0; i < threads; ++i)
    PageReadPool().Start([&] {
      started.release();
      release.tryAcquire(1, 60000);
    });
  started.acquire(threads);
  bool dropped = false, pressed = false;
  QTimer user, inLoad;
  user.setInterval(20);
  inLoad.setInterval(0);
  QObject::connect(&inLoad, &QTimer::timeout, [&] {
    TfExplorer* e = fMain ? fMain->FExplorer : nullptr;
    if (!e || !fMain->PicturesArriving()) return;
    inLoad.stop();
    auto find = [e](const QString& text) -> QTreeWidgetItem* {
      for (QTreeWidgetItemIterator it(e->lstExplore); *it; ++it)
        if ((*it)->text(0) == text) return *it;
      return nullptr;
    };
    e->DropOn(find("Big"), find("B"));
    dropped = true;
    ::kill(::getpid(), SIGTERM);
    release.release(threads);
  });
  QObject::connect(&user, &QTimer::timeout, [&] {
    if (!fMain || !fMain->isVisible() || QApplication::activeModalWidget()) return;
    user.stop();
    if (!fMain->FExplorer) fMain->CreateExplorer();
    TfExplorer* e = fMain->FExplorer;
    e->show();
    QTreeWidgetItem* page = nullptr;
    for (QTreeWidgetItemIterator it(e->lstExplore); *it; ++it)
      if ((*it)->text(0) == "A") (*it)->setExpanded(true);
    for (QTreeWidgetItemIterator it(e->lstExplore); *it; ++it)
      if ((*it)->text(0) == "Big") page = *it;
    if (!page) return;
    inLoad.start();
    pressed = true;
    QTest::mousePress(e->lstExplore->viewport(), Qt::LeftButton, {}, e->lstExplore->visualItemRect(page).center());
  });
  env.ui.answer = [&user](QDialog* d) {
    const std::optional<int> opened = OpenTheOfferedAlbum(d);
    if (!opened) return int(mrCancel);  // the splash
    user.start();
    return *opened;
  };
  int code = -1;
  {
    TWatchdog dog(120, "a quit signal during a drop while the page loads");
    code = RunPictavo(*qApp);
  }
  if (!dropped) release.release(threads);
  PageReadPool().Pool().waitForDone();
  LetLoopsRunAgain();
  EXPECT_TRUE(pressed);
  EXPECT_TRUE(dropped);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(QueryTestScalar(catalogue, "SELECT COUNT(*) FROM \"PAGE\" WHERE PAGE_KEY = 12").toInt(), 1);
  EXPECT_EQ(QueryTestScalar(catalogue, "SELECT COUNT(*) FROM PICTURE WHERE PICTPAGE_KEY = 12").toInt(), 30);
  EXPECT_EQ(QueryTestScalar(catalogue, "SELECT COUNT(DISTINCT PAGEALBUM_KEY || '-' || \"ORDER\") FROM \"PAGE\"").toInt(), 3)
      << "no two pages share a place";
  const QString log = ReadTextFile(env.path("Pictavo.log"));
  EXPECT_GT(log.lastIndexOf("Close application"), log.lastIndexOf("Open application"));
}

}  // namespace
