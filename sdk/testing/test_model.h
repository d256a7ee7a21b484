// A small camera model over the camera emulator, for tests and benchmarks:
// the camera object can be built, opened, set, streamed and closed without a
// catalogue model. Its device class writes each setting to an FPGA register
// of its own (listed below), so a test can see what reached the device, and
// reads frames as a sensor of the model's size through the bulk endpoint.
#pragma once

#include <algorithm>
#include <bit>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "camera/base_impl.h"
#include "base/catalogue.h"
#include "base/clock.h"
#include "formats/config_store.h"
#include "camera/model_impl.h"
#include "usb/cusb.h"
#include "testing/camera_emulator.h"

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
    maskWord = kMaskWord;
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

  // The frame reader: one frame of the sensor's size (the region's when one
  // is given) in blocks of 64 rows, at most the slot size. The first word of
  // each frame stands for the sequence number of a frame trailer.
  int32_t PLHlperReadFrame(FrameNode* node, uint32_t width, uint32_t height, const PLRect* roi,
                           const std::atomic<int32_t>*, uint8_t) override {
    const uint8_t fmt = PLHlperBase::format < kPixelFormatCount ? PLHlperBase::format : 0;
    uint64_t w = width, h = height;
    if (roi && roi->right > roi->left && roi->bottom > roi->top) {
      w = static_cast<uint64_t>(roi->right - roi->left);
      h = static_cast<uint64_t>(roi->bottom - roi->top);
    }
    const uint64_t rowBytes = w * kPixelFormatBytes[fmt];
    const uint64_t block = std::min<uint64_t>(rowBytes * 64, blockLength);
    if (!streamRunning || block == 0 || rowBytes * h > UINT32_MAX) return 0;
    Pace();
    const int32_t r = UsbGrabFrame(node->image, streamRunning, static_cast<uint32_t>(block),
                                   static_cast<uint32_t>(rowBytes * h), GetFrameTimeout(), 0, nullptr);
    if (r == 1 && rowBytes * h >= 4) {
      node->flag = 3;
      std::memcpy(&node->seq, node->image, 4);
      node->timestamp = static_cast<uint64_t>(node->seq) * 1000u + 7u;
      if (frameRead) frameRead(node->seq, frameReadCtx);
    }
    return r;
  }
  // A pending region takes effect with the next frame.
  HRESULT PLHlperSetRoi(FrameNode* node) override {
    RoiRect applied{}, hardware{};
    if (TakeRoi(&applied, &hardware, false)) {
      hardware = AlignRoi(applied);
      SetHardwareRoi(hardware);
      bWriteRoi(hardware);
    }
    node->roi = PLRect{applied.left, applied.top, applied.right, applied.bottom};
    node->deviceRoi = PLRect{hardware.left, hardware.top, hardware.right, hardware.bottom};
    return S_OK;
  }

  // The sensor switched to width x height frames (start of video, still
  // mode and back); tests point the emulator's frame geometry here.
  std::function<void(uint32_t width, uint32_t height, uint32_t bytesPerSample)> onSensorMode;
  // The sensor's frame time in microseconds of the library's clock; 0 sends
  // frames as fast as they are read.
  std::atomic<uint32_t> framePeriodUs{0};
  const std::atomic<uint8_t>* streamRunning = nullptr;  // the camera's running flag
  // Called on the grabber thread when a frame's last block is in (benchmarks).
  void (*frameRead)(uint32_t seq, void* ctx) = nullptr;
  void* frameReadCtx = nullptr;
  uint32_t opens = 0;
  uint32_t lastEvent = 0;
  uint32_t roiChanges = 0;

 protected:
  // Device writes answer S_FALSE while the device is not open.
  HRESULT Write(uint16_t reg, uint16_t value) { return IsOpen() ? bWriteFPGAV2(reg, value) : S_FALSE; }
  void SensorMode(uint32_t index) {
    if (!onSensorMode || !PLHlperBase::model || index >= PLHlperBase::model->preview) return;
    const uint8_t fmt = PLHlperBase::format < kPixelFormatCount ? PLHlperBase::format : 0;
    onSensorMode(PLHlperBase::model->res[index].width, PLHlperBase::model->res[index].height, kPixelFormatBytes[fmt]);
  }

 private:
  void Pace() {
    const uint32_t period = framePeriodUs.load();
    if (period == 0) return;
    paceUs_ += period;
    const uint64_t due = paceUs_ / 1000u;
    if (due > paceSleptMs_) {
      SleepMs(static_cast<int32_t>(due - paceSleptMs_));
      paceSleptMs_ = due;
    }
  }
  uint64_t paceUs_ = 0, paceSleptMs_ = 0;  // grabber thread only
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

// The setup of a model record: TestSetup with a raw buffer for the model's
// largest resolution at 16 bits. Kept for the life of the process.
inline const ModelSetup& SetupFor(const PylvexModel* m) {
  static std::mutex lock;  // guards setups
  static std::map<uint64_t, ModelSetup> setups;
  const uint64_t w = m ? m->res[0].width : 640, h = m ? m->res[0].height : 480;
  std::lock_guard<std::mutex> l(lock);
  auto [it, fresh] = setups.try_emplace(w << 32 | h, TestSetup());
  if (fresh) it->second.rawFrameSize = static_cast<uint32_t>(std::max<uint64_t>(w * h * 2, 640 * 480 * 2));
  return it->second;
}

// The camera class of the test model.
class ImplTest final : public PylvexImpl<CTestCam, TestSize>, public CTestCam {
 public:
  ImplTest(const char* id, ConfigStore* settings, const PylvexModel* m)
      : PylvexImpl<CTestCam, TestSize>(SetupFor(m), m, settings), CTestCam(m, id) {
    streamRunning = &this->BaseImpl::running;
  }

  HRESULT StartVideo(uint32_t index) override {
    int w = 0, h = 0;
    get_Resolution(index, &w, &h);
    InitPipeLineStep1(index, w, h, nullptr, 0, 0);
    SensorMode(index);
    return Write(kRegVideo, 1) < 0 ? E_FAIL : S_OK;
  }
  void StopVideo() override { Write(kRegVideo, 0); }
  void SetResolution(uint32_t index, int still) override {
    SensorMode(index);
    stillMode = still != 0;
    ++resolutionSwitches;
  }
  bool stillMode = false;           // fill-buffer thread only
  uint32_t resolutionSwitches = 0;  // fill-buffer thread only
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

// A test model of one resolution of any size (benchmarks).
inline PylvexModel MakeSizedModel(uint64_t flags, uint32_t width, uint32_t height) {
  PylvexModel m = MakeTestModel(flags, 1, 1);
  m.res[0] = {width, height};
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

// Routes the camera class of a product id's catalogue entry to another
// factory for the life of the object (tests open the test model through the
// real open path).
class ScopedCatalogueFactory {
 public:
  ScopedCatalogueFactory(uint16_t productId, ModelFactory factory) {
    RegisterAllModels();
    entry_ = FindModelByProductId(productId);
    if (entry_) saved_ = RegisterModelClass(entry_->modelClass, factory);
  }
  ~ScopedCatalogueFactory() {
    if (entry_) RegisterModelClass(entry_->modelClass, saved_);
  }
  ScopedCatalogueFactory(const ScopedCatalogueFactory&) = delete;
  ScopedCatalogueFactory& operator=(const ScopedCatalogueFactory&) = delete;
  const PylvexModel* Model() const { return entry_ ? entry_->model : nullptr; }

 private:
  const ModelEntry* entry_ = nullptr;
  ModelFactory saved_ = nullptr;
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
