#include "dbview/insert_form.h"

#include <i18n/i18n.h>

#include <algorithm>

#include "database/find.h"
#include "dbview/record_list.h"
#include "platform/winapp.h"

std::vector<InsertRow> InsertRows(const std::vector<DbColumnDef>& defs) {
  std::vector<InsertRow> rows;
  CWinApp* app = AfxGetApp();
  for (size_t i = 3; i < defs.size(); ++i) {
    const DbColumnDef& d = defs[i];
    InsertRow r;
    r.definition = static_cast<int>(i);
    r.type = d.type;
    r.caption = d.caption;
    WString start = d.def;
    if (start == u"~") start = app ? app->GetProfileString(u"DbDef", d.id) : WString();
    if (d.type == DbColBool) {
      r.flag = start != u"0";
    } else if (d.type != DbColFile && d.type != DbColTimestamp && d.type != DbColDate) {
      r.start = start;
      if (ColumnTakesValueList(d.type)) r.choices = SplitValueList(d.valueList);
      r.choicesOnly = d.enumOnly && !r.choices.empty();
      if (r.choicesOnly && (r.start.empty() || r.choices.size() == 1 ||
                            std::find(r.choices.begin(), r.choices.end(), r.start) == r.choices.end()))
        r.start = r.choices.front();
    }
    rows.push_back(std::move(r));
  }
  return rows;
}

std::optional<InsertRefusal> ReadInsertValues(const std::vector<InsertRow>& rows, const std::vector<InsertEntry>& entries,
                                              std::vector<DbFieldValue>& out) {
  out.clear();
  for (size_t j = 0; j < rows.size() && j < entries.size(); ++j) {
    const InsertRow& r = rows[j];
    const InsertEntry& e = entries[j];
    DbFieldValue v;
    const int row = static_cast<int>(j);
    switch (r.type) {
      case DbColDecimal:
      case DbColDouble:
        v.text = Trim(e.text).empty() ? WString(u"0.0") : Trim(e.text);
        if (!ParseWholeDouble(v.text)) return InsertRefusal{row, i18n_string("ids_inputv")};
        break;
      case DbColSmallInt:
      case DbColInt:
      case DbColBigInt: {
        v.text = Trim(e.text).empty() ? WString(u"0") : Trim(e.text);
        const std::optional<int64_t> n = ParseWholeInteger(v.text);
        if (!n) return InsertRefusal{row, i18n_string("ids_integerinvalid")};
        if (const DbStatus range = CheckIntegerRange(r.type, *n); !range) return InsertRefusal{row, range.Text()};
        break;
      }
      case DbColFile:
        v.path = e.text;
        if (!v.path.empty()) {
          if (const DbStatus read = LoadFileBlob(v.blob, v.path); !read) return InsertRefusal{row, read.Text()};
          v.blob.fileName = FileNameOfPath(v.path);
        }
        break;
      case DbColBool: v.flag = e.flag; break;
      case DbColTimestamp:
      case DbColDate:
        if (e.time.isValid()) v.time = ToSqlTimestamp(e.time);
        break;
      default: v.text = e.text; break;
    }
    out.push_back(std::move(v));
  }
  return std::nullopt;
}

void RememberInsertValues(const std::vector<DbColumnDef>& defs, const std::vector<DbFieldValue>& values) {
  CWinApp* app = AfxGetApp();
  if (!app) return;
  for (size_t j = 0; j < values.size() && j + 3 < defs.size(); ++j) {
    const DbColumnDef& d = defs[j + 3];
    if (d.def != u"~" || d.type == DbColFile || d.type == DbColTimestamp || d.type == DbColDate) continue;
    app->WriteProfileString(u"DbDef", d.id, d.type == DbColBool ? WString(values[j].flag ? u"1" : u"0") : values[j].text);
  }
}

QString InsertDateFormat(int dateFormat, bool withTime) {
  static const char* const kDates[] = {"yyyy-MM-dd", "yyyy/MM/dd", "yy-MM-dd", "yy/MM/dd",
                                       "MM/dd/yyyy", "MM/dd/yy",   "yyyy.MM.dd", "yy.MM.dd"};
  const QString date = kDates[dateFormat >= 0 && dateFormat <= 6 ? dateFormat : 7];
  return withTime ? date + " HH:mm:ss" : date;
}
