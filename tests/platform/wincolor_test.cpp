/*
 * Checks the wincolor conversions between TColor values and QColor. System colour indices resolve
 * through the application palette of the moment, with an unknown index falling back to the window
 * colour. clNone and full transparency map to each other in both directions. ParseColor reads the
 * decimal and hexadecimal notations a settings file may hold and rejects anything else, reporting
 * through its ok flag.
 */
#include <QApplication>
#include <QPalette>
#include <gtest/gtest.h>

#include "platform/WinColor.h"

using namespace wincolor;

// System colours follow the desktop palette of the moment.
TEST(WinColorTable, SystemColoursMapToThePalette) {
  // The expected colours are read from the same palette ToQColor consults, so the test holds
  // whatever the desktop palette is.
  const QPalette pal = QApplication::palette();
  const struct {
    TColor c;
    QColor expected;
  } cases[] = {
      {clBtnFace, pal.color(QPalette::Button)},
      {clWindow, pal.color(QPalette::Base)},
      {clWindowText, pal.color(QPalette::Text)},
      {clHighlight, pal.color(QPalette::Highlight)},
      {clHighlightText, pal.color(QPalette::HighlightedText)},
      {clMenu, pal.color(QPalette::Window)},
      {clMenuText, pal.color(QPalette::WindowText)},
      {clBtnShadow, pal.color(QPalette::Dark)},
      {clBtnHighlight, pal.color(QPalette::Light)},
      {clBtnText, pal.color(QPalette::ButtonText)},
      {clGrayText, pal.color(QPalette::Disabled, QPalette::Text)},
      {clInfoBk, pal.color(QPalette::ToolTipBase)},
      {clInfoText, pal.color(QPalette::ToolTipText)},
      {cl3DDkShadow, pal.color(QPalette::Shadow)},
      {cl3DLight, pal.color(QPalette::Midlight)},
      {int32_t(0x80000063), pal.color(QPalette::Window)},  // an index the platform never had
  };
  for (const auto& c : cases) EXPECT_EQ(ToQColor(c.c), c.expected) << std::hex << uint32_t(c.c);
}

TEST(WinColorTable, NoneIsTransparentBothWays) {
  EXPECT_EQ(ToQColor(clNone).alpha(), 0);
  EXPECT_EQ(FromQColor(QColor(Qt::transparent)), clNone);
  // Only full transparency counts as clNone; alpha is otherwise dropped. Red goes to the low byte,
  // so (1, 2, 3) packs to 0x030201.
  EXPECT_EQ(FromQColor(QColor(1, 2, 3, 128)), 0x030201) << "half transparent is still a colour";
}

TEST(WinColorTable, SettingsFileNotations) {
  const struct {
    const char* text;
    bool ok;
    TColor value;
  } cases[] = {
      {"255", true, clRed},
      {"16777215", true, clWhite},
      {"-2147483633", true, clBtnFace},
      {"2147483663", true, clBtnFace},
      {"$8000000F", true, clBtnFace},
      {"0x8000000f", true, clBtnFace},
      {"$00FF8000", true, 0xFF8000},
      {" 42 ", true, 42},
      {"4294967296", false, 7},
      {"-2147483649", false, 7},
      {"clRed", false, 7},
      {"", false, 7},
      {"$", false, 7},
  };
  for (const auto& c : cases) {
    // ok starts as the opposite of the expected flag, so the check fails if ParseColor never
    // writes it. On failure, the default 7 is returned.
    bool ok = !c.ok;
    EXPECT_EQ(ParseColor(QString::fromLatin1(c.text), 7, &ok), c.value) << c.text;
    EXPECT_EQ(ok, c.ok) << c.text;
  }
}
