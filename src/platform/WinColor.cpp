#include "platform/WinColor.h"

#include <QApplication>
#include <QPalette>

namespace wincolor {

// System colour indexes of the original platform, mapped to the desktop palette.
static QColor systemColor(int index) {
  const QPalette pal = QApplication::instance() ? QApplication::palette() : QPalette();
  switch (index) {
    case 5: return pal.color(QPalette::Base);             // window
    case 8: return pal.color(QPalette::Text);             // window text
    case 13: return pal.color(QPalette::Highlight);
    case 14: return pal.color(QPalette::HighlightedText);
    case 15: return pal.color(QPalette::Button);          // button face
    case 16: return pal.color(QPalette::Dark);            // button shadow
    case 17: return pal.color(QPalette::Disabled, QPalette::Text);
    case 18: return pal.color(QPalette::ButtonText);
    case 20: return pal.color(QPalette::Light);           // button highlight
    case 23: return pal.color(QPalette::ToolTipText);
    case 24: return pal.color(QPalette::ToolTipBase);     // info background
    default: return pal.color(QPalette::Window);
  }
}

QColor ToQColor(TColor c) {
  if (c == clNone) return QColor(Qt::transparent);
  const uint32_t u = static_cast<uint32_t>(c);
  if (u & 0x80000000u) return systemColor(int(u & 0xFF));
  return QColor(int(u & 0xFF), int((u >> 8) & 0xFF), int((u >> 16) & 0xFF));
}

TColor FromQColor(const QColor& c) {
  return TColor(c.red() | (c.green() << 8) | (c.blue() << 16));
}

}  // namespace wincolor
