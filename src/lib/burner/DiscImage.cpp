/*
 * Reads an ISO image through the disc writer program, run as a child process with no mount step.
 * ListFiles asks it for every regular file under the root and turns each quoted output line back
 * into a plain path. ExtractFile copies a single inner file to a target path on disk. Both go
 * through RunXorriso, which takes the program, its environment and its starter from TqivCDBurner.
 * It judges a run by its exit code and, when the caller asks for it, by the error number
 * TqivCDBurner::WriterErrno finds in the messages.
 */
#include "lib/burner/DiscImage.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include "lib/burner/CDBurner.h"

namespace discimage {

namespace {
// AErrno: the system's refusal behind a failed run, 0 when none is named.
bool RunXorriso(const QStringList& AArgs, QByteArray* AOut, int* AErrno = nullptr) {
  // Cleared first, so a run that never starts reports no error number.
  if (AErrno) *AErrno = 0;
  const QString prog = TqivCDBurner::WriterProgram();
  if (prog.isEmpty()) return false;
  QProcess p;
  p.setProcessEnvironment(TqivCDBurner::WriterEnvironment());
  TqivCDBurner::EndWithStarter(p);
  p.start(prog, AArgs);
  // Waits up to 30 s for the start and 10 min for the run; a process still going is killed, and
  // given 5 s to end, before failing.
  if (!p.waitForStarted(30000) || !p.waitForFinished(600000)) {
    p.kill();
    p.waitForFinished(5000);
    return false;
  }
  const QByteArray out = p.readAllStandardOutput();
  if (AOut) *AOut = out;
  // xorriso ends with 0 even when a restore failed; its messages tell.
  const QString said = QString::fromLocal8Bit(p.readAllStandardError()) + QLatin1Char('\n') + QString::fromLocal8Bit(out);
  if (AErrno) *AErrno = TqivCDBurner::WriterErrno(said);
  // Without AErrno the exit code alone decides; ListFiles passes none.
  return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 && (!AErrno || *AErrno == 0);
}
}  // namespace

QString UnquoteListed(const QString& ALine) {
  // xorriso writes 'text', a quote inside as '"'"'.
  QString s = ALine.trimmed();
  // Example: 'it'"'"'s' loses its outer quotes to give it'"'"'s, and the replace below turns that
  // into it's.
  if (s.size() >= 2 && s.startsWith(QLatin1Char('\'')) && s.endsWith(QLatin1Char('\''))) s = s.mid(1, s.size() - 2);
  s.replace(QLatin1String("'\"'\"'"), QLatin1String("'"));
  return s;
}

bool ListFiles(const QString& AImageFile, QStringList& AFiles) {
  AFiles.clear();
  if (!QFileInfo(AImageFile).isFile()) return false;
  QByteArray out;
  if (!RunXorriso({QStringLiteral("-no_rc"), QStringLiteral("-abort_on"), QStringLiteral("FAILURE"),
                   QStringLiteral("-indev"), QStringLiteral("stdio:") + AImageFile, QStringLiteral("-find"),
                   QStringLiteral("/"), QStringLiteral("-type"), QStringLiteral("f")},
                  &out))
    return false;
  for (const QString& l : QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
    const QString f = UnquoteListed(l);
    // Lines that are not absolute paths inside the image are dropped.
    if (f.startsWith(QLatin1Char('/'))) AFiles << f;
  }
  return true;
}

bool ExtractFile(const QString& AImageFile, const QString& AInnerPath, const QString& ATarget, int* AErrno) {
  int cause = 0;
  // An existing target that cannot be removed fails before the program runs; success also needs
  // the target to exist as a file afterwards.
  bool ok = !(QFileInfo::exists(ATarget) && !QFile::remove(ATarget)) &&
            RunXorriso({QStringLiteral("-no_rc"), QStringLiteral("-abort_on"), QStringLiteral("FAILURE"),
                        QStringLiteral("-osirrox"), QStringLiteral("on"), QStringLiteral("-indev"),
                        QStringLiteral("stdio:") + AImageFile, QStringLiteral("-extract"), AInnerPath, ATarget},
                       nullptr, &cause) &&
            QFileInfo(ATarget).isFile();
  // What a refused write left behind is no copy of the file.
  if (!ok) QFile::remove(ATarget);
  // On success any number set by the run is cleared to 0.
  if (AErrno) *AErrno = ok ? 0 : cause;
  return ok;
}

}  // namespace discimage
