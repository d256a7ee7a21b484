// Video files opened with "*" + path: push delivery with single steps,
// position, duration and seeking; pull delivery paced by the time stamps.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <thread>

#include "brinet/strelnet.h"
#include "event_sink.h"
#include "ser_file.h"
#include "test_util.h"

namespace brinet {
namespace {

using test::Capture;
using test::EventSink;

class PlaybackTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = test::MakeScratch("playback");
    // 12 frames at 10 frames a second, ffmpeg's own test source.
    mp4_ = dir_ + "/src.mp4";
    Capture(
        "ffmpeg -v error -y -f lavfi -i testsrc2=size=320x240:rate=10 -frames:v 12 -pix_fmt yuv420p -c:v libx264 "
        "-g 4 '" +
        mp4_ + "' 2>&1");
    // Its frames as ffmpeg decodes them, top-down BGR.
    Capture("ffmpeg -v error -y -i '" + mp4_ + "' -f rawvideo -pix_fmt bgr24 '" + dir_ + "/src.bgr' 2>&1");
  }
  static void TearDownTestSuite() { test::RemoveTree(dir_); }

  // Push delivery collects bottom-up bitmaps; null marks the end.
  struct Pushed {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::vector<uint8_t>> frames;
    std::vector<StrelnetBitmapHeader> headers;
    int ends = 0;
    static void Frame(const void* px, const StrelnetBitmapHeader* h, void* ctx) {
      auto* self = static_cast<Pushed*>(ctx);
      std::lock_guard<std::mutex> hold(self->lock);
      if (!px || !h) {
        ++self->ends;
      } else {
        const auto* p = static_cast<const uint8_t*>(px);
        self->frames.emplace_back(p, p + h->biSizeImage);
        self->headers.push_back(*h);
      }
      self->changed.notify_all();
    }
    bool WaitTotal(size_t n) {
      std::unique_lock<std::mutex> hold(lock);
      return changed.wait_for(hold, std::chrono::seconds(10),
                              [&] { return frames.size() + static_cast<size_t>(ends) >= n; });
    }
  };

  static std::string dir_, mp4_;
};
std::string PlaybackTest::dir_, PlaybackTest::mp4_;

// Rows of a bottom-up bitmap in top-down order.
std::vector<uint8_t> TopDown(const std::vector<uint8_t>& dib, int w, int h) {
  std::vector<uint8_t> out(dib.size());
  const size_t s = Stride24(w);
  for (int y = 0; y < h; ++y) std::memcpy(out.data() + s * y, dib.data() + s * (h - 1 - y), s);
  return out;
}

TEST_F(PlaybackTest, PushStepsDeliverEveryFrameThenTheEndWithPositionAndDuration) {
  HStrelnet h = Strelnet_Open(("*" + mp4_).c_str());
  ASSERT_NE(h, nullptr);
  int w = 0, ht = 0;
  ASSERT_EQ(Strelnet_get_Size(h, &w, &ht), 0);
  EXPECT_EQ(w, 320);
  EXPECT_EQ(ht, 240);
  unsigned duration = 0;
  ASSERT_EQ(Strelnet_get_Duration(h, &duration), 0);
  EXPECT_NEAR(duration, 1200, 50);
  Pushed got;
  ASSERT_EQ(Strelnet_StartPushMode(h, Pushed::Frame, nullptr, &got), 0);
  unsigned lastPos = 0;
  for (size_t i = 1; i <= 13; ++i) {
    ASSERT_EQ(Strelnet_Step(h), 0);
    ASSERT_TRUE(got.WaitTotal(i)) << i;
    if (i <= 12) {
      unsigned pos = 0;
      ASSERT_EQ(Strelnet_get_Pos(h, &pos), 0);
      EXPECT_NEAR(pos, static_cast<double>((i - 1) * 100), 2);
      lastPos = pos;
    }
  }
  EXPECT_EQ(got.frames.size(), 12u);
  EXPECT_EQ(got.ends, 1);
  EXPECT_NEAR(lastPos, 1100, 2);
  // The 40-byte header of a bottom-up 24-bit bitmap, the content ffmpeg decodes.
  ASSERT_FALSE(got.headers.empty());
  EXPECT_EQ(got.headers[0].biSize, 40u);
  EXPECT_EQ(got.headers[0].biHeight, 240);
  EXPECT_EQ(got.headers[0].biBitCount, 24);
  std::ifstream raw(dir_ + "/src.bgr", std::ios::binary);
  std::vector<uint8_t> ref(320 * 240 * 3);
  raw.read(reinterpret_cast<char*>(ref.data()), static_cast<long>(ref.size()));
  raw.seekg(static_cast<long>(ref.size()) * 5);
  raw.read(reinterpret_cast<char*>(ref.data()), static_cast<long>(ref.size()));
  EXPECT_LT(test::MeanDiff(TopDown(got.frames[5], 320, 240), ref), 3.0);
  // Seeking back, then stepping, gives the frame at that time.
  ASSERT_EQ(Strelnet_put_Pos(h, 500), 0);
  ASSERT_EQ(Strelnet_Step(h), 0);
  ASSERT_TRUE(got.WaitTotal(14));
  unsigned pos = 0;
  Strelnet_get_Pos(h, &pos);
  EXPECT_EQ(pos, 500u);
  EXPECT_LT(test::MeanDiff(TopDown(got.frames.back(), 320, 240), ref), 3.0);
  Strelnet_Close(h);
}

// An H.264 file with damaged packets (bytes changed in the slice header and
// the data of every fifth one): no frame the decoder found damaged, or that
// was decoded from one, is delivered, up to the next key frame; the others
// are, as a decoder of the whole file shows them.
TEST_F(PlaybackTest, DamagedH264PacketsGiveNoFramesUntilTheNextCleanKeyFrame) {
  const std::string clean = dir_ + "/clean.mkv", damaged = dir_ + "/damaged.mkv";
  Capture("ffmpeg -v error -y -f lavfi -i testsrc2=size=320x240:rate=10 -frames:v 60 -pix_fmt yuv420p -c:v libx264 "
          "-bf 0 -g 10 '" + clean + "' 2>&1");
  Capture("ffmpeg -v error -y -i '" + clean + "' -f rawvideo -pix_fmt bgr24 '" + dir_ + "/clean.bgr' 2>&1");
  std::string bytes = test::ReadFile(clean);
  ASSERT_GT(bytes.size(), 10000u);
  int packets = 0, hit = 0;
  for (const std::string& line : test::Lines(Capture("ffprobe -v error -select_streams v:0 -show_entries "
                                                      "packet=pos,size -of csv=p=0 '" + clean + "'"))) {
    const auto comma = line.find(',');
    if (comma == std::string::npos) continue;
    const size_t size = std::stoul(line.substr(0, comma)), pos = std::stoul(line.substr(comma + 1));
    if (++packets % 5 != 3 || size < 60 || pos + size > bytes.size()) continue;
    // After the packet's length and its unit's header byte: the slice header.
    for (size_t i = pos + 5; i < pos + 9; ++i) bytes[i] ^= static_cast<char>(0xA5);
    for (size_t i = pos + size / 3; i < pos + size / 3 + std::min<size_t>(48, size / 3); ++i) bytes[i] ^= 0x5A;
    ++hit;
  }
  ASSERT_GE(hit, 10);
  std::ofstream(damaged, std::ios::binary) << bytes;
  const size_t frameBytes = 320 * 240 * 3;
  const std::string ref = test::ReadFile(dir_ + "/clean.bgr");
  ASSERT_EQ(ref.size(), frameBytes * 60);

  HStrelnet h = Strelnet_Open(("*" + damaged).c_str());
  ASSERT_NE(h, nullptr);
  Pushed got;
  ASSERT_EQ(Strelnet_StartPushMode(h, Pushed::Frame, nullptr, &got), 0);
  std::vector<unsigned> at;
  for (size_t i = 1; i <= 61; ++i) {
    ASSERT_EQ(Strelnet_Step(h), 0);
    ASSERT_TRUE(got.WaitTotal(i)) << i;
    if (got.ends) break;
    unsigned pos = 0;
    Strelnet_get_Pos(h, &pos);
    at.push_back(pos);
  }
  Strelnet_Close(h);
  int garbage = 0;
  for (size_t k = 0; k < got.frames.size(); ++k) {
    const size_t index = (at[k] + 50) / 100;
    ASSERT_LT(index, 60u);
    const std::vector<uint8_t> want(ref.begin() + static_cast<long>(index * frameBytes),
                                    ref.begin() + static_cast<long>((index + 1) * frameBytes));
    const double worst = test::WorstBlock(TopDown(got.frames[k], 320, 240), want, 320, 240);
    if (worst > 12) ++garbage;
  }
  EXPECT_EQ(garbage, 0) << "of " << got.frames.size();
  EXPECT_GE(got.frames.size(), 10u) << "the frames of each key frame before the damage";
}

TEST_F(PlaybackTest, SerPlaysInPullModeWithAnImageEventForEachFrameAndTheEnd) {
  const std::string ser = dir_ + "/ours.ser";
  HStrelnetVideo v = Strelnet_OpenVideo(64, 48, 50, 0, 100, ser.c_str(), 0);
  ASSERT_NE(v, nullptr);
  for (int i = 0; i < 6; ++i)
    ASSERT_EQ(Strelnet_WriteVideo(v, test::Pattern(64, 48, i, true).data(), 1000u + 20u * i), 0);
  ASSERT_EQ(Strelnet_CloseVideo(v), 0);

  auto* sink = EventSink::Instance();
  sink->Clear();
  Strelnet_Init(EventSink::Callback, nullptr);
  HStrelnet h = Strelnet_Open(("*" + ser).c_str());
  ASSERT_NE(h, nullptr);
  unsigned duration = 0;
  ASSERT_EQ(Strelnet_get_Duration(h, &duration), 0);
  EXPECT_EQ(duration, 120u);
  std::vector<uint8_t> buf(Image24(64, 48));
  int w = 0, ht = 0;
  EXPECT_LT(Strelnet_PullImage(h, buf.data(), 24, &w, &ht), 0);  // nothing yet
  int ctx = 0;
  ASSERT_EQ(Strelnet_StartPullModeWithCallback(h, &ctx), 0);
  ASSERT_TRUE(sink->WaitFor(STRELNET_EVENT_EOF, 1, 60000, h));
  EXPECT_EQ(sink->Count(STRELNET_EVENT_IMAGE, h), 6);
  ASSERT_EQ(Strelnet_PullImage(h, buf.data(), 24, &w, &ht), 0);
  EXPECT_EQ(w, 64);
  EXPECT_EQ(ht, 48);
  EXPECT_EQ(buf, test::Pattern(64, 48, 5, false));  // the last frame, as BGR
  EXPECT_LT(Strelnet_PullImage(h, buf.data(), 32, &w, &ht), 0);
  {
    std::lock_guard<std::mutex> hold(sink->lock);
    EXPECT_EQ(sink->events.front().ctx, &ctx);
  }
  Strelnet_Close(h);
  Strelnet_Fini();
}

// The dark field learnt from 16 frames, then taken off the delivered frames
// and off a bitmap handed in; the flips and monochrome done here as well.
TEST_F(PlaybackTest, DarkFieldFlipsAndMonochromeOnTheDeliveredFrames) {
  const int w = 8, h = 4;
  const std::string ser = dir_ + "/dark.ser";
  HStrelnetVideo v = Strelnet_OpenVideo(w, h, 10, 0, 100, ser.c_str(), 0);
  ASSERT_NE(v, nullptr);
  std::vector<uint8_t> dark(Image24(w, h), 0), lit(Image24(w, h), 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w * 3; ++x) {
      dark[Stride24(w) * y + x] = static_cast<uint8_t>(10 + x % 3);
      lit[Stride24(w) * y + x] = static_cast<uint8_t>(x < 3 ? 200 : 60 + y);  // first pixel bright
    }
  for (unsigned i = 0; i < 16; ++i) ASSERT_EQ(Strelnet_WriteVideo(v, dark.data(), i * 100), 0);
  ASSERT_EQ(Strelnet_WriteVideo(v, lit.data(), 1600), 0);
  ASSERT_EQ(Strelnet_CloseVideo(v), 0);

  HStrelnet hd = Strelnet_Open(("*" + ser).c_str());
  ASSERT_NE(hd, nullptr);
  ASSERT_EQ(Strelnet_Dfc(hd, STRELNET_DFC_CAPTURE, nullptr, nullptr), 0);
  Pushed got;
  ASSERT_EQ(Strelnet_StartPushMode(hd, Pushed::Frame, nullptr, &got), 0);
  for (size_t i = 1; i <= 16; ++i) {
    ASSERT_EQ(Strelnet_Step(hd), 0);
    ASSERT_TRUE(got.WaitTotal(i));
  }
  EXPECT_EQ(Strelnet_Dfc(hd, STRELNET_DFC_ENABLE, nullptr, nullptr), 0);
  ASSERT_EQ(Strelnet_put_Para(hd, STRELNET_PARA_SW_HFLIP, 1), 0);
  ASSERT_EQ(Strelnet_Step(hd), 0);
  ASSERT_TRUE(got.WaitTotal(17));
  // Bottom-up bitmap: its last row is the picture's first; mirrored, the bright pixel is the last one.
  const auto& f = got.frames.back();
  const uint8_t* top = f.data() + Stride24(w) * (h - 1);
  // RGB written, BGR read: the file's channel c of pixel 0 is byte 2 - c; the dark frame likewise.
  EXPECT_EQ(top[3 * (w - 1)], 200 - (10 + 2 % 3));
  EXPECT_EQ(top[3 * (w - 1) + 2], 200 - 10);
  EXPECT_EQ(top[0], 60 - (10 + (3 * (w - 1) + 2) % 3));
  // A bitmap handed in loses the dark field too.
  StrelnetBitmapHeader bh = got.headers.back();
  std::vector<uint8_t> px(Image24(w, h), 100);
  ASSERT_EQ(Strelnet_Dfc(hd, STRELNET_DFC_APPLY, px.data(), &bh), 0);
  EXPECT_EQ(px[0], 100 - (10 + 2));
  bh.biWidth = w + 1;
  EXPECT_LT(Strelnet_Dfc(hd, STRELNET_DFC_APPLY, px.data(), &bh), 0);  // another size
  EXPECT_EQ(Strelnet_Dfc(hd, STRELNET_DFC_CLEAR, nullptr, nullptr), 0);
  EXPECT_EQ(Strelnet_Dfc(hd, STRELNET_DFC_APPLY, px.data(), &got.headers.back()), 1);  // nothing learnt
  // Monochrome through the chrome call.
  ASSERT_EQ(Strelnet_put_Para(hd, STRELNET_PARA_MONO, 1), 0);
  int mono = 0;
  ASSERT_EQ(Strelnet_get_Chrome(hd, &mono), 0);
  EXPECT_EQ(mono, 1);
  Strelnet_Close(hd);
}

// A callback that closes its own handle, on the library's thread.
TEST_F(PlaybackTest, ClosingTheHandleInsideItsOwnCallbacks) {
  static std::atomic<int> closes{0};
  closes = 0;
  Strelnet_Init(
      [](unsigned event, unsigned, void*, StrelnetEventExtra* extra) {
        if (event == STRELNET_EVENT_IMAGE && closes++ == 0) Strelnet_Close(static_cast<HStrelnet>(extra->handle));
      },
      nullptr);
  HStrelnet h = Strelnet_Open(("*" + mp4_).c_str());
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(Strelnet_StartPullModeWithCallback(h, nullptr), 0);
  for (int i = 0; i < 3000 && closes == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(closes.load(), 1);
  int w;
  EXPECT_LT(Strelnet_get_Size(h, &w, &w), 0);  // closed
  Strelnet_Fini();

  struct Ctx {
    HStrelnet h;
    std::atomic<int> frames{0};
  } ctx;
  ctx.h = Strelnet_Open(("*" + mp4_).c_str());
  ASSERT_NE(ctx.h, nullptr);
  ASSERT_EQ(Strelnet_StartPushMode(
                ctx.h,
                [](const void*, const StrelnetBitmapHeader*, void* c) {
                  auto* self = static_cast<Ctx*>(c);
                  if (self->frames++ == 0) Strelnet_Close(self->h);
                },
                nullptr, &ctx),
            0);
  ASSERT_EQ(Strelnet_Step(ctx.h), 0);
  for (int i = 0; i < 3000 && ctx.frames == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(ctx.frames.load(), 1);
  EXPECT_LT(Strelnet_Step(ctx.h), 0);
}

// A header claiming 32768 x 32768 16-bit colour over a sparse file large
// enough to hold one such frame: refused at the open, nothing allocated.
TEST_F(PlaybackTest, AHugeSerFrameOverASparseFileIsRefusedAtTheOpen) {
  SerHeader hd;
  hd.colorId = kSerRgb;
  hd.width = hd.height = 32768;
  hd.depth = 16;
  hd.frameCount = 1;
  uint8_t raw[kSerHeaderSize];
  EncodeSerHeader(hd, raw);
  const std::string path = dir_ + "/huge.ser";
  {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(raw), sizeof raw);
  }
  ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(kSerHeaderSize + hd.FrameBytes() + 4096)), 0);
  HStrelnet h = Strelnet_Open(("*" + path).c_str());
  EXPECT_EQ(h, nullptr);
  if (h) {  // it must not take the program down either
    EXPECT_EQ(Strelnet_StartPullModeWithCallback(h, nullptr), 0);
    Strelnet_Close(h);
  }
}

// The peak resident memory from here on, in MiB (the kernel's mark reset).
struct PeakRss {
  PeakRss() { std::ofstream("/proc/self/clear_refs") << "5"; }
  long Mb() const {
    const std::string status = test::ReadFile("/proc/self/status");
    const auto at = status.find("VmHWM:");
    return at == std::string::npos ? -1 : std::atol(status.c_str() + at + 6) / 1024;
  }
};

// Sixteen million one-pixel frames and their trailer (128 MB of stamps) in a
// sparse file: the stamps are checked in pieces and read where they are, not
// held (they do not rise here, so frames count 40 ms each).
TEST_F(PlaybackTest, ASerTrailerOfSixteenMillionStampsIsCheckedWhereItIs) {
  SerHeader hd;
  hd.colorId = kSerMono;
  hd.width = hd.height = 1;
  hd.frameCount = 1 << 24;
  uint8_t raw[kSerHeaderSize];
  EncodeSerHeader(hd, raw);
  const std::string path = dir_ + "/long.ser";
  {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(raw), sizeof raw);
  }
  ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(kSerHeaderSize + 9ull * static_cast<uint64_t>(hd.frameCount))), 0);
  const long before = PeakRss().Mb();
  const PeakRss peak;
  HStrelnet h = Strelnet_Open(("*" + path).c_str());
  ASSERT_NE(h, nullptr);
  unsigned duration = 0;
  ASSERT_EQ(Strelnet_get_Duration(h, &duration), 0);
  EXPECT_EQ(duration, (1u << 24) * 40u);
  ASSERT_EQ(Strelnet_put_Pos(h, 1000u * 1000u), 0);
  unsigned pos = 0;
  ASSERT_EQ(Strelnet_get_Pos(h, &pos), 0);
  EXPECT_EQ(pos, 1000u * 1000u);
  Strelnet_Close(h);
  EXPECT_LT(peak.Mb() - before, 32) << "the trailer held in memory";
}

// A SER file whose writer never reached its close plays its frames.
TEST_F(PlaybackTest, ASerFileLeftByAKilledWriterPlays) {
  const std::string path = dir_ + "/killed.ser";
  {
    SerWriter w;
    ASSERT_TRUE(w.Open(path, 16, 8));
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(w.Write(test::Pattern(16, 8, i, true).data(), 40u * i));
  }
  HStrelnet h = Strelnet_Open(("*" + path).c_str());
  ASSERT_NE(h, nullptr);
  Pushed got;
  ASSERT_EQ(Strelnet_StartPushMode(h, Pushed::Frame, nullptr, &got), 0);
  for (size_t i = 1; i <= 5; ++i) {
    ASSERT_EQ(Strelnet_Step(h), 0);
    ASSERT_TRUE(got.WaitTotal(i));
  }
  EXPECT_EQ(got.frames.size(), 4u);
  EXPECT_EQ(got.ends, 1);
  Strelnet_Close(h);
}

TEST_F(PlaybackTest, UnreadableFilesAndClosedHandlesFail) {
  std::ofstream(dir_ + "/text.mp4") << "not a video";
  EXPECT_EQ(Strelnet_Open(("*" + dir_ + "/text.mp4").c_str()), nullptr);
  EXPECT_EQ(Strelnet_Open(("*" + dir_ + "/missing.mkv").c_str()), nullptr);
  EXPECT_EQ(Strelnet_Open(("*" + dir_ + "/text.ser").c_str()), nullptr);
  EXPECT_EQ(Strelnet_Open("*"), nullptr);
  // Playback reads local files only.
  EXPECT_EQ(Strelnet_Open(("*concat:" + mp4_ + "|" + mp4_).c_str()), nullptr);
  EXPECT_EQ(Strelnet_Open("*http://127.0.0.1:9/a.mp4"), nullptr);
  HStrelnet h = Strelnet_Open(("*" + mp4_).c_str());
  ASSERT_NE(h, nullptr);
  EXPECT_LT(Strelnet_Step(h), 0);  // not pushing
  Strelnet_Close(h);
  int w;
  EXPECT_LT(Strelnet_get_Size(h, &w, &w), 0);
  EXPECT_LT(Strelnet_Step(h), 0);
  Strelnet_Close(h);  // twice: nothing happens
}

}  // namespace
}  // namespace brinet
