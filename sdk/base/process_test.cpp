/*
 * Tests the process helpers, the libusb error mapping and the sleep function. Most cases are
 * tables of inputs and expected answers. The sleep test differs: it uses real time and a second
 * thread that sends a signal to the sleeping one.
 */
#include "base/process.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include "base/clock.h"
#include "base/result.h"

namespace brivo {
namespace {

TEST(Process, ZeroCopyFromKernelRelease) {
  struct {
    const char* release;
    bool supported;
  } cases[] = {
      {"4.5.0", false},  {"4.6.0", true},     {"5.0.0", true}, {"6.1.0-18-amd64", true},
      {"3.19.8", false}, {"4.19-rc1", false}, {"", false},     {nullptr, false},
  };
  for (auto& c : cases)
    EXPECT_EQ(KernelReleaseSupportsZeroCopy(c.release), c.supported) << (c.release ? c.release : "null");
}

TEST(Process, WideFormats) {
  // The int counter lets the loop end after 255; a uint8_t would wrap to 0 and run forever.
  for (int code = 0; code < 256; ++code) {
    bool wide = code == 1 || code == 2 || code == 3 || code == 4 || code == 10;
    EXPECT_EQ(IsWideFormat(static_cast<uint8_t>(code)), wide) << code;
  }
}

TEST(Process, UsbSuffixIsStripped) {
  char out[64];
  StripUsbSuffix(out, sizeof out, "Mdl26(USB2.0)");
  EXPECT_STREQ(out, "Mdl26");
  StripUsbSuffix(out, sizeof out, "Mdl26(USB3.0)");
  EXPECT_STREQ(out, "Mdl26");
  StripUsbSuffix(out, sizeof out, "(USB2.0)");  // not longer than the suffix: kept
  EXPECT_STREQ(out, "(USB2.0)");
  StripUsbSuffix(out, sizeof out, "Mdl08");
  EXPECT_STREQ(out, "Mdl08");
}

TEST(Process, LowLatencyHoldIsCounted) {
  // The count belongs to the whole process, so the test compares with its starting value. It moves
  // even where the latency device cannot be opened.
  int before = LowLatencyHolders();
  SetLowLatency(true);
  SetLowLatency(true);
  EXPECT_EQ(LowLatencyHolders(), before + 2);
  SetLowLatency(false);
  SetLowLatency(false);
  EXPECT_EQ(LowLatencyHolders(), before);
}

TEST(Process, UsbErrorsMapToResults) {
  // Codes outside the table, and even 0 and 5, give E_FAIL, so the mapping is meant for calls that
  // already failed.
  struct {
    int error;
    HRESULT hr;
  } cases[] = {
      {-1, E_FAIL},         {-2, E_INVALIDARG},  {-3, E_ACCESSDENIED}, {-4, E_GEN_FAILURE}, {-5, E_GEN_FAILURE},
      {-6, E_GEN_FAILURE},  {-7, E_GEN_FAILURE}, {-8, E_FAIL},         {-9, E_FAIL},        {-10, E_FAIL},
      {-11, E_OUTOFMEMORY}, {-12, E_NOTIMPL},    {-99, E_FAIL},        {0, E_FAIL},         {5, E_FAIL},
  };
  for (auto& c : cases) EXPECT_EQ(UsbErrorToResult(c.error), c.hr) << c.error;
}

void OnSignal(int) {}

TEST(Sleep, ZeroYieldsAndASignalDoesNotCutASleepShort) {
  auto t0 = std::chrono::steady_clock::now();
  SleepMs(0);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(200));

  struct sigaction sa {};
  sa.sa_handler = OnSignal;  // no SA_RESTART: nanosleep returns EINTR
  struct sigaction old {};
  sigaction(SIGUSR1, &sa, &old);
  pthread_t self = pthread_self();
  std::thread poke([self] {
    // The signal lands about halfway through the 300 ms sleep, so a sleep that gave up on it would
    // measure near 150 ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    pthread_kill(self, SIGUSR1);
  });
  t0 = std::chrono::steady_clock::now();
  SleepMs(300);
  auto slept = std::chrono::steady_clock::now() - t0;
  // Joining before the old handler returns matters: a signal arriving after the restore could meet
  // the default action, which ends the process.
  poke.join();
  sigaction(SIGUSR1, &old, nullptr);
  EXPECT_GE(slept, std::chrono::milliseconds(300));
}

}  // namespace
}  // namespace brivo
