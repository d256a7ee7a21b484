// The library's own settings: the marker store (marker, text overlay, whether grabs take the overlays) and
// the recording options of its wizard (file type, MJPG quality, limits, the naming and the folder of quick
// recordings). Kept in memory, and in a file of "key=value" lines when the program names one.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "capdeck/capdeck.h"

namespace capdeck {

struct RecordOptions {
  int fileType = 1;        // 0 AVI uncompressed, 1 AVI MJPG, 2 MP4, 3 SER
  int quality = 85;        // MJPG and MP4 quality
  unsigned timeLimit = 0;  // seconds, 0 none
  unsigned frameLimit = 0;
  std::u16string prefix = u"rec";
  int nameFormat = 1;      // 0 prefix + counter, 1 prefix + date and time
  unsigned counter = 0;
  std::u16string folder;   // empty: the user's videos (or home) folder
};

struct Settings {
  MarkerGeo geo{};
  MarkerTxt txt{};
  int captureAfter = 0;
  RecordOptions record;
};

// The settings (thread-safe copies). Putting them writes the file; false when it could not be written (the
// settings stay in force all the same).
Settings GetSettings();
bool PutSettings(const Settings& s);
// Whether the last change reached the file.
bool SettingsSaved();
void SetSettingsFile(const std::string& path);
// The defaults (also what a missing or damaged file gives).
Settings DefaultSettings();

// The folder of quick recordings (created), and the next file name by the options.
std::u16string RecordFolder();
std::u16string NextRecordPath(RecordOptions& o);
const char16_t* RecordExtension(int fileType);

}  // namespace capdeck
