/*
 * Passes requests from the views and the camera panels on to the main window, so that neither has
 * to know it. WindowViewHost answers with settings, folders and file names; WindowPanelHost opens,
 * finds and closes the live tab, shows images and updates actions. Both work through their window
 * member.
 */
#include "window_hosts.h"

#include <QStatusBar>

#include "hv_save_panel.h"
#include "hv_tab_widget.h"
#include "hv_trigger_dialogs.h"
#include "hv_view.h"
#include "main_window.h"

bool WindowViewHost::measureWithLayer() const { return window.settings().measureWithLayer; }
QString WindowViewHost::workFolder() const { return window.settings().workDir; }
void WindowViewHost::setWorkFolder(const QString& folder) { window.setWorkDir(folder); }
QString WindowViewHost::quickSaveName() { return window.getSaveFileName(false); }
QWidget* WindowViewHost::messageParent() { return &window; }

HvVideoView* WindowPanelHost::openLiveTab(const QString& title, int width, int height) {
  HvVideoView* view = window.createVideoView();
  window.addViewTab(view, title, width, height, 0, true);
  return view;
}

void WindowPanelHost::closeLiveTab() {
  HvTabWidget* tabs = window.viewTabs;
  // Closes the first video tab and returns at once, because closing shifts the indexes. Tabs
  // without a view are skipped, and without a live tab nothing happens.
  for (int i = 0; i < tabs->count(); ++i) {
    if (tabs->viewAt(i) && tabs->viewAt(i)->type() == eViewVideo) {
      tabs->closeWidgetAt(i);
      return;
    }
  }
}

HvVideoView* WindowPanelHost::liveTab() { return qobject_cast<HvVideoView*>(window.videoView()); }
void WindowPanelHost::showLiveTab() {
  if (HvVideoView* live = liveTab()) window.viewTabs->setCurrentWidget(live);
}

// Null when another tab is in front, even if a live tab is open; liveTab finds it in either case.
HvVideoView* WindowPanelHost::currentLiveTab() { return qobject_cast<HvVideoView*>(window.currentView); }

void WindowPanelHost::showSnapshot(const QImage& image) {
  HvImageView* view = window.createImageView(true);
  // The empty title lets the window number the tab; the picture is put in once the tab exists.
  window.addViewTab(view, QString(), image.width(), image.height(), 0, false);
  view->present(image);
}

void WindowPanelHost::showTriggered(const QImage& image) { window.onMultiTrigger(image); }

QString WindowPanelHost::timeLapseFileName() {
  // Empty as long as the auto-capture dialog has not been created.
  return window.autoCaptureDlg ? window.autoCaptureDlg->savePanel()->getFileName(false) : QString();
}

void WindowPanelHost::enableCameraActions(bool cameraOpen) {
  window.resetAdvStatus(cameraOpen);
  window.enableAutoCap(cameraOpen);
}

void WindowPanelHost::processingClosed(bool cameraOpen) { window.resetAdvStatus(cameraOpen); }
void WindowPanelHost::panelsChanged() { window.reLayoutActions(); }
// A timeout of 0 keeps the text until another message replaces it or it is cleared.
void WindowPanelHost::showStatus(const QString& text) { window.statusBar()->showMessage(text, 0); }
void WindowPanelHost::showMessage(const QString& text) {
  // The hook may be unset, and the text is then dropped.
  if (window.showMessage) window.showMessage(text);
}
