/*
 * Checks the id tables through their public functions, with no camera attached. The same decisions
 * are tried on eight-digit ids and on Windows device paths, since both spellings go through the
 * same rows.
 */
#include <gtest/gtest.h>

#include "uvc_ids.h"

TEST(UvcIds, TheTableTakesPairsInTheirOrderOnly) {
  EXPECT_TRUE(match_pid_vid(0x5001, 0x0547));
  // The same two numbers swapped are another pair.
  EXPECT_FALSE(match_pid_vid(0x0547, 0x5001));
  EXPECT_TRUE(match_pid_vid(0xAA47, 0x2112));  // the last entry
  EXPECT_FALSE(match_pid_vid(0x046D, 0x0825));
  // Ids keep their leading zeros.
  EXPECT_EQ(uvcIdText(0x04FC, 0x2000), "04fc2000");
}

TEST(UvcIds, ThreeProductIdsAreListedByTheirBrandNameWhateverTheVendor) {
  const UvcBrandNames brands{"TARVO2P", "FENN2B", "FENN2A"};
  EXPECT_EQ(uvcListName(0xABCD, "USB2.0 Camera", brands), "FENN2A");
  EXPECT_EQ(uvcListName(0xABCE, "USB2.0 Camera", brands), "FENN2B");
  EXPECT_EQ(uvcListName(0x0547, "USB2.0 Camera", brands), "TARVO2P");
  // A product id without a brand keeps the device's own name.
  EXPECT_EQ(uvcListName(0xAB01, "HD Camera", brands), "HD Camera");
}

TEST(UvcIds, TheFamilyComesFromTheFirstRowWhoseIdOccursInTheCameraId) {
  struct Case {
    const char* id;
    int family;
    UvcFamilyChoice::Support ae, awb;
    bool startSupported;
  };
  using S = UvcFamilyChoice;
  // One id or more for each family row, then ids that reach the default: 0bda3036 differs from the
  // last two only in startSupported.
  const Case cases[] = {
      {"50010547", 4, S::kYes, S::kYes, false},
      {"0547abcd50010547", 4, S::kYes, S::kYes, false},  // rows are tested in order
      {"0547abce", 5, S::kYes, S::kYes, false},
      {"0547ab0c", 6, S::kYes, S::kYes, false},
      {"0ac83450", 3, S::kNo, S::kAsk, false},
      {"0bda3036", 3, S::kAsk, S::kAsk, true},
      {"aa47510b", 3, S::kAsk, S::kAsk, false},
      {"1e4e0100", 3, S::kAsk, S::kAsk, false},
  };
  for (const Case& c : cases) {
    const UvcFamilyChoice f = uvcFamilyOf(c.id);
    // The id is printed with a failure, as the loop's line number is the same for each case.
    EXPECT_EQ(f.family, c.family) << c.id;
    EXPECT_EQ(f.autoExposure, c.ae) << c.id;
    EXPECT_EQ(f.autoWhiteBalance, c.awb) << c.id;
    EXPECT_EQ(f.startSupported, c.startSupported) << c.id;
  }
}

TEST(UvcIds, TheExtensionUnitModelComesFromTheId) {
  // The vendor counts as well as the product: 0a47510a is model 5, aa47510a is none. The zeros at
  // the end include ids that are in the camera table but name no model.
  const std::pair<const char*, int> cases[] = {{"0a47510a", 5}, {"aa47510c", 6}, {"aa47310b", 4}, {"aa47210b", 2},
                                               {"aa47210c", 3}, {"aa47830a", 7}, {"aa47921b", 1}, {"aa4712ab", 8},
                                               {"aa47510a", 0}, {"aa473502", 0}, {"1e4e0100", 0}};
  for (const auto& [id, model] : cases) EXPECT_EQ(uvcExtensionModelOf(id), model) << id;
}

TEST(UvcIds, WindowsDevicePathsMatchTheirLowerCaseSpellingOnly) {
  // The pair sits in the middle of the path, so a match cannot depend on where it starts or ends.
  const std::string path = "\\\\?\\usb#vid_0547&pid_abce&mi_00#6&1b2c3d&0&0000#{65e8773d-8f56-11d0-a3b9-00a0c9223196}";
  EXPECT_TRUE(match_pid_vid(path));
  // This pair is in the table, so only its upper-case spelling makes the match fail.
  EXPECT_FALSE(match_pid_vid("\\\\?\\usb#VID_0547&PID_ABCE&mi_00"));
  EXPECT_FALSE(match_pid_vid("\\\\?\\usb#vid_046d&pid_0825"));
  const UvcBrandNames brands{"TARVO2P", "FENN2B", "FENN2A"};
  EXPECT_EQ(uvcListNameOfPath(path, "USB Camera", brands), "FENN2B");
  EXPECT_EQ(uvcListNameOfPath("usb#vid_aa47&pid_3502", "Scope", brands), "Scope");
  EXPECT_EQ(uvcFamilyOfPath(path).family, 5);
  EXPECT_EQ(uvcFamilyOfPath("usb#vid_aa47&pid_3502").family, 3);
  EXPECT_EQ(uvcExtensionModelOfPath("usb#vid_aa47&pid_3502"), 0);
  // The text after the pair does not disturb the match.
  EXPECT_EQ(uvcExtensionModelOfPath("usb#vid_aa47&pid_510c#x"), 6);
}
