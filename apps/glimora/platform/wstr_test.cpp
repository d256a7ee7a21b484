/*
 * Checks the formatter and the text helpers against expected results. The larger groups are tables
 * whose rows pair an input or finished call with its result, so a new case is one more row, and
 * EXPECT lets the remaining rows run after a failure.
 */
#include "platform/wstr.h"

#include <gtest/gtest.h>

namespace {

// The row with -7 twice pins the 32-bit rule of %u: 4294967296 - 7 = 4294967289.
TEST(Format, WindowsDirectivesOverTypedArguments) {
  struct Case {
    WString expected, got;
  } cases[] = {
      {u"Pixel: 0", Format(u"%s: 0", u"Pixel")},
      {u"a b", Format(u"%s %hs", u"a", "b")},
      {u"a b", Format(u"%ls %S", WString(u"a"), std::string("b"))},
      {u"0042", Format(u"%04u", 42u)},
      {u"-7|4294967289", Format(u"%d|%u", -7, -7)},
      {u"3.14 p/m", Format(u"%.2f p/m", 3.14159)},
      {u"ff FF 0x1f", Format(u"%x %X %#x", 255, 255, 31)},
      {u"12345678901", Format(u"%I64d", 12345678901LL)},
      {u"12345678901", Format(u"%lld", 12345678901LL)},
      {u"[ab   ][   ab]", Format(u"[%-5s][%5s]", u"ab", u"ab")},
      {u"[   42][42   ]", Format(u"[%*d][%-*d]", 5, 42, 5, 42)},
      {u"x%y", Format(u"x%%y")},
      {u"c=Z", Format(u"c=%c", u'Z')},
      {u"s=, n=", Format(u"s=%s, n=%d")},  // missing arguments print nothing
      {u"7 items", Format(u"%s items", 7)},  // a number for %s prints the number
      {u"%q stays", Format(u"%q stays")},
      {u"trailing %", Format(u"trailing %")},
      {u"+5 -0005", Format(u"%+d %05d", 5, -5)},
      {u"1.5e+03", Format(u"%.1e", 1500.0)},
      {u"abc", Format(u"%.3s", u"abcdef")},
      {u"2024-03-05-14-07-09-045", Format(u"%04u-%02u-%02u-%02u-%02u-%02u-%03u", 2024, 3, 5, 14, 7, 9, 45)},
  };
  for (const Case& c : cases) EXPECT_EQ(WToUtf8(c.got), WToUtf8(c.expected));
}

TEST(Texts, TrimCompareAndMatch) {
  EXPECT_EQ(Trim(u" \t a b \r\n"), u"a b");
  EXPECT_EQ(Trim(std::string_view("  x ")), "x");
  EXPECT_EQ(CompareNoCase(u"Tif", u"TIF"), 0);
  EXPECT_LT(CompareNoCase(u"abc", u"abd"), 0);
  // Covers the Latin-1 part of the folding: 0xC4 and 0xE4 must compare equal.
  EXPECT_TRUE(EqualsNoCase(u"\u00C4rger", u"\u00E4RGER"));
  EXPECT_TRUE(EndsWithNoCase(u"run1.AVI", u".avi"));
  struct M {
    const char16_t *name, *pattern;
    bool match;
  } m[] = {{u"img.FIT", u"*.fit", true},  {u"img.fits", u"*.fit", false}, {u"a.b.c", u"*.c", true},
           {u"abc", u"a?c", true},       {u"ac", u"a?c", false},        {u"", u"*", true},
           {u"abcabd", u"*abd", true},   {u"x", u"", false}};
  // "abcabd" against "*abd" is the row that needs backtracking: the star must grow to "abc" before
  // the rest fits.
  for (const M& c : m) EXPECT_EQ(MatchSpec(c.name, c.pattern), c.match) << WToUtf8(c.name) << " " << WToUtf8(c.pattern);
  // The last character lies outside the 16-bit range, so a surrogate pair must survive the trip
  // through UTF-8.
  EXPECT_EQ(Utf8ToW(WToUtf8(u"\u00B5m \U0001F600")), u"\u00B5m \U0001F600");
}

}  // namespace
