/*
 * Presents a manager's layers as list rows and carries out the commands on them. Row 0 stands for
 * the background, so a row is turned into a layer index by subtracting one, and currentIndex -1
 * matches row 0. Menu commands pass their own enabled test and are then translated to the tool bar
 * commands, which check the row again. New and rename get their text from the installed dialog and
 * ask before accepting a name already in use.
 */
#include "measure/layers.h"

#include <algorithm>

#include "measure/manager.h"
#include "measure/shape.h"
#include "widgets/msgbox.h"

namespace {
// Shared by all managers. While it is empty, the new and rename commands return false without
// doing anything.
std::function<bool(WString&)> g_nameDialog;

int LayerCount(const CMeasureManager* m) { return m ? static_cast<int>(m->layers.size()) : 0; }

// A name that another layer (not `except`) or the background row already shows.
bool NameTaken(const CMeasureManager* m, const WString& name, int except) {
  // An empty name is never taken, so several layers can go without a name of their own.
  if (name.empty()) return false;
  if (name == GetBackgroundLayerText()) return true;
  for (int i = 0; i < LayerCount(m); ++i)
    if (i != except && m->layers[static_cast<size_t>(i)]->Name() == name) return true;
  return false;
}

// The question appears only for a taken name, because || stops at the first true operand. No is
// the default button, so pressing Enter keeps the old state.
bool TakenNameConfirmed(const CMeasureManager* m, const WString& name, int except) {
  return !NameTaken(m, name, except) ||
         AfxMessageBox(Tr("ids_layersamename"), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

// Follows the changes made directly here: new, rename and both clear commands. The paths through
// DeleteLayer, SetCurrentLayer and ToggleLayerVisible do not call it.
void Changed(CMeasureManager* m) {
  m->CallModified();
  m->Invalidate();
  m->redrawPending = true;
}
}  // namespace

int LayerRowCount(const CMeasureManager* m) { return LayerCount(m) + 1; }

WString LayerRowText(const CMeasureManager* m, int row) {
  if (row <= 0) return GetBackgroundLayerText();
  if (row > LayerCount(m)) return {};
  const CLayer& l = *m->layers[static_cast<size_t>(row - 1)];
  const WString own = l.Name();
  return own.empty() ? l.defaultName : own;
}

bool LayerRowVisible(const CMeasureManager* m, int row) {
  if (row <= 0) return true;
  return row <= LayerCount(m) && m->layers[static_cast<size_t>(row - 1)]->visible != 0;
}

bool LayerRowCurrent(const CMeasureManager* m, int row) {
  // A null manager counts as having no current layer, so row 0 is marked.
  const int current = m ? m->currentIndex : -1;
  return row == current + 1;
}

bool LayerCommandEnabled(const CMeasureManager* m, int command, const std::vector<int>& rows) {
  if (!m) return false;
  const int n = LayerCount(m);
  const bool one = rows.size() == 1;
  // No selection and a multiple selection both give -1, which the range tests on r then refuse.
  const int r = one ? rows[0] : -1;
  switch (command) {
    case kLayerNew: return true;
    case kLayerRemove:
    case kLayerShow: return n > 0 && one && r >= 1 && r <= n && r != m->currentIndex + 1;
    case kLayerCurrent: return one;
    case kLayerRename: return n > 0 && one && r >= 1;
    case kLayerClearAll: return n > 0;
    case kLayerClearObjects:
      return std::any_of(m->layers.begin(), m->layers.end(), [](const auto& l) { return !l->objects.empty(); });
    default: return false;
  }
}

void SetLayerNameDialog(std::function<bool(WString&)> ask) { g_nameDialog = std::move(ask); }

bool NewNamedLayer(CMeasureManager* m, const WString& name) {
  // The index -1 excludes no layer, so the new name is compared with all of them.
  if (!m || name.empty() || !TakenNameConfirmed(m, name, -1)) return false;
  m->NewLayer(name.c_str());
  Changed(m);
  return true;
}

bool RenameLayer(CMeasureManager* m, int index, const WString& name) {
  if (!m || index < 0 || index >= LayerCount(m)) return false;
  CLayer& l = *m->layers[static_cast<size_t>(index)];
  // The name is cut to 62 characters before the comparisons, so what is tested is exactly what
  // gets stored.
  const WString cut = name.substr(0, 62);
  if (l.Name() == cut || !TakenNameConfirmed(m, cut, index)) return false;
  l.SetName(cut);
  Changed(m);
  // The event receives the address of this local copy, which is valid only during the call.
  int32_t i = index;
  NotifyMeasureEvent(m, 5, &i);
  return true;
}

bool DeleteLayerRow(CMeasureManager* m, int row, bool shift) {
  if (!m || row < 1 || row > LayerCount(m) || row - 1 == m->currentIndex) return false;
  return m->DeleteLayer(row - 1, !shift);
}

bool RunLayerCommand(CMeasureManager* m, int command, int row) {
  if (!m) return false;
  switch (command) {
    case kLayerNew: {
      WString name;
      return g_nameDialog && g_nameDialog(name) && NewNamedLayer(m, name);
    }
    case kLayerRemove: return row >= 1 && row - 1 != m->currentIndex && m->DeleteLayer(row - 1, true);
    case kLayerCurrent:
      if (row < 0 || row > LayerCount(m)) return false;
      // Row 0 passes -1, which leaves no layer current.
      m->SetCurrentLayer(row - 1);
      return true;
    case kLayerShow:
      if (row < 1 || row > LayerCount(m)) return false;
      m->ToggleLayerVisible(row - 1);
      return true;
    case kLayerRename: {
      if (row < 1 || row > LayerCount(m)) return false;
      // The dialog starts from the layer's own name, so it opens empty for a layer that is listed
      // under its defaultName.
      WString name = m->layers[static_cast<size_t>(row - 1)]->Name();
      return g_nameDialog && g_nameDialog(name) && RenameLayer(m, row - 1, name);
    }
    case kLayerClearAll:
      if (m->layers.empty() || AfxMessageBox(Tr("ids_layerclear"), MB_YESNO | MB_ICONQUESTION) != IDYES) return false;
      m->Clear();
      Changed(m);
      NotifyMeasureEvent(m, 2, m);
      return true;
    case kLayerClearObjects:
      // No rows are passed because this command depends on whether some layer holds objects, not
      // on the selection.
      if (!LayerCommandEnabled(m, command, {}) || AfxMessageBox(Tr("ids_layerclearobj"), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return false;
      for (const auto& l : m->layers) l->Clear();
      Changed(m);
      NotifyMeasureEvent(m, 2, m);
      return true;
    default: return false;
  }
}

bool LayerMenuCommandEnabled(const CMeasureManager* m, int command, int row) {
  const int n = LayerCount(m);
  switch (command) {
    case kLayerMenuNew: return true;
    case kLayerMenuRemove: return m && row >= 1 && row <= n && row != m->currentIndex + 1;
    case kLayerMenuCurrent: return m && row >= 0 && row <= n;
    case kLayerMenuShow:
    case kLayerMenuRename: return m && row >= 1 && row <= n;
    default: return false;
  }
}

bool RunLayerMenuCommand(CMeasureManager* m, int command, int row) {
  if (!m || !LayerMenuCommandEnabled(m, command, row)) return false;
  switch (command) {
    case kLayerMenuNew: return RunLayerCommand(m, kLayerNew, row);
    case kLayerMenuRemove: return RunLayerCommand(m, kLayerRemove, row);
    case kLayerMenuCurrent: return RunLayerCommand(m, kLayerCurrent, row);
    case kLayerMenuShow: return RunLayerCommand(m, kLayerShow, row);
    case kLayerMenuRename: return RunLayerCommand(m, kLayerRename, row);
    default: return false;
  }
}
