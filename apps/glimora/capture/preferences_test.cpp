// The preferences sheet: its pages by edition, reached through the main frame's command.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture/batch_dialogs.h"
#include "capture/overlay_sheet.h"
#include "capture/preferences.h"
#include "capture/record_pages.h"
#include "capture/save_pages.h"
#include "i18n/i18n.h"
#include "shell/app.h"
#include "shell/ids.h"
#include "shell/mainframe.h"

// Runs the command once per edition and compares the page titles in order, then checks that a
// resolution typed into the capture options reaches the profile.
TEST(Preferences, TheCommandShowsTheEditionsPagesAndTheCaptureOptionsApplyThroughIt) {
  RegisterBatchDialogs();
  RegisterRecordPages();
  RegisterSavePages();
  RegisterOverlaySheet();
  i18n_load_memory(R"(<language code="en"><string key="ids_preferences">Preferences</string>
      <string key="ids_quicksave">Quick Save</string><string key="ids_quickrecord">Quick Record</string>
      <string key="ids_capture">Capture</string><string key="ids_record">Record</string>
      <string key="ids_batchrecord">Batch Record</string><string key="ids_autocapture">Auto Capture</string>
      <string key="ids_video">Video</string><string key="ids_miscpage">Options</string></language>)", {});
  const struct {
    bool astronomy;
    std::vector<const char*> titles;
  } cases[] = {{false, {"ids_quicksave", "ids_quickrecord", "ids_capture", "ids_miscpage"}},
               {true, {"ids_record", "ids_batchrecord", "ids_autocapture", "ids_video", "ids_capture", "ids_miscpage"}}};
  for (const auto& c : cases) {
    CScopeApp app;
    app.astronomy = c.astronomy;
    // Registered for each turn's application, because the handler holds a pointer to the one it
    // was given.
    RegisterPreferences(app);
    CMainFrame main(app);
    CCmdUI ui(ids::kCmdPreferences);
    main.OnCmdMsg(ids::kCmdPreferences, CN_UPDATE_COMMAND_UI, &ui);
    EXPECT_TRUE(ui.enabled.value_or(false));
    std::vector<WString> titles;
    // Takes the user's part while the command's modal sheet runs: it notes the titles, edits a
    // page and presses OK.
    SetSheetAnswerer([&](CPropertySheet& s) -> INT_PTR {
      EXPECT_EQ(s.windowTitle().toStdU16String(), WString(i18n_string("ids_preferences")));
      for (int i = 0; i < s.GetPageCount(); ++i) titles.push_back(s.GetPage(i)->Title());
      // The capture options, before the shell's options page: a resolution typed there is kept by OK.
      if (!s.SetActivePage(s.GetPageCount() - 2)) return IDCANCEL;
      s.GetActivePage()->SetDlgItemText(1041, u"150");
      // Filling the field from code does not mark the page as changed, so that is done here before
      // OK.
      s.GetActivePage()->SetModified();
      s.PressOk();
      return s.ResultCode();
    });
    main.SendMessage(WM_COMMAND, ids::kCmdPreferences);
    SetSheetAnswerer(nullptr);
    // Ends the test on a differing count, since the loop below indexes both lists together.
    ASSERT_EQ(titles.size(), c.titles.size()) << c.astronomy;
    for (size_t i = 0; i < titles.size(); ++i) EXPECT_EQ(titles[i], WString(i18n_string(c.titles[i]))) << c.astronomy << " " << i;
    EXPECT_EQ(app.GetProfileInt(u"Settings", u"CaptureDPI", 0), 150) << c.astronomy;
    // Puts the resolution back to 0, so that the 150 expected in the next turn has to come from
    // that turn's own apply.
    app.WriteProfileInt(u"Settings", u"CaptureDPI", 0);
  }
  i18n_load_memory(R"(<language code="en"/>)", {});
}
