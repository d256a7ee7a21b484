/*
 * Turns preset lists into checked byte blobs and back, and lifts records of older layouts into the
 * current one. Encoding always writes form 0; decoding finds the form by its magic, then checks
 * owner, length and CRC before it converts a single record. The conversion is driven by a table of
 * byte moves, which is checked against the record sizes at build time. The functions share no
 * changing state; callers pass in the record list and the blob.
 */
#include "pipeline/preset_record.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace brivo {

namespace {

// One byte range an older form moves into the current record (inclusive ends).
struct Move {
  // Both ends count, so a move covers oldLast - oldFirst + 1 bytes: {268, 273, 272} copies six
  // bytes to 272..277.
  uint16_t oldFirst, oldLast, newFirst;
};

// Describes how one form is lifted. Bytes that no move reaches stay zero unless one of the two
// flags fills them.
struct FormConversion {
  std::array<Move, 4> moves;  // unused entries have oldLast < oldFirst
  uint8_t moveCount;
  bool policyAndThreshold;  // policy 1, threshold 5
  bool deviceDefaults;      // binning 1, maximum time 350000, maximum gain 500
};

constexpr Move kNone{1, 0, 0};

// Index = form. Every form keeps the name in bytes 0..127; the settings block
// (old and new offsets equal) is the first move.
constexpr std::array<FormConversion, kPresetFormCount> kConversions = {{
    {{Move{0, 315, 0}, kNone, kNone, kNone}, 1, false, false},
    {{Move{128, 311, 128}, kNone, kNone, kNone}, 1, false, false},
    {{Move{128, 271, 128}, Move{272, 299, 272}, Move{305, 305, 305}, kNone}, 3, true, false},
    {{Move{128, 271, 128}, Move{272, 299, 272}, kNone, kNone}, 2, true, false},
    {{Move{128, 267, 128}, Move{268, 273, 272}, Move{274, 275, 278}, Move{276, 295, 280}}, 4, true, false},
    {{Move{128, 267, 128}, Move{268, 273, 272}, Move{274, 275, 278}, Move{276, 295, 280}}, 4, true, false},
    {{Move{128, 259, 128}, Move{260, 264, 272}, Move{266, 267, 278}, Move{268, 279, 280}}, 4, true, true},
    {{Move{128, 243, 128}, Move{244, 248, 272}, Move{250, 251, 278}, Move{252, 263, 280}}, 4, true, true},
    {{Move{128, 243, 128}, Move{244, 248, 272}, Move{252, 263, 280}, kNone}, 3, true, true},
    {{Move{128, 243, 128}, Move{244, 248, 272}, Move{252, 255, 280}, kNone}, 3, true, true},
    {{Move{128, 243, 128}, Move{244, 246, 272}, kNone, kNone}, 2, true, true},
    {{Move{128, 235, 128}, Move{236, 238, 272}, kNone, kNone}, 2, true, true},
}};

// Every move stays inside its form's record and inside the current record.
constexpr bool MovesFit() {
  for (int f = 0; f < kPresetFormCount; ++f) {
    const auto& c = kConversions[f];
    for (int i = 0; i < c.moveCount; ++i) {
      const Move& m = c.moves[i];
      // Rejects an unused entry such as kNone that falls within moveCount; its length would come
      // out as 0 and hide a wrong count.
      if (m.oldLast < m.oldFirst) return false;
      if (m.oldLast >= kPresetBlobForms[f].recordSize) return false;
      // The sum is the last byte written: {276, 295, 280} ends at 299, inside the 316-byte record.
      if (size_t{m.newFirst} + m.oldLast - m.oldFirst >= kPresetRecordSize) return false;
    }
  }
  return true;
}
static_assert(MovesFit());

constexpr std::string_view kGainSuffix = "@WBRGB";

// Stops at max when there is no terminator, so a full field can be read without running into the
// next one. Null gives an empty view.
std::string_view Bounded(const char* s, size_t max) {
  if (s == nullptr) return {};
  return std::string_view(s, strnlen(s, max));
}

// Cuts one occurrence at most, and leaves an empty view when the name is the suffix itself.
void CutSuffix(std::string_view& s, std::string_view suffix) {
  if (s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix) s.remove_suffix(suffix.size());
}

// Copies by memcpy because a byte buffer promises no alignment for a 32-bit read.
uint32_t LoadU32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

}  // namespace

std::string_view PresetName(const PresetRecord& record) { return Bounded(record.name, sizeof(record.name)); }

// Clearing the whole field first keeps stale bytes out of the blob and its CRC. The name must not
// be a view into this same field, as it would be wiped before the copy.
bool SetPresetName(PresetRecord& record, std::string_view name) {
  const size_t n = std::min(name.size(), sizeof(record.name) - 1);
  std::memset(record.name, 0, sizeof(record.name));
  std::memcpy(record.name, name.data(), n);
  return n == name.size();
}

void TerminatePresetName(PresetRecord& record) { record.name[sizeof(record.name) - 1] = '\0'; }

// With duplicate names, which PutPresetAll lets in, the first one wins.
int FindPreset(std::span<const PresetRecord> records, std::string_view name) {
  for (size_t i = 0; i < records.size(); ++i)
    if (PresetName(records[i]) == name) return static_cast<int>(i);
  return -1;
}

int PresetBlobFormOf(std::span<const uint8_t> blob) {
  if (blob.size() < 16) return -1;
  for (int f = 0; f < kPresetFormCount; ++f)
    if (std::memcmp(blob.data(), kPresetBlobForms[f].magic.data(), 16) == 0) return f;
  return -1;
}

uint32_t Crc32(std::span<const uint8_t> bytes, uint32_t crc) {
  // Built once, on the first call. Entry 128 shows the scheme: seven shifts bring its bit to
  // position 0 and the eighth step yields 0xEDB88320.
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  // Undoes the complement of an earlier result, so passing the CRC of one part as crc continues it
  // over the next part.
  crc = ~crc;
  for (uint8_t b : bytes) crc = table[(crc ^ b) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

std::array<char, kPresetOwnerSize> PresetOwnerName(std::string_view modelName, bool gainMode) {
  std::array<char, kPresetOwnerSize> owner{};
  size_t n = 0;
  auto append = [&](std::string_view s) {
    for (char c : s) {
      // Keeps the last byte free, so the zero fill always terminates the name.
      if (n + 1 >= owner.size()) return;
      owner[n++] = c;
    }
  };
  append(modelName);
  if (gainMode) append(kGainSuffix);
  return owner;
}

const char* PresetListKey(bool gainMode) { return gainMode ? "pgt@WBRGB" : "pgt"; }

// The gain suffix is cut first because PresetOwnerName puts it at the very end, behind any USB
// suffix. "X(USB3.0)@WBRGB" against "X(USB2.0)" still differs after that cut, becomes "X" on both
// sides after the next, and gives -7. DecodePresetList accepts only 0.
int PresetOwnerMatch(const char* stored, const char* owner) {
  std::string_view a = Bounded(stored, kPresetOwnerSize);
  std::string_view b = Bounded(owner, kPresetOwnerSize);
  if (a == b) return 0;
  CutSuffix(a, kGainSuffix);
  CutSuffix(b, kGainSuffix);
  if (a == b) return -8;
  for (std::string_view usb : {std::string_view("(USB2.0)"), std::string_view("(USB3.0)")}) {
    CutSuffix(a, usb);
    CutSuffix(b, usb);
  }
  if (a == b) return -7;
  return -6;
}

bool EncodePresetList(const char* owner, std::span<const PresetRecord> records, std::vector<uint8_t>& blob) {
  try {
    // Two records take 52 + 632 = 684 bytes, with the CRC at 680. The zero fill also pads a short
    // owner name.
    blob.assign(kPresetBlobMinSize + kPresetRecordSize * records.size(), 0);
  } catch (const std::bad_alloc&) {
    blob.clear();
    return false;
  }
  std::memcpy(blob.data(), kPresetBlobForms[0].magic.data(), 16);
  const std::string_view name = Bounded(owner, kPresetOwnerSize);
  std::memcpy(blob.data() + 16, name.data(), name.size());
  if (!records.empty())
    std::memcpy(blob.data() + kPresetBlobHeaderSize, records.data(), kPresetRecordSize * records.size());
  const size_t body = blob.size() - 4;
  const uint32_t crc = records.empty() ? 0 : Crc32(std::span(blob.data(), body));
  std::memcpy(blob.data() + body, &crc, 4);
  return true;
}

PresetRecord ConvertPresetRecord(int form, std::span<const uint8_t> old) {
  PresetRecord rec;
  std::memset(&rec, 0, sizeof(rec));
  if (form < 0 || form >= kPresetFormCount || old.size() < kPresetBlobForms[form].recordSize) return rec;
  auto* out = reinterpret_cast<uint8_t*>(&rec);
  // The name is copied apart from the moves, because the older forms' moves start at byte 128.
  std::memcpy(out, old.data(), 128);
  const FormConversion& c = kConversions[form];
  for (int i = 0; i < c.moveCount; ++i) {
    const Move& m = c.moves[i];
    std::memcpy(out + m.newFirst, old.data() + m.oldFirst, m.oldLast - m.oldFirst + 1u);
  }
  // Has to follow the moves: forms 2 and 3 copy the whole settings block, and these two values
  // replace what came with it.
  if (c.policyAndThreshold) {
    rec.settings.aePolicy = 1;
    rec.settings.aeThreshold = 5;
  }
  if (c.deviceDefaults) {
    rec.binning = 1;
    rec.aeMaxTime = 350000;
    rec.aeMaxGain = 500;
  }
  return rec;
}

PresetListStatus DecodePresetList(std::span<const uint8_t> blob, const char* owner,
                                  std::vector<PresetRecord>& records) {
  records.clear();
  // Also keeps the payload subtraction below from wrapping around.
  if (blob.size() < kPresetBlobMinSize) return PresetListStatus::kTooShort;
  const int form = PresetBlobFormOf(blob);
  if (form < 0) return PresetListStatus::kUnknownForm;
  // One byte longer than the field, so a 32-byte name without terminator still ends.
  char stored[kPresetOwnerSize + 1] = {};
  std::memcpy(stored, blob.data() + 16, kPresetOwnerSize);
  if (PresetOwnerMatch(stored, owner) != 0) return PresetListStatus::kOwnerMismatch;
  const size_t recordSize = kPresetBlobForms[form].recordSize;
  const size_t payload = blob.size() - kPresetBlobMinSize;
  // For form 1, a 676-byte blob has a payload of 624, two records of 312; at 700 bytes, 24 are
  // left over and the list is refused.
  if (payload % recordSize != 0) return PresetListStatus::kBadLength;
  const size_t count = payload / recordSize;
  const size_t body = blob.size() - 4;
  const uint32_t crc = LoadU32(blob.data() + body);
  // An empty list is written with 0 in place of its CRC.
  if (crc != Crc32(blob.first(body)) && !(count == 0 && crc == 0)) return PresetListStatus::kBadCrc;
  try {
    // With the room reserved here, push_back in the loop does not allocate, so no bad_alloc can
    // arise outside this try.
    records.reserve(count);
  } catch (const std::bad_alloc&) {
    return PresetListStatus::kNoMemory;
  }
  for (size_t i = 0; i < count; ++i) {
    PresetRecord rec = ConvertPresetRecord(form, blob.subspan(kPresetBlobHeaderSize + i * recordSize, recordSize));
    TerminatePresetName(rec);
    records.push_back(rec);
  }
  return PresetListStatus::kOk;
}

}  // namespace brivo
