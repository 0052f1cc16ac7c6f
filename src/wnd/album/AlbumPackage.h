#pragma once
// Album packages: whole albums with their pages, pictures and tags, as text
// tables, and the picture and background files beside them, in one ZIP
// archive (extension pvpk). Keys never travel: an import gives every row a
// new key and rebuilds the links between rows.
//
// Package entries (stored without folder names):
//   ~album.dat, ~page.dat, ~picture.dat, ~tag.dat   text tables (TDBvsTXT)
//   ~packname.cfg                                    "VERSION=3.3"
//   the picture and background files                 under their images-folder names
#include <QList>
#include <QPair>
#include <QString>
#include <functional>

class QWidget;

extern const QString PV_PACKAGE_EXT;      // ".pvpk"
extern const QString PV_PACKAGE_VERSION;  // "3.3"

// ---- the album check list
// What the album pickers of the exports and the package import show: keyed
// rows to tick, a label, a title and the OK button's caption.
struct TAlbumCheckRequest {
  QWidget* Owner = nullptr;
  QString Label, Title, Button;
  QList<QPair<int, QString>> Rows;
  bool MultiSelect = true;
};
// Shows the request modally and returns the ticked keys in row order; empty
// when cancelled. The main window connects the check list window here.
using TAlbumCheckList = std::function<QList<int>(const TAlbumCheckRequest&)>;
void SetAlbumCheckList(TAlbumCheckList AList);
// Empty when no check list is connected.
QList<int> ShowAlbumCheckList(const TAlbumCheckRequest& ARequest);

// ---- export
// The package name for a chosen file name: its extension becomes ".pvpk".
QString PackageFileName(const QString& AChosenName);
// Writes the albums of pAlbKey, in that order, into the package
// PackageFileName(AFileName). An existing package of that name is replaced
// only after the user agreed (AReplaceConfirmed: the save dialog already
// asked about exactly that name). Returns true once the package is written;
// false when a key is not found, the replacement was declined, or the
// package could not be written (each failure reported).
bool WriteAlbumPackage(const QList<int>& pAlbKey, bool AShowProgress, const QString& AFileName,
                       bool AReplaceConfirmed, QWidget* AOwner);

// ---- import
struct TImportOutcome {
  // False when the import failed (reported; nothing of it is left in the
  // catalogue or the images folder), or when an album of a current package
  // was passed over before any album was imported.
  bool Result = true;
  bool Failed = false;
  // True once albums were chosen and the copy ran (successfully or not).
  bool Ran = false;
  int AlbumsImported = 0;
  int PagesImported = 0;
  int LastAlbumKey = -1;  // new key of the last imported album
};
// Reads the package pFile into the catalogue through the data module's
// connection and transaction, committing at the end; AAutoCheck imports every
// album without showing the album list.
TImportOutcome ReadAlbumPackage(const QString& pFile, bool AShowProgress, bool AAutoCheck, QWidget* AOwner);

// The name an imported album takes when ANAME is already used: ANAME + " (n)"
// for the first free n from 2, cut so that it fits AMaxLength characters; a
// name that already ends in " (n)", n from 2, is numbered without it when
// the name without it is taken too (a copy this rule named). AExists
// answers whether a name is taken.
QString FreeAlbumName(const QString& AName, int AMaxLength, const std::function<bool(const QString&)>& AExists);
