#include "browser/worker.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "browser/cache.h"

namespace browse {

namespace {

// Idle priority: the thread runs only when nothing else wants the processor (SCHED_IDLE), or at the lowest
// nice value where that policy is refused.
void lowerToIdle() {
  sched_param p{};
  if (pthread_setschedparam(pthread_self(), SCHED_IDLE, &p) != 0)
    setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 19);
}

}  // namespace

Produced ProduceThumbnails(const std::string& path, const std::optional<std::string>& target, const ThumbnailOptions& o) {
  Produced p;
  CacheRead c = ReadThumbnailCache(path, target, o);
  p.lastWrite = c.lastWrite;
  if (c.hit) {
    p.fromCache = true;
    p.thumbs = std::move(c.thumbs);
    p.flags = c.flags;
    return p;
  }
  const std::string& file = target ? *target : path;
  p.thumbs = LoadFileThumbnails(file, o);
  p.flags = p.thumbs.imageFlags;
  WriteThumbnailCache(file, p.thumbs);
  return p;
}

void StoreThumbnails(BrowseItem& item, Produced&& p) {
  const uint16_t flags = p.flags ? *p.flags : item.thumbs.imageFlags;
  item.thumbs = std::move(p.thumbs);
  item.thumbs.imageFlags = flags;
  if (item.thumbs.largeRows.empty()) item.thumbs.largeWidth = item.thumbs.largeHeight = 0;
  if (item.thumbs.smallRows.empty()) item.thumbs.smallWidth = item.thumbs.smallHeight = 0;
  item.lastWrite = p.lastWrite;
  // Last, so that whoever sees the bit sees the thumbnails.
  item.state.fetch_or(BrowseItem::kDone, std::memory_order_release);
}

// ---- the thumbnail thread ----

ThumbnailThread::ThumbnailThread(ItemList& list, ThumbnailOptions options) : list_(list), options_(options) {}

ThumbnailThread::~ThumbnailThread() { Stop(); }

void ThumbnailThread::Start() {
  if (Running()) return;
  threads_ = std::make_unique<WorkerGroup>();
  threads_->WakeOnStop([this] { wake_.Set(); });
  threads_->Start([this] { run(); });
}

void ThumbnailThread::Stop() {
  if (!Running()) return;
  control = kAbort;
  threads_->Stop();
}

void ThumbnailThread::run() {
  lowerToIdle();
  const CancelToken& stop = threads_->Stopping();
  while (!stop.Cancelled()) {
    wake_.Wait();
    if (stop.Cancelled()) break;
    std::unique_lock<std::mutex> lock(list_.lock);
    pass(lock);
  }
}

void ThumbnailThread::pass(std::unique_lock<std::mutex>& lock) {
  const uint64_t generation = list_.generation.load(std::memory_order_acquire);
  const size_t n = list_.items.size();
  for (;;) {
    const size_t start = std::min<size_t>(static_cast<size_t>(std::max(0, firstVisible.load())), n);
    bool restarted = false;
    // From the first visible item to the end, then the whole list from the top (done items are passed by).
    for (size_t step = 0; step < (n - start) + n && !restarted; ++step) {
      const size_t i = step < n - start ? start + step : step - (n - start);
      ItemPtr item = list_.items[i];
      if (!item->Done()) {
        const std::string path = item->path;
        const std::optional<std::string> target = item->linkTarget;
        // Reading and decoding happen without the lock: the user interface may change the list meanwhile.
        lock.unlock();
        Produced made = ProduceThumbnails(path, target, options_);
        lock.lock();
        // The list changed meanwhile: what was made goes with the pass (a new pass follows the release).
        if (list_.generation.load(std::memory_order_acquire) != generation) return;
        StoreThumbnails(*item, std::move(made));
        if (onItemDone) onItemDone(item);
      }
      int c = control.load();
      if (c == kAbort) return;
      if (c == kRestart && control.compare_exchange_strong(c, kRun)) restarted = true;
    }
    if (!restarted) break;
  }
  passComplete = 1;
  if (onPassComplete) onPassComplete();
}

// ---- the folder worker ----

FolderWorker::~FolderWorker() { Stop(); }

bool FolderWorker::Post(std::function<void()> job) {
  if (!jobs_.Push(std::move(job), threads_.Stopping())) return false;
  std::call_once(started_, [this] { threads_.Start([this] { run(); }); });
  return true;
}

void FolderWorker::Stop() { threads_.Stop(); }

void FolderWorker::run() {
  while (auto job = jobs_.Wait(threads_.Stopping())) (*job)();
}

}  // namespace browse
