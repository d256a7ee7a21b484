// The defective-pixel lists of a camera: read from the factory block of the
// emulated camera's EEPROM at the first start, selected per resolution and mode.
#include <bzlib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <string>
#include <vector>

#include "camera/camera_test_support.h"

namespace brivo {
namespace {

using camtest::CameraFixture;
using camtest::CameraHandle;
using camtest::MakeTestModel;

void PutU32(std::vector<uint8_t>& v, uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}

// One list of single-point runs: (x, y) with x, y = high * 255 + low.
std::vector<uint8_t> Table(const std::vector<std::pair<int, int>>& points) {
  std::vector<uint8_t> t;
  PutU32(t, static_cast<uint32_t>(points.size()));
  for (const auto& [x, y] : points)
    t.insert(t.end(), {static_cast<uint8_t>(x / 255), static_cast<uint8_t>(y / 255), 1, 0,
                       static_cast<uint8_t>(y % 255), static_cast<uint8_t>(x % 255)});
  return t;
}

const char kSerial[] =
    "AB240131235959"
    "0123456789ABCDEF0";

// Length word, version, decompressed length, bzip2 data, serial record.
std::vector<uint8_t> FactoryBlock(const std::vector<std::vector<uint8_t>>& tables, uint16_t tableCount) {
  std::vector<uint8_t> data{'2', static_cast<uint8_t>(tableCount), static_cast<uint8_t>(tableCount >> 8)};
  for (const auto& t : tables) data.insert(data.end(), t.begin(), t.end());
  std::vector<uint8_t> packed(data.size() + 1000);
  unsigned int len = static_cast<unsigned int>(packed.size());
  EXPECT_EQ(BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(packed.data()), &len, reinterpret_cast<char*>(data.data()),
                                     static_cast<unsigned int>(data.size()), 9, 0, 0),
            BZ_OK);
  packed.resize(len);
  std::vector<uint8_t> b;
  PutU32(b, static_cast<uint32_t>(9 + packed.size()));
  b.push_back('2');
  PutU32(b, static_cast<uint32_t>(data.size()));
  b.insert(b.end(), packed.begin(), packed.end());
  b.insert(b.end(), kSerial, kSerial + 32);  // with its NUL
  return b;
}

struct Pt {
  int32_t x, y, interpolate;
  bool operator==(const Pt&) const = default;
};

std::vector<Pt> Active(PLHlperBase& h) {
  std::vector<Pt> v;
  if (auto list = h.ActiveFaultPoints())
    for (const FaultPoint& p : *list) v.push_back({p.x, p.y, p.interpolate});
  return v;
}

void Select(PLHlperBase& h, uint32_t resolution, int32_t w, int32_t ht) {
  h.resolutionIndex = resolution;
  h.procWidth = w;
  h.procHeight = ht;
  h.SelectFaultPoints();
}

class DefectLists : public CameraFixture {
 protected:
  void Burn(const std::vector<uint8_t>& block) {
    std::fill(emu->FactoryEeprom().begin(), emu->FactoryEeprom().end(), 0xFF);
    std::copy(block.begin(), block.end(), emu->FactoryEeprom().begin());
  }
};

TEST_F(DefectLists, ReadAtFirstStartAndSelectedPerResolutionWithTheBorderRules) {
  Burn(FactoryBlock({Table({{275, 10}, {639, 100}, {638, 100}, {1, 5}, {2, 2}}), Table({{100, 100}}), Table({})}, 3));
  CameraHandle h(Build(MakeTestModel(0)));
  PLHlperBase& helper = *Impl(h.get());
  EXPECT_TRUE(helper.faultPointsRead);

  // Sorted by y, then x; the last column moves to 0, two pixels from an edge are not interpolated.
  Select(helper, 0, 640, 480);
  EXPECT_EQ(Active(helper), (std::vector<Pt>{{2, 2, 1}, {1, 5, 0}, {275, 10, 1}, {638, 100, 0}, {0, 100, 0}}));
  Select(helper, 1, 320, 240);
  EXPECT_EQ(Active(helper), (std::vector<Pt>{{100, 100, 1}}));
  Select(helper, 2, 160, 120);
  EXPECT_TRUE(Active(helper).empty());
  // A still of resolution 0 at a smaller frame gets its own prepared copy.
  const auto still = helper.PrepareFaultPoints(0, 300, 200);
  ASSERT_EQ(still.size(), 5u);
  EXPECT_EQ(still[4].x, 0);  // 638 lies outside a 300-wide frame

  char sn[32];
  IPylvexSerialNumber* serial = nullptr;
  ASSERT_EQ(h->QueryInterface(IID_IPylvexSerialNumber, reinterpret_cast<void**>(&serial)), S_OK);
  ASSERT_EQ(serial->get_SerialNumber(sn), S_OK);
  EXPECT_EQ(std::string(sn, 31), std::string(kSerial, 31));
}

TEST_F(DefectLists, BinAndSkipModesUseTheirOwnTables) {
  // Resolution 0 has table 0; resolution r > 0 has 2r - 1 (bin) and 2r (skip).
  std::vector<std::vector<uint8_t>> tables;
  for (int t = 0; t < 5; ++t) tables.push_back(Table({{10 + t, 20}}));
  Burn(FactoryBlock(tables, 5));
  CameraHandle h(Build(MakeTestModel(PYLVEX_FLAG_BINSKIP_SUPPORTED)));
  PLHlperBase& helper = *Impl(h.get());
  const struct {
    uint32_t resolution;
    int32_t skip;
    int32_t x;
  } cases[] = {{0, 0, 10}, {0, 1, 10}, {1, 0, 11}, {1, 1, 12}, {2, 0, 13}, {2, 1, 14}};
  for (const auto& c : cases) {
    helper.skip = c.skip;
    Select(helper, c.resolution, 160, 120);
    ASSERT_EQ(Active(helper).size(), 1u);
    EXPECT_EQ(Active(helper)[0].x, c.x) << "resolution " << c.resolution << " skip " << c.skip;
  }
  // A mode change at resolution 0 keeps the selection.
  helper.skip = 0;
  Select(helper, 2, 160, 120);
  helper.resolutionIndex = 0;
  helper.skip = 1;
  helper.SelectFaultPointsForSize();
  EXPECT_EQ(Active(helper)[0].x, 13);
}

TEST_F(DefectLists, AnEmptyEepromIsReadAgainAtTheNextPipelineStart) {
  CameraHandle h(Build(MakeTestModel(0)));  // the emulator's EEPROM is all 0xFF: no block
  PLHlperBase& helper = *Impl(h.get());
  EXPECT_FALSE(helper.faultPointsRead);
  char sn[32];
  IPylvexSerialNumber* serial = nullptr;
  ASSERT_EQ(h->QueryInterface(IID_IPylvexSerialNumber, reinterpret_cast<void**>(&serial)), S_OK);
  EXPECT_EQ(serial->get_SerialNumber(sn), E_FAIL);

  Burn(FactoryBlock({Table({{50, 60}}), Table({}), Table({})}, 3));
  helper.InitPipeLineStep2();
  EXPECT_TRUE(helper.faultPointsRead);
  EXPECT_EQ(Active(helper), (std::vector<Pt>{{50, 60, 1}}));
  EXPECT_EQ(serial->get_SerialNumber(sn), S_OK);
}

TEST_F(DefectLists, ATableCountOtherThanTheModelsRejectsEveryListButKeepsTheSerial) {
  Burn(FactoryBlock({Table({{50, 60}}), Table({})}, 2));
  CameraHandle h(Build(MakeTestModel(0)));  // three resolutions: three tables
  PLHlperBase& helper = *Impl(h.get());
  EXPECT_TRUE(helper.faultPointsRead);
  Select(helper, 0, 640, 480);
  EXPECT_TRUE(Active(helper).empty());
  EXPECT_TRUE(helper.serialRead);
}

}  // namespace
}  // namespace brivo

namespace brivo {
namespace {

void NoEvent(uint32_t, void*) {}

TEST_F(DefectLists, TheGrabberRepairsEveryStreamedFrame) {
  // One defect well inside the frame: replaced by the mean of the samples two
  // pixels left, right, up and down of it.
  Burn(FactoryBlock({Table({{101, 57}}), Table({}), Table({})}, 3));
  CameraHandle h(Build(MakeTestModel(0)));
  Impl(h.get())->rawMode = true;
  ASSERT_EQ(h->Start(nullptr, nullptr, nullptr, nullptr, nullptr, &NoEvent, nullptr, 0), S_OK);
  std::vector<uint8_t> frame(640 * 480, 0);
  PylvexFrameInfoV2 info{};
  HRESULT hr = E_PENDING;
  for (int i = 0; i < 2000 && hr != S_OK; ++i) {
    hr = h->PullImageWithRowPitchV2(frame.data(), 8, -1, &info);
    if (hr != S_OK) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  h->Stop();
  ASSERT_EQ(hr, S_OK);
  ASSERT_EQ(info.width, 640u);
  auto at = [&](int x, int y) { return static_cast<unsigned>(frame[static_cast<size_t>(y) * 640 + x]); };
  const unsigned mean = (at(99, 57) + at(103, 57) + at(101, 55) + at(101, 59)) >> 2;
  EXPECT_EQ(at(101, 57), mean);
}

}  // namespace
}  // namespace brivo
