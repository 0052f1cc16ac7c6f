#pragma once
// Where the program's folders and files are, the application log, the program
// parameters (also those handed over by a second start), the database version
// and new primary keys.
#include <QString>
#include <QStringList>
#include <stdexcept>
#include <functional>

// File names the system fixes, spelled once.
extern const QString PV_SETTINGS_FILE;    // "ZazEvi.ini"
extern const QString PV_LOG_FILE;         // "Pictavo.log"
extern const QString PV_CMDPARAM_FILE;    // "cmdparam.ini"
extern const QString PV_CHECKRIGHT_FILE;  // "checkright.txt"
extern const QString PV_INSTALL_LOG;      // "install.log"
extern const QString PV_DATABASE_FILE;    // "PICTAVO.GDB"
extern const QString PV_THUMB_FILE;       // "THUMBNAILS.GDB"
extern const QString PV_IMAGES_FOLDER;    // "IMAGES"
extern const QString PV_WORK_FOLDER;      // "WORK"
extern const QString PV_SKINS_FOLDER;     // "SKINS"
extern const QString PV_FRAMES_FOLDER;    // "FRAMES"
extern const QString PV_SOFT_VERSION;     // "2007b"
extern const QString PV_REGISTRY_KEY;     // "Software\Pictavo"
// The database administrator; the password is a setting ([Database]
// Password in the settings file) whose default is the installation's.
extern const QString PV_DB_USER;
QString DatabasePassword();
// The administrator's login and creation lines for a connection.
QStringList DatabaseLoginParams();
QStringList DatabaseCreateParams(int APageSize = 4096);

extern QString gDatabasePath;   // database folder + "PICTAVO.GDB"
extern QString gThumbDataPath;  // database folder + "THUMBNAILS.GDB"

// Runs the unit's initialization (parameters, database paths); the program and
// the tests call it once the application object exists.
void InitAppServices();
// Forgets what was computed once a process (database folder, version, parameters).
void ResetAppServices();

QString GetProgramFolder();  // with trailing "/"
QString GetSettingsFile();   // program folder + "ZazEvi.ini"
QString GetDatabaseFolder();
QString GetImagesFolder();
QString GetWorkFolder();
QString GetSkinFolder();
QString GetFrameFolder();
QString GetImageFilePath(const QString& AFileName);
QString GetTempFolder();
QString GetUniqueImageFile();
bool DeleteIfIntegrated(const QString& AFileName);
// Moves a file of the images folder to the desktop's trash, where the user
// can take it back; false when the name is not bare or the move failed.
bool TrashIfIntegrated(const QString& AFileName);
bool IsIntegratedFile(const QString& AFileName);
// A name joined to one of the program's folders must be a bare file name:
// no separator, no "..", not absolute, not empty.
bool IsBareFileName(const QString& AFileName);
// Finds an entry of a folder whose name equals AName ignoring case; returns
// the full path of that entry, or folder + AName when none exists.
QString FindNameNoCase(const QString& AFolder, const QString& AName);

void LogAppend(const QString& pInfo);

// Loads the oldest set waiting in "cmdparam.ini" as the parameters (none
// when none waits); the set stays there until PictavoParamsDone (ParamsQueue.h).
void PictavoReinitParams();
int PictavoParamCount();
QString PictavoParamStr(int AIndex);
bool IsAppParam(const QString& AParam);

// Trimmed SETTING.SOFT_VERSION, read once through a connection of its own.
QString GetDatabaseVersion();

// A database file of the program (the catalogue or its thumbnail cache) that
// the engine could not open or read; what() is the engine's own text.
class ECatalogueOpen : public std::runtime_error {
 public:
  ECatalogueOpen(const QString& AFileName, const std::string& AEngineText)
      : std::runtime_error(AEngineText), FileName(AFileName) {}
  QString FileName;
};
class TIBDatabase;
// The album database's owner (the data module) names its connection here
// while it is open; nullptr when it closes.
void SetKeyDatabase(TIBDatabase* db);
// Next value of "GEN_" + ATable on the album database; -1 on failure.
int GenerateKey(const QString& ATable);
// The same on a given connection, in a short transaction of its own.
int GenerateKey(TIBDatabase* db, const QString& ATable);
class TIBTransaction;
// The same within a transaction already open for the row that takes the key:
// no transaction of its own is started and committed, each of which costs
// synchronous page writes on a catalogue written through to the disc.
int GenerateKey(TIBDatabase* db, TIBTransaction* ATransaction, const QString& ATable);

// The user's sender address and SMTP server (SETTING.MAIL and SETTING.SMTP).
struct TMailSettings {
  QString Mail;
  QString Smtp;
};
// The data module hands over how to read the mail settings; the main window
// how to ask the user for them (the warning, then the settings dialog on its
// mail page). Either may be nullptr: without a reader the settings are
// missing, without an editor the user is not asked.
void SetMailSettingsReader(std::function<TMailSettings()> AReader);
void SetMailSettingsEditor(std::function<void()> AEditor);
// True when the sender address and the server, trimmed, are both filled in;
// otherwise the user is asked once and the answer read again.
bool ValidSMTPSettings();

QString iif(bool pEval, const QString& pTrue, const QString& pFalse);
