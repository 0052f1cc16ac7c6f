#pragma once
// Dates, numbers and sizes in the language the program speaks (the
// dictionary's), whatever the desktop's language. The dictionary names its
// language through SetProgramLocaleSource; the areas below it only read it.
#include <QDate>
#include <QLocale>
#include <functional>

QLocale ProgramLocale();
// The owner of the language answers for it; without one the program speaks
// British English.
void SetProgramLocaleSource(std::function<QLocale()> ASource);

// Whether a count takes the plural form in the program's language: English
// writes "0 pages", French "0 page".
bool ProgramPlural(qint64 ACount);

// The short date of the program's language ("14/12/2026"): the one form the
// lists, pickers and date fields show a date in, so that a date reads the
// same in every window. Empty for no date.
QString ShortDateText(const QDate& ADate);
// The same form for the date fields.
QString ShortDateFormat();
// The date of a picture's caption, under the picture, on its tile, on paper,
// in a mail or on a web page ("14 Dec 2026", "14 déc. 2026").
QString CaptionDateText(const QDate& ADate);
