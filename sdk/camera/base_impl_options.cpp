// Options and IO control: the generic option pair with every option code, the
// IO-control front end, the shortcuts that stand for options (bit depth, pixel
// format), the trigger and video mode times, the process flags, the
// application's demosaic, histogram and raw-frame callbacks, the frame
// counters, the device feature queries, the raw vendor request and the device
// reset.
//
// Most options only check their value and hand it to the owner of the
// setting. Options that change the stream's shape restart it around the
// change; they are refused on the camera's own stream threads, which a stop
// would have to join from inside themselves.
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "camera/base_impl.h"
#include "camera/stream_worker.h"
#include "base/log.h"
#include "base/process.h"
#include "base/result.h"
#include "usb/cusb.h"

namespace brivo {

namespace {

constexpr uint64_t kFlagRaw8 = 0x80000000ULL;  // the 8-bit raw format (code 0)
// A model with any one of these flags accepts the frame memory realtime option.
constexpr uint64_t kFlagFrameMemoryKinds = PYLVEX_FLAG_CCD_INTERLACED | PYLVEX_FLAG_ROI_HARDWARE | PYLVEX_FLAG_MONO;

constexpr int32_t kSequencerTime = PYLVEX_OPTION_SEQUENCER_EXPOTIME;
constexpr int32_t kSequencerGain = PYLVEX_OPTION_SEQUENCER_EXPOGAIN;
// The top byte tells the two sequencer codes from the others; the low 24 bits are left for the
// step number.
constexpr int32_t kStepCodeMask = static_cast<int32_t>(0xFF000000u);

// Any nonzero value means on, so 1, 2 and -1 are the same to the switch options.
bool Switch(int v) { return v != 0; }

// The restart around a change of the stream's shape: stop a started stream,
// change, mark it started again and start it without reopening the device,
// as one sequence. A failed restart leaves the camera marked started without
// threads and is reported, so that the caller does not take it for a change
// in force.
template <class Change>
HRESULT RestartAround(BaseImpl& c, Change&& change) {
  // Other success codes are folded into S_OK, because put_Option uses S_FALSE for a value that was
  // already in force.
  const HRESULT hr = StreamWorker::Restart(c, false, false, change);
  return Failed(hr) ? hr : S_OK;
}

// Rotation in degrees from the feature flag word.
int RotationOf(uint32_t featureFlags) {
  // The first bit found wins. No rotation bit means 0 degrees.
  if (featureFlags & kFeatureRotate90) return 90;
  if (featureFlags & kFeatureRotate180) return 180;
  if (featureFlags & kFeatureRotate270) return 270;
  return 0;
}

// Clears the whole rotation mask before setting one bit, so two angles are never set together; an
// angle other than 90, 180 or 270 leaves none. The lock keeps the read and write of the flag word
// in one piece, since the tone curve option changes other bits of the same word.
void PL_SetRotate(PipeLineBase* pl, int degrees) {
  const uint32_t bit = degrees == 90    ? kFeatureRotate90
                       : degrees == 180 ? kFeatureRotate180
                       : degrees == 270 ? kFeatureRotate270
                                        : 0;
  std::lock_guard<std::mutex> lock(pl->settingsMutex);
  pl->settings.featureFlags = (pl->settings.featureFlags & ~kFeatureRotateMask) | bit;
}

// Turns the two curve bits back into the option's value: 1 for the built-in curve, 2 for the
// computed one, 0 for none. It is the reverse of the mapping in the tone curve case of put_Option.
int CurveOf(uint32_t featureFlags) {
  if (featureFlags & kFeatureCurveBuiltin) return 1;
  if (featureFlags & kFeatureCurveComputed) return 2;
  return 0;
}

// The data format option 6 selects: the 8-bit kind for 0, the model's first
// wide kind otherwise; -1 when the model has none of that kind.
int BitDepthFormat(uint64_t f, bool wide) {
  if (!wide) {
    if (f & kFlagRaw8) return kFormatRaw8;
    if (f & PYLVEX_FLAG_GMCY8) return kFormatGmcy8;
    return -1;
  }
  // The order decides for a model with several wide formats: with both RAW10 and RAW12 flagged,
  // option 6 picks RAW10. The others can still be chosen by the pixel format option.
  if (f & PYLVEX_FLAG_RAW10) return kFormatRaw10;
  if (f & PYLVEX_FLAG_RAW12) return kFormatRaw12;
  if (f & PYLVEX_FLAG_RAW14) return kFormatRaw14;
  if (f & PYLVEX_FLAG_RAW16) return kFormatRaw16;
  if (f & PYLVEX_FLAG_GMCY12) return kFormatGmcy12;
  return -1;
}

// Shift of an 8-bit black level up to the model's widest raw depth.
int BlackLevelShift(uint64_t f) {
  // Each shift is the depth minus 8: 10 bits give 2, 12 give 4, 14 give 6, and whatever is left
  // counts as 16 bits and gives 8.
  if (f & PYLVEX_FLAG_RAW10) return 2;
  if (f & (PYLVEX_FLAG_RAW12 | PYLVEX_FLAG_GMCY12)) return 4;
  if (f & PYLVEX_FLAG_RAW14) return 6;
  return 8;
}

// The demosaic option's targets: both methods, the video one, the still one.
enum class Methods { kBoth, kVideo, kStill };

}  // namespace

// ---------------------------------------------------------------------------
// Shortcuts of the restart options.

namespace {

// The pixel-format change of options 6 and 26. A stopped camera keeps the
// pipeline it has until the next start rebuilds it for the new format; the
// two-format rule that looks at that pipeline would then refuse the way back
// to 8 bits, so the format is taken here as well.
void ChangePixelFormat(PLHlperBase* h, uint8_t format, bool started) {
  SetPixelFormat(h, format, false, started);
  // Nothing is left to do when the camera is started, when the call above already took the format,
  // or when the model lacks it.
  if (started || h->format == format || !h->supported[format]) return;
  h->SwitchPipeline(format, false, false);
  // Bit depth and black level follow the format, so they are set after the pipeline switch. The
  // black level keeps its stored number and is only applied again.
  h->PLHlperSetBitDepth(IsWideFormat(format) ? 1 : 0);
  h->SetBlackLevel(h->blackLevel);
}

}  // namespace

// The value is reduced to 0 or 1 here. The result is that of put_Option, so S_FALSE means the
// depth was already in force.
HRESULT BaseImpl::put_BitDepth(int bBitDepth) { return put_Option(PYLVEX_OPTION_BITDEPTH, bBitDepth != 0); }

// Unlike get_Option with the bit depth code, this answers 0 with S_OK when there is no helper or
// the model has no wide format.
HRESULT BaseImpl::get_BitDepth(int* bBitDepth) {
  if (!bBitDepth) return E_POINTER;
  *bBitDepth = helper && IsWideFormat(helper->format) ? 1 : 0;
  return S_OK;
}

HRESULT BaseImpl::put_PixelFormat(int nFormat) { return put_Option(PYLVEX_OPTION_PIXEL_FORMAT, nFormat); }

HRESULT BaseImpl::get_PixelFormat(int* pFormat) { return get_Option(PYLVEX_OPTION_PIXEL_FORMAT, pFormat); }

// ---------------------------------------------------------------------------
// put_Option.

HRESULT BaseImpl::put_Option(int32_t iOption, int iValue) {
  // The cases below use both objects without further checks. By their shared convention S_OK means
  // applied, S_FALSE already in force, E_NOTIMPL not offered by this model, E_INVALIDARG a bad
  // value and E_UNEXPECTED a wrong state, such as a running stream or no pipeline.
  if (!helper || !device) return E_UNEXPECTED;
  PLHlperBase& h = *helper;
  CUsb& dev = *device;
  const uint64_t f = Flags();
  // Taken once at entry, for the options that are refused while streaming. The restart options
  // read started again inside their change, because the stream has been stopped by then.
  const bool isStarted = started.load();
  ConfigStore* store = store_.get();
  // A store may exist without a tree; direct PutInt calls are made only when there is one.
  const bool tree = store && store->HasTree();
  const bool on = Switch(iValue);

  // Sequencer steps: the step in the low 24 bits.
  if ((iOption & kStepCodeMask) == kSequencerTime || (iOption & kStepCodeMask) == kSequencerGain) {
    const bool time = (iOption & kStepCodeMask) == kSequencerTime;
    const uint32_t step = static_cast<uint32_t>(iOption) & 0xFFFFFFu;
    // As unsigned, -1 becomes 4294967295, so a negative time or gain is caught by the upper bound.
    const uint32_t value = static_cast<uint32_t>(iValue);
    BRIVO_TRACE(time ? "SEQUENCER_EXPOTIME: %u, %u" : "SEQUENCER_EXPOGAIN: %u, %u", step, value);
    // Steps 1 to 254 are accepted; 0 and 255 are not.
    if (step < 1 || step > 254) return E_INVALIDARG;
    if (time) {
      unsigned lo = 0, hi = 0;
      // A step's time must lie in the normal exposure range, and a failed range query refuses it
      // too. The range comes before the support check, so a bad value gives E_INVALIDARG even
      // without a sequencer.
      if (Failed(get_ExpTimeRange(&lo, &hi, nullptr)) || value < lo || value > hi) return E_INVALIDARG;
      if (!dev.HasSequencer() || dev.IsDefault(DeviceOp::k_put_SequencerExpoTime)) return E_NOTIMPL;
      return dev.put_SequencerExpoTime(step, value);
    }
    unsigned short lo = 0, hi = 0;
    // The gain follows the same order as the time: range first, then support.
    if (Failed(get_ExpoAGainRange(&lo, &hi, nullptr)) || value < lo || value > hi) return E_INVALIDARG;
    if (!dev.HasSequencer() || dev.IsDefault(DeviceOp::k_put_SequencerExpoGain)) return E_NOTIMPL;
    return dev.put_SequencerExpoGain(step, value);
  }

  switch (iOption) {
    case PYLVEX_OPTION_FRAME_TIMEOUT:
      if (on == frameTimeout) return S_FALSE;
      frameTimeout = on;
      rearm.store(0);  // the grabber takes the switch over at its next frame
      return S_OK;

    case PYLVEX_OPTION_THREAD_PRIORITY: {
      // A negative value would give a negative policy after the shift.
      if (iValue < 0) return E_INVALIDARG;
      // The high half is the policy, the low half the priority. On Linux 0x00010032 means policy
      // 1, SCHED_FIFO, with priority 50.
      const int policy = iValue >> 16;
      const int priority = iValue & 0xFFFF;
      if (policy > 2) return E_INVALIDARG;
      // The valid priorities depend on the policy: on Linux SCHED_OTHER takes only 0, while
      // SCHED_FIFO and SCHED_RR take 1 to 99.
      if (priority < sched_get_priority_min(policy) || priority > sched_get_priority_max(policy)) return E_INVALIDARG;
      if (iValue == threadPriority) return S_FALSE;
      threadPriority = iValue;
      // The handles are used under the lock so that a thread is not joined or replaced in between.
      // With no thread running, only the stored value changes.
      std::lock_guard<std::mutex> lock(threadsLock);
      if (grabberThread.joinable()) ApplyThreadPriority(grabberThread.native_handle(), iValue);
      if (fillBufferThread.joinable()) ApplyThreadPriority(fillBufferThread.native_handle(), iValue);
      return S_OK;
    }

    case PYLVEX_OPTION_RAW_OUTPUT:
      // The comparison comes before the started check, so repeating the current value while
      // streaming gives S_FALSE and not an error. Several options below keep this order.
      if (on == rawMode) return S_FALSE;
      if (isStarted) return E_UNEXPECTED;
      rawMode = on;
      return S_OK;

    case PYLVEX_OPTION_HISTOGRAM_MODE:
      histogramWide = on;
      return S_OK;

    case PYLVEX_OPTION_BITDEPTH: {
      BRIVO_TRACE("OPTION_BITDEPTH: %d", iValue);
      if (!ModelHasWideRaw(f)) return E_NOTIMPL;
      // A model can have a wide format and still no 8-bit one; asking it for 0 then gives -1 and
      // E_INVALIDARG.
      const int format = BitDepthFormat(f, on);
      if (format < 0) return E_INVALIDARG;
      if (format == h.format) {
        BRIVO_TRACE("OPTION_BITDEPTH: ignore, %d", iValue);
        return S_FALSE;
      }
      // The format is settled before the restart, so a refused value never interrupts the stream.
      return RestartAround(*this, [&] { ChangePixelFormat(&h, static_cast<uint8_t>(format), started.load()); });
    }

    case PYLVEX_OPTION_FAN_SPEED:
      return put_FanSpeed(static_cast<unsigned short>(iValue & 0xFFFF));

    case PYLVEX_OPTION_COOLER:
      return put_Tec(on ? 1 : 0);

    case PYLVEX_OPTION_LINEAR_TABLE: {
      // put_ProcessFlag replaces the whole byte, so the present flags are read first and only the
      // linear bit is changed.
      const uint8_t flags = h.GetProcessFlag();
      return put_ProcessFlag(on ? (flags | kProcessLinear) : (flags & ~kProcessLinear));
    }

    case PYLVEX_OPTION_TONE_CURVE: {
      // The unsigned comparison refuses negative values as well: -1 becomes 4294967295. Other
      // cases below use the same form.
      if (static_cast<uint32_t>(iValue) > 2) return E_INVALIDARG;
      const auto pl = Pipe();
      // Without a pipeline the curve counts as 0, so a request for 0 gives S_FALSE and one for 1
      // or 2 gives E_UNEXPECTED.
      if (iValue == (pl ? CurveOf(pl->SnapshotSettings().featureFlags) : 0)) return S_FALSE;
      if (!pl) return E_UNEXPECTED;
      if (pl->SampleBytes() == 2 && !ModelHasWideRaw(f)) return E_UNEXPECTED;
      BRIVO_TRACE("%s: %d", "PL_SetCurve", iValue);
      if (!pl->toneCurve) return E_NOTIMPL;
      const uint32_t bits = iValue == 1 ? kFeatureCurveBuiltin : iValue == 2 ? kFeatureCurveComputed : 0;
      {
        std::lock_guard<std::mutex> lock(pl->settingsMutex);
        uint32_t& word = pl->settings.featureFlags;
        // Both curve bits are cleared first, so at most one is set afterwards. The comparison is
        // repeated under the lock because the snapshot above may be out of date by now.
        const uint32_t next = (word & ~(kFeatureCurveBuiltin | kFeatureCurveComputed)) | bits;
        if (next == word) return S_FALSE;
        word = next;
      }
      // The table is rebuilt only after the new bits are stored and the lock is released.
      if (pl->hasIsp) pl->UpdateToneCurveLut();
      return S_OK;
    }

    case PYLVEX_OPTION_TRIGGER: {
      BRIVO_TRACE("OPTION_TRIGGER: %d", iValue);
      if (static_cast<uint32_t>(iValue) > 3) return E_INVALIDARG;
      const bool deviceTrigger = (f & kTriggerFlags) != 0;
      bool combined = false;
      bool external = false;
      // Value 3 is the external trigger combined with the sequencer. It is kept as triggerMode 2
      // with triggerVariant 1, and get_Option puts the two together to 3 again.
      if (iValue == 3) {
        if (!dev.HasSequencer() || !deviceTrigger) return E_NOTIMPL;
        combined = true;
        external = true;
      } else if (deviceTrigger) {
        // With trigger flags each mode needs its own flag. Without them value 1 is still accepted
        // and only 2, the external trigger, is refused.
        if (iValue == 1 && !(f & PYLVEX_FLAG_TRIGGER_SOFTWARE)) return E_NOTIMPL;
        external = iValue == 2;
      } else if (iValue == 2) {
        return E_NOTIMPL;
      }
      if (external) {
        if (!(f & PYLVEX_FLAG_TRIGGER_EXTERNAL)) return E_NOTIMPL;
        // Values 2 and 3 share triggerMode 2, so the variant must be compared too; otherwise a
        // change from 2 to 3 would pass for no change.
        if (dev.triggerMode == 2 && (dev.triggerVariant != 0) == combined) return S_FALSE;
      } else if (iValue == dev.triggerMode) {
        return S_FALSE;
      }
      const uint8_t mode = external ? 2 : static_cast<uint8_t>(iValue);
      return RestartAround(*this, [&] {
        {
          // The frame statistics start again with the new mode. Otherwise the rate and the
          // sequence gaps would be reckoned across the switch.
          std::lock_guard<std::mutex> lock(frameRate.mutex);
          frameRate.firstFrameTime = 0;
          frameRate.total = 0;
          frameRate.droppedByLimit = 0;
          frameRate.sequenceGaps = 0;
          frameRate.lastSequence = 0;
          frameRate.trackingStarted = 0;
          frameRate.oldest = frameRate.nextSlot = frameRate.count = 0;
        }
        // The mode and its variant are set first, so that the exposure, the frame memory and the
        // rearm below work with the new mode.
        dev.triggerMode = mode;
        dev.triggerVariant = combined ? 1 : 0;
        // Trigger and video mode have separate times, as put_ModeTime shows, so the exposure is
        // applied again after the switch.
        if (deviceTrigger) h.ReapplyExpoTime();
        if (f & PYLVEX_FLAG_DDR) DdrRealtime();
        if (started.load()) dev.Rearm();
      });
    }

    case PYLVEX_OPTION_RGB: {
      if (static_cast<uint32_t>(iValue) > 4) return E_INVALIDARG;
      BRIVO_TRACE("OPTION_RGB: %d", iValue);
      // Values 1 and 4 need a wide raw format, 3 and 4 a mono model. Value 4 therefore needs both.
      if ((iValue == 1 || iValue == 4) && !ModelHasWideRaw(f)) return E_NOTIMPL;
      if ((iValue == 3 || iValue == 4) && !(f & PYLVEX_FLAG_MONO)) return E_NOTIMPL;
      if (iValue == h.outputFormat) return S_FALSE;
      if (isStarted) return E_UNEXPECTED;
      h.outputFormat = static_cast<uint8_t>(iValue);
      return S_OK;
    }

    case PYLVEX_OPTION_COLOR_MATRIX:
      if (on == h.colorMatrixOn) return S_FALSE;
      // The switch is stored before the call that applies it, as in the white balance case below.
      h.colorMatrixOn = on;
      h.ApplyColorMatrix();
      return S_OK;

    case PYLVEX_OPTION_INIT_WB_GAIN:
      if (on == h.initWbGainOn) return S_FALSE;
      h.initWbGainOn = on;
      h.ApplyWhiteBalanceGain();
      return S_OK;

    case PYLVEX_OPTION_COOLER_TARGET:
      // A value beyond 16 bits would wrap into the target range.
      if (iValue < INT16_MIN || iValue > INT16_MAX) return E_INVALIDARG;
      return put_TecTarget(static_cast<short>(iValue));

    case PYLVEX_OPTION_AUTOEXP_POLICY: {
      BRIVO_TRACE("AUTOEXP_POLICY: %d", iValue);
      if (static_cast<uint32_t>(iValue) > 3) return E_INVALIDARG;
      const auto pl = Pipe();
      if (!pl) return E_UNEXPECTED;
      // Comparison and change happen under one lock, so another caller cannot slip in between
      // them.
      std::lock_guard<std::mutex> lock(pl->settingsMutex);
      if (pl->settings.aePolicy == iValue) return S_FALSE;
      BRIVO_TRACE("%s: %hhu", "PL_SetAePolicy", static_cast<uint8_t>(iValue));
      pl->settings.aePolicy = static_cast<uint8_t>(iValue);
      return S_OK;
    }

    case PYLVEX_OPTION_FRAME_RATE_LIMIT: {
      if (static_cast<uint32_t>(iValue) > 63) return E_INVALIDARG;
      const uint32_t limit = static_cast<uint32_t>(iValue);
      // The limit shares its lock with the frame statistics.
      std::lock_guard<std::mutex> lock(frameRate.mutex);
      frameRate.SetLimit(limit);
      return S_OK;
    }

    case PYLVEX_OPTION_DEMOSAIC:
    case PYLVEX_OPTION_DEMOSAIC_VIDEO:
    case PYLVEX_OPTION_DEMOSAIC_STILL: {
      const Methods which = iOption == PYLVEX_OPTION_DEMOSAIC         ? Methods::kBoth
                            : iOption == PYLVEX_OPTION_DEMOSAIC_VIDEO ? Methods::kVideo
                                                                      : Methods::kStill;
      // A mono sensor has no colour pattern to interpolate.
      if (f & PYLVEX_FLAG_MONO) return E_NOTIMPL;
      const auto pl = Pipe();
      if (pl) {
        const bool videoSame = iValue == pl->videoMethod;
        const bool stillSame = iValue == pl->stillMethod;
        // For both methods S_FALSE needs both to match. With video at 1 and still at 2, a request
        // for 1 goes on and sets the two to 1.
        if ((which == Methods::kBoth && videoSame && stillSame) || (which == Methods::kVideo && videoSame) ||
            (which == Methods::kStill && stillSame))
          return S_FALSE;
      }
      if (!pl) return E_UNEXPECTED;
      const uint8_t method = static_cast<uint8_t>(iValue);
      if (method > 3) return E_INVALIDARG;
      // The frame lock: a frame reads the method while it demosaics.
      std::lock_guard<std::recursive_mutex> lock(pl->frameMutex);
      // The conditions are written as exclusions, so kBoth passes both of them.
      if (which != Methods::kStill) pl->videoMethod = method;
      if (which != Methods::kVideo) pl->stillMethod = method;
      return S_OK;
    }

    case PYLVEX_OPTION_BLACK_LEVEL: {
      uint16_t current = 0;
      // An unchanged level gives S_FALSE even on a model without the black level flag, because
      // this comparison comes first.
      if (!Failed(h.GetBlackLevel(&current)) && iValue == current) return S_FALSE;
      if (!(f & PYLVEX_FLAG_BLACKLEVEL)) return E_NOTIMPL;
      int64_t level = iValue;
      // In an 8-bit format on a model with a wide one, the level is given in 8-bit units and
      // scaled up. On a 12-bit model 10 becomes 10 << 4 = 160, while 5000 becomes 80000 and is
      // refused below. The 64-bit type keeps the shift from overflowing.
      if (ModelHasWideRaw(f) && !IsWideFormat(h.format)) level <<= BlackLevelShift(f);
      // Out of 16 bits the level would wrap into range.
      if (level < 0 || level > 0xFFFF) return E_INVALIDARG;
      return h.SetBlackLevel(static_cast<uint16_t>(level));
    }

    case PYLVEX_OPTION_WORKER_THREADS:
      if (iValue == (h.workersAllowed ? 1 : 0)) return S_FALSE;
      if (isStarted) return E_UNEXPECTED;
      // Can change only while stopped; the started check above sees to that.
      h.workersAllowed = on;
      return S_OK;

    case PYLVEX_OPTION_BINNING: {
      BRIVO_TRACE("OPTION_BINNING: 0x%08x", static_cast<uint32_t>(iValue));
      // Values 1 to 8 add pixels up; 0x81 to 0x88 average them, with the factor in the low bits.
      // 0x82 is thus a 2x2 average.
      const bool sum = iValue >= 1 && iValue <= 8;
      const bool average = iValue >= 0x81 && iValue <= 0x88;
      if (!sum && !average) return E_INVALIDARG;
      // An average over one pixel is no binning, so 0x81 is stored as 1. Changing between 1 and
      // 0x81 then gives S_FALSE instead of a needless restart.
      const uint8_t binning = static_cast<uint8_t>(iValue == 0x81 ? 1 : iValue);
      if (binning == h.PLHlperGetBinning()) return S_FALSE;
      return RestartAround(*this, [&] {
        h.PLHlperSetBinning(binning);
        // Dark frame and gains no longer fit the frame geometry.
        h.SetFfcStatus(0xFFFFFFFFu);
        h.SetDfcStatus(0xFFFFFFFFu);
      });
    }

    case PYLVEX_OPTION_ROTATE: {
      BRIVO_TRACE("OPTION_ROTATE: %d", iValue);
      if (iValue != 0 && iValue != 90 && iValue != 180 && iValue != 270) return E_INVALIDARG;
      const auto pl = Pipe();
      if (!pl) return E_UNEXPECTED;
      const int current = RotationOf(pl->SnapshotSettings().featureFlags);
      // A quarter turn swaps width and height. From 0 to 180 or from 90 to 270 the frame keeps its
      // shape, so the bit is changed on the running stream; from 0 to 90 the shape changes and the
      // stream is restarted.
      const bool turned = current == 90 || current == 270;
      const bool turns = iValue == 90 || iValue == 270;
      // There is no S_FALSE here: the present angle takes this path as well and gives S_OK.
      if (turned == turns) {
        PL_SetRotate(pl.get(), iValue);
        return S_OK;
      }
      return RestartAround(*this, [&] { PL_SetRotate(pl.get(), iValue); });
    }

    case PYLVEX_OPTION_CONVERSION_GAIN: {
      if (!(f & PYLVEX_FLAG_CG)) return E_NOTIMPL;
      // Value 2 is open only to models that also have the CGHDR flag.
      const int maximum = (f & PYLVEX_FLAG_CGHDR) ? 2 : 1;
      if (iValue < 0 || iValue > maximum) return E_INVALIDARG;
      if (iValue == h.GetCG()) return S_FALSE;
      return h.SetCG(static_cast<uint8_t>(iValue));
    }

    case PYLVEX_OPTION_PIXEL_FORMAT: {
      // The value indexes the supported table next, so the range check must come first.
      if (static_cast<uint32_t>(iValue) >= kPixelFormatCount) return E_INVALIDARG;
      const uint8_t format = static_cast<uint8_t>(iValue);
      if (!h.supported[format]) return E_NOTIMPL;
      // With a single supported format there is nothing to switch to, which counts as no change.
      if (format == h.format || h.supportedCount <= 1) return S_FALSE;
      return RestartAround(*this, [&] { ChangePixelFormat(&h, format, started.load()); });
    }

    case PYLVEX_OPTION_FFC:
      return h.SetFfcStatus(static_cast<uint32_t>(iValue));

    case PYLVEX_OPTION_FRAME_MEMORY_REALTIME:
      if (!(f & kFlagFrameMemoryKinds)) return E_NOTIMPL;
      if (iValue < -1 || iValue > 1) return E_INVALIDARG;
      // The option is held unsigned, so -1 is stored as 0xFFFFFFFF. The cast back to signed makes
      // the comparison work, and get_Option does the same.
      if (static_cast<int32_t>(realTimeOption.load()) == iValue) return S_FALSE;
      realTimeOption.store(static_cast<uint32_t>(iValue));
      // The value is stored before the call, and only models with the DDR flag need the call.
      if (f & PYLVEX_FLAG_DDR) DdrRealtime();
      return S_OK;

    case PYLVEX_OPTION_DFC:
      return h.SetDfcStatus(static_cast<uint32_t>(iValue));

    case PYLVEX_OPTION_SHARPENING:
      return h.SetUsm(static_cast<uint32_t>(iValue));

    case PYLVEX_OPTION_FACTORY:
      BRIVO_TRACE("%s", "OPTION_FACTORY");
      // The value carries no choice; 0 is required.
      if (iValue != 0) return E_INVALIDARG;
      // Loading the preset is refused on the stream's own threads, like the restart options, and
      // before anything is changed.
      if (RestartRefusedHere()) return E_WRONG_THREAD;
      return LoadPreset(-1);

    case PYLVEX_OPTION_DEVICE_VALUE_A:
    case PYLVEX_OPTION_COOLER_VALUE:
    case PYLVEX_OPTION_DEVICE_VALUE_E:
    case PYLVEX_OPTION_IO_SETTING:
      // Of these four codes only the IO setting can be written, and only with an io object. The
      // other three can only be read.
      if (iOption == PYLVEX_OPTION_IO_SETTING && io) return io->PutIoSetting(iValue);
      return E_NOTIMPL;

    case PYLVEX_OPTION_DEVICE_RESET:
      BRIVO_TRACE("%s", "DEVICE_RESET");
      return dev.DeviceReset();

    case PYLVEX_OPTION_UPSIDE_DOWN:
      BRIVO_TRACE("UPSIDE_DOWN: %d", iValue);
      if (on == h.upsideDown) return S_FALSE;
      // Refused while streaming, where the restart options would stop and start the stream
      // themselves.
      if (isStarted) return E_UNEXPECTED;
      h.upsideDown = on;
      return S_OK;

    case PYLVEX_OPTION_DEVICE_VALUE_B:
      // The model flag alone is not enough: the device must also have its own version of the
      // operation. The two cases below follow the same rule.
      if (!(f & PYLVEX_FLAG_AUTOFOCUS) || dev.IsDefault(DeviceOp::k_PutOpt36)) return E_NOTIMPL;
      return dev.PutOpt36(iValue);

    case PYLVEX_OPTION_DEVICE_VALUE_C:
      if (!(f & PYLVEX_FLAG_AUTOFOCUS) || dev.IsDefault(DeviceOp::k_PutOpt37)) return E_NOTIMPL;
      return dev.PutOpt37(iValue);

    case PYLVEX_OPTION_DEVICE_VALUE_D:
      if (!(f & PYLVEX_FLAG_DEVICE_OPT38) || dev.IsDefault(DeviceOp::k_PutOpt38)) return E_NOTIMPL;
      return dev.PutOpt38(iValue);

    case PYLVEX_OPTION_AUTOEXP_THRESHOLD: {
      BRIVO_TRACE("PYLVEX_OPTION_AUTOEXP_THRESHOLD: %d", iValue);
      // Accepts 2 to 15. This case has no S_FALSE, so an unchanged threshold is simply written
      // again.
      if (iValue < 2 || iValue > 15) return E_INVALIDARG;
      const auto pl = Pipe();
      if (!pl) return E_UNEXPECTED;
      BRIVO_TRACE("%s: %d", "PL_SetAeThreshold", iValue);
      std::lock_guard<std::mutex> lock(pl->settingsMutex);
      pl->settings.aeThreshold = iValue;
      return S_OK;
    }

    case PYLVEX_OPTION_BYTEORDER:
      BRIVO_TRACE("OPTION_BYTEORDER: %d", iValue);
      // Without colour channels there is no byte order to swap.
      if (f & PYLVEX_FLAG_MONO) return E_NOTIMPL;
      if (on == h.bgr) return S_FALSE;
      return RestartAround(*this, [&] {
        h.bgr = on;
        // The helper's switch and the present pipeline must agree, so both are set while the
        // stream is stopped.
        if (const auto pl = Pipe()) PL_SetByteOrder(pl.get(), on);
      });

    case PYLVEX_OPTION_NOPACKET_TIMEOUT: {
      BRIVO_TRACE("NOPACKET_TIMEOUT: %d", iValue);
      if (iValue < 0) return E_INVALIDARG;
      // The frame reader reads it per frame: hand it over whole.
      std::atomic_ref<uint32_t> timeout(dev.noPacketTimeout);
      if (timeout.load() == static_cast<uint32_t>(iValue)) return S_FALSE;
      timeout.store(static_cast<uint32_t>(iValue));
      return S_OK;
    }

    case PYLVEX_OPTION_PRECISE_FRAMERATE: {
      BRIVO_TRACE("OPTION_PRECISE_FRAMERATE: %d", iValue);
      if (!(f & PYLVEX_FLAG_PRECISE_FRAMERATE)) return E_NOTIMPL;
      // Without a minimum of its own the device counts as 1, without a maximum as 0. When both are
      // missing, the range is empty and every rate is refused.
      const uint32_t low = dev.IsDefault(DeviceOp::k_GetPreciseFrameRateMin) ? 1 : dev.GetPreciseFrameRateMin();
      const uint32_t high = dev.IsDefault(DeviceOp::k_GetPreciseFrameRateMax) ? 0 : dev.GetPreciseFrameRateMax();
      const uint32_t rate = static_cast<uint32_t>(iValue);
      if (iValue < 0 || rate < low || rate > high) return E_INVALIDARG;
      if (rate == h.precise) return S_FALSE;
      const uint32_t minimum = h.PLHlperGetMinPreciseFrameRate();
      const uint32_t maximum = h.PLHlperGetMaxPreciseFrameRate();
      // The device's limits refuse a rate; the helper's limits only pull it in. With a helper
      // range of 50 to 200, an accepted 300 becomes 200. The inner max is needed because
      // std::clamp is undefined when the upper bound lies below the lower.
      const uint32_t clamped = std::clamp(rate, minimum, std::max(minimum, maximum));
      // Compared again after the clamp: at 200 already, another request for 300 changes nothing.
      if (clamped == h.precise) {
        BRIVO_TRACE("%s: ignore, %u, min = %u, max = %u", "SetPreciseLoose", rate, minimum, maximum);
        return S_FALSE;
      }
      h.SetPrecise(clamped);
      // The value saved is the one the helper holds after the call. It is filed together with the
      // resolution and whether the pipeline is a 16-bit one.
      if (store) store->PutPrecise(static_cast<int32_t>(h.precise), h.resolutionIndex, h.Pipeline16() != nullptr);
      return S_OK;
    }

    case PYLVEX_OPTION_BANDWIDTH: {
      BRIVO_TRACE("OPTION_BANDWIDTH: %d", iValue);
      if (!(f & PYLVEX_FLAG_PRECISE_FRAMERATE)) return E_NOTIMPL;
      if (iValue < 1 || iValue > 100) return E_INVALIDARG;
      if (iValue == h.bandwidth) return S_FALSE;
      BRIVO_TRACE("%s: %u", "SetBandwidthLoose", static_cast<unsigned>(iValue));
      const HRESULT hr = h.PLHlperSetBandwidth(static_cast<uint8_t>(iValue), 1);
      // Only a bandwidth the helper accepted is saved, so that a refused value does not come back
      // from the store.
      if (!Failed(hr) && store) store->PutByte("Bandwidth", static_cast<uint32_t>(iValue));
      return hr;
    }

    case PYLVEX_OPTION_RELOAD:
      BRIVO_TRACE("PYLVEX_OPTION_RELOAD: %d", iValue);
      if (!dev.HasReload()) return E_NOTIMPL;
      // A reload makes sense only in a trigger mode; in video mode it is refused.
      if (dev.triggerMode == 0) return E_UNEXPECTED;
      return dev.Reload(iValue);

    case PYLVEX_OPTION_CALLBACK_THREAD:
      BRIVO_TRACE("CALLBACK_THREAD: %d", iValue);
      if (on == callbackThreadOn) return S_FALSE;
      if (isStarted) return E_UNEXPECTED;
      callbackThreadOn = on;
      return S_OK;

    case PYLVEX_OPTION_FRAME_DEQUE_LENGTH: {
      BRIVO_TRACE("FRAME_DEQUE_LENGTH: %d", iValue);
      if (iValue < 2 || iValue > 1024) return E_INVALIDARG;
      {
        // The length and both reserves change under the queue's lock. An unchanged length returns
        // before any memory is touched.
        std::lock_guard<std::mutex> lock(queueMutex);
        if (queueLength == static_cast<uint32_t>(iValue)) return S_FALSE;
        queueLength = static_cast<uint32_t>(iValue);
        // Room for every record now, not on the frame path.
        freeQueue.reserve(queueLength);
        readyQueue.reserve(queueLength);
      }
      // Called after the block, with queueMutex already released.
      TrimFreeQueue();  // buffers in use go at the next stop
      return S_OK;
    }

    case PYLVEX_OPTION_SEQUENCER_ONOFF:
      BRIVO_TRACE("SEQUENCER_ONOFF: %d", iValue);
      if (!dev.HasSequencer() || dev.IsDefault(DeviceOp::k_put_SequencerOnOff)) return E_NOTIMPL;
      return dev.put_SequencerOnOff(on);

    case PYLVEX_OPTION_SEQUENCER_NUMBER:
      BRIVO_TRACE("SEQUENCER_NUMBER: %d", iValue);
      // Counts from 1 to 255 are accepted, and the range is checked before the sequencer.
      if (iValue < 1 || iValue > 255) return E_INVALIDARG;
      if (!dev.HasSequencer()) return E_NOTIMPL;
      return dev.put_SequencerNumber(static_cast<uint16_t>(iValue));

    case PYLVEX_OPTION_DENOISE:
      BRIVO_TRACE("DENOISE: %d", iValue);
      if (iValue < 0 || iValue > 100) return E_INVALIDARG;
      // Placed before the support check, so a camera without denoise answers S_FALSE for the value
      // already held and E_NOTIMPL for any other in range.
      if (iValue == h.denoise) return S_FALSE;
      if (!dev.HasDenoise()) return E_NOTIMPL;
      return h.SetDenoise(static_cast<uint8_t>(iValue));

    case PYLVEX_OPTION_HEAT:
      BRIVO_TRACE("HEAT: %d", iValue);
      if (!(f & PYLVEX_FLAG_HEAT)) return E_NOTIMPL;
      // The upper limit comes from the helper. Testing for negative values first keeps the
      // unsigned cast from seeing them.
      if (iValue < 0 || static_cast<uint32_t>(iValue) > h.PLHlperGetHeatMax()) return E_INVALIDARG;
      if (iValue == h.heat) return S_FALSE;
      return h.SetHeat(iValue);

    case PYLVEX_OPTION_LOW_NOISE:
      BRIVO_TRACE("LOW_NOISE: %d", iValue);
      if (!(f & PYLVEX_FLAG_LOW_NOISE)) return E_NOTIMPL;
      // The request is reduced to 0 or 1 before comparing, so 2 counts as on.
      if ((on ? 1 : 0) == h.GetLowNoise()) return S_FALSE;
      return h.SetLowNoise(on ? 1 : 0);

    case PYLVEX_OPTION_GLOBAL_RESET_MODE: {
      BRIVO_TRACE("GLOBAL_RESET_MODE: %d", iValue);
      if (dev.IsDefault(DeviceOp::k_put_GlobalResetMode)) return E_NOTIMPL;
      const HRESULT hr = dev.put_GlobalResetMode(iValue);
      // Saved only after the device took the mode.
      if (!Failed(hr) && tree) store->PutInt("GlobalResetMode", iValue);
      return hr;
    }

    case PYLVEX_OPTION_FLUSH:
      BRIVO_TRACE("FLUSH: %d", iValue);
      return FlushFrames(static_cast<uint32_t>(iValue));

    case PYLVEX_OPTION_DUMP_SETTINGS:
      return store ? store->Dump(&eeprom_) : E_NOTIMPL;

    case PYLVEX_OPTION_BLACK_LEVEL_RAW:
      // The raw variant takes the level as it is, without the shift of the other black level
      // option: 160 stays 160 in an 8-bit format too.
      if ((f & PYLVEX_FLAG_BLACKLEVEL) && iValue == h.blackLevel) return S_FALSE;
      // The error depends on the model: out of range gives E_INVALIDARG with the flag and
      // E_NOTIMPL without. A value in range goes to the helper in both cases, which then decides.
      if (iValue < 0 || iValue > 0xFFFF) return (f & PYLVEX_FLAG_BLACKLEVEL) ? E_INVALIDARG : E_NOTIMPL;
      return h.SetBlackLevel(static_cast<uint16_t>(iValue));

    // Read-only options and the code the exports answer themselves.
    case PYLVEX_OPTION_MAX_PRECISE_FRAMERATE:
    case PYLVEX_OPTION_MIN_PRECISE_FRAMERATE:
    case PYLVEX_OPTION_HEAT_MAX:
    case PYLVEX_OPTION_DEVICE_VALUE_F:
    case PYLVEX_OPTION_USB_RESULT:
    case PYLVEX_OPTION_DROPPED_FRAMES:
    default:
      return E_INVALIDARG;
  }
}

// ---------------------------------------------------------------------------
// get_Option.

HRESULT BaseImpl::get_Option(int32_t iOption, int* piValue) {
  // For this code the call only asks whether the device can reload. It comes before the pointer
  // check, so piValue may be null here.
  if (iOption == PYLVEX_OPTION_RELOAD) return device && device->HasReload() ? S_OK : E_NOTIMPL;
  if (!piValue) return E_POINTER;
  if (!helper || !device) return E_UNEXPECTED;
  PLHlperBase& h = *helper;
  CUsb& dev = *device;
  const uint64_t f = Flags();
  // Cases that fetch into a local copy it to out only after success, so a failure leaves the
  // caller's value as it was.
  int& out = *piValue;

  switch (iOption) {
    case PYLVEX_OPTION_FRAME_TIMEOUT:
      out = frameTimeout ? 1 : 0;
      return S_OK;
    case PYLVEX_OPTION_THREAD_PRIORITY:
      out = threadPriority;
      return S_OK;
    case PYLVEX_OPTION_RAW_OUTPUT:
      out = rawMode ? 1 : 0;
      return S_OK;
    case PYLVEX_OPTION_HISTOGRAM_MODE:
      out = histogramWide ? 1 : 0;
      return S_OK;
    case PYLVEX_OPTION_BITDEPTH:
      if (!ModelHasWideRaw(f)) return E_NOTIMPL;
      out = IsWideFormat(h.format) ? 1 : 0;
      return S_OK;
    case PYLVEX_OPTION_FAN_SPEED: {
      unsigned short speed = 0;
      const HRESULT hr = get_FanSpeed(&speed);
      if (!Failed(hr)) out = speed;
      return hr;
    }
    case PYLVEX_OPTION_COOLER: {
      int tec = 0;
      const HRESULT hr = get_Tec(&tec);
      if (!Failed(hr)) out = tec ? 1 : 0;
      return hr;
    }
    case PYLVEX_OPTION_LINEAR_TABLE:
      out = (h.GetProcessFlag() & kProcessLinear) ? 1 : 0;
      return S_OK;
    case PYLVEX_OPTION_TONE_CURVE: {
      // Whether there is a curve is asked of the helper, so the answer holds without a pipeline
      // too; the value is then 0.
      if (!h.toneCurve) return E_NOTIMPL;
      const auto pl = Pipe();
      out = pl && pl->toneCurve ? CurveOf(pl->SnapshotSettings().featureFlags) : 0;
      return S_OK;
    }
    case PYLVEX_OPTION_TRIGGER:
      // Undoes the split made in put_Option: mode 2 with a variant is 3, mode 2 without one stays
      // 2.
      out = dev.triggerMode == 2 && dev.triggerVariant ? 3 : dev.triggerMode;
      return S_OK;
    case PYLVEX_OPTION_RGB:
      out = h.outputFormat;
      return S_OK;
    case PYLVEX_OPTION_COLOR_MATRIX:
      out = h.colorMatrixOn ? 1 : 0;
      return S_OK;
    case PYLVEX_OPTION_INIT_WB_GAIN:
      out = h.initWbGainOn ? 1 : 0;
      return S_OK;
    case PYLVEX_OPTION_COOLER_TARGET: {
      short target = 0;
      const HRESULT hr = get_TecTarget(&target);
      if (!Failed(hr)) out = target;
      return hr;
    }
    case PYLVEX_OPTION_AUTOEXP_POLICY:
    case PYLVEX_OPTION_AUTOEXP_THRESHOLD: {
      const auto pl = Pipe();
      if (!pl) return E_UNEXPECTED;
      // A copy of the settings is read here, so no lock is held while out is filled.
      const PipeLineSettings s = pl->SnapshotSettings();
      out = iOption == PYLVEX_OPTION_AUTOEXP_POLICY ? s.aePolicy : s.aeThreshold;
      return S_OK;
    }
    case PYLVEX_OPTION_FRAME_RATE_LIMIT: {
      std::lock_guard<std::mutex> lock(frameRate.mutex);
      out = static_cast<int>(frameRate.limit);
      return S_OK;
    }
    case PYLVEX_OPTION_DEMOSAIC:
    case PYLVEX_OPTION_DEMOSAIC_VIDEO:
    case PYLVEX_OPTION_DEMOSAIC_STILL: {
      if (f & PYLVEX_FLAG_MONO) return E_NOTIMPL;
      // The combined code can return only one method. It asks for kind 0 when the camera has still
      // sizes and for the video method, kind 1, when it has none.
      const int32_t kind = iOption == PYLVEX_OPTION_DEMOSAIC         ? (StillCount() > 0 ? 0 : 1)
                           : iOption == PYLVEX_OPTION_DEMOSAIC_VIDEO ? 1
                                                                     : 2;
      uint8_t method = 0;
      const HRESULT hr = h.GetDemosaicMethod(kind, &method);
      if (!Failed(hr)) out = method;
      return hr;
    }
    case PYLVEX_OPTION_BLACK_LEVEL: {
      uint16_t level = 0;
      const HRESULT hr = h.GetBlackLevel(&level);
      if (!Failed(hr)) out = level;
      return hr;
    }
    case PYLVEX_OPTION_WORKER_THREADS:
      out = h.workersAllowed ? 1 : 0;
      return S_OK;
    case PYLVEX_OPTION_BINNING:
      out = h.PLHlperGetBinning();
      return S_OK;
    case PYLVEX_OPTION_ROTATE: {
      const auto pl = Pipe();
      if (!pl) return E_UNEXPECTED;
      out = RotationOf(pl->SnapshotSettings().featureFlags);
      return S_OK;
    }
    case PYLVEX_OPTION_CONVERSION_GAIN:
      if (!(f & PYLVEX_FLAG_CG)) return E_NOTIMPL;
      out = h.GetCG();
      return S_OK;
    case PYLVEX_OPTION_PIXEL_FORMAT:
      out = h.format;
      return S_OK;
    case PYLVEX_OPTION_FFC:
    case PYLVEX_OPTION_DFC: {
      uint32_t status = 0;
      const HRESULT hr = iOption == PYLVEX_OPTION_FFC ? h.GetFfcStatus(&status) : h.GetDfcStatus(&status);
      if (!Failed(hr)) out = static_cast<int>(status);
      return hr;
    }
    case PYLVEX_OPTION_FRAME_MEMORY_REALTIME:
      // A stored 0xFFFFFFFF comes out as -1, the value the caller set.
      out = static_cast<int>(realTimeOption.load());
      return S_OK;
    case PYLVEX_OPTION_SHARPENING: {
      if (h.PLHlperHasHwUsm()) {
        // Three values share one number: strength from bit 0, radius from bit 16, threshold from
        // bit 24. Strength 50, radius 2 and threshold 1 give 0x01020032.
        out = static_cast<int>(h.usmStrength | (uint32_t{h.usmRadius} << 16) | (uint32_t{h.usmThreshold} << 24));
        return S_OK;
      }
      out = 0;
      const auto pl = Pipe();
      // No usable pipeline is not an error here; sharpening is reported as 0.
      if (!pl || (pl->SampleBytes() == 2 && !ModelHasWideRaw(f))) return S_OK;
      // Strength sits in the flag word, radius and threshold in the pipeline. The lock is held
      // over all three so that they belong together.
      std::lock_guard<std::mutex> lock(pl->settingsMutex);
      const uint32_t strength = (pl->settings.featureFlags & kFeatureUsmMask) >> kFeatureUsmShift;
      // Same layout as in the hardware case, so the caller cannot tell which side does the
      // sharpening.
      out = static_cast<int>(strength + uint32_t{pl->usmRadius} * 0x10000u + uint32_t{pl->usmThreshold} * 0x1000000u);
      return S_OK;
    }
    case PYLVEX_OPTION_DEVICE_VALUE_A: {
      if (!(f & PYLVEX_FLAG_TEC_ONOFF) || dev.IsDefault(DeviceOp::k_GetOpt32)) return E_NOTIMPL;
      const int v = dev.GetOpt32();
      // The device marks a failed read with -1, which is turned into an error and not passed on as
      // a value.
      if (v == -1) return E_FAIL;
      out = v;
      return S_OK;
    }
    case PYLVEX_OPTION_COOLER_VALUE:
      if (!(f & PYLVEX_FLAG_TEC_ONOFF)) return E_NOTIMPL;
      out = h.PLHlperGetTecValue();
      return S_OK;
    case PYLVEX_OPTION_UPSIDE_DOWN:
      out = h.upsideDown ? 1 : 0;
      return S_OK;
    case PYLVEX_OPTION_DEVICE_VALUE_B:
      if (!(f & PYLVEX_FLAG_AUTOFOCUS) || dev.IsDefault(DeviceOp::k_GetOpt36)) return E_NOTIMPL;
      // The device writes through the caller's pointer itself, so its result is returned directly.
      return dev.GetOpt36(piValue);
    case PYLVEX_OPTION_DEVICE_VALUE_C:
      if (!(f & PYLVEX_FLAG_AUTOFOCUS) || dev.IsDefault(DeviceOp::k_GetOpt37)) return E_NOTIMPL;
      return dev.GetOpt37(piValue);
    case PYLVEX_OPTION_DEVICE_VALUE_D:
      if (!(f & PYLVEX_FLAG_DEVICE_OPT38) || dev.IsDefault(DeviceOp::k_GetOpt38)) return E_NOTIMPL;
      return dev.GetOpt38(piValue);
    case PYLVEX_OPTION_DEVICE_VALUE_E:
      if (!(f & PYLVEX_FLAG_DEVICE_OPT38) || dev.IsDefault(DeviceOp::k_GetOpt39)) return E_NOTIMPL;
      return dev.GetOpt39(piValue);
    case PYLVEX_OPTION_BYTEORDER:
      if (f & PYLVEX_FLAG_MONO) return E_NOTIMPL;
      out = h.bgr ? 1 : 0;
      return S_OK;
    case PYLVEX_OPTION_NOPACKET_TIMEOUT:
      out = static_cast<int>(std::atomic_ref<uint32_t>(dev.noPacketTimeout).load());
      return S_OK;
    case PYLVEX_OPTION_MAX_PRECISE_FRAMERATE:
    case PYLVEX_OPTION_MIN_PRECISE_FRAMERATE:
    case PYLVEX_OPTION_PRECISE_FRAMERATE:
    case PYLVEX_OPTION_BANDWIDTH:
      if (!(f & PYLVEX_FLAG_PRECISE_FRAMERATE)) return E_NOTIMPL;
      // The bandwidth is narrower than the rates and is widened so that all branches have one
      // type.
      out = static_cast<int>(iOption == PYLVEX_OPTION_MAX_PRECISE_FRAMERATE   ? h.PLHlperGetMaxPreciseFrameRate()
                             : iOption == PYLVEX_OPTION_MIN_PRECISE_FRAMERATE ? h.PLHlperGetMinPreciseFrameRate()
                             : iOption == PYLVEX_OPTION_PRECISE_FRAMERATE     ? h.precise
                                                                              : uint32_t{h.bandwidth});
      return S_OK;
    case PYLVEX_OPTION_CALLBACK_THREAD:
      out = callbackThreadOn ? 1 : 0;
      return S_OK;
    case PYLVEX_OPTION_FRAME_DEQUE_LENGTH: {
      std::lock_guard<std::mutex> lock(queueMutex);
      out = static_cast<int>(queueLength);
      return S_OK;
    }
    case PYLVEX_OPTION_SEQUENCER_ONOFF: {
      if (!dev.HasSequencer()) return E_NOTIMPL;
      uint8_t v = 0;
      // Read from the device at each call; no copy is kept here.
      const HRESULT hr = dev.get_SequencerOnOff(&v);
      if (!Failed(hr)) out = v;
      return hr;
    }
    case PYLVEX_OPTION_SEQUENCER_NUMBER: {
      if (!dev.HasSequencer()) return E_NOTIMPL;
      uint16_t v = 0;
      const HRESULT hr = dev.get_SequencerNumber(&v);
      if (!Failed(hr)) out = v;
      return hr;
    }
    case PYLVEX_OPTION_DENOISE:
      if (!dev.HasDenoise()) return E_NOTIMPL;
      out = h.denoise;
      return S_OK;
    case PYLVEX_OPTION_HEAT_MAX:
    case PYLVEX_OPTION_HEAT:
      if (!(f & PYLVEX_FLAG_HEAT)) return E_NOTIMPL;
      out = iOption == PYLVEX_OPTION_HEAT ? h.heat : static_cast<int>(h.PLHlperGetHeatMax());
      return S_OK;
    case PYLVEX_OPTION_LOW_NOISE:
      if (!(f & PYLVEX_FLAG_LOW_NOISE)) return E_NOTIMPL;
      out = h.GetLowNoise();
      return S_OK;
    case PYLVEX_OPTION_DEVICE_VALUE_F:
      if (dev.IsDefault(DeviceOp::k_GetOpt57)) return E_NOTIMPL;
      return dev.GetOpt57(piValue);
    case PYLVEX_OPTION_GLOBAL_RESET_MODE:
      if (dev.IsDefault(DeviceOp::k_get_GlobalResetMode)) return E_NOTIMPL;
      return dev.get_GlobalResetMode(piValue);
    case PYLVEX_OPTION_USB_RESULT:
      // The value is itself a result code, the one last kept by the USB layer. The call returns
      // S_OK even when that value is a failure.
      out = dev.hrUsb;
      return S_OK;
    case PYLVEX_OPTION_DROPPED_FRAMES:
      out = static_cast<int>(droppedFrames.load());
      return S_OK;
    case PYLVEX_OPTION_BLACK_LEVEL_RAW:
      if (!(f & PYLVEX_FLAG_BLACKLEVEL)) return E_NOTIMPL;
      out = h.blackLevel;
      return S_OK;
    case PYLVEX_OPTION_FACTORY:
    case PYLVEX_OPTION_IO_SETTING:
      // These two can be set but not read. They answer E_NOTIMPL, which keeps them apart from the
      // codes refused below.
      return E_NOTIMPL;
    default:
      // The write-only options, the sequencer steps and every unlisted code.
      return E_INVALIDARG;
  }
}

// ---------------------------------------------------------------------------
// IO control.

HRESULT BaseImpl::IoControl(unsigned index, unsigned nType, int outVal, int* inVal) {
  const uint32_t lines = model ? model->ioctrol : 0;
  // Without lines or without an io object the whole call is unsupported, whatever the index.
  if (lines == 0 || !io) return E_NOTIMPL;
  if (index >= lines) return E_INVALIDARG;
  // The lowest bit of the code marks a read, which needs inVal and bypasses the range checks and
  // the store.
  if (nType & 1) {
    if (!inVal) return E_POINTER;
    return io->IoControl(index, nType, outVal, inVal);
  }
  BRIVO_TRACE("%s: index = %u, nType = %u, outVal = %d", "IoControl", index, nType, outVal);
  const auto within = [&](int lo, int hi) { return outVal >= lo && outVal <= hi; };
  bool ok = true;
  switch (nType) {
    case 4:
    case 8:
    case 10:
      ok = within(0, 1);
      break;
    case 6:
      ok = within(0, 5);
      break;
    case 12:
      ok = within(0, 20000);
      break;
    case 14: {
      const uint8_t mode = device ? device->triggerMode : 0;
      // Mode 2 takes any value, mode 1 only 5. Mode 0 or a missing device refuses all of them.
      ok = mode == 2 || (mode == 1 && outVal == 5);
      break;
    }
    case 16:
    case 36:
    case 38: {
      unsigned maximum = 0;
      ok = outVal >= 0;
      // If the range query fails, the upper bound is dropped and any non-negative value is passed
      // on.
      if (ok && !Failed(get_ExpTimeRange(nullptr, &maximum, nullptr))) ok = static_cast<unsigned>(outVal) <= maximum;
      break;
    }
    case 18:
    case 22:
      ok = within(1, 1023);
      break;
    case 20:
    case 30:
      ok = within(0, 2);
      break;
    case 32:
      ok = within(0, 3);
      break;
    case 42:
    case 46:
      // Returns at once, so that a bad value and a missing sequencer give different errors. The
      // value is judged first.
      if (!within(0, 1)) return E_INVALIDARG;
      if (!device || !device->HasSequencer()) return E_NOTIMPL;
      break;
    case 44:
      if (!within(0, 4)) return E_INVALIDARG;
      if (!device || !device->HasSequencer()) return E_NOTIMPL;
      break;
    default:
      // An even code without a case is passed on unchecked; io decides about it.
      break;
  }
  if (!ok) return E_INVALIDARG;
  const HRESULT hr = io->IoControl(index, nType, outVal, inVal);
  ConfigStore* store = store_.get();
  if (!Failed(hr) && store && store->HasTree()) {
    char key[32];
    // Each pair of line and code has its own key, such as "Io0x12". Two 10-digit numbers with
    // "Io", "x" and the final zero need 24 bytes, so 32 are enough.
    std::snprintf(key, sizeof key, "Io%ux%u", index, nType);
    store->PutInt(key, outVal);
  }
  return hr;
}

// ---------------------------------------------------------------------------
// Trigger and video mode times, process flags.

HRESULT BaseImpl::put_ModeTime(int bTrigger, unsigned time) {
  if (!(Flags() & kTriggerFlags) || !helper) return E_NOTIMPL;
  PLHlperBase& h = *helper;
  ConfigStore* store = store_.get();
  const bool tree = store && store->HasTree();
  const bool triggerMode = h.PLHlperIsTriggerMode();
  // bTrigger picks the time to store, not the mode to enter. The exposure is touched only if that
  // mode is active; otherwise the time just waits in its field and in the store.
  if (bTrigger) {
    h.triggerModeTime = time;
    if (triggerMode) h.SetExpoTime(time);
    if (tree) store->PutInt("TriggerModeTime", static_cast<int32_t>(time));
  } else {
    h.videoModeTime = time;
    if (!triggerMode) h.SetExpoTime(time);
    if (tree) store->PutInt("VideoModeTime", static_cast<int32_t>(time));
  }
  return S_OK;
}

HRESULT BaseImpl::get_ModeTime(int bTrigger, unsigned* pTime) {
  // The pointer is checked before the model, so null gives E_POINTER even on a camera without
  // trigger support.
  if (!pTime) return E_POINTER;
  if (!(Flags() & kTriggerFlags) || !helper) return E_NOTIMPL;
  *pTime = bTrigger ? helper->triggerModeTime : helper->videoModeTime;
  return S_OK;
}

// Replaces the whole flag byte and drops the bits above it. To change one flag, read the byte
// first and send it back altered, as the linear table option does.
HRESULT BaseImpl::put_ProcessFlag(uint32_t flags) {
  const auto pl = Pipe();
  if (!pl || (pl->SampleBytes() == 2 && !ModelHasWideRaw(Flags()))) return E_UNEXPECTED;
  {
    std::lock_guard<std::mutex> lock(pl->settingsMutex);
    // With workers present the caller chooses whether to use them but cannot clear the bit that
    // says they exist. Without workers both bits are forced to 0.
    uint8_t& byte = pl->settings.processFlags;
    const uint8_t given = static_cast<uint8_t>(flags);
    // The worker bits stay the pipeline's: kept while workers exist, never set by the caller otherwise.
    byte = (byte & kProcessWorkersExist) ? static_cast<uint8_t>(given | kProcessWorkersExist)
                                         : static_cast<uint8_t>(given & ~(kProcessWorkersExist | kProcessUseWorkers));
  }
  // Both tables are rebuilt after the new flags are stored and the settings lock is released.
  pl->UpdateToneCurveLut();
  pl->CalcWhiteBalanceLut();
  return S_OK;
}

// Without a helper the flags read as 0 with S_OK.
HRESULT BaseImpl::get_ProcessFlag(uint32_t* pFlags) {
  if (!pFlags) return E_POINTER;
  *pFlags = helper ? helper->GetProcessFlag() : 0;
  return S_OK;
}

// ---------------------------------------------------------------------------
// Application callbacks and counters.

void BaseImpl::put_Demosaic(PylvexDemosaicCallback fn, void* ctx) {
  // The pair is kept in the helper and also copied into a present pipeline, so the callback takes
  // effect without a restart. Without a helper the call does nothing.
  if (!helper) return;
  helper->demosaic = fn;
  helper->demosaicCtx = ctx;
  if (const auto pl = Pipe()) {
    // A frame reads the pair while it demosaics.
    std::lock_guard<std::recursive_mutex> lock(pl->frameMutex);
    pl->demosaic = fn;
    pl->demosaicCtx = ctx;
  }
}

void BaseImpl::put_HistogramCallback(PylvexHistogramCallback2 fn, void* ctx) {
  if (!helper) return;
  helper->histogram2 = fn;
  helper->histogram2Ctx = ctx;
  if (const auto pl = Pipe()) {
    // Function and context change together under the frame lock, so a frame never sees the new
    // function with the old context.
    std::lock_guard<std::recursive_mutex> lock(pl->frameMutex);
    pl->histogram2 = fn;
    pl->histogram2Ctx = ctx;
  }
}

// The pair is kept in the camera itself, so it can be set without a helper or pipeline. The lock
// keeps function and context matched.
void BaseImpl::put_RawFrameCallback(PylvexRawFrameCallback fn, void* ctx) {
  std::lock_guard<std::mutex> lock(callbackLock);
  rawFrameCallback = fn;
  rawFrameCtx = ctx;
}

// All three pointers are required. The total reads 0 until tracking has started. The other two
// counters are read one by one after the lock is released, so on a running stream the three need
// not belong to the same moment.
HRESULT BaseImpl::get_FrameCounters(uint32_t* pTotal, uint32_t* pGrabbed, uint32_t* pProcessed) {
  if (!pTotal || !pGrabbed || !pProcessed) return E_POINTER;
  {
    std::lock_guard<std::mutex> lock(frameRate.mutex);
    *pTotal = frameRate.trackingStarted ? frameRate.total : 0;
  }
  *pGrabbed = grabbedFrames.load();
  *pProcessed = processedFrames.load();
  return S_OK;
}

// Returns S_OK without a helper too and then leaves the three outputs untouched, so callers should
// preset them.
HRESULT BaseImpl::get_HelperParams(int32_t* p1, int32_t* p2, int32_t* p3) {
  if (helper) helper->PLHlperGetParams(p1, p2, p3);
  return S_OK;
}

HRESULT BaseImpl::get_AfParam(PylvexAfParam* pAfParam) {
  // Support is checked before the pointer, so a null pointer on a model without autofocus gives
  // E_NOTIMPL.
  if (!(Flags() & PYLVEX_FLAG_AUTOFOCUS)) return E_NOTIMPL;
  if (!pAfParam) return E_POINTER;
  *pAfParam = PylvexAfParam{};
  // The structure was cleared just before, so without a helper the caller gets zeros.
  if (helper) helper->PLHlperGetMotorInfo(pAfParam->value);
  return S_OK;
}

// ---------------------------------------------------------------------------
// Device primitives.

HRESULT BaseImpl::QueryDeviceFeature1() {
  // No device or an operation left at its default both mean the feature is absent, which is
  // S_FALSE and not an error.
  if (!device || device->IsDefault(DeviceOp::k_HasDeviceFeature1)) return S_FALSE;
  return device->HasDeviceFeature1() ? S_OK : S_FALSE;
}

HRESULT BaseImpl::QueryDeviceFeature2() {
  if (!device || device->IsDefault(DeviceOp::k_HasIspSharpen)) return S_FALSE;
  return device->HasIspSharpen() ? S_OK : S_FALSE;
}

HRESULT BaseImpl::VenReq(uint8_t scramble, uint8_t bRequest, uint8_t direction, uint16_t wIndex, uint16_t wValue,
                         void* pData, unsigned nLength, unsigned* pTransferred) {
  if (!device) return E_UNEXPECTED;
  // The fields are filled by position, with wValue before wIndex, while the parameters come the
  // other way round.
  const VenReqRecord req{direction, bRequest, wValue, wIndex};
  auto* data = static_cast<uint8_t*>(pData);
  int32_t transferred = 0;
  // A nonzero scramble picks the masked transfer; the request and the buffer are the same in both.
  const int32_t r = scramble ? device->VenReqMasked(req, data, nLength, &transferred)
                             : device->VenReq(req, data, nLength, &transferred);
  // A result of 64 gives the caller a count of 64. A negative one gives 0, and the error itself is
  // returned.
  if (pTransferred) *pTransferred = r >= 0 ? static_cast<unsigned>(r) : 0;
  return r;
}

// The device reset option makes the same device call, but there a missing helper is an error as
// well.
HRESULT BaseImpl::DeviceReset() { return device ? device->DeviceReset() : E_UNEXPECTED; }

}  // namespace brivo
