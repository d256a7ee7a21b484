// The camera object for network cameras (kind 2), reached only through the network-camera library: every
// control is one numbered parameter, ranges come from the device record, recording happens inside the
// library. Events reach it through postEvent from any thread; image events are coalesced so that a slow UI
// pulls only the newest frame.
#pragma once

#include <atomic>

#include "hv_camera.h"
#include "strelnet_api.h"

class HvNCamera : public HvCamera {
  Q_OBJECT
 public:
  explicit HvNCamera(const StrelnetDevice& device);
  ~HvNCamera() override;

  int camType() const override { return 2; }
  QString displayName() const override;
  int openDevice() override;
  void closeDevice() override;
  bool isWBSupp() const override { return handle && curParam[kMonochromeEnable].supported; }
  bool isWBROISupp() const override { return (device.flag & 0x800) != 0; }
  void enableQuickSave(bool on) override { quickSaveRequest = on; }
  void getRects(QRect&, QRect& wb) override { wb = wbRect; }
  void doRecVideo(int width, int height) override;
  void stopRec() override;
  void loadParams(const char* group, CameraParam* param);

  // Thread-safe: hands a library event to the UI thread queued.
  void postEvent(uint event, uint value);
  bool isOpen() const { return handle != nullptr; }
  bool isReopening() const { return reopening; }
  // Time the camera gets to come back after a resolution change (5 s; tests shorten it).
  void setReopenDelay(int ms) { reopenDelay = ms; }
  int vflipCode() const { return device.range[36].disabled ? 129 : 36; }
  int hflipCode() const { return device.range[37].disabled ? 130 : 37; }
  // BGR rows padded to 4 bytes to RGB, padding untouched.
  static void bgrRowsToRgb(unsigned char* data, int w, int h);

 public slots:
  void onAuxRectChanged(const QRect& rect, eAuxRectType type) override;
  void onExpTimeValueChanged(int v) override;

 public:
  pCameraParam loadParamsCfg() override;
  void saveParamsCfg() override;
  void onCurPreviewResIndexChanged(int i) override;
  void onRecordVideoClicked(bool) override;
  void onCaptureImageClicked(bool) override { snapRequest = true; }
  void onAutoExpStateChanged(int state) override;
  void onLowLightCompStateChanged(int state) override;
  void onExpDftClicked(bool) override;
  void onExpTgtValueChanged(int v) override;
  void onExpGainValueChanged(int v) override;
  void onPanelHideStatusChanged(int type) override;
  void onAWBStateChanged(int state) override;
  void onWBClicked(bool) override;
  void onWBDftClicked(bool) override;
  void onWBTempValueChanged(int v) override;
  void onWBTintValueChanged(int v) override;
  void onWBRValueChanged(int v) override;
  void onWBGValueChanged(int v) override;
  void onWBBValueChanged(int v) override;
  void onColorDftClicked(bool) override;
  void onHueValueChanged(int v) override;
  void onSatValueChanged(int v) override;
  void onBriValueChanged(int v) override;
  void onContrastValueChanged(int v) override;
  void onGammaValueChanged(int v) override;
  void onLightFrequencyClicked(int i, bool) override;
  void onColorModeClicked(int, bool checked) override;
  void onVFlipClicked(bool b) override;
  void onHFlipClicked(bool b) override;
  void onSharpnessValueChanged(int v) override;
  void onDenoiseValueChanged(int v) override;
  void onMiscDftClicked() override;
  void onEventCome(uint event, uint param) override;

 signals:
  // The camera came back after a resolution change (ok) or stayed closed.
  void reopened(bool ok);

 protected:
  void initResList() override;

 private:
  void put(int code, int value);
  int get(int code, int fallback = 0);
  void putStore(int code, int index, eEvent ev, int v);
  void reopenAfterResize();
  void loadAuxRect();
  void reCalAuxRect();
  bool startDelivery();

  HStrelnet handle = nullptr;
  StrelnetDevice device{};
  QRect wbRect;
  std::atomic<bool> imagePending{false};
  bool reopening = false;
  int reopenDelay = 5000;
};
