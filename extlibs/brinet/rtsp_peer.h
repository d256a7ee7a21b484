// Test helper: an RTSP camera of the test's own on loopback. It streams H.264
// it encoded itself (libx264, three slices a frame, a key frame every
// kGop frames) as RTP interleaved on the RTSP connection, and passes each
// frame through the test's plan first: its bytes changed, sent after the
// next frame, its RTP time chosen. Every picture spells its frame number in
// a band at the top, so a delivered frame can be told and compared with the
// picture it should be.
#pragma once

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fake_server.h"
#include "frame.h"
#include "test_util.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace brinet::test {

constexpr int kPeerW = 320, kPeerH = 240, kGop = 25, kPeerFrames = 250;

// Frame n's picture, top-down BGR: its number in 16 blocks of black or white
// over the top band, grey waves below that move 3 pixels a frame.
inline std::vector<uint8_t> PeerPicture(int n) {
  std::vector<uint8_t> img(Image24(kPeerW, kPeerH));
  for (int y = 0; y < kPeerH; ++y)
    for (int x = 0; x < kPeerW; ++x) {
      uint8_t v;
      if (y < 16)
        v = x / 20 < 16 && (n >> (x / 20)) & 1 ? 235 : 16;
      else
        v = static_cast<uint8_t>(128 + 90 * std::sin(2 * M_PI * (x + y / 2 + 3 * n) / 40.0));
      uint8_t* p = &img[Stride24(kPeerW) * static_cast<size_t>(y) + 3 * static_cast<size_t>(x)];
      p[0] = p[1] = p[2] = v;
    }
  return img;
}

// The number a delivered picture spells; -1 when a block is neither black nor white.
inline int PeerNumber(const std::vector<uint8_t>& bgr) {
  int n = 0;
  for (int bit = 0; bit < 16; ++bit) {
    const uint8_t* p = &bgr[Stride24(kPeerW) * 8 + 3 * static_cast<size_t>(bit * 20 + 10)];
    if (p[1] > 200)
      n |= 1 << bit;
    else if (p[1] > 55)
      return -1;
  }
  return n;
}

// One encoded frame: an access unit in Annex B form.
struct PeerFrame {
  std::vector<uint8_t> au;
  bool key = false;
};

// kPeerFrames frames, encoded once for all tests.
inline const std::vector<PeerFrame>& PeerStream() {
  static const std::vector<PeerFrame> frames = [] {
    std::vector<PeerFrame> out;
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec) return out;
    AVCodecContext* e = avcodec_alloc_context3(codec);
    e->width = kPeerW;
    e->height = kPeerH;
    e->pix_fmt = AV_PIX_FMT_YUV420P;
    e->time_base = AVRational{1, 25};
    e->gop_size = kGop;
    e->max_b_frames = 0;
    e->thread_count = 1;
    av_opt_set(e->priv_data, "preset", "ultrafast", 0);
    av_opt_set(e->priv_data, "tune", "zerolatency", 0);
    av_opt_set(e->priv_data, "x264-params", "slices=3:repeat-headers=1:scenecut=0:min-keyint=25:qp=18", 0);
    AVFrame* f = av_frame_alloc();
    AVPacket* p = av_packet_alloc();
    SwsContext* sws = sws_getContext(kPeerW, kPeerH, AV_PIX_FMT_BGR24, kPeerW, kPeerH, AV_PIX_FMT_YUV420P,
                                     SWS_BILINEAR, nullptr, nullptr, nullptr);
    f->format = AV_PIX_FMT_YUV420P;
    f->width = kPeerW;
    f->height = kPeerH;
    if (avcodec_open2(e, codec, nullptr) == 0 && av_frame_get_buffer(f, 0) == 0 && sws) {
      for (int n = 0; n <= kPeerFrames; ++n) {
        if (n < kPeerFrames) {
          const auto bgr = PeerPicture(n);
          av_frame_make_writable(f);
          const uint8_t* src[1] = {bgr.data()};
          const int stride[1] = {static_cast<int>(Stride24(kPeerW))};
          sws_scale(sws, src, stride, 0, kPeerH, f->data, f->linesize);
          f->pts = n;
        }
        avcodec_send_frame(e, n < kPeerFrames ? f : nullptr);
        while (avcodec_receive_packet(e, p) == 0) {
          out.push_back({std::vector<uint8_t>(p->data, p->data + p->size), (p->flags & AV_PKT_FLAG_KEY) != 0});
          av_packet_unref(p);
        }
      }
    }
    sws_freeContext(sws);
    av_packet_free(&p);
    av_frame_free(&f);
    avcodec_free_context(&e);
    return out;
  }();
  return frames;
}

// Where the slices of an access unit start (at their start codes).
inline std::vector<size_t> SliceStarts(const std::vector<uint8_t>& au) {
  std::vector<size_t> at;
  for (size_t i = 0; i + 3 < au.size(); ++i)
    if (au[i] == 0 && au[i + 1] == 0 && au[i + 2] == 1 && ((au[i + 3] & 31) == 1 || (au[i + 3] & 31) == 5))
      at.push_back(i);
  return at;
}

struct PeerPlan {
  int fps = 50;
  // Changes the bytes of frame n before they are sent.
  std::function<void(int n, std::vector<uint8_t>& au)> alter;
  // Frame n goes out after frame n + 1.
  std::function<bool(int n)> swapWithNext;
  // Frame n's packets go out twice.
  std::function<bool(int n)> twice;
  // The RTP time of the k-th frame sent, in 90 kHz units.
  std::function<uint32_t(int k)> rtpTime;
};

class RtspPeer {
 public:
  explicit RtspPeer(PeerPlan plan) : plan_(std::move(plan)), server_([this](FakeServer::Conn& c) { Serve(c); }) {}
  std::string url() { return "rtsp://" + server_.hostPort() + "/live"; }
  FakeServer& server() { return server_; }
  void Stop() { server_.Stop(); }

 private:
  static std::string Reply(const std::string& head, const std::string& extra) {
    const auto at = head.find("CSeq:");
    const std::string cseq = at == std::string::npos ? "1" : head.substr(at + 5, head.find('\r', at) - at - 5);
    return "RTSP/1.0 200 OK\r\nCSeq:" + cseq + "\r\n" + extra + "\r\n";
  }

  // The RTP packets of each frame, as FFmpeg's RTP muxer makes them.
  struct Packets {
    std::vector<std::vector<uint8_t>> list;
    static int Write(void* opaque, uint8_t* buf, int size) {
      auto* self = static_cast<Packets*>(opaque);
      if (size >= 12 && !(buf[1] >= 200 && buf[1] <= 204)) self->list.emplace_back(buf, buf + size);  // no RTCP
      return size;
    }
  };

  void Serve(FakeServer::Conn& c) {
    for (;;) {
      const std::string head = c.ReadHead(10000);
      if (head.empty()) return;
      if (head.rfind("DESCRIBE", 0) == 0) {
        const std::string sdp =
            "v=0\r\no=- 0 0 IN IP4 127.0.0.1\r\ns=peer\r\nc=IN IP4 0.0.0.0\r\nt=0 0\r\na=control:*\r\n"
            "m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\na=fmtp:96 packetization-mode=1\r\na=control:track0\r\n";
        c.Send(Reply(head, "Content-Type: application/sdp\r\nContent-Base: " + url() + "/\r\nContent-Length: " +
                               std::to_string(sdp.size()) + "\r\n") +
               sdp);
      } else if (head.rfind("SETUP", 0) == 0) {
        c.Send(Reply(head, "Session: 12345678\r\nTransport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n"));
      } else if (head.rfind("PLAY", 0) == 0) {
        c.Send(Reply(head, "Session: 12345678\r\nRange: npt=0.000-\r\n"));
        Play(c);
        return;
      } else {
        c.Send(Reply(head, "Public: OPTIONS, DESCRIBE, SETUP, PLAY, TEARDOWN\r\n"));
      }
    }
  }

  void Play(FakeServer::Conn& c) {
    const auto& frames = PeerStream();
    AVFormatContext* oc = nullptr;
    if (frames.empty() || avformat_alloc_output_context2(&oc, nullptr, "rtp", nullptr) < 0) return;
    Packets out;
    auto* iobuf = static_cast<uint8_t*>(av_malloc(4096));
    oc->pb = avio_alloc_context(iobuf, 4096, 1, &out, nullptr, &Packets::Write, nullptr);
    oc->pb->max_packet_size = 1400;
    AVStream* st = avformat_new_stream(oc, nullptr);
    st->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
    st->codecpar->codec_id = AV_CODEC_ID_H264;
    st->codecpar->width = kPeerW;
    st->codecpar->height = kPeerH;
    st->time_base = AVRational{1, 90000};
    AVPacket* pkt = av_packet_alloc();
    std::vector<std::vector<uint8_t>> held;  // a frame sent after the next
    if (avformat_write_header(oc, nullptr) >= 0) {
      for (int k = 0; !c.stopping(); ++k) {
        const int n = k % static_cast<int>(frames.size());
        std::vector<uint8_t> au = frames[static_cast<size_t>(n)].au;
        if (plan_.alter) plan_.alter(n, au);
        out.list.clear();
        if (av_new_packet(pkt, static_cast<int>(au.size())) < 0) break;
        std::memcpy(pkt->data, au.data(), au.size());
        pkt->pts = pkt->dts = static_cast<int64_t>(k) * 90000 / plan_.fps;
        if (frames[static_cast<size_t>(n)].key) pkt->flags |= AV_PKT_FLAG_KEY;
        const int rc = av_write_frame(oc, pkt);
        av_packet_unref(pkt);
        if (rc < 0) break;
        avio_flush(oc->pb);
        if (plan_.rtpTime) {
          const uint32_t t = plan_.rtpTime(k);
          for (auto& p : out.list)
            for (int b = 0; b < 4; ++b) p[4 + static_cast<size_t>(b)] = static_cast<uint8_t>(t >> (24 - 8 * b));
        }
        std::string bytes;
        for (const auto& p : out.list) {
          const char head[4] = {'$', 0, static_cast<char>(p.size() >> 8), static_cast<char>(p.size())};
          bytes.append(head, 4);
          bytes.append(p.begin(), p.end());
        }
        if (plan_.twice && plan_.twice(n)) bytes += bytes;
        if (plan_.swapWithNext && plan_.swapWithNext(n)) {
          held.emplace_back(bytes.begin(), bytes.end());
        } else {
          if (!c.Send(bytes)) break;
          for (const auto& h : held)
            if (!c.Send(h.data(), h.size())) break;
          held.clear();
        }
        // What the client says while it plays (keep-alives), answered.
        pollfd p{c.fd(), POLLIN, 0};
        if (poll(&p, 1, 0) == 1) {
          char in[2048];
          const ssize_t got = recv(c.fd(), in, sizeof in, 0);
          if (got <= 0) break;
          const std::string said(in, static_cast<size_t>(got));
          if (said.rfind("TEARDOWN", 0) == 0) break;
          if (said.find("CSeq:") != std::string::npos) c.Send(Reply(said, "Session: 12345678\r\n"));
        }
        c.Pause(1000 / plan_.fps);
      }
    }
    av_packet_free(&pkt);
    av_freep(&oc->pb->buffer);
    avio_context_free(&oc->pb);
    avformat_free_context(oc);
  }

  PeerPlan plan_;
  FakeServer server_;  // last: its threads use the plan
};

}  // namespace brinet::test
