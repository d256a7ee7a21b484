// brivo-emucam: starts a program with an emulated camera attached.
//   brivo-emucam [--product 0x6310] [--vendor 0x0547] [--frame BYTES --block BYTES] -- program [args...]
// The program sees the camera through usbfs (libusb, unmodified) while this
// process answers for it. Re-runs itself under umockdev-wrapper when needed.
// Without --frame the camera's sensor streams frames of the window the
// program writes into it; with it, frames of that fixed length.
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "testing/camera_emulator.h"
#include "testing/sensor_cmos.h"
#include "testing/sensor_cmos_live.h"
#include "testing/umockdev_bus.h"

using brivo::testing::CameraEmulator;
using brivo::testing::UmockdevBus;

namespace {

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

int Usage() {
  std::fprintf(stderr,
               "usage: brivo-emucam [--product ID] [--vendor ID] [--frame BYTES] [--block BYTES] -- program [args]\n");
  return 2;
}
}  // namespace

int main(int argc, char** argv) {
  if (!UmockdevBus::Available()) {
    std::vector<char*> args;
    args.push_back(const_cast<char*>("umockdev-wrapper"));
    for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);
    execvp("umockdev-wrapper", args.data());
    std::perror("brivo-emucam: umockdev-wrapper");
    return 127;
  }
  brivo::testing::UsbIdentity id;
  uint32_t frame = 0, block = 0x40000;
  int i = 1;
  for (; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--") {
      ++i;
      break;
    }
    if (i + 1 >= argc) return Usage();
    const unsigned long v = std::strtoul(argv[++i], nullptr, 0);
    if (a == "--product")
      id.productId = static_cast<uint16_t>(v);
    else if (a == "--vendor")
      id.vendorId = static_cast<uint16_t>(v);
    else if (a == "--frame")
      frame = static_cast<uint32_t>(v);
    else if (a == "--block")
      block = static_cast<uint32_t>(v);
    else
      return Usage();
  }
  if (i >= argc) return Usage();

  auto camera = std::make_shared<CameraEmulator>(id);
  if (frame)
    camera->SetFrameGeometry({frame, block, true});
  else  // frames of the geometry the library programs into the sensor
    camera->SetSensorObserver(std::make_shared<brivo::testing::LiveCmosSensor>(
        brivo::testing::CmosSensorModel::ForProduct(id.productId), id.maxPacket));
  int status = 1;
  {
    UmockdevBus bus;
    if (!bus.Add(camera)) {
      std::fprintf(stderr, "brivo-emucam: cannot attach the camera\n");
      return 1;
    }
    const pid_t child = fork();
    if (child == 0) {
      PreloadBeside(argv[0]);
      execvp(argv[i], argv + i);
      std::perror("brivo-emucam: exec");
      _exit(127);
    }
    int ws = 0;
    if (child > 0 && waitpid(child, &ws, 0) == child) status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
  }  // the testbed goes here, whatever the program did
  return status;
}
