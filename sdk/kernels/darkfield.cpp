/*
 * Averages dark frames, subtracts the average from raw images, repairs defective pixels and
 * inverts the exposure window in an output image. Accumulation adds frames into 32-bit sums until
 * the target count is reached, then builds the dark frame and extends the list of bright pixels
 * found in it. Applying first checks that the dark frame suits the image geometry, then subtracts
 * and repairs the listed pixels. Both run under the mutex of the DarkField, which guards the sums,
 * the frame and the list. Repair of points supplied by the caller is separate and uses none of
 * that state.
 */
#include "kernels/darkfield.h"
#include "base/frame_block.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_set>

#include "kernels/demosaic.h"
#include "kernels/layout.h"
#include "kernels/simd.h"

namespace brivo {

FrameGeometry FrameGeometry::Of(int width, int height, const RegionRect* roi) {
  FrameGeometry g;
  g.width = width;
  g.height = height;
  if (roi != nullptr) {
    g.hasRegion = true;
    g.region = *roi;
  }
  return g;
}

template <typename T>
void DarkField<T>::StartCaptureLocked(int count) {
  targetCount = std::clamp(count, 1, 255);
  frameCount = 0;
  std::fill(sums.begin(), sums.end(), 0u);
  capturing = true;
}

namespace {

// Rounds the size up to a multiple of 1024 bytes, so 1000 samples of 16 bits take 2048. The
// deleter returns the block through the matching free function, and a failed allocation gives an
// empty pointer that the caller has to check.
template <typename T>
std::unique_ptr<T[], void (*)(T*)> AllocDark(size_t samples) {
  const size_t bytes = (samples * sizeof(T) + 1023) & ~size_t{1023};
  return {static_cast<T*>(AllocFrameBlock(bytes)), [](T* q) { FreeFrameBlock(q); }};
}

// Weights a colour site by its share of luminance, so that red, green and blue sites can be
// compared with one threshold. Monochrome sites count in full.
double SiteWeight(bool colour, int pattern, int x, int y) {
  if (!colour) return 1.0;
  switch (BayerColorAt(pattern, x, y)) {
    case BayerColor::Red:
      return 0.299;
    case BayerColor::Green:
      return 0.587;
    default:
      return 0.114;
  }
}

// Turns the finished sums into the dark frame and then searches it for bright pixels. It runs with
// the mutex already held by the accumulation.
template <typename T>
void CompleteDarkFrame(DarkField<T>& df, const FrameGeometry& g) {
  const size_t n = df.sums.size();
  // The buffer is reused as long as the sample count matches, even when the geometry changed.
  if (!df.dark || df.darkSamples != n) {
    df.dark = AllocDark<T>(n);
    df.darkSamples = df.dark ? n : 0;
    if (!df.dark) return;  // stays missing; not valid
  }
  const unsigned target = static_cast<unsigned>(std::max(df.targetCount, 1));
  // The division truncates: a sum of 10 over 4 frames gives 2.
  for (size_t i = 0; i < n; ++i) df.dark[i] = static_cast<T>(df.sums[i] / target);
  df.darkGeometry = g;
  df.valid = true;

  const int w = g.width;
  const int h = g.height;
  // The search leaves out two pixels on every side, so a frame under 5 x 5 has nothing to examine.
  // The dark frame itself is already valid here.
  if (w < 5 || h < 5) return;
  // Brings deeper samples to the 8-bit scale used by the thresholds below; for 12 bits the divisor
  // is 16.
  const double scale = df.bits > 8 ? static_cast<double>(1u << (df.bits - 8)) : 1.0;
  double sum = 0;
  for (int y = 2; y <= h - 3; ++y) {
    const T* row = df.dark.get() + static_cast<size_t>(y) * static_cast<size_t>(w);
    for (int x = 2; x <= w - 3; ++x) sum += row[x] * SiteWeight(df.colour, df.pattern, x, y);
  }
  const double mean = sum / (static_cast<double>(w) * h) / scale;
  // When the average is this bright no pixels are added, but the dark frame stays in use and the
  // existing list is kept.
  if (mean > 64) return;
  if (!(df.defectGeometry == g)) {
    df.defects.clear();  // a list belongs to one geometry
    df.defectGeometry = g;
  }
  // Coordinates lie in the list as x, y pairs. Packing each pair into one key lets pixels found by
  // earlier runs be skipped without searching the list every time.
  std::unordered_set<uint32_t> listed;
  for (size_t i = 0; i + 1 < df.defects.size(); i += 2) {
    listed.insert((uint32_t{df.defects[i]} << 16) | df.defects[i + 1]);
  }
  // With a mean of 10 the limit is 26. A 12-bit red site of 1600 scores 1600 * 0.299 / 16 = 29.9
  // and is listed, while a blue site of the same value scores 11.4 and is not.
  const double limit = mean + 16;
  // Coordinates are stored in 16 bits, so the search stops at 65535 to keep them from wrapping.
  for (int y = 2; y <= h - 3 && y <= 0xFFFF; ++y) {
    const T* row = df.dark.get() + static_cast<size_t>(y) * static_cast<size_t>(w);
    for (int x = 2; x <= w - 3 && x <= 0xFFFF; ++x) {
      const double v = row[x] * SiteWeight(df.colour, df.pattern, x, y) / scale;
      if (v <= limit) continue;
      const uint32_t key = (static_cast<uint32_t>(x) << 16) | static_cast<uint32_t>(y);
      if (!listed.insert(key).second) continue;  // already listed
      df.defects.push_back(static_cast<uint16_t>(x));
      df.defects.push_back(static_cast<uint16_t>(y));
    }
  }
}

// Mean of the left, right, upper and lower neighbours at distance d, rounded down. The caller must
// make sure that the pixel is at least d away from every edge, because nothing is checked here and
// the index would leave the frame.
template <typename T>
inline T Mean4(const T* raw, size_t w, int x, int y, int d) {
  const size_t i = static_cast<size_t>(y) * w + static_cast<size_t>(x);
  const size_t dd = static_cast<size_t>(d);
  const unsigned s = unsigned{raw[i - dd]} + raw[i + dd] + raw[i - dd * w] + raw[i + dd * w];
  return static_cast<T>(s >> 2);
}

template <typename T>
void CorrectDefects(int width, int height, T* raw, const DarkField<T>& df) {
  // Only width and height are compared here; a caller that cares about the region has to check the
  // whole geometry itself.
  if (df.defects.empty() || df.defectGeometry.width != width || df.defectGeometry.height != height) {
    return;
  }
  // On a Bayer mosaic the nearest sites of the same colour in a row or column are two pixels away.
  const int d = df.colour ? 2 : 1;
  const size_t w = static_cast<size_t>(width);
  // Repairs are made in place and in list order, so a later pixel may average a neighbour that has
  // just been repaired.
  for (size_t i = 0; i + 1 < df.defects.size(); i += 2) {
    const int x = df.defects[i];
    const int y = df.defects[i + 1];
    if (x < d || y < d || x >= width - d || y >= height - d) continue;
    raw[static_cast<size_t>(y) * w + static_cast<size_t>(x)] = Mean4(raw, w, x, y, d);
  }
}

}  // namespace

// Adds one raw frame to the running sums and completes the dark frame when the target is reached.
// Without an active capture it returns early and sends no notification.
template <typename T>
void PL_AccumulateDarkFrame(DarkField<T>& df, const T* raw, int width, int height, const RegionRect* roi) {
  if (width <= 0 || height <= 0 || raw == nullptr) return;
  {
    std::lock_guard<std::mutex> lock(df.mutex);
    if (!df.capturing) return;
    const FrameGeometry g = FrameGeometry::Of(width, height, roi);
    const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
    // This also sizes the sums for the first frame, when they are still empty.
    if (df.sums.size() != n || !(df.sumGeometry == g)) {
      df.sums.assign(n, 0u);  // a run at a new geometry starts over
      df.sumGeometry = g;
      df.frameCount = 0;
    }
    uint32_t* s = df.sums.data();
    for (size_t i = 0; i < n; ++i) s[i] += raw[i];
    ++df.frameCount;
    if (df.frameCount >= std::max(df.targetCount, 1)) {
      CompleteDarkFrame(df, g);
      df.capturing = false;
    }
  }
  // Called once for every frame added, not just the last. The lock is released by then, so the
  // callback may take the mutex without deadlocking.
  if (df.notify != nullptr) df.notify(df.notifyCtx);
}

// Returns false and leaves the image as it was when correction is off or the dark frame does not
// suit this geometry.
template <typename T>
bool PL_ApplyDarkField(DarkField<T>& df, T* raw, int width, int height, const RegionRect* roi) {
  std::lock_guard<std::mutex> lock(df.mutex);
  if (!df.correcting || !df.UsableFor(FrameGeometry::Of(width, height, roi))) return false;
  if constexpr (sizeof(T) == 1) {
    SubtractDarkFrameByte(width, height, raw, df.dark.get());
  } else {
    SubtractDarkFrameUshort(width, height, raw, df.dark.get());
  }
  // Repair follows the subtraction so that the neighbours it averages are already dark-corrected.
  // The list can belong to another geometry than the dark frame, in which case it is skipped.
  if (df.defectGeometry == df.darkGeometry) CorrectDefects(width, height, raw, df);
  return true;
}

void CorrectDefectListByte(int width, int height, uint8_t* raw, const DarkField<uint8_t>& df) {
  CorrectDefects(width, height, raw, df);
}
void CorrectDefectListUshort(int width, int height, uint16_t* raw, const DarkField<uint16_t>& df) {
  CorrectDefects(width, height, raw, df);
}
template <typename T>
void PL_FixDarkHotPixels(int width, int height, T* raw, const DarkField<T>& df) {
  CorrectDefects(width, height, raw, df);
}

// Repairs one byte per point, the first of the pixel's two, and returns how many were changed. Odd
// columns take the mean of the bytes above and below, so 100 and 104 give 102; even columns also
// include the bytes two positions to the left and right. Points on the first or last row are
// skipped, as are points not marked for interpolation.
int CorrectFaultPointsYuv(int count, const FaultPoint* points, int width, int height, uint8_t* raw) {
  if (points == nullptr || raw == nullptr || width <= 0 || height <= 0) return 0;
  const size_t pitch = 2 * static_cast<size_t>(width);
  int done = 0;
  for (int i = 0; i < count; ++i) {
    const FaultPoint& p = points[i];
    if (p.interpolate == 0) continue;
    if (p.y < 1 || p.y >= height - 1 || p.x < 0 || p.x >= width) continue;
    const size_t at = static_cast<size_t>(p.y) * pitch + 2 * static_cast<size_t>(p.x);
    const unsigned vert = unsigned{raw[at - pitch]} + raw[at + pitch];
    if ((p.x & 1) != 0) {
      raw[at] = static_cast<uint8_t>(vert >> 1);
    } else {
      if (p.x < 1 || p.x >= width - 1) continue;
      raw[at] = static_cast<uint8_t>((vert + raw[at - 2] + raw[at + 2]) >> 2);
    }
    ++done;
  }
  return done;
}

namespace {

// The first repair rule that fits, or false when its neighbours leave the frame.
template <typename T>
bool RepairPoint(T* raw, int w, int h, int x, int y, int d, bool useFour) {
  const size_t sw = static_cast<size_t>(w);
  auto at = [&](int px, int py) -> T& { return raw[static_cast<size_t>(py) * sw + static_cast<size_t>(px)]; };
  auto inside = [&](int px, int py) { return px >= 0 && py >= 0 && px < w && py < h; };
  if (!inside(x, y)) return false;
  int sx = x;
  int sy = y;
  // Near a border a single neighbour is copied from further inside. The columns are tested first,
  // so a corner point is repaired horizontally. A point away from all borders gets the
  // four-neighbour mean after all.
  if (!useFour) {
    if (x < d) {
      sx = x + d;
    } else if (x >= w - d) {
      sx = x - d;
    } else if (y < d) {
      sy = y + d;
    } else if (y >= h - d) {
      sy = y - d;
    } else {
      useFour = true;
    }
  }
  if (useFour) {
    // A point that asks for the mean but lies too close to an edge is left alone; there is no
    // fallback to copying.
    if (x < d || y < d || x >= w - d || y >= h - d) return false;
    at(x, y) = Mean4(raw, sw, x, y, d);
    return true;
  }
  // In a very small frame even the inward neighbour may not exist: with width 3 and distance 2,
  // column 1 would read column 3.
  if (!inside(sx, sy)) return false;
  at(x, y) = at(sx, sy);
  return true;
}

bool IsRawFormat(int f) { return (f >= 0 && f <= 4) || f == 9 || f == 10; }

}  // namespace

// Returns the number of points repaired, and 0 when correction is off or the format is not
// handled. Points are worked through in the order given and in place, so a repaired value can feed
// the next repair.
template <typename T>
int PL_CorrectFaultPoints(const FaultPointParams& pl, int count, const FaultPoint* points, int width, int height,
                          T* raw, const RegionRect* roi) {
  if (!pl.correctionOn || points == nullptr || raw == nullptr || width <= 0 || height <= 0) {
    return 0;
  }
  // These formats are handled as bytes over the whole frame, and the region is not taken into
  // account.
  if (pl.rawFormat == 6 || pl.rawFormat == 11) {
    return CorrectFaultPointsYuv(count, points, width, height, reinterpret_cast<uint8_t*>(raw));
  }
  if (!IsRawFormat(pl.rawFormat)) return 0;
  int done = 0;
  if (roi == nullptr) {
    const int d = pl.colour ? 2 : 1;
    for (int i = 0; i < count; ++i) {
      const FaultPoint& p = points[i];
      if (RepairPoint(raw, width, height, p.x, p.y, d, p.interpolate != 0)) ++done;
    }
    return done;
  }
  // Region readout: region coordinates, always distance 2, border rule
  // against the region's size (clipped to the frame actually delivered).
  const int w = std::min(roi->right - roi->left, width);
  const int h = std::min(roi->bottom - roi->top, height);
  if (w <= 0 || h <= 0) return 0;
  for (int i = 0; i < count; ++i) {
    const FaultPoint& p = points[i];
    // Points are given in full-sensor coordinates, so those outside the region are dropped and the
    // rest are shifted by its origin.
    if (p.x < roi->left || p.x >= roi->right || p.y < roi->top || p.y >= roi->bottom) continue;
    const int x = p.x - roi->left;
    const int y = p.y - roi->top;
    if (x >= w || y >= h) continue;
    // The offset points inward, and the column decides first. In a region 10 wide, column 1 copies
    // from column 3 and column 8 from column 6; the row offset is used only when the column needs
    // none. The interpolate flag plays no part here.
    const int dx = x < 2 ? 2 : (x >= w - 2 ? -2 : 0);
    const int dy = dx != 0 ? 0 : (y < 2 ? 2 : (y >= h - 2 ? -2 : 0));
    const size_t sw = static_cast<size_t>(width);
    auto at = [&](int px, int py) -> T& { return raw[static_cast<size_t>(py) * sw + static_cast<size_t>(px)]; };
    if (dx != 0 || dy != 0) {
      const int sx = x + dx;
      const int sy = y + dy;
      if (sx < 0 || sy < 0 || sx >= w || sy >= h) continue;
      at(x, y) = at(sx, sy);
    } else {
      at(x, y) = Mean4(raw, sw, x, y, 2);
    }
    ++done;
  }
  return done;
}

// Inverts the samples inside the window and skips one call in four, which makes the box flicker on
// a live image. The counter advances even when nothing can be drawn.
template <typename T>
void PL_DrawAeRect(AeBox& box, T* image, int width, int height) {
  const uint32_t c = box.counter++;
  if (c % 4 == 0 || image == nullptr || width <= 0 || height <= 0) return;
  // The window is clipped to the image, so it may reach past the edges; one lying fully outside
  // draws nothing.
  const int left = std::max(box.window.left, 0);
  const int right = std::min(box.window.right, width);
  const int top = std::max(box.window.top, 0);
  const int bottom = std::min(box.window.bottom, height);
  if (left >= right || top >= bottom) return;
  // XOR with the largest sample value inverts within the bit depth: at 12 bits 100 becomes 3995.
  // Doing it twice restores the image.
  const T mask = static_cast<T>(sizeof(T) == 1 ? 0xFF : MaxSampleValue<uint16_t>(box.bits));
  const size_t pitch = RowPitchOf<T>(width, box.spp);
  const size_t n = static_cast<size_t>(box.spp);
  // A fourth sample, where there is one, is left unchanged.
  const int samples = std::min(box.spp, 3);
  for (int y = top; y < bottom; ++y) {
    T* row = ImageRow(image, pitch, OutputRowOf(y, height, box.upsideDown));
    for (int x = left; x < right; ++x) {
      T* p = row + static_cast<size_t>(x) * n;
      for (int k = 0; k < samples; ++k) p[k] = static_cast<T>(p[k] ^ mask);
    }
  }
}

// The template bodies are defined in this source file, so other sources can link only with the
// sample types instantiated here.
template struct DarkField<uint8_t>;
template struct DarkField<uint16_t>;
template void PL_AccumulateDarkFrame<uint8_t>(DarkField<uint8_t>&, const uint8_t*, int, int, const RegionRect*);
template void PL_AccumulateDarkFrame<uint16_t>(DarkField<uint16_t>&, const uint16_t*, int, int, const RegionRect*);
template bool PL_ApplyDarkField<uint8_t>(DarkField<uint8_t>&, uint8_t*, int, int, const RegionRect*);
template bool PL_ApplyDarkField<uint16_t>(DarkField<uint16_t>&, uint16_t*, int, int, const RegionRect*);
template void PL_FixDarkHotPixels<uint8_t>(int, int, uint8_t*, const DarkField<uint8_t>&);
template void PL_FixDarkHotPixels<uint16_t>(int, int, uint16_t*, const DarkField<uint16_t>&);
template int PL_CorrectFaultPoints<uint8_t>(const FaultPointParams&, int, const FaultPoint*, int, int, uint8_t*,
                                            const RegionRect*);
template int PL_CorrectFaultPoints<uint16_t>(const FaultPointParams&, int, const FaultPoint*, int, int, uint16_t*,
                                             const RegionRect*);
template void PL_DrawAeRect<uint8_t>(AeBox&, uint8_t*, int, int);
template void PL_DrawAeRect<uint16_t>(AeBox&, uint16_t*, int, int);

}  // namespace brivo
