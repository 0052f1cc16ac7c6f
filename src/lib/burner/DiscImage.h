#pragma once
// Reading an ISO image without mounting it: xorriso lists its files and
// extracts single files (works without administrator rights).
#include <QString>
#include <QStringList>

namespace discimage {
// Every file of the image as an absolute path inside it ("/folder/0.pvpk");
// false when the image cannot be read.
bool ListFiles(const QString& AImageFile, QStringList& AFiles);
// Copies the file AInnerPath of the image to ATarget (replaced when it
// exists); false when it could not be extracted, leaving no partial file.
// AErrno: the system's error number when the write was refused (a full
// disc), 0 otherwise.
bool ExtractFile(const QString& AImageFile, const QString& AInnerPath, const QString& ATarget,
                 int* AErrno = nullptr);
// One path of xorriso's -find listing, quoted as xorriso quotes it.
QString UnquoteListed(const QString& ALine);
}  // namespace discimage
