// The configuration editors' windows driven as a user does: nested dialogs answered in turn, buttons that
// follow their rules, refusals shown without closing, and the commits on OK.
#include "table/config_dialogs.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <fstream>
#include <map>

#include "table/table_test_support.h"
#include "table/types.h"
#include "widgets/msgbox.h"

namespace table {
namespace {

// Answers each modal dialog by its template with the next step of that template.
class Answers {
 public:
  // The answerer captures this, so it must not outlive the object; the destructor takes it off
  // again. The steps wait in one queue per template id, which lets a test list the steps of nested
  // dialogs in whatever order reads best.
  Answers() {
    SetModalAnswerer([this](CDialog& d) -> INT_PTR {
      auto& steps = steps_[d.TemplateId()];
      // A dialog without a waiting step fails the test and returns IDCANCEL, so the code that
      // opened it carries on as after a cancel.
      if (steps.empty()) {
        ADD_FAILURE() << "unexpected dialog " << d.TemplateId();
        return IDCANCEL;
      }
      // The step is copied and taken off its queue before it runs. It may open another dialog of
      // the same template, which comes back into this function and must find the step after it.
      auto step = steps.front();
      steps.erase(steps.begin());
      step(d);
      // A step whose OK was refused, or that never closed the dialog, ends in a cancel, so the
      // modal call always gets a result code.
      if (!d.Ended()) d.OnCancel();
      return d.ResultCode();
    });
  }
  ~Answers() { SetModalAnswerer(nullptr); }
  void On(int templateId, std::function<void(CDialog&)> step) { steps_[templateId].push_back(std::move(step)); }
  // True once no step is left over; a leftover step means that a dialog the test counted on was
  // not opened.
  bool Done() const {
    for (const auto& [id, steps] : steps_)
      if (!steps.empty()) return false;
    return true;
  }

 private:
  std::map<int, std::vector<std::function<void(CDialog&)>>> steps_;
};

bool Enabled(CDialog& d, int id) { return d.Control(id)->isEnabled(); }
void Click(CDialog& d, int id) { d.ControlAs<QPushButton>(id)->click(); }

// Base of the window tests: the templates are registered before a dialog is built, message boxes
// are recorded and answered through `boxes`, and scripts go to a temporary directory.
class ConfigDialogs : public testing::TableTest {
 protected:
  void SetUp() override {
    testing::TableTest::SetUp();
    RegisterShellResources(false);
    RegisterTableDialogs();
  }
  // Writes in binary mode, so line ends reach the file unchanged and the stored code can be
  // compared byte for byte. The temporary stream closes at the end of its statement, before the
  // path is used.
  std::string Script(const char* name, const char* text) {
    const std::string path = (dir.path() + "/" + name).toStdString();
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  ScopedMessageBoxes boxes;
  QTemporaryDir dir;
};

// Three levels deep: the list (1633) opens the new-type dialog (1632), which opens the choice of
// one member (1626) for each click on its add button.
TEST_F(ConfigDialogs, AMeasurementTypeIsMadeThroughTheNestedEditorsAndCommittedOnOk) {
  Config().meatypes = {{"old", u"Old", {2, 3}}};
  Answers a;
  // The row is captured by value, because the returned step runs long after this call has ended.
  auto pick = [](int row) {
    return [row](CDialog& d) {
      d.ControlAs<QListWidget>(1136)->setCurrentRow(row);
      d.OnOK();
    };
  };
  // In this dialog 1092 adds a member and 1101 removes the selected one. OK needs two members, so
  // it stays off after the first click.
  a.On(1632, [&](CDialog& d) {
    EXPECT_FALSE(Enabled(d, IDOK));
    EXPECT_FALSE(Enabled(d, 1101));
    d.SetDlgItemText(1039, u"  Pair ");
    Click(d, 1092);  // Point
    EXPECT_FALSE(Enabled(d, IDOK));  // one member is not enough
    Click(d, 1092);  // Point again
    Click(d, 1092);  // Line (the preset choice)
    // The three answers gave Point, Point, Line. Removing row 2 leaves the two points that are
    // committed in the end as codes {2, 2}.
    ASSERT_EQ(d.ControlAs<QListWidget>(1136)->count(), 3);
    EXPECT_TRUE(Enabled(d, IDOK));
    d.ControlAs<QListWidget>(1136)->setCurrentRow(2);
    EXPECT_TRUE(Enabled(d, 1101));
    Click(d, 1101);
    EXPECT_FALSE(Enabled(d, 1101));
    // A name the stored list has is refused and the dialog stays open.
    d.SetDlgItemText(1039, u"Old");
    // The members are valid here, so the name alone is refused. It is compared with the stored
    // types, which still hold "Old".
    d.OnOK();
    EXPECT_FALSE(d.Ended());
    EXPECT_EQ(boxes.boxes.shown.back().text, u"ids_errsamename");
    // The blanks around the name are trimmed: the list and the committed record both show "Pair".
    d.SetDlgItemText(1039, u"  Pair ");
    d.OnOK();
  });
  a.On(1626, pick(0));
  a.On(1626, pick(0));
  a.On(1626, [](CDialog& d) { d.OnOK(); });  // the fourth entry is selected at the start
  CMeatypeDlg editor(Config().meatypes);
  // Queued last but run first: it answers the outer dialog, and its click on 1092 uses up the 1632
  // step and the three 1626 steps above.
  a.On(1633, [&](CDialog& d) {
    EXPECT_FALSE(Enabled(d, 1101));
    Click(d, 1092);
    auto* list = d.ControlAs<QTreeWidget>(1136);
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(list->topLevelItem(1)->text(0), "Pair");
    EXPECT_EQ(list->topLevelItem(1)->text(1), "ids_point; ids_point");
    // The old type goes; nothing is committed before OK.
    list->topLevelItem(0)->setSelected(true);
    Click(d, 1101);
    EXPECT_EQ(Config().meatypes.size(), 1u);
    d.OnOK();
  });
  ASSERT_EQ(editor.DoModal(), IDOK);
  EXPECT_TRUE(a.Done());
  ASSERT_EQ(Config().meatypes.size(), 1u);
  EXPECT_EQ(Config().meatypes[0].name, u"Pair");
  EXPECT_EQ(Config().meatypes[0].codes, (std::vector<MeaType>{2, 2}));
  // The new type gets its own identifier, 36 characters as in the hyphenated text form of a GUID.
  EXPECT_EQ(Config().meatypes[0].guid.size(), 36u);
  // OK also writes the list to its file, not just to Config().
  EXPECT_TRUE(testing::Exists(testing::DataPath(".joj")));
}

TEST_F(ConfigDialogs, RowTypesRefuseBuiltinCaptionsCutLongNamesAndKeepTheStatisticsRowsInFront) {
  // With the mean switch on, OK puts the fixed mean row in front, so the copy ends with two
  // entries although the user added one.
  Statistics().mean = true;
  Answers a;
  a.On(524, [](CDialog& d) {
    // Texts show as their keys in these tests, so "ids_name" is the caption of a built-in column
    // and is refused as a row name.
    d.SetDlgItemText(1039, u"ids_name");
    d.OnOK();
    EXPECT_FALSE(d.Ended());
    // A name that is too long is not refused but cut: 200 characters go in and 127 are kept.
    d.SetDlgItemText(1039, WString(200, u'r'));
    d.OnOK();
  });
  a.On(524, [](CDialog& d) { d.OnCancel(); });
  CRowtypeDlg editor(1637, {});
  a.On(1637, [](CDialog& d) {
    Click(d, 1092);
    Click(d, 1092);  // cancelled: nothing added
    auto* list = d.ControlAs<QListWidget>(1136);
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->item(0)->text().size(), 127);
    d.OnOK();
  });
  ASSERT_EQ(editor.DoModal(), IDOK);
  // The one box is the refusal of the caption; neither the cut name nor the cancelled dialog shows
  // a message.
  EXPECT_EQ(boxes.boxes.shown.size(), 1u);
  ASSERT_EQ(editor.Copy().size(), 2u);
  EXPECT_TRUE(IsFixedRowType(editor.Copy()[0].guid));
  EXPECT_EQ(editor.Copy()[1].name, WString(127, u'r'));
}

// Follows a Lua object from script file to commit: two refused scripts, a good one, a duplicate,
// and a deletion answered with No.
TEST_F(ConfigDialogs, TheLuaManagerAddsObjectsFromScriptFilesRefusesBadOnesAndCommitsOnOk) {
  const std::string bad = Script("bad.lua", "function main(o, i) return 1 +  end\n");
  const std::string good = Script("good.lua", "function main(o, i) return o[1].hollowness end\n");
  const std::string empty = Script("empty.lua", "");
  Answers a;
  // Picks the column first and then types the script path, the two inputs that this test changes
  // between its tries.
  auto choose = [](CDialog& d, int column, const std::string& path) {
    d.ControlAs<QComboBox>(1152)->setCurrentIndex(column);
    d.SetDlgItemText(1041, Utf8ToW(path));
  };
  // The hollowness column is the 13th built-in entry; it presets the percent kind.
  a.On(1625, [&](CDialog& d) {
    // OK is off at the start and on once a column and a path are given. What the file holds is
    // checked when OK is pressed, which is why the empty script gets that far.
    EXPECT_FALSE(Enabled(d, IDOK));
    // The object list opens on its fourth entry, Line, which the manager later shows as
    // "ids_line".
    EXPECT_EQ(d.ControlAs<QComboBox>(1147)->currentIndex(), 3);
    choose(d, 12, empty);
    EXPECT_EQ(d.ControlAs<QComboBox>(1143)->currentIndex(), 4);
    EXPECT_TRUE(Enabled(d, IDOK));
    d.OnOK();
    EXPECT_EQ(boxes.boxes.shown.back().text, u"ids_errfileformat");
    choose(d, 12, bad);
    d.OnOK();
    EXPECT_FALSE(d.Ended());
    EXPECT_NE(WToUtf8(boxes.boxes.shown.back().text).find(":1:"), std::string::npos);  // the engine names the line
    choose(d, 12, good);
    d.OnOK();
  });
  // The same column and object again is refused.
  a.On(1625, [&](CDialog& d) {
    // The first object is in the manager's copy but not yet committed, so the refusal has to come
    // from the list handed to the dialog and not from Config().
    choose(d, 12, good);
    d.OnOK();
    EXPECT_EQ(boxes.boxes.shown.back().text, u"ids_sameluaerr");
    d.OnCancel();
  });
  CLuamanDlg manager({});
  a.On(1634, [&](CDialog& d) {
    // The two buttons have the opposite roles here from the type lists: 1101 adds and 1092
    // deletes, and deleting needs a selected row.
    EXPECT_FALSE(Enabled(d, 1092));
    Click(d, 1101);
    Click(d, 1101);
    auto* list = d.ControlAs<QTreeWidget>(1136);
    ASSERT_EQ(list->topLevelItemCount(), 1);
    EXPECT_EQ(list->topLevelItem(0)->text(0), "ids_hollowness");
    EXPECT_EQ(list->topLevelItem(0)->text(1), "ids_line");
    EXPECT_EQ(list->topLevelItem(0)->text(2), "ids_perct");
    // Deleting asks; No keeps the row.
    list->topLevelItem(0)->setSelected(true);
    EXPECT_TRUE(Enabled(d, 1092));
    // The answer must be queued before the click, since the question is asked and answered inside
    // it.
    boxes.boxes.answers = {IDNO};
    Click(d, 1092);
    EXPECT_EQ(list->topLevelItemCount(), 1);
    d.OnOK();
  });
  ASSERT_EQ(manager.DoModal(), IDOK);
  EXPECT_TRUE(a.Done());
  ASSERT_EQ(Config().luaobjs.size(), 1u);
  const LuaobjRecord& r = Config().luaobjs[0];
  // The record keeps the column's own number, 17, and not its position 12 in the combo box.
  EXPECT_EQ(r.column, 17);
  EXPECT_EQ(r.type, kMeaLine);
  EXPECT_EQ(r.kind, LuaPercent);
  // The script text itself is stored in the record, so the object does not depend on the file it
  // came from.
  EXPECT_EQ(r.code, "function main(o, i) return o[1].hollowness end\n");
  EXPECT_TRUE(testing::Exists(testing::DataPath(".jlu")));
}

// Adds an open defaults key, two column types and a built-in layout, set by hand instead of
// through the start-up code.
class MeasureListPageTest : public ConfigDialogs {
 protected:
  void SetUp() override {
    ConfigDialogs::SetUp();
    // Without an open key the write functions do nothing, and the checks on stored values would
    // find nothing to compare.
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, DefaultsKeyPath(), &Defaults().key), ERROR_SUCCESS);
    Config().coltypes = {{"g1", u"Ratio", true}, {"g2", u"Other", true}};
    // The layout takes its extra columns from the column types, so those are set first; the titles
    // are filled in once the columns exist.
    Layout() = BuiltinLayout(Config());
    ResolveColumnTitles(Layout(), Config());
  }
  // Reads the store directly and gives nothing for a value that was never written, which tells
  // "not written" apart from a stored zero.
  std::optional<RegValue> Stored(const char* name) {
    return ProfileStore::Instance().Get(u"HKEY_CURRENT_USER\\" + DefaultsKeyPath(), Utf8ToW(name));
  }
  static std::vector<QString> Titles(QListWidget* l) {
    std::vector<QString> out;
    for (int i = 0; i < l->count(); ++i) out.push_back(l->item(i)->text());
    return out;
  }
};

TEST_F(MeasureListPageTest, ColumnsMoveBelowTheNameColumnOnlyAndTheDefaultBringsEveryColumnBack) {
  CMeasureListPage page;
  // Prepare comes before any use of the page's controls; the list pointer is null until the page
  // is set up.
  ASSERT_TRUE(page.Prepare());
  // The editors' buttons, in English as the page shows them untranslated.
  const std::pair<int, const char16_t*> editors[] = {
      {1111, u"Custom Object..."}, {1095, u"Custom Column..."}, {1636, u"Custom Row..."}, {1093, u"Custom Calculation..."}};
  for (const auto& [id, text] : editors) EXPECT_EQ(page.GetDlgItemText(id), text) << id;
  QListWidget* list = page.ColumnList();
  ASSERT_EQ(list->count(), 28);  // 26 built-in columns and two column types
  // Rows 0 and 1 are fixed. Row 2 is therefore the highest that can move and only goes down, while
  // row 3 goes both ways.
  struct Case {
    int row;
    bool up, down;
  } cases[] = {{0, false, false}, {1, false, false}, {2, false, true}, {3, true, true}};
  for (const Case& c : cases) {
    list->setCurrentRow(c.row);
    EXPECT_EQ(Enabled(page, 1092), c.up) << c.row;
    EXPECT_EQ(Enabled(page, 1101), c.down) << c.row;
  }
  // The mark is changed in the list alone. The move must read the marks back before it refills the
  // list, or this one would be lost.
  list->item(3)->setCheckState(Qt::Unchecked);
  Click(page, 1092);  // column 3 moves above column 2, its check mark with it
  EXPECT_EQ(list->currentRow(), 2);
  EXPECT_EQ(page.Model().layout.columns[2].key, ColumnKey::Builtin(3));
  EXPECT_EQ(list->item(2)->checkState(), Qt::Unchecked);
  // Row 27 is the last used position, 26 built-in columns and two types counted from 0.
  list->setCurrentRow(27);
  Click(page, 1101);  // the last used position: nothing moves
  EXPECT_EQ(list->currentRow(), 27);
  EXPECT_TRUE(page.IsModified());
  // The default button restores order and visibility: rows 0 to 12 and both column types are
  // checked, and the built-in rows 13 to 25 are not.
  Click(page, 1131);
  ASSERT_EQ(list->count(), 28);
  for (int i = 0; i < 28; ++i)
    EXPECT_EQ(list->item(i)->checkState() == Qt::Checked, i < 13 || i >= 26) << i;
  EXPECT_EQ(page.Model().layout.columns[26].key, ColumnKey::Coltype("g1"));
  EXPECT_EQ(list->item(27)->text(), "Other");
}

TEST_F(MeasureListPageTest, ApplyWritesOnlyTheChangedSwitchAndMakesTheLayoutTheLists) {
  CMeasureListPage page;
  ASSERT_TRUE(page.Prepare());
  // Switches the mean row on; the count switch stays as it was, and so no value for it appears in
  // the store.
  page.CheckDlgButton(1066, 1);
  page.ColumnList()->item(4)->setCheckState(Qt::Unchecked);
  ASSERT_TRUE(page.OnApply());
  EXPECT_EQ(Stored("StaMean"), RegValue::Dword(1));
  EXPECT_FALSE(Stored("StaCount"));
  EXPECT_TRUE(Statistics().mean);
  // Applying the switch also puts the mean row at the front of the row types.
  ASSERT_FALSE(Config().rowtypes.empty());
  EXPECT_TRUE(IsFixedRowType(Config().rowtypes[0].guid));
  EXPECT_EQ(Layout().columns[4].visible, 0);
  EXPECT_EQ(Layout(), page.Model().layout);
}

TEST_F(MeasureListPageTest, ADeletedColumnTypeLeavesBothLayoutsAndTakesItsLuaObjectsAtOnce) {
  // A Lua object bound to column type "g1", which the editor deletes below.
  LuaobjRecord bound;
  bound.guid = "l1";
  bound.columnType = "g1";
  Config().luaobjs = {bound};
  CMeasureListPage page;
  ASSERT_TRUE(page.Prepare());
  Answers a;
  a.On(1635, [](CDialog& d) {
    d.ControlAs<QListWidget>(1136)->setCurrentRow(0);
    Click(d, 1101);
    Click(d, 1092);  // a new column type
    d.OnOK();
  });
  // This name dialog is opened by the click on 1092 in the step above.
  a.On(524, [](CDialog& d) {
    d.SetDlgItemText(1039, u"Fresh");
    d.OnOK();
  });
  Click(page, 1095);
  EXPECT_TRUE(a.Done());
  ASSERT_EQ(Config().coltypes.size(), 2u);
  // "g1" stood at position 26 and "g2" at 27; after the deletion "g2" moves up and leaves 27 free
  // in the committed layout.
  EXPECT_EQ(Config().coltypes[0].guid, "g2");
  EXPECT_TRUE(Config().luaobjs.empty());
  EXPECT_EQ(Layout().columns[26].key, ColumnKey::Coltype("g2"));  // gone from the list's layout at once
  EXPECT_TRUE(Layout().columns[27].key.Free());                   // the new one only after Apply
  const auto titles = Titles(page.ColumnList());
  // Still 28 rows: 26 built-in columns, "Other" and the new "Fresh", which so far stands in the
  // page's own copy of the layout.
  ASSERT_EQ(titles.size(), 28u);
  EXPECT_EQ(titles[26], "Other");
  EXPECT_EQ(titles[27], "Fresh");
  EXPECT_EQ(page.Model().layout.columns[27].width, DefaultColumnWidth());
}

}  // namespace
}  // namespace table
