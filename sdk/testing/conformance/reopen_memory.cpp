// Opens, streams and closes the emulated camera many times in one process and
// checks that the process's resident memory stays where the first cycle left
// it: the frame buffers of each open must go back to the system on close, not
// stay in the allocator's pools. Runs under brivo-emucam.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "brivo/pylvex.h"
#include "testing/conformance/resident.h"
#include "testing/image_events.h"

namespace {

using brivo::testing::ResidentKb;

// Open and close, then open, stream until the first frame and close.
bool Cycle(const char* id) {
  HPylvex h = Pylvex_Open(id);
  if (!h) return false;
  Pylvex_Close(h);
  h = Pylvex_Open(id);
  if (!h) return false;
  brivo::testing::FrameLog frames;
  bool ok = Pylvex_StartPushModeV2(h, &brivo::testing::FrameLog::OnFrame, &frames) >= 0 && frames.WaitFor(1);
  ok = Pylvex_Stop(h) >= 0 && ok;
  Pylvex_Close(h);
  return ok;
}

}  // namespace

int main() {
  // An emulated usbfs node has no device memory to map.
  Pylvex_put_Option(nullptr, PYLVEX_OPTION_ZERO_COPY, 0);
  PylvexDeviceV2 arr[PYLVEX_MAX] = {};
  if (Pylvex_EnumV2(arr) < 1) {
    std::puts("no camera");
    return 1;
  }
  if (!Cycle(arr[0].id)) {
    std::puts("the first cycle failed");
    return 1;
  }
  const long first = ResidentKb();
  constexpr int kCycles = 6;
  for (int i = 0; i < kCycles; ++i)
    if (!Cycle(arr[0].id)) {
      std::printf("cycle %d failed\n", i + 2);
      return 1;
    }
  const long last = ResidentKb();
  // Each open holds frame buffers of tens of MB; kept ones would add them per cycle.
  constexpr long kSlackKb = 16 * 1024;
  std::printf("resident memory %ld kB after the first cycle, %ld kB after %d more\n", first, last, kCycles);
  if (first < 0 || last > first + kSlackKb) {
    std::puts("resident memory grew");
    return 1;
  }
  std::puts("resident memory stays flat");
  return 0;
}
