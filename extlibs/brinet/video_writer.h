// The video writer behind Strelnet_OpenVideo: ".mp4" through libavformat
// (H.264 by libx264, else MPEG-4 part 2) or ".ser" written here.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

struct AVFormatContext;

namespace brinet {

struct VideoOptions {
  int width = 0;
  int height = 0;
  int frameRate = 0;  // clamped to at least 1
  int bitRate = 10000000;
  int quality = 100;  // 1..100
  const char* x264Preset = "ultrafast";
  bool forceMpeg4 = false;  // skip libx264 (tests of the fallback)
};

class VideoWriter {
 public:
  virtual ~VideoWriter() = default;
  // Top-down RGB rows padded to 4 bytes with the frame's millisecond stamp.
  virtual bool Write(const uint8_t* rgb, uint32_t ms) = 0;
  // Finishes the file; false unless all of it was written.
  virtual bool Close() = 0;
  virtual const char* CodecName() const = 0;
};

// Null for an unknown extension, a bad size or a path that cannot be written.
std::unique_ptr<VideoWriter> OpenVideoWriter(const std::string& path, const VideoOptions& options);

// Writes the header of a video file so that what reached the disk plays when
// the file is cut short (a killed program, a full disk): MP4 is written in
// fragments of at most half a second, each going to the file when complete.
// 0 or an AVERROR.
int WriteGrowingHeader(AVFormatContext* fmt);

}  // namespace brinet
