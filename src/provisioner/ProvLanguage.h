#pragma once
// Provisioner speaks without a dictionary: every text is an English and a
// French pair, picked by the language switch of its command line.
#include <QString>
#include <QStringList>

namespace prov {
// The parameters the switches are read from; the program's own command line
// unless set (tests set them).
void SetParams(const QStringList& AParams);
QStringList Params();
// The text of the last "/FRENCH" or "/ENGLISH" switch (any case); empty without one.
QString GetLanguageText(const QString& AEnglish, const QString& AFrench);
}  // namespace prov
