// Golden request sequences of the 2630 family: the chip's own requests on
// both revisions, the open, resolution, window, speed and stop sequences of
// each model, and the worked numbers of its timing, exposure and gain.
#include <gtest/gtest.h>

#include <algorithm>

#include "models/c2630/c2630_test_support.h"

namespace brivo::testing {
namespace {

// Pairs a device class with its product id, since a typed test suite takes types alone. The id
// picks the emulated camera and the model entry in the rig's SetUp.
template <class Dev, uint16_t kId>
struct Model {
  using Device = Dev;
  static constexpr uint16_t kProduct = kId;
};

template <class M>
class Family2630 : public Rig2630<typename M::Device> {
 protected:
  Family2630() : Rig2630<typename M::Device>(M::kProduct) {}
};

using Models = ::testing::Types<Model<CJv23V2, 0x1237>, Model<CJv24V2, 0x1235>, Model<CJv25V2, 0x1236>>;
TYPED_TEST_SUITE(Family2630, Models);

// What every model's sensor-mode load starts with, up to the identity poll.
TYPED_TEST(Family2630, OpenLoadsFormatModeTableAndPollsTheSensor) {
  this->Open();
  const uint8_t i = this->helper.resolution;
  const PylvexModel* m = this->dev->model;
  ASSERT_EQ(this->dev->OpenCamera(i), S_OK);
  const Seq got = this->Since();
  const bool jv25 = std::string(TypeParam::Device::kCode) == "Jv25V2";
  char id[16];
  // Jv23V2 answers its identity at sensor register 0x3000, the other two at register 0.
  std::snprintf(id, sizeof id, "id 0x%04X", std::string(TypeParam::Device::kCode) == "Jv23V2" ? 0x3000 : 0);
  const Seq head = Cat({{Format(m->res[i].width, m->res[i].height), Mode(2)}, ChipTable(jv25 ? 1 : 0), {id}});
  ASSERT_GE(got.size(), head.size());
  // Compares the head alone, because what follows the identity poll differs from model to model.
  EXPECT_EQ(Seq(got.begin(), got.begin() + static_cast<long>(head.size())), head);
  EXPECT_EQ(this->helper.calls.front(), "InitPipeLineStep1 " + std::to_string(i) + " " +
                                            std::to_string(m->res[i].width) + "x" + std::to_string(m->res[i].height));
  // Sizes sit in byte pairs, low byte first: 3664 columns read back as 80 in 0x2724 and 14 in
  // 0x2725, as 14 x 256 + 80 = 3664.
  EXPECT_EQ(this->device->ChipRegister(0x2724) | this->device->ChipRegister(0x2725) << 8, m->res[i].width);
  EXPECT_EQ(this->device->ChipRegister(0x2726) | this->device->ChipRegister(0x2727) << 8, m->res[i].height);
  // The stop hook sends nothing.
  this->Mark();
  this->dev->StopCamera();
  EXPECT_TRUE(this->Since().empty());
}

TYPED_TEST(Family2630, SilentSensorEndsTheOpenAfterTwoSecondsAndAWindowWriteStaysPending) {
  this->Open();
  this->device->SetSensorSilent(true);
  const uint64_t start = this->clock.NowNs();
  EXPECT_EQ(this->dev->OpenCamera(0), kChipTimeout);
  // Measured on the rig's virtual clock, so the two seconds pass through recorded pauses and not
  // in real time.
  const uint64_t ms = (this->clock.NowNs() - start) / 1000000;
  EXPECT_GT(ms, 2000u);
  EXPECT_LT(ms, 2200u);
  // The window write: a model with the poll reports it and leaves the window
  // pending (the next region step tries again); none sends mode 3.
  this->Mark();
  const bool polls = std::string(TypeParam::Device::kCode) != "Jv24V2";
  EXPECT_EQ(this->dev->WriteSensorRoi(RoiRect{}), polls ? kChipTimeout : S_OK);
  const Seq got = this->Since();
  // Jv24V2 has no poll in its window write, so it restarts the stream even while the sensor is
  // silent.
  EXPECT_EQ(std::count(got.begin(), got.end(), Mode(3)), polls ? 0 : 1);
  EXPECT_EQ(this->dev->LastWindowResult(), polls ? kChipTimeout : S_OK);
  EXPECT_EQ(this->dev->roiPending, polls ? 1 : 0);
  this->device->SetSensorSilent(false);
  if (polls) {
    RoiRect a{}, h{};
    this->Mark();
    this->dev->ApplyPendingRoi(&a, &h);
    const Seq again = this->Since();
    EXPECT_EQ(again.back(), Mode(3)) << "recovered on the next region step";
    EXPECT_EQ(this->dev->LastWindowResult(), S_OK);
  }
}

TYPED_TEST(Family2630, SystemInitAndFinishFollowTheRevision) {
  this->Open();
  EXPECT_EQ(this->dev->bSystemInit(1), S_FALSE);
  EXPECT_TRUE(this->Since().empty());
  this->dev->bSystemInit(3);
  EXPECT_EQ(this->Since(), (Seq{Mode(3)})) << "late revision: no wait";
  this->Mark();
  this->dev->bSystemInit(4);
  // The late revision pauses 10 ms before the stop query; the finish below follows the same
  // pattern.
  EXPECT_EQ(this->Since(), (Seq{Mode(4), P(10), "stop?"}));
  // A stream that never reports its stop: the bounded wait fails the call.
  this->device->SetStopNeverReported(true);
  this->Mark();
  EXPECT_LT(this->dev->bSystemInit(4), 0);
  const Seq tries = this->Since();
  // The device never reports the stop, so the count of queries is the bound of the wait itself.
  EXPECT_EQ(std::count(tries.begin(), tries.end(), "stop?"), 100);
  this->device->SetStopNeverReported(false);
  this->Mark();
  this->dev->bSysFini();
  EXPECT_EQ(this->Since(), (Seq{"fini", P(10), "stop?"}));

  // The early revision pauses instead of asking.
  this->dev->revision = 1;
  this->Mark();
  this->dev->bSystemInit(4);
  this->dev->bSystemInit(2);
  this->dev->bSystemInit(3);
  this->dev->bSysFini();
  EXPECT_EQ(this->Since(), (Seq{Mode(4), P(150), Mode(2), P(20), Mode(3), P(10), "fini", P(150)}));
}

TYPED_TEST(Family2630, ResolutionSwitchStopsReloadsAndRestarts) {
  this->Open();
  ASSERT_EQ(this->dev->OpenCamera(0), S_OK);
  this->Mark();
  // The port counts gain re-applications. One switch must add exactly one, since the reload writes
  // the sensor's tables again.
  const int gains = this->port.count;
  this->dev->SetResolution(0, false);
  EXPECT_TRUE(this->Since().empty()) << "the same index: nothing";
  this->dev->SetResolution(2, false);
  const Seq got = this->Since();
  ASSERT_GE(got.size(), 4u);
  EXPECT_EQ(got[0], Mode(4));
  EXPECT_EQ(got.back(), Mode(3));
  EXPECT_EQ(this->port.count, gains + 1);
  EXPECT_EQ(this->device->Width(), this->dev->model->res[2].width);
  // A failed load does not restart the stream; the window stays pending.
  this->device->SetSensorSilent(true);
  this->Mark();
  this->dev->SetResolution(1, false);
  const Seq failed = this->Since();
  // The restart is the last step of a switch, so a load that fails before it must leave no mode 3
  // behind.
  EXPECT_EQ(std::count(failed.begin(), failed.end(), Mode(3)), 0);
  EXPECT_EQ(this->dev->roiPending, 1);
}

// ---- Jv23V2 ------------------------------------------------------------------------------

class Jv23V2Sequences : public Rig2630<CJv23V2> {
 protected:
  Jv23V2Sequences() : Rig2630<CJv23V2>(0x1237) {}
};

TEST_F(Jv23V2Sequences, OpenAtFullResolution) {
  Open();
  helper.exposure = 150000;
  ASSERT_EQ(dev->OpenCamera(0), S_OK);
  // The sensor reads 8 columns and 8 rows more than the image: 92 to 3763 is 3672 columns for
  // 3664, 4 to 2759 is 2756 rows for 2748. The chip gets the same timing as byte pairs, low byte
  // first: 32 x 256 + 8 = 8200 in 0x2741 is the line length of 0x300C, and 11 x 256 + 196 = 3012
  // in 0x2745 is the value of 0x300A.
  const Seq timing = {S(0x0104, 0x0100), S(0x300C, 8200), S(0x0344, 92),     S(0x0348, 3763), S(0x0346, 4),
                      S(0x034A, 2759),   S(0x034C, 3672), S(0x034E, 2756),   S(0x3040, 577),  S(0x300A, 3012),
                      S(0x3170, 0x0071), S(0x0104, 0),    S(0x301A, 0x10DE), C(0x2741, 8),    C(0x2742, 32),
                      C(0x2743, 0xB0),   C(0x2744, 0x11), C(0x2745, 196),    C(0x2746, 11),   C(0x2747, 0),
                      C(0x2748, 1),      C(0x2749, 100),  C(0x274A, 0),      C(0x2710, 115),  C(0x2711, 100),
                      C(0x2712, 0),      C(0x2713, 116),  C(0x2714, 0),      C(0x2715, 224),  C(0x2716, 46),
                      C(0x2717, 240),    C(0x2718, 46),   C(0x2720, 4),      C(0x2721, 0),    C(0x2722, 4),
                      C(0x2723, 0),      C(0x2724, 80),   C(0x2725, 14),     C(0x2726, 188),  C(0x2727, 10)};
  // The count agrees with 84 units per microsecond over the line length: 150000 x 84 / 8200 =
  // 1536.6, rounded to 1537.
  const Seq clockStep = {S(0x0100, 1), S(0x0306, 56), S(0x0100, 0x0101), S(0x3012, 1537)};
  EXPECT_EQ(Since(), Cat({{Format(3664, 2748), Mode(2)},
                          ChipTable(0),
                          {"id 0x3000"},
                          SensorTable(m2630::kJv23V2TableA),
                          SensorTable(m2630::kJv23V2TableB),
                          timing,
                          clockStep,
                          {S(0x301D, 0x0100), S(0x301A, 0x50DC)}}));
}

TEST_F(Jv23V2Sequences, ExposureDoublesTheLineUntilTheCountFits) {
  Open();
  helper.speed = 3;
  ASSERT_EQ(dev->OpenCamera(0), S_OK);
  Mark();
  dev->SetExpoTime(2000000);
  // Here 2 s still fit the 16-bit count: 2000000 x 84 / 8200 = 20487.8, so the line length is left
  // alone.
  EXPECT_EQ(Since(), (Seq{S(0x3012, 20488)}));
  helper.resolution = 2;
  dev->SetResolution(0, false);  // nothing: index stored already
  helper.resolution = 0;
  dev->SetResolution(2, false);
  ASSERT_EQ(dev->LineLength(), 2040u);
  Mark();
  dev->SetExpoTime(2000000);
  // Over 2040 the count would be 82353, beyond 65535. One doubling gives 168000000 / 4080 = 41176.
  // The new line length goes out before the count that is based on it.
  EXPECT_EQ(Since(), (Seq{S(0x300C, 4080), S(0x3012, 41176)}));
  EXPECT_EQ(dev->LineLength(), 4080u) << "stays doubled until the next timing write";
}

TEST_F(Jv23V2Sequences, GainCodesSpeedStepAndWindowAlignment) {
  Open();
  dev->SetExpoAGain(100);
  // The four gain writes stand between 0x0104 = 0x0100 and 0x0104 = 0, the same bracket that
  // surrounds the timing writes of the open.
  EXPECT_EQ(Since(), (Seq{S(0x0104, 0x0100), S(0x3056, 0x1069), S(0x3058, 0x1077), S(0x305A, 0x10D2), S(0x305C, 0x1069),
                          S(0x0104, 0)}));
  EXPECT_EQ(m2630::Jv23GainCode(300), 0x11CE);
  // The double nearest 1.15 lies just below it, so the exact product is just under 345 and
  // truncates to 344. Rounding the product to a double first would give 345.
  EXPECT_EQ(m2630::Scaled(1.15, 300), 344u);
  Mark();
  // With no exposure the count is 0 whatever the line length, which leaves the clock step as the
  // part under test.
  helper.exposure = 0;
  dev->SetSpeed(1, false);
  EXPECT_EQ(Since(), (Seq{S(0x0100, 1), S(0x0306, 40), S(0x0100, 0x0101), S(0x3012, 0)}));
  // The window grows outwards and keeps the requested area inside: columns 100 to 200 become 96 to
  // 288, rows 101 to 151 become 100 to 152.
  const RoiRect a = dev->AlignRoi(RoiRect{100, 101, 200, 151});
  EXPECT_EQ(a.left, 96);
  EXPECT_EQ(a.right, 288);
  EXPECT_EQ(a.top, 100);
  EXPECT_EQ(a.bottom, 152);
}

TEST_F(Jv23V2Sequences, WindowWriteMirrorsTheOriginAndEndsWithTheRestart) {
  Open();
  ASSERT_EQ(dev->OpenCamera(0), S_OK);
  Mark();
  dev->WriteSensorRoi(RoiRect{1000, 600, 1400, 900});
  const Seq got = Since();
  EXPECT_EQ(got[0], Mode(4));
  // Index 3, because the late revision's stop takes three entries first: mode 4, the pause and the
  // stop query.
  EXPECT_EQ(got[3], Format(400, 300));
  // Columns are mirrored and rows are not. The sensor's first column follows from the right edge,
  // 3664 - 1400 + 92 = 2356, while the first row is just the top plus 4.
  EXPECT_NE(std::find(got.begin(), got.end(), S(0x0344, 3664 - 1400 + 92)), got.end());
  EXPECT_NE(std::find(got.begin(), got.end(), S(0x0346, 604)), got.end());
  // The sensor's restart writes must precede mode 3, which comes last.
  EXPECT_EQ(Seq(got.end() - 3, got.end()), (Seq{S(0x301D, 0x0100), S(0x301A, 0x50DC), Mode(3)}));
}

TEST_F(Jv23V2Sequences, EarlyRevisionClosePauses) {
  // Must come before Open, which otherwise finds the late revision. The close then waits 150 ms in
  // place of the stop query.
  Chip2630Device::SetRevision(*cam, 0);
  Open();
  dev->Close();
  const Seq got = Since();
  EXPECT_EQ(Seq(got.end() - 2, got.end()), (Seq{P(150), P(50)}));
}

// ---- Jv24V2 ------------------------------------------------------------------------------

class Jv24V2Sequences : public Rig2630<CJv24V2> {
 protected:
  Jv24V2Sequences() : Rig2630<CJv24V2>(0x1235) {}
};

TEST_F(Jv24V2Sequences, TimingAtSpeedsZeroAndFive) {
  Open();
  helper.speed = 0;
  ASSERT_EQ(dev->OpenCamera(0), S_OK);
  EXPECT_EQ(dev->LineLength(), 3325u);
  // Byte pairs again, low byte first: 12 x 256 + 253 = 3325 is the line length, 6 x 256 + 109 =
  // 1645 the third value.
  const uint16_t want[8] = {253, 12, 244, 0, 109, 6, 100, 0};
  for (uint16_t k = 0; k < 8; ++k) EXPECT_EQ(device->ChipRegister(static_cast<uint16_t>(0x2741 + k)), want[k]) << k;
  const Seq got = Since();
  EXPECT_NE(std::find(got.begin(), got.end(), S(0x0A, 0x8002)), got.end());
  EXPECT_NE(std::find(got.begin(), got.end(), S(0x05, 899)), got.end());

  helper.speed = 5;
  // A speed change takes effect on this model with the window write, so the new line length is
  // checked after it.
  dev->WriteSensorRoi(RoiRect{});
  EXPECT_EQ(dev->LineLength(), 2526u);
  EXPECT_EQ(device->ChipRegister(0x2745) | device->ChipRegister(0x2746) << 8, 1570u);
  EXPECT_EQ(device->ChipRegister(0x2747), 25u);
}

TEST_F(Jv24V2Sequences, ExposureCountsAndGainCodes) {
  Open();
  const struct {
    uint16_t speed;
    uint16_t n;
  } cases[] = {{0, 339}, {3, 1211}, {5, 1786}};
  for (const auto& c : cases) {
    helper.speed = c.speed;
    helper.exposure = 94000;
    // Sets the line length for the speed of this case; the count is derived from it, so it has to
    // come before the exposure. For speed 0, 94000 x 12 / 3325 = 339.2 gives 339.
    dev->WriteSensorRoi(RoiRect{});
    Mark();
    dev->SetExpoTime(94000);
    EXPECT_EQ(Since(), (Seq{S(0x09, c.n)})) << c.speed;
  }
  // Held at the register's top instead of wrapping.
  Mark();
  // At speed 5 these 5 s would need about 95000 lines, more than 16 bits hold.
  dev->SetExpoTime(5000000);
  EXPECT_EQ(Since(), (Seq{S(0x09, 0xFFFF)}));
  EXPECT_EQ(m2630::Jv24GainCode(100), 271);
  EXPECT_EQ(m2630::Jv24GainCode(500), 357);
}

TEST_F(Jv24V2Sequences, SpeedWaitsForTheWindowWriteWhichPausesAfterTheStop) {
  Open();
  ASSERT_EQ(dev->OpenCamera(0), S_OK);
  Mark();
  // Unlike Jv23V2, which writes its speed step at once, this model only marks the window as
  // pending.
  dev->SetSpeed(2, false);
  EXPECT_TRUE(Since().empty());
  EXPECT_EQ(dev->roiPending, 1);
  RoiRect a{}, h{};
  dev->ApplyPendingRoi(&a, &h);
  const Seq got = Since();
  EXPECT_EQ(Seq(got.begin(), got.begin() + 5), (Seq{Mode(4), P(10), "stop?", P(50), Format(2048, 1536)}));
  EXPECT_EQ(std::count(got.begin(), got.end(), "id 0x0000"), 0) << "no poll in the window write";
  EXPECT_NE(std::find(got.begin(), got.end(), S(0x0A, 0x8001)), got.end());
  EXPECT_EQ(got.back(), Mode(3));
}

// ---- Jv25V2 ------------------------------------------------------------------------------

class Jv25V2Sequences : public Rig2630<CJv25V2> {
 protected:
  Jv25V2Sequences() : Rig2630<CJv25V2>(0x1236) {}
};

TEST_F(Jv25V2Sequences, TimingByIndexAndMode) {
  Open();
  helper.speed = 0;
  helper.exposure = 70000;
  ASSERT_EQ(dev->OpenCamera(0), S_OK);
  const Seq got = Since();
  for (const auto& w : {S(0x01, 50), S(0x02, 10), S(0x03, 1951), S(0x04, 2607), S(0x09, 599)})
    EXPECT_NE(std::find(got.begin(), got.end(), w), got.end()) << w;
  EXPECT_EQ(dev->LineLength(), 3508u);
  // 13 x 256 + 180 = 3508, the line length checked above; the pair at 0x2745 makes 7 x 256 + 176 =
  // 1968.
  EXPECT_EQ(device->ChipRegister(0x2741), 180u);
  EXPECT_EQ(device->ChipRegister(0x2742), 13u);
  EXPECT_EQ(device->ChipRegister(0x2745), 176u);
  EXPECT_EQ(device->ChipRegister(0x2746), 7u);

  helper.speed = 6;
  dev->SetResolution(1, false);
  EXPECT_EQ(dev->LineLength(), 3296u);
  Mark();
  dev->SetExpoTime(70000);
  // The count is 70000 x 96 / 3296 = 2038.8, rounded to 2039. It fits in 0x09, and 0x08 is still
  // written, as 0.
  EXPECT_EQ(Since(), (Seq{S(0x08, 0), S(0x09, 2039)}));
  Mark();
  dev->SetSpeed(6, true);
  EXPECT_EQ(Only(Since(), "S 0x0011"), (Seq{S(0x11, 0x4001)}));

  for (const uint8_t mode : {uint8_t{1}, uint8_t{0}}) {
    helper.mode = mode;
    // Goes back to index 1 in each round, so that the switch to 2 is a change both times and the
    // timing is written for the mode just set.
    helper.resolution = 1;
    dev->SetResolution(2, false);
    EXPECT_EQ(dev->LineLength(), mode ? 1848u : 3848u);
  }
  // A mode change at a reduced resolution waits for the next window write.
  dev->roiPending = 0;
  Mark();
  dev->SetMode(1);
  EXPECT_TRUE(Since().empty());
  EXPECT_EQ(dev->roiPending, 1);
  EXPECT_EQ(helper.calls.back(), "SelectFaultPointsForSize");
}

TEST_F(Jv25V2Sequences, GainCodesAndTheRestartAfterAWindowWrite) {
  Open();
  dev->SetExpoAGain(100);
  EXPECT_EQ(Since(), (Seq{S(0x2B, 268), S(0x2C, 272), S(0x2D, 272), S(0x2E, 268)}));
  // As with 1.15, the doubles nearest 1.41 and 1.42 lie just below them, so 423 becomes 422 and
  // 426 becomes 425.
  EXPECT_EQ(m2630::Scaled(1.41, 300), 422u);
  EXPECT_EQ(m2630::Scaled(1.42, 300), 425u);
  Mark();
  dev->WriteSensorRoi(RoiRect{});
  const Seq got = Since();
  // Register 0x0B has to be written before the chip's mode 3, the place the 0x301A write has on
  // Jv23V2.
  EXPECT_EQ(Seq(got.end() - 2, got.end()), (Seq{S(0x0B, 1), Mode(3)}));
  // A window 40 columns wide comes back 80 wide, with its left edge kept at 0.
  const RoiRect a = dev->AlignRoi(RoiRect{0, 0, 40, 100});
  EXPECT_EQ(a.left, 0);
  EXPECT_EQ(a.right, 80);
}

}  // namespace
}  // namespace brivo::testing
