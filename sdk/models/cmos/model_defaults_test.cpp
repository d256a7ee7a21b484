#include "models/cmos/model_defaults.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "base/catalogue.h"

namespace brivo {
namespace {

TEST(CmosModelDefaults, EveryCmosModelHasOneRow) {
  EXPECT_EQ(kCmosModelCount, 29u);
  std::set<std::string> codes;
  for (const CmosModelDefaults& d : kCmosModels) {
    EXPECT_TRUE(codes.insert(d.code).second) << d.code;
    EXPECT_EQ(d.bulkBlock % 512, 0u) << d.code << ": zero-copy buffers need whole 512-byte packets";
    EXPECT_LE(d.transfers, 25u) << d.code;
    EXPECT_GE(d.matrix, 'A');
    EXPECT_LE(d.matrix, 'P');
    EXPECT_LE(d.exposure.min, d.exposure.def);
    EXPECT_LE(d.exposure.def, d.exposure.max);
    EXPECT_LE(d.gain.min, d.gain.def);
    EXPECT_LE(d.gain.def, d.gain.max);
    EXPECT_EQ(d.layout2630, d.family == CmosFamily::k2630) << d.code;
  }
}

// The factory values fit the catalogue records: the start resolution exists,
// the frame buffer holds the full resolution, the start speed is allowed.
TEST(CmosModelDefaults, AgreeWithTheCatalogue) {
  RegisterAllModels();
  const ModelEntry* jv29 = FindModelByProductId(0x6310);
  const ModelEntry* jv30 = FindModelByProductId(0x6510);
  ASSERT_TRUE(jv29 && jv30);
  for (auto [entry, code] : {std::pair{jv29, "Jv29"}, std::pair{jv30, "Jv30"}}) {
    const CmosModelDefaults* d = FindCmosModelDefaults(code);
    ASSERT_NE(d, nullptr);
    EXPECT_LT(d->startResolution, entry->model->preview);
    EXPECT_GE(d->frameBuffer, entry->model->res[0].width * entry->model->res[0].height);
    EXPECT_LE(d->startSpeed, entry->model->maxspeed);
  }
}

TEST(CmosModelDefaults, RowsTheModelsDependOn) {
  const CmosModelDefaults* jv29 = FindCmosModelDefaults("ImplJv29");
  ASSERT_NE(jv29, nullptr);
  EXPECT_EQ(jv29, FindCmosModelDefaults("Jv29"));
  EXPECT_EQ(jv29->startResolution, 1);
  EXPECT_EQ(jv29->startSpeed, 5);
  EXPECT_EQ(jv29->bulkBlock, 131072u);
  EXPECT_EQ(jv29->endpoint, 2);
  EXPECT_EQ(jv29->gain.max, 500);
  EXPECT_DOUBLE_EQ(MatrixOf(*jv29).m[0], 1.464067);
  EXPECT_DOUBLE_EQ(MatrixOf(*jv29).m[8], 1.928278);

  const CmosModelDefaults* jv30 = FindCmosModelDefaults("Jv30");
  ASSERT_NE(jv30, nullptr);
  EXPECT_EQ(jv30->bulkBlock, 82944u);
  EXPECT_EQ(jv30->initialWb.r, 334u);
  EXPECT_DOUBLE_EQ(MatrixOf(*jv30).m[3], -0.286934);

  // Jv20 and Jv34 share a matrix but not their start resolution.
  const CmosModelDefaults* jv20 = FindCmosModelDefaults("Jv20");
  const CmosModelDefaults* jv34 = FindCmosModelDefaults("Jv34");
  ASSERT_TRUE(jv20 && jv34);
  EXPECT_EQ(jv20->matrix, jv34->matrix);
  EXPECT_EQ(jv20->startResolution, 0);
  EXPECT_EQ(jv34->startResolution, 2);

  // Zeros in the default answer, yet the helper starts at unity gains.
  const CmosModelDefaults* jv18 = FindCmosModelDefaults("Jv18");
  ASSERT_NE(jv18, nullptr);
  EXPECT_EQ(jv18->defaultWb.r + jv18->defaultWb.g + jv18->defaultWb.b, 0u);
  EXPECT_EQ(jv18->initialWb.g, 256u);

  EXPECT_EQ(FindCmosModelDefaults("Jv99"), nullptr);
  EXPECT_EQ(FindCmosModelDefaults(nullptr), nullptr);
}

// Its sensor is programmed to a black of 0: the darkest codes are shadows, not black.
TEST(CmosModelDefaults, LinearCurveKeepsTheDarkestCodes) {
  const uint8_t* curve = LinearCurve8(*FindCmosModelDefaults("Jv29"));
  ASSERT_NE(curve, nullptr);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(curve[i], i) << i;
  EXPECT_EQ(LinearCurve8(*FindCmosModelDefaults("Jv22")), nullptr);
  EXPECT_EQ(LinearCurve8(*FindCmosModelDefaults("Jv27V2")), nullptr);
}

}  // namespace
}  // namespace brivo
