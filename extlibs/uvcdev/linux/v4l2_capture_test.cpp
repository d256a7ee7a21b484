// The V4L2 capture against the emulated camera's node opened in this process: the buffer methods (the
// memory-mapped one that umockdev cannot serve among them), the format choice, true colours from both pixel
// formats, and broken frames dropped and counted without reading past them.
#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "testing/scene.h"
#include "uvc_test_support.h"
#include "v4l2_capture.h"

using brivo::testing::Scene;
using brivo::testing::UvcDevice;
using brivo::testing::UvcFrameFault;
using brivo::testing::UvcFrameFormat;
using brivo::testing::UvcPixelFormat;
using brivo::testing::UvcV4l2Node;

namespace {

// Frames as the capture hands them on, with the colour at one point of the first.
struct Frames {
  std::mutex lock;  // guards the fields; the capture's worker writes them
  std::condition_variable more;
  int count = 0, width = 0, height = 0;
  float probeX = 0.5f, probeY = 0.5f;
  int b = -1, g = -1, r = -1;
  // Runs on the capture's worker. Each frame overwrites the fields, so they describe the latest
  // one.
  static void callback(void* ctx, int w, int h, void* data) {
    auto* self = static_cast<Frames*>(ctx);
    const auto* p = static_cast<const uint8_t*>(data);
    std::lock_guard<std::mutex> l(self->lock);
    // The byte offset of the probed pixel, at four bytes a pixel. In a 640x480 frame the default
    // probe falls on row 240, column 320: (240 x 640 + 320) x 4 = 615680.
    const size_t at = (static_cast<size_t>(self->probeY * static_cast<float>(h)) * static_cast<size_t>(w) +
                       static_cast<size_t>(self->probeX * static_cast<float>(w))) * 4;
    self->b = p[at];
    self->g = p[at + 1];
    self->r = p[at + 2];
    self->width = w;
    self->height = h;
    ++self->count;
    self->more.notify_all();
  }
  // The count is tested before waiting, so frames that came earlier are included. The minute only
  // bounds a failing run; false means the frames never came.
  bool waitFor(int n) {
    std::unique_lock<std::mutex> l(lock);
    return more.wait_for(l, std::chrono::minutes(1), [&] { return count >= n; });
  }
};

struct Rig {
  // The id is eight hex digits, vendor then product: "1e4e0100" gives 0x1e4e and 0x0100. The same
  // string goes to open, so the handling of particular models sees it too. With no formats given
  // the device keeps its own.
  explicit Rig(UvcV4l2Node::Options options = {}, std::string id = "1e4e0100",
               std::vector<UvcFrameFormat> formats = {})
      : device(std::make_shared<UvcDevice>(static_cast<uint16_t>(std::strtoul(id.substr(0, 4).c_str(), nullptr, 16)),
                                           static_cast<uint16_t>(std::strtoul(id.substr(4).c_str(), nullptr, 16)))) {
    if (!formats.empty()) device->SetFormats(formats);
    node = std::make_shared<UvcV4l2Node>(device, options);
    capture = HVSCMOSV4L2::open(id, "/dev/video0", {}, nodeOpener(node));
    // A failed open leaves capture null, and the callback is in place before any test can start
    // the stream.
    if (capture) capture->installCallBack(&Frames::callback, &frames);
  }
  std::shared_ptr<UvcDevice> device;
  std::shared_ptr<UvcV4l2Node> node;
  std::unique_ptr<HVSCMOSV4L2> capture;
  Frames frames;
};

// A saturated patch of the chart and where its middle falls.
brivo::testing::ChartPatch redPatch() {
  // Strong red with little green and blue shows up swapped channels, which a grey patch would
  // hide.
  for (const auto& p : Scene::ChartPatches())
    if (p.r > 150 && p.g < 80 && p.b < 80) return p;
  return Scene::ChartPatches().front();
}

}  // namespace

// The probe is set before the start because the worker reads it. The colours are read after
// stopPreview has joined the worker, so they need no lock. The tolerance of 12 leaves room for
// JPEG loss.
TEST(V4l2Capture, TheMappedPathStreamsTheFirstMotionJpegFormatInTrueColours) {
  Rig rig;
  ASSERT_TRUE(rig.capture);
  const auto patch = redPatch();
  rig.frames.probeX = (patch.x0 + patch.x1) / 2;
  rig.frames.probeY = (patch.y0 + patch.y1) / 2;
  rig.capture->startPreview();
  ASSERT_TRUE(rig.capture->isCameraRunning());
  EXPECT_EQ(rig.capture->ioMethod(), HVSCMOSV4L2::Io::kMmap);
  EXPECT_EQ(rig.capture->pixelFormat(), V4L2_PIX_FMT_MJPEG);
  ASSERT_TRUE(rig.frames.waitFor(3));
  rig.capture->stopPreview();
  EXPECT_FALSE(rig.capture->isCameraRunning());
  EXPECT_EQ(rig.frames.width, 1920);
  EXPECT_EQ(rig.frames.height, 1080);
  EXPECT_NEAR(rig.frames.r, patch.r, 12);
  EXPECT_NEAR(rig.frames.g, patch.g, 12);
  EXPECT_NEAR(rig.frames.b, patch.b, 12);
  EXPECT_EQ(rig.capture->droppedFrames(), 0u);
}

// The first three options switch memory mapping, user pointers and read() in turn. Each case
// leaves one of them on, so the capture has to fall through to exactly that method.
TEST(V4l2Capture, WithoutMemoryMappingUserPointersOrReadTakeOver) {
  struct Case {
    UvcV4l2Node::Options options;
    HVSCMOSV4L2::Io io;
  };
  for (const Case& c : {Case{{false, true, false, false}, HVSCMOSV4L2::Io::kUserPtr},
                        Case{{false, false, true, false}, HVSCMOSV4L2::Io::kRead}}) {
    Rig rig(c.options);
    ASSERT_TRUE(rig.capture);
    rig.capture->startPreview();
    EXPECT_EQ(rig.capture->ioMethod(), c.io);
    EXPECT_TRUE(rig.frames.waitFor(3));
    rig.capture->stopPreview();
  }
  // A node with no way to stream does not start.
  Rig none({false, false, false, false});
  // With nothing to fall back on setUpBuffers fails, and startPreview returns before it makes a
  // worker.
  none.capture->startPreview();
  EXPECT_FALSE(none.capture->isCameraRunning());
}

TEST(V4l2Capture, SizesAreListedOnceInTheirFirstOrderAndMotionJpegIsChosen) {
  Rig rig({}, "1e4e0100",
          {{UvcPixelFormat::kMjpeg, 1920, 1080, 30}, {UvcPixelFormat::kMjpeg, 1280, 720, 30},
           {UvcPixelFormat::kYuyv, 1920, 1080, 5}, {UvcPixelFormat::kYuyv, 320, 240, 30}});
  // 1920x1080 is offered in both pixel formats but appears once, at the place of its first entry.
  EXPECT_EQ(rig.capture->getReso(), (std::vector<UvcSize>{{1920, 1080}, {1280, 720}, {320, 240}}));
  EXPECT_EQ(rig.capture->getRes(), (UvcSize{1920, 1080}));
  rig.capture->setPreviewRes(1);
  EXPECT_EQ(rig.capture->getRes(), (UvcSize{1280, 720}));
  EXPECT_EQ(rig.capture->pixelFormat(), V4L2_PIX_FMT_MJPEG);
  // Index 2 counts sizes, not entries: the third entry is YUYV 1920x1080, the third size 320x240.
  rig.capture->setPreviewRes(2);  // only in YUYV
  EXPECT_EQ(rig.capture->pixelFormat(), V4L2_PIX_FMT_YUYV);
  rig.capture->startPreview();
  ASSERT_TRUE(rig.frames.waitFor(2));
  rig.capture->stopPreview();
  EXPECT_EQ(rig.frames.width, 320);
}

// The id contains "aa47510b", so listFormats removes the first entry before it chooses the
// default. Both the list and the resolution in force must therefore begin at 1280x720.
TEST(V4l2Capture, AWq06CamerasFirstFormatIsNeitherListedNorChosen) {
  Rig rig({}, "aa47510b");
  EXPECT_EQ(rig.capture->getReso(), (std::vector<UvcSize>{{1280, 720}, {640, 480}}));
  EXPECT_EQ(rig.capture->getRes(), (UvcSize{1280, 720}));
}

// With no Motion-JPEG entry the default falls to the first one listed, and yuyvToBgra makes the
// pixels. No JPEG step is involved, so the colour tolerance is tighter, 8 instead of 12.
TEST(V4l2Capture, ACameraWithoutMotionJpegIsConvertedFromYuyvInTrueColours) {
  Rig rig({}, "1e4e0100", {{UvcPixelFormat::kYuyv, 640, 480, 30}});
  const auto patch = redPatch();
  rig.frames.probeX = (patch.x0 + patch.x1) / 2;
  rig.frames.probeY = (patch.y0 + patch.y1) / 2;
  EXPECT_EQ(rig.capture->pixelFormat(), V4L2_PIX_FMT_YUYV);
  rig.capture->startPreview();
  ASSERT_TRUE(rig.frames.waitFor(2));
  rig.capture->stopPreview();
  EXPECT_NEAR(rig.frames.r, patch.r, 8);
  EXPECT_NEAR(rig.frames.g, patch.g, 8);
  EXPECT_NEAR(rig.frames.b, patch.b, 8);
}

TEST(V4l2Capture, BrokenFramesAreDroppedCountedAndNeverReadPast) {
  struct Case {
    UvcPixelFormat format;
    UvcFrameFault fault;
  };
  for (const Case& c : {Case{UvcPixelFormat::kMjpeg, UvcFrameFault::kTruncated},
                        Case{UvcPixelFormat::kMjpeg, UvcFrameFault::kOverrun},
                        Case{UvcPixelFormat::kMjpeg, UvcFrameFault::kLengthLie},
                        Case{UvcPixelFormat::kYuyv, UvcFrameFault::kTruncated}}) {
    // Run over both buffer kinds, because the capacity handle checks against comes from the
    // mapping in one and from our own allocation in the other.
    for (bool mapped : {true, false}) {
      Rig rig({mapped, true, false, false}, "1e4e0100", {{c.format, 640, 480, 30}});
      // Two frames are spoilt, so the count of dropped frames must be exactly 2, and waiting for
      // three good ones shows that the stream goes on after them.
      rig.node->InjectFault(c.fault, 2);
      rig.capture->startPreview();
      ASSERT_TRUE(rig.frames.waitFor(3));
      rig.capture->stopPreview();
      EXPECT_EQ(rig.capture->droppedFrames(), 2u) << static_cast<int>(c.fault) << " mapped " << mapped;
      // Compared after the stop, when neither number can change any more.
      EXPECT_EQ(rig.capture->deliveredFrames(), static_cast<uint64_t>(rig.frames.count));
    }
  }
}

// The worker leaves its loop on the failed call and clears running by itself, which the polling
// loop waits for. stopCamera then has a finished but still joinable thread to clean up.
TEST(V4l2Capture, AnUnpluggedCameraEndsItsStreamAndStopsCleanly) {
  Rig rig;
  rig.capture->startPreview();
  ASSERT_TRUE(rig.frames.waitFor(1));
  rig.node->Unplug();
  const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (rig.capture->isCameraRunning() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_FALSE(rig.capture->isCameraRunning());
  rig.capture->stopCamera();
}

namespace {

// A callback that holds the worker until released, to see what happens to a call in flight.
struct HeldCallback {
  std::mutex lock;  // guards the fields
  std::condition_variable changed;
  bool inside = false, release = false;
  static void callback(void* ctx, int, int, void*) {
    auto* self = static_cast<HeldCallback*>(ctx);
    std::unique_lock<std::mutex> l(self->lock);
    self->inside = true;
    self->changed.notify_all();
    // Waiting gives up this lock but not the capture's callbackLock, which the worker holds around
    // the whole call. The test can therefore set release while a replacement stays blocked.
    self->changed.wait(l, [self] { return self->release; });
  }
};

}  // namespace

// The replacement runs on a second thread, since it is expected to block until the held call is
// let go.
TEST(V4l2Capture, ReplacingTheCallbackWaitsForACallInFlight) {
  Rig rig;
  HeldCallback held;
  // Takes the place of the Frames callback that Rig installed.
  rig.capture->installCallBack(&HeldCallback::callback, &held);
  rig.capture->startPreview();
  {
    std::unique_lock<std::mutex> l(held.lock);
    // Only once the worker is known to be inside the call does a blocked replacement prove
    // anything.
    ASSERT_TRUE(held.changed.wait_for(l, std::chrono::minutes(1), [&] { return held.inside; }));
  }
  std::atomic<bool> replaced{false};
  std::thread other([&] {
    rig.capture->installCallBack(nullptr, nullptr);
    replaced.store(true);
  });
  // While the call is in flight the replacement does not return (its context could go under the call).
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // The pause gave the other thread time to get through; if the lock were not held during the
  // call, the flag would normally be set by now.
  EXPECT_FALSE(replaced.load());
  {
    std::lock_guard<std::mutex> l(held.lock);
    held.release = true;
  }
  held.changed.notify_all();
  other.join();
  EXPECT_TRUE(replaced.load());
  // The stream is still running here, with frames converted but handed to nobody.
  rig.capture->stopPreview();
}
