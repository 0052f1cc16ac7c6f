#include "lib/app/MailAccount.h"

#include <QHash>
#include <QUrl>

#include "platform/Registry.h"
#include "platform/SecretStore.h"

namespace {
const QString kAskedKey = QStringLiteral("Software\\Pictavo\\MailPassword");

QHash<QString, QString>& Session() {
  static QHash<QString, QString> passwords;
  return passwords;
}

// An account name as a value name of the registry file: an address may hold "=".
QString ValueName(const QString& AKey) { return QString::fromLatin1(QUrl::toPercentEncoding(AKey)); }

// Whether the account has a password that no store keeps: it is asked for at each run.
bool AskedEachRun(const QString& AKey) {
  TRegistry reg(TRegRoot::CurrentUser);
  return reg.OpenKeyReadOnly(kAskedKey) && !reg.ReadString(ValueName(AKey)).isEmpty();
}

void SetAskedEachRun(const QString& AKey, bool AAsked) {
  if (AskedEachRun(AKey) == AAsked) return;
  TRegistry reg(TRegRoot::CurrentUser);
  if (!reg.OpenKey(kAskedKey, AAsked)) return;
  if (AAsked)
    reg.WriteString(ValueName(AKey), QStringLiteral("1"));
  else
    reg.DeleteValue(ValueName(AKey));
}
}  // namespace

QString MailAccountKey(const QString& AAddress, const QString& AServer) {
  return QStringLiteral("smtp:") + AAddress.trimmed().toLower() + QLatin1Char('@') + AServer.trimmed().toLower();
}

TMailPasswordSource ReadMailPassword(const QString& AKey, QString& APassword) {
  APassword.clear();
  // What this run was given stands for a store that did not take it.
  const auto kept = Session().constFind(AKey);
  if (kept != Session().constEnd()) {
    APassword = *kept;
    return mpSession;
  }
  switch (seams::Secrets().Read(AKey, APassword)) {
    case srFound:
      return mpStore;
    case srNotFound:
      // A store that answers now but did not take the password then (locked,
      // or started since) does not hold it: the user is asked again.
      APassword.clear();
      return AskedEachRun(AKey) ? mpUnknown : mpStore;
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
  SetAskedEachRun(AKey, !stored && !APassword.isEmpty());
  return stored;
}

void KeepMailPasswordForSession(const QString& AKey, const QString& APassword) {
  Session().insert(AKey, APassword);
  SetAskedEachRun(AKey, !APassword.isEmpty());
}

void ForgetSessionMailPasswords() { Session().clear(); }
