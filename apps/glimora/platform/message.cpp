/*
 * Carries window messages from any thread to the window objects on the user-interface thread, and
 * turns due timers into such messages. PostMessage, and SendMessage from another thread, push an
 * entry and wake the Qt event loop; Pump then takes entries off one by one, and Dispatch looks up
 * the window and calls its WindowProc. The handle is looked up again at delivery, so a window may
 * vanish while messages wait. Handles, names, queue and timers have a mutex each, and handlers,
 * replies to senders and Qt calls run with it released.
 */
#include "platform/message.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <deque>
#include <future>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/clock.h"
#include "platform/cmdtarget.h"

// ---- window handles ----

namespace {

std::mutex g_windowsLock;  // guards g_windows and g_nextHandle
std::unordered_map<uintptr_t, CWnd*> g_windows;
uintptr_t g_nextHandle = 0x10010;

std::mutex g_namesLock;  // guards g_names
std::unordered_map<std::string, UINT> g_names;

// Points at the message Dispatch is working on, so it holds good just while that call runs.
thread_local MSG* t_current = nullptr;

// Picks the messages that Dispatch offers to the pre-translate filter: keyboard, mouse and
// non-client mouse. Timers and commands fall outside these ranges and go straight to the window.
bool isInput(UINT m) {
  return (m >= WM_KEYDOWN && m <= WM_SYSCHAR) || (m >= WM_MOUSEMOVE && m <= WM_MOUSEWHEEL) ||
         (m >= WM_NCMOUSEMOVE && m <= WM_NCMBUTTONUP);
}

}  // namespace

namespace window_registry {

HWND Register(CWnd* w) {
  std::lock_guard<std::mutex> lock(g_windowsLock);
  const uintptr_t h = g_nextHandle;
  g_nextHandle += 4;  // handles are never given out twice
  g_windows[h] = w;
  return reinterpret_cast<HWND>(h);
}

void Unregister(HWND h) {
  std::lock_guard<std::mutex> lock(g_windowsLock);
  g_windows.erase(reinterpret_cast<uintptr_t>(h));
}

}  // namespace window_registry

BOOL IsWindow(HWND hwnd) {
  std::lock_guard<std::mutex> lock(g_windowsLock);
  return hwnd && g_windows.count(reinterpret_cast<uintptr_t>(hwnd)) ? TRUE : FALSE;
}

CWnd* WindowFromHandle(HWND hwnd) {
  // The lock covers the lookup, not the object: the returned pointer is good only until the window
  // is destroyed.
  std::lock_guard<std::mutex> lock(g_windowsLock);
  auto it = g_windows.find(reinterpret_cast<uintptr_t>(hwnd));
  return it == g_windows.end() ? nullptr : it->second;
}

UINT RegisterWindowMessage(const std::string& name) {
  std::string key = name;
  std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  std::lock_guard<std::mutex> lock(g_namesLock);
  auto it = g_names.find(key);
  if (it != g_names.end()) return it->second;
  // Names are not erased, so the map's size gives the next free number: the first name gets
  // 0xC000, the second 0xC001. After 16384 names a new one gets 0 and is not stored.
  const UINT n = 0xC000u + static_cast<UINT>(g_names.size());
  if (n > 0xFFFFu) return 0;
  g_names.emplace(key, n);
  return n;
}

MSG* CurrentMessage() { return t_current; }

// ---- the queue ----

namespace {

class QueueWaker final : public QObject {
 public:
  static constexpr QEvent::Type kWake = static_cast<QEvent::Type>(QEvent::User + 731);
  QTimer timer;

 protected:
  // The wake-ups are the only user events posted to it. Qt sorts them out by their type itself: a worker
  // allocates the event and Qt's queue hands it over under locks that thread checkers cannot see.
  void customEvent(QEvent*) override { MessageQueue::Instance().Pump(0); }
};

}  // namespace

struct MessageQueue::Impl {
  struct Entry {
    MSG msg;
    std::shared_ptr<std::promise<LRESULT>> reply;  // a waiting sender on another thread
  };
  mutable std::mutex lock;  // guards queue and wakePending
  std::deque<Entry> queue;
  // True from the request for a wake-up until Pump starts, so a burst of 100 posts costs one Qt
  // event.
  bool wakePending = false;
  // The thread that first touches the queue counts as the user-interface thread until
  // AttachToThisThread names another.
  std::thread::id ui = std::this_thread::get_id();
  QueueWaker* pump = nullptr;
  Filter preTranslate;

  void push(Entry e) {
    bool wake = false;
    {
      std::lock_guard<std::mutex> l(lock);
      queue.push_back(std::move(e));
      if (pump && !wakePending) {
        wakePending = true;
        wake = true;
      }
    }
    if (wake) QCoreApplication::postEvent(pump, new QEvent(QueueWaker::kWake));
  }
};

MessageQueue::MessageQueue() : impl_(std::make_unique<Impl>()) {}

MessageQueue& MessageQueue::Instance() {
  static MessageQueue* q = new MessageQueue();  // lives until the process ends: workers may post late
  return *q;
}

void MessageQueue::AttachToThisThread() {
  impl_->ui = std::this_thread::get_id();
  // Without a Qt application just the thread is recorded, and the queue moves when Pump is called
  // directly. A second call keeps the existing pump.
  if (QCoreApplication::instance() && !impl_->pump) {
    impl_->pump = new QueueWaker();
    impl_->pump->timer.setSingleShot(true);
    QObject::connect(&impl_->pump->timer, &QTimer::timeout, [] {
      // FireDue comes first because it moves the due times forward; Reschedule then arms for the
      // next of them.
      TimerService::Instance().FireDue();
      TimerService::Instance().Reschedule();
    });
    bool wake = false;
    {
      std::lock_guard<std::mutex> l(impl_->lock);
      // Messages pushed before the pump existed asked for no wake-up, so one is requested for them
      // here.
      if (!impl_->queue.empty() && !impl_->wakePending) wake = impl_->wakePending = true;
    }
    if (wake) QCoreApplication::postEvent(impl_->pump, new QEvent(QueueWaker::kWake));
    TimerService::Instance().Reschedule();
  }
}

bool MessageQueue::IsUiThread() const { return std::this_thread::get_id() == impl_->ui; }

QObject* MessageQueue::PumpObject() const { return impl_->pump; }

bool MessageQueue::Peek(MSG* out, HWND hwnd, UINT first, UINT last, bool remove) {
  std::shared_ptr<std::promise<LRESULT>> reply;
  bool found = false;
  {
    std::lock_guard<std::mutex> l(impl_->lock);
    for (auto it = impl_->queue.begin(); it != impl_->queue.end(); ++it) {
      const MSG& m = it->msg;
      if (hwnd && m.hwnd != hwnd) continue;
      if ((first || last) && (m.message < first || m.message > last)) continue;
      if (!remove) {
        // A look without removal leaves the payload with the queued message, its single owner, and
        // does not touch out->payload.
        if (out) {
          out->hwnd = m.hwnd;
          out->message = m.message;
          out->wParam = m.wParam;
          out->lParam = m.lParam;
          out->time = m.time;
        }
        return true;
      }
      if (out) *out = std::move(it->msg);
      reply = std::move(it->reply);
      impl_->queue.erase(it);
      found = true;
      break;
    }
  }
  // The queue will not dispatch this message any more, so a waiting sender is released with 0 in
  // place of a handler's result.
  if (reply) reply->set_value(0);
  return found;
}

size_t MessageQueue::Remove(HWND hwnd, UINT msg) {
  // Entries are moved out so that their payloads are destroyed after the lock is released; a
  // destructor that called back into the queue would otherwise lock the same mutex twice.
  std::vector<Impl::Entry> removed;
  {
    std::lock_guard<std::mutex> l(impl_->lock);
    for (auto it = impl_->queue.begin(); it != impl_->queue.end();) {
      if (it->msg.hwnd == hwnd && it->msg.message == msg) {
        removed.push_back(std::move(*it));
        it = impl_->queue.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& e : removed)
    if (e.reply) e.reply->set_value(0);
  return removed.size();  // payloads freed here
}

size_t MessageQueue::Pending() const {
  std::lock_guard<std::mutex> l(impl_->lock);
  return impl_->queue.size();
}

bool MessageQueue::HasQueued(HWND hwnd, UINT msg, WPARAM wParam) const {
  std::lock_guard<std::mutex> l(impl_->lock);
  for (const auto& e : impl_->queue)
    if (e.msg.hwnd == hwnd && e.msg.message == msg && e.msg.wParam == wParam) return true;
  return false;
}

size_t MessageQueue::Pump(size_t limit) {
  size_t budget;
  {
    std::lock_guard<std::mutex> l(impl_->lock);
    // Cleared before anything is dispatched, so that a post from a handler can ask for a new
    // wake-up.
    impl_->wakePending = false;
    // Called from the event loop (limit 0): what is queued now, so that a handler that keeps posting cannot
    // starve the loop; what it posts wakes the loop again.
    budget = limit == 0 ? impl_->queue.size() : limit;
  }
  size_t done = 0;
  // The lock is taken for each entry and released before its handler runs, so handlers can post.
  // With 3 entries queued and each handler posting one more, limit 0 handles 3 and leaves 3 for
  // the next wake-up, while the default limit goes on until the queue is empty.
  while (done < budget) {
    Impl::Entry e;
    {
      std::lock_guard<std::mutex> l(impl_->lock);
      if (impl_->queue.empty()) break;
      e = std::move(impl_->queue.front());
      impl_->queue.pop_front();
    }
    const LRESULT r = Dispatch(e.msg);
    // Answered after the handler has returned; when the window is gone, Dispatch has given 0.
    if (e.reply) e.reply->set_value(r);
    ++done;
  }
  bool wake = false;
  {
    std::lock_guard<std::mutex> l(impl_->lock);
    // Entries left behind by the limit may have had their wake-up used up by this call, so they
    // need another.
    if (impl_->pump && !impl_->queue.empty() && !impl_->wakePending) wake = impl_->wakePending = true;
  }
  if (wake) QCoreApplication::postEvent(impl_->pump, new QEvent(QueueWaker::kWake));
  return done;
}

void MessageQueue::Clear() {
  std::deque<Impl::Entry> dropped;
  {
    std::lock_guard<std::mutex> l(impl_->lock);
    dropped.swap(impl_->queue);
  }
  for (auto& e : dropped)
    if (e.reply) e.reply->set_value(0);
}

void MessageQueue::SetPreTranslate(Filter f) { impl_->preTranslate = std::move(f); }

LRESULT MessageQueue::Dispatch(MSG& m) {
  // A handler may send a message itself, which nests Dispatch. Putting the previous pointer back
  // lets the outer handler still take its own payload.
  MSG* previous = t_current;
  t_current = &m;
  LRESULT r = 0;
  // A message the filter swallows does not reach the window and yields 0, the same result as for a
  // window that is gone.
  if (!(isInput(m.message) && impl_->preTranslate && impl_->preTranslate(m))) {
    if (CWnd* w = WindowFromHandle(m.hwnd)) r = w->WindowProc(m.message, m.wParam, m.lParam);
  }
  t_current = previous;
  return r;  // an untaken payload is freed with m
}

BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, std::unique_ptr<MessagePayload> payload) {
  if (!IsWindow(hwnd)) return FALSE;  // payload freed here
  MSG m;
  m.hwnd = hwnd;
  m.message = msg;
  m.wParam = wParam;
  m.lParam = lParam;
  m.time = GetTickCount();
  m.payload = std::move(payload);
  MessageQueue::Instance().impl_->push({std::move(m), nullptr});
  return TRUE;
}

LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, std::unique_ptr<MessagePayload> payload) {
  MessageQueue& q = MessageQueue::Instance();
  MSG m;
  m.hwnd = hwnd;
  m.message = msg;
  m.wParam = wParam;
  m.lParam = lParam;
  m.time = GetTickCount();
  m.payload = std::move(payload);
  // On the user-interface thread the handler runs inside this call, ahead of whatever is queued.
  // Waiting for the queue here would block the very thread that has to empty it.
  if (q.IsUiThread()) return IsWindow(hwnd) ? q.Dispatch(m) : 0;
  if (!IsWindow(hwnd)) return 0;
  auto reply = std::make_shared<std::promise<LRESULT>>();
  std::future<LRESULT> result = reply->get_future();
  q.impl_->push({std::move(m), reply});
  // Blocks until the user-interface thread pumps the entry or discards it through Peek, Remove or
  // Clear, so that thread must not be waiting for this one meanwhile.
  return result.get();
}

// ---- timers ----

struct TimerService::Impl {
  struct Timer {
    HWND hwnd;
    UINT_PTR id;
    UINT period;
    // An absolute time in milliseconds on CurrentClock, not a remaining delay.
    uint64_t due;
  };
  mutable std::mutex lock;  // guards timers
  std::vector<Timer> timers;
};

TimerService::TimerService() : impl_(std::make_unique<Impl>()) {}

TimerService& TimerService::Instance() {
  static TimerService* t = new TimerService();
  return *t;
}

UINT_PTR TimerService::Set(HWND hwnd, UINT_PTR id, UINT periodMs) {
  if (!IsWindow(hwnd)) return 0;
  const UINT period = std::max(1u, periodMs);
  const uint64_t due = CurrentClock().NowMs() + period;
  {
    std::lock_guard<std::mutex> l(impl_->lock);
    auto it = std::find_if(impl_->timers.begin(), impl_->timers.end(),
                           [&](const Impl::Timer& t) { return t.hwnd == hwnd && t.id == id; });
    // The same window and id restart the existing timer: set at 1000 for 50 ms and again at 1030,
    // it is due at 1080, not at 1050.
    if (it != impl_->timers.end()) {
      it->period = period;
      it->due = due;
    } else {
      impl_->timers.push_back({hwnd, id, period, due});
    }
  }
  // Called after the lock is released, because Reschedule can reach NextDueMs on this thread,
  // which takes the same mutex.
  Reschedule();
  return id ? id : 1;
}

// Stops future ticks; a WM_TIMER that is already queued is not withdrawn and may still arrive.
BOOL TimerService::Kill(HWND hwnd, UINT_PTR id) {
  bool found = false;
  {
    std::lock_guard<std::mutex> l(impl_->lock);
    auto it = std::remove_if(impl_->timers.begin(), impl_->timers.end(),
                             [&](const Impl::Timer& t) { return t.hwnd == hwnd && t.id == id; });
    found = it != impl_->timers.end();
    impl_->timers.erase(it, impl_->timers.end());
  }
  Reschedule();
  return found ? TRUE : FALSE;
}

void TimerService::KillAll(HWND hwnd) {
  {
    std::lock_guard<std::mutex> l(impl_->lock);
    impl_->timers.erase(std::remove_if(impl_->timers.begin(), impl_->timers.end(),
                                       [&](const Impl::Timer& t) { return t.hwnd == hwnd; }),
                        impl_->timers.end());
  }
  Reschedule();
}

bool TimerService::IsSet(HWND hwnd, UINT_PTR id) const {
  std::lock_guard<std::mutex> l(impl_->lock);
  return std::any_of(impl_->timers.begin(), impl_->timers.end(),
                     [&](const Impl::Timer& t) { return t.hwnd == hwnd && t.id == id; });
}

uint64_t TimerService::NextDueMs() const {
  std::lock_guard<std::mutex> l(impl_->lock);
  uint64_t next = UINT64_MAX;
  for (const auto& t : impl_->timers) next = std::min(next, t.due);
  return next;
}

void TimerService::FireDue() {
  const uint64_t now = CurrentClock().NowMs();
  std::vector<std::pair<HWND, UINT_PTR>> due;
  {
    std::lock_guard<std::mutex> l(impl_->lock);
    for (auto& t : impl_->timers) {
      if (t.due > now) continue;
      due.emplace_back(t.hwnd, t.id);
      // Counted from now and not from the old due time, so missed periods collapse into one tick:
      // a 10 ms timer due at 100 but reached at 135 posts once and is next due at 145.
      t.due = now + t.period;
    }
  }
  // Posting waits until the timer lock is released, so this lock and the queue's are not held
  // together. A tick whose predecessor is still queued is skipped, which keeps a slow handler from
  // piling up ticks.
  for (const auto& [hwnd, id] : due) {
    // One pending WM_TIMER per timer, as the system keeps it.
    if (!MessageQueue::Instance().HasQueued(hwnd, WM_TIMER, id)) PostMessage(hwnd, WM_TIMER, id, 0);
  }
}

void TimerService::Reschedule() {
  MessageQueue& q = MessageQueue::Instance();
  auto arm = [this] {
    MessageQueue& mq = MessageQueue::Instance();
    QObject* owner = mq.PumpObject();
    if (!owner) return;
    QTimer& timer = static_cast<QueueWaker*>(owner)->timer;
    // With any clock but SystemClock the Qt timer is stopped, since real time says nothing about
    // when that clock reaches a due time; ticks then come from direct calls of FireDue.
    const bool systemTime = dynamic_cast<SystemClock*>(&CurrentClock()) != nullptr;
    const uint64_t next = NextDueMs();
    if (!systemTime || next == UINT64_MAX) {
      timer.stop();
      return;
    }
    const uint64_t now = CurrentClock().NowMs();
    // An overdue timer gives 0 and fires as soon as the event loop runs. Longer waits are cut to
    // what an int holds; the early timeout finds nothing due and arms again for the rest.
    timer.start(static_cast<int>(next > now ? std::min<uint64_t>(next - now, 0x7FFFFFFF) : 0));
  };
  if (q.IsUiThread()) {
    arm();
  } else if (QObject* owner = q.PumpObject()) {
    // A QTimer must be started and stopped on its own thread, so other threads queue the work to
    // the pump's. Without a pump nothing is armed now, and AttachToThisThread calls Reschedule
    // once it has made one.
    QMetaObject::invokeMethod(owner, arm, Qt::QueuedConnection);
  }
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT periodMs) { return TimerService::Instance().Set(hwnd, id, periodMs); }
BOOL KillTimer(HWND hwnd, UINT_PTR id) { return TimerService::Instance().Kill(hwnd, id); }
