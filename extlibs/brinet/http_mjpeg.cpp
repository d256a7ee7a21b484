/*
 * Opens a camera's HTTP stream and cuts the response body into JPEG pictures. HttpMjpegInput owns
 * the socket: Open connects, sends the request, follows redirects and feeds a fresh parser until
 * the response head is complete; Next hands out waiting parts and calls Fill for more bytes when
 * there are none. MjpegResponseParser accepts pieces of any size, taking off the head, then chunk
 * framing if used, then splitting the body by boundary lines or by JPEG markers. Its position
 * lives in members between calls, and what waits in its buffers is bounded. A parse failure is
 * final for that parser.
 */
#include "http_mjpeg.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "log.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/base64.h>
#include <libavutil/error.h>
}

namespace brinet {

namespace {

constexpr size_t kMaxHead = 16384;       // a response head
constexpr size_t kMaxPartHead = 8192;    // the header lines of one part
constexpr size_t kMaxLineJunk = 8192;    // lines between parts that are no boundary
constexpr size_t kMaxJpegJunk = 65536;   // bytes before a picture that are none
constexpr size_t kMaxChunkLine = 256;    // a chunk's size line, a trailer line
constexpr int kMaxRedirects = 3;

std::string Lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string Trim(const std::string& s) {
  const auto a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return {};
  return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

// Decimal digits only, at most 18 of them; -1 otherwise.
int64_t Digits(const std::string& s) {
  // Eighteen digits fit in an int64_t, so stoll cannot throw here.
  if (s.empty() || s.size() > 18 || s.find_first_not_of("0123456789") != std::string::npos) return -1;
  return std::stoll(s);
}

struct HttpUrl {
  std::string userinfo, host, port = "80", path = "/";
  // The host is kept without brackets, so they are put back around an IPv6 address: ::1 becomes
  // [::1]:80.
  std::string HostPort() const { return (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" + port; }
  std::string Authority() const {
    const std::string h = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    return port == "80" ? h : h + ":" + port;
  }
};

bool ParseHttpUrl(const std::string& url, HttpUrl* out) {
  for (unsigned char c : url)
    if (c <= ' ' || c == 0x7F) return false;  // nothing that would end a request line or header
  if (Lower(url.substr(0, 7)) != "http://") return false;
  const auto end = url.find_first_of("/?#", 7);
  std::string authority = url.substr(7, end == std::string::npos ? std::string::npos : end - 7);
  if (end != std::string::npos) out->path = url.substr(end);
  if (out->path[0] != '/') out->path = "/" + out->path;
  out->path = out->path.substr(0, out->path.find('#'));
  // The last @ divides, so an @ inside the user part stays there.
  const auto at = authority.rfind('@');
  if (at != std::string::npos) {
    out->userinfo = authority.substr(0, at);
    authority = authority.substr(at + 1);
  }
  if (!authority.empty() && authority[0] == '[') {
    const auto close = authority.find(']');
    if (close == std::string::npos) return false;
    out->host = authority.substr(1, close - 1);
    if (close + 1 < authority.size()) {
      if (authority[close + 1] != ':') return false;
      out->port = authority.substr(close + 2);
    }
  } else {
    const auto colon = authority.rfind(':');
    out->host = authority.substr(0, colon);
    if (colon != std::string::npos) out->port = authority.substr(colon + 1);
  }
  // Digits turns an empty port into -1, so "cam:" is refused rather than given the default.
  const int64_t port = Digits(out->port);
  return !out->host.empty() && port > 0 && port < 65536;
}

// Where a redirect's Location points, from the URL that answered it.
std::string Resolve(const HttpUrl& base, const std::string& location) {
  // Carrying the user part along lets a relative redirect keep its login; an absolute Location
  // brings its own or none.
  const std::string prefix = "http://" + (base.userinfo.empty() ? "" : base.userinfo + "@") + base.Authority();
  // A URL of another scheme is returned as it stands, and ParseHttpUrl in Open then turns it down.
  if (Lower(location.substr(0, 7)) == "http://" || location.find("://") != std::string::npos) return location;
  if (location.rfind("//", 0) == 0) return "http:" + location;
  if (!location.empty() && location[0] == '/') return prefix + location;
  // From /a/b.cgi, the location c.cgi leads to /a/c.cgi.
  const std::string dir = base.path.substr(0, base.path.find_last_of('/') + 1);
  return prefix + dir + location;
}

int StatusError(int status) {
  if (status == 401) return AVERROR_HTTP_UNAUTHORIZED;
  if (status == 403) return AVERROR_HTTP_FORBIDDEN;
  if (status == 404) return AVERROR_HTTP_NOT_FOUND;
  if (status >= 400 && status < 500) return AVERROR_HTTP_OTHER_4XX;
  if (status >= 500) return AVERROR_HTTP_SERVER_ERROR;
  // Reached by statuses below 400, such as a redirect that names no location.
  return AVERROR_INVALIDDATA;
}

}  // namespace

// The product is formed in 64 bits, and sizes below 1 count as 1. For 640 x 480 it is 1,228,800 +
// 1,048,576 = 2,277,376 bytes, or kMaxPartBytes if that is less.
size_t PartLimitFor(int width, int height) {
  // Four bytes a pixel is more than any JPEG of that size needs, with room
  // for its metadata.
  const uint64_t n = static_cast<uint64_t>(std::max(1, width)) * static_cast<uint64_t>(std::max(1, height)) * 4u +
                     (1u << 20);
  return static_cast<size_t>(std::min<uint64_t>(n, kMaxPartBytes));
}

// ---- the parser -------------------------------------------------------------

bool MjpegResponseParser::Fail(const std::string& why) {
  // The first reason is the one kept. Parts already queued stay, so NextPart can still deliver
  // them after a failure.
  if (!failed_) error_ = why;
  failed_ = true;
  buf_.clear();
  return false;
}

// Names are stored in lower case by ParseHead. The first of repeated headers wins, and a missing
// one reads like an empty one.
std::string MjpegResponseParser::Header(const std::string& name) const {
  const std::string key = Lower(name);
  for (const auto& [k, v] : headers_)
    if (k == key) return v;
  return {};
}

bool MjpegResponseParser::NextPart(std::vector<uint8_t>* part) {
  if (parts_.empty()) return false;
  *part = std::move(parts_.front());
  parts_.pop_front();
  return true;
}

bool MjpegResponseParser::Feed(const uint8_t* data, size_t n) {
  if (failed_) return false;
  if (headDone_) return Body(data, n);
  // The blank line may be split between two pieces, so the search goes back three bytes into what
  // was already there.
  const size_t from = head_.size() > 3 ? head_.size() - 3 : 0;
  head_.append(reinterpret_cast<const char*>(data), n);
  const auto end = head_.find("\r\n\r\n", from);
  if (end == std::string::npos) return head_.size() > kMaxHead ? Fail("response head too long") : true;
  if (end + 4 > kMaxHead) return Fail("response head too long");
  // Body bytes that came with the head are copied out first, because head_ is cut here and cleared
  // by ParseHead.
  const std::string rest = head_.substr(end + 4);
  head_.resize(end + 2);
  if (!ParseHead()) return false;
  return Body(reinterpret_cast<const uint8_t*>(rest.data()), rest.size());
}

bool MjpegResponseParser::ParseHead() {
  headDone_ = true;
  size_t at = 0;
  for (bool first = true; at < head_.size(); first = false) {
    const auto nl = head_.find("\r\n", at);
    const std::string line = head_.substr(at, nl - at);
    at = nl == std::string::npos ? head_.size() : nl + 2;
    if (first) {
      // The shortest accepted line is like "HTTP/1.1 200": 12 characters, with the space at index
      // 8.
      if (line.rfind("HTTP/1.", 0) != 0 || line.size() < 12 || line[8] != ' ') return Fail("not an HTTP response");
      status_ = static_cast<int>(Digits(line.substr(9, 3)));
      if (status_ < 100) return Fail("not an HTTP response");
      continue;
    }
    const auto colon = line.find(':');
    if (colon == std::string::npos || colon == 0) continue;
    // Headers past the hundredth are dropped without failing the response.
    if (headers_.size() < 100) headers_.emplace_back(Lower(Trim(line.substr(0, colon))), Trim(line.substr(colon + 1)));
  }
  head_.clear();
  if (status_ != 200) {
    bodyDone_ = true;  // only the status matters
    return true;
  }
  chunked_ = Lower(Header("transfer-encoding")).find("chunked") != std::string::npos;
  // Chunked framing takes precedence over a length. A length that is not plain digits becomes -1,
  // which Body treats as no length given.
  if (!chunked_ && !Header("content-length").empty()) bodyLeft_ = Digits(Header("content-length"));
  const std::string type = Header("content-type");
  // Any other type leaves delimiters_ empty, and Parts then looks for pictures by their markers.
  if (Lower(type).rfind("multipart/", 0) == 0) {
    const auto b = Lower(type).find("boundary=");
    // The name is searched in a lower-case copy but the value is cut from the original, since a
    // boundary's case matters. boundary="frame" gives the delimiter --frame.
    std::string boundary = b == std::string::npos ? "" : type.substr(b + 9);
    boundary = Trim(boundary.substr(0, boundary.find(';')));
    if (boundary.size() >= 2 && boundary.front() == '"' && boundary.back() == '"')
      boundary = boundary.substr(1, boundary.size() - 2);
    if (boundary.empty() || boundary.size() > 200) return Fail("multipart without a usable boundary");
    delimiters_.push_back("--" + boundary);
    // Cameras that put the dashes into the boundary itself use it as the line.
    if (boundary.rfind("--", 0) == 0) delimiters_.push_back(boundary);
  }
  return true;
}

bool MjpegResponseParser::Body(const uint8_t* data, size_t n) {
  // Bytes after the body's end are ignored and do not count as an error.
  if (bodyDone_ || failed_) return !failed_;
  // In pieces of at most the slack, each taken apart before the next comes:
  // what waits is bounded before it is stored, not after.
  if (n > kPartSlack) {
    for (size_t i = 0; i < n && !failed_ && !bodyDone_; i += kPartSlack)
      if (!Body(data + i, std::min(kPartSlack, n - i))) return false;
    return !failed_;
  }
  if (!chunked_) {
    size_t take = n;
    // With a negative bodyLeft_ the body has no end of its own here and lasts until the connection
    // closes.
    if (bodyLeft_ >= 0) {
      take = static_cast<size_t>(std::min<int64_t>(bodyLeft_, static_cast<int64_t>(n)));
      bodyLeft_ -= static_cast<int64_t>(take);
    }
    if (!Append(data, take)) return false;
    const bool ok = Parts();
    if (bodyLeft_ == 0) bodyDone_ = true;
    return ok;
  }
  size_t i = 0;
  while (i < n && !bodyDone_) {
    if (chunk_ == kChunkData) {
      const size_t take = static_cast<size_t>(std::min<uint64_t>(chunkLeft_, n - i));
      if (!Append(data + i, take)) return false;
      i += take;
      chunkLeft_ -= take;
      if (chunkLeft_ == 0) chunk_ = kChunkEnd;
      // Cutting parts after each append empties the buffer before more is stored, and may set
      // bodyDone_, which ends the loop.
      if (!Parts()) return false;
      continue;
    }
    // Size and trailer lines are gathered byte by byte in chunkLine_, so they may be split
    // anywhere between pieces.
    const char c = static_cast<char>(data[i++]);
    if (c != '\n') {
      chunkLine_ += c;
      if (chunkLine_.size() > kMaxChunkLine) return Fail("chunk line too long");
      continue;
    }
    const std::string line = Trim(chunkLine_);
    chunkLine_.clear();
    if (chunk_ == kChunkEnd) {
      if (!line.empty()) return Fail("chunk not ended by a line end");
      chunk_ = kChunkSize;
    } else if (chunk_ == kChunkSize) {
      // Anything after a semicolon is a chunk extension and is ignored: "1a;x=y" means 26 bytes.
      // At most 15 hex digits fit in 64 bits, so stoull cannot throw.
      const std::string hex = Trim(line.substr(0, line.find(';')));
      if (hex.empty() || hex.size() > 15 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return Fail("bad chunk size");
      chunkLeft_ = std::stoull(hex, nullptr, 16);
      chunk_ = chunkLeft_ == 0 ? kTrailer : kChunkData;
    } else if (line.empty()) {  // the trailer's end
      bodyDone_ = true;
    }
  }
  return true;
}

bool MjpegResponseParser::Parts() { return delimiters_.empty() ? BackToBack() : Multipart(); }

bool MjpegResponseParser::Append(const uint8_t* data, size_t n) {
  // Checked before storing, so buf_ does not grow past the limit even for a moment.
  if (buf_.size() + n > maxPart_ + kPartSlack) return Fail("part too large");
  buf_.insert(buf_.end(), data, data + n);
  return true;
}

// Queues the first end bytes as a part and drops those from end up to used, which must not be less
// than end. With end 0 nothing is queued.
void MjpegResponseParser::TakeFront(size_t end, size_t used) {
  if (end > 0) {
    std::vector<uint8_t> part;
    part.reserve(end);
    // A block at a time, each freed once copied.
    for (size_t left = end; left > 0;) {
      const size_t k = std::min<size_t>(left, 1u << 16);
      part.insert(part.end(), buf_.begin(), buf_.begin() + static_cast<long>(k));
      buf_.erase(buf_.begin(), buf_.begin() + static_cast<long>(k));
      left -= k;
    }
    parts_.push_back(std::move(part));
  }
  // The loop above has already removed end bytes, so just the rest up to used remains to be
  // dropped.
  buf_.erase(buf_.begin(), buf_.begin() + static_cast<long>(used - end));
}

// Cycles through delimiter line, part head and part body. Returning true with the state unchanged
// means more bytes are needed, and the next call resumes there.
bool MjpegResponseParser::Multipart() {
  size_t longest = 0;
  for (const auto& d : delimiters_) longest = std::max(longest, d.size());
  const auto startsWithDelimiter = [&](size_t at) {
    for (const auto& d : delimiters_)
      if (buf_.size() - at >= d.size() && std::equal(d.begin(), d.end(), buf_.begin() + static_cast<long>(at)))
        return true;
    return false;
  };
  for (;;) {
    if (part_ == kPartBody) {
      if (partLength_ >= 0) {
        if (buf_.size() < static_cast<size_t>(partLength_)) return true;
        // An empty part gives no picture.
        TakeFront(static_cast<size_t>(partLength_), static_cast<size_t>(partLength_));
        // The line end after a counted body is then read as an empty line before the boundary,
        // which counts as junk and is skipped.
        part_ = kDelimiter;
        junk_ = 0;
        continue;
      }
      // No length: the part ends where a boundary line begins.
      if (buf_.size() < longest) return true;
      if (startsWithDelimiter(0)) {  // an empty part
        part_ = kDelimiter;
        continue;
      }
      size_t found = std::string::npos;
      // Starts at 1 because the byte before a boundary must be a line feed. Positions where the
      // longest delimiter does not fit yet are left for later.
      for (size_t i = std::max<size_t>(scan_, 1); i + longest <= buf_.size() && found == std::string::npos; ++i)
        if (buf_[i - 1] == '\n' && startsWithDelimiter(i)) found = i;
      if (found == std::string::npos) {
        if (buf_.size() > maxPart_ + longest + 2) return Fail("part too large");
        // The first position not tried yet: with 100 bytes and a longest delimiter of 10, 0 to 90
        // are done and the search resumes at 91.
        scan_ = buf_.size() + 1 - longest;
        return true;
      }
      // The line end before a boundary belongs to the boundary, not to the picture. The delimiter
      // itself stays in buf_, to be read as a line next.
      size_t end = found - 1;
      if (end > 0 && buf_[end - 1] == '\r') --end;
      TakeFront(end, found);
      part_ = kDelimiter;
      junk_ = 0;
      continue;
    }
    const auto nl = std::find(buf_.begin(), buf_.end(), '\n');
    if (nl == buf_.end()) {
      const size_t limit = part_ == kPartHead ? kMaxPartHead : kMaxLineJunk;
      // Bytes of an unfinished line count together with the lines already used, so a line that
      // does not end still meets the limit.
      if (buf_.size() + (part_ == kPartHead ? partHead_ : junk_) > limit)
        return Fail(part_ == kPartHead ? "part head too long" : "no boundary where one was due");
      return true;
    }
    const size_t used = static_cast<size_t>(nl - buf_.begin()) + 1;
    // Trimming makes lines ended by a bare line feed equal to those ended by CR LF.
    const std::string line = Trim(std::string(buf_.begin(), nl));
    buf_.erase(buf_.begin(), nl + 1);
    if (part_ == kDelimiter) {
      junk_ += used;
      if (junk_ > kMaxLineJunk) return Fail("no boundary where one was due");
      for (const auto& d : delimiters_) {
        if (line == d + "--") {
          bodyDone_ = true;  // the last part
          return true;
        }
        if (line == d) {
          part_ = kPartHead;
          partHead_ = 0;
          // Cleared for each part, or a part without a length would be cut by the length of the
          // one before.
          partLength_ = -1;
          break;
        }
      }
      continue;
    }
    // kPartHead
    partHead_ += used;
    if (partHead_ > kMaxPartHead) return Fail("part head too long");
    if (line.empty()) {
      part_ = kPartBody;
      scan_ = 0;
      continue;
    }
    const auto colon = line.find(':');
    if (colon != std::string::npos && Lower(Trim(line.substr(0, colon))) == "content-length") {
      partLength_ = Digits(Trim(line.substr(colon + 1)));
      if (partLength_ < 0) return Fail("bad part length");
      // Refused as soon as it is announced, before the body is waited for.
      if (static_cast<size_t>(partLength_) > maxPart_) return Fail("part too large");
    }
  }
}

// Walks each picture marker by marker instead of searching for FF D9, because those two bytes may
// also occur inside a segment, as in an embedded thumbnail.
bool MjpegResponseParser::BackToBack() {
  for (;;) {
    if (!inImage_) {
      size_t i = 0;
      while (i + 1 < buf_.size() && !(buf_[i] == 0xFF && buf_[i + 1] == 0xD8)) ++i;
      const bool found = i + 1 < buf_.size();
      // Without a match the last byte is kept, since it may be the FF of a start marker split
      // between pieces.
      const size_t skip = found ? i : (buf_.empty() ? 0 : buf_.size() - 1);
      junk_ += skip;
      buf_.erase(buf_.begin(), buf_.begin() + static_cast<long>(skip));
      if (junk_ > kMaxJpegJunk) return Fail("not a JPEG stream");
      if (!found) return true;
      inImage_ = true;
      inEntropy_ = false;
      scan_ = 2;
    }
    // Each return for more bytes first stores p in scan_, so a picture arriving in many pieces is
    // not walked again from its start.
    size_t p = scan_;
    bool ended = false;
    while (!ended) {
      if (p > maxPart_) return Fail("picture too large");
      if (inEntropy_) {
        while (p + 1 < buf_.size()) {
          const uint8_t b = buf_[p + 1];
          // In scan data, FF 00 is a stuffed FF and FF D0 to FF D7 are restart markers, so both
          // are stepped over. After FF FF just one byte is skipped, as the second FF may begin a
          // marker.
          if (buf_[p] != 0xFF || b == 0x00 || (b >= 0xD0 && b <= 0xD7)) {
            p += buf_[p] == 0xFF ? 2 : 1;
          } else if (b == 0xFF) {
            ++p;
          } else {
            break;
          }
        }
        if (p + 1 >= buf_.size()) {
          scan_ = p;
          return true;
        }
        inEntropy_ = false;
      }
      if (p + 1 >= buf_.size()) {
        scan_ = p;
        return true;
      }
      const uint8_t m = buf_[p + 1];
      if (buf_[p] != 0xFF || m == 0xD8) {
        // No marker where one was due, or a new picture: this one ends here
        // (the decoder refuses what it is), the next is looked for.
        TakeFront(p, p);
        inImage_ = false;
        junk_ = 0;
        ended = true;
      } else if (m == 0xFF) {
        ++p;
      } else if (m == 0xD9) {
        TakeFront(p + 2, p + 2);
        inImage_ = false;
        junk_ = 0;
        ended = true;
      } else if (m == 0x01 || (m >= 0xD0 && m <= 0xD7)) {
        // These markers stand alone; reading a length after them would skip picture data.
        p += 2;
      } else {
        if (p + 3 >= buf_.size()) {
          scan_ = p;
          return true;
        }
        // The length counts its own two bytes but not the marker: FF E0 00 10 moves p on by 2 + 16
        // = 18.
        const size_t len = static_cast<size_t>(buf_[p + 2]) << 8 | buf_[p + 3];
        if (len < 2) {
          TakeFront(p, p + 2);
          inImage_ = false;
          junk_ = 0;
          ended = true;
        } else {
          // p may now lie beyond buf_. The limit check at the loop's top comes first, then the
          // walk waits until the bytes there have arrived.
          p += 2 + len;
          // Scan data follows this segment. A picture with several scans leaves that state at the
          // next marker and enters it again here.
          if (m == 0xDA) inEntropy_ = true;
        }
      }
    }
  }
}

// ---- the input ----------------------------------------------------------------

HttpMjpegInput::~HttpMjpegInput() { Close(); }

// May be called repeatedly, as each handle is reset once released. parser_ is left alone.
void HttpMjpegInput::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  avcodec_parameters_free(&par_);
  av_packet_free(&pkt_);
  sized_ = false;
}

// Waits for one piece of data and feeds it. A result of 0 does not mean that the parser accepted
// it, so callers check failed() themselves.
int HttpMjpegInput::Fill(Deadline until) {
  for (;;) {
    if (abort_ && abort_()) return AVERROR_EXIT;
    const int left = MsLeft(until);
    if (left <= 0) return AVERROR(ETIMEDOUT);
    pollfd p{fd_, POLLIN, 0};
    // Waiting at most 100 ms at a time lets abort_ be asked again even while the camera is silent.
    const int r = poll(&p, 1, std::min(100, left));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return AVERROR(errno);
    if (r == 0) continue;
    uint8_t chunk[65536];
    const ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return AVERROR(errno);
    if (n == 0) return AVERROR_EOF;
    parser_.Feed(chunk, static_cast<size_t>(n));
    return 0;
  }
}

int HttpMjpegInput::Open(const std::string& url, Deadline until, AbortCheck abort) {
  Close();
  abort_ = std::move(abort);
  HttpUrl named;
  if (!ParseHttpUrl(url, &named)) return AVERROR(EINVAL);
  // u changes with each redirect, while named keeps the original host for the comparison below.
  HttpUrl u = named;
  for (int redirects = 0;; ++redirects) {
    fd_ = ConnectTcp(u.HostPort(), until, abort_);
    if (fd_ < 0) return Clock::now() >= until ? AVERROR(ETIMEDOUT) : AVERROR(ECONNREFUSED);
    // With "Connection: close" the server ends the connection after its response, which marks the
    // end of a body without a length.
    std::string request = "GET " + u.path + " HTTP/1.1\r\nHost: " + u.Authority() +
                          "\r\nUser-Agent: brinet\r\nAccept: */*\r\nConnection: close\r\n";
    if (!u.userinfo.empty()) {
      char b64[AV_BASE64_SIZE(256)];
      if (u.userinfo.size() <= 256 && av_base64_encode(b64, sizeof b64, reinterpret_cast<const uint8_t*>(u.userinfo.data()),
                                                       static_cast<int>(u.userinfo.size())))
        request += std::string("Authorization: Basic ") + b64 + "\r\n";
    }
    request += "\r\n";
    if (!SendAll(fd_, request.data(), request.size())) {
      Close();
      return AVERROR(EIO);
    }
    // Each response gets a new parser, because headers and state of the one before would mix into
    // it.
    parser_ = MjpegResponseParser(kMaxPartBytes);
    while (!parser_.headDone() && !parser_.failed()) {
      const int rc = Fill(until);
      if (rc < 0) {
        Close();
        // A connection closed before the head was complete is a bad response, not the end of a
        // stream.
        return rc == AVERROR_EOF ? AVERROR_INVALIDDATA : rc;
      }
    }
    if (parser_.failed()) {
      Log("%s: %s", url.c_str(), parser_.error().c_str());
      Close();
      return AVERROR_INVALIDDATA;
    }
    const int status = parser_.status();
    // The socket stays open for Next; body bytes received with the head are already in the parser.
    if (status == 200) break;
    const std::string location = parser_.Header("location");
    Close();
    if (status < 300 || status >= 400 || location.empty()) return StatusError(status);
    // A redirect: followed only to the host the camera was named by.
    const std::string next = Resolve(u, location);
    HttpUrl to;
    // Three redirects are followed and a fourth is refused. Port and path may change, but the host
    // must match the first URL's, ignoring case.
    if (redirects >= kMaxRedirects || !ParseHttpUrl(next, &to) || Lower(to.host) != Lower(named.host)) {
      Log("%s: redirect to %s refused", url.c_str(), next.c_str());
      return AVERROR(EPERM);
    }
    u = to;
  }
  par_ = avcodec_parameters_alloc();
  pkt_ = av_packet_alloc();
  if (!par_ || !pkt_) {
    Close();
    return AVERROR(ENOMEM);
  }
  par_->codec_type = AVMEDIA_TYPE_VIDEO;
  par_->codec_id = AV_CODEC_ID_MJPEG;
  opened_ = Clock::now();
  return 0;
}

// Waiting parts are served before failure or end is looked at, so pictures that arrived earlier
// are not lost.
int HttpMjpegInput::Next(Frame* out, bool convert, const PacketHook& hook) {
  if (fd_ < 0) return AVERROR(EINVAL);
  for (;;) {
    if (parser_.NextPart(&part_)) {
      // The part is used up by then, so the next call goes on with the following picture.
      if (convert && !decoder_.Decode(part_.data(), part_.size(), outW_, outH_, out)) return kDamaged;
      int w = 0, h = 0;
      if (!sized_ && convert && decoder_.Size(part_.data(), part_.size(), &w, &h)) {
        // From the first good picture on, a part is bounded by what a picture
        // of its size can take.
        par_->width = w;
        par_->height = h;
        parser_.SetMaxPart(PartLimitFor(w, h));
        sized_ = true;
      }
      // Time is counted from the end of Open to when the part is taken here.
      const int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - opened_).count();
      if (convert) out->ptsMs = ms;
      // The packet holds its own copy of the part and is released after the hook returns. If it
      // cannot be allocated, the hook is skipped and the call still succeeds.
      if (hook && av_new_packet(pkt_, static_cast<int>(part_.size())) == 0) {
        std::memcpy(pkt_->data, part_.data(), part_.size());
        pkt_->pts = pkt_->dts = ms;
        // A JPEG picture depends on no other, so each packet is a key frame.
        pkt_->flags |= AV_PKT_FLAG_KEY;
        hook(pkt_, timeBase());
        av_packet_unref(pkt_);
      }
      return 0;
    }
    if (parser_.failed()) {
      Log("MJPEG stream: %s", parser_.error().c_str());
      return AVERROR_INVALIDDATA;
    }
    if (parser_.bodyDone()) return AVERROR_EOF;
    // Once streaming, no deadline is set by the caller; the wait is meant to end with data, a
    // closed connection, an error or abort_.
    const int rc = Fill(Deadline::max());
    if (rc < 0) return rc;
  }
}

}  // namespace brinet
