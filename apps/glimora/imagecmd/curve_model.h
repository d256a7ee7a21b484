// The tone curve's table: control points through which an interpolating cubic B-spline is laid, traced as a
// chain of 8-connected integer points, and the chain reduced to a 256-entry table.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "imageops/contexts.h"

namespace imagecmd {

struct ChainPoint {
  int x = 0, y = 0;
  bool operator==(const ChainPoint&) const = default;
};

// 0 done, 1 the chain outgrew its bound, 2 a segment is degenerate.
enum class TraceResult { kOk = 0, kTooLong = 1, kDegenerate = 2 };

// The largest chain a curve may make.
constexpr size_t kChainCapacity = 16384;

// The n + 2 control points of the spline through n data points (n >= 3), its end segments parabolas.
std::vector<std::array<double, 2>> SplineControlPoints(const std::vector<std::array<double, 2>>& data);
// The chain through the data points: one point, a straight segment for two, the spline for more.
TraceResult TraceCurve(const std::vector<std::array<double, 2>>& data, std::vector<ChainPoint>& chain);
// The table of a chain in screen orientation (entry = 255 - output level).
std::array<int32_t, 256> ChainTable(const std::vector<ChainPoint>& chain);
// The table of a channel's control points in output levels; false (table unchanged) when the trace failed.
bool CurveTable(const std::vector<CurvePoint>& points, int32_t table[256]);

}  // namespace imagecmd
