// The geometry of a live source: full size, delivered size, region of interest, binning, rotation, still
// sizes, display zoom and the calibration value; and the sizes derived from it. Each live frame owns one
// (its session's); the user-interface thread alone reads and writes it, worker threads get sizes by value.
#pragma once

#include <cstdint>

struct IPylvex;

struct LiveVideoState {
  int32_t capWidth = 0, capHeight = 0;
  int32_t width = 0, height = 0;
  int32_t roiX = 0, roiY = 0, roiWidth = 0, roiHeight = 0;
  int32_t stillCapWidth = 0, stillCapHeight = 0;
  int32_t stillWidth = 0, stillHeight = 0;
  int32_t zoomNumerator = 1, zoomDenominator = 1;
  double resolution = 0;
  bool roiActive = false;
  bool roiSupported = false;
  int32_t binning = 1;
  int32_t rotation = 0;

  // The displayed frame in image pixels: the region (or the delivered size), exchanged at 90 and 270
  // degrees, divided by the binning, rounded down to even.
  int FrameWidth() const;
  int FrameHeight() const;
  // The same at the zoom (MulDiv, rounded to nearest).
  int DisplayWidth() const;
  int DisplayHeight() const;

  // The region rule: a region other than the whole delivered frame at 0, 0 is in force; the whole frame (or
  // nothing) turns it off with the fields 0.
  void SetRoiFields(int width, int height, int x, int y);
  void ClearRoi();
  // The native camera's region (IPylvex::get_Roi); every other case clears it.
  void UpdateRoiFromCamera(int kind, IPylvex* camera);
};

// The trigger mode a camera that triggers starts in: video outside engineering mode; in engineering mode the
// stored one ("CameraTrigger"/"Trigger"), a stored mode above 2 as video and external (2) on a camera
// without it as software (1).
int LiveStartTriggerMode(bool engineering, int stored, bool hasExternal);
