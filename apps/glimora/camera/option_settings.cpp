/*
 * Reads one camera option into a slider state and writes slider moves back. The read in
 * OnCameraChanged doubles as the test for support: if it fails, cam_ stays null and OnSlider does
 * nothing.
 */
#include "camera/option_settings.h"

#include <algorithm>

namespace {
constexpr int kOptionBitDepth = 6, kOptionBlackLevel = 21;
}

int BlackLevelMaximum(uint64_t f, IPylvex* camera) {
  int wide = 0;
  const bool deep = (f & (0x1000 | 0x2000 | 0x4000 | 0x8000 | (1ull << 33))) != 0;
  if (!deep || !camera || camera->get_Option(kOptionBitDepth, &wide) < 0 || !wide) return 31;
  // Tested from the smallest maximum up, so a model with both 0x1000 and 0x4000 gets 124, not
  // 1984.
  if (f & 0x1000) return 124;
  if (f & (0x2000 | (1ull << 33))) return 496;
  if (f & 0x4000) return 1984;
  return 7936;
}

void BlackLevelSetting::OnCameraChanged(IPylvex* camera, uint64_t modelFlags) {
  int v = 0;
  cam_ = camera && camera->get_Option(kOptionBlackLevel, &v) >= 0 ? camera : nullptr;
  state.enabled = cam_ != nullptr;
  if (!cam_) return;
  state.minimum = 0;
  state.maximum = BlackLevelMaximum(modelFlags, camera);
  state.value = v;
}

void BlackLevelSetting::OnSlider(int position) {
  if (!cam_) return;
  state.value = std::clamp(position, 0, state.maximum);
  cam_->put_Option(kOptionBlackLevel, state.value);
}

void SharpenSetting::OnCameraChanged(IPylvex* camera) {
  int v = 0;
  cam_ = camera && camera->get_Option(Option(), &v) >= 0 ? camera : nullptr;
  state.enabled = cam_ != nullptr;
  state.minimum = 0;
  state.maximum = nr_ ? 100 : 500;
  // The bits above the low 16 are not part of the sharpening strength.
  state.value = cam_ ? (nr_ ? v : v & 0xFFFF) : 0;
}

void SharpenSetting::OnSlider(int position) {
  if (!cam_) return;
  state.value = std::clamp(position, 0, state.maximum);
  // Strength 100 is written as 0x20064; noise reduction goes out unchanged.
  cam_->put_Option(Option(), nr_ ? state.value : state.value | 0x20000);
}
