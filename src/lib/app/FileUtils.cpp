/*
 * File and folder helpers built on Qt: path tidying, listings by mask, searching, deleting,
 * copying, size texts and a list of mounted volumes. Both searches walk folders through
 * searchFolder, which remembers canonical paths so that each folder is read once.
 * fu_DeleteContentFolder chains the others: it clears the read-only bits, deletes the files, then
 * removes each sub-folder with fu_FlushFolder. fu_CopyFile records a write failure in a per-thread
 * number that fu_LastWriteError reads back afterwards.
 */
#include "lib/app/FileUtils.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QUrl>

#include "platform/Delphi.h"
#include "platform/ProgramLocale.h"
#include "platform/Seams.h"

// These are plain globals rather than constants, so that other code can assign new texts to them.
QString RSC_STR_FILEUTIL_BYTE = QStringLiteral("byte");
QString RSC_STR_FILEUTIL_B = QStringLiteral("bytes");
QString RSC_STR_FILEUTIL_KB = QStringLiteral("KB");
QString RSC_STR_FILEUTIL_MB = QStringLiteral("MB");
QString RSC_STR_FILEUTIL_GB = QStringLiteral("GB");

static QString withSlash(const QString& dir) {
  return dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/');
}

// Each "//" pair collapses to one "/", scanning left to right and skipping the second character.
// Example: "a//b" gives "a/b", but "a///b" gives "a//b".
QString fu_FormatPath(const QString& APath) {
  QString r;
  r.reserve(APath.size());
  for (int i = 0; i < APath.size(); ++i) {
    if (APath[i] == QLatin1Char('/') && i + 1 < APath.size() && APath[i + 1] == QLatin1Char('/')) {
      r += QLatin1Char('/');
      ++i;
    } else {
      r += APath[i];
    }
  }
  return r;
}

// Example: "/x/y.jpg" gives "/x/". A name without "/" gives "", because p is -1.
QString fu_GetFilePath(const QString& AFileName) {
  const int p = AFileName.lastIndexOf(QLatin1Char('/'));
  return AFileName.left(p + 1);
}

QString fu_GetMyDocumentsPath() {
  const QString p = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  return fu_FormatPath(p);
}

bool fu_IsSubFolderExists(const QString& pPath) {
  QDir d(pPath);
  // Hidden and system sub-folders count too. A missing folder lists nothing and gives false.
  return !d.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System).isEmpty();
}

// Lists a folder's files, and those of its sub-folders when asked, to a
// matcher. A folder reached again through a link is not read twice, so a link
// back up the tree (or to "/") cannot make the walk run round it.
template <class Match>
static bool searchFolder(const QString& path, bool recursive, QSet<QString>& visited, Match match) {
  QDir d(path);
  // Only a missing or unreadable starting folder makes the search fail. The results for
  // sub-folders are ignored in the loop.
  if (!d.exists() || !d.isReadable()) return false;
  const QString canonical = d.canonicalPath();
  if (visited.contains(canonical)) return true;
  visited.insert(canonical);
  const QFileInfoList entries =
      d.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
  for (const QFileInfo& fi : entries) {
    if (fi.isDir()) {
      // Entries come sorted by name, so matches arrive in name order folder by folder, with each
      // sub-folder's files reached at its place in that order.
      if (recursive) searchFolder(fi.absoluteFilePath(), recursive, visited, match);
      continue;
    }
    match(fi);
  }
  return true;
}

bool fu_SearchFileInDrive(const QString& pPath, const QString& pMask, QStringList& pList, bool pRecusive) {
  QStringList masks;
  // Only the extension part of a mask is compared. Example: "*.jpg; *.PNG" becomes "*.JPG" and
  // "*.PNG", and a file "a.tar.gz" is tested as "*.GZ".
  for (const QString& m : pMask.split(QLatin1Char(';'), Qt::SkipEmptyParts))
    masks << delphi::UpperCase(delphi::Trim(m));
  QSet<QString> visited;
  return searchFolder(pPath, pRecusive, visited, [&](const QFileInfo& fi) {
    const QString suffix = fi.fileName().contains(QLatin1Char('.'))
                               ? fi.fileName().mid(fi.fileName().lastIndexOf(QLatin1Char('.')))
                               : QString();
    if (masks.contains(delphi::UpperCase(QLatin1Char('*') + suffix))) pList << fi.absoluteFilePath();
  });
}

bool fu_SearchFileInDrive(const QString& pPath, const QString& pFileName, QStringList& pList) {
  QSet<QString> visited;
  return searchFolder(pPath, true, visited, [&](const QFileInfo& fi) {
    // The name must match whole, ignoring case, and the search always goes into sub-folders.
    if (delphi::SameText(fi.fileName(), pFileName)) pList << fi.absoluteFilePath();
  });
}

void fu_LoadDirListFromDir(const QString& pDir, QStringList& pList) {
  pList.clear();
  QDir d(delphi::Trim(pDir));
  if (!d.exists()) return;
  // Without NoDotAndDotDot the listing holds "." and "..". They are taken out and put back at the
  // front, so the name sort cannot move them.
  pList = d.entryList(QDir::Dirs | QDir::Hidden | QDir::System, QDir::Name);
  // The original listing always starts with the two relative entries.
  pList.removeAll(QStringLiteral("."));
  pList.removeAll(QStringLiteral(".."));
  pList.prepend(QStringLiteral(".."));
  pList.prepend(QStringLiteral("."));
}

void fu_LoadFileListFromDir(const QString& pDir, const QString& pFileMask, QStringList& pList) {
  pList.clear();
  QDir d(delphi::Trim(pDir));
  if (!d.exists()) return;
  QString mask = pFileMask;
  // As a Qt name filter, "*.*" would need a dot in the name. "*" also lists files without an
  // extension.
  if (mask == QLatin1String("*.*")) mask = QStringLiteral("*");
  d.setNameFilters(QStringList{mask});
  d.setFilter(QDir::Files | QDir::Hidden | QDir::System);
  d.setSorting(QDir::Name | QDir::IgnoreCase);
  pList = d.entryList();
}

bool fu_IsReadOnly(const QString& AFileName) {
  return !(QFile::permissions(AFileName) & QFileDevice::WriteOwner);
}

bool fu_DelFilesFromDir(const QString& pDir, const QString& pFileMask) {
  // An empty path would make QDir use the current folder.
  if (delphi::Trim(pDir).isEmpty()) return false;
  QStringList files;
  fu_LoadFileListFromDir(pDir, pFileMask, files);
  for (const QString& f : files) {
    const QString full = withSlash(delphi::Trim(pDir)) + f;
    // The read-only attribute protects a file from deletion, whoever runs the program.
    if (fu_IsReadOnly(full) || !QFile::remove(full)) return false;
  }
  return true;
}

bool fu_ChangeAttributDir(const QString& pDir, const QString& pFilemask, int pAttribute) {
  if (delphi::Trim(pDir).isEmpty()) return false;
  QStringList files;
  fu_LoadFileListFromDir(pDir, pFilemask, files);
  for (const QString& f : files) {
    const QString full = withSlash(delphi::Trim(pDir)) + f;
    QFileDevice::Permissions p = QFile::permissions(full);
    // Setting read-only clears every write bit. Clearing it adds back only the owner and user
    // write bits.
    if (pAttribute & faReadOnly)
      p &= ~(QFileDevice::WriteOwner | QFileDevice::WriteUser | QFileDevice::WriteGroup | QFileDevice::WriteOther);
    else
      p |= QFileDevice::WriteOwner | QFileDevice::WriteUser;
    if (!QFile::setPermissions(full, p)) return false;
  }
  return true;
}

bool fu_DeleteContentFolder(const QString& pFolder) {
  // The result is ignored. A file whose bit could not be cleared makes the deletion below fail
  // instead.
  fu_ChangeAttributDir(pFolder, QStringLiteral("*.*"), faNormal);
  if (!fu_DelFilesFromDir(pFolder, QStringLiteral("*.*"))) return false;
  QStringList dirs;
  fu_LoadDirListFromDir(pFolder, dirs);
  for (const QString& name : dirs) {
    // Skipping these entries keeps the folder itself and its parent out of fu_FlushFolder.
    if (name == QLatin1String(".") || name == QLatin1String("..")) continue;
    if (!fu_FlushFolder(withSlash(pFolder) + name, nullptr)) return false;
  }
  return true;
}

bool fu_FlushFolder(const QString& pFolder, void*) {
  QString f = delphi::Trim(pFolder);
  if (f.isEmpty() || QDir::isRelativePath(f)) return false;
  const QString clean = QDir::cleanPath(f);
  // Both sides are cleaned, so "/home/u/" and "/home/u/." still match the home folder.
  if (clean == QLatin1String("/") || clean == QDir::cleanPath(QDir::homePath())) return false;
  // A link to a folder goes, never the files of the folder it points to.
  if (QFileInfo(clean).isSymLink()) return QFile::remove(clean);
  QDir d(clean);
  if (!d.exists()) return false;
  return d.removeRecursively();
}

namespace {
// Being per thread, a copy on another thread cannot overwrite this thread's number.
thread_local int tLastWriteError = 0;
}

bool fu_CopyFile(const QString& AExistingFileName, const QString& ANewFileName, bool AFailIfExists) {
  tLastWriteError = 0;
  if (!QFileInfo(AExistingFileName).isFile()) return false;
  const QFileInfo target(ANewFileName);
  // A broken link reports exists() as false but isSymLink() as true, so it still counts as an
  // existing target. A folder target is refused even when overwriting is allowed.
  if (target.exists() || target.isSymLink()) {
    if (AFailIfExists || target.isDir()) return false;
  }
  try {
    seams::Files().CopyFile(AExistingFileName, ANewFileName);
    return true;
  } catch (const EFileWriteError& e) {
    // Only a write failure records its number. Any other exception leaves 0.
    tLastWriteError = e.Errno;
    return false;
  } catch (const std::exception&) {
    return false;
  }
}

int fu_LastWriteError() { return tLastWriteError; }

bool fu_MoveFile(const QString& AExistingFileName, const QString& ANewFileName) {
  // The move never overwrites: an existing target makes it fail before the rename.
  if (QFileInfo::exists(ANewFileName)) return false;
  return QFile::rename(AExistingFileName, ANewFileName);
}

bool fu_IsWebAddress(const QString& AAddress) {
  // The text is trimmed and parsed in strict mode. The host check rejects forms such as
  // "http:foo", and the scheme is compared in lower case.
  const QUrl url(AAddress.trimmed(), QUrl::StrictMode);
  if (!url.isValid() || url.host().isEmpty()) return false;
  const QString scheme = url.scheme().toLower();
  return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

qint64 fu_GetFileSize(const QString& pFileName) {
  QFile f(pFileName);
  // A file that exists but cannot be opened also gives -1.
  if (!f.open(QIODevice::ReadOnly)) return -1;
  return f.size();
}

QDateTime fu_GetModifiedFileTime(const QString& AFileName) {
  return QFileInfo(AFileName).fileTime(QFileDevice::FileModificationTime);
}

QString fu_GetSizeToStr(qint64 pSize) {
  const QLocale locale = ProgramLocale();
  auto cut = [&locale](double v) {
    // The value is cut, not rounded, to two decimals. Example: 1500 bytes is 1.46484375 KB, which
    // becomes 1.46.
    return locale.toString(delphi::Trunc(v * 100) / 100.0, 'f', QLocale::FloatingPointShortest);
  };
  // A no-break space keeps the number and its unit on one line.
  const QChar nb(0x00A0);
  if (pSize < 1000)
    return locale.toString(pSize) + nb + (ProgramPlural(pSize) ? RSC_STR_FILEUTIL_B : RSC_STR_FILEUTIL_BYTE);
  // The limits are decimal but the divisors are binary. Example: 1000000 bytes falls in the MB
  // branch as 0.9536, shown as 0.95 MB.
  if (pSize < 1000000) return cut(pSize / 1024.0) + nb + RSC_STR_FILEUTIL_KB;
  if (pSize < 1000000000LL) return cut(pSize / 1048576.0) + nb + RSC_STR_FILEUTIL_MB;
  if (pSize < 1000000000000LL) return cut(pSize / 1073741824.0) + nb + RSC_STR_FILEUTIL_GB;
  // Sizes from 10^12 bytes up give "". Negative sizes take the byte branch.
  return QString();
}

static bool isRemovableDevice(const QByteArray& device) {
  // Example: "/dev/sda1" gives "sda1", and dropping the trailing digits gives "sda".
  const QString dev = QString::fromLocal8Bit(device).section(QLatin1Char('/'), -1);
  QString base = dev;
  while (!base.isEmpty() && base.back().isDigit()) base.chop(1);
  // For these names the partition follows a "p". Example: "nvme0n1p2" is cut at its last "p" to
  // "nvme0n1", and "mmcblk0p1" to "mmcblk0".
  if (base.startsWith(QLatin1String("nvme")) || base.startsWith(QLatin1String("mmcblk"))) base = dev.section(QLatin1Char('p'), 0, -2);
  QFile f(QStringLiteral("/sys/block/%1/removable").arg(base));
  // Only the kernel's flag "1" counts. An unreadable flag file classes the device as a hard disk.
  return f.open(QIODevice::ReadOnly) && f.readAll().trimmed() == "1";
}

bool fu_GetDriveList(TDriveType ADriveType, QStringList& AList) {
  AList.clear();
  for (const QStorageInfo& s : QStorageInfo::mountedVolumes()) {
    if (!s.isValid() || !s.isReady()) continue;
    const QByteArray type = s.fileSystemType();
    const QByteArray dev = s.device();
    TDriveType kind;
    bool ram = false;
    // The order decides: optical first, then network, then RAM file systems, then any other /dev
    // device. Volumes of other kinds are skipped entirely.
    if (dev.startsWith("/dev/sr") || type == "iso9660" || type == "udf")
      kind = dtCdRom;
    else if (type == "nfs" || type == "nfs4" || type == "cifs" || type == "smbfs" || type.startsWith("fuse.sshfs"))
      kind = dtRemote;
    else if (type == "tmpfs" || type == "ramfs") {
      // RAM volumes take no drive type of their own and are listed only when all drives are asked
      // for.
      kind = dtAll;
      ram = true;
    } else if (dev.startsWith("/dev/"))
      kind = isRemovableDevice(dev) ? dtRemovable : dtHardDisk;
    else
      continue;
    if (ADriveType == dtAll || (!ram && kind == ADriveType)) AList << s.rootPath();
  }
  return !AList.isEmpty();
}
