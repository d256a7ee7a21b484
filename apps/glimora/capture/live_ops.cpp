/*
 * Converts rectangles between the sensor and the displayed image, places the overlay captions and
 * carries out changes of region, binning and rotation. The conversions only read the live state,
 * while the changes write it and then report through the port. A change runs in a fixed order:
 * region tools closed, state written, a new frame size sent to the library, the camera set,
 * everything reloaded. Port callbacks are tested before use, so a caller may leave out those it
 * does not need.
 */
#include "capture/live_ops.h"

#include <algorithm>
#include <cmath>

#include "platform/win32.h"

namespace {

// The size before any turn or binning; the conversions exchange width and height themselves where
// the image is turned.
int RegionW(const LiveVideoState& s) { return s.roiActive ? s.roiWidth : s.width; }
int RegionH(const LiveVideoState& s) { return s.roiActive ? s.roiHeight : s.height; }
bool Turned(const LiveVideoState& s) { return s.rotation == 90 || s.rotation == 270; }

FRect Flip(FRect r, double w, double h, Flips f) {
  // Mirroring exchanges the edges, so the new left comes from the old right and the rectangle
  // stays in order: 10 to 30 in a width of 100 becomes 70 to 90.
  if (f.horizontal) r = {w - r.right, r.top, w - r.left, r.bottom};
  if (f.vertical) r = {r.left, h - r.bottom, r.right, h - r.top};
  return r;
}

// The frame size remembered, the change made, the library's size sent when it moved.
template <typename Change>
void Resized(const LiveVideoState& s, const LiveGeometryPort& port, Change change) {
  // Read before the change, because the change writes the fields the frame size depends on. The
  // comparison afterwards then sends a size only when it really moved.
  const int w = s.FrameWidth(), h = s.FrameHeight();
  if (port.closeRegionTools) port.closeRegionTools();
  change();
  if ((s.FrameWidth() != w || s.FrameHeight() != h) && port.putSize) port.putSize(s.FrameWidth(), s.FrameHeight());
}

}  // namespace

std::optional<IRect> RoiSelectionToSensor(const FRect& sel, const LiveVideoState& s, Flips flips) {
  // The low edge goes down to even, then the truncated length is added and the high edge goes up
  // to even: 101 to 150 gives 100, then 149, then 150.
  auto even = [](double a, double b, int& lo, int& hi) {
    lo = static_cast<int>(a);
    if (lo & 1) --lo;
    hi = lo + static_cast<int>(b - a);
    if (hi & 1) ++hi;
  };
  IRect r;
  even(sel.left, sel.right, r.left, r.right);
  even(sel.top, sel.bottom, r.top, r.bottom);
  // Tested after the rounding, so a selection 31 wide from 0 becomes 32 and is refused, while 33
  // becomes 34 and passes.
  if (r.right - r.left <= 32 || r.bottom - r.top <= 32) return std::nullopt;
  const int w = RegionW(s), h = RegionH(s);
  // Takes the display's turn back. At 90 degrees in a 640 by 480 region, left 10, top 20, right
  // 110, bottom 220 becomes 20, 370, 220, 470.
  switch (s.rotation) {
    case 90: r = {r.top, h - r.right, r.bottom, h - r.left}; break;
    case 180: r = {w - r.right, h - r.bottom, w - r.left, h - r.top}; break;
    case 270: r = {w - r.bottom, r.left, w - r.top, r.right}; break;
    default: break;
  }
  if (s.roiActive) {
    // The selection is still mirrored here, so the offset is measured from the mirrored side and
    // the flip over the whole sensor follows. With width 1000, roiX 100 and roiWidth 200, a
    // selection 0 to 50 moves to 700 to 750 and flips to 250 to 300, inside the region.
    const int dx = flips.horizontal ? s.width - s.roiWidth - s.roiX : s.roiX;
    const int dy = flips.vertical ? s.height - s.roiHeight - s.roiY : s.roiY;
    r = {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
  }
  if (flips.horizontal) r = {s.width - r.right, r.top, s.width - r.left, r.bottom};
  if (flips.vertical) r = {r.left, s.height - r.bottom, r.right, s.height - r.top};
  return r;
}

FRect TransformSensorRect(const FRect& in, const LiveVideoState& s, Flips f, int rot, bool toSensor) {
  if (!f.horizontal && !f.vertical && rot != 90 && rot != 180 && rot != 270) return in;
  const double w = RegionW(s), h = RegionH(s);
  const double s90 = Turned(s) ? h : w, s270 = Turned(s) ? w : h;
  FRect r = in;
  if (!toSensor) {
    // Towards the display the flip comes before the turn; the way back undoes the turn first and
    // flips last. Exchanging the two steps on one side only would break the round trip.
    r = Flip(r, w, h, f);
    if (rot == 90) r = {s90 - r.bottom, r.left, s90 - r.top, r.right};
    else if (rot == 180) r = {w - r.right, h - r.bottom, w - r.left, h - r.top};
    else if (rot == 270) r = {r.top, s270 - r.right, r.bottom, s270 - r.left};
    return r;
  }
  if (rot == 90) r = {r.top, s90 - r.right, r.bottom, s90 - r.left};
  else if (rot == 180) r = {w - r.right, h - r.bottom, w - r.left, h - r.top};
  else if (rot == 270) r = {s270 - r.bottom, r.left, s270 - r.top, r.right};
  return Flip(r, w, h, f);
}

FRect CentredAuxRect(const FRect& g) {
  const double w = g.right - g.left, h = g.bottom - g.top;
  const double small = std::min(w, h);
  // The smaller side picks the fraction, which then applies to each side's own length and so keeps
  // the proportions. A 640 by 480 region takes 0.4 and gets a 128 by 96 rectangle at 256, 192.
  const double m = small < 64 ? 0.1 : small < 128 ? 0.2 : small < 256 ? 0.3 : 0.4;
  const double left = g.left + m * w, top = g.top + m * h;
  return {left, top, left + (1 - 2 * m) * w, top + (1 - 2 * m) * h};
}

std::vector<FRect> SeparateCaptions(std::vector<FRect> wanted, double viewRight) {
  constexpr double kGap = 6;
  const auto overlap = [](const FRect& a, const FRect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
  };
  for (size_t i = 0; i < wanted.size(); ++i) {
    FRect& r = wanted[i];
    // The wanted left edge is kept because a caption pushed right and then out of room goes back
    // to it before moving up.
    const double width = r.right - r.left, height = r.bottom - r.top, left = r.left;
    // Each move clears one placed caption; a bounded number of moves ends it whatever the input.
    for (size_t moves = 0; moves <= 2 * i; ++moves) {
      const FRect* hit = nullptr;
      for (size_t j = 0; j < i && !hit; ++j)
        if (overlap(r, wanted[j])) hit = &wanted[j];
      if (!hit) break;
      // With captions 50 wide wanted at 10, the second goes to 66 if the view ends at 200. If it
      // ends at 100, 116 would not fit, so it goes above the first.
      if (hit->right + kGap + width <= viewRight) {
        r.left = hit->right + kGap;
      } else {
        r.left = left;
        r.bottom = hit->top - 1;
        r.top = r.bottom - height;
      }
      r.right = r.left + width;
    }
  }
  return wanted;
}

int GetZoneIndex(double x, double y, int columns, int rows, const LiveVideoState& s) {
  if (columns <= 0 || rows <= 0) return -1;
  const int cw = s.FrameWidth() / columns, ch = s.FrameHeight() / rows;
  // A frame with fewer pixels than the grid has cells gives a cell size of 0, which would be
  // divided by below.
  if (cw <= 0 || ch <= 0) return -1;
  int c = static_cast<int>(x / cw), r = static_cast<int>(y / ch);
  // Whole-number cells can leave a remainder at the far edge, which joins the last cell: 322
  // pixels in 4 columns make cells of 80, and x 321 gives 4, held to 3.
  c = std::clamp(c, 0, columns - 1);
  r = std::clamp(r, 0, rows - 1);
  return c + columns * r;
}

IRect LiveOverlayToView(const FRect& r, int index, const LiveVideoState& s) {
  const double zn = s.zoomNumerator, zd = s.zoomDenominator > 0 ? s.zoomDenominator : 1;
  const double bin = index >= 4 || s.binning <= 0 ? 1 : s.binning;
  // At zoom 1/2 and binning 2 an edge at 400 lands on 100.
  auto v = [&](double e) { return static_cast<int>(e * zn / (zd * bin)); };
  return {v(r.left), v(r.top), v(r.right), v(r.bottom)};
}

std::pair<int, int> RoiCaptionSize(const IRect& sensor, const LiveVideoState& s) {
  int w = sensor.right - sensor.left, h = sensor.bottom - sensor.top;
  if (Turned(s)) std::swap(w, h);
  if (s.binning > 1) {
    // The division binds before the mask: 658 at binning 2 gives 329, then 328. Without binning
    // the size is not rounded.
    w = w / s.binning & ~1;
    h = h / s.binning & ~1;
  }
  return {w, h};
}

bool ApplyLiveRoi(LiveVideoState& s, const IRect& r, const LiveGeometryPort& port) {
  if (port.getRoi)
    if (auto now = port.getRoi(); now && *now == r) return false;
  Resized(s, port, [&] { s.SetRoiFields(r.right - r.left, r.bottom - r.top, r.left, r.top); });
  if (port.putRoi) port.putRoi(r);
  if (port.reload) port.reload();
  return true;
}

bool RemoveLiveRoi(LiveVideoState& s, const LiveGeometryPort& port) {
  // Here the live state decides, and the camera is not asked.
  if (!s.roiActive) return false;
  Resized(s, port, [&] { s.ClearRoi(); });
  if (port.putRoi) port.putRoi({});
  if (port.reload) port.reload();
  return true;
}

namespace {

// An option that changes the frame size: unless forced, nothing when it cannot be read or already holds
// the value; the live state changed, the library's size, then the camera's option.
template <typename Store>
bool SetSizeOption(LiveVideoState& s, int option, int value, bool force, const LiveGeometryPort& port, Store store) {
  if (!force) {
    const auto now = port.getOption ? port.getOption(option) : std::nullopt;
    if (!now || *now == value) return false;
  }
  Resized(s, port, store);
  if (port.putOption) port.putOption(option, value);
  if (port.reload) port.reload();
  return true;
}

}  // namespace

bool SetLiveBinning(LiveVideoState& s, int value, bool force, const LiveGeometryPort& port) {
  // Only the low four bits become the live binning, with 0 taken as 1, while the camera receives
  // the whole value: 0x82 bins by 2 and is sent as 0x82.
  return SetSizeOption(s, 23, value, force, port, [&s, value] { s.binning = (value & 0xF) ? (value & 0xF) : 1; });
}

bool SetLiveRotation(LiveVideoState& s, int degrees, bool force, const LiveGeometryPort& port) {
  // Stored unchecked; the conversions above treat anything but 90, 180 and 270 as no turn.
  return SetSizeOption(s, 24, degrees, force, port, [&s, degrees] { s.rotation = degrees; });
}
