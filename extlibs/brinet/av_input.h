// One video input read through libavformat and decoded by libavcodec into
// top-down BGR padded rows by libswscale: a file or a stream URL.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "frame.h"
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
// too. Empty packets are skipped.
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
  // none is shown until a clean key frame.
  bool broken_ = false;
  bool jpeg_ = false;  // Motion-JPEG: decoded by jpegDecoder_
  JpegFrameDecoder jpegDecoder_;
};

// FFmpeg's error text.
std::string AvError(int code);

}  // namespace brinet
