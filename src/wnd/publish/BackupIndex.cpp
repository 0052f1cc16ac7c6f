/*
 * Builds the backup index file's lines, measures their size on disc and uses those sizes to spread
 * album packages over discs; it also reads an index back into restore-list rows. PlanBackupDiscs
 * depends on BackupIndexHeader, BackupIndexEntry and BackupIndexBytes giving exactly the bytes the
 * index writer will produce, so a disc's packages plus its index stay within the capacity.
 * ReadBackupIndex appends to a list the caller owns, so several indexes (one per drive or image)
 * build one grouped list.
 */
#include "wnd/publish/BackupIndex.h"

#include "lib/app/AppServices.h"
#include "platform/IniFile.h"

const QString BACKUP_INDEX_FILE = QStringLiteral("pictavobackup.dat");

// Types outside 0 to 2, including -1 for no selection in the combo box, give 0.
qint64 BackupDiscCapacity(int ADiscType) {
  switch (ADiscType) {
    case 0:
      return CD_R_SIZE;
    case 1:
      return DVD_R_SIZE;
    case 2:
      return DVD_PR_SIZE;
    default:
      return 0;
  }
}

QStringList BackupIndexHeader() {
  return {QStringLiteral("[STRUCTURE]"), QStringLiteral("software=Pictavo"),
          QStringLiteral("description=Backup index file"), QStringLiteral("version=1.0")};
}

QStringList BackupIndexEntry(const QString& APackage, const QString& AAlbumName, const QString& ADateTime) {
  // One album is one line of the index, whatever its name holds.
  QString name = AAlbumName;
  // CR LF is replaced first so it becomes one space rather than two.
  name.replace(QLatin1String("\r\n"), QLatin1String(" "));
  name.replace(QLatin1Char('\r'), QLatin1Char(' '));
  name.replace(QLatin1Char('\n'), QLatin1Char(' '));
  return {QLatin1Char('[') + APackage + QLatin1Char(']'), QStringLiteral("name=") + name,
          QStringLiteral("datetime=") + ADateTime};
}

qint64 BackupIndexBytes(const QStringList& ALines) {
  qint64 n = 0;
  // Each line costs its UTF-8 bytes plus 2 for CR LF; "version=1.0" counts 11 + 2 = 13, and the
  // four header lines come to 75.
  for (const QString& l : ALines) n += l.toUtf8().size() + 2;
  return n;
}

TDiscPlan PlanBackupDiscs(const QList<TBackupPackage>& APackages, const QString& ADateTime, qint64 ACapacity) {
  TDiscPlan plan;
  // The header is counted once per disc, so each new disc's counter restarts from it.
  const qint64 header = BackupIndexBytes(BackupIndexHeader());
  // Every disc carries its index beside the packages: the index counts.
  qint64 counter = header;
  QList<int> disc;
  for (int i = 0; i < APackages.size(); ++i) {
    const TBackupPackage& p = APackages[i];
    const qint64 need = p.Size + BackupIndexBytes(BackupIndexEntry(p.FileName, p.AlbumName, ADateTime));
    // A package that cannot fit even on an empty disc ends the plan: with capacity 1000 and header
    // 75, a package needing 950 gives 1025 > 1000, so Discs is cleared and TooLarge names it.
    if (header + need > ACapacity) {
      plan.Discs.clear();
      plan.TooLarge = i;
      return plan;
    }
    // Greedy and in order: with capacity 1000 and needs 500, 400 and 300, the counter goes 575,
    // then 975, and 975 + 300 overflows, so the discs are {0, 1} and {2} (counter 375).
    if (counter + need > ACapacity) {
      plan.Discs << disc;
      disc.clear();
      counter = header;
    }
    disc << i;
    counter += need;
  }
  // The last, partly filled disc is added here; no packages give no discs.
  if (!disc.isEmpty()) plan.Discs << disc;
  return plan;
}

int ReadBackupIndex(const QString& AIndexFile, const QString& APackageFolder,
                    const std::function<bool(const QString&)>& AExists, const QString& AImageFile, TPvpkList& AList) {
  // Only an index whose software and version match exactly is read; anything else returns 0 and
  // leaves AList untouched.
  const TIniFile ini(AIndexFile);
  const QString structure = QStringLiteral("STRUCTURE");
  if (ini.ReadString(structure, QStringLiteral("software"), QString()) != QLatin1String("Pictavo") ||
      ini.ReadString(structure, QStringLiteral("version"), QString()) != QLatin1String("1.0"))
    return 0;
  QString folder = APackageFolder;
  // A trailing slash is added only when missing, so "D:/" and "D:" both give "D:/".
  if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  int added = 0;
  for (const QString& section : ini.ReadSections()) {
    // The STRUCTURE section is skipped whatever its case.
    if (section.compare(structure, Qt::CaseInsensitive) == 0) continue;
    // The section names the package beside the index, nothing elsewhere.
    if (!IsBareFileName(section)) continue;
    const QString name = ini.ReadString(section, QStringLiteral("name"), QString());
    const QString date = ini.ReadString(section, QStringLiteral("datetime"), QString());
    if (name.isEmpty() || date.isEmpty()) continue;
    const QString package = folder + section;
    if (!AExists(package)) continue;
    // A header row carries its date, so packages after it with the same date join its group; a
    // blank row has no date and never matches.
    const QString lastDate = AList.empty() ? QString() : AList.back()->AlbumDate;
    if (date != lastDate) {
      bool firstHeader = true;
      // The whole list is scanned, so a second index appended to the same list also gets a blank
      // row before its first header.
      for (const auto& r : AList)
        if (r->InfoType == itCdRom) firstHeader = false;
      if (!firstHeader) {
        auto blank = std::make_unique<TPvpkInfo>();
        blank->InfoType = itNull;
        AList.push_back(std::move(blank));
      }
      // Header and blank rows have no FileName and Checked stays false, so only package rows can
      // be imported.
      auto head = std::make_unique<TPvpkInfo>();
      head->InfoType = itCdRom;
      head->AlbumDate = date;
      AList.push_back(std::move(head));
    }
    // Each package row keeps the image it came from, so a restore knows whether to read the file
    // from a disc or from inside an ISO.
    auto row = std::make_unique<TPvpkInfo>();
    row->FileName = package;
    row->AlbumName = name;
    row->AlbumDate = date;
    row->ImageFile = AImageFile;
    AList.push_back(std::move(row));
    ++added;
  }
  return added;
}
