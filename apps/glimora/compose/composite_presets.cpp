/*
 * Turns a list of composite presets into one signed block of bytes and back, and moves that block
 * to and from the application profile. Storing goes through the writer and loading through the
 * reader, so the field order in the two must stay the same. The reader checks the magic and the
 * digest before it parses anything, then reports through a status how far it got. Two helpers
 * settle what a preset may be called and how its name appears in a menu.
 */
#include "compose/composite_presets.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include "base/md5.h"
#include "platform/le_bytes.h"
#include "platform/winapp.h"

namespace compose {

namespace {

constexpr uint8_t kMagic3[16] = {0x9C, 0xAF, 0x1A, 0xB6, 0x7D, 0xEE, 0x46, 0x4C,
                                 0xAB, 0x56, 0x85, 0x88, 0x79, 0x57, 0x90, 0xB2};
constexpr uint8_t kMagic2[16] = {0x50, 0xAD, 0xDB, 0x63, 0xA3, 0xE8, 0xBB, 0x47,
                                 0x9C, 0x49, 0xC7, 0xE1, 0xAC, 0x68, 0x87, 0x70};
constexpr uint8_t kMagic1[16] = {0x24, 0x88, 0x2E, 0x52, 0x42, 0x28, 0x63, 0x4A,
                                 0xB2, 0x19, 0x95, 0x16, 0x07, 0x88, 0x5D, 0xF9};
constexpr const char16_t* kSection = u"ColorComposite";
constexpr const char16_t* kEntry = u"save";

using le_bytes::Fit;
using le_bytes::PutI32;
using le_bytes::PutText;
using le_bytes::PutU32;
using le_bytes::Reader;

}  // namespace

std::vector<uint8_t> WriteCompositePresets(const std::vector<CompositePreset>& presets) {
  // Room for the magic and the digest; the digest can be filled in only once the body has been
  // appended behind it.
  std::vector<uint8_t> out(32);
  std::memcpy(out.data(), kMagic3, 16);
  PutU32(out, static_cast<uint32_t>(presets.size()));
  for (const CompositePreset& p : presets) {
    PutText(out, p.name);
    for (int32_t v : {p.brightness, p.contrast, p.gamma, p.offsetX, p.offsetY}) PutI32(out, v);
    PutU32(out, static_cast<uint32_t>(p.channels.size()));
    for (const CompositePresetChannel& c : p.channels) {
      for (int32_t v : {c.colour, c.brightness, c.contrast, c.gamma, c.offsetX, c.offsetY, c.background, c.autoExposure,
                        c.exposureTime, c.gain})
        PutI32(out, v);
      PutText(out, c.dyeName);
    }
  }
  // The digest covers the body alone, from byte 32 on, so changing the magic does not alter it.
  brivo::Md5(out.data() + 32, out.size() - 32, out.data() + 16);
  return out;
}

std::vector<CompositePreset> ReadCompositePresets(const uint8_t* data, size_t size, PresetBytes* how) {
  PresetBytes ignored;
  PresetBytes& result = how ? *how : ignored;
  result = PresetBytes::kBadFormat;
  std::vector<CompositePreset> presets;
  // 36 is the 32-byte header plus the preset count, the size of a stored empty list.
  if (!data || size < 36) return presets;
  int version = 0;
  if (std::memcmp(data, kMagic3, 16) == 0) version = 3;
  else if (std::memcmp(data, kMagic2, 16) == 0) version = 2;
  else if (std::memcmp(data, kMagic1, 16) == 0) version = 1;
  if (!version) return presets;
  if (std::memcmp(brivo::Md5(data + 32, size - 32).data(), data + 16, 16) != 0) {
    result = PresetBytes::kBadDigest;
    return presets;
  }
  // Set in advance, so the early returns below report a truncation; only reaching the end with the
  // full count raises it to kOk.
  result = PresetBytes::kTruncated;
  Reader r(data + 32, size - 32);
  uint32_t n = 0;
  r.U32(n);
  // A preset entry is at least 28 bytes (name length, five values, channel count); a channel 44, 40 or 28.
  const size_t channelBytes = version == 3 ? 44 : version == 2 ? 40 : 28;
  // The presets are created before they are read, so a return midway leaves default ones behind
  // those already filled.
  presets.resize(Fit(n, r.left(), 28));
  for (CompositePreset& p : presets) {
    uint32_t m = 0;
    if (!r.Text(p.name)) return presets;
    for (int32_t* v : {&p.brightness, &p.contrast, &p.gamma, &p.offsetX, &p.offsetY})
      if (!r.I32(*v)) return presets;
    if (!r.U32(m)) return presets;
    p.channels.resize(Fit(m, r.left(), channelBytes));
    // Older versions hold the channels as one block: all of it or nothing.
    if (version < 3 && r.left() < static_cast<size_t>(m) * channelBytes) return presets;
    for (CompositePresetChannel& c : p.channels) {
      // Seven values of four bytes make the 28 of version 1; three more make 40, and the dye
      // name's length makes 44.
      std::vector<int32_t*> fields = {&c.colour, &c.brightness, &c.contrast, &c.gamma, &c.offsetX, &c.offsetY,
                                      &c.background};
      if (version >= 2) fields.insert(fields.end(), {&c.autoExposure, &c.exposureTime, &c.gain});
      for (int32_t* v : fields)
        if (!r.I32(*v)) return presets;
      if (version == 3 && !r.Text(c.dyeName)) return presets;
    }
    // Fewer channels than announced were created, so the position in the data no longer marks the
    // start of the next preset.
    if (p.channels.size() < m) return presets;
  }
  if (presets.size() == n) result = PresetBytes::kOk;
  return presets;
}

PresetBytes LoadCompositePresets(const CWinApp& profile, std::vector<CompositePreset>& list) {
  const std::optional<std::vector<uint8_t>> bytes = profile.GetProfileBinary(kSection, kEntry);
  // A missing value counts as success. A value of 33 to 35 bytes does go to the reader, which
  // finds it too short, so the list becomes empty.
  if (!bytes || bytes->size() <= 32) return PresetBytes::kOk;
  PresetBytes how = PresetBytes::kOk;
  list = ReadCompositePresets(bytes->data(), bytes->size(), &how);
  return how;
}

bool StoreCompositePresets(CWinApp& profile, const std::vector<CompositePreset>& list) {
  const std::vector<uint8_t> bytes = WriteCompositePresets(list);
  return profile.WriteProfileBinary(kSection, kEntry, bytes.data(), bytes.size()) != FALSE;
}

bool AcceptCompositePresetName(WStringView text, WStringView initial, const std::vector<CompositePreset>& presets,
                               WString& name) {
  name = Trim(text);
  // Cut before the comparisons, so that two long names differing only after character 63 count as
  // the same name.
  if (name.size() >= 64) name.resize(63);
  // Tested before the search, because the preset being renamed is in the list itself and would
  // match its own name.
  if (!initial.empty() && name == initial) return true;
  return std::none_of(presets.begin(), presets.end(), [&](const CompositePreset& p) { return p.name == name; });
}

WString PresetMenuText(WStringView name) {
  WString out;
  for (char16_t c : name) {
    out += c;
    if (c == u'&') out += c;
  }
  return out;
}

}  // namespace compose
