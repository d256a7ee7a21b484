// The Windows build's library binding against fake libraries (natively with dlopen, under Wine with
// LoadLibrary): every name formed from the prefix the library returns, a missing name left null, start-up
// ended by a missing prefix function or network-camera library; and the one device-change message that lists
// the cameras again.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "win_binding.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

WinLibraryApi platformApi() {
  WinLibraryApi api;
#ifdef _WIN32
  api.load = [](const std::string& path) -> void* { return LoadLibraryA(path.c_str()); };
  api.resolve = [](void* lib, const std::string& name) -> void* {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(lib), name.c_str()));
  };
#else
  api.load = [](const std::string& path) -> void* { return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL); };
  api.resolve = [](void* lib, const std::string& name) -> void* { return dlsym(lib, name.c_str()); };
  api.fileName = [](const std::string& base) { return "lib" + base + ".so"; };
#endif
  return api;
}

std::string folderOf(const char* name) { return std::string(BRIVOLITE_WIN_FAKES) + "/" + name + "/"; }

}  // namespace

TEST(WinBinding, EveryCameraFunctionIsBoundByThePrefixTheLibraryGives) {
  for (const char* folder : {"prefixed", "longprefix"}) {
    WinLibraries libs;
    ASSERT_EQ(startupExitCode(folderOf(folder), platformApi(), &libs), 0) << folder;
    EXPECT_EQ(libs.funPrefix, std::string(folder) == "prefixed"
                                  ? "Fakecam"
                                  : "AVeryLongCameraLibraryPrefixThatNoFixedNameBufferOfThirtyTwoCharactersHolds");
    std::set<void*> distinct;
    for (size_t i = 0; i < libs.camera.size(); ++i) {
      EXPECT_NE(libs.camera[i], nullptr) << folder << kWinCameraSuffixes[i];
      distinct.insert(libs.camera[i]);
    }
    EXPECT_EQ(distinct.size(), 70u);
    EXPECT_NE(libs.putPrivateFlag, nullptr);
    EXPECT_EQ(libs.function(libs.funPrefix + "_Open"), libs.camera[0]);
    for (size_t i = 0; i < libs.network.size(); ++i) EXPECT_NE(libs.network[i], nullptr) << kWinNetworkNames[i];
    EXPECT_NE(libs.function("MJPGDecoderDecode"), nullptr);
  }
}

TEST(WinBinding, AMissingFunctionLeavesItsMemberNullAndStartUpGoesOn) {
  WinLibraries libs;
  ASSERT_EQ(startupExitCode(folderOf("noframerate"), platformApi(), &libs), 0);
  EXPECT_EQ(libs.function("_get_FrameRate"), nullptr);
  EXPECT_NE(libs.function("_IoControl"), nullptr);
}

TEST(WinBinding, NoPrefixFunctionOrNoNetworkLibraryEndsStartUp) {
  WinLibraries libs;
  EXPECT_EQ(startupExitCode(folderOf("noprefix"), platformApi(), &libs), -1);
  EXPECT_EQ(startupExitCode(folderOf("nowhere"), platformApi(), &libs), -1);
  // Without the network-camera library the camera library's names stay bound.
  EXPECT_EQ(startupExitCode(folderOf("nonetwork"), platformApi(), &libs), -1);
  EXPECT_NE(libs.camera[0], nullptr);
  EXPECT_EQ(libs.network[0], nullptr);
}

TEST(WinBinding, OnlyTheDeviceNodesChangedNoticeListsTheCamerasAgain) {
  EXPECT_TRUE(devicesChanged(0x219, 7));
  EXPECT_FALSE(devicesChanged(0x219, 0x8000));  // DBT_DEVICEARRIVAL
  EXPECT_FALSE(devicesChanged(0x219, 0x8004));  // DBT_DEVICEREMOVECOMPLETE
  EXPECT_FALSE(devicesChanged(0x218, 7));
}
