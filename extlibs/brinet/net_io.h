// Network calls bounded by one deadline: name resolution (which the system
// cannot interrupt) waited for on a helper thread, and TCP connection.
#pragma once

#include <sys/socket.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

struct addrinfo;

namespace brinet {

using Clock = std::chrono::steady_clock;
using Deadline = Clock::time_point;

inline Deadline After(int ms) { return Clock::now() + std::chrono::milliseconds(ms); }
// Milliseconds left before the deadline, at least 0.
inline int MsLeft(Deadline until) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
  return left < 0 ? 0 : left > 86400000 ? 86400000 : static_cast<int>(left);
}

// Polled while a call waits; true gives up.
using AbortCheck = std::function<bool()>;

// Splits "host:port" or "[v6]:port".
bool SplitHostPort(const std::string& hostPort, std::string* host, std::string* port);
bool IsLoopbackHost(const std::string& host);

struct Address {
  sockaddr_storage addr{};
  socklen_t len = 0;
  int family = 0;
};
// The TCP addresses of host and port; empty when the name does not resolve
// before the deadline (or abort says so).
std::vector<Address> ResolveTcp(const std::string& host, const std::string& port, Deadline until,
                                const AbortCheck& abort = {});
// The first address as text ("[v6]" in brackets); empty when it does not resolve.
std::string ResolveHostText(const std::string& host, Deadline until, const AbortCheck& abort = {});

// The numeric address and port of a connected socket's own end (local) or
// its peer's: "a.b.c.d:port", "[v6]:port"; an IPv4 address reached over IPv6
// as IPv4. Empty when the socket has none.
std::string EndpointText(int fd, bool local);
// The same for a numeric host and a port (empty for a host that is no numeric address).
std::string EndpointText(const std::string& host, const std::string& port);

// Sends all of data on a blocking socket (without SIGPIPE); false when the
// peer is gone or a send timed out.
bool SendAll(int fd, const void* data, size_t n);

// A connected, blocking TCP socket, or -1 when none connects before the deadline.
int ConnectTcp(const std::string& hostPort, Deadline until, const AbortCheck& abort = {});

// What resolves names; tests put a resolver in that never answers.
using ResolveFunction = int (*)(const char* host, const char* port, const addrinfo* hints, addrinfo** out);
void SetResolveFunction(ResolveFunction f);  // null: the system's getaddrinfo

}  // namespace brinet
