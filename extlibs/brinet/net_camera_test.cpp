// Network cameras against FFmpeg's own servers on loopback: HTTP multipart
// MJPEG and plain MJPEG (ffmpeg -listen 1), and RTSP pushed by ffmpeg to a
// camera entry that listens.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <thread>

#include "brinet/strelnet.h"
#include "child_process.h"
#include "event_sink.h"
#include "library_fixture.h"
#include "test_util.h"

namespace brinet {
namespace {

using test::Capture;
using test::Child;
using test::EventSink;

// The ffmpeg command lines below spell the same 320x240 as text, so a change of size has to be
// made there too.
constexpr int kW = 320, kH = 240;

// Holds the picture the frames are compared with and the steps the tests share. Each test starts
// ffmpeg as the camera, writes a configuration naming it, then goes through the public calls from
// enumeration to close.
class NetCameraTest : public test::LibraryFixture {
 protected:
  NetCameraTest() : LibraryFixture("net") {}

  void SetUp() override {
    LibraryFixture::SetUp();
    // The source's picture as ffmpeg renders it, top-down BGR.
    Capture("ffmpeg -nostdin -v error -y -f lavfi -i smptebars=size=320x240 -frames:v 1 -f rawvideo -pix_fmt bgr24 '" +
            dir_ + "/bars.bgr' 2>&1");
    std::ifstream f(dir_ + "/bars.bgr", std::ios::binary);
    // Raw bgr24 has no row padding: 320 * 240 * 3 = 230400 bytes. If ffmpeg produced no file, the
    // read fetches nothing and the picture stays black, so the failure shows only in the later
    // comparisons.
    std::vector<uint8_t> packed(kW * kH * 3);
    f.read(reinterpret_cast<char*>(packed.data()), static_cast<long>(packed.size()));
    bars_.assign(Image24(kW, kH), 0);
    // Copied row by row because the library's rows start at multiples of Stride24, while the
    // file's rows follow each other every 960 bytes.
    for (int y = 0; y < kH; ++y) std::memcpy(&bars_[Stride24(kW) * y], &packed[kW * 3 * y], kW * 3);
  }

  static std::string HttpSource(const std::string& format, int port) {
    // With exec the shell becomes ffmpeg, so stopping the child stops the server itself and not
    // just a shell around it. -re paces the pictures at 25 a second instead of sending them as
    // fast as possible, and -t 30 ends the source after 30 seconds of video.
    return "exec ffmpeg -nostdin -v error -re -f lavfi -i smptebars=size=320x240:rate=25 -t 30 -q:v 2 -f " + format +
           " -listen 1 http://127.0.0.1:" + std::to_string(port) + "/cam";
  }

  // Hides the base method of the same name, so the base one has to be called with its class name.
  std::vector<uint8_t> PullAfter(HStrelnet h, int n) { return LibraryFixture::PullAfter(h, n, kW, kH); }

  // An ffmpeg multipart MJPEG server as the one configured camera, opened and streaming.
  HStrelnet OpenStreaming(Child* source, int port, const std::string& section) {
    source->Start(HttpSource("mpjpeg", port));
    // The section text comes first and must end its last line: "[Restarting]\ntimeout_ms = 2000\n"
    // followed by the url line makes one complete entry.
    WriteConfig(section + "url = http://127.0.0.1:" + std::to_string(port) + "/cam\n");
    StrelnetDevice d;
    if (Strelnet_Enum(&d, 1) != 1) return nullptr;
    HStrelnet h = Strelnet_Open(d.id);
    if (!h || Strelnet_StartPullModeWithCallback(h, nullptr) != 0) return nullptr;
    // Frames are pulled before returning, so that a caller begins with a stream that is already
    // delivering.
    PullAfter(h, 2);
    return h;
  }

  std::vector<uint8_t> bars_;
};

// Reads a field of the device record by its byte offset.
template <typename T>
T At(const StrelnetDevice& d, size_t offset) {
  // Copied bytewise because an offset need not suit the alignment of T. T must be trivially
  // copyable, and offset + sizeof(T) must stay within the record.
  T v;
  std::memcpy(&v, reinterpret_cast<const char*>(&d) + offset, sizeof v);
  return v;
}

// Pixel x takes the three bytes of pixel w - 1 - x, so at width 320 pixel 0 comes from pixel 319.
// The bytes of a pixel move together, which keeps the BGR order; row padding stays as in the
// input.
std::vector<uint8_t> MirrorRows(const std::vector<uint8_t>& img, int w, int h) {
  auto out = img;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) std::memcpy(&out[Stride24(w) * y + 3 * x], &img[Stride24(w) * y + 3 * (w - 1 - x)], 3);
  return out;
}

// Hands a still from the callback to the waiting test. A size of -1 means that none has come;
// header and size are written under the lock, so a waiter that sees size >= 0 also sees the
// header. The box must outlive the capture.
struct StillBox {
  std::mutex lock;
  std::condition_variable done;
  StrelnetBitmapHeader header{};
  int size = -1;
  static void Callback(const void*, int size, const StrelnetBitmapHeader* h, void* ctx) {
    auto* self = static_cast<StillBox*>(ctx);
    std::lock_guard<std::mutex> hold(self->lock);
    self->header = *h;
    self->size = size;
    self->done.notify_all();
  }
};

TEST_F(NetCameraTest, HttpMjpegSourcesEnumerateOpenAndDeliverTheSourcePicture) {
  // The byte offsets below hold only for this record size. They check the binary layout without
  // the field names: 648 + 16 * 1 = 664, 648 + 16 * 39 = 1272, and 1256 is 648 + 16 * 38.
  static_assert(sizeof(StrelnetDevice) == 1672);
  for (const char* format : {"mpjpeg", "mjpeg"}) {
    SCOPED_TRACE(format);
    // Events of the previous format must not satisfy the waits and counts of this round.
    sink_->Clear();
    const int port = test::FreePort();
    Child source(HttpSource(format, port));
    WriteConfig("[FFmpeg bars]\nurl = http://127.0.0.1:" + std::to_string(port) + "/cam\n");
    StrelnetDevice list[4];
    ASSERT_EQ(Strelnet_Enum(list, 4), 1);
    const StrelnetDevice& d = list[0];
    EXPECT_STREQ(reinterpret_cast<const char*>(&d) + 128, "FFmpeg bars");
    const std::string id(reinterpret_cast<const char*>(&d));
    EXPECT_EQ(id.rfind("brinet:", 0), 0u);
    EXPECT_TRUE(At<uint32_t>(d, 644) & STRELNET_FLAG_STILL);
    // A plain stream has no camera parameters: exposure is marked absent, the
    // resolution index is there, and the chrome mark sends monochrome to get_Chrome.
    EXPECT_NE(At<uint32_t>(d, 648 + 16 * 1), 0u);
    EXPECT_EQ(At<uint32_t>(d, 648 + 16 * 39), 0u);
    EXPECT_NE(At<uint32_t>(d, 1256), 0u);

    HStrelnet h = Strelnet_Open(id.c_str());
    ASSERT_NE(h, nullptr);
    int w = 0, ht = 0;
    ASSERT_EQ(Strelnet_get_Size(h, &w, &ht), 0);
    EXPECT_EQ(w, kW);
    EXPECT_EQ(ht, kH);
    // ffmpeg serves one client: the resolution of the open camera comes without a second connection.
    StrelnetResolution res{};
    ASSERT_EQ(Strelnet_get_Resolution(id.c_str(), &res), 1);
    EXPECT_EQ(res.width[0], kW);
    EXPECT_EQ(res.height[0], kH);
    int ctx = 0;
    ASSERT_EQ(Strelnet_StartPullModeWithCallback(h, &ctx), 0);
    // JPEG is lossy, so the frame is compared by mean difference with a margin and not byte for
    // byte.
    EXPECT_LT(test::MeanDiff(PullAfter(h, 3), bars_), 6.0);

    // Parameters: the absent one answers its default with a failure; the flip
    // done here mirrors the next frames and reports its change.
    int v = 12345;
    EXPECT_LT(Strelnet_get_Para(h, STRELNET_PARA_EXPOTIME, &v), 0);
    EXPECT_EQ(v, 0);
    EXPECT_LT(Strelnet_put_Para(h, STRELNET_PARA_EXPOTIME, 1000), 0);
    ASSERT_EQ(Strelnet_get_Para(h, STRELNET_PARA_RESOLUTION, &v), 0);
    EXPECT_EQ(v, 0);
    ASSERT_EQ(Strelnet_put_Para(h, STRELNET_PARA_SW_HFLIP, 1), 0);
    EXPECT_TRUE(sink_->WaitFor(STRELNET_EVENT_PARA, 1, 60000, h));
    const auto mirrored = MirrorRows(bars_, kW, kH);
    // Pulls until a mirrored frame comes, since frames made before the flip may still be waiting
    // when the event arrives.
    EXPECT_TRUE(PullUntil(h, kW, kH, [&](const std::vector<uint8_t>& f) { return test::MeanDiff(f, mirrored) < 6.0; }));
    uint32_t codecs[4] = {};
    ASSERT_EQ(Strelnet_get_Codec(h, codecs, 4), 1);
    EXPECT_EQ(std::memcmp(&codecs[0], "MJPG", 4), 0);

    StillBox still;
    ASSERT_EQ(Strelnet_Capture(h, 0, StillBox::Callback, &still), 0);
    {
      std::unique_lock<std::mutex> hold(still.lock);
      // The callback may run before this wait begins; the predicate catches that case, where a
      // bare wait would miss the notification.
      ASSERT_TRUE(still.done.wait_for(hold, std::chrono::seconds(5), [&] { return still.size >= 0; }));
    }
    EXPECT_EQ(still.header.biWidth, kW);
    EXPECT_EQ(still.header.biHeight, kH);
    EXPECT_EQ(static_cast<size_t>(still.size), Image24(kW, kH));
    {
      std::lock_guard<std::mutex> hold(sink_->lock);
      for (const auto& e : sink_->events) {
        if (e.handle != h) continue;
        // The address given at the start must come back with every event of this handle; the value
        // of ctx itself plays no part.
        EXPECT_EQ(e.ctx, &ctx);
      }
    }
    Strelnet_Close(h);
  }
}

TEST_F(NetCameraTest, HttpMjpegRecordsIntoMp4AsReceivedAndIntoSerAsFrames) {
  Child source;
  HStrelnet h = OpenStreaming(&source, test::FreePort(), "[Recorded]\n");
  ASSERT_NE(h, nullptr);
  for (const char* name : {"cam.mp4", "cam.ser"}) {
    SCOPED_TRACE(name);
    const std::string path = dir_ + "/" + name;
    ASSERT_EQ(Strelnet_Record(h, path.c_str()), 0);
    PullAfter(h, 12);
    ASSERT_EQ(Strelnet_Record(h, nullptr), 0);
    const std::string info = Capture(
        "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
        "stream=codec_name,width,nb_read_frames -of default=nw=1 '" +
        path + "' 2>/dev/null");
    // name[4] is the first letter of the extension: 'm' in "cam.mp4", 's' in "cam.ser". MJPEG in
    // the MP4 shows that the stream went in without another codec; for SER only the width is
    // checked.
    EXPECT_NE(info.find(name[4] == 'm' ? "codec_name=mjpeg" : "width=320"), std::string::npos) << info;
    const auto at = info.find("nb_read_frames=");
    ASSERT_NE(at, std::string::npos) << info;
    // The 15 skips "nb_read_frames=". Twelve frames were pulled and ten are asked for, which
    // leaves room for frames at the edges of the recording.
    EXPECT_GE(std::stoi(info.substr(at + 15)), 10) << info;
  }
  // A full disk (a link to /dev/full): refused at the start, or reported at the stop.
  for (const char* name : {"full.mp4", "full.ser"}) {
    SCOPED_TRACE(name);
    const std::string path = dir_ + "/" + name;
    ASSERT_EQ(symlink("/dev/full", path.c_str()), 0);
    const int started = Strelnet_Record(h, path.c_str());
    if (started == 0) PullAfter(h, 12);
    // Called even when the start was refused; its result matters only if the start succeeded,
    // because buffered data may not meet the full device until the file is closed.
    const int stopped = Strelnet_Record(h, nullptr);
    EXPECT_TRUE(started < 0 || stopped < 0) << started << " " << stopped;
  }
  // A disk that fills during the recording (files of this process held to
  // 64 KiB): the first failed write is told at once, while recording.
  signal(SIGXFSZ, SIG_IGN);
  // A write past the file size limit would normally end the process by SIGXFSZ; with the signal
  // ignored it fails with an error the library can report. The old limit is kept to be put back.
  rlimit was{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &was), 0);
  for (const char* name : {"fills.mp4", "fills.ser"}) {
    SCOPED_TRACE(name);
    const int before = sink_->Count(STRELNET_EVENT_ERROR, h, STRELNET_E_WRITE);
    rlimit small = was;
    // Only the soft limit drops, to 65536 bytes. The hard limit stays, so the process may raise
    // the soft one again without privileges.
    small.rlim_cur = 64 << 10;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const int started = Strelnet_Record(h, (dir_ + "/" + name).c_str());
    EXPECT_EQ(started, 0);
    if (started == 0) {
      EXPECT_TRUE(sink_->WaitFor(STRELNET_EVENT_ERROR, before + 1, 60000, h, STRELNET_E_WRITE)) << "told before the stop";
    }
    // Lifted before the stop, so the error expected next has to come from the write that failed
    // earlier, not from a new failure while the file is ended.
    setrlimit(RLIMIT_FSIZE, &was);
    EXPECT_EQ(Strelnet_Record(h, nullptr), STRELNET_E_WRITE);
    EXPECT_EQ(sink_->Count(STRELNET_EVENT_ERROR, h, STRELNET_E_WRITE), before + 1) << "told once";
  }
  Strelnet_Close(h);
}

TEST_F(NetCameraTest, ReconnectsAfterTheSourceRestartsAndReportsTheDrop) {
  const int port = test::FreePort();
  Child source;
  HStrelnet h = OpenStreaming(&source, port, "[Restarting]\ntimeout_ms = 2000\n");
  ASSERT_NE(h, nullptr);
  source.Stop();  // the source vanishes
  ASSERT_TRUE(sink_->WaitFor(STRELNET_EVENT_ERROR, 1, 60000, h));
  // Counted while the source is down, so the three further images have to come over a new
  // connection. The restart uses the same port because the configured URL does not change.
  const int before = sink_->Count(STRELNET_EVENT_IMAGE, h);
  source.Start(HttpSource("mpjpeg", port));
  EXPECT_TRUE(sink_->WaitFor(STRELNET_EVENT_IMAGE, before + 3, 60000, h));
  EXPECT_LT(test::MeanDiff(PullAfter(h, 1), bars_), 6.0);
  EXPECT_EQ(sink_->Count(STRELNET_EVENT_ERROR, h), 1);  // one report a drop
  Strelnet_Close(h);
}

TEST_F(NetCameraTest, RtspPushedByFfmpegIsReceivedAndRecordedWithoutReencoding) {
  const int port = test::FreePort();
  const std::string url = "rtsp://127.0.0.1:" + std::to_string(port) + "/live";
  WriteConfig("[Pushed]\nurl = " + url + "\nlisten = 1\ntimeout_ms = 8000\n");
  StrelnetDevice d;
  ASSERT_EQ(Strelnet_Enum(&d, 1), 1);
  // ffmpeg retries, bounded, until the listener is up.
  Child pusher(
      "for i in $(seq 1 40); do ffmpeg -nostdin -v error -re -f lavfi -i smptebars=size=320x240:rate=25 -t 20 "
      "-c:v libx264 -preset ultrafast -tune zerolatency -pix_fmt yuv420p -g 10 -f rtsp -rtsp_transport tcp " +
      url + " && break; sleep 0.25; done");
  // The roles are reversed here: the library listens and ffmpeg connects. The pusher therefore
  // starts first, and its retries run while this call waits for a stream.
  HStrelnet h = Strelnet_Open(d.id);
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(Strelnet_StartPullModeWithCallback(h, nullptr), 0);
  EXPECT_LT(test::MeanDiff(PullAfter(h, 3), bars_), 6.0);
  const std::string rec = dir_ + "/in-camera.mp4";
  ASSERT_EQ(Strelnet_Record(h, rec.c_str()), 0);
  // H.264 can be decoded only from a key frame, and -g 10 sends one every ten frames. Even if nine
  // frames pass before the first, 25 pulled leave 16, above the ten asked for below.
  PullAfter(h, 25);
  ASSERT_EQ(Strelnet_Record(h, nullptr), 0);
  EXPECT_LT(Strelnet_Record(h, (dir_ + "/no/such/folder/x.mp4").c_str()), 0);
  Strelnet_Close(h);
  const std::string info = Capture(
      "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
      "stream=codec_name,width,nb_read_frames -of default=nw=1 '" +
      rec + "' 2>/dev/null");
  EXPECT_NE(info.find("codec_name=h264"), std::string::npos) << info;
  EXPECT_NE(info.find("width=320"), std::string::npos) << info;
  const auto at = info.find("nb_read_frames=");
  ASSERT_NE(at, std::string::npos) << info;
  EXPECT_GE(std::stoi(info.substr(at + 15)), 10) << info;
}

TEST_F(NetCameraTest, ChangingTheConfigurationRaisesTheDeviceListEvent) {
  WriteConfig("[A]\nurl = http://127.0.0.1:9/a\n");
  Strelnet_Fini();  // the watcher starts again on the file that exists now
  Strelnet_Init(EventSink::Callback, nullptr);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // Reading the existing file at the start is no change and must raise no event; the pause before
  // gives a wrong one time to show.
  EXPECT_EQ(sink_->Count(STRELNET_EVENT_ENUM), 0);
  WriteConfig("[A]\nurl = http://127.0.0.1:9/a\n[B]\nurl = http://127.0.0.1:9/b\n");
  ASSERT_TRUE(sink_->WaitFor(STRELNET_EVENT_ENUM, 1, 60000));
  StrelnetDevice list[4];
  EXPECT_EQ(Strelnet_Enum(list, 4), 2);
  // With room for one record the call returns 1, not the two entries configured.
  EXPECT_EQ(Strelnet_Enum(list, 1), 1);
  // Nothing listens on the discard port: no handle.
  EXPECT_EQ(Strelnet_Open("brinet:00000000"), nullptr);
}

}  // namespace
}  // namespace brinet
