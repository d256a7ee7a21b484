/*
 * Turns what was typed for a column into a definition, or into the first field to correct with its
 * message, and keeps the column list of a new database. CheckColumnInput works on a copy and fills
 * out only when every check has passed, so a refusal leaves the caller's definition alone.
 * WizardColumns guards each change with its Can methods, which hold the fixed columns at indexes 0
 * to 2.
 */
#include "dbview/column_form.h"

#include <i18n/i18n.h>

#include <QString>

#include <algorithm>

#include "database/find.h"
#include "database/kinds.h"
#include "database/schema.h"

namespace {

bool SameIgnoringCase(WStringView a, WStringView b) { return WToQt(a).compare(WToQt(b), Qt::CaseInsensitive) == 0; }

ColumnRefusal Refuse(ColumnField f, const char* key) { return {f, i18n_string(key)}; }

}  // namespace

std::optional<ColumnRefusal> CheckColumnInput(const std::vector<DbColumnDef>& defs, int edited, const ColumnInput& in,
                                              DbColumnDef& out) {
  // An edit starts from the existing definition, so members the dialog does not hold keep their
  // values.
  DbColumnDef d = edited >= 0 && edited < static_cast<int>(defs.size()) ? defs[static_cast<size_t>(edited)] : DbColumnDef{};
  const bool fixed = edited >= 0 && edited <= 2;
  d.id = Trim(in.id);
  if (d.id.empty() || (!fixed && (!IsValidDbIdentifier(d.id) || IsReservedSqlWord(d.id))))
    return ColumnRefusal{ColumnField::Id, i18n_format(i18n_string("ids_dbcolumnid"), {d.id})};
  for (size_t i = 0; i < defs.size(); ++i)
    if (static_cast<int>(i) != edited && SameIgnoringCase(defs[i].id, d.id)) return Refuse(ColumnField::Id, "ids_errsameid");
  d.caption = Trim(in.caption);
  // Done before the uniqueness check, so an id standing in as caption is compared with the other
  // captions too.
  if (d.caption.empty()) d.caption = d.id;
  for (size_t i = 0; i < defs.size(); ++i)
    if (static_cast<int>(i) != edited && SameIgnoringCase(defs[i].caption, d.caption))
      return Refuse(ColumnField::Caption, "ids_errsamename");
  // Returns before the type, default and index are read, so a fixed column keeps its own.
  if (fixed) {
    out = d;
    return std::nullopt;
  }
  d.type = in.type;
  if (d.type == DbColDecimal) {
    const std::optional<int64_t> n = ParseWholeInteger(Trim(in.decimals));
    if (!n) return Refuse(ColumnField::Decimals, "ids_integerinvalid");
    if (*n < 0 || *n > 20) return Refuse(ColumnField::Decimals, "ids_outofrange");
    d.decimals = static_cast<int32_t>(*n);
  }
  d.valueList = in.valueList;
  d.enumOnly = in.enumOnly;
  if (!ColumnTakesValueList(d.type)) {
    d.valueList.clear();
    d.enumOnly = false;
    // The mark "~" stands for the last input as the default.
    d.def = u"~";
  } else if (in.lastInput) {
    d.def = u"~";
  } else {
    const WString text = Trim(in.defaultText);
    // An empty default passes unchecked, even for a column restricted to its list.
    if (!text.empty()) {
      if (IsIntegerColumn(d.type)) {
        const std::optional<int64_t> n = ParseWholeInteger(text);
        if (!n) return Refuse(ColumnField::Default, "ids_integerinvalid");
        // Parsing alone is not enough: 70000 is a whole number but does not fit a small integer.
        if (const DbStatus range = CheckIntegerRange(d.type, *n); !range) return ColumnRefusal{ColumnField::Default, range.Text()};
      } else if ((d.type == DbColDouble || d.type == DbColDecimal) && !ParseWholeDouble(text)) {
        return Refuse(ColumnField::Default, "ids_inputv");
      }
      if (d.enumOnly) {
        const std::vector<WString> items = SplitValueList(d.valueList);
        // The comparison is exact, unlike the one for ids and captions: "he" does not match the
        // item "HE".
        if (std::find(items.begin(), items.end(), text) == items.end()) return Refuse(ColumnField::Default, "ids_inputv");
      }
    }
    d.def = text;
  }
  d.index = d.type != DbColFile && in.index;
  out = d;
  return std::nullopt;
}

WizardColumns::WizardColumns() { DefaultColumns(defs_); }

bool WizardColumns::Delete(int s) {
  if (!CanDelete(s)) return false;
  defs_.erase(defs_.begin() + s);
  return true;
}

int WizardColumns::MoveUp(int s) {
  if (!CanMoveUp(s)) return -1;
  // Row 3 is the first that can be swapped downwards and 4 the first upwards, so a swap never
  // reaches a fixed column. MoveUp(4) exchanges rows 4 and 3 and returns 3, which keeps the
  // selection on the moved column.
  std::swap(defs_[static_cast<size_t>(s)], defs_[static_cast<size_t>(s - 1)]);
  return s - 1;
}

int WizardColumns::MoveDown(int s) {
  if (!CanMoveDown(s)) return -1;
  std::swap(defs_[static_cast<size_t>(s)], defs_[static_cast<size_t>(s + 1)]);
  return s + 1;
}
