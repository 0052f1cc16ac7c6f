#include "lib/picture/ThumbnailFill.h"

#include <QFileInfo>
#include <atomic>
#include <exception>

#include "lib/app/AppServices.h"
#include "lib/jpeg/JpegCodec.h"
#include "lib/picture/ThumbnailPool.h"

namespace {

std::atomic<int> gUnderWay{0};
std::atomic<qint64> gDone{0};

// Counts a thumbnail as under way until its work has ended, or, for work
// taken back from the pool unrun, until the piece is freed.
struct TUnderWay {
  std::atomic<bool> Ended{false};
  TUnderWay() { ++gUnderWay; }
  ~TUnderWay() { End(); }
  void End() {
    if (!Ended.exchange(true)) --gUnderWay;
  }
  TUnderWay(const TUnderWay&) = delete;
  TUnderWay& operator=(const TUnderWay&) = delete;
};

// What the pool gives back for one thumbnail: the stored one decoded, or
// the one made from the picture when none was stored or the stored one
// could not be read (Made, with the bitmap its row stores).
struct TWork {
  QImage Image;
  bool Made = false;
  QByteArray Bitmap;
  QString Error;
  // Its fill dropped it while the picture was being decoded.
  bool Stopped = false;
};

TWork DecodeOrMake(const QByteArray& AStored, const QString& AFile, const std::atomic<bool>& AStopped) {
  TWork w;
  w.Image = DecodeThumbnail(AStored);
  if (!w.Image.isNull()) return w;
  w.Made = true;
  try {
    // A camera photo takes a good part of a second to decode: a list closed
    // meanwhile must not wait for it.
    w.Image = MakeThumbnail(AFile, THUMBNAIL_MAX_SIZE, THUMBNAIL_MAX_SIZE, &AStopped);
    w.Bitmap = ThumbnailBitmap(w.Image);
  } catch (const EJpegStopped&) {
    w = TWork();
    w.Stopped = true;
  } catch (const std::exception& e) {
    w.Image = QImage();
    w.Error = QString::fromUtf8(e.what());
  }
  return w;
}

}  // namespace

TThumbnailFill::TThumbnailFill(const QString& AType, std::function<std::unique_ptr<TThumbnailBatch>()> ANewBatch,
                               std::function<TThumbnailWriter&()> AWriter, TWorkPool* APool)
    : FType(AType),
      FNewBatch(std::move(ANewBatch)),
      FWriter(std::move(AWriter)),
      FPool(APool ? *APool : ThumbnailPool()),
      FGroup(std::make_unique<TWorkGroup>(FPool, this)) {
  // A thumbnail's work holds its own copies only: a list closed never waits
  // for the pool's lowered threads to see it stopped.
  FGroup->LetRunningEnd();
}

TThumbnailFill::~TThumbnailFill() { FGroup->Drop(); }

int TThumbnailFill::Pending() const { return FGroup->InFlight() + int(FReady.size()); }

int TThumbnailFill::Room() const { return std::max(0, PER_THREAD * FPool.MaxThreads() - Pending()); }

bool TThumbnailFill::Start(const QList<TSource>& ASources) {
  if (ASources.isEmpty()) return true;
  QList<TThumbnailBatch::TSource> sources;
  sources.reserve(ASources.size());
  for (const TSource& s : ASources)
    sources << TThumbnailBatch::TSource{s.Key, s.FileName, ThumbnailSourceTime(s.FileName)};
  QHash<int, QByteArray> stored;
  try {
    if (!FBatch) FBatch = FNewBatch();
    stored = FBatch->Take(sources);
  } catch (const std::exception& e) {
    LogAppend(QString::fromUtf8(e.what()));
    return false;
  }
  for (const TThumbnailBatch::TSource& s : sources) {
    auto counted = std::make_shared<TUnderWay>();
    FGroup->Run<TWork>(
        [counted, bytes = stored.value(s.Key), file = s.FileName](const std::atomic<bool>& AStopped) {
          TWork w;
          // Dropped as it started: nothing to make.
          if (!AStopped) {
            w = DecodeOrMake(bytes, file, AStopped);
            if (!w.Stopped) ++gDone;
          }
          counted->End();
          return w;
        },
        [this, s](TWork w) {
          if (w.Made && !w.Bitmap.isEmpty())
            FMade << TThumbnailBatch::TMade{s.Key, s.FileName, s.Expected, std::move(w.Bitmap)};
          FReady.push_back(TResult{s.Key, std::move(w.Image), std::move(w.Error)});
          if (OnReady) OnReady();
        });
  }
  return true;
}

TThumbnailFill::TResult TThumbnailFill::TakeResult() {
  if (FReady.empty()) return TResult();
  TResult r = std::move(FReady.front());
  FReady.pop_front();
  if (!r.Error.isEmpty()) LogAppend(r.Error);
  return r;
}

void TThumbnailFill::StoreMade() {
  if (FMade.isEmpty()) return;
  TThumbnailWriter& writer = FWriter();
  writer.Add(FType, FMade);
  FMade.clear();
  for (const QString& e : writer.TakeErrors()) LogAppend(e);
}

void TThumbnailFill::Stop() {
  FGroup->Drop();
  FReady.clear();
  FReady.shrink_to_fit();
  // What was made and shown is the cache's still: the next opening needs
  // it, and the rows are small.
  StoreMade();
  FBatch.reset();
}

TThumbnailFill::TCounts TThumbnailFill::Counts() { return TCounts{gUnderWay.load(), gDone.load()}; }
