#pragma once
// Copies of the picture files of whole albums in ordinary folders, one
// folder an album, under readable names built from the album, the page, the
// description and the date; and single pictures or page backgrounds saved to
// a file of the user's choice.
#include <QDate>
#include <QList>
#include <QString>

class QWidget;

// Letters (with the accented vowels of Western European languages), digits,
// parentheses, blank, full stop, comma and hyphen stay; every other character
// becomes a blank; the result is trimmed.
QString GetValidChars(const QString& AText);

// The options of one folder export (the check boxes of its options window).
struct TFolderExportOptions {
  bool WriteAlbum = false, WritePage = false, WriteDesc = false, WriteDate = false, ExportBackground = false;
};
// The file name of the n-th file of an album: a picture, or (ADesc ignored)
// a page background.
QString FolderExportFileName(int n, const TFolderExportOptions& AOptions, const QString& AAlbum, const QString& APage,
                             const QString& ADesc, const QDate& ADate);
QString FolderExportBackgroundName(int n, const TFolderExportOptions& AOptions, const QString& AAlbum,
                                   const QString& APage);
// The folder of an album below the base folder.
QString FolderExportAlbumFolder(const QString& ABaseFolder, const QString& AAlbumName);

// The whole export: options window, base folder, then the albums of pAlbKey
// in that order with a progress window that can cancel.
void ExportAlbumFolders(const QList<int>& pAlbKey, QWidget* AOwner);
// The same once the options and the base folder are known; false when a
// failed copy stopped the run.
bool ExportAlbumFoldersTo(const QList<int>& pAlbKey, const TFolderExportOptions& AOptions,
                          const QString& ABaseFolder, QWidget* AOwner);

// Saves the picture file APicturePath (images-folder name APictureName) under
// a name chosen in the save dialog.
void ExportImageFile(QWidget* AForm, const QString& APictureName, const QString& APicturePath);
// Saves the background file ABackgroundName of the images folder likewise.
void ExportBackgroundFile(QWidget* AForm, const QString& ABackgroundName);
