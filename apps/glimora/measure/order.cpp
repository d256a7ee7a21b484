// The manager's operations on the selection as a whole and the ordering of a layer's objects.
#include <algorithm>

#include "measure/manager.h"
#include "measure/shape.h"
#include "platform/dpi.h"

// MulDiv rounds to the nearest whole pixel instead of truncating: at 96 dots per inch, 10 points
// give 960 / 72 = 13.33, so 13.
int PointsToPixels(int points) { return MulDiv(points, ScreenDpiY(), 72); }

// The first selected object decides the result. If it has no group it stands for the whole
// selection, whatever else is selected. If it has one, every other selected object must belong to
// the same group, or the result is null and the ordering commands do nothing.
Shape* CMeasureManager::GetSelectedObject() const {
  if (!currentLayer || view.selection.empty()) return nullptr;
  Shape* first = view.selection.front();
  if (view.selection.size() == 1) return first;
  const CombinedObject* g = currentLayer->GroupOf(first);
  if (!g) return first;
  for (size_t i = 1; i < view.selection.size(); ++i)
    if (currentLayer->GroupOf(view.selection[i]) != g) return nullptr;
  return first;
}

// Each object's Offset subtracts the values, so (3, -2) takes a point at (1, 0) to (-2, 2). One
// event goes out after all layers have moved, and none for a zero offset.
void CMeasureManager::OffsetAll(LONG dx, LONG dy) {
  if (layers.empty() || (dx == 0 && dy == 0)) return;
  for (const auto& l : layers)
    for (const auto& o : l->objects) o->Offset(dx, dy);
  NotifyMeasureEvent(this, 24, this);
}

void CMeasureManager::ImageToViewRect(RECT& r) const {
  // A scale part that is zero or negative counts as 1, which keeps the division below defined.
  const int n = view.numerator > 0 ? view.numerator : 1, d = view.denominator > 0 ? view.denominator : 1;
  // Scaling comes before the origin is added, as the origin is already in view pixels: at scale 2
  // and origin 10, a left of 1 becomes 12.
  r.left = MulDiv(r.left, n, d) + view.originX;
  r.right = MulDiv(r.right, n, d) + view.originX;
  r.top = MulDiv(r.top, n, d) + view.originY;
  r.bottom = MulDiv(r.bottom, n, d) + view.originY;
}

void CMeasureManager::RefreshSelection() {
  redrawPending = true;
  if (!view.selection.empty())
    for (size_t i = 0; i < layers.size(); ++i) Invalidate();
}

namespace {

// The block that moves for an object: its combined object's members in member order, or the object alone.
std::vector<Shape*> BlockOf(const CLayer& l, Shape* x) {
  if (const CombinedObject* g = l.GroupOf(x)) return g->members;
  return {x};
}

// Takes the block's objects out of the list (keeping their ownership in the same order as the block).
std::vector<std::unique_ptr<Shape>> TakeOut(std::vector<std::unique_ptr<Shape>>& list, const std::vector<Shape*>& block) {
  // Slots follow the block, not the list. With the block d, b and the list a b c d e, d lands in
  // slot 0 and b in slot 1, so a group comes out in member order.
  std::vector<std::unique_ptr<Shape>> out(block.size());
  for (auto it = list.begin(); it != list.end();) {
    const auto at = std::find(block.begin(), block.end(), it->get());
    if (at == block.end()) {
      ++it;
      continue;
    }
    out[static_cast<size_t>(at - block.begin())] = std::move(*it);
    it = list.erase(it);
  }
  // A block member that was not in the list leaves an empty slot, which must not be inserted as a
  // null object.
  out.erase(std::remove(out.begin(), out.end(), nullptr), out.end());
  return out;
}

void Reordered(CLayer& l, bool topOrBottom) {
  CMeasureManager* m = l.manager;
  if (!m) return;
  int32_t index = m->LayerIndexOf(&l);
  NotifyMeasureEvent(m, 9, &index);
  m->Invalidate();
  m->redrawPending = true;
  if (!topOrBottom && l.visible) m->Invalidate();
  m->CallModified();
}

// Puts the block back into the list at a position of the list without it.
void PutBack(CLayer& l, std::vector<std::unique_ptr<Shape>> block, size_t at) {
  at = std::min(at, l.objects.size());
  l.objects.insert(l.objects.begin() + static_cast<std::ptrdiff_t>(at), std::make_move_iterator(block.begin()),
                   std::make_move_iterator(block.end()));
}

}  // namespace

void CLayer::BringToTop() {
  Shape* x = manager ? manager->GetSelectedObject() : nullptr;
  if (!x || IndexOf(x) < 0) return;
  auto block = TakeOut(objects, BlockOf(*this, x));
  // The end of the list is the top. The size is read after TakeOut has shortened the list, so the
  // block is appended.
  PutBack(*this, std::move(block), objects.size());
  Reordered(*this, true);
}

void CLayer::SendToBottom() {
  Shape* x = manager ? manager->GetSelectedObject() : nullptr;
  if (!x || IndexOf(x) < 0) return;
  PutBack(*this, TakeOut(objects, BlockOf(*this, x)), 0);
  Reordered(*this, true);
}

void CLayer::MoveUp() {
  Shape* x = manager ? manager->GetSelectedObject() : nullptr;
  if (!x || IndexOf(x) < 0) return;
  const std::vector<Shape*> block = BlockOf(*this, x);
  // The object after the block's last object in the list.
  int last = -1;
  for (Shape* s : block) last = std::max(last, IndexOf(s));
  if (last < 0 || last + 1 >= static_cast<int>(objects.size())) return;
  Shape* n = objects[static_cast<size_t>(last + 1)].get();
  // A neighbour in a group stands for that group, so the block is not dropped among its members:
  // with group cde, moving b up gives a c d e b.
  if (const CombinedObject* g = GroupOf(n); g && !g->members.empty()) n = g->members.back();
  auto taken = TakeOut(objects, block);
  // The index is looked up after the removal, because taking out the block shifts the objects
  // behind it.
  PutBack(*this, std::move(taken), static_cast<size_t>(IndexOf(n) + 1));
  Reordered(*this, false);
}

void CLayer::MoveDown() {
  Shape* x = manager ? manager->GetSelectedObject() : nullptr;
  if (!x || IndexOf(x) < 0) return;
  const std::vector<Shape*> block = BlockOf(*this, x);
  int first = static_cast<int>(objects.size());
  for (Shape* s : block) first = std::min(first, IndexOf(s));
  // Zero means that nothing lies below the block.
  if (first <= 0) return;
  Shape* p = objects[static_cast<size_t>(first - 1)].get();
  if (const CombinedObject* g = GroupOf(p); g && !g->members.empty()) p = g->members.front();
  auto taken = TakeOut(objects, block);
  PutBack(*this, std::move(taken), static_cast<size_t>(IndexOf(p)));
  Reordered(*this, false);
}
