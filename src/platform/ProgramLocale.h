#pragma once
// Dates, numbers and sizes in the language the program speaks (the
// dictionary's), whatever the desktop's language. The dictionary sets it when
// its language is chosen; every area below it only reads it.
#include <QLocale>

QLocale ProgramLocale();
void SetProgramLocale(const QLocale& ALocale);

// Whether a count takes the plural form in the program's language: English
// writes "0 pages", French "0 page".
bool ProgramPlural(qint64 ACount);
