// The editor's editing state without a window: undo and redo, zoom, the
// scroll rule, the status line, the zone rule of every command, the marker,
// saving, and the tools' pure operations.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "lib/jpeg/JpegCodec.h"
#include "wnd/pictures/editor/EditDocument.h"
#include "wnd/pictures/editor/tools/ToolOperations.h"

namespace {

// A picture whose every pixel differs from its neighbours.
QImage Pattern(int w, int h) {
  // Each channel is its own mix of x and y cut to 8 bits, so (1,0) is (7,3,1) and (0,1) is
  // (1,5,11), and any flip, mirror or turn yields a picture that compares unequal.
  QImage img(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.setPixel(x, y, qRgb((x * 7 + y) & 0xFF, (y * 5 + x * 3) & 0xFF, (x + y * 11) & 0xFF));
  return img;
}

// A flat grey of level n whose red channel, read back by Mark, names which step of a sequence a
// picture came from; the sequences here stay far below 255.
QImage Filled(int n) {
  QImage img(8, 6, QImage::Format_RGB32);
  img.fill(qRgb(n, n, n));
  return img;
}
int Mark(const QImage& img) { return qRed(img.pixel(0, 0)); }

// ------------------------------------------------------------ undo and redo

struct TStackCase {
  const char* ops;  // c change, f flip, u undo, r redo, o restore original, s save
  // Expected sizes of the undo and redo stacks once every letter of ops has run.
  int undo, redo;
  int current;  // mark of the working picture (0 = as loaded)
  // Expected save flag and edited flag at the end of the sequence.
  bool mustSave, edited;
};

class UndoRedoTable : public ::testing::TestWithParam<TStackCase> {};

TEST_P(UndoRedoTable, StacksAndFlagsFollowTheCommands) {
  const TStackCase& c = GetParam();
  QTemporaryDir dir;
  SetPictureWriter([](const QImage&, const QString&) {});
  TEditDocument doc;
  // The loaded picture carries mark 0, so undoing back to it shows 0.
  doc.SetPicture(Filled(0));
  // Each 'c' applies the next mark. In "ccur" the changes give 1 then 2, the undo returns to 1 and
  // the redo to 2, which is the row's expected current.
  int next = 1;
  // Letters outside the switch are skipped, since it has no default case.
  for (const char* p = c.ops; *p; ++p) {
    switch (*p) {
      case 'c': doc.ApplyResult(Filled(next++)); break;
      case 'f': doc.Flip(); break;
      case 'u': doc.DoUndo(); break;
      case 'r': doc.DoRedo(); break;
      case 'o': doc.RestoreOriginal(); break;
      case 's': {
        QString error;
        ASSERT_TRUE(doc.Save(error));
        break;
      }
    }
  }
  SetPictureWriter({});
  // Counts, picture and flags are compared only after the whole sequence, so each row checks the
  // combined effect of its commands.
  EXPECT_EQ(doc.UndoCount(), c.undo);
  EXPECT_EQ(doc.RedoCount(), c.redo);
  EXPECT_EQ(Mark(doc.Picture()), c.current);
  EXPECT_EQ(doc.MustSave(), c.mustSave);
  EXPECT_EQ(doc.ImageEdited(), c.edited);
}

// Worked row "ccccccuuuuu": six changes overflow the five-entry stack, so the entry for mark 0 is
// lost, and five undos stop at mark 1. The next row's sixth undo then changes nothing. In "ccsu"
// the save empties the stacks, so the undo leaves mark 2 while the edited flag stays set.
INSTANTIATE_TEST_SUITE_P(
    Editor, UndoRedoTable,
    ::testing::Values(
        TStackCase{"", 0, 0, 0, false, false},
        TStackCase{"c", 1, 0, 1, true, true},
        // Five levels: the oldest entry goes.
        TStackCase{"cccccc", 5, 0, 6, true, true},
        // Undoing all five brings back the picture after the first change.
        TStackCase{"ccccccuuuuu", 0, 5, 1, true, true},
        TStackCase{"ccccccuuuuuu", 0, 5, 1, true, true},
        // A new change empties the redo stack.
        TStackCase{"ccuc", 2, 0, 3, true, true},
        TStackCase{"ccur", 2, 0, 2, true, true},
        TStackCase{"ccuur", 1, 1, 1, true, true},
        // Nothing to undo after a save; a redo after a save marks the picture again.
        TStackCase{"ccsu", 0, 0, 2, false, true},
        TStackCase{"ccusr", 0, 0, 1, false, true},
        // Restore original empties both stacks and keeps the save mark.
        TStackCase{"ccuo", 0, 0, 0, true, false},
        TStackCase{"csco", 0, 0, 0, true, false},
        // A flip's step (a move, not a picture) counts as any other.
        TStackCase{"cfuu", 0, 2, 0, true, true},
        TStackCase{"fcuur", 1, 1, 0, true, true},
        TStackCase{"cfffff", 5, 0, 1, true, true},
        TStackCase{"fsu", 0, 0, 0, false, true},
        TStackCase{"fusr", 0, 0, 0, false, true},
        TStackCase{"fco", 0, 0, 0, true, false}));

// Twenty changes overflow the stack many times, so only MAX_UNDOREDO_LEVEL of them can be undone,
// and the twenty redos stop once those are replayed.
TEST(EditDocument, TwentyUndoRedoStepsHoldNoMoreThanTheStacksAllow) {
  TEditDocument doc;
  doc.SetPicture(Filled(0));
  for (int i = 1; i <= 20; ++i) doc.ApplyResult(Filled(i));
  for (int i = 0; i < 20; ++i) doc.DoUndo();
  for (int i = 0; i < 20; ++i) doc.DoRedo();
  // Undo and redo move entries between the stacks, so a full round trip refills the undo side to
  // its cap and leaves redo empty at mark 20.
  EXPECT_EQ(doc.UndoCount(), MAX_UNDOREDO_LEVEL);
  EXPECT_EQ(doc.RedoCount(), 0);
  EXPECT_EQ(Mark(doc.Picture()), 20);
  // The entries share no pixels with the working picture.
  for (const TEditStep& step : doc.UndoList()) EXPECT_NE(step.Picture.constBits(), doc.Picture().constBits());
}

// ------------------------------------------------------------ zoom

struct TZoomCase {
  int start;     // hundredths
  char op;       // + in, - out, r real size
  // Amount added or taken away, in hundredths.
  int step;
  int expected;
  // Expected return value of ZoomIn or ZoomOut. Real size returns nothing and counts as having
  // acted.
  bool acted;
};

class ZoomGuards : public ::testing::TestWithParam<TZoomCase> {};

TEST_P(ZoomGuards, TheScaleStaysPositiveAndStopsAtItsLimits) {
  const TZoomCase& c = GetParam();
  TEditDocument doc;
  doc.SetPicture(Filled(0));
  // The start scale is reached from 100 in one step. From 100 both directions are allowed, so 880
  // (ZoomIn(780)) and 15 (ZoomOut(85)) can be reached even though the guards below refuse to move
  // further from them.
  if (c.start > 100) {
    ASSERT_TRUE(doc.ZoomIn(c.start - 100));
  }
  if (c.start < 100) {
    ASSERT_TRUE(doc.ZoomOut(100 - c.start));
  }
  // Guards the setup, so a failing row points at the operation under test rather than at reaching
  // its start.
  ASSERT_EQ(doc.ScaleHundredths(), c.start);
  bool acted = true;
  if (c.op == '+') acted = doc.ZoomIn(c.step);
  if (c.op == '-') acted = doc.ZoomOut(c.step);
  if (c.op == 'r') doc.RealSize();
  EXPECT_EQ(acted, c.acted);
  EXPECT_EQ(doc.ScaleHundredths(), c.expected);
  // Whatever the row, the floating scale must stay above zero, since view sizes and pointer
  // conversions divide by it.
  EXPECT_GT(doc.Scale(), 0.0);
}

// Read together, the rows show the limits. Zoom in is refused once the scale is 800 or more, yet
// 790 + 90 may reach 880. Zoom out is refused below 20, and a step that would go lower stops at
// 10.
INSTANTIATE_TEST_SUITE_P(Editor, ZoomGuards,
                         ::testing::Values(TZoomCase{100, '+', 25, 125, true},
                                           // A step may carry the scale past 8.
                                           TZoomCase{790, '+', 90, 880, true},
                                           TZoomCase{880, '+', 10, 880, false},
                                           TZoomCase{800, '+', 10, 800, false},
                                           TZoomCase{880, '-', 10, 870, true},
                                           // Real size at any scale.
                                           TZoomCase{880, 'r', 0, 100, true},
                                           TZoomCase{15, 'r', 0, 100, true},
                                           // Below 0.2 zoom out does nothing.
                                           TZoomCase{15, '-', 10, 15, false},
                                           TZoomCase{20, '-', 10, 10, true},
                                           // Steps larger than the scale stop at 10 %.
                                           TZoomCase{50, '-', 90, 10, true},
                                           TZoomCase{25, '-', 25, 10, true}));

// At 50 % the 200 x 100 picture is drawn 100 x 50. A view coordinate of 33 maps to 33 / 0.5 = 66
// picture pixels, and the pen widens to 7.
TEST(EditDocument, ViewSizesPenAndPointerFollowTheScale) {
  TEditDocument doc;
  doc.SetPicture(Pattern(200, 100));
  EXPECT_EQ(doc.PenWidth(), 1);
  doc.ZoomOut(50);
  EXPECT_EQ(doc.ViewWidth(), 100);
  EXPECT_EQ(doc.ViewHeight(), 50);
  EXPECT_EQ(doc.PenWidth(), 7);
  EXPECT_EQ(doc.ToPicture(33), 66);
  EXPECT_EQ(doc.ZoomText("Zoom"), "Zoom 50%");
  // 50 + 110 gives 160 %. There 33 / 1.6 = 20.6 is expected as 20, so the fraction is dropped, and
  // the pen is back to 1.
  doc.ZoomIn(110);
  EXPECT_EQ(doc.ToPicture(33), 20);
  EXPECT_EQ(doc.PenWidth(), 1);
}

// ------------------------------------------------------------ scroll rule

struct TScrollCase {
  // Panel length, scaled picture length, and the scroll position asked for, all on one axis.
  int panel, view, position;
  bool enabled;
  // Expected bar range, the position after clamping, where the picture's edge is drawn relative to
  // the panel, and the page step.
  int minimum, maximum, finalPosition, offset, largeChange;
};

class ScrollRuleTable : public ::testing::TestWithParam<TScrollCase> {};

TEST_P(ScrollRuleTable, PositionZeroCentresThePicture) {
  const TScrollCase& c = GetParam();
  // ScrollRule is a free function of three integers, so every case can be checked without a
  // window.
  const TScrollAxis a = ScrollRule(c.panel, c.view, c.position);
  EXPECT_EQ(a.Enabled, c.enabled);
  EXPECT_EQ(a.Position, c.finalPosition);
  EXPECT_EQ(a.Offset, c.offset);
  // Range and page step matter only while the bar is enabled, so they are compared only then.
  if (c.enabled) {
    EXPECT_EQ(a.Minimum, c.minimum);
    EXPECT_EQ(a.Maximum, c.maximum);
    EXPECT_EQ(a.LargeChange, c.largeChange);
  }
}

// Panel 400 on view 1000 leaves d = 600, giving the range -300..300, a page of 30 and offset =
// position - 300. Panel 401 gives d = 599, range -299..299 and page 29, yet the offset at position
// 0 is still -300. A wider panel centres instead: (1000 - 400) / 2 = 300.
INSTANTIATE_TEST_SUITE_P(Editor, ScrollRuleTable,
                         ::testing::Values(
                             // Narrower panel: -(d div 2) .. d div 2, position 0 shows the centre.
                             TScrollCase{400, 1000, 0, true, -300, 300, 0, -300, 30},
                             TScrollCase{400, 1000, 300, true, -300, 300, 300, 0, 30},
                             TScrollCase{400, 1000, -300, true, -300, 300, -300, -600, 30},
                             // A position outside a new range is brought back into it.
                             TScrollCase{400, 1000, 999, true, -300, 300, 300, 0, 30},
                             TScrollCase{401, 1000, 0, true, -299, 299, 0, -300, 29},
                             // Wider panel: disabled, position 0, picture centred.
                             TScrollCase{1000, 400, 77, false, 0, 0, 0, 300, 0},
                             TScrollCase{400, 400, 5, false, 0, 0, 0, 0, 0}));

// ------------------------------------------------------------ status line

TEST(EditDocument, StatusStrings) {
  // The labels are passed in, so the same document can build the line in any language; the letters
  // W, H, X and Y are not hard-coded.
  const TEditStatusTexts t{"Picture", "Width", "Height", "pointer", "Selection", "size"};
  TEditDocument doc;
  doc.SetPicture(Pattern(640, 480));
  // BAD_MOUSE_POSITION on both axes leaves out the pointer part and its leading comma.
  EXPECT_EQ(doc.StatusInfo(BAD_MOUSE_POSITION, BAD_MOUSE_POSITION, QString(), t), "Picture W=640 H=480");
  EXPECT_EQ(doc.StatusInfo(12, 34, QString(), t), "Picture W=640 H=480, pointer X=12 Y=34");
  // A non-empty tool message replaces the whole line, pointer and size included.
  EXPECT_EQ(doc.StatusInfo(12, 34, "Brightness = 5", t), "Brightness = 5");
  // The corners are given bottom-right first. The line prints them as given, and the size is their
  // difference: 300 - 100 = 200 by 250 - 150... more exactly 250 - 100 = 150.
  doc.SetZone(Rect(300, 250, 100, 100));
  EXPECT_EQ(doc.StatusInfo(12, 34, QString(), t), "Selection (300,250)  (100,100), size W=200 H=150");
  // With these labels the letters become L and H, the first letters of "Largeur" and "Hauteur".
  // This shows the width and height letters come from the labels.
  const TEditStatusTexts fr{"Image", "Largeur", "Hauteur", "pointeur", "Sélection", "taille"};
  // Once the zone is dropped, the line goes back to the picture-and-pointer form.
  doc.ResetSelection();
  EXPECT_EQ(doc.StatusInfo(1, 2, QString(), fr), "Image L=640 H=480, pointeur X=1 Y=2");
}

// ------------------------------------------------------------ zone rule

struct TZoneCommand {
  // Used both as the test's name and in failure messages.
  const char* name;
  std::function<void(TEditDocument&)> run;
  // The zone's expected content from the original cut-out.
  std::function<QImage(const QImage&)> expected;
};

class ZoneRule : public ::testing::TestWithParam<TZoneCommand> {};

TEST_P(ZoneRule, OnlyTheZoneChangesAndOneUndoStepIsKept) {
  const TZoneCommand& c = GetParam();
  const QImage original = Pattern(60, 40);
  const TRect zone = Rect(40, 30, 10, 10);  // corners in either order
  TEditDocument doc;
  doc.SetPicture(original);
  doc.SetZone(zone);
  c.run(doc);
  // Each command must leave exactly one undo step. It holds the whole picture before the command,
  // in 32-bit form, not just the zone.
  ASSERT_EQ(doc.UndoCount(), 1) << c.name;
  EXPECT_EQ(doc.UndoList().back().Picture, original.convertToFormat(QImage::Format_RGB32));
  const QImage& result = doc.Picture();
  ASSERT_EQ(result.size(), original.size());
  // The expected zone content is made by running the reference operation on a separate cut-out of
  // the original. So the command may not let pixels outside the zone affect pixels inside it.
  const QImage inside = c.expected(original.copy(10, 10, 30, 20));
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 60; ++x) {
      // Half-open bounds, matching the 30 x 20 cut-out, so pixel 40 or row 30 must keep its
      // original value.
      const bool in = x >= 10 && x < 40 && y >= 10 && y < 30;
      const QRgb want = in ? inside.pixel(x - 10, y - 10) : original.pixel(x, y);
      // Alpha is masked off, so only colour is compared; the original's alpha may differ from the
      // result's.
      ASSERT_EQ(result.pixel(x, y) & 0xFFFFFF, want & 0xFFFFFF) << c.name << " at " << x << "," << y;
    }
  // Commands that keep the size must not clear the selection, so a second command can work on the
  // same zone.
  EXPECT_TRUE(doc.HasZone()) << "the zone survives the command";
}

INSTANTIATE_TEST_SUITE_P(
    Editor, ZoneRule,
    ::testing::Values(
        TZoneCommand{"flip", [](TEditDocument& d) { d.Flip(); }, [](const QImage& p) { return p.mirrored(false, true); }},
        TZoneCommand{"mirror", [](TEditDocument& d) { d.Mirror(); },
                     [](const QImage& p) { return p.mirrored(true, false); }},
        TZoneCommand{"rotate 180", [](TEditDocument& d) { d.Rotate(180); },
                     [](const QImage& p) { return p.mirrored(true, true); }},
        TZoneCommand{"greyscale", [](TEditDocument& d) { d.GreyScale(); },
                     [](const QImage& p) { return IU_GrayScale(p); }},
        TZoneCommand{"red eyes", [](TEditDocument& d) { EXPECT_TRUE(d.RemoveRedEyes()); },
                     [](const QImage& p) { return IU_RemoveRedEyes(p); }},
        TZoneCommand{"filter",
                     [](TEditDocument& d) {
                       // Filters and tools do not call a document method. They build the full
                       // picture through ApplyZoneRule, then hand it to ApplyResult, which must
                       // still record a single step.
                       d.ApplyResult(ApplyZoneRule(d.Picture(), d.Zone(), [](const QImage& p) {
                         return IU_Filter(p, FILTER_INTAGLIO, false);
                       }));
                     },
                     [](const QImage& p) { return IU_Filter(p, FILTER_INTAGLIO, false); }},
        TZoneCommand{"tool", [](TEditDocument& d) {
                       d.ApplyResult(ApplyZoneRule(d.Picture(), d.Zone(), [](const QImage& p) {
                         // The tool's RGB effect with (40, -30, 10) is expected to match the
                         // library's own RGB change with the same three values.
                         return RGBEffect(p, {40, -30, 10});
                       }));
                     },
                     [](const QImage& p) { return IU_ModifyRGB(p, 40, -30, 10); }}),
    [](const auto& info) {
      // gtest accepts only letters, digits and underscores in parameter names, so "rotate 180"
      // becomes "rotate_180".
      std::string n = info.param.name;
      for (char& ch : n)
        if (ch == ' ') ch = '_';
      return n;
    });

// With no zone, a mirror covers every pixel. A quarter turn swaps 30 x 20 to 20 x 30 and sets the
// aspect flag, and each command adds one step.
TEST(EditDocument, WithoutAZoneACommandTakesTheWholePicture) {
  const QImage original = Pattern(30, 20);
  TEditDocument doc;
  doc.SetPicture(original);
  doc.Mirror();
  EXPECT_EQ(doc.Picture(), original.mirrored(true, false).convertToFormat(QImage::Format_RGB32));
  doc.Rotate(90);
  EXPECT_EQ(doc.Picture().size(), QSize(20, 30));
  EXPECT_TRUE(doc.RespectRatio());
  EXPECT_EQ(doc.UndoCount(), 2);
}

// Flips, mirrors and turns of the whole picture keep a move on the stacks,
// not a picture, and work in buffers the document keeps and reuses. Ops:
// f flip, m mirror, 1 2 3 turns by 90 180 270, g greyscale (a picture step),
// z mirror of a zone, h a caller holds a copy of the working picture.
class MovesTable : public ::testing::TestWithParam<const char*> {};

TEST_P(MovesTable, UndoAndRedoGiveBackEveryStepExactly) {
  const QImage original = Pattern(37, 23);
  // copy() gives the reference its own pixel memory, so buffers the document reuses can never
  // change it.
  const QImage original32 = original.convertToFormat(QImage::Format_RGB32).copy();
  TEditDocument doc;
  doc.SetPicture(original);
  // A move step (Move other than pmNone) must carry no picture, and a picture step must carry one.
  // No step may share memory with the working picture, whether after a command, an undo or a redo.
  const auto sharesNoBuffer = [&doc](const char* when) {
    for (const auto* list : {&doc.UndoList(), &doc.RedoList()})
      for (const TEditStep& step : *list) {
        EXPECT_EQ(step.Picture.isNull(), step.Move != pmNone) << when;
        EXPECT_NE(step.Picture.constBits(), doc.Picture().constBits()) << when;
      }
  };
  // states[k] is the picture after k counted commands. 'h' adds nothing, so indices follow only
  // the real commands.
  std::vector<QImage> states{original32};
  std::vector<std::pair<QImage, QImage>> held;  // a caller's copy, and what it showed
  for (const char* p = GetParam(); *p; ++p) {
    // A deep copy, taken before the command runs, so the expected result is worked out from pixels
    // the command cannot reach.
    const QImage before = doc.Picture().copy();
    QImage want;
    switch (*p) {
      case 'f': doc.Flip(); want = before.mirrored(false, true); break;
      case 'm': doc.Mirror(); want = before.mirrored(true, false); break;
      case '1': doc.Rotate(90); want = IU_RotateScanLine(90, before); break;
      case '2': doc.Rotate(180); want = IU_RotateScanLine(180, before); break;
      case '3': doc.Rotate(270); want = IU_RotateScanLine(270, before); break;
      case 'g': doc.GreyScale(); want = IU_GrayScale(before); break;
      // A zoned mirror is a picture step, not a move. The zone is dropped afterwards so the next
      // letter works on the whole picture again.
      case 'z':
        doc.SetZone(Rect(2, 3, 12, 9));
        doc.Mirror();
        doc.ResetSelection();
        want = ApplyZoneRule(before, Rect(2, 3, 12, 9), [](const QImage& z) { return z.mirrored(true, false); });
        break;
      // 'h' keeps a shallow copy of the working picture and what it showed, then skips the checks
      // below and adds no state.
      case 'h': held.emplace_back(doc.Picture(), before); continue;
    }
    ASSERT_EQ(doc.Picture(), want) << "op " << *p;
    states.push_back(want);
    sharesNoBuffer("after a command");
  }
  // Back as far as the stacks go, then forward again.
  const int depth = doc.UndoCount();
  const int last = int(states.size()) - 1;
  // The i-th undo must give back exactly the picture from i commands earlier, moves included.
  for (int i = 1; i <= depth; ++i) {
    ASSERT_TRUE(doc.DoUndo());
    ASSERT_EQ(doc.Picture(), states[last - i]) << "undo " << i;
    sharesNoBuffer("after an undo");
  }
  // Redo replays in the reverse order until the last command's picture is reached again.
  for (int i = depth - 1; i >= 0; --i) {
    ASSERT_TRUE(doc.DoRedo());
    ASSERT_EQ(doc.Picture(), states[last - i]) << "redo to " << last - i;
    sharesNoBuffer("after a redo");
  }
  // Every copy taken before a move must still show the pixels it had then, even after the moves
  // below it used reused buffers.
  for (const auto& [copy, shown] : held) EXPECT_EQ(copy, shown) << "a copy taken before a move is not written through";
  EXPECT_EQ(doc.Original(), original) << "the loaded picture is not written through";
  // Restore gives back the loaded picture in 32-bit form, whatever moves came before it.
  doc.RestoreOriginal();
  EXPECT_EQ(doc.Picture(), original32);
}

INSTANTIATE_TEST_SUITE_P(Editor, MovesTable,
                         ::testing::Values("f", "m", "1", "2", "3",
                                           // more steps than the stacks hold
                                           "fm123fm",
                                           // moves among picture steps and zone steps
                                           "fgm", "1g3z2", "gz1m",
                                           // a caller's copy of the picture before a move
                                           "h1hfh3hm"));

// The 100 x 50 picture has a 30 x 10 zone at (10,40). A quarter turn makes the zone 10 wide and 30
// tall from the same top-left, but only rows 40..49 exist, so the zone is cut to (10,40)-(20,50).
TEST(EditDocument, AQuarterTurnedZoneStaysWithinThePicture) {
  const QImage original = Pattern(100, 50);
  TEditDocument doc;
  doc.SetPicture(original);
  doc.SetZone(Rect(10, 40, 40, 50));  // 30 x 10 at the bottom edge
  doc.Rotate(90);
  EXPECT_EQ(doc.Picture().size(), original.size());
  EXPECT_TRUE(doc.RespectRatio()) << "set although the picture's size is unchanged";
  EXPECT_EQ(doc.Zone(), Rect(10, 40, 20, 50)) << "the turned zone, cut at the bottom edge";
  // turned is 10 x 30. The loop below compares its top 10 rows with the part that fits, and the
  // rest of rows 40..49 must stay the original's.
  const QImage turned = IU_RotateScanLine(90, original.copy(10, 40, 30, 10).convertToFormat(QImage::Format_RGB32));
  for (int y = 40; y < 50; ++y)
    for (int x = 0; x < 100; ++x) {
      const QRgb want = (x >= 10 && x < 20) ? turned.pixel(x - 10, y - 40) : original.pixel(x, y);
      ASSERT_EQ(doc.Picture().pixel(x, y) & 0xFFFFFF, want & 0xFFFFFF) << x << "," << y;
    }
  // Row 39 lies just above the zone and must be untouched by the turn.
  for (int x = 0; x < 100; ++x) ASSERT_EQ(doc.Picture().pixel(x, 39), original.pixel(x, 39));
}

// Without a zone, Crop returns false, adds no step and leaves the aspect flag clear.
TEST(EditDocument, CropNeedsAZoneAndShowsTheResultAtRealSize) {
  const QImage original = Pattern(60, 40);
  TEditDocument doc;
  doc.SetPicture(original);
  doc.ZoomIn(50);
  EXPECT_FALSE(doc.Crop());
  EXPECT_EQ(doc.UndoCount(), 0);
  EXPECT_FALSE(doc.RespectRatio());
  // The reversed corners select 30 x 30 at (20,5). The crop keeps exactly that block, clears the
  // zone, sets the aspect flag, and brings the 150 % scale back to 100.
  doc.SetZone(Rect(50, 35, 20, 5));
  EXPECT_TRUE(doc.Crop());
  EXPECT_EQ(doc.Picture(), original.copy(20, 5, 30, 30).convertToFormat(QImage::Format_RGB32));
  EXPECT_FALSE(doc.HasZone());
  EXPECT_TRUE(doc.RespectRatio());
  EXPECT_EQ(doc.ScaleHundredths(), 100);
  EXPECT_EQ(doc.UndoCount(), 1);
  // Red-eye removal also refuses without a zone, and it adds no step.
  EXPECT_FALSE(doc.RemoveRedEyes()) << "red eyes need a zone too";
  EXPECT_EQ(doc.UndoCount(), 1);
}

// ------------------------------------------------------------ marker

TEST(EditDocument, MarkerZones) {
  TEditDocument doc;
  doc.SetPicture(Pattern(100, 80));
  // Press and release at the same point: too thin, no zone.
  doc.MarkerPress(10, 10);
  doc.MarkerMove(10, 10);
  doc.MarkerRelease(10, 10);
  EXPECT_FALSE(doc.HasZone());
  // Dragged beyond the right edge: ends at the picture's width.
  doc.MarkerPress(10, 10);
  // The move reports the far corner. x is held to the width 100, and y 50 becomes 51, so the
  // corner lies one past the pixel under the pointer.
  EXPECT_EQ(doc.MarkerMove(500, 50), QPoint(100, 51));
  doc.MarkerRelease(500, 50);
  EXPECT_EQ(doc.Zone(), Rect(10, 10, 100, 51));
  // Right button: no zone.
  doc.MarkerCancel();
  EXPECT_FALSE(doc.HasZone());
  // At 200 % view pixels are halved.
  doc.ZoomIn(100);
  doc.MarkerPress(40, 20);
  doc.MarkerMove(100, 100);
  doc.MarkerRelease(101, 101);
  EXPECT_EQ(doc.Zone(), Rect(20, 10, 51, 51));
}

// ------------------------------------------------------------ saving

TEST(EditDocument, ASaveReplacesTheFileAndEmptiesTheStacks) {
  QTemporaryDir dir;
  const QString file = dir.filePath("pict.jpg");
  // The test's own JPEG is the file being edited and replaced.
  jpegcodec::EncodeFile(Pattern(64, 48), file);
  TEditDocument doc;
  doc.Load(file);
  doc.Rotate(90);
  QString error;
  ASSERT_TRUE(doc.Save(error)) << error.toStdString();
  // The reloaded file is 48 x 64, so the save wrote the turned picture rather than the loaded one.
  EXPECT_EQ(jpegcodec::DecodeFile(file).size(), QSize(48, 64));
  // After a save the file counts as modified, while nothing is left to save or undo.
  EXPECT_TRUE(doc.Modified());
  EXPECT_FALSE(doc.MustSave());
  EXPECT_EQ(doc.UndoCount(), 0);
  // Only the target name remains in the folder, so any file used while writing is gone.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"pict.jpg"}) << "no temporary file left";
}

// A file's working picture is its decoded pixels in 32 bits, made in memory
// the moves recycle: turn after turn, and back to the loaded picture, no
// picture is written over while kept.
TEST(EditDocument, ALoadedFileIsItsDecodedPictureThroughTurnsAndRestore) {
  QTemporaryDir dir;
  const QString file = dir.filePath("pict.jpg");
  jpegcodec::EncodeFile(Pattern(64, 48), file);
  // The decoded picture may be in another format. The working picture is compared with its 32-bit
  // conversion, while Original is compared with it as decoded.
  const QImage decoded = jpegcodec::DecodeFile(file);
  const QImage decoded32 = decoded.convertToFormat(QImage::Format_RGB32);
  TEditDocument doc;
  doc.Load(file);
  EXPECT_TRUE(doc.Picture() == decoded32);
  QImage expected = decoded32;
  // Each turn is checked against turning the expected picture once more, so memory reused between
  // turns cannot hide a wrong pixel.
  for (int turn = 1; turn <= 3; ++turn) {
    doc.Rotate(90);
    expected = IU_RotateScanLine(90, expected);
    EXPECT_TRUE(doc.Picture() == expected) << "turn " << turn;
  }
  // Undoing the third turn must give two quarter turns, which equals one half turn of the decoded
  // picture.
  doc.DoUndo();
  EXPECT_TRUE(doc.Picture() == IU_RotateScanLine(180, decoded32));
  EXPECT_TRUE(doc.Original() == decoded) << "the loaded picture is kept as decoded";
  doc.RestoreOriginal();
  EXPECT_TRUE(doc.Picture() == decoded32);
}

TEST(EditDocument, AFailedSaveLeavesTheFileAndTheStacksAsTheyWere) {
  QTemporaryDir dir;
  const QString file = dir.filePath("pict.jpg");
  jpegcodec::EncodeFile(Pattern(64, 48), file);
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // The file's bytes are kept so the test can show that a failed save leaves them unchanged.
  const QByteArray before = f.readAll();
  f.close();
  TEditDocument doc;
  doc.Load(file);
  // Greyscale, mirror, then undo leaves one step on each stack, the state the failed save must
  // keep.
  doc.GreyScale();
  doc.Mirror();
  doc.DoUndo();
  // A writer that throws EJpegError stands for a disk error. Save must catch it and return its
  // message in error.
  SetPictureWriter([](const QImage&, const QString&) { throw EJpegError(-1, "No space left on device"); });
  QString error;
  const bool saved = doc.Save(error);
  SetPictureWriter({});
  EXPECT_FALSE(saved);
  EXPECT_EQ(error, "No space left on device");
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), before);
  // Stacks and flags match the state before Save, so the changes can still be saved later.
  EXPECT_EQ(doc.UndoCount(), 1);
  EXPECT_EQ(doc.RedoCount(), 1);
  EXPECT_TRUE(doc.MustSave());
  EXPECT_FALSE(doc.Modified());
}

// ------------------------------------------------------------ tool operations

TEST(ToolOperations, ValuesPassedToThePictureOperations) {
  // ContrastLevel maps -255..255 onto -100..100. -128 gives about -50.2, which is expected as -50.
  EXPECT_EQ(ContrastLevel(255), 100);
  EXPECT_EQ(ContrastLevel(-128), -50);
  EXPECT_EQ(ContrastLevel(-255), -100);
  const struct {
    double degrees;
    int hundredths;
  } angles[] = {{1.5, 150}, {1.239, 123}, {1.15, 115}, {-0.01, -1}, {-2.29, -229}, {0.07, 7}, {3, 300}};
  for (const auto& a : angles) EXPECT_EQ(AngleToHundredths(a.degrees), a.hundredths) << a.degrees;
}

TEST(ToolOperations, EffectsOnAPicture) {
  const QImage p = Pattern(40, 30);
  // Effects with zero or empty settings must return the picture unchanged.
  EXPECT_EQ(ContrastEffect(p, {}), p);
  EXPECT_EQ(RGBEffect(p, {}), p);
  EXPECT_EQ(CalibrateEffect(p, {0, 0}), p);
  // Contrast 255 becomes level 100 and is applied first, then brightness 20.
  EXPECT_EQ(ContrastEffect(p, {20, 255}), IU_ModifyBrightness(IU_ModifyContrast(p, 100), 20));
  EXPECT_EQ(HueSaturEffect(p, {}), IU_ModifyHueSaturation(p, 0.0f, 0.0f, 0.0f));
  // Hue, saturation and the third value (100, -40, 20) reach the library as 0.1, -0.2 and 0.02,
  // scaled by 1/1000, 1/200 and 1/1000.
  EXPECT_EQ(HueSaturEffect(p, {100, -40, 20}), IU_ModifyHueSaturation(p, 0.1f, -0.2f, 0.02f));
  // A large picture is worked on in bands: the same result.
  const QImage large = Pattern(700, 400);
  EXPECT_EQ(HueSaturEffect(large, {100, -40, 20}), IU_ModifyHueSaturation(large, 0.1f, -0.2f, 0.02f));
  // Contrast 80 becomes level 31, and brightness -30 is applied after it.
  EXPECT_EQ(ContrastEffect(large, {-30, 80}), IU_ModifyBrightness(IU_ModifyContrast(large, 31), -30));
  EXPECT_EQ(RGBEffect(large, {1, 2, 3}), IU_ModifyRGB(large, 1, 2, 3));
  // A 1.5-degree turn widens the picture, and the corners it leaves bare take the given fill
  // colour.
  const QImage turned = CalibrateEffect(p, {150, 0xFFFFFF});
  EXPECT_GT(turned.width(), p.width());
  EXPECT_EQ(turned.pixel(0, 0) & 0xFFFFFF, 0xFFFFFFu) << "uncovered corners in the fill colour";
  EXPECT_EQ(p.format(), QImage::Format_RGB32) << "the source is left alone";
}

// A tool's result worked out only where it is looked at is, wherever it was
// worked out, the whole effect under the zone rule, and so is the whole.
TEST(ToolOperations, PartialResultsAreTheWholeEffectWhereverWorkedOut) {
  const QImage photo = Pattern(300, 200);
  const struct {
    const char* name;
    TToolEffect part;
    std::function<QImage(const QImage&)> whole;
  } effects[] = {
      {"contrast", ContrastPartEffect({40, 60}), [](const QImage& p) { return ContrastEffect(p, {40, 60}); }},
      {"rgb", RGBPartEffect({30, -20, 10}), [](const QImage& p) { return RGBEffect(p, {30, -20, 10}); }},
      {"hue", HueSaturPartEffect({50, 40, -20}), [](const QImage& p) { return HueSaturEffect(p, {50, 40, -20}); }},
      {"angle", CalibratePartEffect({150, 0x00FF00}),
       [](const QImage& p) { return CalibrateEffect(p, {150, 0x00FF00}); }},
      {"no angle", CalibratePartEffect({0, 0x00FF00}), [](const QImage& p) { return CalibrateEffect(p, {0, 0x00FF00}); }},
  };
  // No zone, a zone inside, a zone reaching past the picture's corner.
  const TRect zones[] = {Rect(-1, -1, -1, -1), Rect(180, 150, 40, 30), Rect(250, 150, 400, 300)};
  // A view window placed so that, for the zoned cases, part of it lies outside the zone.
  const QRect seen(60, 40, 90, 70);
  for (const TRect& zone : zones)
    for (const auto& e : effects) {
      SCOPED_TRACE(std::string(e.name) + " zone " + std::to_string(zone.Left));
      // The reference is the whole effect, passed through the zone rule in one go.
      const QImage expected = ApplyZoneRule(photo, zone, e.whole);
      TPartialResult r;
      // The size is known right after Start, before any pixel is worked out.
      ASSERT_TRUE(r.Start(photo, zone, e.part));
      ASSERT_EQ(r.Size(), expected.size());
      // Only the seen area is worked out first, and it must already match the reference there.
      r.Cover(seen);
      EXPECT_TRUE(r.Picture().copy(seen) == expected.copy(seen));
      EXPECT_TRUE(r.Covers(seen));
      // A second Cover of the same area returns false, so no work is repeated.
      EXPECT_FALSE(r.Cover(seen)) << "nothing is worked out twice";
      // Whole finishes the rest, and the result must match the reference everywhere.
      EXPECT_TRUE(r.Whole() == expected);
    }
  // A zone with nothing inside the picture gives no result and keeps the last.
  TPartialResult r;
  // A run with no zone, so there is a last result to keep.
  ASSERT_TRUE(r.Start(photo, Rect(-1, -1, -1, -1), RGBPartEffect({30, 0, 0})));
  const QImage last = r.Whole();
  // One zone lies wholly right of the 300-pixel width and one has zero width. Start refuses both
  // and leaves the previous result in place.
  EXPECT_FALSE(r.Start(photo, Rect(310, 20, 400, 90), RGBPartEffect({90, 0, 0})));
  EXPECT_FALSE(r.Start(photo, Rect(20, 20, 20, 90), RGBPartEffect({90, 0, 0})));
  EXPECT_TRUE(r.Picture() == last);
}

// Each result is made over the memory of the one before only once nothing
// else holds that one: a preview kept (on screen, on OK) is never written over.
TEST(ToolOperations, APartialResultHeldElsewhereIsNotWrittenOver) {
  const QImage photo = Pattern(300, 200);
  TPartialResult r;
  ASSERT_TRUE(r.Start(photo, Rect(-1, -1, -1, -1), RGBPartEffect({80, 0, 0})));
  // held shares the first result's pixels, so the next Start must build into other memory.
  const QImage held = r.Whole();
  ASSERT_TRUE(r.Start(photo, Rect(-1, -1, -1, -1), RGBPartEffect({-80, 0, 0})));
  r.Whole();
  EXPECT_TRUE(held == RGBEffect(photo, {80, 0, 0}));
  // Let go, its memory serves the next result.
  const uchar* memory = r.Picture().constBits();
  ASSERT_TRUE(r.Start(photo, Rect(-1, -1, -1, -1), CalibratePartEffect({0, 0})));
  EXPECT_EQ(r.Picture().constBits(), memory);
  const QImage turned = r.Whole();
  EXPECT_TRUE(turned == photo);
  // turned is still held, so the 3-degree result has to go elsewhere and turned keeps the plain
  // picture.
  ASSERT_TRUE(r.Start(photo, Rect(-1, -1, -1, -1), CalibratePartEffect({300, 0})));
  EXPECT_TRUE(turned == photo) << "the result held is left alone";
  EXPECT_TRUE(r.Whole() == CalibrateEffect(photo, {300, 0}));
}

TEST(ToolOperations, BalancingResultsAreTheFilterAppliedOneToSixTimes) {
  const QImage p = Pattern(40, 30);
  for (int filter : {FILTER_BALANCE_FLESH, FILTER_BALANCE_LANDSCAPE}) {
    // Tile k must be the filter applied k + 1 times in a row, each time to the previous tile.
    const QList<QImage> r = BalancingResults(p, filter, IMAGE_COUNT);
    ASSERT_EQ(r.size(), IMAGE_COUNT);
    QImage expected = p;
    for (int k = 0; k < IMAGE_COUNT; ++k) {
      expected = IU_Filter(expected, filter, false);
      EXPECT_EQ(r[k], expected) << filter << " tile " << k;
    }
    // The first and sixth tiles differ, so the repeats do change the picture.
    EXPECT_NE(r[0], r[5]);
  }
}

TEST(ToolOperations, PrepareButtonsSizes) {
  const struct {
    int count, w, h, tileW, tileH, columns, formWidth;
  } cases[] = {
      {6, 1000, 800, 208, 166, 3, (208 + 5) * 3 + 11},
      {6, 226, 242, 226, 242, 3, (226 + 5) * 3 + 11},
      {6, 227, 100, 181, 80, 3, (181 + 5) * 3 + 11},
      {6, 100, 243, 80, 194, 3, (80 + 5) * 3 + 11},
      {4, 400, 100, 320, 80, 2, (320 + 5) * 2 + 11},
  };
  for (const auto& c : cases) {
    // A 226 x 242 picture keeps its size, while one a pixel wider or taller shrinks. Six tiles
    // make 3 columns and four make 2, and the form width is (tile width + 5) × columns + 11.
    const TTileLayout l = PrepareButtonsLayout(c.count, c.w, c.h);
    EXPECT_EQ(l.Columns, c.columns) << c.w << "x" << c.h;
    EXPECT_EQ(l.TileWidth, c.tileW) << c.w << "x" << c.h;
    EXPECT_EQ(l.TileHeight, c.tileH) << c.w << "x" << c.h;
    EXPECT_EQ(l.FormWidth, c.formWidth) << c.w << "x" << c.h;
  }
}

}  // namespace
