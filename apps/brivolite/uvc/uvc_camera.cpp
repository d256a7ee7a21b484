/*
 * Takes frames from the platform capture to the connected sink: eventCallback packs them to 24
 * bits and imageCome passes them on under the lock that setImageSink also takes.
 */
#include "uvc_camera.h"

#include <cstring>

HvSCMOS::~HvSCMOS() = default;

void HvSCMOS::setImageSink(ImageSink s) {
  std::lock_guard<std::mutex> hold(sinkLock);
  sink = std::move(s);
}

void HvSCMOS::imageCome(void* pixels, int width, int height) {
  std::lock_guard<std::mutex> hold(sinkLock);
  // The sink runs with the lock held, so once setImageSink returns the old sink is no longer
  // running. A sink must not call setImageSink itself, as the mutex is not recursive.
  if (sink) sink(pixels, width, height);
}

void HvSCMOS::eventCallback(void* ctx, int width, int height, void* data) {
  auto* self = static_cast<HvSCMOS*>(ctx);
  if (!self || !data || width <= 0 || height <= 0) return;
  // Rows are padded to 4 bytes: a width of 5 needs 15 bytes and gets 16.
  const size_t stride = static_cast<size_t>((width * 24 + 31) / 32 * 4);
  std::vector<unsigned char>& out = self->converted;
  out.resize(stride * static_cast<size_t>(height));
  const auto* src = static_cast<const unsigned char*>(data);
  for (int y = 0; y < height; ++y) {
    const unsigned char* s = src + static_cast<size_t>(y) * static_cast<size_t>(width) * 4;
    unsigned char* d = out.data() + static_cast<size_t>(y) * stride;
    for (int x = 0; x < width; ++x, s += 4, d += 3) {
      d[0] = s[0];
      d[1] = s[1];
      d[2] = s[2];
    }
  }
  // The last row repeats the one above it.
  if (height >= 2)
    std::memcpy(out.data() + static_cast<size_t>(height - 1) * stride,
                out.data() + static_cast<size_t>(height - 2) * stride, stride);
  self->imageCome(out.data(), width, height);
}

bool HvSCMOS::isTemptureSupported() {
  // A camera with no answer leaves the -1 values in place, and the test 0 < min then fails.
  int64_t min = -1, max = -1, def = -1;
  getDefaultColorTempture(&min, &max, &def);
  return 0 < min && min < max && min <= def && def <= max;
}

HVSCMOSCAMERA::~HVSCMOSCAMERA() = default;

void HVSCMOSCAMERA::onUVCCamHotplug(const std::vector<std::string>&, const std::vector<std::string>&) {}

void uvcTunnelRegion(const UvcRectF& r, const std::function<void(int, int64_t)>& put, bool familyFour) {
  // Fractions are cut off. For x 10, y 20, width 100, height 50, family 4 gets 10, 110, 20, 70 and
  // the others 10, 100, 20, 50.
  const auto x = static_cast<int64_t>(r.x), y = static_cast<int64_t>(r.y), w = static_cast<int64_t>(r.width),
             h = static_cast<int64_t>(r.height);
  if (familyFour) {
    put(113, x);
    put(114, x + w);
    put(115, y);
    put(116, y + h);
  } else {
    put(6, x);
    put(7, w);
    put(8, y);
    put(10, h);
  }
}
