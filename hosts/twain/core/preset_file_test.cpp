/*
 * Builds file images in memory, compares their bytes and checksum with zlib's crc32 and reads them
 * back, then alters them to reach the reader's error codes. Images of the earlier versions are put
 * together by hand, since the builder writes only the current one. The last test covers the name
 * limits and the round trip through the library's record.
 */
#include "core/preset_file.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <vector>

namespace brivo::twain {
namespace {

std::vector<PresetRecord464> Three() {
  std::vector<PresetRecord464> v(3);
  for (size_t i = 0; i < v.size(); ++i) {
    v[i].SetName(u"Preset " + std::u16string(1, static_cast<char16_t>(u'A' + i)));
    // Byte 300 lies behind the 256-byte name, so the records differ in their settings as well as
    // in their names.
    v[i].bytes[300] = static_cast<uint8_t>(i + 1);
  }
  return v;
}

TEST(PresetFile, IsMagicIdentityRecordsAndTheCrcOfZlib) {
  const auto records = Three();
  const std::vector<uint8_t> f = BuildPresetFile(u"Mdl08", records);
  ASSERT_EQ(f.size(), 1476u) << "84 + 3 x 464";
  const uint8_t magic[16] = {0xB8, 0x06, 0x42, 0xC6, 0xE1, 0x1D, 0x4E, 0x4B,
                             0x9A, 0x24, 0x28, 0xD5, 0xF7, 0x35, 0xC0, 0x4B};
  EXPECT_EQ(std::memcmp(f.data(), magic, 16), 0);
  EXPECT_EQ(f[16], 'M');
  EXPECT_EQ(f[17], 0);
  // Offset 26 is 16 + 2 x 5, the first byte after the five characters of the identity.
  EXPECT_EQ(f[26], 0) << "zero-padded identity";
  // The third record starts at 80 + 928 = 1008, and its name begins with the P of "Preset C".
  EXPECT_EQ(f[80 + 2 * 464], 'P');
  const uLong z = crc32(0L, f.data(), static_cast<uInt>(f.size() - 4));
  uint32_t stored = 0;
  // The copy takes the bytes in host order, so this comparison expects a little-endian machine.
  std::memcpy(&stored, &f[f.size() - 4], 4);
  EXPECT_EQ(stored, z);
  EXPECT_EQ(Crc32({f.data(), 1000}), crc32(0L, f.data(), 1000));
  EXPECT_EQ(BuildPresetFile(u"Mdl08", {}).size(), 84u);

  std::vector<PresetRecord464> back;
  ASSERT_EQ(ReadPresetFile(f, u"Mdl08", &back), kPresetOk);
  ASSERT_EQ(back.size(), 3u);
  EXPECT_EQ(back[2].Name(), u"Preset C");
  // Whole records compare equal although the reader zeroes the last name unit, because a short
  // name leaves that unit zero anyway.
  EXPECT_EQ(back[2].bytes, records[2].bytes);
}

// Every read gets the same list, kept, so the checks at the end show that none of the refusals
// touched it.
TEST(PresetFile, ForeignShortOrChangedFilesAreRefusedWithTheirCodes) {
  const std::vector<uint8_t> f = BuildPresetFile(u"Mdl08@WBRGB", Three());
  std::vector<PresetRecord464> kept(1);
  kept[0].SetName(u"kept");
  auto read = [&](const std::vector<uint8_t>& bytes, std::u16string_view id) { return ReadPresetFile(bytes, id, &kept); };
  EXPECT_EQ(read(f, u"Mdl08"), kPresetMode);
  EXPECT_EQ(read(BuildPresetFile(u"Mdl08(USB2.0)", Three()), u"Mdl08"), kPresetUsb);
  EXPECT_EQ(read(f, u"Mdl09"), kPresetModel);
  std::vector<uint8_t> changed = f;
  // Byte 700 belongs to the second record (544 to 1007). Size, magic and identity still pass,
  // which leaves the checksum to refuse the file.
  changed[700] ^= 1;
  EXPECT_EQ(read(changed, u"Mdl08@WBRGB"), kPresetBadFormat);
  EXPECT_EQ(read({f.begin(), f.begin() + 83}, u"Mdl08@WBRGB"), kPresetBadFormat) << "shorter than a file";
  // One byte goes in between the records and the checksum: the body becomes 1393 bytes, 1 more
  // than 3 x 464, and fails the division before the checksum is computed.
  std::vector<uint8_t> odd(f.begin(), f.end() - 4);
  odd.push_back(0);  // counts that disagree with the size
  odd.insert(odd.end(), f.end() - 4, f.end());
  EXPECT_EQ(read(odd, u"Mdl08@WBRGB"), kPresetBadFormat);
  // One whole record above the limit, with a valid magic and identity copied in, so the size limit
  // is what answers first.
  std::vector<uint8_t> huge(kPresetFileMaxSize + 464, 0);
  std::memcpy(huge.data(), f.data(), 80);
  EXPECT_EQ(read(huge, u"Mdl08@WBRGB"), kPresetBadFormat);
  std::vector<uint8_t> foreign = f;
  foreign[3] = 0;
  EXPECT_EQ(read(foreign, u"Mdl08@WBRGB"), kPresetBadFormat);
  ASSERT_EQ(kept.size(), 1u) << "a refused file leaves the list";
  EXPECT_EQ(kept[0].Name(), u"kept");
  EXPECT_STREQ(reinterpret_cast<const char*>(PresetMessage(kPresetMode)), reinterpret_cast<const char*>(u"Mode mismatch."));
}

TEST(PresetFile, EveryEarlierVersionIsReadIntoCurrentRecords) {
  struct Old {
    uint64_t w1, w2;
    size_t size;
  };
  // kForms has internal linkage in preset_file.cpp, so its earlier entries are repeated here; a
  // form added there needs a line here to be tested.
  const Old olds[] = {{0x496D5A1046DF005E, 0x2D7400DC6E3DDBA8, 376}, {0x45E2D235B510FC6A, 0x157F39EBE5E5E485, 384},
                      {0x41002CA5F3EA2626, 0x577DCA9A3305B488, 392}, {0x4BD8F63FDAA4FF31, 0x161409B3DD0A3F80, 400},
                      {0x47534F0133A78603, 0xAFB193B78279FF8C, 400}, {0x4E55D0F37B7DF5C5, 0x88B2EE97ADB874BB, 416},
                      {0x4012517AAE84A8CD, 0x2532A4CAE7801285, 432}, {0x4D852D7C958DEC2A, 0x5D45C1CB01B7B5B4, 440},
                      {0x4D3863A4FFADEB38, 0xCB329D46BD1D1489, 448}, {0x4BF4DB59E921124D, 0x5601AF45833B7380, 456},
                      {0x451C291B475E4FBF, 0xA8AFAD264FBCF38A, 456}};
  for (const Old& o : olds) {
    SCOPED_TRACE(o.size);
    std::vector<uint8_t> f(84 + 2 * o.size, 0);
    std::memcpy(&f[0], &o.w1, 8);
    std::memcpy(&f[8], &o.w2, 8);
    f[16] = 'X';
    f[80] = 'a';                    // the first record's name
    // Shows that the record is copied to its very end, at the old size.
    f[80 + o.size - 1] = 0x5A;      // its last byte
    // Shows that the reader steps by the old size: with 376 the second record starts at 456, not
    // at 544.
    f[80 + o.size] = 'b';
    const uint32_t crc = Crc32({f.data(), f.size() - 4});
    std::memcpy(&f[f.size() - 4], &crc, 4);
    std::vector<PresetRecord464> r;
    ASSERT_EQ(ReadPresetFile(f, u"X", &r), kPresetOk);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].Name(), u"a");
    EXPECT_EQ(r[1].Name(), u"b");
    EXPECT_EQ(r[0].bytes[o.size - 1], 0x5A);
    // Byte 463 lies beyond the longest earlier record of 456 bytes, so it can only hold the
    // initial zero.
    EXPECT_EQ(r[0].bytes[463], 0) << "the fields the old version lacks are zero";
  }
}

TEST(PresetRecord, NamesFitTheirFieldsOrAreRefused) {
  PresetRecord464 r;
  // 127 letters are the limit in both fields: 127 units and 127 UTF-8 bytes, with the terminator
  // still to fit.
  EXPECT_TRUE(r.SetName(std::u16string(127, u'x')));
  EXPECT_FALSE(r.SetName(std::u16string(128, u'x')));
  EXPECT_FALSE(r.SetName(std::u16string(64, u'\u00E9'))) << "128 bytes in the library's narrow field";
  EXPECT_EQ(r.Name().size(), 127u) << "unchanged by a refused name";
  uint8_t lib[kLibraryPresetSize] = {};
  std::strcpy(reinterpret_cast<char*>(lib), "Gr\xC3\xBCn");
  // The first settings byte: offset 128 in the library's record, 256 in the file's.
  lib[kLibraryNameBytes] = 9;
  const PresetRecord464 f = FromLibraryRecord(std::span<const uint8_t, kLibraryPresetSize>(lib));
  EXPECT_EQ(f.Name(), u"Gr\u00FCn");
  uint8_t again[kLibraryPresetSize] = {};
  ASSERT_TRUE(ToLibraryRecord(f, std::span<uint8_t, kLibraryPresetSize>(again)));
  // Compares all 316 bytes, so the zero padding behind the name has to come back too.
  EXPECT_EQ(std::memcmp(lib, again, sizeof lib), 0);
}

}  // namespace
}  // namespace brivo::twain
