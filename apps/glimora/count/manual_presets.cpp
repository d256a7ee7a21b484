/*
 * Turns preset lists into a checked byte entry and back, and keeps that entry in the profile.
 * Saving lays down a 32-byte header, appends the little-endian body and seals it with an MD5
 * digest; parsing checks length, magic and digest in that order before it reads a field. Load and
 * store wrap these two around one profile value, while AcceptPresetName decides whether a name is
 * free in a given list.
 */
#include "count/manual_presets.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include "base/md5.h"
#include "platform/le_bytes.h"
#include "platform/winapp.h"

namespace count {

namespace {

constexpr uint8_t kMagic2[16] = {0x64, 0x42, 0x41, 0xBF, 0x90, 0xBB, 0xBA, 0x43,
                                 0xBC, 0x33, 0xA1, 0x9A, 0x2B, 0x4B, 0x3D, 0x8F};
constexpr uint8_t kMagic1[16] = {0x0E, 0xBE, 0xD7, 0xCB, 0x99, 0x96, 0x1E, 0x4A,
                                 0x9F, 0x58, 0xF5, 0xA1, 0x9C, 0x05, 0x98, 0x66};
constexpr const char16_t* kSection = u"CountManual";
constexpr const char16_t* kEntry = u"save";

using le_bytes::Fit;
using le_bytes::PutText;
using le_bytes::PutU32;
using le_bytes::Reader;

}  // namespace

std::vector<uint8_t> SaveCountManualPresets(const std::vector<CountManualPreset>& presets) {
  // The magic, then a place holder where the digest goes.
  std::vector<uint8_t> out(32);
  std::memcpy(out.data(), kMagic2, 16);
  std::memcpy(out.data() + 16, "0123456789abcdef", 16);
  PutU32(out, static_cast<uint32_t>(presets.size()));
  for (const CountManualPreset& p : presets) {
    PutText(out, p.name);
    PutU32(out, static_cast<uint32_t>(p.classes.size()));
    for (const CountManualPresetClass& c : p.classes) {
      PutU32(out, c.color);
      out.push_back(c.size);
      out.push_back(c.shape);
      PutText(out, c.name);
    }
  }
  // Has to come last: the digest covers everything from byte 32 on, so a byte appended afterwards
  // would make the parse refuse the entry. The magic in bytes 0 to 15 lies outside it.
  brivo::Md5(out.data() + 32, out.size() - 32, out.data() + 16);
  return out;
}

std::vector<CountManualPreset> ParseCountManualPresets(const uint8_t* data, size_t length, PresetRead* how) {
  PresetRead dummy;
  PresetRead& result = how ? *how : dummy;
  std::vector<CountManualPreset> presets;
  // 36 is the 32-byte header plus the 4-byte preset count, exactly what an empty list saves to.
  if (!data || length < 36) {
    result = PresetRead::kBadFormat;
    return presets;
  }
  int version = 0;
  if (std::memcmp(data, kMagic2, 16) == 0) version = 2;
  else if (std::memcmp(data, kMagic1, 16) == 0) version = 1;
  if (!version) {
    result = PresetRead::kBadFormat;
    return presets;
  }
  const std::array<uint8_t, 16> digest = brivo::Md5(data + 32, length - 32);
  if (std::memcmp(digest.data(), data + 16, 16) != 0) {
    result = PresetRead::kBadDigest;
    return presets;
  }
  // Set ahead so that each early return below reports a body cut short; only the check at the end
  // turns it into kOk.
  result = PresetRead::kTruncated;
  Reader r(data + 32, length - 32);
  uint32_t n = 0;
  r.U32(n);
  // A preset takes at least its name length and its class count, a class its colour and name length (and
  // in version 2 its size and shape): no count makes more entries than the bytes left could begin.
  const size_t classBytes = version == 2 ? 10 : 8;
  // The entries are made up front, so those the data does not reach stay in the returned list with
  // their default values.
  presets.resize(Fit(n, r.left(), 8));
  for (CountManualPreset& p : presets) {
    uint32_t units = 0, m = 0;
    if (!r.U32(units) || !r.Units(units, p.name) || !r.U32(m)) return presets;
    p.classes.resize(Fit(m, r.left(), classBytes));
    for (CountManualPresetClass& c : p.classes) {
      uint32_t colour = 0;
      if (!r.U32(colour)) return presets;
      c.color = colour;
      if (version == 2) {
        if (!r.U8(c.size) || !r.U8(c.shape)) return presets;
      } else {
        c.size = 3;
        c.shape = 0;
      }
      if (!r.U32(units)) return presets;
      if (units && !r.Units(units, c.name)) return presets;
    }
    // Fewer classes than claimed means the count was capped: the bytes cannot hold the rest, so no
    // further preset is read.
    if (p.classes.size() < m) return presets;
  }
  if (presets.size() == n) result = PresetRead::kOk;
  return presets;
}

PresetRead LoadCountManualPresets(const CWinApp& profile, std::vector<CountManualPreset>& target) {
  const std::optional<std::vector<uint8_t>> bytes = profile.GetProfileBinary(kSection, kEntry);
  if (!bytes || bytes->size() <= 32) return PresetRead::kOk;
  PresetRead how = PresetRead::kOk;
  target = ParseCountManualPresets(bytes->data(), bytes->size(), &how);
  return how;
}

// The comparison uses the trimmed and cut text, so 70 letters are checked as their first 63. The
// result is left in name even on refusal. An empty initial name gives no exemption from the
// duplicate check.
bool AcceptPresetName(WStringView text, WStringView initial, const std::vector<CountManualPreset>& presets, WString& name) {
  name = Trim(text);
  if (name.size() >= 64) name.resize(63);
  if (!initial.empty() && name == initial) return true;
  for (const CountManualPreset& p : presets)
    if (p.name == name) return false;
  return true;
}

bool StoreCountManualPresets(CWinApp& profile, const std::vector<CountManualPreset>& presets) {
  const std::vector<uint8_t> bytes = SaveCountManualPresets(presets);
  return profile.WriteProfileBinary(kSection, kEntry, bytes.data(), bytes.size()) != FALSE;
}

}  // namespace count
