#pragma once
// The desktop's secret store (Secret Service or KWallet, through QtKeychain),
// behind a seam: tests install a store of their own so that none touches the
// keyring of the desktop it runs on.
#include <QString>

enum TSecretResult { srFound, srNotFound, srUnavailable };

class TSecretSeam {
 public:
  virtual ~TSecretSeam() = default;
  virtual TSecretResult Read(const QString& key, QString& value);
  // false when no store took it.
  virtual bool Write(const QString& key, const QString& value);
  // false when no store answered.
  virtual bool Remove(const QString& key);
};

namespace seams {
TSecretSeam& Secrets();
// Installs a replacement (not owned); nullptr restores the real store.
void SetSecrets(TSecretSeam* s);
}  // namespace seams
