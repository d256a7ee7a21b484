// The 2630 family's camera objects as the catalogue builds them, streaming
// from the emulated 2630 chip in process: every product id at every
// resolution, a region, and the late and early chip revisions.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "base/catalogue.h"
#include "camera/base_impl.h"
#include "camera/library_load.h"
#include "camera/open.h"
#include "models/c2630/c2630_test_support.h"
#include "models/c2630/register.h"
#include "testing/image_events.h"

namespace brivo::testing {
namespace {

// Under ThreadSanitizer a full frame costs seconds, so the thread checks stream
// the smallest resolution of each product; the plain build and the usbfs runs
// stream every resolution.
#if defined(BRIVO_SANITIZE_THREAD)
constexpr bool kEveryResolution = false;
#else
constexpr bool kEveryResolution = true;
#endif

// The callers loop from this index up to m.preview, so preview - 1 gives them a single pass over
// the last resolution.
uint32_t FirstResolution(const PylvexModel& m) { return kEveryResolution ? 0 : m.preview - 1; }

// Runs a camera handle against an emulated chip on a private bus. Tests call Attach themselves
// because each picks its own product and revision; cam and device stay reachable, so a test can
// compare what the chip was told with what the frames report.
class Camera2630 : public ::testing::Test {
 protected:
  // The default of 5 exercises the late-revision path, where the stop is polled; 1 selects the
  // early one with its fixed pauses.
  void Attach(uint16_t productId, uint16_t bcdDevice = 5) {
    bus = std::make_unique<EmulatedBus>();
    // The emulated backend goes in before the library loads and the camera is opened, so that both
    // work on this bus.
    usb::SetBackend(bus.get());
    LibraryLoad();
    Register2630Models();
    const EmulatedProduct* p = FindEmulatedProduct(productId);
    ASSERT_NE(p, nullptr);
    cam = std::make_shared<CameraEmulator>(IdentityOf(*p), SensorFamily::kCmos);
    // The revision is set before the camera joins the bus and is opened, so the handle sees it
    // from the start.
    Chip2630Device::SetRevision(*cam, bcdDevice);
    device = std::static_pointer_cast<Chip2630Device>(MakeFamilyDevice(*p));
    ASSERT_NE(device, nullptr);
    device->Attach(*cam);
    bus->Attach(cam);
    handle = OpenInternal(("$" + CameraId(productId)).c_str());
    ASSERT_NE(handle, nullptr);
  }
  // The handle is closed while its bus still exists, and only then is the backend withdrawn.
  // Clearing the pointer lets this run twice, as it does after a test that calls it by hand.
  void TearDown() override {
    if (handle) handle->Close();
    handle = nullptr;
    usb::SetBackend(nullptr);
    bus.reset();
  }
  BaseImpl* Impl() const { return static_cast<BaseImpl*>(handle); }
  // n is a minimum, as more frames may arrive before Stop; callers therefore check for at least
  // that many. The log is local, so streaming has to stop before this returns.
  std::vector<PylvexFrameInfoV2> Stream(size_t n) {
    FrameLog frames;
    EXPECT_EQ(handle->Start(nullptr, &FrameLog::OnFrame, nullptr, nullptr, &frames, nullptr, nullptr, 0), S_OK);
    EXPECT_TRUE(frames.WaitFor(n));
    EXPECT_EQ(handle->Stop(), S_OK);
    return frames.Snapshot();
  }

  std::unique_ptr<EmulatedBus> bus;
  std::shared_ptr<CameraEmulator> cam;
  std::shared_ptr<Chip2630Device> device;
  IPylvex* handle = nullptr;
};

TEST_F(Camera2630, EveryProductStreamsEveryResolution) {
  for (const uint16_t id : {uint16_t{0x1237}, uint16_t{0x1235}, uint16_t{0x1236}}) {
    SCOPED_TRACE(id);
    Attach(id);
    const PylvexModel* m = Impl()->Model();
    for (uint32_t r = FirstResolution(*m); r < m->preview; ++r) {
      SCOPED_TRACE(r);
      ASSERT_EQ(handle->put_eSize(r), S_OK);
      const auto infos = Stream(2);
      ASSERT_GE(infos.size(), 2u);
      EXPECT_EQ(infos.back().width, m->res[r].width);
      EXPECT_EQ(infos.back().height, m->res[r].height);
      // The frame info shows the host's view and the device shows the size the chip received, so a
      // mismatch on either side is caught.
      EXPECT_EQ(device->Width(), m->res[r].width);
      EXPECT_EQ(device->Height(), m->res[r].height);
    }
    // Each product needs a fresh bus and handle, so the fixture is taken down here before the next
    // Attach.
    TearDown();
  }
}

// The direct twins stream from the plain CMOS sensor's device side.
TEST(CameraTwin, EveryResolutionStreams) {
  for (const uint16_t id : {uint16_t{0x1188}, uint16_t{0x1186}, uint16_t{0x1187}}) {
    SCOPED_TRACE(id);
    EmulatedBus bus;
    usb::SetBackend(&bus);
    LibraryLoad();
    Register2630Models();
    const EmulatedProduct* p = FindEmulatedProduct(id);
    ASSERT_NE(p, nullptr);
    std::shared_ptr<FamilyDevice> device;
    bus.Attach(MakeEmulatedCamera(*p, &device));
    ASSERT_NE(device, nullptr);
    IPylvex* handle = OpenInternal(("$" + CameraId(id)).c_str());
    ASSERT_NE(handle, nullptr);
    const PylvexModel* m = static_cast<BaseImpl*>(handle)->Model();
    for (uint32_t r = FirstResolution(*m); r < m->preview; ++r) {
      SCOPED_TRACE(r);
      ASSERT_EQ(handle->put_eSize(r), S_OK);
      // A new log for each resolution keeps frames of the previous size from satisfying the wait.
      FrameLog frames;
      ASSERT_EQ(handle->Start(nullptr, &FrameLog::OnFrame, nullptr, nullptr, &frames, nullptr, nullptr, 0), S_OK);
      EXPECT_TRUE(frames.WaitFor(2));
      EXPECT_EQ(handle->Stop(), S_OK);
      const auto infos = frames.Snapshot();
      ASSERT_GE(infos.size(), 2u);
      EXPECT_EQ(infos.back().width, m->res[r].width);
      EXPECT_EQ(infos.back().height, m->res[r].height);
    }
    // The bus is local to this pass, so the handle must close before it goes out of scope.
    handle->Close();
    usb::SetBackend(nullptr);
  }
}

TEST_F(Camera2630, EarlyRevisionStreamsAndAShortLastBlockKeepsTheFrame) {
  Attach(0x1235, 1);
  // 32 bytes is the largest shortfall OnGrabPacket accepts; the missing bytes then come as a block
  // of their own.
  device->ShortenLastBlock(32, 2);
  ASSERT_EQ(handle->put_eSize(1), S_OK);  // 1024 x 768: three full blocks and a 16 KiB page
  const auto infos = Stream(3);
  ASSERT_GE(infos.size(), 3u);
  EXPECT_EQ(infos.back().width, 1024u);
  // SetResolution sends mode 3 last, and only after a successful load, so finding it among the
  // recorded modes shows that a restart was reached.
  const auto modes = cam->SystemInitModes();
  EXPECT_NE(std::find(modes.begin(), modes.end(), 3), modes.end());
}

TEST_F(Camera2630, RegionStreamsTheWindowTheChipWasGiven) {
  Attach(0x1236);
  ASSERT_EQ(handle->put_eSize(0), S_OK);
  // The arguments are offset and size, so the window spans 400 to 1040 across and 300 to 780 down.
  // The chip must be given 640 x 480, the differences of those edges, not the full resolution.
  ASSERT_EQ(handle->put_Roi(400, 300, 640, 480), S_OK);
  const auto infos = Stream(3);
  ASSERT_GE(infos.size(), 3u);
  EXPECT_EQ(infos.back().width, 640u);
  EXPECT_EQ(infos.back().height, 480u);
  EXPECT_EQ(device->Width(), 640u);
  EXPECT_EQ(device->Height(), 480u);
}

}  // namespace
}  // namespace brivo::testing
