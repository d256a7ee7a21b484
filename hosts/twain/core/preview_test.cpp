/*
 * Checks the preview arithmetic with small worked numbers, grouped by zoom, zoom box, scrolling
 * and overlays. The functions keep no state, so the cases stand alone, except for the overlay
 * drags, where one drag continues from the rectangle the previous one left.
 */
#include "core/preview.h"

#include <gtest/gtest.h>

#include <vector>

namespace brivo::twain {
namespace {

TEST(PreviewZoom, StartsFittedClampsAndStepsLikeTheWheel) {
  EXPECT_EQ(FitPercent(1200, 900, 4000, 3000), 30);
  EXPECT_EQ(FitPercent(1200, 900, 640, 480), 100) << "never above 100";
  // The ratios are 50 and 45.57 percent; the smaller one is cut to 45, not rounded to 46.
  EXPECT_EQ(FitPercent(1024, 700, 2048, 1536), 45);
  EXPECT_EQ(LimitZoom(1500, 100), (Zoom{1000, 100})) << "at most 10 times";
  EXPECT_EQ(LimitZoom(5, 1000), (Zoom{5, 50})) << "at least a tenth";
  EXPECT_EQ(LimitZoom(1500, 1000), (Zoom{1500, 1000}));
  EXPECT_EQ(WheelZoom({30, 100}, true), (Zoom{33, 100}));
  // A zoom that equals a step moves on to the next one.
  EXPECT_EQ(WheelZoom({33, 100}, true), (Zoom{50, 100}));
  EXPECT_EQ(WheelZoom({30, 100}, false), (Zoom{25, 100}));
  EXPECT_FALSE(WheelZoom({400, 100}, true).has_value()) << "passed on";
  EXPECT_FALSE(WheelZoom({10, 100}, false).has_value());
  EXPECT_EQ(FullScreenZoom(1920, 1080, 4000, 3000), (Zoom{1080, 3000}));
  // The wide image is limited by the width, the taller one above by the height.
  EXPECT_EQ(FullScreenZoom(1920, 1080, 4000, 1000), (Zoom{1920, 4000}));
}

TEST(PreviewZoom, TheCameraPagesBoxShowsStepsOrText) {
  EXPECT_EQ(ZoomStepIndex({1, 2}), 3);
  EXPECT_EQ(ZoomStepIndex({1, 3}), -1);
  EXPECT_EQ(ZoomText({1, 3}), u"33.3%");
  EXPECT_EQ(ZoomText({3, 2}), u"150%");
  struct Case {
    const char16_t* text;
    std::optional<int32_t> num;
  };
  // "1e99" is a finite number and is refused for its size, while "150 x" fails on the text left
  // after the blank.
  for (const Case& c : std::vector<Case>{{u"150", 1500}, {u"150 %", 1500}, {u"150\t% ", 1500}, {u"0.5", 5},
                                         {u"abc", std::nullopt}, {u"150 x", std::nullopt}, {u"", std::nullopt},
                                         {u"1e99", std::nullopt}}) {
    // Narrowing unit by unit is enough for the message, since the texts are plain ASCII.
    EXPECT_EQ(ParseZoomEntry(c.text), c.num) << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
  }
}

TEST(PreviewScroll, BarsAppearTogetherAndPositionsStayInRange) {
  // Only the width overflows, until the horizontal bar's room makes the height overflow too.
  ScrollBars b = NeedScrollBars(1300, 890, 1200, 900, 17, 17);
  EXPECT_TRUE(b.horizontal);
  EXPECT_TRUE(b.vertical);
  EXPECT_EQ(b.hMax, 1299);
  EXPECT_EQ(b.hPage, 1183);
  EXPECT_EQ(b.vPage, 883);
  // A height of 800 still fits the 883 left by the horizontal bar, so the page keeps the full
  // width of 1200.
  b = NeedScrollBars(1300, 800, 1200, 900, 17, 17);
  EXPECT_FALSE(b.vertical);
  EXPECT_EQ(b.hPage, 1200);
  EXPECT_FALSE(NeedScrollBars(1200, 900, 1200, 900, 17, 17).horizontal);

  EXPECT_EQ(ScrollPosition(100, kLineUp, 0, 500, 1999, 0, false), 90);
  EXPECT_EQ(ScrollPosition(100, kPageDown, 0, 500, 1999, 0, false), 600);
  EXPECT_EQ(ScrollPosition(100, kBottom, 0, 500, 1999, 0, false), 1500) << "maximum - page + 1";
  EXPECT_EQ(ScrollPosition(100, kTop, 0, 500, 1999, 0, false), 0);
  EXPECT_EQ(ScrollPosition(100, kThumbTrack, 777, 500, 1999, 0, false), 777);
  // Code 0 would be kLineUp, but a relative move ignores the code: 100 - 300 is raised to 0.
  EXPECT_EQ(ScrollPosition(100, 0, 0, 500, 1999, -300, true), 0);
  EXPECT_EQ(ImageOffset(1200, 640, 55, false), 280);
  EXPECT_EQ(ImageOffset(1200, 2000, 55, false), -55);
  EXPECT_EQ(ImageOffset(1200, 2000, 55, true), 0);
}

TEST(PreviewOverlays, HandlesAreHitAndDraggedWithinTheImage) {
  const PRect r{100, 100, 200, 160};
  // The point is off the corner by one pixel both ways, and partly outside the rectangle, yet
  // within the handle's 97 to 103.
  EXPECT_EQ(HitTestRect(r, 101, 99, 3), 1);
  EXPECT_EQ(HitTestRect(r, 150, 161, 3), 6);
  EXPECT_EQ(HitTestRect(r, 150, 130, 3), 0);
  EXPECT_EQ(HitTestRect(r, 300, 130, 3), -1);
  EXPECT_EQ(HandleCursor(3), CursorShape::kSizeNesw);
  EXPECT_EQ(HandleCursor(8), CursorShape::kSizeWe);

  // The top-left handle dragged past the right edge becomes the top-right one.
  FRect f{10, 10, 50, 40};
  EXPECT_EQ(DragRect(&f, 1, 60, 0, 640, 480), 3);
  EXPECT_EQ(f, (FRect{50, 10, 70, 40}));
  EXPECT_EQ(HandleCursor(3), CursorShape::kSizeNesw);
  // Continues with the handle just returned: top goes from 10 to 60, passes the bottom at 40, and
  // handle 3 becomes 5.
  EXPECT_EQ(DragRect(&f, 3, 0, 50, 640, 480), 5) << "and past the bottom the bottom-right one";
  // Moved against the border: it stops there, its size kept.
  f = {10, 10, 50, 40};
  // The move is cut to -10 and 440, the distances left to the borders.
  EXPECT_EQ(DragRect(&f, 0, -30, 1000, 640, 480), 0);
  EXPECT_EQ(f, (FRect{0, 450, 40, 480}));
  // Edges stay inside the image.
  f = {10, 10, 50, 40};
  DragRect(&f, 5, 1000, 1000, 640, 480);
  EXPECT_EQ(f, (FRect{10, 10, 640, 480}));

  // Mirrored with horizontal flip: drawn at the left, sent at the right.
  EXPECT_EQ(MirrorRect({0, 0, 100, 50}, true, false, 640, 480), (FRect{540, 0, 640, 50}));
  EXPECT_EQ(MirrorRect({0, 0, 100, 50}, false, true, 640, 480), (FRect{0, 430, 100, 480}));
  // 300 halved is 150, and the offset of 10 makes 160.
  EXPECT_EQ(ToPreview({100, 100, 300, 200}, 10, 20, {1, 2}).right, 160);
  EXPECT_EQ(MulDiv(3, 144, 96), 5) << "rounded";
  // -4.5 goes to -5, away from zero, mirroring the positive case.
  EXPECT_EQ(MulDiv(-3, 144, 96), -5);
}

}  // namespace
}  // namespace brivo::twain
