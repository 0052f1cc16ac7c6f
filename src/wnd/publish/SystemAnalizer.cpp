/*
 * Runs a one-time check of the catalogue database and the images folder, shows the findings as a
 * text report, and lets the user save that report or mail it to support. When the window is first
 * shown, a single-shot timer starts TimerTimer. TimerTimer collects lines in FReport through
 * system statistics, catalogue counts, an optional repair, double references and lost files. Flush
 * copies FReport into the read-only memo at each stage. Every read and write goes through one
 * transaction of the window's own, shared by ibQuery1 (reads), ibQuery2 (repair statements) and
 * ibTable (deletions); NewTransaction is each commit point. Sending hands the report and the
 * program log to the SMTP client, whose signals drive SmtpCommand, SmtpResponse and SmtpClosed;
 * while FSending is set, Cancel, Escape and reject are ignored.
 */
#include "wnd/publish/SystemAnalizer.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QScrollBar>
#include <QShowEvent>
#include <QTextDocument>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

#include "platform/ProgramLocale.h"
#include "db/IBDatabase.h"
#include "db/IBQuery.h"
#include "db/IBTable.h"
#include "dm/DataMod.h"
#include "lib/app/AppServices.h"
#include "lib/app/FileUtils.h"
#include "lib/app/SysInfo.h"
#include "lib/forms/AskMsg.h"
#include "lib/forms/KnowMsg.h"
#include "lib/lan/PvCpn.h"
#include "lib/lan/CountText.h"
#include "lib/lan/QivLan.h"
#include "lib/skin/Skins.h"
#include "platform/Delphi.h"
#include "platform/Seams.h"
#include "platform/SmtpClient.h"
#include "wnd/publish/SendMail.h"
#include "platform/WinColor.h"

// The only recipient of the diagnostic mail.
const QString PV_SUPPORT_MAILBOX = QStringLiteral("support@pictavo.net");

namespace {
// Picture indices given to SetBandBitmap and SetBitmapGlyph in FormCreate.
constexpr int kBandPicture = 5;
constexpr int kButtonsPicture = 1;
// Shown when the message could not be built or handed to the client (btnSendClick's catch); the
// next key is shown when the session closed with a non-zero code.
constexpr int MSG_DIAGNOSTIC_PREPARE_FAILED = 0x900002E;
constexpr int MSG_DIAGNOSTIC_SEND_FAILED = 0x900002F;
// The subject is fixed and not taken from the language texts.
const QString kSubject = QStringLiteral("Pictavo : DIAGNOSTIC FILE");
// Attached from the program folder; it is joined to GetProgramFolder() with no separator added.
const QString kLogFile = QStringLiteral("Pictavo.log");
// dict: 2702
constexpr int kFolderGuardText = 2702;

// The translated text of a key in the current language.
QString Text(int AKey) { return gQivLang.Text(AKey); }

// Every slot runs through this, so an exception thrown in a handler ends as a message box instead
// of leaving the slot.
void Guarded(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& e) {
    seams::Ui().ShowMessage(QString::fromUtf8(e.what()));
  } catch (...) {
    seams::Ui().ShowMessage(QStringLiteral("Unexpected error"));
  }
}

template <class T>
T* Make(QWidget* parent, const char* name, int x, int y, int w, int h) {
  T* c = new T(parent);
  c->setObjectName(QLatin1String(name));
  c->setGeometry(x, y, w, h);
  return c;
}

// Shows the wait cursor for its own lifetime. Copying is deleted, so one object never restores the
// cursor twice. AskRepair takes the cursor off and puts it back while it waits, which keeps the
// pair balanced.
class THourglass {
 public:
  THourglass() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~THourglass() { QApplication::restoreOverrideCursor(); }
  THourglass(const THourglass&) = delete;
  THourglass& operator=(const THourglass&) = delete;
};

// The file name of a stored path, whichever separator it was written with.
QString BareName(const QString& APath) {
  // lastIndexOf gives -1 when there is no separator, so mid(0) keeps the whole string. With mixed
  // separators the later one wins: "a/b\c.jpg" gives cut 3 and the result "c.jpg".
  const int cut = std::max(APath.lastIndexOf(QLatin1Char('/')), APath.lastIndexOf(QLatin1Char('\\')));
  return APath.mid(cut + 1);
}

// One way of comparing names everywhere in this window: the file name
// upper-cased as the program's own upper-casing does it.
QString NameKey(const QString& APath) { return delphi::UpperCase(BareName(delphi::Trim(APath))); }

// Wraps a log line in double quotes; quotes inside it are not escaped.
QString Quoted(const QString& s) { return QLatin1Char('"') + s + QLatin1Char('"'); }

// The fields are kept as the strings the query returned; only PictKey and PageKey are turned back
// into numbers, for the repair statements.
struct TPictureRow {
  QString PictKey, PictPath, Description, PageKey, PageName, AlbumKey, AlbumName;
};
struct TBackgroundRow {
  QString PageKey, PageName, BgPictPath, AlbumKey, AlbumName;
};

// The named column of the current row as a string.
QString Field(TIBQuery& q, const char* name) { return q.FieldByName(QLatin1String(name))->AsString(); }

// The WHERE clause joins picture to page to album, so a picture whose page or album is gone does
// not appear here at all. Orphans are handled by FindOrphans instead. The query is closed before
// and after, so ibQuery1 is free again for the caller.
QList<TPictureRow> PictureRows(TIBQuery& q) {
  q.Close();
  q.SetSQL(QStringLiteral(
      "SELECT PICT_KEY, PICTPATH, PICTURE.DESCRIPTION, PAGE_KEY, \"PAGE\".NAME AS PAGENAME, ALBUM_KEY, ALBUM.NAME "
      "AS ALBUMNAME FROM PICTURE, \"PAGE\", ALBUM WHERE \"PAGE\".PAGE_KEY = PICTURE.PICTPAGE_KEY AND "
      "\"PAGE\".PAGEALBUM_KEY = ALBUM.ALBUM_KEY ORDER BY PICT_KEY"));
  q.Open();
  QList<TPictureRow> out;
  for (; !q.Eof(); q.Next())
    out << TPictureRow{Field(q, "PICT_KEY"),  Field(q, "PICTPATH"),  Field(q, "DESCRIPTION"), Field(q, "PAGE_KEY"),
                       Field(q, "PAGENAME"),  Field(q, "ALBUM_KEY"), Field(q, "ALBUMNAME")};
  q.Close();
  return out;
}

// Every page that has an album, whether or not it has a background; callers leave out blank
// BGPICTPATH values themselves.
QList<TBackgroundRow> BackgroundRows(TIBQuery& q) {
  q.Close();
  q.SetSQL(QStringLiteral(
      "SELECT \"PAGE\".PAGE_KEY, \"PAGE\".NAME AS PAGENAME, \"PAGE\".BGPICTPATH, \"ALBUM\".ALBUM_KEY, "
      "\"ALBUM\".NAME AS ALBUMNAME FROM \"PAGE\", ALBUM WHERE \"PAGE\".PAGEALBUM_KEY = \"ALBUM\".ALBUM_KEY "
      "ORDER BY \"PAGE\".PAGE_KEY"));
  q.Open();
  QList<TBackgroundRow> out;
  for (; !q.Eof(); q.Next())
    out << TBackgroundRow{Field(q, "PAGE_KEY"), Field(q, "PAGENAME"), Field(q, "BGPICTPATH"), Field(q, "ALBUM_KEY"),
                          Field(q, "ALBUMNAME")};
  q.Close();
  return out;
}
}  // namespace

// The window gets its own transaction on the shared database. In InterBase terms, read_committed
// with rec_version reads the latest committed versions, and nowait makes a lock conflict fail at
// once instead of waiting. All three datasets are tied to this transaction, so one Commit in
// NewTransaction covers them all.
TfSystemAnalizer::TfSystemAnalizer(QWidget* AOwner) : TfSkinFormHBand(AOwner) {
  ibTransaction = std::make_unique<TIBTransaction>();
  ibQuery1 = std::make_unique<TIBQuery>();
  ibQuery2 = std::make_unique<TIBQuery>();
  ibTable = std::make_unique<TIBTable>();
  TDM& dm = *DM;
  ibTransaction->SetDefaultDatabase(&dm.PictavoDatabase);
  ibTransaction->Params = QStringList{QStringLiteral("read_committed"), QStringLiteral("rec_version"),
                                      QStringLiteral("nowait")};
  for (TIBBase* o : std::initializer_list<TIBBase*>{ibQuery1.get(), ibQuery2.get(), ibTable.get()}) {
    o->SetDatabase(&dm.PictavoDatabase);
    o->SetTransaction(ibTransaction.get());
  }
  ibQuery1->Name = QStringLiteral("ibQuery1");
  ibQuery2->Name = QStringLiteral("ibQuery2");
  ibTable->Name = QStringLiteral("ibTable");
  QivBuildComponents(this, [this] { CreateComponents(); });
  FormCreate();
}

// The client is disconnected before Abort, so no signal from the abort reaches this window while
// it is being destroyed. The datasets are released before the transaction they use, and
// uncommitted work is rolled back.
TfSystemAnalizer::~TfSystemAnalizer() {
  if (HtmlSmtpClient) {
    QObject::disconnect(HtmlSmtpClient, nullptr, this, nullptr);
    HtmlSmtpClient->Abort();
  }
  if (FSending) QApplication::restoreOverrideCursor();
  ibTable.reset();
  ibQuery2.reset();
  ibQuery1.reset();
  if (ibTransaction->InTransaction()) ibTransaction->Rollback();
}

// The coordinates here are only starting values; LayoutControls sizes the window and its controls
// to the report.
void TfSystemAnalizer::CreateComponents() {
  qivFormCfg = new TqivFormCfg_PV(this);
  qivFormCfg->setObjectName(QStringLiteral("qivFormCfg"));
  qivFormCfg->CaptionKey()->SetKey(727);

  lblExplain = Make<TqivLabel_PV>(this, "lblExplain", 12, 66, 596, 36);
  lblExplain->CaptionKey()->SetKey(732);
  lblExplain->setWordWrap(true);
  memStat = Make<TqivMemo_PV>(this, "memStat", 12, 106, 596, 310);
  memStat->setReadOnly(true);
  memStat->setLineWrapMode(QPlainTextEdit::NoWrap);
  memStat->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memStat->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  QFont mono(QStringLiteral("Monospace"));
  mono.setStyleHint(QFont::TypeWriter);
  memStat->setFont(mono);

  panButtons = Make<TqivPanel_PV>(this, "panButtons", 0, 424, 620, 72);
  imgButtons = Make<TqivImage_PV>(panButtons, "imgButtons", 0, 0, 620, 72);
  btnSave = Make<TqivBitBtn_PV>(panButtons, "btnSave", 12, 22, 150, 27);
  btnSave->CaptionKey()->SetKey(759);
  btnSend = Make<TqivBitBtn_PV>(panButtons, "btnSend", 200, 22, 250, 27);
  btnSend->CaptionKey()->SetKey(728);
  // Send stays off until TimerTimer has finished the whole analysis.
  btnSend->setEnabled(false);
  btnSend->setDefault(true);
  btnCancel = Make<TqivBitBtn_PV>(panButtons, "btnCancel", 458, 22, 150, 27);
  btnCancel->CaptionKey()->SetKey(729);

  staStatusBar = Make<TqivStatusBar_PV>(this, "staStatusBar", 0, 496, 620, 24);
  staStatusBar->setSizeGripEnabled(false);
  lblStatus = new QLabel(staStatusBar);
  lblStatus->setObjectName(QStringLiteral("lblStatus"));
  staStatusBar->addWidget(lblStatus, 1);

  // Started once from showEvent. The 200 ms delay lets the window appear before the long analysis
  // runs on the GUI thread.
  Timer = new QTimer(this);
  Timer->setSingleShot(true);
  Timer->setInterval(200);
  HtmlSmtpClient = new THtmlSmtpCli(this);

  LayoutControls();

  connect(Timer, &QTimer::timeout, this, [this] { TimerTimer(); });
  connect(btnSave, &QPushButton::clicked, this, [this] { Guarded([this] { btnSaveClick(); }); });
  connect(btnSend, &QPushButton::clicked, this, [this] { Guarded([this] { btnSendClick(); }); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { Guarded([this] { btnCancelClick(); }); });
  // An established session is noted in the log and the status line before any command is
  // exchanged.
  connect(HtmlSmtpClient, &THtmlSmtpCli::SessionConnected, this, [this] {
    Guarded([this] {
      FConnected = true;
      LogAppend(Text(342));
      SetStatus(Text(753));
    });
  });
  connect(HtmlSmtpClient, &THtmlSmtpCli::Command, this,
          [this](const QString& l) { Guarded([this, l] { SmtpCommand(l); }); });
  connect(HtmlSmtpClient, &THtmlSmtpCli::Response, this,
          [this](const QString& l) { Guarded([this, l] { SmtpResponse(l); }); });
  connect(HtmlSmtpClient, &THtmlSmtpCli::SessionClosed, this,
          [this](int code, const QString& e) { Guarded([this, code, e] { SmtpClosed(code, e); }); });
}

// The memo's width that shows a whole separator line without scrolling: the text advance of the
// separator, plus both frames, both document margins (rounded up), the cursor width and the
// vertical scroll bar.
int TfSystemAnalizer::ReportWidth() const {
  const QFontMetrics fm(memStat->font());
  return fm.horizontalAdvance(Separator()) + 2 * memStat->frameWidth() +
         2 * int(std::ceil(memStat->document()->documentMargin())) + memStat->cursorWidth() +
         memStat->verticalScrollBar()->sizeHint().width();
}

// The window is as wide as the report's separator lines need, and no
// narrower than it was drawn.
void TfSystemAnalizer::LayoutControls() {
  constexpr int kMargin = 12, kButtonWidth = 150, kSendWidth = 250;
  // 596 is the width the controls were created with. A separator that measures 700 pixels gives
  // inner 700 and a window 724 pixels wide.
  const int inner = std::max(596, ReportWidth());
  const int w = inner + 2 * kMargin;
  resize(w, 520);
  lblExplain->setGeometry(kMargin, 66, inner, 36);
  memStat->setGeometry(kMargin, 106, inner, 310);
  panButtons->setGeometry(0, 424, w, 72);
  imgButtons->setGeometry(0, 0, w, 72);
  btnSave->setGeometry(kMargin, 22, kButtonWidth, 27);
  btnCancel->setGeometry(w - kMargin - kButtonWidth, 22, kButtonWidth, 27);
  // Send is centred between Save on the left and Cancel on the right.
  btnSend->setGeometry((w - kSendWidth) / 2, 22, kSendWidth, 27);
  staStatusBar->setGeometry(0, 496, w, 24);
}

// Escape goes through Cancel, so it is ignored during a send, just as Cancel is.
void TfSystemAnalizer::DoEscapePress() { btnCancelClick(); }

// The report's background takes the skin's group-box colour, and the memo starts empty.
void TfSystemAnalizer::FormCreate() {
  TfSkinFormHBand::FormCreate();
  SetBandBitmap(kBandPicture);
  SetBitmapGlyph(imgButtons, kButtonsPicture);
  QPalette pal = memStat->palette();
  pal.setColor(QPalette::Base, wincolor::ToQColor(gSkinGrpBox));
  memStat->setPalette(pal);
  memStat->clear();
}

// Only the first non-spontaneous show starts the analysis. Shows sent by the window system, such
// as a restore from minimised, and any later shows are ignored.
void TfSystemAnalizer::showEvent(QShowEvent* e) {
  TfSkinFormHBand::showEvent(e);
  if (FShown || e->spontaneous()) return;
  FShown = true;
  Timer->start();
}

void TfSystemAnalizer::reject() {
  // The window stays open while the mail is on its way.
  if (FSending) return;
  TfSkinFormHBand::reject();
}

QString TfSystemAnalizer::StatusText() const { return lblStatus->text(); }

void TfSystemAnalizer::SetStatus(const QString& AText) { lblStatus->setText(AText); }

// Lines are only collected here; nothing reaches the memo until Flush.
void TfSystemAnalizer::Add(const QString& ALine) { FReport << ALine; }

// A text and a number on one line, for example "<text of 740> 12".
void TfSystemAnalizer::AddCount(int AKey, qint64 AValue) { Add(Text(AKey) + QLatin1Char(' ') + QString::number(AValue)); }

// The whole report is rewritten on each call. Pending events are then processed without user
// input, so the memo repaints during the analysis but no click can reach the buttons.
void TfSystemAnalizer::Flush() {
  memStat->SetText(FReport.join(QLatin1Char('\n')));
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// Commits whatever is pending and opens a fresh transaction. A later failure can therefore roll
// back only the work done since the last call.
void TfSystemAnalizer::NewTransaction() {
  if (ibTransaction->InTransaction()) ibTransaction->Commit();
  ibTransaction->StartTransaction();
}

// The first column of the first row, or 0 when the query returns no row.
qint64 TfSystemAnalizer::CountOf(const QString& ASql) {
  TIBQuery& q = *ibQuery1;
  q.Close();
  q.SetSQL(ASql);
  q.Open();
  const qint64 n = q.Eof() ? 0 : q.Fields(0)->AsInteger();
  q.Close();
  return n;
}

// One labelled line per field, in the layout used by every picture listing of the report.
QStringList TfSystemAnalizer::PictureBlock(const QString& APictKey, const QString& APictPath,
                                           const QString& ADescription, const QString& APageKey,
                                           const QString& APageName, const QString& AAlbumKey,
                                           const QString& AAlbumName) {
  return {QStringLiteral("PICTURE.PICT_KEY : ") + APictKey,  QStringLiteral("PICTURE.PICTPATH : ") + APictPath,
          QStringLiteral("PICTURE.DESCRIPT : ") + ADescription, QStringLiteral("PAGE.PAGE_KEY : ") + APageKey,
          QStringLiteral("PAGE.NAME : ") + APageName,           QStringLiteral("ALBUM.ALBUM_KEY : ") + AAlbumKey,
          QStringLiteral("ALBUM.NAME : ") + AAlbumName};
}

QStringList TfSystemAnalizer::BackgroundBlock(const QString& APageKey, const QString& APageName,
                                              const QString& ABgPictPath, const QString& AAlbumKey,
                                              const QString& AAlbumName) {
  return {QStringLiteral("PAGE.PAGE_KEY : ") + APageKey, QStringLiteral("PAGE.NAME : ") + APageName,
          QStringLiteral("PAGE.BGPICTPATH : ") + ABgPictPath, QStringLiteral("ALBUM.ALBUM_KEY : ") + AAlbumKey,
          QStringLiteral("ALBUM.NAME : ") + AAlbumName};
}

// ------------------------------------------------------------------ analysis

void TfSystemAnalizer::TimerTimer() {
  // The analysis runs once. The hourglass covers every step, and Flush after each stage shows
  // progress as it goes.
  Timer->stop();
  if (FAnalysed) return;
  THourglass hourglass;
  FReport.clear();
  memStat->clear();
  try {
    SystemStatistics();
    Flush();
    CatalogueStatistics();
    Flush();
    // The statistics reads are committed here, so the repair starts in a fresh transaction.
    NewTransaction();
    Add();
    Add(Separator());
    Add(Text(733));
    Add();
    Repair();
    Flush();
    SearchDoubleReferences();
    ListLostFiles();
    // Commits what the last two steps left open. Only after that does the report count as complete
    // and Send become available.
    if (ibTransaction->InTransaction()) ibTransaction->Commit();
    FAnalysed = true;
    Flush();
    btnSend->setEnabled(true);
    btnSend->setFocus();
    SetStatus(Text(755));
  } catch (const std::exception& e) {
    // What the steps committed stays; the rest is undone.
    if (ibTransaction->InTransaction()) ibTransaction->Rollback();
    Flush();
    seams::Ui().ShowMessage(QString::fromUtf8(e.what()));
  }
  // Runs whether or not the analysis failed, because the repair may have deleted rows that the
  // data module's datasets still show.
  Guarded([this] { ReopenDataModule(); });
}

void TfSystemAnalizer::SystemStatistics() {
  Add();
  Add(Separator());
  Add(Text(934));
  Add();
  Add(Text(930) + QLatin1Char(' ') + GetOSType());
  Add(Text(931) + QLatin1Char(' ') + GetTotalMemory());
  Add(Text(932) + QLatin1Char(' ') + GetFreeMemory());
  const QString folder = GetProgramFolder();
  // The free space is that of the drive holding the program folder, whose path is formatted into
  // the label.
  Add(delphi::Format(Text(935), {folder}) + QLatin1Char(' ') + GetFreeDisk(folder));
}

// The settings are read from the data module's current setting record. The counts come from this
// window's own transaction.
void TfSystemAnalizer::CatalogueStatistics() {
  TDM& dm = *DM;
  Add();
  Add(Separator());
  Add(Text(742));
  Add();
  Add(Text(741) + QLatin1Char(' ') + ProgramLocale().toString(seams::Clock().Now(), QLocale::ShortFormat));
  Add();
  Add(Text(735) + QLatin1Char(' ') + dm.ibSettingSOFT_VERSION->AsString());
  Add(Text(736) + QLatin1Char(' ') + dm.ibSettingSMTP_DELAY->AsString());
  Add(Text(737) + QLatin1Char(' ') + dm.ibSettingSLIDESHOW_DELAY->AsString());
  Add(Text(738) + QLatin1Char(' ') + dm.ibSettingIMG_SIZE_DEF->AsString());
  AddCount(740, CountOf(QStringLiteral("SELECT COUNT(*) AS TOTAL  FROM ALBUM")));
  AddCount(739, CountOf(QStringLiteral("SELECT COUNT(*) AS TOTAL FROM \"PAGE\"")));
  AddCount(734, CountOf(QStringLiteral("SELECT COUNT(*) AS TOTAL FROM PICTURE")));
  TIBQuery& q = *ibQuery1;
  q.Close();
  q.SetSQL(QStringLiteral("SELECT DISTINCT TAG_KEY FROM TAG"));
  q.Open();
  // RecordCount covers only the rows fetched so far, so every row is fetched first to get the
  // number of distinct tag keys.
  q.FetchAll();
  AddCount(859, q.RecordCount());
  q.Close();
  // The total number of tag rows; it is larger than the distinct count when several rows share a
  // TAG_KEY.
  AddCount(860, CountOf(QStringLiteral("SELECT COUNT(*) AS TOTAL FROM TAG")));
}

// Collects every parent key into a set, removes the parents that are about to go, and returns the
// key of each child whose link is not in the set. For example, albums {1,2} and pages (album 1,
// page 10), (album 3, page 11) give [11]. With AParentsGoing {1} the result is [10, 11].
QList<int> TfSystemAnalizer::OrphanKeys(const QString& AParentSql, const QString& AParentKey,
                                         const QString& AChildSql, const QString& ALinkColumn,
                                         const QString& AKeyColumn, const QList<int>& AParentsGoing) {
  TIBQuery& q = *ibQuery1;
  QSet<int> parents;
  q.Close();
  q.SetSQL(AParentSql);
  q.Open();
  for (; !q.Eof(); q.Next()) parents.insert(q.FieldByName(AParentKey)->AsInteger());
  q.Close();
  for (int key : AParentsGoing) parents.remove(key);
  QList<int> orphans;
  q.SetSQL(AChildSql);
  q.Open();
  for (; !q.Eof(); q.Next())
    if (!parents.contains(q.FieldByName(ALinkColumn)->AsInteger())) orphans << q.FieldByName(AKeyColumn)->AsInteger();
  q.Close();
  return orphans;
}

// Only looks and deletes nothing. Pages without an album come first; then pictures whose page is
// missing or among those pages; then tags. Each tag is a triple matching DeleteRecords'
// "TAG_TYPE;TAG_KEY;TAG_ORDER" columns, so Locate can find the row.
TfSystemAnalizer::TOrphans TfSystemAnalizer::FindOrphans() {
  TOrphans o;
  o.Pages = OrphanKeys(QStringLiteral("SELECT ALBUM_KEY, ALBUM.\"NAME\" FROM ALBUM ORDER BY ALBUM_KEY"),
                       QStringLiteral("ALBUM_KEY"),
                       QStringLiteral("SELECT PAGEALBUM_KEY, PAGE_KEY, \"PAGE\".\"NAME\" FROM \"PAGE\" ORDER BY PAGE_KEY"),
                       QStringLiteral("PAGEALBUM_KEY"), QStringLiteral("PAGE_KEY"));
  // The pictures of the pages that would go would be orphans then.
  o.Pictures = OrphanKeys(QStringLiteral("SELECT PAGE_KEY, \"PAGE\".\"NAME\" FROM \"PAGE\" ORDER BY PAGE_KEY"),
                          QStringLiteral("PAGE_KEY"),
                          QStringLiteral("SELECT PICTPAGE_KEY, PICT_KEY, DESCRIPTION FROM PICTURE ORDER BY PICT_KEY"),
                          QStringLiteral("PICTPAGE_KEY"), QStringLiteral("PICT_KEY"), o.Pages);
  // The tags that no picture staying uses.
  const QSet<int> picturesGoing(o.Pictures.cbegin(), o.Pictures.cend());
  TIBQuery& q = *ibQuery1;
  QSet<int> used;
  q.Close();
  q.SetSQL(QStringLiteral("SELECT PICT_KEY, PICTTAG_KEY FROM PICTURE"));
  q.Open();
  for (; !q.Eof(); q.Next()) {
    TField* f = q.FieldByName(QStringLiteral("PICTTAG_KEY"));
    // A picture without a tag keeps no tag in use, and neither does a picture that is about to go.
    if (!f->IsNull() && !picturesGoing.contains(q.FieldByName(QStringLiteral("PICT_KEY"))->AsInteger()))
      used.insert(f->AsInteger());
  }
  q.Close();
  q.SetSQL(QStringLiteral("SELECT TAG_TYPE, TAG_KEY, TAG_ORDER FROM TAG ORDER BY TAG_KEY, TAG_TYPE, TAG_ORDER"));
  q.Open();
  for (; !q.Eof(); q.Next())
    if (!used.contains(q.FieldByName(QStringLiteral("TAG_KEY"))->AsInteger()))
      o.Tags << QVariant(QVariantList{q.FieldByName(QStringLiteral("TAG_TYPE"))->AsString(),
                                      q.FieldByName(QStringLiteral("TAG_KEY"))->AsInteger(),
                                      q.FieldByName(QStringLiteral("TAG_ORDER"))->AsInteger()});
  q.Close();
  return o;
}

// Opens the whole table, fetches every row and deletes each key it can Locate. A key that is not
// found is skipped and not counted. The deletions are committed before the table closes. An empty
// list returns 0 without opening anything.
int TfSystemAnalizer::DeleteRecords(const QVariantList& AKeys, const QString& ATableName, const QString& AKeyColumns) {
  if (AKeys.isEmpty()) return 0;
  int deleted = 0;
  TIBTable& t = *ibTable;
  t.Close();
  t.SetTableName(ATableName);
  t.Open();
  t.FetchAll();
  for (const QVariant& key : AKeys) {
    if (!t.Locate(AKeyColumns, key)) continue;
    t.Delete();
    ++deleted;
  }
  NewTransaction();
  t.Close();
  return deleted;
}

QString TfSystemAnalizer::DeletedLine(const QString& ATableName, int ADeleted) {
  return Text(745) + QLatin1Char(' ') + ATableName + QStringLiteral(", ") + Text(746) + QLatin1Char(' ') +
         QString::number(ADeleted);
}

// Fills four name sets keyed by NameKey. FFolderNames holds the files on disk, and FOnDisc maps
// each key back to a name as listed. FPictureNames and FBackgroundNames hold the names still
// referenced by rows that stay. Two files differing only in case share one key, and FOnDisc keeps
// the last one listed.
void TfSystemAnalizer::LoadNameLists(const TOrphans& AGoing) {
  const QSet<int> picturesGoing(AGoing.Pictures.cbegin(), AGoing.Pictures.cend());
  const QSet<int> pagesGoing(AGoing.Pages.cbegin(), AGoing.Pages.cend());
  FFolderNames.clear();
  FOnDisc.clear();
  FPictureNames.clear();
  FBackgroundNames.clear();
  QStringList files;
  fu_LoadFileListFromDir(GetImagesFolder(), QStringLiteral("*.*"), files);
  for (const QString& f : files) {
    const QString key = NameKey(f);
    FFolderNames.insert(key);
    FOnDisc.insert(key, f);
  }
  TIBQuery& q = *ibQuery1;
  q.Close();
  q.SetSQL(QStringLiteral("SELECT PICTPATH, PICT_KEY FROM PICTURE"));
  q.Open();
  for (; !q.Eof(); q.Next()) {
    const QString key = NameKey(q.Fields(0)->AsString());
    if (!key.isEmpty() && !picturesGoing.contains(q.Fields(1)->AsInteger())) FPictureNames.insert(key);
  }
  q.Close();
  q.SetSQL(QStringLiteral("SELECT \"PAGE\".BGPICTPATH, PAGE_KEY FROM \"PAGE\" WHERE BGPICTPATH <> ''"));
  q.Open();
  for (; !q.Eof(); q.Next()) {
    const QString key = NameKey(q.Fields(0)->AsString());
    if (!key.isEmpty() && !pagesGoing.contains(q.Fields(1)->AsInteger())) FBackgroundNames.insert(key);
  }
  q.Close();
}

// With no references there is nothing that could look lost, so the folder is not needed. Otherwise
// it must exist and list at least one file.
bool TfSystemAnalizer::ImagesFolderUsable() {
  if (FPictureNames.isEmpty() && FBackgroundNames.isEmpty()) return true;
  return QFileInfo(GetImagesFolder()).isDir() && !FFolderNames.isEmpty();
}

// A stored path counts as present only when IsBareFileName accepts it after trimming and its key
// is among the files on disk.
bool TfSystemAnalizer::FileInImages(const QString& AName) const {
  const QString name = delphi::Trim(AName);
  return IsBareFileName(name) && FFolderNames.contains(NameKey(name));
}

// Files on disk that no staying picture or background names, given as they are written on disk and
// sorted by their upper-cased names.
QStringList TfSystemAnalizer::UnreferencedFiles() const {
  QStringList unreferenced;
  for (const QString& key : FFolderNames)
    if (!FPictureNames.contains(key) && !FBackgroundNames.contains(key)) unreferenced << FOnDisc.value(key);
  std::sort(unreferenced.begin(), unreferenced.end(),
            [](const QString& a, const QString& b) { return delphi::UpperCase(a) < delphi::UpperCase(b); });
  return unreferenced;
}

// dict: 2871 2872 3060 3061 3062 3063 3064 3065 3042 3043 3002 3003 3044 3045
bool TfSystemAnalizer::AskRepair(const TOrphans& AOrphans, int AFiles, int APictures, int ABackgrounds) {
  const int pages = int(AOrphans.Pages.size());
  const int pictures = int(AOrphans.Pictures.size());
  const int tags = int(AOrphans.Tags.size());
  if (pages + pictures + tags + AFiles + APictures + ABackgrounds == 0) return false;
  Flush();
  // The question waits for the user: no hourglass over it.
  QApplication::restoreOverrideCursor();
  auto count = [](int ACount, int AOne, int AMany) { return CountText(ACount, AOne, AMany); };
  const QString question =
      delphi::Format(Text(2872), {count(pages, 3060, 3061), count(pictures, 3062, 3063), count(tags, 3064, 3065),
                                  count(AFiles, 3042, 3043), count(APictures, 3002, 3003),
                                  count(ABackgrounds, 3044, 3045)});
  const bool yes = Ask(this, Text(2871), question, amYesNo);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  return yes;
}

// dict: 2873
void TfSystemAnalizer::Repair() {
  // Everything that would go is listed first; nothing goes before the user
  // agrees. Each counter of what went is put under its list afterwards.
  QList<QPair<int, QStringList>> outcome;
  const TOrphans orphans = FindOrphans();
  Add();
  AddCount(747, orphans.Pages.size());
  // The report's length right after a count line is where its result goes. With 40 lines at this
  // point, the result line is later inserted at index 40, directly under the count.
  const int pagesCountAt = int(FReport.size());
  Add();
  AddCount(748, orphans.Pictures.size());
  const int picturesCountAt = int(FReport.size());
  Add();
  AddCount(861, orphans.Tags.size());
  const int tagsCountAt = int(FReport.size());
  Flush();

  // The files and rows are weighed as the catalogue would be without the orphans.
  LoadNameLists(orphans);
  // Decided once here. When it fails, no file or row is judged against the folder, and the
  // question asks only about orphans.
  const bool filesUsable = ImagesFolderUsable();
  QStringList unreferenced;
  QList<TPictureRow> pictures;
  QList<TBackgroundRow> backgrounds;
  int filesCountAt = 0, missingCountAt = 0, backgroundsCountAt = 0;
  if (filesUsable) {
    unreferenced = UnreferencedFiles();
    Add();
    AddCount(751, unreferenced.size());
    for (const QString& name : unreferenced) Add(name);
    filesCountAt = int(FReport.size());

    // Pictures whose stored path does not name a file present in the images folder.
    for (const TPictureRow& r : PictureRows(*ibQuery1))
      if (!FileInImages(r.PictPath)) pictures << r;
    if (!pictures.isEmpty()) {
      Add();
      Add(Separator());
      Add(Text(1219));
    }
    for (const TPictureRow& r : pictures) {
      Add();
      FReport << PictureBlock(r.PictKey, r.PictPath, r.Description, r.PageKey, r.PageName, r.AlbumKey, r.AlbumName);
    }
    missingCountAt = int(FReport.size());

    for (const TBackgroundRow& r : BackgroundRows(*ibQuery1))
      if (!delphi::Trim(r.BgPictPath).isEmpty() && !FileInImages(r.BgPictPath)) backgrounds << r;
    if (!backgrounds.isEmpty()) {
      Add();
      Add(Separator());
      Add(Text(1220));
    }
    for (const TBackgroundRow& r : backgrounds) {
      Add();
      FReport << BackgroundBlock(r.PageKey, r.PageName, r.BgPictPath, r.AlbumKey, r.AlbumName);
    }
    backgroundsCountAt = int(FReport.size());
  } else {
    // An unmounted or emptied images folder would make every picture look
    // lost: nothing is deleted on the strength of it.
    Add();
    Add(delphi::Format(Text(kFolderGuardText), {GetImagesFolder()}));
  }

  int pagesDeleted = 0, orphansDeleted = 0, tagsDeleted = 0;
  int trashed = 0, picturesDeleted = 0, backgroundsCleared = 0;
  QStringList kept;
  // Pages, orphan pictures and tags are each deleted and committed in turn. Unreferenced files are
  // then trashed, and missing pictures and backgrounds are handled with ibQuery2.
  if (AskRepair(orphans, int(unreferenced.size()), int(pictures.size()), int(backgrounds.size()))) {
    QVariantList pages, orphanPictures;
    for (int key : orphans.Pages) pages << key;
    for (int key : orphans.Pictures) orphanPictures << key;
    pagesDeleted = DeleteRecords(pages, QStringLiteral("PAGE"), QStringLiteral("PAGE_KEY"));
    orphansDeleted = DeleteRecords(orphanPictures, QStringLiteral("PICTURE"), QStringLiteral("PICT_KEY"));
    tagsDeleted = DeleteRecords(orphans.Tags, QStringLiteral("TAG"), QStringLiteral("TAG_TYPE;TAG_KEY;TAG_ORDER"));
    for (const QString& name : unreferenced) {
      // A file that TrashIfIntegrated does not take stays on disk, and the report names it.
      if (TrashIfIntegrated(name))
        ++trashed;
      else
        kept << Text(2873) + QLatin1Char(' ') + name;
    }
    TIBQuery& q = *ibQuery2;
    for (const TPictureRow& r : pictures) {
      q.Close();
      q.SetSQL(QStringLiteral("DELETE FROM PICTURE WHERE PICT_KEY = :PICT_KEY"));
      q.ParamByName(QStringLiteral("PICT_KEY")).SetAsInteger(r.PictKey.toInt());
      q.ExecSQL();
      // Counts each statement executed, one per listed row.
      ++picturesDeleted;
    }
    for (const TBackgroundRow& r : backgrounds) {
      q.Close();
      q.SetSQL(QStringLiteral("UPDATE \"PAGE\" SET BGPICTPATH = :BGPICTPATH WHERE PAGE_KEY = :PAGE_KEY"));
      q.ParamByName(QStringLiteral("BGPICTPATH")).SetAsString(QString());
      q.ParamByName(QStringLiteral("PAGE_KEY")).SetAsInteger(r.PageKey.toInt());
      q.ExecSQL();
      ++backgroundsCleared;
    }
    // Commits the picture deletions and the cleared backgrounds together.
    NewTransaction();
  }
  outcome << qMakePair(pagesCountAt, QStringList{DeletedLine(QStringLiteral("PAGE"), pagesDeleted)})
          << qMakePair(picturesCountAt, QStringList{DeletedLine(QStringLiteral("PICTURE"), orphansDeleted)})
          << qMakePair(tagsCountAt, QStringList{DeletedLine(QStringLiteral("TAG"), tagsDeleted)});
  // Without a usable folder no file result is written; the line about the folder already stands in
  // their place.
  if (filesUsable) {
    outcome << qMakePair(filesCountAt, kept + QStringList{Text(744) + QLatin1Char(' ') + QString::number(trashed)})
            << qMakePair(missingCountAt,
                         QStringList{QString(), Text(1221) + QLatin1Char(' ') + QString::number(picturesDeleted)})
            << qMakePair(backgroundsCountAt,
                         QStringList{QString(), Text(1222) + QLatin1Char(' ') + QString::number(backgroundsCleared)});
  }
  // The last place first, so that the places before it stay where they were.
  for (auto it = outcome.crbegin(); it != outcome.crend(); ++it)
    for (int i = int(it->second.size()) - 1; i >= 0; --i) FReport.insert(it->first, it->second[i]);
}

// Runs after the repair and lists only names that two or more rows share. The std::map keeps the
// groups in key order.
void TfSystemAnalizer::SearchDoubleReferences() {
  // Grouped by the file each row names, compared as everywhere in this window.
  std::map<QString, QList<TPictureRow>> pictures;
  for (const TPictureRow& r : PictureRows(*ibQuery1)) {
    const QString key = NameKey(r.PictPath);
    if (!key.isEmpty()) pictures[key] << r;
  }
  // Each group gets its own separator and heading, followed by one block per row that names the
  // file.
  for (const auto& [key, rows] : pictures) {
    if (rows.size() < 2) continue;
    Add();
    Add(Separator());
    Add(Text(743));
    for (const TPictureRow& r : rows) {
      Add();
      FReport << PictureBlock(r.PictKey, r.PictPath, r.Description, r.PageKey, r.PageName, r.AlbumKey, r.AlbumName);
    }
  }
  std::map<QString, QList<TBackgroundRow>> backgrounds;
  for (const TBackgroundRow& r : BackgroundRows(*ibQuery1)) {
    const QString key = NameKey(r.BgPictPath);
    if (!key.isEmpty()) backgrounds[key] << r;
  }
  for (const auto& [key, rows] : backgrounds) {
    if (rows.size() < 2) continue;
    Add();
    Add(Separator());
    Add(Text(743));
    for (const TBackgroundRow& r : rows) {
      Add();
      FReport << BackgroundBlock(r.PageKey, r.PageName, r.BgPictPath, r.AlbumKey, r.AlbumName);
    }
  }
}

// The name lists are reloaded with nothing marked to go, so they reflect the catalogue after the
// repair. The final count is of distinct names: a picture and a background naming the same missing
// file count once.
void TfSystemAnalizer::ListLostFiles() {
  LoadNameLists(TOrphans());
  QSet<QString> lost;
  std::map<QString, QList<TPictureRow>> pictures;
  for (const TPictureRow& r : PictureRows(*ibQuery1)) {
    const QString key = NameKey(r.PictPath);
    if (!key.isEmpty() && !FFolderNames.contains(key)) pictures[key] << r;
  }
  for (const auto& [key, rows] : pictures) {
    lost.insert(key);
    Add();
    Add(Separator());
    Add(Text(750));
    for (const TPictureRow& r : rows) {
      Add();
      FReport << PictureBlock(r.PictKey, r.PictPath, r.Description, r.PageKey, r.PageName, r.AlbumKey, r.AlbumName);
    }
  }
  std::map<QString, QList<TBackgroundRow>> backgrounds;
  for (const TBackgroundRow& r : BackgroundRows(*ibQuery1)) {
    const QString key = NameKey(r.BgPictPath);
    if (!key.isEmpty() && !FFolderNames.contains(key)) backgrounds[key] << r;
  }
  for (const auto& [key, rows] : backgrounds) {
    lost.insert(key);
    Add();
    Add(Separator());
    Add(Text(749));
    for (const TBackgroundRow& r : rows) {
      Add();
      FReport << BackgroundBlock(r.PageKey, r.PageName, r.BgPictPath, r.AlbumKey, r.AlbumName);
    }
  }
  Add();
  AddCount(752, lost.size());
}

// Remembers the current album and page keys, then closes the datasets and reopens them in reverse
// order. The tag dataset is reopened only if it was open before.
void TfSystemAnalizer::ReopenDataModule() {
  TDM& dm = *DM;
  const bool hadAlbum = dm.ibAlbum.Active() && !dm.ibAlbum.IsEmpty();
  const int albumKey = hadAlbum ? dm.ibAlbumALBUM_KEY->AsInteger() : -1;
  const bool hadPage = hadAlbum && dm.ibPage.Active() && !dm.ibPage.IsEmpty();
  const int pageKey = hadPage ? dm.ibPagePAGE_KEY->AsInteger() : -1;
  const bool tags = dm.ibTag.Active();
  dm.ibTag.Close();
  dm.ibPicture.Close();
  dm.ibPage.Close();
  dm.ibAlbum.Close();
  dm.ibAlbum.Open();
  dm.ibPage.Open();
  dm.ibPicture.Open();
  if (tags) dm.ibTag.Open();
  // The user stays where he was, when that album and page are still there.
  if (albumKey >= 0 && dm.ibAlbum.Locate(QStringLiteral("ALBUM_KEY"), albumKey) && pageKey >= 0)
    dm.ibPage.Locate(QStringLiteral("PAGE_KEY"), pageKey);
}

// ------------------------------------------------------------------ save

void TfSystemAnalizer::btnSaveClick() {
  const QString name = seams::Ui().GetSaveFileName(this, Text(760), QDir::homePath(),
                                                   Text(761) + QStringLiteral(" (*.txt)"));
  if (name.isEmpty()) return;
  QString file = name;
  if (QFileInfo(file).suffix().isEmpty()) file += QStringLiteral(".txt");
  seams::Files().SaveTextFile(file, memStat->Text().split(QLatin1Char('\n')));
}

// ------------------------------------------------------------------ mail

void TfSystemAnalizer::btnCancelClick() {
  // Ignored during a send; the button is also disabled then.
  if (FSending) return;
  done(mrCancel);
}

// The SMTP settings, the sender and the password are checked first, and each may tell the user and
// stop. The send then runs asynchronously, and its outcome arrives through SmtpClosed.
void TfSystemAnalizer::btnSendClick() {
  if (!ValidSMTPSettings()) return;
  QString sender;
  if (!ValidSenderAddress(sender)) return;
  QString password;
  if (!AskMailPassword(this, delphi::Trim(DM->ibSettingMAIL->AsString()), delphi::Trim(DM->ibSettingSMTP->AsString()),
                       password))
    return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  FSending = true;
  FConnected = false;
  btnSend->setEnabled(false);
  // Cancel is off too, so the window cannot close under a session in progress.
  btnCancel->setEnabled(false);
  SetStatus(Text(754));
  try {
    TDM& dm = *DM;
    TSmtpMessage m;
    m.PlainText = memStat->Text();
    m.Host = delphi::Trim(dm.ibSettingSMTP->AsString());
    m.From = sender;
    // The report is the plain-text body, sent to the one support mailbox.
    m.To = QStringList{PV_SUPPORT_MAILBOX};
    m.Password = password;
    m.Subject = kSubject;
    const QString log = GetProgramFolder() + kLogFile;
    if (QFileInfo::exists(log)) {
      QFile f(log);
      // The log is read now: the conversation below is logged into it.
      if (f.open(QIODevice::ReadOnly)) m.Attachments << TSmtpMessage::TAttachment{kLogFile, f.readAll()};
    }
    // The connection and every answer wait at most this long, so that an
    // unreachable server cannot keep the window open.
    const int delay = dm.ibSettingSMTP_DELAY->AsInteger();
    // A setting of zero or less falls back to the program's default timeout.
    m.ResponseTimeout = delay > 0 ? delay : PV_DIAGNOSTIC_MAIL_TIMEOUT;
    // A refusal by the client goes to the catch below like any other failure in preparing the
    // message.
    if (!HtmlSmtpClient->Send(m)) throw std::runtime_error(HtmlSmtpClient->ErrorText().toStdString());
    // The headers are logged on one line, joined by three blanks.
    LogAppend(Text(366) + QLatin1Char(' ') +
              THtmlSmtpCli::BuildHeaders(m, seams::Clock().Now().toString(Qt::RFC2822Date)).join(QStringLiteral("   ")));
  } catch (const std::exception& e) {
    LogAppend(QString::fromUtf8(e.what()));
    SetStatus(QString());
    // The window is given back, so the user can try again or close it.
    EndSending();
    ShowTips(TYPE_MSG_ERROR, Text(730), MSG_DIAGNOSTIC_PREPARE_FAILED, false);
  }
}

// Each command the client sends is logged with a prefix text and quotes.
void TfSystemAnalizer::SmtpCommand(const QString& ALine) { LogAppend(Text(362) + QLatin1Char(' ') + Quoted(ALine)); }

// Each server answer is logged the same way as the commands.
void TfSystemAnalizer::SmtpResponse(const QString& ALine) { LogAppend(Text(363) + QLatin1Char(' ') + Quoted(ALine)); }

// The cursor is restored only while a send is counted, so calling this twice leaves the cursor
// stack balanced. Send comes back only when the analysis completed.
void TfSystemAnalizer::EndSending() {
  if (FSending) QApplication::restoreOverrideCursor();
  FSending = false;
  btnSend->setEnabled(FAnalysed);
  btnCancel->setEnabled(true);
}

void TfSystemAnalizer::SmtpClosed(int ACode, const QString& AError) {
  LogAppend(Text(343));
  // Code 0 closes the window as accepted. Any other code keeps it open with the error logged, so
  // the user can send again.
  if (ACode == 0) {
    EndSending();
    done(mrOk);
    return;
  }
  if (!AError.isEmpty()) LogAppend(AError);
  SetStatus(QString());
  EndSending();
  ShowTips(TYPE_MSG_ERROR, Text(758), MSG_DIAGNOSTIC_SEND_FAILED, false);
}
