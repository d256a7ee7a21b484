/*
 * Passes a view's mouse, key, edit command and paint calls on to its manager and to the tool of
 * the current MeaType. Mouse and key handlers call Prepare() first and drop the input when it
 * leaves no current layer; Command() and Paint() do without it. The tool is looked up on every
 * call because the current type is process-wide and can change between two events.
 */
#include "measure/view_input.h"

#include "measure/manager.h"
#include "measure/records.h"
#include "measure/shape.h"
#include "measure/tools.h"

bool MeasureViewInput::Prepare() {
  const int t = CTool::CurrentMeaType();
  // Types 2 to 40 get a layer on demand. Type 1, the select tool, does not, so its input is
  // dropped while no layer is current.
  if (t >= 2 && t <= 40 && !m_.currentLayer) {
    if (!m_.layers.empty())
      m_.SetCurrentLayer(0);
    else
      m_.NewLayer(nullptr);
  }
  return m_.currentLayer != nullptr;
}

void MeasureViewInput::LButtonDown(UINT flags, POINT p) {
  if (Prepare()) CTool::FindTool().OnLButtonDown(m_.view.view, flags, p);
}
void MeasureViewInput::LButtonUp(UINT flags, POINT p) {
  if (Prepare()) CTool::FindTool().OnLButtonUp(m_.view.view, flags, p);
}
void MeasureViewInput::MouseMove(UINT flags, POINT p) {
  if (Prepare()) CTool::FindTool().OnMouseMove(m_.view.view, flags, p);
}
void MeasureViewInput::RButtonDown(UINT flags, POINT p) {
  if (Prepare()) CTool::FindTool().OnRButtonDown(m_.view.view, flags, p);
}
void MeasureViewInput::RButtonUp(UINT flags, POINT p) {
  if (Prepare()) CTool::FindTool().OnRButtonUp(m_.view.view, flags, p);
}

bool MeasureViewInput::KeyDown(UINT vk, UINT repeat, UINT flags, POINT cursor) {
  if (!Prepare()) return false;
  if (vk == VK_SHIFT || vk == VK_CONTROL) {
    // The key just pressed is ORed in, so the flags carry it even if the host does not report it
    // as down.
    const UINT keys = (MeasureHost().IsKeyDown(VK_CONTROL) || vk == VK_CONTROL ? MK_CONTROL : 0) |
                      (MeasureHost().IsKeyDown(VK_SHIFT) || vk == VK_SHIFT ? MK_SHIFT : 0);
    CTool::FindTool().OnMouseMove(m_.view.view, kEditStep | keys, cursor);
    return true;
  }
  return CTool::FindTool().OnKeyDown(m_.view.view, vk, repeat, flags);
}

bool MeasureViewInput::Command(int id) {
  if (Settings().astronomy) return false;
  CLayer* l = m_.currentLayer;
  switch (id) {
    case kViewCmdDelete:
    case kViewCmdCut:
      if (!l) return false;
      l->DeleteSelection(id == kViewCmdCut);
      return true;
    case kViewCmdCopy: {
      if (!l) return false;
      std::vector<Shape*> list = m_.view.selection;
      // The list is a copy, so falling back to the whole layer leaves the selection as it was.
      if (list.empty())
        for (auto& o : l->objects) list.push_back(o.get());
      CopyShapesToClipboard(list, m_.ownerWindow);
      return true;
    }
    case kViewCmdPaste:
      if (l) {
        l->Paste();
        return true;
      }
      if (!m_.layers.empty()) return false;  // layers but none current: ignored
      m_.NewLayer(nullptr)->Paste();
      CTool::CurrentMeaType() = 1;  // the select tool
      return true;
    case kViewCmdSelectAll:
      if (!l) return false;
      l->SelectAll();
      return true;
    default: return false;
  }
}

void MeasureViewInput::Paint(ShapeDrawing& out, bool d2d) {
  // Labels are laid out before anything is drawn; the tool draws last, so its band lies over the
  // objects.
  m_.LayoutLabels(d2d);
  if (d2d) {
    D2DTarget rt(out);
    m_.DrawD2D(rt);
    CTool::FindTool().DrawD2D(rt);
  } else {
    GdiDC dc(out);
    m_.Draw(dc, false);
    CTool::FindTool().DrawGdi(dc);
  }
}
