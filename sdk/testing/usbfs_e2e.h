// The end-to-end fixture of the model families: one catalogue product emulated behind usbfs (umockdev) with
// its family's device side and the shipped library with the real libusb, used through its exports; the
// tests wait on what it delivers with image_events.h. Runs under umockdev-wrapper.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "brivo/pylvex.h"
#include "testing/camera_emulator.h"
#include "testing/family_device.h"
#include "testing/image_events.h"
#include "testing/umockdev_bus.h"

namespace brivo::testing {

// One product id of a family (the test's parameter) on the bus, as its Device class; `make` builds its
// device side, `sceneFrames` off sends the family's plain frames instead of the imaged scene.
template <class Device = FamilyDevice>
class UsbfsProductTest : public ::testing::TestWithParam<uint16_t> {
 protected:
  using Maker = std::shared_ptr<FamilyDevice> (*)(const EmulatedProduct&);
  explicit UsbfsProductTest(Maker maker = &MakeFamilyDevice, bool sceneFrames = true)
      : make(maker), scene(sceneFrames) {}

  void SetUp() override {
    if (!UmockdevBus::Available()) GTEST_SKIP() << "needs umockdev-wrapper";
    const EmulatedProduct* p = FindEmulatedProduct(GetParam());
    ASSERT_NE(p, nullptr);
    cam = std::make_shared<CameraEmulator>(IdentityOf(*p), SensorRouteOf(*p));
    device = std::static_pointer_cast<Device>(make(*p));
    ASSERT_NE(device, nullptr);
    if (!scene) device->SetSceneFrames(false);
    device->Attach(*cam);
    bus = std::make_unique<UmockdevBus>();
    ASSERT_TRUE(bus->Add(cam));
  }
  void TearDown() override {
    if (h) Pylvex_Close(h);
    bus.reset();  // the testbed goes even after a failure
  }

  // Enumerates the one emulated camera and opens it into h.
  void OpenTheCamera() {
    Pylvex_put_Option(nullptr, PYLVEX_OPTION_ZERO_COPY, 0);  // usbfs nodes have no device memory to map
    PylvexDeviceV2 arr[PYLVEX_MAX];
    ASSERT_EQ(Pylvex_EnumV2(arr), 1u);
    h = Pylvex_Open(arr[0].id);
    ASSERT_NE(h, nullptr);
  }

  std::shared_ptr<CameraEmulator> cam;
  std::shared_ptr<Device> device;
  std::unique_ptr<UmockdevBus> bus;
  HPylvex h = nullptr;

 private:
  Maker make;
  bool scene;
};

// "0x1237" for a product id parameter, as the test registrations name the cases.
inline std::string ProductIdName(const ::testing::TestParamInfo<uint16_t>& i) {
  char b[8];
  std::snprintf(b, sizeof b, "0x%04X", i.param);
  return b;
}

}  // namespace brivo::testing
