// The generic option pair's internals (camera layer only): the option table
// that put_Option reads, the options that need code of their own, and the
// helpers the put and get sides share.
#pragma once
#include <cstdint>
#include <span>

#include "base/result.h"
#include "camera/base_impl.h"
#include "camera/stream_worker.h"
#include "usb/cusb.h"

namespace brivo {

// Rotation in degrees from the feature flag word.
inline int RotationOf(uint32_t featureFlags) {
  if (featureFlags & kFeatureRotate90) return 90;
  if (featureFlags & kFeatureRotate180) return 180;
  if (featureFlags & kFeatureRotate270) return 270;
  return 0;
}

// The tone curve option's value (0 none, 1 built-in, 2 computed) from the feature flag word.
inline int CurveOf(uint32_t featureFlags) {
  if (featureFlags & kFeatureCurveBuiltin) return 1;
  if (featureFlags & kFeatureCurveComputed) return 2;
  return 0;
}

// The restart around a change of the stream's shape: stop a started stream,
// change, mark it started again and start it without reopening the device,
// as one sequence. A failed restart leaves the camera marked started without
// threads and is reported, so that the caller does not take it for a change
// in force.
template <class Change>
HRESULT RestartAround(BaseImpl& c, Change&& change) {
  const HRESULT hr = StreamWorker::Restart(c, false, false, change);
  return Failed(hr) ? hr : S_OK;
}

inline constexpr DeviceOp kNoDeviceOp = DeviceOp::kCount;

// One option of put_Option. The dispatcher checks in this order: the model
// flag and the device operation (E_NOTIMPL), the range (E_INVALIDARG), the
// current value (S_FALSE), the stream (E_UNEXPECTED while started), then hands
// the value on, inside a stream restart when the option changes the stream's
// shape. An option whose checks do not fit that order is one named function
// in `apply` with every other field left empty.
struct OptionRow {
  int32_t code;
  const char* trace = nullptr;                       // the trace line's name ("NAME: value"); null for none
  uint64_t needsFlag = 0;                            // the model must have one of these flag bits
  uint64_t refusesFlag = 0;                          // the model must have none of these flag bits
  DeviceOp needsOp = kNoDeviceOp;                    // the device operation the model must have
  bool (*supported)(const BaseImpl&) = nullptr;      // a device feature the model must have
  int32_t min = INT32_MIN, max = INT32_MAX;          // accepted values
  bool onOff = false;                                // a switch: every non-zero value is 1
  bool stoppedOnly = false;                          // refused while the camera streams
  bool restarts = false;                             // the change restarts a started stream around itself
  int (*current)(BaseImpl&) = nullptr;               // the value in force: the same value answers S_FALSE
  HRESULT (*apply)(BaseImpl&, int value) = nullptr;  // the device operation or pipeline setter
};

// The options (friend of BaseImpl). Named functions are the options whose
// checks depend on the value or on each other.
struct OptionOps {
  static std::span<const OptionRow> Table();
  static const OptionRow* Find(int32_t code);

  // Sequencer steps: codes with the step in the low 24 bits.
  static bool IsSequencerStep(int32_t code);
  static HRESULT SequencerStep(BaseImpl& c, int32_t code, int value);

  static HRESULT ThreadPriority(BaseImpl& c, int value);
  static HRESULT BitDepth(BaseImpl& c, int value);
  static HRESULT Trigger(BaseImpl& c, int value);
  static HRESULT Rgb(BaseImpl& c, int value);
  static HRESULT Demosaic(BaseImpl& c, int value);
  static HRESULT DemosaicVideo(BaseImpl& c, int value);
  static HRESULT DemosaicStill(BaseImpl& c, int value);
  static HRESULT BlackLevel(BaseImpl& c, int value);
  static HRESULT Binning(BaseImpl& c, int value);
  static HRESULT Rotate(BaseImpl& c, int value);
  static HRESULT ConversionGain(BaseImpl& c, int value);
  static HRESULT PixelFormat(BaseImpl& c, int value);
  static HRESULT Factory(BaseImpl& c, int value);
  static HRESULT IoSetting(BaseImpl& c, int value);
  static HRESULT PreciseFrameRate(BaseImpl& c, int value);
  static HRESULT Reload(BaseImpl& c, int value);
  static HRESULT SequencerNumber(BaseImpl& c, int value);
  static HRESULT Denoise(BaseImpl& c, int value);
  static HRESULT Heat(BaseImpl& c, int value);
  static HRESULT BlackLevelRaw(BaseImpl& c, int value);
};

}  // namespace brivo
