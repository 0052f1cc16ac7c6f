#pragma once
// A disc that is full below one folder: every write of the file seam there
// fails with ENOSPC, as the system answers; writes elsewhere go through.
#include <QString>
#include <cerrno>

#include "platform/Seams.h"

class TFullDisc : public TFileSeam {
 public:
  explicit TFullDisc(const QString& AFolder) : FFolder(AFolder) { seams::SetFiles(this); }
  ~TFullDisc() override { seams::SetFiles(nullptr); }
  int refused = 0;  // writes refused so far

  void WriteFileAtomic(const QString& fileName, const QByteArray& data) override {
    check(fileName);
    TFileSeam::WriteFileAtomic(fileName, data);
  }
  void CopyFile(const QString& fromName, const QString& toName) override {
    check(toName);
    TFileSeam::CopyFile(fromName, toName);
  }

 private:
  void check(const QString& fileName) {
    if (!fileName.startsWith(FFolder)) return;
    ++refused;
    throw EFileWriteError(fileName, ENOSPC);
  }
  QString FFolder;
};
