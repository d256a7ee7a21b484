// brinet-camd's servers: HTTP multipart MJPEG, RTSP (H.264 over RTP
// interleaved on the RTSP connection) and the control channel.
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <sstream>

#include "accept_loop.h"
#include "camd.h"
#include "control.h"
#include "login_gate.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace camd {

namespace {

using brinet::SendAll;
bool SendText(int fd, const std::string& s) { return SendAll(fd, s.data(), s.size()); }

// Stream clients one server takes at once: each library camera on it holds
// one, and a request and a watch connection on the control channel.
constexpr size_t kStreamSlots = 64;
constexpr size_t kControlSlots = 2 * kStreamSlots;
// A stream client must take each frame within this time, and may stay behind
// (frames of its own still waiting to go) no longer: one that falls behind is
// dropped rather than holding its slot.
constexpr int kFrameSendMs = 2000;
// What may wait in a client's socket before it counts as behind: an MJPEG
// client then skips frames, and is dropped when that lasts; an RTSP client,
// which cannot skip, is dropped once more than kFrameSendMs of the stream
// (and this floor) waits.
constexpr size_t kBehindBytes = 128u << 10;
constexpr size_t kBehindFloor = 16u << 10;

// Bytes written to a socket that its peer has not taken yet.
size_t Unsent(int fd) {
  int n = 0;
  return ioctl(fd, TIOCOUTQ, &n) == 0 && n > 0 ? static_cast<size_t>(n) : 0;
}

// Drops a client at once when its connection closes: what still waits for
// it is thrown away (a reset) instead of being sent at its pace.
void Abort(int fd) {
  const linger now{1, 0};
  setsockopt(fd, SOL_SOCKET, SO_LINGER, &now, sizeof now);
}

// Tells whether a client has been behind for too long: each call says
// whether it is behind now.
class Lag {
 public:
  bool TooLong(bool behind) {
    if (!behind) {
      since_ = {};
      return false;
    }
    const auto now = brinet::Clock::now();
    if (since_ == brinet::Deadline{}) since_ = now;
    return now - since_ > std::chrono::milliseconds(kFrameSendMs);
  }

 private:
  brinet::Deadline since_{};
};

// Sends all of data before the deadline; false when the peer is gone or
// cannot take it in time.
bool SendBy(int fd, const void* data, size_t n, brinet::Deadline until) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (n > 0) {
    const ssize_t k = send(fd, p, n, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (k > 0) {
      p += k;
      n -= static_cast<size_t>(k);
      continue;
    }
    if (k < 0 && errno == EINTR) continue;
    if (k == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return false;
    const int left = brinet::MsLeft(until);
    if (left <= 0) return false;
    pollfd w{fd, POLLOUT, 0};
    if (poll(&w, 1, left) < 0 && errno != EINTR) return false;
  }
  return true;
}

// Reads until a blank line ends the request head (at most 16 KiB, within timeoutMs).
bool ReadHead(int fd, std::string* buf, std::string* head, const std::atomic<bool>& stop, int timeoutMs) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const auto end = buf->find("\r\n\r\n");
    if (end != std::string::npos) {
      *head = buf->substr(0, end + 4);
      buf->erase(0, end + 4);
      return true;
    }
    if (buf->size() > 16384 || stop || std::chrono::steady_clock::now() > until) return false;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 100) != 1) continue;
    char chunk[2048];
    const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    buf->append(chunk, static_cast<size_t>(n));
  }
}

std::string Header(const std::string& head, const std::string& name) {
  std::istringstream in(head);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > name.size() && strncasecmp(line.c_str(), name.c_str(), name.size()) == 0 &&
        line[name.size()] == ':') {
      const auto v = line.find_first_not_of(' ', name.size() + 1);
      return v == std::string::npos ? "" : line.substr(v);
    }
  }
  return {};
}

const char kForbidden[] = "403 Forbidden";

// A stream server: one thread encodes each new frame of the hub, one thread
// per client sends the encoded frames. A client has kGreetingMs for its
// request; a request without a ticket, when one is required, is refused, and
// a stream ends when its ticket does.
class StreamServer : public Server {
 public:
  bool Start(int fd) override {
    stop_ = false;
    encoder_ = std::thread([this] { Encode(); });
    loop_.Start(fd, kStreamSlots, [this](int c, ConnState& state) { Serve(c, state); });
    return true;
  }
  void Stop() override {
    stop_ = true;
    changed_.notify_all();
    {
      std::lock_guard<std::mutex> hold(viewerLock_);
    }
    viewerWake_.notify_all();
    loop_.Stop();
    if (encoder_.joinable()) encoder_.join();
  }
  uint64_t encoded() const override { return encoded_; }
  int viewers() const override { return viewers_; }

 protected:
  StreamServer(FrameHub* hub, const Tickets* tickets) : hub_(hub), tickets_(tickets) {}
  // A client taking the stream, while it lives: the encoder works only
  // while there is one.
  class Viewer {
   public:
    explicit Viewer(StreamServer& s) : s_(s) {
      {
        std::lock_guard<std::mutex> hold(s_.viewerLock_);
        ++s_.viewers_;
      }
      s_.viewerWake_.notify_all();
    }
    ~Viewer() { --s_.viewers_; }
    Viewer(const Viewer&) = delete;
    Viewer& operator=(const Viewer&) = delete;

   private:
    StreamServer& s_;
  };
  // The encoder's check before each frame: false (after a wait) while no
  // client takes the stream, idle() first undoing what the encoder holds,
  // with no client coming in between.
  bool Wanted(const std::function<void()>& idle) {
    std::unique_lock<std::mutex> hold(viewerLock_);
    if (viewers_ > 0) return true;
    idle();
    viewerWake_.wait_for(hold, std::chrono::milliseconds(200), [this] { return stop_ || viewers_ > 0; });
    return false;
  }
  virtual void Encode() = 0;
  virtual void Serve(int fd, ConnState& state) = 0;
  bool Admits(const std::string& url) const { return !tickets_ || tickets_->Admits(url); }

  FrameHub* hub_;
  const Tickets* tickets_;
  std::atomic<bool> stop_{false};
  std::condition_variable changed_;  // new encoded data, or stopping
  std::atomic<uint64_t> encoded_{0};
  std::atomic<int> viewers_{0};
  std::mutex viewerLock_;  // orders a client's arrival with the encoder's wait
  std::condition_variable viewerWake_;

 private:
  std::thread encoder_;  // runs Encode; Start to Stop
  AcceptLoop loop_;
};

// ---- HTTP multipart MJPEG -------------------------------------------------

class HttpMjpegServer final : public StreamServer {
 public:
  HttpMjpegServer(FrameHub* hub, int quality, const Tickets* tickets) : StreamServer(hub, tickets), quality_(quality) {}
  ~HttpMjpegServer() override { Stop(); }

 private:
  // One JPEG a frame, shared by every client.
  void Encode() override {
    tjhandle tj = tjInitCompress();
    uint64_t seq = 0;
    Frame f;
    while (!stop_) {
      // The next client starts with a new frame.
      if (!Wanted([this] {
            std::lock_guard<std::mutex> hold(lock_);
            jpeg_.reset();
          }))
        continue;
      if (!hub_->WaitNewer(seq, &f, &seq, 200)) continue;
      unsigned char* out = nullptr;
      unsigned long size = 0;
      if (tjCompress2(tj, f.bgr.data(), f.width, static_cast<int>(brinet::Stride24(f.width)), f.height, TJPF_BGR, &out,
                      &size, TJSAMP_420, quality_, TJFLAG_FASTDCT) == 0) {
        auto jpeg = std::make_shared<const std::vector<uint8_t>>(out, out + size);
        ++encoded_;
        std::lock_guard<std::mutex> hold(lock_);
        jpeg_ = std::move(jpeg);
        ++jpegSeq_;
      }
      tjFree(out);
      changed_.notify_all();
    }
    tjDestroy(tj);
  }

  void Serve(int fd, ConnState& state) override {
    const std::atomic<bool>& stop = state.stop;
    std::string buf, head;
    if (!ReadHead(fd, &buf, &head, stop, brinet::kGreetingMs)) return;
    std::istringstream first(head);
    std::string method, target;
    first >> method >> target;
    if (method != "GET") {
      SendText(fd, "HTTP/1.0 405 Method Not Allowed\r\nConnection: close\r\n\r\n");
      return;
    }
    if (!Admits(target)) {
      SendText(fd, std::string("HTTP/1.0 ") + kForbidden + "\r\nConnection: close\r\n\r\n");
      return;
    }
    if (!state.Establish() || !SendText(fd,
                  "HTTP/1.0 200 OK\r\nContent-Type: multipart/x-mixed-replace;boundary=brinetframe\r\n"
                  "Cache-Control: no-cache\r\nConnection: close\r\n\r\n"))
      return;
    const Viewer viewer(*this);
    uint64_t seen = 0;
    Lag lag;
    while (!stop && !stop_) {
      std::shared_ptr<const std::vector<uint8_t>> jpeg;
      {
        std::unique_lock<std::mutex> hold(lock_);
        if (!changed_.wait_for(hold, std::chrono::milliseconds(200), [&] { return stop_ || jpegSeq_ > seen; }))
          continue;
        jpeg = jpeg_;
        seen = jpegSeq_;
      }
      if (!jpeg) continue;
      if (!Admits(target)) return;  // its ticket ended
      // A client still taking older frames skips this one, for so long.
      const bool behind = Unsent(fd) > std::max(kBehindBytes, 4 * jpeg->size());
      if (lag.TooLong(behind)) return Abort(fd);
      if (behind) continue;
      const std::string part =
          "--brinetframe\r\nContent-Type: image/jpeg\r\nContent-Length: " + std::to_string(jpeg->size()) + "\r\n\r\n";
      const brinet::Deadline until = brinet::After(kFrameSendMs);
      if (!SendBy(fd, part.data(), part.size(), until) || !SendBy(fd, jpeg->data(), jpeg->size(), until) ||
          !SendBy(fd, "\r\n", 2, until))
        return Abort(fd);
    }
  }

  int quality_;
  std::mutex lock_;  // guards jpeg_ and jpegSeq_
  std::shared_ptr<const std::vector<uint8_t>> jpeg_;
  uint64_t jpegSeq_ = 0;
};

// ---- RTSP -----------------------------------------------------------------

struct Packet {
  std::vector<uint8_t> data;
  int64_t ptsMs = 0;
  bool key = false;
  int width = 0, height = 0;
  uint64_t seq = 0;
};

class RtspServer final : public StreamServer {
 public:
  RtspServer(FrameHub* hub, int fps, const Tickets* tickets) : StreamServer(hub, tickets), fps_(std::max(1, fps)) {}
  ~RtspServer() override { Stop(); }

 private:
  struct Encoder {
    AVCodecContext* ctx = nullptr;
    SwsContext* sws = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* pkt = nullptr;
    ~Encoder() {
      sws_freeContext(sws);
      av_frame_free(&frame);
      av_packet_free(&pkt);
      avcodec_free_context(&ctx);
    }
  };

  std::unique_ptr<Encoder> OpenEncoder(int w, int h) {
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec) return nullptr;
    auto e = std::make_unique<Encoder>();
    e->ctx = avcodec_alloc_context3(codec);
    e->ctx->width = w & ~1;
    e->ctx->height = h & ~1;
    e->ctx->pix_fmt = AV_PIX_FMT_YUV420P;
    e->ctx->time_base = AVRational{1, 1000};
    e->ctx->framerate = AVRational{fps_, 1};
    e->ctx->gop_size = fps_;
    e->ctx->max_b_frames = 0;
    av_opt_set(e->ctx->priv_data, "preset", "ultrafast", 0);
    av_opt_set(e->ctx->priv_data, "tune", "zerolatency", 0);
    // Every key frame carries its parameter sets, so a client can join at any one.
    av_opt_set(e->ctx->priv_data, "x264-params", "repeat-headers=1", 0);
    if (avcodec_open2(e->ctx, codec, nullptr) < 0) return nullptr;
    e->frame = av_frame_alloc();
    e->pkt = av_packet_alloc();
    e->frame->format = AV_PIX_FMT_YUV420P;
    e->frame->width = e->ctx->width;
    e->frame->height = e->ctx->height;
    if (av_frame_get_buffer(e->frame, 0) < 0) return nullptr;
    e->sws = sws_getContext(e->ctx->width, e->ctx->height, AV_PIX_FMT_BGR24, e->ctx->width, e->ctx->height,
                            AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
    return e->sws ? std::move(e) : nullptr;
  }

  void Encode() override {
    std::unique_ptr<Encoder> enc;
    int encW = 0, encH = 0;
    uint64_t frameSeq = 0, packetSeq = 0;
    int64_t firstMs = -1, lastPts = -1;
    const auto start = std::chrono::steady_clock::now();
    Frame f;
    while (!stop_) {
      // The next client starts at the key frame a new encoder begins with.
      if (!Wanted([&] {
            enc.reset();
            std::lock_guard<std::mutex> hold(lock_);
            ring_.clear();
          }))
        continue;
      if (!hub_->WaitNewer(frameSeq, &f, &frameSeq, 200)) continue;
      if (!enc || f.width != encW || f.height != encH) {
        enc = OpenEncoder(f.width, f.height);
        encW = f.width;
        encH = f.height;
        if (!enc) continue;
      }
      if (av_frame_make_writable(enc->frame) < 0) continue;
      const uint8_t* src[1] = {f.bgr.data()};
      const int srcStride[1] = {static_cast<int>(brinet::Stride24(f.width))};
      sws_scale(enc->sws, src, srcStride, 0, enc->frame->height, enc->frame->data, enc->frame->linesize);
      const int64_t now =
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
      if (firstMs < 0) firstMs = now;
      int64_t pts = now - firstMs;
      if (pts <= lastPts) pts = lastPts + 1;
      lastPts = pts;
      enc->frame->pts = pts;
      if (avcodec_send_frame(enc->ctx, enc->frame) < 0) continue;
      ++encoded_;
      while (avcodec_receive_packet(enc->ctx, enc->pkt) == 0) {
        auto p = std::make_shared<Packet>();
        p->data.assign(enc->pkt->data, enc->pkt->data + enc->pkt->size);
        p->ptsMs = enc->pkt->pts;
        p->key = (enc->pkt->flags & AV_PKT_FLAG_KEY) != 0;
        p->width = enc->ctx->width;
        p->height = enc->ctx->height;
        p->seq = ++packetSeq;
        av_packet_unref(enc->pkt);
        std::lock_guard<std::mutex> hold(lock_);
        ring_.push_back(std::move(p));
        while (ring_.size() > 128) ring_.pop_front();
      }
      changed_.notify_all();
    }
  }

  // The first packet after seq, or the newest key frame when seq is 0 (a
  // client joining, which may wait for the encoder to start); none when seq
  // fell out of the ring (the client fell behind) or nothing came in time.
  std::shared_ptr<Packet> NextPacket(uint64_t seq, const std::atomic<bool>& stop) {
    std::unique_lock<std::mutex> hold(lock_);
    const int waits = seq == 0 ? brinet::kGreetingMs / 100 : 10;
    for (int wait = 0; wait < waits && !stop && !stop_; ++wait) {
      if (!ring_.empty()) {
        if (seq != 0 && ring_.front()->seq > seq + 1) return nullptr;
        if (seq == 0) {
          for (auto it = ring_.rbegin(); it != ring_.rend(); ++it)
            if ((*it)->key && (*it)->seq > seq) return *it;
        } else {
          for (const auto& p : ring_)
            if (p->seq > seq) return p;
        }
      }
      changed_.wait_for(hold, std::chrono::milliseconds(100));
    }
    return nullptr;
  }

  static std::string Reply(const std::string& cseq, const std::string& status, const std::string& extra = "",
                           const std::string& body = "") {
    std::string r = "RTSP/1.0 " + status + "\r\nCSeq: " + cseq + "\r\nServer: brinet-camd\r\n" + extra;
    if (!body.empty()) r += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    return r + "\r\n" + body;
  }

  struct Interleaved {
    int fd;
    brinet::Deadline until{};  // for the frame being sent
    bool failed = false;
  };
  static int WritePacket(void* opaque, uint8_t* buf, int size) {
    auto* out = static_cast<Interleaved*>(opaque);
    if (size <= 0 || size > 65535) return size;
    // RTCP goes on the odd channel.
    const uint8_t channel = size >= 2 && buf[1] >= 200 && buf[1] <= 204 ? 1 : 0;
    const uint8_t head[4] = {'$', channel, static_cast<uint8_t>(size >> 8), static_cast<uint8_t>(size)};
    if (!SendBy(out->fd, head, 4, out->until) || !SendBy(out->fd, buf, static_cast<size_t>(size), out->until)) {
      Abort(out->fd);
      out->failed = true;
      return AVERROR(EIO);
    }
    return size;
  }

  // Streams packets as RTP over the RTSP connection until the client leaves.
  void Play(int fd, std::string& buf, const std::string& url, const std::atomic<bool>& stop) {
    const Viewer viewer(*this);
    auto first = NextPacket(0, stop);
    if (!first) return;
    AVFormatContext* oc = nullptr;
    if (avformat_alloc_output_context2(&oc, nullptr, "rtp", nullptr) < 0 || !oc) return;
    Interleaved out{fd};
    auto* iobuf = static_cast<uint8_t*>(av_malloc(4096));
    oc->pb = avio_alloc_context(iobuf, 4096, 1, &out, nullptr, WritePacket, nullptr);
    oc->pb->max_packet_size = 1400;
    AVStream* st = avformat_new_stream(oc, nullptr);
    st->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
    st->codecpar->codec_id = AV_CODEC_ID_H264;
    st->codecpar->width = first->width;
    st->codecpar->height = first->height;
    st->time_base = AVRational{1, 90000};
    AVPacket* pkt = av_packet_alloc();
    if (avformat_write_header(oc, nullptr) >= 0) {
      const int64_t base = first->ptsMs;
      // What was sent in the last kFrameSendMs: a client with more than that
      // still waiting is that far behind the live picture, and is dropped.
      std::deque<std::pair<brinet::Deadline, size_t>> recent;
      size_t recentBytes = 0;
      for (auto p = first; p && !stop && !out.failed && Admits(url); p = NextPacket(p->seq, stop)) {
        const auto now = brinet::Clock::now();
        while (!recent.empty() && now - recent.front().first > std::chrono::milliseconds(kFrameSendMs)) {
          recentBytes -= recent.front().second;
          recent.pop_front();
        }
        if (Unsent(fd) > std::max(kBehindFloor, recentBytes)) {
          Abort(fd);
          break;
        }
        recent.emplace_back(now, p->data.size());
        recentBytes += p->data.size();
        if (av_new_packet(pkt, static_cast<int>(p->data.size())) < 0) break;
        out.until = brinet::After(kFrameSendMs);
        std::memcpy(pkt->data, p->data.data(), p->data.size());
        pkt->pts = pkt->dts = av_rescale_q(p->ptsMs - base, AVRational{1, 1000}, st->time_base);
        if (p->key) pkt->flags |= AV_PKT_FLAG_KEY;
        const int rc = av_write_frame(oc, pkt);
        av_packet_unref(pkt);
        if (rc < 0) break;
        if (!Drain(fd, buf)) break;  // TEARDOWN or gone
      }
    }
    av_packet_free(&pkt);
    av_freep(&oc->pb->buffer);
    avio_context_free(&oc->pb);
    avformat_free_context(oc);
  }

  // Answers what the client sends while playing (RTCP, keep-alives); false
  // when it tears down or hangs up.
  bool Drain(int fd, std::string& buf) {
    pollfd p{fd, POLLIN, 0};
    while (poll(&p, 1, 0) == 1) {
      char chunk[2048];
      const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
      if (n <= 0) return false;
      buf.append(chunk, static_cast<size_t>(n));
      if (buf.size() > 65536) return false;
    }
    for (;;) {
      if (buf.empty()) return true;
      if (buf[0] == '$') {
        if (buf.size() < 4) return true;
        const size_t len = 4 + (static_cast<size_t>(static_cast<uint8_t>(buf[2])) << 8) + static_cast<uint8_t>(buf[3]);
        if (buf.size() < len) return true;
        buf.erase(0, len);
        continue;
      }
      const auto end = buf.find("\r\n\r\n");
      if (end == std::string::npos) return true;
      const std::string head = buf.substr(0, end + 4);
      buf.erase(0, end + 4);
      if (head.rfind("TEARDOWN", 0) == 0) {
        SendText(fd, Reply(Header(head, "CSeq"), "200 OK"));
        return false;
      }
      SendText(fd, Reply(Header(head, "CSeq"), "200 OK"));
    }
  }

  void Serve(int fd, ConnState& state) override {
    const std::atomic<bool>& stop = state.stop;
    std::string buf, head;
    const std::string session = std::to_string(0x10000000u + (static_cast<unsigned>(fd) * 2654435761u >> 4));
    bool setUp = false;
    // Until it plays, a client sends its requests one after the other.
    while (!stop && ReadHead(fd, &buf, &head, stop, brinet::kGreetingMs)) {
      std::istringstream first(head);
      std::string method, url;
      first >> method >> url;
      const std::string cseq = Header(head, "CSeq");
      if ((method == "DESCRIBE" || method == "SETUP" || method == "PLAY") && !Admits(url)) {
        SendText(fd, Reply(cseq, kForbidden));
        return;
      }
      if (method == "OPTIONS") {
        SendText(fd, Reply(cseq, "200 OK", "Public: OPTIONS, DESCRIBE, SETUP, PLAY, TEARDOWN, GET_PARAMETER\r\n"));
      } else if (method == "DESCRIBE") {
        const std::string host = SocketAddress(fd, true);
        const std::string sdp = "v=0\r\no=- 0 0 IN IP4 " + (host[0] == '[' ? std::string("127.0.0.1") : host) +
                                "\r\ns=brinet-camd\r\nc=IN IP4 0.0.0.0\r\nt=0 0\r\na=control:*\r\n"
                                "m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\na=fmtp:96 packetization-mode=1\r\n"
                                "a=control:track0\r\n";
        SendText(fd, Reply(cseq, "200 OK", "Content-Type: application/sdp\r\nContent-Base: " + url + "/\r\n", sdp));
      } else if (method == "SETUP") {
        // Interleaved TCP only: nothing but this connection leaves the server.
        if (Header(head, "Transport").find("TCP") == std::string::npos) {
          SendText(fd, Reply(cseq, "461 Unsupported Transport"));
          continue;
        }
        setUp = true;
        SendText(fd,
                 Reply(cseq, "200 OK",
                       "Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\nSession: " + session + ";timeout=60\r\n"));
      } else if (method == "PLAY" && setUp) {
        if (!state.Establish()) return;
        SendText(fd, Reply(cseq, "200 OK", "Session: " + session + "\r\nRange: npt=0.000-\r\n"));
        Play(fd, buf, url, stop);
        return;
      } else if (method == "TEARDOWN") {
        SendText(fd, Reply(cseq, "200 OK"));
        return;
      } else if (method == "GET_PARAMETER") {
        SendText(fd, Reply(cseq, "200 OK", "Session: " + session + "\r\n"));
      } else {
        SendText(fd, Reply(cseq, method == "PLAY" ? "455 Method Not Valid in This State" : "501 Not Implemented"));
      }
    }
  }

  int fps_;
  std::mutex lock_;  // guards ring_
  std::deque<std::shared_ptr<Packet>> ring_;
};

// ---- Control channel ------------------------------------------------------

// A peer that said WATCH: the changes waiting to be sent to it by its own
// thread, so that a slow watcher never holds up a change.
struct Watcher {
  int fd = -1;
  std::deque<std::string> lines;
  bool dropped = false;
};

class ControlServer final : public Server {
 public:
  ControlServer(FrameSource* source, std::string token, std::vector<std::string> aliases, Tickets* tickets,
                std::function<std::string(const std::string&, const std::string&)> streamUrl, int idleMs)
      : source_(source),
        token_(std::move(token)),
        aliases_(std::move(aliases)),
        tickets_(tickets),
        streamUrl_(std::move(streamUrl)),
        idleMs_(idleMs) {
    source_->SetOnChange([this](int code, int value) { Broadcast(code, value); });
  }
  ~ControlServer() override { Stop(); }

  bool Start(int fd) override {
    loop_.Start(fd, kControlSlots, [this](int c, ConnState& state) { Serve(c, state); });
    return true;
  }
  void Stop() override {
    loop_.Stop();
    source_->SetOnChange(nullptr);
  }

 private:
  // A watcher whose send stalls past the send time-out, or this far behind,
  // is dropped.
  static constexpr size_t kMaxQueued = 8192;

  // Runs inside the source's Put: it only queues.
  void Broadcast(int code, int value) {
    const std::string line = "EVENT " + std::to_string(code) + " " + std::to_string(value) + "\n";
    std::lock_guard<std::mutex> hold(watchLock_);
    for (auto& w : watchers_) {
      if (w->dropped) continue;
      if (w->lines.size() >= kMaxQueued) {
        w->dropped = true;
        shutdown(w->fd, SHUT_RDWR);  // wakes its thread even inside a send
        continue;
      }
      w->lines.push_back(line);
    }
    watchWake_.notify_all();
  }

  // The watcher's thread: sends what was queued until the peer leaves, a send
  // fails or stalls past the send time-out, or the watcher falls too far behind.
  void ServeWatcher(int fd, ConnState& state) {
    const std::atomic<bool>& stop = state.stop;
    state.Idle();  // it asks nothing more: its slot may go to a new peer when all are taken
    auto w = std::make_shared<Watcher>();
    w->fd = fd;
    {
      std::lock_guard<std::mutex> hold(watchLock_);
      watchers_.push_back(w);
    }
    // Changes are short lines: a small buffer keeps a stalled peer from
    // swallowing thousands of them unnoticed.
    const int sndbuf = 16384;
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sndbuf, sizeof sndbuf);
    if (SendText(fd, "OK\n")) {
      std::string out;
      while (!stop) {
        {
          std::unique_lock<std::mutex> hold(watchLock_);
          watchWake_.wait_for(hold, std::chrono::milliseconds(200), [&] { return stop || w->dropped || !w->lines.empty(); });
          if (w->dropped) break;
          out.clear();
          for (const auto& l : w->lines) out += l;
          w->lines.clear();
        }
        if (!out.empty() && !SendText(fd, out)) break;
        // The peer has nothing more to say; a hang-up ends the watch.
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 0) == 1) {
          char chunk[512];
          if (recv(fd, chunk, sizeof chunk, MSG_DONTWAIT) <= 0) break;
        }
      }
    }
    std::lock_guard<std::mutex> hold(watchLock_);
    watchers_.erase(std::remove(watchers_.begin(), watchers_.end(), w), watchers_.end());
  }

  std::string DeviceText(int fd, std::string* ticket) {
    const Description d = source_->Describe();
    if (ticket->empty() && tickets_ && tickets_->required()) *ticket = tickets_->Issue();
    std::string out = "name " + d.name + "\nmodel " + d.model + "\nserial " + d.serial + "\nflag " +
                      std::to_string(d.flag) + "\nstream " + streamUrl_(SocketAddress(fd, true), *ticket) + "\n";
    for (const auto& [w, h] : d.resolutions) out += "res " + std::to_string(w) + " " + std::to_string(h) + "\n";
    for (int c = 0; c < STRELNET_PARA_COUNT; ++c) {
      const auto& r = d.range[c];
      if (r.disabled) continue;
      out += "param " + std::to_string(c) + " 0 " + std::to_string(r.min) + " " + std::to_string(r.max) + " " +
             std::to_string(r.def) + "\n";
    }
    return out + "END\n";
  }

  // Whether the proof holds, checked in its address's turn (login_gate.h):
  // a proof for this server (the address the peer reached, or one of its
  // aliases) made with the token. Each wrong one is logged. Busy: turned
  // away unchecked.
  LoginGate::Result ProofHolds(const std::string& proof, const std::string& server, const std::string& nonce, int fd,
                               const std::atomic<bool>& stop) {
    if (token_.empty()) return LoginGate::kRight;
    const bool ours = server == brinet::EndpointText(fd, true) ||
                      std::find(aliases_.begin(), aliases_.end(), server) != aliases_.end();
    const std::string peer = PeerKey(fd);
    const LoginGate::Result r = gate_.Check(
        peer, [&] { return brinet::TokenEqual(proof, brinet::TokenProof(token_, nonce, server)) && ours; }, stop);
    if (r == LoginGate::kWrong && !ours)
      fprintf(stderr, "brinet-camd: a proof for another server (%s) from %s (%d in a row)\n",
              server.substr(0, 64).c_str(), SocketAddress(fd, false).c_str(), gate_.Failures(peer));
    else if (r == LoginGate::kWrong)
      fprintf(stderr, "brinet-camd: wrong token from %s (%d in a row)\n", SocketAddress(fd, false).c_str(),
              gate_.Failures(peer));
    return r;
  }

  // A peer that has said HELLO and then asks nothing for idleMs_ is let go
  // (a library client connects again when it next asks), unless it holds a
  // stream's ticket.
  void Serve(int fd, ConnState& state) {
    brinet::LineConn conn(fd);
    std::string line, ticket;
    bool hello = false;
    const std::string nonce = brinet::NewNonce();
    const brinet::Deadline helloBy = brinet::After(brinet::kGreetingMs);
    brinet::Deadline idleBy{};
    SendText(fd, "BRINET-CAMD 2 " + nonce + "\n");
    while (!state.stop) {
      const brinet::LineConn::Status st = conn.ReadLine(&line, hello ? brinet::After(200) : std::min(helloBy, brinet::After(200)));
      if (st == brinet::LineConn::kTooLong) {
        SendText(fd, "ERR " + std::to_string(STRELNET_E_INVALIDARG) + "\n");
        break;
      }
      if (st == brinet::LineConn::kClosed) break;
      if (st == brinet::LineConn::kTimeout) {
        if (!hello && brinet::Clock::now() >= helloBy) {
          SendText(fd, "ERR denied\n");
          break;
        }
        if (hello && ticket.empty() && brinet::Clock::now() >= idleBy) break;
        continue;
      }
      state.Busy();
      std::istringstream in(line);
      std::string verb;
      in >> verb;
      if (!hello) {
        std::string proof, server;
        in >> proof >> server;
        const LoginGate::Result r =
            verb == "HELLO" ? ProofHolds(proof, server, nonce, fd, state.stop) : LoginGate::kWrong;
        if (r == LoginGate::kBusy) {
          SendText(fd, "ERR busy\n");
          break;
        }
        if (r != LoginGate::kRight || !state.Establish()) {
          SendText(fd, "ERR denied\n");
          break;
        }
        hello = true;
        SendText(fd, "OK brinet-camd 2\n");
        state.Idle();
        idleBy = brinet::After(idleMs_);
        continue;
      }
      // Mark it idle again once answered, unless it now holds a ticket.
      struct IdleAgain {
        ConnState& state;
        const std::string& ticket;
        brinet::Deadline& idleBy;
        int ms;
        ~IdleAgain() {
          idleBy = brinet::After(ms);
          if (ticket.empty()) state.Idle();
        }
      } idleAgain{state, ticket, idleBy, idleMs_};
      if (verb == "DEVICE") {
        SendText(fd, DeviceText(fd, &ticket));
      } else if (verb == "GET") {
        int code = -1, value = 0;
        in >> code;
        const int rc = source_->Get(code, &value);
        SendText(fd, rc >= 0 ? "OK " + std::to_string(value) + "\n" : "ERR " + std::to_string(rc) + "\n");
      } else if (verb == "PUT") {
        int code = -1, value = 0;
        if (!(in >> code >> value)) {
          SendText(fd, "ERR " + std::to_string(STRELNET_E_INVALIDARG) + "\n");
          continue;
        }
        const int rc = source_->Put(code, value);
        SendText(fd, rc >= 0 ? std::string("OK\n") : "ERR " + std::to_string(rc) + "\n");
      } else if (verb == "CODECS") {
        SendText(fd, "OK H264 MJPG\n");
      } else if (verb == "WATCH") {
        ServeWatcher(fd, state);
        break;
      } else {
        SendText(fd, "ERR " + std::to_string(STRELNET_E_NOTIMPL) + "\n");
      }
    }
    if (!ticket.empty()) tickets_->Revoke(ticket);
    conn.Release();  // the accept loop closes it
  }

  FrameSource* source_;
  std::string token_;
  std::vector<std::string> aliases_;  // the forwards the server is reached through, as EndpointText gives them
  Tickets* tickets_;
  std::function<std::string(const std::string&, const std::string&)> streamUrl_;
  int idleMs_;
  LoginGate gate_;
  std::mutex watchLock_;  // guards watchers_ and their queues
  std::condition_variable watchWake_;
  std::vector<std::shared_ptr<Watcher>> watchers_;
  AcceptLoop loop_;
};

}  // namespace

std::string Tickets::Issue() {
  std::string t = brinet::NewNonce();
  std::lock_guard<std::mutex> hold(lock_);
  live_.push_back(t);
  return t;
}

void Tickets::Revoke(const std::string& ticket) {
  std::lock_guard<std::mutex> hold(lock_);
  live_.erase(std::remove(live_.begin(), live_.end(), ticket), live_.end());
}

bool Tickets::Admits(const std::string& urlOrPath) const {
  if (!required_) return true;
  // The path after "scheme://authority", its second segment.
  std::string path = urlOrPath;
  if (const auto sep = path.find("://"); sep != std::string::npos) {
    const auto slash = path.find('/', sep + 3);
    path = slash == std::string::npos ? "" : path.substr(slash);
  }
  path = path.substr(0, path.find_first_of("?#"));
  if (path.empty() || path[0] != '/') return false;
  const auto second = path.find('/', 1);
  if (second == std::string::npos) return false;
  const std::string ticket = path.substr(second + 1, path.find('/', second + 1) - second - 1);
  if (ticket.empty()) return false;
  std::lock_guard<std::mutex> hold(lock_);
  bool found = false;
  for (const auto& t : live_) found |= brinet::TokenEqual(t, ticket);
  return found;
}

std::unique_ptr<Server> MakeHttpMjpegServer(FrameHub* hub, int quality, const Tickets* tickets) {
  return std::make_unique<HttpMjpegServer>(hub, quality, tickets);
}

std::unique_ptr<Server> MakeRtspServer(FrameHub* hub, int fps, const Tickets* tickets, std::string* error) {
  if (!avcodec_find_encoder_by_name("libx264")) {
    *error = "RTSP needs FFmpeg's libx264 encoder";
    return nullptr;
  }
  return std::make_unique<RtspServer>(hub, fps, tickets);
}

std::unique_ptr<Server> MakeControlServer(FrameSource* source, std::string token, std::vector<std::string> aliases,
                                          Tickets* tickets,
                                          std::function<std::string(const std::string&, const std::string&)> streamUrl,
                                          int idleMs) {
  return std::make_unique<ControlServer>(source, std::move(token), std::move(aliases), tickets, std::move(streamUrl),
                                         idleMs);
}

}  // namespace camd
