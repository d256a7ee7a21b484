#include "net_camera.h"

#include <strings.h>

#include <chrono>
#include <cstring>

#include "av_input.h"
#include "guard.h"
#include "http_mjpeg.h"
#include "log.h"
#include "network.h"
#include "video_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace brinet {

namespace {

int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

uint32_t FourCc(const char* tag) {
  return static_cast<uint32_t>(tag[0]) | static_cast<uint32_t>(tag[1]) << 8 | static_cast<uint32_t>(tag[2]) << 16 |
         static_cast<uint32_t>(tag[3]) << 24;
}

}  // namespace

std::unique_ptr<NetCamera> NetCamera::Open(const CameraConfig& config, const StrelnetDevice& device,
                                           std::unique_ptr<ControlClient> control, const std::string& streamUrl,
                                           Deadline until) {
  std::unique_ptr<NetCamera> cam(new NetCamera(config, device));
  cam->control_ = std::move(control);
  cam->streamUrl_ = streamUrl;
  // A server that is starting or a listener waiting for its camera: keep
  // trying until the limit. A camera that sends the library elsewhere is
  // refused at once; asking again would only be refused again.
  int rc = -1;
  while ((rc = cam->Connect(until)) < 0 && rc != AVERROR(EPERM) && Clock::now() < until && !config.listen)
    cam->Pause(100);
  if (rc < 0) {
    Log("cannot open %s: %s", streamUrl.c_str(), AvError(rc).c_str());
    return nullptr;
  }
  cam->width_ = cam->first_.width;
  cam->height_ = cam->first_.height;
  cam->input_->SetOutputSize(cam->width_, cam->height_);
  cam->KeepCodec();
  return cam;
}

NetCamera::~NetCamera() {
  // The receive thread has ended (it holds the camera while it runs).
  CloseInput();
  if (control_) control_->Close();
  std::lock_guard<std::mutex> hold(recLock_);
  CloseRecording();
  avcodec_parameters_free(&codec_);
}

int NetCamera::Connect(Deadline until) {
  CloseInput();
  deadline_ = SteadyMs() + MsLeft(until);
  const AbortCheck abort = [this] { return stop_.load() || SteadyMs() > deadline_.load(); };
  int rc = AVERROR(EINVAL);
  if (streamUrl_.rfind("http://", 0) == 0) {
    auto in = std::make_unique<HttpMjpegInput>();
    rc = in->Open(streamUrl_, until, abort);
    input_ = std::move(in);
  } else if (streamUrl_.rfind("rtsp://", 0) == 0) {
    AvInput::Options o;
    o["rtsp_transport"] = config_.transport == "udp" ? "udp" : "tcp";
    o["timeout"] = std::to_string(static_cast<int64_t>(config_.timeoutMs) * 1000);  // socket I/O, microseconds
    // What an RTSP camera needs and nothing more: no files, no playlists, no
    // other hosts (the relay connects to the camera, or takes the camera
    // that pushes, and refuses redirects).
    o["protocol_whitelist"] = "rtsp,rtp,tcp,udp";
    o["format_whitelist"] = "rtsp";
    o["fflags"] = "nobuffer";
    // What a camera sends: a few streams (the relay refuses a description of
    // more), and a key frame or two to learn the video's format from.
    o["max_streams"] = "8";
    o["probesize"] = "500000";
    o["analyzeduration"] = "500000";
    std::string url;
    if (config_.listen) {
      o["rtsp_flags"] = "listen";
      o["listen_timeout"] = std::to_string(std::max(1, MsLeft(until) / 1000));  // seconds to wait for the camera
      url = guard_.Listen(streamUrl_, until, abort);
      if (url.empty()) return AVERROR(EADDRNOTAVAIL);
    } else {
      url = guard_.Start(streamUrl_, until, abort);
      if (url.empty()) return Clock::now() >= until ? AVERROR(ETIMEDOUT) : AVERROR(ECONNREFUSED);
    }
    auto in = std::make_unique<AvInput>();
    in->SetTransportCheck([this] { return guard_.breaks(); });
    rc = in->Open(url, o, abort);
    if (rc < 0 && guard_.refused()) rc = AVERROR(EPERM);  // a redirect, reported as such
    input_ = std::move(in);
  }
  if (rc < 0) {
    CloseInput();
    return rc;
  }
  if (width_ > 0) input_->SetOutputSize(width_, height_);
  const auto hook = [this](const AVPacket* p, AVRational tb) { OnPacket(p, tb); };
  while ((rc = input_->Next(&first_, true, hook)) == StreamInput::kDamaged) {
  }
  if (rc < 0) CloseInput();
  return rc;
}

void NetCamera::CloseInput() {
  input_.reset();
  guard_.Stop();
}

bool NetCamera::RefreshStreamUrl() {
  if (!control_) return true;
  CamdDevice d;
  if (!control_->FetchDevice(&d, After(config_.timeoutMs))) return false;
  const std::string url = StreamOnServerHost(d.stream, config_.control);
  if (url.empty()) return false;
  streamUrl_ = url;
  return true;
}

void NetCamera::KeepCodec() {
  const AVCodecParameters* par = input_ ? input_->codecpar() : nullptr;
  if (!par) return;
  std::lock_guard<std::mutex> hold(recLock_);
  if (!codec_) codec_ = avcodec_parameters_alloc();
  if (codec_ && avcodec_parameters_copy(codec_, par) < 0) avcodec_parameters_free(&codec_);
  codecTimeBase_ = input_->timeBase();
  fourcc_ = FourCc(par->codec_id == AV_CODEC_ID_MJPEG ? "MJPG" : par->codec_id == AV_CODEC_ID_H264 ? "H264" : "????");
}

bool NetCamera::Pause(int ms) {
  std::unique_lock<std::mutex> hold(stopLock_);
  return !stopWake_.wait_for(hold, std::chrono::milliseconds(ms), [this] { return stop_.load(); });
}

void NetCamera::Opened() {
  stop_ = false;
  // The thread keeps the camera alive: a callback on it may close the handle.
  receiver_ = std::thread([self = shared_from_this(), this] {
    if (!Guard("network camera", false, [this] {
          Run();
          return true;
        }))
      Emit(STRELNET_EVENT_ERROR, 0, STRELNET_E_OUTOFMEMORY);
  });
}

void NetCamera::Closing() {
  {
    std::lock_guard<std::mutex> hold(stopLock_);
    stop_ = true;
  }
  stopWake_.notify_all();
  if (control_) control_->Cancel();  // a request of the receive thread ends now
  if (receiver_.joinable()) {
    if (OnReceiver())
      receiver_.detach();
    else
      receiver_.join();
  }
}

int NetCamera::Begin() {
  // The server's change events, from the first start on. The watcher holds
  // the camera only while it reports.
  if (control_ && !watching_) {
    std::weak_ptr<Source> weak = shared_from_this();
    control_->Watch([weak](int code, int) {
      if (auto self = weak.lock())
        static_cast<NetCamera*>(self.get())->Emit(STRELNET_EVENT_PARA, static_cast<unsigned>(code));
    });
    watching_ = true;
  }
  std::lock_guard<std::mutex> hold(deliverLock_);
  delivering_ = true;
  wanted_ = true;
  return STRELNET_OK;
}

void NetCamera::End() {
  std::unique_lock<std::mutex> hold(deliverLock_);
  delivering_ = false;
  wanted_ = false;
  // Once this returns no frame is being handed over, unless this is that
  // handing over (a callback that stops its own camera).
  if (!OnReceiver()) handed_.wait(hold, [this] { return handing_ == 0; });
}

void NetCamera::DeliverNow(Frame& f) {
  RecordFrame(f);
  {
    std::lock_guard<std::mutex> hold(deliverLock_);
    if (!delivering_) return;
    ++handing_;
  }
  Deliver(f);
  std::lock_guard<std::mutex> hold(deliverLock_);
  --handing_;
  handed_.notify_all();
}

// The receive thread, from the open to the close: frames to the delivery
// while started, read and dropped otherwise; after a drop one error event,
// then reconnection with a back-off of 100 ms doubling up to 2 s. Damaged
// frames are dropped, and counted; a run of them raises the error event.
void NetCamera::Run() {
  int backoff = 100;
  bool reported = false, damageReported = false;
  int damagedRun = 0;
  uint64_t damaged = 0;
  const auto hook = [this](const AVPacket* p, AVRational tb) { OnPacket(p, tb); };
  Frame f;
  while (!stop_) {
    if (!input_ || !input_->opened()) {
      if (!Pause(backoff)) break;
      backoff = std::min(backoff * 2, 2000);
      if (!RefreshStreamUrl() || Connect(After(config_.timeoutMs)) < 0) continue;
      Log("%s: reconnected", streamUrl_.c_str());
      KeepCodec();
      {
        std::lock_guard<std::mutex> hold(recLock_);
        recFirst_ = true;
        recKeySeen_ = false;
      }
      backoff = 100;
      reported = false;
      if (wanted_) DeliverNow(first_);  // read just now
      continue;
    }
    deadline_ = SteadyMs() + config_.timeoutMs;
    // Decided once: a start during the read must not see a frame left unconverted.
    const bool convert = wanted_ || recording_;
    const int rc = input_->Next(&f, convert, hook);
    if (stop_) break;
    if (rc == StreamInput::kDamaged) {
      ++damaged;
      if (++damagedRun == kDamagedRun && !damageReported) {
        Log("%s: %d damaged frames in a row (%llu in all)", streamUrl_.c_str(), damagedRun,
            static_cast<unsigned long long>(damaged));
        Emit(STRELNET_EVENT_ERROR, 0, AVERROR_INVALIDDATA);
        damageReported = true;
      }
      continue;
    }
    if (rc == 0) {
      damagedRun = 0;
      damageReported = false;
      if (convert) DeliverNow(f);
      continue;
    }
    Log("%s: stream ended: %s", streamUrl_.c_str(), AvError(rc).c_str());
    CloseInput();
    if (!reported) Emit(STRELNET_EVENT_ERROR, 0, rc);
    reported = true;
  }
  CloseInput();
}

int NetCamera::GetSourcePara(int code, int* value) {
  if (control_) return control_->Get(code, value);
  if (code == STRELNET_PARA_RESOLUTION) {
    *value = 0;
    return STRELNET_OK;
  }
  return Source::GetSourcePara(code, value);
}

int NetCamera::PutSourcePara(int code, int value) {
  if (control_) return control_->Put(code, value);
  if (code == STRELNET_PARA_RESOLUTION) return value == 0 ? STRELNET_OK : STRELNET_E_INVALIDARG;
  return Source::PutSourcePara(code, value);
}

int NetCamera::GetCodecs(uint32_t* fourcc, int capacity) {
  std::vector<uint32_t> codes;
  if (control_) codes = control_->Codecs();
  if (codes.empty()) {
    std::lock_guard<std::mutex> hold(recLock_);
    if (fourcc_) codes.push_back(fourcc_);
  }
  const int n = std::min(capacity, static_cast<int>(codes.size()));
  for (int i = 0; i < n; ++i) fourcc[i] = codes[static_cast<size_t>(i)];
  return n;
}

// A stop answers STRELNET_E_WRITE when the file did not get all it was sent.
int NetCamera::Record(const char* pathUtf8) {
  std::lock_guard<std::mutex> hold(recLock_);
  const bool complete = CloseRecording();
  recPath_.clear();
  if (!pathUtf8) return complete ? STRELNET_OK : STRELNET_E_WRITE;
  const std::string path = pathUtf8;
  if (path.size() > 4 && strcasecmp(path.c_str() + path.size() - 4, ".ser") == 0) {
    serRec_ = std::make_unique<SerWriter>();
    if (!serRec_->Open(path, width_, height_)) {
      serRec_.reset();
      return STRELNET_E_ACCESSDENIED;
    }
    recording_ = true;
    return STRELNET_OK;
  }
  recPath_ = pathUtf8;
  // The file opens now so that a bad path fails here; packets follow from the
  // next key frame.
  if (!OpenRecording()) {
    recPath_.clear();
    return STRELNET_E_ACCESSDENIED;
  }
  recording_ = true;
  return STRELNET_OK;
}

// With recLock_ held; the stream's codec is the copy kept by the receive thread.
bool NetCamera::OpenRecording() {
  if (!codec_ || recPath_.empty()) return false;
  if (avformat_alloc_output_context2(&rec_, nullptr, nullptr, recPath_.c_str()) < 0 || !rec_) {
    // No container known by the extension: Matroska takes any codec.
    if (avformat_alloc_output_context2(&rec_, nullptr, "matroska", recPath_.c_str()) < 0 || !rec_) return false;
  }
  AVStream* out = avformat_new_stream(rec_, nullptr);
  if (!out || avcodec_parameters_copy(out->codecpar, codec_) < 0) {
    CloseRecording();
    return false;
  }
  out->codecpar->codec_tag = 0;
  out->time_base = codecTimeBase_;
  if (avio_open(&rec_->pb, recPath_.c_str(), AVIO_FLAG_WRITE) < 0 || WriteGrowingHeader(rec_) < 0) {
    if (rec_->pb) avio_closep(&rec_->pb);
    avformat_free_context(rec_);
    rec_ = nullptr;
    return false;
  }
  recKeySeen_ = false;
  recFirst_ = true;
  recLastDts_ = -1;
  return true;
}

void NetCamera::RecordFrame(const Frame& f) {
  {
    std::lock_guard<std::mutex> hold(recLock_);
    if (!serRec_) return;
    serRow_.resize(f.bgr.size());
    SwapRedBlue(f.bgr.data(), serRow_.data(), f.width, f.height);
    // Stamped when received: a live stream's own times may be missing or restart.
    if (serRec_->Write(serRow_.data(), static_cast<uint32_t>(SteadyMs())) || recFailed_) return;
    Log("SER recording write failed");
    recFailed_ = true;
  }
  RecordingFailed();
}

// The first failed write of a recording is told at once (the stop reports
// it again); outside recLock_, as the callback may stop the recording.
void NetCamera::RecordingFailed() { Emit(STRELNET_EVENT_ERROR, 0, STRELNET_E_WRITE); }

// With recLock_ held.
bool NetCamera::CloseRecording() {
  recording_ = false;
  bool ok = !recFailed_;
  recFailed_ = false;
  if (serRec_) {
    ok = serRec_->Close() && ok;
    serRec_.reset();
  }
  if (rec_) {
    if (av_write_trailer(rec_) < 0 || (rec_->pb && rec_->pb->error < 0)) ok = false;
    if (rec_->pb && avio_closep(&rec_->pb) < 0) ok = false;
    avformat_free_context(rec_);
    rec_ = nullptr;
  }
  if (!ok) Log("recording incomplete");
  return ok;
}

// The receive thread's copy of each packet into the recording.
void NetCamera::OnPacket(const AVPacket* pkt, AVRational timeBase) {
  if (WritePacket(pkt, timeBase)) RecordingFailed();
}

// True when this packet's write is the recording's first to fail.
bool NetCamera::WritePacket(const AVPacket* pkt, AVRational timeBase) {
  std::lock_guard<std::mutex> hold(recLock_);
  if (!rec_) return false;
  if (!recKeySeen_ && !(pkt->flags & AV_PKT_FLAG_KEY)) return false;
  recKeySeen_ = true;
  AVPacket* copy = av_packet_clone(pkt);
  if (!copy) return false;
  AVStream* out = rec_->streams[0];
  if (copy->dts == AV_NOPTS_VALUE) copy->dts = copy->pts;
  if (copy->pts == AV_NOPTS_VALUE) copy->pts = copy->dts;
  if (copy->pts == AV_NOPTS_VALUE)  // a stream without times: the time it came
    copy->pts = copy->dts = av_rescale_q(SteadyMs(), AVRational{1, 1000}, timeBase);
  av_packet_rescale_ts(copy, timeBase, out->time_base);
  // The file starts at 0 and follows the stream's time while it rises with
  // the clock. Where it does not (it goes back, stands still, jumps far
  // ahead of the clock, or the stream was reconnected), the file goes on
  // from its last packet by the time the packet took to arrive: a
  // recording lasts as long as its capture did.
  const int64_t now = SteadyMs();
  if (copy->dts != AV_NOPTS_VALUE) {
    const int64_t arrived =
        recLastDts_ >= 0 ? std::max<int64_t>(1, av_rescale_q(now - recLastArrivalMs_, AVRational{1, 1000}, out->time_base))
                         : 0;
    const int64_t lead = av_rescale_q(kRecordingLeadMs, AVRational{1, 1000}, out->time_base);
    const int64_t step = copy->dts - recOffset_ - recLastDts_;
    if (recFirst_ || (recLastDts_ >= 0 && (step <= 0 || step > arrived + lead)))
      recOffset_ = copy->dts - (recLastDts_ >= 0 ? recLastDts_ + arrived : 0);
    recFirst_ = false;
    copy->dts -= recOffset_;
    if (copy->pts != AV_NOPTS_VALUE) copy->pts -= recOffset_;
    recLastDts_ = copy->dts;
    recLastArrivalMs_ = now;
  }
  copy->stream_index = 0;
  copy->pos = -1;
  bool failedNow = false;
  if ((av_interleaved_write_frame(rec_, copy) < 0 || (rec_->pb && rec_->pb->error < 0)) && !recFailed_) {
    Log("%s: recording write failed", recPath_.c_str());
    recFailed_ = failedNow = true;
  }
  av_packet_free(&copy);
  return failedNow;
}

}  // namespace brinet
