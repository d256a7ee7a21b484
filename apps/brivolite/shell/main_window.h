// The application's one top-level window: views in the centre, the camera column on the left, the
// measurement table below, tool bars on top and five status fields; it loads every setting when built and
// saves them when closed.
#pragma once

#include <QFileInfo>
#include <QImage>
#include <QMainWindow>

#include <functional>

#include <memory>

#include "app_settings.h"
#include "brivo/pylvex.h"
#include "hv_aux_rect.h"
#include "strelnet_api.h"

class QComboBox;
class QDialog;
class QDockWidget;
class QTabWidget;
class QToolButton;
class HvAdvBar;
class HvAutoCaptureDlg;
class HvCtrlPanel;
class HvDockBar;
class HvEdfView;
class HvImageView;
class HvMeasureBar;
class HvMeasureInfo;
class HvSetDlg;
class HvStatusBarItem;
class HvStitchView;
class HvTabWidget;
class HvTriggerOptionDlg;
class HvVideoView;
class HvView;

class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  explicit MainWindow(QWidget* parent = nullptr);
  ~MainWindow() override;

  void loadSettings();
  void saveSettings();
  const AppSettings& settings() const { return cfg; }
  const QString& languageCode() const { return cfg.language; }

  static void PylvexHotPlugCallback(void* context);
  static void StrelnetEventCallback(unsigned event, unsigned value, void* context, StrelnetEventExtra* extra);

  QSize sizeHint() const override { return {1000, 800}; }
  void enableHandleScale(bool on);

  HvVideoView* createVideoView();
  HvImageView* createImageView(bool unsaved);
  HvEdfView* createEdfView(ePOS corner);
  HvStitchView* createStitchView();
  // Adds a view as a tab; false (and that tab selected) when a tab of this title exists.
  bool addViewTab(HvView* view, const QString& title, int width, int height, double resolution, bool select);
  // Opens an image file into a new image tab; false with the reason in *why when it cannot be read (false
  // without a reason when its tab exists already and comes to the front).
  bool openImageFile(const QString& path, QString* why = nullptr);
  // Opens each file, then names in one message those that could not be opened and why (once the window
  // shows, when it does not yet).
  void openImageFiles(const QStringList& paths);
  QString getSaveFileName(bool video);
  // True when a tab carries exactly this title; that tab becomes current.
  bool isViewExist(const QString& title);
  HvView* videoView() const;
  HvView* processingView() const;
  void endProcessing();
  void initZoomComboBox();
  // The name itself when free, else the name with "(0)", "(1)", ... before its extension.
  static QString freeFileName(const QString& path);
  // A file the camera's images go to could not be written: the status bar says so, and a message too unless
  // one is open already.
  void reportSaveFailure(const QString& text);
  void setWorkDir(const QString& folder) { cfg.workDir = folder; }
  void enableAutoCap(bool on);
  void resetAdvStatus(bool enable);
  // The about box's rich text.
  QString aboutText() const;
  // The message of an error or warning code; empty for a code without one.
  QString errorText(int code) const;
  QString warningText(int code) const;
  // Shows a message; tests answer it.
  std::function<void(const QString& text)> showMessage;
  // Runs one of the window's modal dialogs and returns its result; tests answer it.
  std::function<int(QDialog& dialog)> runDialog;
  void setTriggerShowMode(int mode) { cfg.triggerShowMode = mode; }
  // The live camera's frame-rate text for the status bar; empty without a camera.
  std::function<QString()> cameraFpsInfo;

  HvTabWidget* viewTabs = nullptr;
  QTabWidget* measureTabs = nullptr;
  HvCtrlPanel* ctrlPanel = nullptr;
  HvTriggerOptionDlg* triggerDlg = nullptr;
  HvAutoCaptureDlg* autoCaptureDlg = nullptr;
  QComboBox* zoomBox = nullptr;
  QAction* openAction = nullptr;
  QAction* saveAction = nullptr;
  QAction* quickSaveAction = nullptr;
  QAction* timeLapseAction = nullptr;
  QAction* optionAction = nullptr;
  QAction* aboutAction = nullptr;
  HvStatusBarItem* recordItem = nullptr;
  HvStatusBarItem* fpsItem = nullptr;
  HvStatusBarItem* tempItem = nullptr;
  HvStatusBarItem* canvasItem = nullptr;
  HvStatusBarItem* resolutionItem = nullptr;
  HvSetDlg* setDlg = nullptr;
  int untitledCount = 0, edfCount = 0, stitchCount = 0;
  bool mousePressed = false;
  bool zoomEnabled = true;
  bool savingFailureShown = false;
  int bottomDockHeight = 0;
  QDockWidget* leftDock = nullptr;
  QDockWidget* bottomDock = nullptr;
  HvDockBar* dockBar = nullptr;
  HvView* currentView = nullptr;
  QToolButton* infoButton = nullptr;
  HvMeasureInfo* measureInfo = nullptr;
  HvMeasureBar* measureBar = nullptr;
  HvAdvBar* advBar = nullptr;

 signals:
  void strelnetEvent(uint event, uint value);

 public slots:
  void setWithLayer(bool on) { cfg.measureWithLayer = on; }
  void onOpenImage();
  void onShowImage(const QFileInfo& file);
  void onSaveImage();
  void onCanUndoChanged(bool canUndo);
  void onMultiTrigger(QImage image);
  void onHistImageChanged(QImage& image);
  void onCurTabChanged(int index);
  void onCurZoomScaleIndexChanged(int index);
  void onSetting();
  void onHideSideDocks();
  void onShowSideDocks(const bool& hidden);
  void onInfoBtnClicked();
  void updateStatusBar();
  void reLayoutActions();
  void handleError(int code);
  void handleWarning(int code);
  void onOpenAbout();
  void onOpenTriggerOptionDlg();
  void onTriggerCounterReset();
  void onAutoCap();
  void switchNavBar();
  void setInfoWidgetHidden(const bool& hidden);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
#ifdef Q_OS_WIN
  // A change of any device node makes the camera list enumerate again; the message is never consumed.
  bool nativeEvent(const QByteArray& eventType, void* message, long* result) override;
#endif
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;

 private:
  void createStatusBar();
  void createControlPanel();
  void createDisplayPanel();
  void createToolBar();

  AppSettings cfg;
  std::unique_ptr<class AppMeasureHost> measureHostAdapter;
  // The window as the views and the camera column see it.
  std::unique_ptr<class WindowViewHost> viewHost;
  std::unique_ptr<class WindowPanelHost> panelHost;

 public:
  // Quick save, recording, time-lapse and network events of the open camera; built after the camera column.
  std::unique_ptr<class CameraSession> cameraSession;
  // Bar, table and the current view's measurements kept in step; the current view as the controller sees it.
  std::unique_ptr<class MeasureController> measureCtl;
  std::unique_ptr<class MeasureView> measureView;
};

extern MainWindow* g_mw;
