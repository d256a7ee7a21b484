// What the walks of the live video share: the emulated camera opened from the device list as a user opens it,
// and waiting for the live frame to show more frames.
#pragma once

#include <functional>

#include "camera/devices.h"
#include "capture/video_frame.h"
#include "shell/ids.h"
#include "shell/mainframe.h"
#include "shell/shot/walk_run.h"

namespace glimora_shot {

// The live frame shows at least `n` frames.
inline std::function<bool()> FramesShown(CMainFrame* main, uint64_t n) {
  return [main, n] { return LiveFrameOf(main) && LiveFrameOf(main)->View()->FramesShown() >= n; };
}

// The first camera of the camera library in the device list opened, with 10 frames shown; null (the check
// failed) when there is none.
inline CVideoFrame* OpenEmulatedCamera(CMainFrame* main) {
  RefreshCameraList();
  const auto& list = CameraDeviceList();
  size_t index = list.size();
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].kind == kKindNative && index == list.size()) index = i;
  Check(index < list.size(), "an emulated camera in the device list");
  if (index == list.size()) return nullptr;
  main->SendMessage(WM_COMMAND, ids::kCmdDeviceFirst + static_cast<UINT>(index));
  Check(WaitFor(FramesShown(main, 10)), "live frames");
  return LiveFrameOf(main);
}

}  // namespace glimora_shot
