/*
 * Keeps the camera's named presets in memory, writes the whole list to the settings store after a
 * change, and moves presets to and from the running helper. InitPresets has to come first, because
 * it fixes the store, the owner name and the list key. Counting, reading, adding, updating,
 * replacing and loading then start with EnsureList, which reads a pending stored list once. Saving
 * takes its record from GetPresetRecord; loading clamps a stored or factory record and pushes it
 * into the pipeline, the helper and the store. Both directions carry the pixel format inside the
 * settings flags.
 */
#include "pipeline/preset.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>

#include "formats/config_store.h"
#include "base/log.h"
#include "base/result.h"
#include "pipeline/helper.h"

namespace brivo {

namespace {

constexpr uint32_t kFormatBitsShift = 16;
// The mask is 0xF0000: format 3 is held as 0x30000, and the field can carry 0..15.
constexpr uint32_t kFormatBitsMask = 0xFu << kFormatBitsShift;

// This copy reads sizeof b bytes and the one in FromBlock reads kSettingsBytes from the block, so
// both stay in bounds only while kSettingsBytes equals the block's 144 bytes.
PresetSettingsBlock ToBlock(const PipeLineSettings& s) {
  uint8_t bytes[kSettingsBytes];
  EncodeSettings(s, bytes);
  PresetSettingsBlock b;
  std::memcpy(&b, bytes, sizeof b);
  return b;
}

PipeLineSettings FromBlock(const PresetSettingsBlock& b) {
  uint8_t bytes[kSettingsBytes];
  std::memcpy(bytes, &b, sizeof bytes);
  PipeLineSettings s;
  DecodeSettings(bytes, &s);
  return s;
}

// The limits are 31 times 4, 16, 64 and 256, the factors FactoryRecord applies for the RAW flags;
// an unlisted code gets the plain 31.
uint16_t FormatBlackLevelLimit(uint8_t format) {
  switch (format) {
    case 1:
      return 124;
    case 2:
    case 10:
      return 496;
    case 3:
      return 1984;
    case 4:
      return 7936;
    default:
      return 31;
  }
}

// With bit 7 set, the low four bits are the factor and bits 4..6 are dropped: 0x80 gives 0x81,
// 0x93 gives 0x83, 0x8F gives 0x88. Without it the whole byte is held to 1..8, so 0 gives 1 and 12
// gives 8.
uint8_t ClampBinning(uint8_t b) {
  if (b & 0x80) {
    const uint8_t n = std::min<uint8_t>(b & 0x0F, 8);
    return static_cast<uint8_t>(0x80 | (n == 0 ? 1 : n));
  }
  return b == 0 ? 1 : std::min<uint8_t>(b, 8);
}

}  // namespace

void Preset::InitPresets(ConfigStore* store, const char* modelName) {
  presetStore_ = store;
  // Has to be known before the owner name and the list key are formed, as both depend on it.
  // Without a store it is false.
  gainMode_ = store && store->WhiteBalanceMode() == 0;
  const std::string_view name = modelName ? std::string_view(modelName) : std::string_view();
  const size_t n = std::min<size_t>(name.size(), sizeof modelName_ - 1);
  std::memset(modelName_, 0, sizeof modelName_);
  std::memcpy(modelName_, name.data(), n);
  owner_ = PresetOwnerName(std::string_view(modelName_, n), gainMode_);
  presets_.clear();
  listPending_ = store && store->HasTree();
  // The EEPROM block reaches the tree only at the first device start.
  if (listPending_ && store->Kind() != 'e') EnsureList();
}

// The cast is unchecked: it holds only while each Preset is the base part of a PLHlperBase.
PLHlperBase& Preset::Helper() { return static_cast<PLHlperBase&>(*this); }

void Preset::EnsureList() {
  if (!listPending_) return;
  // Cleared before the read, so a missing or rejected list is not tried again. The flag is set
  // only together with a non-null store, which is why presetStore_ is used below without a check.
  listPending_ = false;
  const std::vector<uint8_t> blob = presetStore_->GetBinary(PresetListKey(gainMode_));
  if (blob.empty()) return;
  const PresetListStatus status = DecodePresetList(blob, owner_.data(), presets_);
  if (status != PresetListStatus::kOk) {
    BRIVO_ERROR("%s: stored list ignored (%d)", "Preset", static_cast<int>(status));
    presets_.clear();
  }
}

size_t Preset::PresetCount() {
  EnsureList();
  return presets_.size();
}

// A zeroed record has an empty name, which LoadPreset takes as no such preset.
PresetRecord Preset::PresetAt(size_t index) {
  EnsureList();
  PresetRecord r;
  std::memset(&r, 0, sizeof r);
  if (index < presets_.size()) r = presets_[index];
  return r;
}

// Without a store the result is still 0 and the list lives in memory only.
int Preset::StoreList() {
  std::vector<uint8_t> blob;
  if (!EncodePresetList(owner_.data(), presets_, blob)) return -1;
  if (presetStore_) presetStore_->PutBinary(PresetListKey(gainMode_), blob.data(), blob.size());
  return 0;
}

int Preset::AddPreset(const char* name) {
  EnsureList();
  PLHlperBase& h = Helper();
  if (!h.Pipeline()) return -1;
  PresetRecord r = h.GetPresetRecord();
  SetPresetName(r, name ? std::string_view(name) : std::string_view());
  if (r.name[0] == '\0') return -2;
  // Compares the name as stored, after the cut to 127 characters, so two longer names that differ
  // only beyond that point count as duplicates.
  if (FindPreset(presets_, PresetName(r)) >= 0) return -3;
  try {
    presets_.push_back(r);
  } catch (const std::bad_alloc&) {
    return -1;
  }
  return StoreList();
}

int Preset::UpdatePreset(size_t index) {
  EnsureList();
  PresetRecord r = Helper().GetPresetRecord();
  if (index >= presets_.size()) return -1;
  // GetPresetRecord leaves the name zeroed, so the old one is carried over.
  std::memcpy(r.name, presets_[index].name, sizeof r.name);
  presets_[index] = r;
  return StoreList();
}

int Preset::PutPresetAll(const PresetRecord* records, size_t count) {
  // Clears the pending flag before the list is replaced; a read left for later would overwrite the
  // new records.
  EnsureList();
  if (count != 0 && !records) return -1;
  try {
    presets_.assign(records, records + count);
  } catch (const std::bad_alloc&) {
    return -1;
  }
  // Records from outside: a name must end inside its field.
  for (PresetRecord& r : presets_) TerminatePresetName(r);
  return StoreList();
}

// Values set before the model's hook are defaults it may change; those set after it are the same
// for all models. Bandwidth is not set here, so if the hook leaves it at 0, LoadPreset turns it
// into 90.
PresetRecord Preset::FactoryRecord(PLHlperBase& h) {
  PresetRecord r;
  std::memset(&r, 0, sizeof r);
  SetPresetName(r, "default");
  const std::shared_ptr<PipeLineBase> pl = h.Pipeline();
  PipeLineSettings s;
  PL_DefaultSettings(pl.get(), &s);
  r.settings = ToBlock(s);
  const uint64_t f = h.flags;
  // What the models' own defaults hold; the model's hook may set its own.
  r.triggerModeTime = 5000000;
  r.videoModeTime = h.timeDef;
  if (f & PYLVEX_FLAG_BLACKLEVEL) r.blackLevel = 3;
  h.PLHlperInitDefaults(&r);
  r.denoise = 0;
  r.usmStrength = 0;
  r.usmRadius = 2;
  r.usmThreshold = 0;
  r.binning = 1;
  r.settings.aeThreshold = 5;
  r.aeMaxTime = 350000;
  r.aeMaxGain = 500;
  r.skip = (f & PYLVEX_FLAG_BINSKIP_SUPPORTED) ? 1 : 0;
  r.tecOn = (f & PYLVEX_FLAG_TEC_ONOFF) ? 1 : 0;
  // The first matching flag decides: 3 becomes 12 with RAW10, even if RAW12 is also set, and 48
  // with RAW12 alone. LoadPreset then limits the result to the chosen format.
  if (f & PYLVEX_FLAG_BLACKLEVEL) {
    if (f & PYLVEX_FLAG_RAW10)
      r.blackLevel = static_cast<uint16_t>(r.blackLevel * 4);
    else if (f & PYLVEX_FLAG_RAW12)
      r.blackLevel = static_cast<uint16_t>(r.blackLevel * 16);
    else if (f & PYLVEX_FLAG_RAW14)
      r.blackLevel = static_cast<uint16_t>(r.blackLevel * 64);
    else if (f & PYLVEX_FLAG_RAW16)
      r.blackLevel = static_cast<uint16_t>(r.blackLevel * 256);
  }
  r.lightFrequency = static_cast<uint8_t>(r.settings.lightFrequency);
  return r;
}

int Preset::LoadPreset(int index) {
  EnsureList();
  PLHlperBase& h = Helper();
  const std::shared_ptr<PipeLineBase> pl = h.Pipeline();
  if (!pl) return -1;
  const uint64_t f = h.flags;
  const uint32_t maxFan = h.model ? h.model->maxfanspeed : 0;

  PresetRecord r;
  if (index == -1) {
    r = FactoryRecord(h);
  } else {
    // Other negative indexes are mapped to one past the end, so PresetAt returns zeros and the
    // empty name ends the call.
    r = PresetAt(index < 0 ? presets_.size() : static_cast<size_t>(index));
    if (r.name[0] == '\0') return -1;
  }

  // Clamp every value: a record may come from put_PresetAll unchecked.
  PresetSettingsBlock& s = r.settings;
  s.aeTarget = std::clamp<uint8_t>(s.aeTarget, 16, 220);
  // In gain mode these fields hold packed gains. Red 256 with green 300 is 19661056, which a clamp
  // to 15000 would destroy.
  if (!gainMode_) {
    s.temperature = std::clamp<int32_t>(s.temperature, 2000, 15000);
    s.tint = std::clamp<int32_t>(s.tint, 200, 2500);
  }
  s.hue = std::clamp<int32_t>(s.hue, -180, 180);
  s.saturation = std::clamp<int32_t>(s.saturation, 0, 255);
  s.brightness = std::clamp<int32_t>(s.brightness, -64, 64);
  s.contrast = std::clamp<int32_t>(s.contrast, -100, 100);
  s.gamma = std::clamp<int32_t>(s.gamma, 20, 180);
  if (s.lightFrequency < 0 || s.lightFrequency > 2) s.lightFrequency = 2;
  r.fanSpeed = static_cast<uint8_t>(std::min<uint32_t>(r.fanSpeed, maxFan));
  r.tecTarget = std::clamp<int32_t>(r.tecTarget, -300, 300);
  if (s.aePolicy > 3) s.aePolicy = 1;
  if (s.aeThreshold < 2 || s.aeThreshold > 15) s.aeThreshold = 5;
  if (r.aeMaxTime == 0) r.aeMaxTime = 350000;
  if (r.aeMaxGain == 0) r.aeMaxGain = 500;
  // Runs after the fan clamp: a cooler that is on with a stopped fan gets the model's top fan
  // speed.
  if (r.tecOn && r.fanSpeed == 0) r.fanSpeed = static_cast<uint8_t>(std::min<uint32_t>(maxFan, 0xFF));

  uint8_t format = static_cast<uint8_t>((s.flags & kFormatBitsMask) >> kFormatBitsShift);
  // The four-bit field can reach 15, so the range test has to come before the array access. The
  // fallback is the lowest supported code, then the helper's current format.
  if (format > 11 || !h.supported[format]) {
    for (uint8_t c = 0; c < kPixelFormatCount; ++c) {
      if (h.supported[c]) {
        format = c;
        break;
      }
    }
    if (format > 11 || !h.supported[format]) format = h.format;
  }
  // Needs the final format, so it has to follow the fallback above.
  r.blackLevel = std::min(r.blackLevel, FormatBlackLevelLimit(format));
  r.binning = ClampBinning(r.binning);
  if (r.bandwidth < 1 || r.bandwidth > 100) r.bandwidth = 90;
  r.heat = (f & PYLVEX_FLAG_HEAT) ? static_cast<uint8_t>(std::min<uint32_t>(r.heat, h.PLHlperGetHeatMax())) : 0;
  r.levelRangeMode = (f & PYLVEX_FLAG_LEVEL_RANGE_HARDWARE) ? std::min<uint8_t>(r.levelRangeMode, 2) : 0;
  if (h.model) r.speed = static_cast<uint8_t>(std::min<uint32_t>(r.speed, h.model->maxspeed));

  ConfigStore* store = h.HasStore() ? h.store : nullptr;
  if (store) store->PutByte("PixelFormat", format);

  const PipeLineSettings settings = FromBlock(s);
  PL_PutSettings(pl.get(), &settings);
  PL_SaveSettings(pl.get());

  h.SetMaxAutoExpoTimeAGain(r.aeMaxTime, static_cast<uint16_t>(std::min<uint32_t>(r.aeMaxGain, 0xFFFF)));
  SaveBlackBalance(&h, s.blackBalance[0], s.blackBalance[1], s.blackBalance[2], format);
  h.PLHlperSetLightFrequency(r.lightFrequency);
  h.ReapplyExpo();
  h.PLHlperSetSpeed(r.speed, false);
  h.PLHlperSetSkip(r.skip ? 1 : 0);
  h.SetFanSpeed(r.fanSpeed);
  h.SetTecEnable(r.tecOn ? 1 : 0);
  h.SetTecTarget(r.tecTarget);
  h.SetHeat(r.heat);
  if (h.PLHlperHasHwDenoise()) {
    const uint8_t level = std::min<uint8_t>(r.denoise, 100);
    // An unchanged level is not sent again.
    if (level != h.denoise) h.SetDenoise(level);
  }
  if (h.PLHlperHasHwUsm())
    h.SetUsm(uint32_t{r.usmStrength} | (uint32_t{r.usmRadius} << 16) | (uint32_t{r.usmThreshold} << 24));
  // The inner max keeps the upper bound at or above timeMin, since std::clamp is undefined when
  // the bounds are reversed.
  h.triggerModeTime = std::clamp(r.triggerModeTime, h.timeMin, std::max(h.timeMin, h.timeMax));
  h.videoModeTime = std::clamp(r.videoModeTime, h.timeMin, std::max(h.timeMin, h.timeMax));
  if (f & PYLVEX_FLAG_BLACKLEVEL) h.SetBlackLevel(r.blackLevel);
  h.SetCG(static_cast<uint8_t>(((s.flags & kFeatureCG1) ? 1 : 0) | ((s.flags & kFeatureCG2) ? 2 : 0)));
  h.SetLowNoise((s.flags & kFeatureLowNoise) ? 1 : 0);
  h.PLHlperSetBinning(r.binning);
  if (f & PYLVEX_FLAG_PRECISE_FRAMERATE) {
    h.PLHlperSetBandwidth(r.bandwidth, 0);
    if (store) store->PutByte("Bandwidth", r.bandwidth);
    const uint32_t precise = h.FixPrecise(r.preciseFrameRate);
    h.SetPrecise(precise);
    // Stores h.precise as it stands after SetPrecise, not the local value.
    if (store) store->PutPrecise(static_cast<int32_t>(h.precise), h.resolutionIndex, h.IsHighBitDepth());
  }
  if (f & PYLVEX_FLAG_LEVEL_RANGE_HARDWARE) {
    uint16_t low[4], high[4];
    for (int c = 0; c < 4; ++c) {
      low[c] = s.levelLow[c];
      high[c] = s.levelHigh[c];
    }
    h.SetLevelRangeV2(r.levelRangeMode, &h.levelRangeRect, low, high);
  }
  int32_t globalReset = 0;
  // The getter serves as a probe: its value is ignored, and a failure means the mode is not set.
  if (!Failed(h.PLHlperGetGlobalResetMode(&globalReset))) h.PLHlperSetGlobalResetMode(r.globalReset ? 1 : 0);
  h.format = format;
  return 0;
}

// ---------------------------------------------------------------------------
// The current settings as a record.

PresetRecord PLHlperBase::GetPresetRecord() {
  PresetRecord r;
  std::memset(&r, 0, sizeof r);
  const std::shared_ptr<PipeLineBase> pl = Pipeline();
  PipeLineSettings s;
  std::memset(&s, 0, sizeof s);
  if (pl) PL_GetSettings(pl.get(), &s);
  r.settings = ToBlock(s);
  // Replaces only the format bits: flags 0x1 with format 2 become 0x20001, which LoadPreset reads
  // back.
  r.settings.flags = (r.settings.flags & ~kFormatBitsMask) | (uint32_t{format} << kFormatBitsShift);
  r.lightFrequency = static_cast<uint8_t>(s.lightFrequency);
  r.speed = static_cast<uint8_t>(speed);
  r.skip = skip ? 1 : 0;
  r.fanSpeed = static_cast<uint8_t>(std::min<uint32_t>(fanSpeed, model ? model->maxfanspeed : 0));
  r.tecOn = tecOn ? 1 : 0;
  r.binning = PLHlperGetBinning();
  if (flags & PYLVEX_FLAG_BLACKLEVEL) r.blackLevel = blackLevel;
  r.tecTarget = std::clamp<int32_t>(tecTarget, -300, 300);
  r.triggerModeTime = triggerModeTime;
  r.videoModeTime = videoModeTime;
  r.aeMaxTime = aeMaxTime;
  r.aeMaxGain = aeMaxGain;
  r.preciseFrameRate = precise;
  r.bandwidth = bandwidth;
  r.denoise = denoise;
  // The record's field is unsigned, so a negative heat is kept as 0 rather than wrapping to a
  // large level.
  if (flags & PYLVEX_FLAG_HEAT) r.heat = static_cast<uint8_t>(std::max<int16_t>(heat, 0));
  int32_t globalReset = 0;
  if (!Failed(PLHlperGetGlobalResetMode(&globalReset)) && globalReset != 0) r.globalReset = 1;
  r.usmStrength = usmStrength;
  r.usmRadius = usmRadius;
  r.usmThreshold = usmThreshold;
  if (flags & PYLVEX_FLAG_LEVEL_RANGE_HARDWARE) r.levelRangeMode = static_cast<uint8_t>(levelRangeMode);
  return r;
}

}  // namespace brivo
