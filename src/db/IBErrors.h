#pragma once
// Failures of the database components. Every failure of the client library
// (missing file, refused connection, constraint or lock conflict) arrives as
// EIBError; misuse of a component (unknown field, dataset not in edit mode)
// as EDatabaseError; EAbort stops an operation silently (an event handler
// throws it to refuse a post or a delete).
#include <QString>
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

 private:
  int FSQLCode;
  long FIBErrorCode;
};

class EAbort : public std::runtime_error {
 public:
  explicit EAbort(const char* why = "Operation aborted") : std::runtime_error(why) {}
};

[[noreturn]] void DatabaseError(const QString& msg);
