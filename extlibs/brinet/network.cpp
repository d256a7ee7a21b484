#include "network.h"

#include <sys/stat.h>

#include <condition_variable>
#include <cstring>
#include <map>
#include <thread>

#include "config.h"
#include "control.h"
#include "events.h"
#include "guard.h"
#include "log.h"
#include "net_camera.h"

namespace brinet {

namespace {

void Copy(char* dst, size_t size, const std::string& src) { snprintf(dst, size, "%s", src.c_str()); }

// A stream without a control channel: only what this library does itself.
void PlainRanges(StrelnetDevice* d) {
  for (auto& r : d->range) r = StrelnetParamRange{1, 0, 0, 0};
  d->range[STRELNET_PARA_RESOLUTION] = StrelnetParamRange{0, 0, 0, 0};
  // Chrome mark: monochrome goes through Strelnet_get_Chrome (code 128).
  d->range[STRELNET_PARA_CHROME].disabled = 1;
}

StrelnetDevice MakeDevice(const CameraConfig& c, const CamdDevice* camd) {
  StrelnetDevice d{};
  Copy(d.id, sizeof d.id, c.Identity());
  Copy(d.displayname, sizeof d.displayname, !c.name.empty() ? c.name : (camd ? camd->name : c.url));
  Copy(d.model, sizeof d.model, !c.model.empty() ? c.model : (camd ? camd->model : "network camera"));
  Copy(d.serial, sizeof d.serial, !c.serial.empty() ? c.serial : (camd ? camd->serial : ""));
  Copy(d.url, sizeof d.url, c.control.empty() ? c.url : c.control);
  d.flag = STRELNET_FLAG_STILL;
  PlainRanges(&d);
  if (camd) {
    std::memcpy(d.range, camd->range, sizeof d.range);
    d.range[STRELNET_PARA_CHROME].disabled = 1;
    d.flag = camd->flag | STRELNET_FLAG_STILL | STRELNET_FLAG_CONTROL;
  }
  return d;
}

// The camera server of c, asked for its device before the deadline.
std::unique_ptr<ControlClient> Reach(const CameraConfig& c, CamdDevice* out, Deadline until) {
  auto client = std::make_unique<ControlClient>();
  if (!client->Connect(c.control, c.token, c.timeoutMs, until) || !client->FetchDevice(out, until)) return nullptr;
  return client;
}

struct Watcher {
  // A program that never calls Strelnet_Fini ends the thread at its exit.
  ~Watcher() { StopWatcher(); }
  std::mutex lock;  // guards quit and the thread
  std::condition_variable wake;
  bool quit = false;
  std::thread thread;  // polls the configuration file; Strelnet_Init to Strelnet_Fini or exit
};
Watcher g_watcher;

// The size each plain stream had when it was last opened: asking for the
// resolutions of an open camera must not connect a second time (a camera may
// serve one client only).
std::mutex g_sizesLock;  // guards g_sizes
std::map<std::string, std::pair<int, int>> g_sizes;

// What identifies a version of the configuration file.
std::string Stamp(const std::string& path) {
  struct stat st {};
  if (path.empty() || stat(path.c_str(), &st) != 0) return "none";
  return std::to_string(st.st_ino) + ":" + std::to_string(st.st_size) + ":" + std::to_string(st.st_mtim.tv_sec) + "." +
         std::to_string(st.st_mtim.tv_nsec);
}

}  // namespace

// The stream a camera server names, taken only as RTSP or HTTP on the
// server's own host: a server cannot send the library to another host or to
// a local file.
std::string StreamOnServerHost(const std::string& url, const std::string& control) {
  const auto sep = url.find("://");
  if (sep == std::string::npos) return {};
  const std::string scheme = url.substr(0, sep);
  if (scheme != "rtsp" && scheme != "http") return {};
  const auto slash = url.find('/', sep + 3);
  const std::string hostPort = url.substr(sep + 3, slash == std::string::npos ? std::string::npos : slash - sep - 3);
  const std::string path = slash == std::string::npos ? "/" : url.substr(slash);
  const auto colon = hostPort.rfind(':');
  const auto controlColon = control.rfind(':');
  if (colon == std::string::npos || controlColon == std::string::npos || hostPort.back() == ']') return {};
  const std::string port = hostPort.substr(colon + 1);
  if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos) return {};
  for (char c : path)
    if (static_cast<unsigned char>(c) <= ' ') return {};
  return scheme + "://" + control.substr(0, controlColon) + ":" + port + path;
}

int EnumNetwork(StrelnetDevice* list, int capacity) {
  auto configs = LoadConfig();
  if (configs.size() > static_cast<size_t>(capacity)) configs.resize(static_cast<size_t>(capacity));
  // The servers are asked all at once, within one limit: every call below
  // ends by the deadline, a name that never resolves included.
  const Deadline until = After(kEnumMs);
  std::vector<CamdDevice> camd(configs.size());
  std::vector<char> served(configs.size(), 0);
  std::vector<std::thread> askers;
  for (size_t i = 0; i < configs.size(); ++i)
    if (!configs[i].control.empty())
      askers.emplace_back([&, i] {
        served[i] = Guard("enumeration", false, [&] { return Reach(configs[i], &camd[i], until) != nullptr; });
      });
  for (auto& t : askers) t.join();
  for (size_t i = 0; i < configs.size(); ++i) list[i] = MakeDevice(configs[i], served[i] ? &camd[i] : nullptr);
  return static_cast<int>(configs.size());
}

std::unique_ptr<Source> OpenNetwork(const std::string& identity) {
  CameraConfig config;
  bool found = false;
  if (identity.find("://") != std::string::npos) {
    config.url = identity;
    config.name = identity;
    found = true;
  } else {
    for (const auto& c : LoadConfig())
      if (c.Identity() == identity) {
        config = c;
        found = true;
        break;
      }
  }
  if (!found) return nullptr;
  if (config.control.empty()) {
    auto cam = NetCamera::Open(config, MakeDevice(config, nullptr), nullptr, config.url, After(config.timeoutMs));
    if (cam) {
      std::lock_guard<std::mutex> hold(g_sizesLock);
      g_sizes[config.Identity()] = {cam->width(), cam->height()};
    }
    return cam;
  }
  // One limit for the whole open: the server, its stream and the first frame.
  const Deadline until = After(config.timeoutMs);
  CamdDevice camd;
  auto client = Reach(config, &camd, until);
  if (!client) return nullptr;
  const std::string stream = StreamOnServerHost(camd.stream, config.control);
  if (stream.empty()) return nullptr;
  return NetCamera::Open(config, MakeDevice(config, &camd), std::move(client), stream, until);
}

int NetworkResolutions(const std::string& identity, StrelnetResolution* out) {
  *out = StrelnetResolution{};
  for (const auto& c : LoadConfig()) {
    if (c.Identity() != identity) continue;
    CamdDevice camd;
    if (!c.control.empty() && Reach(c, &camd, After(kEnumMs)) && !camd.resolutions.empty()) {
      for (const auto& [w, h] : camd.resolutions) {
        if (out->count >= STRELNET_MAX_RESOLUTION) break;
        out->width[out->count] = w;
        out->height[out->count] = h;
        ++out->count;
      }
      return static_cast<int>(out->count);
    }
    // A plain stream offers the one size it has: known from its last opening,
    // else opened to learn it.
    std::pair<int, int> size{0, 0};
    {
      std::lock_guard<std::mutex> hold(g_sizesLock);
      auto it = g_sizes.find(identity);
      if (it != g_sizes.end()) size = it->second;
    }
    if (size.first <= 0) {
      auto s = OpenNetwork(identity);
      if (!s) return 0;
      size = {s->width(), s->height()};
    }
    out->count = 1;
    out->width[0] = size.first;
    out->height[0] = size.second;
    return 1;
  }
  return 0;
}

void StartWatcher() {
  std::lock_guard<std::mutex> hold(g_watcher.lock);
  if (g_watcher.thread.joinable()) return;
  g_watcher.quit = false;
  g_watcher.thread = std::thread([] {
    const std::string path = ConfigPath();
    std::string last = Stamp(path);
    std::unique_lock<std::mutex> lock(g_watcher.lock);
    while (!g_watcher.wake.wait_for(lock, std::chrono::milliseconds(200), [] { return g_watcher.quit; })) {
      const std::string now = Stamp(path);
      if (now == last) continue;
      last = now;
      lock.unlock();
      Log("%s changed", path.c_str());
      EmitEvent(STRELNET_EVENT_ENUM, 0, nullptr, nullptr);
      lock.lock();
    }
  });
}

void StopWatcher() {
  std::thread t;
  {
    std::lock_guard<std::mutex> hold(g_watcher.lock);
    g_watcher.quit = true;
    t = std::move(g_watcher.thread);
  }
  g_watcher.wake.notify_all();
  if (t.joinable()) t.join();
}

}  // namespace brinet
