// Test helper: a TCP server on a loopback address whose every connection the
// test handles with its own function, on a thread of its own; and pictures
// that carry a sequence number, to tell which frame a delivered one was.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "frame.h"

namespace brinet::test {

class FakeServer {
 public:
  class Conn;
  using Handler = std::function<void(Conn& conn)>;

  // One accepted connection, as its handler sees it.
  class Conn {
   public:
    int fd() const { return fd_; }
    int index() const { return index_; }  // 1 for the first connection
    bool stopping() const { return server_.stop_; }
    bool Send(const void* data, size_t n) {
      const auto* p = static_cast<const uint8_t*>(data);
      while (n > 0 && !stopping()) {
        const ssize_t k = send(fd_, p, n, MSG_NOSIGNAL);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) return false;
        p += k;
        n -= static_cast<size_t>(k);
      }
      return n == 0;
    }
    bool Send(const std::string& s) { return Send(s.data(), s.size()); }
    // A request head up to its blank line; empty when none comes in time.
    std::string ReadHead(int timeoutMs = 60000) {
      const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
      std::string buf;
      while (buf.find("\r\n\r\n") == std::string::npos && std::chrono::steady_clock::now() < until && !stopping()) {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, 100) != 1) continue;
        char c[4096];
        const ssize_t n = recv(fd_, c, sizeof c, 0);
        if (n <= 0) return {};
        buf.append(c, static_cast<size_t>(n));
      }
      return buf.find("\r\n\r\n") == std::string::npos ? std::string() : buf;
    }
    // Waits until the peer hangs up (or the bound passes); true when it did.
    bool PeerGone(int timeoutMs = 60000) {
      const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
      while (std::chrono::steady_clock::now() < until && !stopping()) {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, 100) != 1) continue;
        char c[4096];
        if (recv(fd_, c, sizeof c, 0) <= 0) return true;
      }
      return false;
    }
    void Pause(int ms) {
      const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
      while (std::chrono::steady_clock::now() < until && !stopping())
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(ms, 10)));
    }

   private:
    friend class FakeServer;
    Conn(FakeServer& s, int fd, int index) : server_(s), fd_(fd), index_(index) {}
    FakeServer& server_;
    int fd_;
    int index_;
  };

  explicit FakeServer(Handler handler, const std::string& address = "127.0.0.1") : handler_(std::move(handler)) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, address.c_str(), &a.sin_addr);
    socklen_t len = sizeof a;
    if (bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listener_, 64) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      return;
    address_ = address;
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] {
      while (!stop_) {
        pollfd p{listener_, POLLIN, 0};
        if (poll(&p, 1, 50) != 1) continue;
        const int c = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) continue;
        std::lock_guard<std::mutex> hold(lock_);
        const int index = ++connections_;
        fds_.push_back(c);
        threads_.emplace_back([this, c, index] {
          Conn conn(*this, c, index);
          handler_(conn);
          shutdown(c, SHUT_RDWR);
        });
      }
    });
  }
  ~FakeServer() { Stop(); }
  FakeServer(const FakeServer&) = delete;
  FakeServer& operator=(const FakeServer&) = delete;

  int port() const { return port_; }
  std::string hostPort() const { return address_ + ":" + std::to_string(port_); }
  int connections() {
    std::lock_guard<std::mutex> hold(lock_);
    return connections_;
  }
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    std::lock_guard<std::mutex> hold(lock_);
    for (int fd : fds_) shutdown(fd, SHUT_RDWR);
    for (auto& t : threads_) t.join();
    for (int fd : fds_) close(fd);
    fds_.clear();
    threads_.clear();
    if (listener_ >= 0) close(listener_);
    listener_ = -1;
  }

 private:
  Handler handler_;
  std::string address_;
  int listener_ = -1, port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex lock_;  // guards the connections
  int connections_ = 0;
  std::vector<int> fds_;
  std::list<std::thread> threads_;
};

// Pictures of 128 x 64 whose top row of 8 x 8 blocks spells a 16-bit
// sequence number in black and white, over a colour ramp.
constexpr int kSeqW = 128, kSeqH = 64;

inline std::vector<uint8_t> SeqPicture(unsigned seq) {
  std::vector<uint8_t> img(Image24(kSeqW, kSeqH));
  for (int y = 0; y < kSeqH; ++y)
    for (int x = 0; x < kSeqW; ++x) {
      uint8_t* p = &img[Stride24(kSeqW) * y + 3 * x];
      if (y < 8) {
        p[0] = p[1] = p[2] = (seq >> (x / 8)) & 1 ? 255 : 0;
      } else {
        p[0] = static_cast<uint8_t>(x * 2);
        p[1] = static_cast<uint8_t>(y * 4);
        p[2] = 160;
      }
    }
  return img;
}

inline std::vector<uint8_t> SeqJpeg(unsigned seq) {
  const auto img = SeqPicture(seq);
  tjhandle tj = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  std::vector<uint8_t> jpeg;
  if (tjCompress2(tj, img.data(), kSeqW, static_cast<int>(Stride24(kSeqW)), kSeqH, TJPF_BGR, &out, &size, TJSAMP_444,
                  90, 0) == 0)
    jpeg.assign(out, out + size);
  tjFree(out);
  tjDestroy(tj);
  return jpeg;
}

// The number a delivered picture spells; -1 when a block is neither black nor white.
inline int SeqOf(const std::vector<uint8_t>& bgr) {
  int seq = 0;
  for (int bit = 0; bit < 16; ++bit) {
    const uint8_t* p = &bgr[Stride24(kSeqW) * 4 + 3 * (bit * 8 + 4)];
    const int v = (p[0] + p[1] + p[2]) / 3;
    if (v > 200)
      seq |= 1 << bit;
    else if (v > 55)
      return -1;
  }
  return seq;
}

inline const char kMultipartHead[] =
    "HTTP/1.0 200 OK\r\nContent-Type: multipart/x-mixed-replace; boundary=frame\r\nCache-Control: no-cache\r\n\r\n";

// One part of a multipart stream; without a length it ends at the next boundary.
inline std::string Part(const std::vector<uint8_t>& data, bool withLength = true) {
  std::string out = "--frame\r\nContent-Type: image/jpeg\r\n";
  if (withLength) out += "Content-Length: " + std::to_string(data.size()) + "\r\n";
  out += "\r\n";
  out.append(data.begin(), data.end());
  return out + "\r\n";
}

}  // namespace brinet::test
