#pragma once
// The maker's file and folder routines. Folder arguments may end with "/" or
// not; routines that build child paths add the separator themselves.
#include <QDateTime>
#include <QString>
#include <QStringList>

enum TDriveType { dtHardDisk = 0, dtCdRom = 1, dtRemovable = 2, dtRemote = 3, dtAll = 4 };

// File attribute values of the original platform that fu_ChangeAttributDir
// accepts; only the read-only bit has a meaning here (owner write permission).
constexpr int faNormal = 0;
constexpr int faReadOnly = 1;

// Size unit texts; the main window replaces them with dictionary texts. A
// count of bytes takes the singular or the plural by the program's language.
extern QString RSC_STR_FILEUTIL_BYTE;
extern QString RSC_STR_FILEUTIL_B;
extern QString RSC_STR_FILEUTIL_KB;
extern QString RSC_STR_FILEUTIL_MB;
extern QString RSC_STR_FILEUTIL_GB;

QString fu_FormatPath(const QString& APath);
QString fu_GetFilePath(const QString& AFileName);
QString fu_GetMyDocumentsPath();
bool fu_IsSubFolderExists(const QString& pPath);
bool fu_SearchFileInDrive(const QString& pPath, const QString& pMask, QStringList& pList, bool pRecusive);
bool fu_SearchFileInDrive(const QString& pPath, const QString& pFileName, QStringList& pList);
void fu_LoadDirListFromDir(const QString& pDir, QStringList& pList);
void fu_LoadFileListFromDir(const QString& pDir, const QString& pFileMask, QStringList& pList);
bool fu_DelFilesFromDir(const QString& pDir, const QString& pFileMask);
bool fu_ChangeAttributDir(const QString& pDir, const QString& pFilemask, int pAttribute);
bool fu_DeleteContentFolder(const QString& pFolder);
// Deletes a folder and everything in it. Refuses an empty or relative path,
// the root and the home folder.
bool fu_FlushFolder(const QString& pFolder, void* pHwnd = nullptr);
// The copy is written beside the target and takes its name only once
// complete, so a failed copy leaves no partial file (nor a lost old one).
bool fu_CopyFile(const QString& AExistingFileName, const QString& ANewFileName, bool AFailIfExists);
// The system's error number of the last fu_CopyFile of this thread that
// failed while writing its copy; 0 when it failed otherwise or succeeded.
int fu_LastWriteError();
bool fu_MoveFile(const QString& AExistingFileName, const QString& ANewFileName);
void fu_ShellExecute(const QString& AVerb, const QString& AFileName);
// True for a complete http or https address. An address read from a text
// the user or a file can change is opened only when this holds: any other
// scheme would have the desktop open a local file or start a program.
bool fu_IsWebAddress(const QString& AAddress);
// Size in bytes, -1 when the file cannot be opened.
qint64 fu_GetFileSize(const QString& pFileName);
QDateTime fu_GetModifiedFileTime(const QString& AFileName);
QString fu_GetSizeToStr(qint64 pSize);
// Mount points stand for the drive letters of the original platform.
bool fu_GetDriveList(TDriveType ADriveType, QStringList& AList);
// True when the file carries the read-only attribute (no owner write bit).
bool fu_IsReadOnly(const QString& AFileName);
