#pragma once
// The desktop's secret store as the tests have it: in memory, so that no
// test touches the keyring of the desktop it runs on. Every TTestEnv
// installs it empty and available; `available` false plays a desktop
// without a store.
#include <QMap>
#include <QString>

#include "platform/SecretStore.h"

class TMemorySecrets : public TSecretSeam {
 public:
  QMap<QString, QString> entries;
  bool available = true;
  TSecretResult Read(const QString& key, QString& value) override {
    if (!available) return srUnavailable;
    if (!entries.contains(key)) return srNotFound;
    value = entries.value(key);
    return srFound;
  }
  bool Write(const QString& key, const QString& value) override {
    if (available) entries.insert(key, value);
    return available;
  }
  bool Remove(const QString& key) override {
    if (available) entries.remove(key);
    return available;
  }
};

// The store the current TTestEnv installed.
TMemorySecrets& TestSecrets();
