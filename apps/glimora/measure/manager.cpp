/*
 * Keeps the measurement shapes of a window. A manager owns its layers and a layer owns its shapes,
 * while the selection and the groups hold plain pointers, so a shape has to leave both before it
 * is freed. Changes are signalled by Invalidate for a repaint, CallModified for the owner and
 * numbered events for listeners. Drawing walks the lists forwards and hit tests walk the current
 * layer backwards, so the shape on top is found first. Managers enter a static list, through which
 * a window finds its own.
 */
#include "measure/manager.h"

#include <algorithm>
#include <cfloat>

#include "measure/export.h"
#include "measure/records.h"
#include "measure/shape.h"
#include "measure/tools.h"
#include "platform/dpi.h"
#include "widgets/msgbox.h"

namespace {
std::list<CMeasureManager*>& ManagerList() {
  // Built on first use, so it is ready however early a manager is created.
  static std::list<CMeasureManager*> list;
  return list;
}
// The last successful lookup of FindMeasureManager. The manager's destructor clears it, or the
// next lookup could return a freed object.
HWND g_cachedWindow = nullptr;
CMeasureManager* g_cachedManager = nullptr;

// The selected objects as a set, to tell whether an operation changed the selection.
std::vector<Shape*> Snapshot(const std::vector<Shape*>& sel) {
  // Sorted by address, so a selection [A, B] equals [B, A] and a mere change of order is not
  // reported.
  std::vector<Shape*> s = sel;
  std::sort(s.begin(), s.end());
  return s;
}
// The argument before must come from Snapshot, taken ahead of the change; an unsorted list could
// differ by order alone. Event 15 follows 14 only if something is still selected.
void NotifySelectionChanged(MeasureViewState& v, const std::vector<Shape*>& before) {
  if (Snapshot(v.selection) == before) return;
  NotifyMeasureEvent(v.manager, 14, v.view);
  if (!v.selection.empty()) NotifyMeasureEvent(v.manager, 15, nullptr);
}
}  // namespace

const std::list<CMeasureManager*>& MeasureManagers() { return ManagerList(); }

CMeasureManager* FindMeasureManager(HWND view) {
  if (!view) return nullptr;
  if (view == g_cachedWindow && g_cachedManager) return g_cachedManager;
  g_cachedWindow = nullptr;
  g_cachedManager = nullptr;
  for (CMeasureManager* m : ManagerList())
    if (m->ownerWindow == view) {
      g_cachedWindow = view;
      g_cachedManager = m;
      return m;
    }
  return nullptr;
}

const WString& GetBackgroundLayerText() {
  // Looked up on the first call and kept for the rest of the run.
  static const WString text = Tr("ids_layerbackground");
  return text;
}

// ---- view state -----------------------------------------------------------------------------------------

POINT MeasureViewState::ClientToImage(POINT p) const {
  // The zoom is n / d, and a value of zero or less counts as 1, which avoids dividing by zero.
  // MulDiv rounds to nearest: at zoom 2 / 1 and origin 10, client 31 becomes 21 / 2 = 11, and
  // ImageToClient turns that into 32, so a round trip can be a pixel off.
  const int n = numerator > 0 ? numerator : 1, d = denominator > 0 ? denominator : 1;
  return {MulDiv(p.x - originX, d, n), MulDiv(p.y - originY, d, n)};
}
POINT MeasureViewState::ImageToClient(POINT p) const {
  const int n = numerator > 0 ? numerator : 1, d = denominator > 0 ? denominator : 1;
  return {MulDiv(p.x, n, d) + originX, MulDiv(p.y, n, d) + originY};
}
void MeasureViewState::Invalidate() const {
  if (manager) manager->Invalidate();
}
bool MeasureViewState::IsSelected(const Shape* s) const {
  return std::find(selection.begin(), selection.end(), s) != selection.end();
}

// A null shape without add just clears the selection. With notify off the caller reports the
// change itself, as SelectInRect does once for a whole batch.
void MeasureViewState::Select(Shape* s, bool notify, bool add, bool withGroup) {
  const auto before = Snapshot(selection);
  if (!add) ClearSelection();
  if (s) {
    CombinedObject* g = withGroup && s->owner ? s->owner->GroupOf(s) : nullptr;
    if (g) {
      for (Shape* m : g->members)
        if (!IsSelected(m)) selection.push_back(m);
    } else {
      // Not checked for duplicates: a caller that passes add has to test IsSelected first.
      selection.push_back(s);
    }
    Invalidate();
  }
  if (notify) NotifySelectionChanged(*this, before);
}

void MeasureViewState::SelectList(const std::vector<Shape*>& list) {
  // An empty list must get past this test, since all_of is true for it; it then clears the
  // selection, which SelectRow relies on for a row with no object.
  if (!list.empty() && std::all_of(list.begin(), list.end(), [&](Shape* s) { return IsSelected(s); })) return;
  const auto before = Snapshot(selection);
  ClearSelection();
  for (Shape* s : list)
    if (!IsSelected(s)) selection.push_back(s);
  if (!list.empty()) Invalidate();
  NotifySelectionChanged(*this, before);
}

void MeasureViewState::ClearSelection() {
  if (!selection.empty()) Invalidate();
  selection.clear();
}

void MeasureViewState::Deselect(Shape* s) {
  if (!s) return;
  // Removes every entry for s and keeps the order of the others. No event is sent; that is left to
  // the caller.
  const auto it = std::remove(selection.begin(), selection.end(), s);
  if (it == selection.end()) return;
  selection.erase(it, selection.end());
  Invalidate();
}

// ---- layer ------------------------------------------------------------------------------------------------

CLayer::CLayer(CMeasureManager* m, const char16_t* n) : defaultName(Tr("ids_noname")), manager(m) {
  if (n) SetName(n);
}

CLayer::~CLayer() { Clear(); }

WString CLayer::Name() const { return NameFromUnits(name, 64); }
void CLayer::SetName(WStringView n) {
  // The buffer is zeroed first and at most 63 units are copied, so a zero always follows the text
  // within the 64 that Name reads.
  std::fill(std::begin(name), std::end(name), 0);
  const size_t len = std::min<size_t>(n.size(), 63);
  std::copy(n.begin(), n.begin() + static_cast<std::ptrdiff_t>(len), name);
}

void CLayer::Clear() {
  // Members of groups are referred to, not owned: drop the groups first, then the objects front to back.
  combined.clear();
  for (auto& o : objects) {
    // The shape leaves the selection while it still exists. Its slot stays in the list as null
    // until the clear below.
    if (manager) manager->view.Deselect(o.get());
    o.reset();
  }
  objects.clear();
}

int CLayer::IndexOf(const Shape* s) const {
  for (size_t i = 0; i < objects.size(); ++i)
    if (objects[i].get() == s) return static_cast<int>(i);
  return -1;
}

CombinedObject* CLayer::GroupOf(const Shape* s) const {
  for (const auto& g : combined)
    if (std::find(g->members.begin(), g->members.end(), s) != g->members.end()) return g.get();
  return nullptr;
}

// Visits every group that holds s, where GroupOf stops at the first, and empties only the cached
// values.
void CLayer::DropGroupValues(const Shape* s) {
  for (auto& g : combined)
    if (std::find(g->members.begin(), g->members.end(), s) != g->members.end()) g->valueCache.clear();
}

// Takes ownership of s. It reports the new shape but does not mark the document modified;
// AddShapeToCurrentLayer does that.
void CLayer::AddShape(Shape* s) {
  s->owner = this;
  // Label bits that do not apply to this kind of object are masked out; a mix of 0 stays 0.
  if (s->labelMix) s->labelMix = MaskLabelMix(s->labelMix, s->GetObjectKind());
  objects.emplace_back(s);
  NotifyMeasureEvent(manager, 10, nullptr);
}

void CLayer::RemoveShape(Shape* s) {
  // Removing one member dissolves the whole group; the other members stay on the layer as single
  // shapes.
  if (CombinedObject* g = GroupOf(s)) {
    combined.erase(std::remove_if(combined.begin(), combined.end(), [&](const auto& c) { return c.get() == g; }),
                   combined.end());
  }
  if (manager) manager->view.Deselect(s);
  // Holds the shape until the function returns, so it is destroyed only after the list is
  // consistent again. The caller's pointer is dead from then on.
  std::unique_ptr<Shape> owned;
  for (auto it = objects.begin(); it != objects.end();) {
    if (it->get() == s) {
      owned = std::move(*it);
      it = objects.erase(it);
    } else {
      ++it;
    }
  }
}

void CLayer::DeleteShape(Shape* s) {
  if (!s) return;
  if (manager) manager->view.Deselect(s);
  RemoveShape(s);
  Invalidate();
  NotifyMeasureEvent(manager, 11, nullptr);
}

void CLayer::Invalidate() {
  if (manager) manager->Invalidate();
}

// Rows number the shapes first and then the listed groups. With shapes of kinds 1, 7 and 2 and one
// listed group, row 0 is the first shape, row 1 the third and row 2 the group. A group row returns
// null and sets *group; a row out of range leaves both null.
Shape* CLayer::GetRowObject(int row, CombinedObject** group) const {
  if (group) *group = nullptr;
  if (row < 0) return nullptr;
  int r = 0;
  for (const auto& o : objects) {
    const int k = o->GetObjectKind();
    // These kinds take no row. GetRowCount has the same test, and the two must change together or
    // rows and count drift apart.
    if (k == 7 || k == 15 || k == 18) continue;
    if (r++ == row) return o.get();
  }
  for (const auto& g : combined) {
    if (!g->type || !g->listed) continue;
    if (r++ == row) {
      if (group) *group = g.get();
      return nullptr;
    }
  }
  return nullptr;
}

int CLayer::GetRowCount() const {
  int r = 0;
  for (const auto& o : objects) {
    const int k = o->GetObjectKind();
    if (k != 7 && k != 15 && k != 18) ++r;
  }
  for (const auto& g : combined)
    if (g->type && g->listed) ++r;
  return r;
}

void CLayer::SelectRow(int row) {
  if (!manager) return;
  CombinedObject* g = nullptr;
  Shape* s = GetRowObject(row, &g);
  MeasureViewState& v = manager->view;
  if (s) {
    if (v.selectionEnabled && !v.IsSelected(s)) v.Select(s, true, false, true);
    return;
  }
  // A group row selects its members; a row out of range passes an empty list and so clears the
  // selection.
  if (v.selectionEnabled) v.SelectList(g ? g->members : std::vector<Shape*>{});
}

void CLayer::SelectAll() {
  if (!manager) return;
  MeasureViewState& v = manager->view;
  const auto before = Snapshot(v.selection);
  // Cleared directly, not through ClearSelection, so that nothing is repainted when all shapes
  // were selected already.
  v.selection.clear();
  for (const auto& o : objects) v.selection.push_back(o.get());
  if (Snapshot(v.selection) != before) {
    NotifyMeasureEvent(manager, 14, v.view);
    if (!v.selection.empty()) NotifyMeasureEvent(manager, 15, nullptr);
    v.Invalidate();
  }
}

void CLayer::SelectInRect(RECT rc, bool add) {
  if (!manager) return;
  MeasureViewState& v = manager->view;
  const auto before = Snapshot(v.selection);
  if (!add && !v.selection.empty()) v.Select(nullptr, true, false, true);
  // The rectangle comes in client pixels, while shapes are tested in image coordinates.
  const POINT a = v.ClientToImage({rc.left, rc.top}), b = v.ClientToImage({rc.right, rc.bottom});
  const RECT img{a.x, a.y, b.x, b.y};
  for (const auto& o : objects)
    if (o->IsInsideRect(img) && !v.IsSelected(o.get())) v.Select(o.get(), false, true, true);
  NotifySelectionChanged(v, before);
}

void CLayer::DeleteSelection(bool cut) {
  if (!manager) return;
  MeasureViewState& v = manager->view;
  if (v.selection.empty()) return;
  // Cutting, record mode or a held Shift key skips the question.
  if (!cut && !Settings().recordMode && !MeasureHost().IsKeyDown(VK_SHIFT) &&
      AfxMessageBox(Tr("ids_removeitem"), MB_YESNO | MB_ICONQUESTION) != IDYES)
    return;
  manager->CallModified();
  // A copy, because RemoveShape takes each shape out of v.selection while the loop below runs.
  const std::vector<Shape*> sel = v.selection;
  if (cut) CopyShapesToClipboard(sel, manager->ownerWindow);
  if (visible) manager->Invalidate();
  // Positions are taken before anything is removed: deleting the shapes at 1 and 3 reports 1 and
  // 3, where looking up the second one later would give 2.
  std::vector<int32_t> positions;
  for (Shape* s : sel) positions.push_back(IndexOf(s));
  MeasureEventRows rows;
  rows.count = static_cast<int32_t>(sel.size());
  rows.layer = manager->LayerIndexOf(this);
  // Points into the local vector, so a listener may use it only during the call.
  rows.rows = positions.data();
  // Has to run before the removal, which frees the shapes.
  if (Settings().recordMode && !cut) AppendMeasurementsToFile(sel);
  for (Shape* s : sel) RemoveShape(s);
  v.selection.clear();
  manager->Invalidate();
  NotifyMeasureEvent(manager, 11, &rows);
}

bool CLayer::DeleteRows(const std::vector<int>& rowList) {
  // Rows become pointers before the first removal, since the numbers shift after it. Group rows
  // yield null here and are skipped.
  std::vector<Shape*> list;
  for (int r : rowList)
    if (Shape* s = GetRowObject(r, nullptr)) list.push_back(s);
  // False means that no row named a shape; a declined question below still returns true.
  if (list.empty()) return false;
  if (!Settings().recordMode && !MeasureHost().IsKeyDown(VK_SHIFT) &&
      AfxMessageBox(Tr("ids_removeitem"), MB_YESNO | MB_ICONQUESTION) != IDYES)
    return true;
  if (manager) manager->CallModified();
  for (Shape* s : list) {
    if (manager) manager->view.Deselect(s);
    RemoveShape(s);
  }
  Invalidate();
  NotifyMeasureEvent(manager, 11, nullptr);
  return true;
}

// ---- manager ----------------------------------------------------------------------------------------------

CMeasureManager::CMeasureManager(HWND owner, ModifiedCallback onModified)
    : ownerWindow(owner), modifiedCallback(std::move(onModified)) {
  view.view = owner;
  view.manager = this;
  Reset();
  // Registered last, so FindMeasureManager does not yet find this manager while Reset sends event
  // 1.
  ManagerList().push_back(this);
}

CMeasureManager::~CMeasureManager() {
  // The measurements are written while the layers still exist; Clear below frees them.
  if (Settings().recordMode) {
    std::vector<Shape*> all;
    for (const auto& l : layers)
      for (const auto& o : l->objects) all.push_back(o.get());
    if (!all.empty()) AppendMeasurementsToFile(all);
  }
  Clear();
  // Clear comes before this, so a listener can still look the manager up during event 0.
  ManagerList().remove(this);
  if (g_cachedManager == this) g_cachedManager = nullptr, g_cachedWindow = nullptr;
}

// Resets fields only and leaves the layers and the selection alone; Clear empties those.
void CMeasureManager::Reset() {
  currentLayer = nullptr;
  currentIndex = -1;
  imageRect = RECT{};
  headerValue = 0;
  resolution = 0;
  NotifyMeasureEvent(this, 1, this);
}

void CMeasureManager::Clear() {
  if (CurrentPanesManager() == this) CurrentPanesManager() = nullptr;
  // Sent first, while listeners can still reach the layers and shapes.
  NotifyMeasureEvent(this, 0, this);
  currentLayer = nullptr;
  currentIndex = -1;
  // The selection is emptied before the layers go, so it never points at freed shapes.
  view.selection.clear();
  while (!layers.empty()) layers.pop_back();
  view.selectionEnabled = 0;
  view.currentSelected = -1;
  view.activePart = -1;
}

int CMeasureManager::LayerIndexOf(const CLayer* l) const {
  for (size_t i = 0; i < layers.size(); ++i)
    if (layers[i].get() == l) return static_cast<int>(i);
  return -1;
}

void CMeasureManager::CallModified() {
  modified = true;
  if (modifiedCallback) modifiedCallback(ownerWindow);
}

void CMeasureManager::Invalidate() {
  MeasureHost().Invalidate(ownerWindow);
  // Tells LayoutLabels that there is work to do.
  redrawPending = true;
}

CLayer* CMeasureManager::NewLayer(const char16_t* name) {
  layers.push_back(std::make_unique<CLayer>(this, name));
  CLayer* l = layers.back().get();
  // The layer is in the list by now, but not current yet; SetCurrentLayer sends its own event
  // afterwards. The pointer's address is valid only during the call.
  NotifyMeasureEvent(this, 5, &l);
  SetCurrentLayer(static_cast<int>(layers.size()) - 1);
  return l;
}

bool CMeasureManager::DeleteLayer(int index, bool ask) {
  if (layers.empty()) {
    if (ask) AfxMessageBox(Tr("ids_only1layer"), MB_OK | MB_ICONERROR);
    return false;
  }
  if (index < 0 || index >= static_cast<int>(layers.size())) return false;
  // The current layer cannot be deleted, so currentLayer never points to a freed one here.
  if (index == currentIndex) {
    if (ask) AfxMessageBox(Tr("ids_removecurrent"), MB_OK | MB_ICONERROR);
    return false;
  }
  if (ask && AfxMessageBox(Tr("ids_removelayer"), MB_YESNO | MB_ICONQUESTION) != IDYES) return false;
  if (layers[static_cast<size_t>(index)]->visible) Invalidate();
  layers.erase(layers.begin() + index);
  // Keeps the index on the same layer: with 3 current, deleting 1 makes it 2. The currentLayer
  // pointer does not change, since erasing moves only the owning pointers.
  if (index < currentIndex) --currentIndex;
  int32_t deleted = index;
  NotifyMeasureEvent(this, 6, &deleted);
  CallModified();
  return true;
}

void CMeasureManager::SetCurrentLayer(int index) {
  if (index == currentIndex) return;
  const int32_t old = currentIndex;
  if (currentLayer) {
    // Deselects, with its event, while the old layer is still current.
    view.Select(nullptr, true, false, false);
    Invalidate();
  }
  if (index >= 0 && index < static_cast<int>(layers.size())) {
    currentIndex = index;
    currentLayer = layers[static_cast<size_t>(index)].get();
    // The current layer is made visible, and ToggleLayerVisible refuses its index, so it cannot be
    // hidden there.
    currentLayer->visible = 1;
  } else {
    // An index out of range, such as -1, leaves no current layer.
    currentIndex = -1;
    currentLayer = nullptr;
  }
  Invalidate();
  CallModified();
  int32_t change[2] = {old, currentIndex};
  NotifyMeasureEvent(this, 8, change);
}

void CMeasureManager::ToggleLayerVisible(int index) {
  if (index < 0 || index >= static_cast<int>(layers.size()) || index == currentIndex) return;
  CLayer* l = layers[static_cast<size_t>(index)].get();
  l->visible = l->visible ? 0 : 1;
  Invalidate();
  CallModified();
  int32_t i = index;
  NotifyMeasureEvent(this, 7, &i);
}

void CMeasureManager::SetResolution(double r) {
  resolution = r;
  Invalidate();
  NotifyMeasureEvent(this, 3, this);
}

void CMeasureManager::SetImageRect(const RECT& r) {
  // An empty or inverted rectangle is ignored and the former one stays.
  if (r.right <= r.left || r.bottom <= r.top) return;
  imageRect = r;
  NotifyMeasureEvent(this, 4, &imageRect);
}

void CMeasureManager::SetImage(const void* dib) {
  image = dib;
  for (auto& l : layers)
    for (auto& o : l->objects) {
      // Statistics and script results belong to the previous image, so they are dropped for shapes
      // on all layers, hidden ones included.
      o->stats.count = -1;
      o->scriptCache.clear();
    }
  NotifyMeasureEvent(this, 22, this);
}

int CMeasureManager::GetShapeCount() const {
  int n = 0;
  for (const auto& l : layers) n += static_cast<int>(l->objects.size());
  return n;
}

// Takes ownership either way: without a current layer the shape is deleted, so the caller must not
// use s afterwards unless it knows there is one.
void CMeasureManager::AddShapeToCurrentLayer(Shape* s) {
  if (!currentLayer) {
    delete s;
    return;
  }
  currentLayer->AddShape(s);
  CallModified();
}

void CMeasureManager::Draw(GdiDC& dc, bool output, int fontSize, int fontWeight) {
  if (dc.clip.IsRectEmpty()) return;
  const COLORREF oldText = dc.GetTextColor();
  if (output) {
    LOGFONTW lf = DefaultLabelFont();
    // A negative height asks GDI for the character height in pixels: 12 points at 96 DPI give -(12
    // * 96 / 72) = -16.
    lf.lfHeight = -MulDiv(fontSize, ScreenDpiY(), 72);
    lf.lfWeight = fontWeight == 1 ? FW_BOLD : fontWeight == 2 ? FW_HEAVY : FW_NORMAL;
    // Set only while this call draws for output and reset at the end, so screen drawing does not
    // see it.
    outputLabelFont = lf;
  }
  for (const auto& l : layers) {
    // Output includes hidden layers; the screen leaves them out and is the only one to get
    // selection handles.
    if (!output && !l->visible) continue;
    for (const auto& o : l->objects) {
      o->DrawGdi(dc, output);
      if (!output && view.selectionEnabled && view.IsSelected(o.get())) o->DrawHandlesGdi(dc);
    }
  }
  dc.SetTextColor(oldText);
  outputLabelFont.reset();
}

void CMeasureManager::DrawD2D(D2DTarget& rt) {
  for (const auto& l : layers) {
    if (!l->visible) continue;
    for (const auto& o : l->objects) {
      o->DrawD2D(rt, false);
      if (view.selectionEnabled && view.IsSelected(o.get())) o->DrawHandlesD2D(rt);
    }
  }
}

void CMeasureManager::LayoutLabels(bool d2d) {
  if (!redrawPending) return;
  // Cleared before the layout, so that an Invalidate during it asks for another pass.
  redrawPending = false;
  if (Settings().astronomy || !currentLayer) return;
  // Operations issued here are thrown away; the context only gives the labels a selected font to
  // be laid out with.
  ShapeDrawing scratch;
  GdiDC dc(scratch);
  dc.SelectFont(GdiFont{DefaultLabelFont()});
  for (const auto& o : currentLayer->objects) {
    if (d2d)
      o->LayoutLabelD2D();
    else
      o->LayoutLabelGdi(dc);
  }
}

Shape* CMeasureManager::HitShape(POINT p) const {
  if (!currentLayer) return nullptr;
  for (auto it = currentLayer->objects.rbegin(); it != currentLayer->objects.rend(); ++it)
    if ((*it)->HitTest(p)) return it->get();
  return nullptr;
}

Shape* CMeasureManager::HitLabel(POINT client, int& label) const {
  if (!currentLayer || !currentLayer->visible) return nullptr;
  for (auto it = currentLayer->objects.rbegin(); it != currentLayer->objects.rend(); ++it) {
    if (!(*it)->HasLabel()) continue;
    if ((*it)->HitTestLabel(client, label)) return it->get();
  }
  return nullptr;
}

Shape* CMeasureManager::IsSelected(const Shape* s) const {
  return view.IsSelected(s) ? const_cast<Shape*>(s) : nullptr;
}

void CMeasureManager::SelectShape(Shape* s, bool add, bool withGroup) {
  // A shape that is already selected changes nothing, even without add, so a selection of several
  // stays whole when one of them is picked again.
  if (currentLayer && !view.IsSelected(s)) view.Select(s, true, add, withGroup);
}

void CMeasureManager::ClearSelection() {
  if (currentLayer && !view.selection.empty()) view.Select(nullptr, true, false, false);
}

void CMeasureManager::EnableSelection() {
  view.selectionEnabled = 1;
  if (!view.selection.empty()) Invalidate();
}

bool CMeasureManager::MoveSelection(POINT offset, UINT flags) {
  if (!currentLayer || view.selection.empty()) return false;
  // Works on a copy, so the loop holds even if moving a shape alters the selection.
  const std::vector<Shape*> sel = view.selection;
  for (Shape* s : sel) s->MoveBy(offset, flags);
  return true;
}

void CMeasureManager::CommitSelectionEdit() {
  const std::vector<Shape*> sel = view.selection;
  // A single shape gets true as second argument; with two or more each gets false, and one event
  // 12 with their count follows for all.
  for (Shape* s : sel) s->NotifyChanged(false, sel.size() == 1);
  if (sel.size() >= 2) {
    MeasureEventRows rows;
    rows.count = static_cast<int32_t>(sel.size());
    rows.layer = -1;
    CallMeasureEventCallback(12, ownerWindow, &rows);
  }
}

int CMeasureManager::GetCurrentGeometry(ShapeGeometry& g) const {
  // Cleared first, so g is empty, not stale, when -1 is returned.
  g.Clear();
  const int i = view.currentSelected;
  // currentSelected is an index into the selection, which can shrink without it being updated,
  // hence the range test.
  if (i < 0 || i >= static_cast<int>(view.selection.size())) return -1;
  view.selection[static_cast<size_t>(i)]->GetGeometry(g);
  return i;
}
