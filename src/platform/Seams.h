#pragma once
// Everything modal or outward goes through these services so that the logic
// runs under the offscreen platform: tests install recorders with scripted
// answers, the program keeps the real windows and the real clock.
#include <QColor>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <stdexcept>

class QDialog;
class QWidget;

// Modal results as the windows report them.
enum TModalResult { mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6, mrNo = 7 };
// The pickers answer "open the chosen row" with 6.
constexpr int mrOpen = 6;

class TUiSeam {
 public:
  virtual ~TUiSeam() = default;
  // Shows a dialog modally and returns its modal result.
  virtual int ExecModal(QDialog* dlg);
  // The class library's plain message box (the library's own error texts).
  virtual void ShowMessage(const QString& text);
  virtual QString GetOpenFileName(QWidget* parent, const QString& caption, const QString& dir,
                                  const QString& filter);
  virtual QStringList GetOpenFileNames(QWidget* parent, const QString& caption, const QString& dir,
                                       const QString& filter);
  virtual QString GetSaveFileName(QWidget* parent, const QString& caption, const QString& dir,
                                  const QString& filter);
  virtual QString GetExistingDirectory(QWidget* parent, const QString& caption, const QString& dir);
  // true and the new colour when the user confirmed.
  virtual bool ChooseColor(QWidget* parent, QColor& color);
  // The pass-code prompt; ok = false when cancelled.
  virtual QString PromptPassCode(QWidget* parent, const QString& caption, const QString& prompt, bool* ok);
  // Hands a document or web address to the desktop.
  virtual bool OpenDocument(const QString& fileOrUrl);
};

class TClockSeam {
 public:
  virtual ~TClockSeam() = default;
  virtual QDateTime Now();
  // Waits while keeping the GUI responsive.
  virtual void Sleep(int ms);
};

// A file the system would not write, with the error number it gave
// (ENOSPC, EACCES, ...): the user is told the folder and the cause.
class EFileWriteError : public std::runtime_error {
 public:
  EFileWriteError(const QString& AFileName, int AErrno);
  QString FileName;
  int Errno;
};

class TFileSeam {
 public:
  virtual ~TFileSeam() = default;
  // Writes a text file (UTF-8, CRLF line ends) as WriteFileAtomic does.
  virtual void SaveTextFile(const QString& fileName, const QStringList& lines);
  // Writes a whole file through a temporary file beside it that replaces it
  // only once complete and on the disc: on failure (EFileWriteError) an
  // existing file is left as it was and no partial file remains.
  virtual void WriteFileAtomic(const QString& fileName, const QByteArray& data);
  // Writes a new file under a name that nothing takes for a finished file
  // until its owner says so (a picture waiting for its row under its
  // pending name): created there, never over an existing file (EEXIST),
  // and on the disc with its folder when it returns. Written in place, with
  // no rename, so the folder's sync finds nothing left to write. On failure
  // (EFileWriteError) no file remains.
  virtual void WriteNewFile(const QString& fileName, const QByteArray& data);
  // Writes a text file (UTF-8, CRLF line ends) whose only use is to show
  // that its folder takes writes: in place, and not synced, as nothing
  // needs it after a power cut. Every later start writes one before it
  // hands its command line over, and a sync there makes it wait for the disc.
  virtual void WriteCheckFile(const QString& fileName, const QStringList& lines);
  // Copies a file the same way, replacing an existing target; a source that
  // cannot be read raises std::runtime_error, a failed write EFileWriteError.
  virtual void CopyFile(const QString& fromName, const QString& toName);
};

namespace seams {
TUiSeam& Ui();
TClockSeam& Clock();
TFileSeam& Files();
// Installs a replacement (not owned); nullptr restores the real service.
void SetUi(TUiSeam* s);
void SetClock(TClockSeam* s);
void SetFiles(TFileSeam* s);
}  // namespace seams
