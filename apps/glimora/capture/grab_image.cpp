/*
 * Copies one frame, live or still, from the capture library into a packed DIB and cuts it down to
 * a region. The region is worked out first, from a selection in live-frame pixels, and the library
 * then fills a buffer sized for the whole frame. A second, smaller bitmap is built only when the
 * region leaves something out. The capture record is filled after the library has accepted the
 * grab, so a refused grab leaves it untouched.
 */
#include "capture/grab_image.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "capture/live_state.h"
#include "picfile/dib_layout.h"
#include "platform/win32.h"

namespace {

int Round(float v) { return static_cast<int>(v + 0.5f); }

size_t Stride(int bits, int width) { return static_cast<size_t>(dib_layout::Stride(width, static_cast<uint32_t>(bits))); }

std::string DateText(std::time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &tm);
  return text;
}

}  // namespace

GrabRegion ChooseGrabRegion(int w, int h, int liveW, int liveH, bool still, bool crop, int format,
                            const std::optional<GrabSelection>& selection) {
  GrabRegion r{0, 0, w, h};
  if (crop && (format == CAPDECK_FORMAT_RGB24 || format == CAPDECK_FORMAT_RGB48)) {
    GrabRegion s{};
    if (selection) s = {Round(selection->left), Round(selection->top), Round(selection->right), Round(selection->bottom)};
    // A selection up to the frame's last column or row is whole: its right and bottom edges may equal the
    // frame's size.
    const bool inside = s.left >= 0 && s.top >= 0 && s.left < s.right && s.top < s.bottom && s.right <= liveW &&
                        s.bottom <= liveH;
    // Without a selection s is all zeros and fails the left < right test, so the whole live frame
    // is taken. If the live size is unknown too, the region is empty and nothing is grabbed.
    r = inside ? s : GrabRegion{0, 0, liveW, liveH};
    if (still && liveW > 0 && liveH > 0) {
      // Live pixels become still pixels: with a live width of 1000 and a still width of 4000, a
      // left edge of 100 moves to 400. The whole live frame scales to exactly the whole still.
      r.left = MulDiv(r.left, w, liveW);
      r.right = MulDiv(r.right, w, liveW);
      r.top = MulDiv(r.top, h, liveH);
      r.bottom = MulDiv(r.bottom, h, liveH);
    }
  }
  r.left = std::clamp(r.left, 0, w);
  r.right = std::clamp(r.right, 0, w);
  r.top = std::clamp(r.top, 0, h);
  r.bottom = std::clamp(r.bottom, 0, h);
  return r;
}

PackedDib GrabFrameImage(HCAPDECK capture, const GrabRequest& q, CaptureInfo* info) {
  if (!q.live) return {};
  const LiveVideoState& s = *q.live;
  const int w = q.still ? s.stillWidth : s.FrameWidth();
  const int h = q.still ? s.stillHeight : s.FrameHeight();
  if (!capture || w <= 0 || h <= 0) return {};
  const GrabRegion r = ChooseGrabRegion(w, h, s.FrameWidth(), s.FrameHeight(), q.still, q.crop, q.format,
                                        q.selection);
  if (r.Empty()) return {};
  // The frame comes as it is shown (W × H, after rotation), so the buffer and the crop share that one
  // orientation and the crop stays inside the buffer.
  const int bits = q.format == CAPDECK_FORMAT_RGB48 ? 48 : q.format == CAPDECK_FORMAT_RAW ? 16 : 24;
  const size_t size = 40 + Stride(bits, w) * static_cast<size_t>(h);
  PackedDib whole = PackedDib::Adopt(std::calloc(1, size));
  if (!whole) return {};
  CapdeckGrabInfo gi{};
  // The right and bottom edges are passed as distances from the far sides of the frame: at width
  // 1000 a right edge of 800 is sent as 200.
  if (!capdeck_grabber(capture, whole.get(), &gi, size, q.format, q.still ? 1 : 0, r.left, r.top, w - r.right,
                       h - r.bottom))
    return {};
  BITMAPINFOHEADER* hd = whole.header();
  hd->biXPelsPerMeter = hd->biYPelsPerMeter = q.dpi;
  if (info) {
    const CaptureInfo now = CaptureInfoNow(s);
    info->dateOriginal = now.dateOriginal;
    info->dateDigitized = now.dateDigitized;
    info->binning = now.binning;
    if (gi.flag & 2) {
      info->frameNumber = gi.frameNumber;
      info->timestamp = gi.timestamp;
    }
  }
  if (r.left <= 0 && r.top <= 0 && r.right >= w && r.bottom >= h) return whole;
  // The kept part, top-down rows of the region into the bottom-up rows of a new bitmap.
  const int cw = r.right - r.left, ch = r.bottom - r.top;
  // Depth and height are read back from the header after the grab, not taken from the request, so
  // the copy follows the layout that was delivered.
  const int gotBits = hd->biBitCount;
  const int gotH = std::abs(hd->biHeight);
  const size_t inStride = Stride(gotBits, hd->biWidth), outStride = Stride(gotBits, cw);
  PackedDib part = PackedDib::Adopt(std::calloc(1, 40 + outStride * static_cast<size_t>(ch)));
  if (!part) return {};
  std::memcpy(part.get(), hd, 40);
  part.header()->biWidth = cw;
  part.header()->biHeight = ch;
  part.header()->biSizeImage = static_cast<uint32_t>(outStride * static_cast<size_t>(ch));
  const uint8_t* in = static_cast<const uint8_t*>(whole.get()) + 40;
  uint8_t* out = static_cast<uint8_t*>(part.get()) + 40;
  const size_t bytesPerPixel = static_cast<size_t>(gotBits / 8);
  for (int y = r.top; y < r.bottom && y < gotH; ++y) {
    // Both bitmaps store the bottom row first. With gotH 100 and a region from row 10 to 30, row
    // 10 is read at 89 and written at 19, and row 29 is read at 70 and written at 0.
    const uint8_t* src = in + static_cast<size_t>(gotH - 1 - y) * inStride + static_cast<size_t>(r.left) * bytesPerPixel;
    uint8_t* dst = out + static_cast<size_t>(ch - 1 - (y - r.top)) * outStride;
    std::memcpy(dst, src, static_cast<size_t>(cw) * bytesPerPixel);
  }
  return part;
}

CaptureInfo CaptureInfoNow(const LiveVideoState& live) {
  CaptureInfo info;
  info.dateOriginal = info.dateDigitized = DateText(std::time(nullptr));
  info.binning = live.binning;
  return info;
}
