// The live composite's per-frame work on one thread: the frame callback's copy into the live frame, the
// worker's composition of every channel (the taken ones from their frames, the first pending one from the
// live frame, one of them adjusted), and the tint of the displayed frame. Frames per second, median of runs.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "compose/composite.h"

namespace {

using Clock = std::chrono::steady_clock;

// The 5-megapixel camera of the emulated family (Jv30) runs its full resolution at 5 frames per second.
constexpr double kCameraFps5Mp = 5.0;

PackedDib Noise(int w, int h, uint32_t seed) {
  PackedDib d = PackedDib::Create(w, h, 24);
  std::mt19937 rng(seed);
  uint8_t* p = d.bits();
  const size_t n = static_cast<size_t>(d.stride()) * h;
  for (size_t i = 0; i < n; i += 4) {
    const auto r = static_cast<uint32_t>(rng());
    std::memcpy(p + i, &r, std::min<size_t>(4, n - i));
  }
  return d;
}

double FramesPerSecond(int w, int h, int channels) {
  compose::CompositeModel m;
  if (!m.StartLive(w, h)) return 0;
  const uint32_t colours[4] = {0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF};
  for (int i = 0; i < channels; ++i) {
    compose::CompositeChannel c;
    c.member = true;
    c.colour = colours[i];
    c.pending = i == channels - 1;
    if (!c.pending) c.frame = Noise(w, h, 7 + i);
    if (i == 0) c.gamma = 40;
    m.channels.push_back(std::move(c));
  }
  const PackedDib camera = Noise(w, h, 99);
  PackedDib shown = PackedDib::CopyOf(camera.get());
  const size_t bytes = static_cast<size_t>(camera.stride()) * h;
  std::vector<double> runs;
  for (int run = 0; run < 5; ++run) {
    const int frames = 4;
    const Clock::time_point t0 = Clock::now();
    for (int f = 0; f < frames; ++f) {
      std::memcpy(shown.bits(), camera.bits(), bytes);
      std::memcpy(m.liveFrame.bits(), shown.bits(), bytes);
      m.Compose();
      compose::TintImage(shown.bits(), w, h, 8, colours[channels - 1]);
    }
    runs.push_back(frames / std::chrono::duration<double>(Clock::now() - t0).count());
  }
  std::sort(runs.begin(), runs.end());
  return runs[runs.size() / 2];
}

}  // namespace

int main() {
  struct Size {
    const char* name;
    int w, h;
  } sizes[] = {{"5MP", 2592, 1944}, {"20MP", 5440, 3648}};
  double fps5Mp4 = 0;
  for (const Size& s : sizes)
    for (int channels : {2, 4}) {
      const double fps = FramesPerSecond(s.w, s.h, channels);
      std::printf("live composite %s %dx%d, %d channels: %.1f fps\n", s.name, s.w, s.h, channels, fps);
      if (s.w == 2592 && channels == 4) fps5Mp4 = fps;
    }
  std::printf("target live-composite-5MP-4-channels-over-camera-rate: %.2f (goal 1.0; %.1f fps, camera %.1f fps)\n",
              fps5Mp4 / kCameraFps5Mp, fps5Mp4, kCameraFps5Mp);
  return 0;
}
