/*
 * Builds Qt's own file dialogs. The caller's filter is first normalised, and a key for the kind of
 * file is derived from its patterns. The starting folder is, in order, the last folder stored in
 * the user's registry under that key, the caller's folder, the Pictures folder, or home. The
 * dialog is then sized to the screen, and its places pane and columns are fitted. Run shows the
 * dialog modally, deletes it afterwards, and on acceptance stores the chosen file's folder under
 * the same key.
 */
#include "platform/FileDialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QListView>
#include <QRegularExpression>
#include <QScreen>
#include <QSplitter>
#include <QStandardPaths>
#include <QTreeView>
#include <memory>

#include "platform/ProgramFolder.h"
#include "platform/Registry.h"

namespace filedialogs {
namespace {

// The user's registry key that keeps the last folder of each kind.
const QString kFoldersKey = QStringLiteral("Software\\Pictavo\\FileDialogs");

// A parenthesised group made only of file patterns: "(*.jpg, *.jpeg)".
const QRegularExpression& PatternGroup() {
  // Matches an optional run of spaces followed by a parenthesised group that starts with '*', so
  // "Pictures (*.jpg)" loses " (*.jpg)" and keeps its label.
  static const QRegularExpression re(QStringLiteral("\\s*\\(\\s*\\*[^()]*\\)"));
  return re;
}

QStringList Patterns(const QString& AEntry) {
  // Only a group at the very end of the entry counts; without one the whole entry is the list.
  // Commas and semicolons split like spaces, so "(*.jpg, *.jpeg)" gives *.jpg and *.jpeg.
  const QRegularExpression last(QStringLiteral("\\(([^()]*)\\)\\s*$"));
  const QRegularExpressionMatch m = last.match(AEntry);
  QString list = m.hasMatch() ? m.captured(1) : AEntry;
  list.replace(QLatin1Char(','), QLatin1Char(' ')).replace(QLatin1Char(';'), QLatin1Char(' '));
  return list.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

bool IsFolder(const QString& APath) { return !APath.isEmpty() && QFileInfo(APath).isDir(); }

QString Clean(const QString& APath) { return QDir::cleanPath(QDir::fromNativeSeparators(APath)); }

}  // namespace

QString CleanFilter(const QString& AFilter) {
  if (AFilter.isEmpty()) return AFilter;
  QStringList out;
  for (const QString& raw : AFilter.split(QStringLiteral(";;"), Qt::SkipEmptyParts)) {
    const QString entry = raw.trimmed();
    const QStringList patterns = Patterns(entry);
    QString label = entry;
    label.remove(PatternGroup());
    label = label.trimmed();
    // An entry without parentheses or patterns is kept as written; otherwise its patterns are
    // rejoined with spaces: "Pictures (*.jpg, *.jpeg)" becomes "Pictures (*.jpg *.jpeg)".
    if (patterns.isEmpty() || !entry.contains(QLatin1Char('('))) {
      out << entry;
    } else if (label.isEmpty()) {
      out << QLatin1Char('(') + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    } else {
      out << label + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
  }
  return out.join(QStringLiteral(";;"));
}

QString FileKind(const QString& AFilter, bool AFolder) {
  if (AFolder) return QStringLiteral("folder");
  QStringList all;
  for (const QString& entry : AFilter.split(QStringLiteral(";;"), Qt::SkipEmptyParts))
    for (const QString& p : Patterns(entry.trimmed())) {
      const QString lower = p.toLower();
      // Catch-all patterns and names without '*' do not shape the key. The rest are lowered,
      // deduplicated and sorted, so "*.PNG;*.jpg" and "*.jpg *.png" share the key "*.jpg *.png".
      if (lower == QLatin1String("*") || lower == QLatin1String("*.*") || !lower.contains(QLatin1Char('*'))) continue;
      if (!all.contains(lower)) all << lower;
    }
  all.sort();
  return all.isEmpty() ? QStringLiteral("any") : all.join(QLatin1Char(' '));
}

QString StartPath(const QString& ADir, const QString& ALastUsed, const QString& AProgramFolder,
                  const QString& APictures) {
  // A proposed file name at the end of the caller's path stays proposed.
  QString callerFolder, fileName;
  if (!ADir.isEmpty()) {
    const QString dir = Clean(ADir);
    const QFileInfo fi(dir);
    // An existing folder is taken whole; an existing file, or a path with a suffix, becomes a
    // proposed name inside its folder.
    if (IsFolder(dir)) {
      callerFolder = dir;
    } else if (fi.exists() || !fi.suffix().isEmpty()) {
      fileName = fi.fileName();
      callerFolder = fi.path();
    }
    // Else a folder that is gone (a remembered folder deleted or on a disc
    // taken out): not a name to propose, and no folder to start in.
  }
  // The caller's folder is passed over when it is the program's own folder or the file-system
  // root.
  auto usable = [&](const QString& AFolder) {
    if (!IsFolder(AFolder)) return false;
    const QString c = Clean(QFileInfo(AFolder).absoluteFilePath());
    return c != Clean(AProgramFolder) && c != Clean(QDir::rootPath());
  };
  QString folder;
  // A remembered folder wins whenever it still exists, without the program-folder or root check
  // that applies to the caller's folder.
  if (IsFolder(ALastUsed))
    folder = Clean(ALastUsed);
  else if (usable(callerFolder))
    folder = Clean(callerFolder);
  else if (IsFolder(APictures))
    folder = Clean(APictures);
  else
    folder = QDir::homePath();
  // For example, ADir "/tmp/new.jpg" that does not exist, with "/home/u/Pics" remembered, gives
  // "/home/u/Pics/new.jpg".
  return fileName.isEmpty() ? folder : folder + QLatin1Char('/') + fileName;
}

QString LastFolder(const QString& AKind) {
  TRegistry reg(TRegRoot::CurrentUser);
  // No key stored yet gives an empty path, which StartPath then passes over.
  if (!reg.OpenKeyReadOnly(kFoldersKey)) return QString();
  return reg.ReadString(AKind);
}

void Remember(const QString& AKind, const QString& APath) {
  if (APath.isEmpty()) return;
  // A chosen file is stored as its folder, so the next dialog opens beside it.
  const QString folder = IsFolder(APath) ? Clean(APath) : Clean(QFileInfo(APath).absolutePath());
  TRegistry reg(TRegRoot::CurrentUser);
  if (reg.OpenKey(kFoldersKey, true)) reg.WriteString(AKind, folder);
}

void FitPlaces(QFileDialog* ADialog) {
  auto* side = ADialog->findChild<QListView*>(QStringLiteral("sidebar"));
  auto* splitter = ADialog->findChild<QSplitter*>(QStringLiteral("splitter"));
  // The places pane and splitter are found by their names inside Qt's dialog; if either is
  // missing, or the splitter does not have exactly two panes, the layout is left unchanged.
  if (!side || !splitter || !side->model() || splitter->count() != 2) return;
  const QFontMetrics fm(side->font());
  // The model names its places only once their folders are read: the
  // names are taken from the places themselves as well.
  int widest = fm.horizontalAdvance(QCoreApplication::translate("QFileSystemModel", "Computer"));
  for (const QUrl& u : ADialog->sidebarUrls())
    if (const QFileInfo place(QDir::cleanPath(u.toLocalFile())); place.isDir())
      widest = qMax(widest, fm.horizontalAdvance(place.fileName()));
  for (int r = 0; r < side->model()->rowCount(); ++r)
    widest = qMax(widest, fm.horizontalAdvance(side->model()->index(r, 0).data().toString()));
  const int width = ADialog->width();
  // The pane takes its widest name plus the icon, both frame edges and four average characters,
  // but at most a third of the dialog: 300 pixels for a 900-wide dialog.
  const int place = qMin(widest + side->iconSize().width() + 2 * side->frameWidth() + 4 * fm.averageCharWidth(),
                         width / 3);
  splitter->setStretchFactor(0, 0);
  splitter->setStretchFactor(1, 1);
  // The list pane keeps at least one pixel, and only it grows when the dialog is resized.
  splitter->setSizes({place, qMax(1, width - place)});
}

QFileDialog* MakeDialog(QWidget* AParent, const QString& ACaption, const QString& ADir, const QString& AFilter,
                        TDialogKind AKind) {
  const QString filter = CleanFilter(AFilter);
  // The key is taken from the cleaned filter, the same way Run derives it, so lookup and storage
  // use the same registry value.
  const QString kind = FileKind(filter, AKind == TDialogKind::Folder);
  const QString start =
      StartPath(ADir, LastFolder(kind), progfolder::Path(),
                QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));
  auto* d = new QFileDialog(AParent, ACaption);
  // Qt's own dialog on every desktop: the same look, sizes and texts
  // (translated with the program's language) everywhere.
  d->setOption(QFileDialog::DontUseNativeDialog, true);
  d->setViewMode(QFileDialog::Detail);
  switch (AKind) {
    case TDialogKind::Open: d->setFileMode(QFileDialog::ExistingFile); break;
    case TDialogKind::OpenMany: d->setFileMode(QFileDialog::ExistingFiles); break;
    case TDialogKind::Save:
      d->setFileMode(QFileDialog::AnyFile);
      d->setAcceptMode(QFileDialog::AcceptSave);
      break;
    case TDialogKind::Folder:
      d->setFileMode(QFileDialog::Directory);
      d->setOption(QFileDialog::ShowDirsOnly, true);
      break;
  }
  if (!filter.isEmpty() && AKind != TDialogKind::Folder) d->setNameFilter(filter);
  const QFileInfo startInfo(start);
  // When the start path names a file, its folder is opened and the name is preselected in the
  // dialog.
  if (startInfo.isDir()) {
    d->setDirectory(start);
  } else {
    d->setDirectory(startInfo.path());
    d->selectFile(startInfo.fileName());
  }
  // Wide enough for long names beside their size, type and date.
  QSize size(900, 560);
  // The size is capped at nine tenths of the screen of the parent, or of the primary screen when
  // there is no parent.
  if (const QScreen* s = AParent ? AParent->screen() : QGuiApplication::primaryScreen())
    size = size.boundedTo(s->availableSize() * 9 / 10);
  d->resize(size);
  FitPlaces(d);
  if (auto* tree = d->findChild<QTreeView*>(QStringLiteral("treeView"))) {
    QHeaderView* h = tree->header();
    h->setStretchLastSection(false);
    // The name column takes the spare width and the other columns fit their contents.
    h->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int i = 1; i < h->count(); ++i) h->setSectionResizeMode(i, QHeaderView::ResizeToContents);
  }
  return d;
}

QStringList Run(QWidget* AParent, const QString& ACaption, const QString& ADir, const QString& AFilter,
                TDialogKind AKind) {
  // The dialog is deleted when Run returns, even though it has a parent.
  std::unique_ptr<QFileDialog> d(MakeDialog(AParent, ACaption, ADir, AFilter, AKind));
  // Cancelling stores nothing and returns an empty list.
  if (d->exec() != QDialog::Accepted) return {};
  const QStringList chosen = d->selectedFiles();
  // Only the first chosen path is stored, under the key derived from the same cleaned filter that
  // MakeDialog used.
  if (!chosen.isEmpty()) Remember(FileKind(CleanFilter(AFilter), AKind == TDialogKind::Folder), chosen.first());
  return chosen;
}

}  // namespace filedialogs
