/*
 * Lets the user draw an object made of several parts by lending each input event to the ordinary
 * tool of the current part. PartTool switches the shared current type to that part, the part's
 * tool handles the event, and AfterStep judges the outcome and sets the type back to 40. A
 * finished part joins the layer's open group; the last one completes the group, sends event 27 and
 * starts over with the same type. Cancelling discards the open group together with its objects.
 * The list of types and the pop-up menu that offers them are kept here too.
 */
#include "measure/meaobj.h"

#include <algorithm>
#include <memory>

#include "measure/manager.h"
#include "measure/shape.h"

namespace {

std::vector<const MeasurementType*>& TypeList() {
  static std::vector<const MeasurementType*> list;
  return list;
}

// The view the tool works in last; a cancel without a view acts on its manager.
HWND g_view = nullptr;

// A window without a manager falls back to the panes' current manager just as a null one does. The
// result can still be null, so callers test it.
CMeasureManager* ManagerOf(HWND view) {
  if (CMeasureManager* m = view ? FindMeasureManager(view) : nullptr) return m;
  return CurrentPanesManager();
}

bool InCurrentLayer(CMeasureManager* m, const Shape* s) {
  return m && m->currentLayer && m->currentLayer->IndexOf(s) >= 0;
}

// The view's own record of the current type follows the tool's changes made outside its input.
void TypeChangedOutsideInput() {
  if (const auto& hook = MeaTypeChangedHook()) hook(CTool::CurrentMeaType());
}

}  // namespace

std::function<void(int)>& MeaTypeChangedHook() {
  static std::function<void(int)> hook;
  return hook;
}

CMeaobjTool& MeaobjTool() {
  static CMeaobjTool tool;
  return tool;
}

const std::vector<const MeasurementType*>& MeaobjTypeList() { return TypeList(); }

void SetMeaobjTypeList(std::vector<const MeasurementType*> list) {
  TypeList() = std::move(list);
  CMeaobjTool& t = MeaobjTool();
  if (!t.type) return;
  // The tool keeps a pointer into the old list, so it is moved to the entry with the same GUID.
  // The comparison uses the tool's own copy of the GUID and does not read the old type.
  const auto it = std::find_if(TypeList().begin(), TypeList().end(),
                               [&](const MeasurementType* m) { return m && m->guid == t.lastGuid; });
  if (it != TypeList().end()) {
    t.type = *it;
    return;
  }
  // Only when this tool is the one in use (type 40) does the current type fall back to 1; another
  // active tool is left alone.
  const bool current = CTool::CurrentMeaType() == 40;
  t.Clear();
  if (current) {
    CTool::CurrentMeaType() = 1;
    TypeChangedOutsideInput();
  }
}

// ---- the tool ----------------------------------------------------------------------------------------------

CTool* CMeaobjTool::PartTool() {
  // The range test also covers a type without parts. On success the current type stays at the
  // part's type, so every caller must reach AfterStep or Cancel, which set it again.
  if (!type || step >= type->parts.size()) return nullptr;
  CurrentMeaType() = type->parts[step];
  CTool& part = FindTool();
  if (&part == this) {  // a type that names itself as a part would forward to itself
    CurrentMeaType() = 40;
    return nullptr;
  }
  return &part;
}

void CMeaobjTool::OnLButtonDown(HWND view, UINT flags, POINT p) {
  CTool* part = PartTool();
  if (!part) return;
  g_view = view;
  CMeasureManager* m = ManagerOf(view);
  Shape* before = nullptr;
  if (part == &ToolFor(2)) {
    // The point tool makes and finishes its object in this one press: the object it made is the new last one.
    part->object = nullptr;
    const size_t n = m && m->currentLayer ? m->currentLayer->objects.size() : 0;
    part->OnLButtonDown(view, flags, p);
    // The count tells a new object from an old one: with 5 objects before and 6 after, the last is
    // new. If it is still 5, nothing was made and the step does not advance.
    if (m && m->currentLayer && m->currentLayer->objects.size() > n) before = m->currentLayer->objects.back().get();
  } else {
    before = part->object;
    part->OnLButtonDown(view, flags, p);
  }
  // AfterStep returns true when it has already cancelled, and a second Cancel must not follow: the
  // first one resets step to 0 and keeps the type, the second would then drop the type and leave
  // the tool.
  if (!AfterStep(before, *part, view) && before && !InCurrentLayer(m, before)) Cancel();
}

void CMeaobjTool::Forward(void (CTool::*event)(HWND, UINT, POINT), HWND view, UINT flags, POINT p) {
  CTool* part = PartTool();
  if (!part) return;
  // The part's tool gives up its pointer when it finishes, so the object is noted before the
  // event; afterwards AfterStep could not tell which object was completed.
  Shape* before = part->object;
  (part->*event)(view, flags, p);
  AfterStep(before, *part, view);
}

void CMeaobjTool::OnLButtonUp(HWND view, UINT flags, POINT p) { Forward(&CTool::OnLButtonUp, view, flags, p); }
void CMeaobjTool::OnMouseMove(HWND view, UINT flags, POINT p) { Forward(&CTool::OnMouseMove, view, flags, p); }
void CMeaobjTool::OnRButtonUp(HWND view, UINT flags, POINT p) { Forward(&CTool::OnRButtonUp, view, flags, p); }

void CMeaobjTool::OnRButtonDown(HWND view, UINT flags, POINT p) {
  CTool* part = PartTool();
  if (!part) return;
  g_view = view;
  // With no part being drawn there is nothing for the part's tool to end, so the press applies to
  // the whole instance.
  if (!part->object) {
    Cancel();
    return;
  }
  Forward(&CTool::OnRButtonDown, view, flags, p);
}

bool CMeaobjTool::OnKeyDown(HWND view, UINT vk, UINT repeat, UINT flags) {
  CTool* part = PartTool();
  if (!part) return false;
  g_view = view;
  if (vk == VK_DELETE && !part->object) {
    Cancel();
    return false;
  }
  Shape* before = part->object;
  const bool result = part->OnKeyDown(view, vk, repeat, flags);
  AfterStep(before, *part, view);
  return result;
}

bool CMeaobjTool::AfterStep(Shape* before, CTool& part, HWND view) {
  bool cancelled = false;
  CMeasureManager* m = ManagerOf(view);
  // A pointer that was set before the event and is null after it means the part has ended. Whether
  // the object is still in the layer then separates a finished part from an abandoned one.
  if (before && !part.object && type && m && m->currentLayer) {
    CLayer* l = m->currentLayer;
    if (l->IndexOf(before) >= 0) {
      l->AddToOpenGroup(before, type);
      ++step;
      // With three parts, step goes 1, 2, 3; at 3 the group is completed and step returns to 0.
      if (step < type->parts.size()) {
        ConstructionWindow() = view;
      } else {
        if (CombinedObject* g = l->OpenGroup()) {
          // Once complete, the group is no longer found by OpenGroup, so the next part starts a
          // new one.
          g->complete = 1;
          g->listed = 1;
          m->view.Select(before, true, false, false);  // the last member
        }
        m->Invalidate();
        m->redrawPending = true;
        NotifyMeasureEvent(m, 27, m->ownerWindow);
        step = 0;
        lastGuid = type->guid;
        ConstructionWindow() = nullptr;
      }
    } else {
      Cancel();
      cancelled = true;
    }
  }
  // Type 1 is left as it is because it means the tool was left during the event. Any other value
  // is the part's type and would send the next input past this tool.
  if (CurrentMeaType() != 1) CurrentMeaType() = 40;
  return cancelled;
}

// Works in two stages while the current type is not 1. With parts already placed it drops them and
// keeps the type for a new start; at step 0 it forgets the type and switches to type 1.
void CMeaobjTool::Cancel() {
  CMeasureManager* m = ManagerOf(g_view);
  if (m && m->currentLayer) m->currentLayer->DiscardOpenGroup();
  CancelAll(m);
  ConstructionWindow() = nullptr;
  if (CurrentMeaType() == 1) return;
  if (step > 0) {
    CurrentMeaType() = 40;
    step = 0;
    return;
  }
  type = nullptr;
  lastGuid.clear();
  CurrentMeaType() = 1;
}

bool CMeaobjTool::Choose(size_t index) {
  const auto& list = MeaobjTypeList();
  if (index >= list.size() || !list[index]) return false;
  // Clear has to run before the assignment because it resets type and step. A bad index or null
  // entry has returned by now, leaving the previous choice untouched.
  Clear();
  type = list[index];
  lastGuid = type->guid;
  CurrentMeaType() = 40;
  return true;
}

void CMeaobjTool::Clear() {
  // An instance left half drawn would take the next instance's parts into its group.
  if (step > 0)
    if (CMeasureManager* m = ManagerOf(g_view); m && m->currentLayer) m->currentLayer->DiscardOpenGroup();
  // Unlike Cancel, this leaves lastGuid and the current type alone; callers set those themselves
  // where needed.
  type = nullptr;
  step = 0;
}

// ---- the open group of a layer -------------------------------------------------------------------------------

CombinedObject* CLayer::OpenGroup() const {
  return !combined.empty() && !combined.back()->complete ? combined.back().get() : nullptr;
}

void CLayer::AddToOpenGroup(Shape* s, const MeasurementType* type) {
  CombinedObject* g = OpenGroup();
  if (!g) {
    auto made = std::make_unique<CombinedObject>();
    made->type = type;
    made->complete = 0;
    made->listed = 0;  // no row of its own until complete
    g = made.get();
    combined.push_back(std::move(made));
  }
  g->members.push_back(s);
  // Values cached for fewer members no longer fit the group.
  g->valueCache.clear();
}

bool CLayer::DiscardOpenGroup() {
  if (!OpenGroup()) return false;
  // The group leaves the list before its members are removed, because removing a member dissolves
  // the listed group that holds it, and the loops below still need the member list.
  const std::unique_ptr<CombinedObject> group = std::move(combined.back());
  combined.pop_back();
  std::vector<int32_t> positions;
  // All positions are read before the first removal. For members at 4 and 5, reading them in
  // between would give 4 twice.
  for (Shape* s : group->members) positions.push_back(IndexOf(s));
  for (Shape* s : group->members) {
    // The selection holds plain pointers, so the object is taken out of it before the layer lets
    // it go.
    if (manager) manager->view.Deselect(s);
    RemoveShape(s);
  }
  if (!manager) return true;
  manager->Invalidate();
  manager->redrawPending = true;
  MeasureEventRows rows;
  rows.count = static_cast<int32_t>(positions.size());
  rows.layer = manager->LayerIndexOf(this);
  // The event borrows this local array, so the pointer is valid only during the call.
  rows.rows = positions.data();
  NotifyMeasureEvent(manager, 11, &rows);
  return true;
}

// ---- the pop-up of user-defined types ---------------------------------------------------------------------------

std::vector<MeaobjMenuItem> FillMeaobjMenu(HWND view, bool showChecks) {
  const auto& list = MeaobjTypeList();
  // An empty list still yields one entry, disabled and unchecked, so the pop-up is not blank.
  if (list.empty()) return {{kCmdMeaobjFirst, Tr("ids_none"), false, false}};
  const CMeasureManager* m = view ? FindMeasureManager(view) : nullptr;
  const bool enabled = m && m->currentLayer;
  const MeasurementType* current = MeaobjTool().type;
  std::vector<MeaobjMenuItem> out;
  // Ids run on in list order, so an id less the first one is the index that Choose takes.
  unsigned id = kCmdMeaobjFirst;
  for (const MeasurementType* t : list) {
    WString text;
    for (char16_t c : t->name) {
      text += c;
      // A menu reads a single ampersand as a shortcut mark, so a name such as A&B is written A&&B
      // to show one.
      if (c == u'&') text += u'&';
    }
    out.push_back({id++, text, enabled, showChecks && enabled && current && current->guid == t->guid});
  }
  return out;
}
