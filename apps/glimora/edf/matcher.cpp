/*
 * Forwards image matching to picproc unless another matcher is set in the shared atomic pointer.
 */
#include "edf/matcher.h"

#include <atomic>

#include "picproc/picproc.h"

namespace edf {
namespace {

class Picproc final : public ImageMatcher {
 public:
  int Entropy(const uint8_t* const* bits, int count, int width, int height) override {
    return ipex_entropy(bits, count, width, height);
  }
  int Match(uint8_t* moving, const uint8_t* reference, int width, int height) override {
    return ipex_matcher(moving, reference, width, height);
  }
};

std::atomic<ImageMatcher*> current{nullptr};

}  // namespace

ImageMatcher& PicprocMatcher() {
  static Picproc p;
  return p;
}

// Takes no ownership: `matcher` must outlive its use, including through references already handed
// out.
void SetImageMatcher(ImageMatcher* matcher) { current.store(matcher); }

ImageMatcher& CurrentImageMatcher() {
  // Loaded once, so a concurrent reset to null cannot fall between test and dereference.
  ImageMatcher* m = current.load();
  return m ? *m : PicprocMatcher();
}

}  // namespace edf
