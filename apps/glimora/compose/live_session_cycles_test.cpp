// Both live sessions started and stopped many times while a capture thread never stops handing frames: every
// cycle takes frames, each stop waits for what is in flight, and nothing is posted once a stop has returned.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <functional>
#include <thread>
#include <vector>

#include "compose/live_edf_view_session.h"
#include "compose/live_stitch_view_session.h"
#include "shell/libraries.h"

namespace compose {
namespace {

// One cycle's posts, and those that came after its stop had returned.
struct Cycle {
  std::atomic<int> posts{0};
  std::atomic<int> errors{0};
  std::atomic<int> late{0};
  std::atomic<bool> stopped{false};
  void Post(bool error) {
    if (stopped) ++late;
    if (error) ++errors;
    ++posts;
  }
  bool WaitForPosts(int n) const {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (posts < n && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return posts >= n;
  }
};

// Runs `start` and `stop` `times` times while `feed` runs on a capture thread without pause. A cycle stops
// only once `posts` frames of it have come back, so every stop meets frames arriving.
template <class Session>
void RunCycles(Session& session, int times, int posts, const std::function<bool(Cycle&)>& start,
               const std::function<void(int)>& stop, const std::function<void()>& feed) {
  std::atomic<bool> done{false};
  std::thread capture([&] {
    while (!done) feed();
  });
  std::deque<Cycle> cycles;  // addresses stay put: a late post would still find its cycle
  for (int i = 0; i < times; ++i) {
    Cycle& c = cycles.emplace_back();
    ASSERT_TRUE(start(c)) << "cycle " << i;
    ASSERT_TRUE(c.WaitForPosts(posts)) << "cycle " << i << " took too few frames";
    stop(i);
    c.stopped = true;
    EXPECT_FALSE(session.running());
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  done = true;
  capture.join();
  for (size_t i = 0; i < cycles.size(); ++i) {
    EXPECT_EQ(cycles[i].late, 0) << "cycle " << i << " posted after its stop";
    EXPECT_EQ(cycles[i].errors, 0) << "cycle " << i;
  }
}

class LiveSessionCycles : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ShippedMakerLibraries().IpexInit(); }
};

TEST_F(LiveSessionCycles, FocusStackingStartsAndStopsWhileFramesArrive) {
  constexpr int kW = 64, kH = 48;
  const std::vector<uint8_t> frame(size_t((kW * 3 + 3) / 4 * 4) * kH, 90);
  EdfLiveSession session;
  // Frames after the first are aligned to the fused image, in place.
  RunCycles(
      session, 200, 3,
      [&](Cycle& c) {
        return session.Start(0, [&c](int message, int) { c.Post(message != kLiveViewReady); });
      },
      [&](int) { session.Stop(); }, [&] { session.OnFrame(frame.data(), kW, kH, 8); });
}

TEST_F(LiveSessionCycles, StitchingStartsAndStopsWhileFramesArriveAndKeepsWhatItLaid) {
  constexpr int kW = 240, kH = 240;
  std::vector<uint8_t> frame(size_t(kW) * 3 * kH);
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = uint8_t(40 + (i * 7 % 131));
  StitchLiveSession session;
  int kept = 0;
  RunCycles(
      session, 50, 1,
      [&](Cycle& c) {
        return session.Start(
            0, kW, kH, [&c](int message, int, std::unique_ptr<StitchStatus>) { c.Post(message != kLiveViewReady); },
            [] {});
      },
      [&](int i) {
        // Every other stop keeps the mosaic: the first frame went to the canvas before its post, and a stop
        // lays every frame the run took.
        void* mosaic = session.Stop(i % 2 == 0, true);
        if (i % 2 == 0) {
          EXPECT_NE(mosaic, nullptr) << "cycle " << i;
          kept += mosaic != nullptr;
        }
        std::free(mosaic);
      },
      [&] {
        session.OnFrame(frame.data(), kW, kH, 8);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      });
  EXPECT_EQ(kept, 25);
}

}  // namespace
}  // namespace compose
