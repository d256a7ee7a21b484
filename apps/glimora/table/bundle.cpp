/*
 * Packs the table configuration and the list layout into one file and unpacks them again. Export
 * turns each collection into the bytes of its own configuration file, adds three arrays for the
 * layout and writes it all as compact JSON behind the magic. Import reads the fields back, checks
 * the lengths of the layout arrays before touching anything, then replaces the collections and
 * tries the layout last. The order of replacement matters: luaobj records are resolved against the
 * row, mea and column types just imported, and the layout is validated against all of them.
 */
#include "table/bundle.h"

#include <cstring>
#include <limits>

#include "table/files.h"

using nlohmann::json;

namespace table {

namespace {

constexpr uint8_t kMagic[16] = {0x80, 0xA5, 0x90, 0x16, 0x2D, 0xB6, 0xCC, 0x43,
                                0x9A, 0x64, 0x6F, 0x2B, 0x53, 0x30, 0xF7, 0x66};

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }
std::string_view View(const std::vector<uint8_t>& v) {
  return {reinterpret_cast<const char*>(v.data()), v.size()};
}

// A number of the element's type; false for one outside it (a fraction inside it is cut toward zero).
template <typename T>
bool NumberOf(const json& e, T& out) {
  using Limits = std::numeric_limits<T>;
  // Unsigned has to be tested first, because is_number_integer is also true for unsigned numbers
  // and a value above the int64 range would turn negative there.
  if (e.is_number_unsigned()) {
    const uint64_t v = e.get<uint64_t>();
    if (v > static_cast<uint64_t>(Limits::max())) return false;
    out = static_cast<T>(v);
  } else if (e.is_number_integer()) {
    const int64_t v = e.get<int64_t>();
    if (v < static_cast<int64_t>(Limits::min()) || v > static_cast<int64_t>(Limits::max())) return false;
    out = static_cast<T>(v);
  } else {
    const double v = e.get<double>();
    // The bounds are exclusive and one wider than the type, so that fractions can be cut toward
    // zero. For a byte they are -1 and 256: 255.9 gives 255, -0.5 gives 0 and 256.0 is refused.
    if (!(v > static_cast<double>(Limits::min()) - 1 && v < static_cast<double>(Limits::max()) + 1)) return false;
    out = static_cast<T>(v);
  }
  return true;
}

// An array of numbers into a vector; false for a missing key or an element that is not a number of its type.
template <typename T>
bool ReadArray(const json& j, const char* key, std::vector<T>& out) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_array()) return false;
  std::vector<T> v;
  v.reserve(it->size());
  for (const json& e : *it) {
    T n{};
    if (!e.is_number() || !NumberOf(e, n)) return false;
    v.push_back(n);
  }
  // Assigned only when every element converted, so a bad element leaves the caller's vector as it
  // was.
  out = std::move(v);
  return true;
}

}  // namespace

// The object type keeps its keys sorted, so equal bundles give equal text. The byte vectors become
// arrays of numbers, not strings.
json TableBundleToJson(const TableBundle& b) {
  return json{{"colpreset", b.colpreset}, {"coltype", b.coltype}, {"luaobj", b.luaobj}, {"meatype", b.meatype},
              {"order", b.order},         {"rowtype", b.rowtype}, {"visible", b.visible}, {"width", b.width}};
}

bool TableBundleFromJson(const json& j, TableBundle& b) {
  if (!j.is_object()) return false;
  // The chain stops at the first failure and reads "order" last. Import relies on this: starting
  // from a fresh bundle, a filled order array means that every earlier key was read.
  return ReadArray(j, "meatype", b.meatype) && ReadArray(j, "coltype", b.coltype) &&
         ReadArray(j, "rowtype", b.rowtype) && ReadArray(j, "luaobj", b.luaobj) &&
         ReadArray(j, "colpreset", b.colpreset) && ReadArray(j, "width", b.width) &&
         ReadArray(j, "visible", b.visible) && ReadArray(j, "order", b.order);
}

TableBundle MakeTableBundle(const TableConfiguration& c, const MeasureListLayout& l) {
  TableBundle b;
  // An empty collection leaves an empty image instead of a magic with an empty array behind it. On
  // import such an image yields an empty collection.
  if (!c.meatypes.empty()) b.meatype = Bytes(FormatMeatypes(c.meatypes));
  if (!c.coltypes.empty()) b.coltype = Bytes(FormatColtypes(c.coltypes));
  if (!c.rowtypes.empty()) b.rowtype = Bytes(FormatRowtypes(c.rowtypes));
  if (!c.luaobjs.empty()) b.luaobj = Bytes(FormatLuaobjs(c.luaobjs));
  if (!c.presets.empty()) b.colpreset = Bytes(FormatColumnPresets(c.presets));
  const auto order = LayoutOrder(l, c);
  for (int i = 0; i < kLayoutColumns; ++i) {
    b.width.push_back(static_cast<uint32_t>(l.columns[static_cast<size_t>(i)].width));
    b.visible.push_back(l.columns[static_cast<size_t>(i)].visible);
    // Stored unsigned, so a key with the top bit set is written as 2147483648 or above; Import
    // casts it back to the signed value.
    b.order.push_back(static_cast<uint32_t>(order[static_cast<size_t>(i)]));
  }
  return b;
}

std::string FormatTableBundle(const TableBundle& b) {
  std::string out(reinterpret_cast<const char*>(kMagic), 16);
  out += TableBundleToJson(b).dump();
  return out;
}

bool ParseTableBundle(std::string_view bytes, TableBundle& b) {
  if (bytes.size() <= 16 || std::memcmp(bytes.data(), kMagic, 16) != 0) return false;
  // The last argument turns parse exceptions off; a syntax error, or extra text after the object,
  // gives a discarded value instead.
  const json j = json::parse(bytes.begin() + 16, bytes.end(), nullptr, false);
  if (j.is_discarded()) return false;
  return TableBundleFromJson(j, b);
}

namespace {

// One collection replaced from its image; the file is kept as ".bad" when the image was refused or empty and
// a file is there to lose, then saved (or deleted) as the collection now stands.
template <typename List, typename Parser>
void ReplaceCollection(List& target, const std::vector<uint8_t>& image, ConfigFile f, Parser parse, void (*save)(),
                       bool saveFiles) {
  // Parsing into a new list makes this a replacement: a refused image leaves the target empty
  // rather than with its old records.
  List fresh;
  const ParseReport r = parse(fresh, View(image));
  if (saveFiles && !r.Clean()) {
    // The copy has to be made before save, which overwrites or deletes the file.
    if (const auto path = TableFilePath(ConfigFileExtension(f))) KeepBadCopy(*path);
  }
  target = std::move(fresh);
  if (saveFiles) save();
}

ImportReport Import(const TableBundle& b, TableConfiguration& c, MeasureListLayout& l, bool saveFiles) {
  ImportReport report;
  // ImportTableBundle ignores the result of ParseTableBundle, so this is the check that turns away
  // an incomplete bundle, before any collection is changed.
  if (b.width.size() != 128 || b.visible.size() != 128 || b.order.size() != 128) return report;
  ReplaceCollection(c.rowtypes, b.rowtype, ConfigFile::Rowtypes,
                    [](auto& list, std::string_view v) { return ParseRowtypes(list, v); }, SaveRowtypes, saveFiles);
  ReplaceCollection(c.meatypes, b.meatype, ConfigFile::Meatypes,
                    [](auto& list, std::string_view v) { return ParseMeatypes(list, v); }, SaveMeatypes, saveFiles);
  ReplaceCollection(c.coltypes, b.coltype, ConfigFile::Coltypes,
                    [](auto& list, std::string_view v) { return ParseColtypes(list, v); }, SaveColtypes, saveFiles);
  // The parser looks up guids in c, so the row, mea and column types must already be the imported
  // ones at this point.
  ReplaceCollection(c.luaobjs, b.luaobj, ConfigFile::Luaobjs,
                    [&c](auto& list, std::string_view v) { return ParseLuaobjs(list, v, c); }, SaveLuaobjs, saveFiles);
  ReplaceCollection(c.presets, b.colpreset, ConfigFile::Presets,
                    [](auto& list, std::string_view v) { return ParseColumnPresets(list, v); }, SaveColumnPresets,
                    saveFiles);
  report.applied = true;
  int32_t order[128], widths[128], visible[128];
  for (int i = 0; i < 128; ++i) {
    order[i] = static_cast<int32_t>(b.order[static_cast<size_t>(i)]);
    // A zero at positions 1 to 25 stands for the column of that position: order[4] == 0 becomes 4.
    // Position 0 holds 0 anyway, and zeros from 26 on are left as they are.
    if (i >= 1 && i <= 25 && order[i] == 0) order[i] = i;
    widths[i] = static_cast<int32_t>(b.width[static_cast<size_t>(i)]);
    visible[i] = b.visible[static_cast<size_t>(i)];
  }
  MeasureListLayout candidate;
  // Validated in a separate object, so a refused layout leaves l untouched although the
  // collections have already been replaced.
  if (ValidateMeasureListLayout(candidate, order, widths, visible, c)) {
    l = candidate;
    ResolveColumnTitles(l, c);
    report.layoutApplied = true;
  }
  return report;
}

}  // namespace

ImportReport ImportTableBundle(std::string_view bytes, TableConfiguration& c, MeasureListLayout& l) {
  TableBundle b;
  if (bytes.size() < 17) return {};
  ParseTableBundle(bytes, b);
  // The save functions take no argument and write the collections of Config(), so files are saved
  // only when c is that very object.
  return Import(b, c, l, &c == &Config());
}

ImportReport ImportTableBundle(const std::string& path) {
  const auto bytes = ReadWholeFile(path, kMaxBundleFileBytes);
  if (!bytes) return {};
  return ImportTableBundle(*bytes, Config(), Layout());
}

bool ExportTableBundle(const MeasureListLayout& l, const std::string& path) {
  return WriteWholeFile(path, FormatTableBundle(MakeTableBundle(Config(), l)));
}

}  // namespace table
