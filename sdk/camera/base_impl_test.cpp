#include "camera/base_impl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "camera/camera_test_support.h"

namespace brivo {
namespace {

using camtest::CameraFixture;
using camtest::CameraHandle;
using camtest::MakeStore;
using camtest::MakeTestModel;

class CameraObject : public CameraFixture {
 protected:
  void SetUp() override {
    CameraFixture::SetUp();
    model = MakeTestModel(PYLVEX_FLAG_GETTEMPERATURE);
  }
  PylvexModel model{};
};

TEST_F(CameraObject, QueryInterfaceAnswersEveryCompanionAsItsOwnSubObject) {
  CameraHandle h(Build(model));
  ASSERT_NE(h.get(), nullptr);
  const PylvexGuid companions[] = {IID_IPylvexStillImage,  IID_IPylvexSerialNumber, IID_IPylvexInternal,
                                   IID_IPylvexProcessFlag, IID_IPylvexPreset,       IID_IPylvexInternalInternal,
                                   IID_IPylvexVersion,     IID_IPylvexST4};
  std::vector<void*> seen = {h.get()};
  for (const PylvexGuid& iid : companions) {
    void* p = nullptr;
    ASSERT_EQ(h->QueryInterface(iid, &p), S_OK);
    ASSERT_NE(p, nullptr);
    for (void* other : seen) EXPECT_NE(p, other);
    seen.push_back(p);
    // Any companion leads back to the handle, for IPylvex and for IUnknown.
    void* back = nullptr;
    EXPECT_EQ(static_cast<IUnknown*>(p)->QueryInterface(IID_IPylvex, &back), S_OK);
    EXPECT_EQ(back, h.get());
    EXPECT_EQ(static_cast<IUnknown*>(p)->QueryInterface(IID_IUnknown, &back), S_OK);
    EXPECT_EQ(back, h.get());
  }
  void* p = h.get();
  EXPECT_EQ(h->QueryInterface(IID_IPylvex, &p), S_OK);
  EXPECT_EQ(p, h.get());
  // The notification interface and unknown identifiers are not answered.
  const PylvexGuid unknown = {0x12345678, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}};
  p = &p;
  EXPECT_EQ(h->QueryInterface(unknown, &p), E_NOINTERFACE);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(h->QueryInterface(IID_IPylvex, nullptr), E_POINTER);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(h->AddRef(), 2u);
    EXPECT_EQ(h->Release(), 2u);
  }
  // Still alive after any number of releases.
  EXPECT_EQ(h->get_ResolutionNumber(), 3);
}

TEST_F(CameraObject, VersionCompanionReadsTheDeviceStrings) {
  CameraHandle h(Build(model));
  IPylvexVersion* v = nullptr;
  ASSERT_EQ(h->QueryInterface(IID_IPylvexVersion, reinterpret_cast<void**>(&v)), S_OK);
  // The emulator answers the version requests from its EEPROM reader, so the
  // strings are placed there and the answer cut to their length.
  const char fw[] = "3.1.4";
  std::memcpy(emu->UserEeprom().data(), fw, 5);
  emu->SetEepromRequests(30, 0xEE);
  emu->SetEepromShortAnswer(0, 16 - 5);
  char buf[17];
  std::memset(buf, 'x', sizeof buf);
  EXPECT_EQ(v->get_FwVersion(buf), S_OK);
  EXPECT_STREQ(buf, "3.1.4");

  // A 16-byte answer fills the buffer and nothing is written beyond it.
  const char hw[] = "HW-0123456789ABC";  // 16 characters
  std::memcpy(emu->UserEeprom().data(), hw, 16);
  emu->SetEepromRequests(31, 0xEE);
  emu->SetEepromShortAnswer(0, 0);
  std::memset(buf, 'x', sizeof buf);
  EXPECT_EQ(v->get_HwVersion(buf), S_OK);
  EXPECT_EQ(std::string(buf, 16), hw);
  EXPECT_EQ(buf[16], 'x');

  // No byte answered, or a failed request.
  emu->SetEepromShortAnswer(0, 16);
  EXPECT_EQ(v->get_HwVersion(buf), E_FAIL);
  emu->SetEepromRequests(0xEF, 0xEE);
  EXPECT_LT(v->get_FwVersion(buf), 0);
  EXPECT_EQ(v->get_FwVersion(nullptr), E_POINTER);

  emu->Fpga().Set(camtest::kRegFpgaVersion, 0x0217);
  EXPECT_EQ(v->get_FpgaVersion(buf), S_OK);
  EXPECT_STREQ(buf, "2.23");
  unsigned short rev = 0;
  EXPECT_EQ(v->get_Revision(&rev), S_OK);
  EXPECT_EQ(rev, 0x0005);

  // The serial-number block has not been read.
  char date[10];
  EXPECT_EQ(v->get_ProductionDate(date), E_FAIL);
  IPylvexSerialNumber* sn = nullptr;
  ASSERT_EQ(h->QueryInterface(IID_IPylvexSerialNumber, reinterpret_cast<void**>(&sn)), S_OK);
  char serial[32];
  EXPECT_EQ(sn->get_SerialNumber(serial), E_FAIL);
  EXPECT_EQ(sn->get_SerialNumber(nullptr), E_POINTER);
}

TEST_F(CameraObject, InternalCompanionsReachTheSameCamera) {
  CameraHandle h(Build(model));
  IPylvexInternal* in = nullptr;
  IPylvexInternalInternal* ii = nullptr;
  IPylvexStillImage* still = nullptr;
  ASSERT_EQ(h->QueryInterface(IID_IPylvexInternal, reinterpret_cast<void**>(&in)), S_OK);
  ASSERT_EQ(h->QueryInterface(IID_IPylvexInternalInternal, reinterpret_cast<void**>(&ii)), S_OK);
  ASSERT_EQ(h->QueryInterface(IID_IPylvexStillImage, reinterpret_cast<void**>(&still)), S_OK);
  EXPECT_EQ(in->get_GrabState(), 0);
  EXPECT_EQ(in->get_MaxFrameRate(), 30u);
  EXPECT_EQ(in->get_ResolutionMaxFrameRate(2), 90u);
  ASSERT_EQ(h->put_eSize(1), S_OK);
  EXPECT_EQ(in->get_MaxFrameRate(), 60u);
  EXPECT_EQ(in->GetHistogramEx(nullptr, nullptr, 1), E_UNEXPECTED);  // not started

  EXPECT_EQ(ii->SetDeviceFlag(-3), E_INVALIDARG);
  EXPECT_EQ(ii->ClearDeviceFlag(5), E_INVALIDARG);
  // No device of this build reads the flag.
  EXPECT_EQ(ii->SetDeviceFlag(-4), E_NOTIMPL);
  EXPECT_EQ(ii->ClearDeviceFlag(-4), E_NOTIMPL);
  EXPECT_EQ(ii->put_DeviceEvent(77), S_OK);  // the test device takes events
  EXPECT_EQ(Impl(h.get())->lastEvent, 77u);
  const PylvexModel* m = nullptr;
  EXPECT_EQ(ii->get_Model(&m), S_OK);
  EXPECT_EQ(m, Impl(h.get())->Model());
  EXPECT_STREQ(m->name, "TestCam");
  EXPECT_EQ(ii->get_Model(nullptr), E_POINTER);
  EXPECT_EQ(ii->put_Values([](void*, int32_t) {}, nullptr), S_OK);

  EXPECT_EQ(still->get_StillResolutionNumber(), 2);
  EXPECT_EQ(still->put_eStillSize(1), S_OK);
  int w = 0, ht = 0;
  EXPECT_EQ(still->get_StillSize(&w, &ht), S_OK);
  EXPECT_EQ(w, 320);
  EXPECT_EQ(ht, 240);
}

TEST_F(CameraObject, St4CompanionAnswersTheOppositeOfTheCameraOperation) {
  CameraHandle h(Build(model));
  IPylvexST4* st4 = nullptr;
  ASSERT_EQ(h->QueryInterface(IID_IPylvexST4, reinterpret_cast<void**>(&st4)), S_OK);
  emu->SetSt4State(1);
  EXPECT_EQ(h->ST4PlusGuideState(), 1);
  EXPECT_EQ(st4->ST4PlusGuideState(), S_OK);
  emu->SetSt4State(0);
  EXPECT_EQ(h->ST4PlusGuideState(), 0);
  EXPECT_EQ(st4->ST4PlusGuideState(), S_FALSE);
  // The companion skips the camera operation's checks.
  EXPECT_EQ(h->ST4PlusGuide(2, 0), E_INVALIDARG);
  emu->ClearLog();
  st4->ST4PlusGuide(2, 0);
  ASSERT_EQ(emu->Log().size(), 1u);
  EXPECT_EQ(emu->Log()[0].setup.request, 132);
}

// Every notification raises its event through the sink, then calls its
// application callback; correction results raise only the event.
TEST_F(CameraObject, NotificationsBecomeEventsAndCallbacks) {
  CameraHandle h(Build(model));
  BaseImpl* cam = Impl(h.get());
  struct Record {
    std::vector<uint32_t> events;
    std::vector<std::string> calls;
  } rec;
  {
    std::lock_guard<std::mutex> lock(cam->callbackLock);
    cam->callbacks.eventSink = BaseImpl::EVENT_CALLBACK;
    cam->callbacks.eventSinkCtx = cam;
    cam->callbacks.event = [](uint32_t e, void* ctx) { static_cast<Record*>(ctx)->events.push_back(e); };
    cam->callbacks.eventCtx = &rec;
    cam->callbacks.tempTint = [](int32_t t, int32_t n, void* ctx) {
      static_cast<Record*>(ctx)->calls.push_back("tt " + std::to_string(t) + " " + std::to_string(n));
    };
    cam->callbacks.tempTintCtx = &rec;
    cam->callbacks.whiteBalance = [](const int32_t g[3], void* ctx) {
      static_cast<Record*>(ctx)->calls.push_back("wb " + std::to_string(g[0] + g[1] + g[2]));
    };
    cam->callbacks.whiteBalanceCtx = &rec;
    cam->callbacks.blackBalance = [](const uint16_t o[3], void* ctx) {
      static_cast<Record*>(ctx)->calls.push_back("bb " + std::to_string(o[0] + o[1] + o[2]));
    };
    cam->callbacks.blackBalanceCtx = &rec;
  }
  ASSERT_EQ(h->put_ExpoCallback([](void* ctx) { static_cast<Record*>(ctx)->calls.push_back("expo"); }, &rec), S_OK);
  ASSERT_EQ(h->put_ChromeCallback([](void* ctx) { static_cast<Record*>(ctx)->calls.push_back("chrome"); }, &rec), S_OK);

  PylvexImplCallback* n = cam;
  const int32_t gains[3] = {1, 2, 3};
  const uint16_t offsets[3] = {4, 5, 6};
  n->NotifyExpo();
  n->NotifyTempTint(6500, 1000);
  n->NotifyWhiteBalance(gains);
  n->NotifyChrome();
  n->NotifyBlackBalance(offsets);
  n->NotifyFfc();
  n->NotifyDfc();
  EXPECT_EQ(rec.events, (std::vector<uint32_t>{1, 2, 6, 3, 8, 9, 10}));
  EXPECT_EQ(rec.calls, (std::vector<std::string>{"expo", "tt 6500 1000", "wb 6", "chrome", "bb 15"}));

  // Through the helper: an exposure change reaches the application as event 1.
  rec.events.clear();
  cam->helper->InstallNotifications(cam);
  ASSERT_EQ(h->put_ExpoTime(20000), S_OK);
  EXPECT_EQ(rec.events, (std::vector<uint32_t>{1}));

  // A removed callback is not called; without a sink no event is raised.
  rec.calls.clear();
  rec.events.clear();
  h->put_ExpoCallback(nullptr, &rec);
  {
    std::lock_guard<std::mutex> lock(cam->callbackLock);
    cam->callbacks.eventSink = nullptr;
  }
  n->NotifyExpo();
  n->NotifyChrome();
  EXPECT_TRUE(rec.events.empty());
  EXPECT_EQ(rec.calls, (std::vector<std::string>{"chrome"}));
}

TEST_F(CameraObject, FactoryOpensTheDeviceOnceAndBuildsThePipeline) {
  CameraHandle h(Build(model));
  camtest::ImplTest* cam = Impl(h.get());
  EXPECT_EQ(cam->opens, 1u);
  EXPECT_EQ(cam->CUsb::hrUsb, S_OK);
  EXPECT_EQ(emu->SystemInitModes(), (std::vector<uint16_t>{1, 0, 1}));
  EXPECT_EQ(cam->device, static_cast<CUsb*>(cam));
  EXPECT_EQ(cam->helper, static_cast<PLHlperBase*>(cam));
  EXPECT_EQ(cam->io, nullptr);
  ASSERT_NE(cam->helper->Pipeline(), nullptr);
  // The model's defaults reached the helper and the pipeline.
  unsigned t = 0;
  EXPECT_EQ(h->get_ExpoTime(&t), S_OK);
  EXPECT_EQ(t, 10000u);
  unsigned short lo = 0, hi = 0, def = 0;
  EXPECT_EQ(h->get_ExpoAGainRange(&lo, &hi, &def), S_OK);
  EXPECT_EQ(lo, 100);
  EXPECT_EQ(hi, 500);
  EXPECT_EQ(cam->PLHlperBase::gainMax, 500);
  int wb[3];
  EXPECT_EQ(h->get_DefWBGain(wb), S_OK);
  EXPECT_EQ(wb[0], 300);
  int ratio = 0;
  EXPECT_EQ(h->get_ResolutionRatio(1, &ratio, nullptr), S_OK);
  EXPECT_EQ(ratio, 2);
}

TEST_F(CameraObject, FirmwareUpdateOpenReadsNoStateAndBuildsNoPipeline) {
  CameraHandle h(Build(model, MakeStore('e', {}, false, true)));
  camtest::ImplTest* cam = Impl(h.get());
  EXPECT_EQ(cam->opens, 1u);
  EXPECT_EQ(cam->helper->Pipeline(), nullptr);
  unsigned t = 0;
  EXPECT_EQ(h->get_ExpoTime(&t), E_UNEXPECTED);
  EXPECT_EQ(t, 10000u);  // the model's default
}

TEST_F(CameraObject, DeviceThatFailsToOpenStillGivesAUsableObject) {
  bus->FailOpen(-3);
  CameraHandle h(Build(model));
  ASSERT_NE(h.get(), nullptr);
  camtest::ImplTest* cam = Impl(h.get());
  EXPECT_LT(cam->CUsb::hrUsb, 0);
  EXPECT_NE(cam->helper->Pipeline(), nullptr);
  EXPECT_EQ(h->put_Hue(10), S_OK);
  short temp = 0;
  EXPECT_EQ(h->get_Temperature(&temp), E_UNEXPECTED);
}

// The stored device state comes back limited to what the model allows.
TEST_F(CameraObject, LoadStoredStateLimitsEachStoredValue) {
  const PylvexModel full = MakeTestModel(PYLVEX_FLAG_FAN | PYLVEX_FLAG_TEC | PYLVEX_FLAG_TEC_ONOFF | PYLVEX_FLAG_HEAT |
                                         PYLVEX_FLAG_BLACKLEVEL | PYLVEX_FLAG_BINSKIP_SUPPORTED);
  struct Row {
    const char* ini;
    uint32_t preview, still;
    uint8_t binning;
    int16_t heat;
    uint16_t speed, fan, blackLevel;
    int32_t tecTarget, skip;
  };
  const Row rows[] = {
      {"PreviewSize=7\nStillSize=5\nBinning=130\nHeat=-3\nFrameRate=9\nFan=7\nTECTarget=500\nBlackLevel=999\nSkip=5\n",
       2, 1, 0x81, 0, 3, 3, 31, 300, 1},
      {"PreviewSize=1\nStillSize=0\nBinning=9\nHeat=2\nFrameRate=2\nFan=1\nTECTarget=-301\nBlackLevel=30\nSkip=0\n", 1,
       0, 1, 2, 2, 1, 30, -300, 0},
      {"Binning=0\nHeat=9\n", 0, 0, 1, 3, 1, 3, 3, 0, 1},
      {"Binning=300\nHeat=x\nFrameRate=abc\n", 0, 0, 0x81, 0, 1, 3, 3, 0, 1},
      {"Binning=-5\n", 0, 0, 1, 0, 1, 3, 3, 0, 1},
      {"Binning=3\n", 0, 0, 3, 0, 1, 3, 3, 0, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.ini);
    // Each camera starts from an empty EEPROM: the previous one dumped its store there.
    std::fill(emu->UserEeprom().begin(), emu->UserEeprom().end(), 0xFF);
    auto store = MakeStore('e');
    ASSERT_TRUE(store->LoadText(r.ini, "test"));
    CameraHandle h(Build(full, std::move(store)));
    camtest::ImplTest* cam = Impl(h.get());
    EXPECT_EQ(cam->previewIndex.load(), r.preview);
    EXPECT_EQ(cam->stillIndex.load(), r.still);
    EXPECT_EQ(cam->CUsb::binning, r.binning);
    EXPECT_EQ(cam->PLHlperBase::heat, r.heat);
    EXPECT_EQ(cam->PLHlperBase::speed, r.speed);
    EXPECT_EQ(cam->PLHlperBase::fanSpeed, r.fan);
    EXPECT_EQ(cam->PLHlperBase::blackLevel, r.blackLevel);
    EXPECT_EQ(cam->PLHlperBase::tecTarget, r.tecTarget);
    EXPECT_EQ(cam->PLHlperBase::skip, r.skip);
  }
}

TEST_F(CameraObject, StoredIndicesNeedMoreThanOneResolution) {
  const PylvexModel one = MakeTestModel(0, 1, 1);
  auto store = MakeStore('e');
  ASSERT_TRUE(store->LoadText("PreviewSize=2\nStillSize=1\n", "test"));
  CameraHandle h(Build(one, std::move(store)));
  EXPECT_EQ(Impl(h.get())->previewIndex.load(), 0u);
  EXPECT_EQ(Impl(h.get())->stillIndex.load(), 0u);
}

TEST_F(CameraObject, ModeTimesAreRestoredOnlyWithTheGodParameter) {
  const PylvexModel trig = MakeTestModel(PYLVEX_FLAG_TRIGGER_SOFTWARE);
  const char* ini = "TriggerModeTime=50\nVideoModeTime=3000000\n";
  for (bool god : {false, true}) {
    std::fill(emu->UserEeprom().begin(), emu->UserEeprom().end(), 0xFF);
    auto store = MakeStore('e', {}, god);
    ASSERT_TRUE(store->LoadText(ini, "test"));
    CameraHandle h(Build(trig, std::move(store)));
    camtest::ImplTest* cam = Impl(h.get());
    EXPECT_EQ(cam->PLHlperBase::triggerModeTime, god ? 100u : 2000000u) << god;
    EXPECT_EQ(cam->PLHlperBase::videoModeTime, god ? 2000000u : 10000u) << god;
  }
}

}  // namespace
}  // namespace brivo
