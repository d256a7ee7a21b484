// Jv27V2 as the camera receives its programming: byte registers, the
// exposure's longer lines for long times.
#include "models/cmos/jv27v2.h"

#include <gtest/gtest.h>

#include "models/cmos/cmos_test_support.h"

namespace brivo {
namespace {

using testing::Cat;
using testing::P;
using testing::Seq;
using testing::W;

class Jv27V2 : public testing::CmosRig<CJv27V2> {
 protected:
  Jv27V2() : CmosRig(0x11FC, "Jv27V2") {}
  static Seq Table(const uint16_t* t, size_t words) {
    Seq s;
    // Tables are pairs of register and value; a pair whose register is kTablePause is a wait, its
    // value in milliseconds, not a write.
    for (size_t i = 0; i < words; i += 2) s.push_back(t[i] == kTablePause ? P(t[i + 1]) : W(t[i], t[i + 1]));
    return s;
  }
};

TEST_F(Jv27V2, StartWritesTablesWindowLineAndExposure) {
  Open();
  helper.speed = 2;
  helper.exposure = 10000;
  ASSERT_EQ(dev->OpenCamera(1), S_OK);
  const Seq init = Table(jv27v2::kInitTable, std::size(jv27v2::kInitTable));
  ASSERT_EQ(init.size(), 121u);
  EXPECT_EQ(init.front(), W(0x0103, 1));
  EXPECT_EQ(init.back(), W(0x0100, 1));
  // Line 3000: (480000 + 1500) / 3000 = 160 lines, 2560 sixteenths.
  EXPECT_EQ(Since(),
            Cat({{W(0x0103, 1), P(10)},
                 init,
                 Table(jv27v2::kSecondTable, std::size(jv27v2::kSecondTable)),
                 {W(0x3208, 5), W(0x3209, 0), W(0x320A, 2), W(0x320B, 0xD0), W(0x3210, 0), W(0x3211, 3), W(0x3212, 0),
                  W(0x3213, 3)},
                 {W(0x320C, 0x0B), W(0x320D, 0xB8), W(0x3E01, 10), W(0x3E02, 0), W(0x320E, 3), W(0x320F, 0xE8)},
                 {W(0x3228, 0)}}));
  Mark();
  dev->StopCamera();
  EXPECT_EQ(Since(), (Seq{W(0x0103, 1), P(10)}));
}

TEST_F(Jv27V2, ExposureLinesFrameLengthAndLongerLines) {
  Open();
  struct Case {
    uint16_t level;
    uint32_t us;
    Seq writes;
  };
  // Level 0 has a line of 6000, so 10000 us is 480000 / 6000 = 80 lines, 1280 sixteenths or
  // 0x0500. A frame of 1000 is kept until the exposure plus 6 lines exceeds it.
  const Case cases[] = {
      {0, 10000, {W(0x3E01, 5), W(0x3E02, 0), W(0x320E, 3), W(0x320F, 0xE8)}},
      {0, 100, {W(0x3E01, 0), W(0x3E02, 96), W(0x320E, 3), W(0x320F, 0xE8)}},  // at least 6 lines
      // 1000 lines: the frame grows to 1006.
      {0, 125000, {W(0x3E01, 62), W(0x3E02, 0x80), W(0x320E, 3), W(0x320F, 0xEE)}},
      // 32000 lines at 3000: three doublings to 24000, 4000 lines, frame 4006.
      {2, 2000000, {W(0x320C, 0x5D), W(0x320D, 0xC0), W(0x3E01, 250), W(0x3E02, 0), W(0x320E, 0x0F), W(0x320F, 0xA6)}},
  };
  for (const Case& c : cases) {
    // Forced so that each case starts from its base line, even at an unchanged level. The line
    // registers then appear in the list just when the exposure lengthens the line.
    dev->SetSpeed(c.level, true);
    Mark();
    ASSERT_EQ(dev->SetExpoTime(c.us), S_OK);
    EXPECT_EQ(Since(), c.writes) << c.us;
  }
  Mark();
  ASSERT_EQ(dev->SetExpoAGain(100), S_OK);
  ASSERT_EQ(dev->SetExpoAGain(500), S_OK);
  EXPECT_EQ(Since(), (Seq{W(0x3E08, 0), W(0x3E09, 16), W(0x3E08, 0), W(0x3E09, 80)}));
  Mark();
  dev->SetResolution(0, true);
  EXPECT_TRUE(Since().empty());
}

}  // namespace
}  // namespace brivo
