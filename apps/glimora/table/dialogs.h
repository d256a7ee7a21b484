// The rules of the table configuration dialogs, without their windows: the names of column and row types,
// new measurement types and their commit, and new Lua objects (column, kind preset, object, script file,
// compile check, duplicate binding).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/wstr.h"
#include "table/config.h"

namespace table {

// A new record identifier: 36 lower-case characters.
std::string NewGuidString();

// A column or row type name: trimmed and cut to 127 characters; false ("ids_errsamename") when a record of
// the list or a built-in column caption has it. An empty name passes.
template <typename Record>
bool AcceptTypeName(WString& name, const std::vector<Record>& list);

// The new measurement type: a name and at least two members (a member may come twice).
struct AddMeatypePresenter {
  WString name;
  std::vector<MeaType> members;
  bool OkEnabled() const;
  // Refused ("ids_errsamename") for the name of a measurable type or of a stored measurement type (the
  // process-wide list as it was when the editor opened).
  bool Accept(const std::vector<MeatypeRecord>& stored);
};

// OK of the measurement types' editor: Lua objects bound to a type that is gone are dropped, the copy
// becomes the list, both saved.
void CommitMeatypes(std::vector<MeatypeRecord> copy);

// One entry of the Lua object dialog's column list: a built-in key or a column type.
struct LuaColumnChoice {
  int32_t key = 0;
  std::string coltype;
  WString caption;
};
// One entry of its object list: a measurable type, a measurement type (40) or a row type (0).
struct LuaObjectChoice {
  MeaType type = 0;
  std::string guid;
  WString caption;
};

class LuaDialogPresenter {
 public:
  explicit LuaDialogPresenter(const TableConfiguration& c);
  const std::vector<LuaColumnChoice>& Columns() const { return columns_; }
  const std::vector<LuaObjectChoice>& Objects() const { return objects_; }
  // Picking a column presets the value kind.
  void ChooseColumn(int index);
  int column = -1;
  int object = 3;  // LINE
  int kind = 0;
  WString path;
  bool OkEnabled() const;
  // The new Lua object, or the text to show (a message key's translation or the engine's message).
  std::optional<LuaobjRecord> Accept(const std::vector<LuaobjRecord>& existing, WString& message) const;

 private:
  std::vector<LuaColumnChoice> columns_;
  std::vector<LuaObjectChoice> objects_;
};

// The measure list page's import: it replaces the whole configuration, so it asks first ("ids_importreplace",
// Yes/No); nothing happens on No.
bool ImportBundleAsked(const std::string& path);

// The value kind preset of a built-in column a Lua object may fill (0 for any other).
int LuaColumnKindPreset(int32_t key);

}  // namespace table
