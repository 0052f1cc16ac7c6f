/*
 * Reads memory figures from /proc/meminfo, the distribution name from os-release and disk figures
 * from QStorageInfo, and turns each into report text. A file that cannot be read gives an empty
 * array. The parsers turn that into -1 or an empty name, and megabytes turns -1 into an empty
 * text, so a missing file ends as an empty answer rather than an error. The sysinfo parsers work
 * on texts alone and open no file.
 */
#include "lib/app/SysInfo.h"

#include <QDir>
#include <QFile>
#include <QStorageInfo>

#include "lib/app/FileUtils.h"
#include "platform/Delphi.h"
#include "platform/ProgramLocale.h"

namespace {
QByteArray readAll(const QString& fileName) {
  QFile f(fileName);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString megabytes(qint64 bytes) {
  // MemInfoBytes answers -1 for an absent key or a bad number, and that becomes the empty text.
  // For example, 16,710,361,088 bytes / 1,048,576 = 15,936.24, which rounds to 15936.
  if (bytes < 0) return QString();
  // The same unit text as every other size (the program sets it to its language).
  return ProgramLocale().toString(delphi::Round(double(bytes) / 1048576.0)) + QChar(0x00A0) +
         RSC_STR_FILEUTIL_MB;
}

// A shell-style value of os-release: quotes removed, backslash escapes undone.
QString unquote(QByteArray v) {
  v = v.trimmed();
  // Only a value that opens and closes with the same quote is unquoted. In single quotes
  // backslashes stay as written; in double quotes each backslash keeps the character after it, so
  // "a \"b\"" gives a "b".
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
    const bool doubleQuoted = v.front() == '"';
    v = v.mid(1, v.size() - 2);
    if (doubleQuoted) {
      QByteArray out;
      for (int i = 0; i < v.size(); ++i) {
        if (v[i] == '\\' && i + 1 < v.size()) ++i;
        out += v[i];
      }
      v = out;
    }
  }
  return QString::fromUtf8(v);
}
}  // namespace

namespace sysinfo {
qint64 MemInfoBytes(const QByteArray& memInfo, const QByteArray& key) {
  for (const QByteArray& line : memInfo.split('\n')) {
    const int colon = line.indexOf(':');
    // The key before the colon must match exactly after trimming. "MemTotal:  16318712 kB" gives
    // 16318712 × 1024 bytes; a unit other than kB or mB returns the bare number.
    if (colon < 0 || line.left(colon).trimmed() != key) continue;
    const QList<QByteArray> parts = line.mid(colon + 1).simplified().split(' ');
    bool ok = false;
    const qint64 value = parts.value(0).toLongLong(&ok);
    if (!ok) return -1;
    const QByteArray unit = parts.value(1).toLower();
    if (unit == "kb") return value * 1024;
    if (unit == "mb") return value * 1024 * 1024;
    return value;
  }
  return -1;
}

QString OsReleaseName(const QByteArray& osRelease) {
  QString pretty, name, version;
  for (const QByteArray& raw : osRelease.split('\n')) {
    const QByteArray line = raw.trimmed();
    if (line.isEmpty() || line.startsWith('#')) continue;
    const int eq = line.indexOf('=');
    // Skips lines without '=' and lines whose key is empty.
    if (eq <= 0) continue;
    const QByteArray key = line.left(eq);
    const QString value = unquote(line.mid(eq + 1));
    if (key == "PRETTY_NAME") pretty = value;
    else if (key == "NAME") name = value;
    else if (key == "VERSION") version = value;
  }
  if (!pretty.trimmed().isEmpty()) return pretty.trimmed();
  // With both NAME and VERSION missing, the lone space trims away to an empty text.
  return (name + QLatin1Char(' ') + version).trimmed();
}
}  // namespace sysinfo

QString GetTotalMemory() {
  return megabytes(sysinfo::MemInfoBytes(readAll(QStringLiteral("/proc/meminfo")), "MemTotal"));
}

QString GetFreeMemory() {
  const QByteArray info = readAll(QStringLiteral("/proc/meminfo"));
  qint64 bytes = sysinfo::MemInfoBytes(info, "MemAvailable");
  // Kernels before 3.14 do not estimate the available memory.
  if (bytes < 0) bytes = sysinfo::MemInfoBytes(info, "MemFree");
  return megabytes(bytes);
}

QString GetOSType() {
  QByteArray text = readAll(QStringLiteral("/etc/os-release"));
  if (text.isEmpty()) text = readAll(QStringLiteral("/usr/lib/os-release"));
  return sysinfo::OsReleaseName(text);
}

bool GetDiskInfo(const QString& Disk, qint64& TotalDisk, qint64& FreeDisk) {
  if (Disk.isEmpty() || !QDir(Disk).exists()) return false;
  const QStorageInfo storage(Disk);
  if (!storage.isValid() || !storage.isReady()) return false;
  TotalDisk = storage.bytesTotal();
  FreeDisk = storage.bytesAvailable();
  return TotalDisk >= 0 && FreeDisk >= 0;
}

QString GetFreeDisk(const QString& Disk) {
  qint64 total = 0, free = 0;
  if (!GetDiskInfo(Disk, total, free)) return QString();
  return fu_GetSizeToStr(free);
}
