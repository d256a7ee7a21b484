// What method 2 asks of the image-processing library: the reference image of a stack and the registration
// of one image onto another. The production calls go to picproc; tests may put a stand-in in place.
#pragma once

#include <cstdint>

namespace edf {

class ImageMatcher {
 public:
  virtual ~ImageMatcher() = default;
  // The index of the image to take as reference among `count` 24-bit images (0 or less: image 0).
  virtual int Entropy(const uint8_t* const* bits, int count, int width, int height) = 0;
  // Registers the rows of `moving` onto `reference` in place; negative when they cannot be registered.
  virtual int Match(uint8_t* moving, const uint8_t* reference, int width, int height) = 0;
};

// picproc's ipex_entropy and ipex_matcher.
ImageMatcher& PicprocMatcher();
// The matcher method 2 uses; null puts picproc's back.
void SetImageMatcher(ImageMatcher* matcher);
ImageMatcher& CurrentImageMatcher();

}  // namespace edf
