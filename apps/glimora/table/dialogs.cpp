/*
 * Holds the decisions behind the table's dialogs: it checks entered names, applies an edited list
 * of measurement types, imports a bundle after a question, and turns the Lua dialog's choices into
 * a record. The Lua presenter builds its column and object lists once from a configuration; the
 * dialog then works with indexes into them, which Accept resolves. Accept only returns its result,
 * whereas CommitMeatypes changes the shared configuration and saves it.
 */
#include "table/dialogs.h"

#include <QFile>

#include <algorithm>

#include "measure/services.h"
#include "platform/codepage.h"
#include "platform/guid.h"
#include "widgets/msgbox.h"
#include "table/bundle.h"
#include "table/layout.h"
#include "table/lua.h"
#include "table/types.h"

namespace table {

namespace {

struct BuiltinLuaColumn {
  int32_t key;
  int kind;
};
// The built-in columns a Lua object may fill, in the dialog's order, with their value kind presets.
constexpr BuiltinLuaColumn kLuaColumns[] = {{3, 1},  {4, 3},  {5, 1},  {6, 2},  {9, 1},  {10, 1},
                                            {11, 1}, {12, 0}, {13, 2}, {14, 1}, {15, 0}, {16, 1},
                                            {17, 4}, {18, 0}, {19, 0}, {20, 1}, {21, 1}};

// A type without a name gives an empty caption, so callers need no null check.
WString MeatypeCaption(MeaType t) {
  const char16_t* n = GetMeatypeName(t);
  return n ? WString(n) : WString();
}

bool IsBuiltinCaption(const WString& name) {
  for (int code = 0; code < kBuiltinColumns; ++code)
    if (BuiltinColumnTitle(code) == name) return true;
  return false;
}

}  // namespace

std::string NewGuidString() { return GuidToString(UuidCreate()); }

// Changes the caller's name even when it returns false. Cutting to 127 characters comes before the
// comparison, so a 130-character name is checked in the form that would be kept.
template <typename Record>
bool AcceptTypeName(WString& name, const std::vector<Record>& list) {
  name = Trim(name);
  if (name.size() >= 128) name.resize(127);
  for (const Record& r : list)
    if (r.name == name) return false;
  return !IsBuiltinCaption(name);
}
// The template's body is in this source file, so other units can link only against the record
// types instantiated here.
template bool AcceptTypeName(WString&, const std::vector<ColtypeRecord>&);
template bool AcceptTypeName(WString&, const std::vector<RowtypeRecord>&);

bool AddMeatypePresenter::OkEnabled() const { return !Trim(name).empty() && members.size() >= 2; }

// The name must differ from the captions of the measurable types and from the stored records,
// after trimming.
bool AddMeatypePresenter::Accept(const std::vector<MeatypeRecord>& stored) {
  name = Trim(name);
  if (!OkEnabled()) return false;
  for (MeaType t : MeasurableTypes)
    if (MeatypeCaption(t) == name) return false;
  for (const MeatypeRecord& r : stored)
    if (r.name == name) return false;
  return true;
}

// Lua objects bound to a type that is no longer in the new list are removed with it: if the list
// keeps A and drops B, the objects for B go.
void CommitMeatypes(std::vector<MeatypeRecord> copy) {
  TableConfiguration& c = Config();
  if (!c.luaobjs.empty()) {
    std::erase_if(c.luaobjs, [&](const LuaobjRecord& l) {
      return l.type == kMeaMeaobj &&
             std::none_of(copy.begin(), copy.end(), [&](const MeatypeRecord& m) { return m.guid == l.meaType; });
    });
    SaveLuaobjs();
  }
  // Must stay after the erase above, which searches copy; once moved from, the list could look
  // empty and every bound Lua object would be deleted.
  c.meatypes = std::move(copy);
  SaveMeatypes();
}

// False covers both a refused question, where the bundle is not opened, and an import that was not
// applied.
bool ImportBundleAsked(const std::string& path) {
  if (AfxMessageBox(Tr("ids_importreplace"), MB_YESNO | MB_ICONQUESTION) != IDYES) return false;
  return ImportTableBundle(path).applied;
}

// Keys outside the list give 0, and so do column types, which the dialog lists with key 0.
int LuaColumnKindPreset(int32_t key) {
  for (const BuiltinLuaColumn& b : kLuaColumns)
    if (b.key == key) return b.kind;
  return 0;
}

// The push order defines the indexes: the 17 built-in columns are 0..16, so the first column type
// is 17. Objects run from measurable types through stored types to row types that are not fixed.
LuaDialogPresenter::LuaDialogPresenter(const TableConfiguration& c) {
  for (const BuiltinLuaColumn& b : kLuaColumns) columns_.push_back({b.key, {}, BuiltinColumnTitle(b.key)});
  for (const ColtypeRecord& t : c.coltypes) columns_.push_back({0, t.guid, t.name});
  for (MeaType t : MeasurableTypes) objects_.push_back({t, {}, MeatypeCaption(t)});
  for (const MeatypeRecord& m : c.meatypes) objects_.push_back({kMeaMeaobj, m.guid, m.name});
  for (const RowtypeRecord& r : c.rowtypes)
    if (!IsFixedRowType(r.guid)) objects_.push_back({kMeaNone, r.guid, r.name});
}

// Overwrites kind, so a kind picked by the user has to be set after the column.
void LuaDialogPresenter::ChooseColumn(int index) {
  column = index;
  kind = index >= 0 && index < static_cast<int>(columns_.size()) ? LuaColumnKindPreset(columns_[static_cast<size_t>(index)].key) : 0;
}

bool LuaDialogPresenter::OkEnabled() const { return column >= 0 && !Trim(path).empty(); }

// Each failure returns nullopt with a message for the user; on success the message is empty.
std::optional<LuaobjRecord> LuaDialogPresenter::Accept(const std::vector<LuaobjRecord>& existing,
                                                       WString& message) const {
  message.clear();
  if (column < 0 || column >= static_cast<int>(columns_.size())) {
    message = Tr("ids_errnullname");
    return std::nullopt;
  }
  LuaobjRecord r;
  const LuaColumnChoice& col = columns_[static_cast<size_t>(column)];
  // Exactly one of the two identifies the column: a column type's guid with key 0, or a built-in
  // key with an empty guid.
  r.column = col.coltype.empty() ? col.key : 0;
  r.columnType = col.coltype;
  const WString file = Trim(path);
  QFile f(WToQt(file));
  if (file.empty() || !f.open(QIODevice::ReadOnly)) {
    message = Tr("ids_erropenfile");
    return std::nullopt;
  }
  const QByteArray bytes = f.readAll();
  if (bytes.isEmpty()) {
    message = Tr("ids_errfileformat");
    return std::nullopt;
  }
  r.code.assign(bytes.constData(), static_cast<size_t>(bytes.size()));
  // The script is compiled, never run: users share these files.
  if (const std::string error = CheckLuaScript(r.code); !error.empty()) {
    message = NarrowToW(error);
    return std::nullopt;
  }
  r.kind = static_cast<LuaValueKind>(std::clamp(kind, 0, kLuaValueKinds - 1));
  // An object index out of range is pulled into the list, so -1 means the first object, whereas a
  // bad column index is refused above.
  const LuaObjectChoice& o = objects_[static_cast<size_t>(std::clamp<int>(object, 0, static_cast<int>(objects_.size()) - 1))];
  r.type = o.type;
  if (o.type == kMeaMeaobj) r.meaType = o.guid;
  if (o.type == kMeaNone) r.rowType = o.guid;
  // Two objects clash when they fill the same column for the same object; kind and code do not
  // count, so a different script for that cell is refused too.
  for (const LuaobjRecord& l : existing)
    if (l.column == r.column && l.columnType == r.columnType && l.type == r.type && l.meaType == r.meaType &&
        l.rowType == r.rowType) {
      message = Tr("ids_sameluaerr");
      return std::nullopt;
    }
  r.guid = NewGuidString();
  return r;
}

}  // namespace table
