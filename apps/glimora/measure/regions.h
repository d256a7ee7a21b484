// The pixel sets of area objects as runs per row, and the grey-value statistics over them. A region gives,
// for each row, the half-open column runs [x0, x1) of the pixels it holds; polygons find theirs from the
// edges that cross the row (an edge table sorted by row), convex regions from their row chord checked
// against the exact test at both ends. Every pixel of a run passes the region's own test.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "measure/geometry.h"
#include "measure/pixels.h"
#include "platform/win32.h"

using RowRuns = std::vector<std::pair<int, int>>;

// The rows [top, bottom) and, for each, its runs; the scan clips both to the picture.
struct RowRegion {
  int top = 0, bottom = 0;
  std::function<void(int y, RowRuns& runs)> runs;
};

// Count, minimum, maximum, mean and the two standard deviations in two passes; false for fewer than 2
// pixels or no picture.
bool ScanRegion(const DibPixels& px, const RowRegion& region, GreyStats& out);
// The same over a picture (a packed DIB), into an object's statistics record.
struct PixelStats;
bool PixelStatsOver(const void* dib, const RowRegion& region, PixelStats& s);

// (x, y) inside the closed polygon by the non-zero winding rule; exact for any int32 coordinates.
bool IsInsidePolygon(const std::vector<POINT>& poly, int x, int y);
// Strictly inside the fitted ellipse: the distances to the two foci add up to less than the major axis.
bool IsInsideFittedEllipse(const EllipseFit& e, double x, double y);

// The regions of the area objects over the box [left, right) × [top, bottom).
RowRegion BoxRegion(RECT box);
RowRegion EllipseBoxRegion(RECT box);  // the ellipse inscribed in the box
// The rectangle with corners p0, p1, p2 (and p0 + p2 - p1) turned by the angle t; its interior only.
RowRegion TurnedRectRegion(POINT p0, POINT p1, POINT p2, double t);
RowRegion FittedEllipseRegion(const EllipseFit& e);
RowRegion PolygonRegion(const std::vector<POINT>& poly);
