/*
 * Drives a camera's options through put_Option and get_Option and checks result codes, stored
 * values and device state. COptCam stands in for the device operations and ImplOpt wraps it as a
 * full camera, so a test can reach the public interface through the handle, the camera's internals
 * through Cam and the device members through Dev. A table test walks the option codes over fresh
 * cameras, and single tests then cover conversions, limits, IO control and small device
 * operations. The stopped-camera tests fake the streaming state by writing fields such as started
 * or a thread id, while the last group starts a real stream to check restarts. Models and store
 * files have to outlive the cameras that use them, which the order of declarations takes care of.
 */
#include <gtest/gtest.h>

#include <functional>

#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "camera/base_impl.h"
#include "camera/camera_test_support.h"
#include "camera/options.h"

namespace brivo {
namespace {

using camtest::CameraFixture;
using camtest::CameraHandle;
using camtest::MakeStore;
using camtest::MakeTestModel;

// The test model with the device operations and hooks the options reach:
// each answers from a member, so a test sees what arrived.
class COptCam : public camtest::CTestCam {
 public:
  COptCam(const PylvexModel* m, const char* id) : CTestCam(m, id) { BRIVO_DEVICE_CLASS(COptCam); }

  int GetOpt32() override { return 32; }
  // Put accepts whatever it is given and reports S_OK, so a refusal seen by a test comes from the
  // option layer and not from this device.
  HRESULT PutOpt36(int32_t v) override { return Put(&opt36, v); }
  HRESULT GetOpt36(int32_t* v) override { return Get(opt36, v); }
  HRESULT PutOpt37(int32_t v) override { return Put(&opt37, v); }
  HRESULT GetOpt37(int32_t* v) override { return Get(opt37, v); }
  HRESULT PutOpt38(int32_t v) override { return Put(&opt38, v); }
  HRESULT GetOpt38(int32_t* v) override { return Get(opt38, v); }
  // Options 39 and 57 have a getter here but no setter. Their constants, like the 32 and 33
  // returned by GetOpt32 and PLHlperGetTecValue, are the read-back values expected in kRows.
  HRESULT GetOpt39(int32_t* v) override { return Get(39, v); }
  HRESULT GetOpt57(int32_t* v) override { return Get(57, v); }
  HRESULT put_GlobalResetMode(int32_t v) override { return Put(&globalReset, v); }
  HRESULT get_GlobalResetMode(int32_t* v) override { return Get(globalReset, v); }
  // With a sequencer present, trigger mode 3 and the sequencer options are accepted; a model that
  // keeps the default body gets E_NOTIMPL for them.
  bool HasSequencer() override { return true; }
  HRESULT put_SequencerOnOff(bool on) override { return Put(&sequencerOn, on ? 1 : 0); }
  HRESULT get_SequencerOnOff(uint8_t* on) override {
    *on = static_cast<uint8_t>(sequencerOn);
    return S_OK;
  }
  HRESULT put_SequencerNumber(uint16_t n) override { return Put(&sequencerNumber, n); }
  HRESULT get_SequencerNumber(uint16_t* n) override {
    *n = static_cast<uint16_t>(sequencerNumber);
    return S_OK;
  }
  // The time and gain setters share lastStep and lastStepValue, so only the latest call of either
  // kind can be inspected. A test has to read them before it sets another step.
  HRESULT put_SequencerExpoTime(uint32_t step, uint32_t t) override {
    lastStep = step;
    return Put(&lastStepValue, static_cast<int32_t>(t));
  }
  HRESULT put_SequencerExpoGain(uint32_t step, uint32_t g) override {
    lastStep = step;
    return Put(&lastStepValue, static_cast<int32_t>(g));
  }
  bool HasReload() override { return true; }
  HRESULT Reload(int32_t) override { return Put(&reloads, reloads + 1); }
  bool HasDenoise() override { return true; }
  HRESULT SetDenoise(int32_t level) override { return Put(&deviceDenoise, level); }
  // The option range comes from these two limits: 9 and 301 are refused, 300 is taken, and the
  // minimum and maximum options read back 10 and 300.
  uint32_t GetPreciseFrameRateMin() override { return 10; }
  uint32_t GetPreciseFrameRateMax() override { return 300; }
  int HasDeviceFeature1() override { return 1; }
  bool HasIspSharpen() override { return false; }

  HRESULT PLHlperSetCG(uint8_t) override { return S_OK; }
  HRESULT PLHlperApplyLowNoise() override { return S_OK; }
  // The percentage has to be kept in the helper base, because get_Option reads it back from there
  // and a repeated 40 must be recognised as unchanged and answer S_FALSE.
  HRESULT PLHlperSetBandwidth(uint8_t percent, uint8_t) override {
    PLHlperBase::bandwidth = percent;
    return S_OK;
  }
  int32_t PLHlperGetTecValue() override { return 33; }
  // The hook runs before the base class takes the value, so code started from it meets a restart
  // whose new setting has not been applied yet. With no hook set, this is the plain base
  // operation.
  void PLHlperSetBinning(uint8_t value) override {
    if (onSetBinning) onSetBinning(onSetBinningCtx);
    CTestCam::PLHlperSetBinning(value);
  }
  // Runs inside a restart, between its stop and its start.
  void (*onSetBinning)(void*) = nullptr;
  // Handed to the hook as its only argument. A plain function pointer cannot carry captures, so
  // state for the hook travels through here.
  void* onSetBinningCtx = nullptr;

  // The sequencer number starts at 1, since 0 is outside the range its option accepts; the other
  // members start at 0, which makes a value that arrived stand out.
  int32_t opt36 = 0, opt37 = 0, opt38 = 0, globalReset = 0, sequencerOn = 0, sequencerNumber = 1;
  uint32_t lastStep = 0;
  int32_t lastStepValue = 0, reloads = 0, deviceDenoise = 0;

 private:
  static HRESULT Put(int32_t* field, int32_t v) {
    *field = v;
    return S_OK;
  }
  // Writes through v without a check, so a null output has to be turned away before a device
  // getter is reached.
  static HRESULT Get(int32_t field, int32_t* v) {
    *v = field;
    return S_OK;
  }
};

// Empty; it only fills the second template parameter of PylvexImpl.
struct OptSize {};

// Built on first use and kept until the process ends, so cameras may hold the reference. The tone
// curve is switched on here because the plain test setup has none and would answer E_NOTIMPL to
// that option.
const ModelSetup& OptSetup() {
  static const ModelSetup s = [] {
    ModelSetup m = camtest::TestSetup();
    m.toneCurve = true;
    return m;
  }();
  return s;
}

// Joins the generic camera and the recording device in one object. Bases are built in the order
// they are declared, so PylvexImpl is constructed before COptCam and its constructor must not
// count on the device members being ready.
class ImplOpt final : public PylvexImpl<COptCam, OptSize>, public COptCam {
 public:
  ImplOpt(const char* id, ConfigStore* settings, const PylvexModel* m)
      : PylvexImpl<COptCam, OptSize>(OptSetup(), m, settings), COptCam(m, id) {}
  // Looks up the size of the chosen resolution and sets up the processing pipeline with it.
  // Together with the empty StopVideo and SetResolution, this keeps the model's own part of a
  // restart down to pipeline work.
  HRESULT StartVideo(uint32_t index) override {
    int w = 0, h = 0;
    get_Resolution(index, &w, &h);
    InitPipeLineStep1(index, w, h, nullptr, 0, 0);
    return S_OK;
  }
  void StopVideo() override {}
  void SetResolution(uint32_t, int) override {}
};

// Every feature the options look at, on a 12-bit colour model (8-bit and
// 12-bit formats).
constexpr uint64_t kRich = PYLVEX_FLAG_FAN | PYLVEX_FLAG_TEC | PYLVEX_FLAG_TEC_ONOFF | PYLVEX_FLAG_RAW12 |
                           PYLVEX_FLAG_BLACKLEVEL | PYLVEX_FLAG_CG | PYLVEX_FLAG_CGHDR | PYLVEX_FLAG_PRECISE_FRAMERATE |
                           PYLVEX_FLAG_HEAT | PYLVEX_FLAG_LOW_NOISE | PYLVEX_FLAG_TRIGGER_SOFTWARE |
                           PYLVEX_FLAG_TRIGGER_EXTERNAL | PYLVEX_FLAG_AUTOFOCUS | PYLVEX_FLAG_DEVICE_OPT38 |
                           PYLVEX_FLAG_ROI_HARDWARE | PYLVEX_FLAG_DDR;

// An unchecked downcast: it holds because the cameras built in these tests derive from BaseImpl.
// Tests use it to reach state the interface does not offer, such as the started flag, the queues
// and the thread ids.
BaseImpl* Cam(IPylvex* h) { return static_cast<BaseImpl*>(h); }

// Makes the calling thread pass for one of the camera's stream threads.
class AsStreamThread {
 public:
  // Writes the caller's thread id into the slot, which is how the camera recognises its own
  // threads. The destructor stores an empty id and not the former one, so use this only where no
  // real stream has filled the slot, and let it go out of scope before the camera does.
  AsStreamThread(std::atomic<std::thread::id>& slot) : slot_(slot) { slot_.store(std::this_thread::get_id()); }
  ~AsStreamThread() { slot_.store(std::thread::id{}); }
  AsStreamThread(const AsStreamThread&) = delete;
  AsStreamThread& operator=(const AsStreamThread&) = delete;

 private:
  std::atomic<std::thread::id>& slot_;
};

// The threads a restart would have to join; the callback thread is not one.
std::vector<std::atomic<std::thread::id>*> StreamThreadSlots(BaseImpl* c) {
  // The pointers lead into the camera object and are valid only as long as it exists.
  return {&c->fillBufferThreadId, &c->grabberThreadId, &c->eventThreadId};
}

class CameraOptions : public CameraFixture {
 protected:
  // Builds an ImplOpt camera with the kRich features plus any extra flags. The camera receives the
  // address of the stored model, so the model is kept in the fixture, which outlives the handles
  // local to a test; release() passes the store on to the camera.
  IPylvex* BuildRich(uint64_t extra = 0, std::unique_ptr<ConfigStore> store = MakeStore(0)) {
    models_.push_back(MakeTestModel(kRich | extra));
    return BuildModelCamera<ImplOpt, COptCam>(camtest::kCameraId, store.release(), &models_.back());
  }
  // Valid only for cameras built as ImplOpt. A camera from Build is of another class, and this
  // cast on it would be undefined behaviour.
  static COptCam* Dev(IPylvex* h) { return static_cast<ImplOpt*>(Cam(h)); }

  // For tests that must set ioctrol before the camera is built, which BuildRich gives no way to
  // do. It lives in the fixture so that it outlasts the camera pointing at it.
  PylvexModel models_with_io_{};

 private:
  // A deque, because push_back leaves the addresses of its present elements valid. A vector could
  // move the models while earlier cameras still point at them.
  std::deque<PylvexModel> models_;
};

// ---------------------------------------------------------------------------
// The option table, code by code.

enum class Kind { kPlain, kNotWhileStarted, kRestart };
// Marks an unused table field and also seeds the output variables. It works as long as no row
// needs INT_MIN as a real value.
constexpr int kNone = INT_MIN;
constexpr HRESULT kAny = 0x7FFFFFFF;  // the result belongs to another part of the camera

// Inside this unnamed namespace the name hides the library's own OptionRow, so code that wants the
// library type has to write brivo::OptionRow.
struct OptionRow {
  const char* name;
  int32_t code;
  int value;     // a value in range
  HRESULT set;   // its result on a fresh, stopped camera
  HRESULT get;   // get_Option afterwards
  int readBack;  // what get_Option then gives, or kNone
  int bad;       // a value outside the range (E_INVALIDARG), or kNone
  Kind kind;
};

// Expected results hold for a kRich camera fresh from BuildRich: stopped, in trigger mode 0 and in
// the 8-bit format of a 12-bit model. That is why RELOAD expects E_UNEXPECTED. It also fixes the
// black level limits: an 8-bit level is shifted left by 4, so 31 gives 496, while level 32 (512)
// and raw 497 both lie beyond the limit. The sharpening value packs two numbers, 100 in the low
// half and 3 above bit 16.
const OptionRow kRows[] = {
    {"FRAME_TIMEOUT", PYLVEX_OPTION_FRAME_TIMEOUT, 1, S_OK, S_OK, 1, kNone, Kind::kPlain},
    {"THREAD_PRIORITY", PYLVEX_OPTION_THREAD_PRIORITY, 0, S_OK, S_OK, 0, 0x30000, Kind::kPlain},
    {"RAW_OUTPUT", PYLVEX_OPTION_RAW_OUTPUT, 1, S_OK, S_OK, 1, kNone, Kind::kNotWhileStarted},
    {"HISTOGRAM_MODE", PYLVEX_OPTION_HISTOGRAM_MODE, 1, S_OK, S_OK, 1, kNone, Kind::kPlain},
    {"BITDEPTH", PYLVEX_OPTION_BITDEPTH, 1, S_OK, S_OK, 1, kNone, Kind::kRestart},
    {"FAN_SPEED", PYLVEX_OPTION_FAN_SPEED, 2, S_OK, S_OK, 2, 4, Kind::kPlain},
    {"COOLER", PYLVEX_OPTION_COOLER, 0, S_OK, S_OK, 0, kNone, Kind::kPlain},
    {"LINEAR_TABLE", PYLVEX_OPTION_LINEAR_TABLE, 0, S_OK, S_OK, 0, kNone, Kind::kPlain},
    {"TONE_CURVE", PYLVEX_OPTION_TONE_CURVE, 1, S_OK, S_OK, 1, 3, Kind::kPlain},
    {"TRIGGER", PYLVEX_OPTION_TRIGGER, 1, S_OK, S_OK, 1, 4, Kind::kRestart},
    {"RGB", PYLVEX_OPTION_RGB, 2, S_OK, S_OK, 2, 5, Kind::kNotWhileStarted},
    {"COLOR_MATRIX", PYLVEX_OPTION_COLOR_MATRIX, 0, S_OK, S_OK, 0, kNone, Kind::kPlain},
    {"INIT_WB_GAIN", PYLVEX_OPTION_INIT_WB_GAIN, 0, S_OK, S_OK, 0, kNone, Kind::kPlain},
    {"COOLER_TARGET", PYLVEX_OPTION_COOLER_TARGET, 100, S_OK, S_OK, 100, 301, Kind::kPlain},
    {"AUTOEXP_POLICY", PYLVEX_OPTION_AUTOEXP_POLICY, 2, S_OK, S_OK, 2, 4, Kind::kPlain},
    {"FRAME_RATE_LIMIT", PYLVEX_OPTION_FRAME_RATE_LIMIT, 25, S_OK, S_OK, 25, 64, Kind::kPlain},
    {"DEMOSAIC", PYLVEX_OPTION_DEMOSAIC, 2, S_OK, S_OK, 2, 4, Kind::kPlain},
    {"DEMOSAIC_VIDEO", PYLVEX_OPTION_DEMOSAIC_VIDEO, 3, S_OK, S_OK, 3, 4, Kind::kPlain},
    {"DEMOSAIC_STILL", PYLVEX_OPTION_DEMOSAIC_STILL, 1, S_OK, S_OK, 1, 4, Kind::kPlain},
    {"BLACK_LEVEL", PYLVEX_OPTION_BLACK_LEVEL, 10, S_OK, S_OK, 10, 32, Kind::kPlain},
    {"WORKER_THREADS", PYLVEX_OPTION_WORKER_THREADS, 0, S_OK, S_OK, 0, kNone, Kind::kNotWhileStarted},
    {"BINNING", PYLVEX_OPTION_BINNING, 2, S_OK, S_OK, 2, 9, Kind::kRestart},
    {"ROTATE", PYLVEX_OPTION_ROTATE, 90, S_OK, S_OK, 90, 45, Kind::kRestart},
    {"CONVERSION_GAIN", PYLVEX_OPTION_CONVERSION_GAIN, 2, S_OK, S_OK, 2, 3, Kind::kPlain},
    {"PIXEL_FORMAT", PYLVEX_OPTION_PIXEL_FORMAT, 2, S_OK, S_OK, 2, 12, Kind::kRestart},
    {"FFC", PYLVEX_OPTION_FFC, static_cast<int>(0xFF000010u), S_OK, S_OK, 0, static_cast<int>(0xFF000000u),
     Kind::kPlain},
    {"FRAME_MEMORY_REALTIME", PYLVEX_OPTION_FRAME_MEMORY_REALTIME, -1, S_OK, S_OK, -1, 2, Kind::kPlain},
    {"DFC", PYLVEX_OPTION_DFC, static_cast<int>(0xFF000004u), S_OK, S_OK, 0, static_cast<int>(0xFF000100u),
     Kind::kPlain},
    {"SHARPENING", PYLVEX_OPTION_SHARPENING, 100 | (3 << 16), S_OK, S_OK, 100 | (3 << 16), 501, Kind::kPlain},
    {"FACTORY", PYLVEX_OPTION_FACTORY, 0, kAny, E_NOTIMPL, kNone, 1, Kind::kRestart},
    {"DEVICE_VALUE_A", PYLVEX_OPTION_DEVICE_VALUE_A, 0, E_NOTIMPL, S_OK, 32, kNone, Kind::kPlain},
    {"COOLER_VALUE", PYLVEX_OPTION_COOLER_VALUE, 0, E_NOTIMPL, S_OK, 33, kNone, Kind::kPlain},
    {"DEVICE_RESET", PYLVEX_OPTION_DEVICE_RESET, 0, S_OK, E_INVALIDARG, kNone, kNone, Kind::kPlain},
    {"UPSIDE_DOWN", PYLVEX_OPTION_UPSIDE_DOWN, 1, S_OK, S_OK, 1, kNone, Kind::kNotWhileStarted},
    {"DEVICE_VALUE_B", PYLVEX_OPTION_DEVICE_VALUE_B, 5, S_OK, S_OK, 5, kNone, Kind::kPlain},
    {"DEVICE_VALUE_C", PYLVEX_OPTION_DEVICE_VALUE_C, 6, S_OK, S_OK, 6, kNone, Kind::kPlain},
    {"DEVICE_VALUE_D", PYLVEX_OPTION_DEVICE_VALUE_D, 7, S_OK, S_OK, 7, kNone, Kind::kPlain},
    {"DEVICE_VALUE_E", PYLVEX_OPTION_DEVICE_VALUE_E, 0, E_NOTIMPL, S_OK, 39, kNone, Kind::kPlain},
    {"IO_SETTING", PYLVEX_OPTION_IO_SETTING, 1, E_NOTIMPL, E_NOTIMPL, kNone, kNone, Kind::kPlain},
    {"AUTOEXP_THRESHOLD", PYLVEX_OPTION_AUTOEXP_THRESHOLD, 10, S_OK, S_OK, 10, 16, Kind::kPlain},
    {"BYTEORDER", PYLVEX_OPTION_BYTEORDER, 1, S_OK, S_OK, 1, kNone, Kind::kRestart},
    {"NOPACKET_TIMEOUT", PYLVEX_OPTION_NOPACKET_TIMEOUT, 500, S_OK, S_OK, 500, -1, Kind::kPlain},
    {"MAX_PRECISE_FRAMERATE", PYLVEX_OPTION_MAX_PRECISE_FRAMERATE, 0, E_INVALIDARG, S_OK, 300, kNone, Kind::kPlain},
    {"PRECISE_FRAMERATE", PYLVEX_OPTION_PRECISE_FRAMERATE, 150, S_OK, S_OK, 150, 301, Kind::kPlain},
    {"BANDWIDTH", PYLVEX_OPTION_BANDWIDTH, 50, S_OK, S_OK, 50, 101, Kind::kPlain},
    {"RELOAD (video mode)", PYLVEX_OPTION_RELOAD, 1, E_UNEXPECTED, S_OK, kNone, kNone, Kind::kPlain},
    {"CALLBACK_THREAD", PYLVEX_OPTION_CALLBACK_THREAD, 1, S_OK, S_OK, 1, kNone, Kind::kNotWhileStarted},
    {"FRAME_DEQUE_LENGTH", PYLVEX_OPTION_FRAME_DEQUE_LENGTH, 5, S_OK, S_OK, 5, 1025, Kind::kPlain},
    {"MIN_PRECISE_FRAMERATE", PYLVEX_OPTION_MIN_PRECISE_FRAMERATE, 0, E_INVALIDARG, S_OK, 10, kNone, Kind::kPlain},
    {"SEQUENCER_ONOFF", PYLVEX_OPTION_SEQUENCER_ONOFF, 1, S_OK, S_OK, 1, kNone, Kind::kPlain},
    {"SEQUENCER_NUMBER", PYLVEX_OPTION_SEQUENCER_NUMBER, 8, S_OK, S_OK, 8, 256, Kind::kPlain},
    {"DENOISE", PYLVEX_OPTION_DENOISE, 40, S_OK, S_OK, 40, 101, Kind::kPlain},
    {"HEAT_MAX", PYLVEX_OPTION_HEAT_MAX, 0, E_INVALIDARG, S_OK, 3, kNone, Kind::kPlain},
    {"HEAT", PYLVEX_OPTION_HEAT, 2, S_OK, S_OK, 2, 4, Kind::kPlain},
    {"LOW_NOISE", PYLVEX_OPTION_LOW_NOISE, 1, S_OK, S_OK, 1, kNone, Kind::kPlain},
    {"DEVICE_VALUE_F", PYLVEX_OPTION_DEVICE_VALUE_F, 0, E_INVALIDARG, S_OK, 57, kNone, Kind::kPlain},
    {"GLOBAL_RESET_MODE", PYLVEX_OPTION_GLOBAL_RESET_MODE, 1, S_OK, S_OK, 1, kNone, Kind::kPlain},
    {"USB_RESULT", PYLVEX_OPTION_USB_RESULT, 0, E_INVALIDARG, S_OK, S_OK, kNone, Kind::kPlain},
    {"FLUSH", PYLVEX_OPTION_FLUSH, 2, S_OK, E_INVALIDARG, kNone, kNone, Kind::kPlain},
    {"DROPPED_FRAMES", PYLVEX_OPTION_DROPPED_FRAMES, 0, E_INVALIDARG, S_OK, 0, kNone, Kind::kPlain},
    {"DUMP_SETTINGS (no store tree)", PYLVEX_OPTION_DUMP_SETTINGS, 0, E_NOTIMPL, E_INVALIDARG, kNone, kNone,
     Kind::kPlain},
    {"SEQUENCER_EXPOTIME step 5", PYLVEX_OPTION_SEQUENCER_EXPOTIME + 5, 1000, S_OK, E_INVALIDARG, kNone, 99,
     Kind::kPlain},
    {"SEQUENCER_EXPOGAIN step 5", PYLVEX_OPTION_SEQUENCER_EXPOGAIN + 5, 200, S_OK, E_INVALIDARG, kNone, 501,
     Kind::kPlain},
    {"BLACK_LEVEL_RAW", PYLVEX_OPTION_BLACK_LEVEL_RAW, 160, S_OK, S_OK, 160, 497, Kind::kPlain},
};

// Each row: set and read back on a stopped camera, a value out of range
// changes nothing, the set while started, and the set from each of the
// camera's own stream threads (restart options refused there with nothing
// changed, every other option as from the application).
TEST_F(CameraOptions, EveryOptionCodeSetGetRangeStartedAndStreamThread) {
  for (const OptionRow& r : kRows) {
    // Names the row in each failure message, since the checks below run for every code from the
    // same lines.
    SCOPED_TRACE(r.name);
    {
      // Each block builds its own camera. Several options answer S_FALSE when the value is already
      // set, so reusing one camera would change the expected results.
      CameraHandle h(BuildRich());
      ASSERT_NE(h.get(), nullptr);
      const HRESULT set = h->put_Option(r.code, r.value);
      if (r.set != kAny) {
        EXPECT_EQ(set, r.set);
      }
      // Seeded with kNone so that an option that cannot be read leaves a recognisable value, and
      // the comparison after the refused set then compares kNone with kNone.
      int v = kNone;
      EXPECT_EQ(h->get_Option(r.code, &v), r.get);
      if (r.readBack != kNone) {
        EXPECT_EQ(v, r.readBack);
      }
      if (r.bad != kNone) {
        // The value is read again after the refusal, because a setter that stores first and checks
        // later would return the right code and still damage the state.
        EXPECT_EQ(h->put_Option(r.code, r.bad), E_INVALIDARG);
        int after = kNone;
        h->get_Option(r.code, &after);
        EXPECT_EQ(after, v) << "a refused value changed the option";
      }
    }
    if (r.kind != Kind::kRestart) {
      CameraHandle h(BuildRich());
      // Only the flag is raised; no threads or open stream stand behind it. Restart options are
      // left out here for that reason, as they would try to stop and start a stream that does not
      // exist, and RestartWhileStreaming covers them. The flag is lowered again before the handle
      // closes the camera.
      Cam(h.get())->started.store(true);
      const HRESULT set = h->put_Option(r.code, r.value);
      Cam(h.get())->started.store(false);
      if (r.set != kAny) {
        EXPECT_EQ(set, r.kind == Kind::kNotWhileStarted ? E_UNEXPECTED : r.set) << "while started";
      }
    }
    {
      CameraHandle h(BuildRich());
      // Read before the attempts, to prove afterwards that none of the refusals changed the
      // option.
      int before = kNone;
      h->get_Option(r.code, &before);
      if (r.kind == Kind::kRestart) {
        for (std::atomic<std::thread::id>* slot : StreamThreadSlots(Cam(h.get()))) {
          AsStreamThread as(*slot);
          // A restart joins the stream threads, and a thread cannot join itself. The refusal
          // therefore has to come before anything is stopped or stored.
          EXPECT_EQ(h->put_Option(r.code, r.value), E_WRONG_THREAD);
        }
        int after = kNone;
        h->get_Option(r.code, &after);
        EXPECT_EQ(after, before) << "a refused restart changed the option";
      } else {
        // Without a restart nothing is joined, so the same result is expected here as from an
        // application thread.
        AsStreamThread as(Cam(h.get())->fillBufferThreadId);
        const HRESULT set = h->put_Option(r.code, r.value);
        if (r.set != kAny) {
          EXPECT_EQ(set, r.set) << "from the fill-buffer thread";
        }
      }
    }
  }
}

TEST_F(CameraOptions, UnlistedCodesAreInvalidBothWays) {
  CameraHandle h(BuildRich());
  // The list includes PYLVEX_OPTION_ZERO_COPY, a code that has a name but is not accepted.
  // Sequencer steps run from 1 to 254, so the bare EXPOTIME base (step 0) and EXPOGAIN + 255 fall
  // just outside. The last value has its top bit set and becomes negative as an int32_t.
  for (int32_t code : {0, 3, PYLVEX_OPTION_ZERO_COPY, 64, 65, 1000, 0x3000001, PYLVEX_OPTION_SEQUENCER_EXPOTIME,
                       PYLVEX_OPTION_SEQUENCER_EXPOGAIN + 255, -1, INT32_MIN, static_cast<int32_t>(0x80000016u)}) {
    SCOPED_TRACE(code);
    int v = 0;
    EXPECT_EQ(h->put_Option(code, 1), E_INVALIDARG);
    EXPECT_EQ(h->get_Option(code, &v), E_INVALIDARG);
  }
}

TEST_F(CameraOptions, NullOutputIsAPointerErrorExceptForReload) {
  CameraHandle rich(BuildRich());
  CameraHandle bare(Build(MakeTestModel(0)));
  // Code 3 is not a known option, yet it answers E_POINTER here and E_INVALIDARG with a real
  // pointer: the null check comes before the code is looked up.
  for (int32_t code : {PYLVEX_OPTION_FRAME_TIMEOUT, PYLVEX_OPTION_BITDEPTH, 3, PYLVEX_OPTION_BLACK_LEVEL_RAW}) {
    EXPECT_EQ(rich->get_Option(code, nullptr), E_POINTER) << code;
  }
  // Reading RELOAD only asks whether the camera supports it, so the answer is the result code and
  // no output is needed.
  EXPECT_EQ(rich->get_Option(PYLVEX_OPTION_RELOAD, nullptr), S_OK);
  EXPECT_EQ(bare->get_Option(PYLVEX_OPTION_RELOAD, nullptr), E_NOTIMPL);
}

// Options a model without the feature, or with a device operation that
// keeps its default body, refuses without touching the device.
TEST_F(CameraOptions, MissingFeaturesAnswerNotImplementedWithoutDeviceTraffic) {
  // Adds the model's flags to the code and value. Set and get have separate results because a mode
  // the model lacks can be refused while the current one stays readable, as with TRIGGER.
  struct Row {
    const char* name;
    uint64_t flags;
    int32_t code;
    int value;
    HRESULT set;
    HRESULT get;
  };
  // Most rows give the model no flags at all. Others grant a flag but leave the device operation
  // at its default, to show that the flag alone is not enough. The precise frame rate row with its
  // flag set reads S_OK but refuses 1, since the device offers no range that contains it. Options
  // that can only be read, such as the heat maximum, answer E_INVALIDARG to a set even where the
  // feature is absent.
  const Row rows[] = {
      {"bit depth, 8-bit model", 0, PYLVEX_OPTION_BITDEPTH, 1, E_NOTIMPL, E_NOTIMPL},
      {"tone curve, model without one", 0, PYLVEX_OPTION_TONE_CURVE, 1, E_NOTIMPL, E_NOTIMPL},
      {"external trigger, no trigger flags", 0, PYLVEX_OPTION_TRIGGER, 2, E_NOTIMPL, S_OK},
      {"combined trigger, no sequencer", PYLVEX_FLAG_TRIGGER_EXTERNAL, PYLVEX_OPTION_TRIGGER, 3, E_NOTIMPL, S_OK},
      {"software trigger, external only", PYLVEX_FLAG_TRIGGER_EXTERNAL, PYLVEX_OPTION_TRIGGER, 1, E_NOTIMPL, S_OK},
      {"grey output on a colour model", 0, PYLVEX_OPTION_RGB, 3, E_NOTIMPL, S_OK},
      {"48-bit output, 8-bit model", PYLVEX_FLAG_MONO, PYLVEX_OPTION_RGB, 4, E_NOTIMPL, S_OK},
      {"demosaic, monochrome", PYLVEX_FLAG_MONO, PYLVEX_OPTION_DEMOSAIC, 1, E_NOTIMPL, E_NOTIMPL},
      {"demosaic still, monochrome", PYLVEX_FLAG_MONO, PYLVEX_OPTION_DEMOSAIC_STILL, 1, E_NOTIMPL, E_NOTIMPL},
      {"black level", 0, PYLVEX_OPTION_BLACK_LEVEL, 10, E_NOTIMPL, E_NOTIMPL},
      {"black level raw", 0, PYLVEX_OPTION_BLACK_LEVEL_RAW, 10, E_NOTIMPL, E_NOTIMPL},
      {"conversion gain", 0, PYLVEX_OPTION_CONVERSION_GAIN, 1, E_NOTIMPL, E_NOTIMPL},
      {"pixel format not offered", 0, PYLVEX_OPTION_PIXEL_FORMAT, 2, E_NOTIMPL, S_OK},
      {"frame memory", 0, PYLVEX_OPTION_FRAME_MEMORY_REALTIME, 1, E_NOTIMPL, S_OK},
      {"device value A, default body", PYLVEX_FLAG_TEC_ONOFF, PYLVEX_OPTION_DEVICE_VALUE_A, 0, E_NOTIMPL, E_NOTIMPL},
      {"cooler value", 0, PYLVEX_OPTION_COOLER_VALUE, 0, E_NOTIMPL, E_NOTIMPL},
      {"device value B, default body", PYLVEX_FLAG_AUTOFOCUS, PYLVEX_OPTION_DEVICE_VALUE_B, 1, E_NOTIMPL, E_NOTIMPL},
      {"device value C, no flag", 0, PYLVEX_OPTION_DEVICE_VALUE_C, 1, E_NOTIMPL, E_NOTIMPL},
      {"device value D, default body", PYLVEX_FLAG_DEVICE_OPT38, PYLVEX_OPTION_DEVICE_VALUE_D, 1, E_NOTIMPL, E_NOTIMPL},
      {"device value E", PYLVEX_FLAG_DEVICE_OPT38, PYLVEX_OPTION_DEVICE_VALUE_E, 1, E_NOTIMPL, E_NOTIMPL},
      {"IO setting", 0, PYLVEX_OPTION_IO_SETTING, 1, E_NOTIMPL, E_NOTIMPL},
      {"byte order, monochrome", PYLVEX_FLAG_MONO, PYLVEX_OPTION_BYTEORDER, 1, E_NOTIMPL, E_NOTIMPL},
      {"precise frame rate", 0, PYLVEX_OPTION_PRECISE_FRAMERATE, 100, E_NOTIMPL, E_NOTIMPL},
      {"precise frame rate, device without a range", PYLVEX_FLAG_PRECISE_FRAMERATE, PYLVEX_OPTION_PRECISE_FRAMERATE, 1,
       E_INVALIDARG, S_OK},
      {"maximum precise frame rate", 0, PYLVEX_OPTION_MAX_PRECISE_FRAMERATE, 0, E_INVALIDARG, E_NOTIMPL},
      {"bandwidth", 0, PYLVEX_OPTION_BANDWIDTH, 50, E_NOTIMPL, E_NOTIMPL},
      {"reload", 0, PYLVEX_OPTION_RELOAD, 1, E_NOTIMPL, E_NOTIMPL},
      {"sequencer on", 0, PYLVEX_OPTION_SEQUENCER_ONOFF, 1, E_NOTIMPL, E_NOTIMPL},
      {"sequencer number", 0, PYLVEX_OPTION_SEQUENCER_NUMBER, 2, E_NOTIMPL, E_NOTIMPL},
      {"sequencer time step", 0, PYLVEX_OPTION_SEQUENCER_EXPOTIME + 1, 1000, E_NOTIMPL, E_INVALIDARG},
      {"denoise", 0, PYLVEX_OPTION_DENOISE, 10, E_NOTIMPL, E_NOTIMPL},
      {"heat", 0, PYLVEX_OPTION_HEAT, 1, E_NOTIMPL, E_NOTIMPL},
      {"heat maximum", 0, PYLVEX_OPTION_HEAT_MAX, 1, E_INVALIDARG, E_NOTIMPL},
      {"low noise", 0, PYLVEX_OPTION_LOW_NOISE, 1, E_NOTIMPL, E_NOTIMPL},
      {"device value F", 0, PYLVEX_OPTION_DEVICE_VALUE_F, 1, E_INVALIDARG, E_NOTIMPL},
      {"global reset mode", 0, PYLVEX_OPTION_GLOBAL_RESET_MODE, 1, E_NOTIMPL, E_NOTIMPL},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Build makes the plain test camera and not ImplOpt, so the device operations overridden in
    // COptCam keep their default bodies here.
    CameraHandle h(Build(MakeTestModel(r.flags)));
    ASSERT_NE(h.get(), nullptr);
    // Creating the camera may itself talk to the device, so the log is emptied first. The check at
    // the end then covers exactly one set and one get.
    emu->ClearLog();
    EXPECT_EQ(h->put_Option(r.code, r.value), r.set);
    int v = 0;
    EXPECT_EQ(h->get_Option(r.code, &v), r.get);
    EXPECT_TRUE(emu->Log().empty());
  }
}

// ---------------------------------------------------------------------------
// Behaviour of single options.

IPylvexInternal* Internal(IPylvex* h) {
  // Starts as null, so a query that writes nothing gives the caller null and not a stray pointer.
  IPylvexInternal* in = nullptr;
  h->QueryInterface(IID_IPylvexInternal, reinterpret_cast<void**>(&in));
  return in;
}

// A store file of this process's own, removed when the test ends.
struct TempStore {
  // The process id in the name keeps test processes that run at the same time apart, and the
  // removal clears a file left under the same name. Declare it before the camera that uses the
  // path: locals are destroyed in reverse order, so the camera closes first and anything it writes
  // is still removed.
  explicit TempStore(const char* name)
      : path((std::filesystem::path(::testing::TempDir()) / (std::to_string(getpid()) + "-" + name)).string()) {
    std::filesystem::remove(path);
  }
  ~TempStore() {
    // The overload with an error code does not throw on a failed removal; an exception leaving a
    // destructor would end the whole test program.
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
  }
  TempStore(const TempStore&) = delete;
  TempStore& operator=(const TempStore&) = delete;
  const std::string path;
};

TEST_F(CameraOptions, TriggerModesAndTheirTimes) {
  const TempStore store("options_trigger.ini");
  const std::string& path = store.path;
  CameraHandle h(BuildRich(0, MakeStore('i', path)));
  IPylvexInternal* in = Internal(h.get());
  // Mode 1 is the trigger mode and mode 0 the video mode. The register holds a tenth of the time,
  // so 30000 would appear as 3000, and it must not appear while the camera is still in video mode.
  ASSERT_EQ(in->put_ModeTime(1, 30000), S_OK);  // video mode: kept for later
  EXPECT_NE(Reg(camtest::kRegExpoTime), 3000);
  {
    // Both fields are needed for the later check: the total is reported only once tracking has
    // started, so without trackingStarted it would read 0 even if the mode change cleared nothing.
    std::lock_guard<std::mutex> lock(Cam(h.get())->frameRate.mutex);
    Cam(h.get())->frameRate.total = 7;
    Cam(h.get())->frameRate.trackingStarted = 1;
  }
  // The steps run in order on one camera, each from the mode the previous one left. Repeating a
  // mode gives S_FALSE, a change gives S_OK, and the refused -1 leaves mode 0 in place.
  const struct {
    int value;
    HRESULT hr;
    int mode;
  } steps[] = {{0, S_FALSE, 0}, {1, S_OK, 1},    {1, S_FALSE, 1}, {2, S_OK, 2}, {2, S_FALSE, 2},
               {3, S_OK, 3},    {3, S_FALSE, 3}, {2, S_OK, 2},    {0, S_OK, 0}, {-1, E_INVALIDARG, 0}};
  for (const auto& s : steps) {
    SCOPED_TRACE(s.value);
    EXPECT_EQ(h->put_Option(PYLVEX_OPTION_TRIGGER, s.value), s.hr);
    int mode = -1;
    EXPECT_EQ(h->get_Option(PYLVEX_OPTION_TRIGGER, &mode), S_OK);
    EXPECT_EQ(mode, s.mode);
    // True for a single step, the change from mode 0 to 1; the repeated 1 expects S_FALSE. The
    // video time set in here is what the register check after the loop looks for.
    if (s.value == 1 && s.hr == S_OK) {
      EXPECT_EQ(Reg(camtest::kRegExpoTime), 3000) << "the trigger-mode time comes back";
      uint32_t total = 1, grabbed = 1, processed = 1;
      EXPECT_EQ(h->get_FrameCounters(&total, &grabbed, &processed), S_OK);
      EXPECT_EQ(total, 0u) << "a mode change clears the frame-rate counters";
      // In trigger mode only the trigger-mode time is applied at once.
      ASSERT_EQ(in->put_ModeTime(0, 5000), S_OK);
      // The register still shows the trigger time, because the new video time of 5000 is only
      // remembered until mode 0 returns.
      EXPECT_EQ(Reg(camtest::kRegExpoTime), 3000);
    }
  }
  // 5000 divided by ten gives 500, the value that was set while the camera was in trigger mode.
  EXPECT_EQ(Reg(camtest::kRegExpoTime), 500) << "back in video mode with its own time";
  unsigned t = 0;
  EXPECT_EQ(in->get_ModeTime(1, &t), S_OK);
  EXPECT_EQ(t, 30000u);
  EXPECT_EQ(in->get_ModeTime(0, nullptr), E_POINTER);
  // The store keeps the times as the caller gave them, not the scaled register values.
  EXPECT_EQ(Cam(h.get())->Store()->GetText("TriggerModeTime").value_or(""), "30000");
  EXPECT_EQ(Cam(h.get())->Store()->GetText("VideoModeTime").value_or(""), "5000");

  // Reload needs a trigger mode.
  EXPECT_EQ(h->put_Option(PYLVEX_OPTION_RELOAD, 1), E_UNEXPECTED);
  // Setting the mode back to 1 is what makes the next reload acceptable. The device then counts
  // exactly one, since the attempt refused in video mode never reached it.
  ASSERT_EQ(h->put_Option(PYLVEX_OPTION_TRIGGER, 1), S_OK);
  EXPECT_EQ(h->put_Option(PYLVEX_OPTION_RELOAD, 1), S_OK);
  EXPECT_EQ(Dev(h.get())->reloads, 1);

  CameraHandle plain(Build(MakeTestModel(0)));
  // Separate times for the two modes need a model with trigger support, so both directions are
  // refused here.
  EXPECT_EQ(Internal(plain.get())->put_ModeTime(1, 1000), E_NOTIMPL);
  EXPECT_EQ(Internal(plain.get())->get_ModeTime(1, &t), E_NOTIMPL);
  // Without trigger flags the library triggers by itself: software trigger only.
  EXPECT_EQ(plain->put_Option(PYLVEX_OPTION_TRIGGER, 1), S_OK);
}

TEST_F(CameraOptions, BlackLevelIsScaledFromEightBitsAndNeverWraps) {
  CameraHandle h(BuildRich());  // 12-bit model in its 8-bit format
  // The sensor has 12 bits and the format 8, so the level is shifted by 4: 10 << 4 is 160, which
  // the raw option reports.
  ASSERT_EQ(h->put_Option(PYLVEX_OPTION_BLACK_LEVEL, 10), S_OK);
  int v = 0;
  // The comma expression calls get_Option first and then yields v, so call and comparison fit in
  // one check. The result code is dropped, and a failed read would show up as the old v.
  EXPECT_EQ((h->get_Option(PYLVEX_OPTION_BLACK_LEVEL_RAW, &v), v), 160);
  EXPECT_EQ(Reg(camtest::kRegBlackLevel), 10);
  EXPECT_EQ(h->put_Option(PYLVEX_OPTION_BLACK_LEVEL, 10), S_FALSE);
  // 4096 << 4 would wrap to 0 in 16 bits.
  EXPECT_EQ(h->put_Option(PYLVEX_OPTION_BLACK_LEVEL, 4096), E_INVALIDARG);
  EXPECT_EQ(h->put_Option(PYLVEX_OPTION_BLACK_LEVEL, -1), E_INVALIDARG);
  // 65636 cut to 16 bits is 100, a valid level, so the range has to be checked before the value is
  // narrowed.
  EXPECT_EQ(h->put_Option(PYLVEX_OPTION_BLACK_LEVEL_RAW, 65536 + 100), E_INVALIDARG);
  EXPECT_EQ((h->get_Option(PYLVEX_OPTION_BLACK_LEVEL_RAW, &v), v), 160);

  ASSERT_EQ(h->put_Option(PYLVEX_OPTION_PIXEL_FORMAT, kFormatRaw12), S_OK);
  ASSERT_EQ(h->put_Option(PYLVEX_OPTION_BLACK_LEVEL, 200), S_OK);  // wide format: taken as it is
  EXPECT_EQ((h->get_Option(PYLVEX_OPTION_BLACK_LEVEL_RAW, &v), v), 200);
  // In the wide format no shift applies, so level 200 and raw 200 are the same stored value and
  // the second set changes nothing.
  EXPECT_EQ(h->put_Option(PYLVEX_OPTION_BLACK_LEVEL_RAW, 200), S_FALSE);
}

TEST_F(CameraOptions, PixelFormatAndBitDepthGoBothWaysOnAStoppedCamera) {
  CameraHandle h(BuildRich());
  int v = -1;
  // Bit depth and pixel format are two views of one state: depth 1 selects the 12-bit format and
  // depth 0 the 8-bit one, and setting either must show in the other.
  ASSERT_EQ(h->put_Option(PYLVEX_OPTION_BITDEPTH, 1), S_OK);
  EXPECT_EQ((h->get_PixelFormat(&v), v), kFormatRaw12);
  // Any nonzero depth counts as 1, so 7 asks for what is already set.
  EXPECT_EQ(h->put_BitDepth(7), S_FALSE);
  ASSERT_EQ(h->put_BitDepth(0), S_OK);
  EXPECT_EQ((h->get_PixelFormat(&v), v), kFormatRaw8);
  EXPECT_EQ((h->get_BitDepth(&v), v), 0);
  ASSERT_EQ(h->put_PixelFormat(kFormatRaw12), S_OK);
  EXPECT_EQ((h->get_BitDepth(&v), v), 1);
  ASSERT_EQ(h->put_PixelFormat(kFormatRaw8), S_OK);
  EXPECT_EQ((h->get_Option(PYLVEX_OPTION_BITDEPTH, &v), v), 0);
  // The model's flags include 12-bit but not 10-bit output, so this format is not offered.
  EXPECT_EQ(h->put_PixelFormat(kFormatRaw10), E_NOTIMPL);
  EXPECT_EQ(h->get_PixelFormat(nullptr), E_POINTER);

  // An 8-bit model reads bit depth 0 through the shortcut, the option refuses.
  CameraHandle narrow(Build(MakeTestModel(0)));
  EXPECT_EQ((narrow->get_BitDepth(&v), v), 0);
  EXPECT_EQ(narrow->get_Option(PYLVEX_OPTION_BITDEPTH, &v), E_NOTIMPL);
  EXPECT_EQ(narrow->get_BitDepth(nullptr), E_POINTER);
  EXPECT_EQ(narrow->put_PixelFormat(kFormatRaw8), S_FALSE);  // its only format
}

TEST_F(CameraOptions, DemosaicMethodsAloneAndTogether) {
  CameraHandle h(BuildRich());
  // Only the video method changes; the still method stays at 0, which the next two checks confirm.
  ASSERT_EQ(h->put_Option(PYLVEX_OPTION_DEMOSAIC_VIDEO, 2), S_OK);
  int v = -1;
  ASSERT_EQ((h->get_Option(PYLVEX_OPTION_DEMOSAIC_STILL, &v), v), 0);
  EXPECT_EQ(h->put_Option(PYLVEX_OPTION_DEMOSAIC_STILL, 0), S_FALSE);
  // The combined option has one value to report and can do so only when both methods agree. Here
  // they are 2 and 0.
  EXPECT_EQ(h->get_Option(PYLVEX_OPTION_DEMOSAIC, &v), E_INVALIDARG) << "video and still differ";
  // Sets both methods at once. The still method goes from 0 to 2, so this counts as a change even
  // though video already had 2.
  ASSERT_EQ(h->put_Option(PYLVEX_OPTION_DEMOSAIC, 2), S_OK);
  EXPECT_EQ((h->get_Option(PYLVEX_OPTION_DEMOSAIC_STILL, &v), v), 2);
  EXPECT_EQ(h->put_Option(PYLVEX_OPTION_DEMOSAIC, 2), S_FALSE);
  // Only the low byte names the method.
  ASSERT_EQ(h->put_Option(PYLVEX_OPTION_DEMOSAIC_VIDEO, 0x103), S_OK);
  EXPECT_EQ((h->get_Option(PYLVEX_OPTION_DEMOSAIC_VIDEO, &v), v), 3);
}

TEST_F(CameraOptions, BinningForms) {
  CameraHandle h(BuildRich());
  int v = 0;
  // The camera starts at binning 1, and the high bit means nothing for a factor of 1, so 0x81 is
  // reduced to 1 and nothing changes.
  EXPECT_EQ(h->put_Option(PYLVEX_OPTION_BINNING, 0x81), S_FALSE) << "0x81 is 1";
  // The factor without the 0x80 bit has to lie between 1 and 8. 0x80 carries factor 0 and 0x89
  // factor 9, while 0x100 and -1 have bits set outside the allowed form.
  for (int bad : {0, 9, 0x80, 0x89, 0x100, -1}) EXPECT_EQ(h->put_Option(PYLVEX_OPTION_BINNING, bad), E_INVALIDARG);
  ASSERT_EQ(h->put_Option(PYLVEX_OPTION_BINNING, 0x84), S_OK);
  // For factors above 1 the high bit is part of the setting and comes back unchanged.
  EXPECT_EQ((h->get_Option(PYLVEX_OPTION_BINNING, &v), v), 0x84);
  ASSERT_EQ(h->put_Option(PYLVEX_OPTION_BINNING, 0x81), S_OK);
  EXPECT_EQ((h->get_Option(PYLVEX_OPTION_BINNING, &v), v), 1);
}

// Within one orientation the rotation changes without a restart, so it is
// taken even on a stream thread; across orientations it restarts.
TEST_F(CameraOptions, RotationRestartsOnlyAcrossOrientations) {
  CameraHandle h(BuildRich());
  int v = 0;
  {
    // The thread id is borrowed only inside this block. The change to 270 that follows needs a
    // restart and would be refused if the slot still named this thread.
    AsStreamThread as(Cam(h.get())->fillBufferThreadId);
    EXPECT_EQ(h->put_Option(PYLVEX_OPTION_ROTATE, 180), S_OK);
    // A repeated rotation gives S_OK, unlike many other options, which answer S_FALSE.
    EXPECT_EQ(h->put_Option(PYLVEX_OPTION_ROTATE, 180), S_OK);
    EXPECT_EQ(h->put_Option(PYLVEX_OPTION_ROTATE, 90), E_WRONG_THREAD);
    EXPECT_EQ((h->get_Option(PYLVEX_OPTION_ROTATE, &v), v), 180);
  }
  ASSERT_EQ(h->put_Option(PYLVEX_OPTION_ROTATE, 270), S_OK);
  {
    AsStreamThread as(Cam(h.get())->fillBufferThreadId);
    // From 270 to 90 the picture stays on its side, so no restart is needed; going on to 0 would
    // swap width and height again.
    EXPECT_EQ(h->put_Option(PYLVEX_OPTION_ROTATE, 90), S_OK);
    EXPECT_EQ(h->put_Option(PYLVEX_OPTION_ROTATE, 0), E_WRONG_THREAD);
  }
  EXPECT_EQ((h->get_Option(PYLVEX_OPTION_ROTATE, &v), v), 90);
  int w = 0, ht = 0;
  ASSERT_EQ(h->get_FinalSize(&w, &ht), S_OK);
  // Turned by 90 degrees, the 640 by 480 picture is delivered as 480 wide and 640 high.
  EXPECT_EQ(w, 480);
  EXPECT_EQ(ht, 640);
}

TEST_F(CameraOptions, FrameRateLimitAndThreadPriority) {
  CameraHandle h(BuildRich());
  ASSERT_EQ(h->put_Option(PYLVEX_OPTION_FRAME_RATE_LIMIT, 25), S_OK);
  EXPECT_EQ(Cam(h.get())->frameRate.limit, 25u);
  // Limit and window are set together: 25 gives a window of 4, and a limit of 0 takes the window
  // back to 0.
  EXPECT_EQ(Cam(h.get())->frameRate.limitWindow, 4u);
  ASSERT_EQ(h->put_Option(PYLVEX_OPTION_FRAME_RATE_LIMIT, 0), S_OK);
  EXPECT_EQ(Cam(h.get())->frameRate.limitWindow, 0u);

  int v = 0;
  // Nothing has been chosen yet, which reads as -1. That value can be read but not set, as the
  // last check of this test shows.
  EXPECT_EQ((h->get_Option(PYLVEX_OPTION_THREAD_PRIORITY, &v), v), -1);
  // The scheduling policy sits above bit 16 and the priority in the lower half. The highest
  // priority is asked from the system because its range depends on the platform.
  const int fifo = 1 << 16;
  EXPECT_EQ(h->put_Option(PYLVEX_OPTION_THREAD_PRIORITY, fifo | sched_get_priority_max(SCHED_FIFO)), S_OK);
  EXPECT_EQ(h->put_Option(PYLVEX_OPTION_THREAD_PRIORITY, fifo | sched_get_priority_max(SCHED_FIFO)), S_FALSE);
  EXPECT_EQ(h->put_Option(PYLVEX_OPTION_THREAD_PRIORITY, fifo | (sched_get_priority_max(SCHED_FIFO) + 1)),
            E_INVALIDARG);
  EXPECT_EQ(h->put_Option(PYLVEX_OPTION_THREAD_PRIORITY, 0x30000), E_INVALIDARG);
  EXPECT_EQ(h->put_Option(PYLVEX_OPTION_THREAD_PRIORITY, -1), E_INVALIDARG);
}

TEST_F(CameraOptions, CoolerTargetBeyondSixteenBitsIsRefused) {
  CameraHandle h(BuildRich());
  // 65636 cut to 16 bits would be 100, a valid target, so it must be refused before it is
  // narrowed.
  EXPECT_EQ(h->put_Option(PYLVEX_OPTION_COOLER_TARGET, 65536 + 100), E_INVALIDARG);
  EXPECT_EQ(h->put_Option(PYLVEX_OPTION_COOLER_TARGET, -300), S_OK);
  int v = 0;
  EXPECT_EQ((h->get_Option(PYLVEX_OPTION_COOLER_TARGET, &v), v), -300);
}

TEST_F(CameraOptions, ProcessFlagsKeepTheWorkerBitsThePipelines) {
  CameraHandle h(BuildRich());
  IPylvexProcessFlag* pf = nullptr;
  ASSERT_EQ(h->QueryInterface(IID_IPylvexProcessFlag, reinterpret_cast<void**>(&pf)), S_OK);
  uint32_t flags = 0;
  // Both worker bits are passed in and both are missing from the read below: they describe the
  // pipeline's state and are not the caller's to set.
  ASSERT_EQ(pf->put_ProcessFlag(0x3F | kProcessUseWorkers | kProcessWorkersExist), S_OK);
  EXPECT_EQ((pf->get_ProcessFlag(&flags), flags), 0x3Fu) << "no workers: the caller cannot claim them";
  const auto pl = static_cast<PLHlperBase*>(Dev(h.get()))->Pipeline();
  {
    std::lock_guard<std::mutex> lock(pl->settingsMutex);
    // Stands in for a running worker pool, under the lock that guards the settings.
    pl->settings.processFlags |= kProcessWorkersExist;
  }
  ASSERT_EQ(pf->put_ProcessFlag(0x05), S_OK);
  // The caller's 0x05 is joined by the pipeline's own 0x40, which the set must not erase, giving
  // 0x45.
  EXPECT_EQ((pf->get_ProcessFlag(&flags), flags), 0x45u);
  EXPECT_EQ(pf->get_ProcessFlag(nullptr), E_POINTER);

  int v = 0;
  ASSERT_EQ(h->put_Option(PYLVEX_OPTION_LINEAR_TABLE, 0), S_OK);
  // The linear table is bit 0x04 of the same flags, so switching it off takes 0x45 to 0x41 and
  // leaves the worker bit standing.
  EXPECT_EQ((pf->get_ProcessFlag(&flags), flags), 0x41u);
  ASSERT_EQ(h->put_Option(PYLVEX_OPTION_LINEAR_TABLE, 1), S_OK);
  EXPECT_EQ((h->get_Option(PYLVEX_OPTION_LINEAR_TABLE, &v), v), 1);
}

TEST_F(CameraOptions, PreciseFrameRateAndBandwidthFollowTheDeviceRange) {
  const TempStore store("options_precise.ini");
  const std::string& path = store.path;
  CameraHandle h(BuildRich(0, MakeStore('i', path)));
  // One below the device minimum of 10.
  EXPECT_EQ(h->put_Option(PYLVEX_OPTION_PRECISE_FRAMERATE, 9), E_INVALIDARG);
  ASSERT_EQ(h->put_Option(PYLVEX_OPTION_PRECISE_FRAMERATE, 300), S_OK);
  EXPECT_EQ(h->put_Option(PYLVEX_OPTION_PRECISE_FRAMERATE, 300), S_FALSE);
  // An accepted value also goes to the store, as text.
  EXPECT_EQ(Cam(h.get())->Store()->GetText("PreciseB0").value_or(""), "300");
  ASSERT_EQ(h->put_Option(PYLVEX_OPTION_BANDWIDTH, 40), S_OK);
  EXPECT_EQ(h->put_Option(PYLVEX_OPTION_BANDWIDTH, 40), S_FALSE);
  EXPECT_EQ(Cam(h.get())->Store()->GetText("Bandwidth").value_or(""), "40");
  EXPECT_EQ(h->put_Option(PYLVEX_OPTION_BANDWIDTH, 0), E_INVALIDARG);
}

TEST_F(CameraOptions, SequencerStepsCheckStepAndRange) {
  CameraHandle h(BuildRich());
  const int32_t time = PYLVEX_OPTION_SEQUENCER_EXPOTIME;
  const int32_t gain = PYLVEX_OPTION_SEQUENCER_EXPOGAIN;
  EXPECT_EQ(h->put_Option(time + 255, 1000), E_INVALIDARG);
  // The highest step with the longest time, so both upper limits are tested in one call that
  // reaches the device.
  EXPECT_EQ(h->put_Option(time + 254, 2000000), S_OK);
  EXPECT_EQ(Dev(h.get())->lastStep, 254u);
  EXPECT_EQ(Dev(h.get())->lastStepValue, 2000000);
  EXPECT_EQ(h->put_Option(time + 1, 2000001), E_INVALIDARG);
  EXPECT_EQ(h->put_Option(time + 1, -1), E_INVALIDARG);
  // The gain range is checked separately from the time range: 99 is refused and 500 is taken,
  // though a time of 500 would be far from its limit of 2000000.
  EXPECT_EQ(h->put_Option(gain + 1, 99), E_INVALIDARG);
  EXPECT_EQ(h->put_Option(gain + 1, 500), S_OK);
  EXPECT_EQ(h->put_Option(PYLVEX_OPTION_SEQUENCER_NUMBER, 0), E_INVALIDARG);
}

// The pull queues as the streaming threads leave them: the queue length
// frees surplus free buffers at once, a flush hands every waiting image back
// and counts it dropped.
TEST_F(CameraOptions, QueueLengthAndFlushWorkOnThePullQueues) {
  CameraHandle h(BuildRich());
  BaseImpl* c = Cam(h.get());
  {
    // The lock is held only while the queues are filled. The options below work on the same
    // queues, so it has to be released before they are called.
    std::lock_guard<std::mutex> lock(c->queueMutex);
    for (int i = 0; i < 5; ++i) {
      QueueRecord r;
      // The camera owns these buffers from here on. The test frees none of them and only checks
      // the count the camera keeps.
      r.buffer = std::malloc(64);
      (i < 3 ? c->freeQueue : c->readyQueue).push_back(r);
    }
    // Has to match the three free and two ready buffers queued above, since the camera lowers it
    // for each buffer it frees.
    c->pullBuffersAllocated = 5;
  }
  int v = 0;
  // The two waiting images move to the free queue and count as dropped, which leaves five free
  // buffers and none ready.
  ASSERT_EQ(h->put_Option(PYLVEX_OPTION_FLUSH, 2), S_OK);
  EXPECT_EQ((h->get_Option(PYLVEX_OPTION_DROPPED_FRAMES, &v), v), 2);
  // Of the five free buffers three are released at once, so both the queue size and the allocation
  // count end at 2.
  ASSERT_EQ(h->put_Option(PYLVEX_OPTION_FRAME_DEQUE_LENGTH, 2), S_OK);
  EXPECT_EQ(h->put_Option(PYLVEX_OPTION_FRAME_DEQUE_LENGTH, 2), S_FALSE);
  // Declared after the handle, so the lock is released before the camera closes.
  std::lock_guard<std::mutex> lock(c->queueMutex);
  EXPECT_TRUE(c->readyQueue.empty());
  EXPECT_EQ(c->freeQueue.size(), 2u);
  EXPECT_EQ(c->pullBuffersAllocated, 2u);
}

TEST_F(CameraOptions, DumpWritesTheStoreFile) {
  const TempStore store("options_dump.ini");
  const std::string& path = store.path;
  CameraHandle h(BuildRich(0, MakeStore('i', path)));
  // Gives the store a known entry to look for in the file.
  ASSERT_EQ(h->put_Option(PYLVEX_OPTION_GLOBAL_RESET_MODE, 1), S_OK);
  // The file is read while the camera is still open, so the dump itself has to write it and cannot
  // leave that to closing.
  ASSERT_EQ(h->put_Option(PYLVEX_OPTION_DUMP_SETTINGS, 0), S_OK);
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("GlobalResetMode=1"), std::string::npos) << text.str();
}

// ---------------------------------------------------------------------------
// IO control.

struct FakeIo final : CIo {
  // Bit 0 of the type tells a read from a write: odd types write 42 to the output, even ones leave
  // it alone, so a write may pass null. The call is recorded so that tests can see what got past
  // the camera's checks.
  HRESULT IoControl(unsigned index, unsigned type, int value, int* inOut) override {
    ++calls;
    lastIndex = index;
    lastType = type;
    lastValue = value;
    if (type & 1) *inOut = 42;
    return S_OK;
  }
  HRESULT PutIoSetting(int value) override {
    setting = value;
    return S_OK;
  }
  int calls = 0;
  unsigned lastIndex = 0, lastType = 0;
  int lastValue = 0, setting = 0;
};

TEST_F(CameraOptions, IoControlWithoutAnIoInterfaceIsNotImplemented) {
  CameraHandle h(BuildRich());
  int v = 0;
  // 20001 is above the limit of type 12 and 99 is an arbitrary type, yet the answer stays the
  // same: the missing interface is noticed before type or value is looked at.
  for (unsigned type : {0u, 1u, 6u, 12u, 14u, 42u, 99u})
    for (int value : {0, 5, 20001, -1}) EXPECT_EQ(h->IoControl(0, type, value, &v), E_NOTIMPL);
  EXPECT_EQ(h->put_Option(PYLVEX_OPTION_IO_SETTING, 1), E_NOTIMPL);
}

TEST_F(CameraOptions, IoControlChecksValuesAndStoresWrites) {
  const TempStore store("options_io.ini");
  const std::string& path = store.path;
  CameraHandle bare(Build(MakeTestModel(0), MakeStore('i', path)));
  FakeIo io;
  // The interface is attached, but the model declares no IO lines. That alone is enough for a
  // refusal.
  Cam(bare.get())->io = &io;
  int v = 0;
  EXPECT_EQ(bare->IoControl(0, 6, 1, &v), E_NOTIMPL) << "a model without IO lines";

  models_with_io_ = MakeTestModel(0);
  // Two lines, so indexes 0 and 1 exist and the first row's index 2 is refused.
  models_with_io_.ioctrol = 2;
  CameraHandle h(Build(models_with_io_, MakeStore('i', path)));
  Cam(h.get())->io = &io;
  // Pairs such as 20000 and 20001 for type 12, or 2000000 and 2000001 for type 16, stand on either
  // side of a limit. Types 42 and 46 need a sequencer, which this model lacks. Type 100 passes -7
  // through, so its values are not checked.
  const struct {
    unsigned index, type;
    int value;
    HRESULT hr;
  } rows[] = {
      {2, 6, 1, E_INVALIDARG},  {0, 6, 6, E_INVALIDARG},  {0, 4, 2, E_INVALIDARG},     {0, 12, 20001, E_INVALIDARG},
      {0, 12, 20000, S_OK},     {0, 14, 0, E_INVALIDARG}, {0, 16, -1, E_INVALIDARG},   {0, 16, 2000001, E_INVALIDARG},
      {0, 16, 2000000, S_OK},   {0, 18, 0, E_INVALIDARG}, {0, 22, 1024, E_INVALIDARG}, {0, 20, 3, E_INVALIDARG},
      {0, 32, 4, E_INVALIDARG}, {0, 42, 1, E_NOTIMPL},    {0, 44, 5, E_INVALIDARG},    {0, 46, 0, E_NOTIMPL},
      {0, 100, -7, S_OK},       {1, 6, 3, S_OK},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(::testing::Message() << r.index << "x" << r.type << " = " << r.value);
    // Counting calls around each row shows that a refused value stops in the camera and an
    // accepted one reaches the interface exactly once.
    const int before = io.calls;
    EXPECT_EQ(h->IoControl(r.index, r.type, r.value, nullptr), r.hr);
    EXPECT_EQ(io.calls - before, r.hr == S_OK ? 1 : 0);
  }
  // These values come from the last row, so a row added after it would change what is expected
  // here.
  EXPECT_EQ(io.lastIndex, 1u);
  EXPECT_EQ(io.lastType, 6u);
  // The key is built from the line index and the type, so each pair keeps its own entry.
  EXPECT_EQ(Cam(h.get())->Store()->GetText("Io1x6").value_or(""), "3");
  EXPECT_EQ(Cam(h.get())->Store()->GetText("Io0x12").value_or(""), "20000");

  // Reads need somewhere to put the value and are not stored.
  EXPECT_EQ(h->IoControl(0, 7, 0, nullptr), E_POINTER);
  ASSERT_EQ(h->IoControl(0, 7, 0, &v), S_OK);
  EXPECT_EQ(v, 42);
  EXPECT_FALSE(Cam(h.get())->Store()->GetText("Io0x7"));

  // Type 14 follows the trigger mode: external, or software with value 5.
  Cam(h.get())->device->triggerMode = 1;
  // Trigger mode is written straight to the device member, which avoids a change through
  // put_Option on a model without trigger flags. In software mode 4 is refused and 5 accepted.
  EXPECT_EQ(h->IoControl(0, 14, 4, nullptr), E_INVALIDARG);
  EXPECT_EQ(h->IoControl(0, 14, 5, nullptr), S_OK);
  Cam(h.get())->device->triggerMode = 2;
  EXPECT_EQ(h->IoControl(0, 14, 0, nullptr), S_OK);
  Cam(h.get())->device->triggerMode = 0;

  // This option passes its value on to PutIoSetting and does not go through the type and value
  // checks of IoControl.
  ASSERT_EQ(h->put_Option(PYLVEX_OPTION_IO_SETTING, 9), S_OK);
  EXPECT_EQ(io.setting, 9);
  // io was declared after bare and is destroyed before it, so the pointers are taken back while
  // both cameras still exist; a closing camera must not find a dead interface.
  Cam(bare.get())->io = nullptr;
  Cam(h.get())->io = nullptr;
}

TEST_F(CameraOptions, IoTypesOfTheSequencerNeedIt) {
  models_with_io_ = MakeTestModel(kRich);
  models_with_io_.ioctrol = 1;
  // Built by hand because ioctrol has to be set on the model. ImplOpt is needed for its
  // HasSequencer, which makes types 42, 44 and 46 available.
  CameraHandle h(BuildModelCamera<ImplOpt, COptCam>(camtest::kCameraId, MakeStore(0).release(), &models_with_io_));
  FakeIo io;
  Cam(h.get())->io = &io;
  EXPECT_EQ(h->IoControl(0, 42, 1, nullptr), S_OK);
  // 4 is the highest value tried that is accepted for this type; 5 was refused in the test above.
  EXPECT_EQ(h->IoControl(0, 44, 4, nullptr), S_OK);
  EXPECT_EQ(h->IoControl(0, 46, 2, nullptr), E_INVALIDARG);
  Cam(h.get())->io = nullptr;
}

// ---------------------------------------------------------------------------
// Device primitives and small operations.

TEST_F(CameraOptions, VenReqMasksValueAndIndexOnRequest) {
  CameraHandle h(BuildRich());
  // Taken from the device and not written out as a constant, so the checks hold for whatever key
  // it uses.
  const uint16_t k = Dev(h.get())->MaskKey();
  emu->ClearLog();
  unsigned n = 99;
  // The index argument comes before the value argument. With 1 as the first argument both are
  // combined with the key by exclusive or; with 0, as in the next call, they go out unchanged. n
  // starts at 99 to show that a transfer without data sets it to 0.
  ASSERT_GE(h->VenReq(1, 48, 0, 0x2222, 0x1111, nullptr, 0, &n), 0);
  ASSERT_GE(h->VenReq(0, 48, 0, 0x2222, 0x1111, nullptr, 0, nullptr), 0);
  const auto log = emu->Log();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].setup.value, 0x1111 ^ k);
  EXPECT_EQ(log[0].setup.index, 0x2222 ^ k);
  EXPECT_EQ(log[1].setup.value, 0x1111);
  EXPECT_EQ(log[1].setup.index, 0x2222);
  EXPECT_EQ(n, 0u);

  uint8_t reading[4] = {};
  // The low byte comes first, so a two-byte answer puts 0x34 into reading[0].
  emu->SetTemperatureWord(0x34, 0x12);
  ASSERT_EQ(h->VenReq(0, 40, 1, 0, 0, reading, sizeof reading, &n), 2);
  EXPECT_EQ(n, 2u);
  EXPECT_EQ(reading[0], 0x34);
  // A USB control transfer has a 16-bit length, and 0x10000 cut to 16 bits would be 0. The refusal
  // also has to clear n, which still held 2.
  EXPECT_EQ(h->VenReq(0, 40, 1, 0, 0, reading, 0x10000, &n), E_INVALIDARG);
  EXPECT_EQ(n, 0u);
}

TEST_F(CameraOptions, DeviceResetAndFeatureQueries) {
  CameraHandle rich(BuildRich());
  CameraHandle bare(Build(MakeTestModel(0)));
  emu->ClearLog();
  EXPECT_EQ(rich->put_Option(PYLVEX_OPTION_DEVICE_RESET, 0), S_OK);
  // The option and the method must send the same kind of request, so the log holds exactly two
  // entries.
  EXPECT_EQ(rich->DeviceReset(), S_OK);
  const auto log = emu->Log();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].setup.request, 48);
  EXPECT_EQ(rich->QueryDeviceFeature1(), S_OK);     // the device answers true
  EXPECT_EQ(rich->QueryDeviceFeature2(), S_FALSE);  // the device answers false
  EXPECT_EQ(bare->QueryDeviceFeature1(), S_FALSE);  // default bodies
  EXPECT_EQ(bare->QueryDeviceFeature2(), S_FALSE);
}

TEST_F(CameraOptions, CountersHelperParamsAndFocusRecord) {
  CameraHandle rich(BuildRich());
  CameraHandle bare(Build(MakeTestModel(0)));
  // Seeded with 1 so that a counter reported as 0 was really written.
  uint32_t a = 1, b = 1, c = 1;
  EXPECT_EQ(rich->get_FrameCounters(&a, &b, nullptr), E_POINTER);
  Cam(rich.get())->grabbedFrames.store(5);
  Cam(rich.get())->processedFrames.store(4);
  {
    std::lock_guard<std::mutex> lock(Cam(rich.get())->frameRate.mutex);
    // trackingStarted is left alone, so this 3 must not appear in the result.
    Cam(rich.get())->frameRate.total = 3;
  }
  ASSERT_EQ(rich->get_FrameCounters(&a, &b, &c), S_OK);
  EXPECT_EQ(a, 0u) << "the total counts only once tracking started";
  EXPECT_EQ(b, 5u);
  EXPECT_EQ(c, 4u);

  int32_t p[3] = {};
  EXPECT_EQ(rich->get_HelperParams(&p[0], &p[1], &p[2]), S_OK);
  EXPECT_EQ(p[0], 102);

  PylvexAfParam af{};
  // Autofocus data needs the autofocus flag, which kRich has and this model lacks.
  EXPECT_EQ(bare->get_AfParam(&af), E_NOTIMPL);
  EXPECT_EQ(rich->get_AfParam(nullptr), E_POINTER);
  ASSERT_EQ(rich->get_AfParam(&af), S_OK);
  EXPECT_EQ(af.value[0], 850);
  EXPECT_EQ(af.value[4], -5400);
  EXPECT_EQ(af.value[6], 0);
}

// The stubs are never run in this test; only their addresses are compared.
void DemosaicStub(uint32_t, int32_t, int32_t, const void*, void*, uint8_t, void*) {}
void HistogramStub(const int32_t*, uint32_t, void*) {}
void RawStub(const void*, const PylvexRect*, uint32_t, void*) {}

TEST_F(CameraOptions, ApplicationCallbacksReachHelperAndPipeline) {
  CameraHandle h(BuildRich());
  int ctx = 0;
  h->put_Demosaic(DemosaicStub, &ctx);
  h->put_HistogramCallback(HistogramStub, &ctx);
  h->put_RawFrameCallback(RawStub, &ctx);
  PLHlperBase* helper = Dev(h.get());
  // The pipeline exists before any stream starts, and the callbacks have to reach it as well as
  // the helper. The raw frame callback is kept by the camera itself.
  const auto pl = helper->Pipeline();
  EXPECT_EQ(helper->demosaic, DemosaicStub);
  EXPECT_EQ(pl->demosaic, DemosaicStub);
  EXPECT_EQ(pl->demosaicCtx, &ctx);
  EXPECT_EQ(helper->histogram2, HistogramStub);
  EXPECT_EQ(pl->histogram2, HistogramStub);
  EXPECT_EQ(Cam(h.get())->rawFrameCallback, RawStub);
  EXPECT_EQ(Cam(h.get())->rawFrameCtx, &ctx);
}

// ---------------------------------------------------------------------------
// With a real stream.

struct EventProbe {
  // Guards done, result and thread, which the callback writes and the test reads. camera is set
  // before the stream starts and not changed afterwards, so the callback may read it without the
  // lock.
  std::mutex mutex;
  std::condition_variable cond;
  IPylvex* camera = nullptr;
  bool done = false;
  HRESULT result = S_OK;
  std::thread::id thread;
};

void NoEvent(uint32_t, void*) {}

void OptionFromEvent(uint32_t, void* ctx) {
  auto* p = static_cast<EventProbe*>(ctx);
  // Called before the lock is taken, because it stops and restarts the stream and can take long.
  // The event number is ignored, so any event triggers it.
  const HRESULT hr = p->camera->put_Option(PYLVEX_OPTION_BINNING, 3);
  std::lock_guard<std::mutex> lock(p->mutex);
  // Only the first call is recorded; a later event would repeat a binning that is already set and
  // could overwrite the result.
  if (p->done) return;
  p->result = hr;
  p->thread = std::this_thread::get_id();
  p->done = true;
  p->cond.notify_all();
}

// A restart option while streaming stops and starts the stream; the options
// that must not change under a stream are refused.
bool GrabberRuns(IPylvex* h) {
  // A restart replaces the thread object, so it is read under the lock that guards it. joinable()
  // means that a thread was started and not yet joined.
  std::lock_guard<std::mutex> lock(Cam(h)->threadsLock);
  return Cam(h)->grabberThread.joinable();
}

TEST_F(CameraOptions, RestartWhileStreaming) {
  CameraHandle h(BuildRich());
  ASSERT_EQ(h->Start(nullptr, nullptr, nullptr, nullptr, nullptr, NoEvent, nullptr, 0), S_OK);
  // Needs a full stop and start, and has to leave the stream as it was: marked started and with a
  // grabber thread.
  EXPECT_EQ(h->put_Option(PYLVEX_OPTION_BINNING, 2), S_OK);
  EXPECT_TRUE(Cam(h.get())->started.load());
  EXPECT_TRUE(GrabberRuns(h.get())) << "the stream runs again";
  int v = 0;
  EXPECT_EQ((h->get_Option(PYLVEX_OPTION_BINNING, &v), v), 2);
  // Refused because the started flag is still set after the restart.
  EXPECT_EQ(h->put_Option(PYLVEX_OPTION_RAW_OUTPUT, 1), E_UNEXPECTED);
  EXPECT_EQ(h->put_Option(PYLVEX_OPTION_CALLBACK_THREAD, 1), E_UNEXPECTED);
  EXPECT_EQ(h->put_Option(PYLVEX_OPTION_TRIGGER, 1), S_OK);
  EXPECT_TRUE(GrabberRuns(h.get()));
  h->Stop();
}

// A stop from another thread while a restart changes its setting waits for
// the restart: the camera ends stopped with its device closed, never marked
// started over a closed device.
TEST_F(CameraOptions, AStopDuringARestartWaitsForIt) {
  IPylvex* h = BuildRich();
  ASSERT_GE(h->Start(nullptr, nullptr, nullptr, nullptr, nullptr, NoEvent, nullptr, 0), 0);
  // Carries what the hook needs through its context pointer. stopped is atomic because the hook
  // polls it while the other thread sets it.
  struct Race {
    IPylvex* h;
    std::thread stopper;
    std::atomic<bool> stopped{false};
  } race{h, {}, {}};
  COptCam* dev = Dev(h);
  dev->onSetBinningCtx = &race;
  // A lambda without captures, so it converts to the plain function pointer the device holds.
  dev->onSetBinning = [](void* ctx) {
    auto* r = static_cast<Race*>(ctx);
    // The hook may run again with another binning change; assigning to a thread that is still
    // joinable would end the program.
    if (r->stopper.joinable()) return;
    // Runs Stop on its own thread, because the hook is inside the restart that Stop has to wait
    // for. The hook must not join it either, or each would wait for the other; it waits at most
    // about 200 milliseconds and then lets the restart go on.
    r->stopper = std::thread([r] {
      r->h->Stop();
      r->stopped.store(true);
    });
    // Time for the stop to run in a gap, were there one.
    for (int i = 0; i < 200 && !r->stopped.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  EXPECT_EQ(h->put_Option(PYLVEX_OPTION_BINNING, 2), S_OK);
  ASSERT_TRUE(race.stopper.joinable());
  // Joined only after put_Option has returned, when the restart is over and Stop can finish.
  race.stopper.join();
  EXPECT_FALSE(Cam(h)->started.load());
  EXPECT_FALSE(GrabberRuns(h));
  // Checks the emulated bus as well as the flags, since a camera that reports stopped could still
  // hold its device open.
  EXPECT_EQ(bus->OpenHandles(), 0);
  dev->onSetBinning = nullptr;
  h->Close();
}

// On a model with three formats a change between two wide formats while
// streaming restarts the stream but keeps the 16-bit pipeline and its
// format; stopped, the format is taken for the next start.
TEST_F(CameraOptions, AWideToWideChangeWhileStreamingKeepsTheFormat) {
  CameraHandle h(BuildRich(PYLVEX_FLAG_RAW10));
  ASSERT_EQ(h->Start(nullptr, nullptr, nullptr, nullptr, nullptr, NoEvent, nullptr, 0), S_OK);
  int v = -1;
  // The step from 8 to 10 bits while streaming is taken as it is and brings up the 16-bit pipeline
  // checked below.
  ASSERT_EQ(h->put_Option(PYLVEX_OPTION_PIXEL_FORMAT, kFormatRaw10), S_OK);
  EXPECT_EQ((h->get_Option(PYLVEX_OPTION_PIXEL_FORMAT, &v), v), kFormatRaw10);
  EXPECT_NE(static_cast<PLHlperBase*>(Dev(h.get()))->Pipeline16(), nullptr);
  // The call reports success, but the format read back is still the 10-bit one.
  EXPECT_EQ(h->put_Option(PYLVEX_OPTION_PIXEL_FORMAT, kFormatRaw12), S_OK);
  EXPECT_EQ((h->get_Option(PYLVEX_OPTION_PIXEL_FORMAT, &v), v), kFormatRaw10);
  h->Stop();
  ASSERT_EQ(h->put_Option(PYLVEX_OPTION_PIXEL_FORMAT, kFormatRaw12), S_OK);
  EXPECT_EQ((h->get_Option(PYLVEX_OPTION_PIXEL_FORMAT, &v), v), kFormatRaw12);
}

// An event delivered on the camera's callback thread restarts the stream:
// the grabber and fill-buffer threads are stopped and started again, and the
// callback thread that asked keeps running.
TEST_F(CameraOptions, RestartFromTheCallbackThreadIsCarriedOut) {
  CameraHandle h(BuildRich());
  // Has to be set before Start, as the option is refused under a stream. Without it no callback
  // thread would exist to ask for the restart.
  ASSERT_EQ(h->put_Option(PYLVEX_OPTION_CALLBACK_THREAD, 1), S_OK);
  EventProbe probe;
  probe.camera = h.get();
  ASSERT_GE(h->Start(nullptr, nullptr, nullptr, nullptr, nullptr, OptionFromEvent, &probe, 0), 0);
  ASSERT_TRUE(Cam(h.get())->callbackThreadExists.load());
  // Remembered before the event, for comparison with the grabber that exists after the restart.
  const std::thread::id grabber = Cam(h.get())->grabberThreadId.load();
  // Injects an event by hand, with the camera as context. It is then delivered to OptionFromEvent
  // on the callback thread.
  BaseImpl::EVENT_CALLBACK(PYLVEX_EVENT_EXPOSURE, Cam(h.get()));
  {
    std::unique_lock<std::mutex> lock(probe.mutex);
    // The condition is tested before waiting, so a notification that came earlier is not lost, and
    // a spurious wake-up goes back to waiting. The long limit matters only if the restart hangs.
    ASSERT_TRUE(probe.cond.wait_for(lock, std::chrono::seconds(120), [&] { return probe.done; }));
  }
  EXPECT_EQ(probe.result, S_OK);
  EXPECT_EQ(probe.thread, Cam(h.get())->callbackThreadId.load()) << "the callback thread kept running";
  int v = 0;
  EXPECT_EQ((h->get_Option(PYLVEX_OPTION_BINNING, &v), v), 3);
  EXPECT_TRUE(Cam(h.get())->started.load());
  EXPECT_TRUE(GrabberRuns(h.get()));
  EXPECT_NE(Cam(h.get())->grabberThreadId.load(), grabber) << "a new grabber";
  EXPECT_TRUE(Cam(h.get())->callbackThreadExists.load());
  h->Stop();
  // The callback thread survived the restart, but a stop from the application has to join it too.
  EXPECT_FALSE(Cam(h.get())->callbackThread.joinable());
}

// A second row of a code would never be reached; a row without a setter would crash.
TEST(OptionTable, EachCodeHasOneRowWithASetter) {
  std::set<int32_t> codes;
  // The qualified name picks the library's table type and not the test's own struct. The table is
  // static, so no camera is needed.
  for (const brivo::OptionRow& row : OptionOps::Table()) {
    EXPECT_TRUE(codes.insert(row.code).second) << row.code;
    EXPECT_NE(row.apply, nullptr) << row.code;
    // With the two reversed no value could lie in range, and the option would refuse every set.
    EXPECT_LE(row.min, row.max) << row.code;
  }
}

}  // namespace
}  // namespace brivo
