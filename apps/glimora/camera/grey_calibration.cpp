/*
 * Shows a mean grey as text from two sources. For a live camera SetRect hands the rectangle to the
 * capture library, whose posted values ValueText converts; for a still image StillText checks the
 * DIB and has the library compute the mean directly.
 */
#include "camera/grey_calibration.h"

#include <cstring>

#include "i18n/i18n.h"
#include "picfile/dib_layout.h"

namespace {

CapdeckRect ToRect(const GreyRect& r) {
  return {static_cast<int32_t>(r.left), static_cast<int32_t>(r.top), static_cast<int32_t>(r.right),
          static_cast<int32_t>(r.bottom)};
}

WString Shown(double mean) {
  // Written as a negated comparison so that NaN also ends up here.
  if (!(mean > 0)) return i18n_string("ids_na");
  return Format(u"%.1f", mean);
}

}  // namespace

GreyRect DefaultGreyRect(int width, int height) {
  const auto w = static_cast<float>(width), h = static_cast<float>(height);
  return {w / 3, h / 3, w * 2 / 3, h * 2 / 3};
}

void GreyCalibration::SetRect(const GreyRect& r) {
  // Kept without a handle too, so Rect() works for still images.
  rect_ = r;
  if (!h_) return;
  const CapdeckRect c = ToRect(r);
  capdeck_put_greycalibration(h_, &c, window_, kMsgGreyValue);
  started_ = true;
}

void GreyCalibration::Stop() {
  // A repeated Stop makes no library call. The destructor comes through here, so the handle must
  // outlive this object while measuring is on.
  if (!h_ || !started_) return;
  const CapdeckRect none{0, 0, 0, 0};
  capdeck_put_greycalibration(h_, &none, nullptr, 0);
  started_ = false;
}

WString GreyCalibration::ValueText(uintptr_t wParam) { return Shown(static_cast<double>(wParam) / 1000.0); }

WString GreyCalibration::StillText(const void* dib, size_t size, const GreyRect& r) {
  CapdeckBitmapHeader hd{};
  if (!dib || size < sizeof hd) return i18n_string("ids_na");
  std::memcpy(&hd, dib, sizeof hd);
  const int bits = hd.biBitCount;
  const bool plain = bits == 8 || bits == 24 || bits == 32;
  const bool highBitRgb = bits == 30 || bits == 36 || bits == 42 || bits == 48;
  if ((!plain && !highBitRgb) || hd.biWidth <= 0 || hd.biHeight == 0) return i18n_string("ids_na");
  // An 8-bit image is taken to have a full palette, 256 entries of 4 bytes, ahead of its pixels.
  const size_t table = bits == 8 ? 1024 : 0;
  // A negative height marks a top-down image; it is widened first because the lowest 32-bit value
  // has no positive counterpart.
  const size_t height = static_cast<size_t>(hd.biHeight < 0 ? -static_cast<int64_t>(hd.biHeight) : hd.biHeight);
  const size_t stride = static_cast<size_t>(dib_layout::Stride(hd.biWidth, bits));
  // Dividing the remaining bytes by the stride avoids a product that could overflow.
  if (size < hd.biSize + table || (size - hd.biSize - table) / stride < height) return i18n_string("ids_na");
  const auto* base = static_cast<const uint8_t*>(dib) + hd.biSize;
  const CapdeckRect c = ToRect(r);
  return Shown(capdeck_greycalibration(base + table, bits, hd.biWidth, hd.biHeight, &c, table ? base : nullptr));
}
