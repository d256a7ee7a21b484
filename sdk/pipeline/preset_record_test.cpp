/*
 * Checks the preset list format from both ends: lists are encoded and decoded again, and blobs of
 * the older forms are assembled byte by byte. Record makes zero-filled records, Bytes exposes them
 * for whole-record comparison, and Blob wraps raw records in the stored layout: 16 bytes of magic,
 * 32 of owner, the records, then a CRC with its low byte first. The old forms are described by a
 * table of byte ranges, so the expected record is built without the conversion under test.
 */
#include "pipeline/preset_record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace brivo {
namespace {

constexpr const char* kOwner = "XCAM1080PHA";

// The seed goes into the exposure time and the low flag bits, so seed 2 gives 10002 and 0x30002,
// and records with different seeds differ even under one name.
PresetRecord Record(const char* name, uint32_t seed) {
  PresetRecord r;
  // Clears padding as well as unset fields; Bytes compares the whole struct, so leftover stack
  // values would make equal records differ.
  std::memset(&r, 0, sizeof(r));
  SetPresetName(r, name);
  r.settings.exposureTime = 10000 + seed;
  r.settings.vignetAmount = -12.5;
  r.settings.flags = 0x30000u | seed;
  r.settings.aeThreshold = 7;
  r.binning = 0x82;
  r.tecTarget = -150;
  r.usmStrength = 300;
  r.levelRangeMode = 2;
  return r;
}

// A blob of any form, built byte by byte from its layout.
std::vector<uint8_t> Blob(int form, const char* owner, const std::vector<std::vector<uint8_t>>& records) {
  std::vector<uint8_t> b(kPresetBlobForms[form].magic.begin(), kPresetBlobForms[form].magic.end());
  b.resize(48, 0);
  std::memcpy(b.data() + 16, owner, strnlen(owner, 32));
  for (const auto& r : records) b.insert(b.end(), r.begin(), r.end());
  // The CRC covers header and records, so it is taken before its own four bytes are appended.
  const uint32_t crc = Crc32(b);
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(crc >> (8 * i)));
  return b;
}

std::vector<uint8_t> Bytes(const PresetRecord& r) {
  const auto* p = reinterpret_cast<const uint8_t*>(&r);
  return {p, p + sizeof(r)};
}

// The nine digits are the customary check input for CRC-32. Empty input gives 0 because the
// initial all-ones value and the final inversion cancel.
TEST(PresetCrc, IsTheStandardCrc32) {
  const std::string check = "123456789";
  EXPECT_EQ(Crc32({reinterpret_cast<const uint8_t*>(check.data()), check.size()}), 0xCBF43926u);
  EXPECT_EQ(Crc32({}), 0u);
}

TEST(PresetBlob, ListRoundTripsWithItsCrc) {
  const std::vector<PresetRecord> list = {Record("day", 1), Record("night", 2),
                                          Record(std::string(127, 'n').c_str(), 3)};
  std::vector<uint8_t> blob;
  ASSERT_TRUE(EncodePresetList(kOwner, list, blob));
  // Header and CRC take 48 + 4 bytes and three records 948, which makes 1000.
  ASSERT_EQ(blob.size(), 52u + 316u * 3);
  EXPECT_EQ(PresetBlobFormOf(blob), 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(blob.data() + 16), kOwner);
  uint32_t crc;
  std::memcpy(&crc, blob.data() + blob.size() - 4, 4);
  EXPECT_EQ(crc, Crc32(std::span(blob).first(blob.size() - 4)));

  std::vector<PresetRecord> back;
  ASSERT_EQ(DecodePresetList(blob, kOwner, back), PresetListStatus::kOk);
  ASSERT_EQ(back.size(), 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(Bytes(back[i]), Bytes(list[i])) << i;
  EXPECT_EQ(PresetName(back[2]).size(), 127u);
}

// Without records the blob is just the header and a CRC slot that must hold zero. The stale entry
// in back shows that a decode replaces earlier contents instead of appending.
TEST(PresetBlob, EmptyListIs52BytesWithZeroCrc) {
  std::vector<uint8_t> blob;
  ASSERT_TRUE(EncodePresetList(kOwner, {}, blob));
  ASSERT_EQ(blob.size(), 52u);
  EXPECT_EQ(blob[48] | blob[49] | blob[50] | blob[51], 0);
  std::vector<PresetRecord> back{Record("stale", 0)};
  EXPECT_EQ(DecodePresetList(blob, kOwner, back), PresetListStatus::kOk);
  EXPECT_TRUE(back.empty());
}

// The magic and owner edits also break the CRC, yet each expects its own status, so form and owner
// have to be judged before the CRC. The inserted byte makes 633 record bytes, which 316 does not
// divide.
TEST(PresetBlob, FailedChecksGiveAnEmptyList) {
  std::vector<uint8_t> good;
  ASSERT_TRUE(EncodePresetList(kOwner, std::vector<PresetRecord>{Record("a", 1), Record("b", 2)}, good));
  auto edited = [&](auto edit) {
    auto b = good;
    edit(b);
    return b;
  };
  // This blob is well formed but its owner carries the gain-mode suffix: it is refused under the
  // plain name and accepted under the suffixed one.
  const auto gainOwner = PresetOwnerName(kOwner, true);
  std::vector<uint8_t> gainBlob;
  ASSERT_TRUE(EncodePresetList(gainOwner.data(), std::vector<PresetRecord>{Record("a", 1)}, gainBlob));
  struct Case {
    const char* what;
    std::vector<uint8_t> blob;
    PresetListStatus status;
  } cases[] = {
      {"crc", edited([](auto& b) { b.back() ^= 1; }), PresetListStatus::kBadCrc},
      {"record byte", edited([](auto& b) { b[48 + 200] ^= 1; }), PresetListStatus::kBadCrc},
      {"part of a record", edited([](auto& b) { b.insert(b.end() - 4, 0); }), PresetListStatus::kBadLength},
      {"51 bytes", std::vector<uint8_t>(good.begin(), good.begin() + 51), PresetListStatus::kTooShort},
      {"magic", edited([](auto& b) { b[3] ^= 0x80; }), PresetListStatus::kUnknownForm},
      {"other owner", edited([](auto& b) { b[16] = 'Y'; }), PresetListStatus::kOwnerMismatch},
      {"gain-mode list in temperature mode", gainBlob, PresetListStatus::kOwnerMismatch},
  };
  for (const Case& c : cases) {
    std::vector<PresetRecord> back{Record("stale", 0)};
    EXPECT_EQ(DecodePresetList(c.blob, kOwner, back), c.status) << c.what;
    EXPECT_TRUE(back.empty()) << c.what;
  }
  std::vector<PresetRecord> back;
  EXPECT_EQ(DecodePresetList(gainBlob, gainOwner.data(), back), PresetListStatus::kOk);
  EXPECT_EQ(back.size(), 1u);
}

// A match gives 0, a difference in the @WBRGB suffix alone -8, names that agree once the USB marks
// are cut -7, and other names -6. When both suffix and mark differ, -7 wins. XCAM(USB3.0)(USB2.0)
// loses both marks, but in XCAM(USB2.0)(USB3.0) the first mark tried is not at the end, so only
// the other is cut.
TEST(PresetOwner, NamesKeysAndMatchRules) {
  EXPECT_STREQ(PresetOwnerName("XCAM", false).data(), "XCAM");
  EXPECT_STREQ(PresetOwnerName("XCAM", true).data(), "XCAM@WBRGB");
  const auto cut = PresetOwnerName(std::string(40, 'M'), true);
  EXPECT_EQ(strnlen(cut.data(), 32), 31u);
  EXPECT_STREQ(PresetListKey(false), "pgt");
  EXPECT_STREQ(PresetListKey(true), "pgt@WBRGB");

  struct Case {
    const char *stored, *owner;
    int result;
  } cases[] = {
      {"XCAM", "XCAM", 0},
      {"XCAM@WBRGB", "XCAM@WBRGB", 0},
      {"XCAM@WBRGB", "XCAM", -8},
      {"XCAM", "XCAM@WBRGB", -8},
      {"XCAM(USB2.0)", "XCAM", -7},
      {"XCAM(USB3.0)@WBRGB", "XCAM", -7},
      {"XCAM(USB2.0)", "XCAM(USB3.0)", -7},
      {"XCAM(USB3.0)(USB2.0)", "XCAM", -7},
      {"XCAM(USB2.0)(USB3.0)", "XCAM", -6},  // cut in the order (USB2.0), then (USB3.0)
      {"xcam", "XCAM", -6},
      {"XCAM2", "XCAM", -6},
  };
  for (const Case& c : cases) EXPECT_EQ(PresetOwnerMatch(c.stored, c.owner), c.result) << c.stored << " / " << c.owner;
  // A stored owner that fills all 32 bytes is read within them.
  const std::string full(32, 'Q');
  // The bytes after the 32nd play the part of whatever follows the field; a comparison that ran on
  // to the terminator would see 36 characters and fail.
  char stored[40];
  std::memcpy(stored, full.data(), 32);
  std::memcpy(stored + 32, "TAIL\0", 5);
  EXPECT_EQ(PresetOwnerMatch(stored, full.c_str()), 0);
}

// SetPresetName returns false for a name it had to cut, but still stores the first 127 characters.
// PresetName stops at 128 when the terminator is missing, and a trip through encode and decode
// brings such a name down to 127.
TEST(PresetNames, AlwaysTerminatedAndExact) {
  PresetRecord r = Record("", 0);
  EXPECT_TRUE(SetPresetName(r, std::string(127, 'a')));
  EXPECT_EQ(PresetName(r), std::string(127, 'a'));
  EXPECT_FALSE(SetPresetName(r, std::string(200, 'b')));
  EXPECT_EQ(PresetName(r), std::string(127, 'b'));
  // A stored name of 128 characters without its terminator.
  std::memset(r.name, 'c', sizeof(r.name));
  EXPECT_EQ(PresetName(r).size(), 128u);
  std::vector<uint8_t> blob;
  ASSERT_TRUE(EncodePresetList(kOwner, std::vector<PresetRecord>{r}, blob));
  std::vector<PresetRecord> back;
  ASSERT_EQ(DecodePresetList(blob, kOwner, back), PresetListStatus::kOk);
  EXPECT_EQ(PresetName(back[0]), std::string(127, 'c'));

  const std::vector<PresetRecord> list = {Record("Day", 0), Record("day", 0)};
  EXPECT_EQ(FindPreset(list, "day"), 1);
  EXPECT_EQ(FindPreset(list, "DAY"), -1);
}

// The older forms, transcribed from their layouts: each range of the old record
// lands at the new offset; the named values are then set.
struct Range {
  // Both ends are inclusive: {268, 273, 272} moves six bytes, to 272 through 277.
  int oldFirst, oldLast, newFirst;
};
struct OldForm {
  int form;
  std::vector<Range> ranges;
  bool policy;    // policy 1 and threshold 5
  bool defaults;  // binning 1, maximum time 350000, maximum gain 500
};

// Old bytes outside the ranges are dropped. Form 6 moves 260 to 264 onto 272 to 276 and skips 265;
// binning at 277 then comes from the defaults.
const std::vector<OldForm>& OldForms() {
  static const std::vector<OldForm> forms = {
      {1, {{0, 311, 0}}, false, false},
      {2, {{0, 271, 0}, {272, 299, 272}, {305, 305, 305}}, true, false},
      {3, {{0, 271, 0}, {272, 299, 272}}, true, false},
      {4, {{0, 267, 0}, {268, 273, 272}, {274, 275, 278}, {276, 295, 280}}, true, false},
      {5, {{0, 267, 0}, {268, 273, 272}, {274, 275, 278}, {276, 295, 280}}, true, false},
      {6, {{0, 259, 0}, {260, 264, 272}, {266, 267, 278}, {268, 279, 280}}, true, true},
      {7, {{0, 243, 0}, {244, 248, 272}, {250, 251, 278}, {252, 263, 280}}, true, true},
      {8, {{0, 243, 0}, {244, 248, 272}, {252, 263, 280}}, true, true},
      {9, {{0, 243, 0}, {244, 248, 272}, {252, 255, 280}}, true, true},
      {10, {{0, 243, 0}, {244, 246, 272}}, true, true},
      {11, {{0, 235, 0}, {236, 238, 272}}, true, true},
  };
  return forms;
}

TEST(PresetOldForms, EachConvertsToTheCurrentRecord) {
  for (const OldForm& f : OldForms()) {
    const uint32_t size = kPresetBlobForms[f.form].recordSize;
    // Every old byte distinct from zero and from its neighbours.
    std::vector<uint8_t> old(size);
    for (uint32_t i = 0; i < size; ++i) old[i] = static_cast<uint8_t>(1 + (i * 13 + f.form) % 251);
    const std::string name = "old form " + std::to_string(f.form);
    // Zeroed first so that the name ends in a terminator; the pattern bytes would otherwise run on
    // as part of it.
    std::memset(old.data(), 0, 128);
    std::memcpy(old.data(), name.data(), name.size());

    std::vector<uint8_t> expected(316, 0);
    // Ranges go first and named values second: in forms 2 and 3 the ranges also cover 266 and 268,
    // and would overwrite the policy and threshold.
    for (const Range& r : f.ranges)
      for (int i = r.oldFirst; i <= r.oldLast; ++i) expected[r.newFirst + i - r.oldFirst] = old[i];
    auto put32 = [&](int at, uint32_t v) { std::memcpy(expected.data() + at, &v, 4); };
    if (f.policy) {
      expected[266] = 1;
      put32(268, 5);
    }
    if (f.defaults) {
      expected[277] = 1;
      put32(292, 350000);
      put32(296, 500);
    }

    std::vector<PresetRecord> back;
    // The second of two records is compared in full, which fails if the decoder steps by anything
    // but the old record size.
    ASSERT_EQ(DecodePresetList(Blob(f.form, kOwner, {old, old}), kOwner, back), PresetListStatus::kOk) << f.form;
    ASSERT_EQ(back.size(), 2u) << f.form;
    EXPECT_EQ(Bytes(back[1]), expected) << "form " << f.form;
    EXPECT_EQ(PresetName(back[0]), name);
  }
}

// Reads named fields instead of offsets, which ties the moves to the struct itself. The maximum
// time sits 12 bytes past 276 in the old record, so it lands 12 past 280, at 292.
TEST(PresetOldForms, DeviceFieldsLandOnTheirNewOffsets) {
  // Form 4 kept speed..binning at 268, the black level at 274 and the cooler
  // target onwards at 276.
  std::vector<uint8_t> old(296, 0);
  old[268] = 2;  // speed
  old[273] = 4;  // binning
  old[274] = 0x34;
  old[275] = 0x12;  // black level 0x1234
  const int32_t target = -120;
  std::memcpy(old.data() + 276, &target, 4);
  const uint32_t maxTime = 123456;
  std::memcpy(old.data() + 288, &maxTime, 4);
  const PresetRecord r = ConvertPresetRecord(4, old);
  EXPECT_EQ(r.speed, 2);
  EXPECT_EQ(r.binning, 4);
  EXPECT_EQ(r.blackLevel, 0x1234);
  EXPECT_EQ(r.tecTarget, -120);
  EXPECT_EQ(r.aeMaxTime, 123456u);
  EXPECT_EQ(r.settings.aePolicy, 1);
  EXPECT_EQ(r.settings.aeThreshold, 5);
}

}  // namespace
}  // namespace brivo
