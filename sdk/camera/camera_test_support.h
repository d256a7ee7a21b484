// Tests only: the fixtures around the test model of test_model.h: virtual
// time and an emulated bus with one camera of the test model's identity.
#pragma once
#include <gtest/gtest.h>

#include <deque>
#include <memory>

#include "testing/test_model.h"
#include "testing/camera_emulator.h"
#include "testing/emulated_bus.h"
#include "testing/virtual_clock.h"

namespace brivo::camtest {

// Virtual time, an emulated bus with one camera of the test model's identity.
class CameraFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    emu = std::make_shared<testing::CameraEmulator>(testing::UsbIdentity{}, testing::SensorFamily::kSony);
    emu->SetMaskKey(static_cast<uint16_t>((kMaskWord >> 4) | (kMaskWord << 12)));
    bus->Attach(emu);
  }

  // Builds a test-model camera through the factory steps. The fixture keeps
  // the model record for the camera's life.
  IPylvex* Build(const PylvexModel& model, std::unique_ptr<ConfigStore> store = MakeStore(0)) {
    models_.push_back(model);
    IPylvex* h = CreateImplTest(kCameraId, store.release(), &models_.back());
    // The emulated sensor sends frames of the size the model switches to.
    if (h)
      Impl(h)->onSensorMode = [e = emu](uint32_t w, uint32_t ht, uint32_t bps) {
        const uint32_t row = w * bps;
        e->SetFrameGeometry({row * ht, std::min<uint32_t>(row * 64, 0x10000), true});
      };
    return h;
  }
  static ImplTest* Impl(IPylvex* h) { return static_cast<ImplTest*>(static_cast<BaseImpl*>(h)); }

  uint16_t Reg(uint16_t reg) { return emu->Fpga().Value(reg); }

  testing::ScopedVirtualClock clock;
  testing::ScopedBus bus;
  std::shared_ptr<testing::CameraEmulator> emu;

 private:
  std::deque<PylvexModel> models_;
};

}  // namespace brivo::camtest
