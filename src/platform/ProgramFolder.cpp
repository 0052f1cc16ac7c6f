/*
 * Finds the program folder and the executable through the Qt application when one exists, else
 * through /proc/self/exe, so both answer before that object is made.
 */
#include "platform/ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace progfolder {

QString Path() {
  QString p = qEnvironmentVariable("PICTAVO_HOME");
  if (p.isEmpty()) {
    if (QCoreApplication::instance())
      p = QCoreApplication::applicationDirPath();
    else
      p = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(QLatin1Char('/'), 0, -2);
  }
  // Made absolute and cleaned, then given one trailing slash: "/opt/p/." gives "/opt/p/".
  p = QDir::cleanPath(QDir(p).absolutePath());
  if (!p.endsWith(QLatin1Char('/'))) p += QLatin1Char('/');
  return p;
}

QString ExeName() {
  if (QCoreApplication::instance()) return QCoreApplication::applicationFilePath();
  return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

}  // namespace progfolder
