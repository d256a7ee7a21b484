/*
 * Computes the geometry of a zoomed image in a window, without keeping any state between calls.
 * Zooms stay integer fractions and are mostly compared by cross-multiplying in 64 bits, so
 * equality with a step is exact. A scroll position gives an image offset, and offset and zoom
 * together map an overlay rectangle to window pixels. Hit testing, cursor choice and dragging
 * share one handle numbering, so a change to it must be made in all of them.
 */
#include "core/preview.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/mui.h"

namespace brivo::twain {

int32_t MulDiv(int32_t x, int32_t num, int32_t den) {
  if (den == 0) return -1;
  int64_t p = int64_t{x} * num, d = den;
  if (d < 0) {
    // Moves the sign to the numerator, because the rounding below needs a positive divisor.
    p = -p;
    d = -d;
  }
  // Halves round away from zero.
  return static_cast<int32_t>(p >= 0 ? (p + d / 2) / d : -((-p + d / 2) / d));
}

// Above 10 the numerator is lowered, 1500/100 becoming 1000/100; below a tenth the denominator is
// lowered, 5/1000 becoming 5/50.
Zoom LimitZoom(int32_t a, int32_t b) {
  if (b <= 0) b = 1;
  Zoom z;
  z.num = std::min(a, 10 * b);
  z.den = (int64_t{a} * 10 < b) ? a * 10 : b;
  // A zero or negative a ends up here and gives the smallest zoom, 1/10.
  if (z.num <= 0 || z.den <= 0) z = {1, 10};
  return z;
}

std::optional<Zoom> WheelZoom(Zoom z, bool in) {
  // Compared as fractions: step / 100 against num / den.
  if (in) {
    // The steps ascend, so the first one strictly above the zoom is the nearest: 30/100 gives 33,
    // and 33/100 gives 50 instead of itself.
    for (int32_t s : kZoomSteps)
      if (int64_t{s} * z.den > int64_t{z.num} * 100) return Zoom{s, 100};
  } else {
    for (auto it = kZoomSteps.rbegin(); it != kZoomSteps.rend(); ++it)
      if (int64_t{*it} * z.den < int64_t{z.num} * 100) return Zoom{*it, 100};
  }
  return std::nullopt;
}

int32_t FitPercent(int32_t clientWidth, int32_t clientHeight, int32_t imageWidth, int32_t imageHeight) {
  if (imageWidth <= 0 || imageHeight <= 0) return 100;
  // Division rounds down so that the scaled image does not outgrow the client: 1024 x 700 for 2048
  // x 1536 gives 50 and 45, hence 45. A client far smaller than the image can give 0.
  return std::min({clientWidth * 100 / imageWidth, clientHeight * 100 / imageHeight, int32_t{100}});
}

Zoom FullScreenZoom(int32_t clientWidth, int32_t clientHeight, int32_t imageWidth, int32_t imageHeight) {
  if (imageWidth <= 0 || imageHeight <= 0) return {};
  // True when the image is narrower in shape than the client, so height is the limit: 4000 x 3000
  // on 1920 x 1080 gives 1080/3000. Unlike FitPercent this has no upper limit, and small images
  // are enlarged.
  if (int64_t{imageWidth} * clientHeight < int64_t{clientWidth} * imageHeight) return {clientHeight, imageHeight};
  return {clientWidth, imageWidth};
}

int ZoomStepIndex(Zoom z) {
  for (size_t i = 0; i < kZoomSteps.size(); ++i)
    if (int64_t{z.num} * 100 == int64_t{z.den} * kZoomSteps[i]) return static_cast<int>(i);
  return -1;
}

std::u16string ZoomText(Zoom z) {
  if (z.den <= 0) return u"";
  char text[32];
  // Whole percentages are printed without a decimal: 3/2 leaves no remainder and gives "150%",
  // while 1/3 leaves 1 and gives "33.3%".
  if ((int64_t{z.num} * 100) % z.den == 0)
    std::snprintf(text, sizeof text, "%lld%%", static_cast<long long>(int64_t{z.num} * 100 / z.den));
  else
    std::snprintf(text, sizeof text, "%.1f%%", z.num * 100.0 / z.den);
  return Utf16(text);
}

std::optional<int32_t> ParseZoomEntry(std::u16string_view text) {
  std::string s = Utf8(text);
  const char* p = s.c_str();
  char* end = nullptr;
  const double v = std::strtod(p, &end);
  // end stays at p when no number was read; infinity and NaN, which strtod accepts as words, are
  // refused here too.
  if (end == p || !std::isfinite(v)) return std::nullopt;
  auto blanks = [&] {
    while (*end == ' ' || *end == '\t') ++end;
  };
  blanks();
  if (*end == '%') {
    ++end;
    blanks();
  }
  // Any text left over refuses the entry. The limit of 1e8 keeps v * 10 within 1e9, which fits an
  // int32_t.
  if (*end != 0 || std::fabs(v) > 1e8) return std::nullopt;
  return static_cast<int32_t>(std::lround(v * 10));
}

ScrollBars NeedScrollBars(int32_t scaledWidth, int32_t scaledHeight, int32_t clientWidth, int32_t clientHeight,
                          int32_t barWidth, int32_t barHeight) {
  ScrollBars b;
  b.horizontal = scaledWidth > clientWidth;
  b.vertical = scaledHeight > clientHeight;
  // A bar takes room from the other direction and can make the other one needed.
  if (b.horizontal && !b.vertical) b.vertical = scaledHeight > clientHeight - barHeight;
  if (b.vertical && !b.horizontal) b.horizontal = scaledWidth > clientWidth - barWidth;
  if (b.horizontal) {
    // The range includes its last value, so the furthest position is max - page + 1; with 1299 and
    // 1183 that is 117, exactly the hidden 1300 - 1183 pixels.
    b.hMax = scaledWidth - 1;
    b.hPage = clientWidth - (b.vertical ? barWidth : 0);
  }
  if (b.vertical) {
    b.vMax = scaledHeight - 1;
    b.vPage = clientHeight - (b.horizontal ? barHeight : 0);
  }
  return b;
}

int32_t ScrollPosition(int32_t current, int32_t code, int32_t track, int32_t page, int32_t max, int32_t amount,
                       bool relative) {
  // 64 bits keep a large step from overflowing before the limits are applied.
  int64_t p = current;
  if (relative) {
    p += amount;
  } else {
    switch (code) {
      case kLineUp: p -= 10; break;
      case kLineDown: p += 10; break;
      case kPageUp: p -= page; break;
      case kPageDown: p += page; break;
      case kThumbTrack: p = track; break;
      case kTop: p = 0; break;
      case kBottom: p = max; break;
      // kThumbPosition and kEndScroll arrive here and keep the current position, subject to the
      // limits below.
      default: break;
    }
  }
  if (page > 1) p = std::min<int64_t>(p, int64_t{max} - page + 1);
  // Zero is applied last, so it wins when the page is larger than the range and the upper limit is
  // negative.
  return static_cast<int32_t>(std::max<int64_t>(p, 0));
}

int32_t ImageOffset(int32_t client, int32_t scaled, int32_t scroll, bool fullScreen) {
  if (scaled < client) return (client - scaled) / 2;
  return fullScreen ? 0 : -scroll;
}

// The edges trade roles, so left stays the smaller one: 0 to 100 in a width of 640 becomes 540 to
// 640. Mirroring again restores the rectangle.
FRect MirrorRect(const FRect& r, bool hFlip, bool vFlip, int32_t imageWidth, int32_t imageHeight) {
  FRect m = r;
  if (hFlip) {
    m.left = imageWidth - r.right;
    m.right = m.left + (r.right - r.left);
  }
  if (vFlip) {
    m.top = imageHeight - r.bottom;
    m.bottom = m.top + (r.bottom - r.top);
  }
  return m;
}

PRect ToPreview(const FRect& r, int32_t offsetX, int32_t offsetY, Zoom z) {
  auto map = [&](double v, int32_t offset) {
    // The offset is added after rounding, so scrolling shifts the rectangle by whole pixels
    // without changing its size.
    return offset + static_cast<int32_t>(std::lround(z.num * v / z.den));
  };
  return {map(r.left, offsetX), map(r.top, offsetY), map(r.right, offsetX), map(r.bottom, offsetY)};
}

std::array<std::array<int32_t, 2>, 9> HandlePoints(const PRect& r) {
  const int32_t cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  // The filler at index 0 makes the index equal the handle number.
  return {{{0, 0},
           {r.left, r.top},
           {cx, r.top},
           {r.right, r.top},
           {r.right, cy},
           {r.right, r.bottom},
           {cx, r.bottom},
           {r.left, r.bottom},
           {r.left, cy}}};
}

int HitTestRect(const PRect& r, int32_t x, int32_t y, int32_t h) {
  const auto points = HandlePoints(r);
  // Handles are tested before the interior they overlap, and the lowest number wins where two of
  // them meet on a small rectangle.
  for (int i = 1; i <= 8; ++i) {
    const int32_t px = points[static_cast<size_t>(i)][0], py = points[static_cast<size_t>(i)][1];
    // A square of 2h + 1 pixels around the point: h = 3 at 100 covers 97 to 103.
    if (x >= px - h && x < px + h + 1 && y >= py - h && y < py + h + 1) return i;
  }
  if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return 0;
  return -1;
}

CursorShape HandleCursor(int handle) {
  switch (handle) {
    case 0: return CursorShape::kSizeAll;
    case 1:
    case 5: return CursorShape::kSizeNwse;
    case 2:
    case 6: return CursorShape::kSizeNs;
    case 3:
    case 7: return CursorShape::kSizeNesw;
    case 4:
    case 8: return CursorShape::kSizeWe;
    default: return CursorShape::kNone;
  }
}

// The rectangle must already lie within the image, since the limits for moving it are derived from
// its distance to the borders. The caller has to go on with the returned handle, or the next move
// would pull the wrong edge.
int DragRect(FRect* r, int handle, double dx, double dy, int32_t imageWidth, int32_t imageHeight) {
  const double w = imageWidth, h = imageHeight;
  if (handle == 0) {
    // The whole rectangle, stopping at the borders without changing its size.
    dx = std::clamp(dx, -r->left, w - r->right);
    dy = std::clamp(dy, -r->top, h - r->bottom);
    r->left += dx;
    r->right += dx;
    r->top += dy;
    r->bottom += dy;
    return 0;
  }
  // A corner belongs to two of these groups and moves two edges, a middle handle to one.
  const bool left = handle == 1 || handle == 7 || handle == 8;
  const bool right = handle == 3 || handle == 4 || handle == 5;
  const bool top = handle == 1 || handle == 2 || handle == 3;
  const bool bottom = handle == 5 || handle == 6 || handle == 7;
  if (left) r->left = std::clamp(r->left + dx, 0.0, w);
  if (right) r->right = std::clamp(r->right + dx, 0.0, w);
  if (top) r->top = std::clamp(r->top + dy, 0.0, h);
  if (bottom) r->bottom = std::clamp(r->bottom + dy, 0.0, h);
  // An edge that passed its opposite: the two swap and the handle changes side.
  static constexpr int kAcross[9] = {0, 3, 2, 1, 8, 7, 6, 5, 4};  // left <-> right
  static constexpr int kDown[9] = {0, 7, 6, 5, 4, 3, 2, 1, 8};    // top <-> bottom
  // Handle 1 pulled 60 to the right on 10 to 50 puts left at 70; after the swap the edges are 50
  // and 70, and the handle is 3. A corner that passes both opposites goes through both tables, 1
  // to 3 to 5.
  if (r->left > r->right) {
    std::swap(r->left, r->right);
    handle = kAcross[handle];
  }
  if (r->top > r->bottom) {
    std::swap(r->top, r->bottom);
    handle = kDown[handle];
  }
  return handle;
}

}  // namespace brivo::twain
