#include "core/task_panel.h"

#include <gtest/gtest.h>

namespace brivo::twain {
namespace {

// Headers 20 high (font 18), three sections of 100, 200 and 50.
TaskPanelModel Panel() {
  TaskPanelModel p;
  p.SetFont(18);
  p.Add({u"Camera", "IDD_CAMERA", 100, true, true});
  p.Add({u"Exposure", "IDD_EXPOSURE", 200, true, false});
  p.Add({u"Misc", "IDD_MISC", 50, true, false});
  return p;
}

TEST(TaskPanel, LaysOutShownSectionsAndScrollsOnlyWhenTheyDoNotFit) {
  TaskPanelModel p = Panel();
  EXPECT_EQ(p.ContentHeight(), 160);
  EXPECT_FALSE(p.UpdateScroll(300));
  EXPECT_FALSE(p.BarShown());
  EXPECT_EQ(p.PageTops()[0], 20);
  EXPECT_EQ(p.PageTops()[1], TaskPanelModel::kHidden);

  // Expanding the exposure page overflows 300: the bar appears once, at 0.
  EXPECT_EQ(p.HeaderClick(125), 1);
  EXPECT_EQ(p.ContentHeight(), 360);
  EXPECT_TRUE(p.UpdateScroll(300));
  EXPECT_FALSE(p.UpdateScroll(300)) << "no second notice";
  EXPECT_EQ(p.ScrollPos(), 0);
  EXPECT_EQ(p.PageTops()[1], 140);
  // End: the last row at the bottom edge; Home: 0.
  EXPECT_TRUE(p.Scroll(7, 0, 0));
  EXPECT_EQ(p.ScrollPos(), 359 - 300 + 1);
  EXPECT_EQ(p.PageTops()[0], 20 - 60);
  EXPECT_TRUE(p.Scroll(6, 0, 0));
  EXPECT_EQ(p.ScrollPos(), 0);
  // Three notches toward the user: three headers down; toward the top stops at 0.
  EXPECT_TRUE(p.Scroll(0, 0, -3));
  EXPECT_EQ(p.ScrollPos(), 60);
  EXPECT_TRUE(p.Scroll(0, 0, 5));
  EXPECT_EQ(p.ScrollPos(), 0);
  // Collapsing again: the bar goes, once, and the position is 0.
  p.Scroll(1, 0, 0);
  EXPECT_EQ(p.HeaderClick(125 - 20), 1);
  EXPECT_TRUE(p.UpdateScroll(300));
  EXPECT_EQ(p.ScrollPos(), 0);
}

TEST(TaskPanel, ClicksOffTheHeadersAndHiddenSectionsChangeNothing) {
  TaskPanelModel p = Panel();
  p.UpdateScroll(1000);
  EXPECT_EQ(p.HeaderClick(50), -1) << "on a page";
  EXPECT_EQ(p.HeaderClick(500), -1) << "below the last header";
  p.TakeSnapshot();
  EXPECT_TRUE(p.SetShown("IDD_EXPOSURE", false));
  EXPECT_FALSE(p.SetShown("IDD_EXPOSURE", false));
  EXPECT_FALSE(p.SetShown("IDD_NONE", false));
  EXPECT_TRUE(p.ShownChangedSinceSnapshot());
  // The misc header moves up at once into the exposure header's place.
  EXPECT_EQ(p.HeaderClick(125), 2);
  EXPECT_EQ(p.Headers(180)[1].top, TaskPanelModel::kHidden);
  const HeaderGeometry g = p.Headers(180)[2];
  EXPECT_EQ(g.top, 120);
  // Expanded: the triangle points up, base below its apex.
  EXPECT_LT(g.triangle[2][1], g.triangle[0][1]);
  EXPECT_EQ(g.triangle[1][0], 180 - 18 / 4);
}

}  // namespace
}  // namespace brivo::twain
