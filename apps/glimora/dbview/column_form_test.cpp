// The column dialog's checks and the wizard's column list: uniqueness ignoring case, decimals, defaults that fit
// the type and the value list, and the fixed columns that stay first.
#include <gtest/gtest.h>

#include <i18n/i18n.h>

#include "database/schema.h"
#include "dbview/column_form.h"
#include "dbview/wizard.h"
#include "widgets/msgbox.h"

namespace {

// Title sits at index 3, behind the fixed columns. Its caption differs from its id so that a clash
// of ids and a clash of captions can be provoked separately.
std::vector<DbColumnDef> Existing() {
  std::vector<DbColumnDef> defs;
  DefaultColumns(defs);
  DbColumnDef t;
  t.id = u"Title";
  t.caption = u"Sample title";
  defs.push_back(t);
  return defs;
}

TEST(ColumnForm, RefusedInputsNameTheFieldToFix) {
  ScopedMessageBoxes boxes;
  struct Case {
    const char* what;
    ColumnInput in;
    ColumnField field;
  };
  // The other members keep their defaults. With lastInput true the default text is not checked, so
  // a case reaches only the check it is meant for.
  auto input = [](const char16_t* id, int16_t type) {
    ColumnInput in;
    in.id = id;
    in.type = type;
    return in;
  };
  std::vector<Case> cases;
  cases.push_back({"id of another column in another case", input(u"TITLE", DbColText), ColumnField::Id});
  cases.push_back({"not an identifier", input(u"2nd", DbColText), ColumnField::Id});
  cases.push_back({"a word of SQL", input(u"select", DbColText), ColumnField::Id});
  {
    ColumnInput in = input(u"Other", DbColText);
    // The id is new, so the id checks pass and the caption is what gets refused.
    in.caption = u"SAMPLE TITLE";
    cases.push_back({"caption of another column in another case", in, ColumnField::Caption});
  }
  // 21 and -1 parse but lie outside 0 to 20, while "2x" and the empty text are not whole numbers.
  for (const char16_t* d : {u"21", u"-1", u"2x", u""}) {
    ColumnInput in = input(u"Weight", DbColDecimal);
    in.decimals = d;
    cases.push_back({"decimals", in, ColumnField::Decimals});
  }
  {
    ColumnInput in = input(u"Cells", DbColSmallInt);
    in.lastInput = false;
    // 70000 is above 32767, the largest 16-bit integer.
    in.defaultText = u"70000";
    cases.push_back({"a small-integer default out of range", in, ColumnField::Default});
    // The previous case holds its own copy of the input, so changing it here does not affect that
    // case.
    in.defaultText = u"12a";
    cases.push_back({"an integer default that is no number", in, ColumnField::Default});
  }
  {
    ColumnInput in = input(u"Stain", DbColText);
    in.valueList = JoinValueList({u"HE", u"PAS"});
    in.enumOnly = true;
    in.lastInput = false;
    in.defaultText = u"he";
    cases.push_back({"an enum default that differs from its item in case", in, ColumnField::Default});
  }
  for (const Case& c : cases) {
    DbColumnDef out;
    // Index -1 stands for a new column, which is compared with all existing ones.
    const auto refused = CheckColumnInput(Existing(), -1, c.in, out);
    ASSERT_TRUE(refused) << c.what;
    EXPECT_EQ(refused->field, c.field) << c.what;
    EXPECT_FALSE(refused->message.empty()) << c.what;
  }
  // Every refusal brings its message back: the form shows nothing itself.
  EXPECT_TRUE(boxes.boxes.shown.empty());
}

TEST(ColumnForm, AcceptedInputsBecomeTheDefinition) {
  DbColumnDef out;
  ColumnInput in;
  // The blanks around the id must be trimmed, and the caption left empty must become the trimmed
  // id.
  in.id = u" Weight ";
  in.type = DbColDecimal;
  in.decimals = u"4";
  in.lastInput = false;
  in.defaultText = u"1.5";
  in.index = true;
  ASSERT_FALSE(CheckColumnInput(Existing(), -1, in, out));
  EXPECT_EQ(out.id, u"Weight");
  EXPECT_EQ(out.caption, u"Weight");
  EXPECT_EQ(out.decimals, 4);
  EXPECT_EQ(out.def, u"1.5");
  EXPECT_TRUE(out.index);

  // A file column has no index, no value list and the last input as its default.
  in.type = DbColFile;
  // The input still carries the index flag and the default "1.5" from above, so the checks below
  // show that a file column discards them along with this list.
  in.valueList = JoinValueList({u"a"});
  ASSERT_FALSE(CheckColumnInput(Existing(), -1, in, out));
  EXPECT_FALSE(out.index);
  EXPECT_TRUE(out.valueList.empty());
  EXPECT_EQ(out.def, u"~");

  // Editing a column may keep its own id and caption; a fixed column changes its caption only.
  std::vector<DbColumnDef> defs = Existing();
  in = ColumnInput{};
  // The id differs from the stored one only in case. It is accepted because the column being
  // edited, index 3, is left out of the comparison.
  in.id = u"title";
  in.caption = u"Sample title";
  ASSERT_FALSE(CheckColumnInput(defs, 3, in, out));
  in.id = u"CID";
  in.caption = u"Number";
  // A type the fixed column must not take over. The last check compares it with the definition's
  // own.
  in.type = DbColText;
  ASSERT_FALSE(CheckColumnInput(defs, 0, in, out));
  EXPECT_EQ(out.caption, u"Number");
  EXPECT_EQ(out.type, defs[0].type);
}

TEST(WizardColumns, TheFixedColumnsStayFirstAndFinishNeedsAUserColumn) {
  WizardColumns w;
  EXPECT_FALSE(w.CanFinish());
  // The fixed rows can be opened for editing but neither deleted nor moved.
  for (int s = 0; s < 3; ++s) {
    EXPECT_FALSE(w.CanDelete(s));
    EXPECT_FALSE(w.CanMoveUp(s));
    EXPECT_FALSE(w.CanMoveDown(s));
    EXPECT_TRUE(w.CanEdit(s));
  }
  DbColumnDef a, b;
  a.id = u"A";
  b.id = u"B";
  w.Add(a);
  w.Add(b);
  EXPECT_TRUE(w.CanFinish());
  // Moving the first user column up would put it among the fixed ones.
  EXPECT_FALSE(w.CanMoveUp(3));
  EXPECT_EQ(w.MoveUp(3), -1);
  // A moves from row 3 to row 4, which leaves B at 3. Row 4 is then the last, so a further move
  // down is refused.
  EXPECT_EQ(w.MoveDown(3), 4);
  EXPECT_EQ(w.Defs()[3].id, u"B");
  EXPECT_EQ(w.MoveDown(4), -1);
  EXPECT_FALSE(w.Delete(2));
  // The rows behind a deleted one close up, so deleting row 3 twice removes both user columns and
  // Finish is refused again.
  EXPECT_TRUE(w.Delete(3));
  EXPECT_TRUE(w.Delete(3));
  EXPECT_FALSE(w.CanFinish());
  EXPECT_EQ(w.Defs().size(), 3u);
}

}  // namespace
