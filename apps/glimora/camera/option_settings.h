// The one-option settings of library cameras (the camera setting dialogs' presenters): black level (option
// 21), sharpening (option 30) and noise reduction (option 53). A failed read disables the slider.
#pragma once

#include <cstdint>

#include "brivo/pylvex.hpp"

struct OptionSliderState {
  bool enabled = false;
  int minimum = 0, maximum = 0, value = 0;
};

// The black level's maximum: 31, more for a raw depth above 8 bits while the wide output is on (the
// narrowest such depth of the model decides).
int BlackLevelMaximum(uint64_t modelFlags, IPylvex* camera);

class BlackLevelSetting {
 public:
  OptionSliderState state;
  // Also on a changed output format (1129) and a refresh.
  void OnCameraChanged(IPylvex* camera, uint64_t modelFlags);
  // Written for every camera whose black level could be read.
  void OnSlider(int position);

 private:
  IPylvex* cam_ = nullptr;
};

// Sharpening: strength 0..500 in the low 16 bits, written with radius 2 and threshold 0. Noise reduction:
// 0..100.
class SharpenSetting {
 public:
  explicit SharpenSetting(bool noiseReduction) : nr_(noiseReduction) {}
  OptionSliderState state;
  void OnCameraChanged(IPylvex* camera);
  void OnSlider(int position);
  int Option() const { return nr_ ? 53 : 30; }

 private:
  IPylvex* cam_ = nullptr;
  bool nr_;
};
