#pragma once
// Writes a set of files to a recordable disc. The owner queues files with the
// disc folder each goes to; StartBurn copies them into the program's own
// staging folder on a worker thread, checks that they fit the disc and hands
// the staging folder to xorriso, which writes it to the machine's recorder,
// or, where the machine has none, to an ISO image file the owner names
// (Rock Ridge and Joliet names in both cases).
//
// The events of a run are raised on the worker thread: their handlers must
// touch no window and should only set flags. The end of a run
// (OnProcessCompleted) is delivered on the GUI thread, which therefore has to
// process events for a run to finish.
#include <QObject>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>

class QProcess;
class QThread;

enum TObjectType { otFile = 0, otFolder = 1 };

constexpr int BURN_ERR_COPY = 1;
constexpr int BURN_ERR_CALL_API = 2;
constexpr int BURN_ERR_NO_BURNER = 3;
constexpr int BURN_ERR_DRIVE_INACT = 4;
constexpr int BURN_ERR_CLEAN_FAILED = 5;
constexpr int BURN_ERR_DEL_FILES = 6;
constexpr int BURN_TOO_LARGE_DATA = 7;
// The writer (xorriso) stopped on an error, or the image it wrote could not
// be kept: the disc or the image is not usable. The error's message is the
// code for support: the writer's exit status ("5"), or "E" and the system's
// error number for the image ("E27").
constexpr int BURN_ERR_WRITE = 8;
// The writer was ended by a signal before it finished (killed, or it
// crashed): the disc or the image is not usable. The message is the signal
// ("SIG9").
constexpr int BURN_ERR_WRITER_ENDED = 9;

// 700 x 1,048,576 bytes.
constexpr qint64 BURN_DEFAULT_CD_SIZE = 734003200;

class TqivCDBurner : public QObject {
  Q_OBJECT
 public:
  // AOwner must be a window; anything else throws std::invalid_argument.
  explicit TqivCDBurner(QObject* AOwner);
  ~TqivCDBurner() override;

  // The recorder's device ("/dev/sr0"); a single blank when there is none.
  QString BurnerDrive() const { return FBurnDrive; }
  // The staging folder, with a trailing "/": always inside the program's
  // work folder.
  QString BurnArea() const { return FBurnArea; }
  // True when a disc can be written: xorriso is there (to a recorder when
  // BurnerDrive names one, otherwise to ImageFile).
  virtual bool Equipped() const { return FInitialized; }
  bool IsBurning() const { return FIsBurning; }
  virtual bool HasRecorder() const { return FBurnDrive.trimmed().size() > 0; }

  const QStringList& SourceFiles() const { return FSrcFiles; }
  const QStringList& DestinationFiles() const { return FDstFiles; }
  qint64 CdRomSize() const { return FCdRomSize; }
  virtual void SetCdRomSize(qint64 ASize) { FCdRomSize = ASize; }
  // Total size of every file now in the staging folder, counted at each read.
  qint64 BurnSize() const;
  // The ISO image file written when the machine has no recorder; an existing
  // file of that name is replaced once the new image is whole, and kept
  // when it could not be written.
  QString ImageFile() const { return FImageFile; }
  void SetImageFile(const QString& AFile) { FImageFile = AFile; }

  // Queues one existing file for the disc folder SubFolder; false (nothing
  // queued) when the file does not exist or SubFolder leaves the disc.
  bool AddFile(const QString& FileName, const QString& SubFolder);
  // Queues a whole folder tree under SubFolder.
  bool AddFolder(const QString& Path, const QString& SubFolder);
  // Empties the queue and the staging folder; true when the staging folder
  // is empty afterwards. Refused (error 5) while a run goes on.
  bool ClearFiles();
  // Starts a run on the worker thread; when a run goes on already, when the
  // burner is not equipped, or without a recorder and without ImageFile,
  // OnProcessCompleted(-1) is raised at once instead.
  virtual void StartBurn();
  void ProcessError(int AErrorID, const QString& AErrorMessage);
  // The first write the system refused in the last run (a staging copy or
  // the image): the file and the system's error number, 0 when none. Read
  // once the run has ended.
  QString WriteFailedFile() const { return FWriteFailedFile; }
  int WriteFailedErrno() const { return FWriteFailedErrno; }
  // The complaint that stopped the writer in the last run, in its own
  // (English) words, for the log; empty when it said none. Read once the
  // run has ended.
  QString WriterSaid() const { return FWriterSaid; }

  // Events (the sender is the component).
  std::function<void(TqivCDBurner*, int)> OnBeginPreparing;
  std::function<void(TqivCDBurner*, int, int, const QString&)> OnProgressPreparing;
  std::function<void(TqivCDBurner*, int&, const QString&, const QString&, TObjectType)> OnOverwrite;
  std::function<void(TqivCDBurner*)> OnFinishPreparing;
  std::function<void(TqivCDBurner*)> OnBeginBurn;
  std::function<void(TqivCDBurner*)> OnFinishBurn;
  std::function<void(TqivCDBurner*, int, const QString&)> OnProcessError;
  std::function<void(TqivCDBurner*, int)> OnProcessCompleted;

  // The arguments given to xorriso for writing folder AArea to ATarget (a
  // device, or an image file when AIsImage).
  static QStringList WriterArguments(const QString& AArea, const QString& ATarget, bool AIsImage);
  // The xorriso program, empty when it is not installed.
  static QString WriterProgram();
  // The environment xorriso runs in: the user's, with the system's messages
  // in English so that a refused write can be recognised.
  static QProcessEnvironment WriterEnvironment();
  // The system error number behind a failed xorriso run, read from what it
  // printed ("... : No space left on device", an image larger than the free
  // space); 0 when it names none.
  static int WriterErrno(const QString& AOutput);
  // The complaint that stopped a failed xorriso run, as it worded it: its
  // first FAILURE or SORRY line (the later ones, its closing "aborting"
  // line among them, only follow from it); empty when there is none.
  static QString WriterComplaint(const QString& AOutput);
  // Sets a writer run up as every program this one starts is
  // (childprocess::Prepare), tied to this program: it is killed when the
  // thread that started it ends (the program killed among others) instead
  // of writing on alone.
  static void EndWithStarter(QProcess& AProcess);

 protected:
  // Announces the end of a run on the GUI thread.
  void AnnounceCompleted(int ACode);
  void SetBurning(bool AValue) { FIsBurning = AValue; }

 private:
  friend class TBurnThread;
  void Execute();  // the worker's run
  bool Burn();
  QString StagingPath(const QString& ADestination) const;
  void WriteFailed(const QString& AFile, int AErrno);

  QString FBurnDrive = QStringLiteral(" ");
  QString FBurnArea;
  bool FInitialized = false;
  std::atomic<bool> FIsBurning{false};
  std::atomic<bool> FAbort{false};
  QStringList FBasisFolder;
  QStringList FSrcFiles;
  QStringList FDstFiles;
  qint64 FCdRomSize = BURN_DEFAULT_CD_SIZE;
  QString FImageFile;
  QString FWriter;
  QString FWriteFailedFile;
  int FWriteFailedErrno = 0;
  QString FWriterSaid;
  // What a run works on, taken on the GUI thread when it starts.
  struct TRun {
    QStringList Basis, Src, Dst;
    QString Target;
    bool IsImage = false;
    qint64 Capacity = 0;
  } FRun;
  QThread* FThread = nullptr;
};

// The product's burner, which adds nothing.
class TqivCDBurner_PV : public TqivCDBurner {
  Q_OBJECT
 public:
  explicit TqivCDBurner_PV(QObject* AOwner) : TqivCDBurner(AOwner) {}
};
