/*
 * Draws the editor's action glyphs with QPainter on a 16-unit grid, the drawing chosen by the
 * action's object name. EditorIcon renders each glyph twice, at 16 and 32 pixels, by scaling the
 * painter, so one set of coordinates serves both sizes. Draw returns false for a name it has no
 * drawing for, and EditorIcon then gives a null icon. Arrow, TurnArrow and Magnifier draw parts
 * shared by several glyphs; each leaves the brush empty for the strokes that follow.
 */
#include "wnd/pictures/editor/EditorGlyphs.h"

#include <QConicalGradient>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <cmath>

namespace {

const QColor kInk(60, 60, 70);

// Draws the shaft, then a filled triangle at the tip: u is the unit direction and n its normal, so
// the head's base sits 4 units back from the tip and reaches 3 units to either side.
void Arrow(QPainter& p, QPointF from, QPointF to) {
  p.drawLine(from, to);
  const QPointF d = to - from;
  const double len = std::hypot(d.x(), d.y());
  // A zero-length arrow keeps only its line, which also avoids dividing by zero when normalising.
  if (len == 0) return;
  const QPointF u = d / len, n(-u.y(), u.x());
  QPolygonF head;
  head << to << to - u * 4 + n * 3 << to - u * 4 - n * 3;
  p.setBrush(p.pen().color());
  p.drawPolygon(head);
  p.setBrush(Qt::NoBrush);
}

// A curved arrow round the centre, from AStart degrees over ASpan degrees.
void TurnArrow(QPainter& p, double AStart, double ASpan) {
  // The arc lies on a circle of radius 5 centred at (8,8). QPainter takes arc angles in sixteenths
  // of a degree, counterclockwise from three o'clock, hence the factor of 16.
  const QRectF r(3, 3, 10, 10);
  p.drawArc(r, int(AStart * 16), int(ASpan * 16));
  const double end = (AStart + ASpan) * M_PI / 180.0;
  // The tip is the arc's end point; y is subtracted because screen y grows downward. Example:
  // start 20 and span 220 end at 240 degrees, giving the tip (8 + 5·cos240, 8 − 5·sin240) = (5.5,
  // 12.33).
  const QPointF tip(8 + 5 * std::cos(end), 8 - 5 * std::sin(end));
  const double dir = ASpan > 0 ? 1 : -1;
  // The tangent points along the direction of travel at the arc's end; dir reverses it for a
  // negative, clockwise span, so the head always points forward.
  const QPointF tangent(-std::sin(end) * dir, -std::cos(end) * dir);
  const QPointF n(-tangent.y(), tangent.x());
  QPolygonF head;
  head << tip + tangent * 3 << tip - n * 2.5 << tip + n * 2.5;
  p.setBrush(p.pen().color());
  p.drawPolygon(head);
  p.setBrush(Qt::NoBrush);
}

// The lens sits top left, and the handle runs toward the bottom right corner.
void Magnifier(QPainter& p) {
  p.drawEllipse(QRectF(2, 2, 9, 9));
  QPen thick = p.pen();
  thick.setWidthF(2.2);
  p.setPen(thick);
  p.drawLine(QPointF(10, 10), QPointF(14, 14));
  // The width goes back to 1.2, the width Draw starts with, so later strokes in the same glyph,
  // such as the zoom plus and minus, stay thin.
  thick.setWidthF(1.2);
  p.setPen(thick);
}

bool Draw(QPainter& p, const QString& n) {
  // Every glyph starts from this round-capped pen. Branches that change pen, opacity or font do
  // not restore them; each EditorIcon pass uses a new painter, so nothing carries over to the next
  // glyph.
  p.setPen(QPen(kInk, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  if (n == "actUndo") {
    TurnArrow(p, 20, 220);
  } else if (n == "actRedo") {
    // Redo mirrors undo: it starts at 160 degrees and runs 220 degrees clockwise.
    TurnArrow(p, 160, -220);
  } else if (n == "actRestoreOriginal") {
    p.drawRect(QRectF(4, 5, 9, 8));
    TurnArrow(p, 60, 200);
  } else if (n == "actSave") {
    p.drawRect(QRectF(2.5, 2.5, 11, 11));
    p.fillRect(QRectF(5, 3, 6, 4), kInk);
    p.drawRect(QRectF(5, 9, 6, 4));
  } else if (n == "actClose") {
    p.setPen(QPen(QColor(170, 40, 40), 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(4, 4), QPointF(12, 12));
    p.drawLine(QPointF(12, 4), QPointF(4, 12));
  } else if (n == "actNormalSelection") {
    QPolygonF a;
    a << QPointF(4, 2) << QPointF(4, 13) << QPointF(7, 10) << QPointF(9.5, 14) << QPointF(11, 13)
      << QPointF(8.5, 9.5) << QPointF(12, 9.5);
    p.setBrush(Qt::white);
    p.drawPolygon(a);
  } else if (n == "actBoundaries" || n == "actSelection") {
    p.setPen(QPen(kInk, 1.2, Qt::DashLine));
    p.drawRect(QRectF(2.5, 3.5, 11, 9));
  } else if (n == "actMagnifier") {
    Magnifier(p);
  } else if (n == "actZoomBig" || n == "actZoomSmall") {
    Magnifier(p);
    p.drawLine(QPointF(4.5, 6.5), QPointF(8.5, 6.5));
    if (n == "actZoomBig") p.drawLine(QPointF(6.5, 4.5), QPointF(6.5, 8.5));
  } else if (n == "actRealSize" || n == "actRealSize2") {
    QFont f = p.font();
    f.setPixelSize(8);
    f.setBold(true);
    p.setFont(f);
    p.drawRect(QRectF(1.5, 2.5, 13, 11));
    p.drawText(QRectF(1.5, 2.5, 13, 11), Qt::AlignCenter, QStringLiteral("1:1"));
  } else if (n == "actCrop") {
    p.drawPolyline(QPolygonF() << QPointF(4, 1) << QPointF(4, 12) << QPointF(15, 12));
    p.drawPolyline(QPolygonF() << QPointF(1, 4) << QPointF(12, 4) << QPointF(12, 15));
  } else if (n == "actRemoveRedEyes") {
    QPainterPath eye;
    eye.moveTo(1, 8);
    eye.quadTo(8, 1, 15, 8);
    eye.quadTo(8, 15, 1, 8);
    p.setBrush(Qt::white);
    p.drawPath(eye);
    p.setBrush(QColor(210, 30, 30));
    p.drawEllipse(QPointF(8, 8), 3, 3);
  } else if (n == "actRGB" || n == "actColors") {
    p.setPen(Qt::NoPen);
    p.setOpacity(0.8);
    p.setBrush(QColor(230, 40, 40));
    p.drawEllipse(QPointF(6, 6), 4, 4);
    p.setBrush(QColor(40, 180, 60));
    p.drawEllipse(QPointF(10, 6), 4, 4);
    p.setBrush(QColor(50, 80, 230));
    p.drawEllipse(QPointF(8, 10), 4, 4);
  } else if (n == "actBrightnessContrast") {
    p.drawEllipse(QPointF(8, 8), 6, 6);
    QPainterPath half;
    half.moveTo(8, 2);
    half.arcTo(QRectF(2, 2, 12, 12), 90, 180);
    half.closeSubpath();
    p.fillPath(half, kInk);
  } else if (n == "actHueSaturation") {
    QConicalGradient g(QPointF(8, 8), 0);
    // Seven stops at 0, 60 … 360 degrees; the last wraps to hue 0, so the ring closes on the same
    // red it starts with.
    for (int i = 0; i <= 6; ++i) g.setColorAt(i / 6.0, QColor::fromHsv((i * 60) % 360, 220, 240));
    p.setBrush(g);
    p.drawEllipse(QPointF(8, 8), 6.5, 6.5);
  } else if (n == "actGreyscale") {
    QLinearGradient g(0, 0, 16, 0);
    g.setColorAt(0, Qt::black);
    g.setColorAt(1, Qt::white);
    p.setBrush(g);
    p.drawRect(QRectF(1.5, 3.5, 13, 9));
  } else if (n == "actFleshBalancing") {
    p.setBrush(QColor(240, 190, 150));
    p.drawEllipse(QPointF(8, 8), 6, 6.5);
    p.setBrush(kInk);
    p.drawEllipse(QPointF(6, 7), 0.8, 0.8);
    p.drawEllipse(QPointF(10, 7), 0.8, 0.8);
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(5.5, 7, 5, 4), 200 * 16, 140 * 16);
  } else if (n == "actLandscapeBalancing") {
    p.fillRect(QRectF(1, 2, 14, 12), QColor(150, 200, 240));
    QPainterPath hill;
    hill.moveTo(1, 14);
    hill.quadTo(5, 6, 9, 10);
    hill.quadTo(12, 7, 15, 9);
    hill.lineTo(15, 14);
    hill.closeSubpath();
    p.fillPath(hill, QColor(70, 150, 60));
    p.setBrush(QColor(250, 210, 60));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(11.5, 5), 1.8, 1.8);
  } else if (n == "actFlip") {
    Arrow(p, QPointF(8, 8), QPointF(8, 1.5));
    Arrow(p, QPointF(8, 8), QPointF(8, 14.5));
    p.setPen(QPen(kInk, 1, Qt::DotLine));
    p.drawLine(QPointF(2, 8), QPointF(14, 8));
  } else if (n == "actMirror" || n == "actInversion") {
    Arrow(p, QPointF(8, 8), QPointF(1.5, 8));
    Arrow(p, QPointF(8, 8), QPointF(14.5, 8));
    p.setPen(QPen(kInk, 1, Qt::DotLine));
    p.drawLine(QPointF(8, 2), QPointF(8, 14));
  } else if (n == "actRotate90" || n == "actRotate180" || n == "actRotate270" || n == "actRotate" ||
             n == "actOrientation") {
    // The arrow starts at 90 − span and runs span degrees, so every turn arrow ends at twelve
    // o'clock. actRotate, actOrientation and actRotate90 all take a span of 90.
    const double span = n == "actRotate180" ? 180 : (n == "actRotate270" ? 270 : 90);
    TurnArrow(p, 90 - span, span);
    // Only the numbered rotations get a label: mid(9) drops the nine letters of "actRotate", so
    // "actRotate270" is labelled "270".
    if (n.startsWith("actRotate") && n != "actRotate") {
      QFont f = p.font();
      f.setPixelSize(5);
      p.setFont(f);
      p.drawText(QRectF(3, 5, 10, 6), Qt::AlignCenter, n.mid(9));
    }
  } else if (n == "actAngle") {
    p.save();
    p.translate(8, 8);
    p.rotate(-12);
    p.drawRect(QRectF(-5, -4, 10, 8));
    p.restore();
    p.setPen(QPen(kInk, 1, Qt::DotLine));
    p.drawLine(QPointF(1, 14), QPointF(15, 14));
  } else if (n == "actFilters") {
    QPolygonF funnel;
    funnel << QPointF(2, 3) << QPointF(14, 3) << QPointF(9.5, 8.5) << QPointF(9.5, 14) << QPointF(6.5, 12)
           << QPointF(6.5, 8.5);
    p.setBrush(QColor(200, 210, 230));
    p.drawPolygon(funnel);
  } else if (n == "actAbout") {
    p.drawEllipse(QPointF(8, 8), 6.5, 6.5);
    p.fillRect(QRectF(7.2, 7, 1.6, 5), kInk);
    p.fillRect(QRectF(7.2, 4, 1.6, 1.6), kInk);
  } else {
    return false;
  }
  return true;
}

}  // namespace

QIcon EditorIcon(const QString& AActionName) {
  QIcon icon;
  // Scale 1 gives a 16×16 pixmap and scale 2 a 32×32 one; painter scaling makes the same 16-unit
  // drawing fill both.
  for (int scale : {1, 2}) {
    QPixmap pix(16 * scale, 16 * scale);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);
    // An unknown name is caught on the first pass, before any pixmap has been added to the icon.
    if (!Draw(p, AActionName)) return QIcon();
    // Painting is ended before the pixmap is added, so the icon receives the finished image.
    p.end();
    icon.addPixmap(pix);
  }
  return icon;
}
