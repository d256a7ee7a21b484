/*
 * Posts camera events to a window through a PostMessageW pointer held in an atomic. Binding takes
 * a mutex, while the callback only loads the pointer and so never waits for a lock.
 */
#include "platform/windows/wnd_events.h"

#include <atomic>
#include <mutex>

#include "base/log.h"

namespace brivo::win {
namespace {
using PostMessageFn = BOOL(WINAPI*)(HWND, UINT, WPARAM, LPARAM);
std::atomic<PostMessageFn> g_post{nullptr};
std::mutex g_bind_lock;
}  // namespace

bool BindPostMessage() {
  if (g_post.load(std::memory_order_acquire)) return true;
  std::lock_guard<std::mutex> lock(g_bind_lock);
  // Checked again under the lock, as another thread may have bound it meanwhile. A failed lookup
  // stores null, so a later call tries again.
  if (!g_post.load(std::memory_order_relaxed))
    g_post.store(BindProc<PostMessageFn>(Ops().GetModuleHandleW(L"User32.dll"), "PostMessageW"),
                 std::memory_order_release);
  return g_post.load(std::memory_order_relaxed) != nullptr;
}

void HwndCallback(uint32_t event, void* target) {
  BRIVO_TRACE("%s: %u", "HWND_CALLBACK", event);
  const PostMessageFn post = g_post.load(std::memory_order_acquire);
  const auto* t = static_cast<const WindowTarget*>(target);
  if (post && t) post(t->window, t->message, static_cast<WPARAM>(event), 0);
}

void ResetPostMessageBinding() { g_post.store(nullptr, std::memory_order_release); }

}  // namespace brivo::win
