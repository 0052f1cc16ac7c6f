/*
 * Every call reopens the settings file that RootFile names for the object's root, so TRegistry
 * keeps only the open key's name and whether it is open and read-only. OpenKey or OpenKeyReadOnly
 * must succeed first. Until then ValueExists, ReadString, WriteString and DeleteValue return false
 * or an empty string. Writes turn a std::exception thrown by TIniFile into a false result.
 */
#include "platform/Registry.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <stdexcept>

#include "platform/IniFile.h"

TRegistry::TRegistry(TRegRoot root) : FRoot(root) {}

QString TRegistry::RootFile(TRegRoot root) {
  // A variable naming the file overrides the standard place.
  const char* env = root == TRegRoot::LocalMachine ? "PICTAVO_MACHINE_REGISTRY" : "PICTAVO_USER_REGISTRY";
  const QString named = qEnvironmentVariable(env);
  if (!named.isEmpty()) return named;
  QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
  // With XDG_CONFIG_HOME unset and home /home/a, the user file is
  // /home/a/.config/pictavo/user.ini.
  if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/.config");
  return base + QStringLiteral("/pictavo/") +
         (root == TRegRoot::LocalMachine ? QStringLiteral("machine.ini") : QStringLiteral("user.ini"));
}

bool TRegistry::OpenKeyReadOnly(const QString& key) {
  CloseKey();
  const QString file = RootFile(FRoot);
  // A read-only open never creates the file, its folder or the section.
  if (!QFileInfo::exists(file)) return false;
  if (!TIniFile(file).SectionExists(key)) return false;
  FKey = key;
  FOpen = true;
  FReadOnly = true;
  return true;
}

bool TRegistry::OpenKey(const QString& key, bool canCreate) {
  CloseKey();
  const QString file = RootFile(FRoot);
  TIniFile ini(file);
  if (!QFileInfo::exists(file) || !ini.SectionExists(key)) {
    if (!canCreate) return false;
    QDir().mkpath(QFileInfo(file).absolutePath());
    // A key exists once its section does; an empty section marks it.
    try {
      // A placeholder value "@" forces the section into the file, and deleting it leaves the
      // section empty. If that deletion took the section with it, "@" is written again so that the
      // key still exists.
      ini.WriteString(key, QStringLiteral("@"), QString());
      ini.DeleteKey(key, QStringLiteral("@"));
      if (!ini.SectionExists(key)) ini.WriteString(key, QStringLiteral("@"), QString());
    } catch (const std::exception&) {
      return false;
    }
  }
  FKey = key;
  FOpen = true;
  FReadOnly = false;
  return true;
}

void TRegistry::CloseKey() {
  FOpen = false;
  FKey.clear();
}

bool TRegistry::ValueExists(const QString& name) const {
  return FOpen && TIniFile(RootFile(FRoot)).ValueExists(FKey, name);
}

QString TRegistry::ReadString(const QString& name) const {
  if (!FOpen) return QString();
  return TIniFile(RootFile(FRoot)).ReadString(FKey, name, QString());
}

bool TRegistry::WriteString(const QString& name, const QString& value) {
  // A key opened read-only refuses every write with false.
  if (!FOpen || FReadOnly) return false;
  try {
    TIniFile(RootFile(FRoot)).WriteString(FKey, name, value);
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

bool TRegistry::DeleteValue(const QString& name) {
  if (!FOpen || FReadOnly) return false;
  try {
    TIniFile(RootFile(FRoot)).DeleteKey(FKey, name);
  } catch (const std::exception&) {
    return false;
  }
  return true;
}
