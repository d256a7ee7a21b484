#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "base/catalogue.h"
#include "camera/open.h"
#include "platform/windows/win_test_support.h"
#include "usb/cusb.h"

namespace brivo::win {
namespace {

using brivo::testing::BulkFault;
using brivo::testing::CameraEmulator;
using brivo::testing::ScheduledFault;
using brivo::testing::SensorFamily;
using brivo::testing::UsbIdentity;

constexpr uint32_t kBlock = 16384;

class WindowsTransport : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterAllModels();
    usb::SetBackend(&WindowsBackend());
    cam = std::make_shared<CameraEmulator>(UsbIdentity{}, SensorFamily::kSony);
  }
  void TearDown() override { usb::SetBackend(nullptr); }

  std::unique_ptr<CUsb> Open(const std::string& id, uint32_t block = kBlock, uint32_t transfers = 4) {
    auto dev = std::make_unique<CUsb>(&resolution, block, 2, nullptr, id.c_str(), transfers, 0);
    dev->maskWord = 0x1234;
    cam->SetMaskKey(dev->MaskKey());
    EXPECT_EQ(dev->bOpenDevice(false), S_OK) << id;
    cam->ClearLog();
    return dev;
  }
  int32_t Grab(CUsb& dev, uint32_t total, uint32_t timeout = 5000) {
    cam->SetFrameGeometry({total, dev.blockLength, true});
    frame.assign(total, 0xEE);
    return dev.UsbGrabFrame(frame.data(), &running, dev.blockLength, total, timeout, 0, nullptr);
  }
  bool FrameIs(uint32_t counter) {
    auto want = CameraEmulator::ExpectedFrame(counter, static_cast<uint32_t>(frame.size()));
    return want == frame;
  }

  testing::ScopedRig rig;
  std::shared_ptr<CameraEmulator> cam;
  uint8_t resolution = 0;
  std::atomic<uint8_t> running{1};
  std::vector<uint8_t> frame;
};

TEST_F(WindowsTransport, WinUsbDeviceOpensReadsItsRevisionAndClosesEverything) {
  const std::string id = rig->PlugWinUsb(cam);
  {
    auto dev = Open(id);
    EXPECT_EQ(dev->revision, cam->Identity().bcdDevice);
    EXPECT_EQ(dev->productId, 0x6310);
    EXPECT_EQ(rig->standIn.OpenInterfaces(), 1u);
    uint8_t status[1] = {};
    EXPECT_GE(dev->VenReq({1, 16, 0, 0}, status, 1), 0);
    ASSERT_FALSE(cam->Log().empty());
    EXPECT_EQ(cam->Log().back().setup.requestType, 0xC0);
    EXPECT_EQ(Grab(*dev, 3 * kBlock + 100), 1);
    EXPECT_EQ(rig->standIn.RawIoPolicies(), 1u);  // set once for the pipe
  }
  EXPECT_EQ(rig->standIn.OpenInterfaces(), 0u);
  EXPECT_EQ(rig->LiveObjects(testing::Rig::Object::kFile), 0u);
  EXPECT_EQ(rig->LiveObjects(testing::Rig::Object::kEvent), 0u);
}

TEST_F(WindowsTransport, IdsThatNameNoDeviceAreRefused) {
  rig->PlugWinUsb(cam);
  struct Case {
    const char* id;
    HRESULT hr;
  };
  const Case cases[] = {
      {"\\\\?\\usb#vid_0000&pid_6310#5&1a2b3c&0&1", E_FAIL},  // vendor 0: nothing is opened
      {"\\\\?\\usb#vid_0547&pid_0000#5&1a2b3c&0&1", E_FAIL},
      {"", E_FAIL},
      {"not-an-id", E_FAIL},
      {"\\\\?\\USB#VID_0547&PID_6310#other", static_cast<HRESULT>(0x80070002)},  // no such interface
      {"7-6310", static_cast<HRESULT>(0x80070002)},                              // no such driver device
      {nullptr, E_INVALIDARG},  // longer than the id field: refused, never cut and opened
  };
  const std::string tooLong = "\\\\?\\usb#vid_0547&pid_6310#" + std::string(240, 'x');
  for (const Case& c : cases) {
    const char* id = c.id ? c.id : tooLong.c_str();
    SCOPED_TRACE(id);
    CUsb dev(&resolution, kBlock, 2, nullptr, id, 4, 0);
    EXPECT_EQ(dev.bOpenDevice(false), c.hr);
    EXPECT_FALSE(dev.IsOpen());
  }
  EXPECT_EQ(rig->LiveObjects(testing::Rig::Object::kFile), 0u);
}

TEST_F(WindowsTransport, TheOpenFindsTheModelOfBothWindowsIdForms) {
  struct Case {
    const char* id;
    HRESULT hr;
    uint16_t product;
  };
  const Case cases[] = {
      {"\\\\?\\usb#vid_0547&pid_6014#5&1&0&1;ae=false", S_OK, 0x6014},
      {"@\\\\?\\USB#VID_0547&PID_6310#5&1&0&1", S_OK, 0x6310},
      {"3-116e", S_OK, 0x116E},
      {"\\\\?\\usb#vid_0000&pid_6014#5&1&0&1", E_INVALIDARG, 0},
      {"\\3-116e", E_INVALIDARG, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    OpenRequest req;
    EXPECT_EQ(ParseOpenString(c.id, &req), c.hr);
    if (c.hr == S_OK) {
      EXPECT_EQ(req.product, c.product);
    }
  }
}

TEST_F(WindowsTransport, WinUsbThatCannotBeBoundFailsTheOpenAndClosesTheFile) {
  const std::string id = rig->PlugWinUsb(cam);
  rig->api.WinUsb_ReadPipe = nullptr;
  CUsb dev(&resolution, kBlock, 2, nullptr, id.c_str(), 4, 0);
  EXPECT_EQ(dev.bOpenDevice(false), E_FAIL);
  EXPECT_EQ(rig->LiveObjects(testing::Rig::Object::kFile), 0u);
}

TEST_F(WindowsTransport, ARequestRepeatedFromACopyHandsTheAnswerBack) {
  const std::string id = rig->PlugWinUsb(cam);
  auto dev = Open(id, 0);
  for (size_t i = 0; i < 64; ++i) cam->FactoryEeprom()[i] = static_cast<uint8_t>(0xA0 + i);
  rig->standIn.RefuseControlBuffers(1);
  uint8_t got[16] = {};
  EXPECT_EQ(dev->bEEPROMRead(got, sizeof got, 0), sizeof got);
  for (size_t i = 0; i < sizeof got; ++i) EXPECT_EQ(got[i], 0xA0 + i) << i;
}

TEST_F(WindowsTransport, StreamsHundredsOfFramesWhole) {
  const std::string id = rig->PlugWinUsb(cam);
  auto dev = Open(id, kBlock, 6);
  const uint32_t first = cam->FrameCounter();
  int whole = 0;
  for (int i = 0; i < 300; ++i) {
    const uint32_t total = (i % 3 == 0) ? 4 * kBlock : 4 * kBlock + 777;  // with and without a zero-length end
    if (Grab(*dev, total) == 1 && FrameIs(first + static_cast<uint32_t>(i))) ++whole;
  }
  EXPECT_EQ(whole, 300);
}

TEST_F(WindowsTransport, AWrongBlockRestartsTheFrameAndAStallResetsThePipe) {
  const std::string id = rig->PlugWinUsb(cam);
  auto dev = Open(id, kBlock, 4);
  uint32_t counter = cam->FrameCounter();
  cam->ScheduleFault({counter, 2, BulkFault::kWrongLength, -100});
  EXPECT_EQ(Grab(*dev, 6 * kBlock + 5), 1);  // the restart reads the next frame whole
  EXPECT_TRUE(FrameIs(counter + 1));

  counter = cam->FrameCounter();
  cam->ScheduleFault({counter, 1, BulkFault::kStall, 0});
  EXPECT_EQ(Grab(*dev, 6 * kBlock + 5), 0);
  EXPECT_GE(rig->standIn.PipeResets(), 1u);
  counter = cam->FrameCounter();
  EXPECT_EQ(Grab(*dev, 6 * kBlock + 5), 1);  // the pipe works again
  EXPECT_TRUE(FrameIs(counter));
}

TEST_F(WindowsTransport, ReadErrorsUseTheRecoveryBudgetThenGiveUp) {
  const std::string id = rig->PlugWinUsb(cam);
  auto dev = Open(id, kBlock, 2);
  // Budget: slot count + 1 resets between good blocks.
  rig->standIn.FailReads(20, 1117);
  for (int i = 0; i < 8; ++i) Grab(*dev, 2 * kBlock + 1, 2000);
  EXPECT_EQ(rig->standIn.PipeResets(), 3u);
  rig->standIn.FailReads(0, 0);
  const uint32_t before = rig->standIn.PipeResets();
  EXPECT_EQ(Grab(*dev, 2 * kBlock + 1), 1);
  rig->standIn.FailReads(1, 1117);  // a good block refilled the budget
  Grab(*dev, 2 * kBlock + 1);
  EXPECT_EQ(rig->standIn.PipeResets(), before + 1);
}

TEST_F(WindowsTransport, GenFailureOnWinUsbMeansTheDeviceIsGone) {
  const std::string id = rig->PlugWinUsb(cam);
  auto dev = Open(id, kBlock, 4);
  rig->standIn.FailReads(1, kErrorGenFailure);
  EXPECT_EQ(Grab(*dev, 3 * kBlock), -3);
  rig->standIn.FailReads(0, 0);
  EXPECT_EQ(Grab(*dev, 3 * kBlock), -3);  // stays gone until the next open
}

TEST_F(WindowsTransport, AStopEndsTheReadAndNothingStaysInFlight) {
  const std::string id = rig->PlugWinUsb(cam);
  auto dev = Open(id, kBlock, 4);
  cam->ScheduleFault({cam->FrameCounter(), 1, BulkFault::kSilence, 0});
  std::thread stopper([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    running = 0;
  });
  EXPECT_EQ(Grab(*dev, 5 * kBlock, 20000), -2);
  stopper.join();
  EXPECT_GE(rig->standIn.PipeAborts(), 1u);
  cam->Resume();
  running = 1;
  const uint32_t counter = cam->FrameCounter();
  EXPECT_EQ(Grab(*dev, 5 * kBlock), 1);
  EXPECT_TRUE(FrameIs(counter) || FrameIs(counter + 1));
}

TEST_F(WindowsTransport, TheDriverGetsTheTenByteRecordAndItsConfiguration) {
  const std::string id = rig->PlugDriver(cam, 3);
  EXPECT_EQ(id, "3-6310");
  auto dev = Open(id, kBlock, 4);
  // Not configured: interface 0, alternate setting 1, then the state 1.
  ASSERT_EQ(rig->CallsOf(kIoctlSetInterface).size(), 1u);
  EXPECT_EQ(rig->CallsOf(kIoctlSetInterface)[0].input, (std::vector<uint8_t>{0, 1}));
  EXPECT_EQ(rig->configState, 1);
  EXPECT_EQ(dev->revision, cam->Identity().bcdDevice);

  rig->driverCalls.clear();
  uint8_t answer[2] = {};
  dev->VenReq({1, 0x17, 0x1234, 0xABCD}, answer, 2);
  dev->VenReq({0, 0x01, 0x0001, 0x000F}, nullptr, 0);
  const auto calls = rig->CallsOf(kIoctlVendorRequest);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].input, (std::vector<uint8_t>{1, 2, 0, 0, 0x17, 0, 0x34, 0x12, 0xCD, 0xAB}));
  EXPECT_EQ(calls[0].outLength, 2u);
  EXPECT_EQ(calls[1].input, (std::vector<uint8_t>{0, 2, 0, 0, 0x01, 0, 0x01, 0x00, 0x0F, 0x00}));
  EXPECT_EQ(calls[1].outLength, 0u);

  const uint32_t counter = cam->FrameCounter();
  EXPECT_EQ(Grab(*dev, 3 * kBlock + 9), 1);
  EXPECT_TRUE(FrameIs(counter));
}

// A transfer freed while its read is in flight keeps its buffer and record
// until the read has ended, however long the abort takes.
TEST_F(WindowsTransport, ATransferFreedInFlightWaitsForItsReadToEnd) {
  const std::string id = rig->PlugDriver(cam, 0);
  auto dev = Open(id, kBlock, 2);
  std::vector<uint8_t> buffer(kBlock);
  auto t = dev->deviceHandle->AllocTransfer();
  ASSERT_NE(t, nullptr);
  t->endpoint = 2;
  t->buffer = buffer.data();
  t->length = static_cast<int>(kBlock);
  t->callback = [](usb::Transfer*) {};
  rig->holdReads = true;
  rig->waitsExpireAtOnce = true;
  ASSERT_EQ(t->Submit(), 0);
  std::atomic<bool> freed{false};
  std::thread owner([&] {
    t.reset();
    freed.store(true);
  });
  // Its abort has not ended the read after several tries: the transfer is still there.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!freed.load() && rig->CallsOf(kIoctlAbortPipe).size() < 3 && std::chrono::steady_clock::now() < until)
    std::this_thread::yield();
  EXPECT_FALSE(freed.load()) << "freed while its read was in flight";
  {
    std::lock_guard<std::mutex> l(rig->lock);
    rig->waitsExpireAtOnce = false;
  }
  rig->EndHeldReads(kErrorOperationAborted);
  owner.join();
  EXPECT_TRUE(freed.load());
}

TEST_F(WindowsTransport, GenFailureOnTheDriverMeansGoneOnlyWhenTheDriverSaysSo) {
  const std::string id = rig->PlugDriver(cam, 0);
  auto dev = Open(id, kBlock, 2);
  rig->readError = kErrorGenFailure;
  rig->readErrorCount = 1;
  EXPECT_EQ(Grab(*dev, 2 * kBlock, 2000), 0);  // still there: a pipe reset, no frame
  EXPECT_EQ(rig->CallsOf(kIoctlIsGone).size(), 1u);
  EXPECT_GE(rig->CallsOf(kIoctlResetPipe).size(), 1u);
  EXPECT_EQ(rig->CallsOf(kIoctlResetPipe)[0].input, (std::vector<uint8_t>{2, 0, 0, 0}));
  rig->goneAnswer = 1;
  rig->readErrorCount = 1;
  EXPECT_EQ(Grab(*dev, 2 * kBlock, 2000), -3);
}

}  // namespace
}  // namespace brivo::win
