// The options that need code of their own: their checks depend on the value,
// on the model's formats or on each other, so they do not fit the table's one
// order of checks (options_table.cpp). Options that change the stream's shape
// restart it around the change; they are refused on the camera's own stream
// threads, which a stop would have to join from inside themselves.
#include <sched.h>

#include <algorithm>

#include "base/log.h"
#include "base/process.h"
#include "base/result.h"
#include "camera/options.h"

namespace brivo {

namespace {

constexpr uint64_t kFlagRaw8 = 0x80000000ULL;  // the 8-bit raw format (code 0)

constexpr int32_t kSequencerTime = PYLVEX_OPTION_SEQUENCER_EXPOTIME;
constexpr int32_t kSequencerGain = PYLVEX_OPTION_SEQUENCER_EXPOGAIN;
// The top byte tells the two sequencer options apart; the rest of the code is the step number.
constexpr int32_t kStepCodeMask = static_cast<int32_t>(0xFF000000u);

// Clears the old rotation bit and sets the new one under a single lock, so that two bits are never
// set together; RotationOf would report only the first of them. 0 degrees just clears.
void PL_SetRotate(PipeLineBase* pl, int degrees) {
  const uint32_t bit = degrees == 90    ? kFeatureRotate90
                       : degrees == 180 ? kFeatureRotate180
                       : degrees == 270 ? kFeatureRotate270
                                        : 0;
  std::lock_guard<std::mutex> lock(pl->settingsMutex);
  pl->settings.featureFlags = (pl->settings.featureFlags & ~kFeatureRotateMask) | bit;
}

// The data format option 6 selects: the 8-bit kind for 0, the model's first
// wide kind otherwise; -1 when the model has none of that kind.
int BitDepthFormat(uint64_t f, bool wide) {
  // Raw comes before GMCY, so a model with both 8-bit kinds gets kFormatRaw8.
  if (!wide) {
    if (f & kFlagRaw8) return kFormatRaw8;
    if (f & PYLVEX_FLAG_GMCY8) return kFormatGmcy8;
    return -1;
  }
  // The order decides for models with several wide formats: one with RAW10 and RAW12 gets RAW10
  // for any non-zero value.
  if (f & PYLVEX_FLAG_RAW10) return kFormatRaw10;
  if (f & PYLVEX_FLAG_RAW12) return kFormatRaw12;
  if (f & PYLVEX_FLAG_RAW14) return kFormatRaw14;
  if (f & PYLVEX_FLAG_RAW16) return kFormatRaw16;
  if (f & PYLVEX_FLAG_GMCY12) return kFormatGmcy12;
  return -1;
}

// Shift of an 8-bit black level up to the model's widest raw depth.
int BlackLevelShift(uint64_t f) {
  // The shift is the depth less 8, so 10 bits give 2 and 12 bits give 4. The first flag found
  // wins: a model with RAW10 and RAW12 shifts by 2.
  if (f & PYLVEX_FLAG_RAW10) return 2;
  if (f & (PYLVEX_FLAG_RAW12 | PYLVEX_FLAG_GMCY12)) return 4;
  if (f & PYLVEX_FLAG_RAW14) return 6;
  return 8;
}

// The pixel-format change of options 6 and 26. A stopped camera keeps the
// pipeline it has until the next start rebuilds it for the new format; the
// two-format rule that looks at that pipeline would then refuse the way back
// to 8 bits, so the format is taken here as well.
void ChangePixelFormat(PLHlperBase* h, uint8_t format, bool started) {
  SetPixelFormat(h, format, false, started);
  // Only a stopped camera whose format has not changed yet goes on, and only to a format the model
  // supports. The lines below then switch the pipeline before the device's bit depth follows and
  // the current black level is put again.
  if (started || h->format == format || !h->supported[format]) return;
  h->SwitchPipeline(format, false, false);
  h->PLHlperSetBitDepth(IsWideFormat(format) ? 1 : 0);
  h->SetBlackLevel(h->blackLevel);
}

// The demosaic option's targets: both methods, the video one, the still one.
enum class Methods { kBoth, kVideo, kStill };

}  // namespace

// Looks at the top byte only, so codes with step 0 or 255 match as well and are answered by
// SequencerStep with E_INVALIDARG.
bool OptionOps::IsSequencerStep(int32_t code) {
  return (code & kStepCodeMask) == kSequencerTime || (code & kStepCodeMask) == kSequencerGain;
}

// The step and the value's range are checked before the sequencer itself. A device without one
// therefore answers E_INVALIDARG to a bad value and E_NOTIMPL to a good one.
HRESULT OptionOps::SequencerStep(BaseImpl& c, int32_t code, int value) {
  CUsb& dev = *c.device;
  const bool time = (code & kStepCodeMask) == kSequencerTime;
  const uint32_t step = static_cast<uint32_t>(code) & 0xFFFFFFu;
  const uint32_t v = static_cast<uint32_t>(value);
  BRIVO_TRACE(time ? "SEQUENCER_EXPOTIME: %u, %u" : "SEQUENCER_EXPOGAIN: %u, %u", step, v);
  if (step < 1 || step > 254) return E_INVALIDARG;
  if (time) {
    unsigned lo = 0, hi = 0;
    if (Failed(c.get_ExpTimeRange(&lo, &hi, nullptr)) || v < lo || v > hi) return E_INVALIDARG;
    if (!dev.HasSequencer() || dev.IsDefault(DeviceOp::k_put_SequencerExpoTime)) return E_NOTIMPL;
    return dev.put_SequencerExpoTime(step, v);
  }
  unsigned short lo = 0, hi = 0;
  // A negative gain has become a huge unsigned number by now and fails against the 16-bit upper
  // limit.
  if (Failed(c.get_ExpoAGainRange(&lo, &hi, nullptr)) || v < lo || v > hi) return E_INVALIDARG;
  if (!dev.HasSequencer() || dev.IsDefault(DeviceOp::k_put_SequencerExpoGain)) return E_NOTIMPL;
  return dev.put_SequencerExpoGain(step, v);
}

HRESULT OptionOps::ThreadPriority(BaseImpl& c, int value) {
  if (value < 0) return E_INVALIDARG;
  // The value packs the policy above the priority: 0x00010032 is policy 1 with priority 50. On
  // Linux policy 0 allows priority 0 only, so 0 is the one value accepted for it.
  const int policy = value >> 16;
  const int priority = value & 0xFFFF;
  if (policy > 2) return E_INVALIDARG;
  if (priority < sched_get_priority_min(policy) || priority > sched_get_priority_max(policy)) return E_INVALIDARG;
  if (value == c.threadPriority) return S_FALSE;
  c.threadPriority = value;
  // The lock is held across joinable() and native_handle(), so that a thread is not joined between
  // the two. Threads that are not running are passed over; the value stays in c.threadPriority.
  std::lock_guard<std::mutex> lock(c.threadsLock);
  if (c.grabberThread.joinable()) ApplyThreadPriority(c.grabberThread.native_handle(), value);
  if (c.fillBufferThread.joinable()) ApplyThreadPriority(c.fillBufferThread.native_handle(), value);
  return S_OK;
}

HRESULT OptionOps::BitDepth(BaseImpl& c, int value) {
  PLHlperBase& h = *c.helper;
  const uint64_t f = c.Flags();
  BRIVO_TRACE("OPTION_BITDEPTH: %d", value);
  if (!ModelHasWideRaw(f)) return E_NOTIMPL;
  // Any non-zero value means the model's first wide format, not the widest. A camera running RAW12
  // on a model that also has RAW10 therefore changes to RAW10 when 1 is put.
  const int format = BitDepthFormat(f, value != 0);
  if (format < 0) return E_INVALIDARG;
  if (format == h.format) {
    BRIVO_TRACE("OPTION_BITDEPTH: ignore, %d", value);
    return S_FALSE;
  }
  return RestartAround(c, [&] { ChangePixelFormat(&h, static_cast<uint8_t>(format), c.started.load()); });
}

HRESULT OptionOps::Trigger(BaseImpl& c, int value) {
  PLHlperBase& h = *c.helper;
  CUsb& dev = *c.device;
  const uint64_t f = c.Flags();
  BRIVO_TRACE("OPTION_TRIGGER: %d", value);
  // The unsigned comparison refuses negative values as well.
  if (static_cast<uint32_t>(value) > 3) return E_INVALIDARG;
  const bool deviceTrigger = (f & kTriggerFlags) != 0;
  bool combined = false;
  bool external = false;
  // Value 3 needs both a sequencer and a device trigger. Without a device trigger only 0 and 1
  // pass; with one, value 1 also needs the software trigger flag, and 2 and 3 need the external
  // one.
  if (value == 3) {
    if (!dev.HasSequencer() || !deviceTrigger) return E_NOTIMPL;
    combined = true;
    external = true;
  } else if (deviceTrigger) {
    if (value == 1 && !(f & PYLVEX_FLAG_TRIGGER_SOFTWARE)) return E_NOTIMPL;
    external = value == 2;
  } else if (value == 2) {
    return E_NOTIMPL;
  }
  if (external) {
    if (!(f & PYLVEX_FLAG_TRIGGER_EXTERNAL)) return E_NOTIMPL;
    // Values 2 and 3 are both kept as triggerMode 2 and differ only in triggerVariant, so going
    // from 3 to 2 is a real change and not S_FALSE.
    if (dev.triggerMode == 2 && (dev.triggerVariant != 0) == combined) return S_FALSE;
  } else if (value == dev.triggerMode) {
    return S_FALSE;
  }
  const uint8_t mode = external ? 2 : static_cast<uint8_t>(value);
  return RestartAround(c, [&] {
    {
      // Empties the frame rate window and the loss counters, so that frames from the old trigger
      // mode do not count in the new one's figures.
      auto& rate = c.frameRate;
      std::lock_guard<std::mutex> lock(rate.mutex);
      rate.firstFrameTime = 0;
      rate.total = 0;
      rate.droppedByLimit = 0;
      rate.sequenceGaps = 0;
      rate.lastSequence = 0;
      rate.trackingStarted = 0;
      rate.oldest = rate.nextSlot = rate.count = 0;
    }
    dev.triggerMode = mode;
    dev.triggerVariant = combined ? 1 : 0;
    // Comes after the new mode and variant are stored, so the exposure time is applied with them
    // in force.
    if (deviceTrigger) h.ReapplyExpoTime();
    if (f & PYLVEX_FLAG_DDR) c.DdrRealtime();
    if (c.started.load()) dev.Rearm();
  });
}

HRESULT OptionOps::Rgb(BaseImpl& c, int value) {
  PLHlperBase& h = *c.helper;
  const uint64_t f = c.Flags();
  if (static_cast<uint32_t>(value) > 4) return E_INVALIDARG;
  BRIVO_TRACE("OPTION_RGB: %d", value);
  // Value 4 appears in both checks and needs a wide raw format and a mono sensor together.
  if ((value == 1 || value == 4) && !ModelHasWideRaw(f)) return E_NOTIMPL;
  if ((value == 3 || value == 4) && !(f & PYLVEX_FLAG_MONO)) return E_NOTIMPL;
  // Compared before the stream is looked at, so putting the value in force on a running camera
  // gives S_FALSE and not E_UNEXPECTED.
  if (value == h.outputFormat) return S_FALSE;
  if (c.started.load()) return E_UNEXPECTED;
  h.outputFormat = static_cast<uint8_t>(value);
  return S_OK;
}

namespace {

// Shared body of the three demosaic options. The pipeline comes in as a shared_ptr by value, which
// keeps it alive until the call returns even if the camera switches to another one meanwhile.
HRESULT PutDemosaic(BaseImpl& c, std::shared_ptr<PipeLineBase> pl, Methods which, int value) {
  if (c.Flags() & PYLVEX_FLAG_MONO) return E_NOTIMPL;
  if (pl) {
    const bool videoSame = value == pl->videoMethod;
    const bool stillSame = value == pl->stillMethod;
    // For both methods S_FALSE needs both to match: with video at 2 and still at 1, putting 2 goes
    // on and changes the still method.
    if ((which == Methods::kBoth && videoSame && stillSame) || (which == Methods::kVideo && videoSame) ||
        (which == Methods::kStill && stillSame))
      return S_FALSE;
  }
  if (!pl) return E_UNEXPECTED;
  const uint8_t method = static_cast<uint8_t>(value);
  if (method > 3) return E_INVALIDARG;
  // The frame lock: a frame reads the method while it demosaics.
  std::lock_guard<std::recursive_mutex> lock(pl->frameMutex);
  if (which != Methods::kStill) pl->videoMethod = method;
  if (which != Methods::kVideo) pl->stillMethod = method;
  return S_OK;
}

}  // namespace

HRESULT OptionOps::Demosaic(BaseImpl& c, int value) { return PutDemosaic(c, c.Pipe(), Methods::kBoth, value); }
HRESULT OptionOps::DemosaicVideo(BaseImpl& c, int value) { return PutDemosaic(c, c.Pipe(), Methods::kVideo, value); }
HRESULT OptionOps::DemosaicStill(BaseImpl& c, int value) { return PutDemosaic(c, c.Pipe(), Methods::kStill, value); }

HRESULT OptionOps::BlackLevel(BaseImpl& c, int value) {
  PLHlperBase& h = *c.helper;
  const uint64_t f = c.Flags();
  uint16_t current = 0;
  // Decided before the model flag, so a model without the black level option answers S_FALSE to
  // the value it reports and E_NOTIMPL to others.
  if (!Failed(h.GetBlackLevel(&current)) && value == current) return S_FALSE;
  if (!(f & PYLVEX_FLAG_BLACKLEVEL)) return E_NOTIMPL;
  // The caller counts in 8-bit steps while the camera runs an 8-bit format. On a RAW12 model 200
  // becomes 200 << 4 = 3200, and 5000 becomes 80000 and is refused. In 64 bits the shift cannot
  // overflow; in a wide format the value is used unshifted.
  int64_t level = value;
  if (ModelHasWideRaw(f) && !IsWideFormat(h.format)) level <<= BlackLevelShift(f);
  // Out of 16 bits the level would wrap into range.
  if (level < 0 || level > 0xFFFF) return E_INVALIDARG;
  return h.SetBlackLevel(static_cast<uint16_t>(level));
}

HRESULT OptionOps::Binning(BaseImpl& c, int value) {
  PLHlperBase& h = *c.helper;
  BRIVO_TRACE("OPTION_BINNING: 0x%08x", static_cast<uint32_t>(value));
  const bool sum = value >= 1 && value <= 8;
  const bool average = value >= 0x81 && value <= 0x88;
  if (!sum && !average) return E_INVALIDARG;
  // Averaging over one is the same as no binning, so 0x81 is stored as 1; switching between the
  // two is S_FALSE and causes no restart.
  const uint8_t binning = static_cast<uint8_t>(value == 0x81 ? 1 : value);
  if (binning == h.PLHlperGetBinning()) return S_FALSE;
  return RestartAround(c, [&] {
    h.PLHlperSetBinning(binning);
    // Dark frame and gains no longer fit the frame geometry.
    h.SetFfcStatus(0xFFFFFFFFu);
    h.SetDfcStatus(0xFFFFFFFFu);
  });
}

HRESULT OptionOps::Rotate(BaseImpl& c, int value) {
  BRIVO_TRACE("OPTION_ROTATE: %d", value);
  if (value != 0 && value != 90 && value != 180 && value != 270) return E_INVALIDARG;
  const auto pl = c.Pipe();
  if (!pl) return E_UNEXPECTED;
  const int current = RotationOf(pl->SnapshotSettings().featureFlags);
  const bool turned = current == 90 || current == 270;
  const bool turns = value == 90 || value == 270;
  // Only a turn between landscape and portrait changes the frame's shape.
  if (turned == turns) {
    PL_SetRotate(pl.get(), value);
    return S_OK;
  }
  return RestartAround(c, [&] { PL_SetRotate(pl.get(), value); });
}

HRESULT OptionOps::ConversionGain(BaseImpl& c, int value) {
  PLHlperBase& h = *c.helper;
  const uint64_t f = c.Flags();
  if (!(f & PYLVEX_FLAG_CG)) return E_NOTIMPL;
  // Value 2 exists only on models with the HDR flag; the others accept 0 and 1.
  const int maximum = (f & PYLVEX_FLAG_CGHDR) ? 2 : 1;
  if (value < 0 || value > maximum) return E_INVALIDARG;
  if (value == h.GetCG()) return S_FALSE;
  return h.SetCG(static_cast<uint8_t>(value));
}

HRESULT OptionOps::PixelFormat(BaseImpl& c, int value) {
  PLHlperBase& h = *c.helper;
  // Must come before the lookup below, since the value indexes h.supported. The cast also turns
  // negative values into numbers beyond the count.
  if (static_cast<uint32_t>(value) >= kPixelFormatCount) return E_INVALIDARG;
  const uint8_t format = static_cast<uint8_t>(value);
  if (!h.supported[format]) return E_NOTIMPL;
  if (format == h.format || h.supportedCount <= 1) return S_FALSE;
  return RestartAround(c, [&] { ChangePixelFormat(&h, format, c.started.load()); });
}

HRESULT OptionOps::Factory(BaseImpl& c, int value) {
  BRIVO_TRACE("%s", "OPTION_FACTORY");
  if (value != 0) return E_INVALIDARG;
  // Checked before the preset is touched, so a refused call changes no setting.
  if (c.RestartRefusedHere()) return E_WRONG_THREAD;
  return c.LoadPreset(-1);
}

HRESULT OptionOps::IoSetting(BaseImpl& c, int value) { return c.io ? c.io->PutIoSetting(value) : E_NOTIMPL; }

HRESULT OptionOps::PreciseFrameRate(BaseImpl& c, int value) {
  PLHlperBase& h = *c.helper;
  CUsb& dev = *c.device;
  BRIVO_TRACE("OPTION_PRECISE_FRAMERATE: %d", value);
  if (!(c.Flags() & PYLVEX_FLAG_PRECISE_FRAMERATE)) return E_NOTIMPL;
  // With neither limit implemented the range is 1 to 0, which no rate satisfies, so the call ends
  // in E_INVALIDARG.
  const uint32_t low = dev.IsDefault(DeviceOp::k_GetPreciseFrameRateMin) ? 1 : dev.GetPreciseFrameRateMin();
  const uint32_t high = dev.IsDefault(DeviceOp::k_GetPreciseFrameRateMax) ? 0 : dev.GetPreciseFrameRateMax();
  const uint32_t rate = static_cast<uint32_t>(value);
  if (value < 0 || rate < low || rate > high) return E_INVALIDARG;
  if (rate == h.precise) return S_FALSE;
  const uint32_t minimum = h.PLHlperGetMinPreciseFrameRate();
  const uint32_t maximum = h.PLHlperGetMaxPreciseFrameRate();
  // A rate inside the device's range but outside the helper's present limits is pulled in rather
  // than refused: 300 with limits 10 to 250 becomes 250. The inner std::max keeps the bounds in
  // order, as std::clamp is undefined when the upper one is smaller.
  const uint32_t clamped = std::clamp(rate, minimum, std::max(minimum, maximum));
  // The clamped rate may already be in force although the requested one was not; then neither the
  // device nor the store is written.
  if (clamped == h.precise) {
    BRIVO_TRACE("%s: ignore, %u, min = %u, max = %u", "SetPreciseLoose", rate, minimum, maximum);
    return S_FALSE;
  }
  h.SetPrecise(clamped);
  // Saves h.precise as it stands after the change, not the caller's number, and files it by
  // resolution and by whether a 16-bit pipeline is running.
  if (ConfigStore* store = c.Store())
    store->PutPrecise(static_cast<int32_t>(h.precise), h.resolutionIndex, h.Pipeline16() != nullptr);
  return S_OK;
}

HRESULT OptionOps::Reload(BaseImpl& c, int value) {
  CUsb& dev = *c.device;
  BRIVO_TRACE("PYLVEX_OPTION_RELOAD: %d", value);
  if (!dev.HasReload()) return E_NOTIMPL;
  // Reload needs a trigger mode; with triggerMode 0 it is refused before the device is asked.
  if (dev.triggerMode == 0) return E_UNEXPECTED;
  return dev.Reload(value);
}

HRESULT OptionOps::SequencerNumber(BaseImpl& c, int value) {
  BRIVO_TRACE("SEQUENCER_NUMBER: %d", value);
  // One more than the highest step SequencerStep accepts, 254. The range is checked ahead of the
  // sequencer, as it is there.
  if (value < 1 || value > 255) return E_INVALIDARG;
  if (!c.device->HasSequencer()) return E_NOTIMPL;
  return c.device->put_SequencerNumber(static_cast<uint16_t>(value));
}

HRESULT OptionOps::Denoise(BaseImpl& c, int value) {
  PLHlperBase& h = *c.helper;
  BRIVO_TRACE("DENOISE: %d", value);
  if (value < 0 || value > 100) return E_INVALIDARG;
  // Precedes the device check, so the stored value gives S_FALSE even on a device without denoise.
  if (value == h.denoise) return S_FALSE;
  if (!c.device->HasDenoise()) return E_NOTIMPL;
  return h.SetDenoise(static_cast<uint8_t>(value));
}

HRESULT OptionOps::Heat(BaseImpl& c, int value) {
  PLHlperBase& h = *c.helper;
  BRIVO_TRACE("HEAT: %d", value);
  if (!(c.Flags() & PYLVEX_FLAG_HEAT)) return E_NOTIMPL;
  // The sign is tested first because the cast would turn a negative value into a large one; the
  // upper limit comes from the model's helper.
  if (value < 0 || static_cast<uint32_t>(value) > h.PLHlperGetHeatMax()) return E_INVALIDARG;
  if (value == h.heat) return S_FALSE;
  return h.SetHeat(value);
}

// Takes the level in the sensor's own scale, without the shift BlackLevel applies: 3200 here
// corresponds to 200 there on a RAW12 model running 8 bits.
HRESULT OptionOps::BlackLevelRaw(BaseImpl& c, int value) {
  PLHlperBase& h = *c.helper;
  const bool supported = (c.Flags() & PYLVEX_FLAG_BLACKLEVEL) != 0;
  if (supported && value == h.blackLevel) return S_FALSE;
  // A model without the flag gets E_NOTIMPL for a value beyond 16 bits, while a value within them
  // is passed to SetBlackLevel, whose answer is returned.
  if (value < 0 || value > 0xFFFF) return supported ? E_INVALIDARG : E_NOTIMPL;
  return h.SetBlackLevel(static_cast<uint16_t>(value));
}

}  // namespace brivo
