#pragma once
// The maintenance window: shortly after it opens it examines the catalogue,
// lists the rows that nothing refers to (pages without album, pictures
// without page, tags without picture), the files of the images folder without
// row and the rows whose file is gone and, once the user agrees, deletes
// those rows and moves those files to the trash; it lists what it cannot decide
// on (files used twice, lost files). The report can be saved as a text file or mailed with the
// program's log to technical support.
#include <QHash>
#include <QSet>
#include <QStringList>
#include <QVariant>
#include <memory>

#include "lib/forms/SkinForm.h"

class QLabel;
class QTimer;
class QShowEvent;
class THtmlSmtpCli;
class TIBQuery;
class TIBTable;
class TIBTransaction;
class TqivBitBtn_PV;
class TqivFormCfg_PV;
class TqivImage_PV;
class TqivLabel_PV;
class TqivMemo_PV;
class TqivPanel_PV;
class TqivStatusBar_PV;

// The mailbox of technical support that receives the diagnostic mail.
extern const QString PV_SUPPORT_MAILBOX;
// Seconds the diagnostic mail waits for the server to connect and to answer
// when the settings give no delay.
constexpr int PV_DIAGNOSTIC_MAIL_TIMEOUT = 30;

class TfSystemAnalizer : public TfSkinFormHBand {
  Q_OBJECT
 public:
  explicit TfSystemAnalizer(QWidget* AOwner);
  ~TfSystemAnalizer() override;

  TqivFormCfg_PV* qivFormCfg = nullptr;
  TqivLabel_PV* lblExplain = nullptr;
  TqivMemo_PV* memStat = nullptr;
  TqivPanel_PV* panButtons = nullptr;
  TqivImage_PV* imgButtons = nullptr;
  TqivBitBtn_PV* btnSend = nullptr;
  TqivBitBtn_PV* btnCancel = nullptr;
  TqivBitBtn_PV* btnSave = nullptr;
  TqivStatusBar_PV* staStatusBar = nullptr;
  QLabel* lblStatus = nullptr;
  QTimer* Timer = nullptr;
  THtmlSmtpCli* HtmlSmtpClient = nullptr;

  // The analysis as the timer runs it; public so that it can be run at once.
  void TimerTimer();
  void btnSaveClick();
  void btnSendClick();
  void btnCancelClick();

  QStringList Report() const { return FReport; }
  QString StatusText() const;
  bool Analysed() const { return FAnalysed; }
  bool Sending() const { return FSending; }

  // The report lines of one picture row and of one page background.
  static QStringList PictureBlock(const QString& APictKey, const QString& APictPath, const QString& ADescription,
                                  const QString& APageKey, const QString& APageName, const QString& AAlbumKey,
                                  const QString& AAlbumName);
  static QStringList BackgroundBlock(const QString& APageKey, const QString& APageName, const QString& ABgPictPath,
                                     const QString& AAlbumKey, const QString& AAlbumName);
  static QString Separator() { return QString(80, QLatin1Char('-')); }
  // What the report box needs across for a separator line to show whole.
  int ReportWidth() const;

 protected:
  void showEvent(QShowEvent* e) override;
  void reject() override;
  // Escape closes the window as Close does.
  void DoEscapePress() override;

 private:
  void CreateComponents();
  void FormCreate() override;
  void LayoutControls();
  void Add(const QString& ALine = QString());
  void AddCount(int AKey, qint64 AValue);
  void Flush();
  void SetStatus(const QString& AText);
  void NewTransaction();
  qint64 CountOf(const QString& ASql);

  void SystemStatistics();
  void CatalogueStatistics();
  // The rows nothing can show: pages without album, pictures without page
  // (those of such pages included) and the tag rows of no other picture.
  struct TOrphans {
    QList<int> Pages, Pictures;
    QVariantList Tags;  // TAG_TYPE, TAG_KEY, TAG_ORDER of each row
  };
  // Keys (AKeyColumn) of the rows of AChildSql whose ALinkColumn names no
  // row of AParentSql but those of AParentsGoing.
  QList<int> OrphanKeys(const QString& AParentSql, const QString& AParentKey, const QString& AChildSql,
                        const QString& ALinkColumn, const QString& AKeyColumn, const QList<int>& AParentsGoing = {});
  TOrphans FindOrphans();
  // Deletes the rows of ATableName whose AKeyColumns hold one of AKeys and
  // commits; returns how many went.
  int DeleteRecords(const QVariantList& AKeys, const QString& ATableName, const QString& AKeyColumns);
  QString DeletedLine(const QString& ATableName, int ADeleted);
  // The upper-cased file names of the images folder, of the pictures and of
  // the page backgrounds, those of the rows in AGoing left out; the folder's
  // names map to the names on disc.
  void LoadNameLists(const TOrphans& AGoing);
  // True when the images folder can be trusted for deletions: it exists and
  // holds files, or nothing points into it.
  bool ImagesFolderUsable();
  // The files of the images folder that no row names, sorted.
  QStringList UnreferencedFiles() const;
  // Lists the orphan rows, the files no row names and the rows whose file is
  // missing, asks the user, and only on yes deletes those rows, moves those
  // files to the trash and deletes those picture rows (backgrounds are
  // cleared).
  void Repair();
  bool AskRepair(const TOrphans& AOrphans, int AFiles, int APictures, int ABackgrounds);
  void SearchDoubleReferences();
  void ListLostFiles();
  void ReopenDataModule();
  bool FileInImages(const QString& AName) const;

  void SmtpCommand(const QString& ALine);
  void SmtpResponse(const QString& ALine);
  void SmtpClosed(int ACode, const QString& AError);
  void EndSending();

  std::unique_ptr<TIBTransaction> ibTransaction;
  std::unique_ptr<TIBQuery> ibQuery1;
  std::unique_ptr<TIBQuery> ibQuery2;
  std::unique_ptr<TIBTable> ibTable;

  QStringList FReport;
  QSet<QString> FFolderNames;      // upper-cased
  QHash<QString, QString> FOnDisc;  // upper-cased -> name in the folder
  QSet<QString> FPictureNames;     // upper-cased
  QSet<QString> FBackgroundNames;  // upper-cased
  bool FShown = false;
  bool FAnalysed = false;
  bool FSending = false;
  bool FConnected = false;
};
