// The dye list: a small 8-bit text file (".dye") of a header line, one line per dye (emission and
// extraction wavelength in nanometres, red, green, blue, each followed by a tab, then the name) and a
// closing line of five -1. Three readers stop at different damaged lines; one writer. Names are 8-bit text
// whose bytes are kept one to one as characters U+0000..U+00FF, so a file round-trips byte for byte. CR LF
// line ends read as LF; LF is written. Also the hue table of the colour dialogs and its nearest entry.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/wstr.h"

namespace compose {

struct DyeEntry {
  int32_t extractionWavelength = 0;  // the file's second number
  int32_t emissionWavelength = 0;    // the first
  uint32_t colour = 0;               // R | G << 8 | B << 16
  WString name;
  friend bool operator==(const DyeEntry&, const DyeEntry&) = default;
};

enum class DyeReader {
  kMap,     // the composite's colour-to-name map: stops at a wavelength outside 300..800 or a -1 colour byte
  kEditor,  // the dye-list editor: stops as the map does
  kSelect,  // the colour dialogs: stops only at a -1 wavelength or colour byte
};

struct DyeFile {
  std::string header;  // the first line with its line end, at most 499 bytes
  std::vector<DyeEntry> dyes;  // in the file's order, up to the first line the reader stops at
};

DyeFile ParseDyeFile(std::string_view text, DyeReader reader);
// Reads a file; nothing when it cannot be opened.
std::optional<DyeFile> ReadDyeFile(const WString& path, DyeReader reader);
// The file's bytes for the header and the dyes in the given order, then the closing line without line end.
std::string WriteDyeFile(std::string_view header, const std::vector<DyeEntry>& dyes);
// Writes through a temporary file, so that a failure leaves the old copy as it was.
bool SaveDyeFile(const WString& path, std::string_view header, const std::vector<DyeEntry>& dyes);
// The positions of the dyes in the editor's (alphabetical, case-insensitive) order.
std::vector<size_t> DyeNameOrder(const std::vector<DyeEntry>& dyes);
// Colour -> name for the composite's tooltips: dyes without a name are left out, the first of a colour wins.
std::map<uint32_t, WString> DyeMapOf(const std::vector<DyeEntry>& dyes);

// 360 colours, entry i of hue i degrees at full saturation and lightness 0.5 (entry 0 pure red).
const std::array<uint32_t, 360>& HueTable();
// The index of the hue-table colour nearest to the colour (squared RGB distance; the first of equals).
int NearestHueIndex(uint32_t colour);

}  // namespace compose
