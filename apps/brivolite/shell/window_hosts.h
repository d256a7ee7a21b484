// The main window as the views and the camera column see it: each adapter answers its area's host interface
// from the window it is given.
#pragma once

#include "panel_host.h"
#include "view_host.h"

class MainWindow;

class WindowViewHost : public ViewHost {
 public:
  explicit WindowViewHost(MainWindow& w) : window(w) {}
  bool measureWithLayer() const override;
  QString workFolder() const override;
  void setWorkFolder(const QString& folder) override;
  QString quickSaveName() override;
  QWidget* messageParent() override;

 private:
  MainWindow& window;
};

class WindowPanelHost : public PanelHost {
 public:
  explicit WindowPanelHost(MainWindow& w) : window(w) {}
  HvVideoView* openLiveTab(const QString& title, int width, int height) override;
  void closeLiveTab() override;
  HvVideoView* liveTab() override;
  HvVideoView* currentLiveTab() override;
  void showLiveTab() override;
  void showSnapshot(const QImage& image) override;
  void showTriggered(const QImage& image) override;
  QString timeLapseFileName() override;
  void enableCameraActions(bool cameraOpen) override;
  void processingClosed(bool cameraOpen) override;
  void panelsChanged() override;
  void showStatus(const QString& text) override;
  void showMessage(const QString& text) override;

 private:
  MainWindow& window;
};
