/*
 * Tests the decoding of a factory defect block and the handling of the point lists taken from it.
 * The helpers build a block from the inside out: SampleTables describes points as runs, DefectData
 * serialises them, Bzip2 packs the bytes, and Block adds the header and the serial record. The
 * tests feed whole, damaged or shortened blocks to DecodeFactoryBlock and check the status, the
 * lists and the serial flag. Others cover the choice of a table, the border marks and
 * FaultPointLists, where the result depends on the block read before.
 */
#include "pipeline/fault_points.h"

#include <bzlib.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace brivo {

// Stands in brivo beside FaultPoint, not in the unnamed namespace below: gtest and gmock compare
// and print inside their own templates, which find this and PrintTo by argument-dependent lookup.
bool operator==(const FaultPoint& a, const FaultPoint& b) {
  return a.x == b.x && a.y == b.y && a.interpolate == b.interpolate;
}
void PrintTo(const FaultPoint& p, std::ostream* os) { *os << "(" << p.x << "," << p.y << "," << p.interpolate << ")"; }

namespace {

using ::testing::ElementsAre;

// One run as the factory tool writes it: high bytes, then y lows, then x lows.
struct Run {
  uint8_t xHigh, yHigh;
  // Both must have the same length: DefectData takes the length it writes from yLow alone.
  std::vector<uint8_t> yLow, xLow;
};
struct Table {
  uint32_t count;
  std::vector<Run> runs;
};

void PutU32(std::vector<uint8_t>& v, uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}

// The table count and each point count are written as given, not derived from the content, so a
// test can make them disagree. SampleTables with a count of 3 gives 37 bytes: 3 of header, 10 for
// the one-point table, 4 for the empty one and 20 for the last.
std::vector<uint8_t> DefectData(const std::vector<Table>& tables, uint16_t tableCount, uint8_t version = '2') {
  std::vector<uint8_t> d{version, static_cast<uint8_t>(tableCount), static_cast<uint8_t>(tableCount >> 8)};
  for (const Table& t : tables) {
    PutU32(d, t.count);
    for (const Run& r : t.runs) {
      const auto len = static_cast<uint16_t>(r.yLow.size());
      d.insert(d.end(), {r.xHigh, r.yHigh, static_cast<uint8_t>(len), static_cast<uint8_t>(len >> 8)});
      d.insert(d.end(), r.yLow.begin(), r.yLow.end());
      d.insert(d.end(), r.xLow.begin(), r.xLow.end());
    }
  }
  return d;
}

std::vector<uint8_t> Bzip2(const std::vector<uint8_t>& data) {
  // bzlib guarantees that the result fits when the buffer has the input size plus 1% plus 600
  // bytes; small input can grow when packed.
  std::vector<uint8_t> out(data.size() + data.size() / 100 + 600);
  unsigned int len = static_cast<unsigned int>(out.size());
  std::vector<uint8_t> src = data;
  EXPECT_EQ(BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(out.data()), &len, reinterpret_cast<char*>(src.data()),
                                     static_cast<unsigned int>(src.size()), 9, 0, 0),
            BZ_OK);
  out.resize(len);
  return out;
}

// Two letters, 12 digits of date and time from year to second, and 17 hex digits: 31 characters,
// which leave byte 31 of the record for the terminator.
const std::string kSerial = std::string("AB") + "240131235959" + "0123456789ABCDEF0";  // + NUL

std::vector<uint8_t> SerialRecord(std::string text = kSerial) {
  std::vector<uint8_t> r(32, 0);
  // Shorter text keeps the zero fill behind it. Text of 32 characters fills the record and leaves
  // no terminator, which one of the serial cases relies on.
  std::memcpy(r.data(), text.data(), std::min<size_t>(text.size(), 32));
  return r;
}

// Length word, version '2', decompressed length, bzip2 data, serial record.
std::vector<uint8_t> Block(const std::vector<uint8_t>& defects, const std::vector<uint8_t>& serial = SerialRecord()) {
  const auto packed = Bzip2(defects);
  std::vector<uint8_t> b;
  // The 9 covers this word itself, the version byte and the unpacked length. The serial record
  // behind the packed data is not counted.
  PutU32(b, static_cast<uint32_t>(9 + packed.size()));
  b.push_back('2');
  PutU32(b, static_cast<uint32_t>(defects.size()));
  b.insert(b.end(), packed.begin(), packed.end());
  b.insert(b.end(), serial.begin(), serial.end());
  return b;
}

// Three tables: the run bytes (x high 1, y high 0, length 1, y 10, x 20), an
// empty one, and points given out of order.
std::vector<Table> SampleTables() {
  // The first run of the last table has y high 1, so its y values are 255 + 5 = 260 and 255 + 0 =
  // 255, with x 9 and 3. Its second run has y 7 twice, which leaves the order to x.
  return {
      {1, {{1, 0, {10}, {20}}}},
      {0, {}},
      {4, {{0, 1, {5, 0}, {9, 3}}, {0, 0, {7, 7}, {200, 100}}}},
  };
}

TEST(FactoryBlock, DecodesListsSortedAndTheSerialRecord) {
  const auto block = Block(DefectData(SampleTables(), 3));
  const FactoryBlock fb = DecodeFactoryBlock(block, 3);
  ASSERT_EQ(fb.status, FactoryBlockStatus::kOk);
  ASSERT_EQ(fb.tables.size(), 3u);
  EXPECT_THAT(fb.tables[0], ElementsAre(FaultPoint{275, 10, 0}));
  EXPECT_TRUE(fb.tables[1].empty());
  // Coordinates are high * 255 + low; sorted by y, then x.
  EXPECT_THAT(fb.tables[2],
              ElementsAre(FaultPoint{100, 7, 0}, FaultPoint{200, 7, 0}, FaultPoint{3, 255, 0}, FaultPoint{9, 260, 0}));
  EXPECT_TRUE(fb.serialValid);
  EXPECT_EQ(std::string(fb.serial.data()), kSerial);
}

TEST(FactoryBlock, SerialRecordChecksDoNotAffectTheLists) {
  struct Case {
    std::string text;
    bool valid;
  } cases[] = {
      {kSerial, true},
      {"ZZ" + std::string("110101000000") + "FFFFFFFFFFFFFFFFF", true},
      {"AB" + std::string("241331235959") + "0123456789ABCDEF0", false},  // month 13
      {"AB" + std::string("240100235959") + "0123456789ABCDEF0", false},  // day 0
      {"AB" + std::string("100131235959") + "0123456789ABCDEF0", false},  // year 10
      {"AB" + std::string("390131235959") + "0123456789ABCDEF0", false},  // year 39
      {"AB" + std::string("240131245959") + "0123456789ABCDEF0", false},  // hour 24
      {"AB" + std::string("240131236059") + "0123456789ABCDEF0", false},  // minute 60
      {"Ab" + std::string("240131235959") + "0123456789ABCDEF0", false},  // lower-case letter
      {"AB" + std::string("240131235959") + "0123456789abcdef0", false},  // lower-case hex
      {"AB" + std::string("24013123595 ") + "0123456789ABCDEF0", false},  // blank in the date
      {kSerial + "1", false},                                             // no NUL in byte 31
  };
  const auto defects = DefectData(SampleTables(), 3);
  for (const Case& c : cases) {
    const FactoryBlock fb = DecodeFactoryBlock(Block(defects, SerialRecord(c.text)), 3);
    EXPECT_EQ(fb.status, FactoryBlockStatus::kOk) << c.text;
    EXPECT_EQ(fb.serialValid, c.valid) << c.text;
  }
  // A block that ends before its serial record keeps the lists only.
  auto block = Block(defects);
  // The length word does not count the serial record, so it still fits the shortened block and the
  // packed data is complete; just 31 of the 32 record bytes remain.
  block.resize(block.size() - 1);
  const FactoryBlock fb = DecodeFactoryBlock(block, 3);
  EXPECT_EQ(fb.status, FactoryBlockStatus::kOk);
  EXPECT_FALSE(fb.serialValid);
}

TEST(FactoryBlock, CorruptBlocksAreRefusedWhole) {
  const auto good = DefectData(SampleTables(), 3);
  auto with = [&](auto edit) {
    auto b = Block(good);
    edit(b);
    return b;
  };
  auto setU32 = [](std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  // The size without the serial record equals the length word, so n - 10 hides the last 10 bytes
  // of packed data.
  const size_t n = Block(good).size() - 32;
  // In the case that runs short, 2 points are promised and 1 is given; the zero counts of the next
  // tables then read as runs of length 0, so the second point never comes. The size case asks for
  // one byte more than 16 times the whole block, serial record included.
  struct Case {
    const char* what;
    std::vector<uint8_t> block;
    FactoryBlockStatus status;
  } cases[] = {
      {"table count differs", Block(DefectData(SampleTables(), 2)), FactoryBlockStatus::kBadFormat},
      {"data version", Block(DefectData(SampleTables(), 3, '1')), FactoryBlockStatus::kBadFormat},
      {"runs short of the count", Block(DefectData({{2, {{0, 0, {1}, {1}}}}, {0, {}}, {0, {}}}, 3)),
       FactoryBlockStatus::kBadFormat},
      {"run beyond the count", Block(DefectData({{1, {{0, 0, {1, 2}, {1, 2}}}}, {0, {}}, {0, {}}}, 3)),
       FactoryBlockStatus::kBadFormat},
      {"point count above 0x7FFF", Block(DefectData({{0x8000, {}}, {0, {}}, {0, {}}}, 3)),
       FactoryBlockStatus::kBadFormat},
      {"run bytes cut off", Block(std::vector<uint8_t>(good.begin(), good.end() - 1)), FactoryBlockStatus::kBadFormat},
      {"unpacked length too small", with([&](auto& b) { setU32(b, 5, static_cast<uint32_t>(good.size() - 1)); }),
       FactoryBlockStatus::kBzip2Error},
      {"unpacked length too large", with([&](auto& b) { setU32(b, 5, static_cast<uint32_t>(good.size() + 1)); }),
       FactoryBlockStatus::kBzip2Error},
      {"unpacked beyond 16 x block", with([&](auto& b) { setU32(b, 5, static_cast<uint32_t>(16 * b.size() + 1)); }),
       FactoryBlockStatus::kTooLarge},
      {"bzip2 data damaged", with([&](auto& b) { b[9 + 20] ^= 0x55; }), FactoryBlockStatus::kBzip2Error},
      {"length word beyond the block", with([&](auto& b) { setU32(b, 0, static_cast<uint32_t>(b.size() + 1)); }),
       FactoryBlockStatus::kNoLists},
      {"length word cuts the data", with([&](auto& b) { setU32(b, 0, static_cast<uint32_t>(n - 10)); }),
       FactoryBlockStatus::kBzip2Error},
      {"length word 8", with([&](auto& b) { setU32(b, 0, 8); }), FactoryBlockStatus::kNoLists},
      {"block version", with([&](auto& b) { b[4] = '1'; }), FactoryBlockStatus::kNoLists},
      {"block of 6 bytes", std::vector<uint8_t>{20, 0, 0, 0, '2', 0}, FactoryBlockStatus::kNoLists},
      {"erased EEPROM", std::vector<uint8_t>(256, 0xFF), FactoryBlockStatus::kNoLists},
  };
  for (const Case& c : cases) {
    const FactoryBlock fb = DecodeFactoryBlock(c.block, 3);
    EXPECT_EQ(fb.status, c.status) << c.what;
    EXPECT_TRUE(fb.tables.empty()) << c.what;
  }
}

// Without bin/skip the table is the resolution and skip has no effect. With it, resolution 0 stays
// at table 0, and a later resolution r has 2r - 1 for bin and 2r for skip: resolution 2 gives 3
// and 4.
TEST(FaultPointTableIndex, BinAndSkipModesUseTwoTablesPerResolution) {
  struct Case {
    int resolution;
    bool binSkip, skip;
    int table;
  } cases[] = {
      {0, false, false, 0}, {2, false, false, 2}, {2, false, true, 2}, {0, true, false, 0}, {0, true, true, 0},
      {1, true, false, 1},  {1, true, true, 2},   {2, true, false, 3}, {2, true, true, 4},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FaultPointTableIndex(c.resolution, c.binSkip, c.skip), c.table) << c.resolution << c.binSkip << c.skip;
}

// The expected values fit one rule for a 1000 x 800 frame: interpolate is 1 where at least two
// pixels lie on each side of the point. 997 has 998 and 999 to its right and gets 1; 998 has one
// and gets 0.
TEST(FaultPointPreparation, BorderRules) {
  struct Case {
    int32_t x, y;
    FaultPoint prepared;
  } cases[] = {
      {999, 400, {0, 400, 0}},                              // last column moves to 0
      {1000, 400, {0, 400, 0}},                             // outside
      {-3, 400, {0, 400, 0}},   {998, 400, {998, 400, 0}},  // within 2 of the edge
      {1, 400, {1, 400, 0}},    {0, 400, {0, 400, 0}},     {2, 400, {2, 400, 1}}, {997, 400, {997, 400, 1}},
      {500, 799, {500, 0, 0}},  {500, 798, {500, 798, 0}}, {500, 2, {500, 2, 1}}, {500, 1, {500, 1, 0}},
  };
  for (const Case& c : cases) {
    FaultPoint p{c.x, c.y, 0};
    PrepareFaultPointList({&p, 1}, 1000, 800);
    EXPECT_EQ(p, c.prepared) << c.x << "," << c.y;
  }
}

TEST(FaultPointLists, EmptyReadIsRetriedAndAGoodBlockSelects) {
  FaultPointLists lists(3);
  EXPECT_EQ(lists.ReadBlock({}), FactoryBlockStatus::kNotRead);
  EXPECT_FALSE(lists.BlockRead());
  EXPECT_EQ(lists.Count(0), -1);

  // x high 3 stands for 3 * 255 = 765, so the points are at x 765 + 232 = 997 and 765 + 100 = 865.
  ASSERT_EQ(lists.ReadBlock(Block(DefectData({{2, {{3, 0, {10, 100}, {232, 100}}}}, {0, {}}, {0, {}}}, 3))),
            FactoryBlockStatus::kOk);
  EXPECT_TRUE(lists.BlockRead());
  EXPECT_TRUE(lists.SerialValid());
  EXPECT_EQ(lists.Count(0), 2);
  EXPECT_EQ(lists.Count(1), 0);
  EXPECT_EQ(lists.Count(3), -1);

  lists.Select(0, 1000, 800);
  EXPECT_THAT(lists.Active(), ElementsAre(FaultPoint{997, 10, 1}, FaultPoint{865, 100, 1}));
  // A smaller frame of the same table gets its own marks: no point is left beyond it.
  lists.Select(0, 900, 800);
  EXPECT_THAT(lists.Active(), ElementsAre(FaultPoint{0, 10, 0}, FaultPoint{865, 100, 1}));
  // In a width of 867, the point at 865 has one column to its right, so it keeps its place but
  // loses the mark.
  EXPECT_THAT(lists.Prepared(0, 867, 800), ElementsAre(FaultPoint{0, 10, 0}, FaultPoint{865, 100, 0}));
  EXPECT_TRUE(lists.Prepared(4, 1000, 800).empty());
  lists.Select(7, 1000, 800);
  EXPECT_TRUE(lists.Active().empty());

  // A bad block drops everything, the active list included.
  lists.Select(0, 1000, 800);
  // The Select just before filled the active list, so the last check shows that the failed read
  // cleared it.
  EXPECT_EQ(lists.ReadBlock(Block(DefectData(SampleTables(), 2))), FactoryBlockStatus::kBadFormat);
  EXPECT_EQ(lists.Count(0), -1);
  EXPECT_TRUE(lists.Active().empty());
}

}  // namespace
}  // namespace brivo
