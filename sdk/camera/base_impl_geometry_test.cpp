#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "camera/base_impl.h"
#include "camera/camera_test_support.h"

namespace brivo {
namespace {

using camtest::CameraFixture;
using camtest::CameraHandle;
using camtest::MakeStore;
using camtest::MakeTestModel;

class CameraGeometry : public CameraFixture {
 protected:
  RoiRect Requested(IPylvex* h) { return Impl(h)->CUsb::GetRoi(); }
  bool Pending(IPylvex* h) {
    std::lock_guard<std::mutex> lock(Impl(h)->roiLock);
    return Impl(h)->roiPending != 0;
  }
};

// W x H = 640 x 480.
TEST_F(CameraGeometry, RegionValidation) {
  const PylvexModel model = MakeTestModel(PYLVEX_FLAG_ROI_HARDWARE);
  const struct {
    unsigned x, y, w, h;
    HRESULT hr;
    RoiRect stored;
  } rows[] = {
      {0, 0, 0, 0, S_OK, {0, 0, 0, 0}},            // clears
      {0, 0, 640, 480, S_OK, {0, 0, 0, 0}},        // the whole frame clears too
      {2, 2, 15, 16, E_INVALIDARG, {}},            // odd width
      {2, 2, 14, 16, E_INVALIDARG, {}},            // width below 16
      {2, 2, 16, 14, E_INVALIDARG, {}},            // height below 16
      {1, 0, 16, 16, E_INVALIDARG, {}},            // odd offset
      {624, 0, 16, 16, S_OK, {624, 0, 640, 16}},   // x + width = W
      {626, 0, 16, 16, E_INVALIDARG, {}},          // x + width = W + 2
      {0, 464, 16, 16, S_OK, {0, 464, 16, 480}},   // y + height = H
      {640, 0, 16, 16, E_INVALIDARG, {}},          // x = W
      {0, 0, 642, 16, E_INVALIDARG, {}},           // wider than W
      {0xFFFFFFF0u, 0, 32, 16, E_INVALIDARG, {}},  // a sum that would wrap
      {100, 50, 200, 100, S_OK, {100, 50, 300, 150}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(::testing::Message() << r.x << ", " << r.y << ", " << r.w << ", " << r.h);
    CameraHandle h(Build(model));
    const RoiRect before = {2, 4, 66, 68};
    Impl(h.get())->CUsb::PutRoi(before);
    EXPECT_EQ(h->put_Roi(r.x, r.y, r.w, r.h), r.hr);
    const RoiRect got = Requested(h.get());
    const RoiRect want = r.hr == S_OK ? r.stored : before;
    EXPECT_EQ(got.left, want.left);
    EXPECT_EQ(got.top, want.top);
    EXPECT_EQ(got.right, want.right);
    EXPECT_EQ(got.bottom, want.bottom);
  }
}

TEST_F(CameraGeometry, RegionIsStoredPendingAndReadBack) {
  const PylvexModel model = MakeTestModel(PYLVEX_FLAG_ROI_HARDWARE);
  CameraHandle h(Build(model));
  camtest::ImplTest* cam = Impl(h.get());
  unsigned x = 1, y = 1, w = 0, ht = 0;
  EXPECT_EQ(h->get_Roi(&x, &y, &w, &ht), S_OK);
  EXPECT_EQ(x, 0u);
  EXPECT_EQ(y, 0u);
  EXPECT_EQ(w, 640u);
  EXPECT_EQ(ht, 480u);

  ASSERT_EQ(h->put_Roi(100, 50, 200, 100), S_OK);
  EXPECT_TRUE(Pending(h.get()));
  EXPECT_EQ(cam->roiChanges, 1u);
  EXPECT_EQ(h->get_Roi(&x, &y, &w, &ht), S_OK);
  EXPECT_EQ(x, 100u);
  EXPECT_EQ(y, 50u);
  EXPECT_EQ(w, 200u);
  EXPECT_EQ(ht, 100u);
  EXPECT_EQ(h->get_Roi(nullptr, nullptr, &w, nullptr), S_OK);

  // The same region again changes nothing.
  ASSERT_EQ(h->put_Roi(100, 50, 200, 100), S_OK);
  EXPECT_EQ(cam->roiChanges, 1u);

  // The grabber's hook takes it over, aligned to the device's grid.
  const PLRect sensor = cam->PLHlperGetSensorRoi();
  EXPECT_EQ(sensor.left, 100);
  EXPECT_EQ(sensor.right, 300);
  int32_t ow = 0, oh = 0;
  cam->PLHlperGetOutputSize(&ow, &oh);
  EXPECT_EQ(ow, 200);
  EXPECT_EQ(oh, 100);
}

TEST_F(CameraGeometry, DeviceWithoutHardwareRegionReportsNone) {
  CameraHandle h(Build(MakeTestModel(0)));
  ASSERT_EQ(h->put_Roi(100, 50, 200, 100), S_OK);
  const PLRect sensor = Impl(h.get())->PLHlperGetSensorRoi();
  EXPECT_EQ(sensor.left | sensor.top | sensor.right | sensor.bottom, 0);
}

// Stored mirrored in the sensor's rows and read back in them.
TEST_F(CameraGeometry, BottomUpRowsCountTheRegionFromTheBottom) {
  CameraHandle h(Build(MakeTestModel(0)));
  Impl(h.get())->PLHlperBase::upsideDown = true;
  ASSERT_EQ(h->put_Roi(0, 0, 64, 32), S_OK);
  const RoiRect r = Requested(h.get());
  EXPECT_EQ(r.top, 448);
  EXPECT_EQ(r.bottom, 480);
  unsigned y = 1;
  EXPECT_EQ(h->get_Roi(nullptr, &y, nullptr, nullptr), S_OK);
  EXPECT_EQ(y, 448u);
}

TEST_F(CameraGeometry, FinalSizeFollowsRegionBinningAndRotation) {
  PylvexModel model = MakeTestModel(0);
  model.res[0] = PylvexResolution{2048, 1536};
  CameraHandle h(Build(model));
  camtest::ImplTest* cam = Impl(h.get());
  int w = 0, ht = 0;
  ASSERT_EQ(h->get_FinalSize(&w, &ht), S_OK);
  EXPECT_EQ(w, 2048);
  EXPECT_EQ(ht, 1536);
  ASSERT_EQ(h->put_Roi(0, 0, 1024, 768), S_OK);
  cam->PLHlperSetBinning(3);
  ASSERT_EQ(h->get_FinalSize(&w, &ht), S_OK);
  EXPECT_EQ(w, 340);  // 1024 / 3 = 341, bit 0 cleared
  EXPECT_EQ(ht, 256);
  cam->PLHlperSetBinning(0x83);  // the averaging form of 3
  ASSERT_EQ(h->get_FinalSize(&w, &ht), S_OK);
  EXPECT_EQ(w, 340);
  {
    auto pl = cam->helper->Pipeline();
    std::lock_guard<std::mutex> lock(pl->settingsMutex);
    pl->settings.featureFlags |= kFeatureRotate90;
  }
  ASSERT_EQ(h->get_FinalSize(&w, &ht), S_OK);
  EXPECT_EQ(w, 256);
  EXPECT_EQ(ht, 340);
}

TEST_F(CameraGeometry, PreviewIndexChangesOnlyWhileStopped) {
  CameraHandle h(Build(MakeTestModel(0)));
  camtest::ImplTest* cam = Impl(h.get());
  ASSERT_EQ(h->put_Roi(100, 50, 200, 100), S_OK);
  EXPECT_EQ(h->put_eSize(3), E_INVALIDARG);
  EXPECT_EQ(h->put_eSize(0), S_OK);  // the current index leaves the region alone
  EXPECT_EQ(Requested(h.get()).right, 300);

  cam->started.store(true);
  EXPECT_EQ(h->put_eSize(0), E_UNEXPECTED);
  EXPECT_EQ(h->put_eSize(1), E_UNEXPECTED);
  cam->started.store(false);

  ASSERT_EQ(h->put_eSize(1), S_OK);
  EXPECT_EQ(Requested(h.get()).right, 0);
  EXPECT_FALSE(Pending(h.get()));
  int w = 0, ht = 0;
  EXPECT_EQ(h->get_Size(&w, &ht), S_OK);
  EXPECT_EQ(w, 320);

  const struct {
    int w, h;
    HRESULT hr;
    unsigned index;
  } sizes[] = {
      {0, 120, S_OK, 2}, {640, 0, S_OK, 0}, {320, 240, S_OK, 1}, {0, 0, E_INVALIDARG, 1}, {320, 480, E_INVALIDARG, 1}};
  for (const auto& s : sizes) {
    if (s.hr == S_OK) {
      ASSERT_EQ(h->put_eSize(1), S_OK);
    }
    EXPECT_EQ(h->put_Size(s.w, s.h), s.hr) << s.w << "x" << s.h;
    unsigned index = 9;
    EXPECT_EQ(h->get_eSize(&index), S_OK);
    EXPECT_EQ(index, s.index) << s.w << "x" << s.h;
  }
}

TEST_F(CameraGeometry, StillIndexFollowsTheStillCount) {
  CameraHandle one(Build(MakeTestModel(0, 3, 1)));
  IPylvexStillImage* s = nullptr;
  ASSERT_EQ(one->QueryInterface(IID_IPylvexStillImage, reinterpret_cast<void**>(&s)), S_OK);
  EXPECT_EQ(s->put_eStillSize(1), E_INVALIDARG);
  EXPECT_EQ(s->put_eStillSize(0), S_OK);
  EXPECT_EQ(s->put_StillSize(320, 240), E_INVALIDARG);
  EXPECT_EQ(s->get_StillResolution(1, nullptr, nullptr), E_INVALIDARG);

  CameraHandle none(Build(MakeTestModel(0, 1, 0)));
  ASSERT_EQ(none->QueryInterface(IID_IPylvexStillImage, reinterpret_cast<void**>(&s)), S_OK);
  unsigned index = 0;
  EXPECT_EQ(s->get_eStillSize(&index), E_INVALIDARG);
  int w = 0, ht = 0;
  EXPECT_EQ(s->get_StillSize(&w, &ht), E_INVALIDARG);
}

TEST_F(CameraGeometry, SpeedIsLimitedStoredAndHandedToTheDevice) {
  const PylvexModel model = MakeTestModel(0);
  CameraHandle h(Build(model, MakeStore('e')));
  ASSERT_EQ(h->put_Speed(9), S_OK);
  unsigned short s = 0;
  EXPECT_EQ(h->get_Speed(&s), S_OK);
  EXPECT_EQ(s, 3);
  EXPECT_EQ(Reg(camtest::kRegSpeed), 3);
  EXPECT_EQ(Impl(h.get())->Store()->GetText("FrameRate").value_or(""), "3");
  EXPECT_EQ(h->get_MaxSpeed(), 3);

  PylvexModel still = MakeTestModel(0);
  still.maxspeed = 0;
  CameraHandle n(Build(still));
  EXPECT_EQ(n->put_Speed(1), E_UNEXPECTED);
  EXPECT_EQ(n->get_Speed(&s), E_UNEXPECTED);
}

TEST_F(CameraGeometry, SamplingModeGoesToTheDeviceAndTheStore) {
  CameraHandle h(Build(MakeTestModel(PYLVEX_FLAG_BINSKIP_SUPPORTED), MakeStore('e')));
  int m = -1;
  EXPECT_EQ(h->get_Mode(&m), S_OK);
  EXPECT_EQ(m, 1);  // starts in skip mode
  ASSERT_EQ(h->put_Mode(0), S_OK);
  EXPECT_EQ((h->get_Mode(&m), m), 0);
  EXPECT_EQ(Impl(h.get())->Store()->GetText("Skip").value_or(""), "0");
}

TEST_F(CameraGeometry, RegionChangeFromTheDeliveryThreadIsRefusedUnlessGod) {
  for (bool god : {false, true}) {
    CameraHandle h(Build(MakeTestModel(0), MakeStore('e', {}, god)));
    Impl(h.get())->fillBufferThreadId.store(std::this_thread::get_id());
    EXPECT_EQ(h->put_Roi(0, 0, 64, 64), god ? S_OK : E_WRONG_THREAD) << god;
    EXPECT_EQ(Requested(h.get()).right, god ? 64 : 0) << god;
    Impl(h.get())->fillBufferThreadId.store(std::thread::id{});
  }
}

TEST_F(CameraGeometry, ResetResolutionGoesBackToTheDefaultGeometry) {
  CameraHandle h(Build(MakeTestModel(PYLVEX_FLAG_TRIGGER_SOFTWARE)));
  camtest::ImplTest* cam = Impl(h.get());
  std::vector<uint32_t> events;
  {
    std::lock_guard<std::mutex> lock(cam->callbackLock);
    cam->callbacks.eventSink = [](uint32_t e, void* ctx) { static_cast<std::vector<uint32_t>*>(ctx)->push_back(e); };
    cam->callbacks.eventSinkCtx = &events;
  }
  ASSERT_EQ(h->put_eSize(2), S_OK);
  ASSERT_EQ(h->put_Roi(0, 0, 64, 64), S_OK);
  cam->PLHlperSetBinning(2);
  cam->CUsb::triggerMode = 1;
  cam->realTimeOption.store(1);
  cam->ResetResolution();
  unsigned index = 9;
  EXPECT_EQ((h->get_eSize(&index), index), 0u);
  EXPECT_EQ(cam->stillIndex.load(), 0u);
  EXPECT_EQ(Requested(h.get()).right, 0);
  EXPECT_EQ(cam->CUsb::binning, 1);
  EXPECT_EQ(cam->CUsb::triggerMode, 0);
  EXPECT_EQ(cam->realTimeOption.load(), 0u);
  EXPECT_EQ(events, (std::vector<uint32_t>{PYLVEX_EVENT_FACTORY}));
}

TEST_F(CameraGeometry, LevelRangeRectangleMustFollowTheRegionAlignment) {
  CameraHandle h(Build(MakeTestModel(0)));
  unsigned short low[4] = {1, 2, 3, 4}, high[4] = {200, 200, 200, 200};
  const PylvexRect odd = {2, 0, 66, 10};
  const PylvexRect even = {4, 0, 68, 10};
  EXPECT_EQ(h->put_LevelRangeV2(0, &odd, low, high), E_INVALIDARG);
  EXPECT_NE(h->put_LevelRangeV2(0, &even, low, high), E_INVALIDARG);
  unsigned short gl[4] = {}, gh[4] = {};
  EXPECT_EQ(h->get_LevelRangeV2(nullptr, nullptr, gl, gh), S_OK);
  EXPECT_EQ(gl[3], 4);
  EXPECT_EQ(gh[0], 200);
}

}  // namespace
}  // namespace brivo
