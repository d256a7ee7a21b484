/*
 * Checks the settings, the inset's geometry and its drag with plain numbers, without a window. The
 * drag tests share a laid-out inset and call its handlers in the order the mouse would, reading
 * the outlined or settled corner between the calls.
 */
#include "compose/live_edf_view_model.h"

#include <gtest/gtest.h>

namespace compose {
namespace {

TEST(LiveEdfSettings, SizePosAndMethodReadAsTheViewUsesThem) {
  struct {
    // Size 6 gives 40 - 30 = 10; 7 and -1 lie outside the range and give 25, the same as size 3.
    int size, percent;
  } sizes[] = {{0, 40}, {3, 25}, {6, 10}, {7, 25}, {-1, 25}};
  for (const auto& c : sizes) EXPECT_EQ(EdfInsetPercent(c.size), c.percent) << c.size;
  struct {
    int pos, corner;
  } poses[] = {{0, kCornerBottomLeft}, {2, kCornerBottomRight}, {4, kCornerTopRight}, {9, kCornerTopRight},
               {-3, kCornerTopRight}};
  for (const auto& c : poses) EXPECT_EQ(EdfInsetCorner(c.pos), c.corner) << c.pos;
  EXPECT_EQ(EdfFusionMethod(-1), 0);
  EXPECT_EQ(EdfFusionMethod(5), 2);
  EXPECT_STREQ(EdfErrorText(2), "ids_memory");
  EXPECT_STREQ(EdfErrorText(1), "ids_errgeneric");
}

TEST(LiveEdfInset, SitsInEachCornerWithTheFramesAspect) {
  const RECT client{0, 0, 800, 600};
  // 25 % of 800 is 200 wide; a 640 x 480 frame gives 150 high.
  EXPECT_EQ(EdfInsetRect(client, kCornerBottomLeft, 25, 640, 480), (RECT{0, 450, 200, 600}));
  // The right edge gives 800 - 200 = 600 and the bottom edge 600 - 150 = 450.
  EXPECT_EQ(EdfInsetRect(client, kCornerBottomRight, 25, 640, 480), (RECT{600, 450, 800, 600}));
  EXPECT_EQ(EdfInsetRect(client, kCornerTopLeft, 25, 640, 480), (RECT{0, 0, 200, 150}));
  EXPECT_EQ(EdfInsetRect(client, kCornerTopRight, 25, 640, 480), (RECT{600, 0, 800, 150}));
  // One tenth of an odd width rounds down.
  EXPECT_EQ(EdfInsetRect({0, 0, 805, 600}, kCornerTopLeft, 10, 100, 100).right, 80);
  // No frame size yet: an empty inset, not a division by zero.
  EXPECT_TRUE(EdfInsetRect(client, kCornerTopLeft, 25, 0, 0).IsRectEmpty());
}

// At 25 % the inset starts as 200 x 150 in the bottom-left corner, {0, 450, 200, 600}, so the
// point {10, 590} lies inside it and {400, 300} in no corner's rectangle.
class LiveEdfDrag : public ::testing::Test {
 protected:
  void SetUp() override { inset.Layout({0, 0, 800, 600}, 640, 480); }
  EdfInset inset{kCornerBottomLeft, 25};
};

TEST_F(LiveEdfDrag, DropsOnTheCornerUnderTheMouse) {
  EXPECT_FALSE(inset.ButtonDown({400, 300}, true).taken);  // outside the inset: the image view's
  EXPECT_FALSE(inset.ButtonDown({10, 590}, false).taken);  // not running
  auto down = inset.ButtonDown({10, 590}, true);
  EXPECT_TRUE(down.taken && down.repaint);
  EXPECT_EQ(inset.OutlinedCorner(), kCornerBottomLeft);
  auto move = inset.MouseMove({790, 10});
  EXPECT_TRUE(move.taken && move.repaint);
  EXPECT_EQ(inset.OutlinedCorner(), kCornerTopRight);
  // The drop corner is already top-right from the move before, so nothing on screen changes.
  EXPECT_FALSE(inset.MouseMove({795, 5}).repaint);  // same corner: no repaint
  inset.ButtonUp();
  EXPECT_EQ(inset.corner(), kCornerTopRight);
  EXPECT_FALSE(inset.dragging());
  EXPECT_EQ(inset.OutlinedCorner(), 0);
  EXPECT_EQ(inset.Rect(), (RECT{600, 0, 800, 150}));
}

// Both ways of giving up a drag first move the drop corner away, so that keeping the old corner is
// a real result and not just the starting state.
TEST_F(LiveEdfDrag, AKeyOrAReleaseOverNoCornerKeepsTheOldCorner) {
  inset.ButtonDown({10, 590}, true);
  inset.MouseMove({790, 590});
  EXPECT_EQ(inset.dropCorner(), kCornerBottomRight);
  EXPECT_TRUE(inset.Key().taken);
  EXPECT_EQ(inset.corner(), kCornerBottomLeft);
  EXPECT_FALSE(inset.Key().taken);  // without a drag keys go on

  inset.ButtonDown({10, 590}, true);
  inset.MouseMove({790, 590});
  inset.MouseMove({400, 300});  // over no corner
  EXPECT_EQ(inset.dropCorner(), kCornerBottomLeft);
  inset.ButtonUp();
  EXPECT_EQ(inset.corner(), kCornerBottomLeft);
}

TEST_F(LiveEdfDrag, MovesOverTheInsetAreTakenWithoutADrag) {
  // No button is down here; taken tells the view to show its arrow cursor.
  EXPECT_TRUE(inset.MouseMove({10, 590}).taken);
  EXPECT_FALSE(inset.MouseMove({400, 300}).taken);
  EXPECT_FALSE(inset.ButtonUp().taken);
  inset.SetPercent(10);  // the options page changed the size
  // 10 % of 800 is 80 wide, 480 * 80 / 640 is 60 high, and the top is 600 - 60 = 540. The new size
  // applies without another Layout, because the rectangle is worked out on each call.
  EXPECT_EQ(inset.Rect(), (RECT{0, 540, 80, 600}));
}

}  // namespace
}  // namespace compose
