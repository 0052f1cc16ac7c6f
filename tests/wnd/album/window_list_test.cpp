// The album and page pickers and the start-up chooser on a real catalogue:
// the category filter, the panels they draw, choosing a row and the
// chooser's options.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QTest>

#include "dm/DataMod.h"
#include "lib/grid/DBCtrlGrid_Tesk.h"
#include "lib/lan/PvCpn.h"
#include "lib/lan/QivLan.h"
#include "platform/ProgramLocale.h"
#include "support/TestCatalogue.h"
#include "support/TestEnv.h"
#include "wnd/album/WindowList.h"

namespace {

struct WindowListTest : ::testing::Test {
  TTestEnv env;
  std::unique_ptr<TDM> dm;

  void SetUp() override {
    env.writeMachineKey("ENGLISH");
    MakeTestCatalogue(env);
    dm = std::make_unique<TDM>();
    ASSERT_TRUE(gQivLang.ImpDictFromFile(SourcePath("/assets/pictavo.dic")));
    // The album, padlock and page pictures of the panels, as installed.
    QDir().mkpath(env.path("ICONS/16"));
    for (const char* name : {"mimetypes/x-office-address-book", "emblems/emblem-readonly", "mimetypes/x-office-document"}) {
      const QString from = QString("/usr/share/icons/gnome/16x16/%1.png").arg(name);
      ASSERT_TRUE(QFile::copy(from, env.path("ICONS/16/") + QFileInfo(from).fileName())) << from.toStdString();
    }
  }
  int addAlbum(const QString& name, const QString& theme = QString(), const QString& password = QString(),
               const QString& description = QString()) {
    dm->ibAlbum.Append();
    dm->ibAlbumNAME->SetAsString(name);
    dm->ibAlbumALBUMTHEME->SetAsString(theme);
    dm->ibAlbumPASSWORD->SetAsString(password);
    dm->ibAlbumDESCRIPTION->SetAsString(description);
    dm->ibAlbum.Post();
    dm->Commit();
    return dm->ibAlbumALBUM_KEY->AsInteger();
  }
  int addPage(const QString& name, const QDate& date = QDate(), const QString& description = QString()) {
    dm->ibPage.Append();
    dm->ibPageNAME->SetAsString(name);
    dm->ibPageORDER->SetAsInteger(dm->ibPage.RecordCount() + 1);
    dm->ibPagePAGEDATE->SetAsDate(date);
    dm->ibPageDESCRIPTION->SetAsString(description);
    dm->ibPage.Post();
    dm->Commit();
    return dm->ibPagePAGE_KEY->AsInteger();
  }
  static QStringList names(TIBTable& t) {
    QStringList out;
    for (t.First(); !t.Eof(); t.Next()) out << t.FieldByName("NAME")->AsString();
    return out;
  }
};

TEST_F(WindowListTest, CategoryFilterBlankIsNoneAndCaseIsIgnored) {
  addAlbum("Alps", "Travel");
  addAlbum("Beach", "travel");
  addAlbum("Cousins", "");
  addAlbum("Dog", "   ");
  addAlbum("Easter", "Family");
  TfAlbumList d;
  d.show();
  EXPECT_EQ(d.cboCategory->itemText(0), "(all categories)");
  EXPECT_EQ(d.cboCategory->itemText(1), "(no category)");
  EXPECT_EQ(names(d.tTable), QStringList({"Alps", "Beach", "Cousins", "Dog", "Easter"}));
  d.cboCategory->setCurrentIndex(1);
  d.cboCategoryChange();
  EXPECT_EQ(names(d.tTable), QStringList({"Cousins", "Dog"}));
  const int travel = d.cboCategory->findText("Travel", Qt::MatchFixedString);
  ASSERT_GE(travel, 2);
  d.cboCategory->setCurrentIndex(travel);
  d.cboCategoryChange();
  EXPECT_EQ(names(d.tTable), QStringList({"Alps", "Beach"}));
  EXPECT_EQ(d.cboCategory->count(), 4) << "each category in use once";
}

TEST_F(WindowListTest, AlbumPanelsShowPadlockDetailsAndOpenOnDoubleClick) {
  addAlbum("Open", "", "", "First line\r\nsecond");
  addPage("P1");
  addPage("P2");
  addAlbum("Shut", "Travel", "PBKDF2$1$c2FsdA==$aGFzaA==");
  TfAlbumList d;
  d.show();
  d.CtrlGrid->RefreshPanels();
  const QList<TZoneDefinition> open = d.CtrlGrid->Zones(0), shut = d.CtrlGrid->Zones(1);
  ASSERT_EQ(open.size(), 2) << "the name and the description open the album";
  ASSERT_EQ(shut.size(), 1);
  EXPECT_GT(shut[0].Zone.left(), open[0].Zone.left() + 10) << "the padlock column pushes the name right";

  // A double click on the free part of the second panel opens that album.
  const QPoint free(d.CtrlGrid->width() - 30, 30 + 15);
  QTest::mouseDClick(d.CtrlGrid, Qt::LeftButton, {}, free);
  EXPECT_EQ(d.result(), mrOpen);
  EXPECT_EQ(d.tTable.FieldByName("NAME")->AsString(), "Shut");
  EXPECT_TRUE(d.CanClose());
}

TEST_F(WindowListTest, PagePickerListsTheAlbumsPagesInOrder) {
  const int album = addAlbum("Album");
  addPage("First", QDate(2024, 5, 1));
  addPage("Second", QDate(), "About the second");
  addAlbum("Other");
  addPage("Elsewhere");
  TfPageList d;
  d.tTable.SetFilter(QString("PageAlbum_Key = '%1'").arg(album));
  d.tTable.SetFiltered(true);
  d.show();
  EXPECT_EQ(names(d.tTable), QStringList({"First", "Second"}));
  d.CtrlGrid->RefreshPanels();
  EXPECT_EQ(d.CtrlGrid->Zones(0).size(), 1) << "a page without description: its details are not clickable";
  EXPECT_EQ(d.CtrlGrid->Zones(1).size(), 2) << "a page with a description: name and description open it";
  d.tTable.Last();
  d.DoEnterPress();
  EXPECT_EQ(d.result(), mrOpen);
  EXPECT_EQ(d.tTable.FieldByName("NAME")->AsString(), "Second");
}

// The chooser and the pickers write a date as every other list of the
// program does: the short date of the language, in either language.
TEST_F(WindowListTest, AlbumAndPagePanelsShowTheLanguagesShortDate) {
  env.clock.now = QDateTime(QDate(2026, 12, 14), QTime(9, 0));
  const int album = addAlbum("Winter");
  addPage("Snow", QDate(2026, 1, 31));
  for (const TLangCode lang : {lcEnglish, lcFrench}) {
    SCOPED_TRACE(lang == lcEnglish ? "English" : "French");
    gQivLang.SetLangCode(lang);
    ASSERT_EQ(ShortDateText(QDate(2026, 12, 14)), "14/12/2026");
    TfAlbumListOpenApp chooser;
    chooser.show();
    chooser.CtrlGrid->RefreshPanels();
    EXPECT_TRUE(chooser.CtrlGrid->PanelTexts(0).join("|").contains(gQivLang.Text(415) + " 14/12/2026"))
        << chooser.CtrlGrid->PanelTexts(0).join("|").toStdString();
    TfPageList pages;
    pages.tTable.SetFilter(QString("PageAlbum_Key = '%1'").arg(album));
    pages.tTable.SetFiltered(true);
    pages.show();
    pages.CtrlGrid->RefreshPanels();
    EXPECT_TRUE(pages.CtrlGrid->PanelTexts(0).join("|").contains(gQivLang.Text(409) + " 31/01/2026"))
        << pages.CtrlGrid->PanelTexts(0).join("|").toStdString();
  }
  gQivLang.SetLangCode(lcEnglish);
}

TEST_F(WindowListTest, StartUpChooserOnAnEmptyCatalogueCreates) {
  TfAlbumListOpenApp d;
  d.SetAllowCancel(false);
  d.show();
  EXPECT_FALSE(d.radOpenAlbum->isEnabled());
  EXPECT_TRUE(d.radCreateAlbum->isChecked());
  EXPECT_FALSE(d.CtrlGrid->isVisible());
  EXPECT_FALSE(d.btnCancel->isVisible());
  EXPECT_EQ(d.height(), 491);
  EXPECT_EQ(d.btnOpen->y(), 432);
  EXPECT_EQ(d.btnOpen->text(), "Next");
  d.DoEscapePress();
  d.reject();
  EXPECT_TRUE(d.isVisible()) << "only the next button closes it";
  d.DoEnterPress();
  EXPECT_EQ(d.result(), mrOpen);
  EXPECT_EQ(d.ActionMode(), oamCreate);
}

TEST_F(WindowListTest, StartUpChooserOpensTheChosenAlbumOrCreatesWhenTheFilterHidesAll) {
  addAlbum("Alps", "Travel");
  addAlbum("Beach", "Travel");
  {
    TfAlbumListOpenApp d;
    d.SetAllowCancel(false);
    d.show();
    EXPECT_TRUE(d.radOpenAlbum->isChecked());
    EXPECT_TRUE(d.CtrlGrid->isEnabled());
    d.tTable.Last();
    d.btnOpenClick();
    EXPECT_EQ(d.ActionMode(), oamOpen);
    EXPECT_EQ(d.tTable.FieldByName("NAME")->AsString(), "Beach");
  }
  TfAlbumListOpenApp d;
  d.show();
  d.cboCategory->setCurrentIndex(1);  // no category: none of them
  d.cboCategoryChange();
  d.btnOpenClick();
  EXPECT_EQ(d.ActionMode(), oamCreate);
  // Choosing to create disables the list.
  TfAlbumListOpenApp e;
  e.show();
  e.radCreateAlbum->click();
  EXPECT_FALSE(e.CtrlGrid->isEnabled());
  EXPECT_TRUE(e.CtrlGrid->isVisible()) << "albums exist: the list stays in sight";
  EXPECT_FALSE(e.cboCategory->isEnabled());
}

// A description longer than the panel ends in "…" at the panel's edge, in the
// start-up chooser as in the album picker, where it was cut mid-letter.
TEST_F(WindowListTest, LongDescriptionEndsInAnEllipsisAtThePanelsEdge) {
  const QString description =
      "A long description for an album of the summer holidays by the sea, with the whole family and the dog";
  addAlbum("Summer", "", "", description);
  TfAlbumListOpenApp chooser;
  chooser.show();
  TfAlbumList picker;
  picker.show();
  for (TfWindowList* d : {static_cast<TfWindowList*>(&chooser), static_cast<TfWindowList*>(&picker)}) {
    SCOPED_TRACE(d->objectName().toStdString());
    TDBCtrlGrid_Tesk* grid = d->CtrlGrid;
    grid->RefreshPanels();
    const QStringList texts = grid->PanelTexts(0);
    ASSERT_FALSE(texts.isEmpty());
    const QString shown = texts.last();
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(description.startsWith(shown.mid(2).chopped(1))) << "the description's beginning, whole letters";
    EXPECT_GT(shown.size(), 12) << "as much as the panel holds";
    // Its zone (the clickable description) stays inside the panel.
    const QList<TZoneDefinition> zones = grid->Zones(0);
    ASSERT_FALSE(zones.isEmpty());
    EXPECT_LE(zones.last().Zone.right(), grid->PanelWidth());
  }
  // A description that fits is shown whole.
  dm->ibAlbum.Edit();
  dm->ibAlbumDESCRIPTION->SetAsString("Short");
  dm->ibAlbum.Post();
  dm->Commit();
  TfAlbumList again;
  again.show();
  again.CtrlGrid->RefreshPanels();
  EXPECT_EQ(again.CtrlGrid->PanelTexts(0).last(), ", Short");
}

// The details of an album read as one sentence in both languages: the
// count stays with its noun (a no-break space), and the comma before the
// description and the category follows the text before it at once, where
// the grid's gap between two texts would read as a blank.
TEST_F(WindowListTest, AlbumDetailsKeepTheCountWithItsNounAndTheCommaWithIt) {
  addAlbum("Summer", "Travel", "", "A long description");
  addPage("P");
  const QString nb(QChar(0x00A0));
  for (const TLangCode lang : {lcEnglish, lcFrench}) {
    SCOPED_TRACE(lang == lcFrench ? "French" : "English");
    gQivLang.SetLangCode(lang);
    TfAlbumList d;
    d.show();
    d.CtrlGrid->RefreshPanels();
    const QStringList texts = d.CtrlGrid->PanelTexts(0);
    ASSERT_EQ(texts, QStringList({"Summer", ", Travel", texts.value(2).section(", ", 0, 0) + ", 1" + nb + "page", ", A long description"}));
    // The clickable name and description: each comma's text starts where
    // the text before it ends.
    const QList<TZoneDefinition> zones = d.CtrlGrid->Zones(0);
    ASSERT_EQ(zones.size(), 2);
    QFont grey = d.CtrlGrid->font();
    grey.setPixelSize(11);
    EXPECT_EQ(zones[1].Zone.left(), zones[0].Zone.left() + QFontMetrics(grey).horizontalAdvance(texts[2]));
  }
  gQivLang.SetLangCode(lcEnglish);
}

}  // namespace
