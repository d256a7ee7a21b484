// The recording pages headless: the record page's sample, option button, limit checks and what apply keeps;
// the quick-record page's switches.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QTemporaryDir>

#include "capture/page_test.h"

using RecordPages = CapturePageTest;

TEST_F(RecordPages, TheRecordPageChecksItsLimitsAndKeepsALimitThatIsOff) {
  QTemporaryDir dir;
  app.WriteProfileString(u"Record", u"Path", QtToW(dir.path()));
  app.recordSubdir = 0;
  app.recordFormat = 6;
  app.recordPrefix = u"m31";
  app.recordLimitTime = 60;
  CRecordPage page(app);
  ASSERT_TRUE(page.Prepare());
  auto* type = page.ControlAs<QComboBox>(1015);
  EXPECT_EQ(WToQt(page.GetDlgItemText(1068)), dir.path() + "/m310001.ser");
  EXPECT_FALSE(page.GetDlgItem(1092).IsWindowEnabled());  // "Option..." for MP4 only
  type->setCurrentIndex(1);
  EXPECT_FALSE(page.GetDlgItem(1092).IsWindowEnabled());
  EXPECT_TRUE(WToQt(page.GetDlgItemText(1068)).endsWith(".avi"));
  type->setCurrentIndex(2);
  EXPECT_TRUE(page.GetDlgItem(1092).IsWindowEnabled());
  // The frame limit on and out of range, then right; the time limit off keeps its 60.
  page.CheckDlgButton(1172, 1);
  page.SetDlgItemText(1089, u"1000001");
  EXPECT_FALSE(page.OnApply());
  EXPECT_EQ(LastBox(), "outofrange");
  page.SetDlgItemText(1089, u"x");
  EXPECT_FALSE(page.OnApply());
  EXPECT_EQ(LastBox(), "integerinvalid");
  page.SetDlgItemText(1089, u"500");
  page.SetDlgItemText(1086, u"99999");  // ignored: its limit is off
  ASSERT_TRUE(page.OnApply());
  EXPECT_EQ(app.recordExt, 2);
  EXPECT_EQ(app.recordLimitFrame, 500);
  EXPECT_EQ(app.recordLimitFrameOn, 1);
  EXPECT_EQ(app.recordLimitTime, 60);
  EXPECT_EQ(app.GetProfileInt(u"Record", u"LimitTime", -1), -1);
  EXPECT_EQ(app.GetProfileInt(u"Record", u"LimitFrame", -1), 500);
}

TEST_F(RecordPages, TheQuickRecordPageSwitchesTheWizardAndTheRenameDialog) {
  CQuickRecordPage page(app);
  ASSERT_TRUE(page.Prepare());
  EXPECT_FALSE(page.GetDlgItem(1059).IsWindowEnabled());  // rename only with quick recording
  page.CheckDlgButton(1066, 1);
  page.SendMessage(WM_COMMAND, 1066);
  EXPECT_TRUE(page.GetDlgItem(1059).IsWindowEnabled());
  page.CheckDlgButton(1059, 1);
  ASSERT_TRUE(page.OnApply());
  EXPECT_EQ(app.quickRecord, 1);
  EXPECT_EQ(app.recordRenameDlg, 1);
  EXPECT_EQ(app.GetProfileInt(u"Record", u"QuickRecord", 0), 1);
}
