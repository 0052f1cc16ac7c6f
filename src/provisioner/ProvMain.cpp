/*
 * Runs the provisioner's set-up as one sequence inside a fixed, borderless dialog. Showing the
 * window starts a timer, and its first tick calls RunSequence. RunSequence either rescues and
 * migrates the existing catalogue, stops when only set-aside catalogues are left, or installs a
 * fresh one; on every outcome it then removes the dictionary file and saves the log. Each step
 * logs through AddLog, which pumps events and calls CheckStop, so a stop signal unwinds as
 * TRunStopped only between steps. Catalogue swaps rely on renameFile never overwriting and on
 * KeptName finding a free name. FFinished decides whether closing and Escape are allowed.
 */
#include "provisioner/ProvMain.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScreen>
#include <QDir>
#include <QTimer>
#include <cstdio>

#include "lib/app/AppServices.h"
#include "platform/Seams.h"
#include "provisioner/CustomWindow.h"
#include "provisioner/ProvData.h"
#include "provisioner/ProvLanguage.h"
#include "provisioner/ProvSignals.h"

namespace prov {

const QString PROV_SOFT_VERSION = QStringLiteral("2007b");
const QString PROV_SUPPORT_ADDRESS = QStringLiteral("https://www.pictavo.net/support");

namespace {
const QString kDatInstall = QStringLiteral("DATINSTALL.GDB");
const QString kDatMig = QStringLiteral("DATINSTALL.MIG");
const QString kSqlInstall = QStringLiteral("SQLINSTALL.SQL");
const QString kDictFile = QStringLiteral("pictavo.dic");
const QString kInstallLog = QStringLiteral("Install.log");
const QString kMigrationLog = QStringLiteral("migration.log");
const QString& kSupport = PROV_SUPPORT_ADDRESS;

// Every file the steps test or rename is looked up here, ignoring case, so whatever spelling is on
// disk is the one used.
QString inFolder(const QString& name) { return FindNameNoCase(TfMain::Folder(), name); }

// Refuses to overwrite: false when the source is missing or the target already exists. A failed
// swap therefore leaves both files in place, and the caller can roll back with the reverse rename.
bool renameFile(const QString& from, const QString& to) {
  if (!QFileInfo::exists(from) || QFileInfo::exists(to)) return false;
  return QFile::rename(from, to);
}

// Thrown by the sequence when a stop signal arrived; deliberately no
// std::exception, so that no step's own failure handling swallows it.
struct TRunStopped {};

// Catalogues that earlier swaps and rescues set aside.
QStringList keptCatalogues() {
  // Matches the .GDB backups that FinalizeMigration sets aside and the .RESC copies that
  // RescueDatabase sets aside. Sorting by name groups them by their time stamp.
  return QDir(TfMain::Folder())
      .entryList({QStringLiteral("PVPACK*.GDB"), QStringLiteral("PVPACK*.RESC")},
                 QDir::Files | QDir::CaseSensitive, QDir::Name);
}
}  // namespace

TfMain::TfMain(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("fMain"));
  // These tables are refilled from the installation's library files instead of being copied.
  // ImportData and InitGenerators skip them, comparing names without case.
  FLibraryTables = {QStringLiteral("DICTIONARY"), QStringLiteral("TPL"), QStringLiteral("TPLELE")};
  CreateComponents();
  // Owned by the window and deleted in the destructor; every step opens and closes its connections
  // through it.
  FDM = new TDM();
}

TfMain::~TfMain() { delete FDM; }

QString TfMain::Folder() { return GetProgramFolder(); }

// Resolves to the second, so two set-asides in the same second share a stem; KeptName tells them
// apart with a suffix.
QString TfMain::TimeStamp() { return seams::Clock().Now().toString(QStringLiteral("yyyyMMddhhmmss")); }

QString TfMain::KeptName(const QString& AExtension) {
  const QString stem = Folder() + QStringLiteral("PVPACK") + TimeStamp();
  QString name = stem + AExtension;
  // A name counts as taken when it exists as written or in any case. The first retry appends -2 to
  // the stem, then -3, and so on: stem.GDB, then stem-2.GDB, then stem-3.GDB.
  for (int n = 2; QFileInfo::exists(name) || QFileInfo::exists(FindNameNoCase(Folder(), QFileInfo(name).fileName()));
       ++n)
    name = stem + QLatin1Char('-') + QString::number(n) + AExtension;
  return name;
}

void TfMain::CreateComponents() {
  // No border icons: the user cannot stop the sequence half-way.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  // Matches the children's geometry: 10 + 440 + 10 across, and 76 + 234 + 10 down.
  setFixedSize(460, 320);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  setPalette(pal);

  Image1 = new QLabel(this);
  Image1->setObjectName(QStringLiteral("Image1"));
  QImage logo(440, 56, QImage::Format_RGB32);
  {
    QPainter g(&logo);
    g.setRenderHint(QPainter::Antialiasing);
    QLinearGradient band(0, 0, 440, 0);
    band.setColorAt(0, QColor(38, 70, 110));
    band.setColorAt(1, QColor(122, 160, 196));
    g.fillRect(logo.rect(), band);
    QFont f(QStringLiteral("DejaVu Serif"));
    f.setPixelSize(28);
    f.setBold(true);
    g.setFont(f);
    g.setPen(QColor(250, 246, 236));
    g.drawText(QRect(16, 0, 420, 56), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Pictavo"));
  }
  Image1->setPixmap(QPixmap::fromImage(logo));
  Image1->setGeometry(10, 10, 440, 56);

  memLog = new QPlainTextEdit(this);
  memLog->setObjectName(QStringLiteral("memLog"));
  memLog->setReadOnly(true);
  memLog->setGeometry(10, 76, 440, 234);

  Timer = new QTimer(this);
  Timer->setObjectName(QStringLiteral("Timer"));
  // The first tick comes half a second after showing, so the window is painted before the sequence
  // takes over the event loop.
  Timer->setInterval(500);
  Timer->setSingleShot(false);
  connect(Timer, &QTimer::timeout, this, &TfMain::TimerTimer);
}

void TfMain::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  setWindowTitle(GetLanguageText(QStringLiteral("Updating database to release ") + PROV_SOFT_VERSION,
                                 QStringLiteral("Migration des données en version ") + PROV_SOFT_VERSION));
  // Centred on the primary screen; without one, the window stays where the system put it.
  if (QScreen* s = QGuiApplication::primaryScreen()) move(s->availableGeometry().center() - rect().center());
  // The sequence runs once: a window shown again (restored) while it runs
  // must not start it a second time.
  if (!FStarted) {
    FStarted = true;
    Timer->start();
  }
}

void TfMain::closeEvent(QCloseEvent* e) {
  // Closing is refused while the sequence runs; after a failure the user may close.
  // Closing finishes the dialog, which is what ends the program.
  if (FFinished)
    QDialog::closeEvent(e);
  else
    e->ignore();
}

void TfMain::keyPressEvent(QKeyEvent* e) {
  // Escape would otherwise reject the dialog in the middle of the sequence.
  if (e->key() == Qt::Key_Escape && !FFinished) return;
  QDialog::keyPressEvent(e);
}

// Every step passes through here, so this is where a stop is noticed. CheckStop runs both before
// and after the pause, so a signal that arrives during the sleep ends the run before the next step
// begins.
void TfMain::AddLog(const QString& AEnglish, const QString& AFrench) {
  WriteLog(GetLanguageText(AEnglish, AFrench));
  // The log paints and a stop signal comes in; the window takes no input
  // while the sequence runs.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  CheckStop();
  seams::Clock().Sleep(500);
  CheckStop();
}

void TfMain::CheckStop() {
  if (StopSignal()) throw TRunStopped();
}

// The message box is modal; per the stop-signal handling, a stop ends its loop as well.
void TfMain::Report(const QString& AEnglish, const QString& AFrench) {
  AddLog(AEnglish, AFrench);
  seams::Ui().ShowMessage(GetLanguageText(AEnglish, AFrench));
}

void TfMain::Error(int ACode, const QString& AStep, const QString& AEnglish, const QString& AFrench) {
  // For example, Error(101, "2", ...) gives "101 - 2 An error…", while an empty step gives "102 -
  // An error…".
  const QString prefix = QString::number(ACode) + QStringLiteral(" - ") + (AStep.isEmpty() ? QString() : AStep + QLatin1Char(' '));
  Report(prefix + AEnglish, prefix + AFrench);
}

void TfMain::TimerTimer() {
  // Stopped first, because RunSequence pumps events and a second tick would start the sequence
  // again.
  Timer->stop();
  FSucceeded = RunSequence();
  FFinished = true;
  // A success, a stop or an unattended failure ends the dialog at once, with mrOk only on success.
  // An attended failure stays open so its log can be read.
  if (FSucceeded || StopSignal() || Unattended) {
    done(FSucceeded ? mrOk : mrCancel);
  } else {
    // The failure is in the log and was shown: let the user close the window now.
    setWindowFlag(Qt::WindowCloseButtonHint, true);
    // Changing a window flag hides a visible widget in Qt, so it has to be shown again.
    show();
  }
}

bool TfMain::RunSequence() {
  bool ok = false;
  try {
    AddLog(QStringLiteral("Migration starting..."), QStringLiteral("Démarrage de la migration..."));
    seams::Clock().Sleep(1000);
    CheckStop();
    SelectSkin();
    CheckStop();
    // A leftover of an interrupted swap is the user's catalogue even when no
    // PICTAVO.GDB is left beside it: it is put in place and migrated.
    if (QFileInfo::exists(inFolder(PV_DATABASE_FILE)) || QFileInfo::exists(inFolder(kDatMig))) {
      if (RescueDatabase()) {
        CreateStructure();
        if (IntegrateLibraries()) {
          ImportData();
          InitGenerators();
          SetDefaultSettings();
          if (FinalizeMigration()) {
            AddLog(QStringLiteral("Migration terminated."), QStringLiteral("Migration terminée."));
            ok = true;
          }
        }
      }
    } else if (const QStringList kept = keptCatalogues(); !kept.isEmpty()) {
      // The catalogue is gone but copies of it are here: an empty catalogue
      // would hide them behind a successful installation.
      const QString names = kept.join(QStringLiteral(", "));
      AddLog(QStringLiteral("No ") + PV_DATABASE_FILE + QStringLiteral(" was found, but earlier catalogues were: ") +
                 names + QStringLiteral(". Put the right one back as ") + PV_DATABASE_FILE +
                 QStringLiteral(" or move them out of the folder, then install again."),
             QStringLiteral("Aucun ") + PV_DATABASE_FILE +
                 QStringLiteral(" n'a été trouvé, mais des catalogues antérieurs l'ont été : ") + names +
                 QStringLiteral(". Remettez le bon sous le nom ") + PV_DATABASE_FILE +
                 QStringLiteral(" ou sortez-les du dossier, puis installez de nouveau."));
      // Only reports the failure; ok stays false, so this path never counts as an installation.
      RescueFailed();
    } else {
      // A fresh installation has nothing to import and no generators to raise; InitDatabase then
      // renames the prepared file into place.
      CreateStructure();
      if (IntegrateLibraries()) {
        SetDefaultSettings();
        if (InitDatabase()) {
          // Install.log is removed only on success, here and in FinalizeMigration; both catch
          // branches leave it where it is.
          QFile::remove(inFolder(kInstallLog));
          AddLog(QStringLiteral("Migration terminated."), QStringLiteral("Migration terminée."));
          ok = true;
        }
      }
    }
  } catch (const TRunStopped&) {
    // The files are as the last completed step left them; the marker stays
    // unless the run had already finished its work.
    WriteLog(GetLanguageText(QStringLiteral("Installation interrupted."), QStringLiteral("Installation interrompue.")));
    ok = false;
  } catch (const std::exception& e) {
    // The step's own failure: the marker stays, so the album program keeps refusing to start.
    const QString msg = QString::fromUtf8(e.what());
    // Logged and shown, and ok stays false.
    WriteLog(msg);
    seams::Ui().ShowMessage(msg);
  }
  // Runs on every outcome, including a stop or a failure.
  QFile::remove(inFolder(kDictFile));
  // Saved last, so the file also holds the outcome line written above.
  SaveLog();
  return ok;
}

void TfMain::WriteLog(const QString& ALine) {
  memLog->appendPlainText(ALine);
  if (Unattended) {
    // Encoded in the local 8-bit encoding and flushed line by line, so a script reading the output
    // follows the run as it goes.
    std::fprintf(stdout, "%s\n", ALine.toLocal8Bit().constData());
    std::fflush(stdout);
  }
}

void TfMain::SaveLog() {
  try {
    // A failure to save is only shown, because RunSequence calls this after its own catch blocks.
    seams::Files().SaveTextFile(Folder() + kMigrationLog, memLog->toPlainText().split(QLatin1Char('\n')));
  } catch (const std::exception& e) {
    seams::Ui().ShowMessage(QString::fromUtf8(e.what()));
  }
}

bool TfMain::RescueDatabase() {
  const QString mig = inFolder(kDatMig);
  // Without a leftover there is nothing to rescue, and the migration goes ahead.
  if (!QFileInfo::exists(mig)) return true;
  const QString db = inFolder(PV_DATABASE_FILE);
  bool ok;
  if (!QFileInfo::exists(db)) {
    // The swap stopped after setting the catalogue aside: the leftover is
    // the only catalogue there is.
    ok = renameFile(mig, Folder() + PV_DATABASE_FILE);
  } else {
    // The current catalogue is set aside as .RESC before the leftover takes its name. If the
    // second rename fails, the first is undone, leaving the folder as it was.
    const QString resc = KeptName(QStringLiteral(".RESC"));
    ok = renameFile(db, resc);
    if (ok && !renameFile(mig, Folder() + PV_DATABASE_FILE)) {
      renameFile(resc, db);
      ok = false;
    }
  }
  // Either branch failing reports through RescueFailed; the caller then skips every later step.
  if (!ok) RescueFailed();
  return ok;
}

void TfMain::RescueFailed() {
  Error(102, QString(),
        QStringLiteral("An error occurred while rescuing the database. Please see the support section of "
                       "our web site: ") + kSupport,
        QStringLiteral("Une erreur est survenue lors de la récupération de la base de données. Veuillez "
                       "consulter la section support de notre site web : ") + kSupport);
}

// Swaps the migrated catalogue into place in three renames: DATINSTALL.GDB becomes .MIG, the old
// catalogue becomes a PVPACK backup, then .MIG takes the catalogue's name. The tags "1", "2" and
// "3" in the error message say which rename failed. No CheckStop runs between the renames.
bool TfMain::FinalizeMigration() {
  AddLog(QStringLiteral("Finalization..."), QStringLiteral("Finalisation..."));
  const QString en = QStringLiteral(
      "An error occurred during the installation. Please restart your computer and install Pictavo again. "
      "If the problem persists, the support section of our web site will help you: ") + kSupport;
  const QString fr = QStringLiteral(
      "Une erreur est survenue pendant l'installation. Veuillez redémarrer votre ordinateur et installer "
      "Pictavo de nouveau. Si le problème persiste, la section support de notre site web vous aidera : ") + kSupport;
  const QString dat = inFolder(kDatInstall);
  // Built from the exact name rather than looked up, because it names the file this method is
  // about to create.
  const QString mig = Folder() + kDatMig;
  const QString db = inFolder(PV_DATABASE_FILE);
  // Chosen before any rename, so the rollback in the last branch knows where the old catalogue
  // went.
  const QString backup = KeptName(QStringLiteral(".GDB"));
  bool ok = false;
  if (!renameFile(dat, mig)) {
    // The first rename failed, so the migrated copy is discarded and the old catalogue is
    // untouched.
    QFile::remove(dat);
    Error(101, QStringLiteral("1"), en, fr);
  } else if (!renameFile(db, backup)) {
    // The old catalogue could not be set aside, so it is still in place and the .MIG is removed.
    QFile::remove(mig);
    Error(101, QStringLiteral("2"), en, fr);
  } else if (renameFile(mig, Folder() + PV_DATABASE_FILE)) {
    QFile::remove(inFolder(kInstallLog));
    ok = true;
  } else {
    // The old catalogue is put back under its name. The .MIG, if it is still there, is what
    // RescueDatabase picks up on the next run.
    renameFile(backup, db);
    Error(101, QStringLiteral("3"), en, fr);
  }
  // The structure script is removed on every outcome of the swap.
  QFile::remove(inFolder(kSqlInstall));
  return ok;
}

bool TfMain::InitDatabase() {
  AddLog(QStringLiteral("Initialization of the database..."), QStringLiteral("Initialisation de la base de données..."));
  // The prepared file only takes the catalogue's name. renameFile fails when a file of that name
  // already exists.
  if (renameFile(inFolder(kDatInstall), Folder() + PV_DATABASE_FILE)) return true;
  Error(103, QString(),
        QStringLiteral("The database initialisation failed. Please restart your computer and install Pictavo "
                       "again. See the support section of our web site: ") + kSupport,
        QStringLiteral("L'initialisation de la base de données a échoué. Veuillez redémarrer votre ordinateur "
                       "et installer Pictavo de nouveau. Consultez la section support de notre site web : ") + kSupport);
  return false;
}

}  // namespace prov
