// A stream allocates nothing per frame once its first frames made the
// buffers: every operator new of this test program is counted, apart from the
// emulator's own work (testing/alloc_scope.h). The callbacks and the pulling
// thread allocate nothing themselves.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "camera/base_impl.h"
#include "camera/camera_test_support.h"
#include "testing/counting_new.h"

// Counted only where operator new is ours: a sanitizer's build has no such test.
#if BRIVO_COUNTING_NEW
namespace brivo {
namespace {

using camtest::CameraFixture;
using camtest::CameraHandle;
using camtest::MakeTestModel;

constexpr uint32_t kWarmUp = 10, kMeasured = 120;

// The count of news when the fill-buffer thread reached frame kWarmUp and
// frame kWarmUp + kMeasured.
struct Probe {
  std::atomic<uint32_t> frames{0};
  std::atomic<long> atWarmUp{-1};
  std::atomic<long> atEnd{-1};
  void Frame() {
    const uint32_t n = frames.fetch_add(1) + 1;
    if (n == kWarmUp) atWarmUp.store(testing::NewCount());
    if (n == kWarmUp + kMeasured) atEnd.store(testing::NewCount());
  }
  static void Push(const void*, const PylvexFrameInfoV2*, int, void* ctx) { static_cast<Probe*>(ctx)->Frame(); }
  static void Event(uint32_t code, void* ctx) {
    if (code == PYLVEX_EVENT_IMAGE) static_cast<Probe*>(ctx)->frames.fetch_add(1);
  }
};

bool WaitUntil(const std::atomic<long>& v) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (v.load() < 0) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

class StreamAllocation : public CameraFixture {};

TEST_F(StreamAllocation, PushFramesAfterTheFirstAllocateNothing) {
  for (bool raw : {true, false}) {
    SCOPED_TRACE(raw ? "raw" : "processed");
    CameraHandle h(Build(MakeTestModel(0)));
    Impl(h.get())->rawMode = raw;
    Probe p;
    ASSERT_EQ(h->Start(nullptr, &Probe::Push, nullptr, nullptr, &p, nullptr, nullptr, 0), S_OK);
    ASSERT_TRUE(WaitUntil(p.atEnd));
    h->Stop();
    EXPECT_EQ(p.atEnd.load() - p.atWarmUp.load(), 0) << "news in " << kMeasured << " frames";
  }
}

TEST_F(StreamAllocation, PullFramesAfterTheFirstAllocateNothing) {
  for (bool raw : {true, false}) {
    SCOPED_TRACE(raw ? "raw" : "processed");
    CameraHandle h(Build(MakeTestModel(0)));
    Impl(h.get())->rawMode = raw;
    Probe p;
    ASSERT_EQ(h->Start(nullptr, nullptr, nullptr, nullptr, nullptr, &Probe::Event, &p, 0), S_OK);
    std::vector<uint8_t> image(640 * 480 * 4);
    PylvexFrameInfoV2 info{};
    uint32_t pulled = 0;
    long atWarmUp = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (pulled < kWarmUp + kMeasured && std::chrono::steady_clock::now() < until) {
      if (h->PullImageWithRowPitchV2(image.data(), raw ? 8 : 24, -1, &info) != S_OK) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        continue;
      }
      if (++pulled == kWarmUp) atWarmUp = testing::NewCount();
    }
    const long atEnd = testing::NewCount();
    h->Stop();
    ASSERT_EQ(pulled, kWarmUp + kMeasured);
    EXPECT_EQ(atEnd - atWarmUp, 0) << "news in " << kMeasured << " frames";
  }
}

}  // namespace
}  // namespace brivo
#endif  // BRIVO_COUNTING_NEW
