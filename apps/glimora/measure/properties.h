// The record an object fills for the property grid: property items, named points and value rows.
#pragma once

#include <cstdint>
#include <vector>

#include "measure/record.h"
#include "platform/win32.h"
#include "platform/wstr.h"

class Shape;

// What the caller asks for.
constexpr UINT kCollectItems = 1, kCollectPoints = 2, kCollectValues = 4;

struct PropertyItem {
  int kind = 0;
  WString title;
  int64_t value = 0;
  bool hasRange = false;
  int64_t minimum = 0, maximum = 0;
  COLORREF defaultColor = 0;
  WString text;
  uint64_t u64 = 0;  // kind 17: the label mix (the object kind in the item's kind code)
  int objectKind = 0;
  LOGFONTW font{};     // kind 8
};

struct NamedPoint {
  WString name;
  int number = 0;
  POINT point;
  std::vector<POINT> list;  // a polygon's whole point list
  char axis = 0;            // the coordinate the grid edited, 'X' or 'Y' (0: not told)
};

struct ValueRow {
  int kind = 0;
  WString name;
  WString text;
  const Shape* computed = nullptr;  // a row whose value the grid computes
};

class ShapeProperties {
 public:
  explicit ShapeProperties(UINT collect = kCollectItems | kCollectPoints | kCollectValues) : flags(collect) {}
  UINT flags;
  std::vector<PropertyItem> items;
  std::vector<NamedPoint> points;
  std::vector<ValueRow> values;
  bool hasStats = false;
  WString stats[6];  // count, mean, minimum, maximum, standard deviation, sample standard deviation

  PropertyItem& AddProperty(int kind, const WString& title, int64_t value);
  PropertyItem& AddRangeProperty(int kind, const WString& title, int64_t value, int64_t lo, int64_t hi);
  PropertyItem& AddColorProperty(int kind, const WString& title, COLORREF c, COLORREF def);
  PropertyItem& AddTextProperty(int kind, const WString& title, const WString& text);
  void AddPoint(const WString& name, POINT p);
  void AddValue(const WString& title, const WString& text, int kind);
  void AddShapeValue(const Shape* s, const WString& title, int kind);
  // The value row with that title (the first), or null.
  const ValueRow* Value(WStringView title) const;
  const PropertyItem* Item(int kind) const;
};
