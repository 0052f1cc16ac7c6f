#pragma once
// A picture file of the images folder is first written under its pending
// name (its final name followed by PV_PENDING_SUFFIX) and takes its final
// name only once a committed row names it, so a kill in between leaves no
// file that looks like a picture of the catalogue.
#include <QString>
#include <functional>

extern const QString PV_PENDING_SUFFIX;  // ".pvpart"
QString GetPendingImageFilePath(const QString& AFileName);
// The file of the full path APath as it is on disc now: its pending file
// while it has one, APath otherwise.
QString FileOnDisc(const QString& APath);
// The same for AFileName of the images folder.
QString GetImageFileOnDisc(const QString& AFileName);
// True when AFileName has neither its final nor its pending file.
bool IsImageFileNameFree(const QString& AFileName);
// Remembers that AFileName waits for its row.
void AddPendingImage(const QString& AFileName);
// Renames each waiting file that ARowNames says a committed row names now;
// the others keep waiting. A rename that fails is logged.
void CommitPendingImages(const std::function<bool(const QString&)>& ARowNames);
// Forgets AFileName and deletes its pending file.
void DropPendingImage(const QString& AFileName);
// What became of the pending files an earlier run left in the images folder.
struct TLeftoverPendingImages {
  int Finished = 0;  // given their final name
  int Removed = 0;   // deleted, with the temporary files of cut writes
};
// Settles the pending files an earlier run left in the images folder: one
// whose final name ARowNames says a committed row names was saved, its run
// ended between the commit and the rename, and it takes that name now; the
// others never had a committed row and are deleted. Files this run waits for
// are left alone. A pending file whose final name is taken is removed when
// it holds the same bytes. The temporary files of atomic writes whose run
// has ended are deleted too.
TLeftoverPendingImages SettleLeftoverPendingImages(const std::function<bool(const QString&)>& ARowNames);
