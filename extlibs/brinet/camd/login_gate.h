// The waits that make guessing the control channel's token slow, kept per
// peer address (an IPv6 peer by its /64 network): each address's proofs are
// checked one at a time, the next one waiting longer after each wrong one
// (100 ms doubling up to 1.6 s); only a few of an address's proofs may wait
// at once; and the addresses without a login of their own share a small
// budget of checks a second. A peer's login waits for its own address's
// failures only, and for the shared budget only while it has not logged in
// before.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace camd {

class LoginGate {
 public:
  using Clock = std::chrono::steady_clock;
  enum Result { kRight, kWrong, kBusy };

  // Proofs of one address waiting at once; more are turned away unchecked.
  static constexpr int kParallel = 4;
  // The shared budget: checks at once, and checks a second after that.
  static constexpr double kBurst = 10, kPerSecond = 5;
  // The longest a proof waits for its turn before it is turned away.
  static constexpr int kMaxWaitMs = 5000;
  static constexpr size_t kMaxAddresses = 4096;

  // check() tells whether the proof holds; it is called once the proof's
  // turn has come (never for kBusy), with the gate's lock held.
  Result Check(const std::string& address, const std::function<bool()>& check, const std::atomic<bool>& stop);
  // Wrong proofs in a row of an address.
  int Failures(const std::string& address);

 private:
  struct Peer {
    int failures = 0;
    int waiting = 0;
    bool known = false;  // its last proof was right
    Clock::time_point next{};
    Clock::time_point used{};
  };
  // With lock_ held.
  Peer& PeerOf(const std::string& address, Clock::time_point now);
  void Refill(Clock::time_point now);

  std::mutex lock_;  // guards peers_ and the budget
  std::condition_variable turn_;
  std::map<std::string, Peer> peers_;
  double budget_ = kBurst;
  Clock::time_point refilled_ = Clock::now();
};

}  // namespace camd
