// Rig of the Sony camera-object tests: the library's open path (catalogue
// entry, factory, first start) on the emulated Sony camera of a product id,
// and a V2 callback that keeps each frame's information.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "camera/base_impl.h"
#include "base/catalogue.h"
#include "camera/open.h"
#include "base/process.h"
#include "camera/library_load.h"
#include "testing/image_events.h"
#include "models/sony/sony_test_support.h"

namespace brivo::testing {

class SonyCameraRig : public ::testing::Test {
 protected:
  // One camera of the product id on a fresh bus; streaming runs in real time.
  void Attach(uint16_t productId, bool virtualTime = false) {
    SetClock(virtualTime ? &clock : nullptr);
    bus = std::make_unique<EmulatedBus>();
    usb::SetBackend(bus.get());
    LibraryLoad();
    RegisterSonyModels();
    RegisterJv01ForTest();
    const EmulatedProduct* p = productId == 0x116E   ? &kJv01Usb3
                               : productId == 0x116F ? &kJv01Usb2
                                                     : FindEmulatedProduct(productId);
    ASSERT_NE(p, nullptr);
    cam = std::make_shared<CameraEmulator>(IdentityOf(*p), SensorFamily::kSony);
    device = std::static_pointer_cast<SonyFamilyDevice>(MakeSonyFamilyDevice(*p));
    ASSERT_NE(device, nullptr);
    device->SetSceneFrames(false);
    device->SetStaticPattern(true);  // no test here looks at the pixels
    device->Attach(*cam);
    bus->Attach(cam);
    clock.requestCount = [this] { return cam->Log().size(); };
    cameraId = CameraId(productId);
  }
  void TearDown() override {
    if (handle) handle->Close();
    handle = nullptr;
    usb::SetBackend(nullptr);
    bus.reset();
    SetClock(nullptr);
  }
  IPylvex* Open(const std::string& marker = "$") {
    handle = OpenInternal((marker + cameraId).c_str());
    return handle;
  }
  BaseImpl* Impl() const { return static_cast<BaseImpl*>(handle); }
  CUsb* Device() const { return Impl()->device; }
  void Mark() {
    cam->ClearLog();
    clock.pauses.clear();
  }
  Seq Since() const { return Describe(cam->Log(), clock.pauses, Device()->MaskKey()); }
  HRESULT StartPush(FrameLog* log) {
    return handle->Start(nullptr, &FrameLog::OnFrame, nullptr, nullptr, log, nullptr, nullptr, 0);
  }

  RecordingClock clock;
  std::unique_ptr<EmulatedBus> bus;
  std::shared_ptr<CameraEmulator> cam;
  std::shared_ptr<SonyFamilyDevice> device;
  std::string cameraId;
  IPylvex* handle = nullptr;
};

}  // namespace brivo::testing
