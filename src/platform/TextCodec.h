#pragma once
#include <QByteArray>
#include <QString>

namespace textcodec {
// Decodes UTF-8; bytes that do not form UTF-8 are read as Windows-1252, so
// files written by older Windows releases keep their accents.
QString Decode(const QByteArray& bytes);
QByteArray Encode(const QString& text);
}  // namespace textcodec
