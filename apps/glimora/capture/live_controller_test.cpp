// The live frame's process headless: the capture library's synthetic cameras brought up and replaced through
// LiveController, with a recording frame in place of the windows.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "capdeck/capdeck.h"
#include "capture/capture_ids.h"
#include "capture/capture_module.h"
#include "capture/live_controller.h"
#include "platform/cmdtarget.h"
#include "platform/message.h"
#include "platform/profile.h"
#include "shell/app.h"
#include "shell/headless_test_support.h"
#include "view/view_module.h"

namespace {

// Linux keeps one directory under /proc/self/task for each thread of the process, so counting the
// entries gives the live threads, the test's own included.
int Threads() { return static_cast<int>(QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size()); }

// One pass over both queues: Qt's events first, then the platform layer's own messages. The posted
// window messages the tests wait for need the second step, so a loop that handled Qt alone would
// wait in vain.
void Settle() {
  QCoreApplication::processEvents();
  MessageQueue::Instance().Pump();
}

// Polls without sleeping for up to two minutes. The condition is asked once more at the end, so
// one that came true during the last pass still counts.
bool WaitFor(const std::function<bool()>& c) {
  QElapsedTimer t;
  t.start();
  while (!c() && t.elapsed() < 120000) Settle();
  return c();
}

// The view window the capture library posts to: its frame messages reach the controller as the live view's do.
class FakeView : public CWnd {
 public:
  // Null until SetUp links it, and null again before the controller is destroyed. WindowProc tests
  // it first, so a message arriving outside that span goes to CWnd alone.
  LiveController* controller = nullptr;
  // Runs on across sources and is never reset; a test that wants new frames has to compare with an
  // earlier value.
  int frames = 0;
  LRESULT WindowProc(UINT msg, WPARAM w, LPARAM l) override {
    if (controller && msg == capture_ids::kMsgFrame) {
      ++frames;
      controller->OnFrameShown();
    } else if (controller && msg == capture_ids::kMsgSourceError) {
      controller->OnSourceError(static_cast<int>(l));
    } else if (controller && msg == capture_ids::kMsgCaptureState) {
      // The first parameter is 1 when the capture ended by itself; the second carries the failure
      // code.
      controller->OnCaptureState(w == 1, static_cast<int>(l));
    }
    return CWnd::WindowProc(msg, w, l);
  }
};

// The frame's windows, panes and dialogs as a log.
class RecordingFrame : public ILiveFrame {
 public:
  CWnd frameWnd;
  FakeView view;
  // Entries stand in call order, and tests read both their number and their position. The silent
  // overrides below leave no entry, so they cannot shift those positions.
  std::vector<std::string> log;
  std::vector<UINT_PTR> timers;
  WString title;
  HWND FrameWindow() const override { return frameWnd.m_hWnd; }
  HWND ViewWindow() const override { return view.m_hWnd; }
  void StartTimer(UINT_PTR id, UINT) override {
    // Starting a timer that already runs keeps a single entry, so one StopTimer is enough to clear
    // it. No real timer stands behind the list, and this frame never calls OnTimer.
    if (std::find(timers.begin(), timers.end(), id) == timers.end()) timers.push_back(id);
  }
  void StopTimer(UINT_PTR id) override { timers.erase(std::remove(timers.begin(), timers.end(), id), timers.end()); }
  void SetTitle(const WString& t) override { title = t; }
  int Dpi() const override { return 96; }
  void SetPaneText(UINT, const WString&) override {}
  void SetExposurePane(const WString&, int, int) override {}
  void Lock(bool, DWORD) override {}
  void StartFailed(const WString& name, int) override { log.push_back("start failed " + WToUtf8(name)); }
  void TransportChanged() override {}
  void SourceChanged() override {}
  void SourceGone(const WString& name) override { log.push_back("gone " + WToUtf8(name)); }
  void CameraOpened(const LiveSession& s, HCAPDECK, uint32_t) override { log.push_back("camera " + WToUtf8(s.source.name)); }
  void CameraClosed() override { log.push_back("closed"); }
  // No camera pane exists here, so the controller has to work with a null panel.
  const ICapturePanel* CapturePanel() const override { return nullptr; }
  bool TriggerPanelShown() const override { return false; }
  void TriggerResult(bool) override {}
  void NetworkParam(int, int) override {}
  void ViewChanged() override {}
  void FitMeasurements() override {}
  void DropMeasurementsForNewSize() override {}
  void CloseRegionTools() override {}
  void CloseGreyCalibration() override {}
  bool FullScreen() const override { return false; }
  void LeaveFullScreen() override {}
  void ShowVideoToolBar(bool) override {}
  void UpdateVideoSlider() override {}
  bool CaptureImage(bool) override { return false; }
  void DeliverStill(PackedDib, const CaptureInfo&, int, double) override {}
  // Gives the proposed name back, like a user who accepts the dialog unchanged; nullopt would mean
  // there is no name to record to.
  std::optional<WString> RenameRecording(const WString& name) override { return name; }
  void Tell(const char* key, UINT) override { log.push_back(std::string("tell ") + key); }
};

DeviceEntry Synthetic(const char16_t* id, const char16_t* name, int family) {
  DeviceEntry e;
  e.id = id;
  e.name = name;
  e.kind = kKindCamera;
  e.family = family;
  return e;
}

// Starts a whole headless application for each test, with the controller wired to the recording
// frame and the fake view. Members are destroyed in reverse order of declaration, so the libraries
// outlive the application and the frame outlives the controller that holds a reference to it.
struct LiveProcess : ::testing::Test {
  void SetUp() override {
    // The profile store is one instance for the whole process. Clearing it here and in TearDown
    // keeps one test's settings out of the next.
    ProfileStore::Instance().Clear();
    RegisterImageViews(app);
    RegisterCaptureArea(app);
    StartupOptions o = HeadlessStart(app);
    o.makers = &libraries;  // the capture library posts its messages to the windows
    ASSERT_TRUE(app.Start(o));
    controller = std::make_unique<LiveController>(app, frame);
    frame.view.controller = controller.get();
  }
  void TearDown() override {
    controller->Stop();
    // The view is unlinked after Stop and before the controller is destroyed; otherwise a message
    // still queued could be forwarded to a deleted object.
    frame.view.controller = nullptr;
    controller.reset();
    app.ExitInstance();
    ProfileStore::Instance().Clear();
  }
  // Brings the entry up and waits for frames of it.
  bool Show(DeviceEntry e) {
    // A refused replacement returns before Start, so the source that stayed is not started a
    // second time.
    if (!controller->Replace(std::move(e))) return false;
    controller->Start();
    // The counter already holds the frames of earlier sources, so the wait is for three more than
    // now: from 12 it ends at 15.
    const int before = frame.view.frames;
    return WaitFor([&] { return frame.view.frames >= before + 3; });
  }
  CapdeckLibraries libraries{ShippedMakerLibraries()};
  CScopeApp app;
  RecordingFrame frame;
  std::unique_ptr<LiveController> controller;
};

}  // namespace

TEST_F(LiveProcess, ANewSourceClosesTheOldOneAndItsThreads) {
  ASSERT_TRUE(Show(Synthetic(u"synthetic:uvc;fps=60;size=320x240", u"One", CAPDECK_FAMILY_UVC)));
  ASSERT_EQ(capdeck_get_state(controller->Capture()), CAPDECK_STATE_PREVIEW);
  EXPECT_EQ(controller->Geometry().FrameWidth(), 320);
  EXPECT_EQ(frame.title, u"Video [One]");
  // The baseline is taken with one source delivering frames, so its working threads are part of
  // the count.
  const int threads = Threads();
  for (int i = 0; i < 5; ++i) {
    // Even rounds bring up Two at 640 pixels and odd ones One at 320, so each round changes the
    // name, the family and the frame size together.
    ASSERT_TRUE(Show(Synthetic(i % 2 ? u"synthetic:uvc;fps=60;size=320x240" : u"synthetic:kfa;fps=60;size=640x480",
                               i % 2 ? u"One" : u"Two", i % 2 ? CAPDECK_FAMILY_UVC : CAPDECK_FAMILY_KFA)));
    EXPECT_EQ(controller->Geometry().FrameWidth(), i % 2 ? 320 : 640);
  }
  // Each old source was stopped before the next came up: no thread was left behind.
  EXPECT_LE(Threads(), threads);
  // One entry for each of the five replacements; the first source had nothing before it to close.
  EXPECT_EQ(std::count(frame.log.begin(), frame.log.end(), "closed"), 5);
}

TEST_F(LiveProcess, ARecordingSourceStaysWhenAnotherIsChosen) {
  ASSERT_TRUE(Show(Synthetic(u"synthetic:uvc;fps=60;size=320x240", u"One", CAPDECK_FAMILY_UVC)));
  QTemporaryDir dir;
  const WString path = QtToW(dir.filePath("busy.avi"));
  // Started on the source itself, which leaves out the controller's naming and rename steps: the
  // test needs only a busy source.
  ASSERT_GE(controller->Source()->StartRecording(path, 0, 0), 0);
  HCAPDECK recording = controller->Capture();
  EXPECT_FALSE(controller->Replace(Synthetic(u"synthetic:kfa", u"Two", CAPDECK_FAMILY_KFA)));
  // The same handle shows that the source was kept, not closed and opened again under its old
  // name.
  EXPECT_EQ(controller->Capture(), recording);
  EXPECT_EQ(controller->Session().source.name, u"One");
  EXPECT_TRUE(controller->Recording());
}

TEST_F(LiveProcess, ARecordingTheDiskRefusesEndsAndTheUserIsTold) {
  ASSERT_TRUE(Show(Synthetic(u"synthetic:uvc;fps=60;size=320x240", u"One", CAPDECK_FAMILY_UVC)));
  QTemporaryDir dir;
  const QString full = dir.filePath("full.avi");
  // Every write to /dev/full fails with "no space left", while opening it succeeds. The link gives
  // that device an .avi name inside the temporary directory.
  ASSERT_TRUE(QFile::link("/dev/full", full));
  // The start has to succeed, because the refusal comes only when data is written.
  ASSERT_GE(controller->Source()->StartRecording(QtToW(full), 0, 0), 0);
  ASSERT_TRUE(WaitFor([&] { return !controller->Recording(); }));
  // Waited for separately, since the recording may read as ended before the message is logged.
  // Exactly one entry is accepted, so telling the user twice fails as well.
  ASSERT_TRUE(WaitFor([&] { return std::count(frame.log.begin(), frame.log.end(), "tell ids_recordwritefail") == 1; }));
}

// Stands outside the fixture because it starts the application twice, on a profile file in place
// of the cleared store.
TEST(CaptureSettings, TheCaptureLibrarysSettingsLastBesideTheProfile) {
  QTemporaryDir dir;
  const std::string profile = dir.filePath("profile.txt").toStdString();
  // Lives outside the loop to carry the first run's values into the second, where everything else
  // is built anew.
  MarkerGeo set{};
  for (int run = 0; run < 2; ++run) {
    ProfileStore::Instance().Clear();
    CapdeckLibraries libraries{ShippedMakerLibraries()};
    CScopeApp app;
    RegisterCaptureArea(app);
    StartupOptions o = HeadlessStart(app);
    o.profilePath = profile;
    o.makers = &libraries;
    ASSERT_TRUE(app.Start(o));
    MarkerGeo geo{};
    marker_get_markergeo(&geo);
    if (run == 0) {
      geo.type = 5;
      geo.size1 = 44;
      marker_set_markergeo(&geo);
      EXPECT_EQ(capdeck_settings_saved(), 1);
      set = geo;
    } else {
      // The next start reads what the last one set.
      EXPECT_EQ(geo.type, set.type);
      EXPECT_EQ(geo.size1, set.size1);
    }
    app.ExitInstance();
  }
  EXPECT_TRUE(QFileInfo::exists(dir.filePath("capture.ini")));
  // The settings file and the profile store belong to the process and would still point into the
  // temporary directory after it is removed, so both are put back for the tests that follow.
  capdeck_set_settings_file(nullptr);
  ProfileStore::Instance().UseMemory();
  ProfileStore::Instance().Clear();
}

TEST_F(LiveProcess, ASourceThatGoesAwayEndsTheLiveVideoAndRefusesCaptures) {
  ASSERT_TRUE(Show(Synthetic(u"synthetic:uvc;fps=60;size=320x240", u"One", CAPDECK_FAMILY_UVC)));
  QTemporaryDir dir;
  // A recording is running when the source goes, so the test also covers how its file is closed.
  ASSERT_GE(controller->Source()->StartRecording(QtToW(dir.filePath("gone.avi")), 0, 0), 0);
  // The library's message of an unplugged camera.
  ::PostMessage(frame.view.m_hWnd, capture_ids::kMsgSourceError, 0, 129);
  ASSERT_TRUE(WaitFor([&] { return !controller->Live(); }));
  // The camera leaves the pane, then the user is told.
  ASSERT_GE(frame.log.size(), 2u);
  // Read from the end of the log, because bringing the source up has already written entries.
  EXPECT_EQ(frame.log[frame.log.size() - 2], "closed");
  EXPECT_EQ(frame.log.back(), "gone One");
  EXPECT_FALSE(controller->Recording());
  EXPECT_FALSE(controller->CanCapture());
  EXPECT_FALSE(controller->CanStartRecording());
  EXPECT_FALSE(controller->SnapStillImage(0));
  CaptureInfo info;
  EXPECT_FALSE(controller->Grab(false, info));
  // A toggle with nothing recording would normally start one; with the source gone it must leave
  // things as they are.
  controller->ToggleRecord();
  EXPECT_FALSE(controller->Recording());
  // The source's name and its brackets are gone from the title.
  EXPECT_EQ(frame.title, u"Video");
  // The recording was closed with what it had.
  EXPECT_GT(QFileInfo(dir.filePath("gone.avi")).size(), 0);
}
