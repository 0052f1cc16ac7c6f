// Draws the skins shipped with the program: for each skin its settings.ski,
// thumbnail.bmp and the numbered pictures, written into OUTDIR/<NAME>/.
//   skingen OUTDIR
// The output is committed under assets/SKINS; run this again after changing a
// palette or a drawing and commit what it wrote.
#include <QDir>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QConicalGradient>
#include <QRandomGenerator>
#include <QtMath>
#include <cstdio>
#include <functional>

#include "lib/jpeg/JpegCodec.h"
#include "platform/IniFile.h"
#include "platform/WinColor.h"

namespace {

struct TPalette {
  QString folder, frenchName, englishName, defaultName;
  QColor base;        // group boxes, panels: every picture fades into it
  QColor button, statusBar, menu, imageView, toolEdit, activeGrid, hintPanel, hint;
  QColor accent;      // emblems, lines
  QColor accentDark;
  QColor trim;        // rings and hairlines
  QColor tint;        // soft washes over the panel colour
  QColor iconInk;     // icon strokes on the emblems
  QColor barTop, barBottom, barLine;  // cool bar
  QColor captionTop, captionBottom, captionText;  // caption bar of the main window and its header text
  QColor statusText;                 // text on the status bar colour
  QColor bandTop, bandBottom;        // dialog bands; light bands fade into the panel colour
  bool darkBands = false;
  QString logoFamily;
  int logoWeight;
  bool serif;
};

QColor mix(const QColor& a, const QColor& b, double t) {
  return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                          float(a.blueF() + (b.blueF() - a.blueF()) * t), float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}
QColor alpha(QColor c, double a) {
  c.setAlphaF(float(a));
  return c;
}

QImage canvas(int w, int h, const QColor& fill) {
  // Every picture starts as premultiplied ARGB filled with one colour; the band and window layers
  // pass Qt::transparent here and are composited later.
  QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
  img.fill(fill);
  return img;
}

// One step of noise hides the banding of wide, gentle gradients.
QImage finish(const QImage& img) {
  // The picture is first made opaque as RGB32, so every pixel below has alpha 255 and only the
  // colour channels are nudged.
  QImage out = img.convertToFormat(QImage::Format_RGB32);
  // A fixed seed gives the same noise on every run, so drawing an unchanged palette again writes
  // the same bytes and the committed files do not churn.
  QRandomGenerator rng(0x5eed);
  for (int y = 0; y < out.height(); ++y) {
    QRgb* row = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < out.width(); ++x) {
      // d is -1, 0 or +1; qBound keeps the result in 0..255, so a channel at 0 can only stay or
      // rise.
      const int d = int(rng.bounded(3)) - 1;
      const QRgb c = row[x];
      row[x] = qRgb(qBound(0, qRed(c) + d, 255), qBound(0, qGreen(c) + d, 255), qBound(0, qBlue(c) + d, 255));
    }
  }
  // The final format has no alpha channel, so whatever save or the thumbnail receive is already
  // flat.
  return out.convertToFormat(QImage::Format_BGR888);
}

// Decorations drawn on a layer fade out towards the right and bottom edges,
// so a window larger than the picture meets the plain panel colour seamlessly.
void fadeEdges(QImage& layer, int fadeRight, int fadeBottom) {
  const int w = layer.width(), h = layer.height();
  for (int y = 0; y < h; ++y) {
    QRgb* row = reinterpret_cast<QRgb*>(layer.scanLine(y));
    // The factor falls linearly to 0 on the last row: with h = 600 and fadeBottom = 100, row 599
    // gives 0, row 549 gives 0.5 and rows up to 499 give 1; a fade of zero leaves that direction
    // untouched.
    const double fy = fadeBottom > 0 ? qBound(0.0, double(h - 1 - y) / fadeBottom, 1.0) : 1.0;
    for (int x = 0; x < w; ++x) {
      const double fx = fadeRight > 0 ? qBound(0.0, double(w - 1 - x) / fadeRight, 1.0) : 1.0;
      // The two factors multiply, so the bottom-right corner fades fastest and reaches 0 at its
      // last pixel.
      const double f = fx * fy;
      const QRgb c = row[x];
      // All four channels are scaled together, which is right only for the premultiplied layers
      // that canvas makes; the pixel keeps its colour and just becomes more transparent.
      row[x] = qRgba(int(qRed(c) * f), int(qGreen(c) * f), int(qBlue(c) * f), int(qAlpha(c) * f));
    }
  }
}

void save(const QImage& img, const QString& path) {
  // Any failed write ends the whole run with status 1, so a partly written skin folder is never
  // reported as a success.
  if (!img.save(path, "BMP")) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    std::exit(1);
  }
}

// ---- icons, drawn in a 24 x 24 box ---------------------------------------

using TIcon = std::function<void(QPainter&, const QColor&)>;

// Round caps and joins keep the thin strokes of the 24 x 24 icons soft when emblem scales them;
// 1.7 is in icon units, not pixels.
QPen inkPen(const QColor& c, double w = 1.7) {
  QPen pen(c, w);
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  return pen;
}

// An open book with the spine at x = 12, a small mountain line and sun on the right page, and two
// fainter text lines on the left page.
void iconAlbum(QPainter& p, const QColor& ink) {
  p.setPen(inkPen(ink));
  QPainterPath book;
  book.moveTo(3, 6.5);
  book.cubicTo(6, 5.2, 9, 5.2, 12, 7.2);
  book.cubicTo(15, 5.2, 18, 5.2, 21, 6.5);
  book.lineTo(21, 18.5);
  book.cubicTo(18, 17.3, 15, 17.3, 12, 19.2);
  book.cubicTo(9, 17.3, 6, 17.3, 3, 18.5);
  book.closeSubpath();
  p.drawPath(book);
  // The spine joins the two middle points where the upper and lower curves of the pages meet.
  p.drawLine(QPointF(12, 7.2), QPointF(12, 19.2));
  p.setPen(inkPen(ink, 1.3));
  p.drawPolyline(QPolygonF({QPointF(13.8, 15.2), QPointF(16, 11.8), QPointF(17.4, 13.6), QPointF(18.4, 12.4), QPointF(19.6, 14.8)}));
  // The brush is set only for the sun dot and cleared at once, so the later lines are strokes
  // only.
  p.setBrush(ink);
  p.drawEllipse(QPointF(16.5, 9.2), 0.9, 0.9);
  p.setBrush(Qt::NoBrush);
  p.setPen(inkPen(alpha(ink, 0.7), 1.2));
  p.drawLine(QPointF(5, 10), QPointF(10, 10.8));
  p.drawLine(QPointF(5, 13), QPointF(10, 13.8));
}

void iconGlobe(QPainter& p, const QColor& ink) {
  p.setPen(inkPen(ink));
  p.setBrush(Qt::NoBrush);
  // The outer circle and a narrow ellipse of the same height form the globe's meridian; the
  // equator runs between the circle's left and right edges at 3.5 and 20.5.
  p.drawEllipse(QPointF(12, 12), 8.5, 8.5);
  p.drawEllipse(QPointF(12, 12), 3.8, 8.5);
  p.drawLine(QPointF(3.5, 12), QPointF(20.5, 12));
  // Half-width of the circle at 4.4 above and below the centre: sqrt(72.25 - 19.36) is about 7.27,
  // so both parallels end exactly on the outline.
  const double c = qSqrt(8.5 * 8.5 - 4.4 * 4.4);
  p.setPen(inkPen(ink, 1.3));
  p.drawLine(QPointF(12 - c, 7.6), QPointF(12 + c, 7.6));
  p.drawLine(QPointF(12 - c, 16.4), QPointF(12 + c, 16.4));
}

void iconGear(QPainter& p, const QColor& ink) {
  p.setPen(inkPen(ink, 1.6));
  p.setBrush(Qt::NoBrush);
  QPolygonF gear;
  // Each tooth adds four points: the root at radius 6.6 on the edges of its 45-degree span and the
  // tip at 8.9 within ±0.2 of the span, giving a closed 32-point outline.
  const int teeth = 8;
  for (int i = 0; i < teeth; ++i) {
    const double a = 2 * M_PI * i / teeth;
    const double span = 2 * M_PI / teeth;
    const double pts[4][2] = {{a - span * 0.5, 6.6}, {a - span * 0.2, 8.9}, {a + span * 0.2, 8.9}, {a + span * 0.5, 6.6}};
    // Subtracting pi/2 turns angle 0 to the top, so the first tooth points straight up.
    for (const auto& q : pts) gear << QPointF(12 + q[1] * qCos(q[0] - M_PI / 2), 12 + q[1] * qSin(q[0] - M_PI / 2));
  }
  p.drawPolygon(gear);
  // The hub is a circle of radius 3 drawn with the same pen over the polygon.
  p.drawEllipse(QPointF(12, 12), 3, 3);
}

void iconEnvelope(QPainter& p, const QColor& ink) {
  p.setPen(inkPen(ink));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(QRectF(3.5, 6, 17, 12.5), 1.6, 1.6);
  // The flap is one polyline from the top-left corner down to the middle at 13.2 and up to the
  // top-right corner.
  p.drawPolyline(QPolygonF({QPointF(4, 7), QPointF(12, 13.2), QPointF(20, 7)}));
  p.setPen(inkPen(alpha(ink, 0.6), 1.2));
  // The two fainter diagonals are the lower folds of the envelope, meeting short of the centre.
  p.drawLine(QPointF(4.5, 17.5), QPointF(9.5, 12.4));
  p.drawLine(QPointF(19.5, 17.5), QPointF(14.5, 12.4));
}

void iconHourglass(QPainter& p, const QColor& ink) {
  p.setPen(inkPen(ink));
  p.setBrush(Qt::NoBrush);
  // Top and bottom caps span 6..18; the glass outlines hang between them as two mirrored pairs of
  // curves that pinch in at y = 12.
  p.drawLine(QPointF(6, 3.5), QPointF(18, 3.5));
  p.drawLine(QPointF(6, 20.5), QPointF(18, 20.5));
  QPainterPath glass;
  glass.moveTo(7.5, 3.5);
  glass.cubicTo(7.5, 9, 11, 10, 11.2, 12);
  glass.cubicTo(11, 14, 7.5, 15, 7.5, 20.5);
  // moveTo starts a second open subpath, so the right outline is not joined to the left one.
  glass.moveTo(16.5, 3.5);
  glass.cubicTo(16.5, 9, 13, 10, 12.8, 12);
  glass.cubicTo(13, 14, 16.5, 15, 16.5, 20.5);
  p.drawPath(glass);
  // The sand is filled with no pen: a heap at the bottom and a smaller triangle still in the upper
  // bulb.
  p.setPen(Qt::NoPen);
  p.setBrush(alpha(ink, 0.85));
  p.drawPolygon(QPolygonF({QPointF(9, 20), QPointF(12, 16.2), QPointF(15, 20)}));
  p.drawPolygon(QPolygonF({QPointF(9.6, 7.8), QPointF(14.4, 7.8), QPointF(12, 10.6)}));
}

void iconPrinter(QPainter& p, const QColor& ink) {
  p.setPen(inkPen(ink));
  p.setBrush(Qt::NoBrush);
  // Paper tray on top, body below, and the output sheet overlapping the body from y = 13.5 down to
  // 20.5.
  p.drawRect(QRectF(7, 3.5, 10, 5));
  p.drawRoundedRect(QRectF(3.5, 8.5, 17, 8), 2, 2);
  p.drawRect(QRectF(7, 13.5, 10, 7));
  p.setPen(inkPen(alpha(ink, 0.7), 1.1));
  p.drawLine(QPointF(9, 16.3), QPointF(15, 16.3));
  p.drawLine(QPointF(9, 18.3), QPointF(13.5, 18.3));
  p.setPen(Qt::NoPen);
  p.setBrush(ink);
  // The small dot on the body's right is the only filled shape of this icon.
  p.drawEllipse(QPointF(17.2, 11.3), 0.95, 0.95);
}

void iconTag(QPainter& p, const QColor& ink) {
  p.setPen(inkPen(ink));
  p.setBrush(Qt::NoBrush);
  QPainterPath tag;
  // The outline runs clockwise from the top edge; the three quadTo calls round the top-right,
  // bottom and left corners of the tag.
  tag.moveTo(12.8, 3.5);
  tag.lineTo(19.2, 3.5);
  tag.quadTo(20.5, 3.5, 20.5, 4.8);
  tag.lineTo(20.5, 11.2);
  tag.lineTo(11.6, 20.1);
  tag.quadTo(11, 20.7, 10.4, 20.1);
  tag.lineTo(3.9, 13.6);
  tag.quadTo(3.3, 13, 3.9, 12.4);
  tag.closeSubpath();
  p.drawPath(tag);
  // The hole near the top-right corner is stroked, not filled, since the brush is still cleared.
  p.drawEllipse(QPointF(16.4, 7.6), 1.5, 1.5);
  p.setPen(inkPen(alpha(ink, 0.7), 1.2));
  p.drawLine(QPointF(8.5, 13.2), QPointF(12.8, 8.9));
  p.drawLine(QPointF(10.6, 15.3), QPointF(14.2, 11.7));
}

void iconPadlock(QPainter& p, const QColor& ink) {
  p.setPen(inkPen(ink));
  p.setBrush(Qt::NoBrush);
  QPainterPath shackle;
  shackle.moveTo(8, 11);
  shackle.lineTo(8, 8);
  // The arc starts at the left point (8, 8) and sweeps 180 degrees the negative way, over the top
  // of its 8 x 8 box, to (16, 8); the two straight lines carry the shackle down to the body at y =
  // 11.
  shackle.arcTo(QRectF(8, 4, 8, 8), 180, -180);
  shackle.lineTo(16, 11);
  p.drawPath(shackle);
  p.drawRoundedRect(QRectF(5.5, 11, 13, 9.5), 2, 2);
  p.setPen(Qt::NoPen);
  p.setBrush(ink);
  // The keyhole is a filled dot plus a short rounded slot below it.
  p.drawEllipse(QPointF(12, 14.8), 1.4, 1.4);
  p.drawRoundedRect(QRectF(11.35, 15, 1.3, 3.2), 0.6, 0.6);
}

void iconDisc(QPainter& p, const QColor& ink) {
  p.setPen(inkPen(ink));
  p.setBrush(Qt::NoBrush);
  // The disc is centred left of the box at x = 11 so the arrow at the upper right has room.
  p.drawEllipse(QPointF(11, 12.5), 7.5, 7.5);
  p.drawEllipse(QPointF(11, 12.5), 2, 2);
  p.setPen(inkPen(alpha(ink, 0.6), 1.1));
  // QPainter arc angles are in sixteenths of a degree: this sweeps 70 degrees from 100, a faint
  // highlight on the upper left of the disc.
  p.drawArc(QRectF(6, 7.5, 10, 10), 100 * 16, 70 * 16);
  // the circular arrow of a safe copy
  p.setPen(inkPen(ink, 1.6));
  // A 200-degree arc starting at -30 degrees around the upper right; the filled triangle at tip is
  // its arrowhead.
  p.drawArc(QRectF(12.5, 2.5, 9, 9), -30 * 16, 200 * 16);
  p.setPen(Qt::NoPen);
  p.setBrush(ink);
  const QPointF tip(21.4, 9.4);
  p.drawPolygon(QPolygonF({tip + QPointF(-2.4, -0.6), tip + QPointF(1.6, -1.2), tip + QPointF(0.2, 2.4)}));
}

// Emblem: a disc of the accent colour with a ring and a soft shadow, the icon inside.
void emblem(QPainter& p, const TPalette& pal, QPointF c, double r, const TIcon& icon) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  // Four shadow discs, the largest first, each 3.5 percent black and a little lower and wider,
  // build up a soft shadow below the emblem.
  for (int i = 4; i >= 1; --i) {
    p.setPen(Qt::NoPen);
    p.setBrush(alpha(Qt::black, 0.035));
    p.drawEllipse(c + QPointF(0, 1.2 + i * 0.35), r + i * 0.8, r + i * 0.8);
  }
  // The face goes from the accent lightened by 22 percent at the top to accentDark at the bottom.
  QLinearGradient g(c.x(), c.y() - r, c.x(), c.y() + r);
  g.setColorAt(0, mix(pal.accent, Qt::white, 0.22));
  g.setColorAt(1, pal.accentDark);
  p.setBrush(g);
  // The ring is at least 1.2 px wide and grows with the radius: r = 21 gives 1.5 px.
  p.setPen(QPen(pal.trim, qMax(1.2, r / 14)));
  p.drawEllipse(c, r, r);
  // a gloss across the top half
  QLinearGradient gloss(c.x(), c.y() - r, c.x(), c.y());
  gloss.setColorAt(0, alpha(Qt::white, 0.28));
  gloss.setColorAt(1, alpha(Qt::white, 0.0));
  p.setPen(Qt::NoPen);
  p.setBrush(gloss);
  // The gloss ellipse covers the upper part of the disc, 1.56 r wide, and fades to nothing at the
  // centre line.
  p.drawEllipse(QRectF(c.x() - r * 0.78, c.y() - r * 0.92, r * 1.56, r * 1.0));
  // The icon's 24-unit box is scaled to 1.2 r and centred: for r = 21, s = 1.05 and the icon spans
  // about 25 px around c.
  const double s = r * 1.2 / 24.0;
  p.translate(c.x() - 12 * s, c.y() - 12 * s);
  p.scale(s, s);
  // save and restore around the whole emblem undo the translate, scale and pen changes made here
  // and by the icon, so callers keep their painter state.
  icon(p, pal.iconInk);
  p.restore();
}

// ---- logo -----------------------------------------------------------------

void apertureMark(QPainter& p, QPointF c, double R, const QColor& ring, const QColor& blades, const QColor& fill) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawEllipse(c, R, R);
  p.setBrush(Qt::NoBrush);
  // The six blade vertices sit on a circle of 0.42 R, at 30 degrees plus multiples of 60.
  const double rin = R * 0.42;
  QPointF v[6];
  for (int i = 0; i < 6; ++i) {
    const double a = M_PI / 6 + i * M_PI / 3;
    v[i] = c + QPointF(rin * qCos(a), rin * qSin(a));
  }
  p.setPen(QPen(blades, R * 0.085, Qt::SolidLine, Qt::RoundCap));
  for (int i = 0; i < 6; ++i) {
    const QPointF a = v[i], b = v[(i + 1) % 6];
    QPointF d = b - a;
    // d is made a unit vector so that t below is a distance in pixels.
    const double len = qSqrt(d.x() * d.x() + d.y() * d.y());
    d /= len;
    // from a along d until the ray meets the outer circle
    const QPointF o = a - c;
    // Solving |o + t d|^2 = 0.93 R^2 for t; with |d| = 1 the quadratic is t^2 + bq t + cq = 0.
    const double bq = 2 * (o.x() * d.x() + o.y() * d.y());
    const double cq = o.x() * o.x() + o.y() * o.y() - R * R * 0.93;
    // The vertex lies inside the circle, so cq is negative, the discriminant is positive and the +
    // root is the forward hit: each blade stops at about 0.964 R, under the ring's stroke.
    const double t = (-bq + qSqrt(bq * bq - 4 * cq)) / 2;
    p.drawLine(a, a + d * t);
  }
  // The ring is drawn last so it covers the blade ends; for R = 17 its stroke is 1.87 px wide.
  p.setPen(QPen(ring, R * 0.11));
  p.drawEllipse(c, R, R);
  p.restore();
}

QFont logoFont(const TPalette& pal, double px) {
  QFont f(pal.logoFamily);
  // The size is truncated to whole pixels, so 30 and 13 are used as they are.
  f.setPixelSize(int(px));
  f.setWeight(QFont::Weight(pal.logoWeight));
  // Letter spacing is 104 percent for a serif palette and 103 percent otherwise.
  f.setLetterSpacing(QFont::PercentageSpacing, pal.serif ? 104 : 103);
  f.setStyleStrategy(QFont::PreferAntialias);
  return f;
}

QImage drawLogo(const TPalette& pal) {
  const int w = 200, h = 56;
  QImage img = canvas(w, h, pal.base);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  QLinearGradient bg(0, 0, 0, h);
  bg.setColorAt(0, mix(pal.accent, Qt::white, 0.12));
  bg.setColorAt(1, pal.accentDark);
  p.setPen(Qt::NoPen);
  p.setBrush(bg);
  // The accent gradient covers the whole 200 x 56 plate; the base fill from canvas stays only
  // under antialiased edges.
  p.drawRect(0, 0, w, h);
  // soft light from the upper left
  QRadialGradient glow(QPointF(30, 0), 150);
  glow.setColorAt(0, alpha(Qt::white, 0.20));
  glow.setColorAt(1, alpha(Qt::white, 0.0));
  p.setBrush(glow);
  p.drawRect(0, 0, w, h);
  p.setPen(QPen(pal.trim, 1));
  p.setBrush(Qt::NoBrush);
  // Placing the 1 px line on half-pixel coordinates makes it cover whole pixel rows and columns 2
  // px inside the edge instead of blurring over two.
  p.drawRect(QRectF(2.5, 2.5, w - 5, h - 5));
  // The mark sits centred in the first 56 x 56 square, with radius 17 and a faint white fill
  // behind the blades.
  apertureMark(p, QPointF(29, 28), 17, pal.trim, alpha(pal.iconInk, 0.9), alpha(Qt::white, 0.08));
  const QFont f = logoFont(pal, 30);
  p.setFont(f);
  QLinearGradient ink(0, 12, 0, 44);
  ink.setColorAt(0, mix(pal.iconInk, Qt::white, 0.35));
  ink.setColorAt(1, pal.iconInk);
  QPainterPath text;
  // The text is turned into a path so it can be filled with a vertical gradient and a shadow.
  text.addText(QPointF(56, 38), f, QStringLiteral("Pictavo"));
  // The same path, 1.2 px lower in 25 percent black, is filled first and shows as a drop shadow
  // under the letters.
  p.fillPath(text.translated(0, 1.2), alpha(Qt::black, 0.25));
  p.fillPath(text, ink);
  p.end();
  return finish(img);
}

// ---- backgrounds ------------------------------------------------------------

QImage drawWindow(const TPalette& pal, int w, int h, bool photoMotif) {
  QImage img = canvas(w, h, pal.base);
  // Everything decorative goes onto a transparent layer, which fadeEdges can thin out before it is
  // laid over the base colour.
  QImage layer = canvas(w, h, Qt::transparent);
  {
    QPainter p(&layer);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // The glow's centre sits just above the top-left corner, and its radius is three quarters of
    // the width.
    QRadialGradient glow(QPointF(w * 0.08, -h * 0.05), w * 0.75);
    glow.setColorAt(0, alpha(Qt::white, 0.70));
    glow.setColorAt(0.55, alpha(Qt::white, 0.25));
    glow.setColorAt(1, alpha(Qt::white, 0.0));
    p.setBrush(glow);
    p.drawRect(0, 0, w, h);
    // wide, faint light bands across the top left
    for (int i = 0; i < 3; ++i) {
      QPainterPath band;
      // Band starts are -200, -30 and 140 with widths 60, 90 and 120; each leans right by 0.9 h
      // from bottom to top, and its opacity falls from 0.10 to 0.06.
      const double x0 = -200 + i * 170, wb = 60 + i * 30;
      band.moveTo(x0, h);
      band.lineTo(x0 + wb, h);
      band.lineTo(x0 + wb + h * 0.9, 0);
      band.lineTo(x0 + h * 0.9, 0);
      band.closeSubpath();
      QLinearGradient bg(0, 0, 0, h);
      bg.setColorAt(0, alpha(Qt::white, 0.10 - i * 0.02));
      // From 70 percent of the height down the bands are fully transparent, so they only show near
      // the top.
      bg.setColorAt(0.7, alpha(Qt::white, 0.0));
      p.setBrush(bg);
      p.drawPath(band);
    }
    // a few large, soft rings of the accent, like an out-of-focus light
    const QPointF rings[] = {{w * 0.78, h * 0.18}, {w * 0.90, h * 0.34}, {w * 0.66, h * 0.08}};
    const double radius[] = {h * 0.16, h * 0.10, h * 0.07};
    for (int i = 0; i < 3; ++i) {
      QRadialGradient rg(rings[i], radius[i]);
      rg.setColorAt(0, alpha(pal.tint, 0.035));
      // The tint is stronger near the edge, at 0.85 of the radius, than at the centre, which makes
      // each shape read as a ring.
      rg.setColorAt(0.85, alpha(pal.tint, 0.06));
      rg.setColorAt(1, alpha(pal.tint, 0.0));
      p.setBrush(rg);
      p.drawEllipse(rings[i], radius[i], radius[i]);
    }
    if (photoMotif) {
      // outlines of loose photographs, barely there
      p.setBrush(Qt::NoBrush);
      // Card centres are fractions of the picture size and the angles are in degrees, so the cards
      // move with the picture size while keeping their pixel size.
      const struct { double x, y, a; } cards[] = {{0.70, 0.62, -8}, {0.80, 0.70, 6}, {0.62, 0.76, 14}};
      for (const auto& c : cards) {
        p.save();
        p.translate(w * c.x, h * c.y);
        p.rotate(c.a);
        p.setPen(QPen(alpha(pal.accentDark, 0.07), 2));
        p.setBrush(alpha(Qt::white, 0.10));
        p.drawRoundedRect(QRectF(-70, -52, 140, 104), 3, 3);
        p.setPen(QPen(alpha(pal.accentDark, 0.05), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(-60, -42, 120, 84));
        p.restore();
      }
    }
  }
  // The fade covers the last sixth of each side: 170 px and 128 px for 1024 x 768, so the lower
  // and right edges end at exactly the base colour.
  fadeEdges(layer, w / 6, h / 6);
  QPainter p(&img);
  p.drawImage(0, 0, layer);
  p.end();
  return finish(img);
}

// A dark band: the bars' deep colour across the whole width (no window is
// wider), gold hairlines, the emblem at the left.
QImage drawDarkHBand(const TPalette& pal, const TIcon& icon) {
  // The band is 1600 px wide and painted opaque, so it is not faded and is composited directly.
  const int w = 1600, h = 60;
  QImage img = canvas(w, h, pal.bandBottom);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient g(0, 0, 0, h);
  g.setColorAt(0, pal.bandTop);
  g.setColorAt(1, pal.bandBottom);
  p.fillRect(0, 0, w, h, g);
  QRadialGradient glow(QPointF(60, 10), 260);
  glow.setColorAt(0, alpha(pal.trim, 0.22));
  glow.setColorAt(1, alpha(pal.trim, 0.0));
  p.fillRect(0, 0, w, h, glow);
  p.save();
  // The icon's 24-unit box is scaled 4.4 times to about 106 px and starts 22 px above the band, so
  // only a slice of it shows, at 8 percent opacity.
  p.translate(250, -22);
  p.scale(4.4, 4.4);
  p.setOpacity(0.08);
  icon(p, pal.trim);
  p.restore();
  QLinearGradient line(70, 0, 900, 0);
  line.setColorAt(0, alpha(pal.trim, 0.95));
  line.setColorAt(1, alpha(pal.trim, 0.15));
  // The hairline starts right of the emblem at x = 70; past x = 900 the gradient pads with its
  // last colour, so the line continues faintly to the far end.
  p.fillRect(QRectF(70, 47, w - 70, 1.5), line);
  p.fillRect(QRectF(0, h - 2, w, 2), pal.trim);
  emblem(p, pal, QPointF(36, 29), 21, icon);
  p.end();
  return finish(img);
}

QImage drawHBand(const TPalette& pal, const TIcon& icon) {
  // Dark bands are opaque and full width; light bands are drawn below as a faded layer over the
  // panel colour.
  if (pal.darkBands) return drawDarkHBand(pal, icon);
  const int w = 800, h = 60;
  QImage img = canvas(w, h, pal.base);
  QImage layer = canvas(w, h, Qt::transparent);
  {
    QPainter p(&layer);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // The white wash reaches zero at three quarters of the width, well before the faded edge.
    QLinearGradient g(0, 0, w * 0.75, 0);
    g.setColorAt(0, alpha(Qt::white, 0.75));
    g.setColorAt(1, alpha(Qt::white, 0.0));
    p.setBrush(g);
    p.drawRect(0, 0, w, h);
    QRadialGradient wash(QPointF(36, 30), 150);
    wash.setColorAt(0, alpha(pal.tint, 0.16));
    wash.setColorAt(1, alpha(pal.tint, 0.0));
    p.setBrush(wash);
    p.drawRect(0, 0, w, h);
    // the icon once more, large and faint
    p.save();
    p.translate(250, -22);
    p.scale(4.4, 4.4);
    p.setOpacity(0.05);
    icon(p, pal.accentDark);
    p.restore();
    QLinearGradient line(70, 0, 620, 0);
    line.setColorAt(0, alpha(pal.accent, 0.75));
    line.setColorAt(1, alpha(pal.accent, 0.0));
    // The accent line and the trim line beneath it both fade out by x = 620 and 420, before the
    // 120 px right fade begins at 680.
    p.fillRect(QRectF(70, 47, 550, 1.5), line);
    QLinearGradient trim(70, 0, 420, 0);
    trim.setColorAt(0, alpha(pal.trim, 0.9));
    trim.setColorAt(1, alpha(pal.trim, 0.0));
    p.fillRect(QRectF(70, 50, 350, 1), trim);
    p.fillRect(QRectF(0, h - 1, w, 1), alpha(pal.accentDark, 0.25));
  }
  // Only the right edge fades; the bottom is left alone so the band keeps its full 60 px.
  fadeEdges(layer, 120, 0);
  QPainter p(&img);
  p.drawImage(0, 0, layer);
  // The emblem is drawn after compositing, so it is never faded and keeps its shadow on the base
  // colour.
  emblem(p, pal, QPointF(36, 29), 21, icon);
  p.end();
  return finish(img);
}

QImage drawVBand(const TPalette& pal, int h, const TIcon& icon) {
  const int w = 58;
  QImage img = canvas(w, h, pal.base);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  QLinearGradient g(0, 0, 0, h);
  if (pal.darkBands) {
    g.setColorAt(0, pal.bandTop);
    g.setColorAt(1, pal.bandBottom);
  } else {
    // The light variant lightens the middle and leans towards the tint at the bottom, ending near
    // the emblem.
    g.setColorAt(0, pal.base);
    g.setColorAt(0.45, mix(pal.base, Qt::white, 0.35));
    g.setColorAt(1, mix(pal.base, pal.tint, 0.22));
  }
  p.fillRect(0, 0, w, h, g);
  QLinearGradient side(0, 0, w, 0);
  side.setColorAt(0, alpha(Qt::white, 0.0));
  side.setColorAt(0.5, alpha(Qt::white, 0.18));
  side.setColorAt(1, alpha(Qt::white, 0.0));
  p.fillRect(0, 0, w, h, side);
  // hairline rising above the name
  const double lineBottom = h - 122, lineTop = h * 0.3;
  QLinearGradient line(0, lineBottom, 0, lineTop);
  line.setColorAt(0, alpha(pal.trim, 0.9));
  line.setColorAt(1, alpha(pal.trim, 0.0));
  p.fillRect(QRectF(w / 2.0 - 0.5, lineTop, 1, lineBottom - lineTop), line);
  // the product's name along the band, reading upwards
  p.save();
  // After rotating by -90, the text's x axis points up, so the name starts at h - 62 and reads
  // bottom to top, above the emblem which spans h - 52 to h - 12.
  p.translate(w / 2.0 + 4.5, h - 62);
  p.rotate(-90);
  QFont f = logoFont(pal, 13);
  p.setFont(f);
  p.setPen(pal.darkBands ? alpha(pal.trim, 0.85) : alpha(pal.accentDark, 0.55));
  p.drawText(QPointF(0, 0), QStringLiteral("Pictavo"));
  p.restore();
  emblem(p, pal, QPointF(w / 2.0, h - 32), 20, icon);
  p.end();
  return finish(img);
}

QImage drawCoolBar(const TPalette& pal, int w, int h, int separatorY) {
  QImage img = canvas(w, h, pal.barBottom);
  QPainter p(&img);
  QLinearGradient g(0, 0, 0, h);
  g.setColorAt(0, pal.barTop);
  // A midpoint at 45 percent of the way between the two colours gives the upper half a gentler
  // curve.
  g.setColorAt(0.5, mix(pal.barTop, pal.barBottom, 0.45));
  g.setColorAt(1, pal.barBottom);
  p.fillRect(0, 0, w, h, g);
  // A near-white top line and, at the end, a barLine bottom line frame the bar.
  p.fillRect(0, 0, w, 1, alpha(Qt::white, 0.9));
  // The separator is a dark line with a white one below it; a separatorY of 0 or less leaves it
  // out, and writeSkin uses 22 on a 51 px bar.
  if (separatorY > 0) {
    p.fillRect(0, separatorY, w, 1, alpha(pal.barLine, 0.45));
    p.fillRect(0, separatorY + 1, w, 1, alpha(Qt::white, 0.6));
  }
  p.fillRect(0, h - 1, w, 1, pal.barLine);
  p.end();
  return finish(img);
}

QImage drawCaptionBar(const TPalette& pal) {
  const int w = 2000, h = 22;
  QImage img = canvas(w, h, pal.captionBottom);
  QPainter p(&img);
  QLinearGradient g(0, 0, 0, h);
  g.setColorAt(0, pal.captionTop);
  g.setColorAt(1, pal.captionBottom);
  p.fillRect(0, 0, w, h, g);
  // Past x = 900 the accent gradient pads at 25 percent, so the 2000 px bar keeps a faint trim
  // line to its end.
  QLinearGradient accent(0, 0, 900, 0);
  accent.setColorAt(0, alpha(pal.trim, 0.95));
  accent.setColorAt(1, alpha(pal.trim, 0.25));
  p.fillRect(QRectF(0, h - 2, w, 2), accent);
  // The last row is overlaid with the bar line colour, which leaves only the row above it as pure
  // trim.
  p.fillRect(0, h - 1, w, 1, alpha(pal.barLine, 0.7));
  p.end();
  return finish(img);
}

// A small landscape photograph with a white border.
void drawPhoto(QPainter& p, QRectF r, double angle, int variant) {
  static const QColor skies[][2] = {{QColor(0x6f, 0xa8, 0xdc), QColor(0xd6, 0xea, 0xf8)},
                                    {QColor(0xe9, 0x8a, 0x5a), QColor(0xf8, 0xd9, 0x9e)},
                                    {QColor(0x4e, 0x7f, 0xa8), QColor(0xb9, 0xdc, 0xe4)}};
  static const QColor hills[][2] = {{QColor(0x5b, 0x8f, 0x4e), QColor(0x3d, 0x6e, 0x3c)},
                                    {QColor(0x8a, 0x5a, 0x78), QColor(0x5a, 0x3b, 0x5c)},
                                    {QColor(0x6a, 0x94, 0x8c), QColor(0x2f, 0x5d, 0x62)}};
  // The variant wraps modulo 3 and selects one sky and one pair of hills from the two tables.
  const int v = variant % 3;
  p.save();
  p.translate(r.center());
  p.rotate(angle);
  const QRectF card(-r.width() / 2, -r.height() / 2, r.width(), r.height());
  // Three shadow copies are drawn below and to the right of the card, each a little larger, before
  // the white card itself.
  for (int i = 3; i >= 1; --i) {
    p.setPen(Qt::NoPen);
    p.setBrush(alpha(Qt::black, 0.06));
    p.drawRoundedRect(card.translated(0.6 * i, 1.0 * i).adjusted(-i * 0.5, -i * 0.5, i * 0.5, i * 0.5), 2, 2);
  }
  p.setBrush(QColor(0xfd, 0xfd, 0xfb));
  p.drawRoundedRect(card, 1.5, 1.5);
  // The border is 6 percent of the width but at least 2 px: a 104 px photo gets 6.24 px.
  const double m = qMax(2.0, r.width() * 0.06);
  // Variant 1 has a bottom border 2.4 times as deep as the others.
  const QRectF pic = card.adjusted(m, m, -m, -m * (v == 1 ? 2.4 : 1));
  // The clip is set inside save and cleared by the final restore, so the caller's painter is not
  // left clipped.
  p.setClipRect(pic);
  QLinearGradient sky(0, pic.top(), 0, pic.bottom());
  sky.setColorAt(0, skies[v][0]);
  sky.setColorAt(1, skies[v][1]);
  p.fillRect(pic, sky);
  p.setBrush(v == 1 ? QColor(0xff, 0xf1, 0xc4) : QColor(0xff, 0xfb, 0xe8));
  // The sun sits at 72 percent across and 32 percent down the picture, its radius 11 percent of
  // the picture's height.
  p.drawEllipse(QPointF(pic.left() + pic.width() * 0.72, pic.top() + pic.height() * 0.32), pic.height() * 0.11,
                pic.height() * 0.11);
  // The back hills rise from 62 percent down on the left, dip and rise again, and end at 58
  // percent down on the right.
  QPainterPath back;
  back.moveTo(pic.left(), pic.bottom());
  back.lineTo(pic.left(), pic.top() + pic.height() * 0.62);
  back.quadTo(pic.left() + pic.width() * 0.3, pic.top() + pic.height() * 0.35, pic.left() + pic.width() * 0.55,
              pic.top() + pic.height() * 0.6);
  back.quadTo(pic.left() + pic.width() * 0.8, pic.top() + pic.height() * 0.48, pic.right(), pic.top() + pic.height() * 0.58);
  back.lineTo(pic.right(), pic.bottom());
  p.setBrush(hills[v][0]);
  p.drawPath(back);
  QPainterPath front;
  front.moveTo(pic.left(), pic.bottom());
  front.lineTo(pic.left(), pic.top() + pic.height() * 0.82);
  // The front hill is a single curve starting at 82 percent and ending at 86 percent down, drawn
  // over the back hills in the darker colour.
  front.quadTo(pic.left() + pic.width() * 0.5, pic.top() + pic.height() * 0.62, pic.right(), pic.top() + pic.height() * 0.86);
  front.lineTo(pic.right(), pic.bottom());
  p.setBrush(hills[v][1]);
  p.drawPath(front);
  p.restore();
}

QImage drawBrowserProf(const TPalette& pal) {
  const int w = 240, h = 180;
  QImage img = canvas(w, h, pal.base);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  QRadialGradient glow(QPointF(w / 2.0, h / 2.0), w * 0.6);
  glow.setColorAt(0, alpha(Qt::white, 0.75));
  glow.setColorAt(1, alpha(Qt::white, 0.0));
  p.fillRect(0, 0, w, h, glow);
  // The three photos are drawn back to front: the last, least tilted one lies on top.
  drawPhoto(p, QRectF(38, 40, 104, 80), -12, 2);
  drawPhoto(p, QRectF(96, 34, 104, 80), 9, 1);
  drawPhoto(p, QRectF(66, 58, 112, 86), -2, 0);
  // a magnifying glass looking for more
  p.setPen(QPen(pal.accentDark, 6, Qt::SolidLine, Qt::RoundCap));
  // The handle is drawn before the lens so the lens' rim and glass cover the joint.
  p.drawLine(QPointF(196, 150), QPointF(214, 168));
  p.setPen(QPen(pal.trim, 3));
  p.setBrush(alpha(Qt::white, 0.35));
  p.drawEllipse(QPointF(184, 138), 17, 17);
  p.setPen(QPen(alpha(Qt::white, 0.8), 2, Qt::SolidLine, Qt::RoundCap));
  p.drawArc(QRectF(172, 126, 24, 24), 100 * 16, 60 * 16);
  p.end();
  // This picture skips finish and goes out as RGB32, since writeSkin saves it with the JPEG codec
  // instead of as BMP.
  return img.convertToFormat(QImage::Format_RGB32);
}

QImage drawDisc(const TPalette& pal, bool burn) {
  const int s = 96;
  QImage img = canvas(s, s, pal.base);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  // The disc centre is left of and above the middle of the 96 px square, so there is room for the
  // badge in the lower right.
  const QPointF c(44, 46);
  const double R = 38;
  for (int i = 4; i >= 1; --i) {
    p.setPen(Qt::NoPen);
    p.setBrush(alpha(Qt::black, 0.04));
    p.drawEllipse(c + QPointF(0.5, 1.5 + i * 0.4), R + i * 0.7, R + i * 0.7);
  }
  QRadialGradient metal(c + QPointF(-10, -12), R * 1.3);
  metal.setColorAt(0, QColor(0xfb, 0xfc, 0xfd));
  metal.setColorAt(1, QColor(0xb9, 0xc0, 0xc9));
  p.setBrush(metal);
  p.setPen(QPen(QColor(0x9a, 0xa3, 0xae), 1));
  p.drawEllipse(c, R, R);
  // the rainbow sheen of the recorded surface
  QConicalGradient sheen(c, 35);
  const QColor hues[] = {QColor(255, 120, 160), QColor(255, 210, 120), QColor(140, 230, 170), QColor(120, 190, 255),
                         QColor(200, 150, 255), QColor(255, 120, 160)};
  // Stops fall at 0, 0.2 … 1.0 and alternate 28 and 10 percent opacity; the first and last hues
  // match, so the conical sweep closes without a seam.
  for (int i = 0; i < 6; ++i) sheen.setColorAt(i / 5.0, alpha(hues[i], i % 2 ? 0.10 : 0.28));
  p.setPen(Qt::NoPen);
  p.setBrush(sheen);
  p.drawEllipse(c, R - 1, R - 1);
  p.setBrush(Qt::NoBrush);
  // Groove rings at radius 16, 20.5, 25, 29.5 and 34; the next one, 38.5, would pass the R - 2 =
  // 36 limit.
  for (double rr = 16; rr < R - 2; rr += 4.5) {
    p.setPen(QPen(alpha(Qt::white, 0.22), 0.8));
    p.drawEllipse(c, rr, rr);
  }
  p.setPen(QPen(QColor(0xa7, 0xaf, 0xb9), 1));
  p.setBrush(QColor(0xe4, 0xe8, 0xec));
  p.drawEllipse(c, 13, 13);
  // The centre hole is painted in the panel colour, so it matches the surroundings once the
  // picture is laid over base.
  p.setBrush(pal.base);
  p.drawEllipse(c, 5.5, 5.5);
  // the badge: an arrow into the disc to write it, out of it to read it
  const QPointF b(73, 72);
  // burn is captured by value, so the icon keeps the right direction when emblem calls it; writing
  // draws the arrow pointing down into the disc, reading points it up.
  TIcon arrow = [burn](QPainter& q, const QColor& ink) {
    q.setPen(inkPen(ink, 2.6));
    if (burn) {
      q.drawLine(QPointF(12, 5), QPointF(12, 17.5));
      q.drawPolyline(QPolygonF({QPointF(6.5, 12.5), QPointF(12, 18), QPointF(17.5, 12.5)}));
    } else {
      q.drawLine(QPointF(12, 19), QPointF(12, 6.5));
      q.drawPolyline(QPolygonF({QPointF(6.5, 11.5), QPointF(12, 6), QPointF(17.5, 11.5)}));
    }
  };
  // An emblem of radius 16 at (73, 72) stays inside the 96 px square, from 57 to 89 on each axis.
  emblem(p, pal, b, 16, arrow);
  p.end();
  return finish(img);
}

// A tool-bar glyph as the icon theme draws them (the same in every skin): a
// small white sheet or a coloured sign.
void drawToolGlyph(QPainter& p, QPointF at, int kind) {
  p.save();
  p.translate(at);
  // Every glyph uses the same grey outline; only the fill and shape depend on kind.
  p.setPen(QPen(QColor(0x70, 0x74, 0x78), 0.8));
  // kind is wrapped modulo 4, so any index picks one of four shapes inside an 8 x 8 box.
  switch (kind % 4) {
    case 0:
      p.setBrush(QColor(0xfa, 0xfa, 0xfa));
      p.drawRect(QRectF(1, 0, 6, 8));
      break;
    case 1:
      p.setBrush(QColor(0x4d, 0x8a, 0xd6));
      p.drawRoundedRect(QRectF(0, 1, 8, 6), 1, 1);
      break;
    case 2:
      p.setBrush(QColor(0xd9, 0xd9, 0xd6));
      p.drawEllipse(QRectF(0.5, 0.5, 7, 7));
      break;
    default:
      p.setBrush(QColor(0xe8, 0x9a, 0x3c));
      p.drawRect(QRectF(0.5, 2, 7, 5));
      break;
  }
  p.restore();
}

// What the skin gives, drawn small for the skin choosers: the main window
// with its menu bar, caption bar, cool bar and status bar in the skin's
// pictures and colours, and one of its dialogs with the dialog band.
QImage drawThumbnail(const TPalette& pal, const QImage& coolBar, const QImage& window, const QImage& caption,
                     const QImage& band) {
  const int w = 190, h = 150;
  QImage img = canvas(w, h, Qt::white);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  // menu bar
  p.fillRect(QRectF(0, 0, w, 10), pal.menu);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x44, 0x44, 0x44));
  for (int i = 0; i < 6; ++i) p.drawRect(QRectF(5 + i * 17, 4, 11 - (i % 3) * 2, 2));
  // caption bar with the album and page headers
  p.drawImage(QRectF(0, 10, w, 11), caption, QRectF(0, 0, 2 * w, 22));
  p.setBrush(pal.captionText);
  p.drawRect(QRectF(4, 14.5, 12, 2));
  p.drawRect(QRectF(18, 14, 22, 3));
  p.drawRect(QRectF(48, 14.5, 10, 2));
  p.drawRect(QRectF(60, 14, 18, 3));
  // cool bar and its buttons
  p.drawImage(QRectF(0, 21, w, 15), coolBar, QRectF(0, 22, qMin(2 * w, coolBar.width()), 29));
  // Glyphs are 11.5 px apart with an extra 3 px after every fourth: the last, i = 13, lands at x =
  // 163.5.
  for (int i = 0; i < 14; ++i) drawToolGlyph(p, QPointF(5 + i * 11.5 + (i / 4) * 3, 24.5), i);
  // the page
  p.fillRect(QRectF(0, 36, w, h - 36 - 9), Qt::white);
  drawPhoto(p, QRectF(10, 44, 56, 42), -6, 0);
  drawPhoto(p, QRectF(46, 74, 50, 38), 4, 1);
  drawPhoto(p, QRectF(14, 94, 44, 32), 3, 2);
  // status bar
  p.fillRect(QRectF(0, h - 9, w, 9), pal.statusBar);
  p.fillRect(QRectF(0, h - 9, w, 1), alpha(pal.barLine, 0.6));
  p.setBrush(pal.statusText);
  p.drawRect(QRectF(5, h - 5.5, 36, 2));
  // a dialog of the skin over the window
  const QRectF dlg(96, 50, 88, 84);
  // Three offset rectangles at 7 percent black stack into the dialog's shadow before the dialog is
  // painted.
  for (int i = 3; i >= 1; --i) {
    p.setBrush(alpha(Qt::black, 0.07));
    p.drawRect(dlg.translated(i * 0.7, i));
  }
  p.fillRect(QRectF(dlg.x(), dlg.y(), dlg.width(), 7), QColor(0xd8, 0xd8, 0xd8));  // the window's title
  const QRectF client(dlg.x(), dlg.y() + 7, dlg.width(), dlg.height() - 7);
  // The window picture and the band are both shrunk by a factor of four: the 88 x 77 client shows
  // 352 x 308 px of the window and the band's 60 px height becomes 15.
  p.drawImage(client, window, QRectF(0, 0, client.width() * 4, client.height() * 4));
  p.drawImage(QRectF(client.x(), client.y(), client.width(), 15), band, QRectF(0, 0, client.width() * 4, 60));
  // The thin black rule under the band marks where the dialog's content starts.
  p.fillRect(QRectF(client.x(), client.y() + 15, client.width(), 0.8), Qt::black);
  p.setBrush(QColor(0x55, 0x55, 0x55));
  for (int i = 0; i < 3; ++i) p.drawRect(QRectF(client.x() + 6, client.y() + 22 + i * 8, 40 - i * 8, 2));
  p.setPen(QPen(QColor(0x8a, 0x8a, 0x8a), 0.8));
  p.setBrush(QColor(0xf4, 0xf4, 0xf4));
  p.drawRoundedRect(QRectF(client.right() - 24, client.bottom() - 11, 19, 8), 1.5, 1.5);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QColor(0x60, 0x60, 0x60), 1));
  p.drawRect(dlg);
  p.setPen(QPen(alpha(Qt::black, 0.5), 1));
  // The half-pixel rectangle frames the thumbnail along its outermost pixels.
  p.drawRect(QRectF(0.5, 0.5, w - 1, h - 1));
  p.end();
  return finish(img);
}

void writeSettings(const TPalette& pal, const QString& file) {
  // The old file is deleted first, so the settings file gets only the keys written below.
  QFile::remove(file);
  TIniFile ini(file);
  auto col = [&](const char* key, const QColor& c) {
    // Every colour is written as an integer under SKIN, converted by wincolor::FromQColor.
    ini.WriteInteger(QStringLiteral("SKIN"), QString::fromLatin1(key), wincolor::FromQColor(c));
  };
  col("Menu", pal.menu);
  col("Button", pal.button);
  col("StatusBar", pal.statusBar);
  // The settings key GroupBox takes the base colour, the one the pictures fade into.
  col("GroupBox", pal.base);
  col("ImageView", pal.imageView);
  col("ToolEdit", pal.toolEdit);
  col("ActiveCtrlGridBackground", pal.activeGrid);
  col("HintPanel", pal.hintPanel);
  col("Hint", pal.hint);
  ini.WriteString(QStringLiteral("INFO"), QStringLiteral("FrenchName"), pal.frenchName);
  ini.WriteString(QStringLiteral("INFO"), QStringLiteral("EnglishName"), pal.englishName);
  ini.WriteString(QStringLiteral("INFO"), QStringLiteral("DefaultName"), pal.defaultName);
}

void writeSkin(const TPalette& pal, const QString& outDir) {
  // The path ends with a slash, so file names are simply appended below.
  const QString dir = outDir + QLatin1Char('/') + pal.folder + QLatin1Char('/');
  QDir().mkpath(dir);
  writeSettings(pal, dir + QStringLiteral("settings.ski"));
  // window and coolBar are kept because the thumbnail reuses them after they are saved.
  const QImage window = drawWindow(pal, 1024, 768, false);
  const QImage coolBar = drawCoolBar(pal, 256, 51, 22);
  save(window, dir + "window.ski");
  save(coolBar, dir + "toolsbar.ski");
  // The two tall bands are 600 and 400 px high; the others use drawHBand, whose dark form is 1600
  // px wide and light form 800.
  save(drawVBand(pal, 600, iconAlbum), dir + "bookdata.ski");
  save(drawHBand(pal, iconGlobe), dir + "bookweb.ski");
  save(drawHBand(pal, iconGear), dir + "bookset.ski");
  save(drawLogo(pal), dir + "pictavohead.ski");
  save(drawHBand(pal, iconEnvelope), dir + "bookmail.ski");
  save(drawHBand(pal, iconHourglass), dir + "bookwait.ski");
  save(drawHBand(pal, iconPrinter), dir + "bookprint.ski");
  save(drawHBand(pal, iconTag), dir + "booktag.ski");
  save(drawWindow(pal, 800, 600, true), dir + "bookimgalb.ski");
  save(drawVBand(pal, 400, iconPadlock), dir + "bookpwd.ski");
  save(drawDisc(pal, false), dir + "readcd.ski");
  save(drawDisc(pal, true), dir + "burncd.ski");
  save(drawHBand(pal, iconDisc), dir + "bookbackup.ski");
  save(drawCaptionBar(pal), dir + "captionbar.ski");
  // This is the only picture written as JPEG; the rest go through save as BMP data under their own
  // file names.
  jpegcodec::EncodeFile(drawBrowserProf(pal), dir + "browserprof.ski");
  // The thumbnail is drawn last from the settings-bar pictures, with the gear band as its sample
  // dialog band.
  save(drawThumbnail(pal, coolBar, window, drawCaptionBar(pal), drawHBand(pal, iconGear)), dir + "thumbnail.bmp");
}

// Light and cool: silver-blue bars, steel-blue emblems on light bands.
TPalette classical() {
  TPalette p;
  p.folder = QStringLiteral("CLASSICAL");
  p.frenchName = QStringLiteral("Classique");
  p.englishName = QStringLiteral("Classic");
  p.defaultName = QStringLiteral("Classic");
  p.base = QColor(0xe6, 0xe9, 0xee);
  // Button and tool edits share the base colour, so they blend with the panels the pictures fade
  // into.
  p.button = p.base;
  p.statusBar = QColor(0xc9, 0xd3, 0xe0);
  p.statusText = QColor(0x1b, 0x2a, 0x3d);
  p.menu = QColor(0xdd, 0xe4, 0xee);
  p.imageView = QColor(0x5a, 0x62, 0x70);
  p.toolEdit = p.base;
  p.activeGrid = QColor(0xcf, 0xe0, 0xf5);
  p.hintPanel = QColor(0xff, 0xf9, 0xe0);
  p.hint = QColor(0xff, 0xff, 0xe1);
  p.accent = QColor(0x3d, 0x6a, 0x9e);
  p.accentDark = QColor(0x24, 0x46, 0x6f);
  p.trim = QColor(0x7f, 0xa3, 0xcc);
  // The tint is the accent itself, so light washes and rings are faint steel blue.
  p.tint = p.accent;
  p.iconInk = QColor(0xff, 0xff, 0xff);
  p.barTop = QColor(0xf7, 0xf9, 0xfc);
  p.barBottom = QColor(0xcd, 0xd7, 0xe4);
  p.barLine = QColor(0x9a, 0xa9, 0xbd);
  p.captionTop = QColor(0xff, 0xff, 0xff);
  p.captionBottom = QColor(0xe3, 0xea, 0xf3);
  p.captionText = QColor(0x1b, 0x2a, 0x3d);
  // Both band colours equal base because darkBands is false; the light band code paints with base
  // and tint and does not read them.
  p.bandTop = p.base;
  p.bandBottom = p.base;
  p.darkBands = false;
  p.logoFamily = QStringLiteral("DejaVu Sans");
  p.logoWeight = QFont::Light;
  p.serif = false;
  return p;
}

// Rich and warm: a night-blue caption bar, status bar and dialog bands with
// gold, champagne tool bars and menus, cream dialogs.
TPalette prestigious() {
  TPalette p;
  p.folder = QStringLiteral("PRESTIGIOUS");
  p.frenchName = QStringLiteral("Prestige");
  p.englishName = QStringLiteral("Prestige");
  p.defaultName = QStringLiteral("Prestige");
  p.base = QColor(0xf3, 0xec, 0xdc);
  p.button = p.base;
  p.statusBar = QColor(0x1f, 0x2b, 0x47);
  p.statusText = QColor(0xf3, 0xe0, 0xa8);
  p.menu = QColor(0xef, 0xe3, 0xc6);
  p.imageView = QColor(0x23, 0x28, 0x3a);
  p.toolEdit = p.base;
  p.activeGrid = QColor(0xf5, 0xe4, 0xb0);
  p.hintPanel = QColor(0xfb, 0xf4, 0xdf);
  p.hint = QColor(0xff, 0xf8, 0xe7);
  p.accent = QColor(0x2e, 0x43, 0x74);
  p.accentDark = QColor(0x1a, 0x26, 0x45);
  p.trim = QColor(0xc9, 0xa2, 0x4b);
  // Trim and tint are the same gold, so dark bands, hairlines and washes all share it.
  p.tint = QColor(0xc9, 0xa2, 0x4b);
  p.iconInk = QColor(0xf3, 0xe0, 0xa8);
  p.barTop = QColor(0xf4, 0xe1, 0xae);
  p.barBottom = QColor(0xcf, 0xa9, 0x5c);
  p.barLine = QColor(0xa8, 0x84, 0x3a);
  p.captionTop = QColor(0x2a, 0x3a, 0x62);
  p.captionBottom = QColor(0x14, 0x1d, 0x36);
  p.captionText = QColor(0xf3, 0xe0, 0xa8);
  p.bandTop = QColor(0x2a, 0x3a, 0x62);
  p.bandBottom = QColor(0x14, 0x1d, 0x36);
  // darkBands selects the opaque full-width horizontal band and the night-blue gradient in the
  // vertical band.
  p.darkBands = true;
  p.logoFamily = QStringLiteral("DejaVu Serif");
  p.logoWeight = QFont::Normal;
  p.serif = true;
  return p;
}

}  // namespace

int main(int argc, char** argv) {
  // The offscreen platform must be set before QGuiApplication is built, so the tool can run with
  // no display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // The application object is created before the argument check because the QPainter text and font
  // work below needs it.
  QGuiApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: skingen OUTDIR\n");
    // A wrong argument count exits with status 2, apart from the status 1 that save uses for a
    // failed write.
    return 2;
  }
  const QString out = QString::fromLocal8Bit(argv[1]);
  // Each palette is drawn in full, one after the other, into its own folder under the output
  // directory.
  writeSkin(classical(), out);
  writeSkin(prestigious(), out);
  return 0;
}
