// The Linux UVC layer through the real libudev, open, ioctl and read calls: emulated cameras behind /dev/video
// nodes of a umockdev testbed in this process (run under umockdev-wrapper), one camera of each control family.
#include <gtest/gtest.h>
#include <linux/videodev2.h>
#include <poll.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "testing/umockdev_uvc.h"
#include "udev_hotplug.h"
#include "uvc_driver.h"
#include "uvc_factory_linux.h"
#include "v4l2_capture.h"

using brivo::testing::UmockdevUvc;
using brivo::testing::UvcDevice;
using brivo::testing::UvcV4l2Node;

namespace {

const UvcBrandNames kBrands{"TARVO2P", "FENN2B", "FENN2A"};

bool underUmockdev() {
  const char* p = std::getenv("LD_PRELOAD");
  return p && std::strstr(p, "libumockdev-preload");
}

// Counts frames handed to a driver's sink and lets a test wait for a number of them.
struct FrameCount {
  std::mutex lock;  // guards the counts
  std::condition_variable more;
  int frames = 0, width = 0, height = 0;
  bool lastRowRepeats = true;
  void attach(HvSCMOS& cam) {
    cam.setImageSink([this](void* p, int w, int h) {
      const size_t stride = static_cast<size_t>((w * 24 + 31) / 32 * 4);
      const auto* b = static_cast<const unsigned char*>(p);
      const bool same = std::memcmp(b + stride * static_cast<size_t>(h - 1), b + stride * static_cast<size_t>(h - 2),
                                    stride) == 0;
      std::lock_guard<std::mutex> l(lock);
      ++frames;
      width = w;
      height = h;
      lastRowRepeats = lastRowRepeats && same;
      more.notify_all();
    });
  }
  bool waitFor(int n) {
    std::unique_lock<std::mutex> l(lock);
    return more.wait_for(l, std::chrono::minutes(1), [&] { return frames >= n; });
  }
};

// Waits on the watcher's descriptor until its list has n cameras.
bool waitForList(HVSCMOSCAMERALINUX& factory, size_t n) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (factory.enumSCMOSDevice().size() != n) {
    if (std::chrono::steady_clock::now() > until) return false;
    pollfd p{factory.eventDescriptor(), POLLIN, 0};
    if (::poll(&p, 1, 1000) > 0) factory.processEvents();
  }
  return true;
}

class UvcThroughV4l2 : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!underUmockdev()) GTEST_SKIP() << "needs umockdev-wrapper";
  }
  std::shared_ptr<UvcDevice> plug(uint16_t vendor, uint16_t product, UvcV4l2Node::Options o = {}) {
    auto d = std::make_shared<UvcDevice>(vendor, product);
    EXPECT_GE(bus.Add(d, o), 0);
    return d;
  }
  UmockdevUvc bus;
};

}  // namespace

TEST_F(UvcThroughV4l2, ListsTheSupportedCamerasByTheirBrandNames) {
  plug(0x0547, 0xABCD);
  plug(0x1E4E, 0x0100);
  plug(0x046D, 0x0825);  // an ordinary webcam, not in the table
  HVSCMOSCAMERALINUX factory(kBrands);
  const auto list = factory.enumSCMOSDevice();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].id, "0547abcd");
  EXPECT_EQ(list[0].name, "FENN2A");
  EXPECT_EQ(list[1].id, "1e4e0100");
  EXPECT_EQ(list[1].name, "HD USB Camera");
}

TEST_F(UvcThroughV4l2, StreamsTheFirstMotionJpegFormatThroughUserPointers) {
  plug(0x1E4E, 0x0100);
  HVSCMOSCAMERALINUX factory(kBrands);
  auto cam = factory.createSCMOSCamera("1e4e0100");
  FrameCount count;
  count.attach(*cam);
  ASSERT_TRUE(cam->startSCMOSCamera());
  EXPECT_EQ(cam->getResolution(), (UvcSize{1920, 1080}));
  ASSERT_TRUE(count.waitFor(5));
  EXPECT_EQ(count.width, 1920);
  EXPECT_TRUE(count.lastRowRepeats);
  EXPECT_EQ(cam->droppedFrames(), 0u);
  cam->stopSCMOSCamera();
}
