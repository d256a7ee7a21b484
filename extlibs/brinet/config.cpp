/*
 * Finds the ini file that lists the cameras, reads it within a size limit and turns it into a list
 * of entries. LoadConfig gets the file name from ConfigPath and hands the text to ParseConfig,
 * which keeps one entry for a section that names a stream or a server. A path that is unset,
 * cannot be opened, or leads to the wrong kind or size of file gives an empty list. Nothing is
 * cached, so the next load sees an edited file.
 */
#include "config.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>

#include "log.h"

namespace brinet {

namespace {

// Stripping '\r' as well lets a file with CRLF line ends parse like one with LF.
std::string Trim(const std::string& s) {
  const auto a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return {};
  const auto b = s.find_last_not_of(" \t\r\n");
  return s.substr(a, b - a + 1);
}

}  // namespace

std::string CameraConfig::Identity() const {
  // The name too: two entries for one server (other tokens, other names) are two cameras.
  const std::string key = (control.empty() ? url : "control:" + control) + "|" + name;
  // Token, transport and the other keys stay out of the hash, so editing them keeps the identity.
  // The "control:" prefix keeps a server address apart from a url of the same text.
  uint32_t h = 2166136261u;  // FNV-1a
  for (unsigned char c : key) h = (h ^ c) * 16777619u;
  char id[32];
  snprintf(id, sizeof id, "brinet:%08x", h);
  return id;
}

std::string ConfigPath() {
  // A variable that is set but empty counts as unset, and the next place is tried.
  if (const char* p = getenv("BRINET_CONFIG"); p && *p) return p;
  if (const char* x = getenv("XDG_CONFIG_HOME"); x && *x) return std::string(x) + "/brinet/cameras.conf";
  if (const char* h = getenv("HOME"); h && *h) return std::string(h) + "/.config/brinet/cameras.conf";
  return {};
}

std::vector<CameraConfig> ParseConfig(const std::string& text) {
  std::vector<CameraConfig> out;
  std::istringstream in(text);
  std::string line;
  CameraConfig cur;
  bool inSection = false;
  // Runs at each section header and once after the loop, because no header follows the last
  // section.
  auto flush = [&] {
    if (inSection && (!cur.url.empty() || !cur.control.empty())) out.push_back(cur);
  };
  while (std::getline(in, line)) {
    line = Trim(line);
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    if (line.front() == '[' && line.back() == ']') {
      flush();
      cur = CameraConfig{};
      cur.name = Trim(line.substr(1, line.size() - 2));
      inSection = true;
      continue;
    }
    const auto eq = line.find('=');
    if (!inSection || eq == std::string::npos) continue;
    const std::string key = Trim(line.substr(0, eq)), value = Trim(line.substr(eq + 1));
    // Unknown keys are ignored, and a repeated key overrides the earlier one.
    if (key == "url")
      cur.url = value;
    else if (key == "control")
      cur.control = value;
    else if (key == "token")
      cur.token = value;
    else if (key == "transport")
      cur.transport = value;
    else if (key == "model")
      cur.model = value;
    else if (key == "serial")
      cur.serial = value;
    else if (key == "listen")
      cur.listen = value == "1" || value == "true" || value == "yes";
    else if (key == "timeout_ms")
      cur.timeoutMs = std::max(100, std::min(60000, atoi(value.c_str())));
  }
  flush();
  return out;
}

std::vector<CameraConfig> LoadConfig() {
  const std::string path = ConfigPath();
  if (path.empty()) return {};
  // A regular file of bounded size only: a device would read for ever, a
  // FIFO would block the caller until someone writes to it.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return {};
  struct stat st {};
  std::string text;
  // The size here rejects a large file before anything is read; the loop checks again on what
  // actually arrived.
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxConfigBytes;
  while (ok) {
    char chunk[8192];
    const ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(chunk, static_cast<size_t>(n));
    ok = text.size() <= static_cast<size_t>(kMaxConfigBytes);  // it grew while read
  }
  close(fd);
  if (!ok) {
    Log("%s: not a regular file of at most %d bytes; no cameras", path.c_str(), kMaxConfigBytes);
    return {};
  }
  return ParseConfig(text);
}

}  // namespace brinet
