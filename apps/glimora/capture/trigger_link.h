// What the camera pane's dialogs reach of the live frame: the trigger panel's exposure progress,
// frame-rate text, sequencer and trigger sheet; the codec and binning of the setting dialogs.
#pragma once

class CScopeApp;

void LinkCameraDialogs(CScopeApp& app);
