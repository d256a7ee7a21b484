// The library camera's logic against the scripted camera library: parameter discovery, regions, the frame
// path with its hand-over and drops, events, trigger bursts, IO lines, recording and quick save.
#include "hv_ucamera.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QSettings>
#include <QSignalSpy>

#include <sys/resource.h>

#include <csignal>

#include "camera_test_support.h"
#include "fits.h"
#include "utilities.h"

namespace {

// Control entry points of the scripted camera library, found by name at run time. The casts that
// fill this table check nothing, so each signature here must agree by hand with the exported
// function.
struct Script {
  void (*reset)(uint64_t, unsigned, unsigned, unsigned);
  void (*notImpl)(const char*);
  const char* (*log)();
  void (*clearLog)();
  void (*fire)(unsigned, unsigned);
  void (*setFrame)(unsigned char, int);
  void (*setTrigger)(unsigned, int);
  unsigned (*pulled)();
  void (*setId)(const char*);
};

// Loads the scripted library once per process and keeps the loader until exit, so function
// pointers taken from it stay valid for every test. A failed load ends the whole run, since no
// fixture test could work without it.
HVLibLoader* scriptedLoader() {
  static HVLibLoader* loader = [] {
    auto* l = new HVLibLoader;
    if (!l->initLoader(QString(BRIVOLITE_TESTLIBS) + "/scripted")) qFatal("%s", qPrintable(l->failure()));
    return l;
  }();
  // Set on each call rather than just at the first load, so a test that left g_lib pointing
  // elsewhere does not affect the next one.
  g_lib = loader;
  return loader;
}

// Resolves the control functions once. Opening a library file that is already loaded yields the
// same copy, so these functions steer the very state the camera object talks to. QLibrary does not
// unload when it goes out of scope, which keeps the pointers usable after the lambda returns.
Script& script() {
  static Script s = [] {
    QLibrary lib(QString(BRIVOLITE_TESTLIBS) + "/scripted/libbrivo.so");
    lib.load();
    Script r{};
    r.reset = reinterpret_cast<decltype(r.reset)>(lib.resolve("fake_reset"));
    r.notImpl = reinterpret_cast<decltype(r.notImpl)>(lib.resolve("fake_not_impl"));
    r.log = reinterpret_cast<decltype(r.log)>(lib.resolve("fake_log"));
    r.clearLog = reinterpret_cast<decltype(r.clearLog)>(lib.resolve("fake_clear_log"));
    r.fire = reinterpret_cast<decltype(r.fire)>(lib.resolve("fake_fire"));
    r.setFrame = reinterpret_cast<decltype(r.setFrame)>(lib.resolve("fake_set_frame"));
    r.setTrigger = reinterpret_cast<decltype(r.setTrigger)>(lib.resolve("fake_set_trigger"));
    r.pulled = reinterpret_cast<decltype(r.pulled)>(lib.resolve("fake_pulled"));
    r.setId = reinterpret_cast<decltype(r.setId)>(lib.resolve("fake_set_id"));
    return r;
  }();
  return s;
}

// Needs g_lib, so scriptedLoader() must have run. The array starts zeroed: with nothing enumerated
// the result is an empty device with a null model, which HvUCamera reads as flags 0 and no IO
// lines.
PylvexDeviceV2 firstDevice() {
  PylvexDeviceV2 d[PYLVEX_MAX] = {};
  g_lib->cam.EnumV2(d);
  return d[0];
}

// The recorded library calls in order, one string per call. Skipping empty parts makes an empty
// log an empty list instead of a list with one empty string, which the isEmpty() checks rely on.
QStringList callLog() { return QString::fromUtf8(script().log()).split('\n', Qt::SkipEmptyParts); }

// Gives each test a cleared settings store and a plain model: flags 0, two preview sizes, two
// still sizes, no IO lines. A test that needs another model calls reset() again before open(),
// because the camera gets its device description when it is constructed.
class UCameraTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scriptedLoader();
    // Closing a camera stores its values, so without this a test would start from whatever the
    // previous one left behind.
    QSettings().clear();
    reset(0, 2, 2, 0);
  }
  void reset(uint64_t flags, unsigned previews, unsigned stills, unsigned io) {
    script().reset(flags, previews, stills, io);
  }
  // Enumerates afresh on each call, so flags and ids scripted just before take effect. The check
  // is an EXPECT because an ASSERT cannot be used in a function that returns a value.
  std::unique_ptr<HvUCamera> open() {
    auto cam = std::make_unique<HvUCamera>(firstDevice());
    EXPECT_EQ(cam->openDevice(), 0);
    return cam;
  }
  // Fires n image events from the library's thread and waits until the UI has taken a frame.
  void deliver(HvUCamera& cam, unsigned n = 1) {
    // The spy exists before the events are fired, so no delivery can slip past it. With n above 1
    // in video mode the images may collapse into one delivery, so callers that need n frames shown
    // call this n times. A failed ASSERT leaves this helper only, not the calling test.
    QSignalSpy spy(&cam, &HvCamera::frameDelivered);
    script().fire(PYLVEX_EVENT_IMAGE, n);
    ASSERT_TRUE(spinUntil([&] { return spy.count() > 0; }));
    QCoreApplication::processEvents();
  }
  // A fixture member, so it outlives the cameras, which are locals of the test bodies.
  TestCameraHost host;
};

// The cap depends on the pixel count alone; widths of 1 and 2 let the table hit each threshold
// exactly. 4920319 pixels still give 50 and 4920320 (2 x 2460160) give 35; 12000000 is the first
// count with 25 and 15200000 the first with 15.
TEST(UCameraMaths, FrameRateCapBySize) {
  struct Case {
    int w, h, cap;
  } cases[] = {{4000, 3800, 15},  {4000, 3000, 25},  {2, 2460160, 35},  {1, 4920319, 50}, {1, 11999999, 35},
               {1, 12000000, 25}, {1, 15199999, 25}, {1, 15200000, 15}, {640, 480, 50}};
  for (const Case& c : cases) EXPECT_EQ(HvUCamera::frameRateCap(c.w, c.h), c.cap) << c.w << "x" << c.h;
}

// With time growing as the cube of the position and 15000 standing for 15000000, position 282
// gives about 99.7 and 283 about 100.7. So 283 is the first position that does not fall below the
// minimum of 100, and it must still convert to exactly 100.
TEST(UCameraMaths, ExposureSliderIsCubicAndEndsExact) {
  HvCamera cam;
  int lo = 0, hi = 0;
  cam.getExpSliderRange(100, 15000000, &lo, &hi);
  EXPECT_EQ(lo, 283);
  EXPECT_EQ(hi, 15000);
  EXPECT_EQ(cam.slider2Real(283), 100);
  EXPECT_EQ(cam.slider2Real(15000), 15000000);
  EXPECT_EQ(cam.real2Slider(100), 283);
  EXPECT_EQ(cam.real2Slider(15000000), 15000);
  // One step of tolerance is needed because times are whole numbers: near position 283 a slider
  // step changes the time by only about 1.07, so rounding can land on the neighbouring position.
  for (int s = lo; s <= hi; s += 7) EXPECT_NEAR(cam.real2Slider(cam.slider2Real(s)), s, 1) << s;
  // Short times get most of the travel: 1 % of the range sits past a fifth of the slider.
  EXPECT_GT(cam.real2Slider(150000), hi / 5);
}

// Covers all four flip combinations, bit 0 of f being horizontal and bit 1 vertical. Converting to
// the library's form and back must return the same rectangle, or a region would creep each time it
// is stored and loaded.
TEST(UCameraMaths, RegionRoundTripWithFlips) {
  const int W = 640, H = 480;
  const QRect rects[] = {QRect(QPoint(0, 0), QPoint(9, 9)), QRect(QPoint(320, 100), QPoint(639, 479)),
                         QRect(QPoint(5, 7), QPoint(100, 200))};
  for (const QRect& r : rects)
    for (int f = 0; f < 4; ++f) {
      const bool hf = f & 1, vf = f & 2;
      const PylvexRect lib = HvUCamera::toLibRect(r, W, H, hf, vf);
      EXPECT_EQ(HvUCamera::fromLibRect(lib, W, H, hf, vf), r) << f;
      if (!hf) {
        // Panel edges are inclusive and library edges exclusive: a right edge of 639 becomes 640.
        EXPECT_EQ(lib.right, r.right() + 1);
      } else {
        // Mirroring swaps the edges, so the panel's right edge becomes the library's left one: for
        // 5 to 100 in a width of 640 the left is 640 - 100 - 1 = 539.
        EXPECT_EQ(lib.left, W - r.right() - 1);
      }
    }
  // A region stored at the right edge reloads unchanged.
  EXPECT_EQ(HvUCamera::toLibRect(rects[1], W, H, false, false).right, W);
}

// Each row opens a camera with the given model flags and IO line count, then checks which
// parameters are supported and which trigger source is preselected. In these rows the source is
// offered as a choice only where both trigger kinds and IO lines are present; otherwise its value
// is fixed by the model.
TEST_F(UCameraTest, ParameterDiscoveryFollowsTheModelFlags) {
  struct Case {
    const char* what;
    uint64_t flags;
    unsigned io;
    std::vector<int> supported, unsupported;
    int triggerSource;
  } cases[] = {
      {"colour, no extras",
       0,
       0,
       {kMonochromeEnable, kHue, kWhiteBalanceTemp, kTriggerNumber},
       {kBinSkip, kTecSwitch, kTargetTemperature, kFanSpeedValue, kTriggerSwitch, kConversionGain, kModelFlags},
       0},
      {"mono",
       0x10,
       0,
       {kGamma, kContrast},
       {kMonochromeEnable, kHue, kSaturation, kBrightness, kWhiteBalanceTemp, kWhiteBalanceTint},
       0},
      {"bin/skip, cooler with switch, fan",
       0x20 | 0x80 | 0x20000 | 0x10000,
       0,
       {kBinSkip, kTargetTemperature, kTecSwitch, kFanSpeedValue},
       {},
       0},
      {"cooler without switch", 0x80, 0, {kTargetTemperature}, {kTecSwitch}, 0},
      {"software trigger, single", 0x80000 | 0x200000, 0, {kTriggerSwitch}, {kTriggerSource, kTriggerNumber}, 0},
      {"external trigger, no IO", 0x100000, 0, {kTriggerSwitch}, {kTriggerSource}, 1},
      {"external trigger with IO", 0x100000, 2, {kTriggerSwitch, kModelFlags}, {kTriggerSource}, 0},
      {"both triggers with IO", 0x180000, 2, {kTriggerSwitch, kTriggerSource}, {}, 3},
      {"software trigger with IO", 0x80000, 2, {kTriggerSwitch}, {kTriggerSource}, 5},
      {"two conversion gains", 0x4000000, 0, {kConversionGain}, {}, 0},
      {"three conversion gains", 0x800000000ULL, 0, {kConversionGain}, {}, 0},
  };
  for (const Case& c : cases) {
    QSettings().clear();  // each case's close stores its values
    reset(c.flags, 2, 2, c.io);
    auto cam = open();
    const CameraParam& p = cam->currentParams();
    for (int i : c.supported) EXPECT_TRUE(p[i].supported) << c.what << " entry " << i;
    for (int i : c.unsupported) EXPECT_FALSE(p[i].supported) << c.what << " entry " << i;
    EXPECT_EQ(p[kTriggerSource].value, c.triggerSource) << c.what;
    // The upper limit follows from the IO lines alone, whether or not the user may choose the
    // source.
    EXPECT_EQ(p[kTriggerSource].max, c.io ? 5 : 1) << c.what;
    // Checked for every row, also where kModelFlags is expected to be unsupported: the value is
    // filled in regardless of that mark.
    EXPECT_EQ(uint64_t(p[kModelFlags].value), c.flags) << c.what;
    if (c.flags & 0x80000) {
      EXPECT_EQ(p[kTriggerSwitch].max, 15000000) << c.what;
    }
    // This flag lies above the low 32 bits, so the row also fails if the flags are narrowed to 32
    // bits on the way. Three gains are numbered 0 to 2.
    if (c.flags == 0x800000000ULL) {
      EXPECT_EQ(p[kConversionGain].max, 2);
    }
    if (c.flags == 0x4000000) {
      EXPECT_EQ(p[kConversionGain].value, 1);
    }
    cam->closeDevice();
  }
}

// First half: a range the library does not implement leaves the maximum at 0, while the gain
// range, answered by its own call, still arrives as 1600. Second half: stored values outside the
// ranges are pulled to the nearest end, 99999999 to 15000000 and a gamma of 5 to 20.
TEST_F(UCameraTest, NotImplementedRangesKeepTheDefaultsAndStoredValuesAreClamped) {
  script().notImpl("get_ExpTimeRange");
  auto cam = open();
  EXPECT_EQ(cam->defaultParams()[kExposureTime].max, 0);
  EXPECT_EQ(cam->defaultParams()[kExposureAGain].max, 1600);
  cam->closeDevice();

  reset(0, 2, 2, 0);
  // Written after the first camera has closed, because closing stores that camera's own values
  // under the same name and would overwrite these.
  cfgWrite("Scripted Cam", "ExposureTime", 99999999);
  cfgWrite("Scripted Cam", "PreviewResolution", 2);  // one past the last of two
  cfgWrite("Scripted Cam", "Gamma", 5);
  cam = open();
  EXPECT_EQ(cam->currentParams()[kExposureTime].value, 15000000);
  EXPECT_EQ(cam->currentParams()[kGamma].value, 20);
  EXPECT_EQ(cam->currentParams()[kPreviewResolution].max, 1);
  EXPECT_EQ(cam->currentParams()[kPreviewResolution].value, 1);
  EXPECT_EQ(cam->frameWidth(), 30);  // the camera runs at that index
  // The clamped value must also reach the camera, not just the parameter table.
  EXPECT_TRUE(callLog().contains("put_ExpoTime(15000000)"));
  EXPECT_TRUE(cam->tempInfo().isEmpty());
}

// Models of one name (several models are "Mdl08") keep their own settings, told apart by the USB product id;
// one that has stored nothing yet starts from what earlier versions stored for the name.
TEST_F(UCameraTest, ModelsOfOneNameKeepTheirOwnSettings) {
  // Stored under the bare name, without a product id: the starting point for both models below.
  cfgWrite("Scripted Cam", "Gamma", 150);
  const char* jv29 = "hv-3-7-1351-25360";  // 0x6310
  const char* jv02 = "hv-3-8-1351-4661";   // 0x1235
  script().setId(jv29);
  auto cam = open();
  EXPECT_EQ(cam->currentParams()[kGamma].value, 150);
  cam->onGammaValueChanged(60);
  cam->onCurPreviewResIndexChanged(1);
  cam->closeDevice();
  // The last field of the id, decimal 25360, is hexadecimal 6310 and becomes the suffix of the
  // group. The change goes there, and the shared entry keeps 150 for models that have stored
  // nothing yet.
  EXPECT_EQ(cfgRead("Scripted Cam-6310", "Gamma", 0, 0, 1000), 60);
  EXPECT_EQ(cfgRead("Scripted Cam", "Gamma", 0, 0, 1000), 150);

  reset(0, 2, 2, 0);  // another camera: nothing of the first one's state
  script().setId(jv02);
  cam = open();
  EXPECT_EQ(cam->currentParams()[kGamma].value, 150);
  // The first model's choice of size 1 must not show here; the shared entry holds no size, so the
  // default 0 applies.
  EXPECT_EQ(cam->currentParams()[kPreviewResolution].value, 0);
  cam->closeDevice();

  reset(0, 2, 2, 0);
  script().setId(jv29);
  cam = open();
  EXPECT_EQ(cam->currentParams()[kGamma].value, 60);
  EXPECT_EQ(cam->currentParams()[kPreviewResolution].value, 1);
  EXPECT_EQ(cam->frameWidth(), 30);
}

// With two stills for two previews the request for index 1 is taken; with a single still it is
// not, and the still index remains 0, the same as the preview index.
TEST_F(UCameraTest, SnapIndexIsOwnOnlyWithAsManyStillsAsPreviews) {
  for (unsigned stills : {2u, 1u}) {
    reset(0, 2, stills, 0);
    auto cam = open();
    cam->onCurSnapResIndexChanged(1);
    EXPECT_EQ(cam->separateStill(), stills == 2);
    EXPECT_EQ(cam->currentParams()[kSnapResolution].value, stills == 2 ? 1 : 0);
  }
}

TEST_F(UCameraTest, RegionsAreStoredInLibraryFormAndReloadUnmirrored) {
  auto cam = open();  // 64 x 48: the default region is clamped inside
  cam->onHFlipClicked(true);
  const QRect wb(QPoint(40, 10), QPoint(63, 47));
  cam->onAuxRectChanged(wb, eAuxRectWB);
  // On a 64 pixel wide frame the panel columns 40 to 63 mirror to 64 - 63 - 1 = 0 and 64 - 40 =
  // 24. The rows are not flipped, and the inclusive bottom 47 becomes the exclusive 48.
  EXPECT_TRUE(callLog().contains("put_AWBAuxRect(0,10,24,48)"));
  // Closed explicitly, because in the assignment below open() builds and loads the new camera
  // before the old one is destroyed; the settings have to be stored by then.
  cam->closeDevice();
  // The stored right edge is 63 + 1 = 64 and not the mirrored 24 sent to the camera, so the stored
  // region does not depend on the flip.
  EXPECT_EQ(cfgRead("Scripted Cam", "WBRectRightP", 0, 0, 1000), 64);
  cam = open();
  QRect e, w;
  cam->getRects(e, w);
  EXPECT_EQ(w, wb);
}

// The test image carries 200 in red, the column in green and the row in blue. Reading the pixel at
// column 7, row 5 therefore exposes swapped channels, a wrong row stride and exchanged axes alike.
TEST_F(UCameraTest, FramesReachTheUiQueuedInRgbOrder) {
  auto cam = open();
  script().setFrame(200, 0);
  QSignalSpy shown(cam.get(), &HvCamera::frameDelivered);
  deliver(*cam);
  ASSERT_EQ(shown.count(), 1);
  EXPECT_EQ(shown.at(0).at(0).toInt(), 64);
  const unsigned char* px = cam->frameData() + 5 * HvCamera::stride24(64) + 7 * 3;
  EXPECT_EQ(px[0], 200);
  EXPECT_EQ(px[1], 7);
  EXPECT_EQ(px[2], 5);
  EXPECT_EQ(cam->totalFrames(), 1u);
  EXPECT_FLOAT_EQ(cam->cameraFrameRate(), 30.0f);
}

TEST_F(UCameraTest, SlowUiDropsFramesWithoutHoldingTheCamera) {
  auto cam = open();
  QSignalSpy shown(cam.get(), &HvCamera::frameDelivered);
  script().fire(PYLVEX_EVENT_IMAGE, 40);  // the UI does not run meanwhile
  // All 40 images have been pulled although no UI event has run yet: the library's side does not
  // wait for the UI.
  EXPECT_EQ(cam->framesFromCamera(), 40u);
  spinUntil([&] { return shown.count() > 0; });
  QCoreApplication::processEvents();
  EXPECT_EQ(shown.count(), 1);
  // One image of the 40 is shown and the other 39 were replaced while waiting.
  EXPECT_EQ(cam->framesDropped(), 39u);
}

TEST_F(UCameraTest, AFrameLargerThanTheOpenSizeIsDropped) {
  auto cam = open();
  script().setFrame(1, 9);
  QSignalSpy shown(cam.get(), &HvCamera::frameDelivered);
  script().fire(PYLVEX_EVENT_IMAGE, 3);
  QCoreApplication::processEvents();
  EXPECT_EQ(shown.count(), 0);
  EXPECT_EQ(script().pulled(), 3u);  // pulled aside, so the library's queue does not grow
  script().setFrame(1, 0);
  // An ordinary frame after the oversized ones must still get through, so dropping them leaves the
  // exchange usable.
  deliver(*cam);
}

TEST_F(UCameraTest, IgnoredAndUnknownEventsHaveNoEffect) {
  // The software trigger flag is needed for the switch to trigger mode further down.
  reset(0x80000, 2, 2, 0);
  auto cam = open();
  QSignalSpy events(cam.get(), &HvCamera::sendEvent);
  script().fire(77, 1);
  script().fire(PYLVEX_EVENT_CHROME, 1);
  QCoreApplication::processEvents();
  EXPECT_EQ(events.count(), 0);
  cam->onCaptureModeChanged(false);  // trigger mode: exposure events are ignored
  script().fire(PYLVEX_EVENT_EXPOSURE, 1);
  QCoreApplication::processEvents();
  EXPECT_EQ(events.count(), 0);
  // Besides checking the error mapping, this shows that events do arrive over this route, so the
  // zero counts above are not the result of a dead connection.
  script().fire(PYLVEX_EVENT_ERROR, 1);
  ASSERT_TRUE(spinUntil([&] { return events.count() == 1; }));
  EXPECT_EQ(events.at(0).at(0).value<eEvent>(), evError);
  EXPECT_EQ(events.at(0).at(1).toInt(), int(errLibrary));
}

// The result of one white balance run comes back through a library callback. The test waits for
// both events before it reads the temperature and the tint from the parameters.
TEST_F(UCameraTest, WhiteBalanceValuesArriveOnTheUiThread) {
  auto cam = open();
  QSignalSpy events(cam.get(), &HvCamera::sendEvent);
  cam->onWBClicked(true);
  ASSERT_TRUE(spinUntil([&] { return events.count() == 2; }));
  EXPECT_EQ(cam->currentParams()[kWhiteBalanceTemp].value, 5000);
  EXPECT_EQ(cam->currentParams()[kWhiteBalanceTint].value, 900);
}

// Compares the complete call list, so both the order and the absence of further calls matter. Auto
// exposure is off before trigger mode starts, and on the way back the exposure time is put before
// auto exposure resumes. The 50 that returns is the cap frameRateCap gives for 64 x 48 pixels.
TEST_F(UCameraTest, TriggerModeTurnsAutoExposureAndTheCapOffAndBack) {
  reset(0x80000, 2, 2, 0);
  auto cam = open();
  script().clearLog();
  cam->onCaptureModeChanged(false);
  EXPECT_EQ(callLog(), QStringList({"put_Option(17,0)", "put_AutoExpoEnable(0)", "put_Option(11,1)"}));
  script().clearLog();
  cam->onCaptureModeChanged(true);
  EXPECT_EQ(callLog(),
            QStringList({"put_Option(17,50)", "put_Option(11,0)", "put_ExpoTime(10000)", "put_AutoExpoEnable(1)"}));
}

TEST_F(UCameraTest, CountedBurstStopsAfterN) {
  reset(0x80000, 2, 2, 0);
  auto cam = open();
  cam->onCaptureModeChanged(false);
  cam->onTriggerNumberChanged(70000);
  // The count is limited to 65534, so 70000 is cut rather than refused.
  EXPECT_EQ(cam->currentParams()[kTriggerNumber].value, 65534);
  cam->onTriggerNumberChanged(3);
  script().setTrigger(3, 0);
  QSignalSpy burst(cam.get(), &HvCamera::multiTriggerd);
  QSignalSpy events(cam.get(), &HvCamera::sendEvent);
  script().clearLog();
  cam->onEventTrigger(eTriggerBurst);
  EXPECT_TRUE(callLog().contains("Trigger(3)"));
  // The three frames come in one go, before the UI runs: in trigger mode none is dropped for a newer one, so the
  // sequence sees its count and ends.
  ASSERT_TRUE(spinUntil([&] { return burst.count() >= 3; }));
  QCoreApplication::processEvents();
  EXPECT_EQ(script().pulled(), 3u);
  EXPECT_EQ(burst.count(), 3);
  EXPECT_EQ(cam->framesDropped(), 0u);
  bool done = false;
  // Other events may arrive during the burst, so the end is searched for among them instead of
  // expected at a fixed place.
  for (const QList<QVariant>& e : events) done |= e.at(0).value<eEvent>() == evTriggerDone;
  EXPECT_TRUE(done);
}

TEST_F(UCameraTest, TimerDrivenBurstWithoutLibraryCountEndsAfterN) {
  reset(0x80000 | 0x200000, 2, 2, 0);  // single triggers only: the timer repeats them
  auto cam = open();
  cam->onCaptureModeChanged(false);
  cam->onTriggerTimeChanged(1000);  // 1 ms: the timer runs at 501 ms
  script().setTrigger(1, 0);
  QSignalSpy burst(cam.get(), &HvCamera::multiTriggerd);
  QSignalSpy events(cam.get(), &HvCamera::sendEvent);
  // Without the library's count the burst runs to "TriggerNumber", here its default 1... set 2 frames.
  cam->onTriggerNumberChanged(2);
  QElapsedTimer t;
  t.start();
  cam->onEventTrigger(eTriggerBurst);
  auto done = [&] {
    for (const auto& e : events)
      if (e.at(0).value<eEvent>() == evTriggerDone) return true;
    return false;
  };
  ASSERT_TRUE(spinUntil(done));
  EXPECT_EQ(burst.count(), 2);
  // At least one timer period of 501 ms lies between the two frames. The bound is lower because
  // Qt's default timers may fire a few percent early.
  EXPECT_GE(t.elapsed(), 450);
  const int triggers = int(callLog().filter("Trigger(1)").size());
  // Keeps the event loop running for 700 ms, longer than one period of 501 ms, so a timer that was
  // still active would add a trigger to the log.
  spinUntil([] { return false; }, 700);  // the timer is stopped: no more triggers
  EXPECT_EQ(callLog().filter("Trigger(1)").size(), triggers);
  EXPECT_EQ(triggers, 2);
}

TEST_F(UCameraTest, IoControlCallOrder) {
  reset(0x100000, 2, 2, 2);
  auto cam = open();
  IOParam io;
  io.lineSelection = 2;
  io.gpioMode = 7;
  io.outputInverter = 1;
  io.inputActivation = 2;
  io.debouncerTimeIso = 11;
  io.debouncerTimeG0 = 22;
  io.triggerDelay = 3;
  io.outputMode = 4;
  io.strobeDelayMode = 5;
  io.strobeDelayTime = 6;
  io.strobeDuration = 8;
  io.userValue = 9;
  io.counterSource = 10;
  io.counterValue = 12;
  io.pwmSource = 13;
  script().clearLog();
  cam->setIOControl(io);
  EXPECT_EQ(callLog(), QStringList({"IoControl(2,4,1)", "IoControl(2,8,1)", "IoControl(2,10,2)", "IoControl(0,38,8)",
                                    "IoControl(2,12,22)", "IoControl(0,20,10)", "IoControl(0,22,12)",
                                    "IoControl(2,32,4)", "IoControl(0,40,9)", "IoControl(0,34,5)", "IoControl(0,36,6)",
                                    "IoControl(0,16,3)", "IoControl(2,30,13)"}));
  // A model without IO lines must not receive any of these calls, even with all fields filled in.
  reset(0, 2, 2, 0);
  auto plain = open();
  script().clearLog();
  plain->setIOControl(io);
  EXPECT_TRUE(callLog().isEmpty());
}

TEST_F(UCameraTest, TimeLapseAtIntervalZeroTakesEveryFrameUpToTheCount) {
  auto cam = open();
  host.interval = 0;
  host.imageCount = 3;
  QSignalSpy images(cam.get(), &HvCamera::imageAutoCaptured);
  cam->enableAutoCapture(true);
  // Delivered one at a time, so none is skipped and each frame gives exactly one signal: the first
  // three carry an image, the two beyond the count a null one.
  for (int i = 0; i < 5; ++i) deliver(*cam);
  ASSERT_EQ(images.count(), 5);
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(images.at(i).at(0).value<QImage>().isNull());
  EXPECT_TRUE(images.at(3).at(0).value<QImage>().isNull());
  EXPECT_EQ(images.at(0).at(0).value<QImage>().size(), QSize(64, 48));
}

// A disk that fills while a recording runs, made here by a limit on the size of the files this process
// writes (its signal ignored, so a write beyond it fails instead).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    // The signal is ignored before the limit is lowered; otherwise a write past the limit would
    // end the process. Both settings apply to the whole process, so an instance should live no
    // longer than the recording it tests.
    previousSignal = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &previous);
    rlimit limited = previous;
    // Only the soft limit is lowered. A process may raise that again up to the hard limit without
    // privileges, which the destructor depends on.
    limited.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limited);
  }
  ~FileSizeLimit() {
    // The limit goes back before the signal handler, so no write can meet the lowered limit with
    // the default action in place.
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousSignal);
  }

 private:
  rlimit previous{};
  void (*previousSignal)(int) = nullptr;
};

// The first frame that does not reach the file ends the recording, and a video whose end cannot be written
// is no success either: the stop reports the failure once, with the file, which the writer could not finish
// and which goes.
TEST_F(UCameraTest, ARecordingThatCannotBeWrittenStopsAsAFailure) {
  auto cam = open();
  deliver(*cam);
  // A frame takes 9216 bytes. The first limit is 178 + 18432 + 100 = 18710, so the third frame,
  // ending at 27826, does not fit. The second is 27836, which leaves 10 bytes after three frames,
  // while their time stamps of 8 bytes each need 24.
  constexpr rlim_t kHeader = 178, kFrame = 64 * 48 * 3;
  struct Case {
    const char* what;
    rlim_t limit;
    bool stopsByItself;
  } cases[] = {
      {"the disk fills with the third frame", kHeader + 2 * kFrame + 100, true},
      // Three frames fit; their time stamps and the final header do not.
      {"the end cannot be written", kHeader + 3 * kFrame + 10, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh name for each case, so the check that the file is gone cannot be affected by the
    // case before.
    host.nextName = QString("full%1.ser").arg(++n);
    QSignalSpy stopped(cam.get(), &HvCamera::stopedRecVideo);
    FileSizeLimit limit(c.limit);
    cam->onRecordVideoClicked(true);
    ASSERT_TRUE(cam->isRecording());
    for (int i = 0; i < 3; ++i) deliver(*cam);
    EXPECT_EQ(cam->isRecording(), !c.stopsByItself);
    // In the second case the failure comes to light only in this stop; in the first, the failed
    // frame has already ended the recording and sent the signal.
    if (cam->isRecording()) cam->onRecordVideoClicked(false);
    ASSERT_EQ(stopped.count(), 1);
    EXPECT_NE(stopped.at(0).at(0).toInt(), 0);
    EXPECT_EQ(stopped.at(0).at(1).toString(), host.dir.filePath(host.nextName));
    EXPECT_FALSE(QFileInfo::exists(host.dir.filePath(host.nextName))) << "a video that cannot be played stays";
  }
}

TEST_F(UCameraTest, StopSignalIsEmittedOutsideTheRecordingLock) {
  auto cam = open();
  deliver(*cam);
  QSignalSpy started(cam.get(), &HvCamera::startedRecVideo);
  cam->onRecordVideoClicked(true);
  ASSERT_EQ(started.count(), 1);
  ASSERT_EQ(started.at(0).at(0).toInt(), 0);
  for (int i = 0; i < 3; ++i) deliver(*cam);
  bool reentered = false;
  // A direct slot that writes a frame would deadlock if the lock were still held.
  QObject::connect(cam.get(), &HvCamera::stopedRecVideo, cam.get(), [&] {
    // Sized by the padded row length, the layout in which frames are handed to the recorder.
    std::vector<unsigned char> f(size_t(HvCamera::stride24(64)) * 48);
    cam->doImageRecord(f.data(), 64, 48);
    reentered = true;
  });
  cam->onRecordVideoClicked(false);
  // Sender and receiver live on the same thread, so the slot runs inside the stop call and the
  // flag is already set here without any event processing.
  EXPECT_TRUE(reentered);
  EXPECT_FALSE(cam->isRecording());
  EXPECT_GT(QFile(cam->recordFile()).size(), 0);
}

TEST_F(UCameraTest, QuickSaveFitsOfAnOddWidthIsNotSkewed) {
  reset(0, 2, 2, 0);
  auto cam = open();
  cam->onCurPreviewResIndexChanged(1);  // 30 x 20: 90 bytes a row, padded to 92
  cam->onCurSnapResIndexChanged(1);
  deliver(*cam);
  host.nextName = "q.fits";
  cam->enableQuickSave(true);
  deliver(*cam);
  int w = 0, h = 0, ch = 0, bp = 0;
  // The returned rows are packed without padding, and the buffer belongs to the caller, who
  // releases it with free().
  unsigned char* px = CFits::io().read(host.dir.filePath("q.fits").toUtf8().constData(), &w, &h, &ch, &bp);
  ASSERT_NE(px, nullptr);
  EXPECT_EQ(w, 30);
  EXPECT_EQ(h, 20);
  // Packed rows of 90 bytes are compared with frame rows of 92. A writer that ignored the 2
  // padding bytes would shift row y by 2y bytes. The result is gathered in one flag so that a
  // mismatch gives one failure instead of up to 1800.
  bool same = true;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w * 3; ++x) same = same && px[y * w * 3 + x] == cam->frameData()[y * 92 + x];
  free(px);
  EXPECT_TRUE(same);
}

TEST_F(UCameraTest, QuickSaveInAnImageViewDoesNothing) {
  auto cam = open();
  host.current = nullptr;  // an image tab is current
  cam->enableQuickSave(true);
  deliver(*cam);
  // The frame itself was delivered, so the empty folder shows that quick save was passed over and
  // not that no image came.
  EXPECT_EQ(QDir(host.dir.path()).entryList(QDir::Files).size(), 0);
}

}  // namespace
