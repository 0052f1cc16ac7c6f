#pragma once
// One running instance per user: a lock file marks the running instance and a
// local socket beside it carries the hand-over message of a later start.
// Both live in the user's runtime folder and are named after the program.
#include <QObject>
#include <QString>

class QLocalServer;

// Identifier of the running program (file-name part of what the program
// passes, at most 50 characters).
extern QString mAppID;
// The number of the hand-over message; the same in every process for one
// identifier. The main window compares incoming messages with it.
extern quint32 mMessageID;

extern const QString RSC_MUTEX_00001;

// The identifier and the message number for pAppID.
void SetAppID(const QString& pAppID);
// The guard's lock file and the running instance's socket for mAppID
// (empty when the user has no runtime folder).
QString AppInstanceLockFile();
QString AppInstanceSocketName();
// Tells the running instance that new parameters wait; does not wait for it
// to act on them. False when no instance took the message.
bool PostHandOver();
// True while this process holds the guard.
extern bool mAppInstanceHeldHere;

// True when another instance runs (it has been told that new parameters
// wait); false when this is the first instance (the guard is now held).
bool FindAppMutex(const QString& pAppID);
// Takes the guard named mAppID and starts listening for hand-overs; shows
// RSC_MUTEX_00001 when that fails (the program goes on as a first instance).
void CreateAppMutex();
// Gives the guard up; the end of the process does the same.
void ReleaseAppMutex();

// Raised on the running instance when a later start hands over.
class TAppInstanceListener : public QObject {
  Q_OBJECT
 public:
  explicit TAppInstanceListener(QObject* parent = nullptr);
  bool Listen(const QString& name);
  void Close();

 signals:
  void MessageReceived(quint32 msgId);

 private:
  void acceptPending();
  QLocalServer* FServer = nullptr;
};

TAppInstanceListener* AppInstanceListener();
