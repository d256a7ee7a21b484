// The camera object for the camera library's cameras (kind 1). The library announces events on its own
// threads: the callback pulls each image there into the frame exchange and hands the event to the UI
// thread queued; onEventCome then runs the frame path on the UI thread. Every panel setting is one library
// call mirrored in the current parameters.
#pragma once

#include <atomic>

#include "frame_exchange.h"
#include "hv_camera.h"

class HvUCamera : public HvCamera {
  Q_OBJECT
 public:
  explicit HvUCamera(const PylvexDeviceV2& device);
  ~HvUCamera() override;

  int camType() const override { return 1; }
  QString displayName() const override;
  QString fpsInfo() const override;
  int openDevice() override;
  void closeDevice() override;
  bool isWBSupp() const override { return handle && curParam[kMonochromeEnable].supported; }
  bool isWBROISupp() const override { return true; }
  bool isEXPROISupp() const override { return true; }
  void enableQuickSave(bool on) override;
  void setParams(CameraParam* p) override;
  void installHistCb(HistCallback cb, void* ctx) override;
  void getRects(QRect& exp, QRect& wb) override {
    exp = expRect;
    wb = wbRect;
  }
  double getResolutionRatio(uint index) override;
  void setIOControl(const IOParam& io) override;
  void resetCounter() override;
  float getTemp() const override;
  bool isTriggerSoftware() const;
  bool isOpen() const { return handle != nullptr; }
  HPylvex cameraHandle() const { return handle; }
  int triggerMode() const { return trigMode; }
  // Images the library delivered to our callback since opening, and those a slow UI skipped.
  uint64_t framesFromCamera() const { return exchange.publishedCount(); }
  uint64_t framesDropped() const { return exchange.droppedCount(); }

  // The frame-rate cap for a frame size (frames per second, 0 none).
  static int frameRateCap(int width, int height);
  // Panel rectangle (x2, y2 inclusive, unmirrored) <-> library rectangle (exclusive, as delivered).
  static PylvexRect toLibRect(const QRect& r, int W, int H, bool hflip, bool vflip);
  static QRect fromLibRect(const PylvexRect& r, int W, int H, bool hflip, bool vflip);

 public slots:
  void onAuxRectChanged(const QRect& rect, eAuxRectType type) override;
  void onLevelChanged(ushort* low, ushort* high) override;
  void onCurHistChanneltIndexChanged(int i) override;
  void onHistDftClicked(bool) override;
  void onHistAutoClicked(bool) override;
  void onExpTimeValueChanged(int v) override;

 public:  // reached by the panels' connections and by tests
  pCameraParam loadParamsCfg() override;
  void saveParamsCfg() override;
  void onCurPreviewResIndexChanged(int i) override;
  void onCurSnapResIndexChanged(int i) override;
  void onRecordVideoClicked(bool) override;
  void onCaptureImageClicked(bool) override;
  void onAutoExpStateChanged(int state) override;
  void onExpTgtValueChanged(int v) override;
  void onExpGainValueChanged(int v) override;
  void onPanelHideStatusChanged(int type) override;
  void onWBClicked(bool) override;
  void onWBDftClicked(bool) override;
  void onWBTempValueChanged(int v) override;
  void onWBTintValueChanged(int v) override;
  void onColorDftClicked(bool) override;
  void onHueValueChanged(int v) override;
  void onSatValueChanged(int v) override;
  void onBriValueChanged(int v) override;
  void onContrastValueChanged(int v) override;
  void onGammaValueChanged(int v) override;
  void onLightFrequencyClicked(int i, bool) override;
  void onFrameSpeedLevelChanged(int v) override;
  void onColorModeClicked(int, bool checked) override;
  void onSubsampleClicked(int mode, bool) override;
  void onBitdepthClicked(int mode, bool) override;
  void onGainClicked(int mode, bool) override;
  void onVFlipClicked(bool b) override;
  void onHFlipClicked(bool b) override;
  void onCaptureModeChanged(bool videoMode) override;
  void onTecStatusChanged(bool on, int value) override;
  void onTecTempChanged(int value) override;
  void onFanSpeedLevelChanged(int v) override;
  void onEventTrigger(eTriggerType type) override;
  void onTriggerTimeChanged(qulonglong t) override;
  void onTriggerSourceChanged(int s) override;
  void onTriggerNumberChanged(int n) override;
  void onEventCome(uint event, uint param) override;

 signals:
  void tempTintArrived(int temperature, int tint);

 protected:
  void initResList() override;
  void timerEvent(QTimerEvent* e) override;

 private:
  static void pylvexCallback(unsigned event, void* ctx);
  static void whiteBalanceCallback(int temperature, int tint, void* ctx);
  void onTempTint(int temperature, int tint);
  // One frame to the UI; false when none was waiting, `more` when kept frames of a sequence still wait.
  bool handleImage(bool& more);
  void handleStill();
  void loadAuxRect();
  void reCalAuxRect();
  bool startStream();
  void stopTriggerTimer();
  uint64_t flags() const { return device.model ? device.model->flag : 0; }
  bool hasIO() const { return device.model && device.model->ioctrol > 0; }
  void store(int index, int64_t value) { curParam[index].value = value; }

  HPylvex handle = nullptr;
  PylvexDeviceV2 device{};
  // Where its settings go: the device name with its USB product id, from the id "hv-bus-address-vendor-product".
  QByteArray group;
  QRect wbRect, expRect;
  int trigMode = 0;
  int trigType = 0;
  uint32_t burstCount = 0;
  int trigTimer = 0;

  // Library-thread side: the image exchange and the size of the buffers sized at open.
  FrameExchange exchange;
  std::atomic<size_t> pullBytes{0};
  std::vector<unsigned char> discard;  // library thread only: frames that do not fit
};
