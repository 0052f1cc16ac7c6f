// Draws the picture frames shipped with the program (CODE.ini and CODE.bmp
// for each) and the sample picture of the frame chooser, frameprev.jpg.
//   framegen OUTDIR [SHEET.png]
// Frames go to OUTDIR/FRAMES/, the sample picture to OUTDIR/. SHEET.png, when
// given, receives every frame drawn over the sample picture at two sizes,
// for a look before committing. The output is committed under assets/; run
// this again after changing a design and commit what it wrote.
//
// A frame picture is a whole frame around an opening of the transparent
// colour. Every pixel belongs to the nearest side (the corners are mitred);
// its colour depends on its distance across the side and on its position
// along it, taken modulo the repeated piece so that pieces join seamlessly.
#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRandomGenerator>
#include <QtMath>
#include <cstdio>
#include <functional>

#include "lib/picture/Frames.h"
#include "lib/jpeg/JpegCodec.h"
#include "platform/IniFile.h"
#include "platform/WinColor.h"

namespace {

const QRgb kTransparent = qRgb(255, 0, 255);

enum TSide { sTop, sRight, sBottom, sLeft };

// One pixel of a frame side.
struct TPx {
  TSide side;
  int d;         // distance from the outer edge, 0 .. C-1
  double e;      // distance to the opening's edge (in the frame: > 0)
  int s;         // position along the side
  int phase;     // position within the repeated piece, 0 .. HW-1
  bool inPiece;  // within the columns (rows) the repeated piece is taken from
  bool inCorner;
  bool onMitre;  // on the diagonal seam of a corner
};

struct TDesign {
  QString code, english, french;
  int C = 0, HW = 0, gap = 8;
  int rounded = 0;  // radius of the opening's corners (0: square)
  std::function<QColor(const TPx&)> shade;
  std::function<void(QPainter&, int C)> corner;  // ornament of the top-left corner, mirrored to the others
  QColor border, drop, captionTitle, captionValue, description;
};

QColor mix(const QColor& a, const QColor& b, double t) {
  t = qBound(0.0, t, 1.0);
  return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                          float(a.blueF() + (b.blueF() - a.blueF()) * t));
}
QColor scale(const QColor& c, double f) {
  return QColor::fromRgbF(float(qBound(0.0, c.redF() * f, 1.0)), float(qBound(0.0, c.greenF() * f, 1.0)),
                          float(qBound(0.0, c.blueF() * f, 1.0)));
}
// Light from the top left: the sides facing it are brighter.
double sideLight(TSide s, double strength) {
  switch (s) {
    case sTop: return 1 + 0.07 * strength;
    case sLeft: return 1 + 0.035 * strength;
    case sRight: return 1 - 0.06 * strength;
    case sBottom: return 1 - 0.12 * strength;
  }
  return 1;
}
// Repeatable noise in -1..1.
double hashNoise(int a, int b, int seed) {
  quint32 h = quint32(a) * 374761393u + quint32(b) * 668265263u + quint32(seed) * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  h ^= h >> 16;
  return (h & 0xFFFF) / 32767.5 - 1.0;
}
// A smooth profile: colour stops by distance across the side.
QColor profile(const QVector<QPair<double, QColor>>& stops, double d) {
  if (d <= stops.first().first) return stops.first().second;
  for (int i = 1; i < stops.size(); ++i)
    if (d <= stops[i].first)
      return mix(stops[i - 1].second, stops[i].second,
                 (d - stops[i - 1].first) / qMax(1e-9, stops[i].first - stops[i - 1].first));
  return stops.last().second;
}

// ------------------------------------------------------------ the designs

TDesign thinLine() {
  TDesign t;
  t.code = QStringLiteral("THINLINE");
  t.english = QStringLiteral("Thin line");
  t.french = QStringLiteral("Filet fin");
  t.C = 7;
  t.HW = 16;
  t.shade = [](const TPx& p) {
    const QColor ink(0x2e, 0x2f, 0x33), paper(0xfb, 0xfa, 0xf7);
    switch (p.d) {
      case 0: return ink;
      case 1: return QColor(0x8d, 0x8e, 0x92);
      case 5: return QColor(0x4a, 0x4b, 0x50);
      case 6: return QColor(0xcf, 0xcf, 0xd1);
      default: return paper;
    }
  };
  t.border = QColor(0x2e, 0x2f, 0x33);
  t.drop = QColor(0xf4, 0xf4, 0xf2);
  t.captionTitle = QColor(0x2e, 0x2f, 0x33);
  t.captionValue = QColor(0x55, 0x57, 0x5c);
  // The caption line is written on the border colour: light text on the black line.
  t.description = QColor(0xf4, 0xf4, 0xf2);
  return t;
}

TDesign oak() {
  TDesign t;
  t.code = QStringLiteral("OAK");
  t.english = QStringLiteral("Oak wood");
  t.french = QStringLiteral("Bois de chêne");
  t.C = 24;
  t.HW = 48;
  t.shade = [](const TPx& p) {
    const double d = p.d + 0.5;
    // Grain: streaks along the side, gently waving, the same in every piece.
    const double w = 2 * M_PI * p.phase / 48.0;
    const double g = std::sin(d * 1.9 + 0.7 * std::sin(w) + 0.3 * std::sin(2 * w + d * 0.4)) * 0.5 +
                     std::sin(d * 4.7 + 0.4 * std::sin(w + 1.0)) * 0.25 + hashNoise(p.d, p.phase / 4, 11) * 0.1;
    const QColor light(0xb5, 0x83, 0x4c), dark(0x7a, 0x4e, 0x27);
    QColor wood = mix(light, dark, 0.5 + 0.5 * g);
    // Moulding: a rounded outer lip, a wide flat, a raised bead and a step
    // down into the picture.
    double shape;
    if (d < 4) shape = 0.72 + 0.3 * std::sin(d / 4 * M_PI * 0.5);
    else if (d < 5) shape = 0.78;
    else if (d < 16) shape = 1.0 + 0.05 * std::cos((d - 5) / 11 * M_PI);
    else if (d < 17) shape = 0.8;
    else if (d < 20) shape = 1.16 - 0.12 * std::abs(d - 18.5) / 1.5;
    else if (d < 21) shape = 0.66;
    else shape = 0.55 + 0.04 * (d - 21);
    wood = scale(wood, shape * sideLight(p.side, 1.0));
    if (p.onMitre && p.d > 0 && p.d < 21) wood = scale(wood, 0.72);
    return wood;
  };
  t.border = QColor(0x5a, 0x3a, 0x1e);
  t.drop = QColor(0xf3, 0xe9, 0xd8);
  t.captionTitle = QColor(0x6b, 0x41, 0x1d);
  t.captionValue = QColor(0x2b, 0x22, 0x1a);
  // The caption line is written on the border colour: light text on the dark wood.
  t.description = QColor(0xf6, 0xea, 0xd2);
  return t;
}

TDesign polaroid() {
  TDesign t;
  t.code = QStringLiteral("INSTANT");
  t.english = QStringLiteral("Instant photo");
  t.french = QStringLiteral("Photo instantanée");
  t.C = 18;
  t.HW = 32;
  t.shade = [](const TPx& p) {
    QColor paper(0xf7, 0xf5, 0xef);
    paper = scale(paper, 1 + hashNoise(p.d, p.phase, 5) * 0.008);
    if (p.d == 0) paper = QColor(0xd2, 0xcf, 0xc7);
    else if (p.d == 1) paper = QColor(0xe9, 0xe6, 0xdf);
    else if (p.d == 15) paper = QColor(0xe6, 0xe3, 0xdc);
    else if (p.d == 16) paper = QColor(0xcc, 0xc8, 0xbf);
    else if (p.d == 17) paper = QColor(0x8f, 0x8b, 0x84);
    return scale(paper, sideLight(p.side, 0.25));
  };
  t.border = QColor(0xe0, 0xdd, 0xd5);
  t.drop = QColor(0xfb, 0xfa, 0xf6);
  t.captionTitle = QColor(0x3c, 0x3a, 0x36);
  t.captionValue = QColor(0x1f, 0x3a, 0x78);  // a ball-point pen
  t.description = QColor(0x1f, 0x3a, 0x78);
  return t;
}

TDesign ebony() {
  TDesign t;
  t.code = QStringLiteral("EBONY");
  t.english = QStringLiteral("Ebony and gold");
  t.french = QStringLiteral("Ébène et or");
  t.C = 18;
  t.HW = 32;
  t.shade = [](const TPx& p) {
    const QVector<QPair<double, QColor>> stops = {
        {0.0, QColor(0x08, 0x08, 0x0a)}, {1.0, QColor(0x33, 0x33, 0x3a)}, {3.0, QColor(0x1c, 0x1c, 0x21)},
        {6.0, QColor(0x15, 0x15, 0x19)}, {7.5, QColor(0x2c, 0x2c, 0x33)}, {9.0, QColor(0x16, 0x16, 0x1a)},
        {11.5, QColor(0x12, 0x12, 0x15)}, {12.0, QColor(0x5e, 0x4a, 0x1c)}, {12.8, QColor(0xe8, 0xc8, 0x62)},
        {14.0, QColor(0xc9, 0xa2, 0x3c)}, {15.0, QColor(0x6a, 0x52, 0x1c)}, {15.6, QColor(0x0c, 0x0c, 0x0e)},
        {18.0, QColor(0x05, 0x05, 0x06)}};
    QColor c = profile(stops, p.d + 0.5);
    c = scale(c, 1 + hashNoise(p.d, p.phase, 3) * 0.02);
    return scale(c, sideLight(p.side, 1.4));
  };
  t.border = QColor(0x12, 0x12, 0x15);
  t.drop = QColor(0x24, 0x24, 0x29);
  t.captionTitle = QColor(0xd4, 0xaf, 0x4a);
  t.captionValue = QColor(0xee, 0xea, 0xe0);
  t.description = QColor(0xd8, 0xd2, 0xc4);
  return t;
}

TDesign roundedMat() {
  TDesign t;
  t.code = QStringLiteral("ROUNDMAT");
  t.english = QStringLiteral("Rounded mat");
  t.french = QStringLiteral("Passe-partout arrondi");
  t.C = 30;
  t.HW = 32;
  t.rounded = 12;
  t.shade = [](const TPx& p) {
    const QColor walnut(0x5b, 0x43, 0x2e), mat(0xee, 0xe6, 0xd4);
    if (p.d == 0) return scale(walnut, 0.8);
    if (p.d == 1 || p.d == 2) return scale(walnut, sideLight(p.side, 1.5));
    if (p.d == 3) return QColor(0xc9, 0xbd, 0xa3);
    // The bevel cut into the mat shows its white core, then a fine shadow.
    if (p.e < 1.0) return scale(QColor(0xc6, 0xba, 0x9f), sideLight(p.side, 1.0));
    if (p.e < 3.0) return scale(QColor(0xfb, 0xf8, 0xf0), sideLight(p.side, 0.8));
    const QColor c = scale(mat, 1 + hashNoise(p.d, p.phase, 8) * 0.01);
    return scale(c, sideLight(p.side, 0.2));
  };
  // The caption line is written on the border colour: the walnut of the
  // frame under light text (a mid-tone border leaves no readable text colour).
  t.border = QColor(0x5b, 0x43, 0x2e);
  t.drop = QColor(0xf7, 0xf2, 0xe6);
  t.captionTitle = QColor(0x5b, 0x43, 0x2e);
  t.captionValue = QColor(0x33, 0x2a, 0x22);
  t.description = QColor(0xf7, 0xf2, 0xe6);
  return t;
}

QColor gold(double v) {  // v: 0 shadow .. 1 highlight
  return profile({{0.0, QColor(0x5a, 0x3f, 0x12)},
                  {0.35, QColor(0xa8, 0x7a, 0x25)},
                  {0.7, QColor(0xe0, 0xb8, 0x4c)},
                  {0.9, QColor(0xf8, 0xe3, 0x96)},
                  {1.0, QColor(0xff, 0xf6, 0xd2)}},
                 v);
}

TDesign baroque() {
  TDesign t;
  t.code = QStringLiteral("BAROQUE");
  t.english = QStringLiteral("Baroque gilt");
  t.french = QStringLiteral("Doré baroque");
  t.C = 30;
  t.HW = 36;
  t.shade = [](const TPx& p) {
    const double d = p.d + 0.5;
    const double light = sideLight(p.side, 1.6);
    double v;
    if (d < 3) v = 0.15 + 0.1 * d;                                       // dark outer lip
    else if (d < 11) v = 0.35 + 0.6 * std::sin((d - 3) / 8 * M_PI);      // round torus
    else if (d < 13) v = 0.22;                                           // groove
    else if (d < 23) {                                                   // ornament band
      v = 0.48;
      if (p.inPiece) {
        // A bead in the middle of each piece and a small reel between beads.
        const double cx = 18, cy = 18, bx = (p.phase + 0.5 - cx) / 10.5, by = (d - cy) / 4.6;
        const double r2 = bx * bx + by * by;
        if (r2 < 1) {
          const double nz = std::sqrt(1 - r2);
          v = 0.3 + 0.7 * qBound(0.0, -0.45 * bx - 0.55 * by + 0.7 * nz, 1.0);
        } else {
          // Two pearls close to the ends of a piece make a pair between
          // beads, and a single pearl beside the plain stretch at a corner.
          const double px = std::min(std::abs(p.phase + 0.5 - 2.5), std::abs(p.phase + 0.5 - 33.5)) / 2.0;
          const double py = (d - cy) / 2.0;
          const double q2 = px * px + py * py;
          if (q2 < 1) {
            const double nz = std::sqrt(1 - q2);
            v = 0.3 + 0.7 * qBound(0.0, -0.45 * px - 0.55 * py + 0.7 * nz, 1.0);
          } else if (r2 < 1.3 || q2 < 1.6) {
            v = 0.28;  // the cut around each shape
          }
        }
      }
    } else if (d < 24) v = 0.25;
    else if (d < 28) v = 0.4 + 0.5 * std::sin((d - 24) / 4 * M_PI);  // small inner torus
    else v = 0.12;                                                   // inner lip
    QColor c = gold(qBound(0.0, v * light, 1.0));
    return scale(c, 1 + hashNoise(p.d, p.phase, 21) * 0.015);
  };
  // A rosette where the ornament bands meet.
  t.corner = [](QPainter& g, int C) {
    const QPointF c(17.5, 17.5);
    g.setPen(Qt::NoPen);
    QRadialGradient back(c, 10);
    back.setColorAt(0, gold(0.3));
    back.setColorAt(1, gold(0.2));
    g.setBrush(back);
    g.drawEllipse(c, 10.5, 10.5);
    for (int i = 0; i < 8; ++i) {
      const double a = i * M_PI / 4 + M_PI / 8;
      const QPointF q = c + QPointF(std::cos(a) * 6.2, std::sin(a) * 6.2);
      QRadialGradient petal(q + QPointF(-1.2, -1.2), 4.2);
      petal.setColorAt(0, gold(1.0));
      petal.setColorAt(0.5, gold(0.7));
      petal.setColorAt(1, gold(0.3));
      g.setBrush(petal);
      g.drawEllipse(q, 3.3, 3.3);
    }
    QRadialGradient heart(c + QPointF(-1.5, -1.5), 5);
    heart.setColorAt(0, gold(1.0));
    heart.setColorAt(0.6, gold(0.75));
    heart.setColorAt(1, gold(0.35));
    g.setBrush(heart);
    g.drawEllipse(c, 3.8, 3.8);
    Q_UNUSED(C);
  };
  t.border = QColor(0x8a, 0x64, 0x1c);
  t.drop = QColor(0xf6, 0xee, 0xd9);
  t.captionTitle = QColor(0x8a, 0x5e, 0x10);
  t.captionValue = QColor(0x3a, 0x2a, 0x12);
  // The caption line is written on the border colour: light text on the gilt.
  t.description = QColor(0xfc, 0xf3, 0xdc);
  return t;
}

TDesign silver() {
  TDesign t;
  t.code = QStringLiteral("SILVER");
  t.english = QStringLiteral("Brushed silver");
  t.french = QStringLiteral("Argent brossé");
  t.C = 12;
  t.HW = 32;
  t.shade = [](const TPx& p) {
    const QVector<QPair<double, QColor>> stops = {
        {0.0, QColor(0x60, 0x65, 0x6c)}, {1.0, QColor(0xf2, 0xf4, 0xf6)}, {3.5, QColor(0xb4, 0xba, 0xc1)},
        {4.2, QColor(0xd2, 0xd7, 0xdc)}, {8.5, QColor(0xc2, 0xc7, 0xcd)}, {9.2, QColor(0x88, 0x8e, 0x95)},
        {10.5, QColor(0xe6, 0xe9, 0xec)}, {12.0, QColor(0x56, 0x5b, 0x62)}};
    QColor c = profile(stops, p.d + 0.5);
    // Brushing runs along the side.
    if (p.d >= 4 && p.d <= 8) c = scale(c, 1 + hashNoise(p.d, p.phase / 8, 2) * 0.03 + hashNoise(p.d, p.phase, 4) * 0.01);
    return scale(c, sideLight(p.side, 1.8));
  };
  t.border = QColor(0x8e, 0x94, 0x9b);
  t.drop = QColor(0xee, 0xf0, 0xf2);
  t.captionTitle = QColor(0x3b, 0x45, 0x54);
  t.captionValue = QColor(0x22, 0x26, 0x2c);
  // The caption line is written on the border colour: near-black text on the silver.
  t.description = QColor(0x1a, 0x1c, 0x20);
  return t;
}

// ------------------------------------------------------------ drawing a frame picture

QImage drawFramePicture(const TDesign& t, int* hl, int* vl) {
  const int C = t.C, HW = t.HW, G = t.gap;
  const int W = 2 * C + HW + 2 * G, H = W;
  const int pieceStart = C + G;
  *hl = C + G / 2;
  *vl = C + G / 2;
  const int T = C - t.rounded;  // where the straight inner edge lies
  QImage img(W, H, QImage::Format_RGB32);
  img.fill(kTransparent);
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      const int dt = y, db = H - 1 - y, dl = x, dr = W - 1 - x;
      TPx p;
      p.d = std::min(std::min(dt, db), std::min(dl, dr));
      if (p.d >= C) continue;
      if (p.d == dt && dt <= dl && dt <= dr) p.side = sTop;
      else if (p.d == db && db <= dl && db <= dr) p.side = sBottom;
      else if (p.d == dl) p.side = sLeft;
      else p.side = sRight;
      const bool horizontal = p.side == sTop || p.side == sBottom;
      p.s = horizontal ? x : y;
      p.phase = ((p.s - pieceStart) % HW + HW) % HW;
      p.inPiece = p.s >= pieceStart && p.s < pieceStart + HW;
      const int cx = std::min(x, W - 1 - x), cy = std::min(y, H - 1 - y);
      p.inCorner = cx < C && cy < C;
      p.onMitre = p.inCorner && cx == cy;
      // Distance to the opening: square, or rounded within the corners.
      if (t.rounded > 0 && p.inCorner) {
        const double dist = std::hypot(C - (cx + 0.5), C - (cy + 0.5));
        if (dist <= t.rounded) continue;
        p.e = dist - t.rounded;
      } else {
        p.e = T - (p.d + 0.5);
        if (p.e <= 0) continue;
      }
      QRgb c = t.shade(p).rgb();
      if ((c & 0xFFFFFF) == (kTransparent & 0xFFFFFF)) c = qRgb(254, 0, 255);
      img.setPixel(x, y, c);
    }
  }
  if (t.corner) {
    // The ornament is drawn once and mirrored into the four corners, only
    // over frame pixels.
    QImage orn(C, C, QImage::Format_ARGB32_Premultiplied);
    orn.fill(Qt::transparent);
    {
      QPainter g(&orn);
      g.setRenderHint(QPainter::Antialiasing);
      t.corner(g, C);
    }
    for (int corner = 0; corner < 4; ++corner) {
      const bool fx = corner == 1 || corner == 2, fy = corner >= 2;
      const QImage o = orn.mirrored(fx, fy);
      const int ox = fx ? W - C : 0, oy = fy ? H - C : 0;
      for (int y = 0; y < C; ++y)
        for (int x = 0; x < C; ++x) {
          const QRgb top = o.pixel(x, y);
          const int a = qAlpha(top);
          const QRgb under = img.pixel(ox + x, oy + y);
          if (a == 0 || (under & 0xFFFFFF) == (kTransparent & 0xFFFFFF)) continue;
          const QColor blended = mix(QColor(under), QColor(qRed(top) * 255 / a, qGreen(top) * 255 / a, qBlue(top) * 255 / a),
                                     a / 255.0);
          QRgb c = blended.rgb();
          if ((c & 0xFFFFFF) == (kTransparent & 0xFFFFFF)) c = qRgb(254, 0, 255);
          img.setPixel(ox + x, oy + y, c);
        }
    }
  }
  return img;
}

void fail(const QString& what) {
  std::fprintf(stderr, "%s\n", qPrintable(what));
  std::exit(1);
}

void writeFrame(const TDesign& t, const QString& dir) {
  int hl = 0, vl = 0;
  const QImage picture = drawFramePicture(t, &hl, &vl);
  if (!picture.convertToFormat(QImage::Format_BGR888).save(dir + t.code + QStringLiteral(".bmp"), "BMP"))
    fail(QStringLiteral("cannot write ") + dir + t.code + QStringLiteral(".bmp"));
  const QString file = dir + t.code + QStringLiteral(".ini");
  QFile::remove(file);
  TIniFile ini(file);
  ini.WriteString(FRAME_INFORMATION_SECTION, QStringLiteral("EnglishName"), t.english);
  ini.WriteString(FRAME_INFORMATION_SECTION, QStringLiteral("FrenchName"), t.french);
  ini.WriteInteger(FRAME_SETTING_SECTION, QStringLiteral("CornerRadial"), t.C);
  ini.WriteInteger(FRAME_SETTING_SECTION, QStringLiteral("HorizontalWidth"), t.HW);
  ini.WriteInteger(FRAME_SETTING_SECTION, QStringLiteral("HorizontalLine"), hl);
  ini.WriteInteger(FRAME_SETTING_SECTION, QStringLiteral("VerticalHeight"), t.HW);
  ini.WriteInteger(FRAME_SETTING_SECTION, QStringLiteral("VerticalLine"), vl);
  ini.WriteString(FRAME_SETTING_SECTION, QStringLiteral("TransparentColor"), QStringLiteral("FF00FF"));
  auto col = [&](const char* key, const QColor& c) {
    ini.WriteInteger(FRAME_COLOR_SECTION, QString::fromLatin1(key), wincolor::FromQColor(c));
  };
  col("Border", t.border);
  col("Drop", t.drop);
  col("CaptionTitle", t.captionTitle);
  col("CaptionValue", t.captionValue);
  col("Description", t.description);
  TPictFrameSetting check;
  if (!IU_ReadFrameSettings(file, check)) fail(QStringLiteral("frame not valid: ") + t.code);
}

// ------------------------------------------------------------ the sample picture

// A lake at the end of the day: warm sky, layered hills, the sun's path on
// the water and dark pines on the near shore.
QImage drawSamplePicture() {
  const int W = 640, H = 480, horizon = 300;
  QImage img(W, H, QImage::Format_RGB32);
  QPainter g(&img);
  g.setRenderHint(QPainter::Antialiasing);

  QLinearGradient sky(0, 0, 0, horizon);
  sky.setColorAt(0.0, QColor(0x2b, 0x4c, 0x7e));
  sky.setColorAt(0.45, QColor(0x7d, 0x8f, 0xb3));
  sky.setColorAt(0.75, QColor(0xe8, 0xb3, 0x8c));
  sky.setColorAt(1.0, QColor(0xfb, 0xd6, 0x9a));
  g.fillRect(0, 0, W, horizon, sky);

  const QPointF sun(438, 236);
  QRadialGradient glow(sun, 190);
  glow.setColorAt(0, QColor(255, 240, 200, 200));
  glow.setColorAt(0.25, QColor(255, 214, 150, 90));
  glow.setColorAt(1, QColor(255, 200, 140, 0));
  g.fillRect(0, 0, W, horizon, glow);
  g.setPen(Qt::NoPen);
  g.setBrush(QColor(0xff, 0xf4, 0xdc));
  g.drawEllipse(sun, 19, 19);

  // Thin clouds lit from below.
  const double clouds[][4] = {{150, 64, 120, 5}, {300, 92, 150, 6}, {520, 58, 90, 4},
                              {230, 128, 100, 5}, {540, 150, 120, 6}, {90, 170, 80, 4}};
  for (const auto& c : clouds) {
    QLinearGradient cloud(0, c[1] - c[3], 0, c[1] + c[3]);
    cloud.setColorAt(0, QColor(255, 225, 205, 0));
    cloud.setColorAt(0.6, QColor(255, 208, 184, 120));
    cloud.setColorAt(1, QColor(240, 170, 150, 0));
    g.setBrush(cloud);
    g.drawEllipse(QPointF(c[0], c[1]), c[2], c[3]);
  }

  // Hills: three ridges, further ones paler and bluer; each is mirrored
  // faintly in the lake.
  auto ridgePath = [&](double base, double amp, double f1, double f2, double ph, bool mirrored) {
    QPainterPath p;
    p.moveTo(0, horizon);
    for (int x = 0; x <= W; x += 4) {
      const double rise = amp * (0.6 * std::sin(x * f1 + ph) + 0.3 * std::sin(x * f2 + ph * 2.3) +
                                 0.1 * std::sin(x * f2 * 3.1 + ph));
      const double y = base - rise;
      p.lineTo(x, mirrored ? 2 * horizon - y : y);
    }
    p.lineTo(W, horizon);
    p.closeSubpath();
    return p;
  };
  struct TRidge {
    double base, amp, f1, f2, ph;
    QColor top, bottom;
  };
  const TRidge ridges[] = {
      {238, 34, 0.0105, 0.027, 0.4, QColor(0x9c, 0x92, 0xb0), QColor(0xc4, 0xa6, 0xa6)},
      {262, 30, 0.0140, 0.031, 2.1, QColor(0x6f, 0x6c, 0x92), QColor(0x8e, 0x7f, 0x95)},
      {284, 22, 0.0190, 0.043, 4.0, QColor(0x46, 0x4e, 0x6c), QColor(0x55, 0x58, 0x70)}};
  for (const TRidge& r : ridges) {
    QLinearGradient fill(0, r.base - r.amp, 0, horizon);
    fill.setColorAt(0, r.top);
    fill.setColorAt(1, r.bottom);
    g.setBrush(fill);
    g.drawPath(ridgePath(r.base, r.amp, r.f1, r.f2, r.ph, false));
  }

  // The lake mirrors the sky, darker and bluer.
  QLinearGradient water(0, horizon, 0, H);
  water.setColorAt(0, QColor(0xc9, 0xa0, 0x8e));
  water.setColorAt(0.35, QColor(0x66, 0x70, 0x94));
  water.setColorAt(1, QColor(0x1f, 0x32, 0x55));
  g.fillRect(0, horizon, W, H - horizon, water);
  for (const TRidge& r : ridges) {
    QColor c = r.bottom.darker(125);
    c.setAlpha(110);
    g.setBrush(c);
    g.drawPath(ridgePath(r.base, r.amp * 0.8, r.f1, r.f2, r.ph, true));
  }
  // The sun's path: broken strokes, narrower and fainter far away.
  QRandomGenerator rng(20070);
  for (int i = 0; i < 60; ++i) {
    const double t = i / 60.0;
    const double y = horizon + 3 + t * t * (H - horizon);
    const double spread = 12 + t * 70;
    const double x = sun.x() + (rng.generateDouble() * 2 - 1) * spread * 0.5;
    const double wdt = 6 + rng.generateDouble() * (10 + t * 46);
    g.setBrush(QColor(255, 228, 178, int(200 - t * 140)));
    g.drawRoundedRect(QRectF(x - wdt / 2, y, wdt, 1.2 + t * 2.2), 1, 1);
  }
  // Ripples.
  g.setPen(QPen(QColor(255, 255, 255, 22), 1));
  for (int i = 0; i < 46; ++i) {
    const double t = rng.generateDouble();
    const double y = horizon + 14 + t * t * (H - horizon - 14);
    const double x = rng.generateDouble() * W;
    g.drawLine(QPointF(x, y), QPointF(x + 10 + t * 50, y));
  }
  g.setPen(Qt::NoPen);

  // Near shore on the left with pines.
  QPainterPath shore;
  shore.moveTo(0, 352);
  shore.cubicTo(90, 340, 170, 372, 230, 392);
  shore.cubicTo(270, 408, 300, 440, 330, H);
  shore.lineTo(0, H);
  shore.closeSubpath();
  QLinearGradient land(0, 340, 0, H);
  land.setColorAt(0, QColor(0x2c, 0x3a, 0x2c));
  land.setColorAt(1, QColor(0x14, 0x1c, 0x16));
  g.setBrush(land);
  g.drawPath(shore);
  auto pine = [&](double x, double base, double h) {
    g.setBrush(QColor(0x16, 0x20, 0x1a));
    g.drawRect(QRectF(x - 1.5, base - h * 0.12, 3, h * 0.14));
    QPainterPath tree;
    tree.setFillRule(Qt::WindingFill);  // the tiers overlap
    const int tiers = 6;
    for (int k = 0; k < tiers; ++k) {
      const double top = base - h + k * h / (tiers + 1.0);
      const double bottom = top + h / 2.3;
      const double half = h * (0.07 + 0.04 * k);
      tree.moveTo(x, top);
      tree.lineTo(x + half, bottom);
      tree.lineTo(x - half, bottom);
      tree.closeSubpath();
    }
    g.setBrush(QColor(0x18, 0x26, 0x1d));
    g.drawPath(tree);
  };
  pine(38, 360, 150);
  pine(74, 356, 118);
  pine(104, 362, 92);
  pine(18, 372, 100);
  pine(150, 372, 70);

  // A gentle vignette.
  QRadialGradient vignette(QPointF(W / 2.0, H / 2.0), W * 0.72);
  vignette.setColorAt(0.6, QColor(0, 0, 0, 0));
  vignette.setColorAt(1.0, QColor(0, 0, 0, 70));
  g.fillRect(0, 0, W, H, vignette);
  g.end();
  return img;
}

// Every frame over the sample picture, large and small, with its name.
QImage drawSheet(const QList<TDesign>& designs, const QString& framesDir, const QImage& sample) {
  const int cellW = 440, cellH = 420;
  QImage sheet(cellW * 4, cellH * ((designs.size() + 3) / 4), QImage::Format_RGB32);
  sheet.fill(QColor(0xe9, 0xe6, 0xdf));
  QPainter g(&sheet);
  for (int i = 0; i < designs.size(); ++i) {
    TPictFrameSetting s;
    IU_ReadFrameSettings(framesDir + designs[i].code + QStringLiteral(".ini"), s);
    s.Glyph.load(framesDir + designs[i].code + QStringLiteral(".bmp"), "BMP");
    s.Glyph = s.Glyph.convertToFormat(QImage::Format_RGB32);
    const int ox = (i % 4) * cellW, oy = (i / 4) * cellH;
    QImage big = sample.scaled(400, 300, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_BGR888);
    UI_SetPictureFrame(big, &s);
    g.drawImage(ox + 20, oy + 10, big);
    QImage small = sample.scaled(150, 97, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_BGR888);
    UI_SetPictureFrame(small, &s);
    g.drawImage(ox + 20, oy + 318, small);
    g.setPen(Qt::black);
    g.drawText(QRectF(ox + 190, oy + 330, 240, 40), designs[i].english + QStringLiteral("\n") + designs[i].french);
  }
  return sheet;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: framegen OUTDIR [SHEET.png]\n");
    return 2;
  }
  const QString out = QString::fromLocal8Bit(argv[1]) + QLatin1Char('/');
  const QString framesDir = out + QStringLiteral("FRAMES/");
  QDir().mkpath(framesDir);
  const QList<TDesign> designs = {thinLine(), oak(), polaroid(), ebony(), roundedMat(), baroque(), silver()};
  for (const TDesign& t : designs) writeFrame(t, framesDir);
  const QImage sample = drawSamplePicture();
  jpegcodec::EncodeFile(sample, out + QStringLiteral("frameprev.jpg"));
  if (argc == 3 && !drawSheet(designs, framesDir, sample).save(QString::fromLocal8Bit(argv[2])))
    fail(QStringLiteral("cannot write the sheet"));
  return 0;
}
