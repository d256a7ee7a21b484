// The tool of user-defined measurement objects (MeaType 40): it runs the tools of the type's parts one after
// another and gathers the objects they finish into one combined object of the current layer, the open group,
// which is complete once the last part is finished; then the next instance starts.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "measure/tools.h"
#include "platform/wstr.h"
#include "measure/measure_ids.h"

struct MeasurementType;

// The user-defined types in the table's order (pointers into MeasurementTypes(), which never move). Setting
// the list looks the tool's type up again by its guid: a type that is gone while the tool is current brings
// the select tool back.
void SetMeaobjTypeList(std::vector<const MeasurementType*> list);
const std::vector<const MeasurementType*>& MeaobjTypeList();

// The first command of the pop-up of user-defined types; the named ones run to 32029.
using measure_ids::kCmdMeaobjFirst;
using measure_ids::kCmdMeaobjLast;

class CMeaobjTool final : public CTool {
 public:
  void OnLButtonDown(HWND view, UINT flags, POINT p) override;
  void OnLButtonUp(HWND view, UINT flags, POINT p) override;
  void OnMouseMove(HWND view, UINT flags, POINT p) override;
  void OnRButtonDown(HWND view, UINT flags, POINT p) override;
  void OnRButtonUp(HWND view, UINT flags, POINT p) override;
  bool OnKeyDown(HWND view, UINT vk, UINT repeat, UINT flags) override;

  // The bookkeeping after a forwarded event: `before` is the part tool's object taken before it; true when
  // the instance was cancelled.
  bool AfterStep(Shape* before, CTool& part, HWND view);
  // Abandons the instance: its finished parts go; at step 0 the tool itself is left for the select tool.
  void Cancel();
  // Makes the type at this list position current (MeaType 40, step 0); false when there is none.
  bool Choose(size_t index);
  // Forgets the type (another tool was chosen).
  void Clear();

  const MeasurementType* type = nullptr;
  size_t step = 0;
  std::string lastGuid;

 private:
  // The part tool of the current step, made current; null without a type.
  CTool* PartTool();
  // Hands a mouse event to the part tool and keeps the books.
  void Forward(void (CTool::*event)(HWND, UINT, POINT), HWND view, UINT flags, POINT p);
};

CMeaobjTool& MeaobjTool();
// Told the new current MeaType when the tool changes it outside the view's input (a reloaded type list).
std::function<void(int)>& MeaTypeChangedHook();

// The items of the pop-up of user-defined types (commands 32000 on): the type names with "&" doubled,
// disabled unless a view whose manager has a current layer is given, the current type checked when checks are
// shown; with no types one disabled "ids_none" item.
struct MeaobjMenuItem {
  unsigned id;
  WString text;
  bool enabled;
  bool checked;
};
std::vector<MeaobjMenuItem> FillMeaobjMenu(HWND view, bool showChecks);
