// The camera control column and its controller: the 23 sub-panels in a scroll area, the camera list of the
// three camera kinds, the choice of panels for the open camera, hot-plug and network enumeration events,
// and the collapse state of each panel in the settings.
#pragma once

#include <QImage>
#include <QList>
#include <QPair>
#include <QString>
#include <QWidget>

#include <array>
#include <mutex>
#include <functional>

#include "brivo/pylvex.h"
#include "camera_param.h"
#include "hv_cam_list_panel.h"
#include "hv_panel.h"
#include "panel_choice.h"
#include "panel_host.h"
#include "shell_types.h"
#include "strelnet_api.h"
#include "uvc_camera.h"

class QScrollArea;
class QTimer;
class QVBoxLayout;
class HvCamera;
class HvFlipPanel;
class HvNCapturePanel;
class HvNExpPanel;
class HvTWBPanel;
class HvTecPanel;
class HvGainPanel;
class HvFramePanel;
class HvPowerPanel;
class HvSamplePanel;
class HvBitdepthPanel;
class HvColorPanel;
class HvChromaPanel;
class HvMiscPanel;
class HvTriggerPanel;
class HvLLExpPanel;
class HvWBPanel;
class HvAWBPanel;
class HvRGBWBPanel;
class HvROIWBPanel;
class HvHistPanel;
class HvDfcPanel;

// A sub-panel with its header and an empty group box, until its controls are built.
class HvTitledPanel : public HvPanel {
  Q_OBJECT
 public:
  HvTitledPanel(const char* icon, const char* titleKey, QWidget* parent);
  void initNavBar() override { makeNavBar(icon, titleKey, m_pParent); }
  void initGroupBox() override;

 private:
  const char* icon;
  const char* titleKey;
  QWidget* m_pParent;
};

class HvCtrlPanel : public QWidget {
  Q_OBJECT
 public:
  explicit HvCtrlPanel(QWidget* parent = nullptr);
  ~HvCtrlPanel() override;

  QList<HvPanel*> visiblePanels() const { return visible; }
  QList<HvPanel*> allPanels() const { return all; }
  HvPanel* panel(PanelId id) const { return panels[id]; }
  HvCamListPanel* camListPanel() const { return camList; }
  HvNCapturePanel* capturePanel() const { return capture; }
  HvNExpPanel* expPanel() const { return exposure; }
  HvTWBPanel* wbPanel() const { return whiteBalance; }
  HvFlipPanel* flipPanel() const { return flip; }
  HvTecPanel* tecPanel() const { return tec; }
  HvGainPanel* gainPanel() const { return gain; }
  HvFramePanel* framePanel() const { return frame; }
  HvPowerPanel* powerPanel() const { return power; }
  HvSamplePanel* samplePanel() const { return sample; }
  HvBitdepthPanel* bitdepthPanel() const { return bitdepth; }
  HvColorPanel* colorPanel() const { return color; }
  // 0 without, 1 with the negative choice.
  HvChromaPanel* chromaPanel(int which) const { return chroma[which]; }
  HvMiscPanel* miscPanel() const { return misc; }
  HvTriggerPanel* triggerPanel() const { return trigger; }
  HvLLExpPanel* llExpPanel() const { return llExposure; }
  // The white-balance panel shown for the open camera, one of the five below.
  HvWBPanel* currentWbPanel() const { return currentWb; }
  HvAWBPanel* awbPanel() const { return awb; }
  // 0 the three gains, 1 red and blue under an automatic/manual choice.
  HvRGBWBPanel* rgbWbPanel(int which) const { return rgbWb[which]; }
  HvROIWBPanel* roiWbPanel() const { return roiWb; }
  HvHistPanel* histPanel() const { return hist; }
  HvDfcPanel* dfcPanel() const { return dfc; }
  // The library's histogram callback: copies the four arrays and hands them to the panel on the UI thread.
  static void histogramCallback(const float* a1, const float* a2, const float* a3, const float* a4, void* ctx);
  // The exposure time snapped to the light source's step, in microseconds.
  long formatExpTime(const long& t) const;
  long long expTimeStep() const { return expStep; }
  const PanelChoice& choice() const { return current; }

  void enumCamList(bool withoutNetwork);
  void reLayoutPanels();
  // Chooses and shows the panels for a camera with these traits.
  void reConfigPanels(const CameraTraits& traits);
  void savePanelsStatus();
  void loadPanelsStatus();
  bool cameraOpen() const { return openEntry.kind != 0; }
  const PylvexDeviceV2& chosenDevice() const { return chosenLib; }

  // The open camera, null when none.
  HvCamera* camera = nullptr;
  // The window around the column; set once by its builder.
  PanelHost* host = nullptr;
  // What the panels need to know of a camera.
  static CameraTraits traitsOf(const HvCamera& camera);

  // Replaces opening and closing a real camera in tests: true when the entry opened.
  std::function<bool(const HVCamList& entry)> openCamera;
  std::function<void()> closeCamera;

  int hotPlugCount = 0;  // hot-plug notices handled
  QList<QPair<uint, uint>> netEvents;
  bool panelsEnabled = false;
  int wiringFailures = 0;  // panel signals that found no camera slot of their signature

 public slots:
  void notifyEvent(uint event, uint value);
  void onEventHotPlug(const QString& id);
  void onEventEnum();
  void onCamClicked(HVCamList entry);
  void onQuickSaveImage() {}
  // Starts live stitching (0) or focus stacking (1), or stops the one that runs.
  void onProcess(int mode);
  void closeView(int viewType);
  void closeDevice();
  void enablePanels(bool on);
  void onShowVideoInfo();
  void handleEvent(int event, int value);
  void onExpTimeStepChanged(float step);
  void onTrigger(eTriggerType type);
  void onCaptureModeChanged(bool bVideoMode);
  void onAutoExpStateChanged(int state);
  void onSliderExpTimeChanged(int sliderValue);
  void onSliderExpTimeReleased();
  void onValueExpTimeEdit();
  // The exposure panel's defaults button, after the camera's own slot: the panel and the camera take the
  // camera's default target, and in manual exposure its default time and gain.
  void onExpDftClicked(bool checked);
  void onDfcCaptureClicked();
  void onDfcCaptureCallback(int step, int total);
  void onDfcEnabled(bool status);
  void onHistPanelHideStatusChanged(int type);
  void onLevelChanged(ushort* low, ushort* high);
  // The trigger options' IO record and counter reset, for the open camera.
  void setIOControlParams(const IOParam& param);
  void resetTriggerCounter();
  // A time-lapse frame goes to a file named by the time-lapse dialog's saving rules; a null one ends the series.
  void onImageAutoCaptured(QImage image);
  // Places the camera's region rectangles on the live view and shows those that apply.
  void onAuxRectChanged();
  // Tells what a quick save wrote: the status bar always, a message when something was not saved.
  void onQuickSaved(const QString& path, bool imageSaved, const QString& problemKey, const QString& why);

 signals:
  void notifyFpsInfo(const QString& text);
  void notifyTempInfo(const QString& text);
  void notifyRecordInfo(const QString& text);
  void notifyProfileInfo();
  void eventHotPlug(const QString& id);
  void errorOccured(int error);
  void warnOccured(int warning);
  void openTriggerOptionDlg();
  void autoCaptureFinished();
  void eventTrigger(eTriggerType type);

 private:
  void initSubPanels();
  void initPanel();
  void enumUCamList();
  void enumNCamList();
  // The UVC cameras of the one factory of the run, made on first use; its hot-plug notice re-enumerates.
  void enumSCamList();
  bool openDevice(const HVCamList& entry);
  // Panels to the camera and the camera's events back to the panels.
  void connectSignals();
  void disConnectSignals();
  // The panels show the camera's values and limits.
  void reSetParamRange();
  // The camera is gone: close it, its live tab, and tell the user.
  void cameraRemoved();
  // Chooses, wires and fills the panels for the open camera.
  void configurePanels();
  // Panels of every camera kind to the camera's slots, by their signatures.
  void connectPanels();
  // Whether the histogram panel shows, so that the camera computes histograms.
  bool histogramNeeded() const;
  void installHistogram();
  // Shows the histogram the library thread left in the pending slot.
  Q_INVOKABLE void deliverHistogram();
  // The current capture panel's trigger and exposure rows from the camera's record.
  void loadCaptureParams(const CameraParam& p);
  void loadWhiteBalanceParams(const CameraParam& p);

  std::array<HvPanel*, kPanelCount> panels{};
  HvCamListPanel* camList = nullptr;
  HvNCapturePanel* capture = nullptr;
  HvNExpPanel* exposure = nullptr;
  HvTWBPanel* whiteBalance = nullptr;
  HvFlipPanel* flip = nullptr;
  HvTecPanel* tec = nullptr;
  HvGainPanel* gain = nullptr;
  HvFramePanel* frame = nullptr;
  HvPowerPanel* power = nullptr;
  HvSamplePanel* sample = nullptr;
  HvBitdepthPanel* bitdepth = nullptr;
  HvColorPanel* color = nullptr;
  HvChromaPanel* chroma[2] = {};
  HvMiscPanel* misc = nullptr;
  HvTriggerPanel* trigger = nullptr;
  HvLLExpPanel* llExposure = nullptr;
  HvNExpPanel* plainExposure = nullptr;
  HvNCapturePanel* plainCapture = nullptr;
  HvWBPanel* currentWb = nullptr;
  HvAWBPanel* awb = nullptr;
  HvRGBWBPanel* rgbWb[2] = {};
  HvROIWBPanel* roiWb = nullptr;
  HvHistPanel* hist = nullptr;
  HvDfcPanel* dfc = nullptr;
  std::mutex histLock;  // guards the pending histogram between the library's thread and the UI
  std::array<float, 4 * 256> histLatest{};
  bool histPending = false;
  long lastExpTime = -1;  // the exposure time the labels show; -1 before the first report
  long long expStep = 1;  // microseconds between exposure times that do not flicker
  QList<HvPanel*> all, visible;
  QVBoxLayout* panelLayout = nullptr;
  QScrollArea* scroll = nullptr;
  PanelChoice current = PanelChoice::initial();
  PylvexDeviceV2 libDevices[16]{};
  PylvexDeviceV2 chosenLib{};
  StrelnetDevice* netDevices;  // 64 records
  StrelnetDevice currentNet{};
  std::vector<tagHVSCMOSDev> uvcDevices;
  tagHVSCMOSDev chosenUvc;
  HVCamList openEntry;
  QTimer* statusTimer = nullptr;
};
