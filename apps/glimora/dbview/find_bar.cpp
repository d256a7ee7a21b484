/*
 * Holds the find bar's logic without widgets. FindHistory is filled from the profile through
 * AddItem, takes typed finds through Remember and goes back through Save. FindFieldSelection works
 * on the entries FindFieldEntries made from the same definitions, and InitialTimeRange falls back
 * to today when SavedTimeRange is empty.
 */
#include "dbview/find_bar.h"

#include <QString>

#include <algorithm>

#include "platform/winapp.h"

namespace {

bool SameIgnoringCase(WStringView a, WStringView b) {
  return WToQt(a).compare(WToQt(b), Qt::CaseInsensitive) == 0;
}

constexpr size_t kHistoryLength = 10;

}  // namespace

int FindHistory::AddItem(WStringView text) {
  if (editText.empty()) editText = WString(text);
  auto it = std::find_if(items_.begin(), items_.end(), [&](const WString& s) { return SameIgnoringCase(s, text); });
  if (it == items_.end()) {
    items_.insert(items_.begin(), WString(text));
    return 0;
  }
  return static_cast<int>(it - items_.begin());
}

void FindHistory::Remember(WStringView text) {
  // Compares exactly, unlike AddItem, so "Liver" and "liver" can both be listed. A text already
  // there keeps its place.
  if (std::find(items_.begin(), items_.end(), text) != items_.end()) return;
  items_.insert(items_.begin(), WString(text));
  if (items_.size() > kHistoryLength) items_.resize(kHistoryLength);
}

void FindHistory::Load() {
  CWinApp* app = AfxGetApp();
  if (!app) return;
  // Read from 9 down because AddItem puts each new text on top, which leaves key 0 first. The edit
  // text comes from the first value read: with keys 0 to 2 and 7 set, it is key 7's.
  for (int k = 9; k >= 0; --k) {
    const WString v = app->GetProfileString(u"Db", Format(u"Findstr%d", k));
    if (!v.empty()) AddItem(v);
  }
}

void FindHistory::Save() const {
  CWinApp* app = AfxGetApp();
  if (!app) return;
  // The limit is needed here because AddItem, unlike Remember, does not cut the list.
  for (size_t k = 0; k < items_.size() && k < kHistoryLength; ++k)
    app->WriteProfileString(u"Db", Format(u"Findstr%d", static_cast<int>(k)), items_[k]);
}

std::vector<std::pair<WString, int>> FindFieldEntries(const std::vector<DbColumnDef>& defs) {
  std::vector<std::pair<WString, int>> out;
  for (size_t i = 0; i < defs.size(); ++i) {
    const DbColumnDef& d = defs[i];
    // Index 2 is the image column, left out by position whatever its type.
    if (!d.visible || i == 2) continue;
    switch (d.type) {
      case DbColBigInt:
      case DbColInt:
      case DbColText:
      case DbColDecimal:
      case DbColSmallInt:
      case DbColDouble:
      case DbColTimestamp:
      case DbColDate: out.emplace_back(d.caption, static_cast<int>(i)); break;
      default: break;
    }
  }
  return out;
}

int FindFieldSelection(const std::vector<DbColumnDef>& defs, const std::vector<std::pair<WString, int>>& entries,
                       WStringView findId) {
  if (entries.empty()) return -1;
  for (size_t e = 0; e < entries.size(); ++e)
    if (SameIgnoringCase(defs[static_cast<size_t>(entries[e].second)].id, findId)) return static_cast<int>(e);
  return 0;
}

TimeControlFormat TimeControlFormatOf(int dateFormat) {
  switch (dateFormat) {
    case 1: return {"yyyy/MM/dd HH:mm", "1234/56/78 12:34:56"};
    case 2: return {"yy-MM-dd HH:mm", "34-56-78 12:34:56"};
    case 3: return {"yy/MM/dd HH:mm", "34/56/78 12:34:56"};
    case 4: return {"MM/dd/yyyy HH:mm", "34-56-78 12:34:56"};
    case 5: return {"MM/dd/yy HH:mm", "34/56/78 12:34:56"};
    case 6: return {"yyyy.MM.dd HH:mm", "1234.56.78 12:34:56"};
    case 7:
    case 8: return {"yy.MM.dd HH:mm", "34.56.78 12:34:56"};
    default: return {"yyyy-MM-dd HH:mm", "1234-56-78 12:34:56"};
  }
}

int ColumnWidthFromShare(int usable, int32_t share) {
  // The product needs 64 bits: 4000 times 1000000 already exceeds a 32-bit int.
  const int64_t w = static_cast<int64_t>(usable) * share / 1000000;
  return static_cast<int16_t>(static_cast<uint16_t>(w & 0xFFFF));
}

// Returned by reference, so that a caller can store a range through it.
std::optional<std::pair<QDateTime, QDateTime>>& SavedTimeRange() {
  static std::optional<std::pair<QDateTime, QDateTime>> range;
  return range;
}

std::pair<QDateTime, QDateTime> InitialTimeRange() {
  if (SavedTimeRange()) return *SavedTimeRange();
  const QDate today = QDate::currentDate();
  return {QDateTime(today, QTime(0, 0, 0)), QDateTime(today, QTime(23, 59, 59))};
}
