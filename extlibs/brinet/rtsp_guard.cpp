/*
 * Sits between FFmpeg and a camera as two sockets and one thread that copies between them. Start
 * connects to the camera first and lets FFmpeg connect in through Relay, while Listen waits for
 * the camera and TakePusher then connects out to FFmpeg; both paths end in Pass. There the
 * camera's bytes gather in a buffer, from which FromCamera cuts, checks and forwards whole
 * messages, and CheckSequence updates the break count. The descriptors and the stop flag are
 * shared with the calling thread, so Stop must join the thread before it closes anything.
 */
#include "rtsp_guard.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "guard.h"
#include "log.h"

namespace brinet {

namespace {

constexpr size_t kMaxHead = 16384;   // one reply's head
constexpr size_t kMaxBody = 65536;   // one reply's body (a session description)
constexpr int kAcceptMs = 30000;     // FFmpeg connects at once; this is only a bound
// Media a session description may list: a camera sends video and perhaps
// audio and metadata. FFmpeg makes a stream with its buffers for each.
constexpr int kMaxMedia = 8;

// The media lines ("m=") of a session description.
int MediaCount(const std::string& body) {
  int n = 0;
  for (size_t at = 0; at < body.size(); ++at) {
    // Counts only at the start of a line, so "m=" inside an attribute's value adds nothing.
    if ((at == 0 || body[at - 1] == '\n') && body.compare(at, 2, "m=") == 0) ++n;
  }
  return n;
}

}  // namespace

namespace {

struct RtspUrl {
  std::string userinfo, hostPort, path;  // userinfo with its "@"; hostPort with the port (554 unless named)
};

bool ParseRtspUrl(const std::string& url, RtspUrl* out) {
  if (url.rfind("rtsp://", 0) != 0) return false;
  const auto slash = url.find('/', 7);
  std::string authority = url.substr(7, slash == std::string::npos ? std::string::npos : slash - 7);
  out->path = slash == std::string::npos ? "/" : url.substr(slash);
  if (const auto at = authority.rfind('@'); at != std::string::npos) {
    out->userinfo = authority.substr(0, at + 1);
    authority = authority.substr(at + 1);
  }
  const bool v6 = !authority.empty() && authority[0] == '[';
  const auto colon = authority.rfind(':');
  // The colons inside an IPv6 literal are not a port separator: "[::1]" becomes "[::1]:554", while
  // "[::1]:8554" stays as it is because its last colon follows the bracket.
  const bool hasPort = colon != std::string::npos && (!v6 || colon > authority.find(']'));
  out->hostPort = hasPort ? authority : authority + ":554";
  return true;
}

// A listening socket on loopback at a port of the system's choice, or -1.
int LoopbackListener(int* port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  // The port was left at zero, which makes the system pick one at bind; getsockname then reads
  // back which.
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 1) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    if (fd >= 0) close(fd);
    return -1;
  }
  *port = ntohs(a.sin_port);
  return fd;
}

}  // namespace

std::string RtspGuard::Start(const std::string& url, Deadline until, const AbortCheck& abort) {
  Stop();
  url_ = url;
  refused_ = false;
  RtspUrl u;
  if (!ParseRtspUrl(url, &u)) return {};
  // Connecting before the thread starts lets an unreachable camera show as an empty URL here, not
  // as a later failure inside FFmpeg.
  camera_ = ConnectTcp(u.hostPort, until, abort);
  if (camera_ < 0) return {};
  int port = 0;
  listener_ = LoopbackListener(&port);
  if (listener_ < 0) {
    Stop();
    return {};
  }
  stop_ = false;
  // A new connection may begin at any sequence number, so the first packet on each channel must
  // not be compared with the previous connection's. The break count itself is kept.
  std::fill(std::begin(seen_), std::end(seen_), false);
  thread_ = std::thread([this] { GuardVoid("rtsp relay", [this] { Relay(); }); });
  return "rtsp://" + u.userinfo + "127.0.0.1:" + std::to_string(port) + u.path;
}

std::string RtspGuard::Listen(const std::string& url, Deadline until, const AbortCheck& abort) {
  Stop();
  url_ = url;
  refused_ = false;
  RtspUrl u;
  std::string host, port;
  if (!ParseRtspUrl(url, &u) || !SplitHostPort(u.hostPort, &host, &port)) return {};
  // Takes the first resolved address that can be bound and listened on; a failed one is closed
  // before the next is tried.
  for (const Address& a : ResolveTcp(host, port, until, abort)) {
    listener_ = socket(a.family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    if (listener_ >= 0) setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (listener_ >= 0 && bind(listener_, reinterpret_cast<const sockaddr*>(&a.addr), a.len) == 0 &&
        listen(listener_, 1) == 0)
      break;
    if (listener_ >= 0) close(listener_);
    listener_ = -1;
  }
  if (listener_ < 0) {
    Log("%s: cannot listen: %s", url.c_str(), strerror(errno));
    return {};
  }
  // FFmpeg's port, free now: it listens there once it is asked to open.
  int ffmpegPort = 0;
  const int probe = LoopbackListener(&ffmpegPort);
  if (probe < 0) {
    Stop();
    return {};
  }
  close(probe);
  stop_ = false;
  std::fill(std::begin(seen_), std::end(seen_), false);
  thread_ = std::thread([this, ffmpegPort, until] { GuardVoid("rtsp relay", [&] { TakePusher(ffmpegPort, until); }); });
  return "rtsp://127.0.0.1:" + std::to_string(ffmpegPort) + u.path;
}

// One deadline covers both waits, for the camera and for FFmpeg. The short polls let Stop end the
// first wait within about 100 ms.
void RtspGuard::TakePusher(int port, Deadline until) {
  while (!stop_ && camera_ < 0 && Clock::now() < until) {
    pollfd p{listener_, POLLIN, 0};
    if (poll(&p, 1, 100) == 1) camera_ = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
  }
  close(listener_);  // one camera a connection
  listener_ = -1;
  if (camera_ < 0) return;
  const std::string ffmpeg = "127.0.0.1:" + std::to_string(port);
  int client = -1;
  while (!stop_ && client < 0 && Clock::now() < until) {
    // FFmpeg may not be listening yet, so refused attempts are repeated after a 20 ms pause, each
    // limited to a second or to the time left if that is less.
    client = ConnectTcp(ffmpeg, After(std::min(1000, MsLeft(until))), [this] { return stop_.load(); });
    if (client < 0) {
      pollfd none{-1, 0, 0};
      poll(&none, 0, 20);
    }
  }
  if (client < 0) return;
  client_ = client;
  Pass(client);
}

// The order matters: shutdown wakes a thread blocked on a socket but keeps the descriptor number
// reserved, and close comes only after the join, so the thread can't touch a number the system has
// reused. Calling it again is harmless, since each descriptor is set to -1.
void RtspGuard::Stop() {
  stop_ = true;
  if (const int c = camera_.load(); c >= 0) shutdown(c, SHUT_RDWR);
  if (const int c = client_.load(); c >= 0) shutdown(c, SHUT_RDWR);
  if (thread_.joinable()) thread_.join();
  if (listener_ >= 0) close(listener_);
  listener_ = -1;
  if (const int c = camera_.exchange(-1); c >= 0) close(c);
  if (const int c = client_.exchange(-1); c >= 0) close(c);
}

// An interleaved packet ('$', channel, length, data): an RTP packet (version
// 2, no RTCP type) must follow the one before on its channel.
void RtspGuard::CheckSequence(const std::string& packet) {
  if (packet.size() < 4 + 12) return;
  const auto* p = reinterpret_cast<const uint8_t*>(packet.data());
  const uint8_t type = p[5];
  if (p[4] >> 6 != 2 || (type >= 200 && type <= 204)) return;
  const uint8_t channel = p[1];
  const auto seq = static_cast<uint16_t>(p[6] << 8 | p[7]);
  // The cast makes the count wrap, so 0 correctly follows 65535. Each mismatch adds one, whatever
  // the size of the gap: 10, 13 is one break, but 10, 12, 11, 13 is three, because the last number
  // seen is replaced even by a late packet.
  if (seen_[channel] && seq != static_cast<uint16_t>(lastSeq_[channel] + 1)) ++breaks_;
  seen_[channel] = true;
  lastSeq_[channel] = seq;
}

// Passes whole messages of the camera on; false to hang up.
bool RtspGuard::FromCamera(std::string& buf) {
  for (;;) {
    if (buf.empty()) return true;
    size_t whole = 0;
    if (buf[0] == '$') {  // an interleaved packet
      if (buf.size() < 4) return true;
      // The length is big-endian and excludes the four-byte prefix: bytes 0x05 0xB4 give 1460, so
      // 1464 bytes are passed on.
      whole = 4 + (static_cast<size_t>(static_cast<uint8_t>(buf[2])) << 8) + static_cast<uint8_t>(buf[3]);
    } else {
      const auto end = buf.find("\r\n\r\n");
      if (end == std::string::npos) {
        // Without this bound, a camera that never ends its head would make the buffer grow
        // indefinitely.
        if (buf.size() > kMaxHead) {
          Log("%s: message head too long", url_.c_str());
          return false;
        }
        return true;
      }
      if (end + 4 > kMaxHead) {
        Log("%s: message head too long", url_.c_str());
        return false;
      }
      const std::string head = buf.substr(0, end + 4);
      // Only replies carry a status; a request coming from the camera skips this check.
      if (head.rfind("RTSP/", 0) == 0) {
        const auto sp = head.find(' ');
        const int status = sp == std::string::npos ? 0 : atoi(head.c_str() + sp + 1);
        if (status >= 300 && status < 400) {
          Log("%s: redirect refused", url_.c_str());
          refused_ = true;
          return false;
        }
      }
      size_t body = 0;
      bool description = false;
      for (size_t at = head.find("\r\n"); at != std::string::npos && at + 2 < head.size();
           at = head.find("\r\n", at + 2)) {
        const char* line = head.c_str() + at + 2;
        if (strncasecmp(line, "content-length:", 15) == 0) {
          // Checked before the conversion to size_t, so a negative or huge length can't distort
          // the message size computed below.
          const long long n = atoll(line + 15);
          if (n < 0 || static_cast<unsigned long long>(n) > kMaxBody) {
            Log("%s: message body too long", url_.c_str());
            return false;
          }
          body = static_cast<size_t>(n);
        } else if (strncasecmp(line, "content-type:", 13) == 0) {
          // Cut at the line's end, so that text in a later header can't match.
          const std::string type(line + 13, strcspn(line + 13, "\r"));
          description = strcasestr(type.c_str(), "application/sdp") != nullptr;
        }
      }
      whole = end + 4 + body;
      if (buf.size() < whole) return true;
      if (description) {
        const int media = MediaCount(buf.substr(end + 4, body));
        if (media > kMaxMedia) {
          Log("%s: session description with %d media refused", url_.c_str(), media);
          return false;
        }
      }
    }
    if (buf.size() < whole) return true;
    if (buf[0] == '$') CheckSequence(buf.substr(0, whole));
    const int c = client_.load();
    // Nothing of a message reaches FFmpeg until its checks have passed, so a refused one is not
    // even partly delivered.
    if (c < 0 || !SendAll(c, buf.data(), whole)) return false;
    buf.erase(0, whole);
  }
}

void RtspGuard::Relay() {
  // FFmpeg's one connection.
  const Deadline until = After(kAcceptMs);
  while (!stop_ && client_ < 0 && Clock::now() < until) {
    pollfd p{listener_, POLLIN, 0};
    if (poll(&p, 1, 100) == 1) client_ = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
  }
  const int client = client_.load();
  if (client >= 0) Pass(client);
}

// Passes what FFmpeg sends to the camera as it comes, and the camera's
// messages to FFmpeg once each is whole and within its bounds.
void RtspGuard::Pass(int client) {
  const int camera = camera_.load();
  std::string fromCamera;
  char chunk[65536];
  while (!stop_) {
    pollfd p[2] = {{client, POLLIN, 0}, {camera, POLLIN, 0}};
    const int r = poll(p, 2, 100);
    if (r < 0 && errno != EINTR) break;
    if (r <= 0) continue;
    // Any event counts, hang-ups and errors included: recv then returns zero or less and the loop
    // ends.
    if (p[0].revents) {
      const ssize_t n = recv(client, chunk, sizeof chunk, 0);
      if (n <= 0 || !SendAll(camera, chunk, static_cast<size_t>(n))) break;
    }
    if (p[1].revents) {
      const ssize_t n = recv(camera, chunk, sizeof chunk, 0);
      if (n <= 0) break;
      fromCamera.append(chunk, static_cast<size_t>(n));
      if (!FromCamera(fromCamera)) break;
    }
  }
  // Both ends see the end; the descriptors are closed by Stop.
  shutdown(client, SHUT_RDWR);
  shutdown(camera, SHUT_RDWR);
}

}  // namespace brinet
