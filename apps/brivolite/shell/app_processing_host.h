// Live stitching and focus stacking as the camera starts them: a processing tab of the main window with its
// processor, the results and live frames shown there while it is the current tab, and the end of the process.
#pragma once

#include "camera_host.h"

class AppProcessingHost : public ProcessingHost {
 public:
  HvLiveProcessor* startProcessing(int mode, int width, int height, HvCamera* camera) override;
  void endProcessing() override;
  void processingError(int mode) override;
  void presentStitch(void* image, int canvasW, int canvasH, int frameW, int frameH, int frameX, int frameY,
                     int quality, float sharpness, bool refresh, bool recentre) override;
  void presentEdf(const void* data, int width, int height) override;
  void presentLive(void* data, int width, int height) override;
  void stitchExpanding(bool on) override;
};
