// The Linux UVC layer through the real libudev, open, ioctl and read calls: emulated cameras behind /dev/video
// nodes of a umockdev testbed in this process (run under umockdev-wrapper), one camera of each control family.
#include <gtest/gtest.h>
#include <linux/videodev2.h>
#include <poll.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>

#include "testing/umockdev_uvc.h"
#include "udev_hotplug.h"
#include "uvc_driver.h"
#include "uvc_factory_linux.h"
#include "uvc_ids.h"
#include "v4l2_capture.h"

using brivo::testing::UmockdevUvc;
using brivo::testing::UvcDevice;
using brivo::testing::UvcV4l2Node;

namespace {

const UvcBrandNames kBrands{"TARVO2P", "FENN2B", "FENN2A"};

// The wrapper preloads this library into the process. Without it the udev and device calls would
// reach the machine's real hardware, so the tests are skipped.
bool underUmockdev() {
  const char* p = std::getenv("LD_PRELOAD");
  return p && std::strstr(p, "libumockdev-preload");
}

// Counts frames handed to a driver's sink and lets a test wait for a number of them.
struct FrameCount {
  // The sink fills the counts on the capture thread while the test waits on its own thread. A test
  // reads them without the lock once waitFor has returned, and so looks only at values that stay
  // the same from frame to frame.
  std::mutex lock;  // guards the counts
  std::condition_variable more;
  int frames = 0, width = 0, height = 0;
  bool lastRowRepeats = true;
  // The sink captures this, so the counter has to outlive the stream that feeds it.
  void attach(HvSCMOS& cam) {
    cam.setImageSink([this](void* p, int w, int h) {
      // Row length in bytes, padded to a multiple of 4: a width of 1920 gives 5760 with no
      // padding, a width of 5 gives 16 for 15 bytes of pixels.
      const size_t stride = static_cast<size_t>((w * 24 + 31) / 32 * 4);
      const auto* b = static_cast<const unsigned char*>(p);
      // Compares the bottom two rows, which the driver makes equal, so a frame needs at least two
      // rows. This is done before the lock is taken, to hold it only for the counts.
      const bool same = std::memcmp(b + stride * static_cast<size_t>(h - 1), b + stride * static_cast<size_t>(h - 2),
                                    stride) == 0;
      std::lock_guard<std::mutex> l(lock);
      ++frames;
      width = w;
      height = h;
      // Stays false after a single frame whose last row differs.
      lastRowRepeats = lastRowRepeats && same;
      more.notify_all();
    });
  }
  // Counts from attach, not from this call, so frames that have already come are included. The
  // minute only bounds a failing run.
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
    // The one-second limit on poll brings the loop back to the deadline check even when no event
    // comes. processEvents refreshes the list through the hot-plug callback, on this same thread.
    pollfd p{factory.eventDescriptor(), POLLIN, 0};
    if (::poll(&p, 1, 1000) > 0) factory.processEvents();
  }
  return true;
}

class UvcThroughV4l2 : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running.
    if (!underUmockdev()) GTEST_SKIP() << "needs umockdev-wrapper";
  }
  // Returns the emulated device so that a test can look at what reached it; the node's position on
  // the bus is only checked for failure.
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

TEST_F(UvcThroughV4l2, PluggingAndUnpluggingReportTheWholeListEachTime) {
  plug(0x0547, 0xABCE);
  HVSCMOSCAMERALINUX factory(kBrands);
  int reports = 0;
  // Set after the constructor has made its first listing, so only later changes are counted.
  factory.scmosHotPlug = [&](const std::string& id) {
    EXPECT_EQ(id, "");
    ++reports;
  };
  ASSERT_EQ(factory.enumSCMOSDevice().size(), 1u);
  plug(0xAA47, 0x510B);
  ASSERT_TRUE(waitForList(factory, 2));
  EXPECT_EQ(factory.enumSCMOSDevice()[1].id, "aa47510b");
  ASSERT_TRUE(bus.Remove(0));
  ASSERT_TRUE(waitForList(factory, 1));
  EXPECT_EQ(factory.enumSCMOSDevice()[0].id, "aa47510b");
  // Positions on the bus do not move up after a removal: the second camera is still 1.
  ASSERT_TRUE(bus.Remove(1));
  ASSERT_TRUE(waitForList(factory, 0));
  // Three changes give at least three reports. There can be more, because the events of one change
  // may be read in several dispatches, each with its own report.
  EXPECT_GE(reports, 3);
}

TEST_F(UvcThroughV4l2, ACameraReportedRemovedIsNotListedWhileItsSysfsEntryLingers) {
  plug(0x1E4E, 0x0100);
  HVSCMOSCAMERALINUX factory(kBrands);
  ASSERT_EQ(factory.enumSCMOSDevice().size(), 1u);
  // Only the event is sent and the node stays in place, so the camera can leave the list only
  // through the watcher's record of departed paths. The "add" below clears that record again.
  ASSERT_TRUE(bus.Announce(0, "remove"));
  ASSERT_TRUE(waitForList(factory, 0));
  ASSERT_TRUE(bus.Announce(0, "add"));
  ASSERT_TRUE(waitForList(factory, 1));
}

TEST_F(UvcThroughV4l2, EachFamilyStreamsAndItsControlsReachTheCamera) {
  struct Case {
    uint16_t vendor, product;
    int family;
    std::function<void(HvSCMOS&)> set;
    std::function<bool(UvcDevice&)> reached;
  };
  // Each case sets one value through the driver and reads it back from the emulated camera, where
  // it may sit in another control or on another scale: family 5 keeps its exposure time in
  // selector 0x02 of unit 2, and a gain of 300 arrives as 31 in register 0x30E8.
  const Case cases[] = {
      {0x1E4E, 0x0100, 3, [](HvSCMOS& c) { c.setGain(42); },
       [](UvcDevice& d) { return d.Current(2, 0x04) == 42; }},
      {0x5001, 0x0547, 4, [](HvSCMOS& c) { c.setGain(33); },
       [](UvcDevice& d) { return d.CameraRegisters().Value(14) == 33; }},
      {0x0547, 0xABCD, 5, [](HvSCMOS& c) { c.setExposureTime(20000); },
       [](UvcDevice& d) { return d.Current(2, 0x02) == 20000; }},
      {0x0547, 0xAB01, 6, [](HvSCMOS& c) { c.setWBRed(77); },
       [](UvcDevice& d) { return d.Current(1, 0x06) == 77; }},
      {0xAA47, 0x510B, 3, [](HvSCMOS& c) { c.setGain(300); },
       [](UvcDevice& d) { return d.SensorRegisters().Value(0x30E8) == 31; }},
  };
  for (const Case& c : cases) {
    auto device = plug(c.vendor, c.product);
    HVSCMOSCAMERALINUX factory(kBrands);
    auto cam = factory.createSCMOSCamera(uvcIdText(c.vendor, c.product));
    EXPECT_EQ(cam->family(), c.family);
    FrameCount count;
    count.attach(*cam);
    ASSERT_TRUE(cam->startSCMOSCamera()) << c.product;
    EXPECT_TRUE(count.waitFor(3)) << c.product;
    c.set(*cam);
    EXPECT_TRUE(c.reached(*device)) << c.product;
    cam->stopSCMOSCamera();
    // The camera just added is the last on the bus. Taking it off leaves the next factory with one
    // camera to list.
    ASSERT_TRUE(bus.Remove(bus.Count() - 1));
  }
}

TEST_F(UvcThroughV4l2, ANodeThatOnlyReadsStillStreams) {
  UvcV4l2Node::Options o;
  // With user pointers off and read on, the capture has to fall back to plain read calls.
  o.userptr = false;
  o.read = true;
  plug(0x1E4E, 0x0100, o);
  // The watcher is a temporary; the nodes hold their own strings and outlast it.
  const auto nodes = HvHotplug(kBrands).list();
  ASSERT_EQ(nodes.size(), 1u);
  for (const UvcNode& n : nodes) {
    auto capture = HVSCMOSV4L2::open(n.id, n.devnode, readUsbDescriptors(n.usbSysPath), openV4l2Device);
    ASSERT_TRUE(capture);
    // Declared before the camera and so destroyed after it, which keeps the sink's target alive as
    // long as the driver.
    FrameCount count;
    HVSCMOSUVC cam(n.id, std::move(capture));
    count.attach(cam);
    ASSERT_TRUE(cam.startSCMOSCamera());
    EXPECT_TRUE(count.waitFor(3));
    cam.stopSCMOSCamera();
  }
}

TEST_F(UvcThroughV4l2, UnpluggingWhileStreamingEndsTheStreamAndTheList) {
  plug(0x1E4E, 0x0100);
  HVSCMOSCAMERALINUX factory(kBrands);
  auto cam = factory.createSCMOSCamera("1e4e0100");
  FrameCount count;
  count.attach(*cam);
  ASSERT_TRUE(cam->startSCMOSCamera());
  ASSERT_TRUE(count.waitFor(2));
  ASSERT_TRUE(bus.Remove(0));
  ASSERT_TRUE(waitForList(factory, 0));
  // Stopping has to return even though the node has already gone.
  cam->stopSCMOSCamera();
}

TEST_F(UvcThroughV4l2, TheUnitIdsComeFromTheDescriptorsInSysfs) {
  auto device = plug(0x1E4E, 0x0100);
  const auto nodes = HvHotplug(kBrands).list();
  ASSERT_EQ(nodes.size(), 1u);
  const std::vector<uint8_t> d = readUsbDescriptors(nodes[0].usbSysPath);
  EXPECT_EQ(d, brivo::testing::UvcDescriptors(*device));
  uint32_t units[8] = {};
  UVCCameraControl::enumUnits(d, units);
  // Units 1 and 2 are the ones that the control checks above read from.
  EXPECT_EQ(units[1], 1u);
  EXPECT_EQ(units[2], 2u);
}
