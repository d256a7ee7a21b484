/*
 * Tests the sheet model without opening a sheet: selection rules, entry names, the slider mapping,
 * profile settings, the result buffer and the focus flag. Selection and buffer tests work on small
 * DIBs made in memory, while the settings tests write to a profile and read it back. One test goes
 * further and runs the fusion engine on a repeated frame, to show that the starting pyramid values
 * hardly alter it.
 */
#include "compose/edf_sheet_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "edf/edf.h"
#include "platform/winapp.h"

namespace compose {
namespace {

// Stands in for the open views. Entries hold addresses of elements in slots, so the object must
// outlive any selection made from it, and slots must not grow afterwards.
struct Images {
  std::vector<PackedDib> dibs;
  std::vector<void*> slots;
  explicit Images(std::vector<std::pair<int, int>> sizes, int bits = 24) {
    for (auto [w, h] : sizes) dibs.push_back(PackedDib::Create(w, h, bits));
    for (PackedDib& d : dibs) slots.push_back(d.get());
  }
  // Names count from 1 while indices count from 0, so index 2 is "image3". The name has a single
  // digit, which suits up to nine images.
  std::vector<ImageListEntry> Entries() const {
    std::vector<ImageListEntry> out;
    for (size_t i = 0; i < slots.size(); ++i)
      out.push_back({u"image" + WString(1, static_cast<char16_t>(u'1' + i)), &slots[i], 0});
    return out;
  }
};

TEST(ImageSelection, SameSizeRuleStopsAtTheFirstOtherSizeAndSkipsRepeats) {
  Images im({{40, 30}, {40, 30}, {20, 30}, {40, 30}});
  ImageSelection sel(im.Entries(), {true, true});
  EXPECT_EQ(sel.Add({1}), -1);
  EXPECT_EQ(sel.Add({1, 0}), -1);  // image 2 again is skipped, image 1 is added
  ASSERT_EQ(sel.selected().size(), 2u);
  EXPECT_EQ(sel.selected()[1].name, u"image1");
  // The third image is of another size: the adding stops there, the fourth stays out.
  EXPECT_EQ(sel.AddAll(), 2);
  EXPECT_EQ(sel.selected().size(), 2u);
  sel.Clear();
  // Once the list is cleared, the 20 x 30 image goes in first, and now the 40 x 30 one at index 3
  // is the odd size.
  EXPECT_EQ(sel.Add({2, 3}), 3);  // the first added fixes the size
  EXPECT_EQ(sel.SelectedImages(), std::vector<const void*>{im.slots[2]});
}

TEST(ImageSelection, WithoutRulesImagesRepeatAndRemoveTakesExactlyTheRowsGiven) {
  Images im({{10, 10}, {20, 10}});
  ImageSelection sel(im.Entries(), {false, false});
  sel.AddAll();
  sel.AddAll();
  ASSERT_EQ(sel.selected().size(), 4u);
  // The list is image1, image2, image1, image2. Taking out rows 1 and 3 must leave both copies of
  // image1; erasing upwards would shift row 3 out of reach after the first erase.
  sel.Remove({1, 3});
  ASSERT_EQ(sel.selected().size(), 2u);
  EXPECT_EQ(sel.selected()[0].name, u"image1");
  EXPECT_EQ(sel.selected()[1].name, u"image1");
}

TEST(ImageSelection, EntriesAreNamedAfterTheLastSeparator) {
  // The slot holds no image, yet its address is enough for an entry. Of the five sources, the
  // unnamed one and the one without a slot drop out.
  void* slot = nullptr;
  const std::vector<ImageListEntry> e =
      EntriesOf({{u"C:\\data\\a.tif", &slot}, {u"/tmp/b.png", &slot}, {u"", &slot}, {u"plain", &slot}, {u"x", nullptr}}, true);
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(e[0].name, u"a.tif");
  EXPECT_EQ(e[1].name, u"b.png");
  EXPECT_EQ(e[2].name, u"plain");
  EXPECT_EQ(EntryName(WString(400, u'a')).size(), 259u);
}

TEST(EdfAngle, SliderAndAngleMapBothWaysInTwoHalves) {
  struct Case {
    int slider, angle;
  };
  // Positions 101 and 102 both show 10, since (918 - 809) / 10 truncates to 10 where the two
  // halves meet.
  for (Case c : {Case{1, 1}, Case{101, 10}, Case{102, 10}, Case{201, 100}, Case{150, 54}, Case{50, 5}})
    EXPECT_EQ(MaxAngleFromSlider(c.slider), c.angle) << c.slider;
  EXPECT_EQ(SliderFromMaxAngle(1), 1);
  EXPECT_EQ(SliderFromMaxAngle(10), 101);
  EXPECT_EQ(SliderFromMaxAngle(100), 201);
  // Checks every angle, because a position rounded down would come back as the next lower angle
  // for most of them.
  for (int a = 1; a <= 100; ++a) EXPECT_EQ(MaxAngleFromSlider(SliderFromMaxAngle(a)), a) << a;
  // Positions outside the slider's range fall back to 101, which is angle 10.
  for (int stored : {0, 300, -5}) EXPECT_EQ(StoredMaxAngle(stored), 10) << stored;
  EXPECT_EQ(StoredMaxAngle(201), 100);
}

TEST(EdfSheetState, ReadsTheProfileWithDefaultsAndClamps) {
  CWinApp app;
  app.SetProfileName(u"EdfSheetStateTest");
  EdfSheetState s = LoadEdfSheetState(app, EdfMode::kThumbnails);
  EXPECT_EQ(s.method, 0);
  EXPECT_EQ(s.autoAlign, 0);
  EXPECT_EQ(s.params.param0, 1);
  EXPECT_EQ(s.params.maxAngle, 10);
  // Each number here tests a limit: method 7 is cut to 2, and alignment -1 is raised to 0.
  app.WriteProfileInt(u"Edf", u"Method", 7);
  app.WriteProfileInt(u"EdfAlign", u"AutoAlign", -1);
  app.WriteProfileInt(u"Edf", u"AutoRef", 0);
  app.WriteProfileInt(u"EdfAlign", u"MaxAngleP", 201);
  s = LoadEdfSheetState(app, EdfMode::kFiles);
  EXPECT_EQ(s.method, 2);
  EXPECT_EQ(s.autoAlign, 0);
  EXPECT_EQ(s.params.param0, 0);
  EXPECT_EQ(s.params.maxAngle, 100);

  // An empty profile and the defaults give both methods the neutral values.
  EXPECT_EQ(LoadPyramidValues(app, 1).total, 100);
  EXPECT_EQ(DefaultPyramidValues(1).total, 100);
  // Out-of-range values are clamped to 10..240, so 300 reads back as 240 and 5 as 10, while 200 is
  // kept. Method 0 has its own keys and must still give 100 afterwards.
  StorePyramidValues(app, 1, {300, 5, 200});
  const PyramidValues v1 = LoadPyramidValues(app, 1);
  EXPECT_EQ(v1.detail, 240);
  EXPECT_EQ(v1.total, 10);
  EXPECT_EQ(v1.background, 200);
  EXPECT_EQ(LoadPyramidValues(app, 0).detail, 100);
}

// What the pyramid page starts with keeps a stack's own brightness and contrast: a stack of one frame
// repeated comes back as that frame, for both methods, from an empty profile and from "Defaults".
TEST(EdfSheetState, ThePyramidPagesStartingValuesLeaveTheImageAsItIs) {
  constexpr int kW = 64, kH = 48, kStride = (kW * 3 + 3) / 4 * 4;
  std::vector<uint8_t> frame(static_cast<size_t>(kStride) * kH);
  // A repeatable scatter of values from 40 to 239. The room left at both ends lets a brightness
  // shift show up as a difference instead of being hidden by clipping at 0 or 255.
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(40 + (i * 2654435761u >> 13) % 200);
  const uint8_t* bits[3] = {frame.data(), frame.data(), frame.data()};
  CWinApp app;
  for (int method : {0, 1})
    for (const PyramidValues& v : {LoadPyramidValues(app, method), DefaultPyramidValues(method)}) {
      std::vector<uint8_t> out(frame.size());
      const EdfParams p{v.detail, v.total, v.background, 0, 0, 10};
      EdfRunFlag = 1;
      EdfRunFrames(bits, 3, kW, kH, out.data(), static_cast<uint32_t>(method), p, nullptr, 0);
      int worst = 0;
      double sum = 0;
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < 3 * kW; ++x) {
          const size_t i = static_cast<size_t>(y) * kStride + static_cast<size_t>(x);
          worst = std::max(worst, std::abs(out[i] - frame[i]));
          sum += std::abs(out[i] - frame[i]);
        }
      // Up to the truncations of the pyramids.
      EXPECT_LE(worst, 4) << method << ": " << v.detail << "/" << v.total << "/" << v.background;
      // The mean catches what the limit on the worst byte lets through: an even shift of 2 levels
      // would pass the first check but fail this one.
      EXPECT_LT(sum / (3.0 * kW * kH), 1.5) << method;
    }
}

// A row of 5 pixels takes 15 bytes and is padded to 16, hence 40 + 16 * 3 for the whole block.
TEST(EdfResultBuffer, TakesTheFirstHeaderAndRefusesWhatIsNotA24BitFrame) {
  Images im({{5, 3}, {5, 3}});
  PackedDib out = MakeEdfResultBuffer(im.slots[0]);
  ASSERT_TRUE(out);
  EXPECT_EQ(out.width(), 5);
  EXPECT_EQ(out.contentSize(), 40u + 16u * 3u);
  EXPECT_TRUE(AreEdfFrames({im.slots[0], im.slots[1]}));
  // Only the height differs here, 4 rows against 3, which is enough to refuse the pair.
  Images other({{5, 4}});
  EXPECT_FALSE(AreEdfFrames({im.slots[0], other.slots[0]}));
  // The size is right but the depth is 8 bits, so both the frame check and the buffer must refuse
  // it.
  Images grey({{5, 3}}, 8);
  EXPECT_FALSE(AreEdfFrames({grey.slots[0]}));
  EXPECT_FALSE(MakeEdfResultBuffer(grey.slots[0]));
  EXPECT_EQ(CombinedFocusFlag({1, 1}), 1);
  EXPECT_EQ(CombinedFocusFlag({1, 0}), 0);
  EXPECT_EQ(CombinedFocusFlag({}), 0);
}

}  // namespace
}  // namespace compose
