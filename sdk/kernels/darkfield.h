// Dark field, hot pixels and the camera's defect table on raw frames, and the
// blinking auto-exposure box.
//
// The dark frame and the hot-pixel list belong to the geometry they were
// captured at (frame width, height and region). They are used only on frames
// of that geometry; a capture at another geometry starts a new list. Listed
// and camera points whose repair would reach outside the frame are skipped.
#pragma once

#include "kernels/fault_point.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace brivo {

// Region of a readout in full-frame pixels; right and bottom exclusive.
struct RegionRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  friend bool operator==(const RegionRect&, const RegionRect&) = default;
};

// Width, height and region of the frames a dark-field result belongs to.
struct FrameGeometry {
  int width = 0;
  int height = 0;
  bool hasRegion = false;
  RegionRect region;
  friend bool operator==(const FrameGeometry&, const FrameGeometry&) = default;
  static FrameGeometry Of(int width, int height, const RegionRect* roi);
};

// Dark-field state of one pipeline instance. Everything is guarded by mutex,
// which the capture and status operations take as well.
template <typename T>
struct DarkField {
  std::mutex mutex;
  // Sensor: colour sites weigh 0.299 / 0.587 / 0.114 by filter colour.
  bool colour = true;
  int pattern = 0;  // Bayer pattern index (demosaic.h)
  int bits = sizeof(T) * 8;

  int targetCount = 1;  // 1..255
  uint8_t frameCount = 0;
  bool capturing = false;
  bool valid = false;       // a dark frame is complete
  bool correcting = false;  // the correction is on

  std::vector<uint32_t> sums;  // one per pixel of sumGeometry
  FrameGeometry sumGeometry;
  std::unique_ptr<T[], void (*)(T*)> dark{nullptr, [](T*) {}};  // 1024-byte aligned
  size_t darkSamples = 0;
  FrameGeometry darkGeometry;
  std::vector<uint16_t> defects;  // x, y pairs
  FrameGeometry defectGeometry;

  void (*notify)(void* ctx) = nullptr;  // dark-field notification, after every frame
  void* notifyCtx = nullptr;

  // Start of a capture run (under the mutex): counter 0, sums zeroed.
  void StartCaptureLocked(int count);
  // Whether the dark frame may be applied to frames of this geometry.
  bool UsableFor(const FrameGeometry& g) const { return valid && dark && darkGeometry == g; }
};

// Adds a raw frame of a run; completes the dark frame and the hot-pixel list
// at the target count. A frame of another geometry than the sums restarts the
// run at that geometry. Calls the notification after every frame, unlocked.
template <typename T>
void PL_AccumulateDarkFrame(DarkField<T>& df, const T* raw, int width, int height, const RegionRect* roi = nullptr);

// With the correction on and a dark frame of this geometry: subtracts it and
// repairs the hot-pixel list. Returns whether it did.
template <typename T>
bool PL_ApplyDarkField(DarkField<T>& df, T* raw, int width, int height, const RegionRect* roi = nullptr);

// Repairs the listed hot pixels: mean of the four neighbours 2 (colour) or 1
// (mono) pixels away. A list captured at another size, an odd trailing value
// and pairs whose neighbours fall outside the frame are ignored.
void CorrectDefectListByte(int width, int height, uint8_t* raw, const DarkField<uint8_t>& df);
void CorrectDefectListUshort(int width, int height, uint16_t* raw, const DarkField<uint16_t>& df);
template <typename T>
void PL_FixDarkHotPixels(int width, int height, T* raw, const DarkField<T>& df);

// What the camera-defect repair reads from the pipeline.
struct FaultPointParams {
  int rawFormat = 0;  // ePixelFormat: 0..4, 9, 10 raw; 6, 11 packed two-byte
  bool colour = true;
  bool correctionOn = true;
};

// Repairs the camera's defect points on a raw frame (or, with a region,
// those inside it in region coordinates). Points that fall outside the frame,
// or whose repair would read outside it, are skipped. Returns the number of
// points repaired.
template <typename T>
int PL_CorrectFaultPoints(const FaultPointParams& pl, int count, const FaultPoint* points, int width, int height,
                          T* raw, const RegionRect* roi);

// Packed two-byte pixels (rows of 2 * width bytes): repairs the first byte of
// each flagged point. Returns the number repaired.
int CorrectFaultPointsYuv(int count, const FaultPoint* points, int width, int height, uint8_t* raw);

// The blinking auto-exposure box: inverts samples 0..2 of the AE window on
// three frames of four. The window is in sensor rows; with the default
// bottom-up order row y is memory row height-1-y, upside down it is row y.
struct AeBox {
  RegionRect window;  // in processed-image pixels
  uint32_t counter = 0;
  int spp = 3;
  int bits = 8;
  bool upsideDown = false;
};
template <typename T>
void PL_DrawAeRect(AeBox& box, T* image, int width, int height);

}  // namespace brivo
