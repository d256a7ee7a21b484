/*
 * Copies a CMOS model's factory row into the ModelSetup the camera object starts from, and passes
 * two of the sensor code's requests on to the pipeline helper. The exposure request can fail,
 * because the 8-bit pipeline need not exist.
 */
#include "models/cmos/cmos_camera.h"

#include <algorithm>
#include <mutex>

namespace brivo {

ModelSetup CmosModelSetup(const CmosModelDefaults& d) {
  ModelSetup s;
  s.rawFrameSize = d.frameBuffer;
  s.startResolution = d.startResolution;
  s.startSpeed = d.startSpeed;
  s.bayer = d.bayer;
  s.expMin = d.exposure.min;
  s.expMax = d.exposure.max;
  s.expDef = d.exposure.def;
  s.gainMin = d.gain.min;
  s.gainMax = d.gain.max;
  s.gainDef = d.gain.def;
  s.triggerModeTime = d.triggerTime;
  s.aeMaxTime = d.aeMax.time;
  s.aeMaxGain = d.aeMax.gain;
  const uint32_t init[3] = {d.initialWb.r, d.initialWb.g, d.initialWb.b};
  const uint32_t answer[3] = {d.defaultWb.r, d.defaultWb.g, d.defaultWb.b};
  for (int i = 0; i < 3; ++i) {
    s.initWb[i] = static_cast<int32_t>(init[i]);
    s.defWbAnswer[i] = static_cast<int32_t>(answer[i]);
  }
  const ColorMatrix& m = MatrixOf(d);
  std::copy(m.m, m.m + 9, s.matrix);
  // Set for every row, whether or not the model has a black level; PLHlperInitDefaults checks the
  // flag for the preset.
  s.blackLevel = static_cast<uint16_t>(kStartBlackLevel);
  s.toneCurve = true;  // every CMOS model takes the computed tone curve
  s.perResolutionExposure = false;
  s.linear8 = LinearCurve8(d);
  return s;
}

void HelperPort::InitPipeLineStep1(uint8_t index, uint32_t width, uint32_t height) {
  h_.InitPipeLineStep1(index, static_cast<int32_t>(width), static_cast<int32_t>(height), nullptr, 0, 0);
}

bool HelperPort::Pipeline8Exposure(uint32_t* microseconds) {
  // The shared pointer keeps the pipeline alive while its settings are read under their mutex.
  const std::shared_ptr<PipeLine8> pl = h_.Pipeline8();
  if (!pl || !microseconds) return false;
  std::lock_guard<std::mutex> lock(pl->settingsMutex);
  *microseconds = pl->settings.exposureTime;
  return true;
}

}  // namespace brivo
