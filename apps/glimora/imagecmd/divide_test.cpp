// The grid divide dialog: what a typed answer means, and the command that makes it the view's grid.
#include <QComboBox>

#include "i18n/i18n.h"
#include "imagecmd/divide_dialog.h"
#include "imagecmd/imagecmd_ids.h"
#include "imagecmd/test_support.h"
#include "view/geometry.h"

using namespace icids;
using namespace imagecmd;
using namespace imagecmd::testing;

// Covers both edges of the count range, trimmed blanks, trailing letters, and lengths that are
// zero, negative or too large for single precision. A number outside its range must give kRange,
// while text that is no number must give kInput.
TEST(DivideAnswer, PartsAndLengthsWithinTheirRanges) {
  struct Case {
    const char16_t* text;
    bool byCount;
    DivideAnswer::Verdict verdict;
  };
  for (const Case& c : std::initializer_list<Case>{{u"1", true, DivideAnswer::kRange},
                                                   {u"2", true, DivideAnswer::kOk},
                                                   {u"32767", true, DivideAnswer::kOk},
                                                   {u"32768", true, DivideAnswer::kRange},
                                                   {u" 12 ", true, DivideAnswer::kOk},
                                                   {u"12abc", true, DivideAnswer::kInput},
                                                   {u"", true, DivideAnswer::kInput},
                                                   {u"0", false, DivideAnswer::kRange},
                                                   {u"-3", false, DivideAnswer::kRange},
                                                   {u"2.5mm", false, DivideAnswer::kInput},
                                                   {u"1e300", false, DivideAnswer::kRange},
                                                   {u"2.5", false, DivideAnswer::kOk}})
    EXPECT_EQ(ParseDivide(c.text, c.byCount, 1e6).verdict, c.verdict) << WToUtf8(c.text);
  // The spacing is the typed length divided by the ratio: 2.5 / 1e6.
  EXPECT_DOUBLE_EQ(ParseDivide(u"2.5", false, 1e6).spacing, 2.5e-6);
  EXPECT_EQ(ParseDivide(u"12", true, 1).parts, 12);
}

// Drives the command through a refused answer, an accepted one and a cancel, checking the view's
// grid and the stored profile value.
TEST_F(ImageCommands, DivideSetsOneGridRecordOfParts) {
  CScopeView* v = open(Make(40, 30, 8, Pattern::Ramp));  // not calibrated: only parts
  EXPECT_TRUE(enabled(v, kCmdDivide));
  command(v, kCmdDivide, [&](CDialog& d) {
    EXPECT_FALSE(d.GetDlgItem(IDOK).IsWindowEnabled());  // blank
    // An uncalibrated image makes the dialog count-only, so the unit list holds just its first
    // entry.
    EXPECT_EQ(d.ControlAs<QComboBox>(1143)->count(), 1);
    d.SetDlgItemText(1039, u"1");
    d.OnOK();
    // A single part is out of range, so OnOK shows the message and returns before EndDialog. The
    // same dialog can then take 4.
    EXPECT_FALSE(d.Ended());
    EXPECT_EQ(boxes.boxes.shown.back().text, i18n_string("ids_outofrange"));
    d.SetDlgItemText(1039, u"4");
    d.OnOK();
    return d.ResultCode();
  });
  EXPECT_EQ(v->gridMode, 3);
  ASSERT_EQ(v->gridLines.size(), 1u);
  // Flags of exactly 2 show that the spacing bit, 4, is not set.
  EXPECT_EQ(v->gridLines[0].flags, 2u);
  EXPECT_EQ(v->gridLines[0].count, 4u);
  const auto stored = app.GetProfileBinary(u"Ruler", u"GridLineV2");
  ASSERT_TRUE(stored.has_value());
  // The profile must hold the same bytes as the records now in the view.
  EXPECT_EQ(*stored, GridRecordsToBytes(v->gridLines));
  // Cancel leaves the grid.
  command(v, kCmdDivide, [](CDialog& d) {
    d.SetDlgItemText(1039, u"9");
    d.OnCancel();
    return d.ResultCode();
  });
  // DivideImage returns before touching the records when the result is not IDOK, so the 9 is
  // discarded and the 4 remains.
  EXPECT_EQ(v->gridLines[0].count, 4u);
}
