#include <gtest/gtest.h>

#include <map>

#include "base/catalogue.h"
#include "base/log.h"
#include "platform/windows/win_enum.h"
#include "platform/windows/win_test_support.h"

namespace brivo::win {
namespace {

using brivo::testing::CameraEmulator;
using brivo::testing::SensorFamily;
using brivo::testing::UsbIdentity;
using testing::N;
using testing::U;

// vidPid: "usb#vid_0547&pid_6310" or the upper-case form.
std::u16string Path(const char* vidPid, const char* rest, const char16_t* guid = kCameraInterfaceText) {
  return U("\\\\?\\") + U(vidPid) + U("#") + U(rest) + u"#" + guid;
}

class WindowsEnumeration : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterAllModels();
    usb::SetBackend(&WindowsBackend());
  }
  void TearDown() override { usb::SetBackend(nullptr); }
  // id -> display name of what the enumeration lists.
  std::map<std::string, std::string> Listed(bool withNames = false) {
    PylvexDeviceV2W out[PYLVEX_MAX] = {};
    const unsigned n = EnumCameras(out, withNames);
    std::map<std::string, std::string> m;
    for (unsigned i = 0; i < n; ++i) m[N(out[i].id)] = N(out[i].displayname);
    return m;
  }
  testing::ScopedRig rig;
};

TEST_F(WindowsEnumeration, CamerasOfOneModelNameAreNumberedInListOrder) {
  // Three cameras named "Mdl08" (two on the driver, one on WinUSB, of two
  // products) and one "Mdl22" between them.
  rig->dosNames = {u"pylvex-0-6310", u"pylvex-19-6310", u"pylvex-20-6310", u"pylvex-1-6014"};
  rig->interfacePaths = {Path("usb#vid_0547&pid_1186", "5&aa&0&2")};
  const auto listed = Listed();
  ASSERT_EQ(listed.size(), 4u);  // index 20 is never asked for
  EXPECT_EQ(listed.at("1-6014"), "Mdl22");
  // The driver cameras come first, in catalogue order, so the WinUSB one is third.
  EXPECT_EQ(listed.at("0-6310"), "Mdl08 #1");
  EXPECT_EQ(listed.at("19-6310"), "Mdl08 #2");
  EXPECT_EQ(listed.at("\\\\?\\usb#vid_0547&pid_1186#5&aa&0&2"), "Mdl08 #3");
}

TEST_F(WindowsEnumeration, ForeignOrUnusableInterfacesAreLeftOut) {
  const std::string longTail(60, 'x');
  rig->interfacePaths = {
      Path("usb#vid_0547&pid_6310", "5&1&0&1", u"{A5DCBF10-6530-11D2-901F-00C04FB951ED}"),  // another interface
      Path("usb#vid_0547&pid_1234", "5&2&0&1"),                                             // no catalogue model
      Path("usb#vid_0000&pid_6310", "5&3&0&1"),                                             // vendor 0
      Path("usb#vid_0547&pid_6310", longTail.c_str()),  // an id longer than its field: refused, not cut
      Path("USB#VID_0547&PID_6014", "5&4&0&1"),
  };
  const auto listed = Listed();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed.begin()->first, "\\\\?\\USB#VID_0547&PID_6014#5&4&0&1");
  EXPECT_EQ(listed.begin()->second, "Mdl22");
}

TEST_F(WindowsEnumeration, WindowsVistaListsOnlyDriverCameras) {
  rig->versionMajor = 6;
  rig->versionMinor = 0;
  rig->dosNames = {u"pylvex-0-6310"};
  rig->interfacePaths = {Path("usb#vid_0547&pid_6014", "5&4&0&1")};
  const auto listed = Listed();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed.begin()->first, "0-6310");
  EXPECT_EQ(listed.begin()->second, "Mdl08");  // alone: no number
}

TEST_F(WindowsEnumeration, NoCameraLeavesTheArrayAndANullArrayGetsTheCount) {
  PylvexDeviceV2W out[PYLVEX_MAX];
  std::memset(out, 0x5A, sizeof out);
  EXPECT_EQ(EnumCameras(out, false), 0u);
  EXPECT_EQ(out[0].displayname[0], 0x5A5A);
  rig->dosNames = {u"pylvex-0-6310", u"pylvex-1-6310"};
  EXPECT_EQ(EnumCameras(nullptr, false), 2u);
}

TEST_F(WindowsEnumeration, SeventeenCamerasListSixteen) {
  for (unsigned i = 0; i < 17; ++i)
    rig->dosNames.push_back(U(("pylvex-" + std::to_string(i % 17) + "-" + (i < 10 ? "6310" : "6014")).c_str()));
  EXPECT_EQ(EnumCameras(nullptr, false), 16u);
}

TEST_F(WindowsEnumeration, AStoredNameReplacesTheWholeDisplayName) {
  // Untraced objects mask their requests with a random key; traced ones do not.
  const uint32_t flags = PrivateFlags.exchange(LOG_TRACE);
  auto a = std::make_shared<CameraEmulator>(UsbIdentity{}, SensorFamily::kSony);
  auto b = std::make_shared<CameraEmulator>(UsbIdentity{}, SensorFamily::kSony);
  const char stored[] = "$NAMEV1$Left scope";
  std::memcpy(a->UserEeprom().data(), stored, sizeof stored);
  const std::string idA = rig->PlugWinUsb(a, "5&a&0&1");
  const std::string idB = rig->PlugWinUsb(b, "5&b&0&2");
  const auto listed = Listed(true);
  PrivateFlags = flags;
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed.at(idA), "Left scope");
  EXPECT_EQ(listed.at(idB), "Mdl08 #2");
}

}  // namespace
}  // namespace brivo::win
