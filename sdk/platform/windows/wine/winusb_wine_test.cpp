// The WinUSB transport under Wine: the real kernel32 (events, overlapped
// waits) and the stand-in WinUsb.dll beside this program, which the library
// binds by name. Only CreateFileW of a device path is answered by the
// stand-in, as Wine has no device behind such a path.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "base/catalogue.h"
#include "platform/windows/win_ops.h"
#include "platform/windows/wine/standin_client.h"
#include "platform/windows/win_transport.h"
#include "testing/camera_emulator.h"
#include "usb/cusb.h"

namespace brivo::win {
namespace {

using brivo::testing::CameraEmulator;

constexpr uint32_t kBlock = 16384;

class WinUsbUnderWine : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterAllModels();
    ASSERT_NE(Stand().module, nullptr) << "the stand-in WinUsb.dll is not beside the program";
    ASSERT_NE(Stand().plugPlain, nullptr);
    ops = WithStandInFiles();
    SetOps(&ops);
    // Each test has its own camera at its own path.
    static int n = 0;
    const std::string instance = "wine&" + std::to_string(++n);
    id = "\\\\?\\usb#vid_0547&pid_6310#" + instance;
    path = std::wstring(id.begin(), id.end()) + L"#{05476310-0000-0000-0000-000000000000}";
    Stand().plugPlain(path.c_str(), 0x0547, 0x6310);
  }
  void TearDown() override { SetOps(nullptr); }

  std::unique_ptr<CUsb> Open(uint32_t transfers) {
    auto dev = std::make_unique<CUsb>(&resolution, kBlock, 2, nullptr, id.c_str(), transfers, 0);
    dev->maskWord = 0x1234;
    Stand().setMaskKey(path.c_str(), dev->MaskKey());
    EXPECT_EQ(dev->bOpenDevice(false), S_OK);
    return dev;
  }
  int32_t Grab(CUsb& dev, uint32_t total, uint32_t timeout = 10000) {
    Stand().setFrameGeometry(path.c_str(), total, kBlock, TRUE);
    frame.assign(total, 0xEE);
    return dev.UsbGrabFrame(frame.data(), &running, kBlock, total, timeout, 0, nullptr);
  }
  bool FrameIs(uint32_t counter) const {
    return CameraEmulator::ExpectedFrame(counter, static_cast<uint32_t>(frame.size())) == frame;
  }

  WinOps ops{};
  std::string id;
  std::wstring path;
  uint8_t resolution = 0;
  std::atomic<uint8_t> running{1};
  std::vector<uint8_t> frame;
};

TEST_F(WinUsbUnderWine, StreamsHundredsOfFramesWhole) {
  auto dev = Open(6);
  const uint32_t first = Stand().frameCounter(path.c_str());
  int whole = 0;
  for (uint32_t i = 0; i < 300; ++i) {
    const uint32_t total = i % 3 == 0 ? 4 * kBlock : 4 * kBlock + 777;  // with and without a zero-length end
    if (Grab(*dev, total) == 1 && FrameIs(first + i)) ++whole;
  }
  EXPECT_EQ(whole, 300);
}

TEST_F(WinUsbUnderWine, AWrongBlockRestartsTheFrameAndReadErrorsUseTheRecoveryBudget) {
  auto dev = Open(2);
  uint32_t counter = Stand().frameCounter(path.c_str());
  Stand().scheduleFault(path.c_str(), counter, 2, 0, -100);
  EXPECT_EQ(Grab(*dev, 4 * kBlock + 5), 1);
  EXPECT_TRUE(FrameIs(counter + 1));

  // Slot count + 1 pipe resets between two good blocks, then no more.
  const ULONG before = Stand().pipeResets();
  Stand().failReads(20, ERROR_IO_DEVICE);
  for (int i = 0; i < 8; ++i) Grab(*dev, 2 * kBlock + 1, 2000);
  EXPECT_EQ(Stand().pipeResets() - before, 3u);
  Stand().failReads(0, 0);
  counter = Stand().frameCounter(path.c_str());
  EXPECT_EQ(Grab(*dev, 2 * kBlock + 1), 1);
}

TEST_F(WinUsbUnderWine, AStopAbortsTheReadsAndDrainsThem) {
  {
    auto dev = Open(4);
    Stand().scheduleFault(path.c_str(), Stand().frameCounter(path.c_str()), 1, 2, 0);  // silence
    const ULONG aborts = Stand().pipeAborts();
    std::thread stopper([this] {
      ::Sleep(200);
      running = 0;
    });
    EXPECT_EQ(Grab(*dev, 5 * kBlock, 30000), -2);
    stopper.join();
    EXPECT_GT(Stand().pipeAborts(), aborts);
    Stand().resume(path.c_str());
    running = 1;
    EXPECT_EQ(Grab(*dev, 5 * kBlock), 1);
  }
  EXPECT_EQ(Stand().openInterfaces(), 0u);  // closing freed the interface
}

TEST_F(WinUsbUnderWine, GenFailureMeansTheDeviceIsGone) {
  auto dev = Open(4);
  Stand().failReads(1, ERROR_GEN_FAILURE);
  EXPECT_EQ(Grab(*dev, 3 * kBlock), -3);
  Stand().failReads(0, 0);
}

}  // namespace
}  // namespace brivo::win
