// The live source's geometry changes (region, binning, rotation) in their fixed order, the conversions of
// overlay rectangles between the sensor and the displayed image, and the overlay rules of the live view.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "capture/live_state.h"

struct FRect {
  double left = 0, top = 0, right = 0, bottom = 0;
  friend bool operator==(const FRect&, const FRect&) = default;
};
struct IRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  friend bool operator==(const IRect&, const IRect&) = default;
};
struct Flips {
  bool horizontal = false, vertical = false;
};

// The view's region selection (display orientation, relative to the region) as a sensor rectangle with even
// edges; nullopt when 32 pixels or less in either direction.
std::optional<IRect> RoiSelectionToSensor(const FRect& selection, const LiveVideoState& s, Flips flips);
// Sensor rectangle to display (toSensor false) and back, by the camera's flips and its rotation option.
FRect TransformSensorRect(const FRect& r, const LiveVideoState& s, Flips flips, int cameraRotation, bool toSensor);
// A camera rectangle centred in the region with the margin its size asks for.
FRect CentredAuxRect(const FRect& region);
// The cell of a zone grid under a point of the frame; -1 without a grid.
int GetZoneIndex(double x, double y, int columns, int rows, const LiveVideoState& s);
// An overlay rectangle in view pixels at the live zoom; the binning divides all but the grey calibration (4).
IRect LiveOverlayToView(const FRect& r, int index, const LiveVideoState& s);
// The region caption's size: the sensor region, exchanged at 90 and 270 degrees, divided by the binning and
// rounded down to even.
std::pair<int, int> RoiCaptionSize(const IRect& sensor, const LiveVideoState& s);
// The overlays' captions in drawing order, each wanted on its rectangle's top edge from its left edge: one that
// would cover a caption placed before it goes right of that one, or a line above it where the view (right edge
// viewRight) has no room there, so that rectangles at one place keep readable captions.
std::vector<FRect> SeparateCaptions(std::vector<FRect> wanted, double viewRight);

// The calls the geometry changes make, in their order: the library's output size always before the camera.
struct LiveGeometryPort {
  std::function<std::optional<IRect>()> getRoi;  // x, y, x + w, y + h of the camera
  std::function<void(const IRect&)> putRoi;      // zero rectangle: off
  std::function<std::optional<int>(int option)> getOption;
  std::function<void(int option, int value)> putOption;
  std::function<void(int width, int height)> putSize;  // capdeck_put_size
  std::function<void()> closeRegionTools;
  std::function<void()> reload;                        // LoadCameraAuxRects, RefreshLiveGeometry, scale bar
};
// On a live frame's geometry; each returns whether it changed anything.
bool ApplyLiveRoi(LiveVideoState& s, const IRect& r, const LiveGeometryPort& port);
bool RemoveLiveRoi(LiveVideoState& s, const LiveGeometryPort& port);
bool SetLiveBinning(LiveVideoState& s, int value, bool force, const LiveGeometryPort& port);
bool SetLiveRotation(LiveVideoState& s, int degrees, bool force, const LiveGeometryPort& port);
