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

class AcceptLoop {
 public:
  ~AcceptLoop() { Stop(); }
  // serve(fd, stop) runs on its own thread per connection; the loop closes fd after it.
  void Start(int listenFd, size_t maxConnections, std::function<void(int, const std::atomic<bool>&)> serve) {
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
        if (conns_.size() >= maxConnections) {
          close(c);
          continue;
        }
        auto& slot = conns_.emplace_back();
        slot.fd = c;
        slot.thread = std::thread([this, c, &slot, serve] {
          serve(c, stop_);
          slot.done = true;  // closed after the join, so the number is not reused early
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
    std::thread thread;
  };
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

  int fd_ = -1;
  std::atomic<bool> stop_{false};
  std::thread thread_;  // accepts; Start to Stop
  std::mutex lock_;     // guards conns_
  std::list<Conn> conns_;
};

}  // namespace camd
