/*
 * Holds the browser's single shared state, starts and stops its threads, and brackets changes to
 * its item list. InitBrowse stores the settings, then starts the thumbnail thread, whose callbacks
 * post messages to the current view. A list change calls Abort, takes the list lock, edits, and
 * passes the lock to Release, which sets the thread running again.
 */
#include "browser/module.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "browser/cache.h"
#include "browser/files.h"

namespace browse {

namespace {

// Makes every folder of a path; false when one cannot be made.
bool makeFolders(const std::string& path) {
  for (size_t at = 1; at <= path.size(); ++at) {
    // Cuts a prefix at each slash and at the end: "/a/b" makes "/a", then "/a/b".
    if (at < path.size() && path[at] != '/') continue;
    const std::string part = path.substr(0, at);
    if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  // mkdir gives EEXIST for a plain file too, so the full path must still prove to be a folder.
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

Module& TheModule() {
  static Module m;
  return m;
}

void Module::Abort() {
  if (thread) thread->control = ThumbnailThread::kAbort;
}

void Module::Release(std::unique_lock<std::mutex>& lock, int firstVisible) {
  if (thread) {
    thread->passComplete = 0;
    thread->firstVisible = firstVisible;
  }
  list.Changed();
  lock.unlock();
  // Woken after the unlock, so the thread need not wait for a lock still held here.
  if (thread) {
    thread->control = ThumbnailThread::kRun;
    thread->Wake();
  }
}

bool InitBrowse(const InitOptions& o) {
  Module& m = TheModule();
  m.openFile = o.openFile;
  m.activated = o.activated;
  SetFileTypeFilter(o.fileTypeFilter);
  m.sortBy = std::clamp(o.sortBy, 0, 4);
  m.sortMode = o.sortMode ? 1 : 0;
  m.largeMode = o.largeMode ? 1 : 0;
  m.metrics = o.metrics;
  m.thumbOptions = ThumbnailOptions{o.metrics.largeBox, o.metrics.smallBox, o.astronomy};
  m.currentFolder.clear();
  if (o.cacheFolder.empty() || !makeFolders(o.cacheFolder)) return false;
  SetCacheFolder(o.cacheFolder);
  // A repeated call ends here: the settings are renewed, the existing thread and worker stay.
  if (m.thread) return m.ready;
  m.worker = std::make_unique<FolderWorker>();
  m.thread = std::make_unique<ThumbnailThread>(m.list, m.thumbOptions);
  // The weak pointer keeps a queued message from holding a removed item alive.
  m.thread->onItemDone = [&m](const ItemPtr& item) {
    if (HWND v = m.view.load()) PostMessage(v, bids::kMsgItemDone, 0, 0, MakePayload(std::weak_ptr<BrowseItem>(item)));
  };
  m.thread->onPassComplete = [&m] {
    if (HWND v = m.view.load()) PostMessage(v, bids::kMsgThumbnailsDone, 0, 0);
  };
  m.thread->Start();
  m.ready = true;
  return true;
}

void StopBrowse() {
  Module& m = TheModule();
  // Both are stopped before the items are freed.
  if (m.thread) m.thread->Stop();
  if (m.worker) m.worker->Stop();
  m.worker.reset();
  ClearBrowseItems();
  m.thread.reset();
  m.ready = false;
}

void ClearBrowseItems() {
  Module& m = TheModule();
  std::lock_guard<std::mutex> l(m.list.lock);
  m.list.items.clear();
  m.list.Changed();
}

}  // namespace browse
