#include "testing/emucam_uvc.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "testing/umockdev_uvc.h"

namespace brivo::testing {

namespace {

std::atomic<int> g_unplugRequests{0}, g_replugRequests{0};
void OnUnplug(int) { g_unplugRequests.fetch_add(1); }
void OnReplug(int) { g_replugRequests.fetch_add(1); }

// The mapped-buffer library beside this program goes first in the child's preload list, before umockdev's.
bool PreloadMappedBuffers() {
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 64);
  if (n <= 0) return false;
  path[n] = '\0';
  char* slash = std::strrchr(path, '/');
  std::strcpy(slash ? slash + 1 : path, "libbrivo-emucam-uvc-preload.so");
  if (access(path, R_OK) != 0) return false;
  std::string preload = path;
  if (const char* old = std::getenv("LD_PRELOAD"); old && *old) preload += std::string(":") + old;
  return setenv("LD_PRELOAD", preload.c_str(), 1) == 0;
}

}  // namespace

bool ParseUvcId(const std::string& text, uint16_t* vendor, uint16_t* product) {
  if (text.size() != 8) return false;
  char* end = nullptr;
  const unsigned long v = std::strtoul(text.c_str(), &end, 16);
  if (!end || *end) return false;
  *vendor = static_cast<uint16_t>(v >> 16);
  *product = static_cast<uint16_t>(v);
  return true;
}

int RunWithUvcCameras(const UvcEmucamOptions& o, char** program) {
  std::vector<std::shared_ptr<UvcDevice>> devices;
  for (const std::string& id : o.ids) {
    uint16_t vendor = 0, product = 0;
    if (!ParseUvcId(id, &vendor, &product)) {
      std::fprintf(stderr, "brivo-emucam: --uvc takes eight hexadecimal digits, vendor then product (%s)\n",
                   id.c_str());
      return 2;
    }
    auto d = std::make_shared<UvcDevice>(vendor, product);
    if (o.scene) d->SetScene(*o.scene);
    if (o.yuyvOnly) {
      std::vector<UvcFrameFormat> yuyv;
      for (const UvcFrameFormat& f : d->Formats())
        if (f.format == UvcPixelFormat::kYuyv) yuyv.push_back(f);
      d->SetFormats(yuyv);
    }
    devices.push_back(std::move(d));
  }
  UvcV4l2Node::Options options;
  options.pacing = o.pacing;
  options.userptr = !o.readOnly;
  options.read = o.readOnly;
  // The program may unplug and plug the cameras again with SIGUSR1 and SIGUSR2 to its parent.
  struct sigaction sa {};
  sa.sa_handler = OnUnplug;
  sigaction(SIGUSR1, &sa, nullptr);
  sa.sa_handler = OnReplug;
  sigaction(SIGUSR2, &sa, nullptr);
  int status = 1;
  {
    UmockdevUvc bus;
    for (auto& d : devices)
      if (bus.Add(d, options) < 0) {
        std::fprintf(stderr, "brivo-emucam: cannot attach the UVC camera %s\n", d->IdText().c_str());
        return 1;
      }
    const pid_t child = fork();
    if (child == 0) {
      if (o.mappedBuffers && !PreloadMappedBuffers()) {
        std::fprintf(stderr, "brivo-emucam: libbrivo-emucam-uvc-preload.so is missing beside brivo-emucam\n");
        _exit(127);
      }
      execvp(program[0], program);
      std::perror("brivo-emucam: exec");
      _exit(127);
    }
    if (child < 0) return 1;
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(o.unplugAfter);
    bool timedUnplug = o.unplugAfter >= 0;
    int ws = 0;
    pid_t done = 0;
    int unplugs = 0, replugs = 0;
    while ((done = waitpid(child, &ws, WNOHANG)) == 0) {
      const int wantUnplug = g_unplugRequests.load(), wantReplug = g_replugRequests.load();
      if (timedUnplug && std::chrono::steady_clock::now() >= until) {
        timedUnplug = false;
        for (int i = 0; i < bus.Count(); ++i) bus.Remove(i);
        std::fprintf(stderr, "brivo-emucam: UVC cameras unplugged\n");
      }
      for (; unplugs < wantUnplug; ++unplugs)
        for (int i = 0; i < bus.Count(); ++i) bus.Remove(i);
      for (; replugs < wantReplug; ++replugs)
        for (int i = 0; i < bus.Count(); ++i) bus.Replug(i);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (done == child) status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
  }
  return status;
}

}  // namespace brivo::testing
