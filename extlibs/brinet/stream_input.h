// What a network camera receives its frames from: FFmpeg's demuxers and
// decoders (RTSP, files) or the library's own HTTP MJPEG reader.
#pragma once

#include <functional>

#include "frame.h"

extern "C" {
#include <libavutil/rational.h>
}

struct AVCodecParameters;
struct AVPacket;

namespace brinet {

class StreamInput {
 public:
  // Called for every packet of the video stream, with its time base.
  using PacketHook = std::function<void(const AVPacket* packet, AVRational timeBase)>;
  // Next's answer for a frame the decoder flagged as damaged and dropped.
  static constexpr int kDamaged = 1;

  virtual ~StreamInput() = default;
  virtual void Close() = 0;
  virtual bool opened() const = 0;
  // Frames come out at this size (0: each frame's own).
  virtual void SetOutputSize(int width, int height) = 0;
  // The next frame: 0, kDamaged, AVERROR_EOF at the end or another AVERROR.
  // With convert false the frame is decoded (so that later ones can be) but
  // not converted into out.
  virtual int Next(Frame* out, bool convert = true, const PacketHook& hook = {}) = 0;
  // The video stream's codec and time base; only while opened, on the thread that reads.
  virtual const AVCodecParameters* codecpar() const = 0;
  virtual AVRational timeBase() const = 0;
};

}  // namespace brinet
