#include "models/cmos/sensor18m.h"

namespace brivo::sensor18m {

HRESULT ReadTemperature(CCmos* dev, int16_t* tenths) {
  if (!tenths) return E_POINTER;
  HRESULT hr = dev->bWriteSensor(kTemperatureControl, 0x0011);
  if (hr < 0) return hr;
  uint16_t raw = 0;
  hr = dev->ReadSensor(kTemperatureReading, &raw);
  if (hr < 0) return hr;
  return TemperatureTenths(raw, tenths) ? S_OK : E_FAIL;
}

HRESULT WriteGain(CCmos* dev, uint16_t percent, bool half) {
  HRESULT hr = dev->bWriteSensor(kHold, 0x0100);
  if (hr >= 0) hr = dev->bWriteSensor(kGlobalGain, GainToStageCode(percent, half));
  const HRESULT release = dev->bWriteSensor(kHold, 0);
  return hr < 0 ? hr : release;
}

}  // namespace brivo::sensor18m
