#pragma once
// The punctuation of each language, applied where texts leave the dictionary
// (TqivLan) and where the program glues its own signs to dictionary texts.
#include <QString>

#include "lib/lan/QivLan.h"

// A text set in the punctuation of a language. English puts no space before
// ":", "?", "!" and ";"; French puts a no-break space there, so that the sign
// never starts a line of its own. Only a sign that closes a word is touched:
// "12:30", "https://" and "?!" stay as they are.
QString LanguageTypography(const QString& AText, TLangCode ALang);

// The same in the dictionary's current language, for a text the program
// builds around dictionary texts (a heading and its own colon).
inline QString Typeset(const QString& AText) { return LanguageTypography(AText, gQivLang.LangCode()); }
