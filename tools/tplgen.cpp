// Writes the page-layout templates shipped with the program:
//   tplgen ASSETSDIR [SHEET.png]
// ASSETSDIR/tpl.dic (one TPL row a template), ASSETSDIR/tplele.dic (one
// TPLELE row a picture zone) and the templates' names in ASSETSDIR/pictavo.dic
// (keys TEXT_KEY_FIRST .. TEXT_KEY_LAST are rewritten, every other line is
// kept as it is). SHEET.png, when given, receives every template drawn on a
// page of the reference size with sample pictures placed as the page filling
// places them, for a look before committing. The output is committed under
// assets/; run this again after changing a layout and commit what it wrote.
//
// A layout is a list of zones whose edges are per cent of the page's usable
// extent (the page less the template's margins). An edge inside the page
// gets half a gutter in pixels towards the zone's inside, so that two zones
// meeting at one percentage keep 2 x GUTTER pixels between them whatever the
// page size; edges on the margins stay on them.
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QtMath>
#include <cstdio>
#include <cstdlib>

#include "dm/DataMod.h"

namespace {

const int TEXT_KEY_FIRST = 2000;
const int TEXT_KEY_LAST = 2199;
const int GUTTER = 6;
// The page the templates are drawn on in the sheet: the surface of the main
// window maximised on a 1280 x 1024 screen.
const int SHEET_PAGE_WIDTH = 1280;
const int SHEET_PAGE_HEIGHT = 880;

enum TGroup { gOrdered = 1, gFanciful = 2 };

struct TZone {
  int left, right, top, bottom;  // per cent of the usable extent
};

struct TTemplate {
  TGroup group;
  QString english, french;
  int margin;
  QList<TZone> zones;
};

[[noreturn]] void fail(const QString& why) {
  std::fprintf(stderr, "tplgen: %s\n", qPrintable(why));
  std::exit(1);
}

// ---- layout helpers

// Cells of a cols x rows grid over the area [l, r] x [t, b] (per cent).
QList<TZone> grid(int cols, int rows, int l = 0, int r = 100, int t = 0, int b = 100) {
  QList<TZone> out;
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < cols; ++x)
      out << TZone{l + qRound((r - l) * x / double(cols)), l + qRound((r - l) * (x + 1) / double(cols)),
                   t + qRound((b - t) * y / double(rows)), t + qRound((b - t) * (y + 1) / double(rows))};
  return out;
}

// One row of n cells of the given width (per cent), centred and then moved
// right by shift, over [t, b].
QList<TZone> row(int n, int width, int t, int b, int shift = 0) {
  QList<TZone> out;
  const int start = (100 - n * width) / 2 + shift;
  for (int i = 0; i < n; ++i) out << TZone{start + i * width, start + (i + 1) * width, t, b};
  return out;
}

// n zones of w x h per cent whose centres lie on an ellipse around the page's
// centre, the first one on the right, going clockwise.
QList<TZone> ring(int n, int w, int h, double rx, double ry, double startDegrees) {
  QList<TZone> out;
  for (int i = 0; i < n; ++i) {
    const double a = qDegreesToRadians(startDegrees + 360.0 * i / n);
    const int cx = qRound(50 + rx * qCos(a)), cy = qRound(50 + ry * qSin(a));
    out << TZone{cx - w / 2, cx - w / 2 + w, cy - h / 2, cy - h / 2 + h};
  }
  return out;
}

// ---- the templates, in the order of the chooser (group, then count)

QList<TTemplate> Templates() {
  const int m1 = 24, m2 = 36;
  QList<TTemplate> t;
  // Ordered layouts: the page tiled by rows, columns and one large picture.
  t << TTemplate{gOrdered, "Full page", "Page entière", m1, grid(1, 1)};
  t << TTemplate{gOrdered, "Centred", "Centrée", m1, {{22, 78, 12, 88}}};
  t << TTemplate{gOrdered, "Side by side", "Côte à côte", m1, grid(2, 1, 0, 100, 10, 90)};
  t << TTemplate{gOrdered, "One above the other", "L'une au-dessus de l'autre", m1, grid(1, 2, 20, 80)};
  t << TTemplate{gOrdered, "One large, one small", "Une grande, une petite", m1, {{0, 64, 0, 100}, {64, 100, 25, 75}}};
  t << TTemplate{gOrdered, "Row of three", "Rangée de trois", m1, grid(3, 1, 0, 100, 18, 82)};
  t << TTemplate{gOrdered, "One large, two small", "Une grande, deux petites", m1,
                 {{0, 62, 0, 100}, {62, 100, 0, 50}, {62, 100, 50, 100}}};
  t << TTemplate{gOrdered, "Two above, one below", "Deux en haut, une en bas", m1,
                 grid(2, 1, 0, 100, 0, 50) + QList<TZone>{{25, 75, 50, 100}}};
  t << TTemplate{gOrdered, "Grid of four", "Grille de quatre", m1, grid(2, 2)};
  t << TTemplate{gOrdered, "Row of four", "Rangée de quatre", m1, grid(4, 1, 0, 100, 25, 75)};
  t << TTemplate{gOrdered, "One large, three small", "Une grande, trois petites", m1,
                 QList<TZone>{{0, 100, 0, 62}} + grid(3, 1, 0, 100, 62, 100)};
  t << TTemplate{gOrdered, "Two over three", "Deux sur trois", m1,
                 grid(2, 1, 0, 100, 0, 52) + grid(3, 1, 0, 100, 52, 100)};
  t << TTemplate{gOrdered, "One large among four", "Une grande entre quatre", m1,
                 QList<TZone>{{25, 75, 0, 100}} + grid(1, 2, 0, 25) + grid(1, 2, 75, 100)};
  t << TTemplate{gOrdered, "Grid of six", "Grille de six", m1, grid(3, 2)};
  t << TTemplate{gOrdered, "One large, five small", "Une grande, cinq petites", m1,
                 QList<TZone>{{0, 67, 0, 67}, {67, 100, 0, 33}, {67, 100, 33, 67}} + grid(3, 1, 0, 100, 67, 100)};
  t << TTemplate{gOrdered, "Two large, four small", "Deux grandes, quatre petites", m1,
                 grid(2, 1, 0, 100, 0, 60) + grid(4, 1, 0, 100, 60, 100)};
  t << TTemplate{gOrdered, "One large among six", "Une grande entre six", m1,
                 QList<TZone>{{25, 75, 0, 100}} + grid(1, 3, 0, 25) + grid(1, 3, 75, 100)};
  t << TTemplate{gOrdered, "Four over three", "Quatre sur trois", m1,
                 grid(4, 1, 0, 100, 0, 50) + grid(3, 1, 0, 100, 50, 100)};
  t << TTemplate{gOrdered, "Grid of eight", "Grille de huit", m1, grid(4, 2, 0, 100, 6, 94)};
  t << TTemplate{gOrdered, "Grid of nine", "Grille de neuf", m1, grid(3, 3)};
  t << TTemplate{gOrdered, "One large, eight small", "Une grande, huit petites", m1,
                 QList<TZone>{{0, 50, 0, 67}} + grid(2, 2, 50, 100, 0, 67) + grid(4, 1, 0, 100, 67, 100)};
  t << TTemplate{gOrdered, "Grid of ten", "Grille de dix", m1, grid(5, 2, 0, 100, 10, 90)};
  t << TTemplate{gOrdered, "Grid of twelve", "Grille de douze", m1, grid(4, 3)};

  // Fanciful layouts: staggered, diagonal, scattered, in rings.
  t << TTemplate{gFanciful, "Off-centre", "Décentrée", m2, {{0, 60, 4, 84}}};
  t << TTemplate{gFanciful, "Falling pair", "Paire descendante", m2, {{0, 52, 0, 60}, {52, 100, 40, 100}}};
  t << TTemplate{gFanciful, "Rising pair", "Paire montante", m2, {{0, 52, 40, 100}, {52, 100, 0, 60}}};
  t << TTemplate{gFanciful, "Diagonal of three", "Diagonale de trois", m2,
                 {{0, 33, 0, 46}, {33, 67, 27, 73}, {67, 100, 54, 100}}};
  t << TTemplate{gFanciful, "Three in a V", "Trois en V", m2, {{0, 33, 0, 56}, {33, 67, 44, 100}, {67, 100, 0, 56}}};
  t << TTemplate{gFanciful, "Scattered three", "Trois dispersées", m2,
                 {{0, 46, 0, 58}, {50, 100, 8, 56}, {22, 72, 60, 100}}};
  t << TTemplate{gFanciful, "Staggered four", "Quatre décalées", m2,
                 {{0, 45, 0, 50}, {45, 90, 0, 50}, {10, 55, 50, 100}, {55, 100, 50, 100}}};
  t << TTemplate{gFanciful, "Diagonal of four", "Diagonale de quatre", m2,
                 {{0, 25, 0, 40}, {25, 50, 20, 60}, {50, 75, 40, 80}, {75, 100, 60, 100}}};
  t << TTemplate{gFanciful, "Pinwheel", "Moulinet", m2,
                 {{0, 60, 0, 40}, {60, 100, 0, 60}, {40, 100, 60, 100}, {0, 40, 40, 100}}};
  t << TTemplate{gFanciful, "Quincunx", "Quinconce", m2,
                 {{0, 32, 0, 42}, {68, 100, 0, 42}, {34, 66, 25, 75}, {0, 32, 58, 100}, {68, 100, 58, 100}}};
  t << TTemplate{gFanciful, "Zigzag of five", "Zigzag de cinq", m2,
                 {{0, 30, 0, 50}, {17, 47, 50, 100}, {35, 65, 0, 50}, {53, 83, 50, 100}, {70, 100, 0, 50}}};
  t << TTemplate{gFanciful, "Mosaic of five", "Mosaïque de cinq", m2,
                 {{0, 40, 0, 45}, {40, 100, 0, 55}, {0, 30, 45, 100}, {30, 62, 55, 100}, {62, 100, 55, 100}}};
  t << TTemplate{gFanciful, "Staggered six", "Six décalées", m2, row(3, 30, 0, 50, -5) + row(3, 30, 50, 100, 5)};
  t << TTemplate{gFanciful, "Ring of six", "Cercle de six", m2, ring(6, 26, 28, 36, 36, 0)};
  t << TTemplate{gFanciful, "Honeycomb of seven", "Nid d'abeilles de sept", m2,
                 row(2, 33, 0, 33) + row(3, 33, 33, 67) + row(2, 33, 67, 100)};
  t << TTemplate{gFanciful, "Staggered eight", "Huit décalées", m2,
                 row(3, 33, 0, 33) + row(2, 33, 33, 67) + row(3, 33, 67, 100)};
  t << TTemplate{gFanciful, "Ring of eight", "Cercle de huit", m2, ring(8, 22, 26, 38, 37, -90)};
  t << TTemplate{gFanciful, "Eight around one", "Huit autour d'une", m2,
                 ring(8, 22, 26, 38, 37, -90) + QList<TZone>{{35, 65, 37, 63}}};
  t << TTemplate{gFanciful, "Diamond of nine", "Losange de neuf", m2,
                 row(1, 24, 0, 20) + row(2, 24, 20, 40) + row(3, 24, 40, 60) + row(2, 24, 60, 80) + row(1, 24, 80, 100)};
  return t;
}

// ---- position strings

QString nearEdge(int percent) {
  if (percent <= 0) return QStringLiteral("0%");
  return QStringLiteral("%1%,%2P").arg(percent).arg(GUTTER);
}
QString farEdge(int percent) {
  if (percent >= 100) return QStringLiteral("100%");
  return QStringLiteral("%1%,-%2P").arg(percent).arg(GUTTER);
}

struct TZoneText {
  QString left, right, top, bottom;
};
TZoneText zoneText(const TZone& z) {
  return {nearEdge(z.left), farEdge(z.right), nearEdge(z.top), farEdge(z.bottom)};
}

// The zone as the data module measures it on a page of the given size.
QRect measure(const TTemplate& t, const TZone& z, int width, int height) {
  const TZoneText s = zoneText(z);
  const int uw = width - 2 * t.margin, uh = height - 2 * t.margin;
  const int x = TDM::GetPixel(uw, s.left) + t.margin;
  const int y = TDM::GetPixel(uh, s.top) + t.margin;
  return QRect(x, y, TDM::GetPixel(uw, s.right) + t.margin - x, TDM::GetPixel(uh, s.bottom) + t.margin - y);
}

void check(const QList<TTemplate>& all) {
  for (const TTemplate& t : all) {
    if (t.english.size() > 30) fail(t.english + ": name longer than 30");
    for (int i = 0; i < t.zones.size(); ++i) {
      const TZone& z = t.zones[i];
      if (z.left < 0 || z.right > 100 || z.top < 0 || z.bottom > 100 || z.left >= z.right || z.top >= z.bottom)
        fail(QStringLiteral("%1: zone %2 outside the page").arg(t.english).arg(i + 1));
      const TZoneText s = zoneText(z);
      for (const QString& p : {s.left, s.right, s.top, s.bottom})
        if (p.size() > 20) fail(t.english + ": position string too long");
      const QRect a = measure(t, z, SHEET_PAGE_WIDTH, SHEET_PAGE_HEIGHT);
      for (int j = 0; j < i; ++j)
        if (a.intersects(measure(t, t.zones[j], SHEET_PAGE_WIDTH, SHEET_PAGE_HEIGHT)))
          fail(QStringLiteral("%1: zones %2 and %3 overlap").arg(t.english).arg(j + 1).arg(i + 1));
    }
  }
}

// ---- files

void writeFile(const QString& path, const QStringList& lines) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) fail(QStringLiteral("cannot write ") + path);
  for (const QString& l : lines) f.write((l + QStringLiteral("\r\n")).toUtf8());
}

QString record(const QStringList& values) { return values.join(QStringLiteral("|%|")) + QStringLiteral("|%|"); }

void writeTemplates(const QList<TTemplate>& all, const QString& dir) {
  QStringList tpl{QStringLiteral("TPL_KEY;TPL_GROUP;TPL_ORDER;NAME;TPL_OCCURENCES;LEFT_MARGIN;RIGHT_MARGIN;"
                                 "TOP_MARGIN;BOTTOM_MARGIN;TPL_DICT_KEY")};
  QStringList ele{QStringLiteral("TPLELE_TPL_KEY;TPLELE_KEY;LEFT_POS;RIGHT_POS;TOP_POS;BOTTOM_POS")};
  int order[3] = {0, 0, 0};
  for (int k = 0; k < all.size(); ++k) {
    const TTemplate& t = all[k];
    const QString key = QString::number(k + 1);
    const QString m = QString::number(t.margin);
    tpl << record({key, QString::number(t.group), QString::number(++order[t.group]), t.english,
                   QString::number(t.zones.size()), m, m, m, m, QString::number(TEXT_KEY_FIRST + k + 1)});
    for (int i = 0; i < t.zones.size(); ++i) {
      const TZoneText s = zoneText(t.zones[i]);
      ele << record({key, QString::number(i + 1), s.left, s.right, s.top, s.bottom});
    }
  }
  writeFile(dir + QStringLiteral("tpl.dic"), tpl);
  writeFile(dir + QStringLiteral("tplele.dic"), ele);
}

// Replaces the template names in the dictionary file, keeping it in key order.
void writeNames(const QList<TTemplate>& all, const QString& dir) {
  const QString path = dir + QStringLiteral("pictavo.dic");
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) fail(QStringLiteral("cannot read ") + path);
  QStringList lines = QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"));
  f.close();
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  QList<QPair<int, QString>> keyed;
  for (const QString& l : lines) {
    bool ok = false;
    const int key = l.section(QStringLiteral("|%|"), 0, 0).toInt(&ok);
    if (!ok) fail(QStringLiteral("unexpected dictionary line: ") + l);
    if (key >= TEXT_KEY_FIRST && key <= TEXT_KEY_LAST) continue;
    keyed << qMakePair(key, l);
  }
  if (TEXT_KEY_FIRST + all.size() > TEXT_KEY_LAST) fail(QStringLiteral("too many templates for the key range"));
  for (int k = 0; k < all.size(); ++k)
    keyed << qMakePair(TEXT_KEY_FIRST + k + 1, record({QString::number(TEXT_KEY_FIRST + k + 1), QStringLiteral("CAPT"),
                                                       QStringLiteral("Template"), all[k].english, all[k].french}));
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  QStringList out;
  for (const auto& p : keyed) out << p.second;
  writeFile(path, out);
}

// ---- the sheet

void drawTemplate(QPainter& g, const TTemplate& t, int key, const QPoint& at, double scale, bool mixed) {
  const QRectF page(at, QSizeF(SHEET_PAGE_WIDTH * scale, SHEET_PAGE_HEIGHT * scale));
  g.fillRect(page.translated(3, 3), QColor(120, 120, 120));
  g.fillRect(page, QColor(0xFF, 0xFF, 0xEC));  // the default page colour
  g.setPen(QColor(90, 90, 90));
  g.drawRect(page);
  for (int i = 0; i < t.zones.size(); ++i) {
    const QRect zone = measure(t, t.zones[i], SHEET_PAGE_WIDTH, SHEET_PAGE_HEIGHT);
    // Pictures as the import leaves them (1024 on the long side).
    const bool portrait = mixed && i % 3 == 1;
    const QRect pict = TDM::PlaceImageInZone(zone, portrait ? 768 : 1024, portrait ? 1024 : 768, false);
    auto map = [&](const QRect& r) {
      return QRectF(at.x() + r.x() * scale, at.y() + r.y() * scale, r.width() * scale, r.height() * scale);
    };
    g.setPen(QPen(QColor(200, 170, 170), 1, Qt::DotLine));
    g.setBrush(Qt::NoBrush);
    g.drawRect(map(zone));
    const QColor c = QColor::fromHsv((i * 47 + key * 13) % 360, 90, 200);
    g.fillRect(map(pict), c);
    g.setPen(c.darker(160));
    g.drawRect(map(pict));
    g.drawText(map(pict), Qt::AlignCenter, QString::number(i + 1));
  }
  g.setPen(Qt::black);
  g.drawText(QRectF(page.left(), page.bottom() + 4, page.width(), 18), Qt::AlignLeft,
             QStringLiteral("%1. %2 (%3, group %4)").arg(key).arg(t.english).arg(t.zones.size()).arg(t.group));
}

QImage drawSheet(const QList<TTemplate>& all, bool mixed) {
  const double scale = 0.2;
  const int cellW = int(SHEET_PAGE_WIDTH * scale) + 24, cellH = int(SHEET_PAGE_HEIGHT * scale) + 34, cols = 6;
  const int rows = (int(all.size()) + cols - 1) / cols;
  QImage sheet(cols * cellW + 16, rows * cellH + 16, QImage::Format_RGB32);
  sheet.fill(QColor(225, 228, 232));
  QPainter g(&sheet);
  QFont f = g.font();
  f.setPixelSize(11);
  g.setFont(f);
  for (int k = 0; k < all.size(); ++k)
    drawTemplate(g, all[k], k + 1, QPoint(12 + (k % cols) * cellW, 12 + (k / cols) * cellH), scale, mixed);
  return sheet;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: tplgen ASSETSDIR [SHEET.png]\n");
    return 2;
  }
  const QString dir = QString::fromLocal8Bit(argv[1]) + QLatin1Char('/');
  const QList<TTemplate> all = Templates();
  check(all);
  writeTemplates(all, dir);
  writeNames(all, dir);
  if (argc == 3) {
    const QString sheet = QString::fromLocal8Bit(argv[2]);
    if (!drawSheet(all, false).save(sheet)) fail(QStringLiteral("cannot write the sheet"));
    QString mixed = sheet;
    mixed.insert(mixed.lastIndexOf(QLatin1Char('.')), QStringLiteral("-mixed"));
    if (!drawSheet(all, true).save(mixed)) fail(QStringLiteral("cannot write the sheet"));
  }
  return 0;
}
