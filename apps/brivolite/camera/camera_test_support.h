// Shared pieces of the camera-object tests: a host with a live view that counts the frames it is shown and
// a folder for saved files, and a loader bound to a library folder once per process.
#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QSize>
#include <QTemporaryDir>

#include <functional>
#include <memory>

#include "camera_host.h"
#include "lib_loader.h"

// The live view of the camera tests: the last frame shown (a copy), its size and how many.
class TestFrameSink : public FrameSink {
 public:
  void showFrame(void* data, int width, int height) override {
    size = QSize(width, height);
    last = QImage(static_cast<const uchar*>(data), width, height, (width * 3 + 3) / 4 * 4, QImage::Format_RGB888).copy();
    ++frames;
  }
  void fitFrame() override { ++fits; }
  QSize size{-1, -1};
  QImage last;
  int frames = 0, fits = 0;
};

class TestCameraHost : public CameraHost {
 public:
  TestCameraHost() : view(std::make_unique<TestFrameSink>()) { CameraHost::install(this); }
  ~TestCameraHost() override { CameraHost::install(nullptr); }
  FrameSink* liveView() override { return current; }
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
  std::unique_ptr<TestFrameSink> view;
  FrameSink* current = view.get();  // null: another tab is current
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

// The loader of the real camera library beside the tests, bound once per process and made g_lib.
inline HVLibLoader* realLoader() {
  static HVLibLoader* loader = [] {
    auto* l = new HVLibLoader;
    if (!l->initLoader(QString(BRIVOLITE_BIN_DIR))) qFatal("%s", qPrintable(l->failure()));
    return l;
  }();
  g_lib = loader;
  return loader;
}

// The bound of a wait for an event of the emulated camera: long, since a wait that runs out fails the test
// and a loaded machine may give the emulated camera a frame a second or less; a passing run never waits it
// out.
constexpr int kEventWait = 60000;
