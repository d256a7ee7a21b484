// The rectangle a tool window works on over a view (the grey calibration's): drawn with eight handles, moved
// by its inside and resized by a handle with the mouse. The tool lives in an area above this layer: it
// registers itself on the view (CScopeView::SetRegionTool) and hears when the user has moved the rectangle.
// The live view of the capture area drags its rectangle with the same rules.
#pragma once

#include <QPointF>
#include <QRectF>
#include <Qt>

// The edges a handle holds (bits); the inside holds all four (a move).
enum RegionEdge { kEdgeLeft = 1, kEdgeTop = 2, kEdgeRight = 4, kEdgeBottom = 8, kRegionMove = 15 };

// The edges a press at `p` takes hold of in `box` (both in client pixels): a handle within `reach` of one of
// the eight handle points (corners and edge middles), else the inside, else 0.
int HitRegion(const QRectF& box, QPointF p, double reach);
// `start` dragged by `delta` by the held edges, within `bounds` (all in image pixels): a move keeps the size
// and stays inside; a resize stops one pixel short of the opposite edge.
QRectF DragRegion(const QRectF& start, int edges, QPointF delta, const QRectF& bounds);
// The cursor over the held edges.
Qt::CursorShape RegionCursor(int edges);

// A drag under way: the edges held, where it began (client pixels) and the rectangle then (image pixels).
struct RegionDrag {
  int edges = 0;
  QPointF from;
  QRectF start;
};

class IRegionTool {
 public:
  virtual ~IRegionTool() = default;
  // The user has moved or resized the rectangle (image pixels).
  virtual void RegionChanged(const QRectF& rect) = 0;
};
