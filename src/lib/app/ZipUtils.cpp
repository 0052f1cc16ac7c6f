#include "lib/app/ZipUtils.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <zip.h>

namespace {
constexpr qint64 kDefaultExtractLimit = qint64(16) * 1024 * 1024 * 1024;
qint64 mExtractLimit = kDefaultExtractLimit;

QString archiveError(zip_t* za) { return QString::fromUtf8(zip_error_strerror(zip_get_error(za))); }

QString openError(int code) {
  zip_error_t err;
  zip_error_init_with_code(&err, code);
  const QString text = QString::fromUtf8(zip_error_strerror(&err));
  zip_error_fini(&err);
  return text;
}

int fail(QString& pMessage, int code, const QString& text) {
  pMessage = text;
  return code;
}

// The path an entry is written to, relative to the destination folder; empty
// for an entry that writes nothing. `unsafe` is set for names that could
// leave the destination folder.
QString entryTarget(const QString& name, bool keepDirNames, bool& isDir, bool& unsafe) {
  static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:"));
  unsafe = name.isEmpty() || name.contains(QLatin1Char('\\')) || name.startsWith(QLatin1Char('/')) ||
           name.contains(drive) || name.contains(QChar(0));
  isDir = name.endsWith(QLatin1Char('/'));
  QStringList parts;
  for (const QString& part : name.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
    if (part == QLatin1String("..")) unsafe = true;
    if (part != QLatin1String(".")) parts << part;
  }
  if (unsafe || parts.isEmpty()) return QString();
  if (!keepDirNames) return isDir ? QString() : parts.last();
  return parts.join(QLatin1Char('/'));
}

struct TEntry {
  zip_uint64_t index;
  QString target;
  bool isDir;
  qint64 size;
};

int extract(const QString& pSrcFilePath, const QString& pDestDir, QString& pMessage, const QStringList* pFileItems,
            bool pExtrDirNames) {
  pMessage.clear();
  int errorCode = 0;
  zip_t* za = zip_open(QFile::encodeName(pSrcFilePath).constData(), ZIP_RDONLY, &errorCode);
  if (!za) return fail(pMessage, zrOpenFailed, QStringLiteral("Cannot open archive \"%1\": %2").arg(pSrcFilePath, openError(errorCode)));

  QSet<QString> wanted;
  if (pFileItems)
    for (const QString& item : *pFileItems) wanted.insert(QString(item).replace(QLatin1Char('\\'), QLatin1Char('/')).toLower());

  // Every entry is checked before anything is written, so a crafted archive
  // leaves the destination untouched.
  QList<TEntry> entries;
  qint64 total = 0;
  const zip_int64_t count = zip_get_num_entries(za, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(za, zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME)) {
      const QString text = archiveError(za);
      zip_discard(za);
      return fail(pMessage, zrReadFailed, QStringLiteral("Cannot read archive \"%1\": %2").arg(pSrcFilePath, text));
    }
    const QString name = QString::fromUtf8(st.name);
    bool isDir = false, unsafe = false;
    const QString target = entryTarget(name, pExtrDirNames, isDir, unsafe);
    if (unsafe) {
      zip_discard(za);
      return fail(pMessage, zrUnsafeEntry, QStringLiteral("Unsafe entry name \"%1\" in archive \"%2\"").arg(name, pSrcFilePath));
    }
    if (pFileItems && !wanted.contains(name.toLower())) continue;
    if (target.isEmpty()) continue;
    const qint64 size = (st.valid & ZIP_STAT_SIZE) ? qint64(st.size) : 0;
    if (!isDir) total += size;
    entries << TEntry{zip_uint64_t(i), target, isDir, size};
  }
  if (pFileItems && entries.isEmpty()) {
    zip_discard(za);
    return fail(pMessage, zrNothingToDo, QStringLiteral("Nothing to do: no entry of \"%1\" matches").arg(pSrcFilePath));
  }
  if (total > mExtractLimit) {
    zip_discard(za);
    return fail(pMessage, zrTooLarge,
                QStringLiteral("Archive \"%1\" would extract %2 bytes, more than the limit of %3")
                    .arg(pSrcFilePath).arg(total).arg(mExtractLimit));
  }

  const QString base = QDir::cleanPath(QDir(pDestDir).absolutePath());
  if (!QDir().mkpath(base)) {
    zip_discard(za);
    return fail(pMessage, zrWriteFailed, QStringLiteral("Cannot create folder \"%1\"").arg(base));
  }
  QByteArray buffer(64 * 1024, Qt::Uninitialized);
  for (const TEntry& e : entries) {
    const QString path = QDir::cleanPath(base + QLatin1Char('/') + e.target);
    if (!path.startsWith(base + QLatin1Char('/'))) {
      zip_discard(za);
      return fail(pMessage, zrUnsafeEntry, QStringLiteral("Unsafe entry name \"%1\"").arg(e.target));
    }
    if (e.isDir) {
      if (!QDir().mkpath(path)) {
        zip_discard(za);
        return fail(pMessage, zrWriteFailed, QStringLiteral("Cannot create folder \"%1\"").arg(path));
      }
      continue;
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Replace whatever is there (a link included) instead of writing through it.
    if (QFileInfo(path).isSymLink() || QFileInfo::exists(path)) QFile::remove(path);
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
      zip_discard(za);
      return fail(pMessage, zrWriteFailed, QStringLiteral("Cannot create file \"%1\": %2").arg(path, out.errorString()));
    }
    zip_file_t* zf = zip_fopen_index(za, e.index, 0);
    if (!zf) {
      const QString text = archiveError(za);
      out.close();
      out.remove();
      zip_discard(za);
      return fail(pMessage, zrReadFailed, QStringLiteral("Cannot read entry \"%1\": %2").arg(e.target, text));
    }
    qint64 written = 0;
    QString error;
    int code = zrOk;
    for (;;) {
      const zip_int64_t n = zip_fread(zf, buffer.data(), zip_uint64_t(buffer.size()));
      if (n < 0) {
        code = zrReadFailed;
        error = QStringLiteral("Cannot read entry \"%1\": %2")
                    .arg(e.target, QString::fromUtf8(zip_error_strerror(zip_file_get_error(zf))));
        break;
      }
      if (n == 0) break;
      written += n;
      if (written > e.size) {
        code = zrTooLarge;
        error = QStringLiteral("Entry \"%1\" is larger than it declares").arg(e.target);
        break;
      }
      if (out.write(buffer.constData(), n) != n) {
        code = zrWriteFailed;
        error = QStringLiteral("Cannot write file \"%1\": %2").arg(path, out.errorString());
        break;
      }
    }
    zip_fclose(zf);
    if (code == zrOk && !out.flush()) {
      code = zrWriteFailed;
      error = QStringLiteral("Cannot write file \"%1\": %2").arg(path, out.errorString());
    }
    out.close();
    if (code != zrOk) {
      out.remove();
      zip_discard(za);
      return fail(pMessage, code, error);
    }
  }
  zip_discard(za);
  return zrOk;
}
}  // namespace

int ZipFolder(const QString& pSourcePath, const QString& pDestFilePath, QString& pMessage, bool pAddDirNames) {
  pMessage.clear();
  const QDir source(pSourcePath);
  if (pSourcePath.isEmpty() || !source.exists())
    return fail(pMessage, zrNothingToDo, QStringLiteral("Nothing to do: folder \"%1\" not found").arg(pSourcePath));

  const QString archive = QFileInfo(pDestFilePath).absoluteFilePath();
  const QString archiveCanonical = QFileInfo(archive).canonicalFilePath();
  QStringList files;
  QDirIterator it(source.absolutePath(), QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString file = it.next();
    const QFileInfo fi(file);
    if (fi.absoluteFilePath() == archive ||
        (!archiveCanonical.isEmpty() && fi.canonicalFilePath() == archiveCanonical))
      continue;
    files << fi.absoluteFilePath();
  }
  files.sort();
  if (files.isEmpty())
    return fail(pMessage, zrNothingToDo, QStringLiteral("Nothing to do: no file in \"%1\"").arg(pSourcePath));

  int errorCode = 0;
  zip_t* za = zip_open(QFile::encodeName(archive).constData(), ZIP_CREATE, &errorCode);
  if (!za)
    return fail(pMessage, zrOpenFailed, QStringLiteral("Cannot open archive \"%1\": %2").arg(archive, openError(errorCode)));

  QSet<QString> names;
  for (const QString& file : files) {
    const QString name = pAddDirNames ? source.relativeFilePath(file) : QFileInfo(file).fileName();
    if (names.contains(name)) {
      zip_discard(za);
      return fail(pMessage, zrDuplicateName, QStringLiteral("Duplicate entry name \"%1\"").arg(name));
    }
    names.insert(name);
    zip_source_t* src = zip_source_file(za, QFile::encodeName(file).constData(), 0, -1);
    if (!src) {
      const QString text = archiveError(za);
      zip_discard(za);
      return fail(pMessage, zrReadFailed, QStringLiteral("Cannot read file \"%1\": %2").arg(file, text));
    }
    if (zip_file_add(za, name.toUtf8().constData(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
      const QString text = archiveError(za);
      zip_source_free(src);
      zip_discard(za);
      return fail(pMessage, zrWriteFailed, QStringLiteral("Cannot add \"%1\": %2").arg(name, text));
    }
  }
  if (zip_close(za) != 0) {
    const QString text = archiveError(za);
    zip_discard(za);
    return fail(pMessage, zrWriteFailed, QStringLiteral("Cannot write archive \"%1\": %2").arg(archive, text));
  }
  return zrOk;
}

int UnzipFile(const QString& pSrcFilePath, const QString& pDestDir, QString& pMessage, bool pExtrDirNames) {
  return extract(pSrcFilePath, pDestDir, pMessage, nullptr, pExtrDirNames);
}

int UnzipFileByItems(const QString& pSrcFilePath, const QString& pDestDir, QString& pMessage,
                     const QStringList& pFileItems, bool pExtrDirNames) {
  return extract(pSrcFilePath, pDestDir, pMessage, &pFileItems, pExtrDirNames);
}

qint64 ZipExtractLimit() { return mExtractLimit; }
void SetZipExtractLimit(qint64 pBytes) { mExtractLimit = pBytes < 0 ? kDefaultExtractLimit : pBytes; }
