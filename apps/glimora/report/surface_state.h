// The surface plot's view and its option pages without a window: the parameters with their defaults and the
// reset, the first paint's viewport, dragging, the mouse wheel's zoom, and what the render and lighting
// pages' controls set (lighting and true colour hold each other).
#pragma once

#include <QMatrix4x4>

#include "report/surface_model.h"

namespace surface {

struct ViewParams {
  int dz = 10, dx = 10;
  int zoomCounter = 0;
  double background = 1.0;
  double scale = 0.1;
  double wheelStep = 12.0;
  double heightRatio = 2.0;
  double ambient = 1.0, shininess = 1.0, specular = 1.0, diffuse = 0.8;
  double turn = 0, tilt = 0;
  double initialTurn = 10, initialTilt = -44;
  bool trueColour = true, polygonFill = true, initialise = true;
  bool lighting = false, axes = false;
  int panX = 0, panY = 0;
  RenderMode mode = RenderMode::Quads;
  Vec3 light, viewer;
};

struct Viewport {
  int x = 0, y = 0;
  double width = 0, height = 0;
};

// The transform of the mesh for a view of the image: pan, turn about y, tilt about x, centred, then scaled by
// W, H and V (the projection stays the identity).
QMatrix4x4 ModelTransform(const ViewParams& p, const SurfaceImage& image);

class SurfaceState {
 public:
  // Reads the image in place; it must outlive the state.
  explicit SurfaceState(const SurfaceImage& image);
  SurfaceState(SurfaceImage&&) = delete;

  ViewParams current;
  const ViewParams& defaults() const { return defaults_; }

  // Every default into its current value: the angles 0, the first-paint flag set, light and viewer above the
  // centre again, the axes hidden and the light off.
  void Reset();
  // The first paint after a reset: the viewport 8192 wide, centred on the client area, and the initial angles
  // added. Nothing (and the last viewport) when the flag is not set.
  Viewport BeginPaint(int clientWidth, int clientHeight);
  const Viewport& viewport() const { return viewport_; }

  // A left drag from (px, py) to (x, y): turn within ±90, tilt within −90 … −10.
  void Rotate(int px, int py, int x, int y);
  void Pan(int px, int py, int x, int y);
  // The wheel turned by delta (signed, 120 a notch); the model grows or shrinks, never past 2 nor below half
  // the client width over the viewport. A delta of 0 does nothing.
  void Wheel(int delta, int clientWidth);

  // The options a mesh is built with.
  MeshOptions Mesh() const;

  // The render page.
  void ChooseMode(RenderMode mode, bool polygonChecked);
  void SetTrueColour(bool on);
  // The lighting page.
  void SetLighting(bool on);

 private:
  const SurfaceImage& image_;
  ViewParams defaults_;
  Viewport viewport_;
};

// The lighting page's sliders: the value of a position (position over the range) and the position of a value
// (value × range, truncated), for the ambient (0–100), specular (0–50) and shininess (0–100) sliders.
double SliderValue(int position, int rangeMax);
int SliderPosition(double value, int rangeMax);

// The light position sliders of an image: x 0 … width (tick width/10), y 0 … 2 × maximum luminance (tick
// maximum/5), z 0 … height (tick height/10).
struct SliderRange {
  int min, max, tick;
};
SliderRange LightSliderX(const SurfaceImage& image);
SliderRange LightSliderY(const SurfaceImage& image);
SliderRange LightSliderZ(const SurfaceImage& image);

}  // namespace surface
