// One accepting thread and a bounded set of connection threads, all ended by Stop.
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <thread>

namespace camd {

enum ConnPhase { kPending, kEstablished, kPushedOut };

// A peer idle this long may give its slot to a new one when all are taken.
constexpr int64_t kYieldIdleMs = 1000;

inline int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// What a connection's thread is told and tells: stop when the server stops;
// Establish once the peer has said what it wants (a handshake, a request):
// false when the peer was pushed out for a new one before that. Idle marks an
// established peer that waits without asking anything (its slot can go to a
// new peer when all are taken), Busy one that may not be pushed out.
struct ConnState {
  const std::atomic<bool>& stop;
  std::atomic<int>& phase;
  std::atomic<int64_t>& idleSince;  // ms, 0: not to be pushed out
  bool Establish() {
    int expected = kPending;
    return phase.compare_exchange_strong(expected, kEstablished) || expected == kEstablished;
  }
  void Idle() {
    if (!idleSince.load()) idleSince = NowMs();
  }
  void Busy() { idleSince = 0; }
};

class AcceptLoop {
 public:
  ~AcceptLoop() { Stop(); }
  // serve(fd, state) runs on its own thread per connection; the loop closes fd
  // after it. When all slots are taken, a new peer pushes out the oldest one
  // that has not yet said what it wants, else the one idle longest (for a
  // second at least): silent and idle peers cannot hold the slots.
  void Start(int listenFd, size_t maxConnections, std::function<void(int, ConnState&)> serve) {
    fd_ = listenFd;
    stop_ = false;
    thread_ = std::thread([this, maxConnections, serve = std::move(serve)] {
      while (!stop_) {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, 100) != 1) {
          // Ended connections are closed soon, not only when the next peer comes.
          std::lock_guard<std::mutex> hold(lock_);
          Reap();
          continue;
        }
        const int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) continue;
        timeval tv{5, 0};  // a peer that stops reading is dropped
        setsockopt(c, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
        std::lock_guard<std::mutex> hold(lock_);
        Reap();
        if (Live() >= maxConnections && !PushOutSilent()) {
          close(c);
          continue;
        }
        auto& slot = conns_.emplace_back();
        slot.fd = c;
        slot.thread = std::thread([this, c, &slot, serve] {
          ConnState state{stop_, slot.phase, slot.idleSince};
          serve(c, state);
          shutdown(c, SHUT_RDWR);  // the peer sees the end now
          slot.done = true;        // closed after the join, so the number is not reused early
        });
      }
    });
  }

  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    std::lock_guard<std::mutex> hold(lock_);
    for (auto& c : conns_) shutdown(c.fd, SHUT_RDWR);
    for (auto& c : conns_) {
      if (c.thread.joinable()) c.thread.join();
      close(c.fd);
    }
    conns_.clear();
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  struct Conn {
    int fd = -1;
    std::atomic<bool> done{false};
    std::atomic<int> phase{kPending};
    std::atomic<int64_t> idleSince{0};
    std::thread thread;
  };
  // With lock_ held.
  void Reap() {
    for (auto it = conns_.begin(); it != conns_.end();) {
      if (it->done) {
        it->thread.join();
        close(it->fd);
        it = conns_.erase(it);
      } else {
        ++it;
      }
    }
  }
  size_t Live() const {
    size_t n = 0;
    for (const auto& c : conns_) n += c.phase == kPushedOut ? 0 : 1;
    return n;
  }
  bool PushOutSilent() {
    for (auto& c : conns_) {
      int expected = kPending;
      if (!c.phase.compare_exchange_strong(expected, kPushedOut)) continue;
      shutdown(c.fd, SHUT_RDWR);  // its thread sees the end and finishes
      return true;
    }
    Conn* idlest = nullptr;
    const int64_t now = NowMs();
    for (auto& c : conns_) {
      const int64_t since = c.idleSince.load();
      if (c.phase != kEstablished || !since || now - since < kYieldIdleMs) continue;
      if (!idlest || since < idlest->idleSince.load()) idlest = &c;
    }
    if (!idlest) return false;
    idlest->phase = kPushedOut;
    shutdown(idlest->fd, SHUT_RDWR);
    return true;
  }

  int fd_ = -1;
  std::atomic<bool> stop_{false};
  std::thread thread_;  // accepts; Start to Stop
  std::mutex lock_;     // guards conns_
  std::list<Conn> conns_;
};

}  // namespace camd
