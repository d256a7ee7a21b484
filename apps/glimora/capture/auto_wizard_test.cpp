// The auto-capture wizard headless: the profile's values within their ranges, the way through the pages,
// the checks of each page with their messages, and what Finish stores.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "capture/page_test.h"

namespace {

// The settings live in the fixture because each sheet edits them in place through a reference;
// they must outlive the sheet and can be read once it has closed.
class AutoWizard : public CapturePageTest {
 protected:
  AutoCaptureSettings s;
};

}  // namespace

// Building the sheet is enough to load and limit the values: nothing is shown here, yet a slot of
// 0 has become 1, 200000 times 99999, a quality of 10 is 25 and a frame rate of 60 is 30.
TEST_F(AutoWizard, StoredValuesAreTakenWithinTheirRanges) {
  app.WriteProfileInt(u"Auto", u"Slot", 0);
  app.WriteProfileInt(u"Auto", u"Times", 200000);
  app.WriteProfileInt(u"Auto", u"Quality", 10);
  app.WriteProfileInt(u"Auto", u"FrameRate", 60);
  CAutoSheet sheet(app, 0, s);
  EXPECT_EQ(s.intervalSeconds, 1);
  EXPECT_EQ(s.total, 99999);
  EXPECT_EQ(s.quality, 25);
  EXPECT_EQ(s.frameRate, 30);
  // The RAW capture format offers DNG alone.
  CAutoSheet raw(app, 1, s);
  EXPECT_EQ(raw.step2.fileTypes, std::vector<WString>{u"dng (DNG)"});
}

TEST_F(AutoWizard, AnAviRunSkipsTheImagePageAndItsChecksKeepThePage) {
  QTemporaryDir dir;
  CAutoSheet sheet(app, 0, s);
  // The answerer plays the user while DoModal runs, so it has to be set before that call. Its own
  // IDCANCEL does not decide the result: an accepted Finish has already ended the sheet, and
  // DoModal reports ID_WIZFINISH.
  SetSheetAnswerer([&](CPropertySheet& w) {
    EXPECT_EQ(w.WizardButtons(), PSWIZB_NEXT);
    w.GetPage(0)->CheckDlgButton(1206, 0);
    w.GetPage(0)->CheckDlgButton(1029, 1);  // AVI
    w.PressNext();
    // Next leads from page 0 straight to page 2, and Back returns the same way, so the image page
    // is never entered in an AVI run.
    EXPECT_EQ(w.GetActiveIndex(), 2);
    EXPECT_EQ(w.WizardButtons(), PSWIZB_BACK | PSWIZB_FINISH);
    w.PressBack();
    EXPECT_EQ(w.GetActiveIndex(), 0);
    w.PressNext();
    CPropertyPage* p = w.GetActivePage();
    p->SetDlgItemText(1035, QtToW(dir.filePath("run1")));
    p->CheckRadioButton(1197, 1207, 1207);  // MJPG
    // Checking a radio button from code sends no command in the Win32 model, so the click's
    // message is sent by hand to let the page react to the choice.
    p->SendMessage(WM_COMMAND, 1207);
    const struct {
      const char16_t *quality, *rate;
      const char* box;
    } bad[] = {{u"24", u"10", "outofrange"}, {u"101", u"10", "outofrange"}, {u"x", u"10", "integerinvalid"},
               {u"80", u"0", "outofrange"}, {u"80", u"31", "outofrange"}};
    // Each row spoils one field only: 24 and 101 lie outside the quality range, 0 and 31 outside
    // that of the frame rate. A refused Finish leaves the page open, so the next row can be tried
    // on it.
    for (const auto& b : bad) {
      p->SetDlgItemText(1039, b.quality);
      p->SetDlgItemText(1041, b.rate);
      EXPECT_FALSE(w.PressFinish());
      EXPECT_NE(LastBox().find(b.box), std::string::npos) << LastBox();
    }
    p->SetDlgItemText(1039, u"80");
    p->SetDlgItemText(1041, u"12");
    EXPECT_TRUE(w.PressFinish());
    return IDCANCEL;
  });
  ASSERT_EQ(sheet.DoModal(), ID_WIZFINISH);
  EXPECT_TRUE(s.avi);
  EXPECT_TRUE(s.compress);
  EXPECT_EQ(s.quality, 80);
  EXPECT_EQ(s.frameRate, 12);
  // The path was typed as "run1"; the ending is added when the page is accepted.
  EXPECT_EQ(WToQt(s.aviPath), dir.filePath("run1.avi"));
  EXPECT_EQ(app.GetProfileInt(u"Auto", u"Mjpg", 0), 1);
  EXPECT_EQ(app.GetProfileInt(u"Auto", u"Avi", 0), 1);  // written when step 1 was left
}

TEST_F(AutoWizard, TheImagePageRefusesABadPrefixAndSetsTheCaptureNaming) {
  QTemporaryDir dir;
  app.WriteProfileString(u"Auto", u"Path", QtToW(dir.path()));
  app.captureFileType = u"png";
  CAutoSheet sheet(app, 0, s);
  SetSheetAnswerer([&](CPropertySheet& w) {
    CPropertyPage* one = w.GetPage(0);
    one->SetDlgItemText(1027, u"0");  // an interval of 0 keeps the first page
    w.PressNext();
    EXPECT_EQ(w.GetActiveIndex(), 0);
    one->SetDlgItemText(1027, u"2");
    one->SetDlgItemText(1034, u"3");
    w.PressNext();
    EXPECT_EQ(w.GetActiveIndex(), 1);
    CPropertyPage* p = w.GetActivePage();
    p->SetDlgItemText(1012, u"a*b");  // flagged by the sample at once
    EXPECT_EQ(LastBox(), "filenr");
    // The same prefix is refused again on Finish, and the sheet stays open for the corrected one.
    EXPECT_FALSE(w.PressFinish());
    p->SetDlgItemText(1012, u"cells");
    EXPECT_TRUE(w.PressFinish());
    return IDCANCEL;
  });
  ASSERT_EQ(sheet.DoModal(), ID_WIZFINISH);
  EXPECT_FALSE(s.avi);
  EXPECT_EQ(s.intervalSeconds, 2);
  EXPECT_EQ(s.total, 3);
  EXPECT_EQ(WToUtf8(app.capturePrefix), "cells");
  // The default of 0 differs from the expected 2, so the value must really have been written to
  // the profile.
  EXPECT_EQ(app.GetProfileInt(u"Auto", u"Slot", 0), 2);
}
