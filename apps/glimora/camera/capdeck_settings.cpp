/*
 * Puts the capture library's settings in capture.ini in the profile's folder, so profiles in one
 * folder share them, and turns a failed save into a warning box.
 */
#include "camera/capdeck_settings.h"

#include <QDir>
#include <QFileInfo>

#include "capdeck/capdeck.h"
#include "i18n/i18n.h"
#include "platform/wstr.h"
#include "widgets/msgbox.h"

std::string CaptureSettingsFileFor(const std::string& profilePath) {
  if (profilePath.empty()) return {};
  return QFileInfo(QString::fromStdString(profilePath)).absoluteDir().filePath("capture.ini").toStdString();
}

bool ReportCaptureSettingsSave() {
  if (capdeck_settings_saved()) return true;
  const char* key = "ids_capturesettingsfail";
  // Without a translation the box shows the key itself.
  AfxMessageBox(i18n_has(key) ? WString(i18n_string(key)) : Utf8ToW(key), MB_OK | MB_ICONWARNING);
  return false;
}
