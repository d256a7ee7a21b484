// Tests only: a pipeline helper over a pretend device that records what the
// helper hands to it, and the model and store it runs with.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "formats/config_store.h"
#include "pipeline/helper.h"

namespace brivo::pltest {

struct Window {
  uint16_t x, w, y, h;
  bool operator==(const Window&) const = default;
};

class FakeDevice : public PLHlperBase {
 public:
  // The device's binning byte, which a real helper reaches in CUsb.
  uint8_t binning = 1;
  uint8_t PLHlperGetBinning() override { return binning; }
  void PLHlperSetBinning(uint8_t value) override { binning = value; }
  // What the hooks received, in order.
  std::vector<uint32_t> expoTimes;
  std::vector<uint16_t> gains;
  std::vector<uint16_t> blackLevels;
  std::vector<uint16_t> fanSpeeds;
  std::vector<int32_t> tecStates;
  std::vector<int32_t> tecTargets;
  std::vector<Window> awb, ae, abb;
  std::vector<uint16_t> levelRangeModes;
  std::vector<int32_t> globalResetModes;
  std::vector<uint32_t> hwUsm;  // strength | radius << 16 | threshold << 24
  int ispEnWB = 0;
  int ispEnMatrix = 0;

  // Device answers.
  bool trigger = false;
  PLRect sensorRoi = {0, 0, 0, 0};
  bool hwUsmCapable = false;
  bool ispRect = true;
  bool globalResetCapable = false;
  uint32_t minPrecise = 1;
  uint32_t maxPrecise = 0;
  HRESULT usmResult = S_OK;

  HRESULT PLHlperSetExpoTime(uint32_t us) override {
    expoTimes.push_back(us);
    return S_OK;
  }
  HRESULT PLHlperSetExpoAGain(uint16_t g) override {
    gains.push_back(g);
    return S_OK;
  }
  HRESULT PLHlperSetBlackLevel(uint16_t level) override {
    blackLevels.push_back(level);
    return S_OK;
  }
  HRESULT PLHlperSetFanSpeed(uint16_t s) override {
    fanSpeeds.push_back(s);
    return S_OK;
  }
  HRESULT PLHlperSetTecEnable(int32_t on) override {
    tecStates.push_back(on);
    return S_OK;
  }
  HRESULT PLHlperSetTecTarget(int32_t t) override {
    tecTargets.push_back(t);
    return S_OK;
  }
  bool PLHlperIsTriggerMode() override { return trigger; }
  PLRect PLHlperGetSensorRoi() override { return sensorRoi; }
  HRESULT PLHlperIspSetAWBRect(uint16_t x, uint16_t w, uint16_t y, uint16_t h) override {
    awb.push_back({x, w, y, h});
    return S_OK;
  }
  HRESULT PLHlperIspSetAERect(uint16_t x, uint16_t w, uint16_t y, uint16_t h) override {
    ae.push_back({x, w, y, h});
    return S_OK;
  }
  HRESULT PLHlperIspSetABBRect(uint16_t x, uint16_t w, uint16_t y, uint16_t h) override {
    abb.push_back({x, w, y, h});
    return S_OK;
  }
  bool PLHlperHasIspRect() override { return ispRect; }
  HRESULT PLHlperIspEnWB(int32_t on) override {
    ispEnWB += on;
    return S_OK;
  }
  HRESULT PLHlperIspEnMatrix(int32_t on) override {
    ispEnMatrix += on;
    return S_OK;
  }
  bool PLHlperHasHwUsm() override { return hwUsmCapable; }
  HRESULT PLHlperSetHwUsm(uint16_t s, uint8_t r, uint8_t t) override {
    hwUsm.push_back(s | (uint32_t{r} << 16) | (uint32_t{t} << 24));
    return usmResult;
  }
  HRESULT PLHlperSetLevelRangeV2(uint16_t mode, const PylvexRect*, const uint16_t*, const uint16_t*) override {
    levelRangeModes.push_back(mode);
    return S_OK;
  }
  HRESULT PLHlperGetGlobalResetMode(int32_t* out) override {
    if (!globalResetCapable) return E_NOTIMPL;
    *out = 0;
    return S_OK;
  }
  HRESULT PLHlperSetGlobalResetMode(int32_t v) override {
    globalResetModes.push_back(v);
    return S_OK;
  }
  uint32_t PLHlperGetMinPreciseFrameRate() override { return minPrecise; }
  uint32_t PLHlperGetMaxPreciseFrameRate() override { return maxPrecise; }
};

inline PylvexModel MakeModel(uint64_t flags, uint32_t maxFan = 3) {
  PylvexModel m{};
  m.name = "Test";
  m.flag = flags | PYLVEX_FLAG_REPORTED;
  m.maxfanspeed = maxFan;
  m.preview = 1;
  m.still = 1;
  return m;
}

// A store with a tree ('e' kind: always on) filled from ini text.
inline std::unique_ptr<ConfigStore> MakeStore(const std::string& ini = {}, bool tempTint = true, bool god = false) {
  ConfigStoreParams p;
  p.kind = 'e';
  p.modelName = "Test";
  p.wbTempTint = tempTint;
  p.god = god;
  auto s = std::make_unique<ConfigStore>(p);
  if (!ini.empty()) s->LoadText(ini, "test");
  return s;
}

// The factory's part: the camera-creation defaults, the model's exposure and
// gain numbers (100..5000 %, 13..15000000 us) and the first resolution.
inline void StartCamera(FakeDevice& d, const PylvexModel* model, ConfigStore* store, int32_t width = 1000,
                        int32_t height = 500) {
  d.InitHelperDefaults(model, store, 1, width, height, false, 1, 0, false);
  d.gainMin = 100;
  d.gainMax = 5000;
  d.gainDef = 100;
  d.timeMin = 13;
  d.timeMax = 15000000;
  d.timeDef = 10000;
  d.videoModeTime = 10000;
  d.initGain[0] = 432;
  d.initGain[1] = 256;
  d.initGain[2] = 421;
  d.InitPipeLineStep1(0, width, height, nullptr, 0, 0);
}

}  // namespace brivo::pltest
