// UVC cameras through the V4L2 layer against the emulated camera's node opened in this process: listed as
// cameras of the UVC family, frames in the bitmap layout through the engine, a size change while running,
// the white balance and exposure interfaces reaching the camera's controls, and an unplugged camera.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "capdeck/capdeck.h"
#include "capdeck/videoprocamp.hpp"
#include "frame.h"
#include "test_util.h"
#include "testing/alloc_scope.h"
#include "testing/scene.h"
#include "uvc.h"
#include "uvc_test_support.h"

using namespace capdeck_test;
using brivo::testing::UvcDevice;
using brivo::testing::UvcFrameFormat;
using brivo::testing::UvcPixelFormat;
using brivo::testing::UvcV4l2Node;

// Counts the allocations of at least a frame's bytes while a test asks, to show that streaming makes no
// frame buffers (the emulated camera's own work is left out). Under the sanitizers operator new is theirs
// and nothing is counted.
namespace {
[[maybe_unused]] std::atomic<size_t> g_countFrom{SIZE_MAX};
[[maybe_unused]] std::atomic<long> g_bigNews{0};
}  // namespace
#if defined(BRIVO_SANITIZE_ADDRESS) || defined(BRIVO_SANITIZE_THREAD)
#define CAPDECK_COUNTS_NEW 0
#else
#define CAPDECK_COUNTS_NEW 1
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
  if (n >= g_countFrom.load(std::memory_order_relaxed) && brivo::testing::t_uncountedDepth == 0) g_bigNews.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#endif

namespace {

constexpr uint8_t kPu = 2, kCt = 1;
constexpr unsigned kMsgError = 2138;  // the default slot of CAPDECK_MSG_ERROR

// One emulated camera at /dev/video7, the only UVC node the library sees while the rig lives.
struct Rig {
  explicit Rig(std::vector<UvcFrameFormat> formats = {}) : device(std::make_shared<UvcDevice>(0x1E4E, 0x0100)) {
    if (!formats.empty()) device->SetFormats(formats);
    node = std::make_shared<UvcV4l2Node>(device, UvcV4l2Node::Options{});
    system.list = [] { return std::vector<capdeck::UvcNodeEntry>{{"/dev/video7", "HD USB Camera"}}; };
    system.open = nodeOpener(node);
    capdeck::SetUvcSystem(&system);
  }
  ~Rig() {
    capdeck_stop(h);
    capdeck::SetUvcSystem(nullptr);
  }
  HCAPDECK Open() {
    CapdeckDeviceEntry e{u"/dev/video7", u"HD USB Camera", CAPDECK_KIND_CAMERA, CAPDECK_FAMILY_UVC, nullptr};
    return h = capdeck_device(kFrame, kView, &e);
  }
  template <typename T>
  T* Interface(const PylvexGuid& iid) {
    return static_cast<T*>(capdeck_get_interface(h, &iid));
  }
  std::shared_ptr<UvcDevice> device;
  std::shared_ptr<UvcV4l2Node> node;
  capdeck::UvcSystem system;
  HCAPDECK h = nullptr;
};

std::vector<uint8_t> Grab(HCAPDECK h) {
  int w = 0, hh = 0;
  capdeck_video_size(h, &w, &hh);
  std::vector<uint8_t> dib(40 + static_cast<size_t>(capdeck::StrideOf(w, 24)) * static_cast<size_t>(hh));
  CapdeckGrabInfo info{};
  if (!capdeck_grabber(h, dib.data(), &info, dib.size(), CAPDECK_FORMAT_RGB24, 0, 0, 0, 0, 0)) dib.clear();
  return dib;
}

}  // namespace

TEST(CapdeckUvc, ANodeIsListedAsAUvcCameraAndOnlyListedNodesOpen) {
  Rig rig;
  std::vector<CapdeckDeviceInfo> all(64);
  all.resize(static_cast<size_t>(capdeck_device_list(all.data(), static_cast<int>(all.size()))));
  const auto it = std::find_if(all.begin(), all.end(), [](const CapdeckDeviceInfo& d) {
    return std::u16string(d.id) == u"/dev/video7";
  });
  ASSERT_NE(it, all.end());
  EXPECT_EQ(std::u16string(it->name), u"HD USB Camera");
  EXPECT_EQ(it->kind, CAPDECK_KIND_CAMERA);
  EXPECT_EQ(it->family, CAPDECK_FAMILY_UVC);
  // A path the list does not hold is never opened, whatever it names.
  CapdeckDeviceEntry other{u"/dev/video0", u"", CAPDECK_KIND_CAMERA, CAPDECK_FAMILY_UVC, nullptr};
  EXPECT_EQ(capdeck_device(kFrame, kView, &other), nullptr);
  EXPECT_EQ(rig.node->OpenFiles(), 0);
}

TEST(CapdeckUvc, FramesArriveBottomUpWithPaddedRowsAndTrueColoursAndASizeChangeRestartsTheStream) {
  Poster post;
  // 318 pixels of 3 bytes make a row of 954 bytes, padded to 956.
  Rig rig({{UvcPixelFormat::kYuyv, 318, 240, 30}, {UvcPixelFormat::kYuyv, 160, 120, 30}});
  ASSERT_TRUE(rig.Open());
  CapdeckCapability* caps = nullptr;
  ASSERT_EQ(capdeck_get_capability(rig.h, &caps), 2);
  EXPECT_EQ(caps[0].width, 318);
  EXPECT_EQ(caps[1].height, 120);
  capdeck_free_capability(caps);
  ASSERT_GE(capdeck_start(rig.h, nullptr), 0);
  EXPECT_EQ(capdeck_get_state(rig.h), CAPDECK_STATE_PREVIEW);
  ASSERT_TRUE(post.WaitFor(kMsgFrame, 3));
  const std::vector<uint8_t> dib = Grab(rig.h);
  ASSERT_EQ(dib.size(), 40u + 956u * 240u);
  const auto* head = reinterpret_cast<const CapdeckBitmapHeader*>(dib.data());
  EXPECT_EQ(head->biWidth, 318);
  EXPECT_EQ(head->biHeight, 240);
  // Each saturated patch of the chart where it lies in the picture: line y is row 239 - y of the bitmap.
  int checked = 0;
  for (const auto& p : brivo::testing::Scene::ChartPatches()) {
    if (std::max({p.r, p.g, p.b}) - std::min({p.r, p.g, p.b}) < 120) continue;
    const int x = static_cast<int>((p.x0 + p.x1) / 2 * 318), y = static_cast<int>((p.y0 + p.y1) / 2 * 240);
    const uint8_t* px = dib.data() + 40 + 956u * static_cast<size_t>(239 - y) + 3u * static_cast<size_t>(x);
    EXPECT_NEAR(px[0], p.b, 12) << x << "," << y;
    EXPECT_NEAR(px[1], p.g, 12) << x << "," << y;
    EXPECT_NEAR(px[2], p.r, 12) << x << "," << y;
    ++checked;
  }
  EXPECT_GT(checked, 0);

  const size_t sized = post.Count(kMsgSize);
  ASSERT_GE(capdeck_put_esize(rig.h, 1, 0), 0);
  ASSERT_TRUE(post.WaitFor(kMsgSize, sized + 1));
  const size_t before = post.Count(kMsgFrame);
  ASSERT_TRUE(post.WaitFor(kMsgFrame, before + 3));
  int w = 0, h = 0;
  ASSERT_TRUE(capdeck_video_size(rig.h, &w, &h));
  EXPECT_EQ(w, 160);
  EXPECT_EQ(h, 120);
  EXPECT_EQ(Grab(rig.h).size(), 40u + 480u * 120u);
  EXPECT_LT(capdeck_put_esize(rig.h, 2, 0), 0);
}

// The frames a stream fills are made when it starts or changes size: once it runs, none is made per frame.
// Not built under the sanitizers: nothing is counted there, and a skipped test fails the stream run.
#if CAPDECK_COUNTS_NEW
TEST(CapdeckUvc, AStreamMakesItsFramesWhenItStartsAndNoneWhileItRuns) {
  Poster post;
  Rig rig({{UvcPixelFormat::kYuyv, 318, 240, 60}, {UvcPixelFormat::kYuyv, 640, 480, 60}});
  ASSERT_TRUE(rig.Open());
  for (const int size : {0, 1}) {
    SCOPED_TRACE(size);
    const size_t frame = static_cast<size_t>(capdeck::StrideOf(size ? 640 : 318, 24)) * (size ? 480 : 240);
    if (size) ASSERT_GE(capdeck_put_esize(rig.h, 1, 0), 0);
    else ASSERT_GE(capdeck_start(rig.h, nullptr), 0);
    // The first frames of the size settle the buffers in flight; count over the ones after them.
    ASSERT_TRUE(post.WaitFor(kMsgFrame, post.Count(kMsgFrame) + 5));
    g_bigNews = 0;
    g_countFrom = frame;
    ASSERT_TRUE(post.WaitFor(kMsgFrame, post.Count(kMsgFrame) + 20));
    g_countFrom = SIZE_MAX;
    EXPECT_EQ(g_bigNews.load(), 0);
  }
}
#endif

TEST(CapdeckUvc, WhiteBalanceThroughEitherInterfaceReachesTheCameraControls) {
  Rig rig;
  ASSERT_TRUE(rig.Open());
  auto* own = rig.Interface<IVideoProcAmp>(IID_IVideoProcAmp);
  auto* amp = rig.Interface<IAMVideoProcAmp>(IID_IAMVideoProcAmp);
  ASSERT_TRUE(own && amp);
  long lo = 0, hi = 0, step = 0, def = 0, caps = 0;
  ASSERT_EQ(own->getRange_WhiteBalance(&lo, &hi, &step, &def, &caps), S_OK);
  EXPECT_EQ(lo, 2800);
  EXPECT_EQ(hi, 6500);
  EXPECT_EQ(def, 4600);
  EXPECT_EQ(caps, kVideoProcAmpAuto | kVideoProcAmpManual);
  long value = 0, flags = 0;
  ASSERT_EQ(amp->Get(kVideoProcAmpWhiteBalance, &value, &flags), S_OK);
  EXPECT_EQ(flags, kVideoProcAmpAuto);  // the camera starts in automatic white balance

  // Manual takes the temperature and turns the automatic switch off; automatic turns it on again.
  ASSERT_EQ(amp->Set(kVideoProcAmpWhiteBalance, 5000, kVideoProcAmpManual), S_OK);
  EXPECT_EQ(rig.device->Current(kPu, 0x0B), 0);
  EXPECT_EQ(rig.device->Current(kPu, 0x0A), 5000);
  ASSERT_EQ(own->get_WhiteBalance(&value, &flags), S_OK);
  EXPECT_EQ(value, 5000);
  EXPECT_EQ(flags, kVideoProcAmpManual);
  ASSERT_EQ(own->put_WhiteBalance(4600, kVideoProcAmpAuto), S_OK);
  EXPECT_EQ(rig.device->Current(kPu, 0x0B), 1);
  ASSERT_EQ(amp->Get(kVideoProcAmpWhiteBalance, &value, &flags), S_OK);
  EXPECT_EQ(flags, kVideoProcAmpAuto);

  // Refused without touching the camera: outside the range, no mode or both, another property, null outputs.
  rig.device->ClearLog();
  EXPECT_EQ(own->put_WhiteBalance(2799, kVideoProcAmpManual), E_INVALIDARG);
  EXPECT_EQ(own->put_WhiteBalance(6501, kVideoProcAmpManual), E_INVALIDARG);
  EXPECT_EQ(own->put_WhiteBalance(5000, 0), E_INVALIDARG);
  EXPECT_EQ(own->put_WhiteBalance(5000, kVideoProcAmpAuto | kVideoProcAmpManual), E_INVALIDARG);
  EXPECT_EQ(amp->Set(0, 10, kVideoProcAmpManual), E_NOTIMPL);
  EXPECT_EQ(own->get_WhiteBalance(nullptr, &flags), E_POINTER);
  for (const auto& e : rig.device->Log()) EXPECT_NE(e.request, 0x01) << "a set reached the camera";
  EXPECT_EQ(rig.device->Current(kPu, 0x0A), 5000);
  own->Release();
  amp->Release();
}

TEST(CapdeckUvc, TheCameraControlGivesTheExposureAsPowersOfTwoSeconds) {
  Rig rig;
  ASSERT_TRUE(rig.Open());
  auto* cc = rig.Interface<IAMCameraControl>(IID_IAMCameraControl);
  ASSERT_TRUE(cc);
  rig.device->SetCurrent(kCt, 0x04, 156);  // 15.6 ms: 2^-6 s
  long value = 0, flags = 0;
  ASSERT_EQ(cc->Get(kCameraControlExposure, &value, &flags), S_OK);
  EXPECT_EQ(value, -6);
  ASSERT_EQ(cc->Set(kCameraControlExposure, -5, kCameraControlManual), S_OK);  // 1/32 s
  EXPECT_EQ(rig.device->Current(kCt, 0x04), 313);
  EXPECT_EQ(rig.device->Current(kCt, 0x02), 1);  // manual exposure
  ASSERT_EQ(cc->Get(kCameraControlExposure, &value, &flags), S_OK);
  EXPECT_EQ(value, -5);
  EXPECT_EQ(flags, kCameraControlManual);
  EXPECT_EQ(cc->Get(kVideoProcAmpWhiteBalance, &value, &flags), E_NOTIMPL);
  cc->Release();
}

TEST(CapdeckUvc, AnUnpluggedCameraEndsItsStreamWithAnError) {
  Poster post;
  Rig rig({{UvcPixelFormat::kYuyv, 160, 120, 30}});
  ASSERT_TRUE(rig.Open());
  ASSERT_GE(capdeck_start(rig.h, nullptr), 0);
  ASSERT_TRUE(post.WaitFor(kMsgFrame, 1));
  rig.node->Unplug();
  ASSERT_TRUE(post.WaitFor(kMsgError, 1));
  EXPECT_EQ(post.Of(kMsgError)[0].window, kView);
  capdeck_stop(rig.h);
  rig.h = nullptr;
  EXPECT_EQ(rig.node->OpenFiles(), 0);
}
