// The live stitching window over a running source of the capture library: the library lays its frames, the
// view reads and draws the part it shows, and a stop keeps the mosaic, warns without one, or (closing the
// window) lets go while frames keep coming.
#include "compose/live_stitch_view.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

#include "camera/camera_types.h"
#include "camera/synthetic_camera.h"
#include "capture/capture_ids.h"
#include "compose/compose_ids.h"
#include "compose/compose_test_support.h"
#include "compose/edf_sheet_area.h"
#include "i18n/i18n.h"
#include "capture/live_state.h"
#include "platform/d2d.h"
#include "platform/message.h"
#include "platform/profile.h"
#include "shell/headless_test_support.h"
#include "shell/ids.h"
#include "shell/libraries.h"
#include "shell/mainframe.h"
#include "shell/undo.h"
#include "view/view_module.h"
#include "widgets/msgbox.h"

namespace compose {
namespace {

constexpr int kW = 320, kH = 240;

struct LiveStitchWindow : ::testing::Test {
  static void SetUpTestSuite() { ShippedMakerLibraries().IpexInit(); }
  void SetUp() override {
    ProfileStore::Instance().Clear();
    RegisterImageViews(app);
    RegisterSheetCommands(app);
    RegisterLiveStitch(app);
    ASSERT_TRUE(app.Start(HeadlessStart(app, GLIMORA_LANG_SOURCE)));
    main = app.MainFrame();
    ASSERT_TRUE(source.h);
  }
  void TearDown() override {
    if (app.MainFrame())
      for (CMDIChildWnd* c : main->Children()) c->DestroyWindow();
    QCoreApplication::processEvents();
    app.ExitInstance();
  }
  // The library has laid a frame: a status saying so, seen as the messages are handled one by one (the
  // next status may already say nothing changed).
  static bool Laid(CStitchView& v) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!v.follow().status().contentChanged) {
      if (std::chrono::steady_clock::now() > end) return false;
      if (!MessageQueue::Instance().Pump(1)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  LiveStitchOptions Blue() {
    LiveStitchOptions o;
    o.picture = [] {
      QImage blue(kW, kH, QImage::Format_RGB888);
      blue.fill(QColor(0, 0, 255));
      return blue;
    };
    return o;
  }
  CStitchFrame* Start() {
    geometry.capWidth = geometry.width = kW;
    geometry.capHeight = geometry.height = kH;
    return StartLiveStitching(app, {source.h, &geometry, 5000}, Blue());
  }
  CStitchView* StartView() {
    CStitchFrame* f = Start();
    return f ? f->StitchView() : nullptr;
  }
  static bool Enabled(CWnd& target, UINT id, int* checked = nullptr) {
    CCmdUI ui(id);
    target.OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &ui);
    if (checked) *checked = ui.checked.value_or(0);
    return ui.enabled.value_or(true);
  }

  CScopeApp app;
  CMainFrame* main = nullptr;
  LiveVideoState geometry;
  Synthetic source{u"synthetic:uvc;size=320x240;fps=60", CAPDECK_FAMILY_UVC};
  ScopedMessageBoxes boxes;
};

TEST_F(LiveStitchWindow, LaysTheLiveFramesDrawsTheShownPartAndKeepsTheMosaicWhenTheCommandStopsIt) {
  app.WriteProfileInt(u"Settings", u"CaptureDPI", 3937);
  ASSERT_GE(capdeck_start(source.h, nullptr), 0);
  CStitchView* v = StartView();
  ASSERT_TRUE(v);
  auto* frame = static_cast<CStitchFrame*>(v->ParentFrame());
  EXPECT_EQ(CLiveModeView::RunningOf(kLockLiveStitch), v);
  EXPECT_TRUE(main->cameraLockMask & lock_bit::kStitching);
  EXPECT_EQ(frame->FrameKind(), 4);
  EXPECT_EQ(frame->ActivationMessage(), ::ids::kMsgStitchFrame);
  EXPECT_EQ(v->title.rfind(u"Stitch", 0), 0u);
  // While it runs the canvas header is no image for anyone, but it gives the canvas size.
  EXPECT_FALSE(v->HasImage());
  EXPECT_EQ(v->Geometry().imageWidth, 4 * kW);
  EXPECT_FALSE(Enabled(*v, ::ids::kCmdEditCopy));
  // One live stitching at a time.
  EXPECT_FALSE(Start());

  ASSERT_TRUE(Laid(*v));
  DisplayList list;
  RenderTarget rt(&list);
  v->DrawLive(rt);
  // The read part of the canvas holds the laid frames, the live frame is drawn at its place and, with a match
  // state, outlined around it.
  const RECT ir = v->GetImageRect();
  const StitchStatus s = v->follow().status();
  const RECT f = StitchFrameRect(s, kW, kH, v->follow().canvas().cy, {v->Zoom().numerator, v->Zoom().denominator});
  std::vector<const DrawOp*> images;
  const DrawOp* outline = nullptr;
  for (const DrawOp& op : list.ops) {
    if (op.kind == DrawKind::Image) images.push_back(&op);
    if (op.kind == DrawKind::Rectangle) outline = &op;
  }
  ASSERT_EQ(images.size(), 2u);
  EXPECT_EQ(images[1]->points[0], QPointF(ir.left + f.left, ir.top + f.top));
  EXPECT_EQ(list.images[static_cast<size_t>(images[1]->image)].pixel(0, 0), qRgb(0, 0, 255));
  if (StitchMarkOf(s.state) != StitchMark::kNone) {
    ASSERT_TRUE(outline);
    EXPECT_LT(outline->points[0].x(), ir.left + f.left);
  }

  // Start/Pause: enabled while running, checked while paused.
  int checked = -1;
  EXPECT_TRUE(Enabled(*v, capture_ids::kCmdStartPause, &checked));
  EXPECT_EQ(checked, 0);
  v->OnCmdMsg(capture_ids::kCmdStartPause, CN_COMMAND, nullptr);
  EXPECT_TRUE(v->Feed()->paused());
  EXPECT_TRUE(Enabled(*v, capture_ids::kCmdStartPause, &checked));
  EXPECT_EQ(checked, 1);
  v->Feed()->TogglePause();

  // "S&titch..." again stops and keeps the mosaic with the capture resolution.
  main->RouteCommand(::ids::kCmdStitch);
  EXPECT_FALSE(v->Running());
  EXPECT_EQ(CLiveModeView::RunningOf(kLockLiveStitch), nullptr);
  EXPECT_FALSE(main->cameraLockMask & lock_bit::kStitching);
  ASSERT_TRUE(v->HasImage());
  const auto* h = static_cast<const BITMAPINFOHEADER*>(v->Image());
  EXPECT_GE(h->biWidth, kW);
  EXPECT_GE(h->biHeight, kH);
  EXPECT_EQ(h->biXPelsPerMeter, 3937);
  EXPECT_EQ(h->biYPelsPerMeter, 3937);
  EXPECT_EQ(v->resolution(), 5000);
  EXPECT_EQ(frame->ActivationMessage(), ::ids::kMsgImageFrame);
  const auto* states = UndoHistory::Instance().States(v->m_hWnd);
  ASSERT_TRUE(states);
  EXPECT_EQ(states->back().text, i18n_string("ids_open"));
  EXPECT_TRUE(boxes.boxes.shown.empty());
  EXPECT_FALSE(Enabled(*v, capture_ids::kCmdStartPause, &checked));
  EXPECT_EQ(checked, 1);
}

TEST_F(LiveStitchWindow, AStopWithoutAMosaicWarnsAndLeavesNoHeaderAsTheImage) {
  // The source never delivers: nothing is laid. A library error stops it, with the memory warning of the
  // empty stop before the error's own.
  CStitchView* v = StartView();
  ASSERT_TRUE(v);
  v->SendMessage(ids::kMsgLiveStitchError, 1);
  EXPECT_FALSE(v->Running());
  ASSERT_EQ(boxes.boxes.shown.size(), 2u);
  EXPECT_EQ(boxes.boxes.shown[0].text, i18n_string("ids_memory"));
  EXPECT_EQ(boxes.boxes.shown[1].text, i18n_string("ids_errgeneric"));
  EXPECT_FALSE(v->CScopeView::HasImage());
  EXPECT_EQ(v->Geometry().imageWidth, 0);
  // A late status of the library is dropped with its record.
  ::PostMessage(v->m_hWnd, ids::kMsgLiveViewReady, 0, 0, MakePayload(StitchStatus{}));
  PumpEvents();
  EXPECT_FALSE(v->CScopeView::HasImage());
}

TEST_F(LiveStitchWindow, WaitsWhileLiveFocusStackingRuns) {
  main->LockCameraDialogs(TRUE, lock_bit::kFocusStacking);
  EXPECT_FALSE(StartView());
  EXPECT_TRUE(main->Children().empty());
  main->LockCameraDialogs(FALSE, lock_bit::kFocusStacking);
}

// Each window hooks itself into the frames and is closed while frames keep coming (under the address
// sanitizer a late hook call or library callback would be caught).
TEST_F(LiveStitchWindow, ClosingTheWindowWhileFramesArriveStopsWithoutKeeping) {
  ASSERT_GE(capdeck_start(source.h, nullptr), 0);
  for (int i = 0; i < 8; ++i) {
    CStitchView* v = StartView();
    ASSERT_TRUE(v);
    for (int k = 0; k < 10 * i; ++k) PumpEvents();
    ASSERT_TRUE(v->ParentFrame()->CloseFrame());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(CLiveModeView::RunningOf(kLockLiveStitch), nullptr);
    EXPECT_FALSE(main->cameraLockMask & lock_bit::kStitching);
  }
  EXPECT_TRUE(boxes.boxes.shown.empty());
}

// The program ends with the window running: it lets go of the frames and of the main window's parts, which are
// going with it.
TEST_F(LiveStitchWindow, TheProgramEndingWhileItRunsLetsGo) {
  ASSERT_GE(capdeck_start(source.h, nullptr), 0);
  CStitchView* v = StartView();
  ASSERT_TRUE(v);
  ASSERT_TRUE(Laid(*v));
  app.ExitInstance();
  EXPECT_EQ(app.MainFrame(), nullptr);
}

}  // namespace
}  // namespace compose
