#pragma once
// Packing a folder into a ZIP archive and unpacking archives, wholly or by
// entry names. Each routine returns 0 on success or one of the codes below,
// and gives back a message describing the outcome for the log. The code and
// the refusal's details are what a window tells the user, in the user's words.
#include <QString>
#include <QStringList>

enum TZipResult {
  zrOk = 0,
  zrOpenFailed = 1,     // the archive's file cannot be opened, or the archive created
  zrNothingToDo = 2,    // no file to pack, or no entry matched the names asked for
  zrReadFailed = 3,     // an entry or a source file cannot be read
  zrWriteFailed = 4,    // the archive or an extracted file cannot be written
  zrUnsafeEntry = 5,    // an entry name would leave the destination folder
  zrTooLarge = 6,       // the entries to extract exceed the extraction limit
  zrDuplicateName = 7,  // two files would get the same entry name, or two entries share one
  zrOverlappingEntries = 8,  // entries whose data overlap (a crafted archive)
  zrImplausibleSize = 9,     // an entry unpacks far beyond what its compressed data can hold
  zrDiskFull = 10,           // the destination's disc has less room than the entries take
  zrEmptyFile = 11,          // the file holds no byte at all
  zrNotAnArchive = 12,       // the file is something else than a ZIP archive
  zrCutShort = 13,           // a ZIP archive whose end is missing (a copy or download cut short)
  zrDamaged = 14,            // the archive's directory does not hold together
};

// What an extraction refused, beside its code: the entry concerned
// (zrReadFailed, zrUnsafeEntry, zrDuplicateName, zrImplausibleSize and a
// zrTooLarge entry that passes what it declares); for zrImplausibleSize the
// entry's packed and unpacked sizes (Packed, Needed); for zrTooLarge the
// limit; for zrWriteFailed and zrDiskFull the destination folder, and for
// zrDiskFull the bytes its entries take and the bytes its disc had free.
// When packing: the file that could not be read (zrReadFailed, Entry), the
// archive's folder (zrOpenFailed, zrWriteFailed) and the system's error
// code, when the file system is what refused (SystemError, else 0).
struct TZipRefusal {
  QString Entry;
  QString Folder;
  qint64 Needed = 0;
  qint64 Free = 0;
  qint64 Packed = 0;
  qint64 Limit = 0;
  int SystemError = 0;
};

// Sizes an entry may reach before its compression ratio is looked at, and
// the ratio no photo or text comes near: a bigger ratio is padding, not a
// picture.
constexpr qint64 PV_ZIP_RATIO_FROM = qint64(16) * 1024 * 1024;
constexpr int PV_PHOTO_OR_TEXT_RATIO = 100;

// Packs every file of pSourcePath and of its sub-folders (hidden files
// excepted) into pDestFilePath; entries keep their folder names below
// pSourcePath when pAddDirNames, else only their file names. The archive
// itself is never packed, even when it lies inside pSourcePath. An existing
// archive is updated: entries of the same name are replaced. pRefusal, when
// given, receives what a failure concerns.
int ZipFolder(const QString& pSourcePath, const QString& pDestFilePath, QString& pMessage, bool pAddDirNames,
              TZipRefusal* pRefusal = nullptr);

// Unpacks the whole archive into pDestDir, overwriting existing files.
// Entries keep their folder names when pExtrDirNames, else they are written
// under their file names only. Refused before anything is written: an entry
// name that is absolute, holds ".." or a backslash; two entries of one name
// (case ignored) or one target; entries whose data overlap; with pMaxRatio
// above 0, an entry over PV_ZIP_RATIO_FROM bytes that is more than pMaxRatio
// times its compressed size. The bytes actually written may not pass the
// extraction limit; entries that take more than the destination's disc has
// free are refused with zrDiskFull. pRefusal, when given, receives what a
// refusal concerns. After any failure everything the call wrote is removed
// again.
int UnzipFile(const QString& pSrcFilePath, const QString& pDestDir, QString& pMessage, bool pExtrDirNames,
              int pMaxRatio = 0, TZipRefusal* pRefusal = nullptr);

// As UnzipFile, but only the entries whose names pFileItems lists (compared
// ignoring case); only those are checked against pMaxRatio.
int UnzipFileByItems(const QString& pSrcFilePath, const QString& pDestDir, QString& pMessage,
                     const QStringList& pFileItems, bool pExtrDirNames, int pMaxRatio = 0,
                     TZipRefusal* pRefusal = nullptr);

// Most bytes one extraction may write (4 GiB unless set; -1 restores it).
qint64 ZipExtractLimit();
void SetZipExtractLimit(qint64 pBytes);
