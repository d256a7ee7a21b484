// The layer list of the current measurement manager as rows: row 0 the background (no layer), row i layer
// i - 1; the commands of the layer pane's tool bar and menu, and the name rules of new and renamed layers.
// No widget: the pane draws these rows and runs these commands.
#pragma once

#include <functional>
#include <vector>

#include "platform/wstr.h"

class CMeasureManager;

// The pane's tool bar commands.
constexpr int kLayerNew = 30333, kLayerRemove = 30334, kLayerCurrent = 30337, kLayerShow = 30336,
              kLayerRename = 30335, kLayerClearAll = 30245, kLayerClearObjects = 30328;

int LayerRowCount(const CMeasureManager* m);
WString LayerRowText(const CMeasureManager* m, int row);
bool LayerRowVisible(const CMeasureManager* m, int row);  // row 0 always
bool LayerRowCurrent(const CMeasureManager* m, int row);  // row 0 when no layer is current

// Whether a tool bar command acts with these rows selected.
bool LayerCommandEnabled(const CMeasureManager* m, int command, const std::vector<int>& selectedRows);
// The name dialog the commands ask (true for OK with the name); installed by the pane.
void SetLayerNameDialog(std::function<bool(WString& name)> ask);
// Runs a tool bar command on the row (the single selected one); false when it did nothing.
bool RunLayerCommand(CMeasureManager* m, int command, int row);

// The list's context menu (menu 510) on the row last right-clicked (-1: none): new, remove, current,
// show/hide, rename.
constexpr int kLayerMenuNew = 30505, kLayerMenuRemove = 31105, kLayerMenuCurrent = 31106, kLayerMenuShow = 30200,
              kLayerMenuRename = 30503;
bool LayerMenuCommandEnabled(const CMeasureManager* m, int command, int row);
bool RunLayerMenuCommand(CMeasureManager* m, int command, int row);

// A new layer of that name made current; a name that another layer or the background has asks
// "ids_layersamename" first. False when no layer was made.
bool NewNamedLayer(CMeasureManager* m, const WString& name);
// Renames layer i; the same question for a name that is taken. False when the name stayed.
bool RenameLayer(CMeasureManager* m, int index, const WString& name);
// The Delete key on a row: removes its layer, asking unless Shift is held; never the current layer.
bool DeleteLayerRow(CMeasureManager* m, int row, bool shift);
