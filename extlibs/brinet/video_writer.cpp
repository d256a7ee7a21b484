/*
 * Turns RGB frames with millisecond stamps into a file, the path's extension picking one of two
 * VideoWriter implementations. The SER one hands everything to SerWriter. The MP4 one writes its
 * header while opening, then each Write converts a frame to YUV, encodes it and muxes whatever
 * packets are ready; Close flushes the encoder before the trailer. A failure in encoding or muxing
 * is remembered, so later writes and the close report it too.
 */
#include "video_writer.h"

#include <algorithm>
#include <cctype>

#include "frame.h"
#include "log.h"
#include "ser_file.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace brinet {

namespace {

std::string LowerExtension(const std::string& path) {
  const auto dot = path.find_last_of('.');
  const auto slash = path.find_last_of('/');
  // A dot in a folder name is no extension: "/a.b/clip" gives an empty string, "/a.b/Clip.MP4"
  // gives ".mp4".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string ext = path.substr(dot);
  for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

}  // namespace

int WriteGrowingHeader(AVFormatContext* fmt) {
  AVDictionary* opts = nullptr;
  const std::string name = fmt->oformat && fmt->oformat->name ? fmt->oformat->name : "";
  if (name == "mp4" || name == "mov" || name == "ipod") {
    // An index in every fragment instead of one at the end.
    av_dict_set(&opts, "movflags", "+frag_keyframe+empty_moov+default_base_moof", 0);
    // In microseconds. Without it a fragment would end only at a key frame, about two seconds
    // apart with Mp4Video's gop_size.
    av_dict_set(&opts, "frag_duration", "500000", 0);
  }
  fmt->flush_packets = 1;  // a finished fragment goes to the file at once
  const int rc = avformat_write_header(fmt, &opts);
  av_dict_free(&opts);
  return rc;
}

namespace {

class SerVideo final : public VideoWriter {
 public:
  bool Open(const std::string& path, int w, int h) { return ser_.Open(path, w, h); }
  bool Write(const uint8_t* rgb, uint32_t ms) override { return ser_.Write(rgb, ms); }
  bool Close() override { return ser_.Close(); }
  const char* CodecName() const override { return "ser"; }

 private:
  SerWriter ser_;
};

class Mp4Video final : public VideoWriter {
 public:
  ~Mp4Video() override { Release(); }

  // An early return leaves a half-built object; the destructor's Release frees what exists.
  bool Open(const std::string& path, const VideoOptions& o) {
    srcW_ = o.width;
    srcH_ = o.height;
    // 4:2:0 needs even sizes: an odd last column or row is left out.
    const int w = o.width & ~1, h = o.height & ~1;
    if (w <= 0 || h <= 0) return false;
    if (avformat_alloc_output_context2(&fmt_, nullptr, "mp4", path.c_str()) < 0 || !fmt_) return false;
    const AVCodec* codec = o.forceMpeg4 ? nullptr : avcodec_find_encoder_by_name("libx264");
    if (!codec) codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    if (!codec) return false;
    enc_ = avcodec_alloc_context3(codec);
    if (!enc_) return false;
    const int fps = std::max(1, o.frameRate);
    enc_->width = w;
    enc_->height = h;
    enc_->pix_fmt = AV_PIX_FMT_YUV420P;
    // Millisecond ticks let stamps serve as pts unchanged; the frame rate only sets the nominal
    // rate and the key frame spacing.
    enc_->time_base = AVRational{1, 1000};
    enc_->framerate = AVRational{fps, 1};
    enc_->gop_size = std::max(1, fps * 2);
    enc_->max_b_frames = 0;
    if (fmt_->oformat->flags & AVFMT_GLOBALHEADER) enc_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    const int quality = std::clamp(o.quality, 1, 100);
    if (codec->id == AV_CODEC_ID_H264) {
      av_opt_set(enc_->priv_data, "preset", o.x264Preset, 0);
      // Lower crf means better pictures: quality 100 gives 18, 50 gives 34.5. The bit rate is used
      // only for MPEG-4.
      av_opt_set_double(enc_->priv_data, "crf", 51.0 - 33.0 * quality / 100.0, 0);
    } else {
      enc_->bit_rate = std::max(100000, o.bitRate);
    }
    if (avcodec_open2(enc_, codec, nullptr) < 0) return false;
    stream_ = avformat_new_stream(fmt_, nullptr);
    if (!stream_) return false;
    stream_->time_base = enc_->time_base;
    stream_->avg_frame_rate = enc_->framerate;
    // Must follow avcodec_open2, which fills in the codec's extradata that the file header needs.
    if (avcodec_parameters_from_context(stream_->codecpar, enc_) < 0) return false;
    if (avio_open(&fmt_->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) return false;
    if (WriteGrowingHeader(fmt_) < 0) return false;
    headerWritten_ = true;
    frame_ = av_frame_alloc();
    pkt_ = av_packet_alloc();
    if (!frame_ || !pkt_) return false;
    frame_->format = enc_->pix_fmt;
    frame_->width = w;
    frame_->height = h;
    if (av_frame_get_buffer(frame_, 0) < 0) return false;
    sws_ = sws_getContext(w, h, AV_PIX_FMT_RGB24, w, h, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
    codecName_ = codec->name;
    return sws_ != nullptr;
  }

  bool Write(const uint8_t* rgb, uint32_t ms) override {
    if (failed_ || !rgb || !sws_) return false;
    // The encoder may still hold a reference to the last frame's buffer; writing into it would
    // alter that picture.
    if (av_frame_make_writable(frame_) < 0) return Fail();
    const uint8_t* src[1] = {rgb};
    // The stride comes from the full source width: for 33 pixels a row takes 100 bytes, though
    // only 32 pixels are converted.
    const int srcStride[1] = {static_cast<int>(Stride24(srcW_))};
    sws_scale(sws_, src, srcStride, 0, frame_->height, frame_->data, frame_->linesize);
    frame_->pts = clock_.Next(ms);
    if (avcodec_send_frame(enc_, frame_) < 0) return Fail();
    return Drain();
  }

  bool Close() override {
    if (!fmt_) return false;
    bool ok = !failed_;
    if (enc_ && headerWritten_) {
      // A null frame puts the encoder in flushing mode, so Drain then runs until AVERROR_EOF
      // instead of EAGAIN.
      if (avcodec_send_frame(enc_, nullptr) < 0) ok = false;
      if (!Drain()) ok = false;
    }
    if (headerWritten_) {
      if (av_write_trailer(fmt_) < 0) ok = false;
      if (fmt_->pb && fmt_->pb->error < 0) ok = false;
    }
    // Closing flushes buffered bytes, so a full disk may show only here.
    if (fmt_->pb && avio_closep(&fmt_->pb) < 0) ok = false;
    Release();
    return ok;
  }

  const char* CodecName() const override { return codecName_; }

 private:
  bool Fail() {
    failed_ = true;
    return false;
  }

  bool Drain() {
    for (;;) {
      const int rc = avcodec_receive_packet(enc_, pkt_);
      if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) break;
      if (rc < 0) return Fail();
      // The muxer may have replaced the stream's time base when the header was written.
      av_packet_rescale_ts(pkt_, enc_->time_base, stream_->time_base);
      pkt_->stream_index = stream_->index;
      if (av_interleaved_write_frame(fmt_, pkt_) < 0) return Fail();
    }
    // Bytes are buffered, so an I/O error can appear in pb after a write that returned success.
    if (fmt_->pb && fmt_->pb->error < 0) return Fail();
    return true;
  }

  // Runs after Close and again in the destructor, or on a half-opened object, so null pointers
  // must be harmless. stream_ belongs to fmt_ and goes with it.
  void Release() {
    sws_freeContext(sws_);
    sws_ = nullptr;
    av_frame_free(&frame_);
    av_packet_free(&pkt_);
    avcodec_free_context(&enc_);
    if (fmt_) {
      if (fmt_->pb) avio_closep(&fmt_->pb);
      avformat_free_context(fmt_);
      fmt_ = nullptr;
    }
  }

  AVFormatContext* fmt_ = nullptr;
  AVCodecContext* enc_ = nullptr;
  AVStream* stream_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* pkt_ = nullptr;
  SwsContext* sws_ = nullptr;
  const char* codecName_ = "";
  int srcW_ = 0, srcH_ = 0;
  RisingMs clock_;  // stamps count from the first frame and rise strictly
  bool headerWritten_ = false;
  bool failed_ = false;
};

}  // namespace

std::unique_ptr<VideoWriter> OpenVideoWriter(const std::string& path, const VideoOptions& options) {
  // At the largest size a frame takes 49152 * 16384 = 805306368 bytes, which still fits a 32-bit
  // int.
  if (options.width <= 0 || options.height <= 0 || options.width > 16384 || options.height > 16384) return nullptr;
  const std::string ext = LowerExtension(path);
  if (ext == ".ser") {
    auto v = std::make_unique<SerVideo>();
    if (!v->Open(path, options.width, options.height)) return nullptr;
    return v;
  }
  if (ext == ".mp4") {
    auto v = std::make_unique<Mp4Video>();
    if (!v->Open(path, options)) {
      Log("cannot open %s for writing", path.c_str());
      return nullptr;
    }
    return v;
  }
  return nullptr;
}

}  // namespace brinet
