// The stream of a camera object end to end over the emulated camera: push
// and pull delivery, queue, pause, flush, real-time dropping, the frame-rate
// limit, stills, the software trigger, stream errors, and the conformance
// rules (exact frame counts, nothing after a stop, stop and close from
// inside callbacks, many cycles). The streaming threads run for real; waits
// inside the library run on the virtual clock.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "camera/base_impl.h"
#include "camera/camera_test_support.h"
#include "camera/stream_worker.h"
#include "kernels/tables.h"

namespace brivo {
namespace {

using camtest::CameraFixture;
using camtest::CameraHandle;
using camtest::MakeTestModel;
using testing::CameraEmulator;

constexpr uint32_t kW = 640, kH = 480;

// Waits (in real time) until pred holds. The bound is only there to end a
// failing test: under ThreadSanitizer on a loaded machine a few hundred frames
// take well over 20 s.
template <class Pred>
bool WaitFor(Pred pred, int seconds = 120) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

// What the application saw.
struct Sink {
  std::mutex mutex;  // guards everything below
  std::vector<PylvexFrameInfoV2> frames;
  std::vector<PylvexImageHeader> headers;
  std::vector<int> stills;
  std::vector<uint32_t> events;
  uint32_t nullFrames = 0;
  uint32_t badContent = 0;
  bool checkRaw = false;          // compare each raw frame with the emulator's pattern
  uint32_t rawBytes = 0;          // bytes of a preview frame (stills: their own size)
  std::function<void()> onFrame;  // runs inside the data callback (no lock held)
  std::function<void(uint32_t)> onEvent;

  size_t Frames() {
    std::lock_guard<std::mutex> l(mutex);
    return frames.size();
  }
  size_t Count(uint32_t event) {
    std::lock_guard<std::mutex> l(mutex);
    return static_cast<size_t>(std::count(events.begin(), events.end(), event));
  }
  void CheckContent(const void* data, const PylvexFrameInfoV2& info, uint32_t bytes) {
    if (!checkRaw || !data) return;
    const std::vector<uint8_t> expected = CameraEmulator::ExpectedFrame(info.seq, bytes);
    if (std::memcmp(data, expected.data(), bytes) != 0) ++badContent;
  }

  static void V1(const void* data, const PylvexImageHeader* hd, int still, void* ctx) {
    auto* s = static_cast<Sink*>(ctx);
    std::lock_guard<std::mutex> l(s->mutex);
    if (hd) s->headers.push_back(*hd);
    (void)data;
    (void)still;
  }
  static void V2(const void* data, const PylvexFrameInfoV2* info, int still, void* ctx) {
    auto* s = static_cast<Sink*>(ctx);
    {
      std::lock_guard<std::mutex> l(s->mutex);
      if (!data || !info) {
        ++s->nullFrames;
        return;
      }
      s->frames.push_back(*info);
      s->stills.push_back(still);
      s->CheckContent(data, *info, info->width * info->height);
    }
    if (s->onFrame) s->onFrame();
  }
  static void Event(uint32_t code, void* ctx) {
    auto* s = static_cast<Sink*>(ctx);
    {
      std::lock_guard<std::mutex> l(s->mutex);
      s->events.push_back(code);
    }
    if (s->onEvent) s->onEvent(code);
  }
};

class CameraStream : public CameraFixture {
 protected:
  IPylvex* Open(uint64_t flags = 0, bool raw = true) {
    model = MakeTestModel(flags);
    IPylvex* h = Build(model);
    if (h) Impl(h)->rawMode = raw;
    return h;
  }
  // V2 delivery (and V1 with headers: a still then goes to V1 only).
  HRESULT StartPush(IPylvex* h, Sink& s, bool withEvents = true, int paused = 0, bool headers = false) {
    return h->Start(headers ? &Sink::V1 : nullptr, &Sink::V2, nullptr, nullptr, &s, withEvents ? &Sink::Event : nullptr,
                    &s, paused);
  }
  HRESULT StartPull(IPylvex* h, Sink& s) {
    return h->Start(nullptr, nullptr, nullptr, nullptr, nullptr, &Sink::Event, &s, 0);
  }
  // Pulls one raw preview image; S_OK or the pull's answer.
  HRESULT PullRaw(IPylvex* h, std::vector<uint8_t>* image, PylvexFrameInfoV2* info, int bits = 8) {
    image->assign(kW * kH * 2, 0);
    return h->PullImageWithRowPitchV2(image->data(), bits, -1, info);
  }

  PylvexModel model{};
};

bool Contiguous(const std::vector<PylvexFrameInfoV2>& f) {
  for (size_t i = 1; i < f.size(); ++i)
    if (f[i].seq != f[i - 1].seq + 1) return false;
  return true;
}

// ---------------------------------------------------------------------------
// Push and pull delivery.

TEST_F(CameraStream, PushModeDeliversEveryFrameInOrderWithHeadersAndFrameInformation) {
  for (bool raw : {true, false}) {
    SCOPED_TRACE(raw ? "raw" : "processed");
    CameraHandle h(Open(0, raw));
    Sink s;
    s.checkRaw = raw;
    ASSERT_EQ(StartPush(h.get(), s, true, 0, true), S_OK);
    ASSERT_TRUE(WaitFor([&] { return s.Frames() >= 12; }));
    EXPECT_EQ(h->Stop(), S_OK);
    // Nothing is delivered once the stop has returned: it joined every thread.
    const size_t n = s.Frames();
    EXPECT_FALSE(Impl(h.get())->grabberThread.joinable() || Impl(h.get())->fillBufferThread.joinable());
    // Every frame was counted, and events 4 went with the pushed frames.
    unsigned total = 0;
    EXPECT_EQ(h->get_FrameRate(nullptr, nullptr, &total), S_OK);
    EXPECT_GE(total, n);
    EXPECT_GE(s.Count(PYLVEX_EVENT_IMAGE), n);
    std::lock_guard<std::mutex> l(s.mutex);
    EXPECT_EQ(s.frames.size(), n);
    EXPECT_TRUE(Contiguous(s.frames));
    EXPECT_EQ(s.badContent, 0u);
    ASSERT_EQ(s.headers.size(), s.frames.size());  // both callbacks, every frame
    for (size_t i = 0; i < s.frames.size(); ++i) {
      const PylvexFrameInfoV2& f = s.frames[i];
      EXPECT_EQ(f.width, kW);
      EXPECT_EQ(f.height, kH);
      EXPECT_EQ(f.flag, 3u);
      EXPECT_EQ(f.timestamp, static_cast<uint64_t>(f.seq) * 1000 + 7);
      EXPECT_EQ(s.stills[i], 0);
      const PylvexImageHeader& hd = s.headers[i];
      EXPECT_EQ(hd.biSize, 40u);
      EXPECT_EQ(hd.biWidth, static_cast<int32_t>(kW));
      EXPECT_EQ(hd.biHeight, static_cast<int32_t>(kH));
      EXPECT_EQ(hd.biPlanes, 1);
      EXPECT_EQ(hd.biBitCount, raw ? 8 : 24);
      EXPECT_EQ(hd.biCompression, raw ? 0x42474752u : 0u);  // "RGGB" for the test model's pattern
      EXPECT_EQ(hd.biSizeImage, raw ? kW * kH : kW * 3 * kH);
    }
  }
}

TEST_F(CameraStream, PullModeGivesEveryFrameInOrderAfterEvent4) {
  CameraHandle h(Open());
  Sink s;
  ASSERT_EQ(StartPull(h.get(), s), S_OK);
  std::vector<PylvexFrameInfoV2> got;
  std::vector<uint8_t> image;
  uint32_t bad = 0;
  while (got.size() < 15) {
    ASSERT_TRUE(WaitFor([&] { return s.Count(PYLVEX_EVENT_IMAGE) > got.size(); }));
    PylvexFrameInfoV2 info{};
    ASSERT_EQ(PullRaw(h.get(), &image, &info), S_OK);
    if (std::memcmp(image.data(), CameraEmulator::ExpectedFrame(info.seq, kW * kH).data(), kW * kH) != 0) ++bad;
    got.push_back(info);
  }
  EXPECT_TRUE(Contiguous(got));
  EXPECT_EQ(bad, 0u);
  EXPECT_EQ(got[0].width, kW);
  EXPECT_EQ(got[0].flag, 3u);
  // Without real-time mode nothing is dropped: the stream waits for pulls.
  int dropped = -1;
  EXPECT_EQ(h->get_Option(PYLVEX_OPTION_DROPPED_FRAMES, &dropped), S_OK);
  EXPECT_EQ(dropped, 0);
  h->Stop();
  PylvexFrameInfoV2 info{};
  EXPECT_EQ(PullRaw(h.get(), &image, &info), E_PENDING);
}

// A second handle of the same camera cannot take its frames: as a real kernel,
// the emulator refuses the second claim of the interface, and the second
// start answers at once instead of reading blocks the first handle also reads.
TEST_F(CameraStream, ASecondHandleOfTheCameraFailsToStartWhileTheFirstStreams) {
  CameraHandle first(Open());
  CameraHandle second(Open());
  Sink a, b;
  ASSERT_EQ(StartPush(first.get(), a), S_OK);
  ASSERT_TRUE(WaitFor([&] { return a.Frames() >= 3; }));
  // A hang would fail here, not block the run.
  auto start = std::async(std::launch::async, [&] { return StartPush(second.get(), b); });
  ASSERT_EQ(start.wait_for(std::chrono::seconds(120)), std::future_status::ready);
  EXPECT_EQ(start.get(), E_ACCESSDENIED);
  int usb = 0;
  EXPECT_EQ(second->get_Option(PYLVEX_OPTION_USB_RESULT, &usb), S_OK);
  EXPECT_EQ(static_cast<HRESULT>(usb), E_ACCESSDENIED);
  // The first stream goes on whole.
  const size_t n = a.Frames();
  ASSERT_TRUE(WaitFor([&] { return a.Frames() >= n + 5; }));
  EXPECT_EQ(first->Stop(), S_OK);
  {
    std::lock_guard<std::mutex> l(a.mutex);
    EXPECT_TRUE(Contiguous(a.frames));
  }
  EXPECT_EQ(b.Frames(), 0u);
  // Once the first handle is closed the camera is free again.
  first.release()->Close();
  second.release()->Close();
  CameraHandle third(Open());
  Sink c;
  ASSERT_EQ(StartPush(third.get(), c), S_OK);
  EXPECT_TRUE(WaitFor([&] { return c.Frames() >= 3; }));
  EXPECT_EQ(third->Stop(), S_OK);
}

TEST_F(CameraStream, PullFromInsideTheEventCallbackFindsTheImage) {
  CameraHandle h(Open());
  Sink s;
  std::atomic<int> pulled{0}, failed{0};
  std::vector<uint8_t> image(kW * kH);
  s.onEvent = [&](uint32_t code) {
    if (code != PYLVEX_EVENT_IMAGE) return;
    PylvexFrameInfoV2 info{};
    (h->PullImageWithRowPitchV2(image.data(), 8, 0, &info) == S_OK ? pulled : failed).fetch_add(1);
  };
  ASSERT_EQ(StartPull(h.get(), s), S_OK);
  ASSERT_TRUE(WaitFor([&] { return pulled.load() >= 10; }));
  h->Stop();
  EXPECT_EQ(failed.load(), 0);
}

// Three images wait; then the stream holds (the fill-buffer thread keeps the
// fourth frame, the grabber fills the two other nodes and waits).
TEST_F(CameraStream, QueueLengthHoldsTheStreamAndRealTimeReplacesTheNewestImage) {
  CameraHandle h(Open());
  BaseImpl* cam = Impl(h.get());
  Sink s;
  ASSERT_EQ(StartPull(h.get(), s), S_OK);
  // Every node out of the free list: the grabber can read no further frame.
  const auto noFreeNode = [cam] {
    std::lock_guard<std::mutex> lock(cam->rawPool.poolMutex);
    return cam->rawPool.freeHead == nullptr;
  };
  ASSERT_TRUE(
      WaitFor([&] { return cam->grabbedFrames.load() >= 6 && s.Count(PYLVEX_EVENT_IMAGE) == 3 && noFreeNode(); }));
  EXPECT_EQ(cam->grabbedFrames.load(), 6u);
  std::vector<uint8_t> image;
  std::vector<PylvexFrameInfoV2> got;
  for (int i = 0; i < 6; ++i) {
    PylvexFrameInfoV2 info{};
    ASSERT_TRUE(WaitFor([&] { return PullRaw(h.get(), &image, &info) == S_OK; }));
    got.push_back(info);
  }
  EXPECT_TRUE(Contiguous(got));
  h->Stop();

  // Real-time mode 1: the stream never waits, a pull gives only the newest.
  ASSERT_EQ(h->put_RealTime(1), S_OK);
  Sink r;
  const uint32_t before = cam->grabbedFrames.load();
  ASSERT_EQ(StartPull(h.get(), r), S_OK);
  ASSERT_TRUE(WaitFor([&] { return cam->grabbedFrames.load() >= before + 40; }));
  // Held, then quiet: every raw node back on the free list (none read, none
  // waiting, none at the fill-buffer thread, which gives its node back after
  // the delivery) and no frame read while the paused grabber slept through
  // passes of its own. A pull made while a frame is still in flight can meet
  // the queue while the newest image is out of it, being replaced.
  ASSERT_EQ(h->Pause(1), S_OK);
  const auto allNodesFree = [cam] {
    std::lock_guard<std::mutex> lock(cam->rawPool.poolMutex);
    int n = 0;
    for (const FrameNode* f = cam->rawPool.freeHead; f; f = f->next) ++n;
    return n == CameraBufferImpl::kNodes;
  };
  for (uint32_t settled = ~0u; settled != cam->grabbedFrames.load();) {
    settled = cam->grabbedFrames.load();
    const uint64_t since = clock->NowMs();
    ASSERT_TRUE(WaitFor([&] { return clock->NowMs() >= since + 300 && allNodesFree(); }));
  }
  std::vector<uint32_t> waiting;
  {
    std::lock_guard<std::mutex> l(cam->queueMutex);
    for (size_t i = 0; i < cam->readyQueue.size(); ++i) waiting.push_back(cam->readyQueue[i].info.seq);
  }
  // Nobody pulled, so the queue is full.
  ASSERT_EQ(waiting.size(), 3u);
  PylvexFrameInfoV2 info{};
  ASSERT_EQ(PullRaw(h.get(), &image, &info), S_OK);
  // The pull gave the newest image and dropped the older ones.
  EXPECT_EQ(info.seq, waiting.back());
  {
    std::lock_guard<std::mutex> l(cam->queueMutex);
    EXPECT_TRUE(cam->readyQueue.empty());
  }
  int dropped = 0;
  h->get_Option(PYLVEX_OPTION_DROPPED_FRAMES, &dropped);
  EXPECT_GT(dropped, 0);
  h->Stop();
}

TEST_F(CameraStream, FlushDropsWaitingImagesAndPauseHoldsFrames) {
  CameraHandle h(Open());
  BaseImpl* cam = Impl(h.get());
  Sink s;
  ASSERT_EQ(StartPull(h.get(), s), S_OK);
  ASSERT_TRUE(WaitFor([&] { return cam->grabbedFrames.load() == 6; }));
  EXPECT_EQ(h->Flush(), S_OK);
  int dropped = 0;
  h->get_Option(PYLVEX_OPTION_DROPPED_FRAMES, &dropped);
  EXPECT_EQ(dropped, 3) << "the three waiting images; raw frames flushed are not counted";
  // The stream goes on after the flush.
  ASSERT_TRUE(WaitFor([&] { return cam->grabbedFrames.load() > 6; }));
  h->Stop();

  // Started paused: nothing until resumed.
  Sink p;
  const uint32_t grabbed = cam->grabbedFrames.load();
  ASSERT_EQ(StartPush(h.get(), p, false, 1), S_OK);
  // The paused grabber sleeps 100 ms of virtual time per pass: ten passes.
  uint64_t since = clock->NowMs();
  ASSERT_TRUE(WaitFor([&] { return clock->NowMs() >= since + 1000; }));
  EXPECT_EQ(p.Frames(), 0u);
  EXPECT_EQ(cam->grabbedFrames.load(), grabbed) << "no frame was read";
  EXPECT_EQ(h->Pause(0), S_OK);
  ASSERT_TRUE(WaitFor([&] { return p.Frames() >= 3; }));
  EXPECT_EQ(h->Pause(1), S_OK);
  const uint32_t before = cam->grabbedFrames.load();
  since = clock->NowMs();
  ASSERT_TRUE(WaitFor([&] { return clock->NowMs() >= since + 1000; }));
  EXPECT_LE(cam->grabbedFrames.load(), before + 1) << "at most the read in progress";
  h->Stop();
}

// ---------------------------------------------------------------------------
// Pull conversions and row pitches (records put straight into the queue).

TEST_F(CameraStream, PullConvertsAndChecksThePitchBeforeTakingTheImage) {
  CameraHandle h(Open(0, false));
  BaseImpl* cam = Impl(h.get());
  constexpr uint32_t w = 3, ht = 2;
  // A source of each output format: bytes 1, 2, 3, ... of its padded rows.
  auto queue = [&](uint8_t outputFormat) {
    cam->helper->outputFormat = outputFormat;
    const uint32_t bits = OutputBitsOf(outputFormat);
    const size_t pitch = outputFormat == 5 ? w * 8 : (w * bits + 31) / 32 * 4;
    auto* buf = static_cast<uint8_t*>(std::calloc(pitch * ht, 1));
    for (size_t i = 0; i < pitch * ht; ++i) buf[i] = static_cast<uint8_t>(i + 1);
    QueueRecord r;
    r.buffer = buf;
    r.info = {w, ht, 0, 0, 0};
    r.capacity = static_cast<uint32_t>(pitch * ht);
    std::lock_guard<std::mutex> l(cam->queueMutex);
    cam->readyQueue.push_back(r);
  };
  struct Case {
    uint8_t outputFormat;
    int bits;
    int pitch;
    HRESULT result;
    std::vector<uint8_t> firstRow;  // the first bytes written
  };
  InitLumaTables();
  const uint8_t luma = static_cast<uint8_t>(LumaBInt[1] + LumaGInt[2] + LumaRInt[3]);
  const Case cases[] = {
      {0, 24, -1, S_OK, {1, 2, 3, 4, 5, 6, 7, 8, 9, 13}},             // packed: row 2 follows at 9
      {0, 24, 0, S_OK, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}},  // padded to 12
      {0, 24, 16, S_OK, {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0, 0, 0, 0, 0, 13}},
      {0, 32, -1, S_OK, {1, 2, 3, 0, 4, 5, 6, 0}},
      {0, 8, -1, S_OK, {luma}},
      {2, 24, -1, S_OK, {1, 2, 3, 5, 6, 7}},
      {1, 16, -1, S_OK, {1, 2, 7, 8, 13, 14}},
      {3, 8, -1, S_OK, {1, 2, 3, 5}},
      {1, 48, -1, E_INVALIDARG, {}},
      {3, 24, -1, E_INVALIDARG, {}},
      {0, 24, 8, E_OUTOFMEMORY, {}},
      {0, 24, -7, E_INVALIDARG, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << int(c.outputFormat) << " " << c.bits << " " << c.pitch);
    queue(c.outputFormat);
    std::vector<uint8_t> out(64, 0);
    PylvexFrameInfoV2 info{};
    EXPECT_EQ(h->PullImageWithRowPitchV2(out.data(), c.bits, c.pitch, &info), c.result);
    if (c.result == S_OK) {
      EXPECT_EQ(info.width, w);
      EXPECT_TRUE(std::equal(c.firstRow.begin(), c.firstRow.end(), out.begin()));
    } else {
      // Refused pulls leave the image queued: a retry with a sound request gets it.
      EXPECT_EQ(h->PullImageWithRowPitchV2(out.data(), c.outputFormat == 1 ? 16 : 8, -1, &info), S_OK);
    }
    std::lock_guard<std::mutex> l(cam->queueMutex);
    EXPECT_TRUE(cam->readyQueue.empty());
    for (QueueRecord& r : cam->freeQueue) std::free(r.buffer);
    cam->freeQueue.clear();
  }
}

// 16-bit raw frames with 8-bit output: the buffers hold the whole raw frame.
TEST_F(CameraStream, RawModeBuffersHoldWideRawFramesWithNarrowOutput) {
  CameraHandle h(Open(PYLVEX_FLAG_MONO | PYLVEX_FLAG_RAW16));
  BaseImpl* cam = Impl(h.get());
  cam->helper->format = kFormatRaw16;
  cam->helper->outputFormat = 3;
  Sink s;
  ASSERT_EQ(StartPull(h.get(), s), S_OK);
  std::vector<uint8_t> image;
  for (int i = 0; i < 4; ++i) {
    PylvexFrameInfoV2 info{};
    ASSERT_TRUE(WaitFor([&] { return PullRaw(h.get(), &image, &info, 16) == S_OK; }));
    EXPECT_EQ(std::memcmp(image.data(), CameraEmulator::ExpectedFrame(info.seq, kW * kH * 2).data(), kW * kH * 2), 0);
  }
  h->Stop();
}

// ---------------------------------------------------------------------------
// The frame-rate counter and limit.

// At any camera rate, no second of the stream delivers more than the limit
// and one frame, and a camera faster than the limit delivers the limit.
TEST(FrameRateLimit, NoSecondExceedsTheLimitByMoreThanOneFrameAtAnyCameraRate) {
  for (const double periodMs : {5.0, 20.0, 1000.0 / 30, 50.0, 100.0}) {
    for (const uint32_t limit : {1u, 2u, 5u, 10u, 15u, 25u, 30u, 63u}) {
      SCOPED_TRACE(::testing::Message() << "period " << periodMs << " ms, limit " << limit);
      CFrameRate f;
      f.SetLimit(limit);
      std::vector<uint32_t> accepted;
      uint32_t jitter = 12345, frames = 0;
      for (double t = 1000; t < 31000; t += periodMs, ++frames) {
        jitter = jitter * 1103515245u + 12345u;
        const uint32_t now = static_cast<uint32_t>(t) + (jitter >> 16) % 7 - 3;  // +-3 ms
        if (f.Account(now, false, 0, 0)) accepted.push_back(now);
      }
      EXPECT_EQ(f.droppedByLimit, frames - accepted.size());
      size_t most = 0;
      for (size_t i = 0, j = 0; i < accepted.size(); ++i) {
        while (accepted[i] - accepted[j] >= 1000) ++j;
        most = std::max(most, i - j + 1);
      }
      EXPECT_LE(most, limit + 1);
      const double rate = static_cast<double>(accepted.size()) / 30.0;
      EXPECT_NEAR(rate, std::min(static_cast<double>(limit), 1000.0 / periodMs), 0.2);
    }
  }
  // Stills and the bypass are never limited.
  CFrameRate f;
  f.SetLimit(1);
  for (uint32_t i = 0; i < 30; ++i) EXPECT_TRUE(f.Account(1000 + i * 33, true, 0, 0));
  f.limitBypass.store(1);
  for (uint32_t i = 0; i < 30; ++i) EXPECT_TRUE(f.Account(2000 + i * 33, false, 0, 0));
}

TEST(FrameRateLimit, CountsSequenceGapsAndReportsTheRateWindow) {
  CFrameRate f;
  const uint32_t seqs[] = {10, 11, 12, 15, 16};
  uint32_t t = 5000;
  for (uint32_t s : seqs) f.Account(t += 100, false, 1, s);
  EXPECT_EQ(f.sequenceGaps, 3u);
  EXPECT_EQ(f.total, 5u);
}

TEST_F(CameraStream, FrameRateLimitGivesAboutTenFramesPerSecondFromThirty) {
  CameraHandle h(Open());
  Impl(h.get())->framePeriodUs = 33333;
  ASSERT_EQ(h->put_Option(PYLVEX_OPTION_FRAME_RATE_LIMIT, 10), S_OK);
  Sink s;
  ASSERT_EQ(StartPush(h.get(), s, false), S_OK);
  unsigned total = 0;
  ASSERT_TRUE(WaitFor([&] { return h->get_FrameRate(nullptr, nullptr, &total) == S_OK && total >= 300; }));
  h->Stop();
  unsigned frames = 0, time = 0, dropped = 0;
  ASSERT_EQ(h->get_FrameRateV2(&frames, &time, &total, &dropped), S_OK);
  const double delivered = static_cast<double>(s.Frames());
  // Frames are paced by the emulator's threads, so the share varies a little
  // from run to run.
  EXPECT_NEAR(delivered / total * 30.0, 10.0, 1.0);
  EXPECT_EQ(dropped + s.Frames(), total);
  ASSERT_GT(time, 0u);
  EXPECT_NEAR(frames * 1000.0 / time, 30.0, 1.0) << "the counter sees every frame";
}

// ---------------------------------------------------------------------------
// Stills.

TEST_F(CameraStream, SnapAtThePreviewMarksTheNextFramesAsStills) {
  CameraHandle h(Open());
  Sink s;
  s.checkRaw = true;
  ASSERT_EQ(StartPush(h.get(), s), S_OK);
  ASSERT_TRUE(WaitFor([&] { return s.Frames() >= 2; }));
  ASSERT_EQ(h->SnapN(0, 2, 0), S_OK);
  ASSERT_EQ(h->SnapN(0xFFFFFFFF, 1, 0), S_OK);  // the still index is 0, the preview
  ASSERT_TRUE(WaitFor([&] {
    std::lock_guard<std::mutex> l(s.mutex);
    return std::count(s.stills.begin(), s.stills.end(), 1) == 3 && s.stills.back() == 0;
  }));
  h->Stop();
  std::lock_guard<std::mutex> l(s.mutex);
  EXPECT_TRUE(Contiguous(s.frames)) << "a still of the preview is the next preview frame";
  EXPECT_EQ(Impl(h.get())->resolutionSwitches, 0u);
  EXPECT_EQ(s.badContent, 0u);
}

TEST_F(CameraStream, SnapAtAnotherResolutionSwitchesTheSensorAndBack) {
  for (uint32_t n : {3u, 1u}) {
    SCOPED_TRACE(n);
    CameraHandle h(Open());
    camtest::ImplTest* cam = Impl(h.get());
    Sink s;
    s.checkRaw = true;
    std::vector<bool> stillModeAtDelivery;
    s.onFrame = [&] { stillModeAtDelivery.push_back(cam->stillMode); };
    ASSERT_EQ(StartPush(h.get(), s, false), S_OK);
    ASSERT_TRUE(WaitFor([&] { return s.Frames() >= 2; }));
    ASSERT_EQ(h->SnapN(1, n, 0), S_OK);
    ASSERT_TRUE(WaitFor([&] {
      std::lock_guard<std::mutex> l(s.mutex);
      return std::count(s.stills.begin(), s.stills.end(), 1) == n && s.stills.back() == 0;
    }));
    h->Stop();
    std::lock_guard<std::mutex> l(s.mutex);
    uint32_t seen = 0;
    for (size_t i = 0; i < s.frames.size(); ++i) {
      if (!s.stills[i]) {
        EXPECT_EQ(s.frames[i].width, kW);
        continue;
      }
      ++seen;
      EXPECT_EQ(s.frames[i].width, 320u);
      EXPECT_EQ(s.frames[i].height, 240u);
      // One still: the preview is back before it is delivered; several: after the last.
      EXPECT_EQ(stillModeAtDelivery[i], n > 1) << i;
    }
    EXPECT_EQ(seen, n);
    EXPECT_EQ(s.badContent, 0u);
    EXPECT_FALSE(cam->stillMode);
    EXPECT_EQ(cam->resolutionSwitches, 2u);
  }
}

TEST_F(CameraStream, PulledStillsComeWithEvent5) {
  CameraHandle h(Open());
  Sink s;
  ASSERT_EQ(StartPull(h.get(), s), S_OK);
  ASSERT_EQ(h->SnapN(1, 2, 0), S_OK);
  ASSERT_EQ(h->SnapN(0, 1, 0), S_OK);
  std::vector<uint8_t> image(kW * kH);
  std::vector<PylvexFrameInfoV2> got;
  // Keep the preview moving while the stills come.
  ASSERT_TRUE(WaitFor([&] {
    PylvexFrameInfoV2 info{};
    h->PullImageWithRowPitchV2(image.data(), 8, -1, &info);
    if (h->PullStillImageWithRowPitchV2(image.data(), 8, -1, &info) == S_OK) {
      got.push_back(info);
      if (info.width == 320 &&
          std::memcmp(image.data(), CameraEmulator::ExpectedFrame(info.seq, 320 * 240).data(), 320 * 240) != 0)
        got.back().width = 0;
    }
    return got.size() == 3;
  }));
  // A still is queued before its event is raised, so the last pull can come before its event.
  EXPECT_TRUE(WaitFor([&] { return s.Count(PYLVEX_EVENT_STILLIMAGE) >= 3; }));
  EXPECT_EQ(s.Count(PYLVEX_EVENT_STILLIMAGE), 3u);
  EXPECT_EQ(got[0].width, 320u);
  EXPECT_EQ(got[1].width, 320u);
  EXPECT_EQ(got[2].width, kW);
  h->Stop();
}

TEST_F(CameraStream, SnapRequestsAreChecked) {
  CameraHandle h(Open(PYLVEX_FLAG_TRIGGER_SOFTWARE));
  EXPECT_EQ(h->SnapN(0, 1, 0), E_UNEXPECTED) << "not started";
  Sink s;
  ASSERT_EQ(StartPush(h.get(), s, false), S_OK);
  EXPECT_EQ(h->SnapN(0, 0, 0), E_INVALIDARG);
  EXPECT_EQ(h->SnapN(2, 1, 0), E_INVALIDARG) << "beyond the two still resolutions";
  h->Stop();
  Impl(h.get())->triggerMode = 1;
  ASSERT_EQ(StartPush(h.get(), s, false), S_OK);
  EXPECT_EQ(h->SnapN(0, 1, 0), E_UNEXPECTED) << "trigger mode";
  h->Stop();
  CameraHandle none(Build(MakeTestModel(0, 3, 0)));
  Impl(none.get())->rawMode = true;
  ASSERT_EQ(StartPush(none.get(), s, false), S_OK);
  EXPECT_EQ(none->SnapN(1, 1, 0), E_NOTIMPL);
  EXPECT_EQ(none->SnapN(0, 1, 0), S_OK);
  none->Stop();
}

// ---------------------------------------------------------------------------
// Software trigger.

TEST_F(CameraStream, SoftwareTriggerLetsExactlyTheTriggeredFramesThrough) {
  CameraHandle h(Open());
  camtest::ImplTest* cam = Impl(h.get());
  cam->triggerMode = 1;
  Sink s;
  EXPECT_EQ(h->Trigger(1), E_UNEXPECTED) << "not started";
  ASSERT_EQ(StartPush(h.get(), s, false), S_OK);
  // The grabber waits without credit (having taken one it does not have).
  ASSERT_TRUE(WaitFor([&] { return cam->triggerCredits.load() == -1; }));
  EXPECT_EQ(s.Frames(), 0u);
  for (uint16_t n : {uint16_t{3}, uint16_t{1}, uint16_t{5}}) {
    const size_t before = s.Frames();
    ASSERT_EQ(h->Trigger(n), S_OK);
    ASSERT_TRUE(WaitFor([&] { return s.Frames() == before + n && cam->triggerCredits.load() == -1; }));
    // The grabber waits without credit and every frame it read was delivered.
    EXPECT_EQ(cam->grabbedFrames.load(), s.Frames());
  }
  {
    std::lock_guard<std::mutex> l(s.mutex);
    EXPECT_TRUE(Contiguous(s.frames)) << "a triggered frame is the next frame the camera sends";
  }
  // Continuous until the next trigger call; 0 cancels what is owed (a trigger
  // flushes what waits, so the sequence may jump there).
  ASSERT_EQ(h->Trigger(0xFFFF), S_OK);
  ASSERT_TRUE(WaitFor([&] { return s.Frames() >= 20; }));
  ASSERT_EQ(h->Trigger(0), S_OK);
  ASSERT_TRUE(WaitFor([&] { return cam->triggerCredits.load() < 0; }));
  // Without credit the grabber reads nothing more, up to the stop.
  const uint32_t grabbed = cam->grabbedFrames.load();
  h->Stop();
  EXPECT_EQ(cam->grabbedFrames.load(), grabbed);
}

// A still at another resolution while the grabber is held inside a frame
// read: the hand-over is given up after a bounded wait and the stream goes on
// at the preview once the read returns.
TEST_F(CameraStream, AStillWhoseGrabberCannotParkIsGivenUp) {
  CameraHandle h(Open());
  camtest::ImplTest* cam = Impl(h.get());
  struct Hold {
    IPylvex* camera = nullptr;
    BaseImpl* impl = nullptr;
    std::atomic<bool> armed{false};
    std::atomic<bool> holding{false};
    std::atomic<bool> release{false};
    ~Hold() { release.store(true); }  // a failed assertion must not leave the grabber held
  };
  Sink s;
  Hold hold;
  hold.camera = h.get();
  hold.impl = cam;
  // Inside a read, once armed: ask for a still, wake the delivery thread, and hold.
  cam->frameReadCtx = &hold;
  cam->frameRead = [](uint32_t, void* ctx) {
    auto* hd = static_cast<Hold*>(ctx);
    if (!hd->armed.load() || hd->holding.exchange(true)) return;
    hd->camera->SnapN(1, 1, 0);
    if (hd->impl->rawPool.nodeReady) hd->impl->rawPool.nodeReady->Set();
    while (!hd->release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  ASSERT_EQ(StartPush(h.get(), s, false), S_OK);
  ASSERT_TRUE(WaitFor([&] { return s.Frames() >= 2; }));
  hold.armed.store(true);
  // The still's park request is out (taken from the queue is not enough: the bound starts at the request).
  ASSERT_TRUE(WaitFor([&] { return hold.holding.load() && cam->runState.load() == 1; }));
  // A second past the grabber's own frame wait (real time: the bound is a
  // safety net) the delivery thread takes the park request back.
  const uint32_t limit = std::min<uint32_t>(cam->GetFrameTimeout(), 60000u) + 1000u;
  const auto asked = std::chrono::steady_clock::now();
  const bool givenUp = WaitFor([&] { return cam->runState.load() == 3; }, static_cast<int>(limit / 1000 + 5));
  EXPECT_GE(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(limit - 100)) << "not before the bound";
  hold.release.store(true);
  EXPECT_TRUE(givenUp) << "the park request is taken back";
  const size_t n = s.Frames();
  ASSERT_TRUE(WaitFor([&] { return s.Frames() >= n + 2; }));
  h->Stop();
  EXPECT_EQ(cam->resolutionSwitches, 0u) << "no switch to the still resolution";
  std::lock_guard<std::mutex> l(s.mutex);
  EXPECT_EQ(std::count(s.stills.begin(), s.stills.end(), 1), 0);
  EXPECT_EQ(s.frames.back().width, kW);
}

// The frame-timeout switch changes while the grabber takes it over.
TEST_F(CameraStream, FrameTimeoutSwitchChangesWhileStreaming) {
  CameraHandle h(Open());
  Sink s;
  ASSERT_EQ(StartPush(h.get(), s, false), S_OK);
  for (int i = 0; i < 40; ++i) {
    EXPECT_EQ(h->put_Option(PYLVEX_OPTION_FRAME_TIMEOUT, (i + 1) % 2), S_OK);
    const size_t n = s.Frames();
    ASSERT_TRUE(WaitFor([&] { return s.Frames() > n; }));
  }
  h->Stop();
}

// A model whose device reports events: the event thread's pipe reads handle
// USB events too, so frame completions run on it as well as on the grabber.
// Every frame still arrives whole. (Its busy pipe jumps the virtual clock, so
// a frame wait may run out now and then: the order is not checked.)
TEST_F(CameraStream, FramesArriveWholeWhenTheEventThreadHandlesTheirCompletions) {
  CameraHandle h(Open(kFlagDeviceEvents));
  Sink s;
  s.checkRaw = true;
  ASSERT_EQ(StartPush(h.get(), s, false), S_OK);
  ASSERT_TRUE(WaitFor([&] { return s.Frames() >= 40; }));
  EXPECT_TRUE(Impl(h.get())->eventThread.joinable());
  h->Stop();
  std::lock_guard<std::mutex> l(s.mutex);
  EXPECT_EQ(s.badContent, 0u);
}

// An event-pipe read that no cancel ends: the event thread reports it and
// goes on, and a stop does not wait for it.
TEST_F(CameraStream, AnEventPipeReadThatNeverEndsDoesNotHoldTheStop) {
  CameraHandle h(Open(kFlagDeviceEvents));
  bus->HoldEndpoint(0x81);
  Sink s;
  ASSERT_EQ(StartPush(h.get(), s, false), S_OK);
  std::atomic<bool> stopped{false};
  std::thread stopper([&] {
    ASSERT_TRUE(WaitFor([&] { return s.Frames() >= 3; }));
    std::this_thread::yield();
    h->Stop();
    stopped.store(true);
  });
  const bool stopReturned = WaitFor([&] { return stopped.load(); });
  bus->HoldEndpoint(0);  // lets a stop that waits for the read finish
  stopper.join();
  EXPECT_TRUE(stopReturned) << "the stop waited for the event pipe";
}

TEST_F(CameraStream, TriggerRequestsAreChecked) {
  CameraHandle single(Open(PYLVEX_FLAG_TRIGGER_SINGLE));
  Impl(single.get())->triggerMode = 1;
  Sink s;
  ASSERT_EQ(StartPush(single.get(), s, false), S_OK);
  EXPECT_EQ(single->Trigger(2), E_INVALIDARG);
  EXPECT_EQ(single->Trigger(0xFFFF), E_INVALIDARG);
  EXPECT_EQ(single->Trigger(1), S_OK);
  single->Stop();
  Impl(single.get())->triggerMode = 0;
  ASSERT_EQ(StartPush(single.get(), s, false), S_OK);
  EXPECT_EQ(single->Trigger(1), E_UNEXPECTED) << "not in trigger mode";
  single->Stop();
}

// ---------------------------------------------------------------------------
// Stream errors.

TEST_F(CameraStream, NoPacketInTriggerModeGivesEvent133AndStreamingGoesOn) {
  CameraHandle h(Open());
  camtest::ImplTest* cam = Impl(h.get());
  cam->triggerMode = 1;
  cam->noPacketTimeout = 500;
  emu->ScheduleFault({0, 0, testing::BulkFault::kSilence, 0});
  Sink s;
  ASSERT_EQ(StartPush(h.get(), s), S_OK);
  ASSERT_EQ(h->Trigger(1), S_OK);
  ASSERT_TRUE(WaitFor([&] { return s.Count(PYLVEX_EVENT_TRIGGER_NOPACKET) >= 2; }));
  EXPECT_EQ(s.Frames(), 0u);
  emu->Resume();
  ASSERT_TRUE(WaitFor([&] { return s.Frames() == 1; }));
  h->Stop();
  EXPECT_EQ(s.Count(PYLVEX_EVENT_ERROR) + s.Count(PYLVEX_EVENT_TIMEOUT), 0u);
}

TEST_F(CameraStream, FrameTimeoutEndsTheStreamWithEvent130Once) {
  CameraHandle h(Open());
  ASSERT_EQ(h->put_Option(PYLVEX_OPTION_FRAME_TIMEOUT, 1), S_OK);
  emu->ScheduleFault({3, 0, testing::BulkFault::kSilence, 0});
  Sink s;
  const uint64_t startedAt = clock->NowMs();
  ASSERT_EQ(StartPush(h.get(), s), S_OK);
  ASSERT_TRUE(WaitFor([&] { return s.Count(PYLVEX_EVENT_TIMEOUT) == 1; }));
  EXPECT_GE(clock->NowMs() - startedAt, 10000u);
  EXPECT_EQ(s.Frames(), 3u);
  IPylvexInternal* internal = nullptr;
  ASSERT_EQ(h->QueryInterface(IID_IPylvexInternal, reinterpret_cast<void**>(&internal)), S_OK);
  EXPECT_EQ(internal->get_GrabState(), 1);
  h->Stop();  // joins the threads: whatever they reported is in
  std::lock_guard<std::mutex> l(s.mutex);
  EXPECT_EQ(s.nullFrames, 1u);
  EXPECT_EQ(std::count(s.events.begin(), s.events.end(), PYLVEX_EVENT_TIMEOUT), 1);
}

TEST_F(CameraStream, UnplugMidStreamGivesEvent129OnceAndClosesCleanly) {
  for (bool closeInEvent : {false, true}) {
    SCOPED_TRACE(closeInEvent);
    if (closeInEvent) SetUp();  // a fresh emulator on the bus
    emu->ScheduleFault({4, 2, testing::BulkFault::kDisconnect, 0});
    IPylvex* h = Open();
    Sink s;
    std::atomic<bool> closed{false};
    if (closeInEvent)
      s.onEvent = [&](uint32_t code) {
        if (code != PYLVEX_EVENT_DISCONNECTED) return;
        h->Close();
        closed.store(true);
      };
    ASSERT_EQ(StartPush(h, s), S_OK);
    ASSERT_TRUE(WaitFor([&] { return s.Count(PYLVEX_EVENT_DISCONNECTED) == 1; }));
    EXPECT_EQ(s.Frames(), 4u);
    if (closeInEvent)
      ASSERT_TRUE(WaitFor([&] { return closed.load() && SelfClosingCameras() == 0; }));
    else
      h->Close();
    EXPECT_EQ(bus->OpenHandles(), 0);
    std::lock_guard<std::mutex> l(s.mutex);
    EXPECT_EQ(s.nullFrames, 1u);
    EXPECT_EQ(std::count(s.events.begin(), s.events.end(), PYLVEX_EVENT_DISCONNECTED), 1);
    EXPECT_EQ(std::count(s.events.begin(), s.events.end(), PYLVEX_EVENT_ERROR), 0);
    bus->Unplug(emu);
  }
}

// ---------------------------------------------------------------------------
// Conformance: counts, stops, cycles, calls from callbacks.

TEST_F(CameraStream, ExactlyTheRequestedNumberOfStills) {
  CameraHandle h(Open());
  Sink s;
  ASSERT_EQ(StartPush(h.get(), s, false), S_OK);
  for (uint32_t n : {1u, 4u, 7u}) {
    ASSERT_EQ(h->SnapN(0, n, 0), S_OK);
    ASSERT_TRUE(WaitFor([&] {
      std::lock_guard<std::mutex> l(s.mutex);
      return !s.stills.empty() && s.stills.back() == 0 && std::count(s.stills.begin(), s.stills.end(), 1) >= n;
    }));
    std::lock_guard<std::mutex> l(s.mutex);
    EXPECT_EQ(static_cast<uint32_t>(std::count(s.stills.begin(), s.stills.end(), 1)), n);
    s.stills.assign(1, 0);
  }
  h->Stop();
}

TEST_F(CameraStream, StopWithTransfersInFlightLeavesNothingPending) {
  bus->SetTransferLatencyUs(3000);
  CameraHandle h(Open());
  for (int i = 0; i < 5; ++i) {
    Sink s;
    ASSERT_EQ(StartPush(h.get(), s, false), S_OK);
    ASSERT_TRUE(WaitFor([&] { return bus->MaxTransfersInFlight() >= 2 && Impl(h.get())->grabbedFrames.load() > 0; }));
    EXPECT_EQ(h->Stop(), S_OK);
    EXPECT_EQ(bus->OpenHandles(), 0);
    EXPECT_FALSE(Impl(h.get())->grabberThread.joinable());
  }
}

TEST_F(CameraStream, HundredStartStopAndOpenCloseCycles) {
  model = MakeTestModel(0);
  {
    CameraHandle h(Build(model));
    Impl(h.get())->rawMode = true;
    ASSERT_EQ(h->put_eSize(2), S_OK);  // 160 x 120
    for (int i = 0; i < 100; ++i) {
      Sink s;
      const bool pull = i % 2;
      ASSERT_EQ(pull ? StartPull(h.get(), s) : StartPush(h.get(), s), S_OK) << i;
      ASSERT_TRUE(WaitFor([&] { return s.Count(PYLVEX_EVENT_IMAGE) >= 1; })) << i;
      ASSERT_EQ(h->Stop(), S_OK);
    }
  }
  for (int i = 0; i < 100; ++i) {
    IPylvex* h = Build(model);
    ASSERT_NE(h, nullptr);
    Sink s;  // outlives the stream: the close below ends it
    if (i % 10 == 0) {
      Impl(h)->rawMode = true;
      ASSERT_EQ(StartPull(h, s), S_OK);
      ASSERT_TRUE(WaitFor([&] { return s.Count(PYLVEX_EVENT_IMAGE) >= 1; }));
    }
    h->Close();
  }
  EXPECT_EQ(bus->OpenHandles(), 0);
}

// Stop or close from inside a data callback, an event callback on the
// delivery thread, or one on the callback thread: answered, no deadlock,
// nothing delivered afterwards, and the camera closes (or is gone).
TEST_F(CameraStream, StopAndCloseFromInsideCallbacks) {
  enum class Where { kData, kEvent, kCallbackThread };
  for (Where where : {Where::kData, Where::kEvent, Where::kCallbackThread}) {
    for (bool close : {false, true}) {
      SCOPED_TRACE(::testing::Message() << static_cast<int>(where) << (close ? " close" : " stop"));
      IPylvex* h = Open();
      if (where == Where::kCallbackThread) {
        ASSERT_EQ(h->put_Option(PYLVEX_OPTION_CALLBACK_THREAD, 1), S_OK);
      }
      Sink s;
      std::atomic<int> calls{0};
      std::atomic<bool> returned{false};
      std::atomic<HRESULT> restart{S_OK};
      auto act = [&] {
        if (calls.fetch_add(1) != 0) return;
        restart.store(h->put_Option(PYLVEX_OPTION_BINNING, 2));
        if (close)
          h->Close();
        else
          EXPECT_EQ(h->Stop(), S_OK);
        returned.store(true);
      };
      if (where == Where::kData)
        s.onFrame = act;
      else
        s.onEvent = [&](uint32_t code) {
          if (code == PYLVEX_EVENT_IMAGE) act();
        };
      ASSERT_EQ(StartPush(h, s), S_OK);
      ASSERT_TRUE(WaitFor([&] { return returned.load(); }));
      // The callback thread is no thread a restart joins: the restart runs there.
      EXPECT_EQ(restart.load(), where == Where::kCallbackThread ? S_OK : E_WRONG_THREAD);
      if (close) {
        ASSERT_TRUE(WaitFor([] { return SelfClosingCameras() == 0; }));
        EXPECT_EQ(bus->OpenHandles(), 0);
        continue;
      }
      const size_t n = s.Frames();
      EXPECT_FALSE(Impl(h)->started.load());
      // A stop from outside joins the thread that stopped itself.
      EXPECT_EQ(h->Stop(), S_OK);
      EXPECT_EQ(s.Frames(), n) << "nothing after the stop";
      EXPECT_EQ(bus->OpenHandles(), 0);
      // The camera starts again (joining the thread that stopped it first) and closes.
      Sink again;
      ASSERT_EQ(StartPush(h, again), S_OK);
      ASSERT_TRUE(WaitFor([&] { return again.Frames() >= 2; }));
      h->Close();
    }
  }
}

TEST_F(CameraStream, AThreadThatCannotBeMadeFailsTheStartAndLeavesNothingRunning) {
  CameraHandle h(Open());
  for (int which : {0, 1, 2}) {
    SCOPED_TRACE(which);
    static int failing;
    failing = which;
    StreamThreadCreateFails = [](int w) { return w == failing; };
    if (which == 2) {
      ASSERT_EQ(h->put_Option(PYLVEX_OPTION_CALLBACK_THREAD, 1), S_OK);
    }
    Sink s;
    EXPECT_EQ(StartPush(h.get(), s), E_OUTOFMEMORY);
    StreamThreadCreateFails = nullptr;
    BaseImpl* cam = Impl(h.get());
    EXPECT_FALSE(cam->started.load());
    EXPECT_FALSE(cam->grabberThread.joinable());
    EXPECT_FALSE(cam->fillBufferThread.joinable());
    EXPECT_FALSE(cam->callbackThread.joinable());
    EXPECT_EQ(bus->OpenHandles(), 0);
    EXPECT_EQ(s.Frames(), 0u);
  }
  Sink s;
  ASSERT_EQ(StartPush(h.get(), s), S_OK);
  ASSERT_TRUE(WaitFor([&] { return s.Frames() >= 1; }));
  h->Stop();
}

TEST_F(CameraStream, StartRulesAndRepeatedStops) {
  CameraHandle h(Open());
  EXPECT_EQ(h->Stop(), S_OK) << "never started";
  EXPECT_EQ(h->Stop(), S_OK);
  Sink s;
  ASSERT_EQ(StartPush(h.get(), s), S_OK);
  EXPECT_EQ(StartPush(h.get(), s), E_UNEXPECTED) << "already started";
  ASSERT_TRUE(WaitFor([&] { return s.Frames() >= 2; }));
  h->Stop();
  // The same answer from inside a data callback of the stream.
  Sink inner;
  std::atomic<HRESULT> again{S_OK};
  std::atomic<bool> asked{false};
  inner.onFrame = [&] {
    if (asked.exchange(true)) return;
    again.store(StartPush(h.get(), inner));
  };
  ASSERT_EQ(StartPush(h.get(), inner), S_OK);
  ASSERT_TRUE(WaitFor([&] { return asked.load() && again.load() != S_OK; }));
  EXPECT_EQ(again.load(), E_UNEXPECTED);
  h->Stop();
  // A start after a stop begins with empty queues.
  BaseImpl* cam = Impl(h.get());
  Sink p;
  ASSERT_EQ(StartPull(h.get(), p), S_OK);
  EXPECT_EQ(cam->triggerCredits.load(), 0);
  h->Stop();
  std::lock_guard<std::mutex> l(cam->queueMutex);
  EXPECT_TRUE(cam->readyQueue.empty() && cam->freeQueue.empty() && cam->stillQueue.empty());
  EXPECT_EQ(cam->pushBuffer, nullptr);
}

}  // namespace
}  // namespace brivo
