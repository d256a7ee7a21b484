/*
 * Tests the focus-stacking session against the image library, and its feed switch alone. The
 * session test hands in uniform frames from a capture thread while the test thread waits for the
 * ready message, reads the fused rows and stops in the middle of the traffic. The feed test counts
 * which calls get through as each switch changes.
 */
#include "compose/live_edf_view_session.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "shell/libraries.h"

namespace compose {
namespace {

// Collects the posted messages as the view's queue would.
struct Posts {
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::pair<int, int>> got;
  void operator()(int message, int code) {
    std::lock_guard lock(m);
    got.emplace_back(message, code);
    cv.notify_all();
  }
  bool WaitFor(int message) {
    std::unique_lock lock(m);
    // The predicate scans what is already collected, so a message posted before the wait began is
    // found too.
    return cv.wait_for(lock, std::chrono::seconds(30), [&] {
      for (auto& p : got)
        if (p.first == message) return true;
      return false;
    });
  }
};

class LiveEdfSession : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ShippedMakerLibraries().IpexInit(); }
  // Rows are padded to 4 bytes: 64 pixels take 1536 bits, which gives 192 bytes with no padding.
  static constexpr int kW = 64, kH = 48, kStride = ((kW * 24 + 31) / 32) * 4;
};

TEST_F(LiveEdfSession, FramesFuseIntoTheViewsRowsAndNothingIsPostedAfterTheStop) {
  Posts posts;
  EdfLiveSession session;
  ASSERT_TRUE(session.Start(0, [&](int m, int c) { posts(m, c); }));
  std::vector<uint8_t> frame(size_t(kStride) * kH, 120);
  std::vector<uint8_t> fused(frame.size(), 0);
  EXPECT_FALSE(session.Read(fused.data(), kStride));  // nothing fused yet
  std::atomic<bool> stop{false};
  std::thread capture([&] {
    while (!stop) {
      session.OnFrame(frame.data(), kW, kH, 8);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  ASSERT_TRUE(posts.WaitFor(kLiveViewReady));
  ASSERT_TRUE(session.Read(fused.data(), kStride));
  // Samples the first byte of the middle pixel: 192 * 24 + 3 * 32 = 4704.
  EXPECT_NEAR(fused[kStride * (kH / 2) + 3 * (kW / 2)], 120, 2);
  session.Stop();  // while frames still arrive
  EXPECT_FALSE(session.running());
  EXPECT_EQ(session.feed().pending(), 0);
  // Counted after Stop has returned, under the lock; the capture thread keeps calling OnFrame for
  // 100 ms more, and the count must not move.
  const size_t after = [&] {
    std::lock_guard lock(posts.m);
    return posts.got.size();
  }();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  stop = true;
  capture.join();
  std::lock_guard lock(posts.m);
  EXPECT_EQ(posts.got.size(), after);
  for (auto& p : posts.got) EXPECT_EQ(p.first, kLiveViewReady);
}

TEST(LiveViewFeedTest, FeedsOnlyWhileRunningEnabledAndNotPaused) {
  LiveViewFeed feed;
  int handed = 0;
  auto hand = [&] { ++handed; };
  EXPECT_FALSE(feed.Feed(hand));  // not started
  feed.Start();
  EXPECT_TRUE(feed.Feed(hand));
  feed.TogglePause();
  EXPECT_TRUE(feed.paused());
  EXPECT_FALSE(feed.Feed(hand));
  feed.TogglePause();
  feed.EnableFeed(false);  // the close query runs
  EXPECT_FALSE(feed.Feed(hand));
  feed.EnableFeed(true);
  EXPECT_TRUE(feed.Feed(hand));
  feed.Stop();
  EXPECT_FALSE(feed.Feed(hand));
  EXPECT_EQ(handed, 2);
  EXPECT_EQ(feed.pending(), 0);
}

}  // namespace
}  // namespace compose
