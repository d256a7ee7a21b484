// The sequencer page headless: its checks with their messages, the apply that programs the camera only on a
// change and stores the model's record and the presets, and the presets' limits.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QMenu>
#include <QTreeWidgetItem>

#include <functional>

#include "capture/page_test.h"
#include "shell/resources.h"
#include "widgets/controls.h"
#include "widgets/dialog.h"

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

// The name dialog answered with the next of `names`; an empty answer cancels. Stays open on a refused name
// (a duplicate), as the user would see it.
class PresetTest : public SequencerPageTest {
 protected:
  void SetUp() override {
    SequencerPageTest::SetUp();
    RegisterShellResources(false);
    SetModalAnswerer([this](CDialog& d) -> INT_PTR {
      if (auto* man = dynamic_cast<CSequenceManDlg*>(&d)) return manage ? manage(*man) : IDCANCEL;
      while (!names.empty()) {
        const WString n = names.front();
        names.erase(names.begin());
        if (n.empty()) break;
        d.SetDlgItemText(1039, n);
        d.OnOK();
        if (d.Ended()) return d.ResultCode();
      }
      return IDCANCEL;
    });
  }
  void TearDown() override {
    SetModalAnswerer(nullptr);
    SequencerPageTest::TearDown();
  }
  void Select(CSequenceManDlg& d, int row) {
    d.List()->clearSelection();
    d.List()->topLevelItem(row)->setSelected(true);
  }
  std::vector<WString> StoredNames() {
    std::vector<WString> n;
    const auto bytes = app.GetProfileBinary(u"Sequencer", u"save").value_or(std::vector<uint8_t>{});
    for (const SequencerRecord& r : ReadSequencerList(bytes.data(), bytes.size())) n.push_back(r.name);
    return n;
  }
  std::vector<WString> names;
  std::function<INT_PTR(CSequenceManDlg&)> manage;
};

TEST_F(PresetTest, SavedPresetsHaveUniqueNamesAndAtMostThirtyTwo) {
  CSequencerPage page(app, Camera(), mode, record, u"Mdl08");
  ASSERT_TRUE(page.Prepare());
  FirstStep(page, 1, 5000, 300);
  names = {u"  R&D  "};
  page.OnPresetMenu(30398);
  ASSERT_EQ(page.Presets().size(), 1u);
  EXPECT_EQ(page.Presets()[0].name, u"R&D");  // trimmed
  // Steps that do not check stop a save before the dialog.
  Steps(page, 0);
  names = {u"never"};
  page.OnPresetMenu(30398);
  EXPECT_EQ(LastBox(), "integerinvalid");
  EXPECT_EQ(names.size(), 1u);
  FirstStep(page, 1, 5000, 300);
  boxes.boxes.shown.clear();
  // A duplicate keeps the dialog open; the next name is taken.
  names = {u"R&D", u"p1"};
  page.OnPresetMenu(30398);
  EXPECT_EQ(boxes.boxes.shown.size(), 1u);
  EXPECT_EQ(LastBox(), "errsamename");
  // A name at the edit's limit is cut to 255 characters.
  names = {WString(256, u'x')};
  page.OnPresetMenu(30398);
  EXPECT_EQ(page.Presets().back().name, WString(255, u'x'));
  for (int i = 3; i < 32; ++i) {
    names = {Format(u"p%d", i)};
    page.OnPresetMenu(30398);
  }
  ASSERT_EQ(page.Presets().size(), 32u);
  names = {u"one more"};
  page.OnPresetMenu(30398);  // the 33rd: no dialog, nothing stored
  EXPECT_EQ(names.size(), 1u);
  EXPECT_EQ(StoredNames().size(), 32u);
  // The menu: save, manage, a separator, then the presets with "&" shown as written; the last loads.
  QMenu menu;
  page.FillPresetMenu(menu);
  const QList<QAction*> items = menu.actions();
  ASSERT_EQ(items.size(), 35);
  EXPECT_TRUE(items[2]->isSeparator());
  EXPECT_EQ(items[3]->text(), "R&&D");
  Steps(page, 0);
  items[34]->trigger();
  EXPECT_EQ(page.List()->GetItemCount(), 1);
  page.OnPresetMenu(30432);  // past the presets: nothing
  // The stored presets come back in a new page.
  CSequencerPage again(app, Camera(), mode, record, u"Mdl08");
  ASSERT_TRUE(again.Prepare());
  EXPECT_EQ(again.Presets().size(), 32u);
  EXPECT_EQ(again.Presets()[0].name, u"R&D");
}

TEST_F(PresetTest, ManagementRenamesAndRemovesOnlyOnOk) {
  CSequencerPage page(app, Camera(), mode, record, u"Mdl08");
  ASSERT_TRUE(page.Prepare());
  FirstStep(page, 1, 5000, 300);
  for (const char16_t* n : {u"a", u"b", u"c"}) {
    names = {n};
    page.OnPresetMenu(30398);
  }
  // Cancel after a removal leaves the stored presets and the page's list as they were.
  manage = [this](CSequenceManDlg& d) {
    EXPECT_EQ(d.List()->GetItemCount(), 3);
    EXPECT_EQ(d.List()->GetItemText(2, 0), u"3");
    EXPECT_FALSE(d.GetDlgItem(1340).IsWindowEnabled());
    Select(d, 0);
    d.Remove();
    EXPECT_EQ(d.List()->GetItemText(0, 1), u"b");
    EXPECT_FALSE(d.GetDlgItem(1343).IsWindowEnabled());  // the list was filled again
    d.OnCancel();
    return IDCANCEL;
  };
  page.OnPresetMenu(30399);
  EXPECT_EQ(StoredNames(), (std::vector<WString>{u"a", u"b", u"c"}));
  // Rename: to its own name is taken, to another's refused; two rows picked: neither button.
  manage = [this](CSequenceManDlg& d) {
    Select(d, 1);
    EXPECT_TRUE(d.GetDlgItem(1340).IsWindowEnabled());
    names = {u"b"};
    d.Rename();
    EXPECT_TRUE(boxes.boxes.shown.empty());
    names = {u"c", u""};
    d.Rename();
    EXPECT_EQ(LastBox(), "errsamename");
    names = {u"B2"};
    d.Rename();
    EXPECT_EQ(d.List()->GetItemText(1, 1), u"B2");
    d.List()->topLevelItem(2)->setSelected(true);
    EXPECT_FALSE(d.GetDlgItem(1340).IsWindowEnabled());
    Select(d, 2);
    d.Remove();
    d.OnOK();
    return IDOK;
  };
  page.OnPresetMenu(30399);
  EXPECT_EQ(StoredNames(), (std::vector<WString>{u"a", u"B2"}));
  ASSERT_EQ(page.Presets().size(), 2u);  // read again after OK
  EXPECT_EQ(page.Presets()[1].name, u"B2");
  EXPECT_EQ(page.Presets()[1].steps, page.Presets()[0].steps);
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
