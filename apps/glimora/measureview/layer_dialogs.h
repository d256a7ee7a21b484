// The layer dialogs: the name of a layer (also a plain name dialog), the layers shown and hidden, the current
// layer and the layer to remove. Each acts on the manager it is given.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/wstr.h"
#include "widgets/dialog.h"
#include "view/view_ids.h"

class CLayer;
class CMeasureManager;
class QTreeWidget;

// Template 473, "IDD_LAYERNAME": group box 1141 with edit 1412. Layer mode (1) with a layer renames it on OK
// (a name another layer or the background shows asks first); plain mode (0) only fills `name`.
class CLayerNameDlg final : public CDialog {
 public:
  CLayerNameDlg(int mode, CMeasureManager* manager, CLayer* layer, QWidget* parent = nullptr);
  BOOL OnInitDialog() override;
  void OnOK() override;

  int mode;
  CMeasureManager* manager;
  CLayer* layer;
  WString name;  // at most 62 units
};

// Template 539, "IDD_LAYER_MANAGE": list 1136 of the layers with a visible box per row; the boxes work on a
// copy of the flags that OK gives to every layer but the current one.
class CLayerManageDlg final : public CDialog {
 public:
  explicit CLayerManageDlg(CMeasureManager* manager, QWidget* parent = nullptr);
  BOOL OnInitDialog() override;
  void OnOK() override;
  // The box of a row changes, unless it is the current layer's.
  void Toggle(int row);

  CMeasureManager* manager;
  std::vector<uint32_t> visible;

 private:
  void ShowRow(int row);
  QTreeWidget* list_ = nullptr;
};

// Templates 538, "IDD_LAYER_CURRENT" (the background first, then the layers; OK: the position less one) and
// 537, "IDD_LAYER_DELETE" (the layers; OK: the position), both with drop-down list 1143.
class CLayerPickDlg : public CDialog {
 public:
  enum Kind { Current, Delete };
  CLayerPickDlg(Kind kind, CMeasureManager* manager, QWidget* parent = nullptr);
  BOOL OnInitDialog() override;
  void OnOK() override;

  Kind kind;
  CMeasureManager* manager;
  int chosen = -1;
};
class CLayerCurrentDlg final : public CLayerPickDlg {
 public:
  explicit CLayerCurrentDlg(CMeasureManager* m, QWidget* parent = nullptr) : CLayerPickDlg(Current, m, parent) {}
};
class CLayerDeleteDlg final : public CLayerPickDlg {
 public:
  explicit CLayerDeleteDlg(CMeasureManager* m, QWidget* parent = nullptr) : CLayerPickDlg(Delete, m, parent) {}
};

// The view's layer commands on its manager: "&New..." (30505), "R&ename..." (30503, the current layer),
// "&Show/Hide..." (31104), the remove (31105) and current (31106) choices.
constexpr unsigned kCmdLayerNewView = vids::kCmdLayerNew, kCmdLayerRenameView = vids::kCmdLayerRename,
                   kCmdLayerShowHide = vids::kCmdLayerShowHide, kCmdLayerRemoveView = vids::kCmdLayerRemove,
                   kCmdLayerCurrentView = vids::kCmdLayerCurrent;
bool LayerViewCommandEnabled(const CMeasureManager* m, unsigned id);
void RunLayerViewCommand(CMeasureManager* m, unsigned id, QWidget* parent);

// The name dialog as the layer commands ask it: true for OK with the name.
bool AskLayerName(WString& name, QWidget* parent);
