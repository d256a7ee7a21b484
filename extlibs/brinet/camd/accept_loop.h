// One accepting thread and a bounded set of connection threads, all ended by Stop.
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <list>
#include <mutex>
#include <thread>

namespace camd {

enum ConnPhase { kPending, kEstablished, kPushedOut };

// What a connection's thread is told and tells: stop when the server stops;
// Establish once the peer has said what it wants (a handshake, a request):
// false when the peer was pushed out for a new one before that.
struct ConnState {
  const std::atomic<bool>& stop;
  std::atomic<int>& phase;
  bool Establish() {
    int expected = kPending;
    return phase.compare_exchange_strong(expected, kEstablished) || expected == kEstablished;
  }
};

class AcceptLoop {
 public:
  ~AcceptLoop() { Stop(); }
  // serve(fd, state) runs on its own thread per connection; the loop closes fd
  // after it. When all slots are taken, a new peer pushes out the oldest one
  // that has not yet said what it wants: silent peers cannot hold the slots.
  void Start(int listenFd, size_t maxConnections, std::function<void(int, ConnState&)> serve) {
    fd_ = listenFd;
    stop_ = false;
    thread_ = std::thread([this, maxConnections, serve = std::move(serve)] {
      while (!stop_) {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, 100) != 1) continue;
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
          ConnState state{stop_, slot.phase};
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
    return false;
  }

  int fd_ = -1;
  std::atomic<bool> stop_{false};
  std::thread thread_;  // accepts; Start to Stop
  std::mutex lock_;     // guards conns_
  std::list<Conn> conns_;
};

}  // namespace camd
