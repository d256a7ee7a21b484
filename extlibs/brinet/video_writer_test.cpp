// The video writer through its exports: files checked with ffprobe.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>

#include "brinet/strelnet.h"
#include "ser_file.h"
#include "test_util.h"
#include "video_writer.h"

namespace brinet {
namespace {

using test::Capture;
using test::Lines;
using test::Pattern;

class VideoWriterTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = test::MakeScratch("writer"); }
  void TearDown() override { test::RemoveTree(dir_); }

  // Writes frames stamped at stamps[i]; the close result.
  int WriteFile(const std::string& name, int w, int h, int fps, const std::vector<uint32_t>& stamps) {
    HStrelnetVideo v = Strelnet_OpenVideo(w, h, fps, 10000000, 100, (dir_ + "/" + name).c_str(), 0);
    if (!v) return -1;
    for (size_t i = 0; i < stamps.size(); ++i) {
      auto img = Pattern(w, h, static_cast<int>(i), true);
      EXPECT_EQ(Strelnet_WriteVideo(v, img.data(), stamps[i]), 0);
    }
    return Strelnet_CloseVideo(v);
  }

  std::string Probe(const std::string& name, const std::string& entries) {
    return Capture("ffprobe -v error -select_streams v:0 -count_frames -show_entries " + entries +
                   " -of default=nw=1 '" + dir_ + "/" + name + "' 2>/dev/null");
  }

  // Presentation times in milliseconds of the video's packets.
  std::vector<long> PacketMs(const std::string& name) {
    std::vector<long> out;
    for (auto& l : Lines(Capture("ffprobe -v error -select_streams v:0 -show_entries packet=pts_time -of csv=p=0 '" +
                                 dir_ + "/" + name + "' 2>/dev/null")))
      out.push_back(std::lround(std::stod(l) * 1000));
    std::sort(out.begin(), out.end());
    return out;
  }

  std::string dir_;
};

struct StampCase {
  const char* name;
  int fps;
  std::vector<uint32_t> stamps;
  std::vector<long> expectMs;   // mp4: strictly rising
  std::vector<long> expectSer;  // ser: strictly rising too
};

// Frame rate 0 is clamped; a clock that began long before the recording
// starts the file at 0; a repeated stamp still moves time on.
const StampCase kStampCases[] = {
    {"plain", 25, {0, 40, 80, 120}, {0, 40, 80, 120}, {0, 40, 80, 120}},
    {"rate0", 0, {0, 100, 200}, {0, 100, 200}, {0, 100, 200}},
    {"late", 10, {60000, 60100, 60250}, {0, 100, 250}, {0, 100, 250}},
    {"repeat", 30, {500, 500, 533}, {0, 1, 33}, {0, 1, 33}},
};

TEST_F(VideoWriterTest, Mp4FramesSizeAndStampsAsFfprobeSeesThem) {
  for (const auto& c : kStampCases) {
    SCOPED_TRACE(c.name);
    const std::string name = std::string(c.name) + ".mp4";
    ASSERT_EQ(WriteFile(name, 320, 240, c.fps, c.stamps), 0);
    const std::string info = Probe(name, "stream=codec_name,width,height,nb_read_frames");
    EXPECT_NE(info.find("codec_name=h264"), std::string::npos) << info;
    EXPECT_NE(info.find("width=320"), std::string::npos) << info;
    EXPECT_NE(info.find("height=240"), std::string::npos) << info;
    EXPECT_NE(info.find("nb_read_frames=" + std::to_string(c.stamps.size())), std::string::npos) << info;
    EXPECT_EQ(PacketMs(name), c.expectMs);
  }
}

TEST_F(VideoWriterTest, SerHeaderFramesAndTrailerAsFfprobeAndOurReaderSeeThem) {
  for (const auto& c : kStampCases) {
    SCOPED_TRACE(c.name);
    const std::string name = std::string(c.name) + ".ser";
    ASSERT_EQ(WriteFile(name, 33, 17, c.fps, c.stamps), 0);  // odd width: rows are packed in the file
    const std::string info = Probe(name, "stream=width,height,nb_read_frames");
    EXPECT_NE(info.find("width=33"), std::string::npos) << info;
    EXPECT_NE(info.find("nb_read_frames=" + std::to_string(c.stamps.size())), std::string::npos) << info;
    SerReader r;
    ASSERT_TRUE(r.OpenFile(dir_ + "/" + name));
    EXPECT_EQ(r.header().colorId, kSerRgb);
    ASSERT_EQ(r.frames(), static_cast<int>(c.stamps.size()));
    for (int i = 0; i < r.frames(); ++i) {
      EXPECT_EQ(r.FrameMs(i), c.expectSer[static_cast<size_t>(i)]);
      Frame f;
      ASSERT_TRUE(r.ReadFrame(i, &f));
      auto want = Pattern(33, 17, i, false);  // read back as BGR
      EXPECT_EQ(f.bgr, want);
    }
  }
}

TEST_F(VideoWriterTest, Mpeg4FallbackWhenX264IsMissing) {
  VideoOptions o;
  o.width = 160;
  o.height = 120;
  o.frameRate = 15;
  o.forceMpeg4 = true;
  auto w = OpenVideoWriter(dir_ + "/m4.mp4", o);
  ASSERT_TRUE(w);
  EXPECT_STREQ(w->CodecName(), "mpeg4");
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(w->Write(Pattern(160, 120, i, true).data(), static_cast<uint32_t>(i * 66)));
  ASSERT_TRUE(w->Close());
  const std::string info = Probe("m4.mp4", "stream=codec_name,nb_read_frames");
  EXPECT_NE(info.find("codec_name=mpeg4"), std::string::npos) << info;
  EXPECT_NE(info.find("nb_read_frames=5"), std::string::npos) << info;
}

TEST_F(VideoWriterTest, RefusedPathsAndSizesGiveNoHandle) {
  EXPECT_EQ(Strelnet_OpenVideo(64, 64, 25, 0, 100, (dir_ + "/no/such/dir/a.mp4").c_str(), 0), nullptr);
  EXPECT_EQ(Strelnet_OpenVideo(64, 64, 25, 0, 100, (dir_ + "/no/such/dir/a.ser").c_str(), 0), nullptr);
  EXPECT_EQ(Strelnet_OpenVideo(64, 64, 25, 0, 100, (dir_ + "/a.avi-not").c_str(), 0), nullptr);
  EXPECT_EQ(Strelnet_OpenVideo(0, 64, 25, 0, 100, (dir_ + "/a.mp4").c_str(), 0), nullptr);
  EXPECT_EQ(Strelnet_OpenVideo(64, -1, 25, 0, 100, (dir_ + "/a.ser").c_str(), 0), nullptr);
  EXPECT_EQ(Strelnet_OpenVideo(64, 64, 25, 0, 100, nullptr, 0), nullptr);
}

// Frames of a video played through the library, pushed one step at a time.
int PlayedFrames(const std::string& path) {
  HStrelnet h = Strelnet_Open(("*" + path).c_str());
  if (!h) return 0;
  struct Count {
    std::mutex lock;
    std::condition_variable changed;
    int frames = 0;
    bool end = false;
  } c;
  auto frame = [](const void* px, const StrelnetBitmapHeader*, void* ctx) {
    auto* self = static_cast<Count*>(ctx);
    std::lock_guard<std::mutex> hold(self->lock);
    if (px)
      ++self->frames;
    else
      self->end = true;
    self->changed.notify_all();
  };
  if (Strelnet_StartPushMode(h, frame, nullptr, &c) != 0) return 0;
  for (int step = 0; step < 10000; ++step) {
    std::unique_lock<std::mutex> hold(c.lock);
    const int before = c.frames;
    if (c.end) break;
    hold.unlock();
    Strelnet_Step(h);
    hold.lock();
    if (!c.changed.wait_for(hold, std::chrono::seconds(60), [&] { return c.end || c.frames > before; })) break;
  }
  Strelnet_Close(h);
  std::lock_guard<std::mutex> hold(c.lock);
  return c.frames;
}

// An .mp4 that never reached its close (a killed program) or was cut short
// (a full disk) plays the frames that reached the disk, whole: every frame
// but the one the cut went through, and a killed writer loses at most the
// half-second fragment it was filling.
TEST_F(VideoWriterTest, Mp4CutShortPlaysWhatReachedTheDisk) {
  constexpr int kFrames = 100, kFragment = 13;  // 4 s at 25 frames a second
  const std::string path = dir_ + "/growing.mp4", killed = dir_ + "/killed.mp4";
  HStrelnetVideo v = Strelnet_OpenVideo(320, 240, 25, 10000000, 100, path.c_str(), 0);
  ASSERT_NE(v, nullptr);
  uint32_t noise = 1;
  for (int i = 0; i < kFrames; ++i) {
    auto img = Pattern(320, 240, i, true);
    for (auto& b : img) b = static_cast<uint8_t>(b ^ ((noise = noise * 1664525u + 1013904223u) >> 25));  // frames of some size
    ASSERT_EQ(Strelnet_WriteVideo(v, img.data(), static_cast<uint32_t>(i * 40)), 0);
  }
  // What is on the disk now is what a killed program leaves.
  ASSERT_EQ(std::system(("cp '" + path + "' '" + killed + "'").c_str()), 0);
  ASSERT_EQ(Strelnet_CloseVideo(v), 0);
  const auto frames = [&](const std::string& name) {
    const std::string info = Probe(name, "stream=nb_read_frames");
    const auto at = info.find("nb_read_frames=");
    return at == std::string::npos ? 0 : std::atoi(info.c_str() + at + 15);
  };
  // Where each frame lies in the finished file.
  std::vector<long> ends;
  for (auto& l : Lines(Capture("ffprobe -v error -select_streams v:0 -show_entries packet=pos,size -of csv=p=0 '" +
                               path + "' 2>/dev/null"))) {
    long pos = 0, size = 0;
    if (sscanf(l.c_str(), "%ld,%ld", &size, &pos) == 2) ends.push_back(pos + size);  // ffprobe prints size first
  }
  ASSERT_EQ(ends.size(), static_cast<size_t>(kFrames));
  const auto reached = [&](long bytes) {
    return static_cast<int>(std::count_if(ends.begin(), ends.end(), [&](long e) { return e <= bytes; }));
  };
  const std::string bytes = test::ReadFile(path);
  const long killedSize = static_cast<long>(test::ReadFile(killed).size());
  EXPECT_GE(reached(killedSize), kFrames - kFragment - 1);
  EXPECT_GE(frames("killed.mp4"), reached(killedSize) - 1);
  EXPECT_GE(PlayedFrames(killed), reached(killedSize) - 1);
  for (int percent : {10, 50, 90}) {
    SCOPED_TRACE(percent);
    const std::string name = "cut" + std::to_string(percent) + ".mp4";
    const long cut = static_cast<long>(bytes.size()) * percent / 100;
    std::ofstream(dir_ + "/" + name, std::ios::binary) << bytes.substr(0, static_cast<size_t>(cut));
    ASSERT_GE(reached(cut), 2);
    EXPECT_GE(frames(name), reached(cut) - 1);
    EXPECT_GE(PlayedFrames(dir_ + "/" + name), reached(cut) - 1);
  }
  EXPECT_EQ(frames("growing.mp4"), kFrames);
  EXPECT_EQ(PlayedFrames(path), kFrames);
}

// A full disk: the file is a link to /dev/full, which takes the open but
// fails every write.
TEST_F(VideoWriterTest, FullDiskFailsTheWriteOrTheCloseNeverSucceeds) {
  for (const char* name : {"full.mp4", "full.ser"}) {
    SCOPED_TRACE(name);
    const std::string path = dir_ + "/" + name;
    ASSERT_EQ(symlink("/dev/full", path.c_str()), 0);
    HStrelnetVideo v = Strelnet_OpenVideo(640, 480, 25, 10000000, 100, path.c_str(), 0);
    if (!v) continue;  // refused at the open: also sound
    bool failed = false;
    for (int i = 0; i < 30 && !failed; ++i) {
      auto img = Pattern(640, 480, i, true);
      failed = Strelnet_WriteVideo(v, img.data(), static_cast<uint32_t>(i * 40)) < 0;
    }
    const int closed = Strelnet_CloseVideo(v);
    EXPECT_TRUE(failed || closed < 0);
    EXPECT_LT(closed, 0);
  }
}

}  // namespace
}  // namespace brinet
