// What the camera objects ask of the application, answered from the main window: its live view, file
// names by the saving rules, the time-lapse dialog's fields, the measurement settings and the IO record.
#pragma once

#include "camera_host.h"

class AppCameraHost : public CameraHost {
 public:
  FrameSink* liveView() override;
  QString saveFileName(bool video) override;
  int autoCaptureInterval() override;
  int autoCaptureCount() override;
  bool measureWithLayer() override;
  double resolution() override;
  QList<HvShape*> currentShapes() override;
  IOParam ioParam() override;
  ProcessingHost* processing() override;
};
