// The pane part of glimora-walk, run twice in one home folder (pane_walk.sh):
//
// The first run finds the measurement pane auto-hidden at its edge (a first run has no docking state), points
// at its tab with the mouse (it slides out), moves away (it slides back), clicks the tab (it stays out while
// it has the focus), clicks into the image window (it slides back) and pins it; then auto-hides every other
// pane through its caption's menu, slides each out by pointing and pins it back; leaves the folders pane
// auto-hidden and the undo pane floating, and pictures the measurement defaults and the preferences with
// the options page. The second run finds the folders pane auto-hidden again and the floating undo pane in
// front of the main frame. PREFIX-<step>.png are the pictures.
#pragma once

#include <QString>
#include <functional>

class CScopeApp;

void StartPaneWalk(CScopeApp& app, const QString& prefix, bool second, std::function<void(bool)> done);
