#pragma once
// Colours are stored and exchanged as Windows colour values: red in the low
// byte, blue in the third; values with the high bit set name system colours.
#include <QColor>
#include <cstdint>

using TColor = int32_t;

namespace wincolor {
constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clNavy = 0x800000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clBtnFace = int32_t(0x8000000F);
constexpr TColor clWindow = int32_t(0x80000005);
constexpr TColor clWindowText = int32_t(0x80000008);
constexpr TColor clHighlight = int32_t(0x8000000D);
constexpr TColor clHighlightText = int32_t(0x8000000E);
constexpr TColor clInfoBk = int32_t(0x80000018);
constexpr TColor clNone = 0x1FFFFFFF;

QColor ToQColor(TColor c);
TColor FromQColor(const QColor& c);
}  // namespace wincolor
