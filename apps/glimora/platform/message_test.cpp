#include "platform/message.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <atomic>
#include <thread>

#include "platform/clock.h"
#include "platform/cmdtarget.h"

namespace {

// Counts how often records of this kind are destroyed.
struct Counted {
  explicit Counted(std::atomic<int>* d) : deaths(d) {}
  Counted(Counted&& o) noexcept : deaths(o.deaths) { o.deaths = nullptr; }
  ~Counted() {
    if (deaths) ++*deaths;
  }
  std::atomic<int>* deaths;
};

class Probe : public CWnd {
  GL_DECLARE_MESSAGE_MAP(Probe)
 public:
  LRESULT OnPing(WPARAM w, LPARAM l) {
    log.push_back(static_cast<int>(w + static_cast<WPARAM>(l)));
    return static_cast<LRESULT>(w * 2);
  }
  LRESULT OnTake(WPARAM, LPARAM) {
    taken = TakePayload<Counted>();
    return 0;
  }
  LRESULT OnTimer(WPARAM id, LPARAM) {
    timers.push_back(static_cast<int>(id));
    return 0;
  }
  void OnOpen() { log.push_back(-1); }
  void OnUpdateOpen(CCmdUI* ui) { ui->Enable(openEnabled); }
  std::vector<int> log, timers;
  std::unique_ptr<Counted> taken;
  bool openEnabled = false;
};

// Another window class: the same numbers mean something else.
class Other : public CWnd {
  GL_DECLARE_MESSAGE_MAP(Other)
 public:
  LRESULT OnPing(WPARAM, LPARAM) { return 99; }
};

GL_MESSAGE_MAP(Probe, CWnd, [](MessageMapOf<Probe>& m) {
  m.On(1125, &Probe::OnPing).On(1126, &Probe::OnTake).On(WM_TIMER, &Probe::OnTimer);
  m.Command(57601, &Probe::OnOpen).Update(57601, &Probe::OnUpdateOpen);
})
GL_MESSAGE_MAP(Other, CWnd, [](MessageMapOf<Other>& m) { m.On(1125, &Other::OnPing); })

// Runs the event loop until the condition holds (a generous bound, never a fixed wait).
bool waitFor(const std::function<bool()>& done) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < 60000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

TEST(Messages, PostedMessagesReachTheirWindowsClassMap) {
  Probe p;
  Other o;
  EXPECT_TRUE(IsWindow(p.m_hWnd));
  EXPECT_TRUE(PostMessage(p.m_hWnd, 1125, 2, 3));
  EXPECT_EQ(::SendMessage(o.m_hWnd, 1125, 2, 3), 99);
  EXPECT_TRUE(p.log.empty());
  EXPECT_EQ(MessageQueue::Instance().Pump(), 1u);
  EXPECT_EQ(p.log, std::vector<int>{5});
  EXPECT_EQ(::SendMessage(p.m_hWnd, 1125, 4, 0), 8);
}

TEST(Messages, APayloadIsFreedOnceWhetherDroppedTakenOrIgnored) {
  std::atomic<int> deaths{0};
  {
    // Posted to a window that is gone by delivery.
    auto* p = new Probe();
    HWND h = p->m_hWnd;
    EXPECT_TRUE(PostMessage(h, 1126, 0, 0, MakePayload(Counted(&deaths))));
    delete p;
    EXPECT_FALSE(IsWindow(h));
    MessageQueue::Instance().Pump();
    EXPECT_EQ(deaths, 1);
    // Posted to a handle that names nothing: refused, freed at once.
    EXPECT_FALSE(PostMessage(h, 1126, 0, 0, MakePayload(Counted(&deaths))));
    EXPECT_EQ(deaths, 2);
  }
  Probe p;
  PostMessage(p.m_hWnd, 1126, 0, 0, MakePayload(Counted(&deaths)));
  MessageQueue::Instance().Pump();
  ASSERT_TRUE(p.taken);  // the handler owns it now
  EXPECT_EQ(deaths, 2);
  p.taken.reset();
  EXPECT_EQ(deaths, 3);
  PostMessage(p.m_hWnd, 1125, 0, 0, MakePayload(Counted(&deaths)));  // nobody takes it
  MessageQueue::Instance().Pump();
  EXPECT_EQ(deaths, 4);
  // Removed unread (a drain of queued messages).
  PostMessage(p.m_hWnd, 2124, 0, 0, MakePayload(Counted(&deaths)));
  PostMessage(p.m_hWnd, 2124, 0, 0, MakePayload(Counted(&deaths)));
  EXPECT_EQ(MessageQueue::Instance().Remove(p.m_hWnd, 2124), 2u);
  EXPECT_EQ(deaths, 6);
}

TEST(Messages, OtherThreadsPostAndSendThroughTheUserInterfaceThread) {
  Probe p;
  std::atomic<std::thread::id> handledOn{};
  std::atomic<LRESULT> sent{0};
  std::thread worker([&] {
    for (int i = 0; i < 100; ++i) PostMessage(p.m_hWnd, 1125, 1, 0);
    sent = ::SendMessage(p.m_hWnd, 1125, 21, 0);
  });
  EXPECT_TRUE(waitFor([&] { return sent.load() == 42; }));
  worker.join();
  EXPECT_EQ(p.log.size(), 101u);
  (void)handledOn;
}

TEST(Messages, RegisteredNamesGiveOneNumberEach) {
  const UINT a = RegisterWindowMessage("MSG_PROPERTY_EDITDLG");
  EXPECT_GE(a, 0xC000u);
  EXPECT_EQ(RegisterWindowMessage("msg_property_editdlg"), a);
  EXPECT_NE(RegisterWindowMessage("MSG_PROPERTY_EDITNAME"), a);
}

TEST(Timers, FireOncePerPeriodOnTheInjectedClockAndStopWithTheWindow) {
  FakeClock clock;
  SetCurrentClock(&clock);
  auto* p = new Probe();
  p->SetTimer(64, 1000);
  p->SetTimer(62, 10000);
  clock.Advance(999);
  MessageQueue::Instance().Pump();
  EXPECT_TRUE(p->timers.empty());
  clock.Advance(1);
  MessageQueue::Instance().Pump();
  EXPECT_EQ(p->timers, std::vector<int>{64});
  // Three periods pass before the queue runs: one pending WM_TIMER, as the system keeps it.
  clock.Advance(3000);
  MessageQueue::Instance().Pump();
  EXPECT_EQ(p->timers, (std::vector<int>{64, 64}));
  clock.Advance(7000);
  MessageQueue::Instance().Pump();
  EXPECT_EQ(std::count(p->timers.begin(), p->timers.end(), 62), 1);
  EXPECT_TRUE(p->KillTimer(64));
  EXPECT_FALSE(p->KillTimer(64));
  HWND h = p->m_hWnd;
  delete p;
  EXPECT_FALSE(TimerService::Instance().IsSet(h, 62));
  clock.Advance(20000);
  EXPECT_EQ(MessageQueue::Instance().Pump(), 0u);
  EXPECT_EQ(GetTickCount64(), 1000u + 31000u);
  SetCurrentClock(nullptr);
}

TEST(Timers, RunOnTheSystemClockThroughTheEventLoop) {
  Probe p;
  p.SetTimer(7, 5);
  EXPECT_TRUE(waitFor([&] { return p.timers.size() >= 3; }));
  p.KillTimer(7);
}

TEST(Commands, HandlersAndUpdateHandlersFromTheMap) {
  Probe p;
  CCmdUI ui(57601);
  EXPECT_TRUE(p.OnCmdMsg(57601, CN_UPDATE_COMMAND_UI, &ui));
  EXPECT_EQ(ui.enabled, false);
  p.openEnabled = true;
  CCmdUI ui2(57601);
  p.OnCmdMsg(57601, CN_UPDATE_COMMAND_UI, &ui2);
  EXPECT_EQ(ui2.enabled, true);
  ::SendMessage(p.m_hWnd, WM_COMMAND, 57601, 0);
  EXPECT_EQ(p.log, std::vector<int>{-1});
  CCmdUI none(12345);
  EXPECT_FALSE(p.OnCmdMsg(12345, CN_UPDATE_COMMAND_UI, &none));
  // An area adds a handler to the class at start-up; the later entry wins.
  Other::Map().On(1125, [](Other&, WPARAM, LPARAM) -> LRESULT { return 7; });
  Other o;
  EXPECT_EQ(o.SendMessage(1125), 7);
}

TEST(Windows, ChildrenAndDescendantsFollowTheTree) {
  CWnd top, mid, leaf;
  mid.SetParentWnd(&top);
  leaf.SetParentWnd(&mid);
  leaf.SetDlgCtrlID(1039);
  EXPECT_EQ(top.GetDescendantWindow(1039), &leaf);
  EXPECT_EQ(leaf.GetTopLevelParent(), &top);
  EXPECT_TRUE(top.IsSelfOrDescendant(&leaf));
  EXPECT_FALSE(leaf.IsSelfOrDescendant(&top));
  EXPECT_TRUE(top.DestroyWindow());
  EXPECT_FALSE(IsWindow(leaf.m_hWnd));
  EXPECT_FALSE(IsWindow(top.m_hWnd));
}

}  // namespace
