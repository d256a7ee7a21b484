// The column dialog's checks and the wizard's column list, without widgets: what a user typed for one column
// turned into its definition (or the field to fix with the message why), and the list of a new database's
// columns whose three fixed columns stay first.
#pragma once

#include <optional>
#include <vector>

#include "database/columns.h"

// What the column dialog's controls hold.
struct ColumnInput {
  WString id, caption;
  int16_t type = DbColText;
  WString decimals = u"2";
  bool lastInput = true;  // the default box shows its first item, "[last input]"
  WString defaultText;    // otherwise its text
  bool index = false;
  WString valueList;
  bool enumOnly = false;
};

// The control a refused input goes back to.
enum class ColumnField { Id, Caption, Decimals, Default };
struct ColumnRefusal {
  ColumnField field;
  WString message;  // translated; empty when a warning has been shown already
};

// Checks the input against the other definitions (edited: the index of the one being changed, -1 for a new
// one) and fills out; none when every check passed.
std::optional<ColumnRefusal> CheckColumnInput(const std::vector<DbColumnDef>& defs, int edited, const ColumnInput& in,
                                              DbColumnDef& out);

// The column list of the new-database wizard.
class WizardColumns {
 public:
  WizardColumns();  // the three fixed columns
  std::vector<DbColumnDef>& Defs() { return defs_; }
  const std::vector<DbColumnDef>& Defs() const { return defs_; }
  // Finish needs one user column.
  bool CanFinish() const { return defs_.size() >= 4; }
  bool CanEdit(int s) const { return s >= 0 && s < Count(); }
  bool CanDelete(int s) const { return s > 2 && s < Count(); }
  bool CanMoveUp(int s) const { return s > 3 && s < Count(); }
  bool CanMoveDown(int s) const { return s > 2 && s + 1 < Count(); }
  void Add(DbColumnDef def) { defs_.push_back(std::move(def)); }
  bool Delete(int s);
  // The new selection, or -1 when the move is not allowed.
  int MoveUp(int s);
  int MoveDown(int s);

 private:
  int Count() const { return static_cast<int>(defs_.size()); }
  std::vector<DbColumnDef> defs_;
};
