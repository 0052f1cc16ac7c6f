/*
 * Turns a write the system refused into a message in the user's language and shows it as an error
 * tip, logging every failure. A TWriteFailureReport shows only its own first failure. While any
 * TWriteFailureBatch lives, the reports share one global depth and flag, so only the first failure
 * across all of them is shown.
 */
#include "lib/forms/WriteFailure.h"

#include <QDir>
#include <QFileInfo>
#include <cerrno>

#include "lib/app/AppServices.h"
#include "lib/app/FileUtils.h"
#include "lib/forms/KnowMsg.h"
#include "lib/lan/QivLan.h"
#include "platform/Delphi.h"
#include "platform/FileWrites.h"
#include "platform/Seams.h"

namespace {
// dict: 2962 2963 2964 2965 2966 2967 2968 2969 2970 3150 3480
constexpr int kWriteFailureText = 2962;
constexpr int kDiscFullCauseText = 3480;
constexpr int kReadOnlyFileText = 3150;
constexpr int kWriteFailureKey = 0x9002962;
// The batch under way (GUI thread only): how deep, and whether it told one.
int gBatchDepth = 0;
bool gBatchTold = false;
}  // namespace

QString SystemErrorText(int AErrno) {
  struct TCause {
    int Errno;
    int Text;
  };
  static const TCause kCauses[] = {
      {ENOSPC, 2963}, {EACCES, 2964}, {EPERM, 2964}, {EROFS, 2965}, {EDQUOT, 2966},
      {EIO, 2967},    {ENOENT, 2968}, {ENOTDIR, 2968}, {EFBIG, 2969},
  };
  // EACCES and EPERM share a text, as do ENOENT and ENOTDIR; any other number falls to the generic
  // text with the number filled in.
  for (const TCause& c : kCauses)
    if (c.Errno == AErrno) return gQivLang.Text(c.Text);
  return delphi::Format(gQivLang.Text(2970), {AErrno});
}

QString WriteFailureText(const QString& AFileName, int AErrno) {
  // The folder is fine there; the file itself is what the user protected.
  if ((AErrno == EACCES || AErrno == EPERM) && !AFileName.isEmpty() && IsReadOnlyFile(AFileName))
    return delphi::Format(gQivLang.Text(kReadOnlyFileText), {AFileName});
  // The engine does not always say which of its files it could not write:
  // they all live in the catalogue's folder.
  const QString folder =
      QFileInfo(AFileName.isEmpty() ? (gDatabasePath.isEmpty() ? GetDatabaseFolder() + QLatin1Char('.') : gDatabasePath)
                                    : AFileName)
          .absolutePath();
  // With no file name, the database path stands in; the folder plus "." makes absolutePath return
  // that folder itself.
  return delphi::Format(gQivLang.Text(kWriteFailureText), {folder, SystemErrorText(AErrno)});
}

QString WriteFailureText(const EFileWriteError& AError) { return WriteFailureText(AError.FileName, AError.Errno); }

QString DiscFullText(const QString& AFolder, qint64 ANeeded, qint64 AFree) {
  const QString cause = delphi::Format(gQivLang.Text(kDiscFullCauseText),
                                       {SystemErrorText(ENOSPC), fu_GetSizeToStr(ANeeded), fu_GetSizeToStr(AFree)});
  return delphi::Format(gQivLang.Text(kWriteFailureText), {QDir::cleanPath(AFolder), cause});
}

void ShowDiscFull(const QString& AFolder, qint64 ANeeded, qint64 AFree) {
  LogAppend(QStringLiteral("No room in \"") + AFolder + QStringLiteral("\": ") + QString::number(ANeeded) +
            QStringLiteral(" bytes needed, ") + QString::number(AFree) + QStringLiteral(" free"));
  // Uses the same tip key as write failures, so both are told the same way.
  ShowTips(TYPE_MSG_ERROR, DiscFullText(AFolder, ANeeded, AFree), kWriteFailureKey, false);
}

void TWriteFailureReport::Show(const QString& AFileName, int AErrno) {
  LogAppend(QStringLiteral("Cannot write file \"") + AFileName + QStringLiteral("\": ") + SystemErrorText(AErrno) +
            QStringLiteral(" (errno ") + QString::number(AErrno) + QLatin1Char(')'));
  // Logging above runs on every call; the tip is shown once per report.
  if (FFailed) return;
  FFailed = true;
  if (gBatchDepth > 0) {
    if (gBatchTold) return;
    gBatchTold = true;
  }
  ShowTips(TYPE_MSG_ERROR, WriteFailureText(AFileName, AErrno), kWriteFailureKey, false);
}

void TWriteFailureReport::Show(const EFileWriteError& AError) { Show(AError.FileName, AError.Errno); }

TWriteFailureBatch::TWriteFailureBatch() {
  // Only the outermost batch resets the flag. For example, batch A (depth 0 to 1) and batch B (1
  // to 2): a failure in B sets the flag, and a later failure in A stays silent.
  if (gBatchDepth++ == 0) gBatchTold = false;
}

// The flag is left set, so an outer batch's Failed() still sees a failure told inside an inner
// one.
TWriteFailureBatch::~TWriteFailureBatch() { --gBatchDepth; }

bool TWriteFailureBatch::Failed() const { return gBatchTold; }
