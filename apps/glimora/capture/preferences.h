// The preferences sheet (main-frame command "Pr&eferences..."): in the standard edition the quick-save,
// quick-record and capture options pages; in the astronomy edition the record, batch-record and astronomy
// capture pages, the text overlay and the capture options. The capture pages take the capture format of
// the camera's trigger dialog. The pages other areas add (shell/preference_pages.h) come last.
#pragma once

#include <memory>
#include <vector>

#include "widgets/propsheet.h"

class CScopeApp;

// The pages outlive the sheet's widgets: they go after the sheet has let them go.
struct PreferencePages {
  std::vector<std::unique_ptr<CPropertyPage>> owned;
};

class CPreferencesSheet : private PreferencePages, public CPropertySheet {
 public:
  CPreferencesSheet(CScopeApp& app, QWidget* parent, int captureFormat, int startPage = 0);
};

// The command of the main frame, once at start-up from the capture area.
void RegisterPreferences(CScopeApp& app);
