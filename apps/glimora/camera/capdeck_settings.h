// The capture library keeps its own settings (marker, text overlay, recording options, quick-record folder,
// name and counter) in a file beside the profile; a change that could not be written is said once.
#pragma once

#include <string>

// Where the library's settings live for a profile file (empty for a profile in memory: the library keeps them
// in memory too).
std::string CaptureSettingsFileFor(const std::string& profilePath);
// After a change of the library's settings: false, and the user told, when its file could not be written.
bool ReportCaptureSettingsSave();
