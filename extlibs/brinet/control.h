// The control channel of brinet-camd: one text line a request and a reply
// over TCP.
//
//   (server)                  BRINET-CAMD 1 <nonce>            (on connecting)
//   HELLO <proof or ->        OK brinet-camd 1 | ERR denied     (first, always)
// The proof is HMAC-SHA256 of "brinet-camd:" + nonce keyed with the shared
// token, in hex: the token itself never crosses the network.
//   DEVICE                    name/model/serial/flag/stream/res/param lines, then END
//   GET <code>                OK <value> | ERR <code>
//   PUT <code> <value>        OK | ERR <code>
//   CODECS                    OK <fourcc> ...
//   WATCH                     OK, then "EVENT <code> <value>" for every change
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "brinet/strelnet.h"

namespace brinet {

// host:port, [v6]:port; -1 when it cannot be connected within the time.
int ConnectTcp(const std::string& hostPort, int timeoutMs);
bool IsLoopbackHost(const std::string& host);
// Equal texts, compared in a time that does not depend on where they differ.
bool TokenEqual(const std::string& a, const std::string& b);
// 16 random bytes in hex.
std::string NewNonce();
std::string TokenProof(const std::string& token, const std::string& nonce);

// A socket read and written by lines.
class LineConn {
 public:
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
  // False on a timeout, a closed peer or a line longer than 4096 bytes.
  bool ReadLine(std::string* line, int timeoutMs);
  bool WriteLine(const std::string& line);
  void Shutdown();
  bool eof() const { return eof_; }

 private:
  int fd_;
  bool eof_ = false;
  std::string buf_;
};

struct CamdDevice {
  std::string name, model, serial, stream;
  uint32_t flag = 0;
  std::vector<std::pair<int, int>> resolutions;
  StrelnetParamRange range[STRELNET_PARA_COUNT]{};
};

class ControlClient {
 public:
  ~ControlClient();
  bool Connect(const std::string& hostPort, const std::string& token, int timeoutMs);
  bool FetchDevice(CamdDevice* out);
  int Get(int code, int* value);
  int Put(int code, int value);
  std::vector<uint32_t> Codecs();
  // A second connection whose thread calls onChange(code, value) for each change.
  bool Watch(std::function<void(int, int)> onChange);
  void Close();

 private:
  bool Request(const std::string& line, std::string* reply);

  std::string hostPort_, token_;
  int timeoutMs_ = 2000;
  std::mutex lock_;  // guards conn_: one request at a time
  LineConn conn_;
  // What the watching thread uses, shared with it: a callback may close the
  // camera, and so this client, on that very thread.
  struct WatchState {
    LineConn conn;
    std::atomic<bool> stop{false};
  };
  std::shared_ptr<WatchState> watch_;
  std::thread watcher_;  // reads watch_->conn; ends when Close shuts the socket
};

}  // namespace brinet
