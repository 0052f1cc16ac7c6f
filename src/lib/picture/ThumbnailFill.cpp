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

// One thumbnail handed to a pool: what its work needs, and its own stop,
// set when the fill stops or the thumbnail is handed out again.
struct TThumbnailFill::TOut {
  TThumbnailBatch::TSource Source;
  QByteArray Stored;
  bool Shown = false;
  std::atomic<bool> Stop{false};
  // Its work has ended: its result is back or on its way.
  std::atomic<bool> Ended{false};
};

TThumbnailFill::TThumbnailFill(const QString& AType, std::function<std::unique_ptr<TThumbnailBatch>()> ANewBatch,
                               std::function<TThumbnailWriter&()> AWriter, TWorkPool* APool, TWorkPool* AShownPool)
    : FType(AType),
      FNewBatch(std::move(ANewBatch)),
      FWriter(std::move(AWriter)),
      FPool(APool ? *APool : ThumbnailPool()),
      FGroup(std::make_unique<TWorkGroup>(FPool, this)),
      FShownGroup(std::make_unique<TWorkGroup>(AShownPool ? *AShownPool : ShownThumbnailPool(), this)) {
  // A thumbnail's work holds its own copies only: a list closed never waits
  // for the pools' threads to see it stopped.
  FGroup->LetRunningEnd();
  FShownGroup->LetRunningEnd();
}

TThumbnailFill::~TThumbnailFill() { StopOut(); }

int TThumbnailFill::Pending() const { return FGroup->InFlight() + FShownGroup->InFlight() + int(FReady.size()); }

int TThumbnailFill::Room() const { return std::max(0, PER_THREAD * FPool.MaxThreads() - Pending()); }

bool TThumbnailFill::Start(const QList<TSource>& ASources, bool AShown) {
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
    auto out = std::make_shared<TOut>();
    out->Source = s;
    out->Stored = stored.value(s.Key);
    out->Shown = AShown;
    Run(s.Key, out);
  }
  return true;
}

void TThumbnailFill::Hurry(const QList<int>& AKeys) {
  for (int key : AKeys) {
    const std::shared_ptr<TOut> old = FOut.value(key);
    // Made where it is, or already back: nothing to hurry.
    if (!old || old->Shown || old->Ended) continue;
    // Not yet begun, it ends at its start; begun, its decode stops.
    old->Stop = true;
    auto out = std::make_shared<TOut>();
    out->Source = old->Source;
    out->Stored = old->Stored;
    out->Shown = true;
    Run(key, out);
  }
}

void TThumbnailFill::Run(int AKey, const std::shared_ptr<TOut>& AOut) {
  FOut.insert(AKey, AOut);
  auto counted = std::make_shared<TUnderWay>();
  (AOut->Shown ? FShownGroup : FGroup)
      ->Run<TWork>(
          [counted, out = AOut](const std::atomic<bool>& AStopped) {
            TWork w;
            // Dropped or handed out again as it started: nothing to make.
            if (!AStopped && !out->Stop) {
              w = DecodeOrMake(out->Stored, out->Source.FileName, out->Stop);
              if (!w.Stopped) ++gDone;
            }
            out->Ended = true;
            counted->End();
            return w;
          },
          [this, AKey, out = AOut](TWork w) {
            // Handed out again meanwhile: the later hand-out brings it, and
            // this one's place is free for another.
            if (FOut.value(AKey) != out) {
              if (OnReady) OnReady();
              return;
            }
            FOut.remove(AKey);
            if (w.Made && !w.Bitmap.isEmpty())
              FMade << TThumbnailBatch::TMade{AKey, out->Source.FileName, out->Source.Expected, std::move(w.Bitmap)};
            FReady.push_back(TResult{AKey, std::move(w.Image), std::move(w.Error)});
            if (OnReady) OnReady();
          });
}

void TThumbnailFill::StopOut() {
  FGroup->Drop();
  FShownGroup->Drop();
  // The decodes under way look at their own stop.
  for (const std::shared_ptr<TOut>& out : std::as_const(FOut)) out->Stop = true;
  FOut.clear();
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
  StopOut();
  FReady.clear();
  FReady.shrink_to_fit();
  // What was made and shown is the cache's still: the next opening needs
  // it, and the rows are small.
  StoreMade();
  FBatch.reset();
}

TThumbnailFill::TCounts TThumbnailFill::Counts() { return TCounts{gUnderWay.load(), gDone.load()}; }
