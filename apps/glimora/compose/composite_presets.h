// Named set-ups of a colour composite (the All adjustments and offsets and every channel's colour,
// adjustments, offsets, background flag, exposure and dye), kept together as one binary profile value
// "ColorComposite"/"save" and in ".ccp" files with the same bytes: a 16-byte format magic, the MD5 digest of
// the rest, then the presets. Version 3 is written; versions 1 (no exposure, no dye) to 3 are read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/wstr.h"

class CWinApp;

namespace compose {

struct CompositePresetChannel {
  int32_t colour = 0;  // R in the low byte, then G, then B
  int32_t brightness = 0, contrast = 0, gamma = 0;
  int32_t offsetX = 0, offsetY = 0;
  int32_t background = 0;
  int32_t autoExposure = 0, exposureTime = 0, gain = 0;  // microseconds for the time
  WString dyeName;
  friend bool operator==(const CompositePresetChannel&, const CompositePresetChannel&) = default;
};

struct CompositePreset {
  WString name;
  int32_t brightness = 0, contrast = 0, gamma = 0;  // the All values
  int32_t offsetX = 0, offsetY = 0;
  std::vector<CompositePresetChannel> channels;
  friend bool operator==(const CompositePreset&, const CompositePreset&) = default;
};

// The version-3 bytes; never shorter than 36.
std::vector<uint8_t> WriteCompositePresets(const std::vector<CompositePreset>& presets);

enum class PresetBytes {
  kOk,         // read whole
  kTruncated,  // the digest held but the data ended early: what was read, default presets for the rest
  kBadFormat,  // no known magic or fewer than 36 bytes
  kBadDigest,  // the digest does not match the data
};
// The presets of a value or file; an empty list unless the magic and the digest hold. No count makes more
// entries than the bytes left could begin.
std::vector<CompositePreset> ReadCompositePresets(const uint8_t* data, size_t size, PresetBytes* how = nullptr);

// Reads "ColorComposite"/"save": a value longer than 32 bytes replaces the list (even by an empty one); a
// missing or shorter one leaves it.
PresetBytes LoadCompositePresets(const CWinApp& profile, std::vector<CompositePreset>& list);
bool StoreCompositePresets(CWinApp& profile, const std::vector<CompositePreset>& list);

// Presets beyond this count can be imported and listed but not saved or applied.
constexpr size_t kMaxCompositePresets = 32;
// OK of the preset name dialog: the text trimmed and cut to 63 characters; refused (false) when another
// preset has exactly that name, unless it is the preset's own unchanged name. An empty name is accepted.
bool AcceptCompositePresetName(WStringView text, WStringView initial, const std::vector<CompositePreset>& presets,
                               WString& name);
// A menu item's text: every "&" doubled so that it shows as itself.
WString PresetMenuText(WStringView name);

}  // namespace compose
