/*
 * Turns each 24-bit camera frame into what the user asked for: a picture in the live view, a
 * snapshot, a quick save, a video frame, a time-lapse step or input for a live stitching or
 * focus-stacking processor. Snapshot and quick-save requests wait as flags until the next frame
 * meets them. The window is reached through the installed CameraHost, and without one the work
 * that needs it is skipped. Video writer state is shared under recordLock, while processor results
 * come back as signals to slots of the same object. allocFrame has to set the size in header
 * before time-lapse, dark-frame capture or processing reads it.
 */
#include "hv_camera.h"

#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "fits.h"
#include "image_save.h"
#include "lib_loader.h"
#include "map_loader.h"
#include "utilities.h"

namespace {
// Not owned: whoever installs a host must install null, or another host, before destroying it.
CameraHost* g_host = nullptr;

}  // namespace

CameraHost* CameraHost::instance() { return g_host; }
void CameraHost::install(CameraHost* host) { g_host = host; }

HvCamera::HvCamera() {
  qRegisterMetaType<eEvent>("eEvent");
  header.biSize = 40;
  header.biPlanes = 1;
  header.biBitCount = 24;
  // The static callbacks below emit these signals. With Qt's default connection type, an emit from
  // a thread other than this object's is queued, so the slots can use processor without a lock.
  connect(this, &HvCamera::showStitchImage, this, &HvCamera::onShowStitchImage);
  connect(this, &HvCamera::doStitchEvent, this, &HvCamera::onDoStitchEvent);
  connect(this, &HvCamera::showEdfImage, this, &HvCamera::onShowEdfImage);
  connect(this, &HvCamera::doEdfEvent, this, &HvCamera::onDoEdfEvent);
}

HvCamera::~HvCamera() {
  // The timer is created without a parent, so nothing else deletes it.
  delete autoCapTimer;
  releaseFrame();
  std::free(recScratch);
}

// The old buffer goes first, so a zero or negative size returns false with frame null rather than
// pointing at the previous image.
bool HvCamera::allocFrame(int w, int h) {
  releaseFrame();
  header.biWidth = w;
  header.biHeight = h;
  header.biSizeImage = w > 0 && h > 0 ? uint32_t(stride24(w)) * uint32_t(h) : 0;
  if (!header.biSizeImage) return false;
  frameStore.assign(header.biSizeImage, 0);
  frame = frameStore.data();
  return true;
}

void HvCamera::releaseFrame() {
  frameStore = {};
  // frame points into frameStore, so the two have to be cleared together.
  frame = nullptr;
}

void HvCamera::countDeliveredFrame() {
  ++frameCounter;
  const qint64 ms = streamClock.isValid() ? streamClock.elapsed() : 0;
  // An average since streamClock started, not a momentary rate: 50 frames in 2000 ms give 25.0.
  // Within the first millisecond the old value stays, which avoids a division by zero.
  if (ms > 0) recvFps = float(double(frameCounter) * 1000.0 / double(ms));
}

// Status texts.
QString HvCamera::fpsInfo() const {
  return QString::asprintf("%s: %.1f, %s: %u", tr_key("ids_framerate").toUtf8().constData(), double(camFps),
                           tr_key("ids_frame").toUtf8().constData(), totalFrame);
}

QString HvCamera::recordInfo() const {
  if (!recording) return {};
  unsigned h = 0, m = 0, s = 0, ms = 0, us = 0;
  formatTime(static_cast<unsigned long long>(recStart.elapsed()) * 1000ULL, h, m, s, ms, us);
  return QString::asprintf("%s: %.2d:%.2d:%.2d", tr_key("ids_record").toUtf8().constData(), int(h), int(m), int(s));
}

QString HvCamera::tempInfo() const {
  const float t = getTemp();
  // A reading of -999 means there is no temperature; the tolerance is so small that only that
  // exact value matches, and the text is then empty.
  if (std::fabs(t + 999.0f) < FLT_MIN) return {};
  return QString::asprintf("%s: %.1f %s", tr_key("ids_stemp").toUtf8().constData(), double(t),
                           tr_key("ids_ucelsius").toUtf8().constData());
}

QSize HvCamera::getMaxRes() const {
  // Only widths are compared: among equally wide sizes the first in the list wins, and an empty
  // list gives 0 x 0.
  QSize best(0, 0);
  for (const QSize& s : resList)
    if (s.width() > best.width()) best = s;
  return best;
}

// The exposure slider is cubic in the time, so short times get most of its travel.
void HvCamera::_expSliderRange(long min, long max, int* sMin, int* sMax) {
  expMin = min;
  expMax = max;
  // This is the position _real2ExpSlider would compute for min, plus one, so that the lowest step
  // lies just above the minimum. For 2000 to 1000000 microseconds the cube root is about 125992,
  // which gives 126, and sliderMax is 1000.
  sliderMin = int(std::trunc(std::pow(double(min) * double(max) * double(max), 1.0 / 3.0) / 1000.0 + 1.0));
  sliderMax = int(std::trunc(double(max) / 1000.0));
  if (sMin) *sMin = sliderMin;
  if (sMax) *sMax = sliderMax;
}

int HvCamera::_real2ExpSlider(long t) {
  // A maximum below 1000 microseconds truncates sliderMax to 0, which would otherwise be a divisor
  // here.
  if (sliderMax <= 0) return sliderMin;
  // With sliderMax 1000, a time of 130000 gives 1000 times the cube root of 0.13, cut to 506.
  // _expSlider2Real turns 506 back into 129554, so a round trip does not keep the exact time.
  int s = int(std::trunc(sliderMax * std::pow(double(t) / (1000.0 * sliderMax), 1.0 / 3.0)));
  if (s < sliderMin) s = sliderMin;
  if (s > sliderMax) s = sliderMax;
  return s;
}

long HvCamera::_expSlider2Real(int s) {
  // The end positions return the exact limits, since truncation would lose them: a maximum of
  // 1500500 has sliderMax 1500, which the formula would turn into 1500000.
  if (s <= sliderMin) return expMin;
  if (s >= sliderMax) return expMax;
  const double x = double(s) / sliderMax;
  long t = long(std::trunc(x * x * sliderMax * 1000.0 * x));
  if (t < expMin) t = expMin;
  if (t > expMax) t = expMax;
  return t;
}

// Persistence.
void HvCamera::saveParams(const char* group) {
  for (int i : kSavedParamOrder) cfgWrite(group, paramKey(i), curParam[i].value);
}

void HvCamera::loadParams(const char* group, CameraParam* param) {
  if (!param) return;
  for (int i : kSavedParamOrder) {
    stParam& e = (*param)[i];
    // The present value and its range go into the read, so limits must be filled in before the
    // parameters are loaded.
    e.value = cfgRead(group, paramKey(i), e.value, e.min, e.max);
  }
}

QByteArray HvCamera::modelGroup(const QByteArray& name, const QString& model) {
  // A name "cam" with model "X1" gives the group "cam-X1"; with no model the plain name is the
  // group.
  return model.isEmpty() ? name : name + "-" + model.toLatin1();
}

void HvCamera::loadModelParams(const QByteArray& name, const QByteArray& group, CameraParam* param) {
  // The general group is read first and the model's own group over it, so the second read starts
  // from the values the first one left. Swapping them would let general settings override those of
  // the model.
  loadParams(name.constData(), param);
  if (group != name) loadParams(group.constData(), param);
}

// Recording through the video writer.
QString HvCamera::videoName() {
  CameraHost* host = CameraHost::instance();
  const QString name = host ? host->saveFileName(true) : QString();
  if (name.isEmpty()) emit sendEvent(evWarning, 0);
  return name;
}

void HvCamera::doRecVideo(int width, int height) {
  // The same call starts and stops: while a recording runs, the size is ignored and the recording
  // ends.
  if (recording) {
    stopRec();
    return;
  }
  const QString name = videoName();
  if (name.isEmpty()) return;
  void* handle = nullptr;
  if (g_lib && g_lib->net.Strelnet_OpenVideo)
    handle = g_lib->net.Strelnet_OpenVideo(width, height, int(recvFps), 10000000, 100, name.toUtf8().constData(), 0);
  if (!handle) {
    removeIfEmpty(name);
    emit startedRecVideo(1);
    return;
  }
  {
    std::lock_guard<std::mutex> hold(recordLock);
    // The handle and the flag change together under the lock, so a frame arriving on another
    // thread sees either no recording or a complete one. The -1 marks that no frame has set the
    // time origin yet.
    videoHandle = handle;
    recording = true;
    recStartMs = -1;
  }
  recStart.start();
  recFile = name;
  emit startedRecVideo(0);
}

void HvCamera::doImageRecord(void* data, int, int) {
  bool failed = false;
  {
    std::lock_guard<std::mutex> hold(recordLock);
    if (!recording || !videoHandle || !g_lib || !g_lib->net.Strelnet_WriteVideo) return;
    // Time stamps count from the recording's first frame.
    const qint64 now = streamClock.isValid() ? streamClock.elapsed() : 0;
    // If the first frame comes at 12340 ms on the stream clock it is stamped 0, and one at 12373
    // ms is stamped 33.
    if (recStartMs < 0) recStartMs = now;
    failed = g_lib->net.Strelnet_WriteVideo(static_cast<HStrelnetVideo>(videoHandle), data,
                                            unsigned(now - recStartMs)) != STRELNET_OK;
  }
  // A frame that did not reach the file (a full disk, a lost drive) ends the recording: what follows would
  // be lost the same way, and the user is told now rather than at the stop.
  if (failed) closeRecording(true);
}

void HvCamera::stopRec() { closeRecording(false); }

void HvCamera::closeRecording(bool writeFailed) {
  void* closing = nullptr;
  bool closed = true;
  {
    std::lock_guard<std::mutex> hold(recordLock);
    recording = false;
    // Taking the handle out under the lock means that only one caller closes it. When a failed
    // write and a user's stop coincide, the later one finds null and returns without a second
    // signal.
    closing = videoHandle;
    videoHandle = nullptr;
    if (closing && g_lib && g_lib->net.Strelnet_CloseVideo)
      closed = g_lib->net.Strelnet_CloseVideo(static_cast<HStrelnetVideo>(closing)) == STRELNET_OK;
    std::free(recScratch);
    // Nulling the pointer keeps the destructor, which frees it too, from freeing it twice.
    recScratch = nullptr;
  }
  // Emitted after the lock is released: a direct slot may call back into the frame path. A video whose frames
  // or end did not all reach the file is a failed recording. One the writer could not finish would not play:
  // it goes; one finished after a lost frame plays up to it and stays.
  if (!closing) return;
  if (!closed)
    QFile::remove(recFile);
  else if (writeFailed)
    removeIfEmpty(recFile);
  emit stopedRecVideo(writeFailed || !closed ? 1 : 0, recFile);
}

// A failed recording or save leaves no empty file behind.
void HvCamera::removeIfEmpty(const QString& path) {
  const QFileInfo file(path);
  if (!path.isEmpty() && file.isFile() && file.size() == 0) QFile::remove(path);
}

// Display, snapshot, quick save.
QImage HvCamera::createImage(const void* data, int w, int h, QImage::Format format) {
  if (!data || w <= 0 || h <= 0) return {};
  // Rows are padded to 4 bytes in either case: five 8-bit pixels are 40 bits, rounded up to two
  // 32-bit words, or 8 bytes.
  const int bpl =
      format == QImage::Format_RGB888 ? stride24(w) : (w * QImage::toPixelFormat(format).bitsPerPixel() + 31) / 32 * 4;
  // The QImage built here only borrows the caller's buffer; copy() gives the result its own
  // pixels, so it outlives the next frame.
  return QImage(static_cast<const uchar*>(data), w, h, bpl, format).copy();
}

void HvCamera::doImageShow(void* data, int w, int h) {
  CameraHost* host = CameraHost::instance();
  if (FrameSink* live = host ? host->liveView() : nullptr) live->showFrame(data, w, h);
  if (ProcessingHost* ph = host && processor ? host->processing() : nullptr) ph->presentLive(data, w, h);
  // Emitted even when no live view took the frame, so listeners can count frames while another tab
  // is current.
  emit frameDelivered(w, h);
}

void HvCamera::doImageSnap(void* data, int w, int h) {
  if (!snapRequest) return;
  // Cleared before the signal, so one request gives one image and a directly connected slot can
  // already ask for the next.
  snapRequest = false;
  emit imageCaptured(createImage(data, w, h, QImage::Format_RGB888));
}

void HvCamera::doQuickSave(void* data, int w, int h) {
  if (!quickSaveRequest) return;
  // The request is used up by this frame even if quickSaveFrame then finds no live view or file
  // name and saves nothing.
  quickSaveRequest = false;
  quickSaveFrame(createImage(data, w, h, QImage::Format_RGB888));
}

void HvCamera::quickSaveFrame(QImage image) {
  CameraHost* host = CameraHost::instance();
  if (!host || !host->liveView() || image.isNull()) return;
  const QString path = host->saveFileName(false);
  if (path.isEmpty()) return;
  const LayerSaveResult r = writeQuickSave(image, path, host);
  // The flag stays true when the image was written but its measurements were not; the message key
  // and reason carry that difference.
  emit quickSaved(path, r.status != LayerSaveResult::kImageNotWritten, r.messageKey(), r.why);
}

LayerSaveResult HvCamera::writeQuickSave(QImage& image, const QString& path, CameraHost* host) {
  LayerSaveResult r;
  // The comparison is case-sensitive, and a FITS file gets exposure and gain cards but no shapes
  // or calibration.
  if (QFileInfo(path).suffix() == "fits") {
    r.status = writeFitsImage(path, image, fitsCards(), &r.why) ? LayerSaveResult::kSaved
                                                                : LayerSaveResult::kImageNotWritten;
    return r;
  }
  auto& exiv = HvExiv2Manager::sharedInstance();
  const bool sameSize = curParam[kPreviewResolution].value == curParam[kSnapResolution].value;
  const QList<HvShape*> shapes = sameSize ? host->currentShapes() : QList<HvShape*>();
  // Shapes drawn on the live view are burnt in, or kept as a layer; a still of another size keeps only the
  // resolution, scaled to its size.
  if (sameSize && !host->measureWithLayer()) return exiv.saveImage(image, path, 0, shapes, false, 100);
  // The calibration is in pixels per unit, so it scales with the still's size: with ratios of 1.0
  // for the still and 0.5 for the preview, 10 pixels per unit become 20.
  const double resolution = sameSize ? host->resolution()
                                     : getResolutionRatio(uint(curParam[kSnapResolution].value)) /
                                           getResolutionRatio(uint(curParam[kPreviewResolution].value)) *
                                           host->resolution();
  r = exiv.saveImage(image, path, resolution, shapes, true, 100);
  if (r.status == LayerSaveResult::kImageNotWritten || r.ok()) return r;
  // The measurements do not go into the file: the image still does, and the result says what is missing.
  const LayerSaveResult plain = exiv.saveImage(image, path, 0, {}, true, 100);
  if (!plain.ok()) return plain;
  // The first result is returned although the second save succeeded, because it holds the reason
  // the measurements are missing.
  return r;
}

FitsCards HvCamera::fitsCards() const {
  FitsCards c;
  // Microseconds to seconds: 20000 is written as 0.02. A value the camera does not support is left
  // at the card's default.
  if (curParam[kExposureTime].supported) c.exposureSeconds = double(curParam[kExposureTime].value) / 1e6;
  // As the exposure panel shows it: 100 is a gain of 1.
  if (curParam[kExposureAGain].supported) c.gain = double(curParam[kExposureAGain].value) / 100.0;
  return c;
}

// Time-lapse.
void HvCamera::enableAutoCapture(bool on) {
  autoCapture = on;
  if (!on) {
    delete autoCapTimer;
    autoCapTimer = nullptr;
    return;
  }
  autoCapCount = 0;
  CameraHost* host = CameraHost::instance();
  const int interval = host ? host->autoCaptureInterval() : 0;
  // A disabled interval field reads -1 and also ends here without a timer. If a timer is already
  // running, the count restarts but its old interval stays.
  if (interval <= 0 || autoCapTimer) return;  // every delivered frame takes a step
  autoCapTimer = new QTimer;
  connect(autoCapTimer, &QTimer::timeout, this, &HvCamera::doImageAutoCap);
  autoCapTimer->start(interval * 1000);
}

void HvCamera::doImageAutoCap() {
  if (!autoCapture) return;
  CameraHost* host = CameraHost::instance();
  const int count = host ? host->autoCaptureCount() : -1;
  // The null image tells listeners that the series is over. With a count of 3, three steps deliver
  // images and the fourth delivers the null one; a count of zero or less sets no limit.
  if (count > 0 && autoCapCount >= count) {
    emit imageAutoCaptured(QImage());
    return;
  }
  ++autoCapCount;
  emit imageAutoCaptured(createImage(frame, header.biWidth, header.biHeight, QImage::Format_RGB888));
}

// Dark frame.
bool HvCamera::initDfc(int frames) {
  if (!dfcPtr) dfcPtr = std::make_unique<HvDfc>();
  return dfcPtr->initDfc(header.biWidth, header.biHeight, frames, &HvCamera::dfcCaptureCallbackFn, this);
}

void HvCamera::dfcCaptureCallbackFn(void* ctx, int a, int b, void* data) {
  auto* self = static_cast<HvCamera*>(ctx);
  if (!self) return;
  // The callback has two uses: with data, a and b are the width and height of the finished dark
  // frame; without it, they are progress numbers passed on as they are.
  if (data) {
    // Rows are taken as tightly packed, unlike the padded live frames: 641 x 480 is 923040 bytes.
    const size_t n = size_t(a) * size_t(b) * 3;
    auto* copy = static_cast<uchar*>(std::malloc(n));
    if (!copy) return;
    std::memcpy(copy, data, n);
    if (self->dfcPtr) self->dfcPtr->setDfcData(copy);
    // The pair 0, 0 signals completion, so it must follow setDfcData for a listener to find the
    // data in place.
    emit self->dfcCaptureCallback(0, 0);
  } else {
    emit self->dfcCaptureCallback(a, b);
  }
}

// Live stitching and focus stacking.
void HvCamera::doImageProcess(void* data, int w, int h, int depth) {
  if (processor) processor->pushBack(data, w, h, depth, 0);
}

void HvCamera::doProcess(eAdvMode mode) {
  // Acts as a toggle: any mode, even a different one, stops a running processor instead of
  // switching to it.
  if (processor) {
    stopProcess();
    return;
  }
  if (mode != eAdvStitch && mode != eAdvEdf) return;
  CameraHost* host = CameraHost::instance();
  ProcessingHost* ph = host ? host->processing() : nullptr;
  HvLiveProcessor* p = ph ? ph->startProcessing(mode, header.biWidth, header.biHeight, this) : nullptr;
  if (!p) return;
  // The camera owns the processor from here on; stopProcess destroys it.
  processor.reset(p);
  processMode = mode;
  emit sendEvent(evAutoExposure, 0);
}

void HvCamera::stopProcess() {
  CameraHost* host = CameraHost::instance();
  // The processing view is closed while the processor still exists, and only if one was running,
  // so repeated stops do not close it again.
  if (ProcessingHost* ph = host ? host->processing() : nullptr; ph && processor) ph->endProcessing();
  processor.reset();
  processMode = -1;
  edfResult.clear();
  edfResult.shrink_to_fit();
  // The dark frame is dropped on every stop, and the event is sent only if there was one.
  if (dfcPtr) {
    emit sendEvent(evDarkFrameDiscarded, 0);
    dfcPtr.reset();
  }
}

void HvCamera::doProcessError() {
  CameraHost* host = CameraHost::instance();
  // The error is reported first because stopProcess resets processMode to -1.
  if (ProcessingHost* ph = host ? host->processing() : nullptr) ph->processingError(processMode);
  stopProcess();
}

void HvCamera::stitchCallback(void* ctx, void* outData, int, int outW, int outH, int curW, int curH, int, int posX,
                              int posY, int quality, float sharpness, bool bupdate, bool bsize) {
  // Only the pointer travels with the signal, not the pixels, so the buffer has to stay valid
  // until onShowStitchImage has run.
  if (auto* self = static_cast<HvCamera*>(ctx))
    emit self->showStitchImage(outData, outW, outH, curW, curH, posX, posY, quality, sharpness, bupdate, bsize);
}

void HvCamera::stitchEventCallback(void* ctx, int event) {
  if (auto* self = static_cast<HvCamera*>(ctx)) emit self->doStitchEvent(event);
}

void HvCamera::edfCallback(void* ctx, int result, void* outData, int stride, int outW, int outH, int outType) {
  if (auto* self = static_cast<HvCamera*>(ctx)) emit self->showEdfImage(result, outData, stride, outW, outH, outType);
}

void HvCamera::edfEventCallback(void* ctx, int event) {
  if (auto* self = static_cast<HvCamera*>(ctx)) emit self->doEdfEvent(event);
}

void HvCamera::onShowStitchImage(void* outData, int outW, int outH, int curW, int curH, int posX, int posY, int quality,
                                 float sharpness, bool bupdate, bool bsize) {
  // A null image is the processor's way of ending the run.
  if (!outData) {
    stopProcess();
    return;
  }
  CameraHost* host = CameraHost::instance();
  ProcessingHost* ph = host ? host->processing() : nullptr;
  if (ph && processor && processMode == eAdvStitch)
    ph->presentStitch(outData, outW, outH, curW, curH, posX, posY, quality, sharpness, bupdate, bsize);
}

void HvCamera::onDoStitchEvent(int evt) {
  // An event queued before a stop can still arrive after it; this check drops it, as it does one
  // meant for the other mode.
  if (!processor || processMode != eAdvStitch) return;
  // Events 1 and 2 end the run as errors, 3 shows the canvas notice, and 4 or 5 takes it away.
  if (evt == 1 || evt == 2) {
    doProcessError();
    return;
  }
  CameraHost* host = CameraHost::instance();
  ProcessingHost* ph = host ? host->processing() : nullptr;
  if (ph && evt == 3) ph->stitchExpanding(true);
  if (ph && (evt == 4 || evt == 5)) ph->stitchExpanding(false);
}

void HvCamera::onShowEdfImage(int, void*, int stride, int outW, int outH, int) {
  if (!processor || processMode != eAdvEdf || stride <= 0 || outW <= 0 || outH <= 0) return;
  // The view takes rows padded to 4 bytes, whatever the processor's own row step.
  const int row = stride24(outW);
  const size_t need = size_t(row) * size_t(outH);
  // The buffer only grows, so results of changing size do not reallocate each time; stopProcess
  // gives the memory back.
  if (edfResult.size() < need) edfResult.resize(need);
  // The pixels are fetched here rather than taken from the signal's pointer. A row of 1001 pixels
  // is 3003 bytes, stored as 3004. When the processor reports false, as for a size that no longer
  // matches, nothing is shown.
  if (!processor->readData(edfResult.data(), edfResult.size(), row, outW, outH)) return;
  CameraHost* host = CameraHost::instance();
  if (ProcessingHost* ph = host ? host->processing() : nullptr) ph->presentEdf(edfResult.data(), outW, outH);
}

void HvCamera::onDoEdfEvent(int evt) {
  if (processor && processMode == eAdvEdf && (evt == 1 || evt == 2)) doProcessError();
}
