/*
 * Speaks the line protocol of a brinet-camd control channel: a greeting with a nonce, a login,
 * then text requests and their replies. LineConn cuts the byte stream into lines, and
 * ControlClient sends its requests over one connection, holding lock_ so that a reply belongs to
 * the request just sent. Watch opens a second connection on its own thread, which keeps change
 * events out of the replies. Connect has to come first because it stores the address and token
 * both connections use; Close ends both.
 */
#include "control.h"

#include <poll.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <sstream>

#include "guard.h"
#include "log.h"

extern "C" {
#include <libavutil/hmac.h>
}

namespace brinet {

// The loop runs to the longer length and does not stop at the first mismatch. Padding with zeros
// alone would make "a" equal to "a" plus a zero byte, so a length difference sets diff from the
// start.
bool TokenEqual(const std::string& a, const std::string& b) {
  unsigned diff = a.size() == b.size() ? 0u : 1u;
  const size_t n = std::max(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
    const unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
    diff |= static_cast<unsigned>(x ^ y);
  }
  return diff == 0;
}

namespace {

std::string Hex(const uint8_t* p, size_t n) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    out += kDigits[p[i] >> 4];
    out += kDigits[p[i] & 15];
  }
  return out;
}

}  // namespace

// Both reads share one deadline. Without a token it sends "HELLO -" and leaves it to the server to
// accept or refuse.
bool Handshake(LineConn& c, const std::string& token, Deadline until) {
  std::string greeting, reply;
  if (c.ReadLine(&greeting, until) != LineConn::kLine) return false;
  std::istringstream in(greeting);
  std::string name, version, nonce;
  if (!(in >> name >> version >> nonce) || name != "BRINET-CAMD") return false;
  std::string hello = "HELLO -";
  if (!token.empty()) {
    // The same text goes into the proof and, readable, behind it, since the proof alone does not
    // reveal which address it was made for.
    const std::string server = EndpointText(c.fd(), false);
    // Leaves before anything derived from the token is sent.
    if (version == "1") {
      Log("%s: a camera server of version 1 cannot be sent a proof bound to it: no login", server.c_str());
      return false;
    }
    if (server.empty()) return false;
    hello = "HELLO " + TokenProof(token, nonce, server) + " " + server;
  }
  return c.WriteLine(hello) && c.ReadLine(&reply, until) == LineConn::kLine && reply.rfind("OK", 0) == 0;
}

std::string NewNonce() {
  uint8_t b[16] = {0};
  size_t got = 0;
  // getrandom may deliver fewer bytes than asked for, so the loop asks for the rest.
  while (got < sizeof b) {
    const ssize_t n = getrandom(b + got, sizeof b - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  return Hex(b, sizeof b);
}

// HMAC-SHA256 with the token as key, so the token itself is never part of the result. Both ends
// must build the message byte for byte alike. The result is 64 hex digits, or empty when the
// calculation fails.
std::string TokenProof(const std::string& token, const std::string& nonce, const std::string& server) {
  AVHMAC* h = av_hmac_alloc(AV_HMAC_SHA256);
  if (!h) return {};
  uint8_t mac[32];
  const std::string msg = "brinet-camd:2:" + nonce + ":" + server;
  const int n = av_hmac_calc(h, reinterpret_cast<const uint8_t*>(msg.data()), static_cast<unsigned>(msg.size()),
                             reinterpret_cast<const uint8_t*>(token.data()), static_cast<unsigned>(token.size()), mac,
                             sizeof mac);
  av_hmac_free(h);
  return n == 32 ? Hex(mac, sizeof mac) : std::string();
}

LineConn::~LineConn() { Reset(-1); }

// Takes ownership of fd and closes the one held before. Buffered bytes go too, or they would be
// read as answers from the new connection.
void LineConn::Reset(int fd) {
  if (fd_ >= 0) close(fd_);
  fd_ = fd;
  buf_.clear();
}

// Wakes a reader on another thread but keeps the descriptor open, so its number cannot be reused
// while that reader still holds it.
void LineConn::Shutdown() {
  if (fd_ >= 0) shutdown(fd_, SHUT_RDWR);
}

// Bytes behind the newline stay in buf_, so lines that arrive together come out one per call. A
// buffered line is returned even after the deadline. On kTimeout a half-received line is kept, and
// the caller may simply call again.
LineConn::Status LineConn::ReadLine(std::string* line, Deadline until) {
  for (;;) {
    const auto nl = buf_.find('\n');
    if (nl != std::string::npos && nl <= kMaxLine) {
      *line = buf_.substr(0, nl);
      if (!line->empty() && line->back() == '\r') line->pop_back();
      buf_.erase(0, nl + 1);
      return kLine;
    }
    // Checked before more is received, so the buffer never grows beyond kMaxLine plus one chunk.
    if (nl != std::string::npos || buf_.size() > kMaxLine) return kTooLong;
    if (fd_ < 0 || (abort_ && abort_())) return kClosed;
    const int left = MsLeft(until);
    if (left <= 0) return kTimeout;
    pollfd p{fd_, POLLIN, 0};
    // With an abort check the wait is cut into slices: with 5000 ms left it polls for 100 ms, then
    // asks abort_ again.
    const int r = poll(&p, 1, abort_ ? std::min(100, left) : left);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return kClosed;
    if (r == 0) continue;
    char chunk[1024];
    const ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return kClosed;
    buf_.append(chunk, static_cast<size_t>(n));
  }
}

// The line must not contain a newline itself, or the server would see two requests.
bool LineConn::WriteLine(const std::string& line) {
  const std::string out = line + "\n";
  return fd_ >= 0 && SendAll(fd_, out.data(), out.size());
}

ControlClient::~ControlClient() { Close(); }

// The settings are stored even when dialling fails, so a later request can connect by itself.
bool ControlClient::Connect(const std::string& hostPort, const std::string& token, int timeoutMs, Deadline until) {
  std::lock_guard<std::mutex> hold(lock_);
  hostPort_ = hostPort;
  token_ = token;
  timeoutMs_ = timeoutMs;
  return Dial(until);
}

// With lock_ held: a new connection, unless the last attempt failed less than
// the back-off ago.
bool ControlClient::Dial(Deadline until) {
  conn_.Reset(-1);
  // Within the back-off a request fails at once, instead of each one waiting out the timeout of a
  // dead server.
  if (Clock::now() < retryAt_ || cancelled_) return false;
  const AbortCheck cancelled = [this] { return cancelled_.load(); };
  conn_.SetAbort(cancelled);
  conn_.Reset(ConnectTcp(hostPort_, until, cancelled));
  if (conn_.fd() >= 0 && Handshake(conn_, token_, until)) {
    backoffMs_ = 100;
    retryAt_ = {};
    return true;
  }
  conn_.Reset(-1);
  retryAt_ = After(backoffMs_);
  // Counted from a successful login, failures in a row block new attempts for 100, 200, 400, 800,
  // 1600 and then 2000 ms.
  backoffMs_ = std::min(backoffMs_ * 2, 2000);
  return false;
}

// With lock_ held: one request and its reply line. A connection the server
// closed (it restarted) is made again once.
bool ControlClient::Exchange(const std::string& line, std::string* reply) {
  // A request can reach the server twice when the connection drops before the reply. Those sent
  // here read state or set absolute values, so a repeat leads to the same state.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (conn_.fd() < 0 && !Dial(After(timeoutMs_))) return false;
    const bool sent = conn_.WriteLine(line);
    const LineConn::Status st = sent ? conn_.ReadLine(reply, timeoutMs_) : LineConn::kClosed;
    if (st == LineConn::kLine) return true;
    // Also needed after a timeout: a late reply would be taken as the answer to the next request.
    conn_.Reset(-1);
    if (st != LineConn::kClosed) return false;  // a server that does not answer is not asked again now
  }
  return false;
}

// Reads "key value" lines up to END. When it returns false, *out may be partly filled.
bool ControlClient::FetchDevice(CamdDevice* out, Deadline until) {
  std::lock_guard<std::mutex> hold(lock_);
  std::string l;
  // The first line through Exchange, which reconnects when needed.
  if (!Exchange("DEVICE", &l)) return false;
  *out = CamdDevice{};
  // A parameter the server does not mention stays disabled.
  for (auto& r : out->range) r = StrelnetParamRange{1, 0, 0, 0};
  for (int lines = 0; lines < 1000; ++lines) {
    if (lines > 0 && conn_.ReadLine(&l, until) != LineConn::kLine) {
      conn_.Reset(-1);
      return false;
    }
    if (l == "END") return true;
    // Only the first space splits, so "name Bench camera" gives "Bench camera"; a line without a
    // space is all key.
    const auto sp = l.find(' ');
    const std::string key = l.substr(0, sp), rest = sp == std::string::npos ? "" : l.substr(sp + 1);
    std::istringstream in(rest);
    if (key == "name")
      out->name = rest;
    else if (key == "model")
      out->model = rest;
    else if (key == "serial")
      out->serial = rest;
    else if (key == "stream")
      out->stream = rest;
    else if (key == "flag")
      in >> out->flag;
    else if (key == "res") {
      int w = 0, h = 0;
      if (in >> w >> h && w > 0 && h > 0 && out->resolutions.size() < STRELNET_MAX_RESOLUTION)
        out->resolutions.emplace_back(w, h);
    } else if (key == "param") {
      // The code comes from the network and is used as an array index, hence the range check.
      int code = -1;
      StrelnetParamRange r{};
      if (in >> code >> r.disabled >> r.min >> r.max >> r.def && code >= 0 && code < STRELNET_PARA_COUNT)
        out->range[code] = r;
    }
    // ReadLine hands out buffered lines without looking at the clock, so a fast endless reply is
    // stopped here.
    if (Clock::now() >= until) break;
  }
  conn_.Reset(-1);  // the rest of an endless reply would be read as answers
  return false;
}

int ControlClient::Get(int code, int* value) {
  std::lock_guard<std::mutex> hold(lock_);
  std::string reply;
  if (!Exchange("GET " + std::to_string(code), &reply)) return STRELNET_E_FAIL;
  std::istringstream in(reply);
  std::string ok;
  long long v = 0;
  if (in >> ok >> v && ok == "OK") {
    *value = static_cast<int>(v);
    return STRELNET_OK;
  }
  // "ERR -3" returns -3. A code that is not negative becomes STRELNET_E_FAIL, because "ERR 0"
  // would otherwise read as success.
  return ok == "ERR" && v < 0 ? static_cast<int>(v) : STRELNET_E_FAIL;
}

int ControlClient::Put(int code, int value) {
  std::lock_guard<std::mutex> hold(lock_);
  std::string reply;
  if (!Exchange("PUT " + std::to_string(code) + " " + std::to_string(value), &reply)) return STRELNET_E_FAIL;
  if (reply == "OK") return STRELNET_OK;
  std::istringstream in(reply);
  std::string err;
  long long v = 0;
  return in >> err >> v && v < 0 ? static_cast<int>(v) : STRELNET_E_FAIL;
}

std::vector<uint32_t> ControlClient::Codecs() {
  std::lock_guard<std::mutex> hold(lock_);
  std::vector<uint32_t> out;
  std::string reply;
  if (!Exchange("CODECS", &reply)) return out;
  std::istringstream in(reply);
  std::string word;
  if (!(in >> word) || word != "OK") return out;
  while (in >> word && out.size() < 64) {
    // The first character lands in the lowest byte and short words are padded with spaces: "H26"
    // becomes 0x20363248. Characters after the fourth are ignored.
    uint32_t cc = 0;
    for (size_t i = 0; i < 4; ++i)
      cc |= static_cast<uint32_t>(i < word.size() ? static_cast<unsigned char>(word[i]) : ' ') << (8 * i);
    out.push_back(cc);
  }
  return out;
}

// Does nothing while a watch exists; Close clears it for a new one. onChange runs on the watch
// thread.
void ControlClient::Watch(std::function<void(int, int)> onChange) {
  if (watch_) return;
  auto state = std::make_shared<WatchState>();
  watch_ = state;
  std::string hostPort, token;
  int timeoutMs;
  {
    std::lock_guard<std::mutex> hold(lock_);
    hostPort = hostPort_;
    token = token_;
    timeoutMs = timeoutMs_;
  }
  // The thread uses only its own copies: the client may be gone before it ends.
  watcher_ = std::thread([state, hostPort, token, timeoutMs, onChange = std::move(onChange)] {
    GuardVoid("control watch", [&] {
      const AbortCheck stopped = [&] {
        std::lock_guard<std::mutex> hold(state->lock);
        return state->stop;
      };
      int backoff = 100;
      for (bool first = true;; first = false) {
        // The first attempt starts at once. Later ones wait on the condition, so Close can cut the
        // back-off short.
        if (!first) {
          std::unique_lock<std::mutex> hold(state->lock);
          if (state->wake.wait_for(hold, std::chrono::milliseconds(backoff), [&] { return state->stop; })) return;
          backoff = std::min(backoff * 2, 2000);
        }
        const int fd = ConnectTcp(hostPort, After(timeoutMs), stopped);
        {
          std::lock_guard<std::mutex> hold(state->lock);
          // Close may have run during the connect, when its shutdown could not reach this new
          // socket. Testing stop under the lock that also covers the hand-over closes that gap.
          if (state->stop) {
            if (fd >= 0) close(fd);
            return;
          }
          state->conn.Reset(fd);
        }
        LineConn& c = state->conn;
        std::string line;
        if (fd < 0 || !Handshake(c, token, After(timeoutMs)) || !c.WriteLine("WATCH") ||
            c.ReadLine(&line, timeoutMs) != LineConn::kLine || line != "OK")
          continue;
        backoff = 100;
        for (;;) {
          // Silence is normal here, so a timeout only serves to look at the stop flag.
          const LineConn::Status st = c.ReadLine(&line, 500);
          if (st == LineConn::kTimeout) {
            if (stopped()) return;
            continue;
          }
          if (st != LineConn::kLine) {
            Log("%s: watch connection %s", hostPort.c_str(), st == LineConn::kTooLong ? "sent an overlong line" : "lost");
            break;
          }
          std::istringstream in(line);
          std::string word;
          int code = 0, value = 0;
          // stopped() releases the lock before onChange runs, so the callback may itself call
          // Close.
          if (in >> word >> code >> value && word == "EVENT" && !stopped()) onChange(code, value);
        }
      }
    });
  });
}

void ControlClient::Close() {
  if (watch_) {
    std::lock_guard<std::mutex> hold(watch_->lock);
    // The flag is set before the two wake-ups: shutdown ends a pending read, notify_all ends a
    // back-off, and both then find stop set.
    watch_->stop = true;
    watch_->conn.Shutdown();
    watch_->wake.notify_all();
  }
  if (watcher_.joinable()) {
    // Called from onChange, Close runs on the watch thread, which cannot join itself. The detached
    // thread goes on with its own reference to the state.
    if (watcher_.get_id() == std::this_thread::get_id())
      watcher_.detach();
    else
      watcher_.join();
  }
  watch_.reset();
  std::lock_guard<std::mutex> hold(lock_);
  conn_.Reset(-1);
}

}  // namespace brinet
