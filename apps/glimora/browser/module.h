// The browser module: the one item list of the program with its thumbnail thread and folder worker, the
// browser's settings, the application's hooks it calls, and its start and end. No widget.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "browser/browser_ids.h"
#include "browser/items.h"
#include "browser/thumbs.h"
#include "browser/worker.h"
#include "platform/message.h"

namespace browse {

struct Module {
  // "browse"/"sortby" (0-4), "sortmode" (0 ascending, 1 descending), "bLargemode" (1 large, 0 small).
  int sortBy = 0, sortMode = 0, largeMode = 1;
  // The listed folder, ending in a separator, or empty.
  std::string currentFolder;
  Metrics metrics;
  ThumbnailOptions thumbOptions;
  uint32_t selectionCounter = 0;

  ItemList list;
  std::unique_ptr<ThumbnailThread> thread;
  std::unique_ptr<FolderWorker> worker;
  bool ready = false;  // InitBrowse succeeded

  // The application's hooks: open a file in an image window, the browser view became active.
  std::function<void(const std::string& file)> openFile;
  std::function<void()> activated;
  // The folder the folders pane has selected (with a trailing separator), or nothing.
  std::function<std::optional<std::string>()> selectedFolder;

  // The one browser view while it exists (the threads post to it).
  std::atomic<HWND> view{nullptr};

  // The list's changes on the user-interface thread, as the thread expects them: abort its pass, take the
  // lock, change, then Release (pass-complete cleared, first visible index, lock left, run, wake).
  void Abort();
  void Release(std::unique_lock<std::mutex>& lock, int firstVisible);
};

Module& TheModule();

// Start-up: settings, cache folder, thread; false when something could not be set up (what was not set up
// stays missing). Stop: the thread and worker ended, the list freed.
struct InitOptions {
  int sortBy = 0, sortMode = 0, largeMode = 1;
  Metrics metrics;
  bool astronomy = false;
  std::string cacheFolder;
  std::function<int(WStringView)> fileTypeFilter;
  std::function<void(const std::string&)> openFile;
  std::function<void()> activated;
};
bool InitBrowse(const InitOptions& o);
void StopBrowse();
// Frees every item (takes the lock itself).
void ClearBrowseItems();

}  // namespace browse
