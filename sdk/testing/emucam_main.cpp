// brivo-emucam: starts a program with an emulated camera attached.
//   brivo-emucam --list
//   brivo-emucam [--product 0x6310] [options] -- program [args...]
// The program sees the camera of any catalogue product id through usbfs
// (libusb, unmodified) while this process answers for it. Re-runs itself
// under umockdev-wrapper when needed. The camera's sensor images the built-in
// test chart (or --scene FILE, a PNG or PPM) in the window the program
// programs, paced by the programmed timing and the link (--no-pacing: as fast
// as the host takes them); --pattern streams the emulator's test pattern, and
// --frame fixed-length frames of it. --uvc VVVVPPPP (repeatable) attaches emulated UVC cameras as /dev/video
// nodes instead (--uvc-read: served by read(); --uvc-yuyv: no Motion-JPEG).
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "testing/camera_emulator.h"
#include "testing/emucam_buffers.h"
#include "testing/emucam_uvc.h"
#include "testing/family_device.h"
#include "testing/umockdev_bus.h"

using brivo::testing::CameraEmulator;
using brivo::testing::UmockdevBus;

namespace {

volatile sig_atomic_t unplugAsked = 0;
void OnUnplugAsked(int) { unplugAsked = 1; }

// The program gets the preload library that sits beside this one, before
// umockdev's: the emulated usbfs nodes have no device memory to map.
void PreloadBeside(const char* self) {
  char path[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 64);
  if (n <= 0) {
    std::snprintf(path, sizeof path, "%s", self);
    n = static_cast<ssize_t>(std::strlen(path));
  }
  path[n] = '\0';
  char* slash = std::strrchr(path, '/');
  std::strcpy(slash ? slash + 1 : path, "libbrivo-emucam-preload.so");
  if (access(path, R_OK) != 0) return;
  std::string preload = path;
  if (const char* old = std::getenv("LD_PRELOAD"); old && *old) preload += std::string(":") + old;
  setenv("LD_PRELOAD", preload.c_str(), 1);
}

// The transfer buffers the programs' device memory comes from
// (emucam_buffers.h), mapped here; its descriptor goes to them in the
// environment. Pages are only made when used. nullptr: none, and the
// programs use their own buffers.
EmucamBuffers* ShareTransferBuffers() {
  constexpr uint64_t kSize = uint64_t{1} << 30;
  const int fd = memfd_create("brivo-emucam-buffers", 0);
  if (fd < 0) return nullptr;
  if (ftruncate(fd, static_cast<off_t>(kSize)) != 0) {
    close(fd);
    return nullptr;
  }
  void* at = mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (at == MAP_FAILED) {
    close(fd);
    return nullptr;
  }
  auto* b = static_cast<EmucamBuffers*>(at);
  b->magic = BRIVO_EMUCAM_BUFFERS_MAGIC;
  b->size = kSize;
  b->next = BRIVO_EMUCAM_BUFFERS_HEADER;
  setenv(BRIVO_EMUCAM_BUFFERS_ENV, std::to_string(fd).c_str(), 1);
  return b;
}

int Usage() {
  std::fprintf(stderr,
               "usage: brivo-emucam --list\n"
               "       brivo-emucam [--product ID] [--vendor ID] [--scene FILE] [--pattern] [--no-pacing]\n"
               "                    [--noise SEED] [--stage line|raster:SPEED] [--focus FROM:TO:FRAMES]\n"
               "                    [--unplug-after SECONDS] [--frame BYTES --block BYTES] -- program [args]\n"
               "                    (SIGUSR1 to brivo-emucam unplugs the camera at once)\n"
               "       brivo-emucam --uvc VVVVPPPP [--uvc ...] [--uvc-read] [--uvc-yuyv] [--uvc-mmap] [--scene FILE]\n"
               "                    [--no-pacing] [--unplug-after SECONDS] -- program [args]\n");
  return 2;
}

int List() {
  for (const brivo::testing::EmulatedProduct& p : brivo::testing::EmulatedProducts()) {
    const bool streams = brivo::testing::MakeFamilyDevice(p) != nullptr;
    std::printf("0x%04x  %-14s %-7s %-5s %s%s\n", p.productId, p.model, p.modelCode, p.family, p.usb3 ? "USB3" : "USB2",
                streams ? "" : "  (identity only)");
  }
  return 0;
}

struct Options {
  uint16_t product = 0x6310, vendor = 0x0547;
  uint32_t frame = 0, block = 0x40000;
  std::string scene;
  bool pattern = false, pacing = true;
  brivo::testing::NoiseSettings noise;
  brivo::testing::StageSettings stage;
  brivo::testing::FocusSettings focus;
  double unplugAfter = -1;
  brivo::testing::UvcEmucamOptions uvc;
};

bool ParseStage(const std::string& v, brivo::testing::StageSettings* s) {
  const size_t colon = v.find(':');
  const std::string path = v.substr(0, colon);
  if (path == "line")
    s->path = brivo::testing::StageSettings::kLine;
  else if (path == "raster")
    s->path = brivo::testing::StageSettings::kRaster;
  else
    return false;
  s->speed = colon == std::string::npos ? 8 : std::strtod(v.c_str() + colon + 1, nullptr);
  // The sensor sees half the scene's width: a field of view to move.
  s->fieldFraction = 0.5;
  return s->speed >= 0;
}

bool ParseFocus(const std::string& v, brivo::testing::FocusSettings* f) {
  double from = 0, to = 0;
  unsigned frames = 0;
  if (std::sscanf(v.c_str(), "%lf:%lf:%u", &from, &to, &frames) < 2) return false;
  f->sweepFrom = from;
  f->sweepTo = to;
  f->sweepFrames = frames;
  f->position = from;
  return true;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--list") return List();
  if (!UmockdevBus::Available()) {
    std::vector<char*> args;
    args.push_back(const_cast<char*>("umockdev-wrapper"));
    for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);
    execvp("umockdev-wrapper", args.data());
    std::perror("brivo-emucam: umockdev-wrapper");
    return 127;
  }
  Options o;
  int i = 1;
  for (; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--") {
      ++i;
      break;
    }
    if (a == "--pattern") {
      o.pattern = true;
      continue;
    }
    if (a == "--no-pacing") {
      o.pacing = false;
      continue;
    }
    if (a == "--uvc-read" || a == "--uvc-yuyv" || a == "--uvc-mmap") {
      (a == "--uvc-read" ? o.uvc.readOnly : a == "--uvc-yuyv" ? o.uvc.yuyvOnly : o.uvc.mappedBuffers) = true;
      continue;
    }
    if (i + 1 >= argc) return Usage();
    const std::string v = argv[++i];
    const unsigned long n = std::strtoul(v.c_str(), nullptr, 0);
    if (a == "--product")
      o.product = static_cast<uint16_t>(n);
    else if (a == "--vendor")
      o.vendor = static_cast<uint16_t>(n);
    else if (a == "--frame")
      o.frame = static_cast<uint32_t>(n);
    else if (a == "--block")
      o.block = static_cast<uint32_t>(n);
    else if (a == "--scene")
      o.scene = v;
    else if (a == "--uvc")
      o.uvc.ids.push_back(v);
    else if (a == "--noise") {
      o.noise.on = true;
      o.noise.seed = n;
    } else if (a == "--stage") {
      if (!ParseStage(v, &o.stage)) return Usage();
    } else if (a == "--focus") {
      if (!ParseFocus(v, &o.focus)) return Usage();
    } else if (a == "--unplug-after")
      o.unplugAfter = std::strtod(v.c_str(), nullptr);
    else
      return Usage();
  }
  if (i >= argc) return Usage();
  if (!o.uvc.ids.empty()) {
    if (!o.scene.empty()) {
      std::string error;
      o.uvc.scene = brivo::testing::Scene::Load(o.scene, &error);
      if (!o.uvc.scene) {
        std::fprintf(stderr, "brivo-emucam: %s\n", error.c_str());
        return 2;
      }
    }
    o.uvc.pacing = o.pacing;
    o.uvc.unplugAfter = o.unplugAfter;
    return brivo::testing::RunWithUvcCameras(o.uvc, argv + i);
  }

  const brivo::testing::EmulatedProduct* product = brivo::testing::FindEmulatedProduct(o.product);
  if (!product) {
    std::fprintf(stderr, "brivo-emucam: product id 0x%04x is not in the catalogue (brivo-emucam --list shows them)\n",
                 o.product);
    return 2;
  }
  std::shared_ptr<brivo::testing::FamilyDevice> device;
  std::shared_ptr<CameraEmulator> camera;
  if (o.frame) {
    camera =
        std::make_shared<CameraEmulator>(brivo::testing::IdentityOf(*product), brivo::testing::SensorRouteOf(*product));
    camera->SetFrameGeometry({o.frame, o.block, true});
  } else {
    camera = brivo::testing::MakeEmulatedCamera(*product, &device);
  }
  if (device) {
    if (!o.scene.empty()) {
      std::string error;
      auto scene = brivo::testing::Scene::Load(o.scene, &error);
      if (!scene) {
        std::fprintf(stderr, "brivo-emucam: %s\n", error.c_str());
        return 2;
      }
      device->Sensor().SetScene(std::move(*scene));
    }
    device->SetSceneFrames(!o.pattern);
    device->Sensor().SetNoise(o.noise);
    device->Sensor().SetStage(o.stage);
    device->Sensor().SetFocus(o.focus);
  } else if (!o.frame) {
    std::fprintf(stderr,
                 "brivo-emucam: 0x%04x (%s, %s): the %s family's device side is not built yet; only its "
                 "USB identity is emulated\n",
                 o.product, product->model, product->modelCode, product->family);
  }
  brivo::testing::UsbIdentity id = camera->Identity();
  id.vendorId = o.vendor;
  camera->SetIdentity(id);
  if (o.pacing) camera->SetPacing(true, brivo::testing::LinkBytesPerSecond(*product));
  int status = 1;
  {
    UmockdevBus bus;
    // Before the device is attached: umockdev's worker thread reads the buffers from its first request on.
    bus.ShareBuffers(ShareTransferBuffers());
    if (!bus.Add(camera)) {
      std::fprintf(stderr, "brivo-emucam: cannot attach the camera\n");
      return 1;
    }
    struct sigaction sa {};
    sa.sa_handler = OnUnplugAsked;
    sigaction(SIGUSR1, &sa, nullptr);
    const pid_t child = fork();
    if (child == 0) {
      PreloadBeside(argv[0]);
      execvp(argv[i], argv + i);
      std::perror("brivo-emucam: exec");
      _exit(127);
    }
    int ws = 0;
    pid_t done = 0;
    if (child > 0) {
      // The camera leaves the bus after --unplug-after, or when the program asks with SIGUSR1 (a test that
      // waits until its camera is live), while the program runs on.
      const bool timed = o.unplugAfter >= 0;
      const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(timed ? o.unplugAfter : 0);
      while ((done = waitpid(child, &ws, WNOHANG)) == 0 && !unplugAsked &&
             !(timed && std::chrono::steady_clock::now() >= until))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (done == 0) {
        bus.Remove(camera);
        std::fprintf(stderr, "brivo-emucam: camera 0x%04x unplugged\n", o.product);
      }
    }
    if (child > 0 && done == 0) done = waitpid(child, &ws, 0);
    if (done == child) status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
  }  // the testbed goes here, whatever the program did
  return status;
}
