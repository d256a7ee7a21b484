// Tests only: a small camera model over the camera emulator, so the camera
// object can be built, opened, set and closed before the catalogue models
// exist. Its device class writes each setting to an FPGA register of its own
// (listed below), so a test can see what reached the device.
#pragma once
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <deque>
#include <memory>
#include <string>

#include "core/base_impl.h"
#include "core/catalogue.h"
#include "core/config_store.h"
#include "core/model_impl.h"
#include "core/usb/cusb.h"
#include "testing/camera_emulator.h"
#include "testing/emulated_bus.h"
#include "testing/virtual_clock.h"

namespace brivo::camtest {

inline constexpr char kCameraId[] = "hv-1-2-1351-25360";  // bus 1, address 2, 0x0547, 0x6310
inline constexpr uint16_t kMaskWord = 0x1234;             // fixed session word: K = 0x4123

// FPGA registers of the test model.
inline constexpr uint16_t kRegExpoTime = 0x0102;
inline constexpr uint16_t kRegGain = 0x0106;
inline constexpr uint16_t kRegSpeed = 0x0108;
inline constexpr uint16_t kRegSkip = 0x010A;
inline constexpr uint16_t kRegFan = 0x0110;
inline constexpr uint16_t kRegTec = 0x0112;
inline constexpr uint16_t kRegTecTarget = 0x0114;
inline constexpr uint16_t kRegBlackLevel = 0x0116;
inline constexpr uint16_t kRegVideo = 0x0120;  // 1 while video runs
inline constexpr uint16_t kRegFpgaVersion = 0x0A00;

// The device class of the test model: CUsb with the model's own device
// operations and the shared hook bodies.
class CTestCam : public CUsb, public PLHlper<CTestCam> {
 public:
  // The helper's name of the same spelling is not a device operation.
  using CUsb::SetDenoise;

  CTestCam(const PylvexModel* m, const char* id) : CUsb(nullptr, 0x10000, 2, m, id, 4, 0) {
    static_assert(std::endian::native == std::endian::little);
    CUsb::resolutionIndex = reinterpret_cast<const uint8_t*>(&this->PLHlperBase::resolutionIndex);
    SetMaskWordForTest(kMaskWord);
    BRIVO_DEVICE_CLASS(CTestCam);
  }

  // ---- device operations
  HRESULT GetTemperature(int16_t* tenths) override {
    uint8_t b[2] = {};
    const int32_t r = VenReq({1, 40, 0, 0}, b, 2);
    if (r < 0) return r;
    if (r < 2) return E_FAIL;
    *tenths = static_cast<int16_t>(b[0] | (b[1] << 8));
    return S_OK;
  }
  HRESULT GetFpgaVersion(uint16_t* version) override {
    int16_t v = 0;
    const HRESULT hr = ReadFpgaReg(kRegFpgaVersion, &v);
    if (hr >= 0) *version = static_cast<uint16_t>(v);
    return hr;
  }
  uint32_t GetMaxFrameRate(uint32_t resolution) override { return 30u * (resolution + 1); }
  void OnEvent(uint32_t code) override { lastEvent = code; }
  void OnRoiChanged() override { ++roiChanges; }

  // ---- hooks
  HRESULT PLHlperOpenDevice() override {
    if (hrUsb == E_UNEXPECTED) {
      ++opens;
      hrUsb = bOpenDevice(true);
    }
    return hrUsb;
  }
  HRESULT PLHlperSetExpoTime(uint32_t us) override { return Write(kRegExpoTime, static_cast<uint16_t>(us / 10)); }
  HRESULT PLHlperSetExpoAGain(uint16_t percent) override { return Write(kRegGain, percent); }
  HRESULT PLHlperSetSpeed(uint16_t s, bool force) override {
    if (!force && s == PLHlperBase::speed) return S_OK;
    PLHlperBase::speed = s;
    const HRESULT hr = Write(kRegSpeed, s);
    if (IsOpen()) ForceExpoProcTime();
    return hr;
  }
  void PLHlperSetSkip(int32_t s) override {
    PLHlperBase::skip = s;
    Write(kRegSkip, static_cast<uint16_t>(s));
  }
  HRESULT PLHlperSetFanSpeed(uint16_t s) override { return Write(kRegFan, s); }
  HRESULT PLHlperSetTecEnable(int32_t on) override { return Write(kRegTec, static_cast<uint16_t>(on)); }
  HRESULT PLHlperSetTecTarget(int32_t t) override { return Write(kRegTecTarget, static_cast<uint16_t>(t)); }
  HRESULT PLHlperSetBlackLevel(uint16_t level) override { return Write(kRegBlackLevel, level); }
  HRESULT PLHlperSetHeat(int16_t) override { return IsOpen() ? S_OK : S_FALSE; }
  uint32_t PLHlperGetHeatMax() override { return 3; }

  uint32_t opens = 0;
  uint32_t lastEvent = 0;
  uint32_t roiChanges = 0;

 protected:
  // Device writes answer S_FALSE while the device is not open.
  HRESULT Write(uint16_t reg, uint16_t value) { return IsOpen() ? bWriteFPGAV2(reg, value) : S_FALSE; }
};

struct TestSize {};

inline const ModelSetup& TestSetup() {
  static const ModelSetup s = [] {
    ModelSetup m;
    m.rawFrameSize = 640 * 480 * 2;
    m.startResolution = 0;
    m.startSpeed = 1;
    m.bayer = 1;
    m.expMin = 100;
    m.expMax = 2000000;
    m.expDef = 10000;
    m.gainMin = 100;
    m.gainMax = 500;
    m.gainDef = 100;
    m.initWb[0] = 300;
    m.initWb[1] = 256;
    m.initWb[2] = 350;
    m.defWbAnswer[0] = 300;
    m.defWbAnswer[1] = 256;
    m.defWbAnswer[2] = 350;
    return m;
  }();
  return s;
}

// The camera class of the test model.
class ImplTest final : public PylvexImpl<CTestCam, TestSize>, public CTestCam {
 public:
  ImplTest(const char* id, ConfigStore* settings, const PylvexModel* m)
      : PylvexImpl<CTestCam, TestSize>(TestSetup(), m, settings), CTestCam(m, id) {}

  HRESULT StartVideo(uint32_t index) override {
    int w = 0, h = 0;
    get_Resolution(index, &w, &h);
    InitPipeLineStep1(index, w, h, nullptr, 0, 0);
    return Write(kRegVideo, 1) < 0 ? E_FAIL : S_OK;
  }
  void StopVideo() override { Write(kRegVideo, 0); }
  void SetResolution(uint32_t, int) override {}
};

inline IPylvex* CreateImplTest(const char* id, ConfigStore* store, const PylvexModel* model) {
  return BuildModelCamera<ImplTest, CTestCam>(id, store, model);
}

// A model record of the test model: 640 x 480, 320 x 240 and 160 x 120.
inline PylvexModel MakeTestModel(uint64_t flags, uint32_t preview = 3, uint32_t still = 2) {
  PylvexModel m{};
  m.name = "TestCam";
  m.flag = flags | PYLVEX_FLAG_CMOS | PYLVEX_FLAG_REPORTED;
  m.maxspeed = 3;
  m.preview = preview;
  m.still = still;
  m.maxfanspeed = 3;
  m.ioctrol = 0;
  m.xpixsz = 2.0f;
  m.ypixsz = 2.5f;
  const PylvexResolution res[3] = {{640, 480}, {320, 240}, {160, 120}};
  for (uint32_t i = 0; i < preview && i < 3; ++i) m.res[i] = res[i];
  return m;
}

inline std::unique_ptr<ConfigStore> MakeStore(char kind, const std::string& location = {}, bool god = false,
                                              bool firmwareUpdate = false) {
  ConfigStoreParams p;
  p.kind = kind;
  p.location = location;
  p.modelName = "TestCam";
  p.god = god;
  p.firmwareUpdate = firmwareUpdate;
  auto s = std::make_unique<ConfigStore>(p);
  if (s->HasTree() && kind != 'e' && !location.empty()) s->Load();
  return s;
}

// Routes the catalogue entry of a product id to another factory for the
// life of the object (tests open the test model through the real open path).
class ScopedCatalogueFactory {
 public:
  ScopedCatalogueFactory(uint16_t productId, ModelFactory factory) {
    RegisterAllModels();
    const int slot = FindSlotByProductId(productId);
    if (slot < 0) return;
    // The catalogue is read-only for the library; only this test hook writes it.
    entry_ = const_cast<ModelEntry*>(&CatalogueSlot(slot));
    saved_ = entry_->factory;
    entry_->factory = factory;
  }
  ~ScopedCatalogueFactory() {
    if (entry_) entry_->factory = saved_;
  }
  ScopedCatalogueFactory(const ScopedCatalogueFactory&) = delete;
  ScopedCatalogueFactory& operator=(const ScopedCatalogueFactory&) = delete;
  const PylvexModel* Model() const { return entry_ ? entry_->model : nullptr; }

 private:
  ModelEntry* entry_ = nullptr;
  ModelFactory saved_ = nullptr;
};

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
    return CreateImplTest(kCameraId, store.release(), &models_.back());
  }
  static ImplTest* Impl(IPylvex* h) { return static_cast<ImplTest*>(static_cast<BaseImpl*>(h)); }

  uint16_t Reg(uint16_t reg) { return emu->Fpga().Value(reg); }

  testing::ScopedVirtualClock clock;
  testing::ScopedBus bus;
  std::shared_ptr<testing::CameraEmulator> emu;

 private:
  std::deque<PylvexModel> models_;
};

// A camera handle that is closed at the end of the scope.
struct CameraHandle {
  explicit CameraHandle(IPylvex* p = nullptr) : h(p) {}
  ~CameraHandle() {
    if (h) h->Close();
  }
  CameraHandle(const CameraHandle&) = delete;
  CameraHandle& operator=(const CameraHandle&) = delete;
  IPylvex* operator->() const { return h; }
  IPylvex* get() const { return h; }
  IPylvex* release() {
    IPylvex* p = h;
    h = nullptr;
    return p;
  }
  IPylvex* h;
};

}  // namespace brivo::camtest
