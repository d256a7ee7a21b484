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
    if ((at == 0 || body[at - 1] == '\n') && body.compare(at, 2, "m=") == 0) ++n;
  }
  return n;
}

}  // namespace

std::string RtspGuard::Start(const std::string& url, Deadline until, const AbortCheck& abort) {
  Stop();
  url_ = url;
  refused_ = false;
  if (url.rfind("rtsp://", 0) != 0) return {};
  const auto slash = url.find('/', 7);
  std::string authority = url.substr(7, slash == std::string::npos ? std::string::npos : slash - 7);
  const std::string path = slash == std::string::npos ? "/" : url.substr(slash);
  std::string userinfo;
  if (const auto at = authority.rfind('@'); at != std::string::npos) {
    userinfo = authority.substr(0, at + 1);
    authority = authority.substr(at + 1);
  }
  const bool v6 = !authority.empty() && authority[0] == '[';
  const auto colon = authority.rfind(':');
  const bool hasPort = colon != std::string::npos && (!v6 || colon > authority.find(']'));
  camera_ = ConnectTcp(hasPort ? authority : authority + ":554", until, abort);
  if (camera_ < 0) return {};
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listener_, 1) != 0 ||
      getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    Stop();
    return {};
  }
  stop_ = false;
  std::fill(std::begin(seen_), std::end(seen_), false);
  thread_ = std::thread([this] { GuardVoid("rtsp relay", [this] { Relay(); }); });
  return "rtsp://" + userinfo + "127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + path;
}

void RtspGuard::Stop() {
  stop_ = true;
  if (camera_ >= 0) shutdown(camera_, SHUT_RDWR);
  if (const int c = client_.load(); c >= 0) shutdown(c, SHUT_RDWR);
  if (thread_.joinable()) thread_.join();
  for (int* fd : {&listener_, &camera_}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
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
      whole = 4 + (static_cast<size_t>(static_cast<uint8_t>(buf[2])) << 8) + static_cast<uint8_t>(buf[3]);
    } else {
      const auto end = buf.find("\r\n\r\n");
      if (end == std::string::npos) {
        if (buf.size() > kMaxHead) {
          Log("%s: reply head too long", url_.c_str());
          return false;
        }
        return true;
      }
      if (end + 4 > kMaxHead) {
        Log("%s: reply head too long", url_.c_str());
        return false;
      }
      const std::string head = buf.substr(0, end + 4);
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
          const long long n = atoll(line + 15);
          if (n < 0 || static_cast<unsigned long long>(n) > kMaxBody) {
            Log("%s: reply body too long", url_.c_str());
            return false;
          }
          body = static_cast<size_t>(n);
        } else if (strncasecmp(line, "content-type:", 13) == 0) {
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
  if (client < 0) return;
  std::string fromCamera;
  char chunk[65536];
  while (!stop_) {
    pollfd p[2] = {{client, POLLIN, 0}, {camera_, POLLIN, 0}};
    const int r = poll(p, 2, 100);
    if (r < 0 && errno != EINTR) break;
    if (r <= 0) continue;
    if (p[0].revents) {
      const ssize_t n = recv(client, chunk, sizeof chunk, 0);
      if (n <= 0 || !SendAll(camera_, chunk, static_cast<size_t>(n))) break;
    }
    if (p[1].revents) {
      const ssize_t n = recv(camera_, chunk, sizeof chunk, 0);
      if (n <= 0) break;
      fromCamera.append(chunk, static_cast<size_t>(n));
      if (!FromCamera(fromCamera)) break;
    }
  }
  // Both ends see the end; the descriptors are closed by Stop.
  shutdown(client, SHUT_RDWR);
  shutdown(camera_, SHUT_RDWR);
}

}  // namespace brinet
