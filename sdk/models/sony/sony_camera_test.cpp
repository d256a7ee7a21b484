// The Sony camera objects as the catalogue builds them, streaming from the
// emulated camera: the trailer's sequence number and time stamp in the frame
// information of push and pull delivery, gaps in the sequence, frames cut
// short, and the failed open that the next start retries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>

#include "models/sony/sony_camera_test_support.h"

namespace brivo::testing {
namespace {

class SonyCameraObject : public SonyCameraRig {
 protected:
  // The frames of a push stream at the index until n have arrived.
  std::vector<PylvexFrameInfoV2> Stream(uint32_t index, size_t n) {
    EXPECT_EQ(handle->put_eSize(index), S_OK);
    FrameLog frames;
    EXPECT_EQ(StartPush(&frames), S_OK);
    EXPECT_TRUE(frames.WaitFor(n));
    EXPECT_EQ(handle->Stop(), S_OK);
    handle->get_Option(PYLVEX_OPTION_DROPPED_FRAMES, &dropped);
    return frames.Snapshot();
  }
  // The device sent every frame: the only numbers missing in the delivery are
  // frames the library itself dropped (its real-time mode under load).
  void ExpectNoDeviceGaps(const std::vector<PylvexFrameInfoV2>& infos) const {
    uint32_t missing = 0;
    for (size_t i = 1; i < infos.size(); ++i) {
      EXPECT_GT(infos[i].seq, infos[i - 1].seq);
      missing += infos[i].seq - infos[i - 1].seq - 1;
    }
    EXPECT_LE(missing, static_cast<uint32_t>(dropped)) << "a gap the library did not drop";
  }
  int dropped = 0;
  // The time stamp the library makes of the ticks of frame n.
  uint64_t StampOf(uint32_t frame) const {
    return static_cast<uint64_t>(static_cast<long double>(device->TicksOf(frame)) /
                                 static_cast<long double>(device->Profile().tickMHz));
  }
};

TEST_F(SonyCameraObject, TrailerSequenceAndTimeStampReachTheFrameInformation) {
  struct Case {
    uint16_t productId;
    uint32_t index;
    uint32_t width, height;
  };
  for (const Case& c : {Case{0x12CB, 1, 1920, 1080}, Case{0x1122, 2, 1824, 1216}}) {
    SCOPED_TRACE(c.productId);
    Attach(c.productId);
    device->SetTickBase(0x8000000000000000ull);  // the top bit set: still an unsigned count
    ASSERT_NE(Open(), nullptr);
    ASSERT_EQ(Device()->hrUsb, S_OK);
    const auto infos = Stream(c.index, 4);
    ASSERT_GE(infos.size(), 4u);
    for (size_t i = 0; i < infos.size(); ++i) {
      EXPECT_EQ(infos[i].flag, 3u);
      EXPECT_EQ(infos[i].width, c.width);
      EXPECT_EQ(infos[i].height, c.height);
      EXPECT_EQ(infos[i].timestamp, StampOf(infos[i].seq));
    }
    ExpectNoDeviceGaps(infos);
    TearDown();
  }
}

// Every product id of the family opens and streams every resolution with
// sequence numbers that run without gaps (stamps where the model reads them).
TEST_F(SonyCameraObject, EveryProductStreamsEveryResolution) {
  const uint16_t ids[] = {0x4000, 0x4001, 0x111A, 0x111B, 0x11C0, 0x11C1, 0x12CB,
                          0x12CC, 0x1134, 0x1135, 0x1122, 0x1123, 0x116E, 0x116F};
  for (uint16_t id : ids) {
    SCOPED_TRACE(id);
    Attach(id);
    ASSERT_NE(Open(), nullptr);
    ASSERT_EQ(Device()->hrUsb, S_OK);
    // Raw frames: the processing of the large sizes is covered elsewhere.
    ASSERT_EQ(handle->put_Option(PYLVEX_OPTION_RAW_OUTPUT, 1), S_OK);
    const PylvexModel* m = Impl()->Model();
    const bool stamps = id != 0x4000 && id != 0x4001 && id != 0x116E && id != 0x116F;
    for (uint32_t r = 0; r < m->preview; ++r) {
      SCOPED_TRACE(r);
      const auto infos = Stream(r, 3);
      ASSERT_GE(infos.size(), 3u);
      EXPECT_EQ(infos.back().width, m->res[r].width);
      EXPECT_EQ(infos.back().height, m->res[r].height);
      EXPECT_EQ(device->Width(), m->res[r].width);
      for (size_t i = 1; i < infos.size(); ++i) EXPECT_EQ(infos[i].flag, stamps ? 3u : 0u);
      if (stamps) ExpectNoDeviceGaps(infos);
    }
    TearDown();
  }
}

TEST_F(SonyCameraObject, HighBitDepthDoublesThePixelsAndKeepsTheTrailer) {
  Attach(0x12CB);
  ASSERT_NE(Open(), nullptr);
  ASSERT_EQ(handle->put_Option(PYLVEX_OPTION_BITDEPTH, 1), S_OK);
  const auto infos = Stream(1, 3);
  ASSERT_GE(infos.size(), 3u);
  EXPECT_EQ(device->BytesPerSample(), 2u);
  for (size_t i = 1; i < infos.size(); ++i) {
    EXPECT_EQ(infos[i].flag, 3u);
    EXPECT_EQ(infos[i].timestamp, StampOf(infos[i].seq));
  }
  ExpectNoDeviceGaps(infos);
}

// A hardware window: the device sends the window's pixels and the trailer
// after them, and the frames keep their stamps.
TEST_F(SonyCameraObject, HardwareWindowFramesKeepTheTrailer) {
  const uint16_t ids[] = {0x12CB, 0x11C0, 0x111A};
  for (uint16_t id : ids) {
    SCOPED_TRACE(id);
    Attach(id);
    ASSERT_NE(Open(), nullptr);
    ASSERT_EQ(handle->put_eSize(0), S_OK);
    ASSERT_EQ(handle->put_Roi(480, 240, 960, 480), S_OK);
    FrameLog frames;
    ASSERT_EQ(StartPush(&frames), S_OK);
    ASSERT_TRUE(frames.WaitFor(4));
    EXPECT_EQ(handle->Stop(), S_OK);
    const auto infos = frames.Snapshot();
    EXPECT_EQ(infos.back().width, 960u);
    EXPECT_EQ(infos.back().height, 480u);
    EXPECT_EQ(infos.back().flag, 3u);
    EXPECT_EQ(infos.back().timestamp, StampOf(infos.back().seq));
    EXPECT_LT(device->Width(), Impl()->Model()->res[0].width) << "the device sends the window only";
    TearDown();
  }
}

TEST_F(SonyCameraObject, ConversionGainOnlyWhereTheModelHasIt) {
  Attach(0x1122);
  ASSERT_NE(Open(), nullptr);
  Mark();
  EXPECT_EQ(Impl()->helper->PLHlperSetCG(1), E_NOTIMPL);
  EXPECT_TRUE(Since().empty()) << "Jv07 has no switch and sends nothing";
  TearDown();
  Attach(0x12CB);
  ASSERT_NE(Open(), nullptr);
  Mark();
  EXPECT_EQ(Impl()->helper->PLHlperSetCG(1), S_OK);
  EXPECT_EQ(Since(), (Seq{I(0x3034, 1)}));
}

TEST_F(SonyCameraObject, PullDeliveryCarriesTheTrailerToo) {
  Attach(0x12CB);
  ASSERT_NE(Open(), nullptr);
  ASSERT_EQ(handle->put_eSize(1), S_OK);
  struct Events {
    std::mutex lock;
    std::condition_variable changed;
    int images = 0;
    static void On(uint32_t e, void* ctx) {
      auto* s = static_cast<Events*>(ctx);
      if (e != PYLVEX_EVENT_IMAGE) return;
      std::lock_guard<std::mutex> l(s->lock);
      ++s->images;
      s->changed.notify_all();
    }
  } events;
  ASSERT_EQ(handle->Start(nullptr, nullptr, nullptr, nullptr, nullptr, &Events::On, &events, 0), S_OK);
  {
    std::unique_lock<std::mutex> l(events.lock);
    ASSERT_TRUE(events.changed.wait_for(l, std::chrono::seconds(120), [&] { return events.images >= 1; }));
  }
  std::vector<uint8_t> image(1920 * 1080 * 3);
  PylvexFrameInfoV2 info{};
  ASSERT_EQ(handle->PullImageWithRowPitchV2(image.data(), 24, 0, &info), S_OK);
  EXPECT_EQ(info.flag, 3u);
  EXPECT_EQ(info.width, 1920u);
  EXPECT_EQ(info.timestamp, StampOf(info.seq));
  EXPECT_EQ(handle->Stop(), S_OK);
}

TEST_F(SonyCameraObject, SequenceGapsAreCountedAndShortFramesDropped) {
  Attach(0x12CB);
  ASSERT_NE(Open(), nullptr);
  ASSERT_EQ(handle->put_eSize(1), S_OK);
  FrameLog frames;
  ASSERT_EQ(StartPush(&frames), S_OK);
  ASSERT_TRUE(frames.WaitFor(2));
  device->SkipSequence(5);  // the camera lost frames of its own
  // Frames in flight still carry the old numbers: wait until one after the skip is delivered.
  const auto skipped = [&] {
    const auto got = frames.Snapshot();
    for (size_t i = 1; i < got.size(); ++i)
      if (got[i].seq != got[i - 1].seq + 1) return i + 1 < got.size();
    return false;
  };
  const auto skipDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!skipped() && std::chrono::steady_clock::now() < skipDeadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(skipped());
  // A trailer cut short: the frame is shorter than image plus trailer.
  // Wait for short frames sent, not for a time: a loaded machine may make none in a fixed sleep.
  device->ShortenTrailer(8);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (device->ShortSequences().size() < 3 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  device->ShortenTrailer(0);
  const std::vector<uint32_t> shortened = device->ShortSequences();
  ASSERT_GE(shortened.size(), 3u);
  // Whole frames sent before the short ones may still be on their way: wait for one sent after them.
  const auto afterShort = [&] {
    const auto got = frames.Snapshot();
    return !got.empty() && got.back().seq > shortened.back();
  };
  const auto restoreDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!afterShort() && std::chrono::steady_clock::now() < restoreDeadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(afterShort());
  EXPECT_EQ(handle->Stop(), S_OK);
  const auto infos = frames.Snapshot();
  uint32_t jumps = 0;
  for (size_t i = 0; i < infos.size(); ++i) {
    EXPECT_EQ(std::count(shortened.begin(), shortened.end(), infos[i].seq), 0) << "short frame " << infos[i].seq;
    if (i == 0) continue;
    EXPECT_EQ(infos[i].flag, 3u);
    EXPECT_GT(infos[i].seq, infos[i - 1].seq);
    if (infos[i].seq != infos[i - 1].seq + 1) ++jumps;
  }
  EXPECT_GE(jumps, 2u) << "the skip and the dropped short frames" << [&] {
    std::string t;
    for (const auto& f : infos) t += " " + std::to_string(f.seq);
    t += " short:";
    for (uint32_t q : shortened) t += " " + std::to_string(q);
    return t;
  }();
  EXPECT_GE(Impl()->frameRate.sequenceGaps, 6u);
}

TEST_F(SonyCameraObject, AnFpgaVersionOutOfRangeGivesTheShortTrailerAndNoStamps) {
  Attach(0x1122);
  device->SetFpgaVersion(*cam, 0xFFFF);
  ASSERT_NE(Open(), nullptr);
  const auto infos = Stream(2, 2);
  ASSERT_GE(infos.size(), 2u);
  EXPECT_EQ(infos[0].flag, 0u);
  EXPECT_EQ(infos[0].seq, 0u);
  EXPECT_EQ(infos[0].timestamp, 0u);
  EXPECT_EQ(device->TrailerLength(), 52u);
}

TEST_F(SonyCameraObject, NotReadyFailsTheOpenAndTheNextStartRetries) {
  Attach(0x12CB);
  cam->Fpga().Set(0xFFFF, 0);  // the FPGA is not up
  ASSERT_NE(Open(), nullptr);
  EXPECT_EQ(Device()->hrUsb, kSensorNotReady);
  ASSERT_EQ(handle->put_eSize(1), S_OK);
  FrameLog frames;
  cam->Fpga().Set(0xFFFF, 0x334B);
  ASSERT_EQ(StartPush(&frames), S_OK);
  EXPECT_TRUE(frames.WaitFor(1));
  EXPECT_EQ(handle->Stop(), S_OK);
}

}  // namespace
}  // namespace brivo::testing
