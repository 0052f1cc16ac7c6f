#include "platform/SecretStore.h"

#include <QEventLoop>

#include <qt6keychain/keychain.h>

namespace {
const QString kSecretService = QStringLiteral("Pictavo");

// Runs a keychain job to its end; the store answers over D-Bus, so the
// event loop turns meanwhile: without the user's input, and inside a command
// of the main window, whose count keeps the hand-overs out until it is over.
QKeychain::Error RunJob(QKeychain::Job& job) {
  job.setAutoDelete(false);
  job.setInsecureFallback(false);
  QEventLoop loop;
  QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
  job.start();
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  return job.error();
}
}  // namespace

TSecretResult TSecretSeam::Read(const QString& key, QString& value) {
  QKeychain::ReadPasswordJob job(kSecretService);
  job.setKey(key);
  switch (RunJob(job)) {
    case QKeychain::NoError:
      value = job.textData();
      return srFound;
    case QKeychain::EntryNotFound:
      return srNotFound;
    default:
      return srUnavailable;
  }
}

bool TSecretSeam::Write(const QString& key, const QString& value) {
  QKeychain::WritePasswordJob job(kSecretService);
  job.setKey(key);
  job.setTextData(value);
  return RunJob(job) == QKeychain::NoError;
}

bool TSecretSeam::Remove(const QString& key) {
  QKeychain::DeletePasswordJob job(kSecretService);
  job.setKey(key);
  const QKeychain::Error e = RunJob(job);
  return e == QKeychain::NoError || e == QKeychain::EntryNotFound;
}

namespace seams {
namespace {
TSecretSeam gRealSecrets;
TSecretSeam* gSecrets = &gRealSecrets;
}  // namespace

TSecretSeam& Secrets() { return *gSecrets; }
void SetSecrets(TSecretSeam* s) { gSecrets = s ? s : &gRealSecrets; }
}  // namespace seams
