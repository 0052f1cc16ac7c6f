#pragma once
// Album pass codes are kept as salted PBKDF2 hashes, never as typed.
// Stored form: "PBKDF2$" iterations "$" salt (base64) "$" hash (base64).
#include <QString>

QString HashPassCode(const QString& AClear);
bool IsPassCodeHash(const QString& AStored);
// True when the typed code matches the stored form (a clear code left by an
// older release compares as it is).
bool CheckPassCode(const QString& ATyped, const QString& AStored);
// The stored form of a value met in a migrated database or a package: a
// clear code is hashed, a hash or an empty value is kept.
QString StoredPassCode(const QString& AValue);
