// What the camera column needs of the window around it: the live tab of the open camera, tabs for snapshots
// and triggered images, the time-lapse file names, the tool bars that follow the camera, the status bar and
// messages.
// The main window sets the control panel's host when it builds it; without one no camera opens.
#pragma once

#include <QImage>
#include <QString>

class HvVideoView;

class PanelHost {
 public:
  virtual ~PanelHost() = default;
  // Adds and selects the live tab of an opened camera; the view its frames go to.
  virtual HvVideoView* openLiveTab(const QString& title, int width, int height) = 0;
  virtual void closeLiveTab() = 0;
  // The live tab, null without one; the same only while it is the current tab.
  virtual HvVideoView* liveTab() = 0;
  virtual HvVideoView* currentLiveTab() = 0;
  // Makes the live tab the current one.
  virtual void showLiveTab() {}
  // A snapshot as a new untitled tab behind the current one.
  virtual void showSnapshot(const QImage& image) = 0;
  // An image of a triggered series, shown, saved or tabbed as the trigger options say.
  virtual void showTriggered(const QImage& image) = 0;
  // The next file name by the time-lapse dialog's saving rules; empty when none can be made.
  virtual QString timeLapseFileName() = 0;
  // The tool bars' camera actions (processing, time-lapse) follow whether a camera is open.
  virtual void enableCameraActions(bool cameraOpen) = 0;
  // A processing tab closed: its mode ends, the processing bar stays usable while a camera is open.
  virtual void processingClosed(bool cameraOpen) = 0;
  // The panels shown changed.
  virtual void panelsChanged() = 0;
  virtual void showStatus(const QString& text) = 0;
  // A message the user confirms.
  virtual void showMessage(const QString& text) = 0;
};
