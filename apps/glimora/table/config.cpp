/*
 * Holds the process's table configuration and converts its five collections to and from their
 * files, each a 16-byte magic followed by a JSON array. Loading runs from a Load function through
 * LoadFile to the collection's parser, and saving runs from the matching Format function to
 * SaveFile. The parsers share Parse, which refuses a document as a whole when an entry does not
 * convert and afterwards drops single records that are incomplete. Luaobj records refer to mea,
 * column and row types by guid, so those three have to be loaded first. The statistics rows sit
 * among the row types in memory but are left out of the row type file.
 */
#include "table/config.h"

#include <i18n/i18n.h>

#include <QFile>

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <stdexcept>

#include "platform/codepage.h"
#include "table/files.h"

using nlohmann::json;

namespace table {

// AddStatisticRows pairs these entries with its switches by index, so the order here must match
// its array; it is also the order in which the rows appear. The guid is what marks a row type as
// fixed.
const std::array<FixedRowInfo, 6> kFixedRows = {{
    {FixedRow::Count, "d03e285c-b110-44b0-b434-d05b24832546", "ids_count", "StaCount"},
    {FixedRow::Mean, "90b9e544-33fa-4be6-9a79-63098687fa88", "ids_mean", "StaMean"},
    {FixedRow::Max, "cdf723dc-2708-47a8-8984-bbbefc1d9f22", "ids_max", "StaMax"},
    {FixedRow::Min, "7b6ece56-a36c-405a-8187-4b28217d3969", "ids_min", "StaMin"},
    {FixedRow::Population, "33b6c512-a57c-4175-832f-992eb2e25234", "ids_starddev", "StaPopulation"},
    {FixedRow::Sample, "d310811c-a204-46aa-bfa1-ad206415bd74", "ids_samstarddev", "StaSample"},
}};

// Created on first use and shared by the Load and Save functions, which work on this object and
// not on a configuration passed in.
TableConfiguration& Config() {
  static TableConfiguration c;
  return c;
}
StatisticsSwitches& Statistics() {
  static StatisticsSwitches s;
  return s;
}

namespace {
// Returns the first match when guids repeat. The pointer leads into the vector, so it must not be
// kept across a change of the list.
template <typename R>
const R* FindByGuid(const std::vector<R>& list, std::string_view guid) {
  for (const R& r : list)
    if (r.guid == guid) return &r;
  return nullptr;
}
}  // namespace

const MeatypeRecord* TableConfiguration::FindMeatype(std::string_view g) const { return FindByGuid(meatypes, g); }
const ColtypeRecord* TableConfiguration::FindColtype(std::string_view g) const { return FindByGuid(coltypes, g); }
const RowtypeRecord* TableConfiguration::FindRowtype(std::string_view g) const { return FindByGuid(rowtypes, g); }
int TableConfiguration::ColtypeIndex(std::string_view g) const {
  for (size_t i = 0; i < coltypes.size(); ++i)
    if (coltypes[i].guid == g) return static_cast<int>(i);
  return -1;
}

const FixedRowInfo* FixedRowOf(std::string_view guid) {
  for (const auto& f : kFixedRows)
    if (guid == f.guid) return &f;
  return nullptr;
}
bool IsFixedRowType(std::string_view guid) { return FixedRowOf(guid) != nullptr; }

// Accepts 3 to 6 and 9 to 21, so 7 and 8 fail. Column 0 fails too; ParseLuaobjs handles it
// separately, as a reference to a column type.
bool IsLuaColumnKey(int32_t key) { return (key >= 3 && key <= 6) || (key >= 9 && key <= 21); }

namespace {

struct FileKind {
  const char* ext;
  std::array<uint8_t, 16> magic;
};
// Indexed by the numeric value of ConfigFile, so the rows must stay in the order of that
// enumeration.
const FileKind kFiles[5] = {
    {".joj", {0x05, 0xEB, 0x09, 0xC3, 0x92, 0x80, 0x7C, 0x47, 0xA2, 0xD5, 0xE7, 0xD1, 0x94, 0x79, 0xA2, 0x88}},
    {".jco", {0xDD, 0x40, 0x2B, 0x07, 0x32, 0x5C, 0x7E, 0x4E, 0x9B, 0xCB, 0x3A, 0x78, 0x9D, 0xAB, 0x8B, 0xB8}},
    {".jro", {0x00, 0x31, 0xCB, 0xD1, 0x11, 0x38, 0x9D, 0x4E, 0x88, 0xB7, 0xAE, 0xCF, 0xC8, 0x49, 0xA9, 0xF0}},
    {".jlu", {0x71, 0x6F, 0x42, 0x97, 0xAF, 0x4D, 0x24, 0x40, 0xA8, 0x9F, 0xCE, 0x8B, 0xFD, 0xAE, 0xCD, 0x08}},
    {".jct", {0xF9, 0xC9, 0xE3, 0x60, 0xE3, 0x31, 0x18, 0x46, 0xBF, 0x43, 0x8D, 0x65, 0x62, 0xF2, 0xF2, 0xD6}},
};
const FileKind& Kind(ConfigFile f) { return kFiles[static_cast<int>(f)]; }

// A document that does not convert.
struct Refused : std::runtime_error {
  Refused() : std::runtime_error("refused") {}
};

// Throws both for a value that is not an object and for a missing key, which makes Parse refuse
// the document. The reference returned points into that document.
const json& Key(const json& o, const char* key) {
  if (!o.is_object()) throw Refused();
  auto it = o.find(key);
  if (it == o.end()) throw Refused();
  return *it;
}
const std::string& String(const json& o, const char* key) {
  const json& v = Key(o, key);
  if (!v.is_string()) throw Refused();
  return v.get_ref<const std::string&>();
}
int32_t Integer(const json& o, const char* key) {
  const json& v = Key(o, key);
  // Tested before the signed case, since is_number_integer holds for unsigned numbers as well.
  // 3000000000 is refused here rather than wrapped to a negative value.
  if (v.is_number_unsigned()) {
    const auto u = v.get<uint64_t>();
    if (u > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) throw Refused();
    return static_cast<int32_t>(u);
  }
  // A number written with a fraction, even 1.0, is not an integer here and refuses the document.
  if (!v.is_number_integer()) throw Refused();
  const auto i = v.get<int64_t>();
  if (i < std::numeric_limits<int32_t>::min() || i > std::numeric_limits<int32_t>::max()) throw Refused();
  return static_cast<int32_t>(i);
}
const json& Array(const json& o, const char* key) {
  const json& v = Key(o, key);
  if (!v.is_array()) throw Refused();
  return v;
}

// The JSON array behind the magic, or nothing.
std::optional<json> Document(std::string_view image, ConfigFile f) {
  const auto& magic = Kind(f).magic;
  // At least one byte has to follow the magic; a file with the magic alone counts as having no
  // document.
  if (image.size() <= 16 || std::memcmp(image.data(), magic.data(), 16) != 0) return std::nullopt;
  json doc = json::parse(image.begin() + 16, image.end(), nullptr, false);
  if (doc.is_discarded() || !doc.is_array()) return std::nullopt;
  return doc;
}

// Reads an image into the list in two stages. Convert turns each element into a record and throws
// to refuse the whole document; keep then decides about single records. Take four elements: one
// without a "guid" key refuses all four, while one whose guid is an empty string costs only that
// record and adds one to dropped.
template <typename R, typename Convert, typename Keep>
ParseReport Parse(std::vector<R>& list, std::string_view image, ConfigFile f, Convert convert, Keep keep) {
  ParseReport report;
  if (auto doc = Document(image, f)) {
    try {
      std::vector<R> fresh;
      // Records are collected apart from the list, so an element that throws halfway leaves the
      // list as the caller passed it.
      for (const json& e : *doc) fresh.push_back(convert(e));
      list = std::move(fresh);
      report.document = true;
    } catch (const Refused&) {
    } catch (const json::exception&) {
    }
  }
  const size_t before = list.size();
  // This runs after a refusal too, on whatever the list held before. Keep gets a mutable record
  // because ParseColumnPresets trims entries inside it.
  list.erase(std::remove_if(list.begin(), list.end(), [&](R& r) { return !keep(r); }), list.end());
  report.dropped = before - list.size();
  return report;
}

std::string Image(ConfigFile f, const json& array) {
  const auto& magic = Kind(f).magic;
  std::string out(reinterpret_cast<const char*>(magic.data()), 16);
  // The replace handler writes a substitution character for invalid UTF-8, where the default
  // handler would throw and abort the save.
  out += array.dump(4, ' ', false, json::error_handler_t::replace);
  return out;
}

// Scripts are held as narrow text in memory but stored as UTF-8; the two helpers convert by way of
// wide text in opposite directions.
std::string ScriptToUtf8(const std::string& code) { return WToUtf8(NarrowToW(code)); }
std::string ScriptFromUtf8(const std::string& utf8) { return WToNarrow(Utf8ToW(utf8)); }

}  // namespace

const char* ConfigFileExtension(ConfigFile f) { return Kind(f).ext; }
const std::array<uint8_t, 16>& ConfigFileMagic(ConfigFile f) { return Kind(f).magic; }

ParseReport ParseMeatypes(std::vector<MeatypeRecord>& list, std::string_view image) {
  return Parse(
      list, image, ConfigFile::Meatypes,
      [](const json& e) {
        MeatypeRecord r;
        r.guid = String(e, "guid");
        r.name = Utf8ToW(String(e, "name"));
        for (const json& v : Array(e, "vec")) r.codes.push_back(MeaTypeFromJson(v));
        return r;
      },
      [](const MeatypeRecord& r) { return !r.guid.empty() && !r.name.empty() && !r.codes.empty(); });
}

namespace {
// Column and row types have the same two fields in their files, so they share this parser.
template <typename R>
ParseReport ParseNamed(std::vector<R>& list, std::string_view image, ConfigFile f) {
  return Parse(
      list, image, f,
      [](const json& e) {
        R r;
        r.guid = String(e, "guid");
        r.name = Utf8ToW(String(e, "name"));
        return r;
      },
      [](const R& r) { return !r.guid.empty() && !r.name.empty(); });
}
}  // namespace

ParseReport ParseColtypes(std::vector<ColtypeRecord>& list, std::string_view image) {
  return ParseNamed(list, image, ConfigFile::Coltypes);
}
ParseReport ParseRowtypes(std::vector<RowtypeRecord>& list, std::string_view image) {
  return ParseNamed(list, image, ConfigFile::Rowtypes);
}

// Reads luaobj records and ties them to the types in refs. An unknown guid does not refuse the
// document: the reference stays empty and the keep step drops that record alone. Loading against
// incomplete refs therefore loses records.
ParseReport ParseLuaobjs(std::vector<LuaobjRecord>& list, std::string_view image, const TableConfiguration& refs) {
  return Parse(
      list, image, ConfigFile::Luaobjs,
      [&](const json& e) {
        LuaobjRecord r;
        r.guid = String(e, "guid");
        r.code = ScriptFromUtf8(String(e, "code"));
        r.kind = LuaValueKindFromJson(Key(e, "e"));
        r.column = Integer(e, "mtype");
        r.type = MeaTypeFromJson(Key(e, "draw"));
        // The "cguid" key is read only when the column is 0, so other records may lack it or hold
        // a placeholder. The same goes for "mguid" and "rguid" below, which depend on the type.
        if (r.column == 0) {
          const ColtypeRecord* c = refs.FindColtype(String(e, "cguid"));
          if (c) r.columnType = c->guid;
        }
        if (r.type == kMeaMeaobj) {
          const MeatypeRecord* m = refs.FindMeatype(String(e, "mguid"));
          if (m) r.meaType = m->guid;
        }
        if (r.type == 0) {
          const RowtypeRecord* w = refs.FindRowtype(String(e, "rguid"));
          if (w) r.rowType = w->guid;
        }
        return r;
      },
      [](const LuaobjRecord& r) {
        if (r.guid.empty() || r.code.empty()) return false;
        // Both halves must name something usable. Column 0 with an unresolved column type fails,
        // and so does column 7, while column 5 passes without any column type.
        const bool column = r.column == 0 ? !r.columnType.empty() : IsLuaColumnKey(r.column);
        const bool type = r.type == kMeaMeaobj ? !r.meaType.empty()
                          : r.type == 0        ? !r.rowType.empty()
                                               : IsMeasurableType(r.type);
        return column && type;
      });
}

ParseReport ParseColumnPresets(std::vector<ColumnPreset>& list, std::string_view image) {
  return Parse(
      list, image, ConfigFile::Presets,
      [](const json& e) {
        ColumnPreset p;
        p.name = Utf8ToW(String(e, "name"));
        for (const json& c : Array(e, "vec")) {
          ColumnPresetEntry x;
          x.guid = String(c, "guid");
          x.code = Integer(c, "mtype");
          x.visible = Integer(c, "visible");
          x.width = Integer(c, "width");
          p.columns.push_back(std::move(x));
        }
        return p;
      },
      [](ColumnPreset& p) {
        // Entries with a negative width, or with a code above 128 and no guid, are removed
        // silently. The preset counts as dropped only if its name is empty or no entry is left: of
        // three entries with one at width -1, two remain and the preset stays.
        std::erase_if(p.columns, [](const ColumnPresetEntry& c) { return c.width < 0 || (c.code > 128 && c.guid.empty()); });
        return !p.name.empty() && !p.columns.empty();
      });
}

std::string FormatMeatypes(const std::vector<MeatypeRecord>& list) {
  json a = json::array();
  for (const auto& r : list) {
    json vec = json::array();
    for (MeaType c : r.codes) vec.push_back(MeaTypeToJson(c));
    a.push_back({{"guid", r.guid}, {"name", WToUtf8(r.name)}, {"vec", vec}});
  }
  return Image(ConfigFile::Meatypes, a);
}

namespace {
template <typename R>
std::string FormatNamed(const std::vector<R>& list, ConfigFile f) {
  json a = json::array();
  for (const auto& r : list) a.push_back({{"guid", r.guid}, {"name", WToUtf8(r.name)}});
  return Image(f, a);
}
// Writes the text "null", not a JSON null, because String refuses anything that is not a string.
std::string OrNull(const std::string& guid) { return guid.empty() ? "null" : guid; }
}  // namespace

std::string FormatColtypes(const std::vector<ColtypeRecord>& list) { return FormatNamed(list, ConfigFile::Coltypes); }
std::string FormatRowtypes(const std::vector<RowtypeRecord>& list) { return FormatNamed(list, ConfigFile::Rowtypes); }

std::string FormatLuaobjs(const std::vector<LuaobjRecord>& list) {
  json a = json::array();
  for (const auto& r : list)
    a.push_back({{"cguid", OrNull(r.columnType)},
                 {"code", ScriptToUtf8(r.code)},
                 {"draw", MeaTypeToJson(r.type)},
                 {"e", LuaValueKindToJson(r.kind)},
                 {"guid", r.guid},
                 {"mguid", OrNull(r.meaType)},
                 {"mtype", r.column},
                 {"rguid", OrNull(r.rowType)}});
  return Image(ConfigFile::Luaobjs, a);
}

std::string FormatColumnPresets(const std::vector<ColumnPreset>& list) {
  json a = json::array();
  for (const auto& p : list) {
    json vec = json::array();
    for (const auto& c : p.columns)
      vec.push_back({{"guid", c.guid}, {"mtype", c.code}, {"visible", c.visible}, {"width", c.width}});
    a.push_back({{"name", WToUtf8(p.name)}, {"vec", vec}});
  }
  return Image(ConfigFile::Presets, a);
}

// Puts the enabled rows in front of the list, in the order of the table. With mean and min on, a
// list holding A becomes mean, min, A. It does not look for rows already there, so calling it
// twice doubles them.
void AddStatisticRows(std::vector<RowtypeRecord>& list, const StatisticsSwitches& on) {
  const bool enabled[6] = {on.count, on.mean, on.max, on.min, on.population, on.sample};
  std::vector<RowtypeRecord> front;
  for (size_t i = 0; i < kFixedRows.size(); ++i)
    if (enabled[i]) front.push_back({kFixedRows[i].guid, WString(i18n_string(kFixedRows[i].nameKey))});
  list.insert(list.begin(), front.begin(), front.end());
}

void SyncStatisticRows(std::vector<RowtypeRecord>& list, const StatisticsSwitches& on) {
  // Removing the fixed rows first makes the call repeatable, and the rows added afterwards get
  // their names looked up afresh.
  std::erase_if(list, [](const RowtypeRecord& r) { return IsFixedRowType(r.guid); });
  if (on.Any()) AddStatisticRows(list, on);
}
void SyncStatisticRows() { SyncStatisticRows(Config().rowtypes, Statistics()); }

namespace {

// Reads one file with its parser; a file whose document or entries were refused is kept as ".bad".
template <typename Parser>
void LoadFile(ConfigFile f, Parser parse) {
  const auto path = TableFilePath(ConfigFileExtension(f));
  if (!path) return;
  const auto bytes = ReadWholeFile(*path);
  if (!bytes) {
    KeepBadCopy(*path);  // a file there but not read (too large) is kept before a save replaces it
    return;
  }
  // A file this short holds no document, so it is passed over without a ".bad" copy and the
  // collection stays empty.
  if (bytes->size() <= 16) return;
  if (!parse(*bytes).Clean()) KeepBadCopy(*path);
}

// An empty collection deletes its file instead of writing an empty array, so the next load starts
// from nothing.
void SaveFile(ConfigFile f, bool empty, const std::string& image) {
  const auto path = TableFilePath(ConfigFileExtension(f));
  if (!path) return;
  if (empty) {
    QFile::remove(QString::fromStdString(*path));
    return;
  }
  WriteWholeFile(*path, image);
}

}  // namespace

void LoadMeatypes() {
  // Cleared first because Parse leaves the list alone when it refuses a document; old records
  // would otherwise survive a reload.
  Config().meatypes.clear();
  LoadFile(ConfigFile::Meatypes, [](std::string_view b) { return ParseMeatypes(Config().meatypes, b); });
}
void LoadColtypes() {
  Config().coltypes.clear();
  LoadFile(ConfigFile::Coltypes, [](std::string_view b) { return ParseColtypes(Config().coltypes, b); });
}
void LoadRowtypes() {
  Config().rowtypes.clear();
  LoadFile(ConfigFile::Rowtypes, [](std::string_view b) { return ParseRowtypes(Config().rowtypes, b); });
  // Placed after LoadFile, which returns quietly when there is no file, so the statistics rows
  // appear even without any stored row types.
  SyncStatisticRows();
}
void LoadLuaobjs() {
  Config().luaobjs.clear();
  // The configuration being filled also serves as the source of references, so the three type
  // lists must be current before this call.
  LoadFile(ConfigFile::Luaobjs, [](std::string_view b) { return ParseLuaobjs(Config().luaobjs, b, Config()); });
}
void LoadColumnPresets() {
  Config().presets.clear();
  LoadFile(ConfigFile::Presets, [](std::string_view b) { return ParseColumnPresets(Config().presets, b); });
}

void SaveMeatypes() { SaveFile(ConfigFile::Meatypes, Config().meatypes.empty(), FormatMeatypes(Config().meatypes)); }
void SaveColtypes() { SaveFile(ConfigFile::Coltypes, Config().coltypes.empty(), FormatColtypes(Config().coltypes)); }
void SaveRowtypes() {
  // Works on a copy, so the statistics rows stay in memory. Emptiness is judged on the copy: a
  // list with nothing but statistics rows deletes the file.
  std::vector<RowtypeRecord> user = Config().rowtypes;
  std::erase_if(user, [](const RowtypeRecord& r) { return IsFixedRowType(r.guid); });
  SaveFile(ConfigFile::Rowtypes, user.empty(), FormatRowtypes(user));
}
void SaveLuaobjs() { SaveFile(ConfigFile::Luaobjs, Config().luaobjs.empty(), FormatLuaobjs(Config().luaobjs)); }
void SaveColumnPresets() {
  SaveFile(ConfigFile::Presets, Config().presets.empty(), FormatColumnPresets(Config().presets));
}

// The three type lists come before the luaobj records, which would lose their references and be
// dropped otherwise. Row types must include the statistics rows by then, as a record may refer to
// one. The presets resolve nothing and could load at any point.
void LoadTableConfiguration() {
  LoadMeatypes();
  LoadColtypes();
  LoadRowtypes();
  LoadLuaobjs();
  LoadColumnPresets();
}

// Applies the binding rules of ParseLuaobjs again to records already in memory, for use after
// types were removed. Only references a record depends on are checked: column 5 with type 0 needs
// its row type, and its column type is ignored. True means that at least one record went.
bool DropUnboundLuaobjs(TableConfiguration& c) {
  const size_t before = c.luaobjs.size();
  std::erase_if(c.luaobjs, [&](const LuaobjRecord& r) {
    if (r.column == 0 && !c.FindColtype(r.columnType)) return true;
    if (r.type == kMeaMeaobj && !c.FindMeatype(r.meaType)) return true;
    if (r.type == 0 && !c.FindRowtype(r.rowType)) return true;
    return false;
  });
  return c.luaobjs.size() != before;
}

}  // namespace table
