/*
 * Copies the shipped frame files and the sample picture into the test's program folder, then
 * builds the global frames list over them; the destructor frees that list.
 */
#include "support/TestFrames.h"

#include <QDir>
#include <QFile>

#include "lib/app/AppServices.h"
#include "lib/picture/Frames.h"

TShippedFrames::TShippedFrames(TTestEnv& AEnv) {
  // A list left over from an earlier test is deleted first, so EnsureFramesList starts with no
  // list.
  delete gFramesList;
  gFramesList = nullptr;
  const QString from = SourcePath(QStringLiteral("/assets/FRAMES/"));
  QDir().mkpath(GetFrameFolder());
  for (const QString& name : QDir(from).entryList(QDir::Files))
    QFile::copy(from + name, GetFrameFolder() + QLatin1Char('/') + name);
  QFile::copy(SourcePath(QStringLiteral("/assets/frameprev.jpg")), AEnv.path(QStringLiteral("frameprev.jpg")));
  EnsureFramesList();
}

TShippedFrames::~TShippedFrames() {
  delete gFramesList;
  gFramesList = nullptr;
}
