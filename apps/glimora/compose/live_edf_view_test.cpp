// The live focus-stacking view over a running source of the capture library: the fused image read into the
// view's own image, the inset dragged from corner to corner, the stop that keeps the result, frames of
// another size left out, and many windows opened and closed while frames arrive.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

#include <algorithm>
#include <cstring>
#include <memory>

#include "camera/synthetic_camera.h"
#include "capture/capture_ids.h"
#include "capture/live_state.h"
#include "compose/live_edf_view.h"
#include "image/dib.h"
#include "platform/winapp.h"
#include "shell/libraries.h"
#include "shell/mainframe.h"
#include "shell/shot/walk_run.h"

namespace compose {
namespace {

using glimora_shot::WaitFor;

unsigned FramesDelivered(HCAPDECK h) {
  char16_t frames[32] = {}, rate[32] = {};
  capdeck_get_property(h, frames, rate);
  unsigned n = 0;
  for (const char16_t* c = frames; *c >= u'0' && *c <= u'9'; ++c) n = n * 10 + static_cast<unsigned>(*c - u'0');
  return n;
}

struct LiveEdfView : ::testing::Test {
  static void SetUpTestSuite() { ShippedMakerLibraries().IpexInit(); }
  void SetUp() override {
    ASSERT_TRUE(source.h);
    ASSERT_GE(capdeck_start(source.h, nullptr), 0);
    geometry.capWidth = geometry.width = 96;
    geometry.capHeight = geometry.height = 72;
  }
  std::unique_ptr<CEdfView> Start() {
    auto v = std::make_unique<CEdfView>(nullptr);
    v->resize(400, 300);
    v->show();
    if (!v->StartLive(app, {source.h, &geometry, 0})) return nullptr;
    return v;
  }
  // Marks every byte of the view's image, so that what the library writes into it shows.
  static void Mark(CEdfView& v) {
    void* image = *v.ImageSlot();
    std::memset(DibBits(image), 7, DibStride(image) * static_cast<size_t>(std::abs(DibHeader(image)->biHeight)));
  }
  static bool StillMarked(const CEdfView& v) {
    const void* image = v.Image();
    const uint8_t* p = DibBits(image);
    const size_t n = DibStride(image) * static_cast<size_t>(std::abs(DibHeader(image)->biHeight));
    return std::all_of(p, p + n, [](uint8_t b) { return b == 7; });
  }

  CWinApp app;
  Synthetic source{u"synthetic:uvc;size=96x72;fps=200", CAPDECK_FAMILY_UVC};
  LiveVideoState geometry;
};

TEST_F(LiveEdfView, FusesIntoItsImageMovesTheInsetAndKeepsTheResult) {
  app.WriteProfileInt(u"EDF", u"Size", 6);  // 10 % of the client width
  app.WriteProfileInt(u"EDF", u"Pos", 0);   // reads as bottom-left
  std::unique_ptr<CEdfView> v = Start();
  ASSERT_TRUE(v);
  EXPECT_TRUE(v->Running());
  EXPECT_FALSE(v->HasImage());  // not for image commands and lists while it runs
  ASSERT_EQ(DibHeader(v->Image())->biWidth, 96);
  Mark(*v);
  ASSERT_TRUE(WaitFor([&] { return !StillMarked(*v); })) << "no fused image arrived";

  QWidget* client = v->viewport();
  const int cw = client->width(), ch = client->height();
  RECT inset = v->Inset().Rect();
  EXPECT_EQ(inset.right - inset.left, cw / 10);
  EXPECT_EQ(inset.left, 0);
  EXPECT_EQ(inset.bottom, ch);
  EXPECT_EQ(inset.bottom - inset.top, MulDiv(72, cw / 10, 96));

  // Dragged to the top-right corner and dropped there.
  const QPoint inside((inset.left + inset.right) / 2, (inset.top + inset.bottom) / 2);
  QTest::mousePress(client, Qt::LeftButton, {}, inside);
  EXPECT_TRUE(v->Inset().dragging());
  QTest::mouseMove(client, QPoint(cw - 2, 2));
  EXPECT_EQ(v->Inset().dropCorner(), kCornerTopRight);
  QTest::mouseRelease(client, Qt::LeftButton, {}, QPoint(cw - 2, 2));
  EXPECT_EQ(v->Inset().corner(), kCornerTopRight);
  // Dragged again, and a key cancels: the inset stays where it was.
  inset = v->Inset().Rect();
  QTest::mousePress(client, Qt::LeftButton, {}, QPoint((inset.left + inset.right) / 2, (inset.top + inset.bottom) / 2));
  QTest::mouseMove(client, QPoint(2, ch - 2));
  EXPECT_EQ(v->Inset().dropCorner(), kCornerBottomLeft);
  QTest::keyClick(v.get(), Qt::Key_Escape);
  EXPECT_FALSE(v->Inset().dragging());
  EXPECT_EQ(v->Inset().corner(), kCornerTopRight);

  // Stopped with keep: the fused image stays, the window is an ordinary image window, the corner is kept.
  v->StopLive(true);
  EXPECT_FALSE(v->Running());
  EXPECT_TRUE(v->HasImage());
  EXPECT_FALSE(v->Capture());
  EXPECT_FALSE(StillMarked(*v));
  EXPECT_EQ(app.GetProfileInt(u"EDF", u"Pos", 0), kCornerTopRight);
  v->StopLive(true);  // again: nothing more happens
}

// The library keeps the size of its first frame: frames taller than the view's image would be fused into
// more rows than the image holds, so frames of another size are not fed.
TEST_F(LiveEdfView, FramesOfAnotherSizeThanTheImageAreNotFed) {
  geometry.height = geometry.capHeight = 36;
  std::unique_ptr<CEdfView> v = Start();
  ASSERT_TRUE(v);
  ASSERT_EQ(DibHeader(v->Image())->biHeight, 36);
  Mark(*v);
  const unsigned before = FramesDelivered(source.h);
  ASSERT_TRUE(WaitFor([&] { return FramesDelivered(source.h) > before + 30; }));
  QCoreApplication::processEvents();
  EXPECT_TRUE(StillMarked(*v));
}

// "Start/Pause" holds the frames back while the run goes on, and lets them through again.
TEST_F(LiveEdfView, PauseHoldsTheFramesBack) {
  std::unique_ptr<CEdfView> v = Start();
  ASSERT_TRUE(v);
  CCmdUI state(capture_ids::kCmdStartPause);
  ASSERT_TRUE(v->OnCmdMsg(capture_ids::kCmdStartPause, CN_UPDATE_COMMAND_UI, &state));
  EXPECT_EQ(state.enabled, true);
  EXPECT_EQ(state.checked, 0);
  ASSERT_TRUE(v->OnCmdMsg(capture_ids::kCmdStartPause, CN_COMMAND, nullptr));
  ASSERT_TRUE(v->OnCmdMsg(capture_ids::kCmdStartPause, CN_UPDATE_COMMAND_UI, &state));
  EXPECT_EQ(state.checked, 1);
  // Fusions of frames from before the pause may still be on their way: once they are in, the image stays
  // as it is over many frames.
  bool held = false;
  for (int attempt = 0; attempt < 20 && !held; ++attempt) {
    Mark(*v);
    const unsigned paused = FramesDelivered(source.h);
    ASSERT_TRUE(WaitFor([&] { return FramesDelivered(source.h) > paused + 30; }));
    QCoreApplication::processEvents();
    held = StillMarked(*v);
  }
  EXPECT_TRUE(held);
  EXPECT_TRUE(v->Running());
  v->OnCmdMsg(capture_ids::kCmdStartPause, CN_COMMAND, nullptr);
  EXPECT_TRUE(WaitFor([&] { return !StillMarked(*v); }));
}

// Each window hooks itself into the frames and goes while frames keep coming, sometimes stopped first
// (run under the sanitizers, a frame meeting a deleted session would be caught).
TEST_F(LiveEdfView, OpensAndClosesManyTimesWhileFramesArrive) {
  for (int cycle = 0; cycle < 20; ++cycle) {
    std::unique_ptr<CEdfView> v = Start();
    ASSERT_TRUE(v) << cycle;
    const unsigned before = FramesDelivered(source.h);
    ASSERT_TRUE(WaitFor([&] { return FramesDelivered(source.h) > before + 2; })) << cycle;
    if (cycle % 2) v->StopLive(cycle % 4 == 1);
    v.reset();
  }
}

}  // namespace
}  // namespace compose
