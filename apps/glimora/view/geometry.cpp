/*
 * Converts between client and image pixels and works out ruler ticks and grid lines for a zoom.
 * Both directions of conversion start from GetImageRect, whose origin holds either the centring
 * offset or the negative scroll, so they only shift and scale. The scroll is used as it stands, so
 * ClampScroll has to follow a change of size, scroll or zoom; SetZoomKeeping calls it itself.
 * Rulers and grid mode 1 take their steps from the same two functions, which puts the grid lines
 * on the major ticks.
 */
#include "view/geometry.h"

#include <QPointF>

#include <cmath>
#include <cstring>

namespace {
// The product is taken in 64 bits, since a large side times the numerator can pass the range of
// int. The division truncates: 400 at 1:3 gives 133.
int64_t scaled(int v, ZoomRatio z) { return static_cast<int64_t>(v) * z.numerator / z.denominator; }
// Rounds toward minus infinity, for b above 0 only: -1 by 2 gives -1, where plain division gives 0
// and would count a point just outside the image as its first pixel.
int64_t floorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
}  // namespace

int ViewGeometry::DisplayWidth() const { return static_cast<int>(scaled(imageWidth, zoom)); }
int ViewGeometry::DisplayHeight() const { return static_cast<int>(scaled(imageHeight, zoom)); }

RECT ViewGeometry::GetImageRect() const {
  const int w = DisplayWidth(), h = DisplayHeight();
  // Each axis decides for itself, so a wide, low image can be scrolled across and centred down.
  const int x = w < clientWidth ? (clientWidth - w) / 2 : -scrollX;
  const int y = h < clientHeight ? (clientHeight - h) / 2 : -scrollY;
  return RECT{x, y, x + w, y + h};
}

int ViewGeometry::MaxScrollX() const { return std::max(0, DisplayWidth() - clientWidth); }
int ViewGeometry::MaxScrollY() const { return std::max(0, DisplayHeight() - clientHeight); }

void ViewGeometry::ClampScroll() {
  // An image that fits has a maximum of 0, which also resets a scroll left from a larger zoom.
  scrollX = std::clamp(scrollX, 0, MaxScrollX());
  scrollY = std::clamp(scrollY, 0, MaxScrollY());
}

bool ViewGeometry::ClientToImage(POINT& p) const {
  const RECT r = GetImageRect();
  // The scroll is in the image rectangle's origin already; what remains is the centring offset.
  const int64_t x = floorDiv((static_cast<int64_t>(p.x) - r.left) * zoom.denominator, zoom.numerator);
  const int64_t y = floorDiv((static_cast<int64_t>(p.y) - r.top) * zoom.denominator, zoom.numerator);
  // Written back even for a point outside, so after false the caller holds a position that may be
  // negative or past the image.
  p.x = static_cast<LONG>(x);
  p.y = static_cast<LONG>(y);
  return x >= 0 && x < imageWidth && y >= 0 && y < imageHeight;
}

QPointF ViewGeometry::ClientToImageF(QPointF c) const {
  const RECT r = GetImageRect();
  const double k = static_cast<double>(zoom.denominator) / zoom.numerator;
  return QPointF((c.x() - r.left) * k, (c.y() - r.top) * k);
}

// Unrounded, so the far edge can pass GetImageRect by a fraction: at 1:3 a width of 400 ends
// 133.33 from the left, the rectangle at 133.
QPointF ViewGeometry::ImageToClient(QPointF i) const {
  const RECT r = GetImageRect();
  const double k = static_cast<double>(zoom.numerator) / zoom.denominator;
  return QPointF(r.left + i.x() * k, r.top + i.y() * k);
}

void ViewGeometry::SetZoomKeeping(ZoomRatio z, POINT client) {
  // Must come before the zoom changes, since the conversion uses the old one. With scroll 1000 at
  // 1:1, client 100 is image point 1100; at 4:1 the scroll becomes 4400 - 100 = 4300.
  const QPointF at = ClientToImageF(QPointF(client.x, client.y));
  zoom = ClampZoom(z);
  const double k = static_cast<double>(zoom.numerator) / zoom.denominator;
  // Scroll so that the image point lies under the client point again.
  scrollX = static_cast<int>(std::lround(at.x() * k - client.x));
  scrollY = static_cast<int>(std::lround(at.y() * k - client.y));
  // The limits win over the kept point: near an edge, or once the image fits the client area, the
  // point moves.
  ClampScroll();
}

POINT ViewGeometry::VisibleCentre() const {
  const QPointF c = ClientToImageF(QPointF(clientWidth / 2.0, clientHeight / 2.0));
  // The inner max keeps the bounds in order for an image of size 0, which gives 0.
  return POINT{static_cast<LONG>(std::clamp(c.x(), 0.0, static_cast<double>(std::max(0, imageWidth - 1)))),
               static_cast<LONG>(std::clamp(c.y(), 0.0, static_cast<double>(std::max(0, imageHeight - 1))))};
}

std::vector<RulerTick> RulerTicks(int origin, int start, int end, ZoomRatio zoom, double resolution, double unitRatio,
                                  int imageLength) {
  std::vector<RulerTick> out;
  if (zoom.numerator <= 0 || zoom.denominator <= 0 || end <= start) return out;
  // A resolution or ratio that is zero, negative or NaN fails these comparisons and leads to pixel
  // ticks.
  const bool calibrated = resolution > 2.220446049250313e-16 && unitRatio > 0;
  if (!calibrated) {
    const int s = CalcTickStep(zoom.numerator, zoom.denominator);
    for (int64_t n = 0;; ++n) {
      const int64_t value = n * s;
      // A tick exactly on the image's end is kept; a length of 0 or less means no limit.
      if (imageLength > 0 && value > imageLength) break;
      const int pos = MulDiv(static_cast<int>(value), zoom.numerator, zoom.denominator) + origin;
      if (pos >= end || n > 100000) break;
      // Skipped ticks still count, so major ticks stay tied to image pixel 0. With origin -95,
      // start 0 and step 10, the first tick kept is n = 10 at position 5, major and labelled 100.
      if (pos < start) continue;
      const bool major = n % 10 == 0;
      out.push_back({pos, major, major ? Format(u"%d", static_cast<int>(value)) : WString()});
    }
    return out;
  }
  int e = 0;
  const int g = CalcScalebarLength(unitRatio, e, resolution, zoom.numerator, zoom.denominator, 1);
  // The scale-bar length is g × 10^e units and a tick is a tenth of it: for 100 units, a tick
  // every 10.
  const double stepUnits = g / 10.0 * std::pow(10.0, e);
  const double pixelsPerUnit = resolution / unitRatio;
  // Enough digits for a label at this exponent: none from e = 1 up, one at 0, three at -2.
  const int decimals = std::max(0, 1 - e);
  for (int64_t k = 0; k < 100000; ++k) {
    // Multiplied afresh for each tick, so rounding errors do not add up along the ruler.
    const double value = static_cast<double>(k) * stepUnits;
    const double imagePixels = value * pixelsPerUnit;
    if (imageLength > 0 && imagePixels > imageLength) break;
    const int pos = origin + static_cast<int>(imagePixels * zoom.numerator / zoom.denominator + 0.5);
    if (pos >= end) break;
    if (pos < start) continue;
    const bool major = k % 10 == 0;
    out.push_back({pos, major, major ? Format(u"%.*f", decimals, value) : WString()});
  }
  return out;
}

std::vector<uint8_t> GridRecordsToBytes(const std::vector<GridLineRecord>& r) {
  std::vector<uint8_t> out(r.size() * 16);
  // An empty vector may have a null data pointer, which memcpy must not be given even for 0 bytes.
  if (!r.empty()) std::memcpy(out.data(), r.data(), out.size());
  return out;
}

std::vector<GridLineRecord> GridRecordsFromBytes(const uint8_t* p, size_t n) {
  // The division drops an incomplete record at the end: 81 bytes give five records.
  std::vector<GridLineRecord> out(n / 16);
  if (!out.empty()) std::memcpy(out.data(), p, out.size() * 16);
  // Records that make no lines are left out.
  std::vector<GridLineRecord> kept;
  for (const GridLineRecord& r : out)
    if (((r.flags & 1) && std::isfinite(r.spacing) && r.spacing > 0) || ((r.flags & 2) && r.count >= 1 && r.count <= 1000))
      kept.push_back(r);
  return kept;
}

GridLines ComputeGridLines(int mode, const std::vector<GridLineRecord>& records, int w, int h, ZoomRatio zoom,
                           double resolution, double unitRatio) {
  GridLines g;
  if (w <= 0 || h <= 0) return g;
  const bool calibrated = resolution > 2.220446049250313e-16 && unitRatio > 0;
  auto spaced = [&](double step) {
    if (!(step > 0) || !std::isfinite(step)) return;
    // At most a line every 2 image pixels, so that a tiny spacing cannot flood the view.
    if (w / step > 5000 || h / step > 5000) return;
    // Starts one step in and stops before the far side, so no line lies on the image's border.
    for (double x = step; x < w; x += step) g.x.push_back(x);
    for (double y = step; y < h; y += step) g.y.push_back(y);
  };
  if (mode == 1) {
    if (calibrated) {
      int e = 0;
      const int v = CalcScalebarLength(unitRatio, e, resolution, zoom.numerator, zoom.denominator, 1);
      spaced(v * std::pow(10.0, e) * resolution / unitRatio);
    } else {
      spaced(10.0 * CalcTickStep(zoom.numerator, zoom.denominator));
    }
  } else if (mode == 2 || mode == 3) {
    // Lines are added record by record, so with several records they are neither sorted nor free
    // of duplicates.
    for (const GridLineRecord& r : records) {
      if ((r.flags & 2) && r.count >= 1) {
        // Parts need one line fewer than their count: a width of 400 in 4 parts gives 100, 200 and
        // 300, and a count of 1 gives none.
        for (uint32_t k = 1; k < r.count; ++k) {
          g.x.push_back(static_cast<double>(w) * k / r.count);
          g.y.push_back(static_cast<double>(h) * k / r.count);
        }
      } else if ((r.flags & 1) && mode == 2) {
        spaced(calibrated ? r.spacing * resolution / unitRatio : r.spacing);
      }
      // Reached whether or not the record drew anything, so in mode 3 a first record without the
      // divide flag leaves the grid empty.
      if (mode == 3) break;  // one record
    }
  }
  return g;
}
