/*
 * Writes fixed-size 24-bit frames to an AVI file, as Motion-JPEG through TurboJPEG or as the raw
 * bottom-up rows, with libavformat building the container. Open sets up the muxer, its one stream
 * and the optional compressor and writes the header; each Write turns a frame into a packet timed
 * by the frame count; Close writes the trailer and reports late I/O errors. The library handles
 * live in one struct whose destructor releases them, so Open can return null halfway without
 * cleaning up by hand.
 */
#include "avi_writer.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
}
#include <turbojpeg.h>

#include <cstring>

#include "frame.h"

namespace capdeck {

struct AviWriter::Av {
  AVFormatContext* oc = nullptr;
  AVStream* stream = nullptr;
  AVPacket* packet = nullptr;
  tjhandle jpeg = nullptr;
  unsigned char* jpegBuffer = nullptr;
  unsigned long jpegCapacity = 0;
  AVRational frameBase{1, 1};
  bool headerWritten = false;
  // The file is closed before the context goes, because oc holds the pointer to it. The stream,
  // its parameters and the extradata are freed with the context.
  ~Av() {
    if (packet) av_packet_free(&packet);
    if (oc) {
      if (oc->pb) avio_closep(&oc->pb);
      avformat_free_context(oc);
    }
    if (jpegBuffer) tjFree(jpegBuffer);
    if (jpeg) tjDestroy(jpeg);
  }
};

std::unique_ptr<AviWriter> AviWriter::Open(const std::string& path, int width, int height, int quality, int frameRate) {
  if (width <= 0 || height <= 0 || width > 32768 || height > 32768 || path.empty()) return nullptr;
  if (frameRate < 1) frameRate = 1;
  std::unique_ptr<AviWriter> w(new AviWriter);
  w->width_ = width;
  w->height_ = height;
  // 250 becomes 100, 0 and below become -1; from here on quality_ > 0 alone chooses JPEG over raw
  // rows.
  w->quality_ = quality >= 1 ? (quality > 100 ? 100 : quality) : -1;
  w->av_ = std::make_unique<Av>();
  Av& av = *w->av_;
  if (avformat_alloc_output_context2(&av.oc, nullptr, "avi", path.c_str()) < 0 || !av.oc) return nullptr;
  av.stream = avformat_new_stream(av.oc, nullptr);
  if (!av.stream) return nullptr;
  AVCodecParameters* p = av.stream->codecpar;
  p->codec_type = AVMEDIA_TYPE_VIDEO;
  p->width = width;
  p->height = height;
  p->bits_per_coded_sample = 24;
  if (w->quality_ > 0) {
    p->codec_id = AV_CODEC_ID_MJPEG;
    p->codec_tag = MKTAG('M', 'J', 'P', 'G');
    p->format = AV_PIX_FMT_YUVJ420P;
    av.jpeg = tjInitCompress();
    if (!av.jpeg) return nullptr;
  } else {
    // Bitmap rows as they are: bottom-up, each padded to 4 bytes; the "BottomUp" mark keeps the height
    // positive in the stream's bitmap header, as bitmaps are stored.
    p->codec_id = AV_CODEC_ID_RAWVIDEO;
    p->codec_tag = 0;
    p->format = AV_PIX_FMT_BGR24;
    static const char kMark[9] = {'B', 'o', 't', 't', 'o', 'm', 'U', 'p', '\0'};
    // libavformat frees extradata with the stream, so it has to come from FFmpeg's allocator. The
    // zeroed padding is required by FFmpeg but not counted in extradata_size.
    p->extradata = static_cast<uint8_t*>(av_mallocz(sizeof kMark + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!p->extradata) return nullptr;
    std::memcpy(p->extradata, kMark, sizeof kMark);
    p->extradata_size = sizeof kMark;
  }
  av.frameBase = AVRational{1, frameRate};
  av.stream->time_base = av.frameBase;
  av.stream->avg_frame_rate = AVRational{frameRate, 1};
  av.stream->r_frame_rate = AVRational{frameRate, 1};
  if (avio_open(&av.oc->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) return nullptr;
  if (avformat_write_header(av.oc, nullptr) < 0) return nullptr;
  // Close writes a trailer only when this is set, since av_write_trailer needs a header that was
  // written successfully.
  av.headerWritten = true;
  av.packet = av_packet_alloc();
  if (!av.packet) return nullptr;
  return w;
}

AviWriter::~AviWriter() { Close(); }

bool AviWriter::Write(const void* rows) {
  if (closed_ || !av_ || !rows) return false;
  Av& av = *av_;
  const uint32_t stride = StrideOf(width_, 24);
  uint8_t* data = nullptr;
  int size = 0;
  if (quality_ > 0) {
    unsigned long jpegSize = av.jpegCapacity;
    // The buffer grows once to the largest frame and is reused.
    int flags = TJFLAG_BOTTOMUP | TJFLAG_FASTDCT | (av.jpegBuffer ? TJFLAG_NOREALLOC : 0);
    if (!av.jpegBuffer) {
      // tjBufSize gives the worst case for this size and subsampling, so no frame needs a larger
      // buffer and NOREALLOC can be set from the first one on.
      av.jpegCapacity = tjBufSize(width_, height_, TJSAMP_420);
      av.jpegBuffer = tjAlloc(static_cast<int>(av.jpegCapacity));
      if (!av.jpegBuffer) return false;
      jpegSize = av.jpegCapacity;
      flags |= TJFLAG_NOREALLOC;
    }
    if (tjCompress2(av.jpeg, static_cast<const unsigned char*>(rows), width_, static_cast<int>(stride), height_, TJPF_BGR,
                    &av.jpegBuffer, &jpegSize, TJSAMP_420, quality_, flags) != 0)
      return false;
    data = av.jpegBuffer;
    size = static_cast<int>(jpegSize);
  } else {
    data = const_cast<uint8_t*>(static_cast<const uint8_t*>(rows));
    size = static_cast<int>(static_cast<size_t>(stride) * static_cast<size_t>(height_));
  }
  AVPacket* pkt = av.packet;
  av_packet_unref(pkt);
  pkt->data = data;
  pkt->size = size;
  pkt->stream_index = av.stream->index;
  // avformat_write_header may have changed the stream's time base, hence the rescaling: at 5 fps,
  // frame 10 lies at 2 s whatever base the muxer chose.
  pkt->pts = pkt->dts = av_rescale_q(static_cast<int64_t>(frames_), av.frameBase, av.stream->time_base);
  pkt->duration = av_rescale_q(1, av.frameBase, av.stream->time_base);
  pkt->flags |= AV_PKT_FLAG_KEY;
  // av_write_frame does not take over a packet without a buffer reference: the data stays ours.
  const int r = av_write_frame(av.oc, pkt);
  // The packet is reused and must not keep pointing at the caller's rows once Write has returned.
  pkt->data = nullptr;
  pkt->size = 0;
  if (r < 0) return false;
  ++frames_;
  return true;
}

uint64_t AviWriter::bytes() const {
  if (!av_ || !av_->oc || !av_->oc->pb) return 0;
  const int64_t n = avio_tell(av_->oc->pb);
  return n > 0 ? static_cast<uint64_t>(n) : 0;
}

bool AviWriter::Close() {
  if (closed_ || !av_) return false;
  closed_ = true;
  if (!av_->headerWritten) {
    av_.reset();
    return false;
  }
  bool ok = av_write_trailer(av_->oc) >= 0;
  if (av_->oc->pb) {
    // Buffered data may fail only when it reaches the disk, so the flush comes before the error
    // check.
    avio_flush(av_->oc->pb);
    ok = ok && av_->oc->pb->error == 0;
    // The close stands first in the expression so that it runs even when ok is already false.
    ok = avio_closep(&av_->oc->pb) >= 0 && ok;
  }
  av_.reset();
  return ok;
}

}  // namespace capdeck
