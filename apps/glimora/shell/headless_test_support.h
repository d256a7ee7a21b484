// The application started for a headless test: the profile in memory, no camera libraries bound, the main
// frame made but not shown.
#pragma once

#include "shell/app.h"

// With a language folder, the texts come from it in `language` (the profile's Settings\Language of the
// default configuration's company).
inline StartupOptions HeadlessStart(CScopeApp& app, const char* languageFolder = nullptr,
                                    const char16_t* language = u"en") {
  StartupOptions o;
  o.profilePath = "memory";
  o.bindLibraries = false;
  o.showMainFrame = false;
  if (languageFolder) {
    o.languageFolder = languageFolder;
    app.SetRegistryKey(u"Glimora");
    app.WriteProfileString(u"Settings", u"Language", language);
  }
  return o;
}
