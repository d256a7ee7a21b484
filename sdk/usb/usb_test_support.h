// Shared fixture of the USB layer's tests: virtual time, an emulated bus with
// one camera, and the catalogue.
#pragma once
#include <gtest/gtest.h>

#include <memory>

#include "base/catalogue.h"
#include "usb/cusb.h"
#include "testing/camera_emulator.h"
#include "testing/emulated_bus.h"
#include "testing/virtual_clock.h"

namespace brivo::testing {

inline constexpr char kCameraId[] = "hv-1-2-1351-25360";  // bus 1, address 2, 0x0547, 0x6310

class UsbFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterAllModels();
    cam = std::make_shared<CameraEmulator>(UsbIdentity{}, SensorFamily::kSony);
    bus->Attach(cam);
  }
  // A device object opened on the camera, the emulator taught its mask key.
  std::unique_ptr<CUsb> OpenDevice(uint32_t blockLength = 0, uint32_t transfers = 4, uint16_t maskWord = 0x1234) {
    auto dev = std::make_unique<CUsb>(&resolution, blockLength, 2, nullptr, kCameraId, transfers, 0);
    dev->maskWord = maskWord;
    cam->SetMaskKey(dev->MaskKey());
    EXPECT_EQ(blockLength ? dev->bOpenDevice(false) : dev->OpenInternalHandle(), S_OK);
    cam->ClearLog();
    return dev;
  }

  ScopedVirtualClock clock;
  ScopedBus bus;
  std::shared_ptr<CameraEmulator> cam;
  uint8_t resolution = 0;
};

}  // namespace brivo::testing
