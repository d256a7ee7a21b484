#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "camera/base_impl.h"
#include "camera/camera_test_support.h"
#include "kernels/tone.h"

namespace brivo {
namespace {

using camtest::CameraFixture;
using camtest::CameraHandle;
using camtest::MakeTestModel;

constexpr uint64_t kAllDevice = PYLVEX_FLAG_GETTEMPERATURE | PYLVEX_FLAG_FAN | PYLVEX_FLAG_TEC | PYLVEX_FLAG_TEC_ONOFF;

class CameraProperties : public CameraFixture {
 protected:
  struct Row {
    const char* what;
    std::function<HRESULT(IPylvex*)> call;
    HRESULT expected;
  };
  // Runs each row on its own camera of the model; a refused row must not
  // have reached the device.
  void RunRows(const PylvexModel& model, const std::vector<Row>& rows) {
    for (const Row& r : rows) {
      SCOPED_TRACE(r.what);
      CameraHandle h(Build(model));
      ASSERT_NE(h.get(), nullptr);
      emu->ClearLog();
      EXPECT_EQ(r.call(h.get()), r.expected);
      if (r.expected < 0 || r.expected == S_FALSE) {
        EXPECT_TRUE(emu->Log().empty());
      }
    }
  }
};

TEST_F(CameraProperties, MissingFeaturesAnswerNotImplementedWithoutDeviceTraffic) {
  const PylvexModel bare = MakeTestModel(0);
  const PylvexModel mono = MakeTestModel(PYLVEX_FLAG_MONO);
  short s = 0;
  unsigned short u = 0;
  int i = 0;
  RunRows(bare, {
                    {"get_Temperature", [&](IPylvex* h) { return h->get_Temperature(&s); }, E_NOTIMPL},
                    {"put_Temperature", [&](IPylvex* h) { return h->put_Temperature(100); }, E_NOTIMPL},
                    {"get_TecTarget", [&](IPylvex* h) { return h->get_TecTarget(&s); }, E_NOTIMPL},
                    {"put_TecTarget", [&](IPylvex* h) { return h->put_TecTarget(10); }, E_NOTIMPL},
                    {"get_Tec", [&](IPylvex* h) { return h->get_Tec(&i); }, E_NOTIMPL},
                    {"put_Tec", [&](IPylvex* h) { return h->put_Tec(1); }, E_NOTIMPL},
                    {"get_FanSpeed", [&](IPylvex* h) { return h->get_FanSpeed(&u); }, E_NOTIMPL},
                    {"put_FanSpeed", [&](IPylvex* h) { return h->put_FanSpeed(1); }, E_NOTIMPL},
                    {"get_FanMaxSpeed", [&](IPylvex* h) { return h->get_FanMaxSpeed(); }, E_NOTIMPL},
                    {"get_Mode", [&](IPylvex* h) { return h->get_Mode(&i); }, E_NOTIMPL},
                    {"put_Mode", [&](IPylvex* h) { return h->put_Mode(1); }, E_NOTIMPL},
                    {"put_RoiMode", [&](IPylvex* h) { return h->put_RoiMode(1, 0, 0); }, E_NOTIMPL},
                    {"get_RoiMode", [&](IPylvex* h) { return h->get_RoiMode(&i, &i, &i); }, E_NOTIMPL},
                });
  RunRows(mono, {
                    {"get_Hue", [&](IPylvex* h) { return h->get_Hue(&i); }, E_NOTIMPL},
                    {"put_Hue", [&](IPylvex* h) { return h->put_Hue(0); }, E_NOTIMPL},
                    {"put_Saturation", [&](IPylvex* h) { return h->put_Saturation(100); }, E_NOTIMPL},
                    {"get_Brightness", [&](IPylvex* h) { return h->get_Brightness(&i); }, E_NOTIMPL},
                    {"put_Chrome", [&](IPylvex* h) { return h->put_Chrome(1); }, E_NOTIMPL},
                    {"get_Chrome",
                     [&](IPylvex* h) { return h->get_Chrome(&i) == S_FALSE && i == 1 ? S_FALSE : E_FAIL; }, S_FALSE},
                    {"get_MonoMode", [&](IPylvex* h) { return h->get_MonoMode(); }, S_OK},
                });
}

TEST_F(CameraProperties, NullOutputsAnswerPointerErrors) {
  const PylvexModel model = MakeTestModel(kAllDevice | PYLVEX_FLAG_BINSKIP_SUPPORTED);
  RunRows(model, {
                     {"get_ExpoTime", [](IPylvex* h) { return h->get_ExpoTime(nullptr); }, E_POINTER},
                     {"get_RealExpoTime", [](IPylvex* h) { return h->get_RealExpoTime(nullptr); }, E_POINTER},
                     {"get_ExpoAGain", [](IPylvex* h) { return h->get_ExpoAGain(nullptr); }, E_POINTER},
                     {"get_AutoExpoEnable", [](IPylvex* h) { return h->get_AutoExpoEnable(nullptr); }, E_POINTER},
                     {"get_AutoExpoTarget", [](IPylvex* h) { return h->get_AutoExpoTarget(nullptr); }, E_POINTER},
                     {"get_Hue", [](IPylvex* h) { return h->get_Hue(nullptr); }, E_POINTER},
                     {"get_Contrast", [](IPylvex* h) { return h->get_Contrast(nullptr); }, E_POINTER},
                     {"get_Gamma", [](IPylvex* h) { return h->get_Gamma(nullptr); }, E_POINTER},
                     {"get_Chrome", [](IPylvex* h) { return h->get_Chrome(nullptr); }, E_POINTER},
                     {"get_Negative", [](IPylvex* h) { return h->get_Negative(nullptr); }, E_POINTER},
                     {"get_HFlip", [](IPylvex* h) { return h->get_HFlip(nullptr); }, E_POINTER},
                     {"get_VignetAmount", [](IPylvex* h) { return h->get_VignetAmount(nullptr); }, E_POINTER},
                     {"get_AEAuxRect", [](IPylvex* h) { return h->get_AEAuxRect(nullptr); }, E_POINTER},
                     {"get_HZ", [](IPylvex* h) { return h->get_HZ(nullptr); }, E_POINTER},
                     {"get_Temperature", [](IPylvex* h) { return h->get_Temperature(nullptr); }, E_POINTER},
                     {"get_FanSpeed", [](IPylvex* h) { return h->get_FanSpeed(nullptr); }, E_POINTER},
                     {"get_Tec", [](IPylvex* h) { return h->get_Tec(nullptr); }, E_POINTER},
                     {"get_Mode", [](IPylvex* h) { return h->get_Mode(nullptr); }, E_POINTER},
                     {"get_eSize", [](IPylvex* h) { return h->get_eSize(nullptr); }, E_POINTER},
                     {"get_Speed", [](IPylvex* h) { return h->get_Speed(nullptr); }, E_POINTER},
                     {"get_RealTime", [](IPylvex* h) { return h->get_RealTime(nullptr); }, E_POINTER},
                     {"get_FinalSize",
                      [](IPylvex* h) {
                        int w;
                        return h->get_FinalSize(&w, nullptr);
                      },
                      E_POINTER},
                     {"get_PixelSize", [](IPylvex* h) { return h->get_PixelSize(0, nullptr, nullptr); }, E_POINTER},
                     {"read_EEPROM", [](IPylvex* h) { return h->read_EEPROM(0, nullptr, 4); }, E_POINTER},
                     {"read_UART", [](IPylvex* h) { return h->read_UART(nullptr, 4); }, E_POINTER},
                     {"read_Pipe", [](IPylvex* h) { return h->read_Pipe(1, nullptr, 4); }, E_POINTER},
                     {"put_LevelRange", [](IPylvex* h) { return h->put_LevelRange(nullptr, nullptr); }, E_POINTER},
                 });
}

// Out-of-range values are refused with nothing changed; values a limit
// applies to are taken; an unchanged cooler or fan value answers S_FALSE.
TEST_F(CameraProperties, RangeChecksAndTheirEdges) {
  const PylvexModel model = MakeTestModel(kAllDevice);
  uint8_t buf[4] = {};
  const PylvexRect wide = {0, 0, 640, 100};  // right equal to the frame width
  const PylvexRect inside = {0, 0, 639, 100};
  const PylvexRect empty = {10, 10, 10, 20};
  RunRows(model,
          {
              {"hue 181", [](IPylvex* h) { return h->put_Hue(181); }, E_INVALIDARG},
              {"hue -180", [](IPylvex* h) { return h->put_Hue(-180); }, S_OK},
              {"saturation -1 (unsigned test)", [](IPylvex* h) { return h->put_Saturation(-1); }, E_INVALIDARG},
              {"saturation 256", [](IPylvex* h) { return h->put_Saturation(256); }, E_INVALIDARG},
              {"saturation 255", [](IPylvex* h) { return h->put_Saturation(255); }, S_OK},
              {"brightness 65", [](IPylvex* h) { return h->put_Brightness(65); }, E_INVALIDARG},
              {"contrast -101", [](IPylvex* h) { return h->put_Contrast(-101); }, E_INVALIDARG},
              {"gamma 19", [](IPylvex* h) { return h->put_Gamma(19); }, E_INVALIDARG},
              {"gamma 180", [](IPylvex* h) { return h->put_Gamma(180); }, S_OK},
              {"AE target 0x0100", [](IPylvex* h) { return h->put_AutoExpoTarget(0x0100); }, E_INVALIDARG},
              {"AE target 221", [](IPylvex* h) { return h->put_AutoExpoTarget(221); }, E_INVALIDARG},
              {"gain below the model's", [](IPylvex* h) { return h->put_ExpoAGain(99); }, E_INVALIDARG},
              {"gain above the model's", [](IPylvex* h) { return h->put_ExpoAGain(501); }, E_INVALIDARG},
              {"exposure below the model's", [](IPylvex* h) { return h->put_ExpoTime(99); }, E_INVALIDARG},
              {"real-time 3", [](IPylvex* h) { return h->put_RealTime(3); }, E_INVALIDARG},
              {"real-time -1", [](IPylvex* h) { return h->put_RealTime(-1); }, E_INVALIDARG},
              {"HZ 3", [](IPylvex* h) { return h->put_HZ(3); }, E_INVALIDARG},
              {"ST4 direction 5", [](IPylvex* h) { return h->ST4PlusGuide(5, 100); }, E_INVALIDARG},
              {"ST4 direction 2, no duration", [](IPylvex* h) { return h->ST4PlusGuide(2, 0); }, E_INVALIDARG},
              {"ST4 direction 4 stops a pulse", [](IPylvex* h) { return h->ST4PlusGuide(4, 0); }, S_OK},
              {"EEPROM length 0", [&](IPylvex* h) { return h->read_EEPROM(0, buf, 0); }, E_INVALIDARG},
              {"pipe length 0", [&](IPylvex* h) { return h->write_Pipe(1, buf, 0); }, E_INVALIDARG},
              {"AE window to the frame width", [&](IPylvex* h) { return h->put_AEAuxRect(&wide); }, E_INVALIDARG},
              {"AE window one less", [&](IPylvex* h) { return h->put_AEAuxRect(&inside); }, S_OK},
              {"empty window", [&](IPylvex* h) { return h->put_AWBAuxRect(&empty); }, E_INVALIDARG},
              {"no window", [&](IPylvex* h) { return h->put_ABBAuxRect(nullptr); }, E_INVALIDARG},
              {"TEC target 301", [](IPylvex* h) { return h->put_TecTarget(301); }, E_INVALIDARG},
              {"fan above its maximum", [](IPylvex* h) { return h->put_FanSpeed(4); }, E_INVALIDARG},
              {"fan at the current speed", [](IPylvex* h) { return h->put_FanSpeed(3); }, S_FALSE},
              {"TEC at the current state", [](IPylvex* h) { return h->put_Tec(1); }, S_FALSE},
              {"TEC target unchanged", [](IPylvex* h) { return h->put_TecTarget(0); }, S_FALSE},
              {"histogram before start", [](IPylvex* h) { return h->GetHistogram(nullptr, nullptr); }, E_UNEXPECTED},
              {"level range before start", [](IPylvex* h) { return h->LevelRangeAuto(); }, E_UNEXPECTED},
          });
}

TEST_F(CameraProperties, AutoExposureTargetTakesTheLowByte) {
  CameraHandle h(Build(MakeTestModel(0)));
  ASSERT_EQ(h->put_AutoExpoTarget(0x0110), S_OK);
  unsigned short t = 0;
  ASSERT_EQ(h->get_AutoExpoTarget(&t), S_OK);
  EXPECT_EQ(t, 16);
}

TEST_F(CameraProperties, SettersReachPipelineAndDevice) {
  const PylvexModel model = MakeTestModel(kAllDevice);
  CameraHandle h(Build(model));
  ASSERT_EQ(h->put_ExpoTime(5000), S_OK);
  EXPECT_EQ(Reg(camtest::kRegExpoTime), 500);
  unsigned t = 0;
  EXPECT_EQ(h->get_ExpoTime(&t), S_OK);
  EXPECT_EQ(t, 5000u);
  ASSERT_EQ(h->put_ExpoAGain(250), S_OK);
  EXPECT_EQ(Reg(camtest::kRegGain), 250);
  unsigned short g = 0;
  EXPECT_EQ(h->get_ExpoAGain(&g), S_OK);
  EXPECT_EQ(g, 250);

  ASSERT_EQ(h->put_FanSpeed(1), S_OK);
  EXPECT_EQ(Reg(camtest::kRegFan), 1);
  ASSERT_EQ(h->put_TecTarget(-150), S_OK);
  EXPECT_EQ(static_cast<int16_t>(Reg(camtest::kRegTecTarget)), -150);
  short target = 0;
  EXPECT_EQ(h->get_TecTarget(&target), S_OK);
  EXPECT_EQ(target, -150);

  // Hue, saturation and brightness are one record: each put keeps the others.
  ASSERT_EQ(h->put_Hue(-30), S_OK);
  ASSERT_EQ(h->put_Saturation(200), S_OK);
  ASSERT_EQ(h->put_Brightness(12), S_OK);
  int v = 0;
  EXPECT_EQ((h->get_Hue(&v), v), -30);
  EXPECT_EQ((h->get_Saturation(&v), v), 200);
  EXPECT_EQ((h->get_Brightness(&v), v), 12);

  ASSERT_EQ(h->put_HFlip(1), S_OK);
  ASSERT_EQ(h->put_VFlip(1), S_OK);
  ASSERT_EQ(h->put_HFlip(0), S_OK);
  EXPECT_EQ((h->get_HFlip(&v), v), 0);
  EXPECT_EQ((h->get_VFlip(&v), v), 1);

  ASSERT_EQ(h->put_Negative(1), S_OK);
  EXPECT_EQ((h->get_Negative(&v), v), 1);
  ASSERT_EQ(h->put_Contrast(-40), S_OK);
  ASSERT_EQ(h->put_Gamma(150), S_OK);
  EXPECT_EQ((h->get_Contrast(&v), v), -40);
  EXPECT_EQ((h->get_Gamma(&v), v), 150);

  // The minimum auto-exposure time and gain: 0 means the defaults, and
  // values below the model's minimum are raised to it.
  ASSERT_EQ(h->put_MinAutoExpoTimeAGain(0, 0), S_OK);
  unsigned mt = 0;
  unsigned short mg = 0;
  EXPECT_EQ(h->get_MinAutoExpoTimeAGain(&mt, &mg), S_OK);
  EXPECT_EQ(mt, 10000u);
  EXPECT_EQ(mg, 100);
  ASSERT_EQ(h->put_MinAutoExpoTimeAGain(50, 50), S_OK);
  EXPECT_EQ(h->get_MinAutoExpoTimeAGain(&mt, &mg), S_OK);
  EXPECT_EQ(mt, 100u);
  EXPECT_EQ(mg, 100);

  const PylvexRect r = {64, 48, 320, 240};
  ASSERT_EQ(h->put_AuxRect(&r), S_OK);
  PylvexRect out{};
  EXPECT_EQ(h->get_AEAuxRect(&out), S_OK);
  EXPECT_EQ(out.left, 64);
  EXPECT_EQ(out.bottom, 240);
  EXPECT_EQ(h->get_ABBAuxRect(&out), S_OK);
  EXPECT_EQ(out.right, 320);
}

// The tone table carries the brightness: every change rebuilds it, so the
// image never shows a table built for an earlier value.
TEST_F(CameraProperties, BrightnessRebuildsTheToneTable) {
  CameraHandle h(Build(MakeTestModel(0)));
  auto* pl = dynamic_cast<PipeLine<uint8_t>*>(Impl(h.get())->helper->Pipeline().get());
  ASSERT_NE(pl, nullptr);
  for (int b : {-64, 30, 0, 12}) {
    SCOPED_TRACE(b);
    ASSERT_EQ(h->put_Brightness(b), S_OK);
    std::vector<uint8_t> expected(256);
    CalcToneCurveLut(expected.data(), 8, 0, b, 100, nullptr);
    std::lock_guard<std::recursive_mutex> frame(pl->frameMutex);
    ASSERT_GE(pl->toneLut.size(), 256u);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), pl->toneLut.begin()));
  }
}

// An auto-exposure floor set before the start holds in the pipeline the start builds.
TEST_F(CameraProperties, AutoExposureFloorSetBeforeStartHoldsWhileStreaming) {
  CameraHandle h(Build(MakeTestModel(0)));
  ASSERT_EQ(h->put_MinAutoExpoTimeAGain(20000, 150), S_OK);
  const std::shared_ptr<PipeLineBase> before = Impl(h.get())->helper->Pipeline();
  ASSERT_EQ(h->Start(
                nullptr, nullptr, nullptr, nullptr, nullptr, [](uint32_t, void*) {}, nullptr, 0),
            S_OK);
  const std::shared_ptr<PipeLineBase> pl = Impl(h.get())->helper->Pipeline();
  ASSERT_NE(pl, nullptr);
  EXPECT_NE(pl, before) << "the start builds a new pipeline";
  {
    std::lock_guard<std::mutex> lock(pl->settingsMutex);
    EXPECT_EQ(pl->aeTimeMin, 20000u);
    EXPECT_EQ(pl->aeGainMin, 150);
  }
  unsigned t = 0;
  unsigned short g = 0;
  EXPECT_EQ(h->get_MinAutoExpoTimeAGain(&t, &g), S_OK);
  EXPECT_EQ(t, 20000u);
  EXPECT_EQ(g, 150);
  h->Stop();
}

TEST_F(CameraProperties, TemperatureOutsideItsRangeFailsButIsReported) {
  CameraHandle h(Build(MakeTestModel(PYLVEX_FLAG_GETTEMPERATURE)));
  const struct {
    int16_t reading;
    HRESULT hr;
  } rows[] = {{1501, E_FAIL}, {1500, S_OK}, {-1500, S_OK}, {-1501, E_FAIL}, {253, S_OK}};
  for (const auto& r : rows) {
    emu->SetTemperatureWord(static_cast<uint8_t>(r.reading), static_cast<uint8_t>(r.reading >> 8));
    short t = 0;
    EXPECT_EQ(h->get_Temperature(&t), r.hr) << r.reading;
    EXPECT_EQ(t, r.reading);
  }
}

TEST_F(CameraProperties, IntegerVignettingFormsGoThroughTheDoubleForms) {
  CameraHandle h(Build(MakeTestModel(0)));
  ASSERT_EQ(h->put_VignetMidPointInt(50), S_OK);
  double d = 0;
  ASSERT_EQ(h->get_VignetMidPoint(&d), S_OK);
  EXPECT_DOUBLE_EQ(d, 0.125);
  int v = 0;
  ASSERT_EQ(h->get_VignetMidPointInt(&v), S_OK);
  EXPECT_EQ(v, 50);

  ASSERT_EQ(h->put_VignetAmountInt(100), S_OK);
  ASSERT_EQ(h->get_VignetAmount(&d), S_OK);
  EXPECT_NEAR(d, 1.0472, 1e-4);
  ASSERT_EQ(h->put_VignetAmount(1.8849555921538759 / 180.0 * 45.5), S_OK);
  ASSERT_EQ(h->get_VignetAmountInt(&v), S_OK);
  EXPECT_EQ(v, 45);  // truncated

  // The stored amount and mid point stay within their ranges.
  ASSERT_EQ(h->put_VignetAmount(1000.0), S_OK);
  ASSERT_EQ(h->get_VignetAmount(&d), S_OK);
  EXPECT_EQ(d, 100.0);
  ASSERT_EQ(h->put_VignetMidPoint(-1.0), S_OK);
  ASSERT_EQ(h->get_VignetMidPoint(&d), S_OK);
  EXPECT_EQ(d, 0.0);
  EXPECT_EQ(h->put_VignetAmount(std::nan("")), E_FAIL);
  ASSERT_EQ(h->put_VignetEnable(1), S_OK);
  EXPECT_EQ((h->get_VignetEnable(&v), v), 1);
}

TEST_F(CameraProperties, EepromOperationsSkipTheLibrarysBytes) {
  CameraHandle h(Build(MakeTestModel(0)));
  const uint8_t mark[4] = {0xDE, 0xAD, 0xBE, 0xEF};
  std::memcpy(emu->UserEeprom().data() + 192, mark, 4);
  uint8_t buf[4] = {};
  EXPECT_EQ(h->read_EEPROM(0, buf, 4), 4);
  EXPECT_EQ(std::memcmp(buf, mark, 4), 0);
  const uint8_t data[2] = {1, 2};
  EXPECT_EQ(h->write_EEPROM(8, data, 2), 2);
  EXPECT_EQ(emu->UserEeprom()[200], 1);
  EXPECT_EQ(emu->UserEeprom()[201], 2);
}

TEST_F(CameraProperties, LedStateAndPipeFeedRequests) {
  CameraHandle h(Build(MakeTestModel(0)));
  emu->ClearLog();
  h->put_LEDState(1, 2, 500);
  h->feed_Pipe(7);
  const auto log = emu->Log();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].setup.request, 237);
  EXPECT_EQ(log[0].setup.value, 500);
  EXPECT_EQ(log[0].setup.index, 0x0102);
  EXPECT_EQ(log[0].setup.requestType, 0x40);
  EXPECT_EQ(log[1].setup.request, 54);
  EXPECT_EQ(log[1].setup.value, 7);
}

TEST_F(CameraProperties, RawFormatAndDepths) {
  uint32_t fourcc = 0, bits = 0;
  {
    CameraHandle h(Build(MakeTestModel(0)));
    ASSERT_EQ(h->get_RawFormat(&fourcc, &bits), S_OK);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&fourcc), 4), "RGGB");
    EXPECT_EQ(bits, 8u);
    EXPECT_EQ(h->get_MaxBitDepth(), 8);
    float x = 0, y = 0;
    EXPECT_EQ(h->get_PixelSize(1, &x, &y), S_OK);
    EXPECT_FLOAT_EQ(x, 4.0f);
    EXPECT_FLOAT_EQ(y, 5.0f);
    EXPECT_EQ(h->get_PixelSize(3, &x, &y), E_INVALIDARG);
  }
  {
    CameraHandle h(Build(MakeTestModel(PYLVEX_FLAG_MONO | PYLVEX_FLAG_RAW12)));
    ASSERT_EQ(h->get_RawFormat(&fourcc, nullptr), S_OK);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&fourcc), 4), "YYYY");
    EXPECT_EQ(h->get_MaxBitDepth(), 12);
  }
}

TEST_F(CameraProperties, WithoutAPipelineGettersWriteTheirDefaults) {
  CameraHandle h(Build(MakeTestModel(0), camtest::MakeStore('e', {}, false, true)));
  int v = -1;
  EXPECT_EQ(h->get_Gamma(&v), E_FAIL);
  EXPECT_EQ(v, 100);
  EXPECT_EQ(h->get_Saturation(&v), E_FAIL);
  EXPECT_EQ(v, 128);
  EXPECT_EQ(h->get_Contrast(&v), E_FAIL);
  EXPECT_EQ(v, 0);
  double d = 0;
  EXPECT_EQ(h->get_VignetMidPoint(&d), E_UNEXPECTED);
  EXPECT_EQ(d, 0.125);
  EXPECT_EQ(h->get_HZ(&v), S_OK);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(h->put_ExpoAGain(200), E_FAIL);
  EXPECT_EQ(h->put_AutoExpoTarget(100), E_FAIL);
  EXPECT_EQ(h->put_Negative(1), E_UNEXPECTED);
  EXPECT_EQ(h->put_AEAuxRect(nullptr), E_INVALIDARG);
}

}  // namespace
}  // namespace brivo
