// Every CCD model through the library's open path (catalogue entry, factory,
// first start) on its emulated camera: each resolution streams, frames arrive
// whole; the open forms write what they should and fail where they should.
#include "models/ccd/ccd_camera.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "base/catalogue.h"
#include "camera/base_impl.h"
#include "camera/library_load.h"
#include "camera/open.h"
#include "models/ccd/ccd_model_table.h"
#include "models/ccd/register.h"
#include "testing/emulated_bus.h"
#include "testing/sensor_ccd.h"

namespace brivo {
namespace {

using testing::CameraEmulator;
using testing::CcdFamilyDevice;

struct Frames {
  std::mutex lock;  // guards count, width, height
  std::condition_variable changed;
  int count = 0;
  int width = 0, height = 0;
  static void OnFrame(const void*, const PylvexFrameInfoV2* info, int, void* ctx) {
    auto* f = static_cast<Frames*>(ctx);
    std::lock_guard<std::mutex> l(f->lock);
    ++f->count;
    f->width = static_cast<int>(info->width);
    f->height = static_cast<int>(info->height);
    f->changed.notify_all();
  }
  bool WaitFor(int n) {
    std::unique_lock<std::mutex> l(lock);
    return changed.wait_for(l, std::chrono::seconds(20), [&] { return count >= n; });
  }
};

class CcdCameraObject : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    usb::SetBackend(&bus);
    LibraryLoad();
    RegisterCcdModels();
  }
  void TearDown() override {
    if (handle) handle->Close();
    handle = nullptr;
    usb::SetBackend(nullptr);
  }
  const testing::EmulatedProduct* Product(const char* code) {
    for (const auto& p : testing::EmulatedProducts())
      if (std::string(p.modelCode) == code) return &p;
    return nullptr;
  }
  void Attach(const char* code) {
    const testing::EmulatedProduct* p = Product(code);
    ASSERT_NE(p, nullptr) << code;
    productId = p->productId;
    cam = std::make_shared<CameraEmulator>(testing::IdentityOf(*p), testing::SensorRouteOf(*p));
    device = std::static_pointer_cast<CcdFamilyDevice>(testing::MakeFamilyDevice(*p));
    ASSERT_NE(device, nullptr) << code;
    device->Attach(*cam);
    bus.Attach(cam);
  }
  CCcd* Device() const { return static_cast<CCcd*>(static_cast<BaseImpl*>(handle)->device); }
  IPylvex* Open() {
    handle = OpenInternal(("$hv-1-2-1351-" + std::to_string(productId)).c_str());
    return handle;
  }

  testing::EmulatedBus bus;
  std::shared_ptr<CameraEmulator> cam;
  std::shared_ptr<CcdFamilyDevice> device;
  uint16_t productId = 0;
  IPylvex* handle = nullptr;
};

TEST_P(CcdCameraObject, EveryResolutionStreamsWholeFrames) {
  Attach(GetParam());
  ASSERT_NE(Open(), nullptr);
  const PylvexModel* m = static_cast<BaseImpl*>(handle)->model;
  ASSERT_NE(m, nullptr);
  for (unsigned index = 0; index < m->preview; ++index) {
    SCOPED_TRACE(index);
    ASSERT_GE(handle->put_eSize(index), 0);
    Frames frames;
    ASSERT_EQ(handle->Start(nullptr, &Frames::OnFrame, nullptr, nullptr, &frames, nullptr, nullptr, 0), S_OK);
    // A stop leaves the camera inside a frame: the next start may refuse its
    // first blocks (the frame is dropped and counted). Once running, none.
    EXPECT_TRUE(frames.WaitFor(2));
    const uint32_t refused = Device()->RefusedBlocks();
    EXPECT_TRUE(frames.WaitFor(4));
    EXPECT_EQ(Device()->RefusedBlocks(), refused);
    handle->Stop();
    EXPECT_EQ(frames.width, static_cast<int>(m->res[index].width));
    EXPECT_EQ(frames.height, static_cast<int>(m->res[index].height));
  }
}

std::vector<const char*> Codes() {
  std::vector<const char*> v;
  for (const auto& m : kCcdModels) v.push_back(m.code);
  return v;
}
INSTANTIATE_TEST_SUITE_P(Catalogue, CcdCameraObject, ::testing::ValuesIn(Codes()),
                         [](const ::testing::TestParamInfo<const char*>& i) { return std::string(i.param); });

}  // namespace
}  // namespace brivo

namespace brivo {
namespace {

using C = std::vector<std::pair<uint16_t, uint16_t>>;

class CcdOpenForms : public CcdCameraObject {};

TEST_F(CcdOpenForms, ModeLoaderRunsItsTableThenTheGeometryAndEndsWithTheFieldCount) {
  Attach("Jv39V2");
  ASSERT_NE(Open(), nullptr);
  device->ClearWrites();
  cam->ClearLog();
  Frames frames;
  ASSERT_EQ(handle->Start(nullptr, &Frames::OnFrame, nullptr, nullptr, &frames, nullptr, nullptr, 0), S_OK);
  EXPECT_TRUE(frames.WaitFor(1));
  handle->Stop();
  const auto timing = device->TimingWrites();
  // 436 entries, five of them pauses: the table's 431 writes open with (16, 1) and end with (17, 1).
  ASSERT_GE(timing.size(), 431u);
  EXPECT_EQ(timing[0], (std::pair<uint32_t, uint32_t>{16, 1}));
  EXPECT_EQ(timing[430], (std::pair<uint32_t, uint32_t>{17, 1}));
  const auto control = device->ControlWrites();
  ASSERT_GE(control.size(), 12u);
  EXPECT_EQ(C(control.begin(), control.begin() + 12), (C{{8, 0},
                                                         {0, 1040},
                                                         {1, 0},
                                                         {2, 366},
                                                         {3, 2926},
                                                         {4, 80},
                                                         {5, 1040},
                                                         {6, 366},
                                                         {7, 2926},
                                                         {9, 1},
                                                         {9, 0},
                                                         {8, 2}}));
}

TEST_F(CcdOpenForms, AFailingTableWriteFailsTheStartBeforeTheSystemStart) {
  Attach("Jv39V2");
  ASSERT_NE(Open(), nullptr);
  device->ClearWrites();
  cam->ClearLog();
  device->FailTimingWriteAfter(100);
  Frames frames;
  EXPECT_LT(handle->Start(nullptr, &Frames::OnFrame, nullptr, nullptr, &frames, nullptr, nullptr, 0), 0);
  // The table stops at its 101st write (an exposure write may come before it); its end never arrives.
  const auto timing = device->TimingWrites();
  EXPECT_LE(timing.size(), 101u);
  EXPECT_EQ(std::count(timing.begin(), timing.end(), std::pair<uint32_t, uint32_t>{17, 1}), 0);
  EXPECT_EQ(device->ControlWrites(), (C{{8, 0}}));
  const auto inits = cam->SystemInitModes();
  EXPECT_EQ(std::count(inits.begin(), inits.end(), 3), 0);
}

TEST_F(CcdOpenForms, SoftwareTriggerReportsTheDevicesAnswer) {
  Attach("Jv10V3");
  ASSERT_NE(Open(), nullptr);
  CUsb* usb = static_cast<BaseImpl*>(handle)->device;
  device->ClearWrites();
  device->ScriptStatus({8, 3});
  EXPECT_EQ(usb->Trigger(5), static_cast<HRESULT>(0x80004005));
  // A cancel writes register 13 once.
  device->ClearWrites();
  EXPECT_EQ(usb->Trigger(0), S_OK);
  EXPECT_EQ(device->ControlWrites(), (C{{13, 0}}));
}

}  // namespace
}  // namespace brivo
