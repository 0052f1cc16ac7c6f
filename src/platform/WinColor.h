#pragma once
// Colours are stored and exchanged as Windows colour values: red in the low
// byte, blue in the third; values with the high bit set name system colours
// (their low byte is the system colour index).
#include <QColor>
#include <cstdint>

using TColor = int32_t;

namespace wincolor {
constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;

constexpr TColor clScrollBar = int32_t(0x80000000);
constexpr TColor clBackground = int32_t(0x80000001);
constexpr TColor clActiveCaption = int32_t(0x80000002);
constexpr TColor clInactiveCaption = int32_t(0x80000003);
constexpr TColor clMenu = int32_t(0x80000004);
constexpr TColor clWindow = int32_t(0x80000005);
constexpr TColor clWindowFrame = int32_t(0x80000006);
constexpr TColor clMenuText = int32_t(0x80000007);
constexpr TColor clWindowText = int32_t(0x80000008);
constexpr TColor clCaptionText = int32_t(0x80000009);
constexpr TColor clActiveBorder = int32_t(0x8000000A);
constexpr TColor clInactiveBorder = int32_t(0x8000000B);
constexpr TColor clAppWorkSpace = int32_t(0x8000000C);
constexpr TColor clHighlight = int32_t(0x8000000D);
constexpr TColor clHighlightText = int32_t(0x8000000E);
constexpr TColor clBtnFace = int32_t(0x8000000F);
constexpr TColor clBtnShadow = int32_t(0x80000010);
constexpr TColor clGrayText = int32_t(0x80000011);
constexpr TColor clBtnText = int32_t(0x80000012);
constexpr TColor clInactiveCaptionText = int32_t(0x80000013);
constexpr TColor clBtnHighlight = int32_t(0x80000014);
constexpr TColor cl3DDkShadow = int32_t(0x80000015);
constexpr TColor cl3DLight = int32_t(0x80000016);
constexpr TColor clInfoText = int32_t(0x80000017);
constexpr TColor clInfoBk = int32_t(0x80000018);
constexpr TColor clHotLight = int32_t(0x8000001A);
constexpr TColor clMenuHighlight = int32_t(0x8000001D);
constexpr TColor clMenuBar = int32_t(0x8000001E);

constexpr TColor clNone = 0x1FFFFFFF;

// System colours take the desktop palette of the moment; clNone is transparent.
QColor ToQColor(TColor c);
// Opaque colours become plain RGB values; a fully transparent one becomes clNone.
TColor FromQColor(const QColor& c);
// The colour text of a settings file: a decimal number (signed or not) or a
// hexadecimal one written "$..." or "0x...", all read as 32 bits, so a system
// colour may be written either way. ok = false (and def returned) otherwise.
TColor ParseColor(const QString& text, TColor def, bool* ok = nullptr);
}  // namespace wincolor
