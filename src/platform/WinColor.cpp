/*
 * Converts between the integer colour values the program stores and QColor, and reads them from
 * settings text. A value is one of three kinds. clNone stands for transparency. A value with the
 * high bit set names a system colour, resolved through the current palette by its low byte. Any
 * other value is a plain RGB triple with red in the low byte.
 */
#include "platform/WinColor.h"

#include <QApplication>
#include <QPalette>

namespace wincolor {

// System colour indexes of the original platform, mapped to the desktop palette.
static QColor systemColor(int index) {
  // Without an application object a default palette is used, so conversion also works before one
  // exists.
  const QPalette pal = QApplication::instance() ? QApplication::palette() : QPalette();
  // Indexes without a case, such as 25, 27, 28 or anything above 30, fall back to the window
  // colour.
  switch (index) {
    case 0: return pal.color(QPalette::Mid);              // scroll bar
    case 1: return pal.color(QPalette::Dark);             // desktop
    case 2: return pal.color(QPalette::Highlight);        // active caption
    case 3: return pal.color(QPalette::Inactive, QPalette::Highlight);
    case 4: return pal.color(QPalette::Window);           // menu
    case 5: return pal.color(QPalette::Base);             // window
    case 6: return pal.color(QPalette::Shadow);           // window frame
    case 7: return pal.color(QPalette::WindowText);       // menu text
    case 8: return pal.color(QPalette::Text);             // window text
    case 9: return pal.color(QPalette::HighlightedText);  // caption text
    case 10: return pal.color(QPalette::Window);          // active border
    case 11: return pal.color(QPalette::Window);          // inactive border
    case 12: return pal.color(QPalette::Dark);            // application work space
    case 13: return pal.color(QPalette::Highlight);
    case 14: return pal.color(QPalette::HighlightedText);
    case 15: return pal.color(QPalette::Button);          // button face
    case 16: return pal.color(QPalette::Dark);            // button shadow
    case 17: return pal.color(QPalette::Disabled, QPalette::Text);
    case 18: return pal.color(QPalette::ButtonText);
    case 19: return pal.color(QPalette::Inactive, QPalette::HighlightedText);
    case 20: return pal.color(QPalette::Light);           // button highlight
    case 21: return pal.color(QPalette::Shadow);          // 3-D dark shadow
    case 22: return pal.color(QPalette::Midlight);        // 3-D light
    case 23: return pal.color(QPalette::ToolTipText);
    case 24: return pal.color(QPalette::ToolTipBase);     // info background
    case 26: return pal.color(QPalette::Link);            // hot-tracked item
    case 29: return pal.color(QPalette::Highlight);       // menu highlight
    case 30: return pal.color(QPalette::Window);          // menu bar
    default: return pal.color(QPalette::Window);
  }
}

QColor ToQColor(TColor c) {
  // Checked first because clNone lacks the high bit, and its low three bytes would otherwise read
  // as white.
  if (c == clNone) return QColor(Qt::transparent);
  const uint32_t u = static_cast<uint32_t>(c);
  // Only the low byte is used as the index, so 0x80000105 resolves like clWindow (index 5).
  if (u & 0x80000000u) return systemColor(int(u & 0xFF));
  // Example: 0x0000FF gives red 255, green 0, blue 0.
  return QColor(int(u & 0xFF), int((u >> 8) & 0xFF), int((u >> 16) & 0xFF));
}

TColor FromQColor(const QColor& c) {
  // Only a fully transparent colour becomes clNone. A partly transparent one keeps its RGB, and
  // its alpha is dropped.
  if (c.isValid() && c.alpha() == 0) return clNone;
  // Never yields a system colour value, even for a colour that came from the palette.
  return TColor(c.red() | (c.green() << 8) | (c.blue() << 16));
}

TColor ParseColor(const QString& text, TColor def, bool* ok) {
  const QString t = text.trimmed();
  bool good = false;
  qint64 v = 0;
  // The prefix test ignores case, so "0X1F" is read too; hexadecimal text longer than 32 bits
  // fails toUInt.
  if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
    v = qint64(t.mid(2).toUInt(&good, 16));
  else if (t.startsWith(QLatin1Char('$')))
    v = qint64(t.mid(1).toUInt(&good, 16));
  else {
    v = t.toLongLong(&good, 10);
    // The range admits both signed and unsigned spellings, so -2147483643 and 2147483653 both give
    // 0x80000005 (clWindow).
    if (good && (v < qint64(INT32_MIN) || v > qint64(UINT32_MAX))) good = false;
  }
  if (ok) *ok = good;
  if (!good) return def;
  // Keeps the low 32 bits, which is how a negative decimal becomes the matching high-bit value.
  return TColor(uint32_t(quint64(v) & 0xFFFFFFFFu));
}

}  // namespace wincolor
