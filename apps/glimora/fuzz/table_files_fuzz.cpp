// The measurement table's files: the unit file, the five configuration files and the bundle; the first byte
// picks the reader.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "table/bundle.h"
#include "table/config.h"
#include "table/units.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  table::TableConfiguration c;
  switch (data[0] % 7) {
    case 0: {
      table::UnitTable t;
      table::ParseUnitFile(bytes, t);
      break;
    }
    case 1: table::ParseMeatypes(c.meatypes, bytes); break;
    case 2: table::ParseColtypes(c.coltypes, bytes); break;
    case 3: table::ParseRowtypes(c.rowtypes, bytes); break;
    case 4: table::ParseLuaobjs(c.luaobjs, bytes, c); break;
    case 5: table::ParseColumnPresets(c.presets, bytes); break;
    default: {
      table::TableBundle b;
      table::ParseTableBundle(bytes, b);
    }
  }
  return 0;
}
