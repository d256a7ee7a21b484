// One video input read through libavformat and decoded by libavcodec into
// top-down BGR padded rows by libswscale: a file or a stream URL.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>

#include "frame.h"
#include "h264_order.h"
#include "jpeg_frame.h"
#include "stream_input.h"

struct AVFormatContext;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct AVStream;
struct SwsContext;

namespace brinet {

// Motion-JPEG goes through the library's own decoder, which refuses damaged
// samples; other codecs through libavcodec, whose damaged frames are dropped
// too, as are H.264 pictures that do not follow the one before (h264_order.h)
// and packets read after the transport lost or reordered some. Frames
// decoded from a damaged packet, or after one, are not shown until a clean
// key frame. Empty packets are skipped.
class AvInput final : public StreamInput {
 public:
  using Options = std::map<std::string, std::string>;

  AvInput() = default;
  AvInput(const AvInput&) = delete;
  AvInput& operator=(const AvInput&) = delete;
  ~AvInput() override;

  // abort() is polled inside blocking reads; true ends them. 0 or an AVERROR.
  int Open(const std::string& url, const Options& options, std::function<bool()> abort);
  void Close() override;
  bool opened() const override { return fmt_ != nullptr; }

  void SetOutputSize(int width, int height) override {
    outW_ = width;
    outH_ = height;
    jpegDecoder_.SetFrameSize(width, height);
  }
  int Next(Frame* out, bool convert = true, const PacketHook& hook = {}) override;
  // breaks() counts what the transport lost or got out of order so far; it
  // is asked after every packet read.
  void SetTransportCheck(std::function<uint64_t()> breaks) { breaks_ = std::move(breaks); }
  const AVCodecParameters* codecpar() const override;
  AVRational timeBase() const override;
  bool SeekMs(int64_t ms);

  int64_t DurationMs() const;
  const AVStream* stream() const { return stream_; }
  int codecWidth() const;
  int codecHeight() const;
  const char* formatName() const;

 private:
  int Convert(Frame* out);
  int64_t StampMs(int64_t ts) const;
  // A new break of the transport since the last packet.
  bool TransportBroke();
  // The frame of a packet sent while the stream was broken (by its time).
  void Tag(int64_t pts);
  bool Untag(int64_t pts);

  AVFormatContext* fmt_ = nullptr;
  AVCodecContext* dec_ = nullptr;
  AVStream* stream_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* pkt_ = nullptr;
  SwsContext* sws_ = nullptr;
  std::function<bool()> abort_;
  int outW_ = 0, outH_ = 0;
  int swsFull_ = -1;
  bool draining_ = false;
  // A packet or frame was damaged: frames decoded after it may rest on it, so
  // none is shown until a clean key frame, in the order they are sent to the
  // decoder (their times tagged) and in the order they come out.
  bool broken_ = false;
  bool sendBroken_ = false;
  std::deque<int64_t> tagged_;
  bool h264_ = false;
  H264Order order_;
  std::function<uint64_t()> breaks_;
  uint64_t breaksSeen_ = 0;
  bool jpeg_ = false;  // Motion-JPEG: decoded by jpegDecoder_
  JpegFrameDecoder jpegDecoder_;
};

// FFmpeg's error text.
std::string AvError(int code);

}  // namespace brinet
