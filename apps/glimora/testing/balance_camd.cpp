// White balance of network cameras over the real network-camera library, loaded as the program loads it,
// against brinet-camd on loopback serving a test pattern with the white balance its device flags name: the
// dialogs' writes reach the camera, and the camera's notifications come back.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "camera/balance_net.h"
#include "child_process.h"
#include "shell/libraries.h"

namespace {

const std::string kBin = GLIMORA_BIN_DIR;

// The parameter events of the library's one callback.
struct Events {
  std::mutex lock;  // guards codes
  std::condition_variable cv;
  std::vector<unsigned> codes;
  static void Callback(unsigned event, unsigned value, void* ctx, StrelnetEventExtra*) {
    if (event != STRELNET_EVENT_PARA) return;
    auto* self = static_cast<Events*>(ctx);
    std::lock_guard<std::mutex> l(self->lock);
    self->codes.push_back(value);
    self->cv.notify_all();
  }
  bool WaitFor(unsigned code, std::chrono::milliseconds bound) {
    std::unique_lock<std::mutex> l(lock);
    return cv.wait_for(l, bound, [&] { return std::find(codes.begin(), codes.end(), code) != codes.end(); });
  }
};

class NetBalance : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(lib.Load(QString::fromStdString(kBin))) << lib.failure.toStdString();
    lib.Strelnet_Init(&Events::Callback, &events);
  }
  static void TearDownTestSuite() { lib.Strelnet_Fini(); }

  void TearDown() override {
    if (h_) lib.Strelnet_Close(h_);
    server_.Stop();
    if (!dir_.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(dir_, ignored);
    }
  }

  // brinet-camd with these white-balance flags, its one camera opened and started.
  void Serve(uint32_t flags) {
    dir_ = ::testing::TempDir() + "glimora-camd-" + std::to_string(getpid()) + "-" + std::to_string(flags);
    const std::string& dir = dir_;
    std::filesystem::create_directories(dir);
    const std::string out = dir + "/camd.out", config = dir + "/cameras.conf";
    std::remove(out.c_str());  // a ready line of an earlier run names a server that is gone
    server_.Start("exec " + kBin + "/brinet-camd --size 64x48 --fps 5 --white-balance " + std::to_string(flags) +
                  " --seconds 120 > '" + out + "' 2>&1");
    std::string control;
    for (int i = 0; i < 1200 && control.empty() && server_.Running(); ++i) {
      std::ifstream f(out);
      std::string line;
      while (std::getline(f, line))
        if (line.rfind("ready ", 0) == 0 && !f.eof() && line.find("control=") != std::string::npos)
          control = line.substr(line.find("control=") + 8);
      if (control.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_FALSE(control.empty()) << "brinet-camd did not start";
    std::ofstream(config) << "[Camd]\ncontrol = " << control << "\n";
    setenv("BRINET_CONFIG", config.c_str(), 1);
    StrelnetDevice list[2];
    ASSERT_EQ(lib.Strelnet_Enum(list, 2), 1);
    h_ = lib.Strelnet_Open(list[0].id);
    ASSERT_TRUE(h_);
    ASSERT_EQ(lib.Strelnet_get_Device(h_, &device_), 0);
    ASSERT_EQ(lib.Strelnet_StartPullModeWithCallback(h_, &events), 0);
    access_ = {h_, lib.Strelnet_get_Para, lib.Strelnet_put_Para, &device_, true};
  }
  int Value(int code) {
    int v = -12345;
    lib.Strelnet_get_Para(h_, code, &v);
    return v;
  }

  static NetLibrary lib;
  static Events events;
  brinet::test::Child server_;
  std::string dir_;
  HStrelnet h_ = nullptr;
  StrelnetDevice device_{};
  NetAccess access_;
};
NetLibrary NetBalance::lib;
Events NetBalance::events;

}  // namespace

TEST_F(NetBalance, TemperatureTintOnePushAndDefaultsReachTheCamera) {
  ASSERT_NO_FATAL_FAILURE(Serve(0));
  NetTempTintBalance wb(false);
  wb.OnCameraChanged(access_);
  EXPECT_TRUE(wb.Usable());
  EXPECT_TRUE(wb.state.sliders && wb.state.onePush && wb.state.defaults);
  EXPECT_EQ(wb.state.temperature, 6503);
  wb.OnSlider(0, 4800);
  wb.OnReleased(0);
  EXPECT_EQ(Value(STRELNET_PARA_TEMP), 4800);
  EXPECT_EQ(wb.state.temperature, 4800);
  wb.OnWhiteBalance();
  EXPECT_EQ(Value(STRELNET_PARA_AWB), 1);
  wb.OnSlider(1, 2000);
  wb.OnReleased(1);
  EXPECT_EQ(Value(STRELNET_PARA_TINT), 2000);
  wb.OnDefaults();
  EXPECT_EQ(Value(STRELNET_PARA_TEMP), 6503);
  EXPECT_EQ(Value(STRELNET_PARA_TINT), 1000);
  // The camera tells of a change (its watch may still be connecting: changes before it are not told); the
  // pane hands the value to the dialog.
  bool told = false;
  for (int i = 0; i < 120 && !told; ++i) {
    lib.Strelnet_put_Para(h_, STRELNET_PARA_TINT, 1100 + i);
    told = events.WaitFor(STRELNET_PARA_TINT, std::chrono::milliseconds(500));
  }
  ASSERT_TRUE(told);
  wb.OnNotify(STRELNET_PARA_TINT, Value(STRELNET_PARA_TINT));
  EXPECT_GE(wb.state.tint, 1100);
}

TEST_F(NetBalance, GainsInTheirModesReachTheCamera) {
  ASSERT_NO_FATAL_FAILURE(Serve(STRELNET_FLAG_WB_RGB_GAIN | STRELNET_FLAG_WB_ROI));
  EXPECT_TRUE(device_.flag & STRELNET_FLAG_WB_ROI);
  NetGainBalance wb(NetGainStyle::kModes);
  int posts = 0;
  wb.postRoiState = [&] { ++posts; };
  wb.OnCameraChanged(access_);
  EXPECT_TRUE(wb.state.radios);
  EXPECT_EQ(wb.state.mode, NetWbMode::kManual);
  EXPECT_TRUE(wb.state.slider[0] && wb.state.slider[1] && wb.state.slider[2]);
  wb.OnSlider(2, -40);
  wb.OnReleased(2);
  EXPECT_EQ(Value(STRELNET_PARA_WBGAIN_B), -40);
  wb.OnMode(NetWbMode::kRoi);
  EXPECT_EQ(Value(STRELNET_PARA_AWB), 2);
  EXPECT_FALSE(wb.state.slider[2]);
  EXPECT_EQ(posts, 1);
  wb.OnDefaults();
  EXPECT_EQ(Value(STRELNET_PARA_WBGAIN_B), 0);
}
