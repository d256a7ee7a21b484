// The relation values of two selected objects: distances between centres and lines, angles between lines,
// the comparison of areas, angles and lengths, the crossing of two lines. A fixed table keyed on the two
// objects' kinds picks the handler; the rows go into the value list of a property record.
#pragma once

#include <span>

#include "measure/properties.h"

class Shape;

namespace props {

using PairHandler = bool (*)(ShapeProperties& out, const Shape& first, const Shape& second);

struct PairEntry {
  int first, second;
  PairHandler handler;
  const char* name;  // the handler's name, for tests and traces
};

// The table in search order.
std::span<const PairEntry> PairTable();

// True when a handler for the two kinds ran and succeeded; the object of the entry's first kind is passed
// first (for equal kinds, a).
bool MeasureShapePair(ShapeProperties& out, const Shape& a, const Shape& b);

// Shared row builders. Angles in radians.
void AddAngleRows(ShapeProperties& out, double radians);
void AddIndexedAngleRows(ShapeProperties& out, double radians, int index);
bool AddAreaComparison(ShapeProperties& out, const Shape& a, const Shape& b);

}  // namespace props
