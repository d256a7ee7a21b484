#include "testing/source_walk.h"

#include <QDir>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "camera/devices.h"
#include "capture/video_frame.h"
#include "testing/live_frame.h"
#include "shell/app.h"
#include "shell/ids.h"
#include "shell/mainframe.h"
#include "testing/walk_wait.h"

using glimora_testing::Frame;
using glimora_testing::LiveFrame;
using glimora_testing::Shown;

namespace {

int ThreadCount() { return static_cast<int>(QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size()); }


struct SwitchState {
  CScopeApp* app = nullptr;
  size_t camera = 0, synthetic = 0;
  int round = 0, steps = 0;
  int threadsAfterFirst = -1;
  std::function<void(bool)> done;
};

// Opens entry `index` as the device command does and waits until the live frame shows that source's frames.
void Step(std::shared_ptr<SwitchState> s) {
  constexpr int kRounds = 10;
  if (s->round == kRounds) {
    const int threads = ThreadCount();
    std::printf("walk: %d source switches, threads %d after the first round, %d at the end\n", s->steps,
                s->threadsAfterFirst, threads);
    return s->done(threads <= s->threadsAfterFirst + 2);
  }
  const bool second = s->steps % 2 == 1;
  const size_t index = second ? s->synthetic : s->camera;
  const WString id = CameraDeviceList()[index].id;
  s->app->MainFrame()->SendMessage(WM_COMMAND, ids::kCmdDeviceFirst + static_cast<UINT>(index));
  auto from = std::make_shared<uint64_t>(0);
  auto seen = std::make_shared<bool>(false);
  glimora_testing::WaitFor([id, from, seen] {
    CVideoFrame* f = &Frame();
    if (!f || !f->Capture() || f->Source().id != id) return false;
    if (!*seen) {
      *seen = true;
      *from = Shown();
    }
    return Shown() >= *from + 5;
  }, [s, second] {
    ++s->steps;
    if (second) {
      ++s->round;
      if (s->round == 1) s->threadsAfterFirst = ThreadCount();
    }
    Step(s);
  }, [s, id] {
    std::fprintf(stderr, "walk: no frames of \"%s\" after %d switches (threads %d)\n", WToUtf8(id).c_str(), s->steps,
                 ThreadCount());
    s->done(false);
  }, "frames of the new source", 50);
}

}  // namespace

void StartSourceSwitchWalk(CScopeApp& app, std::function<void(bool)> done) {
  RefreshCameraList();
  const auto& list = CameraDeviceList();
  auto s = std::make_shared<SwitchState>();
  s->app = &app;
  s->done = std::move(done);
  s->camera = s->synthetic = list.size();
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i].kind == kKindNative && s->camera == list.size()) s->camera = i;
    if (list[i].id == u"synthetic:uvc") s->synthetic = i;
  }
  if (s->camera == list.size() || s->synthetic == list.size()) {
    std::fprintf(stderr, "walk: the device list lacks the emulated or the synthetic camera (%zu entries)\n", list.size());
    return s->done(false);
  }
  std::printf("walk: switching between \"%s\" and \"%s\"\n", WToUtf8(list[s->camera].name).c_str(),
              WToUtf8(list[s->synthetic].name).c_str());
  Step(s);
}
