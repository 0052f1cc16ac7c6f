#pragma once
// Failures of the database components. Every failure of the client library
// (missing file, refused connection, constraint or lock conflict) arrives as
// EIBError; misuse of a component (unknown field, dataset not in edit mode)
// as EDatabaseError; EAbort stops an operation silently (an event handler
// throws it to refuse a post or a delete).
#include <QString>
#include <cstdint>
#include <stdexcept>

class EDatabaseError : public std::runtime_error {
 public:
  explicit EDatabaseError(const QString& msg) : std::runtime_error(msg.toStdString()), FMessage(msg) {}
  const QString& Message() const { return FMessage; }

 private:
  QString FMessage;
};

class EIBError : public EDatabaseError {
 public:
  EIBError(const QString& msg, int sqlCode, long ibErrorCode)
      : EDatabaseError(msg), FSQLCode(sqlCode), FIBErrorCode(ibErrorCode) {}
  int SQLCode() const { return FSQLCode; }
  // The first error code of the client library's status (isc_... value).
  long IBErrorCode() const { return FIBErrorCode; }
  // The operating system's error number of a write the engine could not
  // make (ENOSPC when the catalogue's disc is full), 0 for other errors, and
  // the file it named.
  int SystemError() const { return FSystemError; }
  const QString& SystemErrorFile() const { return FSystemErrorFile; }
  void SetSystemError(int AErrno, const QString& AFile) {
    FSystemError = AErrno;
    FSystemErrorFile = AFile;
  }

 private:
  int FSQLCode;
  long FIBErrorCode;
  int FSystemError = 0;
  QString FSystemErrorFile;
};

// The system error number and file of a failed write of the engine in a
// client library status vector (isc_io_write_err): the value after
// isc_arg_unix, and the last file path among its text arguments. False for
// any other status.
bool StatusSystemError(const intptr_t* AStatus, int& AErrno, QString& AFile);

class EAbort : public std::runtime_error {
 public:
  explicit EAbort(const char* why = "Operation aborted") : std::runtime_error(why) {}
};

[[noreturn]] void DatabaseError(const QString& msg);
