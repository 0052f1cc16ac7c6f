// The program's file dialogs: the start folder rule, the filter labels and
// the dialog as it is shown (start folder, one label, uncut columns).
#include <QAbstractItemModel>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QListView>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>
#include <memory>

#include "platform/FileDialogs.h"
#include "platform/ProgramFolder.h"
#include "support/TestEnv.h"

using namespace filedialogs;

// CleanFilter drops the comma-separated copy of the patterns inside the label and keeps one
// parenthesised list. It cleans each part between ";;" on its own, and leaves a label with other
// parentheses, a bare pattern list or empty text unchanged.
TEST(FileDialogs, OneLabelPerFilterWithItsPatternsOnce) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"Graphics Images (*.jpg, *.jpeg, *.bmp) (*.jpg *.jpeg *.bmp)", "Graphics Images (*.jpg *.jpeg *.bmp)"},
      {"Images JPEG (*.jpg, *.jpeg) (*.jpg *.jpeg);;Bitmap (*.bmp) (*.bmp)",
       "Images JPEG (*.jpg *.jpeg);;Bitmap (*.bmp)"},
      {"PDF (*.pdf)", "PDF (*.pdf)"},
      {"Album package (version 2) (*.pvpk)", "Album package (version 2) (*.pvpk)"},
      {"(*.zip)", "(*.zip)"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(CleanFilter(c.in), c.out) << c.in;
}

TEST(FileDialogs, KindOfFileFollowsThePatterns) {
  // The kind gathers the patterns of all filters, lowered and sorted, without "All (*)". So
  // "*.JPG" joins as "*.jpg" and the filter order is irrelevant.
  EXPECT_EQ(FileKind("Pictures (*.JPG *.jpeg);;Bitmap (*.bmp);;All (*)"), "*.bmp *.jpeg *.jpg");
  EXPECT_EQ(FileKind("Bitmap (*.bmp);;Pictures (*.jpeg *.jpg)"), "*.bmp *.jpeg *.jpg") << "the order does not matter";
  EXPECT_EQ(FileKind("PDF (*.pdf)"), "*.pdf");
  // With no patterns the kind is "any", and a folder dialog is "folder" whatever its filter.
  EXPECT_EQ(FileKind(""), "any");
  EXPECT_EQ(FileKind("PDF (*.pdf)", true), "folder");
}

TEST(FileDialogs, StartFolderRule) {
  QTemporaryDir root;
  // These four folders are made; "gone" never is, so it stands for a folder that no longer exists.
  const QString program = root.filePath("program"), last = root.filePath("last"), caller = root.filePath("caller"),
                pictures = root.filePath("Pictures");
  for (const QString& d : {program, last, caller, pictures}) ASSERT_TRUE(QDir().mkpath(d));
  const QString gone = root.filePath("gone");
  const struct {
    const char* name;
    QString dir, lastUsed, pictures, expected;
  } cases[] = {
      {"the folder last used for the kind comes first", caller, last, pictures, last},
      {"else the caller's own folder", caller, gone, pictures, caller},
      {"never the program folder", program, QString(), pictures, pictures},
      {"nor the root", QStringLiteral("/"), QString(), pictures, pictures},
      {"nor a folder that is gone", gone, gone, pictures, pictures},
      {"nothing given: Pictures", QString(), QString(), pictures, pictures},
      {"no Pictures folder: home", QString(), QString(), gone, QDir::homePath()},
      {"a proposed name is kept", program + "/Summer.pvpk", last, pictures, last + "/Summer.pvpk"},
      {"a proposed name in the caller's folder", caller + "/site.zip", QString(), pictures, caller + "/site.zip"},
  };
  // A folder is tried in order: the last one used for the kind if it exists, then the caller's own
  // folder unless it is the program folder, the root or missing, then Pictures if it exists, then
  // home. A file name in the caller's path is kept and joined to the chosen folder, so
  // program/Summer.pvpk with a last folder becomes last/Summer.pvpk.
  for (const auto& c : cases) EXPECT_EQ(StartPath(c.dir, c.lastUsed, program, c.pictures), c.expected) << c.name;
}

// The dialog itself, in English and French texts alike: it opens where the
// rule says, remembers the folder chosen for its kind, shows one label and
// leaves no column cut.
TEST(FileDialogs, TheDialogStartsWhereTheRuleSaysAndShowsItsColumnsWhole) {
  TTestEnv env;
  QTemporaryDir photos;
  const QString longName = "2026-08-14 Holidays at the seaside 0001.jpg";
  QFile f(photos.filePath(longName));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("x");
  f.close();
  const QString filter = "Graphics Images (*.jpg, *.jpeg, *.bmp) (*.jpg *.jpeg *.bmp)";

  const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  // The fallback mirrors the rule's last two steps. Both sides go through cleanPath so that a
  // trailing separator does not fail the comparison.
  const QString fallback = QDir(pictures).exists() ? QDir::cleanPath(pictures) : QDir::homePath();
  {
    // The program folder is passed as the start on purpose and must be refused.
    std::unique_ptr<QFileDialog> d(MakeDialog(nullptr, "Open", progfolder::Path(), filter, TDialogKind::Open));
    EXPECT_EQ(QDir::cleanPath(d->directory().absolutePath()), fallback) << "not the program folder";
    EXPECT_EQ(d->nameFilters(), QStringList({"Graphics Images (*.jpg *.jpeg *.bmp)"}));
  }
  // Remember is given a file path, but LastFolder returns its folder, stored under the kind built
  // from the cleaned filter.
  Remember(FileKind(CleanFilter(filter)), photos.filePath(longName));
  EXPECT_EQ(LastFolder("*.bmp *.jpeg *.jpg"), QDir::cleanPath(photos.path()));
  EXPECT_EQ(LastFolder("*.pdf"), "") << "another kind keeps its own";

  // No folder is given, so the folder remembered for the kind is used.
  std::unique_ptr<QFileDialog> d(MakeDialog(nullptr, "Open", QString(), filter, TDialogKind::Open));
  EXPECT_EQ(QDir::cleanPath(d->directory().absolutePath()), QDir::cleanPath(photos.path()));
  d->show();
  // The view is found by object name, and the assertion fails if the dialog has no such child.
  auto* tree = d->findChild<QTreeView*>("treeView");
  ASSERT_TRUE(tree);
  QAbstractItemModel* model = tree->model();
  ASSERT_TRUE(model);
  // The folder is read in the background, late on a busy machine.
  QTest::qWaitFor([&] { return model->rowCount(tree->rootIndex()) > 0; }, 30000);
  ASSERT_EQ(model->rowCount(tree->rootIndex()), 1);
  QCoreApplication::processEvents();
  const QFontMetrics fm(tree->font());
  QHeaderView* h = tree->header();
  // The name column must exceed the file name's text width by 16 pixels.
  EXPECT_GE(h->sectionSize(0), fm.horizontalAdvance(longName) + 16) << "the name column shows the whole name";
  // Hidden columns are skipped, and each visible one must be at least as wide as its title in the
  // header's own font.
  for (int i = 0; i < h->count(); ++i) {
    if (h->isSectionHidden(i)) continue;
    const QString title = model->headerData(i, Qt::Horizontal).toString();
    EXPECT_GE(h->sectionSize(i), h->fontMetrics().horizontalAdvance(title)) << title.toStdString();
  }
}

// The places on the left (the computer, the home folder, bookmarks) show
// their names whole, however long.
TEST(FileDialogs, ThePlacesShowTheirNamesWhole) {
  TTestEnv env;
  QTemporaryDir root;
  const QString longName = "Marie-Christine Dupont-Lefebvre";
  ASSERT_TRUE(QDir().mkpath(root.filePath(longName)));
  std::unique_ptr<QFileDialog> d(MakeDialog(nullptr, "Open", QString(), "PDF (*.pdf)", TDialogKind::Open));
  auto* side = d->findChild<QListView*>("sidebar");
  ASSERT_TRUE(side);
  QAbstractItemModel* places = side->model();
  // The names are read again on each call, since the places model changes while the dialog runs.
  auto names = [&] {
    QStringList n;
    for (int r = 0; r < places->rowCount(); ++r) n << places->index(r, 0).data().toString();
    return n;
  };
  auto expectWhole = [&](const char* when) {
    d->show();
    // The places are named once their folders are read.
    for (int i = 0; i < 500 && names().contains(QString()); ++i)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCoreApplication::processEvents();
    for (const QString& name : names())
      EXPECT_GE(side->viewport()->width(), side->iconSize().width() + side->fontMetrics().horizontalAdvance(name) + 8)
          << when << ": " << name.toStdString();
  };
  expectWhole("the places Qt gives");
  d->hide();
  // Qt keeps the places in the user's own settings when the dialog goes:
  // the user's places are given back before.
  const QList<QUrl> usersPlaces = d->sidebarUrls();
  d->setSidebarUrls({QUrl::fromLocalFile("/"), QUrl::fromLocalFile(root.filePath(longName))});
  // FitPlaces is called after the places change, and the long folder name must then show whole.
  FitPlaces(d.get());
  expectWhole("a long name");
  EXPECT_TRUE(names().contains(longName)) << names().join(", ").toStdString();
  d->setSidebarUrls(usersPlaces);
}
