/*
 * Picks English or French text by the /ENGLISH and /FRENCH parameters, taken from SetParams or
 * else from the command line.
 */
#include "provisioner/ProvLanguage.h"

#include <QCoreApplication>

#include "platform/Delphi.h"

namespace prov {
namespace {
bool mParamsSet = false;
QStringList mParams;
}  // namespace

void SetParams(const QStringList& AParams) {
  mParams = AParams;
  mParamsSet = true;
}

QStringList Params() {
  if (mParamsSet) return mParams;
  // Skips the program's own path.
  return QCoreApplication::instance() ? QCoreApplication::arguments().mid(1) : QStringList();
}

// Every parameter is scanned, so the last language flag wins. Without either flag, the result is
// empty.
QString GetLanguageText(const QString& AEnglish, const QString& AFrench) {
  QString result;
  for (const QString& p : Params()) {
    if (delphi::SameText(p, QStringLiteral("/FRENCH")))
      result = AFrench;
    else if (delphi::SameText(p, QStringLiteral("/ENGLISH")))
      result = AEnglish;
  }
  return result;
}
}  // namespace prov
