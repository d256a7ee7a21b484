/*
 * Runs the session against the real image library. A capture thread hands in the same textured
 * frame while the test waits on Messages, which the posted statuses and errors fill; it then reads
 * the canvas and stops with frames still arriving. The second test stops before a frame has come
 * and expects no mosaic.
 */
#include "compose/live_stitch_view_session.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "shell/libraries.h"

namespace compose {
namespace {

// A row of 720 bytes is a multiple of 4, so it needs no padding.
constexpr int kW = 240, kH = 240, kStride = kW * 3;

// A frame with detail everywhere, so that the library can place it.
std::vector<uint8_t> Textured() {
  std::vector<uint8_t> f(size_t(kStride) * kH);
  uint32_t seed = 7;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      seed = seed * 1664525u + 1013904223u;
      // Stays within a byte: 0 or 120 from the squares, 0 to 60 from the noise, plus 40, gives 40
      // to 220.
      const uint8_t v = uint8_t(((x / 8 + y / 8) % 2) * 120 + (seed >> 28) * 4 + 40);
      std::memset(&f[size_t(y) * kStride + x * 3], v, 3);
    }
  return f;
}

struct Messages {
  std::mutex m;
  std::condition_variable cv;
  std::vector<StitchStatus> statuses;
  std::vector<int> errors;
};

class LiveStitchSession : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ShippedMakerLibraries().IpexInit(); }
  bool Start() {
    return session.Start(0, kW, kH,
                         [this](int message, int code, std::unique_ptr<StitchStatus> s) {
                           std::lock_guard lock(got.m);
                           if (message == kLiveViewReady && s) got.statuses.push_back(*s);
                           if (message == kLiveStitchError) got.errors.push_back(code);
                           got.cv.notify_all();
                         },
                         [] {});
  }
  // Declared before the session, so the session is destroyed first and its Stop ends the callbacks
  // that write here.
  Messages got;
  StitchLiveSession session;
};

TEST_F(LiveStitchSession, PlacesFramesReadsTheCanvasAndKeepsTheMosaic) {
  ASSERT_TRUE(Start());
  const auto frame = Textured();
  std::atomic<bool> stop{false};
  std::thread capture([&] {
    while (!stop) {
      session.OnFrame(frame.data(), kW, kH, 8);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  StitchStatus laid;
  {
    std::unique_lock lock(got.m);
    ASSERT_TRUE(got.cv.wait_for(lock, std::chrono::seconds(60), [&] {
      // Searches the whole list, not just its end: a later status may again report no change.
      for (auto& s : got.statuses)
        if (s.contentChanged) {
          laid = s;
          return true;
        }
      return false;
    }));
  }
  EXPECT_GE(laid.canvasWidth, 4 * kW);
  EXPECT_TRUE(laid.similarity == -100 || (laid.similarity >= 0 && laid.similarity <= 100)) << laid.similarity;
  // The frame's place read at half size holds its pattern, not black.
  std::vector<uint8_t> half(size_t((kW / 2 * 3 + 3) / 4 * 4) * (kH / 2));
  ASSERT_TRUE(session.Read(half.data(), kW / 2, kH / 2, laid.frameX, laid.frameY, kW, kH));
  long sum = 0;
  for (uint8_t v : half) sum += v;
  // The pattern's values start at 40 and average near 130, while black canvas would pull the mean
  // towards 0.
  EXPECT_GT(sum / long(half.size()), 40);

  void* mosaic = session.Stop(true, true);  // while frames still arrive
  stop = true;
  capture.join();
  ASSERT_NE(mosaic, nullptr);
  int32_t width = 0;
  // biWidth follows the 4-byte biSize in the DIB header.
  std::memcpy(&width, static_cast<uint8_t*>(mosaic) + 4, 4);
  // The same frame laid over itself again and again, then cropped, leaves a single frame's width.
  EXPECT_EQ(width, kW);
  std::free(mosaic);
  EXPECT_EQ(session.feed().pending(), 0);
  std::lock_guard lock(got.m);
  EXPECT_TRUE(got.errors.empty());
}

TEST_F(LiveStitchSession, StoppingBeforeAnyFrameKeepsNothing) {
  ASSERT_TRUE(Start());
  EXPECT_EQ(session.Stop(true, true), nullptr);
  EXPECT_FALSE(session.running());
  EXPECT_EQ(session.Stop(true, true), nullptr);  // a second stop
}

}  // namespace
}  // namespace compose
