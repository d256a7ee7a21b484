// The control channel of brinet-camd: one text line a request and a reply
// over TCP, no line longer than 4 KiB (a longer one is a protocol error: the
// server answers ERR and hangs up).
//
//   (server)                  BRINET-CAMD 2 <nonce>            (on connecting)
//   HELLO <proof> <server>    OK brinet-camd 2 | ERR denied | ERR busy
//   HELLO -                   (without a token)                 (first, within 3 s)
// The proof is HMAC-SHA256 of "brinet-camd:2:" + nonce + ":" + server keyed
// with the shared token, in hex, where server is the address and port the
// client connected to ("a.b.c.d:port", "[v6]:port"): the token itself never
// crosses the network, and a proof made for one server is refused by every
// other (a server the client was sent to cannot pass another's nonce on and
// log in there with the answer). A server reached through a port forward is
// told the forward's address. A client with a token does not log in to a
// server of version 1, whose proofs name no server; BUSY: the proof was not
// checked (too many of its address wait).
//   DEVICE                    name/model/serial/flag/stream/res/param lines, then END
//   GET <code>                OK <value> | ERR <code>
//   PUT <code> <value>        OK | ERR <code>
//   CODECS                    OK <fourcc> ...
//   WATCH                     OK, then "EVENT <code> <value>" for every change
// With a token, the stream URL of DEVICE carries a ticket that admits the
// stream while this control connection lasts.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "brinet/strelnet.h"
#include "net_io.h"

namespace brinet {

constexpr size_t kMaxLine = 4096;
// The time a peer has for its first words: the handshake, a stream's request.
constexpr int kGreetingMs = 3000;

// Equal texts, compared in a time that does not depend on where they differ.
bool TokenEqual(const std::string& a, const std::string& b);
// 16 random bytes in hex.
std::string NewNonce();
// The proof for a server at server ("host:port" as EndpointText gives it).
std::string TokenProof(const std::string& token, const std::string& nonce, const std::string& server);

// A socket read and written by lines.
class LineConn {
 public:
  enum Status { kLine, kTimeout, kClosed, kTooLong };

  explicit LineConn(int fd = -1) : fd_(fd) {}
  ~LineConn();
  LineConn(const LineConn&) = delete;
  LineConn& operator=(const LineConn&) = delete;
  int fd() const { return fd_; }
  void Reset(int fd);
  // Gives the descriptor up without closing it.
  int Release() {
    const int f = fd_;
    fd_ = -1;
    return f;
  }
  // The next line without its line ending. kTooLong: more than kMaxLine bytes
  // came without one; the connection cannot be read on.
  Status ReadLine(std::string* line, Deadline until);
  Status ReadLine(std::string* line, int timeoutMs) { return ReadLine(line, After(timeoutMs)); }
  bool WriteLine(const std::string& line);
  void Shutdown();
  // Polled while a read waits; true ends it as if the peer had gone.
  void SetAbort(AbortCheck abort) { abort_ = std::move(abort); }

 private:
  int fd_;
  std::string buf_;
  AbortCheck abort_;
};

// Reads the server's greeting on a new connection and answers it; true once
// the server took the answer.
bool Handshake(LineConn& c, const std::string& token, Deadline until);

struct CamdDevice {
  std::string name, model, serial, stream;
  uint32_t flag = 0;
  std::vector<std::pair<int, int>> resolutions;
  StrelnetParamRange range[STRELNET_PARA_COUNT]{};
};

// The library's side of the channel. A connection that drops (the server
// restarted) is made again on the next request, at most once per back-off of
// 100 ms doubling up to 2 s while the server stays away.
class ControlClient {
 public:
  ~ControlClient();
  // Connects and shakes hands before the deadline.
  bool Connect(const std::string& hostPort, const std::string& token, int timeoutMs, Deadline until);
  bool FetchDevice(CamdDevice* out, Deadline until);
  bool FetchDevice(CamdDevice* out) { return FetchDevice(out, After(timeoutMs_)); }
  int Get(int code, int* value);
  int Put(int code, int value);
  std::vector<uint32_t> Codecs();
  // A second connection whose thread calls onChange(code, value) for each
  // change; after a drop it connects and watches again, with the back-off.
  void Watch(std::function<void(int, int)> onChange);
  // Ends what any request waits for, and fails the requests after it.
  void Cancel() { cancelled_ = true; }
  void Close();

 private:
  bool Dial(Deadline until);
  bool Exchange(const std::string& line, std::string* reply);

  std::string hostPort_, token_;
  int timeoutMs_ = 2000;
  std::mutex lock_;  // guards conn_ and the back-off: one request at a time
  LineConn conn_;
  Deadline retryAt_{};
  int backoffMs_ = 100;
  std::atomic<bool> cancelled_{false};
  // What the watching thread uses, shared with it: a callback may close the
  // camera, and so this client, on that very thread.
  struct WatchState {
    std::mutex lock;  // guards conn's descriptor against Close
    std::condition_variable wake;
    LineConn conn;
    bool stop = false;
  };
  std::shared_ptr<WatchState> watch_;
  std::thread watcher_;  // reads watch_->conn; ends when Close stops it
};

}  // namespace brinet
