// Shared pieces of the camera-object tests: a host with a live view and a folder for saved files, and a
// loader bound to a library folder once per process.
#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <functional>
#include <memory>

#include "camera_host.h"
#include "hv_view.h"
#include "lib_loader.h"

class TestCameraHost : public CameraHost {
 public:
  TestCameraHost() : view(std::make_unique<HvVideoView>()) { CameraHost::install(this); }
  ~TestCameraHost() override { CameraHost::install(nullptr); }
  HvView* currentView() override { return current; }
  QString saveFileName(bool video) override {
    if (nextName.isEmpty()) return dir.filePath(QString("f%1.%2").arg(++count).arg(video ? "mp4" : "png"));
    return dir.filePath(nextName);
  }
  int autoCaptureInterval() override { return interval; }
  int autoCaptureCount() override { return imageCount; }
  bool measureWithLayer() override { return withLayer; }
  double resolution() override { return 0.0; }
  QList<HvShape*> currentShapes() override { return {}; }
  IOParam ioParam() override { return io; }

  QTemporaryDir dir;
  std::unique_ptr<HvVideoView> view;
  HvView* current = view.get();
  QString nextName;
  int count = 0, interval = 0, imageCount = -1;
  bool withLayer = true;
  IOParam io;
};

// Runs the event loop until done() or the time is up; true when done. The default bound only ends a failing
// wait: under ThreadSanitizer on a loaded machine a few seconds are not enough.
inline bool spinUntil(const std::function<bool()>& done, int ms = 60000) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}
