#include "lib/app/MailAccount.h"

#include <QHash>

#include "platform/SecretStore.h"

namespace {
QHash<QString, QString>& Session() {
  static QHash<QString, QString> passwords;
  return passwords;
}
}  // namespace

QString MailAccountKey(const QString& AAddress, const QString& AServer) {
  return QStringLiteral("smtp:") + AAddress.trimmed().toLower() + QLatin1Char('@') + AServer.trimmed().toLower();
}

TMailPasswordSource ReadMailPassword(const QString& AKey, QString& APassword) {
  APassword.clear();
  // What this run was given stands for a store that did not answer then.
  const auto kept = Session().constFind(AKey);
  if (kept != Session().constEnd()) {
    APassword = *kept;
    return mpSession;
  }
  switch (seams::Secrets().Read(AKey, APassword)) {
    case srFound:
      return mpStore;
    case srNotFound:
      APassword.clear();
      return mpStore;
    default:
      APassword.clear();
      return mpUnknown;
  }
}

bool StoreMailPassword(const QString& AKey, const QString& APassword) {
  const bool stored =
      APassword.isEmpty() ? seams::Secrets().Remove(AKey) : seams::Secrets().Write(AKey, APassword);
  if (stored)
    Session().remove(AKey);
  else
    Session().insert(AKey, APassword);
  return stored;
}

void KeepMailPasswordForSession(const QString& AKey, const QString& APassword) { Session().insert(AKey, APassword); }

void ForgetSessionMailPasswords() { Session().clear(); }
