#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/clock.h"
#include "base/process.h"
#include "usb/cusb.h"
#include "usb/usb_test_support.h"

namespace brivo {
namespace {

using testing::BulkFault;
using testing::CameraEmulator;
using testing::FrameGeometry;
using testing::ScheduledFault;

constexpr uint32_t kBlock = 16384;

class FrameTransfer : public testing::UsbFixture {
 protected:
  // Reads one frame of total bytes; the emulator cuts it by the same rule.
  int32_t Grab(CUsb& dev, uint32_t total, uint32_t timeout = 5000, bool zlp = true) {
    cam->SetFrameGeometry({total, dev.blockLength, zlp});
    frame.assign(total, 0xEE);
    return dev.UsbGrabFrame(frame.data(), &running, dev.blockLength, total, timeout, 0, nullptr);
  }
  void ExpectFrame(uint32_t counter) {
    auto want = CameraEmulator::ExpectedFrame(counter, static_cast<uint32_t>(frame.size()));
    ASSERT_EQ(frame.size(), want.size());
    EXPECT_TRUE(std::memcmp(frame.data(), want.data(), want.size()) == 0) << "frame " << counter << " differs";
  }
  std::atomic<uint8_t> running{1};
  std::vector<uint8_t> frame;
};

TEST_F(FrameTransfer, FramesArriveWhole) {
  struct Case {
    const char* what;
    uint32_t total;
    uint32_t transfers;
    bool outOfOrder;
  };
  const Case cases[] = {
      {"short last block", 5 * kBlock + 1000, 4, false},
      {"zero-length last block", 4 * kBlock, 4, false},
      {"shorter than one block", 700, 4, false},
      {"out-of-order completions", 9 * kBlock + 123, 6, true},
      {"24 transfers in flight", 40 * kBlock + 512, 24, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bus->SetOutOfOrderCompletions(c.outOfOrder);
    auto dev = OpenDevice(kBlock, c.transfers);
    const uint32_t counter = cam->FrameCounter();
    EXPECT_EQ(Grab(*dev, c.total), 1);
    ExpectFrame(counter);
    EXPECT_EQ(Grab(*dev, c.total), 1);  // the next frame, slots free again
    ExpectFrame(counter + 1);
  }
  EXPECT_EQ(bus->MaxTransfersInFlight(), 24u);
}

// Counts the pauses of one length and sleeps on the clock it wraps.
class PauseCounter final : public Clock {
 public:
  PauseCounter(Clock& real, int32_t ms) : real_(real), ms_(ms) {}
  uint64_t NowNs() override { return real_.NowNs(); }
  void SleepMs(int32_t ms) override {
    if (ms == ms_) ++count;
    real_.SleepMs(ms);
  }
  void Yield() override { real_.Yield(); }
  std::atomic<int> count{0};

 private:
  Clock& real_;
  const int32_t ms_;
};

TEST_F(FrameTransfer, TheSlowGrabSwitchPausesBeforeEveryBulkRead) {
  auto dev = OpenDevice(kBlock, 4);
  Clock& fixtureClock = CurrentClock();
  PauseCounter pauses(fixtureClock, 3);
  SetClock(&pauses);
  SlowGrabMs.store(3);
  const uint32_t counter = cam->FrameCounter();
  EXPECT_EQ(Grab(*dev, 5 * kBlock + 1000), 1);
  SlowGrabMs.store(-1);
  SetClock(&fixtureClock);
  ExpectFrame(counter);
  EXPECT_EQ(pauses.count.load(), 6);  // six blocks, six submissions
}

TEST_F(FrameTransfer, MultipleOfTheBlockLengthNeedsTheZeroLengthPacket) {
  auto dev = OpenDevice(kBlock);
  // Without it the fifth transfer gets the next frame's first block.
  EXPECT_EQ(Grab(*dev, 4 * kBlock, 2000, /*zlp=*/false), 0);
}

TEST_F(FrameTransfer, WrongBlockLengthRestartsAtMostRetryLimitTimes) {
  auto dev = OpenDevice(kBlock);
  const uint32_t total = 6 * kBlock + 100;
  // One bad block: the frame restarts once (field count 1) and the next frame is whole.
  cam->ScheduleFault({0, 2, BulkFault::kWrongLength, -100});
  EXPECT_EQ(Grab(*dev, total), 1);
  ExpectFrame(1);
  // Two bad frames in a row: the call gives up.
  const uint32_t next = cam->FrameCounter();
  cam->ScheduleFault({next, 1, BulkFault::kWrongLength, -512});
  cam->ScheduleFault({next + 1, 3, BulkFault::kWrongLength, 512});
  EXPECT_EQ(Grab(*dev, total), 0);
}

TEST_F(FrameTransfer, StallClearsTheHaltAfterTheFrame) {
  auto dev = OpenDevice(kBlock);
  cam->ScheduleFault({0, 1, BulkFault::kStall, 0});
  EXPECT_EQ(Grab(*dev, 3 * kBlock + 7), 0);
  EXPECT_EQ(cam->ClearHaltCount(), 1u);
  const uint32_t counter = cam->FrameCounter();
  EXPECT_EQ(Grab(*dev, 3 * kBlock + 7), 1);
  ExpectFrame(counter);
}

TEST_F(FrameTransfer, DisconnectMidFrameEndsWithDeviceGone) {
  auto dev = OpenDevice(kBlock);
  cam->ScheduleFault({0, 2, BulkFault::kDisconnect, 0});
  EXPECT_EQ(Grab(*dev, 5 * kBlock + 1), -3);
  EXPECT_EQ(cam->ClearHaltCount(), 0u);
}

TEST_F(FrameTransfer, SilenceTimesOut) {
  auto dev = OpenDevice(kBlock);
  cam->ScheduleFault({0, 0, BulkFault::kSilence, 0});
  uint64_t t0 = clock->NowMs();
  EXPECT_EQ(Grab(*dev, 2 * kBlock + 1, 5000), 0);
  EXPECT_GE(clock->NowMs() - t0, 5000u);
  EXPECT_LT(clock->NowMs() - t0, 5600u);
  // Trigger mode with the shorter no-packet timeout.
  dev->triggerMode = 1;
  dev->noPacketTimeout = 500;
  t0 = clock->NowMs();
  EXPECT_EQ(Grab(*dev, 2 * kBlock + 1, 5000), -6);
  EXPECT_GE(clock->NowMs() - t0, 500u);
  EXPECT_LT(clock->NowMs() - t0, 1000u);
}

TEST_F(FrameTransfer, StoppedGrabReturnsAndLeavesNothingInFlight) {
  auto dev = OpenDevice(kBlock);
  running.store(0);
  EXPECT_EQ(Grab(*dev, 3 * kBlock + 1), -2);
  running.store(1);
  // The cancelled transfers were drained: the next call starts with free slots.
  const uint32_t counter = cam->FrameCounter();
  EXPECT_EQ(Grab(*dev, 3 * kBlock + 1), 1);
  ExpectFrame(counter);
}

TEST_F(FrameTransfer, BadGeometryIsRefusedWithoutTouchingMemory) {
  auto dev = OpenDevice(kBlock);
  std::vector<uint8_t> buf(3 * kBlock);
  // Transfers longer than the slot buffers, and block counts beyond the frame.
  EXPECT_EQ(dev->UsbGrabFrame(buf.data(), &running, 2 * kBlock, 3 * kBlock, 1000, 0, nullptr), 0);
  EXPECT_EQ(dev->UsbGrabFrame(buf.data(), &running, kBlock, 3 * kBlock, 1000, 9, nullptr), 0);
  EXPECT_EQ(dev->UsbGrabFrame(buf.data(), &running, 0, 3 * kBlock, 1000, 0, nullptr), 0);
  // A device that sends more than the block length overflows the transfer; the frame is refused.
  cam->SetFrameGeometry({3 * kBlock + 10, 2 * kBlock, true});
  EXPECT_EQ(dev->UsbGrabFrame(buf.data(), &running, kBlock, 2 * kBlock + 10, 1000, 0, nullptr), 0);
}

TEST_F(FrameTransfer, ControlRequestsFromACompletionAreSentAfterIt) {
  // A model whose block check writes a register from inside the completion.
  class CWriting : public CUsb {
   public:
    using CUsb::CUsb;
    bool OnGrabPacket(GrabContext* ctx, uint32_t slot, void* extra) override {
      if (ctx->slotRecords[slot].block == 1) answer = bWriteFPGAV2(0x0A00, 0xFFFF);
      return CUsb::OnGrabPacket(ctx, slot, extra);
    }
    HRESULT answer = S_OK;
  };
  CWriting dev(&resolution, kBlock, 2, nullptr, testing::kCameraId, 4, 0);
  cam->SetMaskKey(dev.MaskKey());
  ASSERT_EQ(dev.bOpenDevice(false), S_OK);
  const uint64_t t0 = clock->NowMs();
  EXPECT_EQ(Grab(dev, 4 * kBlock + 5), 1);
  EXPECT_EQ(dev.answer, E_PENDING);
  EXPECT_EQ(cam->Fpga().Value(0x0A00), 0xFFFF);
  EXPECT_EQ(bus->BusyInsideCompletion(), 0u);
  EXPECT_LT(clock->NowMs() - t0, 100u);  // no second of busy retries
}

TEST_F(FrameTransfer, ZeroCopyBuffersNeedMultiplesOf512) {
  const bool saved = UsbZeroCopySupported;
  UsbZeroCopySupported = true;
  bus->SetDevMemSupported(true);
  {
    auto dev = OpenDevice(87040, 4);
    EXPECT_EQ(bus->DevMemBlocks(), 4u);
    EXPECT_TRUE(dev->blockIsDeviceMemory[0]);
    EXPECT_EQ(Grab(*dev, 3 * 87040 + 99), 1);
  }
  EXPECT_EQ(bus->DevMemBlocks(), 0u);  // given back at close
  {
    auto dev = OpenDevice(87041, 4);
    EXPECT_EQ(bus->DevMemBlocks(), 0u);
    EXPECT_FALSE(dev->blockIsDeviceMemory[0]);
  }
  UsbZeroCopySupported = saved;
}

TEST_F(FrameTransfer, OpenRunsTheStartSequenceAndCloseTheStop) {
  auto dev = std::make_unique<CUsb>(&resolution, kBlock, 2, nullptr, testing::kCameraId, 4, 0);
  ASSERT_EQ(dev->bOpenDevice(true), S_OK);
  EXPECT_EQ(cam->SystemInitModes(), (std::vector<uint16_t>{1, 0, 1}));
  dev->hrUsb = S_OK;
  dev.reset();
  EXPECT_EQ(cam->SystemInitModes(), (std::vector<uint16_t>{1, 0, 1, 0}));
  EXPECT_EQ(bus->OpenHandles(), 0);
  EXPECT_EQ(bus->LiveContexts(), 0);
}

}  // namespace
}  // namespace brivo
