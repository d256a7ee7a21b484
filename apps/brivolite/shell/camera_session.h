// The open camera of the window: builds the camera object of the entry the camera list opens (library or
// network camera) with its live tab, forwards network events to it, serves quick save and recording from
// the tool bar, and keeps the status bar's texts current.
#pragma once

#include <QImage>
#include <QObject>

#include <memory>

class HvCamera;
class MainWindow;
class QTimer;
struct HVCamList;

class CameraSession : public QObject {
  Q_OBJECT
 public:
  explicit CameraSession(MainWindow* window);
  ~CameraSession() override;

  bool open(const HVCamList& entry);
  void close();
  // The camera the session opened, else the control panel's.
  HvCamera* camera() const;

 public slots:
  void quickSave();
  void toggleRecording();
  void forwardNetEvent(uint event, uint value);

 private:
  void updateStatus();

  MainWindow* window;
  std::unique_ptr<HvCamera> cam;
  QTimer* statusTimer;
};
