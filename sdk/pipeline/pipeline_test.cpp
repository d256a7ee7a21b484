#include "pipeline/pipeline.h"

#include <gtest/gtest.h>

#include <cstring>

#include "base/process.h"
#include "pipeline/tables.h"

namespace brivo {
namespace {

PipeLineConfig Config(uint64_t flags = PYLVEX_FLAG_RAW12, int32_t w = 1000, int32_t h = 500) {
  PipeLineConfig c;
  c.modelFlags = flags;
  c.supported[0] = true;
  c.supported[kFormatRaw12] = (flags & PYLVEX_FLAG_RAW12) != 0;
  c.outWidth = c.procWidth = c.fullWidth = w;
  c.outHeight = c.procHeight = c.fullHeight = h;
  c.gainMin = 100;
  c.gainMax = 5000;
  c.gainDef = 150;
  c.timeMin = 13;
  c.timeMax = 15000000;
  c.timeDef = 10000;
  return c;
}

TEST(SettingsRecord, StoredFormIsLittleEndianAtFixedOffsets) {
  PipeLineSettings s;
  std::memset(&s, 0, sizeof s);
  s.processFlags = 0xA1;
  s.aeTarget = 0xB2;
  s.aeGain = 0x1234;
  s.exposureTime = 0x01020304;
  s.hue = -2;
  s.wbSecond = 0xCAFEBABE;
  s.levelHigh[3] = 0x77;
  s.aeRect.bottom = 0x0A0B0C0D;
  s.vignetAmount = 1.5;
  s.lightFrequency = 1;
  s.featureFlags = 0x80000100;
  s.abbRect.left = 0x11223344;
  s.blackBalance[2] = 0xBEEF;
  s.aePolicy = 3;
  s.aeThreshold = 0x0F0E0D0C;

  uint8_t b[kSettingsBytes];
  EncodeSettings(s, b);
  EXPECT_EQ(b[0], 0xA1);
  EXPECT_EQ(b[1], 0xB2);
  EXPECT_EQ(b[2], 0x34);
  EXPECT_EQ(b[3], 0x12);
  EXPECT_EQ(b[8], 0x04);
  EXPECT_EQ(b[11], 0x01);
  EXPECT_EQ(b[12], 0xFE);
  EXPECT_EQ(b[15], 0xFF);
  EXPECT_EQ(b[44], 0xBE);
  EXPECT_EQ(b[47], 0xCA);
  EXPECT_EQ(b[55], 0x77);
  EXPECT_EQ(b[68], 0x0D);
  uint64_t bits;
  std::memcpy(&bits, &s.vignetAmount, 8);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(b[92 + i], static_cast<uint8_t>(bits >> (8 * i))) << i;
  EXPECT_EQ(b[108], 1);
  EXPECT_EQ(b[115], 0x80);
  EXPECT_EQ(b[116], 0x44);
  EXPECT_EQ(b[136], 0xEF);
  EXPECT_EQ(b[137], 0xBE);
  EXPECT_EQ(b[138], 3);
  EXPECT_EQ(b[140], 0x0C);
  EXPECT_EQ(b[143], 0x0F);
  // On this host the record is its own stored form.
  EXPECT_EQ(std::memcmp(b, &s, kSettingsBytes), 0);

  PipeLineSettings back;
  DecodeSettings(b, &back);
  EXPECT_EQ(std::memcmp(&back, &s, kSettingsBytes), 0);
}

TEST(PipeLineInit, DefaultsFollowTheModelAndTheOpenParameters) {
  struct Case {
    const char* what;
    uint64_t flags;
    bool tempTint;
    uint8_t cgDefault;
    bool lowNoise;
    int32_t chrome;
    uint32_t wb0, wb1, features;
  } cases[] = {
      {"colour, temperature", 0, true, 1, false, 0, 6503, 1000, 0x100},
      {"mono, gains", PYLVEX_FLAG_MONO, false, 1, false, 1, 0x00800080, 128, 0x100},
      {"conversion gain 2, low noise", PYLVEX_FLAG_CG | PYLVEX_FLAG_LOW_NOISE, true, 2, true, 0, 6503, 1000,
       0x100 | 0x200 | 0x4000},
      {"conversion gain 1, low noise off", PYLVEX_FLAG_CG | PYLVEX_FLAG_LOW_NOISE, true, 1, false, 0, 6503, 1000,
       0x100 | 0x40},
  };
  for (const Case& c : cases) {
    PipeLineConfig cfg = Config(c.flags);
    cfg.tempTintMode = c.tempTint;
    cfg.cgDefault = c.cgDefault;
    cfg.lowNoiseDefault = c.lowNoise;
    cfg.aeDefault = 0;
    auto pl = PL_Init<uint8_t>(cfg);
    ASSERT_TRUE(pl) << c.what;
    const PipeLineSettings& s = pl->settings;
    EXPECT_EQ(s.processFlags, 0x3F) << c.what;
    EXPECT_EQ(s.aeTarget, 120) << c.what;
    EXPECT_EQ(s.aeGain, 150) << c.what;
    EXPECT_EQ(s.autoExposure, 0) << c.what;
    EXPECT_EQ(s.exposureTime, 10000u) << c.what;
    EXPECT_EQ(s.saturation, 128) << c.what;
    EXPECT_EQ(s.gamma, 100) << c.what;
    EXPECT_EQ(s.chrome, c.chrome) << c.what;
    EXPECT_EQ(s.wbFirst, c.wb0) << c.what;
    EXPECT_EQ(s.wbSecond, c.wb1) << c.what;
    EXPECT_EQ(s.featureFlags, c.features) << c.what;
    EXPECT_EQ(s.levelHigh[0], 255) << c.what;
    EXPECT_EQ(s.aeRect.right, 6000000) << c.what;
    EXPECT_EQ(s.abbRect.top, 4000000) << c.what;
    EXPECT_DOUBLE_EQ(s.vignetMidPoint, 0.125) << c.what;
    EXPECT_EQ(s.lightFrequency, 2) << c.what;
    EXPECT_EQ(s.aePolicy, 1) << c.what;
    EXPECT_EQ(s.aeThreshold, 5) << c.what;
  }
}

TEST(PipeLineInit, GeometryTablesAndInstance) {
  auto pl = PL_Init<uint8_t>(Config(0, 1000, 500));
  ASSERT_TRUE(pl);
  // The centre fifth of the processing image.
  EXPECT_EQ(pl->aeRect.left, 400);
  EXPECT_EQ(pl->aeRect.right, 600);
  EXPECT_EQ(pl->aeRect.top, 200);
  EXPECT_EQ(pl->aeRect.bottom, 300);
  EXPECT_EQ(pl->sampleBits, 8);
  EXPECT_EQ(pl->wbLut[0].size(), 256u);
  EXPECT_EQ(pl->wbLut[2][200], 200);
  EXPECT_DOUBLE_EQ(pl->luma[1][100], 100 * 0.587);
  EXPECT_EQ(pl->yuvLuma[0], -18);  // trunc(1.164 * -16)
  EXPECT_EQ(pl->yuvLuma[255], 278);
  EXPECT_EQ(pl->gain[0], 256);
  EXPECT_TRUE(pl->scratch.empty());  // same sizes, 8-bit output

  auto wide = PL_Init<uint16_t>(Config(PYLVEX_FLAG_RAW12));
  ASSERT_TRUE(wide);
  EXPECT_EQ(wide->sampleBits, 12);
  EXPECT_EQ(wide->wbLut[0].size(), 65536u);
  EXPECT_EQ(wide->wbLut[1][4095], 4095);
  // A 16-bit pipeline with 8-bit RGB output needs the scratch frame, in
  // 16-bit samples: the chain works in it before it converts to bytes.
  EXPECT_EQ(wide->scratch.size(), 500u * 6000u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(wide->scratch.data()) % 1024, 0u);

  PipeLineConfig ccd = Config(0, 640, 480);
  ccd.procWidth = 2048;
  ccd.procHeight = 240;
  auto other = PL_Init<uint8_t>(ccd);
  ASSERT_TRUE(other);
  EXPECT_EQ(other->scratch.size(), 240u * 6144u);  // the larger of the two frames

  EXPECT_FALSE(PL_Init<uint8_t>(Config(0, 0, 500)));

  // Which instance a format gets.
  EXPECT_FALSE(UsesWidePipeline(0, kFormatRaw12));  // all raw formats 8-bit
  EXPECT_FALSE(UsesWidePipeline(PYLVEX_FLAG_RAW12, kFormatRaw8));
  EXPECT_TRUE(UsesWidePipeline(PYLVEX_FLAG_RAW12, kFormatRaw12));
  EXPECT_TRUE(UsesWidePipeline(PYLVEX_FLAG_GMCY12, kFormatGmcy12));
  EXPECT_FALSE(UsesWidePipeline(PYLVEX_FLAG_RAW16, kFormatPacked16));
}

TEST(PipeLineSettingsOps, PutCorrectsTheRecord) {
  auto pl = PL_Init<uint8_t>(Config(0));
  PipeLineSettings s;
  PL_DefaultSettings(pl.get(), &s);
  s.aeTarget = 0;
  s.gamma = 5;
  s.contrast = 300;
  s.hue = -500;
  s.saturation = 999;
  s.wbFirst = 100;
  s.wbSecond = 0xFFFFFFFF;  // a negative tint
  s.vignetMidPoint = 0.9;
  s.abbRect = {5000000, 1000, 5000000, 2000};  // empty width
  s.aeRect = {5000000, 1000, 5000000, 2000};
  s.processFlags = 0xFF;  // a record cannot claim workers this pipeline lacks
  ASSERT_EQ(PL_PutSettings(pl.get(), &s), 1);
  const PipeLineSettings& got = pl->settings;
  EXPECT_EQ(got.processFlags, 0x3F);
  EXPECT_EQ(got.aeTarget, 16);
  EXPECT_EQ(got.gamma, 20);
  EXPECT_EQ(got.contrast, 100);
  EXPECT_EQ(got.hue, -180);
  EXPECT_EQ(got.saturation, 255);
  EXPECT_EQ(got.wbFirst, 2000u);
  EXPECT_EQ(got.wbSecond, 200u);
  EXPECT_DOUBLE_EQ(got.vignetMidPoint, 0.25);
  EXPECT_EQ(got.abbRect.left, 4000000);
  EXPECT_EQ(got.abbRect.bottom, 6000000);
  EXPECT_EQ(got.aeRect.left, 5000000);  // the auto-exposure window is kept as given
  EXPECT_EQ(got.aeRect.right, 5000000);

  s.aeTarget = 250;
  ASSERT_EQ(PL_PutSettings(pl.get(), &s), 1);
  EXPECT_EQ(pl->settings.aeTarget, 220);

  EXPECT_EQ(PL_PutSettings(nullptr, &s), 0);
  EXPECT_EQ(PL_PutSettings(pl.get(), nullptr), 0);
  EXPECT_EQ(PL_GetSettings(pl.get(), nullptr), 0);
}

TEST(PipeLineSettingsOps, MonoRecordKeepsNeutralColour) {
  auto pl = PL_Init<uint8_t>(Config(PYLVEX_FLAG_MONO));
  PipeLineSettings s;
  PL_DefaultSettings(pl.get(), &s);
  s.saturation = 40;
  s.wbFirst = 9000;
  s.chrome = 0;
  PL_PutSettings(pl.get(), &s);
  EXPECT_EQ(pl->settings.saturation, 128);
  EXPECT_EQ(pl->settings.wbFirst, 6503u);
  EXPECT_EQ(pl->settings.wbSecond, 1000u);
  EXPECT_EQ(pl->settings.chrome, 1);
}

TEST(PipeLineSettingsOps, GetPutRoundTripThroughPixelWindows) {
  auto pl = PL_Init<uint8_t>(Config(0, 1000, 500));
  PipeLineSettings s;
  PL_DefaultSettings(pl.get(), &s);
  s.hue = 33;
  s.flip = 3;
  s.exposureTime = 77777;
  s.aeGain = 321;
  s.aeRect = {1000000, 2000000, 9000000, 8000000};
  s.awbRect = {0, 0, 5000000, 5000000};
  s.blackBalance[1] = 9;
  PL_PutSettings(pl.get(), &s);
  // Windows are held in processing pixels.
  EXPECT_EQ(pl->aeRect.left, 100);
  EXPECT_EQ(pl->aeRect.bottom, 400);
  EXPECT_EQ(pl->expoTime, 77777u);
  EXPECT_EQ(pl->expoGain, 321);

  PipeLineSettings back;
  ASSERT_NE(PL_GetSettings(pl.get(), &back), 0);
  EXPECT_EQ(std::memcmp(&back, &s, sizeof s), 0);

  // Gain mode: the current gains travel in the two white-balance words.
  PipeLineConfig cfg = Config(0);
  cfg.tempTintMode = false;
  auto rgb = PL_Init<uint8_t>(cfg);
  PL_DefaultSettings(rgb.get(), &s);
  s.wbFirst = 100 | (140u << 16);
  s.wbSecond = 300;  // clamped to 255
  PL_PutSettings(rgb.get(), &s);
  EXPECT_EQ(rgb->gain[0], 100);
  EXPECT_EQ(rgb->gain[1], 140);
  EXPECT_EQ(rgb->gain[2], 255);
  PL_GetSettings(rgb.get(), &back);
  EXPECT_EQ(back.wbFirst, 100u | (140u << 16));
  EXPECT_EQ(back.wbSecond, 255u);
}

TEST(PipeLineByteOrder, SiteTableFollowsTheOrder) {
  auto pl = PL_Init<uint8_t>(Config(0));
  PL_SetByteOrder(pl.get(), false);
  // GBRG: G B / R G with red 0 and blue 2.
  EXPECT_EQ(pl->siteTable[0], 1);
  EXPECT_EQ(pl->siteTable[1], 2);
  EXPECT_EQ(pl->siteTable[2], 0);
  EXPECT_EQ(pl->siteTable[5], 1);  // RGGB top right
  PL_SetByteOrder(pl.get(), true);
  EXPECT_TRUE(pl->bgr);
  EXPECT_EQ(pl->siteTable[1], 0);
  EXPECT_EQ(pl->siteTable[2], 2);
  EXPECT_EQ(pl->siteTable[4], 2);  // RGGB red in BGR order
}

TEST(PipeLineWorkers, CountFollowsProcessorsAndStopJoinsThem) {
  const int32_t saved = CpuCount;
  struct Case {
    int32_t cpus;
    uint64_t flags;
    bool allowed;
    uint32_t workers;
  } cases[] = {
      {8, 0, true, 3},  {6, 0, true, 1}, {3, 0, true, 0}, {8, PYLVEX_FLAG_MONO, true, 0}, {8, PYLVEX_FLAG_ISP, true, 0},
      {8, 0, false, 0},
  };
  for (const Case& c : cases) {
    CpuCount = c.cpus;
    PipeLineConfig cfg = Config(c.flags);
    cfg.workersAllowed = c.allowed;
    auto pl = PL_Init<uint8_t>(cfg);
    PL_Start(pl.get());
    EXPECT_EQ(pl->workerCount, c.workers) << c.cpus;
    EXPECT_EQ((pl->settings.processFlags & 0xC0) == 0xC0, c.workers > 0) << c.cpus;
    PL_Start(pl.get());  // a second start keeps the workers it has
    EXPECT_EQ(pl->workerCount, c.workers) << c.cpus;
    if (c.workers) {
      // One frame's worth of bands goes round and comes back.
      for (uint32_t i = 0; i < pl->workerCount; ++i) pl->workerSem[i]->PostWorker();
      pl->doneSem->WaitCompletions(static_cast<int32_t>(pl->workerCount));
    }
    PL_Fini(pl.get());
    EXPECT_EQ(pl->workerCount, 0u);
    EXPECT_FALSE(pl->workers[0].joinable());
  }
  CpuCount = saved;
}

TEST(PipeLineExposure, FlickerRoundingToHalfMainsPeriods) {
  auto pl = PL_Init<uint8_t>(Config(0));
  struct Case {
    int32_t hz;
    uint32_t in, out;
  } cases[] = {
      {2, 12345, 12345}, {1, 14999, 10000}, {1, 15000, 20000}, {1, 100, 10000}, {1, 14999999, 14990000 + 10000},
      {0, 100, 8333},    {0, 12500, 16666}, {0, 20000, 16666},
  };
  for (const Case& c : cases) {
    pl->settings.lightFrequency = c.hz;
    EXPECT_EQ(PL_FlickerRoundExpoTime(pl.get(), c.in), c.out) << c.hz << " " << c.in;
  }
  // Past the model's maximum the next lower period is taken.
  pl->timeMax = 25000;
  pl->settings.lightFrequency = 1;
  EXPECT_EQ(PL_FlickerRoundExpoTime(pl.get(), 26000), 20000u);

  pl->timeMax = 15000000;
  EXPECT_EQ(PL_SetExpoTime(pl.get(), 5), 1);
  EXPECT_EQ(pl->settings.exposureTime, 13u);
  EXPECT_EQ(pl->lastAppliedTime, 13u);
  EXPECT_EQ(PL_SetExpoTime(nullptr, 5), 0);

  PL_SetAeMaxTimeGain(pl.get(), 20000000, 700);
  EXPECT_EQ(pl->aeTimeMax, 15000000u);
  EXPECT_EQ(pl->aeGainMax, 700);
  PL_SetAeMaxTimeGain(pl.get(), 10, 0);  // not above the minimum: kept
  EXPECT_EQ(pl->aeTimeMax, 15000000u);
}

}  // namespace
}  // namespace brivo
