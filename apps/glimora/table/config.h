// The table configuration: user-defined measurement types, column types, row types (the six fixed statistics
// rows among them), Lua objects and column presets; their JSON files (".joj", ".jco", ".jro", ".jlu", ".jct":
// a 16-byte magic, then the JSON array) with the load checks, and the statistics rows kept in line with their
// switches.
//
// Records refer to one another by their identifier text (a UUID of 36 lower-case characters), never by
// address, so a list replaced by an editor or an import leaves no reference dangling: a reference is only
// looked up, and one that names no record is treated as gone.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/wstr.h"
#include "table/types.h"

namespace table {

struct MeatypeRecord {
  std::string guid;
  WString name;
  std::vector<MeaType> codes;
  friend bool operator==(const MeatypeRecord&, const MeatypeRecord&) = default;
};

struct ColtypeRecord {
  std::string guid;
  WString name;
  bool column = true;  // has a column in the list layout (not stored in the file)
  friend bool operator==(const ColtypeRecord&, const ColtypeRecord&) = default;
};

struct RowtypeRecord {
  std::string guid;
  WString name;
  friend bool operator==(const RowtypeRecord&, const RowtypeRecord&) = default;
};

struct LuaobjRecord {
  LuaValueKind kind = LuaReal;
  std::string guid;
  std::string code;        // the script, in the legacy code page
  int32_t column = 0;      // built-in column key, 0 when the result goes to a column type
  std::string columnType;  // identifier of a column type (when column is 0), else empty
  MeaType type = 0;        // a measurable type, 40 for a measurement type, 0 for a row type
  std::string meaType;     // identifier of a measurement type (type 40)
  std::string rowType;     // identifier of a row type (type 0)
  friend bool operator==(const LuaobjRecord&, const LuaobjRecord&) = default;
};

struct ColumnPresetEntry {
  int32_t code = 0;  // 0..127 built-in column, 128 column type
  int32_t width = 0;
  int32_t visible = 0;
  std::string guid;  // the column type's identifier when code is 128
  friend bool operator==(const ColumnPresetEntry&, const ColumnPresetEntry&) = default;
};

struct ColumnPreset {
  WString name;
  std::vector<ColumnPresetEntry> columns;
  friend bool operator==(const ColumnPreset&, const ColumnPreset&) = default;
};

// The five collections; an empty list is an absent one.
struct TableConfiguration {
  std::vector<MeatypeRecord> meatypes;
  std::vector<ColtypeRecord> coltypes;
  std::vector<RowtypeRecord> rowtypes;
  std::vector<LuaobjRecord> luaobjs;
  std::vector<ColumnPreset> presets;

  const MeatypeRecord* FindMeatype(std::string_view guid) const;
  const ColtypeRecord* FindColtype(std::string_view guid) const;
  const RowtypeRecord* FindRowtype(std::string_view guid) const;
  int ColtypeIndex(std::string_view guid) const;  // -1 when gone
};
TableConfiguration& Config();

// The six statistics switches ("StaCount", "StaMean", "StaMax", "StaMin", "StaPopulation", "StaSample").
struct StatisticsSwitches {
  bool count = false, mean = false, max = false, min = false, population = false, sample = false;
  bool Any() const { return count || mean || max || min || population || sample; }
  friend bool operator==(const StatisticsSwitches&, const StatisticsSwitches&) = default;
};
StatisticsSwitches& Statistics();

enum class FixedRow { Count, Mean, Max, Min, Population, Sample };
struct FixedRowInfo {
  FixedRow row;
  const char* guid;
  const char* nameKey;
  const char* option;
};
extern const std::array<FixedRowInfo, 6> kFixedRows;  // in the table's order (count first)
bool IsFixedRowType(std::string_view guid);
const FixedRowInfo* FixedRowOf(std::string_view guid);

// The built-in columns a Lua object may fill (3, 4, 5, 6, 9 .. 21).
bool IsLuaColumnKey(int32_t key);

// One file kind: its extension and magic.
enum class ConfigFile { Meatypes, Coltypes, Rowtypes, Luaobjs, Presets };
const char* ConfigFileExtension(ConfigFile f);
const std::array<uint8_t, 16>& ConfigFileMagic(ConfigFile f);

// What a parse found: whether the JSON document was taken, and how many entries the checks dropped.
struct ParseReport {
  bool document = false;
  size_t dropped = 0;
  bool Clean() const { return document && dropped == 0; }
};

// Parsers of file images (magic and JSON). A document is taken completely or not at all: on any error the
// list keeps what it held; then entries that fail the checks are removed. Lua objects resolve their
// references against refs.
ParseReport ParseMeatypes(std::vector<MeatypeRecord>& list, std::string_view image);
ParseReport ParseColtypes(std::vector<ColtypeRecord>& list, std::string_view image);
ParseReport ParseRowtypes(std::vector<RowtypeRecord>& list, std::string_view image);
ParseReport ParseLuaobjs(std::vector<LuaobjRecord>& list, std::string_view image, const TableConfiguration& refs);
ParseReport ParseColumnPresets(std::vector<ColumnPreset>& list, std::string_view image);

// File images (magic and JSON text) of lists.
std::string FormatMeatypes(const std::vector<MeatypeRecord>& list);
std::string FormatColtypes(const std::vector<ColtypeRecord>& list);
std::string FormatRowtypes(const std::vector<RowtypeRecord>& list);
std::string FormatLuaobjs(const std::vector<LuaobjRecord>& list);
std::string FormatColumnPresets(const std::vector<ColumnPreset>& list);

// The enabled fixed statistics rows put in front of the list (count, mean, max, min, deviations).
void AddStatisticRows(std::vector<RowtypeRecord>& list, const StatisticsSwitches& on);
// The list's fixed rows replaced by those whose switch is on.
void SyncStatisticRows(std::vector<RowtypeRecord>& list, const StatisticsSwitches& on);
void SyncStatisticRows();

// The process's files. Loaders read and check (a file whose document or entries were refused is kept as
// ".bad"); LoadRowtypes also syncs the statistics rows. Savers write the file or delete it when the list is
// empty; the row types' file never holds a statistics row.
void LoadMeatypes();
void LoadColtypes();
void LoadRowtypes();
void LoadLuaobjs();
void LoadColumnPresets();
void SaveMeatypes();
void SaveColtypes();
void SaveRowtypes();
void SaveLuaobjs();
void SaveColumnPresets();
// The five files in their order (Lua objects refer to the three lists before them).
void LoadTableConfiguration();

// Lua objects whose references name no record any more are dropped; true when one was.
bool DropUnboundLuaobjs(TableConfiguration& c);

}  // namespace table
