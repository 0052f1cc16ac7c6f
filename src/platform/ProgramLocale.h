#pragma once
// Dates, numbers and sizes in the language the program speaks (the
// dictionary's), whatever the desktop's language. The dictionary names its
// language through SetProgramLocaleSource; the areas below it only read it.
#include <QLocale>
#include <functional>

QLocale ProgramLocale();
// The owner of the language answers for it; without one the program speaks
// British English.
void SetProgramLocaleSource(std::function<QLocale()> ASource);

// Whether a count takes the plural form in the program's language: English
// writes "0 pages", French "0 page".
bool ProgramPlural(qint64 ACount);
