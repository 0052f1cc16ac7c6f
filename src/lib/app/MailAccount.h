#pragma once
// The mail account's password. It lives in the desktop's secret store under
// the account (sender address and server), never in the catalogue or a file.
// When no store takes it, a password the user gives is kept in this running
// program only, and the user's registry key notes (without the password)
// that the account has one, so that the next run asks for it again even
// where a store answers without holding it.
#include <QString>

// The store's name for an account.
QString MailAccountKey(const QString& AAddress, const QString& AServer);

enum TMailPasswordSource {
  mpStore,    // the secret store answered (APassword empty: none is set)
  mpSession,  // no store answered; given earlier in this run
  mpUnknown   // no store holds it and none was given in this run: ask
};
TMailPasswordSource ReadMailPassword(const QString& AKey, QString& APassword);

// Keeps a password (empty: removes it). true: the store took it; false: no
// store answered, it is kept for this run only.
bool StoreMailPassword(const QString& AKey, const QString& APassword);
// Keeps a password the user was asked for, for this run only.
void KeepMailPasswordForSession(const QString& AKey, const QString& APassword);
// Forgets what this run was given (the program's end, and tests).
void ForgetSessionMailPasswords();
