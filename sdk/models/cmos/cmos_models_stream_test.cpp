// Every product id of the CMOS models built so far opens through the
// catalogue and streams every resolution in pull mode from its emulated
// device side.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "models/cmos/cmos_camera_test_support.h"
#include "testing/family_device.h"

namespace brivo::testing {
namespace {

struct Images {
  std::mutex lock;  // guards count
  std::condition_variable changed;
  unsigned count = 0;
  static void On(uint32_t event, void* ctx) {
    auto* s = static_cast<Images*>(ctx);
    if (event != PYLVEX_EVENT_IMAGE) return;
    std::lock_guard<std::mutex> l(s->lock);
    ++s->count;
    s->changed.notify_all();
  }
  bool WaitFor(unsigned n) {
    std::unique_lock<std::mutex> l(lock);
    return changed.wait_for(l, std::chrono::seconds(60), [&] { return count >= n; });
  }
};

class CmosModelsStream : public CmosCameraRig {};

TEST_F(CmosModelsStream, EveryProductPullsEveryResolution) {
  struct Product {
    uint16_t id;
    const char* code;
  };
  const Product products[] = {{0x6035, "Jv26"},   {0x6130, "Jv27"}, {0x6201, "Jv28"}, {0x6801, "Jv31"},
                              {0x7808, "Jv31"},   {0x6901, "Jv32"}, {0x6010, "Jv33"}, {0x6014, "Jv34"},
                              {0x11FC, "Jv27V2"}, {0x3510, "Jv17"}, {0x3511, "Jv17"}, {0x4510, "Jv17"},
                              {0x4511, "Jv17"},   {0x1142, "Jv22"}, {0x1143, "Jv22"}};
  for (const Product& p : products) {
    SCOPED_TRACE(p.code);
    Attach(p.id, p.code, false);
    auto device = MakeFamilyDevice(*FindEmulatedProduct(p.id));
    ASSERT_NE(device, nullptr);
    device->Attach(*cam);
    ASSERT_NE(Open(), nullptr);
    const PylvexModel* m = Impl()->Model();
    for (uint32_t r = 0; r < m->preview; ++r) {
      SCOPED_TRACE(r);
      ASSERT_EQ(handle->put_eSize(r), S_OK);
      Images images;
      ASSERT_EQ(handle->Start(nullptr, nullptr, nullptr, nullptr, nullptr, &Images::On, &images, 0), S_OK);
      ASSERT_TRUE(images.WaitFor(2));
      std::vector<uint8_t> image(static_cast<size_t>(m->res[r].width) * m->res[r].height * 3 + 4 * m->res[r].height);
      PylvexFrameInfoV2 info{};
      ASSERT_EQ(handle->PullImageWithRowPitchV2(image.data(), 24, 0, &info), S_OK);
      EXPECT_EQ(info.width, m->res[r].width);
      EXPECT_EQ(info.height, m->res[r].height);
      EXPECT_EQ(handle->Stop(), S_OK);
    }
    TearDown();
  }
}

}  // namespace
}  // namespace brivo::testing
