// The thumbnail tile: fitting and caption layout as plain arithmetic, then the
// tile as a real widget on the offscreen platform (captions, hint lines,
// hover, tool buttons, clicks).
#include <QEnterEvent>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

#include "cpn/ButtonImage.h"
#include "cpn/ButtonImageGeometry.h"
#include "dm/DataMod.h"
#include "lib/lan/QivLan.h"
#include "support/TestCatalogue.h"
#include "support/TestEnv.h"

namespace {

// One row of the fitting table: tile and source picture sizes, view mode, whether a card frames
// the picture, the caption block height, and the expected picture and card rectangles. A null card
// rectangle is expected both when there is no card and for the simple view.
struct TFitCase {
  const char* name;
  QSize tile, picture;
  TViewMode mode;
  bool polaroid;
  int caption;
  QRect picturePlace;
  QRect card;  // null: the card keeps its bounds
};

TEST(TileGeometry, FittingAndCentringTable) {
  // In the short card case the card reaches 2 pixels past the picture on the left, top and right,
  // and 8 pixels below it (picture 17..83 by 10..59, card 15..85 by 8..67). In the detailed case
  // the card reaches 2 pixels past the picture on every side.
  const TFitCase cases[] = {
      // 640 x 480 on a card in a 100 x 100 tile with a description and a date (C = 28).
      {"short card", {100, 100}, {640, 480}, vmShort, true, 28, {17, 10, 67, 50}, {15, 8, 71, 60}},
      // The detailed view puts the picture 10 pixels from the right edge.
      {"detailed card", {375, 100}, {640, 480}, vmDetailed, true, 0, {281, 18, 84, 63}, {279, 16, 88, 67}},
      {"simple card keeps its bounds", {125, 125}, {640, 480}, vmSimple, true, 0, {9, 22, 105, 79}, {}},
      // A glyph smaller than the button is not reduced.
      {"tool glyph", {26, 26}, {16, 16}, vmSimple, false, 0, {5, 4, 16, 16}, {}},
      // An even left edge moves one pixel left.
      {"even left", {100, 100}, {52, 40}, vmSimple, false, 0, {23, 29, 52, 40}, {}},
      {"no card, wide", {100, 100}, {300, 100}, vmSimple, false, 0, {1, 33, 97, 32}, {}},
      {"no card, short captions", {100, 100}, {100, 100}, vmShort, false, 28, {17, 3, 64, 64}, {}},
  };
  for (const TFitCase& c : cases) {
    // Each case runs through the pure function alone, so no widget or font is involved, and the
    // streamed name identifies a failing row.
    const tilegeo::TTileFit fit = tilegeo::FitPicture(c.tile, c.picture, c.mode, c.polaroid, c.caption);
    EXPECT_EQ(fit.Picture, c.picturePlace) << c.name;
    EXPECT_EQ(fit.Card, c.card) << c.name;
  }
  // In the short view one 14-pixel line is reserved per caption shown: both captions give 28 and
  // one gives 14. The detailed view reserves no block under the picture.
  EXPECT_EQ(tilegeo::CaptionBlockHeight(vmShort, true, true, 14), 28);
  EXPECT_EQ(tilegeo::CaptionBlockHeight(vmShort, false, true, 14), 14);
  EXPECT_EQ(tilegeo::CaptionBlockHeight(vmDetailed, true, true, 14), 0);
  // A tile too small for any picture still ends.
  EXPECT_EQ(tilegeo::FitPicture({10, 10}, {640, 480}, vmShort, true, 28).Picture.size(), QSize(0, 0));
}

TEST(TileGeometry, ShortCaptionIsCutWithinTheTile) {
  // A fixed 7-pixel advance per character makes widths exact: the 14-character text needs 98
  // pixels and is kept whole.
  auto measure = [](const QString& s) { return int(s.size()) * 7; };
  EXPECT_EQ(tilegeo::ShortCaption("Fourteen chars", 100, measure), "Fourteen chars") << "98 pixels fit";
  // 85 pixels hold 12 characters; the cut text is trimmed before the dots.
  EXPECT_EQ(tilegeo::ShortCaption("Sunset over the bay", 100, measure), "Sunset over…");
  // Only the end of the cut text is trimmed, so the first 12 characters "Sunset  over" keep their
  // inner double space.
  EXPECT_EQ(tilegeo::ShortCaption("Sunset  over the bay", 100, measure), "Sunset  over…");
  // Here the first 12 characters end on a letter, so nothing is trimmed before the ellipsis.
  EXPECT_EQ(tilegeo::ShortCaption("Sunset abcde fghij", 100, measure), "Sunset abcde…");
  // The short view stacks its lines from the bottom: the date sits 1 pixel above the lower edge
  // (100 - 14 - 1 = 85) and the description one line height above it at 71. Both start at x 1 and
  // span the tile width.
  const tilegeo::TShortCaptions lines = tilegeo::ShortCaptionLines({100, 100}, 14, true, true);
  EXPECT_EQ(lines.Date, QRect(1, 85, 100, 14));
  EXPECT_EQ(lines.Text, QRect(1, 71, 100, 14));
  // Without a date, the description moves down into the date's place.
  EXPECT_EQ(tilegeo::ShortCaptionLines({100, 100}, 14, true, false).Text, QRect(1, 85, 100, 14));
}

TEST(TileGeometry, DetailedLineReachingThePageLineIsHidden) {
  // Card at 279: lines 271 wide; the page and album lines take the last 28 pixels.
  tilegeo::TDetailedCaptions d = tilegeo::DetailedCaptionLines({375, 100}, 279, 14, {50, 60, 70, 80});
  // Widths 50 to 80 all fit the 271-pixel line, so each line is one 14-pixel line high, stacked
  // from y 4.
  EXPECT_EQ(d.Lines, (QList<QRect>{{4, 4, 271, 14}, {4, 18, 271, 14}, {4, 32, 271, 14}, {4, 46, 271, 14}}));
  EXPECT_EQ(d.Shown, (QList<bool>{true, true, true, true}));
  EXPECT_FALSE(d.HintOn);
  // The album and page lines span 275 pixels, up to the card's left edge at 279, while the caption
  // lines span 271. The separator sits one pixel above the page line.
  EXPECT_EQ(d.AlbumLine, QRect(4, 87, 275, 14));
  EXPECT_EQ(d.PageLine, QRect(4, 74, 275, 14));
  EXPECT_EQ(d.Separator, QRect(4, 73, 271, 1));

  // A description wider than its line takes two lines and pushes the author
  // onto the page line: it is left out and the hint takes over.
  d = tilegeo::DetailedCaptionLines({375, 100}, 279, 14, {300, 60, 70, 80});
  // Doubling the first line shifts the others down by 14. The third line ends at 60 and stays; the
  // author runs from 60 to 74 and meets the page line's top.
  EXPECT_EQ(d.Lines[0], QRect(4, 4, 271, 28));
  EXPECT_EQ(d.Lines[3], QRect(4, 60, 271, 14));
  EXPECT_EQ(d.Shown, (QList<bool>{true, true, true, false}));
  EXPECT_TRUE(d.HintOn);
}

// The bars are 2 pixels thick and leave a 2-pixel margin around the picture. The left and right
// bars are 54 high from y 8, and the top and bottom bars are 71 wide from x 15. The bottom bar
// sits at 60, just under the picture's last row 59.
TEST(TileGeometry, HoverBarsFramePicture) {
  EXPECT_EQ(tilegeo::HoverBars({17, 10, 67, 50}),
            (QList<QRect>{{15, 8, 2, 54}, {15, 8, 71, 2}, {84, 8, 2, 54}, {15, 60, 71, 2}}));
}

// Builds a solid single-colour image. The default colour is what the hover tests read back as the
// normal glyph.
QImage Picture(int w, int h, QColor c = Qt::darkGreen) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(c);
  return img;
}

// Delivers a synthetic event synchronously with sendEvent, so the handlers have run by the time
// Send returns. Enter and Leave need their own event classes; every other type is sent as a mouse
// event at the local point at.
void Send(QWidget* w, QEvent::Type t, Qt::MouseButton b = Qt::LeftButton, QPoint at = {5, 5}) {
  if (t == QEvent::Enter) {
    QEnterEvent e(at, w->mapToGlobal(at), w->mapToGlobal(at));
    QApplication::sendEvent(w, &e);
  } else if (t == QEvent::Leave) {
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(w, &e);
  } else {
    // On a release the buttons-held state is NoButton, because the button that changed is no
    // longer down; on a press it is that button.
    QMouseEvent e(t, at, w->mapToGlobal(at), b, t == QEvent::MouseButtonRelease ? Qt::NoButton : b, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
  }
}

class ButtonImageTest : public ::testing::Test {
 protected:
  // Each test gets a fresh environment in English, the test catalogue, a data module and the
  // dictionary. A failed dictionary load stops the test.
  void SetUp() override {
    env.writeMachineKey("ENGLISH");
    MakeTestCatalogue(env);
    dm = std::make_unique<TDM>();
    ASSERT_TRUE(gQivLang.ImpDictFromFile(SourcePath("/assets/pictavo.dic")));
  }
  // A tile of the thumbnail list.
  std::unique_ptr<TButtonImage> listTile(TViewMode AMode, QSize ASize) {
    // Every list tile gets a card, the active shape, tool buttons, all caption titles, and fixed
    // album and page captions. The view mode is set before the resize.
    auto t = std::make_unique<TButtonImage>();
    t->SetPolaroid(true);
    t->SetUseActiveShape(true);
    t->SetShowToolsButton(true);
    t->SetCaptionTextTitle("Description :");
    t->SetCaptionDateTitle("Date :");
    t->SetCaptionPlaceTitle("Place :");
    t->SetCaptionByTitle("By :");
    t->SetCaptionAlbumTitle("Album :");
    t->SetCaptionPageTitle("Page :");
    t->SetCaptionAlbum("Holidays");
    t->SetCaptionPage("Brittany");
    t->SetViewMode(AMode);
    t->resize(ASize);
    return t;
  }
  TTestEnv env;
  std::unique_ptr<TDM> dm;
};

TEST_F(ButtonImageTest, ShortViewFitsThePictureAboveItsCaptions) {
  auto t = listTile(vmShort, {100, 100});
  t->SetCaptionText("A long walk along the cliffs of the pink granite coast");
  t->SetCaptionDate(46159);  // 17 May 2026
  t->SetGlyphByFile(Picture(640, 480));
  const int LH = t->LabelHeight();
  // Both a description and a date are set, so the expected fit reserves two caption lines, using
  // the widget's real line height rather than 14.
  const tilegeo::TTileFit fit = tilegeo::FitPicture({100, 100}, {640, 480}, vmShort, true, 2 * LH);
  EXPECT_EQ(t->ButtonImage()->geometry(), fit.Picture);
  EXPECT_EQ(t->PolaroidShape()->geometry(), fit.Card);
  EXPECT_FALSE(t->PolaroidShape()->isHidden());
  EXPECT_FALSE(t->LabelDate()->isHidden());
  EXPECT_EQ(t->LabelDate()->text(), QString("17 May 2026"));
  // This follows the same rule as ShortCaptionLines: the date line sits one pixel above the bottom
  // edge.
  EXPECT_EQ(t->LabelDate()->geometry(), QRect(1, 100 - LH - 1, 100, LH));
  const QString shown = t->LabelText()->text();
  EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
  // The text before the ellipsis keeps to the same 85-pixel limit as ShortCaption, measured here
  // with the label's real font.
  EXPECT_LE(QFontMetrics(t->LabelText()->font()).horizontalAdvance(shown.chopped(1)), 85);
  EXPECT_TRUE(t->LabelAlbum()->isHidden());

  // Without a date the description takes the last line.
  t->SetCaptionDate(0);
  // The layout is redone explicitly after the caption change, before the lines are checked.
  t->SetBtnImgPos();
  EXPECT_TRUE(t->LabelDate()->isHidden());
  EXPECT_EQ(t->LabelText()->geometry(), QRect(1, 100 - LH - 1, 100, LH));
}

TEST_F(ButtonImageTest, DetailedViewHidesLinesThatReachThePageLine) {
  auto t = listTile(vmDetailed, {375, 100});
  t->SetCaptionText("Lighthouse");
  t->SetCaptionPlace("Ploumanac'h");
  t->SetCaptionBy("Anne");
  t->SetGlyphByFile(Picture(640, 480));
  EXPECT_EQ(t->ButtonImage()->geometry().right() + 1, 365) << "10 pixels from the right edge";
  // The expectations pair LabelPage with the album caption and LabelAlbum with the page caption,
  // each prefixed with its title.
  EXPECT_EQ(t->LabelPage()->text(), "Album : Holidays");
  EXPECT_EQ(t->LabelAlbum()->text(), "Page : Brittany");
  EXPECT_EQ(t->LabelPlace()->text(), "Place : Ploumanac'h");
  // Description, place, author and separator are all shown because three short lines fit above the
  // page line. The date line stays hidden because no date is set.
  for (QWidget* w : {(QWidget*)t->LabelText(), (QWidget*)t->LabelPlace(), (QWidget*)t->LabelBy(), t->Separator()})
    EXPECT_FALSE(w->isHidden()) << w->objectName().toStdString();
  EXPECT_TRUE(t->LabelDate()->isHidden());
  EXPECT_TRUE(t->toolTip().isEmpty()) << "every line shown: no hint";

  // A tile too low for four lines leaves the last ones out and shows its hint.
  t->SetCaptionDate(46159);
  // Four line heights plus 20 pixels leaves room for only some of the caption lines above the page
  // and album lines.
  t->resize(375, 4 * t->LabelHeight() + 20);
  // The hint is rebuilt first and then the layout, after the date and size changes.
  t->SetHint();
  t->SetBtnImgPos();
  EXPECT_FALSE(t->LabelText()->isHidden());
  EXPECT_TRUE(t->LabelBy()->isHidden());
  EXPECT_FALSE(t->toolTip().isEmpty());
  // A hidden line keeps its computed geometry, so its bottom can still be compared with the album
  // line's top.
  const QRect by = t->LabelBy()->geometry();
  EXPECT_GE(by.bottom() + 1, t->LabelAlbum()->y() - 2) << "the hidden line would have reached the page line";
}

// The page and album lines sit at the bottom of a detailed tile: their
// letters, descenders included, stay inside the tile's frame.
TEST_F(ButtonImageTest, DetailedPageAndAlbumLinesAreNotCutByTheFrame) {
  auto t = listTile(vmDetailed, {375, 100});
  t->SetCaptionAlbum("Holidays in Brittany with the family");
  t->SetCaptionPage("Gypsy pages");
  t->SetGlyphByFile(Picture(640, 480));
  t->show();
  // Each line is rendered with DrawChildren only, without DrawWindowBackground, so only drawn text
  // produces non-transparent pixels; the lowest such row is the bottom of the ink.
  for (QLabel* l : {t->LabelPage(), t->LabelAlbum()}) {
    QImage ink(l->size(), QImage::Format_ARGB32);
    ink.fill(Qt::transparent);
    l->render(&ink, QPoint(), QRegion(), QWidget::DrawChildren);
    int lowest = -1;
    for (int y = 0; y < ink.height(); ++y)
      for (int x = 0; x < ink.width(); ++x)
        if (qAlpha(ink.pixel(x, y)) > 0) lowest = y;
    // A label that drew nothing would pass the bound trivially, so at least one inked row is
    // required.
    ASSERT_GE(lowest, 0) << l->text().toStdString();
    // The label's y plus its lowest inked row gives the ink's position in the tile, which must not
    // pass the last row of the contents rectangle.
    EXPECT_LE(l->y() + lowest, t->contentsRect().bottom()) << l->text().toStdString();
  }
}

TEST_F(ButtonImageTest, HintLinesComeFromTheCaptions) {
  auto t = listTile(vmShort, {100, 100});
  t->SetHint();
  // With only album and page set, the hint has just those two lines joined by CR LF. Its labels
  // read "Album:" and "Page:", not the titles set in listTile.
  EXPECT_EQ(t->Hint(), "Album: Holidays\r\nPage: Brittany");
  // Spaces around the captions and the extra hint are trimmed in the hint.
  t->SetCaptionAlbum("  Holidays ");
  t->SetCaptionText("Lighthouse ");
  t->SetCaptionDate(46159);
  t->SetCaptionPlace("Ploumanac'h");
  t->SetCaptionBy("Anne");
  t->SetCaptionComment("Windy");
  t->SetAdditionnalHint("  Click to open the page ");
  t->SetHint();
  const QString date = QString("17 May 2026");
  // The hint lines come in this order: album, page, description, date, place, author, comment,
  // then the extra hint.
  EXPECT_EQ(t->Hint(), "Album: Holidays\r\nPage: Brittany\r\nDescription: Lighthouse\r\nDate: " + date +
                           "\r\nPlace: Ploumanac'h\r\nBy: Anne\r\nComment: Windy\r\nClick to open the page");
  // The tooltip carries the same text with CR LF turned into LF.
  EXPECT_EQ(t->toolTip(), QString(t->Hint()).replace("\r\n", "\n"));
}

TEST_F(ButtonImageTest, HoverShowsHotGlyphRedFrameAndTools) {
  auto t = listTile(vmShort, {100, 100});
  QList<int> asked, actions, hints;
  // The tool info callback answers each glyph type with a 16 by 16 image whose red channel is ten
  // times the type, plus a hint naming that type.
  t->OnToolInfo = [&](TButtonImage*, QImage& bmp, TGlyphImageType type, QString& hint) {
    asked << int(type);
    bmp = Picture(16, 16, QColor(int(type) * 10, 0, 0));
    hint = QString("tool %1").arg(int(type));
  };
  t->OnToolAction = [&](TButtonImage*, TGlyphImageType type) { actions << int(type); };
  t->OnToolHint = [&](TButtonImage*, TGlyphImageType type) { hints << int(type); };
  int entered = 0;
  t->OnMouseEnter = [&](TButtonImage*) { ++entered; };
  t->SetGlyph(Picture(64, 48));
  t->SetHotGlyph(Picture(64, 48, Qt::yellow));
  t->show();

  // Entering the tile swaps in the hot glyph, fires OnMouseEnter, reports the tile's own action as
  // the first hint, and asks tool info for types 8 to 15.
  Send(t.get(), QEvent::Enter);
  EXPECT_EQ(QColor(t->ShownPicture().pixel(0, 0)), QColor(Qt::yellow));
  EXPECT_GE(entered, 1);
  EXPECT_EQ(hints.value(0), int(gimRealSize)) << "the tile reports its own action";
  EXPECT_EQ(asked, (QList<int>{8, 9, 10, 11, 12, 13, 14, 15}));
  const QList<TButtonImage*> tools = t->ToolButtons();
  ASSERT_EQ(tools.size(), 4);
  // Properties, editor, print, mail from (3, 3).
  EXPECT_EQ(tools[1]->pos(), QPoint(3, 3));
  EXPECT_EQ(tools[0]->pos(), QPoint(22, 3));
  EXPECT_EQ(tools[2]->pos(), QPoint(41, 3));
  EXPECT_EQ(tools[3]->pos(), QPoint(60, 3));
  for (TButtonImage* b : tools) EXPECT_FALSE(b->isHidden());
  // tools[0] carries the hint answered for type 8.
  EXPECT_EQ(tools[0]->toolTip(), "tool 8");

  // The frame bars appear only when the pointer enters the picture itself, and they take the
  // rectangles HoverBars computes from the picture's geometry.
  Send(t->ButtonImage(), QEvent::Enter);
  const QList<QWidget*> bars = t->HoverBars();
  EXPECT_EQ(bars[0]->geometry(), tilegeo::HoverBars(t->ButtonImage()->geometry())[0]);
  for (QWidget* b : bars) EXPECT_FALSE(b->isHidden());

  // A real click on the last button reports type 14 through OnToolAction, and entering the third
  // button reports 12 through OnToolHint.
  QTest::mouseClick(tools[3], Qt::LeftButton);
  EXPECT_EQ(actions, QList<int>{14});
  Send(tools[2], QEvent::Enter);
  EXPECT_EQ(hints.last(), 12);

  // Leaving the picture and then the tile hides the bars and the tools, and brings back the normal
  // glyph.
  Send(t->ButtonImage(), QEvent::Leave);
  Send(t.get(), QEvent::Leave);
  for (QWidget* b : bars) EXPECT_TRUE(b->isHidden());
  for (TButtonImage* b : tools) EXPECT_TRUE(b->isHidden());
  EXPECT_EQ(QColor(t->ShownPicture().pixel(0, 0)), QColor(Qt::darkGreen));
  t->DoToolClick(tools[3]);
  EXPECT_EQ(actions, QList<int>{14}) << "a hidden button reports nothing";

  // Without a hot glyph the picture stays while hovered.
  t->SetHotGlyph(QImage());
  Send(t.get(), QEvent::Enter);
  EXPECT_EQ(QColor(t->ShownPicture().pixel(0, 0)), QColor(Qt::darkGreen));
}

TEST_F(ButtonImageTest, ReadOnlyAlbumTileOffersNoEditor) {
  auto t = listTile(vmShort, {100, 100});
  QList<int> actions;
  t->OnToolAction = [&](TButtonImage*, TGlyphImageType type) { actions << int(type); };
  // Forbidding edits hides the editor button and moves the rest up: properties goes to x 3 and
  // print to x 22.
  t->SetCanBeEdited(false);
  t->SetGlyph(Picture(64, 48));
  t->show();
  t->ShowToolButtons();
  const QList<TButtonImage*> tools = t->ToolButtons();
  ASSERT_EQ(tools.size(), 4);
  TButtonImage* editor = tools[0];
  ASSERT_EQ(editor->GlyphType(), gimImageEditor);
  EXPECT_TRUE(editor->isHidden());
  EXPECT_EQ(tools[1]->pos(), QPoint(3, 3)) << "the properties button takes the first place";
  EXPECT_EQ(tools[2]->pos(), QPoint(22, 3));
  // Calling the base QWidget::setVisible shows the editor button directly, yet DoToolClick still
  // reports nothing. The click is refused for a read-only tile even when the button is visible.
  editor->QWidget::setVisible(true);
  t->DoToolClick(editor);
  EXPECT_TRUE(actions.isEmpty()) << "the editor is never reached";
  t->DoToolClick(tools[1]);
  EXPECT_EQ(actions, QList<int>{gimImageProperty});
}

TEST_F(ButtonImageTest, ClicksPressesAndCaptionLines) {
  auto t = listTile(vmDetailed, {375, 100});
  // Tool buttons are off for this tile, so the properties action below can only come from the
  // caption line.
  t->SetShowToolsButton(false);
  t->SetCaptionText("Lighthouse");
  t->SetGlyphByFile(Picture(640, 480));
  int clicks = 0;
  QList<int> actions;
  t->OnClick = [&](TButtonImage*) { ++clicks; };
  t->OnToolAction = [&](TButtonImage*, TGlyphImageType type) { actions << int(type); };
  t->show();

  // A press on the picture sinks the tile's frame; the release raises it again and counts as one
  // click.
  Send(t->ButtonImage(), QEvent::MouseButtonPress);
  EXPECT_EQ(t->frameShadow(), QFrame::Sunken);
  Send(t->ButtonImage(), QEvent::MouseButtonRelease);
  EXPECT_EQ(t->frameShadow(), QFrame::Raised);
  EXPECT_EQ(clicks, 1);
  // Releases on the card and on the album line also count as clicks of the tile.
  Send(t->PolaroidShape(), QEvent::MouseButtonPress);
  Send(t->PolaroidShape(), QEvent::MouseButtonRelease);
  EXPECT_EQ(clicks, 2) << "a release on the card";
  Send(t->LabelAlbum(), QEvent::MouseButtonPress);
  Send(t->LabelAlbum(), QEvent::MouseButtonRelease);
  EXPECT_EQ(clicks, 3) << "the page and album lines";

  // A caption line opens the properties even without tool buttons.
  QTest::mouseClick(t->LabelText(), Qt::LeftButton, {}, {3, 3});
  EXPECT_EQ(actions, QList<int>{gimImageProperty});
  EXPECT_TRUE(t->ToolButtons().isEmpty());
  EXPECT_FALSE(t->ToolInfoLoaded());

  // The caption line turns red under the pointer and back after.
  const QColor before = t->LabelText()->palette().color(QPalette::WindowText);
  Send(t->LabelText(), QEvent::Enter);
  EXPECT_EQ(t->LabelText()->palette().color(QPalette::WindowText), QColor(Qt::red));
  Send(t->LabelText(), QEvent::Leave);
  EXPECT_EQ(t->LabelText()->palette().color(QPalette::WindowText), before);
}

TEST_F(ButtonImageTest, ShownAgainStartsFromTheNormalGlyphAndRatioOffFills) {
  auto t = listTile(vmSimple, {100, 100});
  t->SetGlyph(Picture(64, 48));
  t->SetHotGlyph(Picture(64, 48, Qt::yellow));
  t->show();
  // DoMouseEnter shows the hot glyph directly; hiding and showing the tile again must return it to
  // the normal glyph.
  t->DoMouseEnter();
  t->hide();
  t->show();
  EXPECT_EQ(QColor(t->ShownPicture().pixel(0, 0)), QColor(Qt::darkGreen));
  // When the ratio is not respected, a re-layout stretches the picture over the whole contents
  // rectangle.
  t->SetRespectRatio(false);
  t->SetBtnImgPos();
  EXPECT_EQ(t->ButtonImage()->geometry(), t->contentsRect());
}

}  // namespace
