#pragma once
// The web generator: album content turned into HTML by filling template
// files. A template holds tokens (an upper-case name between two "%"); a
// generator collects token values in a variable table and replaces every
// token of the loaded template. A picture gives a fragment of its page, a
// view page, a sized and a full-size picture; a page gathers the fragments
// of its pictures; an album gathers its pages under a menu and a frame page;
// an album list gathers albums under an index page. Everything is built in
// private work folders and copied to the destination only when saved.
//
// Text from the catalogue (names, captions, descriptions) is HTML-escaped
// before it goes into a page, so that it shows as typed.
//
// Lives with the windows because a picture's caption layout is measured with
// the picture control, and a protected album asks for its pass code.
#include <QList>
#include <QPair>
#include <QSize>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

// Log levels of the export's progress log.
constexpr int LOG_ERROR = 1;
constexpr int LOG_INFORMATION = 2;
constexpr int LOG_SUCCESS = 3;
constexpr int LOG_WARNING = 4;
constexpr int LOG_TITLE = 5;

// Kinds of caption text and the room kept for a caption's title.
constexpr int TYPE_DESC = 1;
constexpr int TYPE_PLACE = 2;
constexpr int TYPE_BY = 3;
constexpr int HEADER_WIDTH = 50;

// What the generators report to the export's progress window.
class IHTMLProgress {
 public:
  virtual ~IHTMLProgress() = default;
  virtual void AddLog(const QString& pInfo, int pType) = 0;
  virtual void ShowStatus(const QString& pText) = 0;
  virtual void StartAlbum(const QString& AName, int APageCount) = 0;
  virtual void StepPage() = 0;
  virtual void StartPage(const QString& AName, int APictureCount) = 0;
  virtual void StepPicture() = 0;
  virtual void CalculStatistics(int& pErrCnt, int& pWarnCnt) = 0;
  virtual void IncAlbumCount() = 0;
};

// Unit state shared by the generators of one export.
extern IHTMLProgress* gHTMLProgress;
extern bool gHTMLUserStopped;
extern bool gHTMLStopConfirm;
extern int gErrCnt;
extern int gWarnCnt;
// The first file the export's folders refused (a full disc) and the
// system's error number: logged at once and told when the export ends.
extern QString gWebWriteFile;
extern int gWebWriteErrno;
void WebWriteFailed(const QString& AFile, int AErrno);

class TW1TubeVariables {
 public:
  // False, keeping the old value, when the name is already registered.
  bool Add(const QString& pVariable, const QString& pValue);
  void Clear();
  int Count() const { return FVariables.size(); }
  QString GetVariable(int pIndex) const { return FVariables.at(pIndex); }
  QString GetValue(int pIndex) const { return FValues.at(pIndex); }
  // Every registered token of AText replaced, in registration order,
  // ignoring case.
  QString Apply(QString AText) const;
  QStringList Apply(const QStringList& ALines) const;

 private:
  QStringList FVariables, FValues;
};

QString FormatSlash(const QString& APath);
void AddLog(const QString& pText, int pType);
void SetStatusText(const QString& pText, bool pDelay);
void CreateWebTubes();
void ReleaseWebTubes();
// Horizontal positions of the Print and Close buttons of a page.
void SetButtonsPositions(TW1TubeVariables& pVariables, bool pFullScreen, bool pShowCloseButton);
// A picture size fitted into 700 x 500.
QSize FormatBigRatio(QSize ASize);
// A caption shortened with "..." to fit pWidth pixels (Arial 8), less the
// title's room for a place or an author.
QString FormatInfoText(const QString& pText, int pWidth, int pTyp);
// A catalogue text made safe for HTML.
QString WebText(const QString& AText);

// What saving a site changes in its folder, noted before the save (from the
// files and folders the save plans), so that a save that fails half-way
// leaves the earlier site exactly as it was: the files it replaces are kept
// aside until it ends and put back, the files and folders it adds go again.
class TWebSiteUndo {
 public:
  TWebSiteUndo(const QString& AFolder, const QStringList& APlanned);
  // Takes the save back unless Done was called.
  ~TWebSiteUndo();
  TWebSiteUndo(const TWebSiteUndo&) = delete;
  TWebSiteUndo& operator=(const TWebSiteUndo&) = delete;
  // Keeps the files the save will replace, before it writes anything;
  // EFileWriteError (and nothing changed) when one cannot be kept.
  void KeepEarlier();
  // The save failed: the earlier site back as it was.
  void Undo();
  // The save is whole: the kept files go.
  void Done();

 private:
  QStringList FNewFiles;
  QStringList FNewFolders;  // deepest first
  QStringList FReplaced;    // files there before, which the save rewrites
  QList<QPair<QString, QString>> FKept;  // (file, its kept earlier content)
  bool FSettled = false;
};

class TW1TubePage;
class TW1TubeAlbum;
class TW1TubeAlbumList;

// Common to the generators: the work folder, the files it plans or writes.
class TW1TubeBase {
 public:
  virtual ~TW1TubeBase();
  QString WorkDirectory() const { return FWorkDirectory; }
  void SetWorkDirectory(const QString& pDirectory);
  // While set, the save methods write nothing and list in it every file
  // they would write (to warn before replacing files of the folder), and
  // every folder they would make, with a trailing "/".
  QStringList* Planned = nullptr;

 protected:
  // Top-level when AParentIsGenerator is false: owns the unit state and
  // its own work folder.
  void Init(bool AParentIsGenerator);
  bool CopyInto(const QString& AFile, const QString& ATarget, bool AOverwrite);
  bool WriteLines(const QString& AFile, const QStringList& ALines);
  bool MakeFolder(const QString& AFolder);
  // Copies the listed files: ".jpg" ones into AFolder + AImages, others
  // beside them (the target is deleted first).
  bool SaveFiles(const QString& AFolder, const QStringList& AFiles, const QString& AImages);
  QString FWorkDirectory;
  bool FManageDataset = false;
};

class TW1TubePicture : public TW1TubeBase {
 public:
  explicit TW1TubePicture(TW1TubePage* AOwner = nullptr);
  ~TW1TubePicture() override;

  bool FShowPrintButton = false;
  bool FFormatForMail = false;
  int FMenuHeight = 0;
  int FSequentialNumber = 1;
  QStringList FFileList;
  QStringList FImageScripted;
  QStringList FViewScripted;
  QString FImageExportFolder = QStringLiteral("images/");
  int FPictureKey = -1;
  TW1TubeVariables FVariables;
  QString FViewFileName;
  QString FViewBackImg;
  QString FScriptImagePath;
  QString FScriptViewPath;
  QString FIncludePath = QStringLiteral("../includes/");
  QStringList FIncludeFiles;
  bool FShowCloseButton = false;
  bool FFullScreen = false;
  QString FUserMessage;
  bool FShowFrame = false;

  void SetFormatForMail(bool Value);
  // Fills the fragment and the view page and writes the pictures into the
  // work folder; pObjectHeight the picture's bottom on its page.
  bool Process(int pPictureKey, bool pAnimation, int& pObjectHeight);
  bool SaveView(const QString& pFolder, const QString& pFileName);
  bool SaveSmallImage(const QString& pFolder);
  QString GetDHTML() const { return FImageScripted.join(QLatin1Char('\n')); }

 private:
  QString SmallName() const;
};

class TW1TubePage : public TW1TubeBase {
 public:
  explicit TW1TubePage(TW1TubeAlbum* AOwner = nullptr);

  bool FShowPrintButton = false;
  bool FFormatForMail = false;
  int FSequentialNumber = 1;
  int FImageCount = 0;
  QStringList FScripted;
  TW1TubeVariables FVariables;
  QString FImageExportFolder = QStringLiteral("images/");
  QString FScriptImagePath, FScriptViewPath, FPageScriptFile, FViewBackImg;
  int FMenuHeight = 0;
  QStringList FFileList;
  QString FIncludePath = QStringLiteral("../includes/");
  QStringList FPictIncludeFiles, FPageIncludeFiles;
  QString FMenuTitle;
  bool FShowCloseButton = false, FShowBackground = false, FFullScreen = false, FShowFrame = false;

  void SetFormatForMail(bool Value);
  bool Process(int pPageKey, bool pAnimation);
  bool SavePage(const QString& pFolder, const QString& pFileName);
};

class TW1TubeAlbum : public TW1TubeBase {
 public:
  explicit TW1TubeAlbum(TW1TubeAlbumList* AOwner = nullptr);
  ~TW1TubeAlbum() override;

  bool FShowPrintButton = false;
  std::vector<std::unique_ptr<TW1TubePage>> FWebPagesList;
  QString FScriptImagePath, FScriptViewPath, FPageScriptFile;
  int FMenuHeight = 0;
  QStringList FFileList;
  QString FViewBackImg;
  QStringList FIncludeFiles;
  bool FFullScreen = false;
  int FSequentialNumber = 1;
  QStringList FScriptedMenu, FScriptedIndex;
  TW1TubeVariables FVariables;
  QString FImageExportFolder = QStringLiteral("images/");
  QString FScriptMenuFile, FScriptEmptyAlbum, FScriptFrameFile, FBackMenuFile;
  QString FAlbumName, FAlbumTheme, FAlbumDescription;
  bool FShowCloseButton = false, FShowBackground = false, FShowFrame = false;

  bool Process(int pAlbumKey, bool pAnimation);
  bool SaveAlbum(const QString& pFolder, const QString& pFileName);
  void ResemWebPagesList() { FWebPagesList.clear(); }
};

class TW1TubeAlbumList : public TW1TubeBase {
 public:
  TW1TubeAlbumList();
  ~TW1TubeAlbumList() override;

  bool FShowPrintButton = false;
  std::vector<std::unique_ptr<TW1TubeAlbum>> FWebAlbumsList;
  QString FScriptImagePath, FScriptViewPath, FPageScriptFile;
  int FMenuHeight = 0;
  QString FViewBackImg;
  QStringList FIncludeFiles;
  QString FIndexTitlePage, FListScriptFile, FItemScriptFile;
  TW1TubeVariables FVariables;
  QString FImageExportFolder = QStringLiteral("images/");
  QString FScriptMenuFile, FScriptEmptyAlbum, FScriptFrameFile, FBackMenuFile;
  QStringList FScripted;
  QStringList FFileList;
  bool FAlbumNewWindow = false;
  bool FShowCloseButton = false, FShowBackground = false, FShowFrame = false;
  QString FHeaderImageFile;

  bool Process(const QList<int>& pAlbumKeys, bool pAnimation);
  bool SaveList(const QString& pFolder, const QString& pFileName);
};

// The program's web templates, pictures and include files.
struct TWebFiles {
  QString Picture, View, Page, Menu, Empty, Frame, Index, Item, Header, MenuBack, ViewBack;
  QStringList Includes;
  // The installation's files under AProgramFolder.
  static TWebFiles Installed(const QString& AProgramFolder);
};
