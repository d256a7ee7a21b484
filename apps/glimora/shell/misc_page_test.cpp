/*
 * Drives the options page through a property sheet in a headless application, with a probe window
 * in place of the live focus-stacking view. Two sheets run one after the other on the same
 * profile: the first changes several values but not the corner picture's size, the second has to
 * find them again and then changes the size. The probe must therefore hear nothing after the first
 * and one message after the second.
 */
#include "shell/misc_page.h"

#include <gtest/gtest.h>

#include <QComboBox>

#include "platform/message.h"
#include "shell/app.h"
#include "shell/headless_test_support.h"
#include "shell/ids.h"
#include "shell/mainframe.h"

using namespace misc_page;

namespace {

// The live focus-stacking view as the options page sees it: it counts message 1934.
class EdfViewProbe : public CWnd {
  GL_DECLARE_MESSAGE_MAP(EdfViewProbe)
 public:
  LRESULT OnInset(WPARAM, LPARAM) {
    ++told;
    return 0;
  }
  int told = 0;
};
GL_MESSAGE_MAP(EdfViewProbe, CWnd, [](MessageMapOf<EdfViewProbe>& m) { m.On(ids::kMsgEdfInsetSize, &EdfViewProbe::OnInset); })

// The page shows the stored values (the defaults on a first run) and writes the keys the composition areas
// read; a new size of the corner picture is told to a running live focus stacking.
TEST(MiscPage, ShowsAndWritesTheCompositionKeysAndTellsTheLiveFocusStacking) {
  ProfileStore::Instance().Clear();
  CScopeApp app;
  ASSERT_TRUE(app.Start(HeadlessStart(app)));
  EdfViewProbe probe;
  app.MainFrame()->liveEdfView = probe.m_hWnd;
  // Each run makes a new page, so the second one can know the first one's changes only from what
  // was stored.
  auto run = [&](const std::function<void(CMiscPage&)>& change) {
    CMiscPage page(app);
    CPropertySheet sheet(u"Preferences", app.MainFrame());
    sheet.AddPage(&page);
    EXPECT_TRUE(sheet.Prepare());
    change(page);
    EXPECT_TRUE(sheet.PressOk());
    // The size message is posted, so it has to be pumped before the probe's count is checked.
    MessageQueue::Instance().Pump();
  };
  run([](CMiscPage& p) {
    EXPECT_EQ(p.ControlAs<QComboBox>(kMethod)->count(), 3);
    // On an empty profile the size is step 3: 40 - 3 * 5 = 25.
    EXPECT_EQ(p.ControlAs<QComboBox>(kInsetSize)->currentText(), "25 %");
    for (int id : {kEdfCalibrate, kEdfNoAutoExposure, kAutoCrop, kStitchCalibrate, kStitchNoAutoExposure, kCentred, kExportOptions})
      EXPECT_EQ(p.IsDlgButtonChecked(id), static_cast<UINT>(BST_CHECKED)) << id;
    p.ControlAs<QComboBox>(kMethod)->setCurrentIndex(2);
    p.CheckDlgButton(kAutoCrop, BST_UNCHECKED);
    p.CheckDlgButton(kCentred, BST_UNCHECKED);
    p.CheckDlgButton(kExportOptions, BST_UNCHECKED);
  });
  const struct {
    const char16_t *section, *key;
    int value;
  } written[] = {{u"EDF", u"Method", 2},         {u"EDF", u"Size", 3},          {u"EDF", u"Res", 1},
                 {u"EDF", u"DisableAutoExpo", 1}, {u"Stitch", u"AutoCrop", 0},   {u"Stitch", u"Res", 1},
                 {u"Stitch", u"DisableAutoExpo", 1}, {u"Stitch", u"ScrollMode", 0}, {u"ExportOptions", u"ShowDlg", 0}};
  // The default -1 tells a key that was not written from one stored as 0.
  for (const auto& w : written) EXPECT_EQ(app.GetProfileInt(w.section, w.key, -1), w.value) << WToUtf8(w.key);
  EXPECT_EQ(app.scrollMode, 0);
  // The size was still 3 when the page was applied, so no message may go out.
  EXPECT_EQ(probe.told, 0);
  run([](CMiscPage& p) {
    EXPECT_EQ(p.ControlAs<QComboBox>(kMethod)->currentIndex(), 2);
    EXPECT_EQ(p.IsDlgButtonChecked(kCentred), static_cast<UINT>(BST_UNCHECKED));
    p.ControlAs<QComboBox>(kInsetSize)->setCurrentIndex(6);
  });
  EXPECT_EQ(app.GetProfileInt(u"EDF", u"Size", -1), 6);
  EXPECT_EQ(probe.told, 1);
  // The main frame holds just the window handle, so it is cleared before the probe is destroyed.
  app.MainFrame()->liveEdfView = nullptr;
  app.ExitInstance();
}

}  // namespace
