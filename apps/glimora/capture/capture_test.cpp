// Capture headless: the grab's region and crop on a synthetic camera, and the timed capture's runs with
// image files and with a time-lapse AVI (read back by ffprobe).
#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <thread>

#include "capture/auto_capture.h"
#include "capture/grab_image.h"
#include "capture/live_state.h"

namespace {

using namespace std::chrono_literals;

// The frames ffprobe counts in a video file, -1 when it cannot read it.
int VideoFrames(const QString& path) {
  QProcess p;
  p.start("ffprobe", {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                      "stream=nb_read_frames", "-of", "csv=p=0", path});
  if (!p.waitForFinished(120000) || p.exitCode() != 0) return -1;
  bool ok = false;
  const int n = p.readAllStandardOutput().trimmed().toInt(&ok);
  return ok ? n : -1;
}

}  // namespace

TEST(GrabRegion, SelectionInsideTheFrameUpToItsEdgesElseTheWholeFrame) {
  using S = GrabSelection;
  const struct {
    std::optional<S> sel;
    bool still, crop;
    int format;
    GrabRegion want;
  } cases[] = {
      {S{10.4f, 20.6f, 100.5f, 80.f}, false, true, 0, {10, 21, 101, 80}},
      {S{10, 20, 640, 480}, false, true, 0, {10, 20, 640, 480}},    // touching the right and bottom edges
      {S{10, 20, 641, 100}, false, true, 0, {0, 0, 640, 480}},      // beyond the right edge: the whole frame
      {S{-2, 20, 100, 100}, false, true, 2, {0, 0, 640, 480}},  // -1.5 truncates to -1: outside
      {S{100, 20, 100, 100}, false, true, 0, {0, 0, 640, 480}},     // empty
      {std::nullopt, false, true, 0, {0, 0, 640, 480}},
      {S{10, 20, 100, 100}, false, false, 0, {0, 0, 640, 480}},     // no crop asked
      {S{10, 20, 100, 100}, false, true, 1, {0, 0, 640, 480}},      // RAW is never cropped
      {S{320, 240, 640, 480}, true, true, 0, {1296, 972, 2592, 1944}},  // a still: scaled to its pixels
  };
  for (const auto& c : cases) {
    const int w = c.still ? 2592 : 640, h = c.still ? 1944 : 480;
    const GrabRegion r = ChooseGrabRegion(w, h, 640, 480, c.still, c.crop, c.format, c.sel);
    EXPECT_EQ(r.left, c.want.left);
    EXPECT_EQ(r.top, c.want.top);
    EXPECT_EQ(r.right, c.want.right);
    EXPECT_EQ(r.bottom, c.want.bottom);
  }
}

TEST(GrabFrameImage, CropsTheSelectionUprightFromTheSyntheticCamera) {
  CapdeckDeviceEntry e{u"synthetic:uvc;fps=30;size=320x240", u"Test", CAPDECK_KIND_CAMERA, CAPDECK_FAMILY_UVC, nullptr};
  HCAPDECK h = capdeck_device(nullptr, nullptr, &e);
  ASSERT_TRUE(h);
  ASSERT_GE(capdeck_start(h, nullptr), 0);
  LiveVideoState live;
  live.width = 320;
  live.height = 240;
  GrabRequest q;
  q.live = &live;
  q.dpi = 300;
  // Rows 155..239 from column 10 to the right edge: five rows of the colour bars, then the grey ramp.
  q.selection = GrabSelection{10, 155, 320, 240};
  CaptureInfo info;
  PackedDib dib;
  for (auto end = std::chrono::steady_clock::now() + 120s; !dib && std::chrono::steady_clock::now() < end;) {
    dib = GrabFrameImage(h, q, &info);
    if (!dib) std::this_thread::sleep_for(10ms);  // the first frame is on its way
  }
  ASSERT_TRUE(dib);
  EXPECT_EQ(dib.width(), 310);
  EXPECT_EQ(dib.height(), 85);
  EXPECT_EQ(dib.bitCount(), 24);
  EXPECT_EQ(dib.header()->biXPelsPerMeter, 300);
  const uint32_t stride = dib.stride();
  EXPECT_EQ(stride, 932u);
  auto topDown = [&](int y) { return dib.bits() + static_cast<size_t>(dib.height() - 1 - y) * stride; };
  EXPECT_EQ(topDown(0)[0], 191);  // the white bar at three quarters
  EXPECT_EQ(topDown(10)[0], 10 * 255 / 319);  // the ramp at column 10
  EXPECT_FALSE(info.dateOriginal.empty());
  // Without a size there is nothing to grab.
  live = {};
  EXPECT_FALSE(GrabFrameImage(h, q, &info));
  capdeck_stop(h);
}

namespace {

struct TimedRun {
  WorkerGroup group;
  std::mutex m;
  std::condition_variable cv;
  int closed = 0, failed = 0;
  TimeLapseWriter writer{group, [this](bool failure) {
                           std::lock_guard<std::mutex> l(m);
                           ++closed;
                           failed += failure;
                           cv.notify_all();
                         }};
  std::vector<std::string> log;
  bool grabWorks = true, room = true;
  int saved = 0;
  std::unique_ptr<AutoCapture> autoCapture;
  TimedRun() {
    AutoCapture::Env env;
    env.canGrab = [](int) { return true; };
    env.grab = [this](int, CaptureInfo*) { return grabWorks ? PackedDib::Create(64, 48, 24) : PackedDib(); };
    env.canQueueMore = [this] { return room; };
    env.queueSave = [this](PackedDib, const CaptureInfo&, int, uint32_t number) {
      ++saved;
      log.push_back("save " + std::to_string(number));
    };
    env.startTimer = [this](int ms) { log.push_back("timer " + std::to_string(ms)); };
    env.killTimer = [this] { log.push_back("kill"); };
    env.lock = [this](bool set) { log.push_back(set ? "lock" : "unlock"); };
    env.tell = [this](const char* key) { log.push_back(key); };
    autoCapture = std::make_unique<AutoCapture>(std::move(env), writer);
  }
  ~TimedRun() { group.Stop(); }  // the writer's queue outlives its thread
  bool WaitClosed(int n) {
    std::unique_lock<std::mutex> l(m);
    return cv.wait_for(l, 120s, [&] { return closed >= n; });
  }
};

}  // namespace

TEST(AutoCapture, ALimitOfThreeCapturesThreeTimesAndStopsOnTheThird) {
  TimedRun r;
  AutoCaptureSettings s;
  s.limit = true;
  s.total = 3;
  s.intervalSeconds = 2;
  s.sequence = true;
  s.sequenceStart = 7;
  ASSERT_TRUE(r.autoCapture->Toggle(s, 0, 64, 48, false));
  r.room = false;
  r.autoCapture->Tick(false);  // no room in the save queue: skipped, not counted
  r.room = true;
  r.autoCapture->Tick(true);   // a still pending: skipped
  EXPECT_EQ(r.autoCapture->Remaining(), 3);
  r.autoCapture->Tick(false);
  r.autoCapture->Tick(false);
  EXPECT_TRUE(r.autoCapture->Active());
  r.autoCapture->Tick(false);
  EXPECT_FALSE(r.autoCapture->Active());
  EXPECT_EQ(r.log, (std::vector<std::string>{"timer 2000", "lock", "save 7", "save 8", "save 9", "kill", "unlock"}));
  // Without a limit it never stops by itself; a failed grab ends it and says so.
  s.limit = false;
  ASSERT_TRUE(r.autoCapture->Toggle(s, 0, 64, 48, false));
  EXPECT_EQ(r.autoCapture->Total(), INT_MAX);
  for (int i = 0; i < 50; ++i) r.autoCapture->Tick(false);
  EXPECT_TRUE(r.autoCapture->Active());
  r.grabWorks = false;
  r.autoCapture->Tick(false);
  EXPECT_FALSE(r.autoCapture->Active());
  EXPECT_EQ(r.log.back(), "ids_videoautofail");
  // Refused while blocked.
  EXPECT_FALSE(r.autoCapture->Toggle(s, 0, 64, 48, true));
  EXPECT_FALSE(r.autoCapture->Active());
}

TEST(AutoCapture, TimeLapseWritesEveryQueuedFrameBeforeTheFileClosesAndAFileThatCannotOpenStartsNothing) {
  QTemporaryDir dir;
  TimedRun r;
  AutoCaptureSettings s;
  s.avi = true;
  s.aviPath = QtToW(dir.path()) + u"/missing/folder/t.avi";
  EXPECT_FALSE(r.autoCapture->Toggle(s, 0, 64, 48, false));
  EXPECT_FALSE(r.autoCapture->Active());
  EXPECT_EQ(r.log, std::vector<std::string>{"ids_videoaviopenfail"});

  s.aviPath = QtToW(dir.path()) + u"/t.avi";
  ASSERT_TRUE(r.autoCapture->Toggle(s, 0, 64, 48, false));
  for (int i = 0; i < 20; ++i) r.autoCapture->Tick(false);
  EXPECT_EQ(r.saved, 0);  // frames go to the video, not to files
  EXPECT_FALSE(r.autoCapture->Toggle(s, 0, 64, 48, false));  // stops; the writer finishes the file
  ASSERT_TRUE(r.WaitClosed(1));
  r.autoCapture->OnClosed();
  EXPECT_FALSE(r.writer.IsOpen());
  EXPECT_EQ(VideoFrames(dir.path() + "/t.avi"), 20);
  EXPECT_EQ(r.failed, 0);
}

TEST(AutoCapture, ATimeLapseFrameTheFileCannotTakeClosesItAndSaysSo) {
  QTemporaryDir dir;
  TimedRun r;
  // A full disk: every write of the file is refused.
  const QString full = dir.filePath("full.avi");
  ASSERT_TRUE(QFile::link("/dev/full", full));
  ASSERT_TRUE(r.writer.Open(QtToW(full), 320, 240, -1, 10));
  for (int i = 0; i < 3; ++i) r.writer.Queue(PackedDib::Create(320, 240, 24));
  ASSERT_TRUE(r.WaitClosed(1));
  EXPECT_EQ(r.failed, 1);
  EXPECT_FALSE(r.writer.IsOpen());
  // A frame of another size than the file's (the live size changed) is never handed to the writer.
  const QString path = dir.filePath("sized.avi");
  ASSERT_TRUE(r.writer.Open(QtToW(path), 64, 48, -1, 10));
  r.writer.Queue(PackedDib::Create(64, 48, 24));
  r.writer.Queue(PackedDib::Create(32, 24, 24));
  r.writer.Queue(PackedDib::Create(64, 48, 24));
  ASSERT_TRUE(r.WaitClosed(2));
  EXPECT_EQ(r.failed, 2);
  EXPECT_EQ(VideoFrames(path), 1);
}
