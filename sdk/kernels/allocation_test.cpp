// Per-frame kernels allocate nothing once their kept buffers exist: every
// operator new of this test program is counted.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "kernels/balance.h"
#include "kernels/binning.h"
#include "kernels/color.h"
#include "kernels/convert.h"
#include "kernels/darkfield.h"
#include "kernels/demosaic.h"
#include "kernels/geometry.h"
#include "kernels/histogram.h"
#include "kernels/layout.h"
#include "kernels/simd.h"
#include "kernels/tone.h"
#include "kernels/usm.h"
#include "kernels/vignet.h"

// Counting is for plain builds; the sanitizers bring their own operator new.
#include "testing/counting_new.h"

// Counted only where operator new is ours: a sanitizer's build has no such test.
#if BRIVO_COUNTING_NEW
namespace brivo {
namespace {

TEST(Allocation, SteadyFramesAllocateNothing) {
  const int w = 64;
  const int h = 48;
  std::vector<uint16_t> raw(size_t(w) * h, 300);
  std::vector<uint16_t> img(RowPitchOf<uint16_t>(w, 3) * h / 2 + 64, 100);
  std::vector<uint8_t> img8(RowPitchOf<uint8_t>(w, 3) * h + 64, 100);
  uint8_t site[16];
  BuildBayerSiteTable(false, site);
  DemosaicParams dp;
  dp.bits = 12;
  std::vector<uint16_t> lut(4096), wb(65536);
  for (size_t i = 0; i < wb.size(); ++i) wb[i] = static_cast<uint16_t>(i & 4095);
  CalcToneCurveLut(lut.data(), 12, 5, 5, 90, nullptr);
  std::vector<double> lum(4096, 0.3);
  std::vector<ColorCoef<uint16_t>> coef(4096, 0);
  ColorStepParams<uint16_t> cp;
  cp.lumR = cp.lumG = cp.lumB = lum.data();
  cp.tone = lut.data();
  for (auto& c : cp.coef) c = coef.data();
  cp.colorMatrix = true;
  cp.gamma = 90;
  cp.bits = 12;
  HistogramParams hp;
  hp.bits = 12;
  hp.lumR = hp.lumG = hp.lumB = lum.data();
  uint32_t hy[256], hr[256], hg[256], hb[256];
  std::vector<int32_t> counts(3 * 4096);
  VignetParams vp;
  std::vector<int32_t> radius(size_t(w) * h);
  std::vector<double> gain(VignetGainTableSize(w, h));
  PL_CalcVignetTable(vp, w, h, radius.data(), gain.data());
  DarkField<uint16_t> df;
  df.bits = 12;
  {
    std::lock_guard<std::mutex> lock(df.mutex);
    df.StartCaptureLocked(1);
  }
  PL_AccumulateDarkFrame(df, raw.data(), w, h);
  df.correcting = true;
  const FaultPoint pts[] = {{10, 10, 1}, {0, 5, 0}};
  RotateBuffer rb;
  FlipParams fp;
  fp.processFlags = kProcessNegative | kProcessRotate90;
  fp.bits = 12;
  fp.output16 = true;
  fp.rotate = &rb;
  UsmBuffers ub;
  UsmParams up;
  up.strength = 50;
  up.bits = 12;
  up.buffers = &ub;
  auto frame = [&] {
    PL_ApplyDarkField(df, raw.data(), w, h);
    SubtractBlackLevelUshort(w, h, raw.data(), 1);
    PL_CorrectFaultPoints<uint16_t>(FaultPointParams{}, 2, pts, w, h, raw.data(), nullptr);
    PL_ApplyWhiteBalanceRaw<uint16_t>(1, wb.data(), wb.data(), wb.data(), w, h, raw.data());
    PL_Demosaic<uint16_t>(dp, 1, site, 0, w, h, raw.data(), img.data());
    ApplyVignetRgbUshort(vp, img.data(), w, h, radius.data(), gain.data(), 12);
    ApplyColorRgbUshort(cp, w, h, img.data());
    PL_CalcHistogramRgb<uint16_t>(hp, false, img.data(), w, h, false, hy, hr, hg, hb);
    CalcHistogramUshort(hp, img.data(), w, h, false, counts.data(), nullptr, nullptr);
    ApplyLutRgbUshort(lut.data(), w, h, img.data(), 3, 12);
    PL_Usm<uint16_t>(up, img.data(), w, h);
    ConvertUshortToByte(img.data(), img8.data(), w, h, 3, 12);
    PL_FlipNegative<uint16_t>(fp, img.data(), nullptr, w, h);
    PL_FlipNegative<uint16_t>(fp, img.data(), nullptr, h, w);  // and back
    BinRaw(raw.data(), w, h, 2, true, 12, true);
  };
  const long start = brivo::testing::NewCount();
  frame();  // first frame: kept buffers are created
  const long before = brivo::testing::NewCount();
  EXPECT_GT(before, start);  // the counter sees them
  for (int i = 0; i < 3; ++i) frame();
  EXPECT_EQ(brivo::testing::NewCount(), before);
}

}  // namespace
}  // namespace brivo
#endif  // BRIVO_COUNTING_NEW
