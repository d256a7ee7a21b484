/*
 * Keeps the plot's view parameters and turns mouse input and page choices into mesh options and a
 * model matrix. The constructor takes the defaults from the image, and a reset copies them back.
 * The wheel's lower zoom limit depends on the viewport set by BeginPaint, so it is 0 until the
 * first paint.
 */
#include "report/surface_state.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace surface {

SurfaceState::SurfaceState(const SurfaceImage& image) : image_(image) {
  defaults_.light = defaults_.viewer = DefaultLightPosition(image);
  current = defaults_;
}

void SurfaceState::Reset() { current = defaults_; }

Viewport SurfaceState::BeginPaint(int clientWidth, int clientHeight) {
  if (!current.initialise || !image_) return viewport_;
  viewport_.width = 8192;
  viewport_.height = image_.height() * 8192.0 / image_.width();
  viewport_.x = static_cast<int>(-(8192 - clientWidth) / 2.0);
  viewport_.y = static_cast<int>(-(viewport_.height - clientHeight) / 2.0);
  // The angles are added, not assigned, so clearing the flag below keeps each repaint from turning
  // the model another 10 degrees.
  current.turn += current.initialTurn;
  current.tilt += current.initialTilt;
  current.initialise = false;
  return viewport_;
}

void SurfaceState::Rotate(int px, int py, int x, int y) {
  current.turn = std::clamp(current.turn + px - x, -90.0, 90.0);
  current.tilt = std::clamp(current.tilt + py - y, -90.0, -10.0);
}

void SurfaceState::Pan(int px, int py, int x, int y) {
  current.panX += x - px;
  current.panY += y - py;
}

void SurfaceState::Wheel(int delta, int clientWidth) {
  if (delta == 0) return;
  // Starting from the default step keeps the slowing from compounding. Delta carries the sign: 12
  // / 120 adds 0.1 a notch.
  const double base = defaults_.wheelStep;
  const double k = base / std::abs(delta);
  double step = base;
  const int n = current.zoomCounter;
  if (delta < 0 && current.scale <= 1) {
    current.zoomCounter = n + 1;
    // Counter 1 gives 12 / 2 = 6, or 0.05 for a notch of -120; from counter 2 the floor of 3 holds
    // it at 0.025.
    step = std::max(base / std::ldexp(1.0, n + 1), 3.0);
  } else if (delta > 0 && current.scale <= k * 0.5) {
    current.zoomCounter = n - 1;
    step = std::max(base / std::ldexp(1.0, n + 1), 3.0);
  }
  double s = current.scale + step / delta;
  const double smallest = viewport_.width > 0 ? clientWidth / (2 * viewport_.width) : 0;
  if (s < smallest) s = smallest;
  // A step past 2 is dropped whole, not cut to 2.
  if (s <= 2) current.scale = s;
  current.wheelStep = step;
}

MeshOptions SurfaceState::Mesh() const {
  MeshOptions o;
  o.mode = current.mode;
  o.dx = current.dx;
  o.dz = current.dz;
  o.trueColour = current.trueColour;
  o.lighting.on = current.lighting;
  o.lighting.ambient = current.ambient;
  o.lighting.diffuse = current.diffuse;
  o.lighting.specular = current.specular;
  o.lighting.shininess = current.shininess;
  o.lighting.light = current.light;
  o.lighting.viewer = current.viewer;
  return o;
}

void SurfaceState::ChooseMode(RenderMode mode, bool polygonChecked) {
  current.mode = mode;
  current.polygonFill = mode != RenderMode::Lines && polygonChecked;
}

// Lighting needs true colour but not the reverse, so turning true colour on leaves lighting as it
// was.
void SurfaceState::SetTrueColour(bool on) {
  current.trueColour = on;
  if (!on) current.lighting = false;
}

void SurfaceState::SetLighting(bool on) {
  current.lighting = on;
  if (on) current.trueColour = true;
}

double SliderValue(int position, int rangeMax) { return rangeMax > 0 ? double(position) / rangeMax : 0; }
int SliderPosition(double value, int rangeMax) { return static_cast<int>(value * rangeMax); }

SliderRange LightSliderX(const SurfaceImage& image) { return {0, image.width(), image.width() / 10}; }
SliderRange LightSliderY(const SurfaceImage& image) {
  return {0, 2 * image.maxLuminance(), image.maxLuminance() / 5};
}
SliderRange LightSliderZ(const SurfaceImage& image) { return {0, image.height(), image.height() / 10}; }

// Each call multiplies on the right, so a vertex meets them in reverse: scaled, centred, tilted,
// turned, then panned. The centring offsets are therefore in scaled units, and panning follows the
// screen axes at any angle. Z is shifted by plus half the height because rows run towards negative
// z.
QMatrix4x4 ModelTransform(const ViewParams& p, const SurfaceImage& image) {
  QMatrix4x4 m;
  if (!image) return m;
  const float W = float(p.scale / image.width()), V = float(p.scale / image.height());
  const float H = float(HeightScale(image, p.scale, p.heightRatio));
  m.translate(float(p.panX) * 0.5f * W, -float(p.panY) * 0.5f * V, 0);
  m.rotate(float(p.turn), 0, 1, 0);
  m.rotate(float(p.tilt), 1, 0, 0);
  m.translate(-float(image.width()) / 2 * W, -float(image.minimum() + image.maximum()) / 2 * H, float(image.height()) / 2 * V);
  m.scale(W, H, V);
  return m;
}

}  // namespace surface
