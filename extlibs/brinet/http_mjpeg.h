// Motion-JPEG over HTTP, read by the library itself: a multipart response
// (multipart/x-mixed-replace, one JPEG a part) or JPEGs back to back, plain
// or in chunked transfer coding. Everything a server sends is bounded: the
// head, each part (by the largest frame the stream can carry, and a fixed
// ceiling), the junk between parts; redirects are followed only on the named
// host, at most three.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "jpeg_frame.h"
#include "net_io.h"
#include "stream_input.h"

struct AVCodecParameters;
struct AVPacket;

namespace brinet {

// The largest part taken before the stream's frame size is known, and ever.
constexpr size_t kMaxPartBytes = 64u << 20;
// What the parser holds beyond its largest part: the rest of one piece fed.
constexpr size_t kPartSlack = 64u << 10;
// The largest part a stream of w x h frames can carry.
size_t PartLimitFor(int width, int height);

// The bytes of one response taken apart. Pure: it reads no socket, so that
// any byte sequence can be fed to it. The bytes of a part wait in blocks that
// are never copied while the part grows, and go into the picture a block at a
// time: what the parser holds stays within its largest part and the slack.
class MjpegResponseParser {
 public:
  explicit MjpegResponseParser(size_t maxPart = kMaxPartBytes) : maxPart_(maxPart) {}
  void SetMaxPart(size_t n) { maxPart_ = n; }
  // False once the response is broken; error() says how. Bytes after that are ignored.
  bool Feed(const uint8_t* data, size_t n);
  bool failed() const { return failed_; }
  bool headDone() const { return headDone_; }
  bool bodyDone() const { return bodyDone_; }
  int status() const { return status_; }
  // A header of the response (the first of that name), empty when absent.
  std::string Header(const std::string& name) const;
  // The next whole picture, in order (empty parts are skipped); false when
  // none is complete yet.
  bool NextPart(std::vector<uint8_t>* part);
  const std::string& error() const { return error_; }

 private:
  bool Fail(const std::string& why);
  bool ParseHead();
  bool Body(const uint8_t* data, size_t n);
  bool Parts();
  bool Multipart();
  bool BackToBack();
  // Stores bytes of the body; fails the response past the bound.
  bool Append(const uint8_t* data, size_t n);
  // The first end bytes become a picture (none when empty); then the first
  // used bytes are gone.
  void TakeFront(size_t end, size_t used);

  size_t maxPart_;
  bool failed_ = false, headDone_ = false, bodyDone_ = false;
  std::string error_;
  std::string head_;
  int status_ = 0;
  std::vector<std::pair<std::string, std::string>> headers_;  // names in lower case
  // Transfer coding.
  bool chunked_ = false;
  int64_t bodyLeft_ = -1;  // Content-Length of a plain body, -1: until the end
  enum Chunk { kChunkSize, kChunkData, kChunkEnd, kTrailer } chunk_ = kChunkSize;
  std::string chunkLine_;
  uint64_t chunkLeft_ = 0;
  // The pictures.
  std::vector<std::string> delimiters_;  // multipart: the boundary lines; none: back to back
  std::deque<uint8_t> buf_;
  enum Part { kDelimiter, kPartHead, kPartBody } part_ = kDelimiter;
  size_t junk_ = 0, partHead_ = 0;
  int64_t partLength_ = -1;
  size_t scan_ = 0;      // where the search goes on in buf_
  bool inImage_ = false, inEntropy_ = false;
  std::deque<std::vector<uint8_t>> parts_;
};

class HttpMjpegInput final : public StreamInput {
 public:
  ~HttpMjpegInput() override;
  // Connects, asks for url (http://[user:password@]host[:port]/path) and reads
  // the response head before the deadline; abort() ends any wait. 0 or an AVERROR.
  int Open(const std::string& url, Deadline until, AbortCheck abort);
  void Close() override;
  bool opened() const override { return fd_ >= 0; }
  void SetOutputSize(int width, int height) override {
    outW_ = width;
    outH_ = height;
    decoder_.SetFrameSize(width, height);
  }
  int Next(Frame* out, bool convert = true, const PacketHook& hook = {}) override;
  const AVCodecParameters* codecpar() const override { return par_; }
  AVRational timeBase() const override { return AVRational{1, 1000}; }

 private:
  // Reads more of the response; 0, AVERROR_EOF or another AVERROR.
  int Fill(Deadline until);

  int fd_ = -1;
  AbortCheck abort_;
  MjpegResponseParser parser_;
  JpegFrameDecoder decoder_;
  AVCodecParameters* par_ = nullptr;
  AVPacket* pkt_ = nullptr;
  std::vector<uint8_t> part_;
  Deadline opened_{};
  int outW_ = 0, outH_ = 0;
  bool sized_ = false;
};

}  // namespace brinet
