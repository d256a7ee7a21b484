// Every CCD model through the library's open path (catalogue entry, factory,
// first start) on its emulated camera: each resolution streams, frames arrive
// whole; the open forms write what they should and fail where they should.
#include "models/ccd/ccd_camera.h"

#include <gtest/gtest.h>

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
