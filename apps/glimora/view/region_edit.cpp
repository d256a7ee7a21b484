/*
 * Hit test, drag arithmetic and cursor choice for a rectangle with eight handles, as plain
 * functions that keep no state. A press yields a mask of edges; the caller holds it together with
 * the rectangle as it was at that moment, and each later move is worked out from that start, so
 * clamping leaves no drift. The same mask picks the cursor.
 */
#include "view/region_edit.h"

#include <algorithm>
#include <cmath>

int HitRegion(const QRectF& box, QPointF p, double reach) {
  const QRectF r = box.normalized();
  const double xs[] = {r.left(), r.center().x(), r.right()}, ys[] = {r.top(), r.center().y(), r.bottom()};
  const int xEdge[] = {kEdgeLeft, 0, kEdgeRight}, yEdge[] = {kEdgeTop, 0, kEdgeBottom};
  // Handles are tried row by row from the top left; in a box so small that their reaches overlap,
  // the first match wins.
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) {
      const int edges = xEdge[i] | yEdge[j];
      if (edges == 0) continue;  // the centre is no handle
      if (std::abs(p.x() - xs[i]) <= reach && std::abs(p.y() - ys[j]) <= reach) return edges;
    }
  return r.contains(p) ? kRegionMove : 0;
}

QRectF DragRegion(const QRectF& start, int edges, QPointF delta, const QRectF& bounds) {
  QRectF r = start.normalized();
  if (edges == kRegionMove) {
    // A rectangle wider than the bounds keeps its left (top) edge inside.
    const double lx = bounds.left() - r.left(), ly = bounds.top() - r.top();
    // The max keeps the upper limit from falling below the lower one, for which std::clamp is
    // undefined.
    const double dx = std::clamp(delta.x(), lx, std::max(lx, bounds.right() - r.right()));
    const double dy = std::clamp(delta.y(), ly, std::max(ly, bounds.bottom() - r.bottom()));
    return r.translated(dx, dy);
  }
  double l = r.left(), t = r.top(), rt = r.right(), b = r.bottom();
  // With left 30, right 60 and a delta of 80 the limit is 59, which leaves one pixel.
  if (edges & kEdgeLeft) l = std::clamp(l + delta.x(), bounds.left(), std::max(bounds.left(), rt - 1));
  if (edges & kEdgeRight) rt = std::clamp(rt + delta.x(), std::min(bounds.right(), l + 1), bounds.right());
  if (edges & kEdgeTop) t = std::clamp(t + delta.y(), bounds.top(), std::max(bounds.top(), b - 1));
  if (edges & kEdgeBottom) b = std::clamp(b + delta.y(), std::min(bounds.bottom(), t + 1), bounds.bottom());
  return QRectF(QPointF(l, t), QPointF(rt, b));
}

Qt::CursorShape RegionCursor(int edges) {
  switch (edges) {
    case kRegionMove: return Qt::SizeAllCursor;
    case kEdgeLeft | kEdgeTop:
    case kEdgeRight | kEdgeBottom: return Qt::SizeFDiagCursor;
    case kEdgeRight | kEdgeTop:
    case kEdgeLeft | kEdgeBottom: return Qt::SizeBDiagCursor;
    case kEdgeLeft:
    case kEdgeRight: return Qt::SizeHorCursor;
    case kEdgeTop:
    case kEdgeBottom: return Qt::SizeVerCursor;
    default: return Qt::ArrowCursor;
  }
}
