/*
 * Decides whether a file of the images folder may be deleted by counting, in one query, the rows
 * that still name it. It deletes the file only when no other row names it.
 */
#include "dm/ImageFiles.h"

#include <QFileInfo>

#include "db/IBQuery.h"
#include "dm/DataMod.h"
#include "lib/app/AppServices.h"
#include "lib/app/PendingImages.h"
#include "platform/Delphi.h"

bool ImageFileInUse(TDM& ADM, const QString& AName, int AExceptPageKey) {
  const QString name = delphi::Trim(AName);
  if (name.isEmpty()) return false;
  TIBQuery q;
  q.SetDatabase(&ADM.PictavoDatabase);
  q.SetTransaction(&ADM.PictavoTransaction);
  // Both counts are added in a single row read from RDB$DATABASE, so one open gives the total.
  // Example: one picture row plus the excepted page naming the file gives 1.
  q.SetSQL(QStringLiteral("SELECT (SELECT COUNT(*) FROM PICTURE WHERE PICTPATH = ?) + "
                          "(SELECT COUNT(*) FROM \"PAGE\" WHERE BGPICTPATH = ? AND PAGE_KEY <> ?) FROM RDB$DATABASE"));
  q.Params()[0].SetAsString(name);
  q.Params()[1].SetAsString(name);
  q.Params()[2].SetAsInteger(AExceptPageKey);
  q.Open();
  const bool used = q.Fields(0)->AsInteger() > 0;
  q.Close();
  return used;
}

bool DeleteImageFile(TDM& ADM, const QString& AName, int AExceptPageKey) {
  // Names rejected by IsBareFileName, and names a row still uses, return true without touching the
  // disk.
  if (!IsBareFileName(AName) || ImageFileInUse(ADM, AName, AExceptPageKey)) return true;
  // A file still waiting for its row (no row names it now) goes as well.
  DropPendingImage(AName);
  // Succeeds when the file was deleted as an integrated file, or when no file exists at its path.
  return DeleteIfIntegrated(AName) || !QFileInfo::exists(GetImageFilePath(AName));
}
