// The camera object for UVC cameras (kinds 3 to 6, the camera's control family): every panel setting is a
// call on the UVC driver (HvSCMOS) mirrored in the current parameters, parameters persist in the group named
// after the device, and a 500 ms poll brings what the camera changes by itself (auto exposure, auto white
// balance) to the panels.
//
// Threads: frames arrive on the capture's serial thread. There the sink copies a frame of the expected size
// into the frame exchange and has the UI thread take it (a queued call); the UI thread runs the frame path
// (red and blue swapped into the frame buffer, view, time-lapse, processing, quick save, snapshot,
// recording). Controls and the poll run on the UI thread.
#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <string>

#include "frame_exchange.h"
#include "hv_camera.h"
#include "uvc_camera.h"

class QSocketNotifier;
class QTimer;

// The one UVC camera factory of the run and its hot-plug notice on the UI thread.
class HvSCameraF : public QObject {
  Q_OBJECT
 public:
  // The factory, made on first use (the platform's own); null where the platform has none.
  static HvSCameraF* instance();
  // Puts a factory of the caller's in place of the platform's (tests), or removes it with null.
  static void install(std::unique_ptr<HVSCMOSCAMERA> factory);
  static HVSCMOSCAMERA* m_pSCam;

 signals:
  void scmosHotPlug(const QString& id);

 private:
  explicit HvSCameraF(std::unique_ptr<HVSCMOSCAMERA> factory);
  std::unique_ptr<HVSCMOSCAMERA> owned;
  QSocketNotifier* watch = nullptr;
};

class HvSCamera : public HvCamera {
  Q_OBJECT
 public:
  HvSCamera(const std::string& id, const QString& name);
  ~HvSCamera() override;

  int camType() const override { return camera ? camera->family() : 3; }
  QString displayName() const override;
  int openDevice() override;
  void closeDevice() override;
  bool isWBSupp() const override { return camera && camera->isWBSupp(); }
  bool isWBROISupp() const override { return camType() == 6; }
  bool isEXPROISupp() const override { return xuCtrl(); }
  void enableQuickSave(bool on) override { quickSaveRequest = on; }
  void setParams(CameraParam* p) override;
  void getRects(QRect& exp, QRect& wb) override {
    exp = expRect;
    wb = wbRect;
  }
  // A camera is open and has an extension-unit model.
  bool xuCtrl() const { return camera && camera->hasExtensionUnit(); }
  HvSCMOS* driver() const { return camera.get(); }
  const std::string& deviceId() const { return id; }

 public slots:
  void onAuxRectChanged(const QRect& rect, eAuxRectType type) override;
  void onExpTimeValueChanged(int v) override;

 public:  // reached by the panels' connections and by tests
  pCameraParam loadParamsCfg() override;
  void saveParamsCfg() override;
  void onCurPreviewResIndexChanged(int i) override;
  void onRecordVideoClicked(bool) override;
  void onCaptureImageClicked(bool) override { snapRequest = true; }
  void onAutoExpStateChanged(int state) override;
  void onExpTgtValueChanged(int v) override;
  void onExpGainValueChanged(int v) override;
  void onPanelHideStatusChanged(int type) override;
  void onAWBStateChanged(int state) override;
  void onWBClicked(bool) override;
  void onWBDftClicked(bool) override;
  void onWBTempValueChanged(int v) override;
  void onWBRValueChanged(int v) override;
  void onWBGValueChanged(int v) override;
  void onWBBValueChanged(int v) override;
  void onWBMode(int mode) override;
  void onExpDftClicked(bool) override;
  void onColorDftClicked(bool) override;
  void onHueValueChanged(int v) override;
  void onSatValueChanged(int v) override;
  void onBriValueChanged(int v) override;
  void onContrastValueChanged(int v) override;
  void onGammaValueChanged(int v) override;
  void onLightFrequencyClicked(int kind, bool) override;
  void onColorModeClicked(int, bool checked) override;
  void onVFlipClicked(bool on) override;
  void onHFlipClicked(bool on) override;
  void onSharpnessValueChanged(int v) override;
  void onDenoiseValueChanged(int v) override;
  void onMiscDftClicked() override;
  // The poll of what the camera changes by itself.
  void onMonitor();
  // The two rectangles again after a flip, from what the camera holds.
  void reCalAuxRect();

 protected:
  void initResList() override;
  int _real2ExpSlider(long t) override;
  long _expSlider2Real(int s) override;
  void _expSliderRange(long min, long max, int* sMin, int* sMax) override;

 private:
  // Capture thread: a frame of the expected size into the exchange.
  void onImageCome(void* data, int w, int h);
  // UI thread: the newest frame from the exchange through the frame path.
  void handleImage();
  void expectFrames(int w, int h);
  void defaultRects(int w, int h);
  bool has(int i) const { return curParam[i].supported; }
  using Setter = void (HvSCMOS::*)(int64_t);
  // A setting the camera supports: stored, set on the camera, reported with the event.
  void apply(int index, Setter set, eEvent event, int v);
  void store(int i, int64_t v) { curParam[i].value = v; }
  // The slider's unit: log2 steps for a family-3 camera without an extension unit.
  bool logSlider() const { return camType() == 3 && !xuCtrl(); }

  std::unique_ptr<HvSCMOS> camera;
  std::string id;
  QString name;
  QByteArray group;  // the settings: the name with the USB id ("HD USB Camera-1e4e0100")
  QRect expRect{QPoint(0, 0), QPoint(-1, -1)}, wbRect{QPoint(0, 0), QPoint(-1, -1)};
  QTimer* monitor = nullptr;
  FrameExchange exchange;
  std::atomic<int> expectWidth{0}, expectHeight{0};  // the frame size in force, read on the capture thread
};
