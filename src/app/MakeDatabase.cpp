// pvmkdb FILE [PAGESIZE]: creates an empty catalogue file (character set
// UTF8, SQL dialect 3) for the installer, which hands it to Provisioner.
#include <QCoreApplication>
#include <QFileInfo>
#include <cstdio>

#include "lib/app/AppServices.h"
#include "db/IBDatabase.h"
#include "db/IBErrors.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() < 2 || args.size() > 3) {
    std::fprintf(stderr, "usage: pvmkdb FILE [PAGESIZE]\n");
    return 2;
  }
  const QString file = QFileInfo(args[1]).absoluteFilePath();
  const int pageSize = args.size() == 3 ? args[2].toInt() : 4096;
  if (QFileInfo::exists(file)) {
    std::fprintf(stderr, "pvmkdb: %s already exists\n", qPrintable(file));
    return 1;
  }
  try {
    TIBDatabase db;
    db.SetDatabaseName(file);
    db.Params = DatabaseCreateParams(pageSize);
    db.CreateDatabase();
    db.Close();
  } catch (const EDatabaseError& e) {
    std::fprintf(stderr, "pvmkdb: %s\n", qPrintable(e.Message()));
    return 1;
  }
  return 0;
}
