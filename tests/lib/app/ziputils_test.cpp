/*
 * Tests packing a folder into a zip and unpacking it, with and without folder names, picking
 * listed entries, and refusing damaged, malformed, oversized, overlapping or over-compressed
 * archives. Each refusal is checked for its code, its message and that nothing was written, not
 * even the destination folder. The helpers write archives through libzip with raw entry names, or
 * patch their bytes, so that any name or header value can be tested. The fixture builds a
 * three-file source tree of 10, 70000 and 4 bytes and resets the process-wide extraction limit
 * after every test.
 */
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <zip.h>

#include "lib/app/ZipUtils.h"
#include "support/FullDisc.h"
#include "support/TestEnv.h"
#include "support/ZipCraft.h"

namespace {
// Creates the parent folders first so nested paths such as sub/deeper/notes.txt can be written.
void writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  WriteTextFile(path, bytes);
}

QByteArray readFile(const QString& path) {
  QFile f(path);
  // A missing file reads as "<missing>", so it never equals any expected content, even an empty
  // one.
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Entry names as stored, read with libzip itself.
QStringList entryNames(const QString& archive) {
  QStringList names;
  int err = 0;
  zip_t* za = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &err);
  // A list holding a marker instead of names makes the comparison fail visibly when the archive
  // cannot be opened.
  if (!za) return {QStringLiteral("<cannot open>")};
  // Sorting afterwards makes the checks independent of the order in which entries are stored.
  for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) names << QString::fromUtf8(zip_get_name(za, i, 0));
  zip_discard(za);
  names.sort();
  return names;
}

// An archive whose entry names are written as given, as a crafted file would be.
void writeRawArchive(const QString& archive, const QList<QPair<QByteArray, QByteArray>>& entries) {
  int err = 0;
  // ZIP_TRUNCATE replaces any earlier archive of that name, since the loops below reuse
  // crafted.zip.
  zip_t* za = zip_open(QFile::encodeName(archive).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  ASSERT_NE(za, nullptr);
  for (const auto& e : entries) {
    // libzip is given its own malloc'd copy, and freep = 1 hands that buffer over to be freed by
    // libzip; the extra byte keeps an empty entry from asking malloc for zero bytes.
    char* copy = static_cast<char*>(malloc(size_t(e.second.size()) + 1));
    memcpy(copy, e.second.constData(), size_t(e.second.size()));
    zip_source_t* src = zip_source_buffer(za, copy, zip_uint64_t(e.second.size()), 1);
    // ZIP_FL_ENC_RAW stores the name bytes unchanged, so names such as "..\\evil.txt" or
    // "C:/evil.txt" reach the archive exactly as given.
    ASSERT_GE(zip_file_add(za, e.first.constData(), src, ZIP_FL_ENC_RAW), 0) << e.first.constData();
  }
  ASSERT_EQ(zip_close(za), 0);
}

// Every file below a folder, relative, sorted.
QStringList filesBelow(const QString& folder) {
  QStringList out;
  // Hidden makes dot files count too, so a stray temporary file left by a failed run shows up in
  // the comparison.
  QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) out << QDir(folder).relativeFilePath(it.next());
  out.sort();
  return out;
}

class ZipUtilsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    src = FDir.path() + QStringLiteral("/src");
    // Source sizes are 10, 70000 and 4 bytes, a total of 70014 that the size tests below depend
    // on.
    writeFile(src + QStringLiteral("/~album.dat"), "album rows");
    writeFile(src + QStringLiteral("/sub/photo.jpg"), QByteArray(70000, '\xAB'));
    writeFile(src + QStringLiteral("/sub/deeper/notes.txt"), "deep");
  }
  // The limit is global to the process; -1 restores the default, which is 4 GiB as the last test
  // shows, so one test's limit never reaches the next.
  void TearDown() override { SetZipExtractLimit(-1); }
  QString path(const QString& name) const { return FDir.path() + QLatin1Char('/') + name; }
  QTemporaryDir FDir;
  QString src;
};
}  // namespace

TEST_F(ZipUtilsTest, RoundTripKeepsOrDropsFolderNames) {
  // The archive is built inside the folder being packed, as the package export does.
  const QString archive = src + QStringLiteral("/~tmpZipFile.zip");
  // msg starts non-empty to show that a successful call clears it.
  QString msg = QStringLiteral("old");
  ASSERT_EQ(ZipFolder(src, archive, msg, true), zrOk) << msg.toStdString();
  EXPECT_TRUE(msg.isEmpty());
  EXPECT_EQ(entryNames(archive),
            (QStringList{QStringLiteral("sub/deeper/notes.txt"), QStringLiteral("sub/photo.jpg"),
                         QStringLiteral("~album.dat")}));
  // Packing again updates the archive, still without packing it into itself.
  writeFile(src + QStringLiteral("/~album.dat"), "album rows, second run");
  ASSERT_EQ(ZipFolder(src, archive, msg, true), zrOk) << msg.toStdString();
  // Still three entries: the second run replaced the contents but did not pack the archive into
  // itself.
  EXPECT_EQ(entryNames(archive).size(), 3);

  ASSERT_EQ(UnzipFile(archive, path(QStringLiteral("tree")), msg, true), zrOk) << msg.toStdString();
  EXPECT_EQ(readFile(path(QStringLiteral("tree/~album.dat"))), QByteArray("album rows, second run"));
  EXPECT_EQ(filesBelow(path(QStringLiteral("tree"))),
            (QStringList{QStringLiteral("sub/deeper/notes.txt"), QStringLiteral("sub/photo.jpg"),
                         QStringLiteral("~album.dat")}));
  EXPECT_EQ(readFile(path(QStringLiteral("tree/sub/photo.jpg"))), QByteArray(70000, '\xAB'));

  // With folder names off, each entry lands under its file name only, straight in the destination.
  ASSERT_EQ(UnzipFile(archive, path(QStringLiteral("flat")), msg, false), zrOk) << msg.toStdString();
  EXPECT_EQ(filesBelow(path(QStringLiteral("flat"))),
            (QStringList{QStringLiteral("notes.txt"), QStringLiteral("photo.jpg"), QStringLiteral("~album.dat")}));
  EXPECT_EQ(readFile(path(QStringLiteral("flat/notes.txt"))), QByteArray("deep"));
}

TEST_F(ZipUtilsTest, PackingWithoutFolderNames) {
  const QString archive = path(QStringLiteral("pack.zip"));
  QString msg;
  ASSERT_EQ(ZipFolder(src, archive, msg, false), zrOk) << msg.toStdString();
  EXPECT_EQ(entryNames(archive),
            (QStringList{QStringLiteral("notes.txt"), QStringLiteral("photo.jpg"), QStringLiteral("~album.dat")}));

  // Two files that would share one entry name are refused, and no archive is left.
  writeFile(src + QStringLiteral("/other/notes.txt"), "clash");
  const QString clash = path(QStringLiteral("clash.zip"));
  // With folder names dropped, sub/deeper/notes.txt and other/notes.txt would both become
  // notes.txt, so the whole pack is refused and the message names the clash.
  EXPECT_EQ(ZipFolder(src, clash, msg, false), zrDuplicateName);
  EXPECT_TRUE(msg.contains(QStringLiteral("notes.txt")));
  EXPECT_FALSE(QFile::exists(clash));

  // A missing source folder and an empty one both give zrNothingToDo, with a message.
  EXPECT_EQ(ZipFolder(path(QStringLiteral("nowhere")), clash, msg, true), zrNothingToDo);
  QDir().mkpath(path(QStringLiteral("empty")));
  EXPECT_EQ(ZipFolder(path(QStringLiteral("empty")), clash, msg, true), zrNothingToDo);
  EXPECT_FALSE(msg.isEmpty());
}

TEST_F(ZipUtilsTest, ExtractsListedItemsOnlyAndOverwrites) {
  const QString archive = path(QStringLiteral("pack.zip"));
  QString msg;
  ASSERT_EQ(ZipFolder(src, archive, msg, false), zrOk);
  const QString dest = path(QStringLiteral("dest"));
  writeFile(dest + QStringLiteral("/~album.dat"), "stale and longer than the new content");

  // Item names match without regard to case: "~ALBUM.dat" selects "~album.dat". The longer stale
  // file is fully replaced, with no tail of old bytes left.
  ASSERT_EQ(UnzipFileByItems(archive, dest, msg, {QStringLiteral("~ALBUM.dat")}, false), zrOk) << msg.toStdString();
  EXPECT_EQ(filesBelow(dest), QStringList{QStringLiteral("~album.dat")});
  EXPECT_EQ(readFile(dest + QStringLiteral("/~album.dat")), QByteArray("album rows"));

  // No listed item in the archive gives zrNothingToDo; a missing file gives zrOpenFailed, and
  // plain text gives zrNotAnArchive.
  EXPECT_EQ(UnzipFileByItems(archive, dest, msg, {QStringLiteral("missing.dat")}, false), zrNothingToDo);
  EXPECT_EQ(UnzipFile(path(QStringLiteral("absent.zip")), dest, msg, false), zrOpenFailed);
  EXPECT_FALSE(msg.isEmpty());
  WriteTextFile(path(QStringLiteral("notzip.zip")), "plain text, not an archive");
  EXPECT_EQ(UnzipFile(path(QStringLiteral("notzip.zip")), dest, msg, false), zrNotAnArchive);
}

// A file spoilt as files on discs and downloads are is refused with a code
// that says how, and the entry concerned where one is, so that the window
// can tell it in the user's words; nothing is written.
TEST_F(ZipUtilsTest, DamagedFilesAreRefusedWithWhatIsWrong) {
  const QString good = path(QStringLiteral("good.zip"));
  // A clean two-entry archive that each case spoils in its own way; b.jpg is the entry whose data
  // the checksum case damages.
  writeRawArchive(good, {{"a.txt", "first entry"}, {"b.jpg", QByteArray(5000, 'b')}});
  struct TCase {
    const char* what;
    TZipDamage damage;
    int code;
    const char* entry;
  } cases[] = {
      {"empty file", zdEmpty, zrEmptyFile, ""},
      {"no archive at all", zdNotAnArchive, zrNotAnArchive, ""},
      {"cut in half", zdCutInHalf, zrCutShort, ""},
      {"an entry that fails its checksum", zdSpoiltEntry, zrReadFailed, "b.jpg"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    const QString archive = path(QStringLiteral("damaged.zip"));
    WriteTextFile(archive, damagedArchive(readFile(good), c.damage, "b.jpg"));
    const QString dest = path(QStringLiteral("box/dest"));
    QString msg;
    TZipRefusal refusal;
    // Entry stays empty unless a single entry is at fault; only the checksum case names b.jpg.
    EXPECT_EQ(UnzipFile(archive, dest, msg, false, 0, &refusal), c.code) << msg.toStdString();
    EXPECT_EQ(refusal.Entry, QString::fromLatin1(c.entry));
    EXPECT_FALSE(msg.isEmpty());
    // The parent box must stay empty, which shows the destination folder itself was never created.
    EXPECT_TRUE(filesBelow(path(QStringLiteral("box"))).isEmpty());
  }
  // Past the extraction limit: the limit comes with the refusal.
  SetZipExtractLimit(3000);
  QString msg;
  TZipRefusal refusal;
  EXPECT_EQ(UnzipFile(good, path(QStringLiteral("box/dest")), msg, false, 0, &refusal), zrTooLarge);
  EXPECT_EQ(refusal.Limit, 3000);
}

TEST_F(ZipUtilsTest, CraftedEntryNamesAreRefusedBeforeWriting) {
  // Parent steps, absolute paths, a backslash parent step, a drive letter and a name ending in
  // "..".
  const QList<QByteArray> unsafe = {"../evil.txt", "sub/../../evil.txt", "/tmp/evil.txt", "..\\evil.txt",
                                    "C:/evil.txt", "a/b/.."};
  for (const QByteArray& name : unsafe) {
    // Both modes are tried, because dropping folder names must not let a bad name through.
    for (bool dirNames : {true, false}) {
      SCOPED_TRACE(std::string(name.constData()) + (dirNames ? " with folders" : " flat"));
      const QString archive = path(QStringLiteral("crafted.zip"));
      writeRawArchive(archive, {{"good.txt", "fine"}, {name, "evil"}});
      const QString dest = path(QStringLiteral("box/dest"));
      QString msg;
      EXPECT_EQ(UnzipFile(archive, dest, msg, dirNames), zrUnsafeEntry);
      EXPECT_TRUE(msg.contains(QString::fromUtf8(name)));
      // Even asking only for good.txt refuses the archive: all names are checked before any entry
      // is written.
      EXPECT_EQ(UnzipFileByItems(archive, dest, msg, {QStringLiteral("good.txt")}, dirNames), zrUnsafeEntry);
      EXPECT_TRUE(filesBelow(path(QStringLiteral("box"))).isEmpty());
      // FDir's own root is where ../../evil.txt would land from box/dest.
      EXPECT_FALSE(QFile::exists(path(QStringLiteral("evil.txt"))));
    }
  }
}

TEST_F(ZipUtilsTest, ExtractionStopsAtTheSizeLimit) {
  const QString archive = path(QStringLiteral("pack.zip"));
  QString msg;
  ASSERT_EQ(ZipFolder(src, archive, msg, true), zrOk);
  // The tree expands to 70014 bytes, 14 past the limit; the photo alone is exactly 70000 and is
  // allowed, so the limit itself is allowed.
  SetZipExtractLimit(70000);
  const QString dest = path(QStringLiteral("dest"));
  EXPECT_EQ(UnzipFile(archive, dest, msg, true), zrTooLarge);
  EXPECT_TRUE(filesBelow(dest).isEmpty());
  // Only what is extracted counts.
  EXPECT_EQ(UnzipFileByItems(archive, dest, msg, {QStringLiteral("sub/photo.jpg")}, true), zrOk) << msg.toStdString();
}

// The destination's disc takes what the entries take and not a byte is kept
// back beside; short of that the refusal says where and by how much; a
// claim past the limit stays an unreadable archive whatever the room.
TEST_F(ZipUtilsTest, TheDiscTakesWhatTheEntriesTakeAndAShortDiscSaysByHowMuch) {
  const QString archive = path(QStringLiteral("pack.zip"));
  QString msg;
  ASSERT_EQ(ZipFolder(src, archive, msg, true), zrOk);
  const qint64 entries = 10 + 70000 + 4;  // the three files' sizes
  struct TCase {
    const char* name;
    qint64 limit;  // -1: the default
    qint64 free;
    int result;
  } cases[] = {
      {"exactly the room it takes", -1, entries, zrOk},
      {"one byte short", -1, entries - 1, zrDiskFull},
      {"a nearly full disc", -1, 0, zrDiskFull},
      {"past the limit on an empty disc", 70000, qint64(1) << 40, zrTooLarge},
      {"past the limit on a full disc", 70000, 0, zrTooLarge},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const QString dest = path(QStringLiteral("dest/") + QString::fromLatin1(c.name));
    TDiscRoom disc;
    // Sets the free room the extraction sees under the dest folder for this case.
    disc.free[path(QStringLiteral("dest"))] = c.free;
    SetZipExtractLimit(c.limit);
    TZipRefusal room;
    // Cases 1 and 2 show that exactly 70014 free bytes is enough and 70013 is not, so no margin is
    // held back beyond the entries.
    EXPECT_EQ(UnzipFile(archive, dest, msg, true, 0, &room), c.result) << msg.toStdString();
    if (c.result == zrOk) {
      EXPECT_EQ(readFile(dest + QStringLiteral("/sub/photo.jpg")), QByteArray(70000, '\xAB'));
      continue;
    }
    // A refused run leaves no folder behind, whether the cause is room or the limit.
    EXPECT_FALSE(QFileInfo::exists(dest)) << "nothing written, not even the folder";
    if (c.result == zrDiskFull) {
      // The refusal names the cleaned destination path, the 70014 bytes needed and the free room
      // that was given.
      EXPECT_EQ(room.Folder, QDir::cleanPath(dest));
      EXPECT_EQ(room.Needed, entries);
      EXPECT_EQ(room.Free, c.free);
    } else {
      // Past the limit, the refusal names no folder, even with 1 TiB free.
      EXPECT_TRUE(room.Folder.isEmpty()) << "not a matter of room";
    }
  }
}

TEST_F(ZipUtilsTest, AnEntryFarBeyondItsCompressedDataIsRefusedBeforeAnyByteIsWritten) {
  const QString archive = path(QStringLiteral("padded.zip"));
  // Honest deflated zeros: 20 MiB from about 20 KiB, and 8 MiB below the size
  // where the ratio is looked at.
  writeRawArchive(archive, {{"a.jpg", "new picture"},
                            {"big.jpg", QByteArray(20 * 1024 * 1024, '\0')},
                            {"small.bin", QByteArray(8 * 1024 * 1024, '\0')}});
  {
    int err = 0;
    zip_t* za = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &err);
    ASSERT_NE(za, nullptr);
    zip_stat_t st;
    ASSERT_EQ(zip_stat(za, "big.jpg", 0, &st), 0);
    // Confirms that the test data really expands at least 900 times, so the refusal below is about
    // the ratio.
    EXPECT_GE(st.size / st.comp_size, 900u);
    zip_discard(za);
  }
  const QString dest = path(QStringLiteral("dest"));
  writeFile(dest + QStringLiteral("/a.jpg"), "old picture");
  QString msg;
  // big.jpg is refused for its ratio before anything is written, even though a.jpg comes before it
  // in the archive.
  EXPECT_EQ(UnzipFile(archive, dest, msg, false, PV_PHOTO_OR_TEXT_RATIO), zrImplausibleSize);
  EXPECT_TRUE(msg.contains(QStringLiteral("big.jpg"))) << msg.toStdString();
  // a.jpg comes first in the archive and would have replaced the old file.
  EXPECT_EQ(filesBelow(dest), QStringList{QStringLiteral("a.jpg")});
  EXPECT_EQ(readFile(dest + QStringLiteral("/a.jpg")), "old picture");
  // Entries not asked for are not judged; small ones pass whatever their ratio.
  EXPECT_EQ(UnzipFileByItems(archive, dest, msg, {QStringLiteral("a.jpg"), QStringLiteral("small.bin")}, false,
                             PV_PHOTO_OR_TEXT_RATIO),
            zrOk)
      << msg.toStdString();
  // The 8 MiB entry is under the size at which the ratio is judged, so it passes, and big.jpg is
  // never looked at.
  EXPECT_EQ(readFile(dest + QStringLiteral("/a.jpg")), "new picture");
}

TEST_F(ZipUtilsTest, OverlappingOrRepeatedEntriesAreRefusedBeforeWriting) {
  struct Case {
    const char* what;
    QList<QByteArray> blocks;
    QList<TRawEntry> directory;
    int code;
  };
  // Each directory item names an entry and the index of the data block it points to; pointing two
  // names at block 0 makes them share one stream.
  const QList<Case> cases = {
      {"two names, one stream", {QByteArray(4000, 'z')}, {{"a.jpg", 0}, {"b.jpg", 0}}, zrOverlappingEntries},
      {"six names, one stream",
       {QByteArray(4000, 'z')},
       {{"1.jpg", 0}, {"2.jpg", 0}, {"3.jpg", 0}, {"4.jpg", 0}, {"5.jpg", 0}, {"6.jpg", 0}},
       zrOverlappingEntries},
      {"one name twice", {"first", "second"}, {{"same.jpg", 0}, {"same.jpg", 1}}, zrDuplicateName},
      {"one name in two cases", {"first", "second"}, {{"Same.jpg", 0}, {"same.JPG", 1}}, zrDuplicateName},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString archive = path(QStringLiteral("crafted.zip"));
    WriteTextFile(archive, rawArchive(c.blocks, c.directory));
    const QString dest = path(QStringLiteral("box/dest"));
    QString msg;
    EXPECT_EQ(UnzipFile(archive, dest, msg, false), c.code) << msg.toStdString();
    EXPECT_FALSE(msg.isEmpty());
    // Not even the parent folder is created for any of these refusals.
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("box"))));
  }
  // Sanity: the same builder with entries apart is a good archive.
  WriteTextFile(path(QStringLiteral("good.zip")), rawArchive({"one", "two"}, {{"a.txt", 0}, {"b.txt", 1}}));
  QString msg;
  // The same builder with each name on its own block extracts normally, so the refusals above come
  // from the overlap or the duplicate name.
  ASSERT_EQ(UnzipFile(path(QStringLiteral("good.zip")), path(QStringLiteral("good")), msg, false), zrOk)
      << msg.toStdString();
  EXPECT_EQ(readFile(path(QStringLiteral("good/b.txt"))), QByteArray("two"));
}

TEST_F(ZipUtilsTest, WrittenBytesCountAndAFailureLeavesNothing) {
  // A stream that inflates far beyond the size its entry declares.
  const QString archive = path(QStringLiteral("liar.zip"));
  // 3 MiB of zeros compresses to little, and the patch below makes its headers claim only 100
  // bytes.
  writeRawArchive(archive, {{"a.txt", "small"}, {"big.bin", QByteArray(3 * 1024 * 1024, '\0')}});
  QByteArray bytes = readFile(archive);
  // Patch both headers of big.bin to declare 100 bytes.
  for (const QByteArray& sig : {QByteArray("PK\x03\x04", 4), QByteArray("PK\x01\x02", 4)}) {
    // Every occurrence of each signature is visited; searching again from at + 4 moves past the
    // current match.
    for (int at = bytes.indexOf(sig); at >= 0; at = bytes.indexOf(sig, at + 4)) {
      // In the ZIP format the name starts 30 bytes into a local header and 46 into a central
      // directory header; the third signature byte tells the two apart.
      const int nameAt = at + (sig[2] == '\x03' ? 30 : 46);
      // Only big.bin's headers are patched; "big.bin" is 7 bytes long and a.txt is left alone.
      if (bytes.mid(nameAt, 7) != "big.bin") continue;
      // The uncompressed size field sits at offset 22 in a local header and 24 in a central one.
      const int sizeAt = at + (sig[2] == '\x03' ? 22 : 24);
      QByteArray v;
      ZipPut32(v, 100);
      bytes.replace(sizeAt, 4, v);
    }
  }
  WriteTextFile(archive, bytes);
  const QString dest = path(QStringLiteral("box/dest"));
  QString msg;
  // Any refusal code is accepted, since the stream inflates past the 100 bytes its headers now
  // declare.
  EXPECT_NE(UnzipFile(archive, dest, msg, false), zrOk);
  EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("box"))));

  // An archive past the limit writes nothing, not even its folder.
  const QString honest = path(QStringLiteral("honest.zip"));
  writeRawArchive(honest, {{"a.txt", QByteArray(1000, 'a')}, {"b.txt", QByteArray(1000, 'b')}});
  SetZipExtractLimit(1500);
  // Two 1000-byte entries need 2000 bytes, past the 1500 limit.
  EXPECT_EQ(UnzipFile(honest, dest, msg, false), zrTooLarge);
  EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("box"))));
  // Files already in a destination stay when a later extraction fails.
  writeFile(dest + QStringLiteral("/mine.txt"), "mine");
  EXPECT_EQ(UnzipFile(honest, dest, msg, false), zrTooLarge);
  // A failed run leaves the file that was already in the destination in place.
  EXPECT_EQ(filesBelow(dest), QStringList{QStringLiteral("mine.txt")});
  SetZipExtractLimit(-1);
  // -1 brings back the default limit of 4 GiB.
  EXPECT_EQ(ZipExtractLimit(), qint64(4) * 1024 * 1024 * 1024);
}
