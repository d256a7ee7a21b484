// FFmpeg's RTSP client reaches a camera only through this relay on loopback.
// The relay connects to the camera itself (its name resolved within the
// deadline), passes requests, replies and interleaved packets through, and
// hangs up on what would send the client elsewhere (a redirect) or swamp it
// (a reply head or body past its bound). It counts the interleaved RTP
// packets that do not follow the one before on their channel (lost,
// repeated, out of order), which FFmpeg passes on as they come. A camera
// that pushes to the library (FFmpeg listening) comes through the relay
// too, held to the same bounds.
#pragma once

#include <atomic>
#include <string>
#include <thread>

#include "net_io.h"

namespace brinet {

class RtspGuard {
 public:
  ~RtspGuard() { Stop(); }
  // The URL for FFmpeg in place of url (rtsp://[user@]host[:port]/path);
  // empty when the camera cannot be reached before the deadline.
  std::string Start(const std::string& url, Deadline until, const AbortCheck& abort);
  // For a camera that pushes: the URL for FFmpeg to listen at in place of
  // url (rtsp://host[:port]/path, the address to take the camera at), to
  // which the relay passes the first camera that comes before the deadline;
  // empty when url's address cannot be listened at.
  std::string Listen(const std::string& url, Deadline until, const AbortCheck& abort);
  void Stop();
  // The camera sent a redirect, which was refused.
  bool refused() const { return refused_; }
  // RTP packets out of sequence so far, over every connection.
  uint64_t breaks() const { return breaks_; }

 private:
  void Relay();
  // A camera that pushes, then FFmpeg's listener at port, before the deadline.
  void TakePusher(int port, Deadline until);
  void Pass(int client);
  bool FromCamera(std::string& buf);
  void CheckSequence(const std::string& packet);

  // The relay thread's: the last sequence number on each channel, once seen.
  uint16_t lastSeq_[256]{};
  bool seen_[256]{};
  std::atomic<uint64_t> breaks_{0};

  std::string url_;
  int listener_ = -1;
  std::atomic<int> camera_{-1}, client_{-1};
  std::atomic<bool> stop_{false}, refused_{false};
  std::thread thread_;  // relays; Start to Stop
};

}  // namespace brinet
