/*
 * Opens a file or stream URL, picks its best video stream and hands out one picture per call of
 * Next. Motion-JPEG packets go straight to the JPEG decoder; other codecs pass through libavcodec
 * and then Convert, which scales to BGR. Damage is tracked twice, by sendBroken_ on the packets
 * going in and by broken_ on the frames coming out, with the time stamps in tagged_ linking the
 * two. Close resets this state, and Open starts with it, so an object can be opened again.
 */
#include "av_input.h"

#include <algorithm>

#include "log.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace brinet {

std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {0};
  av_strerror(code, text, sizeof text);
  return text;
}

AvInput::~AvInput() { Close(); }

// Also runs after an Open that failed halfway, since the free calls accept null pointers. stream_
// belongs to fmt_ and is just cleared. The output size, abort_ and breaks_ are kept for the next
// Open.
void AvInput::Close() {
  sws_freeContext(sws_);
  sws_ = nullptr;
  av_frame_free(&frame_);
  av_packet_free(&pkt_);
  avcodec_free_context(&dec_);
  if (fmt_) avformat_close_input(&fmt_);
  stream_ = nullptr;
  draining_ = false;
  broken_ = sendBroken_ = false;
  tagged_.clear();
  h264_ = false;
  order_ = H264Order();
  breaksSeen_ = breaks_ ? breaks_() : 0;
  jpeg_ = false;
  swsFull_ = -1;
}

// Reports a change once: if the count goes from 3 to 5, this call returns true and the next one
// false, until the count moves again.
bool AvInput::TransportBroke() {
  if (!breaks_) return false;
  const uint64_t n = breaks_();
  const bool broke = n != breaksSeen_;
  breaksSeen_ = n;
  return broke;
}

void AvInput::Tag(int64_t pts) {
  if (pts == AV_NOPTS_VALUE) {
    broken_ = true;  // nothing to know its frame by
    return;
  }
  // Bounds the list when tagged packets never yield a frame: the 65th tag pushes out the oldest.
  if (tagged_.size() >= 64) tagged_.pop_front();
  tagged_.push_back(pts);
}

// Searches the whole list because frames come out in display order but packets go in in decoding
// order: packets stamped 0, 120, 40 give frames 0, 40, 120.
bool AvInput::Untag(int64_t pts) {
  const auto it = std::find(tagged_.begin(), tagged_.end(), pts);
  if (pts == AV_NOPTS_VALUE || it == tagged_.end()) return false;
  tagged_.erase(it);
  return true;
}

int AvInput::Open(const std::string& url, const Options& options, std::function<bool()> abort) {
  Close();
  abort_ = std::move(abort);
  fmt_ = avformat_alloc_context();
  if (!fmt_) return AVERROR(ENOMEM);
  fmt_->interrupt_callback.callback = [](void* self) -> int {
    auto* in = static_cast<AvInput*>(self);
    return in->abort_ && in->abort_() ? 1 : 0;
  };
  // FFmpeg keeps this address and calls back through it during blocking reads, so the object must
  // stay where it is while open.
  fmt_->interrupt_callback.opaque = this;
  AVDictionary* dict = nullptr;
  const AVInputFormat* forced = nullptr;
  for (const auto& [k, v] : options) {
    // "format" names the demuxer and is not passed on as an option. An unknown name gives null,
    // which leaves the format to probing.
    if (k == "format")
      forced = av_find_input_format(v.c_str());
    else
      av_dict_set(&dict, k.c_str(), v.c_str(), 0);
  }
  int rc = avformat_open_input(&fmt_, url.c_str(), forced, &dict);
  av_dict_free(&dict);
  if (rc < 0) {
    fmt_ = nullptr;  // freed by avformat_open_input
    return rc;
  }
  rc = avformat_find_stream_info(fmt_, nullptr);
  // From here on a failure returns with the allocations still held; Close, the next Open or the
  // destructor frees them.
  if (rc < 0) return rc;
  const AVCodec* codec = nullptr;
  rc = av_find_best_stream(fmt_, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
  if (rc < 0 || !codec) return rc < 0 ? rc : AVERROR_DECODER_NOT_FOUND;
  stream_ = fmt_->streams[rc];
  frame_ = av_frame_alloc();
  pkt_ = av_packet_alloc();
  if (!frame_ || !pkt_) return AVERROR(ENOMEM);
  jpeg_ = stream_->codecpar->codec_id == AV_CODEC_ID_MJPEG;
  // Breaks counted while the stream was being probed are not charged to the first packet.
  breaksSeen_ = breaks_ ? breaks_() : 0;
  if (jpeg_) return 0;
  h264_ = stream_->codecpar->codec_id == AV_CODEC_ID_H264;
  // extradata_size is signed; the clamp keeps a negative value from becoming a huge size_t.
  if (h264_)
    order_.SetCodecData(stream_->codecpar->extradata, static_cast<size_t>(std::max(0, stream_->codecpar->extradata_size)));
  dec_ = avcodec_alloc_context3(codec);
  if (!dec_) return AVERROR(ENOMEM);
  rc = avcodec_parameters_to_context(dec_, stream_->codecpar);
  if (rc < 0) return rc;
  // One thread: slice threads lose the errors of the slices they decode
  // (a damaged frame of several slices would look clean), and frame threads
  // would hold live frames back.
  dec_->thread_count = 1;
  dec_->max_pixels = static_cast<int64_t>(kMaxFramePixels);
  // Damage is looked for and fails the packet, and a frame the decoder could
  // only patch up is not handed out.
  dec_->err_recognition = AV_EF_CRCCHECK | AV_EF_BITSTREAM | AV_EF_BUFFER | AV_EF_EXPLODE;
  dec_->flags &= ~AV_CODEC_FLAG_OUTPUT_CORRUPT;
  dec_->flags2 &= ~AV_CODEC_FLAG2_SHOW_ALL;
  return avcodec_open2(dec_, codec, nullptr);
}

const AVCodecParameters* AvInput::codecpar() const { return stream_ ? stream_->codecpar : nullptr; }
AVRational AvInput::timeBase() const { return stream_ ? stream_->time_base : AVRational{1, 1000}; }

// With a time base of 1/90000 and a start time of 9000, ts 99000 becomes 90000 ticks, or 1000 ms.
// A missing stamp gives 0.
int64_t AvInput::StampMs(int64_t ts) const {
  if (ts == AV_NOPTS_VALUE) return 0;
  if (stream_->start_time != AV_NOPTS_VALUE) ts -= stream_->start_time;
  return av_rescale_q(ts, stream_->time_base, AVRational{1, 1000});
}

int AvInput::Next(Frame* out, bool convert, const PacketHook& hook) {
  if (!fmt_ || !(dec_ || jpeg_)) return AVERROR(EINVAL);
  for (;;) {
    if (jpeg_) {
      // Each packet is one picture.
      const int rc = av_read_frame(fmt_, pkt_);
      if (rc < 0) return rc;
      const bool ours = pkt_->stream_index == stream_->index && pkt_->size > 0;
      bool good = true;
      // Asked for video packets alone, so a break noticed during another stream's packet counts
      // against the next video packet.
      if (ours && TransportBroke()) {
        good = false;
      } else if (ours) {
        const int64_t pts = pkt_->pts != AV_NOPTS_VALUE ? pkt_->pts : pkt_->dts;
        good = !convert || jpegDecoder_.Decode(pkt_->data, static_cast<size_t>(pkt_->size), outW_, outH_, out);
        // The hook gets just the good pictures here, while on the libavcodec path below it sees
        // each video packet before it is checked.
        if (good && hook) hook(pkt_, stream_->time_base);
        if (good && convert) out->ptsMs = StampMs(pts);
      }
      av_packet_unref(pkt_);
      if (!ours) continue;
      return good ? 0 : kDamaged;
    }
    // The decoder is emptied before another packet is read, as one packet may release several
    // frames or none.
    int rc = avcodec_receive_frame(dec_, frame_);
    if (rc == 0) {
      // A frame the decoder had to patch up (missing references, concealed
      // errors) or of a damaged packet is not shown, nor are those after it
      // until a clean key frame.
      const bool patched =
          frame_->decode_error_flags != 0 || (frame_->flags & AV_FRAME_FLAG_CORRUPT) || Untag(frame_->pts);
      const bool key = frame_->key_frame || frame_->pict_type == AV_PICTURE_TYPE_I;
      // Patched is tested first, so a damaged key frame does not end the broken state.
      if (patched)
        broken_ = true;
      else if (key)
        broken_ = false;
      const bool damaged = broken_;
      rc = damaged ? -1 : convert ? Convert(out) : 0;
      av_frame_unref(frame_);
      if (damaged) return kDamaged;
      if (rc == 0) return 0;
      continue;  // a frame that cannot be converted is dropped
    }
    if (rc == AVERROR_EOF) return AVERROR_EOF;
    if (rc != AVERROR(EAGAIN)) return rc;
    if (draining_) return AVERROR_EOF;
    rc = av_read_frame(fmt_, pkt_);
    if (rc == AVERROR_EOF) {
      // The null packet makes the decoder release the frames it still holds; the loop returns them
      // one by one before reporting the end.
      draining_ = true;
      avcodec_send_packet(dec_, nullptr);
      continue;
    }
    if (rc < 0) return rc;
    // An empty packet would read as the end of the stream to the decoder.
    if (pkt_->stream_index == stream_->index && pkt_->size > 0) {
      if (hook) hook(pkt_, stream_->time_base);
      bool damaged = TransportBroke();
      // Follows runs even if the transport already broke, so order_ sees each H.264 packet sent.
      if (h264_ && !order_.Follows(pkt_->data, static_cast<size_t>(pkt_->size))) damaged = true;
      rc = avcodec_send_packet(dec_, pkt_);
      // A corrupt packet of a live stream costs the frames until the next
      // key frame, not the stream.
      if (rc == AVERROR_INVALIDDATA) {
        damaged = true;
      } else if (rc < 0 && rc != AVERROR(EAGAIN)) {
        av_packet_unref(pkt_);
        return rc;
      }
      // If the packet stamped 40 is damaged, 40, 80 and 120 are tagged; a clean key packet at 160
      // clears sendBroken_, and its frame then clears broken_.
      if (damaged)
        sendBroken_ = true;
      else if (pkt_->flags & AV_PKT_FLAG_KEY)
        sendBroken_ = false;
      if (sendBroken_) Tag(pkt_->pts);
    }
    av_packet_unref(pkt_);
  }
}

int AvInput::Convert(Frame* out) {
  const int w = outW_ > 0 ? outW_ : frame_->width;
  const int h = outH_ > 0 ? outH_ : frame_->height;
  if (w <= 0 || h <= 0 || frame_->width <= 0 || frame_->height <= 0) return -1;
  // The JPEG formats are their plain kin at full range (libswscale warns on them).
  auto fmt = static_cast<AVPixelFormat>(frame_->format);
  int full = frame_->color_range == AVCOL_RANGE_JPEG ? 1 : 0;
  switch (fmt) {
    case AV_PIX_FMT_YUVJ420P:
      fmt = AV_PIX_FMT_YUV420P, full = 1;
      break;
    case AV_PIX_FMT_YUVJ422P:
      fmt = AV_PIX_FMT_YUV422P, full = 1;
      break;
    case AV_PIX_FMT_YUVJ444P:
      fmt = AV_PIX_FMT_YUV444P, full = 1;
      break;
    case AV_PIX_FMT_YUVJ440P:
      fmt = AV_PIX_FMT_YUV440P, full = 1;
      break;
    default:
      break;
  }
  SwsContext* before = sws_;
  sws_ = sws_getCachedContext(sws_, frame_->width, frame_->height, fmt, w, h, AV_PIX_FMT_BGR24, SWS_BILINEAR, nullptr,
                              nullptr, nullptr);
  if (!sws_) return -1;
  // A new context starts with default colour settings, and a cached one keeps those of the last
  // range, so they are set again when either changes.
  if (sws_ != before || full != swsFull_) {
    const int* coefs = sws_getCoefficients(SWS_CS_DEFAULT);
    // The output is full range; 1 << 16 is 1.0 in 16.16 fixed point, leaving contrast and
    // saturation unchanged.
    sws_setColorspaceDetails(sws_, coefs, full, coefs, 1, 0, 1 << 16, 1 << 16);
    swsFull_ = full;
  }
  SizeFrame(out, w, h);
  uint8_t* dst[4] = {out->bgr.data(), nullptr, nullptr, nullptr};
  int dstStride[4] = {static_cast<int>(Stride24(w)), 0, 0, 0};
  sws_scale(sws_, frame_->data, frame_->linesize, 0, frame_->height, dst, dstStride);
  int64_t ts = frame_->best_effort_timestamp;
  if (ts == AV_NOPTS_VALUE) ts = frame_->pts;
  out->ptsMs = StampMs(ts);
  return 0;
}

bool AvInput::SeekMs(int64_t ms) {
  if (!fmt_ || !stream_) return false;
  // The reverse of StampMs: 1000 ms becomes 90000 ticks, plus the start time of 9000 gives 99000.
  // The backward flag lands at or before that time, so the first frames may be earlier than asked.
  int64_t ts = av_rescale_q(ms, AVRational{1, 1000}, stream_->time_base);
  if (stream_->start_time != AV_NOPTS_VALUE) ts += stream_->start_time;
  if (av_seek_frame(fmt_, stream_->index, ts, AVSEEK_FLAG_BACKWARD) < 0) return false;
  // Drops frames from before the seek and lets a decoder that was drained at the end accept
  // packets again.
  if (dec_) avcodec_flush_buffers(dec_);
  draining_ = false;
  broken_ = sendBroken_ = false;  // a seek lands on a key frame
  tagged_.clear();
  order_.Restart();
  return true;
}

int64_t AvInput::DurationMs() const {
  if (!fmt_) return 0;
  if (stream_ && stream_->duration != AV_NOPTS_VALUE && stream_->duration > 0)
    return av_rescale_q(stream_->duration, stream_->time_base, AVRational{1, 1000});
  // The container's duration is in microseconds: 2500000 gives 2500 ms. It is used when the stream
  // has none, and 0 means unknown.
  if (fmt_->duration != AV_NOPTS_VALUE && fmt_->duration > 0) return fmt_->duration / 1000;
  return 0;
}

int AvInput::codecWidth() const { return stream_ ? stream_->codecpar->width : 0; }
int AvInput::codecHeight() const { return stream_ ? stream_->codecpar->height : 0; }
const char* AvInput::formatName() const { return fmt_ && fmt_->iformat ? fmt_->iformat->name : ""; }

}  // namespace brinet
