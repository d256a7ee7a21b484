// The USB3 models as camera objects: the sensor restart on a failed frame
// read while the stream goes on, and Jv21's temperature through the handle.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "models/cmos/cmos_camera_test_support.h"
#include "testing/family_device.h"

namespace brivo::testing {
namespace {

class Usb3Camera : public CmosCameraRig {};

TEST_F(Usb3Camera, EventMinus4RestartsTheSensorAndTheStreamGoesOn) {
  struct Case {
    uint16_t id;
    const char* code;
    std::string restart;  // a request only the sensor start sends
  };
  const Case cases[] = {{0x3310, "Jv16", W(0x3021, 0x100)},
                        {0x3850, "Jv18", W(0x103, 0x100)},
                        {0x3B14, "Jv20", "req 10 in 0/0"},
                        {0x3018, "Jv21", "req 10 in 0/0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    Attach(c.id, c.code, false);
    auto device = MakeFamilyDevice(*FindEmulatedProduct(c.id));
    ASSERT_NE(device, nullptr);
    device->SetSceneFrames(false);
    device->Attach(*cam);
    ASSERT_NE(Open(), nullptr);
    ASSERT_EQ(handle->put_eSize(Impl()->Model()->preview - 1), S_OK);
    Images images;
    ASSERT_EQ(handle->Start(nullptr, nullptr, nullptr, nullptr, nullptr, &Images::On, &images, 0), S_OK);
    ASSERT_TRUE(images.WaitFor(1));
    Mark();
    EXPECT_EQ(Impl()->put_DeviceEvent(-4), S_OK);
    const Seq s = Since();
    EXPECT_NE(std::find(s.begin(), s.end(), c.restart), s.end());
    // Pulled images free the queue; two more arrive after the restart. The
    // count is taken before the pull: with a full queue the image the pull
    // lets through can come before the pull returns, and none follows it.
    const size_t bytes = static_cast<size_t>(Impl()->Model()->res[0].width) * Impl()->Model()->res[0].height * 3;
    std::vector<uint8_t> image(bytes + 4u * Impl()->Model()->res[0].height);
    for (int i = 0; i < 2; ++i) {
      const unsigned before = images.Count();
      PylvexFrameInfoV2 info{};
      ASSERT_EQ(handle->PullImageWithRowPitchV2(image.data(), 24, 0, &info), S_OK);
      EXPECT_TRUE(images.WaitFor(before + 1)) << "frames after the restart";
    }
    EXPECT_EQ(handle->Stop(), S_OK);
    TearDown();
  }
}

TEST_F(Usb3Camera, Jv21TemperatureFollowsTheFlagRules) {
  Attach(0x3018, "Jv21");
  auto device = MakeFamilyDevice(*FindEmulatedProduct(0x3018));
  device->Attach(*cam);
  ASSERT_NE(Open(), nullptr);
  struct Case {
    uint16_t raw;
    HRESULT result;
    short tenths;
  };
  // -270.7 degrees is outside the range the flag allows, and a reading of
  // 0xFFFF would wrap in 16 bits: both fail and write nothing.
  for (const Case& c : {Case{363, S_OK, 253}, Case{400, S_OK, 555}, Case{0, E_FAIL, 9}, Case{0xFFFF, E_FAIL, 9}}) {
    cam->Sensor().Set(0x30B2, c.raw);
    short t = 9;
    EXPECT_EQ(handle->get_Temperature(&t), c.result) << c.raw;
    EXPECT_EQ(t, c.tenths) << c.raw;
  }
}

}  // namespace
}  // namespace brivo::testing
