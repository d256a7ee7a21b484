// The table bundle (".jmt"): the five configuration file images and the list layout in one JSON object behind
// a 16-byte magic, carried from one installation to another. An import replaces the configuration; it never
// merges.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "table/layout.h"

namespace table {

struct TableBundle {
  std::vector<uint8_t> meatype, coltype, rowtype, luaobj, colpreset;
  std::vector<uint32_t> width;
  std::vector<int32_t> visible;
  std::vector<uint32_t> order;
  friend bool operator==(const TableBundle&, const TableBundle&) = default;
};

nlohmann::json TableBundleToJson(const TableBundle& b);
// Reads the keys in their order; a missing key or a wrong type ends the reading (what was read stays). False
// when it ended early.
bool TableBundleFromJson(const nlohmann::json& j, TableBundle& b);

// The bundle of a configuration and a layout, and its file bytes.
TableBundle MakeTableBundle(const TableConfiguration& c, const MeasureListLayout& l);
std::string FormatTableBundle(const TableBundle& b);
// The bundle of file bytes; false when the magic or the JSON object is wrong or a field is missing.
bool ParseTableBundle(std::string_view bytes, TableBundle& b);

// What an import did.
struct ImportReport {
  bool applied = false;        // the collections were replaced
  bool layoutApplied = false;  // and the layout with them
};
// Replaces the five collections (saving their files; a collection file that the bundle empties or replaces is
// kept as ".bad" first when the bundle's image of it was refused) and, when it validates, the layout.
ImportReport ImportTableBundle(std::string_view bytes, TableConfiguration& c, MeasureListLayout& l);
ImportReport ImportTableBundle(const std::string& path);
// Writes the bundle of the process's collections and the given layout; false when the file cannot be written.
bool ExportTableBundle(const MeasureListLayout& l, const std::string& path);

}  // namespace table
