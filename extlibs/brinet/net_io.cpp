/*
 * Turns host and port text into socket addresses and connected TCP sockets, and socket addresses
 * back into text. ConnectTcp splits its argument, resolves the host and tries the addresses in
 * turn, all against one deadline. Waits are cut into slices of at most 100 ms so that the abort
 * check is polled in between. The state shared between calls is the replaceable resolver function;
 * a Lookup is shared by one ResolveTcp call and its detached thread.
 */
#include "net_io.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

namespace brinet {

namespace {

// Atomic because it may be replaced while other threads resolve; null selects getaddrinfo.
std::atomic<ResolveFunction> g_resolve{nullptr};

std::vector<Address> Copy(const addrinfo* res) {
  std::vector<Address> out;
  for (const addrinfo* ai = res; ai; ai = ai->ai_next) {
    if (ai->ai_addrlen > sizeof(sockaddr_storage)) continue;
    Address a;
    std::memcpy(&a.addr, ai->ai_addr, ai->ai_addrlen);
    a.len = ai->ai_addrlen;
    a.family = ai->ai_family;
    out.push_back(a);
  }
  return out;
}

// One resolution on its own thread; whoever finishes last of the thread and
// the waiter frees it.
struct Lookup {
  std::mutex lock;  // guards done and result
  std::condition_variable finished;
  bool done = false;
  std::vector<Address> result;
};

std::string AddressText(const sockaddr* a) {
  char host[INET6_ADDRSTRLEN] = {0};
  if (a->sa_family == AF_INET) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(a);
    inet_ntop(AF_INET, &v4->sin_addr, host, sizeof host);
    return std::string(host) + ":" + std::to_string(ntohs(v4->sin_port));
  }
  if (a->sa_family != AF_INET6) return {};
  const auto* v6 = reinterpret_cast<const sockaddr_in6*>(a);
  const std::string port = ":" + std::to_string(ntohs(v6->sin6_port));
  if (IN6_IS_ADDR_V4MAPPED(&v6->sin6_addr)) {
    inet_ntop(AF_INET, v6->sin6_addr.s6_addr + 12, host, sizeof host);
    return host + port;
  }
  inet_ntop(AF_INET6, &v6->sin6_addr, host, sizeof host);
  return "[" + std::string(host) + "]" + port;
}

}  // namespace

std::string EndpointText(int fd, bool local) {
  sockaddr_storage ss{};
  socklen_t len = sizeof ss;
  auto* a = reinterpret_cast<sockaddr*>(&ss);
  if ((local ? getsockname(fd, a, &len) : getpeername(fd, a, &len)) != 0) return {};
  return AddressText(a);
}

std::string EndpointText(const std::string& host, const std::string& port) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
  addrinfo* res = nullptr;
  if (getaddrinfo(host.c_str(), port.c_str(), &hints, &res) != 0 || !res) return {};
  const std::string text = AddressText(res->ai_addr);
  freeaddrinfo(res);
  return text;
}

void SetResolveFunction(ResolveFunction f) { g_resolve = f; }

bool SplitHostPort(const std::string& hp, std::string* host, std::string* port) {
  if (!hp.empty() && hp[0] == '[') {
    const auto close = hp.find(']');
    // "[::1]" has its bracket at 4 and size 5, so 6 > 5 rejects it before the character after the
    // bracket is read. "[::1]:" passes here and fails below on its empty port.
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

bool IsLoopbackHost(const std::string& host) {
  if (host == "localhost" || host == "::1") return true;
  in_addr a{};
  return inet_pton(AF_INET, host.c_str(), &a) == 1 && (ntohl(a.s_addr) >> 24) == 127;
}

std::vector<Address> ResolveTcp(const std::string& host, const std::string& port, Deadline until,
                                const AbortCheck& abort) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV | AI_NUMERICHOST;
  addrinfo* res = nullptr;
  // A numeric address needs no resolver.
  if (getaddrinfo(host.c_str(), port.c_str(), &hints, &res) == 0) {
    auto out = Copy(res);
    freeaddrinfo(res);
    return out;
  }
  hints.ai_flags = AI_NUMERICSERV;
  auto lookup = std::make_shared<Lookup>();
  const ResolveFunction resolve = g_resolve.load();
  // The thread owns its copy of the request; it ends when the resolver answers.
  std::thread([lookup, host, port, hints, resolve] {
    addrinfo* found = nullptr;
    const int rc = (resolve ? resolve : &getaddrinfo)(host.c_str(), port.c_str(), &hints, &found);
    std::vector<Address> out;
    if (rc == 0) {
      out = Copy(found);
      freeaddrinfo(found);
    }
    // Taken only once the resolver has answered, so the waiter can leave at its deadline while the
    // resolver still blocks.
    std::lock_guard<std::mutex> hold(lookup->lock);
    lookup->result = std::move(out);
    lookup->done = true;
    lookup->finished.notify_all();
  }).detach();
  std::unique_lock<std::mutex> hold(lookup->lock);
  while (!lookup->done && Clock::now() < until && !(abort && abort())) {
    // Less than a millisecond left reads as 0 from MsLeft; the minimum of 1 keeps the loop from
    // spinning on empty waits.
    lookup->finished.wait_for(hold, std::chrono::milliseconds(std::min(100, std::max(1, MsLeft(until)))));
  }
  return lookup->done ? lookup->result : std::vector<Address>{};
}

std::string ResolveHostText(const std::string& host, Deadline until, const AbortCheck& abort) {
  // Only the address is used, but AI_NUMERICSERV needs a numeric port, hence "0".
  const auto found = ResolveTcp(host, "0", until, abort);
  if (found.empty()) return {};
  char text[INET6_ADDRSTRLEN] = {0};
  const auto& a = found.front();
  if (a.family == AF_INET6) {
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(&a.addr)->sin6_addr, text, sizeof text);
    return std::string("[") + text + "]";
  }
  inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(&a.addr)->sin_addr, text, sizeof text);
  return text;
}

bool SendAll(int fd, const void* data, size_t n) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (n > 0) {
    const ssize_t k = send(fd, p, n, MSG_NOSIGNAL);
    if (k < 0 && errno == EINTR) continue;
    // Earlier rounds may already have sent part of the data, so after false the caller cannot tell
    // how much went out.
    if (k <= 0) return false;
    p += k;
    n -= static_cast<size_t>(k);
  }
  return true;
}

int ConnectTcp(const std::string& hostPort, Deadline until, const AbortCheck& abort) {
  std::string host, port;
  if (!SplitHostPort(hostPort, &host, &port)) return -1;
  for (const Address& a : ResolveTcp(host, port, until, abort)) {
    // Non-blocking, so that connect returns at once and the wait can follow the deadline and
    // abort.
    const int fd = socket(a.family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) continue;
    int rc = connect(fd, reinterpret_cast<const sockaddr*>(&a.addr), a.len);
    if (rc != 0 && errno == EINPROGRESS) {
      rc = -1;
      // Waited in slices, so that an abort is seen.
      while (!(abort && abort())) {
        const int left = MsLeft(until);
        pollfd p{fd, POLLOUT, 0};
        const int r = poll(&p, 1, std::min(100, left));
        if (r < 0 && errno == EINTR) continue;
        if (r == 1) {
          int err = 0;
          socklen_t len = sizeof err;
          // A failed connection also makes poll return 1; SO_ERROR tells success from failure.
          rc = getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0 ? 0 : -1;
          break;
        }
        // A poll result of 0 with time left only ends a slice, and the loop goes on.
        if (r < 0 || left <= 0) break;
      }
    }
    if (rc == 0) {
      // Back to blocking mode, since SendAll takes EAGAIN as a failure.
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
      int one = 1;
      setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      return fd;
    }
    close(fd);
    // A refused address leads on to the next one; a passed deadline or an abort ends the search.
    if (Clock::now() >= until || (abort && abort())) break;
  }
  return -1;
}

}  // namespace brinet
