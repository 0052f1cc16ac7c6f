#pragma once
// Dates and numbers in the language the program speaks (the dictionary's),
// whatever the desktop's language.
#include <QLocale>

#include "lib/lan/QivLan.h"

inline QLocale ProgramLocale() {
  return gQivLang.LangCode() == lcFrench ? QLocale(QLocale::French, QLocale::France)
                                         : QLocale(QLocale::English, QLocale::UnitedKingdom);
}
