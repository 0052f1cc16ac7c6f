/*
 * Turns catalogue rows into the files of a web site or a mail by filling template files, whose
 * %NAME% tokens are replaced with values read from the database. TW1TubeAlbumList::Process builds
 * one TW1TubeAlbum per album key, each album builds one TW1TubePage per page row, and each page
 * runs a single TW1TubePicture over its picture rows. Each level copies its settings down, gathers
 * the files it needs into FFileList and keeps its filled template lines. The Save methods, called
 * after Process, create folders, copy those files and write the lines; with Planned set they only
 * record the targets, which TWebSiteUndo uses to remove or restore them later. All levels share
 * the globals below, which CreateWebTubes resets at the start of a run and ReleaseWebTubes ends by
 * flushing the recorded work folders.
 */
#include "wnd/publish/WebTubes.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QRegularExpression>
#include <QSet>
#include <QThread>
#include <algorithm>

#include "cpn/MovingImage.h"
#include "db/IBQuery.h"
#include "dm/DataMod.h"
#include "lib/app/AppServices.h"
#include "lib/app/FileUtils.h"
#include "lib/app/PassCode.h"
#include "lib/forms/KnowMsg.h"
#include "lib/forms/WriteFailure.h"
#include "lib/jpeg/JpegCodec.h"
#include "lib/lan/PvCpn.h"
#include "lib/lan/QivLan.h"
#include "lib/picture/Frames.h"
#include "lib/picture/ImageUtils.h"
#include "platform/Delphi.h"
#include "platform/FileWrites.h"
#include "platform/Seams.h"
#include "platform/TextCodec.h"
#include "platform/WinColor.h"
#include "wnd/PageBackground.h"
#include "wnd/album/PassCodeDialogs.h"
#include "wnd/publish/MailComposer.h"

// Progress sink shared by every level; while it is null, logging, status text and progress steps
// are skipped.
IHTMLProgress* gHTMLProgress = nullptr;
// Read before each page and each picture; when set, the loop stops, returns false and sets
// gHTMLStopConfirm.
bool gHTMLUserStopped = false;
bool gHTMLStopConfirm = false;
// Reset by CreateWebTubes and passed with gWarnCnt to CalculStatistics when an album finishes.
int gErrCnt = 0;
// Only the first write failure of a run is kept here, with its errno; WebWriteFailed ignores any
// later ones.
QString gWebWriteFile;
int gWebWriteErrno = 0;
int gWarnCnt = 0;

namespace {
// dict: 269 270 271 272 273 274 275 276 277 278 279 280 281 282 283 284 285 286 287 288 289 290
// dict: 291 292 293 294 295 296 297 298 299 300 301 302 308 309 310 311 1135
const QString kSiteAddress = QStringLiteral("https://pictavo.example.org/");
const QString kViewer = QStringLiteral("PictavoViewer");

// Work folders recorded by SetWorkDirectory, each listed once, and flushed by ReleaseWebTubes.
QStringList gTempDirs;
// Set by CreateWebTubes and cleared by ReleaseWebTubes, so that a second release of the same run
// does nothing.
bool gWebTubeStarted = false;

// Text of the given key in the current language table.
QString T(int AKey) { return gQivLang.Text(AKey); }

// An empty folder stays empty, so that a caller appending a name gets a bare relative name; "out"
// becomes "out/" and "out/" is left as it is.
QString WithSlash(const QString& AFolder) {
  if (AFolder.isEmpty() || AFolder.endsWith(QLatin1Char('/'))) return AFolder;
  return AFolder + QLatin1Char('/');
}

// Returns false only when the file cannot be opened. CRLF is turned into LF, and the empty piece
// after a final newline is dropped, so "a\nb\n" gives two lines.
bool LoadLines(const QString& AFile, QStringList& ALines) {
  QFile f(AFile);
  if (!f.open(QIODevice::ReadOnly)) return false;
  QString text = textcodec::Decode(f.readAll());
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  ALines = text.split(QLatin1Char('\n'));
  if (!ALines.isEmpty() && ALines.last().isEmpty()) ALines.removeLast();
  return true;
}

QString GeneratedBy(bool AMail) {
  // The web and the mail versions use different text keys; the text is HTML-escaped inside the
  // link.
  return QStringLiteral("<A target=\"_blank\" href=\"%1\">%2</A>").arg(kSiteAddress, WebText(T(AMail ? 274 : 275)));
}

QString Flag(bool b) { return b ? QStringLiteral("1") : QStringLiteral("0"); }

// One row read by key with a bound parameter; false when there is none.
struct TRow {
  std::unique_ptr<TIBQuery> q;
  bool Find(const QString& ASql, int AKey) {
    q = std::make_unique<TIBQuery>();
    q->SetDatabase(&DM->PictavoDatabase);
    q->SetTransaction(&DM->PictavoTransaction);
    q->SetSQL(ASql);
    q->Params()[0].SetAsInteger(AKey);
    q->Open();
    q->FetchAll();
    q->First();
    return !q->Eof();
  }
  // These read the current row, so call them only after Find returned true.
  QString S(const char* AName) const { return q->FieldByName(QLatin1String(AName))->AsString(); }
  int I(const char* AName) const { return q->FieldByName(QLatin1String(AName))->AsInteger(); }
  bool IsNull(const char* AName) const { return q->FieldByName(QLatin1String(AName))->IsNull(); }
};

// The keys and names of the rows a query gives, in its order.
QList<QPair<int, QString>> KeysOf(const QString& ASql, int AKey) {
  // Column 0 is read as the key and column 1 as the name; the result is empty when the query finds
  // no row.
  QList<QPair<int, QString>> result;
  TRow r;
  if (!r.Find(ASql, AKey)) return result;
  for (; !r.q->Eof(); r.q->Next()) result << qMakePair(r.q->Fields(0)->AsInteger(), r.q->Fields(1)->AsString());
  return result;
}

// The generator runs inside its modal progress window: a turn of the loop
// lets that window's Cancel in, while the other windows and hand-overs wait.
void ProcessMessages() { QApplication::processEvents(); }
}  // namespace

// ------------------------------------------------------------------ variables

bool TW1TubeVariables::Add(const QString& pVariable, const QString& pValue) {
  // Names are upper-cased, and the first value given for a name wins: a later Add of the same
  // token returns false and leaves the earlier value in place.
  const QString name = pVariable.toUpper();
  if (FVariables.contains(name)) return false;
  FVariables << name;
  FValues << pValue;
  return true;
}

void TW1TubeVariables::Clear() {
  FVariables.clear();
  FValues.clear();
}

QString TW1TubeVariables::Apply(QString AText) const {
  // Tokens are replaced in the order they were added and without regard to case. Any token text
  // that an earlier value brings in is also replaced by a later token's value, so the order of Add
  // calls matters.
  for (int i = 0; i < FVariables.size(); ++i) AText.replace(FVariables[i], FValues[i], Qt::CaseInsensitive);
  return AText;
}

QStringList TW1TubeVariables::Apply(const QStringList& ALines) const {
  // An empty list is returned as it is, because splitting the empty joined text would give one
  // empty line. Values that hold newlines add lines to the result.
  if (ALines.isEmpty()) return ALines;
  return Apply(ALines.join(QLatin1Char('\n'))).split(QLatin1Char('\n'));
}

// ------------------------------------------------------------------ unit routines

QString FormatSlash(const QString& APath) {
  QString s = APath;
  return s.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

// Escapes the characters that HTML would read as markup, so that catalogue text can be placed into
// the templates.
QString WebText(const QString& AText) { return AText.toHtmlEscaped(); }

void AddLog(const QString& pText, int pType) {
  // Also lets pending events through, so that the progress window's Cancel can be pressed between
  // steps.
  if (!gHTMLProgress) return;
  gHTMLProgress->AddLog(pText, pType);
  ProcessMessages();
}

void WebWriteFailed(const QString& AFile, int AErrno) {
  // Only the first failure of a run is recorded and logged.
  if (!gWebWriteFile.isEmpty()) return;
  gWebWriteFile = AFile;
  gWebWriteErrno = AErrno;
  AddLog(WriteFailureText(AFile, AErrno), LOG_ERROR);
}

void SetStatusText(const QString& pText, bool pDelay) {
  if (!gHTMLProgress) return;
  gHTMLProgress->ShowStatus(pText);
  ProcessMessages();
  // The delay is a 150 ms sleep through the clock seam, which keeps the status text readable.
  if (pDelay) seams::Clock().Sleep(150);
}

// Resets every piece of shared state for a new run; it is called from Init of the object that owns
// the run.
void CreateWebTubes() {
  gHTMLUserStopped = false;
  gHTMLStopConfirm = false;
  gErrCnt = 0;
  gWarnCnt = 0;
  gWebWriteFile.clear();
  gWebWriteErrno = 0;
  gTempDirs.clear();
  gWebTubeStarted = true;
}

void ReleaseWebTubes() {
  if (!gWebTubeStarted) return;
  gWebTubeStarted = false;
  // Empties each work folder recorded since CreateWebTubes.
  for (const QString& d : gTempDirs) fu_FlushFolder(d);
  gTempDirs.clear();
}

void SetButtonsPositions(TW1TubeVariables& pVariables, bool pFullScreen, bool pShowCloseButton) {
  // Positions are chosen by the translated Print text: English and French have their own offsets,
  // and any other language uses 200 and 100. For example, in English, not full screen and with the
  // close button, m = 15 gives print 125 and close 75; without the close button it gives print 70
  // and close 0.
  const int m = pFullScreen ? 0 : 15;
  const QString print = T(278);
  QString p = QStringLiteral("200"), c = QStringLiteral("100");
  if (print == QLatin1String("Print")) {
    p = QString::number(m + (pShowCloseButton ? 110 : 55));
    c = pShowCloseButton ? QString::number(m + 60) : QStringLiteral("0");
  } else if (print == QLatin1String("Imprimer")) {
    p = QString::number(m + (pShowCloseButton ? 170 : 95));
    c = pShowCloseButton ? QString::number(m + 80) : QStringLiteral("0");
  }
  pVariables.Add(QStringLiteral("%PRINT-LEFT-POSITION%"), p);
  pVariables.Add(QStringLiteral("%CLOSE-LEFT-POSITION%"), c);
}

// The height is capped first, then the width, each time keeping the ratio and truncating. For
// example, 3000×1000 becomes 1500×500, and then, since 1500 is over 700, 700×trunc(500/(1500/700))
// = 700×233.
QSize FormatBigRatio(QSize ASize) {
  double w = ASize.width(), h = ASize.height();
  if (h > 500) {
    w = delphi::Trunc(w / (h / 500));
    h = 500;
  }
  if (w > 700) {
    h = delphi::Trunc(h / (w / 700));
    w = 700;
  }
  return QSize(int(w), int(h));
}

QString FormatInfoText(const QString& pText, int pWidth, int pTyp) {
  // The width is measured with 8-point Arial. The limit is the width, minus HEADER_WIDTH unless
  // the text is a description, minus 5.
  QFont font(QStringLiteral("Arial"));
  font.setPointSize(8);
  const QFontMetrics fm(font);
  const int limit = pWidth - (pTyp == TYPE_DESC ? 0 : HEADER_WIDTH) - 5;
  QString result = pText, kept = pText;
  int n = 0;
  // n grows by one on each turn, so the cut grows as well: after k turns k(k−1)/2 characters are
  // gone (0, 1, 3, 6, …) and "..." is appended. When nothing is left, a single space is returned.
  while (fm.horizontalAdvance(result) > limit) {
    kept = kept.left(std::max(0, int(kept.size()) - n));
    result = kept + QStringLiteral("...");
    ++n;
    if (result == QLatin1String("...")) {
      result = QStringLiteral(" ");
      break;
    }
  }
  return result;
}

TWebFiles TWebFiles::Installed(const QString& AProgramFolder) {
  // The installation's folders, whatever the case of their names.
  auto file = [&](const QString& ARelative) {
    // Each part of the relative path is matched against the disc with FindNameNoCase, so that
    // HTML/web also finds a folder whose name is written in another case; the trailing slash is
    // then chopped.
    QString path = WithSlash(AProgramFolder);
    for (const QString& part : ARelative.split(QLatin1Char('/'))) path = FindNameNoCase(path, part) + QLatin1Char('/');
    path.chop(1);
    return path;
  };
  TWebFiles f;
  f.Picture = file(QStringLiteral("HTML/web/picture.html"));
  f.View = file(QStringLiteral("HTML/web/view.html"));
  f.Page = file(QStringLiteral("HTML/web/page.html"));
  f.Menu = file(QStringLiteral("HTML/web/albmenu.html"));
  f.Empty = file(QStringLiteral("HTML/web/albempty.html"));
  f.Frame = file(QStringLiteral("HTML/web/album.html"));
  f.Index = file(QStringLiteral("HTML/web/idxalbum.html"));
  f.Item = file(QStringLiteral("HTML/web/idxitem.html"));
  f.Header = file(QStringLiteral("HTML/images/idxhead.jpg"));
  f.MenuBack = file(QStringLiteral("HTML/images/menuback.jpg"));
  f.ViewBack = file(QStringLiteral("HTML/images/pvalbm.jpg"));
  f.Includes = {file(QStringLiteral("HTML/includes/lib_slidemenu.js")), file(QStringLiteral("HTML/includes/standard.css"))};
  return f;
}

// ------------------------------------------------------------------ base

TW1TubeBase::~TW1TubeBase() {
  // Only the object that started the run in Init ends it.
  if (FManageDataset) ReleaseWebTubes();
}

void TW1TubeBase::Init(bool AParentIsGenerator) {
  // An object owned by a generator shares its parent's run, and the parent gives it a work folder.
  // Otherwise this object starts a run, then creates and records its own temporary folder.
  if (AParentIsGenerator) return;
  CreateWebTubes();
  FManageDataset = true;
  QString folder = GetTempFolder();
  QDir().mkpath(folder);
  SetWorkDirectory(folder);
}

void TW1TubeBase::SetWorkDirectory(const QString& pDirectory) {
  FWorkDirectory = WithSlash(pDirectory);
  // The folder is recorded once so that ReleaseWebTubes flushes it at the end of the run.
  if (!FWorkDirectory.isEmpty() && !gTempDirs.contains(FWorkDirectory)) gTempDirs << FWorkDirectory;
}

bool TW1TubeBase::CopyInto(const QString& AFile, const QString& ATarget, bool AOverwrite) {
  // While Planned is set, nothing is copied: the target is only listed, and the call counts as a
  // success.
  if (Planned) {
    *Planned << ATarget;
    return true;
  }
  (void)AOverwrite;
  // Replaced only once the copy is whole: a refused write keeps the file
  // that was there.
  if (fu_CopyFile(AFile, ATarget, false)) return true;
  // A failure with no write error code returns false without being logged here.
  if (fu_LastWriteError() != 0) WebWriteFailed(ATarget, fu_LastWriteError());
  return false;
}

bool TW1TubeBase::WriteLines(const QString& AFile, const QStringList& ALines) {
  // While planning, only the name is listed. Otherwise the lines are joined with LF, given a final
  // newline and written as UTF-8 through the atomic-write seam.
  if (Planned) {
    *Planned << AFile;
    return true;
  }
  try {
    seams::Files().WriteFileAtomic(AFile, (ALines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
  } catch (const EFileWriteError& e) {
    WebWriteFailed(e.FileName, e.Errno);
    return false;
  }
  return true;
}

bool TW1TubeBase::MakeFolder(const QString& AFolder) {
  if (Planned) {
    *Planned << WithSlash(AFolder);
    return true;
  }
  return QDir().mkpath(AFolder);
}

// ------------------------------------------------------------------ undoing a save

TWebSiteUndo::TWebSiteUndo(const QString& AFolder, const QStringList& APlanned) {
  // Each planned file is classed once. A file that exists is marked as replaced; an absent one is
  // marked as new, except when it is a dangling symbolic link, which goes into neither list.
  const QString root = QDir::cleanPath(AFolder);
  QSet<QString> folders, files;
  for (const QString& entry : APlanned) {
    const QString path = QDir::cleanPath(entry);
    const bool isFolder = entry.endsWith(QLatin1Char('/'));
    if (!isFolder && !files.contains(path)) {
      files.insert(path);
      if (QFileInfo::exists(path))
        FReplaced << path;
      else if (!QFileInfo(path).isSymLink())
        FNewFiles << path;
    }
    // Every folder from the entry up to the site's own folder.
    QString d = isFolder ? path : QFileInfo(path).path();
    // The walk goes up from the entry to the site folder and stops at the root or at a folder
    // already seen. Testing root plus "/" keeps /site2 from passing as inside /site, and an entry
    // outside the root adds no folder. For example, /site/album1/images/ records
    // /site/album1/images, /site/album1 and /site, and each one that does not exist yet is marked
    // as new.
    while ((d == root || d.startsWith(root + QLatin1Char('/'))) && !folders.contains(d)) {
      folders.insert(d);
      if (!QFileInfo::exists(d)) FNewFolders << d;
      if (d == root) break;
      d = QFileInfo(d).path();
    }
  }
  // Deepest first, so that a folder is empty when its turn comes.
  std::sort(FNewFolders.begin(), FNewFolders.end(),
            [](const QString& a, const QString& b) { return a.count(QLatin1Char('/')) > b.count(QLatin1Char('/')); });
}

TWebSiteUndo::~TWebSiteUndo() {
  // Unless Done or Undo already ran, the destructor puts the site back.
  if (!FSettled) Undo();
}

void TWebSiteUndo::KeepEarlier() {
  // Each replaced file is set aside and its pair (original, kept copy) is recorded; an empty
  // result records nothing. If any of these throws, the copies already set aside are put back
  // before the exception goes on.
  try {
    for (const QString& f : std::as_const(FReplaced)) {
      const QString kept = KeepFileAside(f);
      if (!kept.isEmpty()) FKept << qMakePair(f, kept);
    }
  } catch (...) {
    Undo();
    throw;
  }
}

void TWebSiteUndo::Undo() {
  FSettled = true;
  // Files created by the save are removed and the kept files are returned. A file that cannot be
  // put back is logged and the others still proceed.
  for (const QString& f : std::as_const(FNewFiles)) QFile::remove(f);
  for (const auto& k : std::as_const(FKept))
    if (!PutKeptFileBack(k.second, k.first))
      LogAppend(QStringLiteral("Cannot put back \"") + k.first + QStringLiteral("\" from \"") + k.second +
                QStringLiteral("\"."));
  FKept.clear();
  // A folder that holds anything else (put there meanwhile) stays.
  for (const QString& d : std::as_const(FNewFolders)) QDir().rmdir(d);
}

// Accepts the new site: the set-aside copies are deleted, and the destructor will no longer undo.
void TWebSiteUndo::Done() {
  FSettled = true;
  for (const auto& k : std::as_const(FKept)) QFile::remove(k.second);
  FKept.clear();
}

// ------------------------------------------------------------------ picture

TW1TubePicture::TW1TubePicture(TW1TubePage* AOwner) { Init(AOwner != nullptr); }

TW1TubePicture::~TW1TubePicture() = default;

void TW1TubePicture::SetFormatForMail(bool Value) {
  // The mail form uses flat names with no folder prefixes. The web form refers to images/ and to
  // ../includes/ from inside a page folder.
  FFormatForMail = Value;
  FIncludePath = Value ? QString() : QStringLiteral("../includes/");
  FImageExportFolder = Value ? QString() : QStringLiteral("images/");
}

QString TW1TubePicture::SmallName() const {
  // For example, key 42 gives "42small" on the web, and sequence 3 gives "IMAGE3" in a mail.
  return FFormatForMail ? QStringLiteral("IMAGE%1").arg(FSequentialNumber) : QStringLiteral("%1small").arg(FPictureKey);
}

bool TW1TubePicture::Process(int pPictureKey, bool pAnimation, int& pObjectHeight) {
  // Stays −1 unless the picture row is found and its stored file exists.
  pObjectHeight = -1;
  FFileList.clear();
  FVariables.Clear();
  FImageScripted.clear();
  FViewScripted.clear();

  // A picture that fails leaves no fragment: half-filled template text
  // would put raw tokens and missing pictures into its page.
  bool done = false;
  // Its destructor runs on every return. Unless done was set at the very end, it clears both
  // filled texts; FFileList keeps what it held.
  struct TDropOnFailure {
    bool& done;
    TW1TubePicture& self;
    ~TDropOnFailure() {
      if (done) return;
      self.FImageScripted.clear();
      self.FViewScripted.clear();
    }
  } drop{done, *this};

  TRow row;
  if (!row.Find(QStringLiteral("SELECT * FROM PICTURE WHERE PICT_KEY = ?"), pPictureKey)) {
    AddLog(T(288), LOG_ERROR);
    return false;
  }
  FPictureKey = pPictureKey;
  SetStatusText(T(280), true);
  const QString pictName = row.S("PICTPATH");
  const QString key = QString::number(pPictureKey);
  // Only a bare file name leads to a file in the images folder. A name with folder parts gives an
  // empty path and the picture fails.
  const QString storedFile = IsBareFileName(pictName) ? GetImageFilePath(pictName) : QString();
  // Named in the log lines, so the user knows which picture went wrong.
  const QString who = QStringLiteral(" (%1)").arg(pictName);
  if (storedFile.isEmpty() || !QFileInfo::exists(storedFile)) {
    AddLog(T(284) + who, LOG_ERROR);
    return false;
  }

  const int left = row.I("LEFT"), top = row.I("TOP"), width = row.I("WIDTH"), height = row.I("HEIGHT");
  const QString desc = delphi::Trim(row.S("DESCRIPTION"));
  const QString by = delphi::Trim(row.S("BY"));
  const QString place = delphi::Trim(row.S("PLACE"));
  // The date is shown only when SHOWDATE is "T" in any case and DATE is not null.
  const bool showDate = row.S("SHOWDATE").compare(QLatin1String("T"), Qt::CaseInsensitive) == 0 && !row.IsNull("DATE");
  const QString date = showDate ? TMailComposer::FormatDate(row.q->FieldByName(QStringLiteral("DATE"))->AsDateTime().date())
                                : QString();
  const QString frame = row.S("FRAME");

  // The caption's room is measured with the picture control itself.
  int W = width, H = height;
  {
    // The picture control is set up as it would be on screen. Its image gives W and H, and the
    // row's width and height stay in use when it has none.
    TMovingImage measure;
    measure.SetPictureID(pPictureKey);
    measure.StorePictureName(pictName);
    measure.SetImagesDir(QStringLiteral("IMAGES"));
    measure.SetPath(GetDatabaseFolder());
    try {
      measure.SetPicturePath(storedFile);
    } catch (const std::exception& e) {
      AddLog(QString::fromUtf8(e.what()) + who, LOG_ERROR);
      return false;
    }
    measure.SetBounds(left, top, width, height);
    measure.SetInfoDesc(desc);
    measure.SetInfoBy(by);
    measure.SetInfoPlace(place);
    measure.SetInfoDate(showDate ? delphi::DateTimeToDouble(row.q->FieldByName(QStringLiteral("DATE"))->AsDateTime()) : 0);
    measure.SetBounds(left, top, width, height);
    if (measure.imgPicture) {
      W = measure.imgPicture->width();
      H = measure.imgPicture->height();
    }
  }

  // For example, a width of 60 is never animated, even when animation is asked for.
  const bool animated = pAnimation && width > 60;
  // The bottom edge of the picture; the page keeps the largest of these for %TABLE-HEIGHT%.
  pObjectHeight = top + height;
  FViewFileName = key + QStringLiteral("view.html");

  // The image template is required. The view template is read only when a path was given for it.
  if (!QFileInfo::exists(FScriptImagePath) || !LoadLines(FScriptImagePath, FImageScripted)) {
    AddLog(T(285), LOG_ERROR);
    return false;
  }
  if (!FScriptViewPath.isEmpty() && (!QFileInfo::exists(FScriptViewPath) || !LoadLines(FScriptViewPath, FViewScripted))) {
    AddLog(T(286), LOG_ERROR);
    return false;
  }

  const bool detail = !desc.isEmpty() || showDate;
  // With a caption or a date, %IMG-HEIGHT% is one less than the measured height: H = 200 gives
  // 199.
  const int c = detail ? -1 : 0;
  const QString images = FormatSlash(FImageExportFolder);
  const QString nd = QStringLiteral(" n/d ");
  // An empty field shows " n/d " on the view page and takes the unavailable style class.
  auto orNd = [&](const QString& s) { return s.isEmpty() ? nd : WebText(s); };
  auto cls = [](bool has) { return has ? QStringLiteral("viewtexteinfo") : QStringLiteral("viewunavailableinfo"); };
  TW1TubeVariables& v = FVariables;
  // The order of these Add calls is the order of replacement in Apply.
  v.Add("%HIDE-DETAIL%", Flag(animated));
  v.Add("%SHOW-PRINT-BUTTON%", Flag(FShowPrintButton));
  v.Add("%SHOW-BACK-BUTTON%", Flag(FShowCloseButton));
  v.Add("%CLOSE-BUTTON-ACTION%", FFullScreen ? QStringLiteral("JavaScript:window.history.back();")
                                             : QStringLiteral("JavaScript:window.close();"));
  v.Add("%DETAIL-MODE%", Flag(detail));
  v.Add("%PAGE-TITLE%", WebText(desc.isEmpty() ? T(269) : T(269) + QStringLiteral(" [") + desc + QLatin1Char(']')));
  v.Add("%IMG-ID%", QString::number(FSequentialNumber));
  v.Add("%PLACE-HEAD-VIEW%", WebText(T(272)));
  v.Add("%PLACE-HEAD%", WebText(T(272)));
  v.Add("%PLACE-INFO%", WebText(FormatInfoText(place, W, TYPE_PLACE)));
  v.Add("%PLACE-INFO-VIEW%", orNd(place));
  v.Add("%VIEW-P-PLACE%", cls(!place.isEmpty()));
  v.Add("%BY-HEAD-VIEW%", WebText(T(273)));
  v.Add("%BY-HEAD%", WebText(T(273)));
  v.Add("%BY-INFO%", WebText(FormatInfoText(by, W, TYPE_BY)));
  v.Add("%BY-INFO-VIEW%", orNd(by));
  v.Add("%VIEW-P-BY%", cls(!by.isEmpty()));
  v.Add("%DATE-HEAD%", WebText(T(271)));
  v.Add("%DATE-HEAD-VIEW%", WebText(T(271)));
  v.Add("%DATE-INFO-VIEW%", showDate ? WebText(date) : nd);
  v.Add("%VIEW-P-DATE%", cls(showDate));
  v.Add("%DESC-HEAD-VIEW%", WebText(T(270)));
  v.Add("%DESC-HEAD%", WebText(T(270)));
  v.Add("%DESC-INFO-VIEW%", orNd(desc));
  v.Add("%VIEW-P-DESC%", cls(!desc.isEmpty()));
  v.Add("%DESC-INFO-DATE%",
        WebText(FormatInfoText(desc + (showDate ? QStringLiteral(" (") + date + QLatin1Char(')') : QString()), W, TYPE_DESC)));
  if (animated) {
    // An animated picture gets an empty hint.
    v.Add("%HINT-TEXT%", QString());
  } else {
    QStringList lines;
    // Each present field adds one line, made of its heading and its value; the lines are escaped
    // together and joined with newlines.
    if (!desc.isEmpty()) lines << T(270) + QLatin1Char(' ') + desc;
    if (showDate) lines << T(271) + QLatin1Char(' ') + date;
    if (!place.isEmpty()) lines << T(272) + QLatin1Char(' ') + place;
    if (!by.isEmpty()) lines << T(273) + QLatin1Char(' ') + by;
    // Put straight into the texts: a registered value could not hold it
    // before the tokens that follow.
    const QString hint = WebText(lines.join(QLatin1Char('\n')));
    for (QStringList* l : {&FImageScripted, &FViewScripted})
      if (!l->isEmpty()) *l = l->join(QLatin1Char('\n')).replace(QStringLiteral("%HINT-TEXT%"), hint, Qt::CaseInsensitive).split(QLatin1Char('\n'));
  }
  // A mail refers to IMAGE<sequence>, while the web form refers to images/<key>small.jpg.
  v.Add("%SIZED-IMG-FILE%", FFormatForMail ? QStringLiteral("IMAGE%1").arg(FSequentialNumber) : images + key + QStringLiteral("small.jpg"));
  v.Add("%VIEW-IMG-FILE%", FViewFileName);
  v.Add("%OBJECT-NAME%", QStringLiteral("pict") + key);
  v.Add("%OBJECT-LEFT%", QString::number(left));
  // Pages place pictures below the menu, so the menu height is taken off the stored top.
  v.Add("%OBJECT-TOP%", QString::number(top - FMenuHeight));
  v.Add("%IMG-WIDTH%", QString::number(W));
  v.Add("%DET-WIDTH-AND-4%", QString::number(W + 4));
  v.Add("%DET-WIDTH%", QString::number(W));
  v.Add("%BIG-SIZE-IMAGE%", images + key + QStringLiteral("big.jpg"));
  v.Add("%VIEW-BACK%", images + QFileInfo(FViewBackImg).fileName());
  v.Add("%IMG-HEIGHT%", QString::number(H + c));
  v.Add("%USER-MESSAGE%", WebText(FUserMessage));
  v.Add("%PICTAVO-VIEWER%", kViewer);
  v.Add("%GENERATED-BY%", GeneratedBy(FFormatForMail));
  v.Add("%COPYRIGHTS%", WebText(T(276)));
  v.Add("%CLOSE%", WebText(T(277)));
  v.Add("%PRINT%", WebText(T(278)));
  SetButtonsPositions(v, FFullScreen, FShowCloseButton);
  v.Add("%IMG-ID-ANIM%", animated ? QString::number(FSequentialNumber) : QStringLiteral("-1"));
  v.Add("%START-BIG-IMG-LINK%", QStringLiteral("<A href=\"%1\">").arg(images + key + QStringLiteral("big.jpg")));
  v.Add("%END-BIG-IMG-LINK%", QStringLiteral("</A>"));
  v.Add("%START-VIEW-LINK%",
        QStringLiteral("<A href=\"JavaScript:OpenImage('%1', %2)\">").arg(FViewFileName, Flag(FFullScreen)));
  v.Add("%END-VIEW-LINK%", QStringLiteral("</A>"));

  // The file is decoded only to learn its size for the view page; a missing or unreadable file
  // fails the picture.
  const QString imageFile = GetImageFilePath(pictName);
  if (!QFileInfo::exists(imageFile)) {
    AddLog(T(287) + who, LOG_ERROR);
    return false;
  }
  QImage picture;
  try {
    picture = jpegcodec::DecodeFile(imageFile);
  } catch (const std::exception& e) {
    AddLog(QString::fromUtf8(e.what()) + who, LOG_ERROR);
    return false;
  }
  if (picture.isNull()) {
    AddLog(T(287) + who, LOG_ERROR);
    return false;
  }
  const QSize view = FormatBigRatio(picture.size());
  v.Add("%VIEW-IMG-WIDTH%", QString::number(view.width()));
  v.Add("%VIEW-IMG-HEIGHT%", QString::number(view.height()));
  v.Add("%INCLUDES-PATH%", FIncludePath);

  // The view text stays empty when no view template was read.
  FImageScripted = v.Apply(FImageScripted);
  FViewScripted = v.Apply(FViewScripted);

  QDir().mkpath(FWorkDirectory);
  const QString big = FWorkDirectory + key + QStringLiteral("big.jpg");
  // Old copies are removed first so that a failed resize cannot leave an earlier picture in the
  // work folder.
  QFile::remove(FWorkDirectory + key + QStringLiteral("small.jpg"));
  QFile::remove(big);

  SetStatusText(T(281) + QLatin1Char(' ') + key + QStringLiteral("big.jpg"), false);
  try {
    // A copy at 100 % scale and JPEG quality 90. A false result fails the picture without a log
    // line here.
    if (!IU_JpegFileResize(imageFile, big, 100, 100, RESIZE_MODE_PERCENT, 90, false)) return false;
  } catch (const EFileWriteError& e) {
    WebWriteFailed(e.FileName, e.Errno);
    return false;
  } catch (const std::exception& e) {
    AddLog(QString::fromUtf8(e.what()) + who, LOG_ERROR);
    return false;
  }

  SetStatusText(T(281) + QLatin1Char(' ') + key + QStringLiteral("small.jpg"), false);
  const QString small = FWorkDirectory + SmallName() + QStringLiteral(".jpg");
  // The small image takes the row's width and height exactly, ignoring the ratio and never smaller
  // than 1 pixel; it is converted to RGB888 before JPEG encoding.
  QImage sized = picture.scaled(std::max(1, width), std::max(1, height), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                     .convertToFormat(QImage::Format_RGB888);
  // A frame is drawn only when frames are shown, the row names one, a frame list exists and that
  // list knows the frame.
  if (FShowFrame && !frame.isEmpty() && gFramesList)
    if (TPictFrameSetting* s = gFramesList->GetFrameSetting(frame)) UI_SetPictureFrame(sized, s);
  try {
    jpegcodec::EncodeFile(sized, small, 90);
  } catch (const EFileWriteError& e) {
    WebWriteFailed(e.FileName, e.Errno);
    return false;
  } catch (const std::exception& e) {
    AddLog(QString::fromUtf8(e.what()) + who, LOG_ERROR);
    return false;
  }
  FFileList << small;

  // On the web, the view page is written to the work folder, and the big image, the view page and
  // the view background are listed for copying. A mail lists the include files instead and carries
  // no big image or view page.
  if (!FFormatForMail) {
    if (!WriteLines(FWorkDirectory + FViewFileName, FViewScripted)) return false;
    FFileList << big << FWorkDirectory + FViewFileName;
    if (!FViewBackImg.isEmpty()) FFileList << FViewBackImg;
  } else {
    FFileList << FIncludeFiles;
  }
  // Marks success, so that the drop guard keeps the filled texts.
  done = true;
  return true;
}

bool TW1TubePicture::SaveView(const QString& pFolder, const QString& pFileName) {
  // A blank name falls back to the view file name set by Process.
  const QString name = pFileName.trimmed().isEmpty() ? FViewFileName : pFileName;
  return WriteLines(WithSlash(pFolder) + name, FViewScripted);
}

bool TW1TubePicture::SaveSmallImage(const QString& pFolder) {
  const QString name = SmallName() + QStringLiteral(".jpg");
  // Copies from the work folder the small image that Process made.
  return CopyInto(FWorkDirectory + name, WithSlash(pFolder) + name, true);
}

// ------------------------------------------------------------------ page

TW1TubePage::TW1TubePage(TW1TubeAlbum* AOwner) { Init(AOwner != nullptr); }

void TW1TubePage::SetFormatForMail(bool Value) {
  FFormatForMail = Value;
  FIncludePath = Value ? QString() : QStringLiteral("../includes/");
  FImageExportFolder = Value ? QString() : QStringLiteral("images/");
}

bool TW1TubePage::Process(int pPageKey, bool pAnimation) {
  // FImageCount gives each picture its sequence number. With three pictures they get 1, 2 and 3,
  // the logo becomes IMAGE4, and a background becomes IMAGE5.
  FVariables.Clear();
  QStringList fragments;
  int tallest = -1;
  FFileList.clear();
  FScripted.clear();
  FImageCount = 1;

  // One picture object serves every picture of the page. The settings are copied in once, and only
  // its sequence number changes per picture.
  TW1TubePicture pict(this);
  pict.SetWorkDirectory(FWorkDirectory);
  pict.FScriptImagePath = FScriptImagePath;
  pict.FScriptViewPath = FScriptViewPath;
  pict.FMenuHeight = FMenuHeight;
  pict.FViewBackImg = FViewBackImg;
  pict.SetFormatForMail(FFormatForMail);
  pict.FShowCloseButton = FShowCloseButton;
  pict.FFullScreen = FFullScreen;
  pict.FShowPrintButton = FShowPrintButton;
  pict.FShowFrame = FShowFrame;
  pict.FIncludeFiles = FPictIncludeFiles;

  TRow page;
  const bool found = page.Find(QStringLiteral("SELECT * FROM \"PAGE\" WHERE PAGE_KEY = ?"), pPageKey);
  QString pageName, bgPict, bgMode;
  int bgColor = 0xFFFFFF;
  // A missing page row is logged but not fatal. The page is still built with an empty name, a
  // white background and no pictures.
  if (!found) {
    AddLog(T(291), LOG_ERROR);
  } else {
    pageName = page.S("NAME");
    bgPict = page.S("BGPICTPATH");
    bgMode = page.S("BGPICTSTRECH");
    // A null BGCOLOR means white.
    bgColor = page.IsNull("BGCOLOR") ? 0xFFFFFF : page.I("BGCOLOR");
    AddLog(T(289) + QStringLiteral(" \"") + pageName + QStringLiteral("\"."), LOG_INFORMATION);
    const auto pictures = KeysOf(QStringLiteral("SELECT PICT_KEY, PICTPATH FROM PICTURE WHERE PICTPAGE_KEY = ? ORDER BY PICT_KEY"), pPageKey);
    if (pictures.isEmpty()) {
      AddLog(T(290), LOG_WARNING);
    } else if (gHTMLProgress) {
      gHTMLProgress->StartPage(pageName, int(pictures.size()));
    }
    for (const auto& p : pictures) {
      // A stop returns false before the page template is read, so the page keeps no text from this
      // run.
      if (gHTMLUserStopped) {
        gHTMLStopConfirm = true;
        return false;
      }
      SetStatusText(T(279), true);
      pict.FSequentialNumber = FImageCount;
      int h = -1;
      // A picture that fails does not stop the page. Its files are merged without duplicates, and
      // whatever GetDHTML gives is still appended.
      pict.Process(p.first, pAnimation, h);
      for (const QString& f : pict.FFileList)
        if (!FFileList.contains(f)) FFileList << f;
      fragments << pict.GetDHTML();
      tallest = std::max(tallest, h);
      ++FImageCount;
      if (gHTMLProgress) gHTMLProgress->StepPicture();
      ProcessMessages();
    }
  }

  FVariables.Add("%PAGE-TITLE%", WebText(T(269) + QStringLiteral(" [") + pageName + QLatin1Char(']')));
  FVariables.Add("%TABLE-HEIGHT%", QString::number(tallest));
  FVariables.Add("%LOGO-IMAGE%", QStringLiteral("IMAGE%1").arg(FImageCount));
  const bool backgroundShown = FShowBackground && !delphi::Trim(bgPict).isEmpty();
  if (backgroundShown) {
    ++FImageCount;
    // The background is copied into the work folder under xback<page key>.jpg, and SaveFiles later
    // places it in the images folder.
    const QString copy = FWorkDirectory + QStringLiteral("xback%1.jpg").arg(pPageKey);
    FVariables.Add("%BODY-BACKGROUND%",
                   QStringLiteral("background=\"%1\"")
                       .arg(FFormatForMail ? QStringLiteral("cid:IMAGE%1").arg(FImageCount)
                                           : FormatSlash(FImageExportFolder) + QStringLiteral("xback%1.jpg").arg(pPageKey)));
    const QString source = IsBareFileName(bgPict) ? GetImageFilePath(bgPict) : QString();
    // A background that is not a bare file name, or whose file is gone, fails the page.
    if (source.isEmpty() || !QFileInfo::exists(source)) {
      AddLog(T(293), LOG_ERROR);
      return false;
    }
    QFile::remove(copy);
    if (!fu_CopyFile(source, copy, false)) {
      if (fu_LastWriteError() != 0) WebWriteFailed(copy, fu_LastWriteError());
      AddLog(T(292), LOG_ERROR);
      return false;
    }
    FFileList << copy;
  } else {
    FVariables.Add("%BODY-BACKGROUND%", QString());
  }
  const QColor rgb = wincolor::ToQColor(bgColor);
  // The colour is written as six hex digits; for example, red 255, green 128 and blue 0 give
  // "#ff8000".
  QString bodyStyle = QString::asprintf("background-color: #%.2x%.2x%.2x", rgb.red(), rgb.green(), rgb.blue());
  // The picture's layout style is added only when the background picture is shown.
  if (backgroundShown) bodyStyle += pagebg::CssLayout(bgMode);
  FVariables.Add("%BODY-BGCOLOR%", QStringLiteral("style=\"%1\"").arg(bodyStyle));
  FVariables.Add("%INCLUDES-PATH%", FIncludePath);
  FVariables.Add("%GENERATED-BY%", GeneratedBy(FFormatForMail));
  FVariables.Add("%COPYRIGHTS%", WebText(T(276)));
  FVariables.Add("%PICTAVO-VIEWER%", kViewer);

  if (!QFileInfo::exists(FPageScriptFile) || !LoadLines(FPageScriptFile, FScripted)) {
    AddLog(T(294), LOG_ERROR);
    return false;
  }
  FScripted = FVariables.Apply(FScripted);
  QString section;
  for (const QString& f : fragments) section += f + QLatin1Char('\n');
  // The picture fragments go in after Apply, so the page's own values are never replaced inside
  // the fragments.
  FScripted = FScripted.join(QLatin1Char('\n')).replace(QStringLiteral("%IMAGE-SECTION%"), section, Qt::CaseInsensitive).split(QLatin1Char('\n'));
  // In a mail, the page's include files are sent with it.
  if (FFormatForMail) FFileList << FPageIncludeFiles;
  return true;
}

// Empty entries are skipped. Names ending in lower-case ".jpg" go into the images subfolder and
// all others into the folder itself. The first copy that fails stops the loop.
bool TW1TubeBase::SaveFiles(const QString& AFolder, const QStringList& AFiles, const QString& AImages) {
  for (const QString& f : AFiles) {
    if (f.isEmpty()) continue;
    const QFileInfo info(f);
    const QString target = (f.endsWith(QLatin1String(".jpg")) ? AFolder + AImages : AFolder) + info.fileName();
    if (!CopyInto(f, target, false)) return false;
  }
  return true;
}

bool TW1TubePage::SavePage(const QString& pFolder, const QString& pFileName) {
  const QString folder = WithSlash(pFolder);
  // The images subfolder must exist before the files are copied into it; the page text is written
  // last.
  if (!MakeFolder(folder + FImageExportFolder)) return false;
  if (!SaveFiles(folder, FFileList, FImageExportFolder)) return false;
  return WriteLines(folder + pFileName, FScripted);
}

// ------------------------------------------------------------------ album

TW1TubeAlbum::TW1TubeAlbum(TW1TubeAlbumList* AOwner) { Init(AOwner != nullptr); }

TW1TubeAlbum::~TW1TubeAlbum() { ResemWebPagesList(); }

// The recount guard reports the error and warning counts on every return, early ones included.
bool TW1TubeAlbum::Process(int pAlbumKey, bool pAnimation) {
  FVariables.Clear();
  int c = 0;
  bool result = false;
  struct TRecount {
    ~TRecount() {
      if (gHTMLProgress) gHTMLProgress->CalculStatistics(gErrCnt, gWarnCnt);
    }
  } recount;
  FFileList.clear();
  FScriptedMenu.clear();
  ResemWebPagesList();

  QList<QPair<int, QString>> pages;
  TRow album;
  if (!album.Find(QStringLiteral("SELECT * FROM ALBUM WHERE ALBUM_KEY = ?"), pAlbumKey)) {
    AddLog(T(297), LOG_ERROR);
  } else {
    const QString name = album.S("NAME");
    const QString stored = album.S("PASSWORD");
    if (!stored.isEmpty()) {
      // The prompt's parent is the progress window when that window is a widget.
      TfPassword prompt(qobject_cast<QWidget*>(gHTMLProgress ? dynamic_cast<QObject*>(gHTMLProgress) : nullptr));
      prompt.lblAlbumName->setText(name);
      seams::Ui().ExecModal(&prompt);
      // Any result other than 1 refuses the album.
      if (prompt.ResultValue() != 1) {
        // A refused album is a failure the log must show, not a quiet stop.
        AddLog(T(1135) + QStringLiteral(" \"") + name + QStringLiteral("\""), LOG_ERROR);
        return false;
      }
      // A wrong code shows a tip as well as logging the error.
      if (!CheckPassCode(prompt.edPassword->text(), stored)) {
        ShowTips(TYPE_MSG_ERROR, T(1135), 0x9000040, false);
        AddLog(T(1135) + QStringLiteral(" \"") + name + QStringLiteral("\""), LOG_ERROR);
        return false;
      }
    }
    AddLog(T(295) + QStringLiteral(" \"") + name + QStringLiteral("\"."), LOG_INFORMATION);
    FAlbumName = name;
    FAlbumTheme = album.S("ALBUMTHEME");
    FAlbumDescription = album.S("DESCRIPTION");

    // Pages come in the order of their ORDER column, and their keys break any tie.
    pages = KeysOf(QStringLiteral("SELECT PAGE_KEY, NAME FROM \"PAGE\" WHERE PAGEALBUM_KEY = ? ORDER BY \"ORDER\", PAGE_KEY"),
                   pAlbumKey);
    if (pages.isEmpty()) {
      AddLog(T(296), LOG_WARNING);
    } else {
      SetStatusText(T(283), true);
      c = int(pages.size());
      if (gHTMLProgress) gHTMLProgress->StartAlbum(name, c);
      // Each page object is listed before it is processed, so SaveAlbum saves it even when its
      // Process failed; the result of page Process is not checked.
      for (const auto& p : pages) {
        if (gHTMLUserStopped) {
          gHTMLStopConfirm = true;
          return false;
        }
        auto page = std::make_unique<TW1TubePage>(this);
        TW1TubePage& pg = *page;
        FWebPagesList.push_back(std::move(page));
        pg.FScriptImagePath = FScriptImagePath;
        pg.SetWorkDirectory(FWorkDirectory);
        pg.FScriptViewPath = FScriptViewPath;
        pg.FPageScriptFile = FPageScriptFile;
        pg.FMenuHeight = FMenuHeight;
        pg.FViewBackImg = FViewBackImg;
        pg.FMenuTitle = p.second;
        pg.FShowCloseButton = FShowCloseButton;
        pg.FShowBackground = FShowBackground;
        pg.FFullScreen = FFullScreen;
        pg.FShowPrintButton = FShowPrintButton;
        pg.FShowFrame = FShowFrame;
        pg.Process(p.first, pAnimation);
        if (gHTMLProgress) gHTMLProgress->StepPage();
        ProcessMessages();
      }
    }
  }

  QString options;
  // Option i+1 matches the folder page<i+1> that SaveAlbum writes.
  for (int i = 0; i < c; ++i)
    options += QStringLiteral("<OPTION VALUE=\"%1\">%2</OPTION>").arg(i + 1).arg(WebText(pages[i].second));
  // An album with no page opens the empty-album template by its file name. That file is listed for
  // copying and, not being a .jpg, lands in the album folder itself.
  FVariables.Add("%DEFAULT-PAGE-MENU%", c < 1 ? QFileInfo(FScriptEmptyAlbum).fileName() : QStringLiteral("page1/page1.html"));
  FVariables.Add("%OPTION-ITEMS%", options);
  FVariables.Add("%PAGE-FILE-NAME%", QStringLiteral("page"));
  FVariables.Add("%PAGE-FILE-EXTENSION%", QStringLiteral(".html"));
  FVariables.Add("%INCLUDES-PATH%", QStringLiteral("includes/"));
  FVariables.Add("%CLOSE%", WebText(T(277)));
  FVariables.Add("%PRINT%", WebText(T(278)));
  FVariables.Add("%PICTAVO-VIEWER%", kViewer);
  FVariables.Add("%SHOW-PRINT-BUTTON%", Flag(FShowPrintButton));
  FVariables.Add("%SHOW-CLOSE-BUTTON%", Flag(FShowCloseButton));
  // The buttons are placed as in full screen, with no margin.
  SetButtonsPositions(FVariables, true, FShowCloseButton);
  FVariables.Add("%BACKGROUND-MENU%", QStringLiteral("images/") + QFileInfo(FBackMenuFile).fileName());
  // The album's own name and theme, for the frame page's title and header.
  FVariables.Add("%ALBUM-NAME%", WebText(FAlbumName));
  FVariables.Add("%ALBUM-THEME%", WebText(FAlbumTheme));
  if (!FBackMenuFile.isEmpty()) FFileList << FBackMenuFile;
  if (c < 1) FFileList << FScriptEmptyAlbum;

  // Both the menu template and the frame template are required; a failure here discards the
  // album's menu and index texts.
  if (!QFileInfo::exists(FScriptMenuFile) || !LoadLines(FScriptMenuFile, FScriptedMenu)) {
    AddLog(T(298), LOG_ERROR);
    return false;
  }
  if (!QFileInfo::exists(FScriptFrameFile) || !LoadLines(FScriptFrameFile, FScriptedIndex)) {
    AddLog(T(299), LOG_ERROR);
    return false;
  }
  FScriptedMenu = FVariables.Apply(FScriptedMenu);
  FScriptedIndex = FVariables.Apply(FScriptedIndex);
  result = true;
  return result;
}

// Writes images/, includes/, then page<i>/page<i>.html for each page in turn, the album's files,
// the menu under its template's name and the index as pFileName.
bool TW1TubeAlbum::SaveAlbum(const QString& pFolder, const QString& pFileName) {
  SetStatusText(T(282), false);
  const QString folder = WithSlash(pFolder);
  // While planning, no progress lines are logged.
  if (!Planned) AddLog(T(308), LOG_INFORMATION);
  if (!MakeFolder(folder + QStringLiteral("images")) || !MakeFolder(folder + QStringLiteral("includes"))) return false;
  for (const QString& f : FIncludeFiles) {
    const QString name = QFileInfo(f).fileName();
    if (!Planned) AddLog(T(309) + QLatin1Char(' ') + name, LOG_INFORMATION);
    if (!CopyInto(f, folder + QStringLiteral("includes/") + name, true)) return false;
  }
  for (size_t i = 0; i < FWebPagesList.size(); ++i) {
    const QString page = QStringLiteral("page%1").arg(i + 1);
    if (!Planned) AddLog(T(310) + QLatin1Char(' ') + folder + page, LOG_INFORMATION);
    TW1TubePage& pg = *FWebPagesList[i];
    // Planning is passed down to each page only for its own save, then removed.
    pg.Planned = Planned;
    const bool ok = pg.SavePage(folder + page, page + QStringLiteral(".html"));
    pg.Planned = nullptr;
    if (!ok) return false;
  }
  if (!SaveFiles(folder, FFileList, QStringLiteral("images/"))) return false;
  if (!Planned) AddLog(T(310), LOG_INFORMATION);
  if (!WriteLines(folder + QFileInfo(FScriptMenuFile).fileName(), FScriptedMenu)) return false;
  if (!WriteLines(folder + pFileName, FScriptedIndex)) return false;
  if (!Planned) AddLog(T(311), LOG_INFORMATION);
  return true;
}

// ------------------------------------------------------------------ album list

TW1TubeAlbumList::TW1TubeAlbumList() { Init(false); }

TW1TubeAlbumList::~TW1TubeAlbumList() { FWebAlbumsList.clear(); }

// The item template is read once and filled again for each album. Any album that fails stops the
// whole list.
bool TW1TubeAlbumList::Process(const QList<int>& pAlbumKeys, bool pAnimation) {
  FVariables.Clear();
  QString entries;
  int n = 0;
  FScripted.clear();
  FFileList.clear();
  FWebAlbumsList.clear();

  QStringList item;
  if (!QFileInfo::exists(FItemScriptFile) || !LoadLines(FItemScriptFile, item)) {
    AddLog(T(300), LOG_ERROR);
    return false;
  }
  const QString itemText = item.join(QLatin1Char('\n'));
  for (int key : pAlbumKeys) {
    ++n;
    auto album = std::make_unique<TW1TubeAlbum>(this);
    TW1TubeAlbum& a = *album;
    FWebAlbumsList.push_back(std::move(album));
    a.FIncludeFiles = FIncludeFiles;
    a.FScriptImagePath = FScriptImagePath;
    a.FScriptViewPath = FScriptViewPath;
    a.FPageScriptFile = FPageScriptFile;
    a.FViewBackImg = FViewBackImg;
    a.FMenuHeight = FMenuHeight;
    a.FScriptMenuFile = FScriptMenuFile;
    a.FScriptEmptyAlbum = FScriptEmptyAlbum;
    a.FScriptFrameFile = FScriptFrameFile;
    a.FBackMenuFile = FBackMenuFile;
    a.FShowCloseButton = FShowCloseButton;
    a.SetWorkDirectory(FWorkDirectory);
    a.FShowBackground = FShowBackground;
    // An album opened in a new window is built in full-screen form.
    a.FFullScreen = FAlbumNewWindow;
    a.FShowPrintButton = FShowPrintButton;
    a.FShowFrame = FShowFrame;
    if (!a.Process(key, pAnimation)) {
      AddLog(T(301), LOG_ERROR);
      return false;
    }
    // Album n is saved as album<n>/album<n>.html, the same name SaveList uses.
    const QString link = QStringLiteral("album%1/album%1.html").arg(n);
    QStringList descLines;
    // The description is split on any line ending, escaped line by line and joined with <BR>.
    for (const QString& l : a.FAlbumDescription.split(QRegularExpression(QStringLiteral("\r\n|\r|\n"))))
      descLines << WebText(l);
    QString entry = itemText;
    entry.replace(QStringLiteral("%ALBUM-NAME%"), WebText(a.FAlbumName), Qt::CaseInsensitive);
    entry.replace(QStringLiteral("%ALBUM-THEME%"), WebText(a.FAlbumTheme), Qt::CaseInsensitive);
    entry.replace(QStringLiteral("%ALBUM-DESCRIPTION%"), descLines.join(QStringLiteral("<BR>")), Qt::CaseInsensitive);
    // In a new window the link goes through the page's OpenAlbum script; otherwise it is a plain
    // relative link.
    entry.replace(QStringLiteral("%ALBUM-LINK%"),
                  FAlbumNewWindow ? QStringLiteral("JavaScript:OpenAlbum('") + link + QStringLiteral("')") : link,
                  Qt::CaseInsensitive);
    entries += entry + QLatin1Char('\n');
    if (gHTMLProgress) gHTMLProgress->IncAlbumCount();
  }

  FVariables.Add("%INDEX-TITLE-PAGE%", WebText(FIndexTitlePage));
  FVariables.Add("%INCLUDES-PATH%", QStringLiteral("includes/"));
  FVariables.Add("%HEADER-FILE-NAME%", QStringLiteral("images/") + QFileInfo(FHeaderImageFile).fileName());
  FVariables.Add("%GENERATED-BY%", GeneratedBy(false));
  FVariables.Add("%COPYRIGHTS%", WebText(T(276)));
  FVariables.Add("%PICTAVO-VIEWER%", kViewer);
  if (!FHeaderImageFile.isEmpty()) FFileList << FHeaderImageFile;

  if (!QFileInfo::exists(FListScriptFile) || !LoadLines(FListScriptFile, FScripted)) {
    AddLog(T(302), LOG_ERROR);
    return false;
  }
  FScripted = FVariables.Apply(FScripted);
  // The album entries go in after Apply, so the list's values are never replaced inside them.
  FScripted = FScripted.join(QLatin1Char('\n')).replace(QStringLiteral("%ALBUMS-LIST-ITEMS%"), entries, Qt::CaseInsensitive).split(QLatin1Char('\n'));
  return true;
}

bool TW1TubeAlbumList::SaveList(const QString& pFolder, const QString& pFileName) {
  const QString folder = WithSlash(pFolder);
  // The albums are saved in order as album1, album2 and so on, with Planned passed down only
  // during each save; the list's own files and index page come last.
  if (!MakeFolder(folder + QStringLiteral("images")) || !MakeFolder(folder + QStringLiteral("includes"))) return false;
  for (const QString& f : FIncludeFiles)
    if (!CopyInto(f, folder + QStringLiteral("includes/") + QFileInfo(f).fileName(), true)) return false;
  for (size_t i = 0; i < FWebAlbumsList.size(); ++i) {
    const QString name = QStringLiteral("album%1").arg(i + 1);
    TW1TubeAlbum& a = *FWebAlbumsList[i];
    a.Planned = Planned;
    const bool ok = a.SaveAlbum(folder + name, name + QStringLiteral(".html"));
    a.Planned = nullptr;
    if (!ok) return false;
  }
  if (!SaveFiles(folder, FFileList, QStringLiteral("images/"))) return false;
  return WriteLines(folder + pFileName, FScripted);
}
