#include "net_camera.h"

#include <chrono>
#include <strings.h>

#include <cstring>

#include "log.h"
#include "video_writer.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace brinet {

namespace {

int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

std::unique_ptr<NetCamera> NetCamera::Open(const CameraConfig& config, const StrelnetDevice& device,
                                           std::unique_ptr<ControlClient> control, const std::string& streamUrl) {
  std::unique_ptr<NetCamera> cam(new NetCamera(config, device));
  cam->control_ = std::move(control);
  cam->streamUrl_ = streamUrl;
  // A server that is starting or a listener waiting for its camera: keep
  // trying until the camera's time limit.
  const int64_t until = SteadyMs() + config.timeoutMs;
  int rc = -1;
  while ((rc = cam->Connect()) < 0 && SteadyMs() < until && !config.listen) cam->Pause(100);
  if (rc < 0) {
    Log("cannot open %s: %s", streamUrl.c_str(), AvError(rc).c_str());
    return nullptr;
  }
  cam->width_ = cam->first_.width;
  cam->height_ = cam->first_.height;
  cam->input_.SetOutputSize(cam->width_, cam->height_);
  return cam;
}

NetCamera::~NetCamera() {
  End();
  if (control_) control_->Close();
  std::lock_guard<std::mutex> hold(recLock_);
  CloseRecording();
}

// Opens the stream and decodes its first frame.
int NetCamera::Connect() {
  AvInput::Options o;
  const bool rtsp = streamUrl_.rfind("rtsp://", 0) == 0;
  if (rtsp) {
    o["rtsp_transport"] = config_.transport == "udp" ? "udp" : "tcp";
    o["timeout"] = std::to_string(static_cast<int64_t>(config_.timeoutMs) * 1000);  // socket I/O, microseconds
    if (config_.listen) {
      o["rtsp_flags"] = "listen";
      o["listen_timeout"] = std::to_string(std::max(1, config_.timeoutMs / 1000));  // seconds to wait for the camera
    }
  } else if (streamUrl_.rfind("http://", 0) == 0) {
    o["rw_timeout"] = std::to_string(static_cast<int64_t>(config_.timeoutMs) * 1000);
    o["reconnect"] = "0";
  }
  // Network protocols only: no local files, pipes or concatenations.
  o["protocol_whitelist"] = "tcp,udp,rtp,rtsp,http,https,tls,httpproxy";
  o["fflags"] = "nobuffer";
  o["probesize"] = "500000";
  o["analyzeduration"] = "500000";
  deadline_ = SteadyMs() + config_.timeoutMs + (config_.listen ? config_.timeoutMs : 0);
  int rc = input_.Open(streamUrl_, o, [this] { return stop_.load() || SteadyMs() > deadline_.load(); });
  if (rc < 0) {
    input_.Close();
    return rc;
  }
  if (width_ > 0) input_.SetOutputSize(width_, height_);
  deadline_ = SteadyMs() + config_.timeoutMs;
  rc = input_.Next(&first_, [this](const AVPacket* p, const AVStream* s) { OnPacket(p, s); });
  if (rc < 0) {
    input_.Close();
    return rc;
  }
  haveFirst_ = true;
  return 0;
}

bool NetCamera::Pause(int ms) {
  std::unique_lock<std::mutex> hold(stopLock_);
  return !stopWake_.wait_for(hold, std::chrono::milliseconds(ms), [this] { return stop_.load(); });
}

int NetCamera::Begin() {
  End();
  stop_ = false;
  // The server's change events, from the first start on. The watcher holds
  // the camera only while it reports.
  if (control_ && !watching_) {
    std::weak_ptr<Source> weak = shared_from_this();
    watching_ = control_->Watch([weak](int code, int) {
      if (auto self = weak.lock())
        static_cast<NetCamera*>(self.get())->Emit(STRELNET_EVENT_PARA, static_cast<unsigned>(code));
    });
  }
  // The thread keeps the camera alive: a callback on it may close the handle.
  receiver_ = std::thread([self = shared_from_this(), this] { Run(); });
  return STRELNET_OK;
}

void NetCamera::End() {
  {
    std::lock_guard<std::mutex> hold(stopLock_);
    stop_ = true;
  }
  stopWake_.notify_all();
  if (receiver_.joinable()) {
    if (receiver_.get_id() == std::this_thread::get_id())
      receiver_.detach();
    else
      receiver_.join();
  }
}

// The receive thread: frames to the delivery; after a drop one error event,
// then reconnection with a back-off of 100 ms doubling up to 2 s.
void NetCamera::Run() {
  int backoff = 100;
  bool reported = false;
  Frame f;
  while (!stop_) {
    if (!input_.opened()) {
      if (!Pause(backoff)) break;
      backoff = std::min(backoff * 2, 2000);
      if (Connect() < 0) continue;
      Log("%s: reconnected", streamUrl_.c_str());
      {
        std::lock_guard<std::mutex> hold(recLock_);
        recFirst_ = true;
        recKeySeen_ = false;
      }
      backoff = 100;
      reported = false;
    }
    int rc = 0;
    if (haveFirst_) {
      std::swap(f, first_);
      haveFirst_ = false;
    } else {
      deadline_ = SteadyMs() + config_.timeoutMs;
      rc = input_.Next(&f, [this](const AVPacket* p, const AVStream* s) { OnPacket(p, s); });
    }
    if (stop_) break;
    if (rc == 0) {
      RecordFrame(f);
      Deliver(f);
      continue;
    }
    Log("%s: stream ended: %s", streamUrl_.c_str(), AvError(rc).c_str());
    input_.Close();
    if (!reported) Emit(STRELNET_EVENT_ERROR, 0, rc);
    reported = true;
  }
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
  if (codes.empty() && input_.stream()) {
    const char* tag = input_.stream()->codecpar->codec_id == AV_CODEC_ID_MJPEG  ? "MJPG"
                      : input_.stream()->codecpar->codec_id == AV_CODEC_ID_H264 ? "H264"
                                                                                : "????";
    codes.push_back(static_cast<uint32_t>(tag[0]) | static_cast<uint32_t>(tag[1]) << 8 |
                    static_cast<uint32_t>(tag[2]) << 16 | static_cast<uint32_t>(tag[3]) << 24);
  }
  const int n = std::min(capacity, static_cast<int>(codes.size()));
  for (int i = 0; i < n; ++i) fourcc[i] = codes[static_cast<size_t>(i)];
  return n;
}

int NetCamera::Record(const char* pathUtf8) {
  std::lock_guard<std::mutex> hold(recLock_);
  CloseRecording();
  recPath_.clear();
  if (!pathUtf8) return STRELNET_OK;
  const std::string path = pathUtf8;
  if (path.size() > 4 && strcasecmp(path.c_str() + path.size() - 4, ".ser") == 0) {
    serRec_ = std::make_unique<SerWriter>();
    if (!serRec_->Open(path, width_, height_)) {
      serRec_.reset();
      return STRELNET_E_ACCESSDENIED;
    }
    return STRELNET_OK;
  }
  recPath_ = pathUtf8;
  // The file opens now so that a bad path fails here; packets follow from the
  // next key frame.
  if (!OpenRecording()) {
    recPath_.clear();
    return STRELNET_E_ACCESSDENIED;
  }
  return STRELNET_OK;
}

bool NetCamera::OpenRecording() {
  const AVStream* in = input_.stream();
  if (!in || recPath_.empty()) return false;
  if (avformat_alloc_output_context2(&rec_, nullptr, nullptr, recPath_.c_str()) < 0 || !rec_) {
    // No container known by the extension: Matroska takes any codec.
    if (avformat_alloc_output_context2(&rec_, nullptr, "matroska", recPath_.c_str()) < 0 || !rec_) return false;
  }
  AVStream* out = avformat_new_stream(rec_, nullptr);
  if (!out || avcodec_parameters_copy(out->codecpar, in->codecpar) < 0) {
    CloseRecording();
    return false;
  }
  out->codecpar->codec_tag = 0;
  out->time_base = in->time_base;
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
  std::lock_guard<std::mutex> hold(recLock_);
  if (!serRec_) return;
  serRow_.resize(f.bgr.size());
  SwapRedBlue(f.bgr.data(), serRow_.data(), f.width, f.height);
  // Stamped when received: a live stream's own times may be missing or restart.
  if (!serRec_->Write(serRow_.data(), static_cast<uint32_t>(SteadyMs()))) Log("SER recording write failed");
}

void NetCamera::CloseRecording() {
  if (serRec_) {
    if (!serRec_->Close()) Log("SER recording incomplete");
    serRec_.reset();
  }
  if (!rec_) return;
  av_write_trailer(rec_);
  if (rec_->pb) avio_closep(&rec_->pb);
  avformat_free_context(rec_);
  rec_ = nullptr;
}

// The receive thread's copy of each packet into the recording.
void NetCamera::OnPacket(const AVPacket* pkt, const AVStream* st) {
  std::lock_guard<std::mutex> hold(recLock_);
  if (!rec_) return;
  if (!recKeySeen_ && !(pkt->flags & AV_PKT_FLAG_KEY)) return;
  recKeySeen_ = true;
  AVPacket* copy = av_packet_clone(pkt);
  if (!copy) return;
  AVStream* out = rec_->streams[0];
  if (copy->dts == AV_NOPTS_VALUE) copy->dts = copy->pts;
  if (copy->pts == AV_NOPTS_VALUE) copy->pts = copy->dts;
  if (copy->pts == AV_NOPTS_VALUE)  // a stream without times (MJPEG over HTTP): the time it came
    copy->pts = copy->dts = av_rescale_q(SteadyMs(), AVRational{1, 1000}, st->time_base);
  av_packet_rescale_ts(copy, st->time_base, out->time_base);
  // The file starts at 0; a reconnected stream goes on after the last packet.
  if (recFirst_ && copy->dts != AV_NOPTS_VALUE) {
    recOffset_ = copy->dts - (recLastDts_ >= 0 ? recLastDts_ + 1 : 0);
    recFirst_ = false;
  }
  if (copy->dts != AV_NOPTS_VALUE) copy->dts -= recOffset_;
  if (copy->pts != AV_NOPTS_VALUE) copy->pts -= recOffset_;
  if (copy->dts != AV_NOPTS_VALUE && copy->dts <= recLastDts_) {
    const int64_t shift = recLastDts_ + 1 - copy->dts;
    copy->dts += shift;
    if (copy->pts != AV_NOPTS_VALUE) copy->pts += shift;
  }
  if (copy->dts != AV_NOPTS_VALUE) recLastDts_ = copy->dts;
  copy->stream_index = 0;
  copy->pos = -1;
  if (av_interleaved_write_frame(rec_, copy) < 0) Log("%s: recording write failed", recPath_.c_str());
  av_packet_free(&copy);
}

}  // namespace brinet
