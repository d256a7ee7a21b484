// The worker's command block: the pending command, written only under the command lock and copied whole by
// the worker.
#pragma once

#include <cstdint>

#include "edf/edf.h"

namespace edf {

enum EdfCommand : int32_t {
  kEdfQuit = 0,
  kEdfNothing = 1,  // a no-op, also the value at start
  kEdfFuseFrames = 256,
  kEdfFuseFiles = 257,
};

struct EdfCommandBlock {
  int32_t command = kEdfNothing;
  int32_t reserved0 = 0;
  uint64_t userData = 0;     // passed back to the callback
  int32_t width = 0;         // frames: the frame size; files: 0
  int32_t height = 0;
  uint32_t mode = 0;
  EdfParams params;
  int32_t reserved1 = 0;
  EdfProgressCallback callback = nullptr;
  const void* items[EdfMaxImages] = {};  // the file paths or the first pixel byte of each frame
  uint8_t* output = nullptr;             // frames: the caller's output rows
  uint64_t count = 0;
};

}  // namespace edf
