// Named sets of manual-count classes, kept together in the binary profile value "CountManual"/"save": a
// 16-byte format magic, the MD5 digest of the rest, then the presets. Version 2 is written; versions 1
// (without size and shape) and 2 are read.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/win32.h"
#include "platform/wstr.h"

class CWinApp;

namespace count {

struct CountManualPresetClass {
  WString name;
  COLORREF color = 0;
  uint8_t size = 3;   // 1..7
  uint8_t shape = 0;  // 0..6
  friend bool operator==(const CountManualPresetClass&, const CountManualPresetClass&) = default;
};

struct CountManualPreset {
  WString name;
  std::vector<CountManualPresetClass> classes;
  friend bool operator==(const CountManualPreset&, const CountManualPreset&) = default;
};

// The entry's bytes, version 2.
std::vector<uint8_t> SaveCountManualPresets(const std::vector<CountManualPreset>& presets);

enum class PresetRead {
  kOk,          // read whole
  kTruncated,   // the digest held but the data ended early: the list as far as it was filled
  kBadFormat,   // no known magic or fewer than 36 bytes
  kBadDigest,   // the digest does not match the data
};
// The presets of an entry; an empty list unless the magic and the digest hold. Counts are never taken
// beyond what the bytes left can hold.
std::vector<CountManualPreset> ParseCountManualPresets(const uint8_t* data, size_t length, PresetRead* how = nullptr);

// Reads "CountManual"/"save": an entry longer than 32 bytes replaces the list (even by an empty one, when it
// is refused); a missing or shorter one leaves it. The result says what became of the entry (kOk when
// there was none to read).
PresetRead LoadCountManualPresets(const CWinApp& profile, std::vector<CountManualPreset>& target);
// OK of the name dialog of presets: the text trimmed and cut below 64 characters; refused (false) when
// another preset has exactly that name, unless it is the preset's own unchanged name.
bool AcceptPresetName(WStringView text, WStringView initial, const std::vector<CountManualPreset>& presets, WString& name);
// At most this many presets are made through the dialog.
constexpr size_t kMaxPresets = 32;

// Writes the whole list to "CountManual"/"save".
bool StoreCountManualPresets(CWinApp& profile, const std::vector<CountManualPreset>& presets);

}  // namespace count
