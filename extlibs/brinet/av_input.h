// One video input read through libavformat and decoded by libavcodec into
// top-down BGR padded rows by libswscale: a file or a stream URL.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "frame.h"

struct AVFormatContext;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct AVStream;
struct SwsContext;

namespace brinet {

class AvInput {
 public:
  using Options = std::map<std::string, std::string>;
  // Called for every packet of the video stream before it is decoded.
  using PacketHook = std::function<void(const AVPacket* packet, const AVStream* stream)>;

  AvInput() = default;
  AvInput(const AvInput&) = delete;
  AvInput& operator=(const AvInput&) = delete;
  ~AvInput();

  // abort() is polled inside blocking reads; true ends them. 0 or an AVERROR.
  int Open(const std::string& url, const Options& options, std::function<bool()> abort);
  void Close();
  bool opened() const { return fmt_ != nullptr; }

  // Frames come out at this size (0: each frame's own).
  void SetOutputSize(int width, int height) {
    outW_ = width;
    outH_ = height;
  }
  // The next frame; 0, AVERROR_EOF at the end, or another AVERROR.
  int Next(Frame* out, const PacketHook& hook = {});
  bool SeekMs(int64_t ms);

  int64_t DurationMs() const;
  const AVStream* stream() const { return stream_; }
  int codecWidth() const;
  int codecHeight() const;
  const char* formatName() const;

 private:
  int Convert(Frame* out);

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
};

// FFmpeg's error text.
std::string AvError(int code);

}  // namespace brinet
