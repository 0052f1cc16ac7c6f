/*
 * Hashes album pass codes and checks typed codes against the stored form. HashPassCode draws a
 * fresh salt, runs PBKDF2-SHA256 and joins tag, rounds, salt and hash with "$". CheckPassCode
 * splits that form, derives again with its rounds and salt, and compares.
 */
#include "lib/app/PassCode.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QStringList>

namespace {
const QString kTag = QStringLiteral("PBKDF2");
constexpr int kIterations = 20000;
constexpr int kKeyLength = 32;

QByteArray derive(const QString& clear, const QByteArray& salt, int iterations) {
  return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, clear.toUtf8(), salt, iterations, kKeyLength);
}
}  // namespace

QString HashPassCode(const QString& AClear) {
  QByteArray salt(16, Qt::Uninitialized);
  // Sixteen bytes over four is four 32-bit words, so the whole salt is filled.
  QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(salt.data()), salt.size() / 4);
  return kTag + QLatin1Char('$') + QString::number(kIterations) + QLatin1Char('$') +
         QString::fromLatin1(salt.toBase64()) + QLatin1Char('$') +
         QString::fromLatin1(derive(AClear, salt, kIterations).toBase64());
}

bool IsPassCodeHash(const QString& AStored) {
  const QStringList parts = AStored.split(QLatin1Char('$'));
  // A round count that is not a number reads as 0, so "PBKDF2$abc$..." counts as clear text.
  return parts.size() == 4 && parts[0] == kTag && parts[1].toInt() > 0;
}

bool CheckPassCode(const QString& ATyped, const QString& AStored) {
  // An empty stored value never matches, not even an empty typed code.
  if (!IsPassCodeHash(AStored)) return !AStored.isEmpty() && ATyped == AStored;
  const QStringList parts = AStored.split(QLatin1Char('$'));
  const QByteArray salt = QByteArray::fromBase64(parts[2].toLatin1());
  const QByteArray expected = QByteArray::fromBase64(parts[3].toLatin1());
  // The stored round count is used, so hashes made with another count still check.
  const QByteArray got = derive(ATyped, salt, parts[1].toInt());
  // Compare without stopping at the first difference.
  if (got.size() != expected.size()) return false;
  unsigned char diff = 0;
  for (int i = 0; i < got.size(); ++i) diff |= static_cast<unsigned char>(got[i] ^ expected[i]);
  return diff == 0;
}

QString StoredPassCode(const QString& AValue) {
  if (AValue.isEmpty() || IsPassCodeHash(AValue)) return AValue;
  return HashPassCode(AValue);
}
