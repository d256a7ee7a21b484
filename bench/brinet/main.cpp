// Figures of libbrinet, each printed as "target <name>: <measured> (goal <goal>)".
#include <turbojpeg.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "brinet/strelnet.h"
#include "camd/camd.h"
#include "frame.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

namespace {

using Clock = std::chrono::steady_clock;
using brinet::Image24;
using brinet::Stride24;

// Measures three things one after another: decoding MJPEG against FFmpeg, writing video files, and
// the delay from publishing a camera frame to pulling it over a local HTTP or RTSP connection. The
// first two run on generated scenes and time plain loops of calls. For the delay, StampedSource
// publishes frames that carry their number in the picture and notes the time of each. A server
// sends them to the Strelnet client, whose callback OnEvent reads the number back and looks up
// that time. The callback and BenchLatency share their state through g_rx, which must be set up
// before the client opens the stream.
double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// Nearest rank, rounded: for 120 values and p = 0.99 the index is 0.99 * 119 + 0.5 = 118.31, cut
// to 118. An empty list gives 0. The list is a copy, so sorting leaves the caller's alone.
double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5))];
}

// A picture with gradients, edges and some noise, as a camera sees one.
std::vector<uint8_t> Scene(int w, int h, unsigned seed) {
  std::vector<uint8_t> img(Image24(w, h));
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> noise(-6, 6);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &img[Stride24(w) * static_cast<size_t>(y) + 3 * static_cast<size_t>(x)];
      // Squares of 64 pixels: x = 70, y = 10 gives 1 + 0, odd, so 40; x = 70, y = 70 gives 2, so
      // 0.
      const int checker = ((x / 64) + (y / 64)) % 2 ? 40 : 0;
      // The clamp matters at the bright end: at the right edge of a 1920 picture 254 + 40 + 6
      // makes 300, which would wrap to 44 in a byte.
      p[0] = static_cast<uint8_t>(std::clamp(x * 255 / w + checker + noise(rng), 0, 255));
      p[1] = static_cast<uint8_t>(std::clamp(y * 255 / h + noise(rng), 0, 255));
      p[2] = static_cast<uint8_t>(std::clamp((x + y) * 255 / (w + h) + checker + noise(rng), 0, 255));
    }
  return img;
}

// Both decoders get the same JPEG bytes, encoded once before any clock starts, and write to the
// same output buffer.
void BenchDecode() {
  const int w = 1920, h = 1080, n = 150;
  auto scene = Scene(w, h, 1);
  tjhandle tj = tjInitCompress();
  // Starting from null lets TurboJPEG allocate the buffer, so it has to go back through tjFree,
  // after the last decoder has read it.
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  tjCompress2(tj, scene.data(), w, static_cast<int>(Stride24(w)), h, TJPF_BGR, &jpeg, &size, TJSAMP_422, 90, 0);
  tjDestroy(tj);
  std::vector<uint8_t> out(Image24(w, h));

  HMJPGDecoder d = MJPGDecoderOpen(w, h);
  auto t0 = Clock::now();
  for (int i = 0; i < n; ++i) MJPGDecoderDecode(d, jpeg, static_cast<int>(size), out.data());
  const double ours = n / Seconds(t0, Clock::now());
  MJPGDecoderClose(d);

  // FFmpeg's MJPEG decoder on one thread, alone and with the conversion to the same BGR rows.
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MJPEG);
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  // Must be set before avcodec_open2, which sets up the decoder's threads.
  ctx->thread_count = 1;
  avcodec_open2(ctx, codec, nullptr);
  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  // The packet gets its own copy because av_new_packet adds the padding behind the data that
  // FFmpeg's decoders may read into; the TurboJPEG buffer promises none.
  av_new_packet(pkt, static_cast<int>(size));
  std::memcpy(pkt->data, jpeg, size);
  SwsContext* sws = nullptr;
  double decodeOnly = 0, withConvert = 0;
  // Pass 0 only decodes, pass 1 also converts, both on the same open decoder.
  for (int pass = 0; pass < 2; ++pass) {
    t0 = Clock::now();
    for (int i = 0; i < n; ++i) {
      avcodec_send_packet(ctx, pkt);
      if (avcodec_receive_frame(ctx, frame) != 0) continue;
      if (pass == 1) {
        // Returns the same context while the arguments stay the same, so only the first frame of
        // the pass pays for the setup.
        sws = sws_getCachedContext(sws, w, h, AV_PIX_FMT_YUV422P, w, h, AV_PIX_FMT_BGR24, SWS_BILINEAR, nullptr,
                                   nullptr, nullptr);
        uint8_t* dst[4] = {out.data(), nullptr, nullptr, nullptr};
        int stride[4] = {static_cast<int>(Stride24(w)), 0, 0, 0};
        sws_scale(sws, frame->data, frame->linesize, 0, h, dst, stride);
      }
      av_frame_unref(frame);
    }
    (pass == 0 ? decodeOnly : withConvert) = n / Seconds(t0, Clock::now());
  }
  sws_freeContext(sws);
  av_frame_free(&frame);
  av_packet_free(&pkt);
  avcodec_free_context(&ctx);
  tjFree(jpeg);
  std::printf("ffmpeg mjpeg 1920x1080: %.1f fps decode only, %.1f fps decode and BGR24 conversion\n", decodeOnly,
              withConvert);
  std::printf("target mjpeg-decode-1920x1080-fps: %.1f (goal >= ffmpeg decode+BGR24 %.1f, ratio %.2f)\n", ours,
              withConvert, ours / withConvert);
}

// The frame rate covers opening, all writes and closing, while the percentiles cover the write
// calls alone. Work that the writer puts off until the close therefore lowers the rate without
// showing in p50 or p99. The extension must start with a dot, which the printed name skips.
void BenchWriter(const std::string& dir, const char* ext, int w, int h, int frames, double goalFps) {
  const std::string path = dir + "/bench-" + std::to_string(w) + "x" + std::to_string(h) + ext;
  std::vector<std::vector<uint8_t>> scenes;
  // Four different pictures, made before the clock starts and used in turn, so that successive
  // frames differ.
  for (unsigned i = 0; i < 4; ++i) scenes.push_back(Scene(w, h, i + 2));
  const auto t0 = Clock::now();
  HStrelnetVideo v = Strelnet_OpenVideo(w, h, 30, 10000000, 100, path.c_str(), 0);
  if (!v) {
    std::printf("cannot write %s\n", path.c_str());
    return;
  }
  std::vector<double> ms;
  for (int i = 0; i < frames; ++i) {
    const auto a = Clock::now();
    Strelnet_WriteVideo(v, scenes[static_cast<size_t>(i) % scenes.size()].data(), static_cast<unsigned>(i * 33));
    ms.push_back(Seconds(a, Clock::now()) * 1000);
  }
  const int closed = Strelnet_CloseVideo(v);
  const double fps = frames / Seconds(t0, Clock::now());
  std::remove(path.c_str());
  std::printf("target writer-%s-%dx%d-fps: %.1f (goal %.0f)%s; per frame p50 %.2f ms, p99 %.2f ms\n", ext + 1, w, h,
              fps, goalFps, closed == 0 ? "" : " CLOSE FAILED", Percentile(ms, 0.5), Percentile(ms, 0.99));
}

// A source whose frames carry their number in 24 blocks along the top, so
// the pulled frame tells when it was published.
class StampedSource final : public camd::FrameSource {
 public:
  // The thread uses both this object and the hub, so both must live until Stop has joined it.
  bool Start(camd::FrameHub* hub) override {
    thread_ = std::thread([this, hub] {
      // The schedule is absolute: each wake-up time is the previous one plus 33333 microseconds,
      // so sleeping too long once doesn't shift the later frames.
      auto next = Clock::now();
      for (uint32_t id = 1; !quit_; ++id) {
        camd::Frame f;
        f.width = 1280;
        f.height = 720;
        f.bgr.assign(Image24(f.width, f.height), 96);
        // Bit 0 is the leftmost block, each 32 by 32 pixels, white for 1 and black for 0. Number 5
        // makes blocks 0 and 2 white. The blocks take 768 of the 1280 columns.
        for (int bit = 0; bit < 24; ++bit)
          for (int y = 0; y < 32; ++y)
            std::memset(&f.bgr[Stride24(f.width) * static_cast<size_t>(y) + 3 * 32 * static_cast<size_t>(bit)],
                        (id >> bit) & 1 ? 255 : 0, 3 * 32);
        {
          // The time is stored before Publish, so the entry exists by the time the frame can reach
          // OnEvent, and the delay includes Publish itself.
          std::lock_guard<std::mutex> hold(lock);
          published[id] = Clock::now();
        }
        hub->Publish(std::move(f));
        next += std::chrono::microseconds(33333);
        std::this_thread::sleep_until(next);
      }
    });
    return true;
  }
  // The loop looks at the flag only between frames, so this may wait for about one frame interval.
  // Without a running thread it does nothing more.
  void Stop() override {
    quit_ = true;
    if (thread_.joinable()) thread_.join();
  }
  camd::Description Describe() override { return {}; }
  int Get(int, int*) override { return STRELNET_E_NOTIMPL; }
  int Put(int, int) override { return STRELNET_E_NOTIMPL; }

  std::mutex lock;  // guards published
  std::map<uint32_t, Clock::time_point> published;

 private:
  std::atomic<bool> quit_{false};
  std::thread thread_;
};

struct Receiver {
  HStrelnet h = nullptr;
  // Points to a local of BenchLatency, so it is valid only during that call.
  StampedSource* source = nullptr;
  std::vector<uint8_t> buf = std::vector<uint8_t>(Image24(1280, 720));
  std::vector<double> endToEnd, eventToPull;
  std::mutex lock;  // guards the two lists
};
Receiver g_rx;

void OnEvent(unsigned event, unsigned, void*, StrelnetEventExtra* extra) {
  if (event != STRELNET_EVENT_IMAGE || !extra || extra->handle != g_rx.h) return;
  const auto a = Clock::now();
  int w = 0, h = 0;
  if (Strelnet_PullImage(g_rx.h, g_rx.buf.data(), 24, &w, &h) != 0) return;
  const auto b = Clock::now();
  uint32_t id = 0;
  // Samples the green byte at the centre of each block, away from edges blurred by compression;
  // bit 2 is read at row 16, column 80. The threshold of 128 lies halfway between black and white,
  // so moderate coding loss doesn't flip a bit.
  for (int bit = 0; bit < 24; ++bit)
    if (g_rx.buf[Stride24(w) * 16 + 3 * (32 * static_cast<size_t>(bit) + 16) + 1] > 128) id |= 1u << bit;
  std::lock_guard<std::mutex> hold(g_rx.lock);
  // Taken after the receiver's lock; the publishing thread takes only this one, so the two can't
  // block each other for good.
  std::lock_guard<std::mutex> hold2(g_rx.source->lock);
  auto it = g_rx.source->published.find(id);
  // A number without an entry, as from a misread picture, is left out here but still counts in
  // eventToPull.
  if (it != g_rx.source->published.end()) g_rx.endToEnd.push_back(Seconds(it->second, b) * 1000);
  g_rx.eventToPull.push_back(Seconds(a, b) * 1000);
}

void BenchLatency(const char* protocol, double goalMs) {
  StampedSource source;
  camd::FrameHub hub;
  std::string error;
  int port = 0;
  // Port 0 lets the system pick a free port, which comes back in port and goes into the address
  // below.
  const int fd = camd::Listen("127.0.0.1", 0, &port, &error);
  auto server =
      std::string(protocol) == "http" ? camd::MakeHttpMjpegServer(&hub, 85, nullptr) : camd::MakeRtspServer(&hub, 30, nullptr, &error);
  if (fd < 0 || !server) {
    std::printf("no %s server: %s\n", protocol, error.c_str());
    return;
  }
  source.Start(&hub);
  server->Start(fd);
  const std::string url = std::string(protocol) == "http" ? "http://127.0.0.1:" + std::to_string(port) + "/cam"
                                                          : "rtsp://127.0.0.1:" + std::to_string(port) + "/live";
  {
    std::lock_guard<std::mutex> hold(g_rx.lock);
    g_rx.endToEnd.clear();
    g_rx.eventToPull.clear();
  }
  // Must be set before the stream opens, since OnEvent follows this pointer without a check.
  g_rx.source = &source;
  Strelnet_Init(OnEvent, nullptr);
  g_rx.h = Strelnet_Open(url.c_str());
  if (g_rx.h) {
    Strelnet_StartPullModeWithCallback(g_rx.h, nullptr);
    // At 30 frames a second this gives about 150 samples at most. If opening failed, the lists
    // stay empty and the figures print as 0 over 0 frames.
    std::this_thread::sleep_for(std::chrono::seconds(5));
    Strelnet_Close(g_rx.h);
  }
  Strelnet_Fini();
  server->Stop();
  hub.Close();
  // Joins the publishing thread before hub and source, both locals, are destroyed.
  source.Stop();
  std::lock_guard<std::mutex> hold(g_rx.lock);
  std::printf("target camd-%s-1280x720-publish-to-pull-ms: %.1f p50, %.1f p99 over %zu frames (goal p50 %.0f)\n",
              protocol, Percentile(g_rx.endToEnd, 0.5), Percentile(g_rx.endToEnd, 0.99), g_rx.endToEnd.size(), goalMs);
  std::printf("  receive event to pulled frame: %.3f ms p50, %.3f ms p99\n", Percentile(g_rx.eventToPull, 0.5),
              Percentile(g_rx.eventToPull, 0.99));
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir = argc > 1 ? argv[1] : "";
  if (dir.empty()) {
    // A writable array, because mkdtemp replaces the X's in place. If it fails, the files go to
    // the current directory.
    char tmpl[] = "/tmp/bench-brinet-XXXXXX";
    dir = mkdtemp(tmpl) ? tmpl : ".";
  }
  BenchDecode();
  BenchWriter(dir, ".mp4", 1920, 1080, 120, 30);
  BenchWriter(dir, ".mp4", 3840, 2160, 40, 10);
  BenchWriter(dir, ".ser", 1920, 1080, 200, 60);
  BenchWriter(dir, ".ser", 3840, 2160, 60, 20);
  BenchLatency("http", 50);
  BenchLatency("rtsp", 80);
  return 0;
}
