// The walks' way to the running application's live frame (the one its main frame remembers).
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "capture/video_frame.h"
#include "shell/app.h"

namespace glimora_testing {

// Null while there is none.
inline CVideoFrame* LiveFrame() { return theApp() ? LiveFrameOf(theApp()->MainFrame()) : nullptr; }
// The live frame a walk step cannot go on without.
inline CVideoFrame& Frame() {
  CVideoFrame* f = LiveFrame();
  if (!f) {
    std::fprintf(stderr, "walk: the live frame is gone\n");
    std::abort();
  }
  return *f;
}
inline LiveVideoState& Geo() { return Frame().Controller().Geometry(); }
// The frames the live view has shown (0 without a live frame).
inline uint64_t Shown() {
  CVideoFrame* f = LiveFrame();
  return f && f->View() ? f->View()->FramesShown() : 0;
}

}  // namespace glimora_testing
