// brivo-emucam's UVC mode: runs a program with emulated UVC cameras behind /dev/video nodes (umockdev_uvc.h).
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "testing/scene.h"

namespace brivo::testing {

struct UvcEmucamOptions {
  std::vector<std::string> ids;  // "vvvvpppp", one camera each
  std::optional<Scene> scene;
  bool pacing = true;
  bool readOnly = false;   // the nodes serve read() instead of user-pointer buffers
  bool yuyvOnly = false;   // the cameras offer no Motion-JPEG
  // The program maps its capture buffers as from uvcvideo (libbrivo-emucam-uvc-preload.so beside brivo-emucam
  // backs them with user-pointer buffers, since umockdev maps no device memory).
  bool mappedBuffers = false;
  double unplugAfter = -1;
};

// "vvvvpppp" -> vendor and product id.
bool ParseUvcId(const std::string& text, uint16_t* vendor, uint16_t* product);
// Attaches the cameras, runs the program (argv-style, null-terminated) and answers for the cameras until it
// ends; SIGUSR1 to this process unplugs every camera, SIGUSR2 plugs them in again. The program's exit status.
int RunWithUvcCameras(const UvcEmucamOptions& options, char** program);

}  // namespace brivo::testing
