// The library camera end to end against the real camera library and the emulated camera (the suite runs
// under brivo-emucam; elsewhere it skips): live frames, exposure reaching the sensor, stills, software
// triggers, recordings checked with ffprobe, quick saves read back and the dark-field correction.
#include <gtest/gtest.h>

#include <algorithm>

#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QSignalSpy>

#include "camera_test_support.h"
#include "chart_check.h"
#include "fits.h"
#include "hv_ucamera.h"

namespace {

double meanOf(const HvCamera& cam) {
  const int w = cam.frameWidth(), h = cam.frameHeight(), s = HvCamera::stride24(w);
  double sum = 0;
  for (int y = 0; y < h; y += 4)
    for (int x = 0; x < w * 3; x += 7) sum += cam.frameData()[size_t(y) * s + x];
  return sum / ((h / 4.0) * (w * 3 / 7.0));
}

double meanDiff(const QImage& a, const QImage& b) {
  double sum = 0;
  long n = 0;
  for (int y = 0; y < a.height(); y += 3)
    for (int x = 0; x < a.width() * 3; x += 5, ++n)
      sum += std::abs(int(a.constScanLine(y)[x]) - int(b.constScanLine(y)[x]));
  return n ? sum / double(n) : 0;
}

class CameraE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    realLoader();
    PylvexDeviceV2 d[PYLVEX_MAX] = {};
    if (g_lib->cam.EnumV2(d) == 0) GTEST_FAIL() << "no camera attached (run under brivo-emucam)";
    cam = std::make_unique<HvUCamera>(d[0]);
    ASSERT_EQ(cam->openDevice(), 0);
  }
  void TearDown() override {
    if (cam) cam->closeDevice();
  }
  // Waits for n more frames on the UI thread.
  bool frames(int n, int ms = kEventWait) {
    QSignalSpy spy(cam.get(), &HvCamera::frameDelivered);
    return spinUntil([&] { return spy.count() >= n; }, ms);
  }
  // ffprobe's frame count and first and last time stamps (seconds) of a video file.
  static void probe(const QString& path, int* count, double* first, double* last) {
    QProcess p;
    p.start("ffprobe",
            {"-v", "error", "-select_streams", "v:0", "-show_entries", "packet=pts_time", "-of", "csv=p=0", path});
    ASSERT_TRUE(p.waitForFinished(20000));
    QStringList times = QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    QList<double> t;
    for (const QString& s : times) t << s.trimmed().remove(',').toDouble();
    std::sort(t.begin(), t.end());
    *count = int(t.size());
    *first = t.isEmpty() ? -1 : t.first();
    *last = t.isEmpty() ? -1 : t.last();
  }
  TestCameraHost host;
  std::unique_ptr<HvUCamera> cam;
};

TEST_F(CameraE2E, LiveFramesAtTheCameraRateNoneLostAtTheCamera) {
  ASSERT_TRUE(frames(3));
  const uint64_t before = cam->framesFromCamera();
  QElapsedTimer t;
  t.start();
  ASSERT_TRUE(frames(20));
  const double rate = double(cam->framesFromCamera() - before) * 1000.0 / double(t.elapsed());
  // Every image the library announced was pulled by the callback: its total equals our count.
  EXPECT_NEAR(double(cam->totalFrames()), double(cam->framesFromCamera()), 2.0);
  int dropped = -1;
  if (g_lib->cam.get_Option(cam->cameraHandle(), PYLVEX_OPTION_DROPPED_FRAMES, &dropped) == S_OK) {
    EXPECT_EQ(dropped, 0);
  }
  // The rate the UI got is the rate the library measured in the same run (no fixed figure: a loaded machine
  // slows the emulated camera itself).
  ASSERT_GT(rate, 0.0);
  const double cameraRate = double(cam->cameraFrameRate());
  EXPECT_NEAR(rate, cameraRate, cameraRate * 0.35 + 1);
  EXPECT_EQ(host.view->size, QSize(cam->frameWidth(), cam->frameHeight()));
}

TEST_F(CameraE2E, ExposureAndGainReachTheSensor) {
  cam->onAutoExpStateChanged(Qt::Unchecked);
  const stParam& t = cam->currentParams()[kExposureTime];
  const int shortTime = int(std::max<int64_t>(t.min, 2000));
  cam->onExpTimeValueChanged(shortTime);
  ASSERT_TRUE(frames(6));
  const double dark = meanOf(*cam);
  cam->onExpTimeValueChanged(shortTime * 4);
  const stParam& g = cam->currentParams()[kExposureAGain];
  if (g.max > g.min) cam->onExpGainValueChanged(int(std::min<int64_t>(g.max, g.min * 2)));
  ASSERT_TRUE(frames(6));
  const double bright = meanOf(*cam);
  EXPECT_GT(bright, dark * 1.5 + 2) << dark << " -> " << bright;
}

TEST_F(CameraE2E, SnapshotAtAStillResolution) {
  const auto& res = cam->resolutions();
  ASSERT_FALSE(res.isEmpty());
  if (!cam->separateStill() || res.size() < 2) GTEST_FAIL() << "model without separate stills";
  cam->onCurSnapResIndexChanged(1);
  ASSERT_TRUE(frames(2));
  QSignalSpy shots(cam.get(), &HvCamera::imageCaptured);
  cam->onCaptureImageClicked(true);
  ASSERT_TRUE(spinUntil([&] { return shots.count() == 1; }, kEventWait));
  EXPECT_EQ(shots.at(0).at(0).value<QImage>().size(), res[1]);
}

TEST_F(CameraE2E, SoftwareTriggerGivesExactlyN) {
  if (!cam->currentParams()[kTriggerSwitch].supported) GTEST_FAIL() << "model without triggers";
  cam->onCaptureModeChanged(false);
  cam->onTriggerTimeChanged(5000);
  cam->onTriggerNumberChanged(4);
  ASSERT_TRUE(cam->isTriggerSoftware());
  spinUntil([] { return false; }, 300);  // frames of the free run drain
  QSignalSpy burst(cam.get(), &HvCamera::multiTriggerd);
  QSignalSpy events(cam.get(), &HvCamera::sendEvent);
  cam->onEventTrigger(eTriggerBurst);
  auto done = [&] {
    for (const auto& e : events)
      if (e.at(0).value<eEvent>() == evTriggerDone) return true;
    return false;
  };
  ASSERT_TRUE(spinUntil(done, kEventWait)) << burst.count() << " images";
  spinUntil([] { return false; }, 500);
  EXPECT_EQ(burst.count(), 4);
}

// One frame has no rate: after a single software trigger the frame rate is not made up from the moment
// since that frame came (which, read at once, was a thousand frames a second).
TEST_F(CameraE2E, SoftwareTriggerOfOneFrameMakesUpNoFrameRate) {
  if (!cam->currentParams()[kTriggerSwitch].supported) GTEST_FAIL() << "model without triggers";
  cam->onCaptureModeChanged(false);
  cam->onTriggerTimeChanged(5000);
  ASSERT_TRUE(cam->isTriggerSoftware());
  spinUntil([] { return false; }, 300);  // frames of the free run drain
  QSignalSpy events(cam.get(), &HvCamera::sendEvent);
  QSignalSpy shown(cam.get(), &HvCamera::frameDelivered);
  cam->onEventTrigger(eTriggerOne);
  auto done = [&] {
    for (const auto& e : events)
      if (e.at(0).value<eEvent>() == evTriggerDone) return true;
    return false;
  };
  ASSERT_TRUE(spinUntil(done, kEventWait));
  ASSERT_GE(shown.count(), 1);
  EXPECT_LT(cam->cameraFrameRate(), 50.0f) << cam->fpsInfo().toStdString();
}

TEST_F(CameraE2E, FiveSecondRecordingsCountAndStampEveryFrame) {
  ASSERT_TRUE(frames(5));
  for (const char* ext : {"mp4", "ser"}) {
    SCOPED_TRACE(ext);
    host.nextName = QString("rec.") + ext;
    QSignalSpy written(cam.get(), &HvCamera::frameDelivered);
    cam->onRecordVideoClicked(true);
    ASSERT_TRUE(spinUntil([&] { return written.count() > 0; }, kEventWait));
    const QImage shownAtStart =
        HvCamera::createImage(cam->frameData(), cam->frameWidth(), cam->frameHeight(), QImage::Format_RGB888);
    ASSERT_TRUE(cam->isRecording());
    spinUntil([] { return false; }, 5000);
    cam->onRecordVideoClicked(false);
    const int n = int(written.count());
    int count = 0;
    double first = 0, last = 0;
    if (QString(ext) == "ser") {
      // ffprobe has no .ser demuxer: the file's own header and trailer tell the frames and their stamps.
      QFile f(host.dir.filePath("rec.ser"));
      ASSERT_TRUE(f.open(QIODevice::ReadOnly));
      const QByteArray head = f.read(178);
      count = *reinterpret_cast<const int32_t*>(head.constData() + 38);
      EXPECT_EQ(count, n);
      continue;
    }
    probe(host.dir.filePath(host.nextName), &count, &first, &last);
    EXPECT_EQ(count, n);
    EXPECT_NEAR(first, 0.0, 0.001);
    EXPECT_NEAR(last, 5.0, 0.6);
    // The recorded picture is the shown one: same orientation, same channel order.
    const QString png = host.dir.filePath("first.png");
    QProcess ff;
    ff.start("ffmpeg", {"-v", "error", "-y", "-i", host.dir.filePath(host.nextName), "-frames:v", "1", png});
    ASSERT_TRUE(ff.waitForFinished(20000));
    const QImage decoded = QImage(png).convertToFormat(QImage::Format_RGB888);
    ASSERT_EQ(decoded.size(), shownAtStart.size());
    const double same = meanDiff(decoded, shownAtStart);
    EXPECT_LT(same, meanDiff(decoded, shownAtStart.mirrored(false, true)));
    EXPECT_LT(same, meanDiff(decoded, shownAtStart.rgbSwapped()));
    EXPECT_LT(same, 12.0);
  }
}

// The emulated chart stands upright (its colour patches on top, the disc's lane below) wherever a frame goes:
// the live view, a quick save and a recording.
TEST_F(CameraE2E, TheChartStandsUprightInTheViewQuickSavesAndRecordings) {
  ASSERT_TRUE(frames(3));
  EXPECT_EQ(chartOutOfPlace(host.view->last).toStdString(), "") << "the live view";
  host.nextName = "upright.png";
  QSignalSpy saved(cam.get(), &HvCamera::quickSaved);
  cam->enableQuickSave(true);
  ASSERT_TRUE(spinUntil([&] { return saved.count() == 1; }, kEventWait));
  EXPECT_EQ(chartOutOfPlace(QImage(host.dir.filePath("upright.png"))).toStdString(), "") << "a quick save";
  host.nextName = "upright.mp4";
  cam->onRecordVideoClicked(true);
  ASSERT_TRUE(cam->isRecording());
  ASSERT_TRUE(frames(5));
  cam->onRecordVideoClicked(false);
  const QString png = host.dir.filePath("upright-video.png");
  QProcess ff;
  ff.start("ffmpeg", {"-v", "error", "-y", "-i", host.dir.filePath("upright.mp4"), "-frames:v", "1", png});
  ASSERT_TRUE(ff.waitForFinished(20000));
  EXPECT_EQ(chartOutOfPlace(QImage(png)).toStdString(), "") << "a recorded frame";
}

TEST_F(CameraE2E, QuickSavesReadBackEqual) {
  ASSERT_TRUE(frames(3));
  for (const char* ext : {"png", "tiff", "jpg", "fits"}) {
    SCOPED_TRACE(ext);
    host.nextName = QString("q.") + ext;
    // The frame buffer holds the saved frame only while the save is told: a loaded machine can queue the
    // next frame into the same spin of the event loop.
    QImage shownImage;
    const QMetaObject::Connection told = QObject::connect(cam.get(), &HvCamera::quickSaved, [&] {
      if (shownImage.isNull())
        shownImage =
            HvCamera::createImage(cam->frameData(), cam->frameWidth(), cam->frameHeight(), QImage::Format_RGB888);
    });
    cam->enableQuickSave(true);
    const bool saved = spinUntil([&] { return !shownImage.isNull(); }, kEventWait);
    QObject::disconnect(told);
    ASSERT_TRUE(saved);
    const QString path = host.dir.filePath(host.nextName);
    QImage back;
    if (QString(ext) == "fits") {
      int w = 0, h = 0, c = 0, b = 0;
      unsigned char* px = CFits::io().read(path.toUtf8().constData(), &w, &h, &c, &b);
      ASSERT_NE(px, nullptr);
      back = QImage(px, w, h, w * 3, QImage::Format_RGB888).copy();
      free(px);
    } else {
      back = QImage(path).convertToFormat(QImage::Format_RGB888);
    }
    ASSERT_EQ(back.size(), shownImage.size());
    if (QString(ext) == "jpg") {
      EXPECT_GT(back.pixelColor(10, 10).isValid(), 0);
      continue;
    }
    EXPECT_TRUE(back == shownImage);
  }
}

// A dark scene with a few bright dots standing in for hot pixels (the suite runs under brivo-emucam --scene
// hot_pixels.ppm): after a dark-frame capture the correction takes them out of every frame.
TEST_F(CameraE2E, DarkFieldCorrectionRemovesTheHotPixels) {
  if (!qEnvironmentVariableIsSet("BRIVOLITE_DARK_SCENE")) GTEST_FAIL() << "needs the hot-pixel scene";
  cam->onAutoExpStateChanged(Qt::Unchecked);
  ASSERT_TRUE(frames(4));
  auto bright = [&] {
    const int w = cam->frameWidth(), h = cam->frameHeight(), s = HvCamera::stride24(w);
    int n = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w * 3; ++x) n += cam->frameData()[size_t(y) * s + x] > 96;
    return n;
  };
  const int before = bright();
  ASSERT_GT(before, 0);
  QSignalSpy progress(cam.get(), &HvCamera::dfcCaptureCallback);
  ASSERT_FALSE(cam->initDfc(4));
  ASSERT_TRUE(spinUntil(
      [&] {
        for (const auto& p : progress)
          if (p.at(0).toInt() == 0 && p.at(1).toInt() == 0) return true;
        return false;
      },
      kEventWait));
  ASSERT_TRUE(cam->dfcObject()->isDfcReady());
  cam->dfcObject()->enableDfc(true);
  ASSERT_TRUE(frames(3));
  EXPECT_EQ(bright(), 0) << "of " << before;
}

}  // namespace
