// Camera control's place in the application: its templates, the camera pane as the content of the main
// frame's camera pane, the device list's message 1426, and the lock changes the main frame passes on.
#pragma once

class CScopeApp;

// Once, before the application starts.
void RegisterCameraArea(CScopeApp& app);
