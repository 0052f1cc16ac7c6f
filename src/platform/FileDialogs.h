#pragma once
// The program's file dialogs, made in one place: each starts in the folder
// last used for its kind of file (else the caller's folder, else the user's
// Pictures folder), shows one label per filter with its patterns once, and
// is wide enough for its columns.
#include <QString>
#include <QStringList>

class QFileDialog;
class QWidget;

namespace filedialogs {

enum class TDialogKind { Open, OpenMany, Save, Folder };

// One label per filter entry ("A (*.x);;B (*.y)"): a pattern list already
// written into the label, as in "JPEG (*.jpg, *.jpeg) (*.jpg *.jpeg)", is
// dropped so the entry's own patterns show once.
QString CleanFilter(const QString& AFilter);

// The kind of file a dialog serves, named by its filter's patterns (lower
// case, sorted, "*" and "*.*" left out); "folder" for a folder dialog and
// "any" for a dialog without patterns.
QString FileKind(const QString& AFilter, bool AFolder = false);

// Where a dialog starts. ADir is the caller's folder, possibly ending with a
// proposed file name (an existing file, or a name with a suffix), which is
// kept; a path that is neither an existing folder nor such a name is a
// folder that is gone and is skipped. The folder is ALastUsed when it still
// exists; else ADir's folder when it exists and is neither the program
// folder AProgramFolder nor the file system's root; else APictures when it
// exists; else the home folder.
QString StartPath(const QString& ADir, const QString& ALastUsed, const QString& AProgramFolder,
                  const QString& APictures);

// The folder last used for a kind, as remembered in the user's settings
// (empty when none); Remember keeps the folder of APath for AKind.
QString LastFolder(const QString& AKind);
void Remember(const QString& AKind, const QString& APath);

// The dialog as the program shows it, not yet run: start folder, filter,
// mode and a size that leaves its columns uncut.
QFileDialog* MakeDialog(QWidget* AParent, const QString& ACaption, const QString& ADir, const QString& AFilter,
                        TDialogKind AKind);

// Sizes the column of places (computer, home, the user's bookmarks) so
// every place's name shows whole; MakeDialog does it for the places Qt
// gives the dialog.
void FitPlaces(QFileDialog* ADialog);

// Runs the dialog; the chosen paths (empty when cancelled). The folder of
// the choice is remembered for the dialog's kind.
QStringList Run(QWidget* AParent, const QString& ACaption, const QString& ADir, const QString& AFilter,
                TDialogKind AKind);

}  // namespace filedialogs
