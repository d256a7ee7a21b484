// What the camera objects need of the main window, answered by the window.
#pragma once

#include "camera_host.h"

class AppCameraHost : public CameraHost {
 public:
  HvView* currentView() override;
  QString saveFileName(bool video) override;
  int autoCaptureInterval() override { return -1; }
  int autoCaptureCount() override { return -1; }
  bool measureWithLayer() override;
  double resolution() override { return 0; }
  QList<HvShape*> currentShapes() override;
  IOParam ioParam() override;
};
