// The length-unit page and its add-unit dialog as a person works them, and the text dialog.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>

#include <cstring>

#include "measure/services.h"
#include "props/optionsheet.h"
#include "props/unitpage.h"
#include "widgets/msgbox.h"

using namespace props;

namespace {

// Each test works on the process-wide unit table, settings and answerers, so the fixture puts the
// table and the hooks back on both sides of a test. `events` gathers the codes of the measure
// events, and `boxes` stands in for message boxes and keeps what was shown.
class UnitPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterUnitTemplates();
    ResetMeasureSettings();
    table::ResetUnits(table::Units());
    // Set after the resets, so that `events` holds only what the test itself causes.
    SetMeasureEventCallback([this](int e, HWND, const void*) { events.push_back(e); });
  }
  // The event callback captures `this`, so it has to be gone before the fixture is destroyed. The
  // answerers are cleared for the same reason: they may refer to locals of the finished test.
  void TearDown() override {
    SetSheetAnswerer(nullptr);
    SetModalAnswerer(nullptr);
    SetMeasureEventCallback(nullptr);
    table::ResetUnits(table::Units());
  }
  // Runs the sheet on the unit page; the test works the page, then the sheet ends with OK or Cancel.
  bool RunUnitPage(const std::function<void(CUnitPage&)>& work, bool ok) {
    SetSheetAnswerer([&](CPropertySheet& s) {
      auto* page = dynamic_cast<CUnitPage*>(s.GetActivePage());
      EXPECT_NE(page, nullptr);
      if (page) work(*page);
      // A press that the sheet refuses counts as IDCANCEL, so a page that fails to apply can't
      // pass for an accepted sheet.
      return (ok ? s.PressOk() : s.PressCancel()) ? (ok ? IDOK : IDCANCEL) : IDCANCEL;
    });
    return ShowMeasureDefaults(1);
  }
  // The add-unit dialog answered with these texts.
  static void AnswerAdd(const char16_t* name, const char16_t* symbol, const char16_t* ratio) {
    // Captured by value, because the answerer runs later, from OnAdd, when the parameters of this
    // function are gone.
    SetModalAnswerer([=](CDialog& d) {
      d.SetDlgItemText(1039, name);
      d.SetDlgItemText(1050, symbol);
      d.SetDlgItemText(1041, ratio);
      d.OnOK();
      // When OnOK refuses the input the dialog hasn't ended, and the answer is then IDCANCEL
      // instead of a result that was never set.
      return d.Ended() ? d.ResultCode() : IDCANCEL;
    });
  }
  // Finds the first row whose radio flag is set in the item data of column 1; -1 means that no row
  // is current.
  static int Current(const CUnitPage& p) {
    for (int r = 0; r < p.List()->GetItemCount(); ++r)
      if (p.List()->topLevelItem(r)->data(1, Qt::UserRole + 1).toBool()) return r;
    return -1;
  }
  // The button follows the selected row, so the row is selected first. It stays selected, and the
  // tests rely on that: the OnRemove after this call removes this row.
  static bool RemoveEnabled(CUnitPage& p, int row) {
    p.List()->setCurrentItem(p.List()->topLevelItem(row));
    return p.ControlAs<QPushButton>(1101)->isEnabled();
  }
  std::vector<int> events;
  ScopedMessageBoxes boxes;
};

}  // namespace

TEST_F(UnitPageTest, AddingChoosingAndRemovingUnitsReachTheTableOnlyOnApply) {
  // Counted from the live table, so the row numbers hold for any number of built-in units: with 10
  // of them the furlong lands in row 10 and the league in row 11.
  const int builtins = table::DefinedUnitCount(table::Units());
  const bool applied = RunUnitPage(
      [&](CUnitPage& p) {
        ASSERT_EQ(p.List()->GetItemCount(), builtins);
        EXPECT_EQ(Current(p), 0);
        EXPECT_EQ(p.List()->GetItemText(0, 4), Tr("ids_na"));  // the pixel unit has no ratio
        EXPECT_FALSE(RemoveEnabled(p, 1));                     // built-in units stay
        AnswerAdd(u" furlong ", u"fur", u"0.00497");
        p.OnAdd();
        AnswerAdd(u"league", u"lea", u"0.000207");
        p.OnAdd();
        ASSERT_EQ(p.List()->GetItemCount(), builtins + 2);
        EXPECT_EQ(p.List()->GetItemText(builtins, 0), u"furlong");
        EXPECT_EQ(p.List()->GetItemText(builtins, 3), Tr("ids_userunit"));
        EXPECT_EQ(p.List()->GetItemText(builtins, 4), u"0.00497");
        // The radio column makes the league current; removing the furlong before it keeps it current.
        p.OnRowClicked(builtins + 1, 0);
        // Column 0 isn't the radio column, so the click leaves the current unit alone.
        EXPECT_EQ(Current(p), 0);
        p.OnRowClicked(builtins + 1, 1);
        EXPECT_EQ(Current(p), builtins + 1);
        EXPECT_TRUE(table::Units().current == 0 && events.empty());  // nothing applied yet
        ASSERT_TRUE(RemoveEnabled(p, builtins));
        p.OnRemove();
        // The league moved up one row when the furlong went, and the current index has to move
        // with it.
        EXPECT_EQ(Current(p), builtins);
        EXPECT_EQ(p.List()->GetItemText(builtins, 0), u"league");
      },
      true);
  EXPECT_TRUE(applied);
  const table::UnitTable& t = table::Units();
  EXPECT_EQ(table::DefinedUnitCount(t), builtins + 1);
  EXPECT_EQ(t.current, builtins);
  EXPECT_EQ(t.entries[static_cast<size_t>(builtins)].Abbreviation(), u"lea");
  EXPECT_EQ(Settings().currentUnit, builtins);
  // Applying the sheet raises one event in all, not one for each unit added, chosen or removed.
  EXPECT_EQ(events, std::vector<int>{17});
}

TEST_F(UnitPageTest, RemovingTheCurrentUnitMakesThePixelUnitCurrentAndCancelKeepsEverything) {
  const table::UnitTable before = table::Units();
  RunUnitPage(
      [&](CUnitPage& p) {
        AnswerAdd(u"furlong", u"fur", u"0.00497");
        p.OnAdd();
        const int row = p.List()->GetItemCount() - 1;
        p.OnRowClicked(row, 1);
        ASSERT_TRUE(RemoveEnabled(p, row));
        p.OnRemove();
        EXPECT_EQ(Current(p), 0);
        EXPECT_FALSE(p.ControlAs<QPushButton>(1101)->isEnabled());
      },
      false);
  // A byte comparison of the whole entry array, so a change in an unused slot would show up too.
  EXPECT_EQ(std::memcmp(&table::Units().entries, &before.entries, sizeof before.entries), 0);
  EXPECT_TRUE(events.empty());
}

TEST_F(UnitPageTest, AFullTableRefusesAnotherUnitWithoutTheDialog) {
  table::UnitTable& t = table::Units();
  // Starts at the first free slot and gives each unit its own name and symbol: with 10 units
  // defined, the first one added is u10 with s10.
  for (int i = table::DefinedUnitCount(t); i < table::kUnitSlots; ++i)
    AddUnit(t, Format(u"u%d", i), Format(u"s%d", i), 2.0);
  int dialogs = 0;
  SetModalAnswerer([&](CDialog&) { return ++dialogs, IDCANCEL; });
  RunUnitPage([](CUnitPage& p) { p.OnAdd(); }, false);
  EXPECT_EQ(dialogs, 0);
  ASSERT_EQ(boxes.boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.boxes.shown[0].text, Tr("ids_toomanyunit"));
}

TEST_F(UnitPageTest, TheAddDialogEnablesOkWhenCompleteAndKeepsTheFocusOnTheRefusedEdit) {
  CAddunitDlg dlg(table::Units());
  // Builds the controls without a modal loop, so the test can type and press OK itself and look at
  // the dialog in between.
  ASSERT_TRUE(dlg.Prepare());
  auto* ok = dlg.ControlAs<QPushButton>(IDOK);
  ASSERT_NE(ok, nullptr);
  EXPECT_FALSE(ok->isEnabled());
  // Unit 0's name in another case, with blanks around it.
  const WString upper = QtToW(WToQt(table::Units().entries[0].Name()).toUpper());
  dlg.SetDlgItemText(1039, u"  " + upper + u" ");
  EXPECT_FALSE(ok->isEnabled());
  dlg.SetDlgItemText(1050, u"fifteen-chars-x");
  // The ratio edit hasn't been touched: its starting value already counts as complete, and only
  // name and symbol were lacking.
  EXPECT_TRUE(ok->isEnabled());
  // 1e40 fits a double but not a float, whose largest value is about 3.4e38.
  dlg.SetDlgItemText(1041, u"1e40");
  EXPECT_FALSE(ok->isEnabled());
  dlg.SetDlgItemText(1041, u"2.5");
  dlg.OnOK();
  // A duplicate name is found only on OK, not while typing, which is why the button was enabled.
  // The comparison ignores case and outer blanks, and the edit is left with the trimmed name.
  EXPECT_FALSE(dlg.Ended());
  ASSERT_EQ(boxes.boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.boxes.shown[0].text, Tr("ids_sameunit"));
  EXPECT_EQ(dlg.focusWidget(), dlg.Control(1039));
  EXPECT_EQ(dlg.GetDlgItemText(1039), upper);
  // The refusal leaves the dialog usable: another name and a second OK end it.
  dlg.SetDlgItemText(1039, u"pica");
  dlg.OnOK();
  ASSERT_TRUE(dlg.Ended());
  EXPECT_EQ(dlg.ResultCode(), IDOK);
  EXPECT_EQ(dlg.name, u"pica");
  EXPECT_EQ(dlg.symbol, u"fifteen-chars-x");
  EXPECT_DOUBLE_EQ(dlg.ratio, 2.5);
}

TEST_F(UnitPageTest, TheTextDialogOpensWithTheCaretAtTheEndAndReturnsTheEdit) {
  SetModalAnswerer([](CDialog& d) {
    auto* e = d.ControlAs<QLineEdit>(1048);
    EXPECT_EQ(d.focusWidget(), e);
    EXPECT_EQ(e->cursorPosition(), e->text().size());
    EXPECT_FALSE(e->hasSelectedText());
    e->setText(e->text() + " B");
    d.OnOK();
    return d.ResultCode();
  });
  WString text = u"Cell A";
  EXPECT_TRUE(RunTextDialog(nullptr, text));
  EXPECT_EQ(text, u"Cell A B");
  // On Cancel the caller's string keeps the value from the first run.
  SetModalAnswerer([](CDialog& d) { return d.OnCancel(), d.ResultCode(); });
  EXPECT_FALSE(RunTextDialog(nullptr, text));
  EXPECT_EQ(text, u"Cell A B");
}
