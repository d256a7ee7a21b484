// The device list of the camera pane and of the main frame's device commands (31201 on, one per entry): the
// capture library's sources (cameras of the camera library, network cameras, UVC cameras, synthetic ones).
#pragma once

#include <vector>

#include "camera/camera_types.h"

// The list as last read.
const std::vector<DeviceEntry>& CameraDeviceList();
// Reads the list again; true when it changed.
bool RefreshCameraList();
// Replaces the list (tests).
void SetCameraDeviceList(std::vector<DeviceEntry> list);
