#include "compose/live_composite.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace compose {
namespace {

// Counts the worker's notices and lets the test wait for them.
struct Notices {
  std::mutex m;
  std::condition_variable cv;
  int composed = 0, refreshed = 0;
  void operator()(LiveComposite::Notice n) {
    std::lock_guard<std::mutex> lock(m);
    (n == LiveComposite::kComposed ? composed : refreshed)++;
    cv.notify_all();
  }
  void WaitComposed(int count) {
    std::unique_lock<std::mutex> lock(m);
    cv.wait(lock, [&] { return composed >= count; });
  }
};

CompositeChannel Pending(uint32_t colour) {
  CompositeChannel c;
  c.member = c.pending = true;
  c.colour = colour;
  return c;
}

std::vector<uint8_t> Frame(int w, int h, uint8_t v) { return std::vector<uint8_t>(static_cast<size_t>((w * 3 + 3) & ~3) * h, v); }

TEST(LiveComposite, ComposesEachFrameAndTintsTheShownOne) {
  CompositeModel model;
  ASSERT_TRUE(model.StartLive(3, 2));
  CompositeChannel taken = Pending(0x0000FF);
  taken.pending = false;
  taken.frame = PackedDib::Create(3, 2, 24);
  std::memset(taken.frame.bits(), 40, taken.frame.stride() * 2);
  model.channels.push_back(std::move(taken));
  model.channels.push_back(Pending(0x00FF00));
  Notices notices;
  LiveComposite live(model);
  live.Start([&](LiveComposite::Notice n) { notices(n); });
  EXPECT_EQ(live.currentLiveColour(), 0x00FF00);

  std::vector<uint8_t> wrong = Frame(4, 2, 200);
  live.OnFrame(wrong.data(), 4, 2, 8);  // another size: neither copied nor tinted
  EXPECT_EQ(wrong[1], 200);
  std::vector<uint8_t> frame = Frame(3, 2, 200);
  live.OnFrame(frame.data(), 3, 2, 8);
  EXPECT_EQ(frame[0], 0);  // blue and red gone from the shown frame
  EXPECT_EQ(frame[1], 200);
  notices.WaitComposed(1);
  live.Locked([](CompositeModel& m) {
    const uint8_t* p = m.composite.bits();
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(p[1], 200);  // the untinted frame through the pending channel's green
    EXPECT_EQ(p[2], 40);   // the taken channel's red
  });
  EXPECT_GE(live.TakeResults(), 1u);
  EXPECT_EQ(live.TakeResults(), 0u);

  // Best Fit: measured by the worker, stored in the All values, then a refresh notice.
  live.Locked([](CompositeModel& m) { m.bestFitPending = true; });
  live.RequestCompose();
  notices.WaitComposed(2);
  live.Locked([](CompositeModel& m) { EXPECT_FALSE(m.bestFitPending); });
  EXPECT_EQ(notices.refreshed, 1);

  // No pending channel: frames are left alone.
  live.Locked([](CompositeModel& m) { m.channels[1].pending = false; });
  EXPECT_EQ(live.SelectNextLiveSlot(), -1);
  std::vector<uint8_t> after = Frame(3, 2, 200);
  live.OnFrame(after.data(), 3, 2, 8);
  EXPECT_EQ(after[0], 200);
  live.Stop();
}

// Frames arrive all the time on their own thread while the live run starts and stops; after each stop
// the frames are freed and made anew, which the sanitizer build would catch if a callback still wrote.
TEST(LiveComposite, SurvivesManyStartsAndStopsWhileFramesArrive) {
  CompositeModel model;
  ASSERT_TRUE(model.StartLive(64, 48));
  LiveComposite live(model);
  std::atomic<bool> feeding{true};
  std::thread camera([&] {
    std::vector<uint8_t> frame = Frame(64, 48, 90);
    while (feeding.load()) live.OnFrame(frame.data(), 64, 48, 8);
  });
  for (int cycle = 0; cycle < 200; ++cycle) {
    Notices notices;
    live.Locked([](CompositeModel& m) {
      m.StartLive(64, 48);
      m.channels.push_back(Pending(0x0000FF));
    });
    live.Start([&](LiveComposite::Notice n) { notices(n); });
    notices.WaitComposed(1);
    live.Stop();
    live.Locked([](CompositeModel& m) {
      m.liveFrame = {};
      m.composite = {};
      m.channels.clear();
    });
  }
  feeding = false;
  camera.join();
}

}  // namespace
}  // namespace compose
