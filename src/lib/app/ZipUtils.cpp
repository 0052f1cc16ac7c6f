/*
 * Unpacks and packs ZIP archives with libzip and refuses archives that could escape or flood the
 * destination. Extraction first parses the central directory itself and checks that entries lie
 * apart and that no name repeats. It then cross-checks libzip's entry count and vets each entry's
 * name, ratio and declared size, and only then writes. TWritten records each file and folder
 * created, so any later failure removes them again. Each failure answers a zr code, a message in
 * pMessage and details in TZipRefusal.
 */
#include "lib/app/ZipUtils.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <zip.h>

#include "platform/DiscSpace.h"

namespace {
// Album packages hold catalogue pictures (at most 1024 pixels a side) and a
// few text tables: 4 GiB is far beyond any real one.
constexpr qint64 kDefaultExtractLimit = qint64(4) * 1024 * 1024 * 1024;
// One value for the whole process, read at the start of each extraction; a limit of 0 lets only
// empty files through.
qint64 mExtractLimit = kDefaultExtractLimit;

// The handle's last error, so it must be read before zip_discard frees the handle.
QString archiveError(zip_t* za) { return QString::fromUtf8(zip_error_strerror(zip_get_error(za))); }

// The system's error code behind a libzip error, when there is one.
int systemError(const zip_error_t* err) {
  // Only errors of the system type carry a code from the operating system; any other gives 0.
  return zip_error_system_type(err) == ZIP_ET_SYS ? zip_error_code_system(err) : 0;
}

// zip_open fails before any handle exists, so its integer error is turned into text through a
// temporary zip_error_t.
QString openError(int code) {
  zip_error_t err;
  zip_error_init_with_code(&err, code);
  const QString text = QString::fromUtf8(zip_error_strerror(&err));
  zip_error_fini(&err);
  return text;
}

// Returns the code so that each failure reads as a single return statement.
int fail(QString& pMessage, int code, const QString& text) {
  pMessage = text;
  return code;
}

// The path an entry is written to, relative to the destination folder; empty
// for an entry that writes nothing. `unsafe` is set for names that could
// leave the destination folder.
QString entryTarget(const QString& name, bool keepDirNames, bool& isDir, bool& unsafe) {
  static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:"));
  // Backslashes, a leading slash, a drive prefix such as "C:" or a NUL character make the whole
  // name unsafe, as does any ".." part below, even one that would stay inside the folder.
  unsafe = name.isEmpty() || name.contains(QLatin1Char('\\')) || name.startsWith(QLatin1Char('/')) ||
           name.contains(drive) || name.contains(QChar(0));
  isDir = name.endsWith(QLatin1Char('/'));
  QStringList parts;
  // Empty parts are skipped and "." parts dropped, so "a//./b/c.jpg" gives "a/b/c.jpg", or "c.jpg"
  // without folder names; "pics/" without folder names gives empty and writes nothing.
  for (const QString& part : name.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
    if (part == QLatin1String("..")) unsafe = true;
    if (part != QLatin1String(".")) parts << part;
  }
  if (unsafe || parts.isEmpty()) return QString();
  if (!keepDirNames) return isDir ? QString() : parts.last();
  return parts.join(QLatin1Char('/'));
}

// An entry cleared for writing: its libzip index, its cleaned target and its declared uncompressed
// size, which later caps the bytes actually read for it.
struct TEntry {
  zip_uint64_t index;
  QString target;
  bool isDir;
  quint64 size;
};

// One entry of the archive's central directory: where its bytes lie.
struct TCdEntry {
  QByteArray name;
  // Taken from the central directory, or from the ZIP64 extra field where the 32-bit field is all
  // ones.
  quint64 localOffset = 0;
  quint64 compSize = 0;
};

// Little-endian readers; the caller makes sure the bytes exist.
quint16 le16(const uchar* p) { return quint16(p[0] | (p[1] << 8)); }
quint32 le32(const uchar* p) { return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24); }
quint64 le64(const uchar* p) { return quint64(le32(p)) | (quint64(le32(p + 4)) << 32); }

// Reads the central directory itself, so that the places of the entries'
// data can be checked: libzip reads an entry from wherever the directory
// points, also into the bytes of another entry. Answers zrOk, or what the
// file is instead of a whole archive: empty, no archive at all, an archive
// whose end (where the directory lies) is missing, or one whose directory
// does not hold together.
int readCentralDirectory(QFile& f, QList<TCdEntry>& out, quint64& cdOffset) {
  const qint64 size = f.size();
  if (size == 0) return zrEmptyFile;
  // Every archive starts with an entry's header, or with its end record
  // when it holds no entry.
  f.seek(0);
  const QByteArray head = f.read(4);
  const bool startsAsZip = head.size() == 4 && (le32(reinterpret_cast<const uchar*>(head.constData())) == 0x04034b50 ||
                                                le32(reinterpret_cast<const uchar*>(head.constData())) == 0x06054b50);
  // A file that begins like an archive but has no end record was cut short; anything else is no
  // archive at all.
  const int noEnd = startsAsZip ? zrCutShort : zrNotAnArchive;
  if (size < 22) return noEnd;
  // The end record is 22 bytes plus a comment of at most 65535 bytes, so the search covers at most
  // the last 65,557 bytes: a 1,000-byte file is read whole, a 1 MB file only its tail.
  const qint64 tailSize = std::min<qint64>(size, 22 + 65535);
  f.seek(size - tailSize);
  const QByteArray tail = f.read(tailSize);
  if (tail.size() != tailSize) return zrOpenFailed;
  qint64 eocd = -1;
  // Searching from the back finds the end record nearest the file's end that still has 22 bytes
  // from its start.
  for (qint64 i = tailSize - 22; i >= 0; --i)
    if (le32(reinterpret_cast<const uchar*>(tail.constData() + i)) == 0x06054b50) {
      eocd = i;
      break;
    }
  if (eocd < 0) return noEnd;
  const uchar* e = reinterpret_cast<const uchar*>(tail.constData() + eocd);
  quint64 count = le16(e + 10);
  quint64 cdSize = le32(e + 12);
  cdOffset = le32(e + 16);
  // An all-ones count, size or offset means the real values lie in the ZIP64 end record.
  if (count == 0xFFFF || cdSize == 0xFFFFFFFF || cdOffset == 0xFFFFFFFF) {
    // ZIP64: the locator lies just before the end record.
    const qint64 locPos = size - tailSize + eocd - 20;
    if (locPos < 0) return zrDamaged;
    f.seek(locPos);
    const QByteArray loc = f.read(20);
    if (loc.size() != 20 || le32(reinterpret_cast<const uchar*>(loc.constData())) != 0x07064b50) return zrDamaged;
    const quint64 z64 = le64(reinterpret_cast<const uchar*>(loc.constData()) + 8);
    if (z64 > quint64(size) - 56) return zrDamaged;
    f.seek(qint64(z64));
    const QByteArray rec = f.read(56);
    if (rec.size() != 56 || le32(reinterpret_cast<const uchar*>(rec.constData())) != 0x06064b50) return zrDamaged;
    const uchar* r = reinterpret_cast<const uchar*>(rec.constData());
    count = le64(r + 32);
    cdSize = le64(r + 40);
    cdOffset = le64(r + 48);
  }
  // Written as a subtraction so that a huge offset plus size cannot overflow: the directory must
  // end inside the file.
  if (cdOffset > quint64(size) || cdSize > quint64(size) - cdOffset) return zrDamaged;
  f.seek(qint64(cdOffset));
  const QByteArray cd = f.read(qint64(cdSize));
  if (quint64(cd.size()) != cdSize) return zrDamaged;
  const uchar* p = reinterpret_cast<const uchar*>(cd.constData());
  quint64 pos = 0;
  for (quint64 i = 0; i < count; ++i) {
    // Each header has 46 fixed bytes before its name, extra field and comment; a directory that
    // ends early or holds another signature is damaged.
    if (cdSize - pos < 46 || le32(p + pos) != 0x02014b50) return zrDamaged;
    const uchar* h = p + pos;
    TCdEntry entry;
    entry.compSize = le32(h + 20);
    quint64 uncompSize = le32(h + 24);
    const quint16 nameLen = le16(h + 28), extraLen = le16(h + 30), commentLen = le16(h + 32);
    entry.localOffset = le32(h + 42);
    if (cdSize - pos < 46ULL + nameLen + extraLen + commentLen) return zrDamaged;
    entry.name = QByteArray(reinterpret_cast<const char*>(h + 46), nameLen);
    // The ZIP64 extra field holds, in this order, the values set to all ones.
    const uchar* x = h + 46 + nameLen;
    // Extra fields are id, length and data; one whose length runs past the extra area ends the
    // walk without an error.
    for (quint32 xp = 0; xp + 4 <= extraLen;) {
      const quint16 id = le16(x + xp), len = le16(x + xp + 2);
      if (xp + 4 + len > extraLen) break;
      if (id == 0x0001) {
        const uchar* v = x + xp + 4;
        quint32 vp = 0;
        auto take = [&](quint64& field) {
          if (vp + 8 <= len) {
            field = le64(v + vp);
            vp += 8;
          }
        };
        // Only the fields that are all ones are present, in this fixed order, so each take reads
        // only for a marked field.
        if (uncompSize == 0xFFFFFFFF) take(uncompSize);
        if (entry.compSize == 0xFFFFFFFF) take(entry.compSize);
        if (entry.localOffset == 0xFFFFFFFF) take(entry.localOffset);
      }
      xp += 4 + len;
    }
    out << entry;
    pos += 46ULL + nameLen + extraLen + commentLen;
  }
  return zrOk;
}

// True when every entry's bytes (local header, name, extra field, data) lie
// apart from every other entry's and before the central directory.
bool entriesApart(QFile& f, const QList<TCdEntry>& entries, quint64 cdOffset) {
  // Each span is [local header start, data end), measured with the local header's own name and
  // extra lengths, which may differ from the directory's.
  QList<QPair<quint64, quint64>> spans;
  for (const TCdEntry& e : entries) {
    // An entry must leave room for its 30-byte local header before the directory starts.
    if (e.localOffset > cdOffset || cdOffset - e.localOffset < 30) return false;
    f.seek(qint64(e.localOffset));
    const QByteArray h = f.read(30);
    if (h.size() != 30 || le32(reinterpret_cast<const uchar*>(h.constData())) != 0x04034b50) return false;
    const quint64 header = 30ULL + le16(reinterpret_cast<const uchar*>(h.constData()) + 26) +
                           le16(reinterpret_cast<const uchar*>(h.constData()) + 28);
    const quint64 room = cdOffset - e.localOffset;
    // Compared by subtraction so that a huge compSize cannot wrap.
    if (header > room || e.compSize > room - header) return false;
    spans << qMakePair(e.localOffset, e.localOffset + header + e.compSize);
  }
  std::sort(spans.begin(), spans.end());
  // Sorted by start, an overlap shows as a start before the previous end: [0,100) and [100,250)
  // pass, while [0,100) and [90,200) fail.
  for (int i = 1; i < spans.size(); ++i)
    if (spans[i].first < spans[i - 1].second) return false;
  return true;
}

// What an extraction wrote, so that a failure can take it all back.
struct TWritten {
  QStringList files;
  QStringList dirs;  // created by this extraction, parents first
  // Walks up from dir to the first folder that exists and collects the missing ones parents first,
  // so undo removes exactly these; the break stops at the root, whose parent is itself.
  bool mkpath(const QString& dir) {
    QStringList missing;
    for (QString d = QDir::cleanPath(dir); !QFileInfo::exists(d); d = QFileInfo(d).absolutePath()) {
      missing.prepend(d);
      if (d == QFileInfo(d).absolutePath()) break;
    }
    if (!QDir().mkpath(dir)) return false;
    dirs << missing;
    return true;
  }
  void undo() {
    for (const QString& f : files) QFile::remove(f);
    // Files go first, then folders, children before parents; rmdir removes a folder only when it
    // is empty, so folders that received other files remain.
    for (int i = int(dirs.size()) - 1; i >= 0; --i) QDir().rmdir(dirs[i]);
    files.clear();
    dirs.clear();
  }
};

// Works in three phases: raw directory checks, per-entry checks through libzip with nothing
// written, then the writes. A null pFileItems means the whole archive.
int extract(const QString& pSrcFilePath, const QString& pDestDir, QString& pMessage, const QStringList* pFileItems,
            bool pExtrDirNames, int pMaxRatio, TZipRefusal* pRefusal) {
  pMessage.clear();
  TZipRefusal refusal;
  // The refusal's details go with its code whichever way the call ends.
  struct TGiveBack {
    TZipRefusal& from;
    TZipRefusal* to;
    // Runs on every return, so the caller sees Entry, Limit, Needed and the rest even for early
    // failures; with pRefusal null nothing is copied.
    ~TGiveBack() {
      if (to) *to = from;
    }
  } giveBack{refusal, pRefusal};
  auto entryFail = [&](int code, const QString& entry, const QString& text) {
    refusal.Entry = entry;
    return fail(pMessage, code, text);
  };
  QList<TCdEntry> directory;
  {
    // The raw file closes at the end of this block, before libzip opens the archive.
    QFile raw(pSrcFilePath);
    quint64 cdOffset = 0;
    if (!raw.open(QIODevice::ReadOnly))
      return fail(pMessage, zrOpenFailed, QStringLiteral("Cannot open archive \"%1\": %2").arg(pSrcFilePath, raw.errorString()));
    switch (readCentralDirectory(raw, directory, cdOffset)) {
      case zrOk:
        break;
      case zrEmptyFile:
        return fail(pMessage, zrEmptyFile, QStringLiteral("Cannot open archive \"%1\": the file is empty").arg(pSrcFilePath));
      case zrNotAnArchive:
        return fail(pMessage, zrNotAnArchive, QStringLiteral("Cannot open archive \"%1\": not a ZIP archive").arg(pSrcFilePath));
      case zrCutShort:
        return fail(pMessage, zrCutShort,
                    QStringLiteral("Cannot open archive \"%1\": its end is missing (cut short)").arg(pSrcFilePath));
      case zrOpenFailed:
        return fail(pMessage, zrOpenFailed, QStringLiteral("Cannot read archive \"%1\": %2").arg(pSrcFilePath, raw.errorString()));
      default:
        return fail(pMessage, zrDamaged, QStringLiteral("Cannot read archive \"%1\": damaged directory").arg(pSrcFilePath));
    }
    if (!entriesApart(raw, directory, cdOffset))
      return fail(pMessage, zrOverlappingEntries,
                  QStringLiteral("Archive \"%1\" has entries that overlap or lie outside its data").arg(pSrcFilePath));
    // Directory names are compared in lower case across all entries, including those not to be
    // extracted.
    QSet<QString> seen;
    for (const TCdEntry& e : directory) {
      const QString name = QString::fromUtf8(e.name).toLower();
      if (seen.contains(name))
        return entryFail(zrDuplicateName, QString::fromUtf8(e.name),
                         QStringLiteral("Entry name \"%1\" repeats in archive \"%2\"").arg(QString::fromUtf8(e.name), pSrcFilePath));
      seen.insert(name);
    }
  }
  int errorCode = 0;
  zip_t* za = zip_open(QFile::encodeName(pSrcFilePath).constData(), ZIP_RDONLY, &errorCode);
  if (!za) {
    const int code = errorCode == ZIP_ER_OPEN || errorCode == ZIP_ER_READ || errorCode == ZIP_ER_MEMORY ? zrOpenFailed
                     : errorCode == ZIP_ER_NOZIP                                                         ? zrNotAnArchive
                                                                                                         : zrDamaged;
    return fail(pMessage, code, QStringLiteral("Cannot open archive \"%1\": %2").arg(pSrcFilePath, openError(errorCode)));
  }
  // The checks above hold for libzip's entries only when libzip sees the same number of them.
  if (zip_get_num_entries(za, 0) != zip_int64_t(directory.size())) {
    zip_discard(za);
    return fail(pMessage, zrDamaged, QStringLiteral("Cannot read archive \"%1\": inconsistent directory").arg(pSrcFilePath));
  }

  QSet<QString> wanted;
  if (pFileItems)
    for (const QString& item : *pFileItems) wanted.insert(QString(item).replace(QLatin1Char('\\'), QLatin1Char('/')).toLower());

  // Every entry is checked before anything is written, so a crafted archive
  // leaves the destination untouched.
  QList<TEntry> entries;
  QSet<QString> names, targets;
  quint64 declared = 0;
  const qint64 limit = mExtractLimit;
  const zip_int64_t count = zip_get_num_entries(za, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(za, zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME)) {
      const QString text = archiveError(za);
      zip_discard(za);
      return fail(pMessage, zrDamaged, QStringLiteral("Cannot read archive \"%1\": %2").arg(pSrcFilePath, text));
    }
    const QString name = QString::fromUtf8(st.name);
    bool isDir = false, unsafe = false;
    const QString target = entryTarget(name, pExtrDirNames, isDir, unsafe);
    if (unsafe) {
      zip_discard(za);
      return entryFail(zrUnsafeEntry, name, QStringLiteral("Unsafe entry name \"%1\" in archive \"%2\"").arg(name, pSrcFilePath));
    }
    // Two entries of one name (or one target) would silently replace each
    // other; names are compared as the file systems of the users compare them.
    const QString key = name.toLower();
    // Without folder names, "a/x.jpg" and "b/x.jpg" both target "x.jpg" and are refused as
    // duplicates; folder entries may share a target.
    if (names.contains(key) || (!target.isEmpty() && !isDir && targets.contains(target.toLower()))) {
      zip_discard(za);
      return entryFail(zrDuplicateName, name, QStringLiteral("Entry name \"%1\" repeats in archive \"%2\"").arg(name, pSrcFilePath));
    }
    names.insert(key);
    if (!target.isEmpty() && !isDir) targets.insert(target.toLower());
    // Unwanted entries are skipped only after the duplicate checks, so a repeat anywhere refuses
    // the archive.
    if (pFileItems && !wanted.contains(key)) continue;
    if (target.isEmpty()) continue;
    // A size libzip does not know counts as 0, which makes any data of that entry too large at the
    // write stage.
    const quint64 size = (st.valid & ZIP_STAT_SIZE) ? quint64(st.size) : 0;
    if (!isDir && pMaxRatio > 0 && qint64(size) > PV_ZIP_RATIO_FROM) {
      const quint64 packed = (st.valid & ZIP_STAT_COMP_SIZE) ? quint64(st.comp_size) : 0;
      // With pMaxRatio 100, an entry of 1,000,000 bytes needs at least 10,000 packed bytes, so
      // 5,000 is refused. Folders, entries of at most PV_ZIP_RATIO_FROM bytes and a ratio of 0 or
      // less are never tested.
      if (size / quint64(pMaxRatio) > packed) {
        zip_discard(za);
        refusal.Packed = qint64(packed);
        refusal.Needed = qint64(size);
        return entryFail(zrImplausibleSize, name,
                    QStringLiteral("Entry \"%1\" of archive \"%2\" would grow from %3 to %4 bytes")
                        .arg(name, pSrcFilePath).arg(packed).arg(size));
      }
    }
    if (!isDir) {
      // Declared sizes only serve to refuse early; what is written counts.
      if (size > quint64(limit) || declared + size > quint64(limit)) {
        zip_discard(za);
        refusal.Limit = limit;
        return fail(pMessage, zrTooLarge,
                    QStringLiteral("Archive \"%1\" declares more than the limit of %2 bytes").arg(pSrcFilePath).arg(limit));
      }
      declared += size;
    }
    entries << TEntry{zip_uint64_t(i), target, isDir, size};
  }
  // Only a selection that matched nothing fails; a whole archive with nothing to write returns
  // zrOk.
  if (pFileItems && entries.isEmpty()) {
    zip_discard(za);
    return fail(pMessage, zrNothingToDo, QStringLiteral("Nothing to do: no entry of \"%1\" matches").arg(pSrcFilePath));
  }

  TWritten written;
  const QString base = QDir::cleanPath(QDir(pDestDir).absolutePath());
  refusal.Folder = base;
  // Created through TWritten so that undo removes the destination too when nothing else lands in
  // it.
  if (!written.mkpath(base)) {
    zip_discard(za);
    return fail(pMessage, zrWriteFailed, QStringLiteral("Cannot create folder \"%1\"").arg(base));
  }
  // The disc takes what the entries take, and no more is asked of it: what
  // the caller does with the files afterwards is the caller's to measure.
  const qint64 free = seams::DiscSpace().FreeSpace(base);
  // A negative free space means unknown and skips the test; only the declared sizes are compared.
  if (free >= 0 && declared > quint64(free)) {
    written.undo();
    zip_discard(za);
    refusal.Needed = qint64(declared);
    refusal.Free = free;
    return fail(pMessage, zrDiskFull,
                QStringLiteral("Archive \"%1\" would extract %2 bytes into \"%3\", whose disc has %4 bytes free")
                    .arg(pSrcFilePath).arg(declared).arg(base).arg(free));
  }
  auto failAll = [&](int code, const QString& text) {
    written.undo();
    zip_discard(za);
    return fail(pMessage, code, text);
  };
  qint64 total = 0;
  // One 64 KiB buffer serves all entries.
  QByteArray buffer(64 * 1024, Qt::Uninitialized);
  for (const TEntry& e : entries) {
    const QString path = QDir::cleanPath(base + QLatin1Char('/') + e.target);
    // A second containment check on the cleaned final path, in addition to the name checks.
    if (!path.startsWith(base + QLatin1Char('/')))
      return failAll(zrUnsafeEntry, QStringLiteral("Unsafe entry name \"%1\"").arg(e.target));
    if (e.isDir) {
      if (!written.mkpath(path)) return failAll(zrWriteFailed, QStringLiteral("Cannot create folder \"%1\"").arg(path));
      continue;
    }
    if (!written.mkpath(QFileInfo(path).absolutePath()))
      return failAll(zrWriteFailed, QStringLiteral("Cannot create folder \"%1\"").arg(QFileInfo(path).absolutePath()));
    // Replace whatever is there (a link included) instead of writing through it.
    if (QFileInfo(path).isSymLink() || QFileInfo::exists(path)) QFile::remove(path);
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
      return failAll(zrWriteFailed, QStringLiteral("Cannot create file \"%1\": %2").arg(path, out.errorString()));
    // Listed before any byte is read, so undo removes a partly written file.
    written.files << path;
    zip_file_t* zf = zip_fopen_index(za, e.index, 0);
    if (!zf) {
      out.close();
      refusal.Entry = e.target;
      return failAll(zrReadFailed, QStringLiteral("Cannot read entry \"%1\": %2").arg(e.target, archiveError(za)));
    }
    quint64 entryBytes = 0;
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
      entryBytes += quint64(n);
      total += n;
      // The declared size is a hard cap: an entry that inflates past it stops even when the
      // archive-wide limit still has room.
      if (entryBytes > e.size) {
        code = zrTooLarge;
        error = QStringLiteral("Entry \"%1\" is larger than it declares").arg(e.target);
        break;
      }
      // total counts every entry written so far against the limit read at the start.
      if (total > limit) {
        code = zrTooLarge;
        error = QStringLiteral("Archive \"%1\" extracts more than the %2 bytes allowed").arg(pSrcFilePath).arg(limit);
        break;
      }
      if (out.write(buffer.constData(), n) != n) {
        code = zrWriteFailed;
        error = QStringLiteral("Cannot write file \"%1\": %2").arg(path, out.errorString());
        break;
      }
    }
    zip_fclose(zf);
    // Flushing catches write errors still buffered.
    if (code == zrOk && !out.flush()) {
      code = zrWriteFailed;
      error = QStringLiteral("Cannot write file \"%1\": %2").arg(path, out.errorString());
    }
    out.close();
    // Entry names the entry only when that entry is itself at fault; the archive-wide limit leaves
    // Entry empty.
    if (code == zrReadFailed || (code == zrTooLarge && entryBytes > e.size)) refusal.Entry = e.target;
    if (code == zrTooLarge) refusal.Limit = limit;
    if (code != zrOk) return failAll(code, error);
  }
  // The archive was only read, so discarding it loses nothing.
  zip_discard(za);
  return zrOk;
}
}  // namespace

// TZipRefusal is reset at the start; with pRefusal null, details go to a local copy instead.
int ZipFolder(const QString& pSourcePath, const QString& pDestFilePath, QString& pMessage, bool pAddDirNames,
              TZipRefusal* pRefusal) {
  pMessage.clear();
  TZipRefusal unused;
  TZipRefusal& refusal = pRefusal ? *pRefusal : unused;
  refusal = TZipRefusal();
  const QDir source(pSourcePath);
  if (pSourcePath.isEmpty() || !source.exists())
    return fail(pMessage, zrNothingToDo, QStringLiteral("Nothing to do: folder \"%1\" not found").arg(pSourcePath));

  const QString archive = QFileInfo(pDestFilePath).absoluteFilePath();
  // The canonical path also skips the archive when the folder reaches it through a link; it is
  // empty while the archive does not exist.
  const QString archiveCanonical = QFileInfo(archive).canonicalFilePath();
  QStringList files;
  // Only files are collected, recursively, and without QDir::Hidden hidden files stay out; folders
  // appear only as parts of names.
  QDirIterator it(source.absolutePath(), QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString file = it.next();
    const QFileInfo fi(file);
    if (fi.absoluteFilePath() == archive ||
        (!archiveCanonical.isEmpty() && fi.canonicalFilePath() == archiveCanonical))
      continue;
    files << fi.absoluteFilePath();
  }
  // Sorted so the entry order is fixed whatever order the listing gives.
  files.sort();
  if (files.isEmpty())
    return fail(pMessage, zrNothingToDo, QStringLiteral("Nothing to do: no file in \"%1\"").arg(pSourcePath));

  int errorCode = 0;
  // Without ZIP_TRUNCATE an existing archive opens with its entries, and same-named ones are
  // replaced through ZIP_FL_OVERWRITE.
  zip_t* za = zip_open(QFile::encodeName(archive).constData(), ZIP_CREATE, &errorCode);
  if (!za) {
    refusal.Folder = QFileInfo(archive).absolutePath();
    zip_error_t err;
    zip_error_init_with_code(&err, errorCode);
    refusal.SystemError = systemError(&err);
    zip_error_fini(&err);
    return fail(pMessage, zrOpenFailed, QStringLiteral("Cannot open archive \"%1\": %2").arg(archive, openError(errorCode)));
  }

  QSet<QString> names;
  for (const QString& file : files) {
    // Names are compared case-sensitively here. Without folder names, "a/x.jpg" and "b/x.jpg" both
    // become "x.jpg" and fail as duplicates.
    const QString name = pAddDirNames ? source.relativeFilePath(file) : QFileInfo(file).fileName();
    if (names.contains(name)) {
      zip_discard(za);
      return fail(pMessage, zrDuplicateName, QStringLiteral("Duplicate entry name \"%1\"").arg(name));
    }
    names.insert(name);
    zip_source_t* src = zip_source_file(za, QFile::encodeName(file).constData(), 0, -1);
    if (!src) {
      const QString text = archiveError(za);
      refusal.Entry = file;
      refusal.SystemError = systemError(zip_get_error(za));
      zip_discard(za);
      return fail(pMessage, zrReadFailed, QStringLiteral("Cannot read file \"%1\": %2").arg(file, text));
    }
    if (zip_file_add(za, name.toUtf8().constData(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
      const QString text = archiveError(za);
      refusal.Folder = QFileInfo(archive).absolutePath();
      refusal.SystemError = systemError(zip_get_error(za));
      // A source the archive did not take stays the caller's to free.
      zip_source_free(src);
      zip_discard(za);
      return fail(pMessage, zrWriteFailed, QStringLiteral("Cannot add \"%1\": %2").arg(name, text));
    }
  }
  // zip_close writes the archive; on failure the handle stays open, and it is discarded after its
  // error is read.
  if (zip_close(za) != 0) {
    const QString text = archiveError(za);
    // The sources are read only now: a file that vanished or cannot be
    // read shows here too, as a read error.
    const zip_error_t* err = zip_get_error(za);
    const int code = zip_error_code_zip(err);
    refusal.SystemError = systemError(err);
    zip_discard(za);
    if (code == ZIP_ER_READ || code == ZIP_ER_OPEN)
      return fail(pMessage, zrReadFailed, QStringLiteral("Cannot read a file into archive \"%1\": %2").arg(archive, text));
    refusal.Folder = QFileInfo(archive).absolutePath();
    return fail(pMessage, zrWriteFailed, QStringLiteral("Cannot write archive \"%1\": %2").arg(archive, text));
  }
  return zrOk;
}

int UnzipFile(const QString& pSrcFilePath, const QString& pDestDir, QString& pMessage, bool pExtrDirNames,
              int pMaxRatio, TZipRefusal* pRefusal) {
  return extract(pSrcFilePath, pDestDir, pMessage, nullptr, pExtrDirNames, pMaxRatio, pRefusal);
}

int UnzipFileByItems(const QString& pSrcFilePath, const QString& pDestDir, QString& pMessage,
                     const QStringList& pFileItems, bool pExtrDirNames, int pMaxRatio, TZipRefusal* pRefusal) {
  return extract(pSrcFilePath, pDestDir, pMessage, &pFileItems, pExtrDirNames, pMaxRatio, pRefusal);
}

qint64 ZipExtractLimit() { return mExtractLimit; }
// A negative value restores the 4 GiB default; any other value, 0 included, is taken as given.
void SetZipExtractLimit(qint64 pBytes) { mExtractLimit = pBytes < 0 ? kDefaultExtractLimit : pBytes; }
