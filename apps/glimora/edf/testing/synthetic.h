// Synthetic focus stacks with known ground truth, for the engine's tests and benchmark: a sharp scene and a
// depth map, each frame focused at its own depth and blurred at every pixel by a pillbox whose radius grows
// with the pixel's distance from that frame's focal plane; frames may drift by shift, scale and rotation.
// Three scenes, so that no one kind of picture decides: a noise texture, step edges, and a photographic-like
// scene (1/f texture, shading, soft objects).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace edf::testing {

enum class Scene { Noise, Edges, Photo };
enum class Depth {
  Even,    // tiles whose depths use every focal plane alike
  Ramped,  // a plane tilted from the nearest depth on the left to the farthest on the right
};

// Frame i's pose against the scene: frame pixel p shows scene point R(angle) * scale * (p - centre) + centre +
// (dx, dy). The last frame has the identity pose, so the ground truth is in its geometry.
struct Pose {
  double dx = 0, dy = 0, scale = 1, angle = 0;  // angle in radians
};

struct StackSpec {
  Scene scene = Scene::Photo;
  Depth depth = Depth::Ramped;
  int width = 256, height = 192, frames = 8;
  double maxRadius = 0;  // the blur radius one depth range away; 0: by the image size
  // Drift per frame towards the last one (none by default).
  double shiftPerFrame = 0, scalePerFrame = 0, degreesPerFrame = 0;
  uint32_t seed = 1;
};

// 24-bit rows (blue, green, red), each padded to 4 bytes, in storage order.
struct Image {
  int width = 0, height = 0;
  std::vector<uint8_t> rows;
  size_t Stride() const { return ((static_cast<size_t>(width) * 24 + 31) >> 3) & ~size_t{3}; }
  uint8_t* Row(int y) { return rows.data() + Stride() * y; }
  const uint8_t* Row(int y) const { return rows.data() + Stride() * y; }
};

struct Stack {
  Image truth;               // the sharp scene in the last frame's geometry
  std::vector<float> depth;  // per truth pixel, 0 .. 1
  std::vector<Image> frames;
  std::vector<Pose> poses;   // per frame
  std::vector<const uint8_t*> Bits() const;
};

Stack MakeStack(const StackSpec& spec);
std::string Name(Scene s);
std::string Name(Depth d);

// Quality against the truth over the inner part (a border of `inset` pixels left out): PSNR in dB over the
// three channels, and the mean SSIM of the grey values (8 x 8 windows).
double Psnr(const Image& a, const Image& b, int inset = 0);
double Ssim(const Image& a, const Image& b, int inset = 0);

// The image as a packed DIB (40-byte header, the rows) and back.
std::vector<uint8_t> ToDib(const Image& image);
Image FromDib(const void* dib);

}  // namespace edf::testing
