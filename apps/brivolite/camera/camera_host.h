// What a camera object needs of the window around it: where its frames go, file names by the saving rules,
// the time-lapse dialog's fields, the measurement settings and the trigger IO record. The main window
// installs its adapter at start-up; tests install their own.
#pragma once

#include <cstddef>

#include <QList>
#include <QString>

#include "shell_types.h"

class HvShape;
class ProcessingHost;

// Where the live frames go: the live view while it is the current tab.
class FrameSink {
 public:
  virtual ~FrameSink() = default;
  // A 24-bit frame, rows padded to 4 bytes; the sink copies what it keeps.
  virtual void showFrame(void* data, int width, int height) = 0;
  // Scales the shown frame to fit the sink.
  virtual void fitFrame() = 0;
};

class CameraHost {
 public:
  virtual ~CameraHost() = default;
  // The live view when it is the current tab, else null: frames are then not shown and quick saves not made.
  virtual FrameSink* liveView() = 0;
  // The next file name by the saving rules (video: ".mp4"/".ser"); empty when none can be made.
  virtual QString saveFileName(bool video) = 0;
  // Time-lapse dialog: interval in seconds and image count; a disabled field reads as -1.
  virtual int autoCaptureInterval() = 0;
  virtual int autoCaptureCount() = 0;
  virtual bool measureWithLayer() = 0;
  virtual double resolution() = 0;  // calibration of the current view, pixels per unit
  virtual QList<HvShape*> currentShapes() = 0;
  virtual IOParam ioParam() = 0;

  virtual ProcessingHost* processing() { return nullptr; }

  static CameraHost* instance();
  static void install(CameraHost* host);
};

// A live stitching or focus-stacking processor, as the processing view's owner builds it; it reports
// through the camera's static callbacks on its own thread.
class HvLiveProcessor {
 public:
  virtual ~HvLiveProcessor() = default;
  virtual void pushBack(const void* data, int width, int height, int depth, int flag) = 0;
  // The current result into buffer (bytes long, rows stride apart) when it is width x height.
  virtual bool readData(void* /*buffer*/, size_t /*bytes*/, int /*stride*/, int /*width*/, int /*height*/) {
    return false;
  }
};

class HvCamera;
// Processing views and their processors: a processor for mode (0 stitching, 1 focus stacking) started over
// a new view, or null; endProcessing closes the processing view; processingError tells the user.
class ProcessingHost {
 public:
  virtual ~ProcessingHost() = default;
  virtual HvLiveProcessor* startProcessing(int mode, int width, int height, HvCamera* camera) = 0;
  virtual void endProcessing() = 0;
  virtual void processingError(int mode) = 0;
  virtual void presentStitch(void*, int, int, int, int, int, int, int, float, bool, bool) {}
  virtual void presentEdf(const void*, int, int) {}
  // A live frame for the processing view while it is the current tab.
  virtual void presentLive(void*, int, int) {}
  // The stitching canvas is being enlarged (its notice shows) or is done.
  virtual void stitchExpanding(bool) {}
};
