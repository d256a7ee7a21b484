#include "compose/live_stitch_view_model.h"

#include <gtest/gtest.h>

namespace compose {
namespace {

constexpr int W = 320, H = 240;

StitchStatus At(int x, int y, int state = 1) {
  StitchStatus s;
  s.frameX = x;
  s.frameY = y;
  s.state = state;
  return s;
}

TEST(LiveStitchStatus, StatesErrorsAndTheFrameOnTheCanvas) {
  EXPECT_EQ(StitchMarkOf(1), StitchMark::kGreen);
  EXPECT_EQ(StitchMarkOf(2), StitchMark::kYellow);
  EXPECT_EQ(StitchMarkOf(3), StitchMark::kRed);
  EXPECT_EQ(StitchMarkOf(4), StitchMark::kYellow);
  EXPECT_EQ(StitchMarkOf(0), StitchMark::kNone);
  EXPECT_EQ(StitchMarkOf(5), StitchMark::kNone);
  EXPECT_STREQ(StitchErrorText(4), "ids_memory");
  EXPECT_STREQ(StitchErrorText(1), "ids_errgeneric");
  EXPECT_TRUE(StitchEventStops(1) && StitchEventStops(2) && StitchEventStops(4));
  EXPECT_FALSE(StitchEventStops(3) || StitchEventStops(5));
  // The lower edge counts from the canvas bottom; on screen the frame's top is above it.
  const RECT f = StitchFrameRect(At(100, 0), W, H, 4 * H, {1, 2});
  // Its top is 4H - H - 1 = 719 canvas rows down, 360 at half zoom (rounded as MulDiv rounds).
  EXPECT_EQ(f, (RECT{50, 360, 50 + W / 2, 360 + H / 2}));
}

TEST(LiveStitchFollow, StartsCentredOnAFourByFourCanvas) {
  StitchFollow f(W, H);
  EXPECT_EQ(f.canvas(), (SIZE{4 * W, 4 * H}));
  EXPECT_EQ(f.last(), (POINT{2 * W, 2 * H}));
  EXPECT_EQ(f.status().similarity, -1);
  // At zoom 1 in a 640 x 480 client the frame at (2W, 2H) is centred.
  const POINT p = f.FollowTarget({640, 480}, {0, 0}, {}, 1);
  EXPECT_EQ(p.x, 2 * W - (640 - W) / 2);
  EXPECT_EQ(p.y, 4 * H - 2 * H - H - 1 - (480 - H) / 2);
}

TEST(LiveStitchFollow, CentringModeFollowsOnlyAfterMoreThanSixteenPixels) {
  StitchFollow f(W, H);
  EXPECT_FALSE(f.Apply(At(2 * W + 16, 2 * H - 16), 1));
  EXPECT_TRUE(f.Apply(At(2 * W + 17, 2 * H), 1));
  f.Followed();
  EXPECT_FALSE(f.Apply(At(2 * W + 20, 2 * H), 1));
  // Any move at all asks scroll mode 0 to look.
  EXPECT_TRUE(f.Apply(At(2 * W + 21, 2 * H), 0));
  StitchStatus grown = At(2 * W + 17, 2 * H);
  grown.canvasResized = 1;
  grown.canvasWidth = 6 * W;
  grown.canvasHeight = 5 * H;
  StitchFollow g(W, H);
  EXPECT_TRUE(g.Apply(At(2 * W, 2 * H), 1) == false && g.Apply(grown, 1));
  EXPECT_EQ(g.canvas(), (SIZE{6 * W, 5 * H}));
}

TEST(LiveStitchFollow, EdgeScrollingStaysWhileTheFrameIsInsideTheWindow) {
  StitchFollow f(W, H);
  const SIZE client{800, 600};
  const POINT at{400, 200};
  // Frame at canvas x 2W = 640 .. 960 lies within 400 .. 1200; y: rows 239 .. 479 within 200 .. 800.
  f.Apply(At(2 * W, 2 * H), 0);
  EXPECT_EQ(f.FollowTarget(client, at, {}, 0), at);
  // Centring mode re-centres the same frame.
  EXPECT_EQ(f.FollowTarget(client, at, {}, 1), (POINT{640 - 240, 239 - 180}));
  // Out to the right: centred on it.
  f.Apply(At(1000, 2 * H), 0);
  EXPECT_EQ(f.FollowTarget(client, at, {}, 0).x, 1000 - 240);
  EXPECT_EQ(f.FollowTarget(client, at, {}, 0).y, 200);
}

TEST(LiveStitchFollow, ASmallCanvasStaysAtItsOriginAndALargeFrameDoesNotMove) {
  StitchFollow f(W, H);
  f.Apply(At(3 * W, 3 * H), 1);
  // At zoom 1/4 the canvas (W x H zoomed) fits into the client.
  EXPECT_EQ(f.FollowTarget({640, 480}, {7, 9}, {1, 4}, 1), (POINT{0, 0}));
  // The zoomed frame is wider and higher than the client: no move on either axis.
  EXPECT_EQ(f.FollowTarget({200, 100}, {7, 9}, {1, 1}, 1), (POINT{7, 9}));
}

TEST(LiveStitchDisplay, ReadsTheVisiblePartWithAHalfFrameMarginWithinTheCanvas) {
  const SIZE canvas{4 * W, 4 * H};  // 1280 x 960
  // Zoom 1, scrolled to (100, 50) in a 640 x 480 client.
  const RECT v = StitchVisibleRect(canvas, {640, 480}, {100, 50}, {});
  EXPECT_EQ(v, (RECT{100, 50, 740, 530}));
  EXPECT_EQ(StitchReadRect(v, W, H, canvas), (RECT{0, 0, 900, 650}));
  // Scrolled past the end: the window shows the canvas' last client width.
  EXPECT_EQ(StitchVisibleRect(canvas, {640, 480}, {1000, 900}, {}), (RECT{640, 480, 1280, 960}));
  // At zoom 2 the client covers half as many canvas pixels.
  EXPECT_EQ(StitchVisibleRect(canvas, {640, 480}, {400, 200}, {2, 1}), (RECT{200, 100, 520, 340}));
  // A canvas smaller than the window is shown whole from its origin.
  EXPECT_EQ(StitchVisibleRect(canvas, {640, 480}, {30, 30}, {1, 4}), (RECT{0, 0, 1280, 960}));
  EXPECT_EQ(StitchZoomedRect({0, 0, 1280, 960}, {1, 4}), (RECT{0, 0, 320, 240}));
}

}  // namespace
}  // namespace compose
