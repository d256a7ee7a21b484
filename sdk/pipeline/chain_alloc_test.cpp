// A frame allocates nothing once the first frame made the chain's buffers:
// every operator new of this test program is counted.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "kernels/tables.h"
#include "testing/chain_rig.h"

#include "testing/counting_new.h"

// Counted only where operator new is ours: a sanitizer's build has no such test.
#if BRIVO_COUNTING_NEW
namespace brivo::chaintest {
namespace {

void Histogram(const float*, const float*, const float*, const float*, void*) {}
void Histogram2(const int32_t*, uint32_t, void*) {}

// Everything that keeps buffers switched on: workers, both histograms,
// vignetting, sharpening, a rotation, the AE window, both corrections.
void SwitchEverythingOn(Rig& rig) {
  PipeLineBase& pl = *rig.pl;
  {
    std::lock_guard<std::mutex> lock(pl.settingsMutex);
    pl.settings.vignetEnable = 1;
    pl.settings.vignetAmount = 0.5;
    pl.settings.featureFlags |= (40u << kFeatureUsmShift) | kFeatureRotate90 | kFeatureNegative;
    pl.settings.contrast = 12;
  }
  {
    std::lock_guard<std::mutex> lock(pl.histogramMutex);
    pl.histogram = Histogram;
  }
  pl.histogram2 = Histogram2;
  pl.drawAeRect = true;
  pl.histogramRequest = 2;
  rig.dev.SetFfcStatus(0xFF000002u);
  rig.dev.StartFfc();
  rig.dev.SetDfcStatus(0xFF000002u);
  rig.dev.StartDfc();
}

long NewsForFrames(Rig& rig, int frames, bool yuv = false) {
  const size_t n = static_cast<size_t>(rig.cfg.width) * rig.cfg.height * (yuv ? 2 : 1);
  std::vector<uint16_t> raw = Noise(n, rig.cfg.wide ? 4095 : 200, 1);
  std::vector<uint8_t> raw8(n);
  for (size_t i = 0; i < n; ++i) raw8[i] = static_cast<uint8_t>(raw[i]);
  std::vector<uint8_t> out(rig.OutBytes() + 64);
  std::vector<uint16_t> work = raw;
  std::vector<uint8_t> work8 = raw8;
  auto frame = [&] {
    if (rig.cfg.wide) {
      work = raw;
      return rig.dev.ProcessFrameUshort(work.data(), out.data(), nullptr, nullptr, 0, 0);
    }
    work8 = raw8;
    return rig.dev.ProcessFrameByte(work8.data(), out.data(), nullptr, nullptr, 0, 0);
  };
  // The first frames make the buffers (and finish both runs).
  for (int i = 0; i < 3; ++i) EXPECT_EQ(frame(), S_OK);
  rig.dev.SetFfcStatus(1);
  rig.dev.SetDfcStatus(1);
  EXPECT_EQ(frame(), S_OK);
  const long before = brivo::testing::NewCount();
  for (int i = 0; i < frames; ++i) frame();
  return brivo::testing::NewCount() - before;
}

TEST(ChainAllocation, FramesAfterTheFirstAllocateNothing) {
  InitLumaTables();
  InitYuvToRgbTables();
  struct Case {
    const char* name;
    RigConfig c;
    bool yuv;
  };
  RigConfig colour8;
  colour8.width = 64;
  colour8.height = 48;
  colour8.workers = 3;
  RigConfig colour16 = colour8;
  colour16.wide = true;
  colour16.outputFormat = 2;
  RigConfig grey16 = colour16;
  grey16.outputFormat = 4;
  RigConfig mono16 = colour16;
  mono16.colour = false;
  mono16.workers = 0;
  mono16.outputFormat = 4;
  RigConfig yuv = colour8;
  yuv.format = kFormatPacked12B;
  yuv.workers = 0;
  RigConfig yuvGrey = yuv;
  yuvGrey.outputFormat = 3;
  for (const Case& k : {Case{"colour 8-bit", colour8, false}, Case{"colour 16-bit", colour16, false},
                        Case{"colour grey 16-bit", grey16, false}, Case{"mono 16-bit", mono16, false},
                        Case{"yuv", yuv, true}, Case{"yuv grey", yuvGrey, true}}) {
    Rig rig(k.c);
    SwitchEverythingOn(rig);
    EXPECT_EQ(NewsForFrames(rig, 5, k.yuv), 0) << k.name;
  }
}

}  // namespace
}  // namespace brivo::chaintest
#endif  // BRIVO_COUNTING_NEW
