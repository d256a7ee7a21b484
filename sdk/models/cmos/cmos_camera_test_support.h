// Rig of the camera-object tests of the CMOS models: the library's open path
// (catalogue entry, factory, first start) on an emulated camera of the
// model's product id, virtual time, and the camera's requests in the form of
// the device-class tests ("reg=value", "pause ms"), unmasked with the session
// key the object drew.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "camera/base_impl.h"
#include "base/catalogue.h"
#include "camera/open.h"
#include "base/process.h"
#include "camera/library_load.h"
#include "models/cmos/cmos_camera.h"
#include "models/cmos/cmos_test_support.h"
#include "models/cmos/register.h"
#include "testing/family_device.h"

namespace brivo::testing {

// Counts the image events of a stream, for tests that wait for frames.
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
  unsigned Count() {
    std::lock_guard<std::mutex> l(lock);
    return count;
  }
  // A generous wait: a loaded machine under a sanitizer is slow, and an expired wait fails.
  bool WaitFor(unsigned n) {
    std::unique_lock<std::mutex> l(lock);
    return changed.wait_for(l, std::chrono::seconds(120), [&] { return count >= n; });
  }
};

class CmosCameraRig : public ::testing::Test {
 protected:
  // Brings up the bus with one camera of the product id; streaming tests run
  // in real time (the stream's threads sleep too).
  void Attach(uint16_t productId, const char* code, bool virtualTime = true) {
    SetClock(virtualTime ? &clock : nullptr);
    clock.pauses.clear();
    bus = std::make_unique<EmulatedBus>();  // one camera on a fresh bus
    usb::SetBackend(bus.get());
    LibraryLoad();
    RegisterCmosModels();
    defaults = FindCmosModelDefaults(code);
    ASSERT_NE(defaults, nullptr);
    UsbIdentity id;
    id.productId = productId;
    id.bulkInEndpoint = static_cast<uint8_t>(0x80 | defaults->endpoint);
    const EmulatedProduct* product = FindEmulatedProduct(productId);
    cam = std::make_shared<CameraEmulator>(id, product ? SensorRouteOf(*product) : SensorFamily::kCmos);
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

  // Pylvex_Open's path: the id through the catalogue to the model's factory.
  IPylvex* Open(const std::string& marker = {}, const std::string& parameters = {}) {
    handle = OpenInternal((marker + cameraId + parameters).c_str());
    if (handle) key = Device()->MaskKey();
    return handle;
  }
  BaseImpl* Impl() const { return static_cast<BaseImpl*>(handle); }
  CUsb* Device() const { return Impl()->device; }
  PLHlperBase* Helper() const { return Impl()->helper; }

  void Mark() {
    cam->ClearLog();
    clock.pauses.clear();
  }
  // Requests and pauses since the last mark; sensor writes unmasked with the
  // object's key (the emulator was not told it).
  Seq Since() const {
    const auto log = cam->Log();
    Seq out;
    size_t p = 0;
    for (size_t i = 0; i <= log.size(); ++i) {
      for (; p < clock.pauses.size() && clock.pauses[p].beforeRequest <= i; ++p) out.push_back(P(clock.pauses[p].ms));
      if (i == log.size()) break;
      const LoggedRequest& r = log[i];
      const bool in = (r.setup.requestType & 0x80) != 0;
      const uint16_t k = r.masked ? key : 0;
      const unsigned value = r.setup.value ^ k, index = r.setup.index ^ k;
      if (r.setup.request == 11 && r.masked && in)
        out.push_back(W(index, value));
      else
        out.push_back("req " + std::to_string(r.setup.request) + " " + (in ? "in" : "out") + " " +
                      std::to_string(value) + "/" + std::to_string(index));
    }
    return out;
  }
  // Only the sensor writes of Since().
  Seq SensorWrites() const {
    Seq out;
    for (const std::string& s : Since())
      if (s.find('=') != std::string::npos) out.push_back(s);
    return out;
  }

  RecordingClock clock;
  std::unique_ptr<EmulatedBus> bus;
  std::shared_ptr<CameraEmulator> cam;
  const CmosModelDefaults* defaults = nullptr;
  std::string cameraId;
  IPylvex* handle = nullptr;
  uint16_t key = 0;
};

}  // namespace brivo::testing
