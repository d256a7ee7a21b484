// The pipeline settings in the camera's settings store: the settings block
// keys, the black balance of each pixel format, the level range and the
// hardware unsharp mask.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <mutex>

#include "formats/config_store.h"
#include "base/log.h"
#include "base/result.h"
#include "pipeline/helper.h"
#include "pipeline/pipeline.h"
#include "pipeline/tables.h"

namespace brivo {

namespace {

// Reads with defaults; a missing store behaves as a store without a tree.
class Keys {
 public:
  explicit Keys(ConfigStore* store) : store_(store) {}
  // With a null store the default is returned as it stands, without lo and hi being applied, so a
  // default has to lie in its range already. With a store, Gamma=10 against 20 to 180 gives 20,
  // and Gamma=abc gives the default 100.
  int32_t Int(const char* key, int32_t def, int32_t lo, int32_t hi) const {
    return store_ ? store_->GetIntRange(key, def, lo, hi) : def;
  }
  uint32_t UInt(const char* key, uint32_t def, uint32_t lo, uint32_t hi) const {
    return store_ ? store_->GetUInt(key, def, lo, hi) : def;
  }
  uint16_t Short(const char* key, uint16_t def, uint16_t lo, uint16_t hi) const {
    return store_ ? store_->GetShort(key, def, lo, hi) : def;
  }
  // This reader takes no range, so callers limit the byte themselves, as is done for
  // AutoExposureTarget, AePolicy and CG.
  uint8_t Byte(const char* key, uint8_t def) const { return store_ ? store_->GetByte(key, def) : def; }

 private:
  ConfigStore* store_;
};

// Keys with a number in them ("BBG%u", "ExposureTime%d").
#define BRIVO_FORMAT_KEY(buf, pattern, value) std::snprintf(buf, sizeof buf, pattern, value)

}  // namespace

// Starts from a copy of the current record, replaces the fields that have a key and publishes the
// result under the lock. Fields without a key, such as the vignetting values, come through from
// the copy. The flags, aePolicy, aeThreshold and lightFrequency also supply their own defaults, so
// the record has to be filled by PL_DefaultSettings before this runs.
void PL_LoadSettings(PipeLineBase* pl) {
  if (!pl) return;
  const Keys keys(pl->store);
  PipeLineSettings s = pl->SnapshotSettings();

  s.autoExposure = keys.Int("AutoExposureEnable", pl->aeDefault, 0, 1);
  s.aeTarget = std::clamp<uint8_t>(keys.Byte("AutoExposureTarget", 120), 16, 220);
  // Raising the maximum to at least the minimum keeps the range from being empty; if the limits
  // are reversed, only the minimum remains.
  const uint32_t timeMax = std::max(pl->timeMin, pl->timeMax);
  if (pl->perResolutionExposure) {
    // Each resolution has its own key: index 2 reads ExposureTime2 and ignores ExposureTime. The
    // macro applies sizeof to the buffer, so key has to be an array and not a pointer.
    char key[32];
    BRIVO_FORMAT_KEY(key, "ExposureTime%d", static_cast<int>(pl->resolutionIndex));
    s.exposureTime = keys.UInt(key, pl->timeDef, pl->timeMin, timeMax);
  } else {
    s.exposureTime = keys.UInt("ExposureTime", pl->timeDef, pl->timeMin, timeMax);
  }
  s.aeGain = keys.Short("ExposureAGain", pl->gainDef, pl->gainMin, std::max(pl->gainMin, pl->gainMax));

  int32_t gains[3] = {pl->gain[0], pl->gain[1], pl->gain[2]};
  bool gainsRead = false;
  if (pl->colour) {
    if (pl->tempTintMode) {
      s.wbFirst = static_cast<uint32_t>(keys.Int("WhiteBalanceTemp", 6503, 2000, 15000));
      s.wbSecond = static_cast<uint32_t>(keys.Int("WhiteBalanceTint", 1000, 200, 2500));
    } else {
      // The store holds gains centred on 0, the pipeline holds them centred on 128. A stored -200
      // is limited to -127 and becomes 1, 10 becomes 138, and 500 is limited to 127 and becomes
      // 255, so a gain read here is never 0.
      gains[0] = keys.Int("WBGainR", 0, -127, 127) + 128;
      gains[1] = keys.Int("WBGainG", 0, -127, 127) + 128;
      gains[2] = keys.Int("WBGainB", 0, -127, 127) + 128;
      gainsRead = true;
    }
    s.hue = keys.Int("Hue", 0, -180, 180);
    s.saturation = keys.Int("Saturation", 128, 0, 255);
    s.brightness = keys.Int("Brightness", 0, -64, 64);
    s.chrome = keys.Int("MonochromeEnable", 0, 0, 1);
  } else {
    // A mono camera takes fixed neutral values and does not read the colour keys, so Hue=50 in the
    // store still gives 0.
    s.wbFirst = 6503;
    s.wbSecond = 1000;
    s.hue = 0;
    s.saturation = 128;
    s.brightness = 0;
    s.chrome = 1;
    char key[32];
    BRIVO_FORMAT_KEY(key, "BBG%u", static_cast<unsigned>(pl->format));
    // One stored value fills all three channels. Its limit follows the pixel format, so 400
    // becomes 255 in an 8-bit format.
    const uint16_t bb = keys.Short(key, 0, 0, BlackBalanceMax(pl->format));
    s.blackBalance[0] = s.blackBalance[1] = s.blackBalance[2] = bb;
  }
  s.contrast = keys.Int("Contrast", 0, -100, 100);
  s.gamma = keys.Int("Gamma", 100, 20, 180);
  s.flip = static_cast<int32_t>(keys.UInt("MirrorDirection", 0, 0, 3));
  s.aePolicy = std::min<uint8_t>(keys.Byte("AePolicy", s.aePolicy), 3);
  // The current threshold is an int and is limited to 0 to 255 before it is narrowed; otherwise
  // 256 would wrap to 0 as the default. The outer clamp then holds the result to 2 to 15.
  s.aeThreshold =
      std::clamp<uint8_t>(keys.Byte("AeThreshold", static_cast<uint8_t>(std::clamp(s.aeThreshold, 0, 255))), 2, 15);

  auto window = [&keys](PLRect* r, const char* l, const char* t, const char* rt, const char* b) {
    // Sides are fractions of kFractionOne, which is 10000000, so the defaults span 40 to 60
    // percent. That is the same centre window that InitCommon sets in pixels.
    r->left = keys.Int(l, 4000000, 0, kFractionOne);
    r->top = keys.Int(t, 4000000, 0, kFractionOne);
    r->right = keys.Int(rt, 6000000, 0, kFractionOne);
    r->bottom = keys.Int(b, 6000000, 0, kFractionOne);
  };
  window(&s.aeRect, "AERectLeft", "AERectTop", "AERectRight", "AERectBottom");
  window(&s.awbRect, "AWBRectLeft", "AWBRectTop", "AWBRectRight", "AWBRectBottom");
  window(&s.abbRect, "ABBRectLeft", "ABBRectTop", "ABBRectRight", "ABBRectBottom");

  s.lightFrequency =
      static_cast<int32_t>(keys.UInt("HZ50", static_cast<uint32_t>(std::clamp(s.lightFrequency, 0, 2)), 0, 2));

  // Feature flags on top of the defaults.
  uint32_t f = s.featureFlags;
  // The range of 0 to 1 makes 3 count as on and -1 as off. LowNoise below accepts the full integer
  // range instead, so there -1 is on as well.
  const int32_t negative = keys.Int("Negative", (f & kFeatureNegative) ? 1 : 0, 0, 1);
  f = negative ? (f | kFeatureNegative) : (f & ~kFeatureNegative);
  if (pl->hasLowNoise) {
    const int32_t low = keys.Int("LowNoise", pl->lowNoiseDefault ? 1 : 0, INT32_MIN, INT32_MAX);
    f = low ? (f | kFeatureLowNoise) : (f & ~kFeatureLowNoise);
  }
  if (pl->hasCG) {
    // The two low bits select the two flags. Limiting to 2 means the bits are never both set: 9
    // becomes 2, which sets kFeatureCG2 alone.
    const uint8_t cg = std::min<uint8_t>(keys.Byte("CG", pl->cgDefault), 2);
    f = (f & ~(kFeatureCG1 | kFeatureCG2)) | ((cg & 1) ? kFeatureCG1 : 0) | ((cg & 2) ? kFeatureCG2 : 0);
  }
  const int32_t rotate = keys.Int("Rotate", 0, INT32_MIN, INT32_MAX);
  if (rotate == 90) f |= kFeatureRotate90;
  if (rotate == 180) f |= kFeatureRotate180;
  if (rotate == 270) f |= kFeatureRotate270;
  // Only 0 clears the curve bits. A 1 adds the builtin bit to what is already there, so the
  // computed bit of the defaults stays set beside it, and any value other than 0 or 1 selects the
  // computed curve.
  const int32_t tone = keys.Int("ToneMapping", 2, INT32_MIN, INT32_MAX);
  if (tone == 0)
    f &= ~(kFeatureCurveBuiltin | kFeatureCurveComputed);
  else if (tone == 1)
    f |= kFeatureCurveBuiltin;
  else
    f |= kFeatureCurveComputed;
  const uint32_t usm = keys.UInt("USM", 0, 0, kUsmMaxStrength);
  f = (f & ~kFeatureUsmMask) | ((usm << kFeatureUsmShift) & kFeatureUsmMask);
  s.featureFlags = f;

  {
    // The record, expoTime and expoGain change under one lock, so a reader that takes the lock
    // never sees a new record with an old exposure.
    std::lock_guard<std::mutex> lock(pl->settingsMutex);
    pl->settings = s;
    pl->expoTime = s.exposureTime;
    pl->expoGain = s.aeGain;
    // The gains are written back only in gain mode; with temperature and tint, pl->gain stays as
    // it was.
    if (gainsRead) std::copy(gains, gains + 3, pl->gain);
  }
  // Has to follow the publication, because it is given the pipeline and not the local record.
  PL_UpdateColor(pl, false);
}

// Takes one consistent copy under the lock and writes the keys after releasing it, so store writes
// do not hold up threads that need the settings.
void PL_SaveSettings(PipeLineBase* pl) {
  if (!pl || !pl->store) return;
  ConfigStore* st = pl->store;
  PipeLineSettings s;
  int32_t gains[3];
  {
    std::lock_guard<std::mutex> lock(pl->settingsMutex);
    // The live windows are pixel rectangles in the pipeline. They are turned into fractions first,
    // so that the copy taken below holds the windows now in use.
    RectToFraction(&pl->settings.aeRect, pl, pl->aeRect);
    RectToFraction(&pl->settings.awbRect, pl, pl->awbRect);
    RectToFraction(&pl->settings.abbRect, pl, pl->abbRect);
    s = pl->settings;
    std::copy(pl->gain, pl->gain + 3, gains);
  }
  st->PutInt("AutoExposureEnable", s.autoExposure);
  st->PutByte("AutoExposureTarget", s.aeTarget);
  if (pl->perResolutionExposure) {
    char key[32];
    BRIVO_FORMAT_KEY(key, "ExposureTime%d", static_cast<int>(pl->resolutionIndex));
    st->PutInt(key, static_cast<int32_t>(s.exposureTime));
  } else {
    st->PutInt("ExposureTime", static_cast<int32_t>(s.exposureTime));
  }
  st->PutShort("ExposureAGain", s.aeGain);
  if (pl->colour) {
    if (st->WhiteBalanceMode()) {
      st->PutInt("WhiteBalanceTemp", static_cast<int32_t>(s.wbFirst));
      st->PutInt("WhiteBalanceTint", static_cast<int32_t>(s.wbSecond));
    } else {
      // Undoes the offset added on loading: a gain of 108 is written as -20, and the neutral 128
      // as 0.
      st->PutInt("WBGainR", gains[0] - 128);
      st->PutInt("WBGainG", gains[1] - 128);
      st->PutInt("WBGainB", gains[2] - 128);
    }
    st->PutInt("Hue", s.hue);
    st->PutInt("Saturation", s.saturation);
    st->PutInt("Brightness", s.brightness);
  }
  st->PutInt("Contrast", s.contrast);
  st->PutInt("Gamma", s.gamma);
  if (pl->colour) st->PutInt("MonochromeEnable", s.chrome);
  st->PutInt("MirrorDirection", s.flip);
  st->PutByte("AePolicy", s.aePolicy);
  st->PutInt("AeThreshold", s.aeThreshold);

  auto window = [st](const PLRect& r, const char* l, const char* t, const char* rt, const char* b) {
    st->PutInt(l, r.left);
    st->PutInt(t, r.top);
    st->PutInt(rt, r.right);
    st->PutInt(b, r.bottom);
  };
  window(s.aeRect, "AERectLeft", "AERectTop", "AERectRight", "AERectBottom");
  window(s.awbRect, "AWBRectLeft", "AWBRectTop", "AWBRectRight", "AWBRectBottom");
  window(s.abbRect, "ABBRectLeft", "ABBRectTop", "ABBRectRight", "ABBRectBottom");

  const uint32_t f = s.featureFlags;
  st->PutInt("HZ50", s.lightFrequency);
  st->PutInt("Negative", (f & kFeatureNegative) ? 1 : 0);
  if (pl->hasLowNoise) st->PutInt("LowNoise", (f & kFeatureLowNoise) ? 1 : 0);
  st->PutInt("Rotate", (f & kFeatureRotate90) ? 90 : (f & kFeatureRotate180) ? 180 : (f & kFeatureRotate270) ? 270 : 0);
  // With both curve bits set the builtin one wins and 1 is written. Loading 1 over the default
  // flags sets both bits again, so that combination survives a stop and a start.
  st->PutInt("ToneMapping", (f & kFeatureCurveBuiltin) ? 1 : (f & kFeatureCurveComputed) ? 2 : 0);
  if (pl->hasCG) st->PutByte("CG", ((f & kFeatureCG2) ? 2u : 0u) | ((f & kFeatureCG1) ? 1u : 0u));
  st->PutInt("USM", static_cast<int32_t>((f & kFeatureUsmMask) >> kFeatureUsmShift));
}

// The keys carry the format number, so each pixel format keeps its own balance. A mono camera
// writes only the green value under BBG, the one key that loading reads for it.
void SaveBlackBalance(PLHlperBase* helper, uint16_t red, uint16_t green, uint16_t blue, uint8_t format) {
  if (!helper || !helper->store) return;
  ConfigStore* st = helper->store;
  char key[32];
  BRIVO_FORMAT_KEY(key, "BBG%u", static_cast<unsigned>(format));
  if (helper->flags & PYLVEX_FLAG_MONO) {
    st->PutShort(key, green);
    return;
  }
  char keyR[32];
  char keyB[32];
  BRIVO_FORMAT_KEY(keyR, "BBR%u", static_cast<unsigned>(format));
  BRIVO_FORMAT_KEY(keyB, "BBB%u", static_cast<unsigned>(format));
  st->PutShort(keyR, red);
  st->PutShort(key, green);
  st->PutShort(keyB, blue);
}

void SaveCurrentBlackBalance(PLHlperBase* helper, uint8_t format) {
  if (!helper) return;
  // Holding the shared pointer keeps the pipeline alive while its settings are copied, even if the
  // helper replaces it meanwhile.
  const std::shared_ptr<PipeLineBase> pl = helper->Pipeline();
  if (!pl) return;
  const PipeLineSettings s = pl->SnapshotSettings();
  SaveBlackBalance(helper, s.blackBalance[0], s.blackBalance[1], s.blackBalance[2], format);
}

// Packs four channels into one word, channel 0 in the lowest byte: 1, 2, 3, 4 become 0x04030201.
// Only the low 8 bits of each value count, and four times 255 is stored as the signed number -1.
void PutLevelRangeConfig(ConfigStore* store, const uint16_t low[4], const uint16_t high[4]) {
  if (!store) return;
  uint32_t l = 0;
  uint32_t h = 0;
  for (int c = 0; c < 4; ++c) {
    l |= static_cast<uint32_t>(low[c] & 0xFF) << (8 * c);
    h |= static_cast<uint32_t>(high[c] & 0xFF) << (8 * c);
  }
  store->PutInt("LevelRangeLow", static_cast<int32_t>(l));
  store->PutInt("LevelRangeHigh", static_cast<int32_t>(h));
}

// Fills out in the order red, green, blue. A missing key or a null store gives 0, and larger
// values are held to the maximum of the format.
void PLHlperBase::LoadBlackBalance(uint16_t out[3], uint8_t fmt) {
  const Keys keys(store);
  const uint16_t maximum = BlackBalanceMax(fmt);
  char key[32];
  BRIVO_FORMAT_KEY(key, "BBG%u", static_cast<unsigned>(fmt));
  if (flags & PYLVEX_FLAG_MONO) {
    out[0] = out[1] = out[2] = keys.Short(key, 0, 0, maximum);
    return;
  }
  char keyR[32];
  char keyB[32];
  BRIVO_FORMAT_KEY(keyR, "BBR%u", static_cast<unsigned>(fmt));
  BRIVO_FORMAT_KEY(keyB, "BBB%u", static_cast<unsigned>(fmt));
  out[0] = keys.Short(keyR, 0, 0, maximum);
  out[1] = keys.Short(key, 0, 0, maximum);
  out[2] = keys.Short(keyB, 0, 0, maximum);
}

// The word holds the strength in bits 0 to 15, the radius in bits 16 to 23 and the threshold
// above: 0x07000064 is strength 100, radius 0, threshold 7. The setting goes to the device if it
// can sharpen, otherwise into the flags of the running pipeline.
HRESULT PLHlperBase::SetUsm(uint32_t packed) {
  const auto strength = static_cast<uint16_t>(packed & 0xFFFF);
  auto radius = static_cast<uint8_t>((packed >> 16) & 0xFF);
  const auto threshold = static_cast<uint8_t>(packed >> 24);
  if (PLHlperHasHwUsm()) {
    if (strength > kUsmMaxStrength) return E_INVALIDARG;
    if (radius == 0) radius = 2;
    if (radius > 10) return E_INVALIDARG;
    // The comparison comes after radius 0 has become 2, so repeating a request with radius 0 is
    // recognised as unchanged and the device is not called again.
    if (strength == usmStrength && radius == usmRadius && threshold == usmThreshold) return S_FALSE;
    usmStrength = strength;
    usmRadius = radius;
    usmThreshold = threshold;
    const HRESULT hr = PLHlperSetHwUsm(strength, radius, threshold);
    if (Failed(hr)) return hr;
    // Reached only after the device has accepted the values, so a failed call leaves the stored
    // ones alone.
    if (store) {
      store->PutShort("UsmStrength", strength);
      store->PutByte("UsmRadius", radius);
      store->PutByte("UsmThreshold", threshold);
    }
    return S_OK;
  }
  std::shared_ptr<PipeLineBase> pl = Pipeline8();
  if (!pl && ModelHasWideRaw(flags)) pl = Pipeline16();
  if (!pl) return E_UNEXPECTED;
  BRIVO_TRACE("%s: 0x%08x", "PL_SetUSM", packed);
  // Checked after the pipeline lookup, so without a pipeline even a bad strength returns
  // E_UNEXPECTED.
  if (strength > kUsmMaxStrength || radius > 10) return E_INVALIDARG;
  if (radius == 0) radius = 2;
  std::lock_guard<std::mutex> lock(pl->settingsMutex);
  pl->usmRadius = radius;
  pl->usmThreshold = threshold;
  // Clears the old strength before inserting the new one, leaving the other flags alone.
  // PL_SaveSettings later takes it from these bits for the USM key.
  pl->settings.featureFlags = (pl->settings.featureFlags & ~kFeatureUsmMask) |
                              ((static_cast<uint32_t>(strength) << kFeatureUsmShift) & kFeatureUsmMask);
  return S_OK;
}

}  // namespace brivo
