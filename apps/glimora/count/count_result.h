// The objects of a count as a table: the 40-byte records the image-processing library gives, their columns
// by the count's approximation, the cell texts in the current length unit, the sort by a value column and the
// average row. The result dialog shows it and the spreadsheet export writes it.
#pragma once

#include <cstdint>
#include <vector>

#include "count/count_settings.h"
#include "platform/wstr.h"

namespace count {

using SegmResult = IpexSegmResult;
static_assert(sizeof(SegmResult) == 40);

// The translation keys of the column headers for an approximation (0 none, 1 circle, 2 ellipse).
std::vector<const char*> ResultColumnKeys(int approximation);

// Whether a comes before b when sorted by the column (1 to 4) under the approximation.
bool CompareSegmResults(int column, int approximation, const SegmResult& a, const SegmResult& b);

// The number format "%.0f" .. "%.6f" and the pair format "(%.0f, %.0f)" .. of the decimals (clamped 0..6).
WString NumberText(double v, int decimals);
WString PairText(double a, double b, int decimals);

class ResultTable {
 public:
  ResultTable() = default;
  ResultTable(std::vector<SegmResult> records, int approximation, double resolution);

  int approximation() const { return approximation_; }
  double resolution() const { return resolution_; }
  const std::vector<SegmResult>& records() const { return records_; }
  int sortColumn() const { return sortColumn_; }
  bool ascending() const { return ascending_; }
  size_t size() const { return records_.size(); }

  // New records (a new count): the display order goes back to the given order, the direction holds; true when
  // the approximation changed, so that the columns are built anew.
  bool SetResults(std::vector<SegmResult> records, int approximation);
  // Sorts the display order ascending by the column (column 0 keeps the given order); a descending
  // direction shows it reversed.
  void Sort(int column, bool ascending);
  // A header click as the list's header takes it: a new column sorts ascending, the same one turns.
  void ClickHeader(int column);
  // The record shown in row i (0 .. size-1), by the display order and the direction.
  const SegmResult& Shown(size_t i) const;

  struct Row {
    std::vector<WString> cells;  // one per column
    int64_t data = 0;            // the object number; -1 for the average row
  };
  // The rows as shown, with the average row when there are two or more records; values in the unit of that
  // ratio (units per metre) over the image's resolution, in pixels without a calibration.
  std::vector<Row> Rows(double unitRatio, int decimals) const;
  // The same without the average row (the export's rows).
  std::vector<Row> DataRows(double unitRatio, int decimals) const;

 private:
  std::vector<SegmResult> records_, display_;
  int approximation_ = 0;
  double resolution_ = 0;
  int sortColumn_ = -1;
  bool ascending_ = true;
};

}  // namespace count
