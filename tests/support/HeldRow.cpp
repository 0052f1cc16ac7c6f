/*
 * Runs the given statement on a thread with its own connection and a read-committed, nowait
 * transaction, then sleeps AHoldMs before committing, so the changed row stays locked that long.
 * The constructor blocks until the statement has run or failed. The destructor joins the thread,
 * so it waits for the commit.
 */
#include "support/HeldRow.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "db/IBDatabase.h"
#include "db/IBSQL.h"
#include "lib/app/AppServices.h"

struct THeldRowChange::TImpl {
  std::mutex Lock;
  std::condition_variable Changed;
  bool Made = false;
  QString Error;
  std::thread Thread;
};

THeldRowChange::THeldRowChange(const QString& fileName, const QString& change, int AHoldMs) : F(new TImpl) {
  // The lambda uses this, so F must outlive the thread; the destructor joins before it deletes F.
  F->Thread = std::thread([this, fileName, change, AHoldMs] {
    try {
      TIBDatabase db;
      db.SetDatabaseName(fileName);
      db.Params = DatabaseLoginParams();
      db.Open();
      TIBTransaction tr;
      tr.SetDefaultDatabase(&db);
      tr.Params = {QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("nowait")};
      tr.StartTransaction();
      TIBSQL sql;
      sql.SetDatabase(&db);
      sql.SetTransaction(&tr);
      sql.SetSQL(change);
      sql.ExecQuery();
      sql.Close();
      {
        std::lock_guard<std::mutex> lock(F->Lock);
        F->Made = true;
      }
      F->Changed.notify_all();
      std::this_thread::sleep_for(std::chrono::milliseconds(AHoldMs));
      tr.Commit();
      db.Close();
    } catch (const std::exception& e) {
      std::lock_guard<std::mutex> lock(F->Lock);
      F->Error = QString::fromUtf8(e.what());
      F->Made = true;
      F->Changed.notify_all();
    }
  });
  // The caller gets control back only when the row is already held or the change has failed.
  std::unique_lock<std::mutex> lock(F->Lock);
  F->Changed.wait(lock, [this] { return F->Made; });
}

THeldRowChange::~THeldRowChange() {
  F->Thread.join();
  delete F;
}

QString THeldRowChange::Error() const {
  std::lock_guard<std::mutex> lock(F->Lock);
  return F->Error;
}
