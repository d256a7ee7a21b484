// The browser's two threads. The thumbnail thread (started at start-up, ended at shut-down, idle priority)
// walks the item list from the first visible item, takes each item's thumbnails from the cache or makes them,
// and tells the view of every item done and of every complete pass. The folder worker (started on first use,
// ended at shut-down) lists folders and checks listed files for changes, so that no call that may wait on the
// disk (a listing, a link's resolution, a file's times) runs on the user-interface thread.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "browser/items.h"
#include "browser/thumbs.h"
#include "platform/workers.h"

namespace browse {

class ThumbnailThread {
 public:
  enum Control { kRun = 1, kAbort = 2, kRestart = 3 };
  ThumbnailThread(ItemList& list, ThumbnailOptions options);
  ~ThumbnailThread();
  ThumbnailThread(const ThumbnailThread&) = delete;
  ThumbnailThread& operator=(const ThumbnailThread&) = delete;

  void Start();
  // Abort, wake, wait for the thread (no time limit).
  void Stop();
  bool Running() const { return threads_->Started() != 0; }
  void Wake() { wake_.Set(); }

  // Exchanged with the user-interface thread.
  std::atomic<int> control{kRun};
  std::atomic<int> firstVisible{0};
  std::atomic<int> passComplete{0};

  // Called on the thread with the list lock held: an item's thumbnails are in (from the cache or made), and a
  // whole pass is done. Both only post to the user interface.
  std::function<void(const ItemPtr&)> onItemDone;
  std::function<void()> onPassComplete;

 private:
  void run();
  void pass(std::unique_lock<std::mutex>& lock);

  ItemList& list_;
  const ThumbnailOptions options_;
  AutoEvent wake_;
  // Its keep-running flag is the group's stop token; a new one for each start.
  std::unique_ptr<WorkerGroup> threads_ = std::make_unique<WorkerGroup>();
};

// Makes one item's thumbnails outside the list lock: the cache when it holds them, else the file (and the
// cache written). What the thread stores into the item.
struct Produced {
  bool fromCache = false;
  Thumbnails thumbs;
  std::optional<uint16_t> flags;  // the image flags to take (none: keep the item's)
  FileTime lastWrite;
};
Produced ProduceThumbnails(const std::string& path, const std::optional<std::string>& target, const ThumbnailOptions& o);
// Stores what was made into the item and marks it done (list lock held).
void StoreThumbnails(BrowseItem& item, Produced&& p);

// One thread that runs jobs in order.
class FolderWorker {
 public:
  FolderWorker() { threads_.AddQueue(&jobs_); }
  ~FolderWorker();
  // Queues a job (the thread is started on first use); false after Stop.
  bool Post(std::function<void()> job);
  // Ends the thread after the job it runs; queued jobs are dropped.
  void Stop();

 private:
  void run();
  WorkQueue<std::function<void()>> jobs_;
  std::once_flag started_;
  WorkerGroup threads_;
};

}  // namespace browse
