/*
 * Copies album pictures out of the catalogue into plain folders, and saves single picture or
 * background files. ExportAlbumFolders reads the options window and a base folder remembered in
 * the settings file. ExportAlbumFoldersTo then walks each album's pages and pictures through three
 * queries it re-opens for each key, copying each images-folder file under a numbered name. A
 * protected album first asks for its pass code, and an existing album folder asks whether to write
 * into it. The first failed copy ends the run with a message naming the page, album and target.
 */
#include "wnd/album/AlbumFolderExport.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <memory>

#include "db/IBQuery.h"
#include "dm/DataMod.h"
#include "lib/app/AppServices.h"
#include "lib/app/FileUtils.h"
#include "lib/app/PassCode.h"
#include "lib/forms/AskMsg.h"
#include "lib/forms/KnowMsg.h"
#include "lib/forms/WriteFailure.h"
#include "lib/forms/Waiting.h"
#include "lib/lan/PvCpn.h"
#include "lib/lan/QivLan.h"
#include "platform/Delphi.h"
#include "platform/IniFile.h"
#include "platform/Seams.h"
#include "wnd/album/ExportImageSetting.h"
#include "platform/ProgramLocale.h"

namespace {
QString Text(int key) { return gQivLang.Text(key); }

const QString kValidChars = QStringLiteral(
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
    "\u00E8\u00E9\u00EB\u00EA\u00EF\u00EE\u00EC\u00F6\u00F4\u00F2\u00E4\u00E2\u00E0\u00FC\u00FB\u00F9"
    "\u00C8\u00C9\u00CB\u00CA\u00CF\u00CE\u00CC\u00D6\u00D4\u00D2\u00C4\u00C2\u00C0\u00DC\u00DB\u00D9"
    "0123456789() .,-");

// The number is zero-padded to three digits, and wider numbers keep all their digits: n = 7 with
// parts "Summer" and "Beach" gives "007. Summer, Beach.jpeg", and no parts gives "007.jpeg". The
// extension is .jpeg whatever the source file.
QString joinParts(const QStringList& parts, int n) {
  const QString number = QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0'));
  if (parts.isEmpty()) return number + QStringLiteral(".jpeg");
  return number + QStringLiteral(". ") + parts.join(QStringLiteral(", ")) + QStringLiteral(".jpeg");
}

void addPart(QStringList& parts, bool on, const QString& text) {
  if (!on) return;
  const QString valid = GetValidChars(text);
  if (!valid.isEmpty()) parts << valid;
}

// The pass code of a protected album, asked before its pictures leave the
// catalogue; false skips the album.
bool ValideSecurity(QWidget* owner, const QString& albumName, const QString& stored) {
  bool ok = false;
  const QString typed = seams::Ui().PromptPassCode(owner, Text(1134), albumName, &ok);
  if (!ok) return false;
  // A wrong code shows an error and skips the album with no second try; a cancelled prompt skips
  // it silently.
  if (CheckPassCode(typed, stored)) return true;
  ShowTips(TYPE_MSG_ERROR, Text(1434), 0x9000040, false);
  return false;
}

// dict: 1415 1445 1452 1453 1454 1455
// A copy the target's folder refused (a full disc) says why.
QString WithWriteCause(const QString& AText, const QString& ATarget) {
  const int error = fu_LastWriteError();
  return error ? AText + QStringLiteral("\r\n\r\n") + WriteFailureText(ATarget, error) : AText;
}

QString copyError(int lead1, const QString& page, int lead2, const QString& album, int tail, const QString& target) {
  return WithWriteCause(Text(lead1) + QLatin1Char(' ') + page + QStringLiteral("\r\n") + Text(lead2) +
                            QLatin1Char(' ') + album + QStringLiteral("\r\n\r\n") +
                            delphi::Format(Text(tail), {target}),
                        target);
}
}  // namespace

QString GetValidChars(const QString& AText) {
  QString out = AText;
  // Each character is replaced one for one and only the ends are trimmed: "Été/2020" gives "Été
  // 2020", and "a//b" keeps two blanks.
  for (QChar& c : out)
    if (!kValidChars.contains(c)) c = QLatin1Char(' ');
  return delphi::Trim(out);
}

QString FolderExportFileName(int n, const TFolderExportOptions& AOptions, const QString& AAlbum, const QString& APage,
                             const QString& ADesc, const QDate& ADate) {
  QStringList parts;
  addPart(parts, AOptions.WriteAlbum, AAlbum);
  addPart(parts, AOptions.WritePage, APage);
  addPart(parts, AOptions.WriteDesc, ADesc);
  // An invalid date adds no date part even when its option is on.
  if (ADate.isValid()) addPart(parts, AOptions.WriteDate, ShortDateText(ADate));
  return joinParts(parts, n);
}

QString FolderExportBackgroundName(int n, const TFolderExportOptions& AOptions, const QString& AAlbum,
                                   const QString& APage) {
  QStringList parts;
  addPart(parts, AOptions.WriteAlbum, AAlbum);
  addPart(parts, AOptions.WritePage, APage);
  // The background word comes last, after any album and page parts.
  parts << Text(1446);
  return joinParts(parts, n);
}

QString FolderExportAlbumFolder(const QString& ABaseFolder, const QString& AAlbumName) {
  // One trailing slash is dropped so the join gives no double slash. Album names that filter
  // alike, such as "A/B" and "A?B", share one folder.
  const QString base = ABaseFolder.endsWith(QLatin1Char('/')) ? ABaseFolder.chopped(1) : ABaseFolder;
  return base + QLatin1Char('/') + delphi::Trim(Text(1431) + QLatin1Char(' ') + GetValidChars(AAlbumName));
}

bool ExportAlbumFoldersTo(const QList<int>& pAlbKey, const TFolderExportOptions& AOptions,
                          const QString& ABaseFolder, QWidget* AOwner) {
  TDM& dm = *DM;
  // True only when no override cursor was active before the progress window, so the cleanup
  // restores the cursor only then. A caller's cursor is left alone.
  const bool pushed = !QGuiApplication::overrideCursor();
  auto progress = std::make_unique<TfWaiting>(AOwner);
  progress->SetCaptionMessage(Text(1417));
  progress->SetCancelButton(Text(1435));
  progress->show();
  struct TCleanup {
    std::unique_ptr<TfWaiting>& w;
    bool pushed;
    ~TCleanup() {
      w.reset();
      if (pushed) QGuiApplication::restoreOverrideCursor();
    }
  } cleanup{progress, pushed};

  TIBQuery qAlbum, qPage, qPicture;
  for (TIBQuery* q : {&qAlbum, &qPage, &qPicture}) q->SetDatabase(&dm.PictavoDatabase);
  qAlbum.SetSQL(QStringLiteral("SELECT * FROM ALBUM WHERE ALBUM_KEY = ?"));
  qPage.SetSQL(QStringLiteral("SELECT * FROM \"PAGE\" WHERE PAGEALBUM_KEY = ? ORDER BY \"ORDER\", PAGE_KEY"));
  qPicture.SetSQL(QStringLiteral("SELECT * FROM PICTURE WHERE PICTPAGE_KEY = ? ORDER BY PICT_KEY"));

  // A copy that fails stops the whole run after its message.
  auto copy = [](const QString& name, const QString& target) {
    // A name that is not a bare file name counts as a failed copy, so nothing outside the images
    // folder is read.
    return IsBareFileName(name) && fu_CopyFile(GetImageFilePath(name), target, false);
  };
  for (int key : pAlbKey) {
    // Cancelling stops between albums, pages and pictures; a cancelled run still returns true.
    if (progress->Canceled()) break;
    qAlbum.Close();
    qAlbum.Params()[0].SetAsInteger(key);
    qAlbum.Open();
    if (qAlbum.IsEmpty()) continue;
    const QString albumName = qAlbum.FieldByName(QStringLiteral("NAME"))->AsString();
    const QString folder = FolderExportAlbumFolder(ABaseFolder, albumName);
    const QString stored = qAlbum.FieldByName(QStringLiteral("PASSWORD"))->AsString();
    if (!delphi::Trim(stored).isEmpty() && !ValideSecurity(AOwner, albumName, stored)) continue;
    // An existing folder is written into only after Yes; No skips the album.
    if (QFileInfo::exists(folder) && !Ask(AOwner, Text(1433), delphi::Format(Text(1432), {folder}), amYesNo)) continue;
    QDir().mkpath(folder);
    // n counts backgrounds and pictures together over all pages and starts again for each album. A
    // first page with a background and two pictures gives 001, 002 and 003, and the next page goes
    // on at 004.
    int n = 0;
    qPage.Close();
    qPage.Params()[0].SetAsInteger(key);
    qPage.Open();
    for (qPage.First(); !qPage.Eof() && !progress->Canceled(); qPage.Next()) {
      const QString pageName = qPage.FieldByName(QStringLiteral("NAME"))->AsString();
      const QString bg = qPage.FieldByName(QStringLiteral("BGPICTPATH"))->AsString();
      if (AOptions.ExportBackground && !delphi::Trim(bg).isEmpty()) {
        const QString name = FolderExportBackgroundName(++n, AOptions, albumName, pageName);
        progress->SetTask(name);
        const QString target = folder + QLatin1Char('/') + name;
        if (!copy(bg, target)) {
          ShowTips(TYPE_MSG_ERROR, copyError(1454, pageName, 1455, albumName, 1445, target), 0x9000058, false);
          return false;
        }
      }
      qPicture.Close();
      qPicture.Params()[0].SetAsInteger(qPage.FieldByName(QStringLiteral("PAGE_KEY"))->AsInteger());
      qPicture.Open();
      for (qPicture.First(); !qPicture.Eof() && !progress->Canceled(); qPicture.Next()) {
        const QString name =
            FolderExportFileName(++n, AOptions, albumName, pageName,
                                 qPicture.FieldByName(QStringLiteral("DESCRIPTION"))->AsString(),
                                 qPicture.FieldByName(QStringLiteral("DATE"))->AsDate());
        progress->SetTask(name);
        const QString target = folder + QLatin1Char('/') + name;
        if (!copy(qPicture.FieldByName(QStringLiteral("PICTPATH"))->AsString(), target)) {
          ShowTips(TYPE_MSG_ERROR, copyError(1452, pageName, 1453, albumName, 1415, target), 0x9000057, false);
          return false;
        }
      }
    }
  }
  return true;
}

void ExportAlbumFolders(const QList<int>& pAlbKey, QWidget* AOwner) {
  TFolderExportOptions options;
  {
    TfExportImageSetting settings(AOwner);
    if (seams::Ui().ExecModal(&settings) != mrOk) return;
    options.WriteAlbum = settings.chkWriteAlbum->isChecked();
    options.WritePage = settings.chkWritePage->isChecked();
    options.WriteDesc = settings.chkWriteDesc->isChecked();
    options.WriteDate = settings.chkWriteDate->isChecked();
    options.ExportBackground = settings.chkExportBackground->isChecked();
  }
  TIniFile ini(GetSettingsFile());
  const QString last = ini.ReadString(QStringLiteral("Config"), QStringLiteral("ExportPictFolder"), QString());
  const QString base = seams::Ui().GetExistingDirectory(AOwner, Text(1416), last);
  if (base.isEmpty()) return;
  try {
    // The false result needs no handling because the failed copy already showed its message; an
    // exception is shown here instead.
    ExportAlbumFoldersTo(pAlbKey, options, base, AOwner);
  } catch (const std::exception& e) {
    ShowTips(TYPE_MSG_ERROR, QString::fromUtf8(e.what()), 0x9000057, false);
  }
  // The chosen folder is remembered even after a failed or cancelled run.
  ini.WriteString(QStringLiteral("Config"), QStringLiteral("ExportPictFolder"), base);
}

void ExportImageFile(QWidget* AForm, const QString& APictureName, const QString& APicturePath) {
  const QString ext = QFileInfo(APictureName).suffix().toLower();
  // The extension decides the filter and the suffix added below; any other extension gets no
  // filter and no added suffix.
  const bool jpeg = ext == QLatin1String("jpg") || ext == QLatin1String("jpeg");
  const bool bitmap = ext == QLatin1String("bmp");
  QString filter;
  if (jpeg)
    filter = Text(174) + QStringLiteral(" (*.jpg);;JPEG Image File (*.jpeg)");
  else if (bitmap)
    filter = QStringLiteral("Bitmaps (*.bmp)");
  QString target = seams::Ui().GetSaveFileName(AForm, QString(), QString(), filter);
  if (target.isEmpty()) return;
  if (QFileInfo(target).suffix().isEmpty()) {
    if (jpeg) target += QStringLiteral(".jpg");
    else if (bitmap) target += QStringLiteral(".bmp");
  }
  if (QFileInfo::exists(target) && !Ask(AForm, Text(147), Text(146), amYesNo)) return;
  if (!fu_CopyFile(APicturePath, target, false))
    ShowTips(TYPE_MSG_ERROR, WithWriteCause(Text(149) + QStringLiteral("\r\n\r\n") + Text(148), target), 0x9000015,
             false);
}

void ExportBackgroundFile(QWidget* AForm, const QString& ABackgroundName) {
  QString target = seams::Ui().GetSaveFileName(AForm, QString(), QString(), QString());
  if (target.isEmpty()) return;
  const int slash = target.lastIndexOf(QLatin1Char('/'));
  const int dot = target.lastIndexOf(QLatin1Char('.'));
  // The chosen extension gives way to the background's own: "/x/pic.png" with "bg.jpg" becomes
  // "/x/pic.jpg". A dot before the last slash, as in "/a.b/pic", is not taken for an extension.
  if (dot > slash) target.truncate(dot);
  const int bgDot = ABackgroundName.lastIndexOf(QLatin1Char('.'));
  // A background name without a dot leaves the target with no extension.
  if (bgDot >= 0) target += ABackgroundName.mid(bgDot);
  if (QFileInfo::exists(target) && !Ask(AForm, Text(151), Text(150), amYesNo)) return;
  // A name that is not a bare file name is reported as a failed write, and no copy is made.
  if (!IsBareFileName(ABackgroundName) || !fu_CopyFile(GetImageFilePath(ABackgroundName), target, false))
    ShowTips(TYPE_MSG_ERROR, WithWriteCause(Text(149) + QStringLiteral("\r\n\r\n") + Text(148), target), 0x9000016,
             false);
}
