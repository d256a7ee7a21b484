/*
 * Holds each uevent back until the clients' event sockets have room. WaitForUeventRoom finds those
 * sockets by name under the testbed's root and polls a connection of its own to each; SendUevent
 * and AddRecords call it right before umockdev sends. Both ignore its answer, so a client that
 * does not read delays the sender without stopping it.
 */
#include "testing/umockdev_uevent.h"

#include <glob.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <vector>

namespace brivo::testing {
namespace {
// Atomic because another thread may read it while a sender waits.
std::atomic<int> g_waits{0};
}  // namespace

int UeventWaits() { return g_waits.load(); }

bool WaitForUeventRoom(UMockdevTestbed* tb, int timeoutMs) {
  gchar* root = umockdev_testbed_get_root_dir(tb);
  const std::string pattern = std::string(root) + "/event[0-9]*";
  g_free(root);
  glob_t found{};
  if (glob(pattern.c_str(), 0, nullptr, &found) != 0) {
    globfree(&found);
    return true;  // no client listens
  }
  // One deadline covers all sockets: once it has passed, each later one still gets a single poll
  // that does not wait.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  bool room = true;
  for (size_t i = 0; i < found.gl_pathc; ++i) {
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    if (std::snprintf(a.sun_path, sizeof a.sun_path, "%s", found.gl_pathv[i]) >= int(sizeof a.sun_path)) continue;
    const int s = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0) continue;
    // A connected datagram socket polls writable only while its peer's queue has room.
    if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
      pollfd now{s, POLLOUT, 0};
      if (poll(&now, 1, 0) == 0) g_waits.fetch_add(1);
      for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        pollfd p{s, POLLOUT, 0};
        const int r = poll(&p, 1, left.count() > 0 ? int(left.count()) : 0);
        if (r > 0 && (p.revents & POLLOUT)) break;
        // An interrupted poll (r < 0) is tried again until the deadline; a hang-up without POLLOUT
        // ends the wait but does not count as a lack of room.
        if (r > 0 || left.count() <= 0) {  // the client went, or never read in time
          room = room && r > 0;
          break;
        }
      }
    }
    close(s);
  }
  globfree(&found);
  return room;
}

void SendUevent(UMockdevTestbed* tb, const std::string& devpath, const char* action) {
  WaitForUeventRoom(tb);
  umockdev_testbed_uevent(tb, devpath.c_str(), action);
}

bool AddRecords(UMockdevTestbed* tb, const std::string& records, std::string* error) {
  size_t at = 0;
  while (at < records.size()) {
    size_t end = records.find("\n\n", at);
    end = end == std::string::npos ? records.size() : end + 2;
    const std::string one = records.substr(at, end - at);
    at = end;
    // Four newlines in a row leave a piece of newlines only, which is no record.
    if (one.find_first_not_of('\n') == std::string::npos) continue;
    WaitForUeventRoom(tb);
    GError* err = nullptr;
    if (!umockdev_testbed_add_from_string(tb, one.c_str(), &err)) {
      if (error) *error = err ? err->message : "refused";
      if (err) g_error_free(err);
      // Records before the refused one stay in the testbed.
      return false;
    }
  }
  return true;
}

}  // namespace brivo::testing
