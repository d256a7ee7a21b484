// Focus stacks made apart from the engine's own test stacks (edf/testing/synthetic.h), so that no figure rests
// on inputs the engine was tuned on: other scenes, a smooth depth map, a Gaussian defocus of fractional
// width, sensor noise, and a drift of sub-pixel shift, scale and turn per frame.
#pragma once

#include <cstdint>

#include "edf/testing/synthetic.h"

namespace bench {

enum class Kind {
  Texture,     // fine colour texture at every scale over a smooth, rolling depth map
  Photo,       // colour regions, soft and hard edges, shading and some texture over a tilted, bumped depth
  Microscope,  // cells (textured discs) and filaments on a plain ground, each at its own depth
};
const char* KindName(Kind k);

struct KindSpec {
  Kind kind = Kind::Texture;
  int width = 1632, height = 1224, frames = 8;
  bool drift = false;  // per frame: about 0.4 px shift, 0.06 % scale, 0.03 degrees of turn
  uint32_t seed = 11;
};

// The truth is the sharp scene in the last frame's geometry; poses as in edf::testing::Pose.
edf::testing::Stack MakeKindStack(const KindSpec& spec);

}  // namespace bench
