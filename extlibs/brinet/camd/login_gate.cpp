/*
 * Decides when a login proof may be checked, and runs the check itself. Check finds the address's
 * record through PeerOf, then loops until the address's own delay has passed and, for an address
 * whose last proof was not right, the shared budget holds a whole check. One lock covers records,
 * budget and the check, and is released only while a proof waits on turn_. The result then sets
 * the address's next delay.
 */
#include "login_gate.h"

#include <algorithm>

namespace camd {

void LoginGate::Refill(Clock::time_point now) {
  const double seconds = std::chrono::duration<double>(now - refilled_).count();
  budget_ = std::min(kBurst, budget_ + seconds * kPerSecond);
  refilled_ = now;
}

LoginGate::Peer& LoginGate::PeerOf(const std::string& address, Clock::time_point now) {
  auto it = peers_.find(address);
  if (it != peers_.end()) return it->second;
  // Records with a waiting proof are never evicted, because Check holds a reference to them across
  // its wait. If all of them wait, the map grows past the limit.
  if (peers_.size() >= kMaxAddresses) {
    // The address heard from longest ago, of those with no proof waiting.
    auto oldest = peers_.end();
    for (auto p = peers_.begin(); p != peers_.end(); ++p)
      if (!p->second.waiting && (oldest == peers_.end() || p->second.used < oldest->second.used)) oldest = p;
    if (oldest != peers_.end()) peers_.erase(oldest);
  }
  Peer& p = peers_[address];
  p.used = now;
  return p;
}

LoginGate::Result LoginGate::Check(const std::string& address, const std::function<bool()>& check,
                                   const std::atomic<bool>& stop) {
  std::unique_lock<std::mutex> hold(lock_);
  const Clock::time_point arrived = Clock::now();
  Peer& p = PeerOf(address, arrived);
  if (p.waiting >= kParallel) return kBusy;
  ++p.waiting;
  const Clock::time_point giveUp = arrived + std::chrono::milliseconds(kMaxWaitMs);
  for (;;) {
    const Clock::time_point now = Clock::now();
    Refill(now);
    // Evaluated anew each round, as another proof of the same address may have changed next and
    // known meanwhile.
    const bool turn = now >= p.next, budget = p.known || budget_ >= 1;
    if (turn && budget) break;
    if (stop || now >= giveUp) {
      --p.waiting;
      return kBusy;
    }
    // Woken by another proof's end, else at the turn or the next check of the budget.
    Clock::time_point wake = turn ? now + std::chrono::milliseconds(static_cast<int>(1000 / kPerSecond)) : p.next;
    // The 100 ms cap bounds how long a set stop flag goes unnoticed.
    turn_.wait_until(hold, std::min({wake, giveUp, now + std::chrono::milliseconds(100)}));
  }
  const Clock::time_point now = Clock::now();
  if (!p.known) budget_ -= 1;
  const bool right = check();
  --p.waiting;
  p.used = now;
  if (right) {
    if (!p.known) budget_ = std::min(kBurst, budget_ + 1);  // a right proof costs the others nothing
    p.failures = 0;
    p.known = true;
    p.next = now;
  } else {
    ++p.failures;
    p.known = false;
    // failures is already at least 1 here, so the first wrong proof costs 50 << 1 = 100 ms and the
    // fifth and later ones 1600 ms.
    p.next = now + std::chrono::milliseconds(50 << std::min(p.failures, 5));
  }
  turn_.notify_all();
  return right ? kRight : kWrong;
}

int LoginGate::Failures(const std::string& address) {
  std::lock_guard<std::mutex> hold(lock_);
  auto it = peers_.find(address);
  return it == peers_.end() ? 0 : it->second.failures;
}

}  // namespace camd
