/*
 * Builds the preferences sheet for the application's edition and opens it from the main frame's
 * command. The constructor collects the pages in owned, which keeps them alive, and only then adds
 * them to the sheet in that order, so their order of creation is the order of the tabs.
 */
#include "capture/preferences.h"

#include <QFontMetrics>

#include "camera/camera_pane.h"
#include "capture/batch_dialogs.h"
#include "capture/overlay_sheet.h"
#include "capture/record_pages.h"
#include "capture/save_pages.h"
#include "i18n/i18n.h"
#include "platform/dpi.h"
#include "shell/app.h"
#include "shell/ids.h"
#include "shell/misc_page.h"
#include "shell/preference_pages.h"
#include "shell/mainframe.h"

CPreferencesSheet::CPreferencesSheet(CScopeApp& app, QWidget* parent, int captureFormat, int startPage)
    : CPropertySheet(i18n_string("ids_preferences"), parent, startPage) {
  if (app.astronomy) {
    owned.push_back(std::make_unique<CRecordPage>(app));
    owned.push_back(std::make_unique<CBatchRecordDlg>(app));
    owned.push_back(std::make_unique<CAutoastroPage>(app, captureFormat));
    owned.push_back(std::make_unique<CMarkerTxtPage>(true));
  } else {
    owned.push_back(std::make_unique<CQuickSavePage>(app));
    owned.push_back(std::make_unique<CQuickRecordPage>(app));
  }
  owned.push_back(std::make_unique<CVideoMsicPage>(app.astronomy));
  owned.push_back(std::make_unique<CMiscPage>(app));
  // A maker may return no page for this application, and is then skipped.
  for (const PreferencePageMaker& make : PreferencePageMakers())
    if (auto page = make(app)) owned.push_back(std::move(page));
  for (const auto& p : owned) AddPage(p.get());
  // Wide enough for every page's tab: none hides behind the tab bar's arrows.
  const QFontMetrics metrics(font());
  int tabs = 0;
  for (const auto& p : owned) tabs += metrics.horizontalAdvance(WToQt(p->Title())) + ScaleX(28);
  setMinimumWidth(tabs + ScaleX(40));
}

// The handler keeps a pointer to the application, which must therefore outlive the command's use.
void RegisterPreferences(CScopeApp& app) {
  CScopeApp* a = &app;
  CMainFrame::Map()
      .Command(ids::kCmdPreferences,
               [a](CMainFrame& frame) {
                 const CCameraPane* pane = TheCameraPane();
                 // Without a camera pane the sheet gets capture format 0.
                 CPreferencesSheet sheet(*a, &frame, pane ? pane->CaptureFormat() : 0);
                 sheet.DoModal();
               })
      .Update(ids::kCmdPreferences, [](CMainFrame&, CCmdUI& ui) { ui.Enable(TRUE); });
}
