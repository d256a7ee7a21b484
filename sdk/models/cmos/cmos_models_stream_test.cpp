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

// Under a sanitizer a full frame of the USB3 sensors (up to 18 megapixels, read
// twice) costs seconds, so those products pull their smallest resolution
// there; the plain build and the usbfs runs pull every resolution.
#if defined(BRIVO_SANITIZE_ADDRESS) || defined(BRIVO_SANITIZE_THREAD)
constexpr bool kEveryUsb3Resolution = false;
#else
constexpr bool kEveryUsb3Resolution = true;
#endif

struct Product {
  uint16_t id;
  const char* code;
};

class CmosModelsStream : public CmosCameraRig {
 protected:
  // Opens each product and pulls an image of every resolution; scene frames
  // or the emulator's cheaper test pattern.
  void PullEveryResolution(std::initializer_list<Product> products, bool scene, bool smallestOnly = false) {
    for (const Product& p : products) {
      SCOPED_TRACE(p.code);
      Attach(p.id, p.code, false);
      auto device = MakeFamilyDevice(*FindEmulatedProduct(p.id));
      ASSERT_NE(device, nullptr);
      device->SetSceneFrames(scene);
      device->Attach(*cam);
      ASSERT_NE(Open(), nullptr);
      const PylvexModel* m = Impl()->Model();
      for (uint32_t r = smallestOnly ? m->preview - 1 : 0; r < m->preview; ++r) {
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
};

TEST_F(CmosModelsStream, EveryProductPullsEveryResolution) {
  PullEveryResolution({{0x6035, "Jv26"},
                       {0x6130, "Jv27"},
                       {0x6201, "Jv28"},
                       {0x6801, "Jv31"},
                       {0x7808, "Jv31"},
                       {0x6901, "Jv32"},
                       {0x6010, "Jv33"},
                       {0x6014, "Jv34"},
                       {0x11FC, "Jv27V2"},
                       {0x3510, "Jv17"},
                       {0x3511, "Jv17"},
                       {0x4510, "Jv17"},
                       {0x4511, "Jv17"}},
                      true);
}

// The frames of their geometry (extra rows, FPGA cut, trailer bytes) on both
// links; the scene's content is the conformance run's.
TEST_F(CmosModelsStream, Usb3ProductsPullEveryResolution) {
  PullEveryResolution({{0x3310, "Jv16"},
                       {0x4310, "Jv16"},
                       {0x3850, "Jv18"},
                       {0x4850, "Jv18"},
                       {0x3010, "Jv19"},
                       {0x4010, "Jv19"},
                       {0x3014, "Jv20"},
                       {0x3B14, "Jv20"},
                       {0x4014, "Jv20"},
                       {0x4B14, "Jv20"},
                       {0x3018, "Jv21"},
                       {0x4018, "Jv21"},
                       {0x1142, "Jv22"},
                       {0x1143, "Jv22"}},
                      false, !kEveryUsb3Resolution);
}

}  // namespace
}  // namespace brivo::testing
