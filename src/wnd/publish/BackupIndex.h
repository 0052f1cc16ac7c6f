#pragma once
// The backup discs' index file and how albums are spread over discs. Each
// disc holds one folder ("yyyy-mm-dd hh-mm" of the backup + " " + the disc
// number) with its album packages ("0.pvpk", "1.pvpk", ... numbered through
// the whole backup) and the index "pictavobackup.dat" naming that disc's
// packages, their albums and the backup's time.
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

extern const QString BACKUP_INDEX_FILE;  // "pictavobackup.dat"

// Disc capacities by the disc-type list's index.
constexpr qint64 CD_R_SIZE = 731906048;     // 698 MiB
constexpr qint64 DVD_R_SIZE = 4563402752;   // 4,352 MiB
constexpr qint64 DVD_PR_SIZE = 4563402752;  // 4,352 MiB
// The capacity for a disc type; 0 for no selection (the burner keeps its own).
qint64 BackupDiscCapacity(int ADiscType);

// The four lines every index starts with.
QStringList BackupIndexHeader();
// The three lines of one package.
QStringList BackupIndexEntry(const QString& APackage, const QString& AAlbumName, const QString& ADateTime);
// Bytes the lines take in the file (UTF-8, CR LF line ends).
qint64 BackupIndexBytes(const QStringList& ALines);

struct TBackupPackage {
  QString FileName;  // "0.pvpk"
  QString AlbumName;
  qint64 Size = 0;
};

// Which packages go on which disc, in order. A disc holds its packages and
// its index file within the capacity; TooLarge is the index of the first
// package that fits no disc even alone (then Discs is empty), else -1.
struct TDiscPlan {
  QList<QList<int>> Discs;
  int TooLarge = -1;
};
TDiscPlan PlanBackupDiscs(const QList<TBackupPackage>& APackages, const QString& ADateTime, qint64 ACapacity);

// One row of the restore list.
enum TInfoType { itPvpk = 0, itCdRom = 1, itNull = 2 };
class TPvpkInfo {
 public:
  QString FileName;  // the package's full path (inside ImageFile when that is set)
  QString AlbumName;
  QString AlbumDate;  // the backup's date and time as the index writes it
  TInfoType InfoType = itPvpk;
  bool Checked = false;
  QString ImageFile;  // the ISO image holding the package; empty on a disc
};
using TPvpkList = std::vector<std::unique_ptr<TPvpkInfo>>;

// Reads one index file and appends its packages to AList: a package row for
// each section whose name is a bare file name, whose name and datetime are
// not empty and whose package (APackageFolder + "/" + section) exists
// (AExists); a header row (itCdRom, carrying the date) before a package whose
// date differs from the row before it, with an empty row (itNull) before
// every header but the list's first. An index not written by this program
// (software "Pictavo", version "1.0", exactly) adds nothing. Returns the
// number of package rows added.
int ReadBackupIndex(const QString& AIndexFile, const QString& APackageFolder,
                    const std::function<bool(const QString&)>& AExists, const QString& AImageFile, TPvpkList& AList);
