#include "wnd/album/AlbumPackage.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <QGuiApplication>
#include <QLocale>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <memory>
#include <stdexcept>

#include "db/IBErrors.h"
#include "db/IBQuery.h"
#include "db/IBTable.h"
#include "dm/DataMod.h"
#include "lib/app/AppServices.h"
#include "lib/app/DBvsTXT.h"
#include "lib/app/FileUtils.h"
#include "lib/app/PendingImages.h"
#include "lib/app/PassCode.h"
#include "lib/app/ZipUtils.h"
#include "lib/forms/AskMsg.h"
#include "lib/forms/KnowMsg.h"
#include "lib/forms/WriteFailure.h"
#include "lib/forms/Waiting.h"
#include "lib/lan/QivLan.h"
#include "platform/Delphi.h"
#include "platform/DiscSpace.h"
#include "platform/Seams.h"
#include "platform/TextCodec.h"
#include "platform/ProgramLocale.h"
#include "wnd/PictureImport.h"

const QString PV_PACKAGE_EXT = QStringLiteral(".pvpk");
const QString PV_PACKAGE_VERSION = QStringLiteral("3.3");

namespace {
const QString kAlbumFile = QStringLiteral("~album.dat");
const QString kPageFile = QStringLiteral("~page.dat");
const QString kPictureFile = QStringLiteral("~picture.dat");
const QString kTagFile = QStringLiteral("~tag.dat");
const QString kVersionFile = QStringLiteral("~packname.cfg");
const QString kZipFile = QStringLiteral("~tmpZipFile.zip");
const QString kNewLines = QStringLiteral("\r\n\r\n");

TAlbumCheckList mCheckList;

QString Text(int key) { return gQivLang.Text(key); }

// The work folder of one operation, removed with everything in it.
class TTempFolder {
 public:
  TTempFolder() : FPath(GetTempFolder()) {
    if (!QDir().mkpath(FPath)) throw std::runtime_error(("Cannot create folder " + FPath).toStdString());
  }
  ~TTempFolder() { fu_FlushFolder(FPath); }
  QString File(const QString& name) const { return FPath + QLatin1Char('/') + name; }
  const QString& Path() const { return FPath; }

 private:
  QString FPath;
};

// The progress window of one operation (none when not asked for).
// dict: 207 208 209 223 724
class TProgress {
 public:
  TProgress(bool show, QWidget* owner, int caption, int task = 0) {
    if (!show) return;
    // The window turns the cursor into the hourglass; it pushes a cursor of
    // its own only when none was set.
    FPushed = !QGuiApplication::overrideCursor();
    FWindow = std::make_unique<TfWaiting>(owner);
    FWindow->SetCaptionMessage(Text(caption));
    FWindow->show();
    if (task) FWindow->SetTask(Text(task));
  }
  ~TProgress() { Close(); }
  void Task(const QString& text) {
    if (FWindow) FWindow->SetTask(text);
  }
  void Close() {
    if (!FWindow) return;
    FWindow.reset();
    if (FPushed) QGuiApplication::restoreOverrideCursor();
  }

 private:
  std::unique_ptr<TfWaiting> FWindow;
  bool FPushed = false;
};

class THourglass {
 public:
  THourglass() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
  ~THourglass() { QGuiApplication::restoreOverrideCursor(); }
};

QString what(const std::exception& e) { return QString::fromUtf8(e.what()); }

// ---------------------------------------------------------------- export

// The values a package could not carry as they are, one line each (album,
// table and column) under the sequence they held; told in one message.
class TStandIns {
 public:
  void Add(TDBvsTXT& txt, TIBQuery& q, const QString& table, const QString& album) {
    for (const TDBvsTXT::TStandIn& s : txt.AddRecord(&q)) {
      const QString line = album + QStringLiteral(" - ") + table + QLatin1Char('.') + s.Field;
      QStringList& lines = FLines[s.Sequence];
      if (!lines.contains(line)) lines << line;
    }
  }
  void AddAll(TDBvsTXT& txt, TIBQuery& q, const QString& table, const QString& album) {
    for (q.First(); !q.Eof(); q.Next()) Add(txt, q, table, album);
  }
  // dict: 2870 3151
  void Report() const {
    if (FLines.isEmpty()) return;
    QStringList parts;
    for (auto it = FLines.begin(); it != FLines.end(); ++it) {
      const QString heading = it.key() == QLatin1String("\n")
                                  ? Text(3151)
                                  : delphi::Format(Text(2870), {it.key(), TDBvsTXT::StandInFor(it.key())});
      parts << heading + kNewLines + it.value().join(QStringLiteral("\r\n"));
    }
    ShowTips(TYPE_MSG_WARNING, parts.join(kNewLines), 0x8000044, false);
  }

 private:
  QMap<QString, QStringList> FLines;
};

}  // namespace

void SetAlbumCheckList(TAlbumCheckList AList) { mCheckList = std::move(AList); }
QList<int> ShowAlbumCheckList(const TAlbumCheckRequest& ARequest) {
  return mCheckList ? mCheckList(ARequest) : QList<int>();
}

QString PackageFileName(const QString& AChosenName) {
  const int slash = AChosenName.lastIndexOf(QLatin1Char('/'));
  const int dot = AChosenName.lastIndexOf(QLatin1Char('.'));
  const QString stem = dot > slash ? AChosenName.left(dot) : AChosenName;
  return stem + PV_PACKAGE_EXT;
}

bool WriteAlbumPackage(const QList<int>& pAlbKey, bool AShowProgress, const QString& AFileName,
                       bool AReplaceConfirmed, QWidget* AOwner) {
  TDM& dm = *DM;
  TDBvsTXT albums, pages, pictures, tags;
  THourglass hourglass;
  TProgress progress(AShowProgress, AOwner, 207);
  try {
    TTempFolder temp;
    TIBQuery qAlbum, qPage, qPicture, qTag;
    for (TIBQuery* q : {&qAlbum, &qPage, &qPicture, &qTag}) q->SetDatabase(&dm.PictavoDatabase);
    qAlbum.SetSQL(QStringLiteral("SELECT * FROM ALBUM WHERE ALBUM_KEY = ?"));
    qPage.SetSQL(QStringLiteral("SELECT * FROM \"PAGE\" WHERE PAGEALBUM_KEY = ? ORDER BY \"ORDER\", PAGE_KEY"));
    qPicture.SetSQL(QStringLiteral("SELECT * FROM PICTURE WHERE PICTPAGE_KEY = ? ORDER BY PICT_KEY"));
    qTag.SetSQL(QStringLiteral("SELECT * FROM TAG WHERE TAG_KEY = ? ORDER BY TAG_TYPE, TAG_ORDER"));
    // The column lists come from the tables as they are now.
    for (TIBQuery* q : {&qAlbum, &qPage, &qPicture, &qTag}) q->Params()[0].SetAsInteger(-1);
    TDBvsTXT* texts[] = {&albums, &pages, &pictures, &tags};
    TIBQuery* queries[] = {&qAlbum, &qPage, &qPicture, &qTag};
    for (int i = 0; i < 4; ++i) {
      queries[i]->Open();
      texts[i]->PrepareNewFile();
      texts[i]->SetFieldsNames(queries[i]);
      queries[i]->Close();
    }

    TStandIns standIns;
    QSet<QString> packed;
    // Copies one images-folder file into the package; false when it is
    // missing, cannot be copied, or its name is not a bare file name.
    auto pack = [&](const QString& name) {
      if (!IsBareFileName(name)) return false;
      if (packed.contains(name)) return true;
      if (!fu_CopyFile(GetImageFilePath(name), temp.File(name), true)) {
        // The work folder refused the copy (a full disc): nothing is written.
        if (fu_LastWriteError() != 0) throw EFileWriteError(temp.File(name), fu_LastWriteError());
        return false;
      }
      packed.insert(name);
      return true;
    };
    for (int key : pAlbKey) {
      qAlbum.Close();
      qAlbum.Params()[0].SetAsInteger(key);
      qAlbum.Open();
      if (qAlbum.IsEmpty()) {
        ShowTips(TYPE_MSG_ERROR, Text(941), 0x900000A, false);
        return false;
      }
      const QString albumName = qAlbum.FieldByName(QStringLiteral("NAME"))->AsString();
      progress.Task(Text(723) + QLatin1Char(' ') + albumName);
      standIns.Add(albums, qAlbum, QStringLiteral("ALBUM"), albumName);
      bool faulty = false;
      qPage.Close();
      qPage.Params()[0].SetAsInteger(key);
      qPage.Open();
      for (qPage.First(); !qPage.Eof(); qPage.Next()) {
        // The progress paints; input and hand-overs wait (the commands are off).
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        standIns.Add(pages, qPage, QStringLiteral("PAGE"), albumName);
        const QString bg = qPage.FieldByName(QStringLiteral("BGPICTPATH"))->AsString();
        if (!bg.isEmpty() && !pack(bg)) faulty = true;
        qPicture.Close();
        qPicture.Params()[0].SetAsInteger(qPage.FieldByName(QStringLiteral("PAGE_KEY"))->AsInteger());
        qPicture.Open();
        for (qPicture.First(); !qPicture.Eof(); qPicture.Next()) {
          standIns.Add(pictures, qPicture, QStringLiteral("PICTURE"), albumName);
          if (!pack(qPicture.FieldByName(QStringLiteral("PICTPATH"))->AsString())) faulty = true;
          const int tagKey = qPicture.FieldByName(QStringLiteral("PICTTAG_KEY"))->AsInteger();
          if (tagKey != 0) {
            qTag.Close();
            qTag.Params()[0].SetAsInteger(tagKey);
            qTag.Open();
            standIns.AddAll(tags, qTag, QStringLiteral("TAG"), albumName);
          }
        }
      }
      if (faulty) ShowTips(TYPE_MSG_ERROR, delphi::Format(Text(940), {albumName}), 0x900000A, false);
    }
    for (TIBQuery* q : queries) q->Close();

    albums.ExportTXT(temp.File(kAlbumFile));
    pages.ExportTXT(temp.File(kPageFile));
    pictures.ExportTXT(temp.File(kPictureFile));
    tags.ExportTXT(temp.File(kTagFile));
    seams::Files().SaveTextFile(temp.File(kVersionFile), {QStringLiteral("VERSION=") + PV_PACKAGE_VERSION});
    progress.Task(Text(225));

    QString message;
    TZipRefusal refusal;
    const QString archive = temp.File(kZipFile);
    if (const int zipped = ZipFolder(temp.Path(), archive, message, false, &refusal); zipped != zrOk) {
      // A full or refusing disc is told as every other write is; the
      // archive layer's own words go to the log only.
      if ((zipped == zrOpenFailed || zipped == zrWriteFailed) && refusal.SystemError != 0)
        throw EFileWriteError(archive, refusal.SystemError);
      LogAppend(message);
      const QString why = zipped == zrReadFailed && !refusal.Entry.isEmpty()
                              ? delphi::Format(Text(3715), {QFileInfo(refusal.Entry).fileName()})
                              : Text(3716);
      ShowTips(TYPE_MSG_ERROR, Text(134) + kNewLines + why, 0x9000011, false);
      return false;
    }
    const QString target = PackageFileName(AFileName);
    // Only the package's own name is replaced, and only when the user agreed.
    if (QFileInfo::exists(target) || QFileInfo(target).isSymLink()) {
      const bool asked = AReplaceConfirmed && target == AFileName;
      if (!asked) {
        progress.Close();
        if (!Ask(AOwner, Text(147), Text(146), amYesNo)) return false;
      }
      // Written over, not removed first: the old package stays until the new
      // one is whole, a link keeps pointing at it, a read-only one is refused.
      seams::Files().CopyFile(archive, target);
    } else if (!fu_MoveFile(archive, target)) {
      if (QFileInfo::exists(target) || QFileInfo(target).isSymLink()) {
        ShowTips(TYPE_MSG_ERROR, Text(206), 0x9000008, false);
        return false;
      }
      // Another disc: copied there whole, or the cause is told.
      seams::Files().CopyFile(archive, target);
    }
    progress.Close();
    standIns.Report();
    return true;
  } catch (const EFileWriteError& e) {
    progress.Close();
    TWriteFailureReport().Show(e);
    return false;
  } catch (const std::exception& e) {
    progress.Close();
    ShowTips(TYPE_MSG_ERROR, Text(134) + kNewLines + Text(135) + QLatin1Char(' ') + what(e), 0x9000009, false);
    return false;
  }
}

// ---------------------------------------------------------------- import

QString FreeAlbumName(const QString& AName, int AMaxLength, const std::function<bool(const QString&)>& AExists) {
  // A copy of a copy counts on from the first one's number: "Summer (2)"
  // becomes "Summer (3)", never "Summer (2) (2)". Only a number this rule
  // gave counts, one whose album without it is there: "Holidays (2019)"
  // keeps its year.
  static const QRegularExpression numbered(QStringLiteral("^(.*\\S) \\((?:[2-9]|[1-9][0-9]{1,8})\\)$"));
  const QRegularExpressionMatch m = numbered.match(AName);
  const QString name = m.hasMatch() && AExists(m.captured(1)) ? m.captured(1) : AName;
  for (int n = 2;; ++n) {
    const QString suffix = QStringLiteral(" (%1)").arg(n);
    QString base = name;
    if (AMaxLength > 0 && base.size() + suffix.size() > AMaxLength) base = base.left(std::max(0, int(AMaxLength - suffix.size())));
    const QString candidate = base + suffix;
    if (!AExists(candidate)) return candidate;
  }
}

namespace {

// A package refused before anything is written to the catalogue: the text
// that tells why (its "%s" take the package's file, then Name) and, for the
// log, what was met.
struct EBadPackage : std::runtime_error {
  EBadPackage(int key, const std::string& what, const QString& name = QString())
      : std::runtime_error(what), Key(key), Name(name) {}
  int Key;
  QString Name;
};

// dict: 3712 3713 3714
constexpr int kTableMissing = 3712;
constexpr int kTableDamaged = 3713;
constexpr int kNotInPackage = 3714;

// Why the archive layer refused a package, in the user's words.
QString RefusalText(int code, const QString& file, const TZipRefusal& r) {
  // dict: 3700 3701 3702 3703 3704 3705 3706 3707 3708 3709 3711
  switch (code) {
    case zrEmptyFile:
      return delphi::Format(Text(3700), {file});
    case zrNotAnArchive:
    case zrNothingToDo:
      return delphi::Format(Text(3701), {file});
    case zrCutShort:
      return delphi::Format(Text(3702), {file});
    case zrReadFailed:
      return delphi::Format(Text(3704), {r.Entry, file});
    case zrTooLarge:
      return r.Entry.isEmpty() ? delphi::Format(Text(3705), {file, fu_GetSizeToStr(r.Limit)})
                               : delphi::Format(Text(3704), {r.Entry, file});
    case zrImplausibleSize:
      return delphi::Format(Text(3706), {r.Entry, file, fu_GetSizeToStr(r.Packed), fu_GetSizeToStr(r.Needed)});
    case zrUnsafeEntry:
      return delphi::Format(Text(3707), {file, r.Entry});
    case zrDuplicateName:
      return delphi::Format(Text(3708), {file, r.Entry});
    case zrOpenFailed:
      return delphi::Format(Text(3709), {file});
    case zrWriteFailed:
      return delphi::Format(Text(3711), {r.Folder}) + QLatin1Char(' ') + Text(148);
    default:  // zrDamaged, zrOverlappingEntries
      return delphi::Format(Text(3703), {file});
  }
}

class TPackageImport {
 public:
  TPackageImport(bool showProgress, bool autoCheck, QWidget* owner)
      : FShowProgress(showProgress), FAutoCheck(autoCheck), FOwner(owner) {}
  TImportOutcome Run(const QString& file);

 private:
  bool ReadTables(const QString& file, QString& version);
  // The entries the import reads: its tables, the version file and the
  // picture and background files the tables name; nothing else is unpacked.
  QStringList NamedEntries();
  QList<int> ChooseAlbums();
  void CheckTable(const TDBvsTXT& t, const QStringList& fileColumns);
  void Copy(bool current);
  void ImportAlbum(bool current, const QString& name);
  void DuplicateRecord(TDBvsTXT& src, TIBTable& dst, const QVariant& first, const QVariant& parent, int tagOrder,
                       const QString& album);
  void Shortened(const QString& album, const TIBTable& table, const QString& column);
  // A package file the picture import would refuse: named in the report,
  // true when it is damaged.
  bool Damaged(const QString& name, const QString& album, const QString& page);
  void ReportAfterImport();
  QString PlaceFile(const QString& name);
  bool GetAlbumName(const QString& name, QString& accepted);
  void Undo();
  void MakeThumbnails();
  // Unpacks the entries into the work folder; a refusal is told (a disc
  // without room for them as a full disc, with what they take).
  bool Unpack(const QString& file, const QStringList& entries);
  // The pictures and backgrounds unpacked find room in the images folder;
  // told as a full disc otherwise.
  bool ImagesFolderTakes();
  // A refusal told in the user's words; what was met goes to the log.
  void PackageError(const QString& text, const QString& detail) {
    LogAppend(QStringLiteral("Package refused: ") + detail);
    ShowTips(TYPE_MSG_ERROR, Text(224) + kNewLines + text, 0x900000A, false);
  }
  void PackageError(const EBadPackage& e) {
    PackageError(delphi::Format(Text(e.Key), {FFile, e.Name}), what(e));
  }

  bool FShowProgress, FAutoCheck;
  QWidget* FOwner;
  QString FFile;  // the package, as the user named it
  std::unique_ptr<TTempFolder> FTemp;
  std::unique_ptr<TProgress> FProgress;
  TDBvsTXT FAlbums, FPages, FPictures, FTags;
  QSet<int> FChecked;
  TIBTable tAlbum, tPage, tPicture, tTag;
  QStringList FPlacedFiles;  // names this import wrote pending files for
  // The new pictures and their files, whose thumbnails are made once the
  // rows are committed and the files have their names.
  QList<QPair<int, QString>> FNewPictures;
  int FRenamed = 0;
  bool FAnyImported = false;
  QStringList FShortened;  // texts cut to their column: "album - TABLE.COLUMN"
  QStringList FDamaged;    // damaged pictures left out: "album - page: file: why"
  TImportOutcome FOut;
};

void TPackageImport::CheckTable(const TDBvsTXT& t, const QStringList& fileColumns) {
  if (!t.IsWellFormed()) throw EBadPackage(kTableDamaged, "damaged text table");
  TDBvsTXT copy = t;
  for (copy.First(); !copy.Eof(); copy.Next())
    for (const QString& column : fileColumns) {
      const QString name = copy.GetValue(column);
      if (!name.isEmpty() && !IsBareFileName(name))
        throw EBadPackage(kNotInPackage, ("file name \"" + name + "\" is not a bare file name").toStdString(), name);
    }
}

bool TPackageImport::ReadTables(const QString& file, QString& version) {
  if (!Unpack(file, {kAlbumFile, kPageFile, kPictureFile, kVersionFile})) return false;
  if (!QFileInfo(FTemp->File(kVersionFile)).isFile()) {
    ShowTips(TYPE_MSG_WARNING, Text(138) + QStringLiteral("\r\n") + Text(139), 0x8000003, false);
    return false;
  }
  try {
    if (!FAlbums.ImportTXT(FTemp->File(kAlbumFile)) || !FPages.ImportTXT(FTemp->File(kPageFile)) ||
        !FPictures.ImportTXT(FTemp->File(kPictureFile)))
      throw EBadPackage(kTableMissing, "a text table is missing");
    CheckTable(FAlbums, {});
    CheckTable(FPages, {QStringLiteral("BGPICTPATH")});
    CheckTable(FPictures, {QStringLiteral("PICTPATH")});
    for (FAlbums.First(); !FAlbums.Eof(); FAlbums.Next()) {
      bool ok = false;
      FAlbums.GetValue(QStringLiteral("Album_Key")).toInt(&ok);
      if (!ok) throw EBadPackage(kTableDamaged, "an album has no key");
    }
    QFile cfg(FTemp->File(kVersionFile));
    if (!cfg.open(QIODevice::ReadOnly)) throw EBadPackage(kTableDamaged, "the version file cannot be read");
    version.clear();
    for (const QString& line : textcodec::Decode(cfg.readAll()).split(QRegularExpression(QStringLiteral("\r\n|\r|\n"))))
      if (line.startsWith(QStringLiteral("VERSION="))) {
        version = line.mid(8);
        break;
      }
  } catch (const EBadPackage& e) {
    PackageError(e);
    return false;
  } catch (const std::exception& e) {
    PackageError(delphi::Format(Text(kTableDamaged), {FFile}), what(e));
    return false;
  }
  // A package older than the first format is refused.
  if ((version.isEmpty() || version[0] < QLatin1Char('1')) && version != QLatin1String("101000")) {
    ShowTips(TYPE_MSG_WARNING, Text(140) + QStringLiteral("\r\n") + Text(141), 0x8000007, false);
    return false;
  }
  return true;
}

bool TPackageImport::Unpack(const QString& file, const QStringList& entries) {
  QString message;
  TZipRefusal refusal;
  const int code = UnzipFileByItems(file, FTemp->Path(), message, entries, false, PV_PHOTO_OR_TEXT_RATIO, &refusal);
  if (code == zrOk) return true;
  FProgress->Close();
  // The operation's own folder goes with it: the user knows the work folder.
  if (code == zrDiskFull)
    ShowDiscFull(QFileInfo(refusal.Folder).absolutePath(), refusal.Needed, refusal.Free);
  else if (code == zrWriteFailed)
    PackageError(RefusalText(code, file, TZipRefusal{QString(), QFileInfo(refusal.Folder).absolutePath()}), message);
  else
    PackageError(RefusalText(code, file, refusal), message);
  return false;
}

bool TPackageImport::ImagesFolderTakes() {
  // Each page and picture of a ticked album gets a file of its own.
  auto size = [this](const QString& name) {
    return name.isEmpty() ? qint64(0) : std::max<qint64>(0, fu_GetFileSize(FTemp->File(name)));
  };
  QSet<QString> pages;
  qint64 needed = 0;
  for (FPages.First(); !FPages.Eof(); FPages.Next()) {
    if (!FChecked.contains(FPages.GetValue(QStringLiteral("PageAlbum_Key")).toInt())) continue;
    pages.insert(FPages.GetValue(QStringLiteral("Page_Key")));
    needed += size(FPages.GetValue(QStringLiteral("BGPICTPATH")));
  }
  for (FPictures.First(); !FPictures.Eof(); FPictures.Next())
    if (pages.contains(FPictures.GetValue(QStringLiteral("PictPage_Key"))))
      needed += size(FPictures.GetValue(QStringLiteral("PICTPATH")));
  QDir().mkpath(GetImagesFolder());
  const qint64 free = seams::DiscSpace().FreeSpace(GetImagesFolder());
  if (free < 0 || needed <= free) return true;
  ShowDiscFull(GetImagesFolder(), needed, free);
  return false;
}

QStringList TPackageImport::NamedEntries() {
  QStringList names = {kAlbumFile, kPageFile, kPictureFile, kTagFile, kVersionFile};
  QSet<QString> seen;
  auto add = [&](TDBvsTXT& table, const QString& column) {
    for (table.First(); !table.Eof(); table.Next()) {
      const QString name = table.GetValue(column);
      if (name.isEmpty() || seen.contains(name.toLower())) continue;
      seen.insert(name.toLower());
      names << name;
    }
  };
  add(FPages, QStringLiteral("BGPICTPATH"));
  add(FPictures, QStringLiteral("PICTPATH"));
  return names;
}

QList<int> TPackageImport::ChooseAlbums() {
  TAlbumCheckRequest request;
  request.Owner = FOwner;
  request.Label = Text(196);
  request.Title = Text(197);
  request.Button = Text(199);
  const bool dated = FAlbums.FieldExists(QStringLiteral("LastModif"));
  for (FAlbums.First(); !FAlbums.Eof(); FAlbums.Next()) {
    QString text = FAlbums.GetValue(QStringLiteral("Name"));
    if (dated) {
      const QDate d = FAlbums.GetDateValue(QStringLiteral("LastModif"));
      if (d.isValid()) text += QStringLiteral(" [") + ShortDateText(d) + QLatin1Char(']');
    }
    request.Rows << qMakePair(FAlbums.GetValue(QStringLiteral("Album_Key")).toInt(), text);
  }
  if (FAutoCheck) {
    QList<int> all;
    for (const auto& row : request.Rows) all << row.first;
    return all;
  }
  return ShowAlbumCheckList(request);
}

void TPackageImport::DuplicateRecord(TDBvsTXT& src, TIBTable& dst, const QVariant& first, const QVariant& parent,
                                     int tagOrder, const QString& album) {
  dst.Append();
  for (int i = 0; i < dst.FieldCount(); ++i) {
    TField* f = dst.Fields(i);
    if (i == 0) {
      f->SetAsVariant(first);
    } else if (i == 1 && parent.isValid()) {
      f->SetAsVariant(parent);
    } else if (!f->ReadOnly() && src.FieldExists(f->FieldName())) {
      if (f->DataType() == TFieldType::Date)
        f->SetAsDate(src.GetDateValue(f->FieldName()));
      else {
        const QString value = src.GetValue(f->FieldName());
        if (f->FittedText(value) != value) Shortened(album, dst, f->FieldName());
        f->SetAsString(value);
      }
    }
  }
  if (tagOrder > 0) dst.FieldByName(QStringLiteral("TAG_ORDER"))->SetAsInteger(tagOrder);
}

void TPackageImport::Shortened(const QString& album, const TIBTable& table, const QString& column) {
  const QString line = album + QStringLiteral(" - ") + table.TableName() + QLatin1Char('.') + column;
  if (!FShortened.contains(line)) FShortened << line;
}

bool TPackageImport::Damaged(const QString& name, const QString& album, const QString& page) {
  // A missing file has its own message when it is placed.
  if (!IsBareFileName(name) || !QFileInfo(FTemp->File(name)).isFile()) return false;
  const QString error = PictureFileDamage(FTemp->File(name));
  if (error.isEmpty()) return false;
  LogAppend(name + QStringLiteral(": ") + error);
  FDamaged << album + QStringLiteral(" - ") + page + QStringLiteral(": ") + name + QStringLiteral(": ") +
                  ImportErrorText(error);
  return true;
}

// dict: 2960 2961
void TPackageImport::ReportAfterImport() {
  if (!FDamaged.isEmpty())
    ShowTips(TYPE_MSG_ERROR, Text(2960) + kNewLines + FDamaged.join(QStringLiteral("\r\n")), 0x9002960, false);
  if (!FShortened.isEmpty())
    ShowTips(TYPE_MSG_WARNING, Text(2961) + kNewLines + FShortened.join(QStringLiteral("\r\n")), 0x8002961, false);
}

// Copies a package file into the images folder, under a new name when its
// own is taken there; empty when it could not be placed. The file waits
// under its pending name until the import's rows are committed, so an
// import cut short leaves nothing a start would keep.
QString TPackageImport::PlaceFile(const QString& name) {
  const QString source = FTemp->File(name);
  if (!IsBareFileName(name) || !QFileInfo(source).isFile()) return QString();
  QDir().mkpath(GetImagesFolder());
  QString target = name;
  const int dot = name.lastIndexOf(QLatin1Char('.'));
  const QString ext = dot >= 0 ? name.mid(dot) : QString();
  auto taken = [](const QString& n) {
    return QFileInfo::exists(FindNameNoCase(GetImagesFolder(), n)) ||
           QFileInfo::exists(FindNameNoCase(GetImagesFolder(), n + PV_PENDING_SUFFIX));
  };
  while (taken(target)) {
    ++FRenamed;
    target = delphi::FloatToStr(delphi::DateTimeToDouble(seams::Clock().Now())) + QString::number(FRenamed) + ext;
  }
  const QString pending = GetPendingImageFilePath(target);
  if (!fu_CopyFile(source, pending, true)) {
    // The images folder refused it (a full disc): the whole import is
    // taken back and told once.
    if (fu_LastWriteError() != 0) throw EFileWriteError(pending, fu_LastWriteError());
    return QString();
  }
  AddPendingImage(target);
  FPlacedFiles << target;
  return target;
}

bool TPackageImport::GetAlbumName(const QString& name, QString& accepted) {
  TField* field = tAlbum.FieldByName(QStringLiteral("NAME"));
  const int size = field->Size();
  const QString own = field->FittedText(name);
  if (own != name) Shortened(own, tAlbum, field->FieldName());
  auto exists = [](const QString& n) { return DM->IsAlbumNameExists(n, -1); };
  if (!exists(own)) {
    accepted = own;
    return true;
  }
  const QString candidate = FreeAlbumName(own, size, exists);
  if (!Ask(FOwner, Text(1029), delphi::Format(Text(1028), {own, candidate}), amYesNo)) return false;
  accepted = candidate;
  return true;
}

void TPackageImport::ImportAlbum(bool current, const QString& name) {
  const QString packKey = FAlbums.GetValue(QStringLiteral("Album_Key"));
  const int albumKey = GenerateKey(QStringLiteral("ALBUM"));
  if (albumKey < 0) throw EAbort("key generator");
  DuplicateRecord(FAlbums, tAlbum, albumKey, QVariant(), 0, name);
  tAlbum.FieldByName(QStringLiteral("NAME"))->SetAsString(name);
  // Pass codes travel as stored; a clear one from an old package is hashed.
  TField* password = tAlbum.FindField(QStringLiteral("PASSWORD"));
  if (password) password->SetAsString(StoredPassCode(FAlbums.GetValue(QStringLiteral("PASSWORD"))));
  tAlbum.Post();
  if (FProgress) FProgress->Task(Text(725) + QLatin1Char(' ') + name);

  for (FPages.First(); !FPages.Eof(); FPages.Next()) {
    if (FPages.GetValue(QStringLiteral("PageAlbum_Key")) != packKey) continue;
    // The progress paints; input and hand-overs wait (the commands are off).
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    const int pageKey = GenerateKey(QStringLiteral("PAGE"));
    if (pageKey < 0) throw EAbort("key generator");
    DuplicateRecord(FPages, tPage, pageKey, albumKey, 0, name);
    const QString pageName = FPages.GetValue(QStringLiteral("NAME"));
    const QString bg = FPages.GetValue(QStringLiteral("BGPICTPATH"));
    if (!bg.isEmpty() && Damaged(bg, name, pageName)) {
      tPage.FieldByName(QStringLiteral("BGPICTPATH"))->SetAsString(QString());
    } else if (!bg.isEmpty()) {
      const QString placed = PlaceFile(bg);
      if (placed.isEmpty() && !current) throw std::runtime_error(("Cannot place the file " + bg).toStdString());
      tPage.FieldByName(QStringLiteral("BGPICTPATH"))->SetAsString(placed);
      if (placed.isEmpty())
        ShowTips(TYPE_MSG_ERROR, delphi::Format(Text(939), {name, pageName}) + QLatin1Char(' ') + Text(938), 0x9000038,
                 false);
    }
    tPage.Post();
    ++FOut.PagesImported;

    const QString packPage = FPages.GetValue(QStringLiteral("Page_Key"));
    for (FPictures.First(); !FPictures.Eof(); FPictures.Next()) {
      if (FPictures.GetValue(QStringLiteral("PictPage_Key")) != packPage) continue;
      if (Damaged(FPictures.GetValue(QStringLiteral("PICTPATH")), name, pageName)) continue;
      const int pictKey = GenerateKey(QStringLiteral("PICTURE"));
      if (pictKey < 0) throw EAbort("key generator");
      DuplicateRecord(FPictures, tPicture, pictKey, pageKey, 0, name);
      const QString placed = PlaceFile(FPictures.GetValue(QStringLiteral("PICTPATH")));
      if (placed.isEmpty()) {
        if (!current)
          throw std::runtime_error(
              ("Cannot place the file " + FPictures.GetValue(QStringLiteral("PICTPATH"))).toStdString());
        tPicture.Cancel();
        ShowTips(TYPE_MSG_ERROR, delphi::Format(Text(937), {name, pageName}) + QLatin1Char(' ') + Text(938), 0x9000037,
                 false);
        continue;
      }
      TField* tagField = tPicture.FieldByName(QStringLiteral("PICTTAG_KEY"));
      const int packTag = FPictures.GetValue(QStringLiteral("PictTag_Key")).toInt();
      int newTag = 0;
      // Tag keys of the package mean nothing here: a picture with tags gets a
      // new key (an old package brings no tag rows, its key gets one too).
      if (!tagField->IsNull() && tagField->AsInteger() != 0) {
        newTag = GenerateKey(QStringLiteral("TAG"));
        if (newTag < 0) throw EAbort("key generator");
        tagField->SetAsInteger(newTag);
      }
      tPicture.FieldByName(QStringLiteral("PICTPATH"))->SetAsString(placed);
      FNewPictures << qMakePair(pictKey, placed);
      if (current) {
        if (newTag != 0 && packTag != 0) {
          int order = 0;
          const QString packTagText = QString::number(packTag);
          for (FTags.First(); !FTags.Eof(); FTags.Next()) {
            if (FTags.GetValue(QStringLiteral("Tag_Key")).trimmed() != packTagText) continue;
            DuplicateRecord(FTags, tTag, FTags.GetValue(QStringLiteral("Tag_Type")), newTag, ++order, name);
            tTag.Post();
          }
        }
      }
      tPicture.Post();
    }
  }
  FOut.LastAlbumKey = albumKey;
  ++FOut.AlbumsImported;
}

void TPackageImport::Copy(bool current) {
  for (FAlbums.First(); !FAlbums.Eof(); FAlbums.Next()) {
    const int key = FAlbums.GetValue(QStringLiteral("Album_Key")).toInt();
    QString name = FAlbums.GetValue(QStringLiteral("Name"));
    if (!current) {
      if (!FChecked.contains(key)) continue;
      TField* field = tAlbum.FieldByName(QStringLiteral("NAME"));
      const QString fitted = field->FittedText(name);
      if (fitted != name) Shortened(fitted, tAlbum, field->FieldName());
      ImportAlbum(false, fitted);
      FAnyImported = true;
      continue;
    }
    QString accepted;
    if (FChecked.contains(key) && GetAlbumName(name, accepted)) {
      ImportAlbum(true, accepted);
      FAnyImported = true;
    } else if (!FAnyImported) {
      FOut.Result = false;
    }
  }
}

void TPackageImport::Undo() {
  try {
    DM->Rollback();
  } catch (const std::exception& e) {
    LogAppend(QStringLiteral("Rollback of a package import: ") + what(e));
  }
  for (const QString& f : FPlacedFiles) DropPendingImage(f);
  FPlacedFiles.clear();
}

void TPackageImport::MakeThumbnails() {
  for (const auto& picture : std::as_const(FNewPictures)) {
    const QString file = GetImageFilePath(picture.second);
    // A file that could not take its name yet gets its thumbnail when it is
    // first shown.
    if (!QFileInfo(file).isFile()) continue;
    try {
      DM->SetThumbnail(picture.first, QStringLiteral("P"), file, 200, 200);
    } catch (const std::exception& e) {
      LogAppend(QStringLiteral("Thumbnail of ") + picture.second + QStringLiteral(": ") + what(e));
    }
  }
}

TImportOutcome TPackageImport::Run(const QString& file) {
  THourglass hourglass;
  FFile = file;
  FProgress = std::make_unique<TProgress>(FShowProgress, FOwner, 209, 724);
  QString version;
  try {
    FTemp = std::make_unique<TTempFolder>();
  } catch (const std::exception& e) {
    FProgress->Close();
    ShowTips(TYPE_MSG_ERROR, Text(224) + kNewLines + Text(135) + QLatin1Char(' ') + what(e), 0x900000B, false);
    FOut.Result = false;
    FOut.Failed = true;
    return FOut;
  }
  if (!ReadTables(file, version)) {
    FOut.Result = false;
    FOut.Failed = true;
    return FOut;
  }
  FProgress->Close();
  const QList<int> checked = ChooseAlbums();
  if (checked.isEmpty()) return FOut;
  FChecked = QSet<int>(checked.begin(), checked.end());
  FProgress = std::make_unique<TProgress>(FShowProgress, FOwner, 208, 223);

  if (!Unpack(file, NamedEntries())) {
    FProgress->Close();
    FOut.Result = false;
    FOut.Failed = true;
    return FOut;
  }
  const bool current = version.left(3) >= PV_PACKAGE_VERSION;
  try {
    // The whole package is read and checked again before anything is written.
    TDBvsTXT* tables[] = {&FAlbums, &FPages, &FPictures};
    const QString files[] = {kAlbumFile, kPageFile, kPictureFile};
    for (int i = 0; i < 3; ++i)
      if (!tables[i]->ImportTXT(FTemp->File(files[i]))) throw EBadPackage(kTableMissing, "a text table is missing");
    CheckTable(FAlbums, {});
    CheckTable(FPages, {QStringLiteral("BGPICTPATH")});
    CheckTable(FPictures, {QStringLiteral("PICTPATH")});
    if (current) {
      if (!FTags.ImportTXT(FTemp->File(kTagFile))) throw EBadPackage(kTableMissing, "the tag table is missing");
      CheckTable(FTags, {});
    }
  } catch (const EBadPackage& e) {
    FProgress->Close();
    PackageError(e);
    FOut.Result = false;
    FOut.Failed = true;
    return FOut;
  } catch (const std::exception& e) {
    FProgress->Close();
    PackageError(delphi::Format(Text(kTableDamaged), {FFile}), what(e));
    FOut.Result = false;
    FOut.Failed = true;
    return FOut;
  }
  if (!ImagesFolderTakes()) {
    FProgress->Close();
    FOut.Result = false;
    FOut.Failed = true;
    return FOut;
  }

  FOut.Ran = true;
  TDM& dm = *DM;
  try {
    // Work pending before the import is kept; a failed import takes back
    // only its own rows.
    dm.Commit();
    const QString names[] = {QStringLiteral("ALBUM"), QStringLiteral("PAGE"), QStringLiteral("PICTURE"),
                             QStringLiteral("TAG")};
    TIBTable* objects[] = {&tAlbum, &tPage, &tPicture, &tTag};
    for (int i = 0; i < 4; ++i) {
      objects[i]->SetDatabase(&dm.PictavoDatabase);
      objects[i]->SetTableName(names[i]);
      objects[i]->Open();
    }
    Copy(current);
    for (TIBTable* t : objects) t->Close();
    dm.Commit();
  } catch (const std::exception& e) {
    for (TIBTable* t : {&tAlbum, &tPage, &tPicture, &tTag}) {
      try {
        if (t->Active()) t->Cancel();
        t->Close();
      } catch (const std::exception&) {
      }
    }
    Undo();
    FProgress->Close();
    if (auto* w = dynamic_cast<const EFileWriteError*>(&e))
      TWriteFailureReport().Show(*w);
    else
      ShowTips(TYPE_MSG_ERROR, Text(224) + kNewLines + Text(135) + QLatin1Char(' ') + what(e), 0x900000B, false);
    FOut = TImportOutcome();
    FOut.Result = false;
    FOut.Failed = true;
    FOut.Ran = true;
    return FOut;
  }
  // The rows are committed: their files are no longer this import's to take
  // back, whatever happens from here on. A file that could not take its
  // name yet keeps its pending one until the next start finishes it.
  const bool waiting = std::any_of(FPlacedFiles.cbegin(), FPlacedFiles.cend(), [](const QString& f) {
    return QFileInfo::exists(GetPendingImageFilePath(f));
  });
  FPlacedFiles.clear();
  MakeThumbnails();
  FProgress->Close();
  ReportAfterImport();
  // dict: 3460
  if (waiting) ShowTips(TYPE_MSG_YOUKNOW, Text(3460), 0x1000D84, false);
  return FOut;
}

}  // namespace

TImportOutcome ReadAlbumPackage(const QString& pFile, bool AShowProgress, bool AAutoCheck, QWidget* AOwner) {
  TPackageImport import(AShowProgress, AAutoCheck, AOwner);
  return import.Run(pFile);
}
