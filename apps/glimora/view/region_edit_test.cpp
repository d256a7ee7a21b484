// Dragging a tool's rectangle: which handle a press takes and where the rectangle goes.
#include <gtest/gtest.h>

#include "view/region_edit.h"

TEST(RegionEdit, APressTakesTheNearestHandleOrTheInside) {
  const QRectF box(100, 100, 200, 100);  // handles at x 100, 200, 300 and y 100, 150, 200
  const struct {
    QPointF at;
    int edges;
  } cases[] = {
      {{101, 99}, kEdgeLeft | kEdgeTop},     {{300, 200}, kEdgeRight | kEdgeBottom}, {{304, 96}, kEdgeRight | kEdgeTop},
      {{200, 103}, kEdgeTop},                {{97, 150}, kEdgeLeft},                 {{200, 200}, kEdgeBottom},
      {{200, 150}, kRegionMove},             {{150, 120}, kRegionMove},             {{306, 150}, 0},
      {{150, 95}, 0},  // on the top edge's line but no handle there: outside
  };
  for (const auto& c : cases) EXPECT_EQ(HitRegion(box, c.at, 5), c.edges) << c.at.x() << "," << c.at.y();
  EXPECT_EQ(RegionCursor(kEdgeLeft | kEdgeTop), Qt::SizeFDiagCursor);
  EXPECT_EQ(RegionCursor(kRegionMove), Qt::SizeAllCursor);
}

TEST(RegionEdit, AMoveKeepsTheSizeInsideTheImageAndAResizeNeverTurnsTheRectangleOver) {
  const QRectF image(0, 0, 90, 60), start(30, 20, 30, 20);
  const struct {
    int edges;
    QPointF delta;
    QRectF result;
  } cases[] = {
      {kRegionMove, {10, -5}, {40, 15, 30, 20}},
      {kRegionMove, {100, 100}, {60, 40, 30, 20}},   // held at the right and bottom edges
      {kRegionMove, {-100, -100}, {0, 0, 30, 20}},
      {kEdgeRight, {15, 99}, {30, 20, 45, 20}},      // a side handle moves one edge only
      {kEdgeLeft | kEdgeTop, {-50, -50}, {0, 0, 60, 40}},
      {kEdgeLeft, {80, 0}, {59, 20, 1, 20}},         // past the right edge: one pixel wide
      {kEdgeBottom, {0, -30}, {30, 20, 30, 1}},
      {kEdgeRight | kEdgeBottom, {100, 100}, {30, 20, 60, 40}},
  };
  for (const auto& c : cases) {
    const QRectF r = DragRegion(start, c.edges, c.delta, image);
    EXPECT_EQ(r, c.result) << c.edges << " " << c.delta.x() << "," << c.delta.y() << " -> " << r.x() << "," << r.y()
                           << " " << r.width() << "x" << r.height();
  }
  // A rectangle wider than the image keeps its left edge in it.
  EXPECT_EQ(DragRegion(QRectF(0, 0, 120, 20), kRegionMove, {-10, 0}, image), QRectF(0, 0, 120, 20));
}
