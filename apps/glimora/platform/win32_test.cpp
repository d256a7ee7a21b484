/*
 * Checks the Windows-style helpers against fixed results: arithmetic, line stepping, rectangles,
 * identifiers, code pages and accelerator keys. The cases sit mostly on the edges where a plain
 * implementation would differ, such as halves, overflow, shared borders and malformed text. No
 * test depends on another.
 */
#include "platform/win32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/accel.h"
#include "platform/codepage.h"
#include "platform/guid.h"

namespace {

TEST(MulDiv, RoundsHalvesAwayFromZeroAndRefusesOverflowAndZeroDivisor) {
  struct Case {
    int a, b, c, expected;
  } cases[] = {
      {180, 96, 96, 180},   {180, 144, 96, 270},  {3, 120, 96, 4},      // 3.75 -> 4
      {5, 1, 2, 3},         {-5, 1, 2, -3},       {5, -1, 2, -3},       // halves away from zero
      {5, 1, -2, -3},       {-5, -1, -2, -3},     {7, 1, 3, 2},         // 2.33 -> 2
      {8, 1, 3, 3},         {1, 1, 0, -1},        {0, 100, 7, 0},
      {2147483647, 2, 1, -1},                     {65536, 65536, 2, -1},  // does not fit
      {2147483647, 2, 2, 2147483647},             {65536, 65536, 65536, 65536},
  };
  for (const Case& c : cases) EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.expected) << c.a << " " << c.b << " " << c.c;
}

// Collects the points in the order LineDDA reports them, so the comparisons check the order as
// well.
std::vector<POINT> line(int x1, int y1, int x2, int y2) {
  std::vector<POINT> p;
  LineDDA(x1, y1, x2, y2, [&](int x, int y) { p.push_back({x, y}); });
  return p;
}

TEST(LineDDA, StepsAlongTheLongerAxisWithoutTheEndPoint) {
  EXPECT_TRUE(line(3, 3, 3, 3).empty());
  EXPECT_EQ(line(0, 0, 3, 0), (std::vector<POINT>{{0, 0}, {1, 0}, {2, 0}}));
  EXPECT_EQ(line(0, 0, 0, -3), (std::vector<POINT>{{0, 0}, {0, -1}, {0, -2}}));
  EXPECT_EQ(line(0, 0, 3, 3), (std::vector<POINT>{{0, 0}, {1, 1}, {2, 2}}));
  EXPECT_EQ(line(0, 0, 4, 1), (std::vector<POINT>{{0, 0}, {1, 0}, {2, 1}, {3, 1}}));
  EXPECT_EQ(line(0, 0, 1, 4), (std::vector<POINT>{{0, 0}, {0, 1}, {1, 2}, {1, 3}}));
  // Not the forward line reversed: at x = 2 the true y is 0.5, and the tie goes to the side the
  // line is heading for, y = 1 on the way out and y = 0 on the way back.
  EXPECT_EQ(line(4, 1, 0, 0), (std::vector<POINT>{{4, 1}, {3, 1}, {2, 0}, {1, 0}}));
  // Every point of a long line lies within half a pixel of the true line.
  const auto p = line(2, 5, 103, 37);
  // The longer axis runs from 2 to 103, which makes 101 steps; the other one rises by 32.
  ASSERT_EQ(p.size(), 101u);
  for (const POINT& q : p) EXPECT_LE(std::abs((q.x - 2) * 32.0 / 101.0 + 5 - q.y), 0.5 + 1e-9);
}

TEST(Rectangles, IntersectAndNormalise) {
  RECT out;
  EXPECT_TRUE(IntersectRect(out, {0, 0, 10, 10}, {5, 5, 20, 20}));
  EXPECT_EQ(out, (RECT{5, 5, 10, 10}));
  // The right edge is exclusive, so sharing x = 10 is no overlap, and out must lose its earlier
  // result.
  EXPECT_FALSE(IntersectRect(out, {0, 0, 10, 10}, {10, 0, 20, 10}));
  EXPECT_EQ(out, RECT{});
  EXPECT_EQ(NormalizeRect({10, 8, 2, 1}), (RECT{2, 1, 10, 8}));
  EXPECT_TRUE(PtInRect({0, 0, 2, 2}, {1, 1}));
  EXPECT_FALSE(PtInRect({0, 0, 2, 2}, {2, 1}));
}

TEST(Guid, TextFormsAndBytesRoundTrip) {
  const auto g = GuidFromString("{B939DD61-0BE0-45aa-8801-4B731FD1F92C}");
  ASSERT_TRUE(g);
  EXPECT_EQ(g->Data1, 0xB939DD61u);
  EXPECT_EQ(g->Data2, 0x0BE0);
  EXPECT_EQ(g->Data4[7], 0x2C);
  EXPECT_EQ(GuidToString(*g), "b939dd61-0be0-45aa-8801-4b731fd1f92c");
  EXPECT_EQ(GuidToBracedString(*g), u"{B939DD61-0BE0-45AA-8801-4B731FD1F92C}");
  uint8_t b[16];
  GuidToBytes(*g, b);
  EXPECT_EQ(b[0], 0x61);  // Data1 little-endian on disk
  EXPECT_EQ(GuidFromBytes(b), *g);
  // In turn: empty, one digit short, a wrong separator, and a letter that is no hex digit.
  for (const char* bad : {"", "b939dd61-0be0-45aa-8801-4b731fd1f92", "{b939dd61x0be0-45aa-8801-4b731fd1f92c}",
                          "g939dd61-0be0-45aa-8801-4b731fd1f92c"})
    EXPECT_FALSE(GuidFromString(bad)) << bad;
  const GUID a = UuidCreate(), c = UuidCreate();
  EXPECT_NE(a, c);
  // The top four bits of Data3 hold the version, and 4 marks a random identifier.
  EXPECT_EQ(a.Data3 >> 12, 4);  // random identifiers
  EXPECT_EQ(GuidFromString(GuidToString(a)), a);
}

TEST(CodePage, Cp1252BothWaysOneCharacterPerCharacter) {
  EXPECT_EQ(NarrowToW("caf\xE9 \x80"), u"caf\u00E9 \u20AC");
  // The length is given because a plain literal would already end at the NUL before the call.
  EXPECT_EQ(NarrowToW(std::string_view("ab\0cd", 5)), u"ab");  // up to the first NUL
  EXPECT_EQ(NarrowToW("a\x81z"), u"a\uFFFDz");                  // a byte CP1252 leaves undefined
  EXPECT_EQ(WToNarrow(u"caf\u00E9 \u20AC"), "caf\xE9 \x80");
  EXPECT_EQ(WToNarrow(u"x\u65E5y"), "x?y");
  EXPECT_EQ(NarrowToW("\xE4", "ISO-8859-1"), u"\u00E4");
}

TEST(Accelerators, ChordsToCommandsAndTheirMenuText) {
  AcceleratorTable t({{FVIRTKEY, VK_F1 + 7, 30835}, {FVIRTKEY | FCONTROL, 'R', 30502},
                      {FVIRTKEY | FCONTROL | FALT | FSHIFT, VK_F1 + 7, 31600}});
  EXPECT_EQ(t.Translate(VK_F1 + 7, 0), 30835);
  EXPECT_EQ(t.Translate(VK_F1 + 7, FCONTROL | FALT | FSHIFT), 31600);
  // Modifiers must match exactly: F8 alone and Ctrl+Alt+Shift+F8 are in the table, but neither
  // answers to Shift+F8.
  EXPECT_FALSE(t.Translate(VK_F1 + 7, FSHIFT));
  EXPECT_EQ(t.Translate('R', FCONTROL), 30502);
  EXPECT_EQ(t.KeyText(30835), u"F8");
  EXPECT_EQ(t.KeyText(30502), u"Ctrl+R");
  EXPECT_EQ(t.KeyText(31600), u"Ctrl+Alt+Shift+F8");
  EXPECT_EQ(t.KeyText(1), u"");
}

}  // namespace
