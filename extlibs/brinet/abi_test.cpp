// libbrinet.so as the applications load it: by file name, every function
// they bind found by its name, and nothing else exported.
#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "brinet/strelnet.h"
#include "test_util.h"

namespace brinet {
namespace {

// The path holds a slash, so dlopen opens exactly this file and does not search the system's
// library directories.
const std::string kLibrary = std::string(BRINET_BIN_DIR) + "/libbrinet.so";

// What the desktop application, its Windows camera layer and the analysis
// application bind.
const char* const kBound[] = {"Strelnet_Enum",       "Strelnet_Init",         "Strelnet_Fini",
                              "Strelnet_Close",      "Strelnet_CloseVideo",   "Strelnet_OpenVideo",
                              "Strelnet_WriteVideo", "Strelnet_Open",         "Strelnet_StartPullModeWithCallback",
                              "Strelnet_Stop",       "Strelnet_get_Para",     "Strelnet_put_Para",
                              "Strelnet_get_Device", "Strelnet_get_Size",     "Strelnet_get_Resolution",
                              "Strelnet_PullImage",  "Strelnet_PriFlag",      "Strelnet_Record",
                              "MJPGDecoderOpen",     "MJPGDecoderDecode",     "MJPGDecoderClose",
                              "Strelnet_get_Codec",  "Strelnet_get_CapSize",  "Strelnet_get_Chrome",
                              "Strelnet_Capture",    "Strelnet_Dfc",          "Strelnet_Step",
                              "Strelnet_get_Pos",    "Strelnet_get_Duration", "Strelnet_StartPushMode"};

TEST(Abi, EveryBoundFunctionResolvesAndOnlyTheListedOnesAreExported) {
  // RTLD_NOW resolves the undefined functions at load, so a missing dependency fails here and not
  // at a later call.
  void* lib = dlopen(kLibrary.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  for (const char* name : kBound) EXPECT_NE(dlsym(lib, name), nullptr) << name;

  std::set<std::string> listed, exported;
  std::ifstream f(BRINET_EXPORTS_TXT);
  for (std::string l; std::getline(f, l);)
    if (!l.empty()) listed.insert(l);
  // nm prints address, type and name, and awk keeps the name. Both sides are sets, so neither
  // order nor duplicates matter, and the comparison fails on an unlisted export as well as on a
  // listed name that is not exported.
  for (const auto& l : test::Lines(test::Capture("nm -D --defined-only '" + kLibrary + "' | awk '{print $3}'")))
    exported.insert(l);
  EXPECT_EQ(exported, listed);

  // A video written through the loaded library.
  auto open = reinterpret_cast<decltype(&Strelnet_OpenVideo)>(dlsym(lib, "Strelnet_OpenVideo"));
  // The types are taken from the header's declarations, so a changed signature reaches these calls
  // without an edit here.
  auto write = reinterpret_cast<decltype(&Strelnet_WriteVideo)>(dlsym(lib, "Strelnet_WriteVideo"));
  auto close = reinterpret_cast<decltype(&Strelnet_CloseVideo)>(dlsym(lib, "Strelnet_CloseVideo"));
  const std::string dir = test::MakeScratch("abi");
  HStrelnetVideo v = open(32, 32, 0, 10000000, 100, (dir + "/a.ser").c_str(), 0);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(write(v, test::Pattern(32, 32, 0, true).data(), 5), 0);
  EXPECT_EQ(close(v), 0);
  test::RemoveTree(dir);
  // Comes last: open, write and close point into the library and may not be called once it is
  // unloaded.
  dlclose(lib);
}

// The desktop application installs its callback and never calls
// Strelnet_Fini: the program still ends cleanly, also with a video playing.
TEST(Abi, AProgramThatNeverCallsFiniExitsCleanly) {
  const std::string dir = test::MakeScratch("exit");
  const std::string ser = dir + "/a.ser";
  HStrelnetVideo v = Strelnet_OpenVideo(16, 16, 10, 0, 100, ser.c_str(), 0);
  ASSERT_NE(v, nullptr);
  // Fifty frames stamped 0 to 4900, written and closed before the fork, so the child opens a
  // finished file.
  for (unsigned i = 0; i < 50; ++i) Strelnet_WriteVideo(v, test::Pattern(16, 16, 0, true).data(), i * 100);
  ASSERT_EQ(Strelnet_CloseVideo(v), 0);
  // The exit under test ends a whole process, so it happens in a child and the parent reads how it
  // ended from the wait status.
  const pid_t pid = fork();
  if (pid == 0) {
    void* lib = dlopen(kLibrary.c_str(), RTLD_NOW | RTLD_LOCAL);
    // _exit skips the static destructors, so a failed setup is not mixed up with a failed exit:
    // status 3 means the library did not load, 4 that opening or starting the video failed.
    if (!lib) _exit(3);
    auto init = reinterpret_cast<decltype(&Strelnet_Init)>(dlsym(lib, "Strelnet_Init"));
    auto open = reinterpret_cast<decltype(&Strelnet_Open)>(dlsym(lib, "Strelnet_Open"));
    auto start = reinterpret_cast<decltype(&Strelnet_StartPullModeWithCallback)>(
        dlsym(lib, "Strelnet_StartPullModeWithCallback"));
    init([](unsigned, unsigned, void*, StrelnetEventExtra*) {}, nullptr);
    HStrelnet h = open(("*" + ser).c_str());
    if (!h || start(h, nullptr) != 0) _exit(4);
    exit(0);  // static destructors run: threads must be ended, not left joinable
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // Destroying a std::thread that is still joinable calls std::terminate, which by default aborts.
  // The child would then be reported as ended by a signal (SIGABRT, 6 on Linux), not as exited.
  EXPECT_TRUE(WIFEXITED(status)) << "signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  test::RemoveTree(dir);
}

}  // namespace
}  // namespace brinet
