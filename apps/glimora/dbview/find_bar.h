// What the database frame's find tool bar keeps apart from its widgets: the find history (newest first, kept in
// the profile), the columns the find field offers, the time controls' formats, the column widths from their
// shares and the time range kept from one frame to the next of a run.
#pragma once

#include <QDateTime>

#include <optional>
#include <utility>
#include <vector>

#include "database/columns.h"

// The find texts, newest first.
class FindHistory {
 public:
  // As the tool bar's text box adds: the edit text becomes the text when it is empty; a text not in the list
  // yet (letter case ignored) goes on top. The index of the text's entry.
  int AddItem(WStringView text);
  // A typed find: added on top when new, the list then cut to its ten newest.
  void Remember(WStringView text);
  const std::vector<WString>& Items() const { return items_; }
  WString editText;

  // Profile "Db", "Findstr9" ... "Findstr0" in this order, empty values skipped.
  void Load();
  // The first ten entries to "Findstr0", "Findstr1", ...; keys beyond the entries keep their values.
  void Save() const;

 private:
  std::vector<WString> items_;
};

// The find field's entries: visible columns (not CIMAGE) of the types a find can read, as (caption,
// definition index) in definition order.
std::vector<std::pair<WString, int>> FindFieldEntries(const std::vector<DbColumnDef>& defs);
// The entry whose column id equals profile "Db"/"Findid" (letter case ignored), else 0; -1 without entries.
int FindFieldSelection(const std::vector<DbColumnDef>& defs, const std::vector<std::pair<WString, int>>& entries,
                       WStringView findId);

// The time controls' display format and the sample text whose width they get, by the date format setting.
struct TimeControlFormat {
  QString display;
  QString sample;
};
TimeControlFormat TimeControlFormatOf(int dateFormat);

// The width of a list column from its share (millionths of the usable width), cut to 16 bits.
int ColumnWidthFromShare(int usable, int32_t share);

// The time range the last database frame of this run had when it closed; none before the first closed.
std::optional<std::pair<QDateTime, QDateTime>>& SavedTimeRange();
// The range a new frame starts with: the saved one, else today from 00:00:00 to 23:59:59.
std::pair<QDateTime, QDateTime> InitialTimeRange();
