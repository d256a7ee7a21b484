// The trigger sheet's pages by what the camera has, its start page, and the options page's RAW rule.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QTemporaryDir>

#include "capture/page_test.h"

using TriggerSheet = CapturePageTest;

TEST_F(TriggerSheet, PagesFollowTheCameraAndTheStartPageStaysWithinTheFirstTwo) {
  TriggerSheetInput in;
  CTriggerSheet plain(app, in);
  EXPECT_EQ(plain.GetPageCount(), 2);
  in.ioLines = 4;
  in.sequencerSupported = true;
  app.WriteProfileInt(u"IoControl", u"Page", 5);
  CTriggerSheet full(app, in);
  EXPECT_EQ(full.GetPageCount(), 4);
  SetSheetAnswerer([](CPropertySheet& s) {
    EXPECT_EQ(s.GetActiveIndex(), 1);
    return IDCANCEL;
  });
  full.DoModal();
}

TEST_F(TriggerSheet, RawImagesAreAlwaysSavedAndTheirNamingIsStored) {
  QTemporaryDir dir;
  app.seqMode = 0;
  app.WriteProfileString(u"Auto", u"Path", QtToW(dir.path()));
  CSequenceOptionsPage page(app, 1);
  EXPECT_EQ(page.fileTypes, std::vector<WString>{u"dng (DNG)"});
  ASSERT_TRUE(page.Prepare());
  EXPECT_TRUE(page.IsDlgButtonChecked(1495));
  EXPECT_FALSE(page.GetDlgItem(1638).IsWindowEnabled());
  EXPECT_TRUE(WToQt(page.GetDlgItemText(1068)).endsWith(".dng"));
  page.SetDlgItemText(1012, u"raw");
  ASSERT_TRUE(page.OnApply());
  EXPECT_EQ(app.seqMode, 0);  // the stored handling stays
  EXPECT_EQ(app.capturePrefix, u"raw");
  EXPECT_EQ(app.GetProfileString(u"Auto", u"Path"), QtToW(dir.path()));
  // A colour capture shown in the video window leaves the naming alone; a bad prefix is refused.
  CSequenceOptionsPage colour(app, 0);
  ASSERT_TRUE(colour.Prepare());
  EXPECT_FALSE(colour.GetDlgItem(1012).IsWindowEnabled());
  colour.SetDlgItemText(1012, u"x?y");
  EXPECT_FALSE(colour.OnApply());
  EXPECT_EQ(LastBox(), "filenr");
}
