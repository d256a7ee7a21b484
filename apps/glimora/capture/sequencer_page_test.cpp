// The sequencer page headless: its checks with their messages, the apply that programs the camera only on a
// change and stores the model's record and the presets, and the presets' limits.
#include <gtest/gtest.h>

#include <QComboBox>

#include "capture/page_test.h"
#include "widgets/controls.h"

namespace {

class SequencerPageTest : public CapturePageTest {
 protected:
  SequencerCamera Camera() {
    SequencerCamera c;
    c.supportsSequencer = true;
    c.exposureRange = [](uint32_t& lo, uint32_t& hi) {
      lo = 100;
      hi = 1000000;
      return true;
    };
    c.gainRange = [](uint32_t& lo, uint32_t& hi) {
      lo = 100;
      hi = 500;
      return true;
    };
    c.program.putOption = [this](int o, int v) { log.push_back(std::to_string(o) + "=" + std::to_string(v)); };
    c.program.putModeTime = [this](int, uint32_t e) { log.push_back("time " + std::to_string(e)); };
    c.program.putGain = [this](uint32_t g) { log.push_back("gain " + std::to_string(g)); };
    return c;
  }
  void Steps(CSequencerPage& p, int n) {
    p.SetDlgItemInt(1039, n);
    ASSERT_TRUE(p.ApplyStepCount(true));
  }
  // n rows, the first with its exposure and gain.
  void FirstStep(CSequencerPage& p, int n, uint32_t exposure, uint32_t gain) {
    Steps(p, n);
    p.SetCell(0, 1, exposure);
    p.SetCell(0, 2, gain);
  }
  void Mode(CSequencerPage& p, int m) { p.ControlAs<QComboBox>(1143)->setCurrentIndex(m); }
  std::vector<std::string> log;
  int mode = 0;
  SequencerRecord record;
};

}  // namespace

TEST_F(SequencerPageTest, ApplyProgramsTheCameraOnAChangeAndStoresTheRecords) {
  CSequencerPage page(app, Camera(), mode, record, u"Mdl08");
  ASSERT_TRUE(page.Prepare());
  FirstStep(page, 3, 10000, 200);
  page.SetCell(2, 1, 30000);
  page.SetCell(1, 3, 1500);
  Mode(page, 2);
  ASSERT_TRUE(page.OnApply());
  EXPECT_EQ(log, (std::vector<std::string>{"51=1", "52=3", "time 10000", "gain 200", "16777217=10000", "33554433=200",
                                           "16777218=30000", "33554434=200"}));
  EXPECT_EQ(mode, 2);
  ASSERT_EQ(record.steps.size(), 3u);
  EXPECT_EQ(record.steps[1].delay, 1500u);
  auto stored = app.GetProfileBinary(u"Sequencer", u"Mdl08");
  ASSERT_TRUE(stored);
  EXPECT_EQ(ReadSequencerList(stored->data(), stored->size()), std::vector<SequencerRecord>{record});
  // Unchanged: nothing goes to the camera, the presets are written again.
  log.clear();
  app.WriteProfileBinary(u"Sequencer", u"save", "", 0);
  ASSERT_TRUE(page.OnApply());
  EXPECT_TRUE(log.empty());
  EXPECT_GT(app.GetProfileBinary(u"Sequencer", u"save")->size(), 32u);
  // A mode in use without steps is refused; off without steps is taken and the model's record goes.
  Steps(page, 0);
  Mode(page, 1);
  EXPECT_FALSE(page.OnApply());
  EXPECT_EQ(LastBox(), "inputv");
  Mode(page, 0);
  ASSERT_TRUE(page.OnApply());
  EXPECT_EQ(log, std::vector<std::string>{"51=0"});
  EXPECT_TRUE(record.steps.empty());
  EXPECT_LE(app.GetProfileBinary(u"Sequencer", u"Mdl08").value_or(std::vector<uint8_t>{}).size(), 32u);
}

TEST_F(SequencerPageTest, StepsAreCheckedAgainstTheCamerasRanges) {
  CSequencerPage page(app, Camera(), mode, record, u"Mdl08");
  ASSERT_TRUE(page.Prepare());
  Steps(page, 2);
  EXPECT_FALSE(page.CollectSteps(false));
  EXPECT_EQ(LastBox(), "exptimeempty");
  page.SetCell(0, 1, 50);  // below the range
  EXPECT_FALSE(page.CollectSteps(false));
  EXPECT_NE(LastBox().find("exptimeoutofrange"), std::string::npos);
  page.SetCell(0, 1, 5000);
  EXPECT_FALSE(page.CollectSteps(false));  // no gain in the first row
  EXPECT_EQ(LastBox(), "inputv");
  page.List()->SetItemText(0, 2, u"12a");
  EXPECT_FALSE(page.CollectSteps(false));
  EXPECT_EQ(LastBox(), "inputv");
  page.SetCell(0, 2, 600);
  EXPECT_FALSE(page.CollectSteps(false));
  EXPECT_EQ(LastBox(), "outofrange");
  page.SetCell(0, 2, 300);
  const auto r = page.CollectSteps(false);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->steps[1], SequencerStep{});  // later rows may stay empty
  // A count of 256 is refused on Enter.
  page.SetDlgItemText(1039, u"256");
  EXPECT_FALSE(page.ApplyStepCount(true));
  EXPECT_EQ(LastBox(), "outofrange");
}

TEST_F(SequencerPageTest, PresetsHaveUniqueNamesAndAtMostThirtyTwo) {
  CSequencerPage page(app, Camera(), mode, record, u"Mdl08");
  ASSERT_TRUE(page.Prepare());
  FirstStep(page, 1, 5000, 300);
  EXPECT_TRUE(page.SavePreset(u"R&D"));
  EXPECT_FALSE(page.SavePreset(u"R&D"));
  EXPECT_EQ(LastBox(), "errsamename");
  for (int i = 1; i < 32; ++i) ASSERT_TRUE(page.SavePreset(Format(u"p%d", i)));
  EXPECT_FALSE(page.SavePreset(u"one more"));
  EXPECT_EQ(page.Presets().size(), 32u);
  Steps(page, 0);
  EXPECT_TRUE(page.LoadPreset(31));
  EXPECT_EQ(page.List()->GetItemCount(), 1);
  // The stored presets come back in a new page.
  CSequencerPage again(app, Camera(), mode, record, u"Mdl08");
  ASSERT_TRUE(again.Prepare());
  EXPECT_EQ(again.Presets().size(), 32u);
  EXPECT_EQ(again.Presets()[0].name, u"R&D");
}

TEST_F(SequencerPageTest, TheDelayDialogSumsItsFieldsAndRefusesText) {
  CDelayDlg d(0);
  ASSERT_TRUE(d.Prepare());
  d.SetDlgItemText(1433, u"1.5");
  d.SetDlgItemText(1434, u"0");
  d.SetDlgItemText(1480, u"250");
  d.OnOK();
  ASSERT_TRUE(d.Ended());
  EXPECT_EQ(d.delay, 90250u);
  CDelayDlg bad(0);
  ASSERT_TRUE(bad.Prepare());
  bad.SetDlgItemText(1434, u"2s");
  bad.OnOK();
  EXPECT_FALSE(bad.Ended());
  EXPECT_EQ(LastBox(), "inputv");
}
