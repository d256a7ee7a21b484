/*
 * Turns mouse and key input into new measurement objects and into edits of existing ones, with one
 * tool instance chosen by the current measurement type. A placing tool checks the press with
 * BeginPress, gets an object, hands it to the current layer through Adopt, follows the mouse with
 * TrackPoint and ends with Finish or Drop. Between those steps the tool holds a plain pointer to
 * the object, so ForgetShape has to clear it when the object goes away. The select tool keeps its
 * drag in globals that begin with the press, advance with each move and are reset on release. All
 * views share these tools and globals, so there is one current type and one drag at a time.
 */
#include "measure/tools.h"

#include <algorithm>
#include <map>

#include "measure/manager.h"
#include "measure/meaobj.h"
#include "measure/angle.h"
#include "measure/circle.h"
#include "measure/line2.h"
#include "measure/point.h"
#include "measure/poly.h"
#include "measure/rect.h"
#include "measure/shape.h"
#include "measure/text.h"
#include "widgets/msgbox.h"

namespace {

// Type 1 is the select tool, the state to which a right click with nothing under construction
// returns.
int g_meaType = 1;
// The view in which an object is being built; Adopt sets it, and Finish, Drop and ForgetShape
// clear it together with the tool's object.
HWND g_constructionWindow = nullptr;

// The map is a local static, built on the first call, so makers can be registered from static
// initialisers of other source files regardless of their order.
std::map<int, ToolObjectMaker>& Makers() {
  static std::map<int, ToolObjectMaker> m;
  return m;
}

bool InClient(HWND view, POINT p) { return IsPointInClient(view, p); }

// ---- placing tools ----------------------------------------------------------------------------------------

class CPointTool final : public CTool {
 public:
  // One press both places and completes the point, so Adopt is told that nothing is under
  // construction and the tool holds no object between presses.
  void OnLButtonDown(HWND view, UINT, POINT p) override {
    CMeasureManager* m;
    POINT img;
    if (!BeginPress(view, p, m, img)) return;
    Shape* s = MakeToolObject(2, img);
    Adopt(m, s, view, false);
    FinishShape(s, true);
    object = nullptr;
  }
  void OnMouseMove(HWND view, UINT, POINT p) override {
    if (InClient(view, p) && IsPointInImage(p, view)) SetMeasureCursor();
  }
};

// The shared move of the click tools, the rectangle tool and the text tool.
class CMoveTrackingTool : public CTool {
 public:
  void OnMouseMove(HWND view, UINT flags, POINT p) override {
    // A position outside the client area or the image is skipped, so the object keeps the last
    // point tracked inside the image.
    if (!InClient(view, p) || !IsPointInImage(p, view)) return;
    SetMeasureCursor();
    if (!object) return;
    POINT img = p;
    ClientToImagePoint(img, view);
    object->TrackPoint(img, flags);
    RedrawShape(object);
  }
};

// One click per point: the angle, circle and three-point line tools.
class CClickTool final : public CMoveTrackingTool {
 public:
  void OnLButtonDown(HWND view, UINT flags, POINT p) override {
    CMeasureManager* m;
    POINT img;
    if (!BeginPress(view, p, m, img)) return;
    if (object) {
      // While AddPoint returns true the object stays under construction; false completes it.
      if (object->AddPoint(img, flags))
        RedrawShape(object);
      else
        Finish();
      return;
    }
    // The current type decides what is made, as this class serves several tools and many object
    // types.
    Adopt(m, MakeToolObject(CurrentMeaType(), img), view, true);
  }
  // Parallels through any points end with the right button: the point under the mouse goes, and the object
  // stays when its base line and at least one point remain.
  void OnRButtonDown(HWND view, UINT flags, POINT p) override {
    // The cast gives null both for no object and for an object of another class, and both go to
    // the base handling.
    auto* l = dynamic_cast<Line2*>(object);
    if (!l || l->lineKind != PARALLELANY) return CTool::OnRButtonDown(view, flags, p);
    if (!l->anyPoints.empty()) l->anyPoints.pop_back();
    // The first two entries are the base line. Four entries before the click leave three and the
    // object is kept; three leave two and it is dropped.
    if (l->anyPoints.size() > 2) {
      l->NotifyChanged(false, true);
      Finish();
    } else {
      Drop(FindMeasureManager(view));
    }
  }
};

// Two clicks: the second finishes the object where the last move put its corner. An object that no move has
// given an extent yet is not finished as a line of no length: a second press at its first point (a stray
// click, the second press of a double click) leaves it under construction, and one elsewhere gives the corner.
class CRectTool final : public CMoveTrackingTool {
 public:
  void OnLButtonDown(HWND view, UINT flags, POINT p) override {
    CMeasureManager* m;
    POINT img;
    if (!BeginPress(view, p, m, img)) return;
    if (object) {
      if (object->pt1 == object->pt2) {
        // After a first press at (100, 100), another at (100, 100) changes nothing, while one at
        // (260, 200) becomes the second corner and finishes the object.
        if (img == object->pt1) return;
        object->TrackPoint(img, flags);
      }
      Finish();
      return;
    }
    Adopt(m, MakeToolObject(CurrentMeaType(), img), view, true);
  }
};

// The first press sets one corner and the second the other, after which the text is asked for. The
// object is already in the layer while the dialog is open, so it has to be deleted again when no
// text results.
class CTextTool final : public CMoveTrackingTool {
 public:
  void OnLButtonDown(HWND view, UINT flags, POINT p) override {
    CMeasureManager* m;
    POINT img;
    if (!BeginPress(view, p, m, img)) return;
    if (!object) {
      Adopt(m, new Text(img), view, true);
      return;
    }
    // Finish clears the tool's object, so the pointer is kept for the dialog step.
    Shape* s = object;
    s->TrackPoint(img, flags | kEditStep);
    Finish();
    // The view is looked up again after finishing; if it has no manager any more, neither the
    // object nor m may be touched.
    if (!FindMeasureManager(view)) return;
    auto* t = static_cast<Text*>(s);
    if (!t->EditWithDialog() || t->text.empty()) {
      if (m->currentLayer) m->currentLayer->DeleteShape(s);
    }
  }
};

// ---- the select tool ----------------------------------------------------------------------------------------

SelectDrag g_drag;
// True from a press to its release; without it a mouse move just picks the cursor.
bool g_buttonDown = false;
// Set just for hosts that paint overlays themselves; the draw methods below show the band while it
// is true.
bool g_bandShown = false;

// The band is in client coordinates, not image ones. A drag from (880, 580) up to (20, 20) still
// gives left 20 and right 880.
RECT BandRect() {
  return NormalizeRect(RECT{g_drag.bandAnchor.x, g_drag.bandAnchor.y, g_drag.bandEnd.x, g_drag.bandEnd.y});
}

// A press is tested against the handles of a single selected object, then shapes, then labels, and
// otherwise starts a rubber band. The state chosen there decides what the moves and the release
// do.
class CSelectTool final : public CTool {
 public:
  void OnLButtonDown(HWND view, UINT flags, POINT p) override {
    if (!InClient(view, p)) return;
    CMeasureManager* m = FindMeasureManager(view);
    if (!m) return;
    const POINT img = m->view.ClientToImage(p);
    MeasureViewState& v = m->view;
    g_drag.state = DragIdle;
    bool done = false;
    if (m->currentLayer && v.selection.size() == 1) {
      g_drag.handle = static_cast<uint32_t>(v.selection[0]->HandleAtPoint(img, true));
      if (g_drag.handle) {
        g_drag.state = DragHandle;
        v.selection[0]->BeginHandleDrag(static_cast<int>(g_drag.handle), flags);
        done = true;
      }
    }
    if (!done) {
      if (Shape* s = m->HitShape(img)) {
        // With Ctrl, a grouped shape is selected without starting a drag, and an ungrouped one is
        // selected just when one of its parts is hit, which can then be dragged.
        if ((flags & MK_CONTROL) && m->currentLayer) {
          const auto before = v.selection;
          v.ClearSelection();
          v.activePart = -1;
          if (m->currentLayer->GroupOf(s)) {
            v.selection.push_back(s);
          } else {
            v.activePart = s->HitTestPart(img);
            if (v.activePart >= 0) v.selection.push_back(s);
          }
          // Sorted copies are compared, so the same shapes in another order do not count as a
          // change and send no events.
          auto a = before, b = v.selection;
          std::sort(a.begin(), a.end());
          std::sort(b.begin(), b.end());
          if (a != b) {
            NotifyMeasureEvent(m, 14, view);
            if (!v.selection.empty()) NotifyMeasureEvent(m, 15, nullptr);
          }
          v.Invalidate();
          if (v.activePart >= 0) g_drag.state = DragPart;
        } else {
          g_drag.state = DragMove;
          // A shape that is already selected leaves the selection alone, so several objects can be
          // dragged by pressing on one of them.
          if (!v.IsSelected(s)) m->SelectShape(s, (flags & MK_SHIFT) != 0, true);
        }
      } else {
        int label = 0;
        if (Shape* ls = m->HitLabel(p, label)) {
          g_drag.label = label;
          g_drag.state = DragLabel;
          if (!v.IsSelected(ls)) m->SelectShape(ls, false, false);
        } else {
          if (!(flags & MK_SHIFT)) m->ClearSelection();
          g_drag.state = DragBand;
        }
      }
    }
    // These are set for all outcomes of the press. The last position is in image coordinates for
    // measuring offsets, the band in client coordinates for drawing.
    g_drag.lastImage = img;
    g_drag.pressFlags = flags;
    g_drag.bandAnchor = g_drag.bandEnd = p;
    g_buttonDown = true;
    MeasureHost().SetCapture(view);
  }

  void OnMouseMove(HWND view, UINT, POINT p) override {
    if (!InClient(view, p)) return;
    CMeasureManager* m = FindMeasureManager(view);
    if (!m) return;
    const POINT img = m->view.ClientToImage(p);
    MeasureViewState& v = m->view;
    if (!g_buttonDown) {
      // The tests run in the same order as in the press, so the cursor shows what a press would
      // take hold of.
      if (m->currentLayer && v.selection.size() == 1) {
        const int h = v.selection[0]->HandleAtPoint(img, true);
        if (h) {
          MeasureHost().SetCursor(v.selection[0]->GetHandleCursor(h));
          return;
        }
      }
      int label = 0;
      if (m->HitShape(img))
        MeasureHost().SetCursor(CursorMove);
      else if (m->HitLabel(p, label))
        MeasureHost().SetCursor(CursorLabel);
      else
        MeasureHost().SetCursor(CursorArrow);
      return;
    }
    if (g_drag.state == DragBand) {
      if (MeasureHost().PaintsOverlays(view)) {
        g_bandShown = true;
        m->Invalidate();
      } else {
        // Drawing the same focus rectangle again removes it, so the old band is drawn once more
        // before its end moves and the new one is drawn. On the first move the band is still empty
        // and there is nothing to remove.
        if (!BandRect().IsRectEmpty()) MeasureHost().DrawFocusRectOnWindow(view, BandRect());
        g_drag.bandEnd = p;
        MeasureHost().DrawFocusRectOnWindow(view, BandRect());
      }
      g_drag.bandEnd = p;
      return;
    }
    // The offset is counted from the last handled move, not from the press: going from (100, 150)
    // to (160, 250) moves the selection by (60, 100).
    const POINT off{img.x - g_drag.lastImage.x, img.y - g_drag.lastImage.y};
    switch (g_drag.state) {
      case DragMove:
        m->MoveSelection(off, g_drag.pressFlags);
        MeasureHost().SetCursor(CursorMove);
        break;
      case DragPart:
        if (m->currentLayer && v.activePart >= 0 && !v.selection.empty())
          v.selection[0]->MovePart(off, v.activePart, g_drag.pressFlags);
        MeasureHost().SetCursor(CursorMove);
        break;
      case DragLabel:
        // Zero offsets are left out; a zero offset with label -1 is the call that ends a label
        // drag.
        if ((off.x || off.y) && v.selection.size() == 1) v.selection[0]->MoveLabelBy(off, g_drag.label);
        MeasureHost().SetCursor(CursorLabel);
        break;
      case DragHandle: {
        // The loop runs over a copy, so it stays valid if moving a handle changes the selection. A
        // handle gets the absolute image point, unlike the other drags, which get an offset.
        const std::vector<Shape*> sel = v.selection;
        for (Shape* s : sel) s->MoveHandle(static_cast<int>(g_drag.handle), img, g_drag.pressFlags);
        if (!sel.empty()) MeasureHost().SetCursor(sel.back()->GetHandleCursor(static_cast<int>(g_drag.handle)));
        break;
      }
      default: break;
    }
    // Without this step each move would add the earlier distance again. Moves outside the client
    // area return before it, so the next one inside covers the skipped distance in one offset.
    g_drag.lastImage = img;
    g_drag.bandEnd = p;
  }

  // CancelAll calls this as well, possibly with no button down; in the idle state it just resets
  // the flags and gives up the capture.
  void OnLButtonUp(HWND view, UINT, POINT) override {
    CMeasureManager* m = FindMeasureManager(view);
    if (g_drag.state == DragBand) {
      // Cleared before the repaint is asked for, so that the next paint no longer shows the band.
      g_bandShown = false;
      const RECT band = BandRect();
      if (!band.IsRectEmpty() && m) {
        if (MeasureHost().PaintsOverlays(view))
          m->Invalidate();
        else
          MeasureHost().DrawFocusRectOnWindow(view, band);
      }
      if (m && m->currentLayer) m->currentLayer->SelectInRect(band, true);
    }
    if (g_drag.state != DragIdle && m) m->Invalidate();
    // The edit is committed once per drag, here on release, and not on each move.
    if (m && m->currentLayer &&
        (g_drag.state == DragMove || g_drag.state == DragHandle || g_drag.state == DragPart))
      m->CommitSelectionEdit();
    if (m && m->currentLayer && g_drag.state == DragLabel && m->view.selection.size() == 1)
      m->view.selection[0]->MoveLabelBy(POINT{0, 0}, -1);
    g_buttonDown = false;
    // The state is reset after the checks above, which all read it.
    g_drag.state = DragIdle;
    if (MeasureHost().GetCapture() == view) MeasureHost().ReleaseCapture();
  }

  void DrawGdi(GdiDC& dc) override {
    if (g_bandShown && !BandRect().IsRectEmpty()) dc.DrawFocusRect(BandRect());
  }
  void DrawD2D(D2DTarget& rt) override {
    if (!g_bandShown || BandRect().IsRectEmpty()) return;
    const RECT b = BandRect();
    rt.SetColor({1, 1, 1, 1});
    rt.DrawRectangle(ToD(POINT{b.left, b.top}), ToD(POINT{b.right, b.bottom}), 1.0);
  }
};

CTool g_baseTool;
CSelectTool g_selectTool;
CPointTool g_pointTool;
// One class, but separate instances: each holds its own unfinished object. A new placing instance
// must also be listed in PlacingTools, or cancelling and forgetting will pass it by.
CClickTool g_angleTool, g_circleTool, g_line2Tool, g_line3pTool, g_hline3pTool, g_vline3pTool;
CRectTool g_rectTool;
CTextTool g_textTool;

}  // namespace

// PtInRect leaves out the right and bottom edges: in a client area 1000 wide, x may be 0 to 999.
bool IsPointInClient(HWND view, POINT p) {
  RECT rc;
  return MeasureHost().GetClientRect(view, rc) && PtInRect(rc, p);
}

SelectDrag& SelectToolDrag() { return g_drag; }
bool SelectToolButtonDown() { return g_buttonDown; }
bool SelectToolBandShown() { return g_bandShown; }

// Registering a type again replaces its maker. Types named in the switch of MakeToolObject never
// reach this map.
void RegisterToolObject(int meaType, ToolObjectMaker make) { Makers()[meaType] = std::move(make); }
// The caller owns the new object until it passes it to Adopt. A type with neither a case nor a
// maker gives null, which Adopt accepts.
Shape* MakeToolObject(int meaType, POINT at) {
  switch (meaType) {
    case 2: return new Point(at);
    case 3: case 4: return new Angle(meaType == 4, at);
    case 5: return new Rect(3, at);
    case 6: return new Rect(0, at);
    case 7: return new Rect(2, at);
    case 19: return new Rect(4, at);
    case 20: return new Rect(5, at);
    case 26: return new Rect(6, at);
    case 27: return new Rect(7, at);
    case 28: return new Rect(8, at);
    case 29: return new Rect(9, at);
    case 12: return new Circle(ARC, at);
    case 13: return new Circle(CIRCLE1, at);
    case 14: return new Circle(CIRCLE2, at);
    case 15: return new Circle(CIRCLE3, at);
    case 16: return new Circle(ANNULUS, at);
    case 17: return new Circle(ANNULUS3, at);
    case 21: return new Circle(TWOCIRCLE3, at);
    case 22: return new Circle(TWOCIRCLE1, at);
    case 36: return new Circle(CIRCLEHOLLOWNESS, at);
    case 10: return new Line2(PARALLEL2, at);
    case 11: return new Line2(VERTICAL4, at);
    case 18: return new Line2(VERTICAL3, at);
    case 23: return new Line2(PARALLEL4, at);
    case 35: return new Line2(PROFILEDEGREE, at);
    case 38: return new Line2(FLATNESSRATIO, at);
    case 39: return new Line2(PARALLELANY, at);
    default: break;
  }
  auto it = Makers().find(meaType);
  return it == Makers().end() ? nullptr : it->second(meaType, at);
}

int& CTool::CurrentMeaType() { return g_meaType; }
HWND& CTool::ConstructionWindow() { return g_constructionWindow; }

namespace {
CTool* PolyTool() { return &PolyToolInstance(); }
}  // namespace

CTool& CTool::ToolFor(int t) {
  switch (t) {
    case 1: return g_selectTool;
    case 2: return g_pointTool;
    case 3: case 4: return g_angleTool;
    case 5: case 6: case 7: case 19: case 20: case 26: return g_rectTool;
    case 9: return g_textTool;
    case 10: case 11: case 18: case 23: case 35: case 38: case 39: return g_line2Tool;
    case 12: case 13: case 14: case 15: case 16: case 17: case 21: case 22: case 36: return g_circleTool;
    // Types 27 to 29 make Rect objects like the rectangle tool's, but they take a click for each
    // point and therefore use the click tools.
    case 27: return g_line3pTool;
    case 28: return g_vline3pTool;
    case 29: return g_hline3pTool;
    case 40: return MeaobjTool();
    // Types from 1 to 40 without a case, such as 8 or 34, go to the poly tool; numbers outside
    // that range get the base tool, whose left press does nothing.
    default: return t >= 1 && t <= 40 ? *PolyTool() : g_baseTool;
  }
}
CTool& CTool::FindTool() { return ToolFor(g_meaType); }

namespace {
// The tools whose unfinished object a cancel removes, in their order.
std::vector<CTool*> PlacingTools() {
  // The point tool is absent because it never keeps an object after its press.
  return {&g_angleTool, &g_rectTool, PolyTool(), &g_textTool, &g_line2Tool, &g_circleTool,
          &g_line3pTool, &g_hline3pTool, &g_vline3pTool, &MeaobjTool()};
}
}  // namespace

// The shape is compared by address and never read. Had a tool kept the pointer, its next move
// would call TrackPoint on an object that is gone.
void CTool::ForgetShape(const Shape* s) {
  std::vector<CTool*> all = PlacingTools();
  all.push_back(&g_pointTool);
  all.push_back(&g_selectTool);
  all.push_back(&g_baseTool);
  for (CTool* t : all)
    if (t->object == s) {
      t->object = nullptr;
      g_constructionWindow = nullptr;
    }
}

void CTool::CancelAll(CMeasureManager* m) {
  if (!m || !m->currentLayer) return;
  g_selectTool.OnLButtonUp(m->ownerWindow, kEditCancel, POINT{0, 0});
  g_pointTool.object = nullptr;
  // The tools are shared by all views, so an unfinished object is deleted just when it lies in
  // this manager's current layer.
  for (CTool* t : PlacingTools())
    if (t->object && m->currentLayer->IndexOf(t->object) >= 0) m->currentLayer->DeleteShape(t->object);
}

bool CTool::IsPointInImage(POINT client, HWND view) {
  CMeasureManager* m = FindMeasureManager(view);
  if (!m) {
    MeasureHost().SetCursor(CursorArrow);
    return false;
  }
  const POINT p = m->view.ClientToImage(client);
  const RECT& r = m->imageRect;
  // Both edges count as inside, unlike in IsPointInClient: an image rectangle ending at 999
  // accepts x = 999.
  if (p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom) return true;
  MeasureHost().SetCursor(CursorArrow);
  return false;
}

// A press outside the client area is refused silently, one outside the image with a beep. The two
// outputs may be used just when the result is true.
bool CTool::BeginPress(HWND view, POINT client, CMeasureManager*& m, POINT& image) {
  if (!InClient(view, client)) return false;
  m = FindMeasureManager(view);
  if (!IsPointInImage(client, view)) {
    MessageBeep(MB_ICONWARNING);
    return false;
  }
  if (!m) return false;
  image = m->view.ClientToImage(client);
  return true;
}

void CTool::Adopt(CMeasureManager* m, Shape* s, HWND view, bool constructing) {
  // Adopt takes over the shape in all cases: with no current layer it is deleted here and the tool
  // stays idle.
  if (!s || !m->currentLayer) {
    delete s;
    return;
  }
  // Set before the shape joins the layer, so IsShapeBeingEdited already answers true for whatever
  // the adding calls.
  if (constructing) {
    object = s;
    g_constructionWindow = view;
  }
  m->AddShapeToCurrentLayer(s);
  if (!m->view.IsSelected(s)) m->view.Select(s, true, false, false);
}

void CTool::Finish() {
  // The tool lets go of the object before FinishShape runs, so by then it no longer counts as
  // under construction and a cancel cannot delete it.
  Shape* s = object;
  g_constructionWindow = nullptr;
  object = nullptr;
  FinishShape(s, true);
}

void CTool::Drop(CMeasureManager* m) {
  Shape* s = object;
  object = nullptr;
  g_constructionWindow = nullptr;
  if (s && m && m->currentLayer) m->currentLayer->DeleteShape(s);
}

void CTool::OnLButtonDown(HWND, UINT, POINT) {}
void CTool::OnLButtonUp(HWND, UINT, POINT) {}
void CTool::OnMouseMove(HWND, UINT, POINT) {}
void CTool::OnRButtonUp(HWND, UINT, POINT) {}
void CTool::DrawD2D(D2DTarget&) {}
void CTool::DrawGdi(GdiDC&) {}

// The first right click removes an unfinished object and keeps the tool; with nothing under
// construction it clears the selection and returns to the select tool.
void CTool::OnRButtonDown(HWND view, UINT, POINT) {
  CMeasureManager* m = FindMeasureManager(view);
  if (object) {
    Drop(m);
    return;
  }
  if (m) m->ClearSelection();
  g_meaType = 1;
}

bool CTool::OnKeyDown(HWND view, UINT vk, UINT repeat, UINT) {
  CMeasureManager* m = FindMeasureManager(view);
  if (!m) return false;
  if (vk == VK_DELETE) {
    if (m->currentLayer) m->currentLayer->DeleteSelection(false);
    return true;
  }
  // 0x41 is the virtual key code of the letter A.
  if (vk == 0x41 && MeasureHost().IsKeyDown(VK_CONTROL)) {
    if (m->currentLayer) m->currentLayer->SelectAll();
    return true;
  }
  // Held keys arrive with a repeat count that becomes the distance: left with a count of 3 moves
  // by (-3, 0). A count of 0 is reported as not handled.
  const LONG n = static_cast<LONG>(repeat);
  POINT off{0, 0};
  switch (vk) {
    case VK_LEFT: off = {-n, 0}; break;
    case VK_UP: off = {0, -n}; break;
    case VK_RIGHT: off = {n, 0}; break;
    case VK_DOWN: off = {0, n}; break;
    default: return false;
  }
  if (off.x == 0 && off.y == 0) return false;
  return m->MoveSelection(off, kEditKeys);
}

bool IsShapeBeingEdited(const Shape* s) {
  if (!s) return false;
  for (CTool* t : PlacingTools())
    if (t->object == s) return true;
  // The comparison depends on the order of the drag states in their enum, so a new state has to be
  // placed on the right side of DragMove.
  if (g_buttonDown && g_drag.state >= DragMove && IsShapeSelected(s)) return true;
  return false;
}
