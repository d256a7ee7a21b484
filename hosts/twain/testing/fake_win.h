// The Windows of the data source's native tests: global memory, files, the
// registry, a message queue, the dialog and message boxes kept in memory, and
// a recording source manager. Constructing one installs its table; the
// destructor removes it.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "core/ds_ops.h"

namespace brivo::twain::testing {

class FakeWin {
 public:
  using WindowProc = std::function<intptr_t(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam)>;

  FakeWin();
  ~FakeWin();
  FakeWin(const FakeWin&) = delete;
  FakeWin& operator=(const FakeWin&) = delete;
  static FakeWin& Current();

  // Global memory: every live block by handle.
  std::map<void*, std::vector<uint8_t>> blocks;
  bool failAlloc = false;
  void* NewBlock(const std::vector<uint8_t>& bytes);
  std::vector<uint8_t>& Block(void* handle) { return blocks.at(handle); }

  // Files by name; names in unwritable cannot be opened, created or
  // replaced; a write fails once writeFailsAfter bytes are in a file (a full
  // disk).
  std::map<std::string, std::vector<uint8_t>> files;
  std::set<std::string> unwritable;
  size_t writeFailsAfter = SIZE_MAX;
  std::string tempFolder = "C:\\Temp\\";

  // The source manager: what the source sent it, or none at all.
  struct Sent {
    TW_IDENTITY origin, dest;
    TW_UINT16 msg;
  };
  std::vector<Sent> sent;
  bool hasSourceManager = true;
  std::string exeName = "host.exe";

  // The dialog "TWAIN": created with its procedure (set by the test), which
  // also gets every message dispatched to it.
  WindowProc dialogProc;
  bool failDialog = false;
  void* dialog = nullptr;
  bool dialogShown = false;
  int dialogsCreated = 0;
  std::vector<void*> destroyed;
  // Other windows' procedures (pages, previews) by handle.
  std::map<void*, WindowProc> windows;
  void* NewWindow(WindowProc proc);

  // The thread's queue and a virtual millisecond clock; a wait on an empty
  // queue first runs idle (if set), then lets the time pass.
  std::deque<WinMsg> queue;
  std::function<void()> idle;
  uint32_t tick = 1000;
  // Runs every queued message through its window's procedure.
  void Pump();

  // HKEY_CURRENT_USER: values by key path and name; names in wrongType are
  // stored with another type.
  std::map<std::string, std::map<std::string, uint32_t>> registry;
  std::set<std::string> wrongType;

  // Texts.
  uint16_t uiLanguage = 1033;
  std::map<std::string, std::string> muiResources;
  std::map<void*, std::u16string> windowTexts;
  struct Box {
    void* owner;
    std::u16string text, caption;
    uint32_t type;
  };
  std::vector<Box> boxes;

 private:
  DsOps ops_{};
  std::mutex queueLock_;  // guards queue against posts from other threads
  friend struct FakeWinOps;
};

}  // namespace brivo::twain::testing
