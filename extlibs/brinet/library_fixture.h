// Test helper: the library with its event callback installed and a camera
// configuration of the test's own in a scratch folder.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "brinet/strelnet.h"
#include "event_sink.h"
#include "test_util.h"

namespace brinet::test {

class LibraryFixture : public ::testing::Test {
 protected:
  explicit LibraryFixture(const char* tag) : tag_(tag) {}

  void SetUp() override {
    dir_ = MakeScratch(tag_);
    config_ = dir_ + "/cameras.conf";
    setenv("BRINET_CONFIG", config_.c_str(), 1);
    sink_ = EventSink::Instance();
    sink_->Clear();
    Strelnet_Init(EventSink::Callback, nullptr);
    if (getenv("BRINET_TEST_LOG")) Strelnet_PriFlag(1, 1);  // the library's lines on stderr
  }
  void TearDown() override {
    Strelnet_Fini();
    unsetenv("BRINET_CONFIG");
    RemoveTree(dir_);
  }

  void WriteConfig(const std::string& text) { std::ofstream(config_) << text; }

  // The first camera of a configuration, opened and started; null when it is not.
  HStrelnet OpenFirst(const std::string& config) {
    WriteConfig(config);
    StrelnetDevice d;
    if (Strelnet_Enum(&d, 1) != 1) return nullptr;
    HStrelnet h = Strelnet_Open(d.id);
    if (h && Strelnet_StartPullModeWithCallback(h, nullptr) != 0) {
      Strelnet_Close(h);
      return nullptr;
    }
    return h;
  }

  // The latest frame of h after n more image events, checked to be w x h.
  std::vector<uint8_t> PullAfter(HStrelnet h, int n, int w, int ht) {
    const int have = sink_->Count(STRELNET_EVENT_IMAGE, h);
    EXPECT_TRUE(sink_->WaitFor(STRELNET_EVENT_IMAGE, have + n, 60000, h));
    std::vector<uint8_t> buf(Image24(w, ht));
    int gw = 0, gh = 0;
    EXPECT_EQ(Strelnet_PullImage(h, buf.data(), 24, &gw, &gh), 0);
    EXPECT_EQ(gw, w);
    EXPECT_EQ(gh, ht);
    return buf;
  }

  // Pulls each new frame of h (w x ht) until done(frame) holds; false when
  // none does within the bound.
  bool PullUntil(HStrelnet h, int w, int ht, const std::function<bool(const std::vector<uint8_t>&)>& done,
                 int timeoutMs = 60000) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::vector<uint8_t> buf(Image24(w, ht));
    while (std::chrono::steady_clock::now() < until) {
      const int have = sink_->Count(STRELNET_EVENT_IMAGE, h);
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      if (!sink_->WaitFor(STRELNET_EVENT_IMAGE, have + 1, static_cast<int>(std::max<long>(1, left.count())), h)) break;
      int gw = 0, gh = 0;
      if (Strelnet_PullImage(h, buf.data(), 24, &gw, &gh) == 0 && gw == w && gh == ht && done(buf)) return true;
    }
    return false;
  }

  const char* tag_;
  std::string dir_, config_;
  EventSink* sink_ = nullptr;
};

}  // namespace brinet::test
