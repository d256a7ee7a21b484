/*
 * Tests the unit file against bytes that FileBuilder assembles on its own, so an error shared by
 * FormatUnitFile and ParseUnitFile cannot hide. Most cases work on local tables that start from
 * Builtins; the UnitFiles fixture goes through LoadUnits and SaveUnits with real files and the
 * process's table. No translations are loaded, so built-in names appear as their message keys.
 */
#include "table/units.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/md5.h"
#include "table/table_test_support.h"

namespace table {
namespace {

using testing::DataPath;
using testing::Exists;

constexpr char kTag[] = "{D67AA8E2-D559-4B75-9C1B-D03F58D42DE7}";
constexpr char kOldTag[] = "{064E3698-563A-4457-AB34-2A4B85014F4B}";

// A unit file built from the layout's field table, independent of the writer.
struct FileBuilder {
  const char* tag = kTag;
  int records = 24;
  // An empty string stands for a record of 176 zero bytes, which the reader skips as unused.
  std::string records_bytes[24];
  int32_t angle = 1, current = 0;

  // Lengths are not checked: a name may have at most 64 UTF-16 units and a code at most 16, or
  // they run past their fields.
  static std::string Record(int32_t builtin, int32_t used, double ratio, std::u16string name, std::u16string code) {
    std::string r(176, '\0');
    std::memcpy(&r[0], &builtin, 4);
    std::memcpy(&r[4], &used, 4);
    std::memcpy(&r[8], &ratio, 8);
    for (size_t i = 0; i < name.size(); ++i) r[16 + 2 * i] = static_cast<char>(name[i]), r[17 + 2 * i] = static_cast<char>(name[i] >> 8);
    for (size_t i = 0; i < code.size(); ++i) r[144 + 2 * i] = static_cast<char>(code[i]), r[145 + 2 * i] = static_cast<char>(code[i] >> 8);
    return r;
  }
  std::string Bytes() const {
    std::string out, hashed;
    // The 39th byte is the literal's own terminator, which belongs to the tag in the file.
    const std::string t(tag, 39);
    for (int i = 0; i < records; ++i) {
      const std::string r = records_bytes[i].empty() ? std::string(176, '\0') : records_bytes[i];
      out += t + r;
      // Only the records and selections are collected for the digest; the tags stay out of it.
      hashed += r;
    }
    out += t + std::string(reinterpret_cast<const char*>(&angle), 4);
    out += t + std::string(reinterpret_cast<const char*>(&current), 4);
    hashed += std::string(reinterpret_cast<const char*>(&angle), 4) + std::string(reinterpret_cast<const char*>(&current), 4);
    uint8_t d[16];
    MD5Digest(hashed.data(), hashed.size(), d);
    return out + std::string(reinterpret_cast<const char*>(d), 16);
  }
};

UnitTable Builtins() {
  UnitTable t;
  ResetUnits(t);
  return t;
}

TEST(UnitFile, WritesTheLayoutByteForByte) {
  UnitTable t = Builtins();
  // Slot 10 is the first free one after the ten built-in units.
  t.entries[10] = LengthUnit{0, 1, 2.5, {}, {}, {}};
  SetUnitText(t.entries[10].name, u"Fuß");
  SetUnitText(t.entries[10].code, u"ft");
  // Differs from the code on purpose, so that the reload below shows which of the two survived.
  SetUnitText(t.entries[10].abbreviation, u"not stored");
  t.angleUnit = 2;
  t.current = 10;
  FileBuilder b;
  const double ratios[10] = {-1, 1, 100, 1000, 1e6, 1e9, 1e12, 39.37007874015748, 39370.07874015748, 1e10};
  const char16_t* codes[10] = {u"px", u"m", u"cm", u"mm", u"um", u"nm", u"pm", u"in", u"mil", u"ang"};
  const char16_t* names[10] = {u"ids_pixel", u"ids_m", u"ids_cm", u"ids_mm", u"ids_um",
                               u"ids_nm",    u"ids_pm", u"ids_in", u"ids_mil", u"ids_ang"};
  for (int i = 0; i < 10; ++i) b.records_bytes[i] = FileBuilder::Record(1, 1, ratios[i], names[i], codes[i]);
  b.records_bytes[10] = FileBuilder::Record(0, 1, 2.5, u"Fuß", u"ft");
  // Free slots are written with their default ratio of -1, so the builder's all-zero record would
  // not match here.
  for (int i = 11; i < 24; ++i) b.records_bytes[i] = FileBuilder::Record(0, 0, -1, u"", u"");
  b.angle = 2;
  b.current = 10;
  const std::string bytes = FormatUnitFile(t);
  EXPECT_EQ(bytes.size(), kUnitFileSize);
  EXPECT_EQ(bytes, b.Bytes());

  UnitTable back = Builtins();
  ASSERT_TRUE(ParseUnitFile(bytes, back));
  EXPECT_EQ(back.entries[10].Name(), u"Fuß");
  // The abbreviation is not stored: after a reload it is the code.
  EXPECT_EQ(back.entries[10].Abbreviation(), u"ft");
  EXPECT_EQ(back.angleUnit, 2);
  EXPECT_EQ(back.current, 10);
  // 5000 bytes are 23 whole blocks of 215 (4945) plus the last block's tag and its first 16 bytes,
  // up to the end of the ratio.
  EXPECT_EQ(FormatUnitFile(back).substr(0, 5000), bytes.substr(0, 5000));
}

TEST(UnitFile, OldLayoutIsReadAndTheNextSaveWritesTheCurrentOne) {
  FileBuilder b;
  b.tag = kOldTag;
  b.records = 12;
  // The position in the file does not matter: records 3 and 7 land in slots 10 and 11, the first
  // free ones.
  b.records_bytes[3] = FileBuilder::Record(0, 1, 3.0, u"Elle", u"el");
  b.records_bytes[7] = FileBuilder::Record(0, 1, 7.0, u"Klafter", u"kl");
  // Counts slots of the resulting table, so 11 selects the second user unit.
  b.current = 11;
  UnitTable t = Builtins();
  ASSERT_TRUE(ParseUnitFile(b.Bytes(), t));
  EXPECT_EQ(t.entries[10].Name(), u"Elle");
  EXPECT_EQ(t.entries[11].Name(), u"Klafter");
  EXPECT_EQ(t.current, 11);
  const std::string again = FormatUnitFile(t);
  EXPECT_EQ(again.size(), kUnitFileSize);
  EXPECT_EQ(again.substr(0, 39), std::string(kTag, 39));
}

TEST(UnitFile, RecordsThatFailTheChecksAreSkippedAndLaterOnesMoveUp) {
  FileBuilder b;
  // The first four records fail in turn on a zero ratio, a ratio above 1e36, an empty name and the
  // built-in flag. The fifth sits exactly on the lower limit of 1e-36 and is accepted.
  b.records_bytes[10] = FileBuilder::Record(0, 1, 0.0, u"Null", u"z");
  b.records_bytes[11] = FileBuilder::Record(0, 1, 1e40, u"Riesig", u"r");
  b.records_bytes[12] = FileBuilder::Record(0, 1, 5.0, u"", u"e");
  b.records_bytes[13] = FileBuilder::Record(1, 1, 5.0, u"Eingebaut", u"b");
  b.records_bytes[14] = FileBuilder::Record(0, 1, 1e-36, u"Klein", u"k");
  b.records_bytes[15] = FileBuilder::Record(0, 1, 2.0, u"Zwei", u"zw");
  b.records_bytes[16] = FileBuilder::Record(0, 1, 3.0, u"Drei", u"dr");
  // Beyond the 13 units that remain, and the angle unit 7 is beyond 2; both are clamped rather
  // than treated as damage.
  b.current = 15;
  b.angle = 7;
  UnitTable t = Builtins();
  ASSERT_TRUE(ParseUnitFile(b.Bytes(), t));
  EXPECT_EQ(t.entries[10].Name(), u"Klein");
  EXPECT_EQ(t.entries[11].Name(), u"Zwei");
  EXPECT_EQ(t.entries[12].Name(), u"Drei");
  EXPECT_EQ(DefinedUnitCount(t), 13);
  EXPECT_EQ(t.current, 12);  // the last defined unit
  EXPECT_EQ(t.angleUnit, 2);
  b.angle = -3;
  // Parsing adds to the free slots, so a second read needs a fresh table.
  t = Builtins();
  ASSERT_TRUE(ParseUnitFile(b.Bytes(), t));
  EXPECT_EQ(t.angleUnit, 0);
}

TEST(UnitFile, DamageAnywhereGivesTheBuiltinsAndResetsTheSelections) {
  FileBuilder b;
  b.records_bytes[10] = FileBuilder::Record(0, 1, 2.0, u"Zwei", u"zw");
  b.angle = 0;
  b.current = 10;
  const std::string good = b.Bytes();
  std::string digest = good;
  // Falls within the 16 digest bytes at the end of the file.
  digest[kUnitFileSize - 3] ^= 1;
  std::string tag = good;
  // A block is 39 + 176 = 215 bytes, so this changes the fourth character of the sixth record's
  // tag.
  tag[215 * 5 + 3] = 'x';
  std::string extra = good + "tail";
  // The cuts take off the last digest byte, end inside the first tag, and end at 24 * 215 + 39 =
  // 5199, just after the angle unit's tag. Extra bytes after the digest are accepted.
  for (const auto& [bytes, ok] : std::vector<std::pair<std::string, bool>>{
           {digest, false}, {tag, false}, {good.substr(0, kUnitFileSize - 1), false}, {good.substr(0, 38), false},
           {good.substr(0, 5199), false}, {std::string(), false}, {extra, true}}) {
    UnitTable t = Builtins();
    // Neither expected result is 2, so the check below proves that the parser set the value on
    // success and on failure.
    t.angleUnit = 2;
    EXPECT_EQ(ParseUnitFile(bytes, t), ok) << bytes.size();
    EXPECT_EQ(DefinedUnitCount(t), ok ? 11 : 10);
    EXPECT_EQ(t.angleUnit, ok ? 0 : 1);
    EXPECT_EQ(t.current, ok ? 10 : 0);
  }
}

class UnitFiles : public testing::TableTest {};

TEST_F(UnitFiles, ADamagedFileIsKeptAsBadBeforeTheSaveReplacesIt) {
  const std::string path = DataPath(".unit");
  FileBuilder b;
  b.records_bytes[10] = FileBuilder::Record(0, 1, 2.0, u"Zwei", u"zw");
  std::string damaged = b.Bytes();
  // Flips bits in the last digest byte only; the records themselves stay readable.
  damaged.back() ^= 0x55;
  ASSERT_TRUE(WriteWholeFile(path, damaged));
  LoadUnits();
  EXPECT_EQ(DefinedUnitCount(Units()), 10);
  EXPECT_EQ(ReadWholeFile(path + ".bad"), damaged);
  SaveUnits();
  // Saving writes the plain path and must leave the copy alone.
  EXPECT_EQ(ReadWholeFile(path + ".bad"), damaged);
  EXPECT_EQ(ReadWholeFile(path), FormatUnitFile(Units()));
  // A sound file leaves no copy behind.
  QFile::remove(QString::fromStdString(path + ".bad"));
  // Reads the file that SaveUnits has just written, so no copy may appear.
  LoadUnits();
  EXPECT_FALSE(Exists(path + ".bad"));
}

TEST(Units, PixelsShowInUnitsOnlyWithAResolutionAndAPhysicalUnit) {
  UnitTable t = Builtins();
  t.current = 3;  // mm
  // 500 * 1000 / 100000 = 5; a resolution of 0 below returns the pixels instead of dividing by it.
  EXPECT_DOUBLE_EQ(PixelsToUnits(t, 500, 1e5), 5.0);
  EXPECT_DOUBLE_EQ(PixelsToUnits(t, 500, 0), 500);
  t.current = 0;
  EXPECT_DOUBLE_EQ(PixelsToUnits(t, 500, 1e5), 500);
  EXPECT_DOUBLE_EQ(AngleUnitFactor(1), 57.29577951308232);
  EXPECT_DOUBLE_EQ(AngleUnitFactor(7), 1);
}

}  // namespace
}  // namespace table
