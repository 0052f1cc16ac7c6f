#pragma once
// The thumbnails of a list of pictures, brought in beside the window: a
// batch of stored rows is read from the cache at once (on the caller's
// thread, which owns the database), decoding them, or making the missing
// ones from their pictures, runs in a thumbnail pool, and each thumbnail
// waits here, ready, until its owner takes it. The thumbnails of the tiles
// on screen are made at the window's priority, those ahead lowered; a
// thumbnail handed out ahead whose tile comes on screen is made again at the
// window's priority (Hurry). The thumbnails made are
// handed to the cache's writer at the owner's next StoreMade, shown or not:
// the next opening needs them. Holds no widget: the owner
// knows which tile a key is for.
//
// The owner keeps a bounded number of thumbnails under way (Room): enough to
// keep the pool's threads busy, few enough that a list closed leaves little
// to stop and that decoded pictures never pile up in memory while the
// window is busy elsewhere.
#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <deque>
#include <functional>
#include <memory>

#include "lib/picture/Thumbnails.h"
#include "platform/BackgroundWork.h"

class TThumbnailFill : public QObject {
  Q_OBJECT
 public:
  // At most this many thumbnails a list has under way for each thread of
  // the pool: handed to it, or back and not yet taken.
  static constexpr int PER_THREAD = 2;
  struct TSource {
    int Key = 0;
    QString FileName;  // the picture's full path
  };
  // A thumbnail ready for its picture: null when it could not be read or
  // made (Error says why; the tile keeps its placeholder).
  struct TResult {
    int Key = 0;
    QImage Image;
    QString Error;
  };
  // The cache is read through the batch ANewBatch makes at the first
  // Start (kept until Stop), the rows made are written by AWriter. Both
  // live on the caller's thread. APool, for the thumbnails ahead, and
  // AShownPool, for those on screen: ThumbnailPool and ShownThumbnailPool
  // unless given.
  TThumbnailFill(const QString& AType, std::function<std::unique_ptr<TThumbnailBatch>()> ANewBatch,
                 std::function<TThumbnailWriter&()> AWriter, TWorkPool* APool = nullptr,
                 TWorkPool* AShownPool = nullptr);
  // Drops what is queued; the pieces still running are told to stop and end
  // by themselves, never waited for.
  ~TThumbnailFill() override;

  // How many more sources ahead the owner may Start now (never below 0).
  // Those on screen are not counted out: the screen bounds them.
  int Room() const;
  // Reads the stored rows of ASources (at most TThumbnailBatch::MAX_TAKE)
  // and hands their decoding, or the making of the missing ones, to a
  // pool: AShown, their tiles are on screen, to the one at the window's
  // priority; otherwise to the lowered one. False when the cache could not
  // be read: nothing was started (the error is in the log).
  bool Start(const QList<TSource>& ASources, bool AShown = false);
  // The tiles of AKeys are on screen: those of their thumbnails handed out
  // ahead and not yet made are made at the window's priority from now, what
  // the lowered pool had begun of them is stopped. Other keys are passed
  // over.
  void Hurry(const QList<int>& AKeys);
  // A thumbnail is ready to be taken.
  bool HasResult() const { return !FReady.empty(); }
  // The oldest ready thumbnail (logs its error, if any).
  TResult TakeResult();
  // Hands the thumbnails made since the last call to the writer, and logs
  // what the writer could not store.
  void StoreMade();
  // Thumbnails started and not yet taken (under way or ready).
  int Pending() const;
  // Forgets every thumbnail under way or ready: those queued never start,
  // those running are told to stop, nothing of them comes back. The
  // cache's statements go too.
  void Stop();
  // Called once a thumbnail is back and ready, or back from the pool it was
  // hurried away from (on the owner's thread): there may be a result to
  // take, and room for more.
  std::function<void()> OnReady;

  // The work of every fill in the process: thumbnails handed to a pool
  // and not yet ended (run or dropped), and those decoded or made since
  // the start (a decode stopped half way does not count).
  struct TCounts {
    int UnderWay = 0;
    qint64 Done = 0;
  };
  static TCounts Counts();

 private:
  struct TOut;
  // Hands AOut's decode or making to the pool its Shown says.
  void Run(int AKey, const std::shared_ptr<TOut>& AOut);
  // Tells every thumbnail under way to stop and forgets them.
  void StopOut();
  QString FType;
  std::function<std::unique_ptr<TThumbnailBatch>()> FNewBatch;
  std::function<TThumbnailWriter&()> FWriter;
  TWorkPool& FPool;
  std::unique_ptr<TThumbnailBatch> FBatch;
  std::deque<TResult> FReady;
  QList<TThumbnailBatch::TMade> FMade;
  // The thumbnails handed out and not yet back, by key: only the latest
  // hand-out of a key brings its thumbnail back.
  QHash<int, std::shared_ptr<TOut>> FOut;
  std::unique_ptr<TWorkGroup> FGroup, FShownGroup;
};
