/*
 * Turns a count's records into the rows of a sortable table. One vector keeps the records in the
 * given order and a second the display order, which sorting rebuilds from the first; a descending
 * order is the same vector read from its end. The row builders read through that step, scale
 * pixels to the length unit and format the cells. The approximation decides the columns, so the
 * header keys, the comparison and the cells have to agree on it.
 */
#include "count/count_result.h"

#include <algorithm>

#include "i18n/i18n.h"

namespace count {

std::vector<const char*> ResultColumnKeys(int approximation) {
  switch (approximation) {
    case 1:
      return {"ids_index", "ids_sheet2", "ids_radius", "ids_sheet4", "ids_perimeter"};
    case 2:
      return {"ids_index", "ids_sheet2", "ids_labelaxis", "ids_sheet4", "ids_perimeter"};
    default:
      return {"ids_index", "ids_sheet2", "ids_sheet4", "ids_perimeter"};
  }
}

// Without an approximation there is no radius or axes column, so area moves from column 3 to 2 and
// perimeter from 4 to 3. Equal values give false both ways round, as std::sort requires of its
// comparison.
bool CompareSegmResults(int column, int approximation, const SegmResult& a, const SegmResult& b) {
  switch (column) {
    case 1:
      return a.x != b.x ? a.x < b.x : a.y < b.y;
    case 2:
      if (approximation == 0) return a.area < b.area;
      if (approximation == 2 && a.axis1 == b.axis1) return a.axis2 < b.axis2;
      return a.axis1 < b.axis1;
    case 3:
      return approximation == 0 ? a.perimeter < b.perimeter : a.area < b.area;
    case 4:
      return approximation != 0 && a.perimeter < b.perimeter;
    default:
      return false;
  }
}

namespace {
int Decimals(int d) { return std::clamp(d, 0, 6); }
}  // namespace

// The inner Format builds the format string: 2 decimals turn "%%.%df" into "%.2f", and 9 are
// clamped to give "%.6f".
WString NumberText(double v, int decimals) { return Format(Format(u"%%.%df", Decimals(decimals)), v); }

WString PairText(double a, double b, int decimals) {
  return Format(Format(u"(%%.%df, %%.%df)", Decimals(decimals), Decimals(decimals)), a, b);
}

// display_ copies the member records_, which is declared and so filled first; the parameter is
// already moved from by then.
ResultTable::ResultTable(std::vector<SegmResult> records, int approximation, double resolution)
    : records_(std::move(records)), display_(records_), approximation_(approximation), resolution_(resolution) {}

bool ResultTable::SetResults(std::vector<SegmResult> records, int approximation) {
  records_ = std::move(records);
  display_ = records_;
  const bool changed = approximation != approximation_;
  approximation_ = approximation;
  return changed;
}

void ResultTable::Sort(int column, bool ascending) {
  sortColumn_ = column;
  ascending_ = ascending;
  // Starting again from the given order is what lets column 0 undo an earlier sort.
  display_ = records_;
  if (column >= 1 && column <= 4) {
    const int approx = approximation_;
    std::sort(display_.begin(), display_.end(),
              [column, approx](const SegmResult& a, const SegmResult& b) { return CompareSegmResults(column, approx, a, b); });
  }
}

void ResultTable::ClickHeader(int column) { Sort(column, column == sortColumn_ ? !ascending_ : true); }

// The index is not checked, so i must be below the size. Descending with three records, row 0 is
// display_[2].
const SegmResult& ResultTable::Shown(size_t i) const { return ascending_ ? display_[i] : display_[display_.size() - 1 - i]; }

std::vector<ResultTable::Row> ResultTable::DataRows(double unitRatio, int decimals) const {
  const double f = UnitScale{resolution_, unitRatio}.Factor();
  std::vector<Row> rows;
  rows.reserve(records_.size());
  for (size_t i = 0; i < display_.size(); ++i) {
    const SegmResult& r = Shown(i);
    Row row;
    row.data = r.number;
    row.cells.push_back(Format(u"%d", r.number));
    row.cells.push_back(PairText(static_cast<double>(r.x) * f, static_cast<double>(r.y) * f, decimals));
    if (approximation_ == 1) row.cells.push_back(NumberText(static_cast<double>(r.axis1) * f, decimals));
    if (approximation_ == 2) row.cells.push_back(PairText(static_cast<double>(r.axis1) * f, static_cast<double>(r.axis2) * f, decimals));
    // Area takes the factor twice: at 0.5 units a pixel, 100 square pixels become 25.
    row.cells.push_back(NumberText(r.area * f * f, decimals));
    row.cells.push_back(NumberText(r.perimeter * f, decimals));
    rows.push_back(std::move(row));
  }
  return rows;
}

std::vector<ResultTable::Row> ResultTable::Rows(double unitRatio, int decimals) const {
  std::vector<Row> rows = DataRows(unitRatio, decimals);
  const size_t n = display_.size();
  if (n < 2) return rows;
  const double f = UnitScale{resolution_, unitRatio}.Factor();
  double radius = 0, area = 0, perimeter = 0;
  for (const SegmResult& r : display_) {
    radius += static_cast<double>(r.axis1) * f;
    area += r.area * f * f;
    perimeter += r.perimeter * f;
  }
  // The sums hold unrounded values, so the averages do not depend on the decimals shown.
  const double k = static_cast<double>(n);
  Row avg;
  avg.data = -1;
  avg.cells.push_back(i18n_string("ids_avg"));
  // The empty cell keeps area and perimeter under their own headers; the ellipse's axes get one
  // too.
  avg.cells.push_back(WString());
  if (approximation_ == 1) avg.cells.push_back(NumberText(radius / k, decimals));
  if (approximation_ == 2) avg.cells.push_back(WString());
  avg.cells.push_back(NumberText(area / k, decimals));
  avg.cells.push_back(NumberText(perimeter / k, decimals));
  rows.push_back(std::move(avg));
  return rows;
}

}  // namespace count
