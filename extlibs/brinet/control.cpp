#include "control.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <sstream>

extern "C" {
#include <libavutil/hmac.h>
}

namespace brinet {

namespace {

bool SplitHostPort(const std::string& hp, std::string* host, std::string* port) {
  if (!hp.empty() && hp[0] == '[') {
    const auto close = hp.find(']');
    if (close == std::string::npos || close + 2 > hp.size() || hp[close + 1] != ':') return false;
    *host = hp.substr(1, close - 1);
    *port = hp.substr(close + 2);
  } else {
    const auto colon = hp.rfind(':');
    if (colon == std::string::npos) return false;
    *host = hp.substr(0, colon);
    *port = hp.substr(colon + 1);
  }
  return !host->empty() && !port->empty();
}

}  // namespace

bool IsLoopbackHost(const std::string& host) {
  if (host == "localhost" || host == "::1") return true;
  in_addr a{};
  return inet_pton(AF_INET, host.c_str(), &a) == 1 && (ntohl(a.s_addr) >> 24) == 127;
}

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

// Reads the server's greeting and answers it; true once the server took it.
bool Handshake(LineConn& c, const std::string& token, int timeoutMs) {
  std::string greeting, reply;
  if (!c.ReadLine(&greeting, timeoutMs)) return false;
  std::istringstream in(greeting);
  std::string name, version, nonce;
  if (!(in >> name >> version >> nonce) || name != "BRINET-CAMD") return false;
  return c.WriteLine("HELLO " + (token.empty() ? std::string("-") : TokenProof(token, nonce))) &&
         c.ReadLine(&reply, timeoutMs) && reply.rfind("OK", 0) == 0;
}

}  // namespace

std::string NewNonce() {
  uint8_t b[16] = {0};
  size_t got = 0;
  while (got < sizeof b) {
    const ssize_t n = getrandom(b + got, sizeof b - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  return Hex(b, sizeof b);
}

std::string TokenProof(const std::string& token, const std::string& nonce) {
  AVHMAC* h = av_hmac_alloc(AV_HMAC_SHA256);
  if (!h) return {};
  uint8_t mac[32];
  const std::string msg = "brinet-camd:" + nonce;
  const int n = av_hmac_calc(h, reinterpret_cast<const uint8_t*>(msg.data()), static_cast<unsigned>(msg.size()),
                             reinterpret_cast<const uint8_t*>(token.data()), static_cast<unsigned>(token.size()), mac,
                             sizeof mac);
  av_hmac_free(h);
  return n == 32 ? Hex(mac, sizeof mac) : std::string();
}

int ConnectTcp(const std::string& hostPort, int timeoutMs) {
  std::string host, port;
  if (!SplitHostPort(hostPort, &host, &port)) return -1;
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* res = nullptr;
  if (getaddrinfo(host.c_str(), port.c_str(), &hints, &res) != 0) return -1;
  int fd = -1;
  for (addrinfo* ai = res; ai && fd < 0; ai = ai->ai_next) {
    fd = socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, ai->ai_protocol);
    if (fd < 0) continue;
    int rc = connect(fd, ai->ai_addr, ai->ai_addrlen);
    if (rc != 0 && errno == EINPROGRESS) {
      pollfd p{fd, POLLOUT, 0};
      int err = 0;
      socklen_t len = sizeof err;
      rc = poll(&p, 1, timeoutMs) == 1 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0 ? 0 : -1;
    }
    if (rc != 0) {
      close(fd);
      fd = -1;
    }
  }
  freeaddrinfo(res);
  if (fd >= 0) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  return fd;
}

LineConn::~LineConn() { Reset(-1); }

void LineConn::Reset(int fd) {
  if (fd_ >= 0) close(fd_);
  fd_ = fd;
  eof_ = false;
  buf_.clear();
}

void LineConn::Shutdown() {
  if (fd_ >= 0) shutdown(fd_, SHUT_RDWR);
}

bool LineConn::ReadLine(std::string* line, int timeoutMs) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const auto nl = buf_.find('\n');
    if (nl != std::string::npos) {
      *line = buf_.substr(0, nl);
      if (!line->empty() && line->back() == '\r') line->pop_back();
      buf_.erase(0, nl + 1);
      return true;
    }
    if (fd_ < 0 || buf_.size() > 4096) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (timeoutMs >= 0 && left.count() <= 0) return false;
    pollfd p{fd_, POLLIN, 0};
    const int r = poll(&p, 1, timeoutMs < 0 ? -1 : static_cast<int>(left.count()));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    char chunk[1024];
    const ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
    if (n <= 0) {
      eof_ = true;
      return false;
    }
    buf_.append(chunk, static_cast<size_t>(n));
  }
}

bool LineConn::WriteLine(const std::string& line) {
  if (fd_ < 0) return false;
  const std::string out = line + "\n";
  size_t done = 0;
  while (done < out.size()) {
    const ssize_t n = send(fd_, out.data() + done, out.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

ControlClient::~ControlClient() { Close(); }

bool ControlClient::Connect(const std::string& hostPort, const std::string& token, int timeoutMs) {
  hostPort_ = hostPort;
  token_ = token;
  timeoutMs_ = timeoutMs;
  std::lock_guard<std::mutex> hold(lock_);
  conn_.Reset(ConnectTcp(hostPort, timeoutMs));
  if (!Handshake(conn_, token, timeoutMs)) {
    conn_.Reset(-1);
    return false;
  }
  return true;
}

bool ControlClient::Request(const std::string& line, std::string* reply) {
  if (!conn_.WriteLine(line) || !conn_.ReadLine(reply, timeoutMs_)) {
    conn_.Reset(-1);
    return false;
  }
  return true;
}

bool ControlClient::FetchDevice(CamdDevice* out) {
  std::lock_guard<std::mutex> hold(lock_);
  if (!conn_.WriteLine("DEVICE")) return false;
  for (auto& r : out->range) r = StrelnetParamRange{1, 0, 0, 0};
  for (int lines = 0; lines < 1000; ++lines) {
    std::string l;
    if (!conn_.ReadLine(&l, timeoutMs_)) return false;
    if (l == "END") return true;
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
      if (in >> w >> h && w > 0 && h > 0) out->resolutions.emplace_back(w, h);
    } else if (key == "param") {
      int code = -1;
      StrelnetParamRange r{};
      if (in >> code >> r.disabled >> r.min >> r.max >> r.def && code >= 0 && code < STRELNET_PARA_COUNT)
        out->range[code] = r;
    }
  }
  return false;
}

int ControlClient::Get(int code, int* value) {
  std::lock_guard<std::mutex> hold(lock_);
  std::string reply;
  if (!Request("GET " + std::to_string(code), &reply)) return STRELNET_E_FAIL;
  std::istringstream in(reply);
  std::string ok;
  long long v = 0;
  if (in >> ok >> v && ok == "OK") {
    *value = static_cast<int>(v);
    return STRELNET_OK;
  }
  return ok == "ERR" && v < 0 ? static_cast<int>(v) : STRELNET_E_FAIL;
}

int ControlClient::Put(int code, int value) {
  std::lock_guard<std::mutex> hold(lock_);
  std::string reply;
  if (!Request("PUT " + std::to_string(code) + " " + std::to_string(value), &reply)) return STRELNET_E_FAIL;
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
  if (!Request("CODECS", &reply)) return out;
  std::istringstream in(reply);
  std::string word;
  if (!(in >> word) || word != "OK") return out;
  while (in >> word && out.size() < 64) {
    uint32_t cc = 0;
    for (size_t i = 0; i < 4; ++i)
      cc |= static_cast<uint32_t>(i < word.size() ? static_cast<unsigned char>(word[i]) : ' ') << (8 * i);
    out.push_back(cc);
  }
  return out;
}

bool ControlClient::Watch(std::function<void(int, int)> onChange) {
  auto state = std::make_shared<WatchState>();
  LineConn& c = state->conn;
  c.Reset(ConnectTcp(hostPort_, timeoutMs_));
  std::string reply;
  if (!Handshake(c, token_, timeoutMs_) || !c.WriteLine("WATCH") || !c.ReadLine(&reply, timeoutMs_) || reply != "OK")
    return false;
  watch_ = state;
  watcher_ = std::thread([state, onChange = std::move(onChange)] {
    std::string line;
    while (!state->stop) {
      if (!state->conn.ReadLine(&line, 500)) {
        if (state->conn.eof() || state->conn.fd() < 0) break;
        continue;
      }
      std::istringstream in(line);
      std::string word;
      int code = 0, value = 0;
      if (in >> word >> code >> value && word == "EVENT" && !state->stop) onChange(code, value);
    }
  });
  return true;
}

void ControlClient::Close() {
  if (watch_) {
    watch_->stop = true;
    watch_->conn.Shutdown();
  }
  if (watcher_.joinable()) {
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
