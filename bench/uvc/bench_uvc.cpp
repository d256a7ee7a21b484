// Figures of BrivoLite's UVC layer on Linux, each printed as "target <name>: <measured> (goal <goal>)":
//   brivo-emucam --uvc 1e4e0100 -- bench_uvc [SECONDS]
// streams the first listed UVC camera at 1920 x 1080 Motion-JPEG through the real udev and V4L2 calls (the
// V4L2 capture, its decoder and the driver's 24-bit frame) and compares the frames delivered per second with
// the rate the camera states; without a camera it streams the emulated camera's node in this process. The
// decode cost per frame is measured on the emulated camera's own frames, next to FFmpeg's Motion-JPEG decoder
// (one thread) with its conversion to the same 32-bit rows, the two alternating frame by frame, once their
// outputs of the same frames have been compared.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}
#include <linux/videodev2.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "../common/fair.h"
#include "testing/uvc_device.h"
#include "uvc_driver.h"
#include "uvc_factory_linux.h"
#include "uvc_test_support.h"
#include "v4l2_capture.h"
#include "v4l2_frames.h"

namespace {

using Clock = std::chrono::steady_clock;
double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The rate the camera states for its format in force.
double statedRate(const std::string& node) {
  auto dev = openV4l2Device(node);
  v4l2_streamparm p{};
  p.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  if (!dev || dev->ioctl(VIDIOC_G_PARM, &p) < 0 || p.parm.capture.timeperframe.numerator == 0) return 0;
  return double(p.parm.capture.timeperframe.denominator) / p.parm.capture.timeperframe.numerator;
}

void benchDelivery(double duration) {
  const UvcBrandNames brands{"TARVO2P", "FENN2B", "FENN2A"};
  std::unique_ptr<HvSCMOS> camera;
  double stated = 30;
  const char* where = "through udev and V4L2";
  std::shared_ptr<brivo::testing::UvcV4l2Node> local;
  const auto nodes = HvHotplug(brands).list();
  if (!nodes.empty()) {
    HVSCMOSCAMERALINUX factory(brands);
    camera = factory.createSCMOSCamera(nodes[0].id);
  } else {
    where = "in process (no UVC camera attached)";
    auto device = std::make_shared<brivo::testing::UvcDevice>(0x1E4E, 0x0100);
    local = std::make_shared<brivo::testing::UvcV4l2Node>(device, brivo::testing::UvcV4l2Node::Options{});
    camera = std::make_unique<HVSCMOSUVC>("1e4e0100", HVSCMOSV4L2::open("1e4e0100", "", {}, nodeOpener(local)));
  }
  std::atomic<int> frames{0};
  camera->setImageSink([&](void*, int, int) { ++frames; });
  if (!camera->startSCMOSCamera()) {
    std::printf("bench_uvc: the camera does not start\n");
    return;
  }
  if (!nodes.empty()) stated = statedRate(nodes[0].devnode);
  const UvcSize size = camera->getResolution();
  // Past the first frames (the chart's frames are encoded once by the emulator), then counted.
  while (frames.load() < 5) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const int before = frames.load();
  const auto t0 = Clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(duration));
  const double rate = (frames.load() - before) / seconds(Clock::now() - t0);
  const uint64_t dropped = camera->droppedFrames();
  camera->stopSCMOSCamera();
  std::printf("uvc stream %dx%d Motion-JPEG %s: %.1f frames/s delivered, camera states %.1f, %llu dropped\n",
              size.width, size.height, where, rate, stated, static_cast<unsigned long long>(dropped));
  std::printf("target uvc-1920x1080-mjpeg-fps: %.1f (goal the camera's rate %.1f, ratio %.2f)\n", rate, stated,
              stated > 0 ? rate / stated : 0.0);
}

// FFmpeg's Motion-JPEG decoder (one thread) with its conversion to the same 32-bit BGRA rows.
struct FfmpegDecoder {
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MJPEG);
  AVCodecContext* ctx = nullptr;
  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  SwsContext* sws = nullptr;
  FfmpegDecoder() {
    ctx = avcodec_alloc_context3(codec);
    ctx->thread_count = 1;
    avcodec_open2(ctx, codec, nullptr);
  }
  ~FfmpegDecoder() {
    sws_freeContext(sws);
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
  }
  bool decode(const std::vector<uint8_t>& jpeg, int w, int h, uint8_t* bgra) {
    if (av_new_packet(pkt, int(jpeg.size())) < 0) return false;
    std::copy(jpeg.begin(), jpeg.end(), pkt->data);
    const bool got = avcodec_send_packet(ctx, pkt) == 0 && avcodec_receive_frame(ctx, frame) == 0;
    av_packet_unref(pkt);
    if (!got) return false;
    sws = sws_getCachedContext(sws, w, h, AVPixelFormat(frame->format), w, h, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr,
                               nullptr, nullptr);
    uint8_t* dst[4] = {bgra, nullptr, nullptr, nullptr};
    int stride[4] = {w * 4, 0, 0, 0};
    sws_scale(sws, frame->data, frame->linesize, 0, h, dst, stride);
    av_frame_unref(frame);
    return true;
  }
};

// Both decoders on the emulated camera's own frames, a frame each in turn (fair.h: alternating rounds, medians),
// after their outputs of every frame have been compared.
void benchDecode() {
  const int w = 1920, h = 1080;
  brivo::testing::UvcDevice device(0x1E4E, 0x0100);
  const brivo::testing::UvcFrameFormat f{brivo::testing::UvcPixelFormat::kMjpeg, 1920, 1080, 30};
  std::vector<std::shared_ptr<const std::vector<uint8_t>>> jpegs;
  for (int i = 0; i < 8; ++i) jpegs.push_back(device.Frame(uint64_t(i) * 8, f));
  std::vector<uint8_t> mine(size_t(w) * h * 4), theirs(mine.size());
  fair::PreTouch(mine);
  fair::PreTouch(theirs);
  MjpegDecoder ours;
  FfmpegDecoder peer;
  // The colour channels of both results, frame by frame: the two decoders' IDCT, chroma upsampling and colour
  // conversion differ in their rounding, not in the picture.
  int worst = 0;
  double sum = 0, squares = 0;
  size_t samples = 0, far = 0;
  bool decoded = true;
  for (const auto& j : jpegs) {
    decoded = ours.decode(j->data(), j->size(), w, h, mine.data()) && peer.decode(*j, w, h, theirs.data()) && decoded;
    for (size_t i = 0; i < mine.size(); ++i) {
      if (i % 4 == 3) continue;  // alpha
      const int d = std::abs(int(mine[i]) - int(theirs[i]));
      worst = std::max(worst, d);
      sum += d;
      squares += double(d) * d;
      far += d > 8;
      ++samples;
    }
  }
  const double mean = samples ? sum / double(samples) : 0;
  const double psnr = squares > 0 ? 10 * std::log10(255.0 * 255.0 * double(samples) / squares) : 99;
  // The same picture: 40 dB apart at least (the differences lie at sharp colour edges, where the chroma is
  // upsampled differently).
  const bool agree = decoded && psnr >= 40;
  std::printf(
      "decoders on %zu frames of 1920x1080: %s, PSNR %.1f dB between them; colour samples differ by %.2f "
      "on average, at most %d, %.2f%% by more than 8\n",
      jpegs.size(),
      !decoded ? "A FRAME DID NOT DECODE"
      : agree  ? "outputs agree"
               : "OUTPUTS DIFFER",
      psnr, mean, worst, samples ? 100.0 * double(far) / double(samples) : 0.0);
  size_t next = 0;
  const fair::Side oursSide{[&] { next = (next + 1) % jpegs.size(); },
                            [&] { ours.decode(jpegs[next]->data(), jpegs[next]->size(), w, h, mine.data()); }};
  const fair::Side peerSide{nullptr, [&] { peer.decode(*jpegs[next], w, h, theirs.data()); }};
  const fair::Timing t = fair::Alternate(oursSide, peerSide);
  std::printf(
      "ffmpeg mjpeg 1920x1080 with the conversion to 32-bit BGRA: %.2f ms; ours %.2f ms (medians of "
      "alternating rounds)\n",
      t.Peer(), t.Ours());
  std::printf("target uvc-mjpeg-decode-1920x1080-ms: %.2f (goal <= ffmpeg decode+BGRA %.2f, ratio %.2f)\n",
              agree ? t.Ours() : 0.0, t.Peer(), agree && t.Ratio() > 0 ? 1 / t.Ratio() : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
  const double duration = argc > 1 ? std::atof(argv[1]) : 5.0;
  av_log_set_level(AV_LOG_ERROR);  // FFmpeg's note on its full-range pixel formats is not a figure
  benchDecode();
  benchDelivery(duration > 0 ? duration : 5.0);
  return 0;
}
