// Where an image lies in a view: its zoom, the client area, the scroll position and the centring of an image
// smaller than the client area; conversions between client and image pixels; the rulers' ticks and the grid's
// lines. Plain data, tested headless.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <QPointF>

#include "platform/win32.h"
#include "platform/wstr.h"
#include "shell/helpers.h"

struct ViewGeometry {
  int imageWidth = 0, imageHeight = 0;
  int clientWidth = 0, clientHeight = 0;
  ZoomRatio zoom{1, 1};
  int scrollX = 0, scrollY = 0;

  int DisplayWidth() const;
  int DisplayHeight() const;
  // The image rectangle in client coordinates, centred when smaller than the client area.
  RECT GetImageRect() const;
  int MaxScrollX() const;
  int MaxScrollY() const;
  void ClampScroll();
  // Image point = (client + scroll − origin) × denominator ÷ numerator; true only inside the image.
  bool ClientToImage(POINT& p) const;
  // The same in real numbers, without the inside test.
  QPointF ClientToImageF(QPointF client) const;
  QPointF ImageToClient(QPointF image) const;
  // Changes the zoom (limited to 1/20 … 16/1) keeping the image point under the client point where it was.
  void SetZoomKeeping(ZoomRatio z, POINT client);
  // The centre of the visible client area in image pixels.
  POINT VisibleCentre() const;
};

struct RulerTick {
  int position;      // along the ruler, client pixels
  bool major;
  WString label;     // on major ticks
};
// The ticks of a ruler over [start, end) of client pixels. origin: where image pixel 0 lies. Without a
// resolution (pixels per metre) or with the pixel unit (ratio ≤ 0) the ticks step in image pixels by
// CalcTickStep; otherwise in the unit: CalcScalebarLength gives the step, ticks every tenth of it.
std::vector<RulerTick> RulerTicks(int origin, int start, int end, ZoomRatio zoom, double resolution, double unitRatio,
                                  int imageLength);

// One grid-line record: 32-bit flags (1 lines at a spacing in image pixels, or in the unit when
// calibrated; 2 the image divided into `count` equal parts), the count and the spacing.
struct GridLineRecord {
  uint32_t flags = 0;
  uint32_t count = 0;
  double spacing = 0;
};
static_assert(sizeof(GridLineRecord) == 16);
std::vector<uint8_t> GridRecordsToBytes(const std::vector<GridLineRecord>& r);
std::vector<GridLineRecord> GridRecordsFromBytes(const uint8_t* p, size_t n);

// The grid's lines, in image pixels (x for vertical lines, y for horizontal ones), for the grid mode: 1 at
// ten ruler steps (in the unit when calibrated), 2 from the records' spacings, 3 the divide record.
struct GridLines {
  std::vector<double> x, y;
};
GridLines ComputeGridLines(int mode, const std::vector<GridLineRecord>& records, int imageWidth, int imageHeight,
                           ZoomRatio zoom, double resolution, double unitRatio);
