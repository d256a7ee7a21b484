// The one class through which the application drives a camera of any kind: the latest frame and its
// geometry, the default and current parameter records, the event signal to the panels, recording through
// the network-camera library's video writer, snapshot, quick save, time-lapse, dark-field correction, live
// processing, the exposure slider mapping, status texts and the persistence of parameters.
//
// Threads: a camera object lives on the UI thread. Library threads never touch its members; they hand
// frames and events over queued (see HvUCamera). The recording lock serialises writing a frame with
// closing the video, and no signal is emitted while it is held.
#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QList>
#include <QObject>
#include <QRect>
#include <QSize>
#include <QString>

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "brivo/pylvex.h"
#include "camera_host.h"
#include "camera_param.h"
#include "exiv2_manager.h"
#include "fits.h"
#include "hv_dfc.h"

class QTimer;

class HvCamera : public QObject {
  Q_OBJECT
 public:
  using HistCallback = void (*)(const float*, const float*, const float*, const float*, void*);

  HvCamera();
  ~HvCamera() override;

  virtual int camType() const { return 0; }
  virtual QString displayName() const { return {}; }
  virtual QString fpsInfo() const;
  virtual int openDevice() { return 1; }
  virtual bool isWBSupp() const { return false; }
  virtual bool isWBROISupp() const { return false; }
  virtual bool isEXPROISupp() const { return false; }
  virtual void enableQuickSave(bool) {}
  virtual void closeDevice() {}
  virtual void setParams(CameraParam* p) { delete p; }
  virtual void installHistCb(HistCallback, void*) {}
  virtual void getRects(QRect&, QRect&) {}
  virtual double getResolutionRatio(uint) { return 1.0; }
  virtual void setIOControl(const IOParam&) {}
  virtual void resetCounter() {}
  virtual float getTemp() const { return -999.0f; }
  virtual void doRecVideo(int width, int height);
  virtual void stopRec();

  // Frame services.
  bool initDfc(int frames);
  void enableAutoCapture(bool on);
  void doImageAutoCap();
  QString videoName();
  static QImage createImage(const void* data, int w, int h, QImage::Format format);
  void quickSaveFrame(QImage image);
  void doQuickSave(void* data, int w, int h);
  void doImageShow(void* data, int w, int h);
  void doImageSnap(void* data, int w, int h);
  void doImageRecord(void* data, int w, int h);
  void doImageProcess(void* data, int w, int h, int depth);
  bool isProcessing() const { return processor != nullptr; }
  void doProcess(eAdvMode mode);
  void stopProcess();
  static void dfcCaptureCallbackFn(void* ctx, int a, int b, void* data);
  static void stitchCallback(void* ctx, void* outData, int, int outW, int outH, int curW, int curH, int, int posX,
                             int posY, int quality, float sharpness, bool bupdate, bool bsize);
  static void stitchEventCallback(void* ctx, int event);
  static void edfCallback(void* ctx, int result, void* outData, int stride, int outW, int outH, int outType);
  static void edfEventCallback(void* ctx, int event);

  void getExpSliderRange(long min, long max, int* sMin, int* sMax) { _expSliderRange(min, max, sMin, sMax); }
  int real2Slider(long t) { return _real2ExpSlider(t); }
  long slider2Real(int s) { return _expSlider2Real(s); }
  QSize getMaxRes() const;
  QString recordInfo() const;
  QString tempInfo() const;
  void onEventCamDisConnected() { emit sendEvent(evError, errRemoved); }
  void onEventUsbError() { emit sendEvent(evError, errLibrary); }
  void saveParams(const char* group);
  void loadParams(const char* group, CameraParam* param);
  // The settings group of a camera model: its name and what tells models of one name apart ("Mdl08-6310");
  // the name alone when there is nothing to tell them apart by.
  static QByteArray modelGroup(const QByteArray& name, const QString& model);
  // Loads the model's group over the name's group, where earlier versions kept every model of that name: a
  // model that has stored nothing of its own yet starts from what was stored for its name.
  void loadModelParams(const QByteArray& name, const QByteArray& group, CameraParam* param);

  const CameraParam& currentParams() const { return curParam; }
  const CameraParam& defaultParams() const { return dftParam; }
  const QList<QSize>& resolutions() const { return resList; }
  HvDfc* dfcObject() const { return dfcPtr.get(); }
  bool isRecording() const { return recording; }
  bool isAutoCapturing() const { return autoCapture; }
  const QString& recordFile() const { return recFile; }
  int frameWidth() const { return header.biWidth; }
  int frameHeight() const { return header.biHeight; }
  const unsigned char* frameData() const { return frame; }
  float cameraFrameRate() const { return camFps; }
  float deliveredFrameRate() const { return recvFps; }
  uint32_t totalFrames() const { return totalFrame; }
  bool separateStill() const { return stillSeparate; }
  // The exposure and gain cards of a FITS file of this camera's frame.
  FitsCards fitsCards() const;
  // Stride of a 24-bit row padded to 4 bytes.
  static int stride24(int w) { return (w * 24 + 31) / 32 * 4; }

 signals:
  void sendEvent(eEvent event, int value);
  void startedRecVideo(int flag);
  void stopedRecVideo(int flag, QString info);
  void histLevelChanged(ushort* low, ushort* high);
  void imageCaptured(QImage img);
  void imageAutoCaptured(QImage img);
  void multiTriggerd(QImage img);
  void dfcCaptureCallback(int step, int total);
  void auxRectChanged();
  void eventOccurred(uint event, uint param);
  void showStitchImage(void* outData, int outW, int outH, int curW, int curH, int posX, int posY, int quality,
                       float sharpness, bool bupdate, bool bsize);
  void doStitchEvent(int evt);
  void showEdfImage(int result, void* outData, int stride, int outW, int outH, int outType);
  void doEdfEvent(int evt);
  // A frame reached the UI thread (after correction), for views and tests that follow the stream.
  void frameDelivered(int width, int height);
  // A quick save's outcome: whether the image reached the file, and the text key of what was not saved (the
  // image, or its measurements), empty when everything was; why is the system's reason for an image not written.
  void quickSaved(QString path, bool imageSaved, QString problemKey, QString why);

 public slots:
  virtual void onAuxRectChanged(const QRect&, eAuxRectType) {}
  virtual void onLevelChanged(ushort*, ushort*) {}
  virtual void onCurHistChanneltIndexChanged(int) {}
  virtual void onHistDftClicked(bool) {}
  virtual void onHistAutoClicked(bool) {}
  virtual void onExpTimeValueChanged(int) {}

 protected slots:
  virtual pCameraParam loadParamsCfg() { return nullptr; }
  virtual void saveParamsCfg() {}
  virtual void onSliderPressed() { sliderHeld = true; }
  virtual void onSliderReleased() { sliderHeld = false; }
  virtual void onCurPreviewResIndexChanged(int) {}
  virtual void onCurSnapResIndexChanged(int) {}
  virtual void onRecordVideoClicked(bool) {}
  virtual void onCaptureImageClicked(bool) {}
  virtual void onAutoExpStateChanged(int) {}
  virtual void onLowLightCompStateChanged(int) {}
  virtual void onExpDftClicked(bool) {}
  virtual void onExpTgtValueChanged(int) {}
  virtual void onExpGainValueChanged(int) {}
  virtual void onPanelHideStatusChanged(int) {}
  virtual void onAWBStateChanged(int) {}
  virtual void onWBClicked(bool) {}
  virtual void onWBDftClicked(bool) {}
  virtual void onWBTempValueChanged(int) {}
  virtual void onWBTintValueChanged(int) {}
  virtual void onWBRValueChanged(int) {}
  virtual void onWBGValueChanged(int) {}
  virtual void onWBBValueChanged(int) {}
  virtual void onWBMode(int) {}
  virtual void onColorDftClicked(bool) {}
  virtual void onHueValueChanged(int) {}
  virtual void onSatValueChanged(int) {}
  virtual void onBriValueChanged(int) {}
  virtual void onContrastValueChanged(int) {}
  virtual void onGammaValueChanged(int) {}
  virtual void onLightFrequencyClicked(int, bool) {}
  virtual void onFrameSpeedLevelChanged(int) {}
  virtual void onColorModeClicked(int, bool) {}
  virtual void onSubsampleClicked(int, bool) {}
  virtual void onBitdepthClicked(int, bool) {}
  virtual void onGainClicked(int, bool) {}
  virtual void onVFlipClicked(bool) {}
  virtual void onHFlipClicked(bool) {}
  virtual void onSharpnessValueChanged(int) {}
  virtual void onDenoiseValueChanged(int) {}
  virtual void onMiscDftClicked() {}
  virtual void onCurTabWidgetIndexChanged(int) {}
  virtual void onImageCaptured(QImage) {}
  virtual void onReceiveFrame(unsigned char*) {}
  virtual void onCaptureModeChanged(bool) {}
  virtual void onTecStatusChanged(bool, int) {}
  virtual void onTecTempChanged(int) {}
  virtual void onFanSpeedLevelChanged(int) {}
  virtual void onEventTrigger(eTriggerType) {}
  virtual void onTriggerTimeChanged(qulonglong) {}
  virtual void onTriggerSourceChanged(int) {}
  virtual void onTriggerNumberChanged(int) {}
  virtual void onEventCome(uint, uint) {}

 protected:
  static void removeIfEmpty(const QString& path);
  virtual int _real2ExpSlider(long t);
  virtual long _expSlider2Real(int s);
  virtual void _expSliderRange(long min, long max, int* sMin, int* sMax);
  virtual void initResList() {}
  void doProcessError();
  // Ends the recording and reports it: a failure when a frame could not be written or the video not closed.
  void closeRecording(bool writeFailed);
  LayerSaveResult writeQuickSave(QImage& image, const QString& path, CameraHost* host);
  // Allocates a zeroed frame buffer for the header's size.
  bool allocFrame(int w, int h);
  void releaseFrame();
  // Updates the delivered rate from the stream clock after one more frame.
  void countDeliveredFrame();

 public slots:
  void onShowStitchImage(void* outData, int outW, int outH, int curW, int curH, int posX, int posY, int quality,
                         float sharpness, bool bupdate, bool bsize);
  void onDoStitchEvent(int evt);
  void onShowEdfImage(int result, void* outData, int stride, int outW, int outH, int outType);
  void onDoEdfEvent(int evt);

 public:
  // Test access to protected slots the panels reach through connections.
  friend class HvCameraTestAccess;

 protected:
  std::unique_ptr<HvDfc> dfcPtr;
  std::vector<unsigned char> frameStore;  // the latest frame, RGB top-down, rows padded to 4 bytes
  unsigned char* frame = nullptr;         // frameStore's data, null while closed
  PylvexImageHeader header{};
  CameraParam dftParam{}, curParam{};
  QElapsedTimer streamClock;
  uint32_t totalFrame = 0;
  uint32_t frameCounter = 0;
  float camFps = 25.0f;
  float recvFps = 0.0f;
  bool stillSeparate = false;
  bool snapRequest = false;
  bool autoCapture = false;
  bool recording = false;
  bool quickSaveRequest = false;
  bool sliderHeld = false;
  long expMin = 0, expMax = 0;
  int sliderMin = 0, sliderMax = 0;
  int autoCapCount = 0;
  QList<QSize> resList;
  void* videoHandle = nullptr;
  QElapsedTimer recStart;
  unsigned char* recScratch = nullptr;
  qint64 recStartMs = -1;  // stream-clock time of the recording's first frame
  QString recFile;
  std::mutex recordLock;  // guards videoHandle and recording between the frame path and stopRec
  int processMode = -1;
  std::unique_ptr<HvLiveProcessor> processor;
  QTimer* autoCapTimer = nullptr;
  std::vector<unsigned char> edfResult;
};
