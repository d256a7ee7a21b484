/*
 * Names the column types, packs lists of values into one text and checks integers against their
 * type's range. JoinValueList and SplitValueList share one encoding: a semicolon inside an item is
 * written "$$", so any ";" left in the text is a separator. The range functions take their limits
 * from one helper, which keeps the yes-or-no answer and the status in step.
 */
#include "database/columns.h"

#include <i18n/i18n.h>

#include <limits>

const std::vector<int16_t>& DbColumnTypes() {
  static const std::vector<int16_t> types = {DbColText, DbColSmallInt, DbColInt,       DbColBigInt, DbColDouble,
                                             DbColDecimal, DbColFile,  DbColTimestamp, DbColDate,   DbColBool};
  return types;
}

WString ColumnTypeCaption(int code) {
  const char* key = "ids_text";
  switch (code) {
    case DbColSmallInt: key = "ids_smallint"; break;
    case DbColInt: key = "ids_int32"; break;
    case DbColBigInt: key = "ids_bigint"; break;
    case DbColDouble: key = "ids_floatn"; break;
    case DbColDecimal: key = "ids_fixn"; break;
    case DbColFile: key = "ids_file"; break;
    case DbColTimestamp: key = "ids_timestamp"; break;
    case DbColDate: key = "ids_date"; break;
    case DbColBool: key = "ids_bool"; break;
    default: break;
  }
  return i18n_string(key);
}

bool IsIntegerColumn(int code) { return code == DbColSmallInt || code == DbColInt || code == DbColBigInt; }

bool ColumnTakesValueList(int code) {
  return code == DbColText || IsIntegerColumn(code) || code == DbColDouble || code == DbColDecimal;
}

int ConfigIndexOfColumn(const std::vector<DbColumnDef>& defs, int column) {
  // Definitions not yet stored have order -1, so a negative column would otherwise match one of
  // them.
  if (column < 0) return -1;
  for (size_t i = 0; i < defs.size(); ++i)
    if (defs[i].visible && defs[i].order == column) return static_cast<int>(i);
  return -1;
}

std::vector<WString> SplitValueList(WStringView text) {
  std::vector<WString> items;
  if (text.empty()) return items;
  size_t start = 0;
  for (;;) {
    const size_t cut = text.find(u';', start);
    const WStringView raw = text.substr(start, cut == WStringView::npos ? WStringView::npos : cut - start);
    WString item;
    for (size_t i = 0; i < raw.size(); ++i) {
      // Only a pair of "$" stands for a semicolon; a single one, also at the end, is kept.
      if (raw[i] == u'$' && i + 1 < raw.size() && raw[i + 1] == u'$') {
        item += u';';
        ++i;
      } else {
        item += raw[i];
      }
    }
    items.push_back(std::move(item));
    if (cut == WStringView::npos) break;
    // After a final ";" this equals the text's size, which substr accepts, so ";" gives two empty
    // items.
    start = cut + 1;
  }
  return items;
}

WString JoinValueList(const std::vector<WString>& items) {
  WString out;
  for (const WString& item : items) {
    // Tests the output, not the position, so empty items at the front vanish: "", "x", "", "y"
    // becomes "x;;y".
    if (!out.empty()) out += u';';
    for (char16_t c : item) {
      if (c == u';')
        out += u"$$";
      else
        out += c;
    }
  }
  return out;
}

namespace {

bool Bounds(int type, int64_t& min, int64_t& max) {
  if (type == DbColSmallInt) {
    min = std::numeric_limits<int16_t>::min();
    max = std::numeric_limits<int16_t>::max();
    return true;
  }
  if (type == DbColInt) {
    min = std::numeric_limits<int32_t>::min();
    max = std::numeric_limits<int32_t>::max();
    return true;
  }
  // False means the type has no limits here, and callers then accept any value.
  return false;
}

}  // namespace

bool IntegerInRange(int type, int64_t value) {
  int64_t min = 0, max = 0;
  return !Bounds(type, min, max) || (value >= min && value <= max);
}

DbStatus IntRangeRefusal(int64_t min, int64_t max) {
  return DbStatus::Fail(DbErrc::Input, "ids_intminmax", {Format(u"%lld", min), Format(u"%lld", max)});
}

DbStatus CheckIntegerRange(int type, int64_t value) {
  int64_t min = 0, max = 0;
  if (!Bounds(type, min, max) || (value >= min && value <= max)) return {};
  return IntRangeRefusal(min, max);
}
