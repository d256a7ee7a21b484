// Numbered window messages: window objects with handles, a queue that any thread may post to and the
// user-interface thread dispatches, sending, registered messages and timers.
//
// A window object (CWnd, cmdtarget.h) gets its handle when it is made and loses it when it is destroyed;
// IsWindow tells from any thread whether a handle still names a window. A message posted to a window that
// is gone by the time it would be delivered is dropped, and its payload freed, once.
//
// A message may carry a payload (a heap record or text) whose ownership passes with it: the handler takes it
// (TakePayload) or it is freed after the handler returns.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>

#include "platform/win32.h"

struct HWND__;
using HWND = HWND__*;

class CWnd;
class QObject;

// System message numbers.
constexpr UINT WM_NULL = 0x0000, WM_CREATE = 0x0001, WM_DESTROY = 0x0002, WM_MOVE = 0x0003, WM_SIZE = 0x0005,
               WM_ACTIVATE = 0x0006, WM_SETFOCUS = 0x0007, WM_KILLFOCUS = 0x0008, WM_ENABLE = 0x000A,
               WM_SETTEXT = 0x000C, WM_PAINT = 0x000F, WM_CLOSE = 0x0010, WM_QUIT = 0x0012,
               WM_SHOWWINDOW = 0x0018, WM_SETCURSOR = 0x0020, WM_CONTEXTMENU = 0x007B, WM_NCMOUSEMOVE = 0x00A0,
               WM_NCLBUTTONDOWN = 0x00A1, WM_NCLBUTTONUP = 0x00A2, WM_NCLBUTTONDBLCLK = 0x00A3,
               WM_NCRBUTTONDOWN = 0x00A4, WM_NCRBUTTONUP = 0x00A5, WM_NCMBUTTONDOWN = 0x00A7,
               WM_NCMBUTTONUP = 0x00A8, WM_KEYDOWN = 0x0100, WM_KEYUP = 0x0101, WM_CHAR = 0x0102,
               WM_SYSKEYDOWN = 0x0104, WM_SYSKEYUP = 0x0105, WM_SYSCHAR = 0x0106, WM_INITDIALOG = 0x0110,
               WM_COMMAND = 0x0111, WM_SYSCOMMAND = 0x0112, WM_TIMER = 0x0113, WM_HSCROLL = 0x0114,
               WM_VSCROLL = 0x0115, WM_MOUSEMOVE = 0x0200, WM_LBUTTONDOWN = 0x0201, WM_LBUTTONUP = 0x0202,
               WM_LBUTTONDBLCLK = 0x0203, WM_RBUTTONDOWN = 0x0204, WM_RBUTTONUP = 0x0205,
               WM_RBUTTONDBLCLK = 0x0206, WM_MBUTTONDOWN = 0x0207, WM_MBUTTONUP = 0x0208,
               WM_MBUTTONDBLCLK = 0x0209, WM_MOUSEWHEEL = 0x020A, WM_MDIACTIVATE = 0x0222, WM_DROPFILES = 0x0233,
               WM_HOTKEY = 0x0312, WM_USER = 0x0400, WM_APP = 0x8000;
// Messages of the framework: the command update pass, the idle pass.
constexpr UINT WM_IDLEUPDATECMDUI = 0x0363;

constexpr WORD LOWORD(uintptr_t v) { return static_cast<WORD>(v & 0xFFFF); }
constexpr WORD HIWORD(uintptr_t v) { return static_cast<WORD>((v >> 16) & 0xFFFF); }
constexpr WPARAM MAKEWPARAM(unsigned lo, unsigned hi) { return static_cast<WPARAM>((lo & 0xFFFF) | ((hi & 0xFFFF) << 16)); }
constexpr LPARAM MAKELPARAM(unsigned lo, unsigned hi) {
  return static_cast<LPARAM>(static_cast<int32_t>((lo & 0xFFFF) | ((hi & 0xFFFF) << 16)));
}
constexpr int GET_X_LPARAM(LPARAM l) { return static_cast<int16_t>(l & 0xFFFF); }
constexpr int GET_Y_LPARAM(LPARAM l) { return static_cast<int16_t>((l >> 16) & 0xFFFF); }

// What a message owns.
class MessagePayload {
 public:
  virtual ~MessagePayload() = default;
};
template <typename T>
class Payload final : public MessagePayload {
 public:
  explicit Payload(T v) : value(std::move(v)) {}
  T value;
};
template <typename T>
std::unique_ptr<MessagePayload> MakePayload(T value) {
  return std::make_unique<Payload<T>>(std::move(value));
}

struct MSG {
  HWND hwnd = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  DWORD time = 0;
  std::unique_ptr<MessagePayload> payload;
};

// Whether the handle names a window now (any thread).
BOOL IsWindow(HWND hwnd);
// The window object of a handle; null when it is gone. User-interface thread only.
CWnd* WindowFromHandle(HWND hwnd);

// Queues a message for the window (any thread); false when the handle names no window (the payload is
// freed then). Delivery happens on the user-interface thread.
BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0,
                 std::unique_ptr<MessagePayload> payload = nullptr);
// Delivers a message at once and returns the handler's result: directly on the user-interface thread; from
// another thread through the queue, waiting until it has been handled (0 when the window is gone).
LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0,
                    std::unique_ptr<MessagePayload> payload = nullptr);
// The number of a named message, the same for the same name (case-insensitive), from 0xC000 up.
UINT RegisterWindowMessage(const std::string& name);

// The message being handled on this thread, or null.
MSG* CurrentMessage();
// Takes the payload of the message being handled, when it is a T; null otherwise (it is then freed after
// the handler, as when nobody takes it).
template <typename T>
std::unique_ptr<T> TakePayload() {
  MSG* m = CurrentMessage();
  if (!m || !m->payload) return nullptr;
  if (auto* p = dynamic_cast<Payload<T>*>(m->payload.get())) {
    auto out = std::make_unique<T>(std::move(p->value));
    m->payload.reset();
    return out;
  }
  return nullptr;
}
// The payload of the message being handled, left in place; null when there is none or it is no T.
template <typename T>
T* PeekPayload() {
  MSG* m = CurrentMessage();
  if (!m || !m->payload) return nullptr;
  auto* p = dynamic_cast<Payload<T>*>(m->payload.get());
  return p ? &p->value : nullptr;
}

// The queue of the user-interface thread.
class MessageQueue {
 public:
  static MessageQueue& Instance();
  // Makes the calling thread the user-interface thread and, with a Qt application, lets its event loop
  // dispatch the queue. Call once at start-up before any window exists.
  void AttachToThisThread();
  bool IsUiThread() const;
  // The object of the user-interface thread that wakes the queue and runs the system timer (null before
  // AttachToThisThread with a Qt application).
  QObject* PumpObject() const;

  // Removes the first queued message for the window (null: any) in [first, last] (0, 0: any).
  bool Peek(MSG* out, HWND hwnd, UINT first, UINT last, bool remove);
  // Removes every queued message of that number for the window; returns how many there were.
  size_t Remove(HWND hwnd, UINT msg);
  size_t Pending() const;
  // Whether a message of that number and first parameter waits for the window.
  bool HasQueued(HWND hwnd, UINT msg, WPARAM wParam) const;
  // Dispatches what is queued now (and what handlers post meanwhile, up to the limit); returns the count.
  size_t Pump(size_t limit = SIZE_MAX);
  // Drops every queued message (payloads freed) and releases every waiting sender; at exit.
  void Clear();

  // Filters every input message before it reaches its window (CWinApp::PreTranslateMessage); true swallows.
  using Filter = std::function<bool(MSG&)>;
  void SetPreTranslate(Filter f);
  // Dispatches one message: pre-translation for input messages, then the window's handler.
  LRESULT Dispatch(MSG& m);

 private:
  MessageQueue();
  struct Impl;
  std::unique_ptr<Impl> impl_;
  friend class TimerService;
  friend BOOL PostMessage(HWND, UINT, WPARAM, LPARAM, std::unique_ptr<MessagePayload>);
  friend LRESULT SendMessage(HWND, UINT, WPARAM, LPARAM, std::unique_ptr<MessagePayload>);
};

// Timers by window and id: each due time posts WM_TIMER (wParam the id) to the window, at most one pending
// per timer; the times come from the current clock (clock.h).
class TimerService {
 public:
  static TimerService& Instance();
  // Starts or restarts a timer; periods below 1 ms count as 1 ms. Returns the id (0 for no window).
  UINT_PTR Set(HWND hwnd, UINT_PTR id, UINT periodMs);
  BOOL Kill(HWND hwnd, UINT_PTR id);
  void KillAll(HWND hwnd);
  bool IsSet(HWND hwnd, UINT_PTR id) const;
  // The earliest due time (UINT64_MAX without timers).
  uint64_t NextDueMs() const;
  // Posts WM_TIMER for every timer due at the current clock's time.
  void FireDue();
  // Re-arms the system timer after a change (set, kill, a new clock).
  void Reschedule();

 private:
  TimerService();
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT periodMs);
BOOL KillTimer(HWND hwnd, UINT_PTR id);

// Window handles are given out by the window objects (cmdtarget.cpp).
namespace window_registry {
HWND Register(CWnd* w);
void Unregister(HWND h);
}  // namespace window_registry
