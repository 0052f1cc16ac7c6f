#pragma once
// The registry keys the system uses, kept as settings files: the machine key
// in machine.ini and the user key in user.ini under $XDG_CONFIG_HOME/pictavo/
// ($PICTAVO_MACHINE_REGISTRY / $PICTAVO_USER_REGISTRY name other files). A
// key is a section named by its path ("Software\Pictavo").
#include <QString>

enum class TRegRoot { LocalMachine, CurrentUser };

class TRegistry {
 public:
  explicit TRegistry(TRegRoot root = TRegRoot::CurrentUser);

  static QString RootFile(TRegRoot root);

  // Fails when the file or its section is missing, as a missing key does.
  bool OpenKeyReadOnly(const QString& key);
  // With canCreate the key is made when missing; fails when the file cannot be written.
  bool OpenKey(const QString& key, bool canCreate);
  void CloseKey();
  bool ValueExists(const QString& name) const;
  QString ReadString(const QString& name) const;  // empty when missing
  bool WriteString(const QString& name, const QString& value);
  // A missing value is no failure.
  bool DeleteValue(const QString& name);

 private:
  TRegRoot FRoot;
  QString FKey;
  bool FOpen = false;
  bool FReadOnly = true;
};
