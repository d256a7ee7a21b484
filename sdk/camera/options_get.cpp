// get_Option: the value in force of every option code, read from the owner of
// the setting (the camera object, the helper, the pipeline or the device).
#include <atomic>

#include "base/process.h"
#include "base/result.h"
#include "camera/options.h"

namespace brivo {

HRESULT BaseImpl::get_BitDepth(int* bBitDepth) {
  if (!bBitDepth) return E_POINTER;
  *bBitDepth = helper && IsWideFormat(helper->format) ? 1 : 0;
  return S_OK;
}

HRESULT BaseImpl::get_PixelFormat(int* pFormat) { return get_Option(PYLVEX_OPTION_PIXEL_FORMAT, pFormat); }

HRESULT BaseImpl::get_Option(int32_t iOption, int* piValue) {
  if (iOption == PYLVEX_OPTION_RELOAD) return device && device->HasReload() ? S_OK : E_NOTIMPL;
  if (!piValue) return E_POINTER;
  if (!helper || !device) return E_UNEXPECTED;
  PLHlperBase& h = *helper;
  CUsb& dev = *device;
  const uint64_t f = Flags();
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
      if (!h.toneCurve) return E_NOTIMPL;
      const auto pl = Pipe();
      out = pl && pl->toneCurve ? CurveOf(pl->SnapshotSettings().featureFlags) : 0;
      return S_OK;
    }
    case PYLVEX_OPTION_TRIGGER:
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
      out = static_cast<int>(realTimeOption.load());
      return S_OK;
    case PYLVEX_OPTION_SHARPENING: {
      if (h.PLHlperHasHwUsm()) {
        out = static_cast<int>(h.usmStrength | (uint32_t{h.usmRadius} << 16) | (uint32_t{h.usmThreshold} << 24));
        return S_OK;
      }
      out = 0;
      const auto pl = Pipe();
      if (!pl || (pl->SampleBytes() == 2 && !ModelHasWideRaw(f))) return S_OK;
      std::lock_guard<std::mutex> lock(pl->settingsMutex);
      const uint32_t strength = (pl->settings.featureFlags & kFeatureUsmMask) >> kFeatureUsmShift;
      out = static_cast<int>(strength + uint32_t{pl->usmRadius} * 0x10000u + uint32_t{pl->usmThreshold} * 0x1000000u);
      return S_OK;
    }
    case PYLVEX_OPTION_DEVICE_VALUE_A: {
      if (!(f & PYLVEX_FLAG_TEC_ONOFF) || dev.IsDefault(DeviceOp::k_GetOpt32)) return E_NOTIMPL;
      const int v = dev.GetOpt32();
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
      return E_NOTIMPL;
    default:
      // The write-only options, the sequencer steps and every unlisted code.
      return E_INVALIDARG;
  }
}

}  // namespace brivo
