// put_Option: one table row per option code (options.h says what a row holds)
// and the small dispatcher that reads it. A new option is a row here; only
// an option whose checks do not fit the row's order gets a named function
// (options_code.cpp). The read side is get_Option (options_get.cpp).
#include <algorithm>
#include <atomic>

#include "base/log.h"
#include "base/process.h"
#include "base/result.h"
#include "camera/options.h"

namespace brivo {

namespace {

constexpr uint64_t kFlagFrameMemoryKinds = PYLVEX_FLAG_CCD_INTERLACED | PYLVEX_FLAG_ROI_HARDWARE | PYLVEX_FLAG_MONO;

bool HasSequencer(const BaseImpl& c) { return c.device->HasSequencer(); }

HRESULT NotSettable(BaseImpl&, int) { return E_NOTIMPL; }

}  // namespace

std::span<const OptionRow> OptionOps::Table() {
  // clang-format off
  static const OptionRow kRows[] = {
      {.code = PYLVEX_OPTION_FRAME_TIMEOUT, .onOff = true,
       .current = [](BaseImpl& c) -> int { return c.frameTimeout; },
       .apply = [](BaseImpl& c, int v) {
         c.frameTimeout = v != 0;
         c.rearm.store(0);  // the grabber takes the switch over at its next frame
         return S_OK;
       }},
      {.code = PYLVEX_OPTION_THREAD_PRIORITY, .apply = ThreadPriority},
      {.code = PYLVEX_OPTION_RAW_OUTPUT, .onOff = true, .stoppedOnly = true,
       .current = [](BaseImpl& c) -> int { return c.rawMode; },
       .apply = [](BaseImpl& c, int v) { c.rawMode = v != 0; return S_OK; }},
      {.code = PYLVEX_OPTION_HISTOGRAM_MODE, .onOff = true,
       .apply = [](BaseImpl& c, int v) { c.histogramWide = v != 0; return S_OK; }},
      {.code = PYLVEX_OPTION_BITDEPTH, .apply = BitDepth},
      {.code = PYLVEX_OPTION_FAN_SPEED,
       .apply = [](BaseImpl& c, int v) { return c.put_FanSpeed(static_cast<unsigned short>(v & 0xFFFF)); }},
      {.code = PYLVEX_OPTION_COOLER, .onOff = true, .apply = [](BaseImpl& c, int v) { return c.put_Tec(v); }},
      {.code = PYLVEX_OPTION_LINEAR_TABLE, .onOff = true,
       .apply = [](BaseImpl& c, int v) {
         const uint8_t flags = c.helper->GetProcessFlag();
         return c.put_ProcessFlag(v ? (flags | kProcessLinear) : (flags & ~kProcessLinear));
       }},
      {.code = PYLVEX_OPTION_TONE_CURVE, .min = 0, .max = 2,
       .current = [](BaseImpl& c) {
         const auto pl = c.Pipe();
         return pl ? CurveOf(pl->SnapshotSettings().featureFlags) : 0;
       },
       .apply = [](BaseImpl& c, int v) {
         const auto pl = c.Pipe();
         if (!pl) return E_UNEXPECTED;
         if (pl->SampleBytes() == 2 && !ModelHasWideRaw(c.Flags())) return E_UNEXPECTED;
         BRIVO_TRACE("%s: %d", "PL_SetCurve", v);
         if (!pl->toneCurve) return E_NOTIMPL;
         const uint32_t bits = v == 1 ? kFeatureCurveBuiltin : v == 2 ? kFeatureCurveComputed : 0;
         {
           std::lock_guard<std::mutex> lock(pl->settingsMutex);
           uint32_t& word = pl->settings.featureFlags;
           const uint32_t next = (word & ~(kFeatureCurveBuiltin | kFeatureCurveComputed)) | bits;
           if (next == word) return S_FALSE;
           word = next;
         }
         if (pl->hasIsp) pl->UpdateToneCurveLut();
         return S_OK;
       }},
      {.code = PYLVEX_OPTION_TRIGGER, .apply = Trigger},
      {.code = PYLVEX_OPTION_RGB, .apply = Rgb},
      {.code = PYLVEX_OPTION_COLOR_MATRIX, .onOff = true,
       .current = [](BaseImpl& c) -> int { return c.helper->colorMatrixOn; },
       .apply = [](BaseImpl& c, int v) {
         c.helper->colorMatrixOn = v != 0;
         c.helper->ApplyColorMatrix();
         return S_OK;
       }},
      {.code = PYLVEX_OPTION_INIT_WB_GAIN, .onOff = true,
       .current = [](BaseImpl& c) -> int { return c.helper->initWbGainOn; },
       .apply = [](BaseImpl& c, int v) {
         c.helper->initWbGainOn = v != 0;
         c.helper->ApplyWhiteBalanceGain();
         return S_OK;
       }},
      // A value beyond 16 bits would wrap into the target range.
      {.code = PYLVEX_OPTION_COOLER_TARGET, .min = INT16_MIN, .max = INT16_MAX,
       .apply = [](BaseImpl& c, int v) { return c.put_TecTarget(static_cast<short>(v)); }},
      {.code = PYLVEX_OPTION_AUTOEXP_POLICY, .trace = "AUTOEXP_POLICY", .min = 0, .max = 3,
       .apply = [](BaseImpl& c, int v) {
         const auto pl = c.Pipe();
         if (!pl) return E_UNEXPECTED;
         std::lock_guard<std::mutex> lock(pl->settingsMutex);
         if (pl->settings.aePolicy == v) return S_FALSE;
         BRIVO_TRACE("%s: %hhu", "PL_SetAePolicy", static_cast<uint8_t>(v));
         pl->settings.aePolicy = static_cast<uint8_t>(v);
         return S_OK;
       }},
      {.code = PYLVEX_OPTION_FRAME_RATE_LIMIT, .min = 0, .max = 63,
       .apply = [](BaseImpl& c, int v) {
         const uint32_t limit = static_cast<uint32_t>(v);
         std::lock_guard<std::mutex> lock(c.frameRate.mutex);
         c.frameRate.SetLimit(limit);
         return S_OK;
       }},
      {.code = PYLVEX_OPTION_DEMOSAIC, .apply = Demosaic},
      {.code = PYLVEX_OPTION_DEMOSAIC_VIDEO, .apply = DemosaicVideo},
      {.code = PYLVEX_OPTION_DEMOSAIC_STILL, .apply = DemosaicStill},
      {.code = PYLVEX_OPTION_BLACK_LEVEL, .apply = BlackLevel},
      {.code = PYLVEX_OPTION_WORKER_THREADS, .stoppedOnly = true,
       .current = [](BaseImpl& c) -> int { return c.helper->workersAllowed; },
       .apply = [](BaseImpl& c, int v) { c.helper->workersAllowed = v != 0; return S_OK; }},
      {.code = PYLVEX_OPTION_BINNING, .apply = Binning},
      {.code = PYLVEX_OPTION_ROTATE, .apply = Rotate},
      {.code = PYLVEX_OPTION_CONVERSION_GAIN, .apply = ConversionGain},
      {.code = PYLVEX_OPTION_PIXEL_FORMAT, .apply = PixelFormat},
      {.code = PYLVEX_OPTION_FFC,
       .apply = [](BaseImpl& c, int v) { return c.helper->SetFfcStatus(static_cast<uint32_t>(v)); }},
      {.code = PYLVEX_OPTION_FRAME_MEMORY_REALTIME, .needsFlag = kFlagFrameMemoryKinds, .min = -1, .max = 1,
       .current = [](BaseImpl& c) { return static_cast<int>(c.realTimeOption.load()); },
       .apply = [](BaseImpl& c, int v) {
         c.realTimeOption.store(static_cast<uint32_t>(v));
         if (c.Flags() & PYLVEX_FLAG_DDR) c.DdrRealtime();
         return S_OK;
       }},
      {.code = PYLVEX_OPTION_DFC,
       .apply = [](BaseImpl& c, int v) { return c.helper->SetDfcStatus(static_cast<uint32_t>(v)); }},
      {.code = PYLVEX_OPTION_SHARPENING,
       .apply = [](BaseImpl& c, int v) { return c.helper->SetUsm(static_cast<uint32_t>(v)); }},
      {.code = PYLVEX_OPTION_FACTORY, .apply = Factory},
      {.code = PYLVEX_OPTION_DEVICE_VALUE_A, .apply = NotSettable},
      {.code = PYLVEX_OPTION_COOLER_VALUE, .apply = NotSettable},
      {.code = PYLVEX_OPTION_DEVICE_VALUE_E, .apply = NotSettable},
      {.code = PYLVEX_OPTION_IO_SETTING, .apply = IoSetting},
      {.code = PYLVEX_OPTION_DEVICE_RESET,
       .apply = [](BaseImpl& c, int) {
         BRIVO_TRACE("%s", "DEVICE_RESET");
         return c.device->DeviceReset();
       }},
      {.code = PYLVEX_OPTION_UPSIDE_DOWN, .trace = "UPSIDE_DOWN", .onOff = true, .stoppedOnly = true,
       .current = [](BaseImpl& c) -> int { return c.helper->upsideDown; },
       .apply = [](BaseImpl& c, int v) { c.helper->upsideDown = v != 0; return S_OK; }},
      {.code = PYLVEX_OPTION_DEVICE_VALUE_B, .needsFlag = PYLVEX_FLAG_AUTOFOCUS, .needsOp = DeviceOp::k_PutOpt36,
       .apply = [](BaseImpl& c, int v) { return c.device->PutOpt36(v); }},
      {.code = PYLVEX_OPTION_DEVICE_VALUE_C, .needsFlag = PYLVEX_FLAG_AUTOFOCUS, .needsOp = DeviceOp::k_PutOpt37,
       .apply = [](BaseImpl& c, int v) { return c.device->PutOpt37(v); }},
      {.code = PYLVEX_OPTION_DEVICE_VALUE_D, .needsFlag = PYLVEX_FLAG_DEVICE_OPT38, .needsOp = DeviceOp::k_PutOpt38,
       .apply = [](BaseImpl& c, int v) { return c.device->PutOpt38(v); }},
      {.code = PYLVEX_OPTION_AUTOEXP_THRESHOLD, .trace = "PYLVEX_OPTION_AUTOEXP_THRESHOLD", .min = 2, .max = 15,
       .apply = [](BaseImpl& c, int v) {
         const auto pl = c.Pipe();
         if (!pl) return E_UNEXPECTED;
         BRIVO_TRACE("%s: %d", "PL_SetAeThreshold", v);
         std::lock_guard<std::mutex> lock(pl->settingsMutex);
         pl->settings.aeThreshold = v;
         return S_OK;
       }},
      {.code = PYLVEX_OPTION_BYTEORDER, .trace = "OPTION_BYTEORDER", .refusesFlag = PYLVEX_FLAG_MONO, .onOff = true,
       .restarts = true,
       .current = [](BaseImpl& c) -> int { return c.helper->bgr; },
       .apply = [](BaseImpl& c, int v) {
         c.helper->bgr = v != 0;
         if (const auto pl = c.Pipe()) PL_SetByteOrder(pl.get(), v != 0);
         return S_OK;
       }},
      // The frame reader reads the timeout per frame: it is handed over whole.
      {.code = PYLVEX_OPTION_NOPACKET_TIMEOUT, .trace = "NOPACKET_TIMEOUT", .min = 0,
       .current = [](BaseImpl& c) {
         return static_cast<int>(std::atomic_ref<uint32_t>(c.device->noPacketTimeout).load());
       },
       .apply = [](BaseImpl& c, int v) {
         std::atomic_ref<uint32_t>(c.device->noPacketTimeout).store(static_cast<uint32_t>(v));
         return S_OK;
       }},
      {.code = PYLVEX_OPTION_PRECISE_FRAMERATE, .apply = PreciseFrameRate},
      {.code = PYLVEX_OPTION_BANDWIDTH, .trace = "OPTION_BANDWIDTH", .needsFlag = PYLVEX_FLAG_PRECISE_FRAMERATE,
       .min = 1, .max = 100,
       .current = [](BaseImpl& c) -> int { return c.helper->bandwidth; },
       .apply = [](BaseImpl& c, int v) {
         BRIVO_TRACE("%s: %u", "SetBandwidthLoose", static_cast<unsigned>(v));
         const HRESULT hr = c.helper->PLHlperSetBandwidth(static_cast<uint8_t>(v), 1);
         if (!Failed(hr) && c.Store()) c.Store()->PutByte("Bandwidth", static_cast<uint32_t>(v));
         return hr;
       }},
      {.code = PYLVEX_OPTION_RELOAD, .apply = Reload},
      {.code = PYLVEX_OPTION_CALLBACK_THREAD, .trace = "CALLBACK_THREAD", .onOff = true, .stoppedOnly = true,
       .current = [](BaseImpl& c) -> int { return c.callbackThreadOn; },
       .apply = [](BaseImpl& c, int v) { c.callbackThreadOn = v != 0; return S_OK; }},
      {.code = PYLVEX_OPTION_FRAME_DEQUE_LENGTH, .trace = "FRAME_DEQUE_LENGTH", .min = 2, .max = 1024,
       .apply = [](BaseImpl& c, int v) {
         {
           std::lock_guard<std::mutex> lock(c.queueMutex);
           if (c.queueLength == static_cast<uint32_t>(v)) return S_FALSE;
           c.queueLength = static_cast<uint32_t>(v);
           // Room for every record now, not on the frame path.
           c.freeQueue.reserve(c.queueLength);
           c.readyQueue.reserve(c.queueLength);
         }
         c.TrimFreeQueue();  // buffers in use go at the next stop
         return S_OK;
       }},
      {.code = PYLVEX_OPTION_SEQUENCER_ONOFF, .trace = "SEQUENCER_ONOFF", .needsOp = DeviceOp::k_put_SequencerOnOff,
       .supported = HasSequencer, .onOff = true,
       .apply = [](BaseImpl& c, int v) { return c.device->put_SequencerOnOff(v != 0); }},
      {.code = PYLVEX_OPTION_SEQUENCER_NUMBER, .apply = SequencerNumber},
      {.code = PYLVEX_OPTION_DENOISE, .apply = Denoise},
      {.code = PYLVEX_OPTION_HEAT, .apply = Heat},
      {.code = PYLVEX_OPTION_LOW_NOISE, .trace = "LOW_NOISE", .needsFlag = PYLVEX_FLAG_LOW_NOISE, .onOff = true,
       .current = [](BaseImpl& c) -> int { return c.helper->GetLowNoise(); },
       .apply = [](BaseImpl& c, int v) { return c.helper->SetLowNoise(static_cast<uint8_t>(v)); }},
      {.code = PYLVEX_OPTION_GLOBAL_RESET_MODE, .trace = "GLOBAL_RESET_MODE",
       .needsOp = DeviceOp::k_put_GlobalResetMode,
       .apply = [](BaseImpl& c, int v) {
         const HRESULT hr = c.device->put_GlobalResetMode(v);
         ConfigStore* store = c.Store();
         if (!Failed(hr) && store && store->HasTree()) store->PutInt("GlobalResetMode", v);
         return hr;
       }},
      {.code = PYLVEX_OPTION_FLUSH, .trace = "FLUSH",
       .apply = [](BaseImpl& c, int v) { return c.FlushFrames(static_cast<uint32_t>(v)); }},
      {.code = PYLVEX_OPTION_DUMP_SETTINGS,
       .apply = [](BaseImpl& c, int) { return c.Store() ? c.Store()->Dump(&c.eeprom_) : E_NOTIMPL; }},
      {.code = PYLVEX_OPTION_BLACK_LEVEL_RAW, .apply = BlackLevelRaw},
      // The read-only options (MAX/MIN_PRECISE_FRAMERATE, HEAT_MAX,
      // DEVICE_VALUE_F, USB_RESULT, DROPPED_FRAMES) have no row: E_INVALIDARG.
  };
  // clang-format on
  return kRows;
}

const OptionRow* OptionOps::Find(int32_t code) {
  const auto rows = Table();
  const auto it = std::find_if(rows.begin(), rows.end(), [code](const OptionRow& r) { return r.code == code; });
  return it == rows.end() ? nullptr : &*it;
}

HRESULT BaseImpl::put_Option(int32_t iOption, int iValue) {
  if (!helper || !device) return E_UNEXPECTED;
  if (OptionOps::IsSequencerStep(iOption)) return OptionOps::SequencerStep(*this, iOption, iValue);
  const OptionRow* row = OptionOps::Find(iOption);
  if (!row) return E_INVALIDARG;
  if (row->trace) BRIVO_TRACE("%s: %d", row->trace, iValue);
  const uint64_t f = Flags();
  if (row->needsFlag && !(f & row->needsFlag)) return E_NOTIMPL;
  if (f & row->refusesFlag) return E_NOTIMPL;
  if (row->needsOp != kNoDeviceOp && device->IsDefault(row->needsOp)) return E_NOTIMPL;
  if (row->supported && !row->supported(*this)) return E_NOTIMPL;
  if (iValue < row->min || iValue > row->max) return E_INVALIDARG;
  const int value = row->onOff ? (iValue != 0) : iValue;
  if (row->current && row->current(*this) == value) return S_FALSE;
  if (row->stoppedOnly && started.load()) return E_UNEXPECTED;
  if (row->restarts) return RestartAround(*this, [&] { row->apply(*this, value); });
  return row->apply(*this, value);
}

HRESULT BaseImpl::put_BitDepth(int bBitDepth) { return put_Option(PYLVEX_OPTION_BITDEPTH, bBitDepth != 0); }

HRESULT BaseImpl::put_PixelFormat(int nFormat) { return put_Option(PYLVEX_OPTION_PIXEL_FORMAT, nFormat); }

}  // namespace brivo
