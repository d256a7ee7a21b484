/*
 * Describes the kinds of property items and compares, moves, clears and fills collected shape
 * properties. One table, indexed by kind, gives each item its name key, value form and grid class;
 * the name lookup and the item comparison both read it. The comparisons check the layout before
 * the values, so a caller can tell a different set of rows from the same rows with new contents.
 * Parts move between two collections by swapping, steered by the flags of the source.
 */
#include "props/collection.h"

#include <array>
#include <cstring>

#include "measure/services.h"

namespace props {

namespace {

using F = ItemForm;
using G = GridClass;

// The row position is the kind number, so inserting or reordering rows renumbers the kinds behind
// them and breaks the numbers in AlwaysDiffers. The second column, when set, wraps the translated
// name: u"%s1" appends a 1 and u"%s(%%)" appends "(%)".
constexpr std::array<ItemKindInfo, kLastItemKind + 1> kKinds = {{
    {"ids_lsize", nullptr, F::Number, G::Spin, 0},
    {"ids_linewidth", nullptr, F::Number, G::Spin, 0},
    {"ids_linecolor", nullptr, F::Colour, G::Colour, 0},
    {"ids_linestyle", nullptr, F::Number, G::LineStyle, 0},
    {"ids_fill", nullptr, F::Switch, G::Switch, 0},
    {"ids_fillcolor", nullptr, F::Colour, G::Colour, 0},
    {"ids_arrow", u"%s1", F::Number, G::LineArrow, 0},
    {"ids_arrow", u"%s2", F::Number, G::LineArrow, 0},
    {"ids_font", nullptr, F::Font, G::Font, 0},
    {"ids_textcolor", nullptr, F::Colour, G::Colour, 0},
    {"ids_textalign", nullptr, F::Number, G::Combo, 0},
    {"ids_lframe", nullptr, F::Switch, G::Switch, 0},
    {"ids_mline", nullptr, F::Switch, G::Switch, 0},
    {"ids_mlinewidth", nullptr, F::Number, G::Spin, 0},
    {"ids_mlinecolor", nullptr, F::Colour, G::Colour, 0},
    {"ids_mlinestyle", nullptr, F::Number, G::LineStyle, 0},
    {"ids_edittext", nullptr, F::Text, G::EditDlg, 0},
    {"ids_labeltype", nullptr, F::LabelMix, G::LabelMix, 0},
    {"ids_fontsize", u"%s(%%)", F::Number, G::Spin, 0},
    {"ids_sheet5", nullptr, F::Text, G::EditDlg, 0},
    {"ids_lbkclr", nullptr, F::Colour, G::Colour, 0},
    {"ids_ltrans", nullptr, F::Switch, G::Switch, 0},
    {"ids_fontweight", nullptr, F::Number, G::Combo, 0},
    {"ids_name", nullptr, F::Text, G::EditName, 0},
    {"ids_arrow", nullptr, F::Number, G::LineArrow, 1},
    {"ids_arrow", nullptr, F::Number, G::LineArrow, 2},
    {"ids_rotate", nullptr, F::Number, G::Combo, 0},
    {"ids_linewidth", u"%s(%%)", F::Number, G::Spin, 0},
    {"ids_labelpos", nullptr, F::LabelPos, G::Combo, 0},
    {"ids_circled", nullptr, F::Switch, G::Switch, 0},
    {"ids_circlec", nullptr, F::Switch, G::Switch, 0},
    {"ids_showcp", nullptr, F::Switch, G::Switch, 0},
    {"ids_hsty", nullptr, F::Switch, G::Switch, 0},
    {"ids_showmp", nullptr, F::Switch, G::Switch, 0},
    {"ids_acum", nullptr, F::Switch, G::Switch, 0},
}};

// Kinds whose items never compare equal: their texts and masks are re-read every time.
bool AlwaysDiffers(int kind) { return kind == 16 || kind == 17 || kind == 19 || kind == 23 || kind == 28 || kind > kLastItemKind || kind < 0; }

bool ItemsEqual(const PropertyItem& a, const PropertyItem& b) {
  // Also keeps out-of-range kinds away from the table index below. Only a.kind is looked at, so
  // the caller must have checked that both kinds match.
  if (AlwaysDiffers(a.kind)) return false;
  switch (kKinds[static_cast<size_t>(a.kind)].form) {
    case F::Colour: return a.value == b.value;
    // Any non-zero value means on, so 1 and 5 are equal here.
    case F::Switch: return (a.value != 0) == (b.value != 0);
    case F::Font: return std::memcmp(&a.font, &b.font, sizeof(LOGFONTW)) == 0;
    // The limits count as well: the same value with a new maximum is a difference.
    default: return a.value == b.value && a.minimum == b.minimum && a.maximum == b.maximum;
  }
}

}  // namespace

const ItemKindInfo* ItemKind(int kind) {
  return kind >= 0 && kind <= kLastItemKind ? &kKinds[static_cast<size_t>(kind)] : nullptr;
}

const WString& GetPropertyItemName(int kind) {
  // Built on the first call and kept from then on, so Tr must be able to deliver its texts by
  // then; a later change of language does not reach these names.
  static const std::array<WString, kLastItemKind + 1> names = [] {
    std::array<WString, kLastItemKind + 1> n;
    for (size_t k = 0; k < n.size(); ++k) {
      const WString t = Tr(kKinds[k].key);
      n[k] = kKinds[k].format ? Format(kKinds[k].format, t) : t;
    }
    return n;
  }();
  // The function returns a reference, so the empty name for an unknown kind has to outlive the
  // call.
  static const WString none;
  return kind >= 0 && kind <= kLastItemKind ? names[static_cast<size_t>(kind)] : none;
}

const char16_t* DecimalFormat(int decimals, DecimalForm form) {
  static const char16_t* const rows[7][4] = {
      {u"%.0f", u"(%.0f, %.0f)", u"%.0f, %.0f", u"%.0f, "}, {u"%.1f", u"(%.1f, %.1f)", u"%.1f, %.1f", u"%.1f, "},
      {u"%.2f", u"(%.2f, %.2f)", u"%.2f, %.2f", u"%.2f, "}, {u"%.3f", u"(%.3f, %.3f)", u"%.3f, %.3f", u"%.3f, "},
      {u"%.4f", u"(%.4f, %.4f)", u"%.4f, %.4f", u"%.4f, "}, {u"%.5f", u"(%.5f, %.5f)", u"%.5f, %.5f", u"%.5f, "},
      {u"%.6f", u"(%.6f, %.6f)", u"%.6f, %.6f", u"%.6f, "}};
  // Clamped to the seven rows: -1 uses row 0 and 9 uses row 6. The column is the numeric value of
  // form, so the columns must follow the order of DecimalForm.
  const int d = decimals < 0 ? 0 : decimals > 6 ? 6 : decimals;
  return rows[d][static_cast<int>(form)];
}

// Returns -1 for different layouts, 0 for the same layout with some item changed, and 1 for equal;
// two empty lists give 1. All kinds are checked first, so a late kind mismatch outranks an earlier
// changed value.
int CompareItems(const ShapeProperties& a, const ShapeProperties& b) {
  if (a.items.size() != b.items.size()) return -1;
  for (size_t i = 0; i < a.items.size(); ++i)
    if (a.items[i].kind != b.items[i].kind) return -1;
  for (size_t i = 0; i < a.items.size(); ++i)
    if (!ItemsEqual(a.items[i], b.items[i])) return 0;
  return 1;
}

int CompareValueRows(const ShapeProperties& a, const ShapeProperties& b) {
  if (a.values.size() != b.values.size()) return -1;
  for (size_t i = 0; i < a.values.size(); ++i)
    if (a.values[i].kind != b.values[i].kind) return -1;
  // Never 1: equal kinds say nothing about the contents, which are not compared here.
  return 0;
}

void TakeParts(ShapeProperties& kept, ShapeProperties& other) {
  if (&kept == &other) return;
  // Swapping avoids a copy and leaves the old contents of kept in other. Parts whose flag is not
  // set in other stay as they were on both sides.
  if (other.flags & kCollectItems) kept.items.swap(other.items);
  if (other.flags & kCollectPoints) kept.points.swap(other.points);
  if (other.flags & kCollectValues) {
    kept.values.swap(other.values);
    std::swap(kept.hasStats, other.hasStats);
    for (int i = 0; i < 6; ++i) kept.stats[i].swap(other.stats[i]);
  }
}

void ClearProperties(ShapeProperties& p) {
  p.items.clear();
  p.points.clear();
  p.values.clear();
  // The flags are left alone, so the object still says which parts it wants.
  p.hasStats = false;
  for (auto& s : p.stats) s.clear();
}

void SetStatistics(ShapeProperties& p, const PixelStats& s) {
  p.hasStats = true;
  // The slot order is fixed: count, mean, minimum, maximum, then the two deviations. TakeParts and
  // ClearProperties treat these six texts as one set with hasStats.
  p.stats[0] = Format(u"%d", s.count);
  p.stats[1] = FormatSingle(s.mean);
  p.stats[2] = Format(u"%d", s.minimum);
  p.stats[3] = Format(u"%d", s.maximum);
  p.stats[4] = FormatSingle(s.stddev);
  p.stats[5] = FormatSingle(s.sampleStddev);
}

}  // namespace props
