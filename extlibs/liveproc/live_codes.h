// What live stitching and live focus stacking report to the application: the callback types and the codes
// that the stitching processor, its canvas blender and the focus-stacking processor share with the camera
// object. The context pointer is always the one given to the processor's (or blender's) constructor.
#pragma once

// Live stitching: registration grade of a frame.
enum ePicprocStitchQuality : int {
  STITCH_QUALITY_GOOD = 1,     // registered with high confidence; the frame may be blended
  STITCH_QUALITY_TRACKED = 2,  // registered; the position moves but the frame is not blended
  STITCH_QUALITY_LOST = 3,     // not registered and tracking lost (or too far, or repair waiting)
  STITCH_QUALITY_FAILED = 4,   // not registered this time; the last position stays
};

// Live stitching: events. Values 6, 11, 12 and 15 to 21 are not used.
enum ePicprocStitchEvent : int {
  STITCH_EVENT_BLENDED = 0,  // the blender took a frame from its queue (never forwarded)
  STITCH_EVENT_ERROR = 1,
  STITCH_EVENT_NO_MEMORY = 2,
  STITCH_EVENT_EXPANDING = 3,
  STITCH_EVENT_EXPAND_FAILED = 4,
  STITCH_EVENT_EXPANDED = 5,
  STITCH_EVENT_LOST = 7,
  STITCH_EVENT_REGAINED = 8,
  STITCH_EVENT_REPAIR_ON = 9,
  STITCH_EVENT_REPAIR_DONE = 10,
  STITCH_EVENT_RESTART_ON = 13,
  STITCH_EVENT_RESTART_DONE = 14,
  STITCH_EVENT_REPAIR_REF_SET = 22,
  STITCH_EVENT_REPAIR_REF_FAILED = 23,
  STITCH_EVENT_REPAIR_FAILED = 24,
  STITCH_EVENT_RESTART_REF_SET = 25,
};

// Result of live stitching: context, canvas pixels (only a token: read them through the blender), canvas row
// length, canvas width and height, frame width and height, frame type, frame position on the canvas, grade,
// sharpness, canvas updated, canvas resized.
typedef void (*StitchCallBack)(void* ctx, void* canvas, int rowBytes, int canvasW, int canvasH, int frameW, int frameH,
                               int type, int x, int y, int quality, float sharpness, bool updated, bool resized);
typedef void (*StitchEventCallBack)(void* ctx, int event);

// Live focus stacking.
enum ePicprocEdfMethod : int {
  EDF_METHOD_PYR_MAX = 0,     // pyramid fusion keeping the larger coefficient
  EDF_METHOD_PYR_WEIGHT = 1,  // pyramid fusion with activity weights
  EDF_METHOD_STACK = 2,       // stack fusion with a focus-measure weight
};
enum ePicprocEdfEvent : int {
  EDF_EVENT_ERROR = 1,
  EDF_EVENT_NO_MEMORY = 2,
};
// Context, status (0), data of the current result, stride, width, height, OpenCV type (CV_8UC3).
typedef void (*EdfCallBack)(void* ctx, int result, void* data, int stride, int width, int height, int type);
typedef void (*EdfEventCallBack)(void* ctx, int event);
