/*
 * Serves global memory, files, the registry, windows and messages from the maps and the queue of
 * the one live FakeWin. The constructor installs a table of lambdas through SetOps; they capture
 * nothing and find their state through FakeWin::Current(), so an entry may run only while that
 * object lives. A posted message waits in the queue until PeekMsg takes it, and DispatchMsg then
 * passes it to SendMsg, which calls the window's procedure. A message given to SendMsg directly
 * skips the queue and runs on the caller's thread.
 */
#include "testing/fake_win.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace brivo::twain::testing {

namespace {
FakeWin* g_current = nullptr;
uintptr_t g_nextHandle = 0x10000;
// Handles are counted, not addresses: the first is 0x10010, the next 0x10020. None comes back
// after its block or window is gone, so a stale handle is simply missing from the maps.
void* NextHandle() { return reinterpret_cast<void*>(g_nextHandle += 0x10); }

// An open file is only its name; the bytes stay in FakeWin::files, and each write looks them up
// again and appends.
struct File {
  std::string name;
};
}  // namespace

struct FakeWinOps {
  static FakeWin& W() { return FakeWin::Current(); }

  static DsOps Make() {
    DsOps o{};
    o.GlobalAlloc = [](uint32_t flags, size_t bytes) -> void* {
      if (W().failAlloc) return nullptr;
      void* h = NextHandle();
      // Without kGmemZeroInit the block is filled with 0xCD, so a caller that counts on zeroes
      // reads something else.
      W().blocks[h].assign(bytes, (flags & kGmemZeroInit) ? 0 : 0xCD);
      return h;
    };
    o.GlobalLock = [](void* h) -> void* {
      auto it = W().blocks.find(h);
      return it == W().blocks.end() ? nullptr : it->second.data();
    };
    o.GlobalUnlock = [](void* h) { return W().blocks.count(h) != 0; };
    o.GlobalFree = [](void* h) -> void* {
      W().blocks.erase(h);
      return nullptr;
    };
    o.GlobalSize = [](void* h) -> size_t {
      auto it = W().blocks.find(h);
      return it == W().blocks.end() ? 0 : it->second.size();
    };
    o.CreateFileA = [](const char* name, uint32_t, uint32_t, uint32_t disposition) -> void* {
      FakeWin& w = W();
      if (w.unwritable.count(name)) return nullptr;
      const bool exists = w.files.count(name) != 0;
      if (disposition == kOpenExisting && !exists) return nullptr;
      // Only kCreateAlways empties an existing file; other dispositions keep its bytes, and later
      // writes go after them.
      if (disposition == kCreateAlways || !exists) w.files[name].clear();
      return new File{name};
    };
    o.WriteFile = [](void* f, const void* data, uint32_t bytes, uint32_t* written) {
      auto& v = W().files[static_cast<File*>(f)->name];
      // A full disk takes part of a write: with writeFailsAfter at 100 and 90 bytes stored, a
      // write of 20 stores 10, reports 10 and returns false.
      const size_t room = v.size() < W().writeFailsAfter ? W().writeFailsAfter - v.size() : 0;
      const uint32_t n = static_cast<uint32_t>(std::min<size_t>(bytes, room));
      v.insert(v.end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + n);
      *written = n;
      return n == bytes;
    };
    o.CloseFile = [](void* f) { delete static_cast<File*>(f); };
    o.TempFolder = [](char* out, size_t capacity) { std::snprintf(out, capacity, "%s", W().tempFolder.c_str()); };
    o.FolderExists = [](const char* name) { return !W().unwritable.count(name); };
    o.MoveFileOver = [](const char* from, const char* to) {
      FakeWin& w = W();
      auto it = w.files.find(from);
      if (it == w.files.end() || w.unwritable.count(to)) return false;
      w.files[to] = std::move(it->second);
      w.files.erase(from);
      return true;
    };
    o.RemoveFile = [](const char* name) { W().files.erase(name); };
    o.FindSourceManager = [](void** loaded) -> DSMENTRYPROC {
      *loaded = nullptr;
      if (!W().hasSourceManager) return nullptr;
      return [](TW_IDENTITY* origin, TW_IDENTITY* dest, TW_UINT32, TW_UINT16, TW_UINT16 msg, TW_MEMREF) -> TW_UINT16 {
        // Both identities are copied, so what the source does to its own later does not alter the
        // record.
        W().sent.push_back({*origin, *dest, msg});
        return TWRC_SUCCESS;
      };
    };
    o.FreeModule = [](void*) {};
    o.HostExeName = [](char* out, size_t capacity) { std::snprintf(out, capacity, "%s", W().exeName.c_str()); };
    o.CreateSourceDialog = [](void*) -> void* {
      FakeWin& w = W();
      if (w.failDialog) return nullptr;
      void* h = NextHandle();
      // Set before the procedure runs, because SendMsg and IsWindow know the dialog by this field
      // and WM_INITDIALOG handling may already use them.
      w.dialog = h;
      w.dialogShown = false;
      ++w.dialogsCreated;
      if (w.dialogProc) w.dialogProc(h, 0x0110, 0, 0);  // WM_INITDIALOG
      return h;
    };
    o.ShowSourceDialog = [](void*, void*) { W().dialogShown = true; };
    o.DestroyWindow = [](void* h) {
      FakeWin& w = W();
      w.destroyed.push_back(h);
      if (h == w.dialog) {
        // Cleared first, so during the last two messages IsWindow answers false and a nested
        // DestroyWindow does not come back here. The procedure is therefore called directly.
        w.dialog = nullptr;
        if (w.dialogProc) {
          w.dialogProc(h, 0x0002, 0, 0);  // WM_DESTROY
          w.dialogProc(h, 0x0082, 0, 0);  // WM_NCDESTROY
        }
      } else {
        w.windows.erase(h);
      }
    };
    o.IsDialogMsg = [](void* dialog, void* msg) { return static_cast<WinMsg*>(msg)->window == dialog; };
    o.PostMsg = [](void* window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
      FakeWin& w = W();
      std::lock_guard<std::mutex> l(w.queueLock_);
      w.queue.push_back({window, message, wParam, lParam, {}});
      return true;
    };
    o.IsWindow = [](void* window) {
      FakeWin& w = W();
      return window && (window == w.dialog || w.windows.count(window) != 0);
    };
    o.SendMsg = [](void* window, uint32_t message, uintptr_t wParam, intptr_t lParam) -> intptr_t {
      FakeWin& w = W();
      if (window == w.dialog && w.dialogProc) return w.dialogProc(window, message, wParam, lParam);
      auto it = w.windows.find(window);
      return it == w.windows.end() ? 0 : it->second(window, message, wParam, lParam);
    };
    o.WaitMessage = [](uint32_t ms) {
      FakeWin& w = W();
      auto empty = [&] {
        std::lock_guard<std::mutex> l(w.queueLock_);
        return w.queue.empty();
      };
      // The queue's lock is not held here: idle may post, and PostMsg takes the same non-recursive
      // mutex. The queue is then looked at again, and time passes only if it is still empty.
      if (empty() && w.idle) w.idle();
      if (!empty()) return true;
      w.tick += ms;
      return false;
    };
    o.PeekMsg = [](WinMsg* out) {
      FakeWin& w = W();
      std::lock_guard<std::mutex> l(w.queueLock_);
      if (w.queue.empty()) return false;
      *out = w.queue.front();
      w.queue.pop_front();
      return true;
    };
    o.DispatchMsg = [](WinMsg* m) { W().ops_.SendMsg(m->window, m->message, m->wParam, m->lParam); };
    o.TickCount = []() { return W().tick; };
    o.RegOpenRead = [](const char* path) -> void* {
      // The key handle is the address of its map of values; std::map never moves its nodes, so it
      // stays good while other keys are added.
      auto it = W().registry.find(path);
      return it == W().registry.end() ? nullptr : &it->second;
    };
    o.RegCreate = [](const char* path) -> void* { return &W().registry[path]; };
    o.RegGetDword = [](void* key, const char* name, uint32_t* value) {
      if (W().wrongType.count(name)) return false;
      auto& values = *static_cast<std::map<std::string, uint32_t>*>(key);
      auto it = values.find(name);
      if (it == values.end()) return false;
      *value = it->second;
      return true;
    };
    o.RegSetDword = [](void* key, const char* name, uint32_t value) {
      (*static_cast<std::map<std::string, uint32_t>*>(key))[name] = value;
      W().wrongType.erase(name);
      return true;
    };
    o.RegClose = [](void*) {};
    o.UserUiLanguage = []() { return W().uiLanguage; };
    o.FindMuiResource = [](const char* name, const uint8_t** data, size_t* size) {
      auto it = W().muiResources.find(name);
      if (it == W().muiResources.end()) return false;
      *data = reinterpret_cast<const uint8_t*>(it->second.data());
      *size = it->second.size();
      return true;
    };
    o.GetText = [](void* window, char16_t* text, size_t capacity) -> size_t {
      const std::u16string& t = W().windowTexts[window];
      // One place is kept for the terminator, so capacity must be at least 1: "hello" into 4 gives
      // "hel" and returns 3.
      const size_t n = std::min(t.size(), capacity - 1);
      std::copy(t.begin(), t.begin() + static_cast<std::ptrdiff_t>(n), text);
      text[n] = 0;
      return n;
    };
    o.SetText = [](void* window, const char16_t* text) { W().windowTexts[window] = text; };
    o.ShowBox = [](void* owner, const char16_t* text, const char16_t* caption, uint32_t type) {
      W().boxes.push_back({owner, text, caption ? caption : u"", type});
      return 1;
    };
    return o;
  }
};

FakeWin::FakeWin() : ops_(FakeWinOps::Make()) {
  // Thrown before anything is installed, so the first instance keeps working.
  if (g_current) throw std::logic_error("one FakeWin at a time");
  g_current = this;
  SetOps(&ops_);
}

FakeWin::~FakeWin() {
  SetOps(nullptr);
  g_current = nullptr;
}

FakeWin& FakeWin::Current() { return *g_current; }

void* FakeWin::NewBlock(const std::vector<uint8_t>& bytes) {
  void* h = NextHandle();
  blocks[h] = bytes;
  return h;
}

void* FakeWin::NewWindow(WindowProc proc) {
  void* h = NextHandle();
  windows[h] = std::move(proc);
  return h;
}

void FakeWin::Pump() {
  // Messages posted by the procedures meanwhile are run too; the loop ends only on an empty queue.
  WinMsg m;
  while (ops_.PeekMsg(&m)) ops_.DispatchMsg(&m);
}

}  // namespace brivo::twain::testing
