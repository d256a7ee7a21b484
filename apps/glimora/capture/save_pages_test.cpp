// The quick-save and astronomy capture pages headless: their checks, what apply keeps and stores.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "capture/page_test.h"

using SavePages = CapturePageTest;

// Control 1068 shows the sample name, 1012 takes the prefix and 1059 is the rename box. The
// refused "a?b" comes before the good "qs", which shows that a page can still be applied after a
// refusal.
TEST_F(SavePages, QuickSaveStoresItsFolderRenameFlagAndNaming) {
  QTemporaryDir dir;
  app.WriteProfileString(u"QuickSave", u"Path", QtToW(dir.path()));
  app.captureFileType = u"png";
  CQuickSavePage page(app);
  ASSERT_TRUE(page.Prepare());
  EXPECT_TRUE(WToQt(page.GetDlgItemText(1068)).startsWith(dir.path() + "/"));
  EXPECT_TRUE(WToQt(page.GetDlgItemText(1068)).endsWith(".png"));
  page.SetDlgItemText(1012, u"a?b");
  EXPECT_FALSE(page.OnApply());
  EXPECT_EQ(LastBox(), "filenr");
  page.SetDlgItemText(1012, u"qs");
  page.CheckDlgButton(1059, 1);
  ASSERT_TRUE(page.OnApply());
  EXPECT_EQ(app.capturePrefix, u"qs");
  EXPECT_EQ(app.quickSaveRenameDlg, 1);
  EXPECT_EQ(app.GetProfileString(u"QuickSave", u"Path"), QtToW(dir.path()));
}

// The same interval text "0" is accepted in every-frame mode, where it is not read, and refused
// once the time slot button is checked. The limit box is never ticked here, so the check of the
// total relies on the application starting with the limit on.
TEST_F(SavePages, TheAstronomyPageChecksOnlyTheFieldsInUse) {
  QTemporaryDir dir;
  app.astronomy = true;
  app.astroCaptureFolder = QtToW(dir.path());
  app.autoastroAll = 1;
  app.autoastroInterval = 6;
  CAutoastroPage page(app, 2);
  ASSERT_TRUE(page.Prepare());
  EXPECT_TRUE(WToQt(page.GetDlgItemText(1068)).endsWith(".fit"));  // RGB48 is FITS
  page.SetDlgItemText(1027, u"0");  // every frame: the interval is not checked and stays
  ASSERT_TRUE(page.OnApply());
  EXPECT_EQ(app.autoastroInterval, 6);
  page.CheckRadioButton(1197, 1207, 1207);
  EXPECT_FALSE(page.OnApply());
  EXPECT_EQ(LastBox(), "outofrange");
  page.SetDlgItemText(1027, u"30");
  // One above the highest total allowed; the interval of 30 already passes, so this refusal comes
  // from the total.
  page.SetDlgItemText(1034, u"100000");
  EXPECT_FALSE(page.OnApply());
  EXPECT_EQ(LastBox(), "outofrange");
  page.SetDlgItemText(1034, u"250");
  ASSERT_TRUE(page.OnApply());
  EXPECT_EQ(app.autoastroInterval, 30);
  EXPECT_EQ(app.autoastroTimes, 250);
  EXPECT_EQ(app.autoastroAll, 0);
  EXPECT_EQ(app.GetProfileInt(u"Autoastro", u"AutoastroInteval", 0), 30);
}
