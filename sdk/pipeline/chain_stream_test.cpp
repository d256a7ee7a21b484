// The frame thread against application threads that replace what a frame
// reads: the pipeline rebuilt (a speed change) with its workers, tables
// rebuilt by setters, the corrections commanded. Every frame must see a
// whole old or a whole new pipeline and table; run under ThreadSanitizer in
// the "stream" pass.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "testing/chain_rig.h"
#include "pipeline/tables.h"

namespace brivo::chaintest {
namespace {

TEST(ChainStream, RebuildsAndTableSwapsWhileFramesRun) {
  RigConfig c;
  c.width = 64;
  c.height = 40;
  c.workers = 3;
  Rig rig(c);
  {
    std::lock_guard<std::mutex> lock(rig.pl->settingsMutex);
    rig.pl->settings.vignetEnable = 1;
  }
  std::atomic<bool> stop{false};
  std::atomic<int> frames{0};
  // The fill-buffer thread: one frame at a time, as the camera runs it.
  std::thread fill([&] {
    std::vector<uint16_t> raw = Noise(64 * 40, 255, 9);
    std::vector<uint8_t> raw8(raw.begin(), raw.end());
    std::vector<uint8_t> work(raw8.size());
    std::vector<uint8_t> out(rig.OutBytes());
    rig.pl->histogramRequest = 2;
    while (!stop.load()) {
      work = raw8;
      // Between the old pipeline going and the new one coming a frame finds
      // none and is skipped (S_FALSE), never half-processed.
      const HRESULT hr = rig.dev.ProcessFrameByte(work.data(), out.data(), nullptr, nullptr, 0, 0);
      EXPECT_TRUE(hr == S_OK || hr == S_FALSE) << hr;
      frames.fetch_add(1);
    }
  });
  // The application: speed changes rebuild the pipeline and restart its
  // workers; setters rebuild tables of the pipeline in use.
  for (int round = 0; round < 40; ++round) {
    rig.dev.InitPipeLineStep1(0, c.width, c.height, nullptr, 0, 0);
    std::shared_ptr<PipeLineBase> pl = rig.dev.Pipeline();
    ASSERT_TRUE(pl);
    StartWorkers(pl.get(), round % 2 ? 3 : 1);
    pl->histogramRequest = 3;
    PL_SetVignet(pl.get(), 0.1 * (round % 7), 0.1);
    const uint8_t low[4] = {static_cast<uint8_t>(round), 0, 0, 0};
    const uint8_t high[4] = {255, 250, 255, 255};
    PL_SetLevelRange(pl.get(), low, high);
    PL_SetContrastGamma(pl.get(), round - 20, 90 + round);
    rig.dev.SetFfcStatus(0xFF000002u);
    rig.dev.StartFfc();
    rig.dev.SetDfcStatus(round % 2 ? 1u : 0u);
    const int seen = frames.load();
    while (frames.load() < seen + 2) std::this_thread::yield();
  }
  stop = true;
  fill.join();
  rig.pl = rig.dev.Pipeline();
  EXPECT_GT(frames.load(), 80);
}

}  // namespace
}  // namespace brivo::chaintest
