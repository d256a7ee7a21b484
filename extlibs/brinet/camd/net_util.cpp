// Listening sockets and the per-connection threads of brinet-camd's servers.
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "camd.h"

namespace camd {

// Resolves numeric addresses only, so no name lookup can block here. With port 0 the system picks
// a port, which getsockname reads back into boundPort. The caller owns the returned descriptor; -1
// means error is set.
int Listen(const std::string& address, int port, int* boundPort, std::string* error) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICHOST | AI_NUMERICSERV;
  addrinfo* res = nullptr;
  if (getaddrinfo(address.c_str(), std::to_string(port).c_str(), &hints, &res) != 0 || !res) {
    *error = "not a numeric address: " + address;
    return -1;
  }
  const int fd = socket(res->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  // Lets a restarted server bind while connections of the previous run are still in TIME_WAIT.
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (fd < 0 || bind(fd, res->ai_addr, res->ai_addrlen) != 0 || listen(fd, 16) != 0) {
    *error = "cannot listen on " + address + ":" + std::to_string(port) + ": " + strerror(errno);
    // Closed only after the message is built, since close may change errno.
    if (fd >= 0) close(fd);
    freeaddrinfo(res);
    return -1;
  }
  freeaddrinfo(res);
  sockaddr_storage ss{};
  socklen_t len = sizeof ss;
  getsockname(fd, reinterpret_cast<sockaddr*>(&ss), &len);
  *boundPort = ss.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port)
                                        : ntohs(reinterpret_cast<sockaddr_in*>(&ss)->sin_port);
  return fd;
}

// IPv6 comes back in brackets so that a port can be appended. If the socket cannot be asked, the
// loopback address stands in.
std::string SocketAddress(int fd, bool local) {
  sockaddr_storage ss{};
  socklen_t len = sizeof ss;
  if ((local ? getsockname(fd, reinterpret_cast<sockaddr*>(&ss), &len)
             : getpeername(fd, reinterpret_cast<sockaddr*>(&ss), &len)) != 0)
    return "127.0.0.1";
  char host[INET6_ADDRSTRLEN] = {0};
  if (ss.ss_family == AF_INET6) {
    inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(&ss)->sin6_addr, host, sizeof host);
    return std::string("[") + host + "]";
  }
  inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&ss)->sin_addr, host, sizeof host);
  return host;
}

// The key under which LoginGate counts a peer's failures; it holds no port, so a reconnect does
// not reset them.
std::string PeerKey(int fd) {
  sockaddr_storage ss{};
  socklen_t len = sizeof ss;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&ss), &len) != 0) return "?";
  char host[INET6_ADDRSTRLEN] = {0};
  if (ss.ss_family == AF_INET6) {
    in6_addr a = reinterpret_cast<sockaddr_in6*>(&ss)->sin6_addr;
    // An IPv4 address is in the last 4 bytes of a mapped one. Without this branch the memset below
    // would erase it, and all such peers would share one key.
    if (IN6_IS_ADDR_V4MAPPED(&a)) {
      inet_ntop(AF_INET, a.s6_addr + 12, host, sizeof host);
      return host;
    }
    std::memset(a.s6_addr + 8, 0, 8);  // one network hands out its own addresses at will
    inet_ntop(AF_INET6, &a, host, sizeof host);
    return std::string(host) + "/64";
  }
  inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&ss)->sin_addr, host, sizeof host);
  return host;
}

}  // namespace camd
