/*
 * Drives the layer and scale bar dialogs and the layer commands without a user. A modal answerer
 * receives each dialog, fills its controls by number and calls OnOK or leaves it open, while the
 * scoped message boxes record what was shown and hand out queued answers. The tests then compare
 * the manager's layers or the dialog's result with the expected values. The answerer and the
 * measurement settings are global, so the fixtures reset them after each test.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QGroupBox>
#include <QTreeWidget>

#include <functional>

#include "measure/layers.h"
#include "measure/manager.h"
#include "measure/scalebar.h"
#include "measure/services.h"
#include "measureview/layer_dialogs.h"
#include "measureview/scalebar_dialogs.h"
#include "widgets/msgbox.h"

namespace {

// A manager with three layers ("A", "B", and one without a name), "B" current.
class LayerDialogs : public ::testing::Test {
 protected:
  // A new layer becomes current, so "B" has to be chosen explicitly. It has index 1 but list row
  // 2, as row 0 is the background.
  void SetUp() override {
    for (const char16_t* n : {u"A", u"B", u""}) m.NewLayer(n);
    m.SetCurrentLayer(1);
  }
  void TearDown() override { SetModalAnswerer(nullptr); }
  // Runs the dialog through `act`, which ends it or leaves it to be cancelled.
  static void Answer(std::function<void(CDialog&)> act) {
    // The IDCANCEL counts only when the action left the dialog open; after a successful OnOK,
    // DoModal still gives IDOK.
    SetModalAnswerer([act](CDialog& d) {
      act(d);
      return IDCANCEL;
    });
  }
  std::vector<WString> Names() const {
    std::vector<WString> out;
    for (int r = 1; r < LayerRowCount(&m); ++r) out.push_back(LayerRowText(&m, r));
    return out;
  }
  CMeasureManager m{nullptr, nullptr};
  ScopedMessageBoxes boxes;
};

}  // namespace

// The fixture starts with three layers: the No round leaves three and the Yes round makes the
// fourth.
TEST_F(LayerDialogs, NewLayerWithATakenNameAsksFirst) {
  for (const int answer : {IDNO, IDYES}) {
    boxes.boxes.answers.push_back(answer);
    Answer([](CDialog& d) {
      d.SetDlgItemText(1412, u"A");
      d.OnOK();
    });
    RunLayerViewCommand(&m, kCmdLayerNewView, nullptr);
    // Both rounds add to the same record, so the last box is the one of this round.
    EXPECT_EQ(boxes.boxes.shown.back().text, Tr("ids_layersamename"));
  }
  ASSERT_EQ(m.layers.size(), 4u);  // No made none, Yes one
  EXPECT_EQ(m.layers[3]->Name(), u"A");
  // The new layer took over as current from "B".
  EXPECT_EQ(m.currentIndex, 3);
  // Cancel and an empty name make none either.
  Answer([](CDialog&) {});
  RunLayerViewCommand(&m, kCmdLayerNewView, nullptr);
  // Nothing is typed, so OK meets an empty name and the count stays at 4.
  Answer([](CDialog& d) { d.OnOK(); });
  RunLayerViewCommand(&m, kCmdLayerNewView, nullptr);
  EXPECT_EQ(m.layers.size(), 4u);
}

// Unlike a new layer, a rename accepts an empty name: the row then shows the automatic one and no
// question is asked. The second half passes a layer in mode 0 to show that only the dialog's own
// name changes.
TEST_F(LayerDialogs, RenameTheCurrentLayerAndThePlainNameDialog) {
  Answer([](CDialog& d) {
    EXPECT_EQ(d.GetDlgItemText(1412), u"B");
    d.SetDlgItemText(1412, u"");
    d.OnOK();
  });
  RunLayerViewCommand(&m, kCmdLayerRenameView, nullptr);
  EXPECT_EQ(m.layers[1]->Name(), u"");
  EXPECT_EQ(LayerRowText(&m, 2), m.layers[1]->defaultName);  // the automatic name
  EXPECT_TRUE(boxes.boxes.shown.empty());

  CLayerNameDlg plain(0, &m, m.layers[0].get());
  plain.name = u"Object 7";
  Answer([](CDialog& d) {
    EXPECT_EQ(d.GetDlgItemText(1412), u"Object 7");
    EXPECT_TRUE(d.ControlAs<QGroupBox>(1141)->title().isEmpty());
    d.SetDlgItemText(1412, u"Nucleus");
    d.OnOK();
  });
  EXPECT_EQ(plain.DoModal(), IDOK);
  EXPECT_EQ(plain.name, u"Nucleus");
  EXPECT_EQ(m.layers[0]->Name(), u"A");  // the plain dialog renames nothing
}

// The flags start as 1, 1, 0. Toggling all three rows gives 0, 1, 1, since the current layer in
// the middle refuses. The cancelled round comes first, because the confirmed one changes the
// manager and would spoil the starting flags.
TEST_F(LayerDialogs, ShowHideKeepsTheCurrentLayerAndCancelChangesNothing) {
  m.layers[2]->visible = 0;
  for (const bool ok : {false, true}) {
    CLayerManageDlg d(&m);
    Answer([ok](CDialog& dlg) {
      auto& self = static_cast<CLayerManageDlg&>(dlg);
      auto* list = dlg.ControlAs<QTreeWidget>(1136);
      ASSERT_EQ(list->topLevelItemCount(), 3);
      // This list has no background row, so row r is layer r, unlike the pane, where it is row r +
      // 1.
      EXPECT_EQ(list->topLevelItem(0)->text(0), "1");
      EXPECT_EQ(list->topLevelItem(1)->text(2), "B");
      EXPECT_EQ(list->topLevelItem(2)->checkState(1), Qt::Unchecked);
      for (int r : {0, 1, 2}) self.Toggle(r);
      EXPECT_EQ(self.visible, (std::vector<uint32_t>{0, 1, 1}));  // the current layer's box stays
      // The box on screen follows the working copy at once, before OK.
      EXPECT_EQ(list->topLevelItem(0)->checkState(1), Qt::Unchecked);
      if (ok) dlg.OnOK();
    });
    d.DoModal();
    std::vector<uint32_t> flags;
    for (const auto& l : m.layers) flags.push_back(l->visible);
    EXPECT_EQ(flags, ok ? (std::vector<uint32_t>{0, 1, 1}) : (std::vector<uint32_t>{1, 1, 0}));
  }
}

// The two lists count differently. The current choice puts the background first, so "B" with index
// 1 stands at position 2 and position 0 gives 0 - 1 = -1. The remove choice lists only layers, so
// position 1 is "B" itself.
TEST_F(LayerDialogs, CurrentAndRemoveChoices) {
  Answer([](CDialog& d) {
    auto* box = d.ControlAs<QComboBox>(1143);
    ASSERT_EQ(box->count(), 4);
    EXPECT_EQ(QtToW(box->itemText(0)), GetBackgroundLayerText());
    EXPECT_EQ(box->currentIndex(), 2);  // "B"
    box->setCurrentIndex(0);
    d.OnOK();
  });
  RunLayerViewCommand(&m, kCmdLayerCurrentView, nullptr);
  EXPECT_EQ(m.currentIndex, -1);  // the background: no current layer

  boxes.boxes.answers.push_back(IDYES);
  Answer([](CDialog& d) {
    auto* box = d.ControlAs<QComboBox>(1143);
    ASSERT_EQ(box->count(), 3);
    // With the background current there is no layer to preselect, and the list starts at its first
    // entry.
    EXPECT_EQ(box->currentIndex(), 0);
    box->setCurrentIndex(1);
    d.OnOK();
  });
  RunLayerViewCommand(&m, kCmdLayerRemoveView, nullptr);
  EXPECT_EQ(m.layers.size(), 2u);
  EXPECT_EQ(m.layers[0]->Name(), u"A");
}

// An empty manager allows only a new layer, and a null one not even that. Two layers then make the
// other commands available.
TEST(LayerCommands, ViewCommandsNeedALayerAndMenuRowsFollowTheRules) {
  CMeasureManager m(nullptr, nullptr);
  EXPECT_TRUE(LayerViewCommandEnabled(&m, kCmdLayerNewView));
  for (unsigned id : {kCmdLayerRenameView, kCmdLayerShowHide, kCmdLayerRemoveView, kCmdLayerCurrentView})
    EXPECT_FALSE(LayerViewCommandEnabled(&m, id)) << id;
  EXPECT_FALSE(LayerViewCommandEnabled(nullptr, kCmdLayerNewView));
  m.NewLayer(u"one");
  m.NewLayer(u"two");  // current
  for (unsigned id : {kCmdLayerRenameView, kCmdLayerShowHide, kCmdLayerRemoveView, kCmdLayerCurrentView})
    EXPECT_TRUE(LayerViewCommandEnabled(&m, id)) << id;

  // The context menu on rows -1 (none), 0 (background), 1, 2 (current) and 3 (past the end).
  struct Row {
    int command;
    std::vector<bool> enabled;
  };
  // Each vector covers rows -1 to 3 at index row + 1. Remove is true only at index 2, which is row
  // 1: row 0 is the background and row 2 the current layer.
  const Row rows[] = {{kLayerMenuNew, {true, true, true, true, true}},
                      {kLayerMenuRemove, {false, false, true, false, false}},
                      {kLayerMenuCurrent, {false, true, true, true, false}},
                      {kLayerMenuShow, {false, false, true, true, false}},
                      {kLayerMenuRename, {false, false, true, true, false}}};
  for (const Row& r : rows)
    for (int row = -1; row <= 3; ++row)
      EXPECT_EQ(LayerMenuCommandEnabled(&m, r.command, row), r.enabled[static_cast<size_t>(row + 1)])
          << r.command << " row " << row;
  EXPECT_TRUE(RunLayerMenuCommand(&m, kLayerMenuCurrent, 0));
  EXPECT_EQ(m.currentIndex, -1);
  // Show works as a switch: layer 0 was visible, so one call hides it.
  EXPECT_TRUE(RunLayerMenuCommand(&m, kLayerMenuShow, 1));
  EXPECT_EQ(m.layers[0]->visible, 0u);
}

namespace {

// The scale bar's dialogs with micrometres current.
class ScalebarDialogsTest : public ::testing::Test {
 protected:
  // The unit is found by its ratio of 1e6 per metre, not by a fixed index. It must lie above 0, as
  // the dialog leaves unit 0 out of its list.
  void SetUp() override {
    ResetMeasureSettings();
    for (size_t i = 0; i < LengthUnits().size(); ++i)
      if (LengthUnits()[i].ratio == 1e6) Settings().currentUnit = static_cast<int>(i);
    ASSERT_GT(Settings().currentUnit, 0);
  }
  void TearDown() override {
    SetModalAnswerer(nullptr);
    ResetMeasureSettings();
  }
  ScopedMessageBoxes boxes;
};

}  // namespace

// 9 and 10001 lie just outside the range, 10 and 10000 are its accepted ends; "12a" and "-20"
// cover a text that is not wholly a number and a negative one.
TEST_F(ScalebarDialogsTest, PixelLengthAcceptsTenToTenThousand) {
  struct Case {
    const char16_t* text;
    bool accepted;
  };
  for (const Case c : {Case{u"9", false}, Case{u"10001", false}, Case{u"12a", false}, Case{u"-20", false},
                       Case{u"10", true}, Case{u"10000", true}}) {
    CScalebarpxdlg d(100);
    bool ended = false;
    SetModalAnswerer([&](CDialog& dlg) {
      EXPECT_EQ(dlg.GetDlgItemText(1039), u"100");
      dlg.SetDlgItemText(1039, c.text);
      dlg.OnOK();
      // Read inside the answerer, because the returned IDCANCEL closes a refused dialog as well.
      ended = dlg.Ended();
      return IDCANCEL;
    });
    // Cleared for each case, so the single box expected below belongs to this text.
    boxes.boxes.shown.clear();
    d.DoModal();
    EXPECT_EQ(ended, c.accepted) << WToUtf8(c.text);
    if (c.accepted) EXPECT_EQ(Format(u"%d", d.pixels), c.text);
    else EXPECT_EQ(boxes.boxes.shown.size(), 1u);
  }
}

// 0.00005 metres at 1e6 units per metre shows as 50, and the 250 typed at the end comes back as
// 250e-6 metres.
TEST_F(ScalebarDialogsTest, PhysicalLengthInTheChosenUnit) {
  CScalebarlenDlg d(0.00005);
  SetModalAnswerer([](CDialog& dlg) {
    auto* units = dlg.ControlAs<QComboBox>(1143);
    // Position p in the list is unit p + 1, and no more than 23 units are offered.
    EXPECT_EQ(units->currentIndex(), Settings().currentUnit - 1);
    EXPECT_EQ(units->count(), std::min<int>(23, static_cast<int>(LengthUnits().size()) - 1));
    EXPECT_TRUE(units->itemText(units->currentIndex()).endsWith(QString::fromUtf16(u"(\u00b5m)")));
    EXPECT_EQ(dlg.GetDlgItemText(1039), u"50");
    EXPECT_TRUE(dlg.GetDlgItem(IDOK).IsWindowEnabled());
    // OnOK is called directly, so even the empty text, for which the button is disabled, reaches
    // the check and brings a warning. That makes three boxes in all.
    for (const char16_t* bad : {u"5mm", u"0", u""}) {
      dlg.SetDlgItemText(1039, bad);
      dlg.OnOK();
      EXPECT_FALSE(dlg.Ended());
    }
    EXPECT_FALSE(dlg.GetDlgItem(IDOK).IsWindowEnabled());  // the edit is empty
    // Without a unit OK does nothing, not even a warning.
    units->setCurrentIndex(-1);
    dlg.SetDlgItemText(1039, u"7");
    EXPECT_FALSE(dlg.GetDlgItem(IDOK).IsWindowEnabled());
    dlg.OnOK();
    EXPECT_FALSE(dlg.Ended());
    // The unit must be chosen again, or OnOK would return before reading the 250.
    units->setCurrentIndex(Settings().currentUnit - 1);
    dlg.SetDlgItemText(1039, u"250");
    dlg.OnOK();
    return IDCANCEL;
  });
  EXPECT_EQ(d.DoModal(), IDOK);
  EXPECT_DOUBLE_EQ(d.length, 250e-6);
  // "5mm" and "0" were warned about; the empty text too (it reads as no number).
  ASSERT_EQ(boxes.boxes.shown.size(), 3u);
  EXPECT_EQ(boxes.boxes.shown[0].text, Tr("ids_inputv"));
}
