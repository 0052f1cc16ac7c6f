#pragma once
// The picture control's sizes and positions, apart from any widget: fitting a
// picture under a size limit, zoom steps, proportions, where the border
// handles, the picture and the caption line go, what a drag on a handle does
// to the control, and the caption cut to the width of its line.
#include <QRect>
#include <QSize>
#include <QString>
#include <functional>

// Height of the detail panel, and the pieces of the picture control and of
// the thumbnail tiles.
constexpr int HEIGHT_DETAIL = 36;
constexpr int BUTTON_SIZE_MOVING = 26;
constexpr int BUTTON_BORDER_MOVING = 6;
constexpr int BUTTON_SIZE_BUTTON = 19;
constexpr int BUTTON_BORDER_BUTTON = 3;
constexpr int LEFT_SPACE = 5;
constexpr int LEFT_LABEL = 4;
constexpr int POLAROIDLEFT = 2;
constexpr int POLAROIDTOP = 2;
constexpr int POLAROIDRIGHT = 2;
constexpr int POLAROIDBOTTOM = 8;

// The picture is on the clipboard as cut (drawn with the cut mark) or not.
enum TEditState { esBrowse = 0, esCut = 1 };

// Actions of the tool buttons; every action has a normal and a hot glyph.
enum TGlyphImageType {
  gimRealSize = 0,
  gimHotRealSize = 1,
  gimRatio = 2,
  gimHotRatio = 3,
  gimZoomIn = 4,
  gimHotZoomIn = 5,
  gimZoomOut = 6,
  gimHotZoomOut = 7,
  gimImageEditor = 8,
  gimHotImageEditor = 9,
  gimImageProperty = 10,
  gimHotImageProperty = 11,
  gimImagePrint = 12,
  gimHotImagePrint = 13,
  gimImageMail = 14,
  gimHotImageMail = 15
};

// Caption modes of the thumbnail tiles.
enum TViewMode { vmSimple, vmShort, vmDetailed };

// The eight border handles, in the order the control declares them.
enum TMovingHandle {
  mhTopLeft,
  mhLeft,
  mhBottomLeft,
  mhTop,
  mhBottom,
  mhTopRight,
  mhRight,
  mhRightBottom
};
constexpr int MOVING_HANDLE_COUNT = 8;

namespace movinggeo {

// The picture halved (each side truncated) until it fits both limits; no
// reduction unless both limits are set.
QSize FitToMax(QSize APicture, int AMaxWidth, int AMaxHeight);

// The control that shows a picture at that size: 3 pixels of border on every
// side, plus the caption line's 14 when a caption is shown.
QSize ControlForPicture(QSize APicture, bool ACaptionShown);

// A side zoomed by a percentage, rounded to the nearest pixel, halves to even.
int Zoom(int AValue, int APercent);

// The control's size once it has the picture's proportions: a control
// narrower than high keeps its height, any other keeps its width.
QSize RespectRatio(QSize AControl, QSize APicture);

// Where the children of a control W x H go.
struct TMovingLayout {
  QRect Handles[MOVING_HANDLE_COUNT];  // indexed by TMovingHandle
  QRect Picture;
  QRect Desc;  // the caption line; empty when no caption is shown
  QRect InnerRegion;  // what is visible of the control while the pointer is away
};
// ADetailHeight is the detail panel's height while it is fully open, else 0.
TMovingLayout Layout(int W, int H, bool ACaptionShown, int ADetailHeight);

// The control's bounds after the pointer was released at (X, Y) on a handle,
// in the handle's coordinates.
QRect ResizeByHandle(TMovingHandle AHandle, const QRect& ABounds, int X, int Y);

// The caption line's text: the description, then the date in brackets.
QString CaptionText(const QString& ADesc, const QString& ADateText);

// AText as it fits AWidth pixels: unchanged when it fits; otherwise the
// longest prefix that fits, less four characters, followed by an ellipsis
// ("…", as the program's other cut texts).
QString TruncateCaption(const QString& AText, int AWidth, const std::function<int(const QString&)>& AMeasure);

// Tool buttons laid out in reading order from (ABorder, ABorder): each next
// one to the right of the previous one unless it would pass AControlWidth - 12,
// when it starts a new row. Returns their positions. The picture control
// starts at 6, a thumbnail tile at 3.
QList<QPoint> ToolButtonPositions(const QList<QSize>& AButtons, int AControlWidth,
                                  int ABorder = BUTTON_BORDER_MOVING);

}  // namespace movinggeo
