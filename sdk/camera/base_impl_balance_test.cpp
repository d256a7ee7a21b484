#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "camera/base_impl.h"
#include "camera/camera_test_support.h"

namespace brivo {
namespace {

using camtest::CameraFixture;
using camtest::CameraHandle;
using camtest::MakeTestModel;

// What the application sees of the one-shot procedures, in arrival order:
// "e<code>" for an event, "tt", "wb" or "bb" for a one-shot callback.
struct Seen {
  std::vector<std::string> order;
  int32_t temperature = 0, tint = 0;
  int32_t gains[3] = {};
  uint16_t offsets[3] = {};
};

void Sink(uint32_t code, void* ctx) { static_cast<Seen*>(ctx)->order.push_back("e" + std::to_string(code)); }
void OnTempTint(int32_t t, int32_t tint, void* ctx) {
  auto* s = static_cast<Seen*>(ctx);
  s->order.push_back("tt");
  s->temperature = t;
  s->tint = tint;
}
void OnGains(const int32_t g[3], void* ctx) {
  auto* s = static_cast<Seen*>(ctx);
  s->order.push_back("wb");
  std::copy(g, g + 3, s->gains);
}
void OnOffsets(const uint16_t o[3], void* ctx) {
  auto* s = static_cast<Seen*>(ctx);
  s->order.push_back("bb");
  std::copy(o, o + 3, s->offsets);
}

// The event and then the callback of one procedure, each exactly once.
void ExpectReportedOnce(const std::vector<std::string>& order, const std::string& event, const std::string& callback) {
  EXPECT_EQ(std::count(order.begin(), order.end(), event), 1) << event;
  EXPECT_EQ(std::count(order.begin(), order.end(), callback), 1) << callback;
  const auto e = std::find(order.begin(), order.end(), event);
  const auto c = std::find(order.begin(), order.end(), callback);
  EXPECT_LT(e, c) << "the event comes before the callback";
}

std::unique_ptr<ConfigStore> RgbGainStore() {
  ConfigStoreParams p;
  p.modelName = "TestCam";
  p.wbTempTint = false;
  return std::make_unique<ConfigStore>(p);
}

class CameraBalance : public CameraFixture {
 protected:
  // A camera marked started with the event sink a start installs, so the
  // one-shot requests run without a stream; frames go through the helper's
  // processing chain by hand.
  IPylvex* Started(const PylvexModel& model, std::unique_ptr<ConfigStore> store = camtest::MakeStore(0)) {
    IPylvex* h = Build(model, std::move(store));
    BaseImpl* c = static_cast<BaseImpl*>(h);
    c->started.store(true);
    std::lock_guard<std::mutex> lock(c->callbackLock);
    c->callbacks.eventSink = Sink;
    c->callbacks.eventSinkCtx = &seen;
    return h;
  }
  void Frame(IPylvex* h) {
    PLHlperBase* helper = Impl(h);
    std::vector<uint8_t> raw(640 * 480, 80);
    std::vector<uint8_t> out(OutputStride(640, 3, 8) * 480);
    ASSERT_EQ(helper->ProcessFrameByte(raw.data(), out.data(), nullptr, nullptr, 0, 0), S_OK);
  }
  static void Stop(IPylvex* h) { static_cast<BaseImpl*>(h)->started.store(false); }

  Seen seen;
};

TEST_F(CameraBalance, OneShotsNeedAStartedCamera) {
  CameraHandle h(Build(MakeTestModel(0)));
  EXPECT_EQ(h->AwbOnce(OnTempTint, nullptr), E_UNEXPECTED);
  EXPECT_EQ(h->AbbOnce(OnOffsets, nullptr), E_UNEXPECTED);
  CameraHandle rgb(Build(MakeTestModel(0), RgbGainStore()));
  EXPECT_EQ(rgb->AwbInit(OnGains, nullptr), E_UNEXPECTED);
  // A monochrome camera has no temperature to find, started or not.
  CameraHandle mono(Build(MakeTestModel(PYLVEX_FLAG_MONO)));
  EXPECT_EQ(mono->AwbOnce(OnTempTint, nullptr), E_NOTIMPL);
}

// Each request reports once: the event first, then the caller's callback,
// on the frame that serves it; later frames report nothing.
TEST_F(CameraBalance, EachOneShotReportsExactlyOnce) {
  CameraHandle h(Started(MakeTestModel(0)));
  ASSERT_EQ(h->put_TempTint(5000, 1100), S_OK);
  ASSERT_EQ(h->AwbOnce(OnTempTint, &seen), S_OK);
  ASSERT_EQ(h->AbbOnce(OnOffsets, &seen), S_OK);
  Frame(h.get());
  Frame(h.get());
  EXPECT_EQ(seen.order.size(), 4u);
  ExpectReportedOnce(seen.order, "e2", "tt");
  ExpectReportedOnce(seen.order, "e8", "bb");
  int32_t t = 0, tint = 0;
  ASSERT_EQ(h->get_TempTint(&t, &tint), S_OK);
  EXPECT_EQ(seen.temperature, t);
  EXPECT_EQ(seen.tint, tint);
  uint16_t bb[3] = {};
  ASSERT_EQ(h->get_BlackBalance(bb), S_OK);
  EXPECT_EQ(seen.offsets[1], bb[1]);

  // A new request reports again, once.
  seen.order.clear();
  ASSERT_EQ(h->AwbOnce(OnTempTint, &seen), S_OK);
  Frame(h.get());
  Frame(h.get());
  EXPECT_EQ(seen.order, (std::vector<std::string>{"e2", "tt"}));
  Stop(h.get());
}

TEST_F(CameraBalance, RgbGainModeReportsTheGainsOnce) {
  CameraHandle h(Started(MakeTestModel(0), RgbGainStore()));
  EXPECT_EQ(h->AwbOnce(OnTempTint, &seen), E_NOTIMPL);
  ASSERT_EQ(h->AwbInit(OnGains, &seen), S_OK);
  Frame(h.get());
  Frame(h.get());
  ASSERT_EQ(seen.order, (std::vector<std::string>{"e6", "wb"}));
  int32_t g[3] = {};
  ASSERT_EQ(h->get_WhiteBalanceGain(g), S_OK);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(seen.gains[c], g[c]);
  Stop(h.get());
}

// Two requests before a frame: one measurement, one report, to the second
// caller. A request refused for its mode still replaces the stored callback.
TEST_F(CameraBalance, ALaterRequestReplacesTheCallback) {
  CameraHandle h(Started(MakeTestModel(0)));
  Seen first;
  ASSERT_EQ(h->AwbOnce(OnTempTint, &first), S_OK);
  ASSERT_EQ(h->AwbOnce(OnTempTint, &seen), S_OK);
  Frame(h.get());
  EXPECT_TRUE(first.order.empty());
  EXPECT_EQ(seen.order, (std::vector<std::string>{"e2", "tt"}));

  EXPECT_EQ(h->AwbInit(OnGains, &first), E_NOTIMPL);  // temperature/tint mode
  const BaseImpl::Callbacks cb = static_cast<BaseImpl*>(h.get())->TakeCallbacks();
  EXPECT_EQ(cb.whiteBalance, OnGains);
  EXPECT_EQ(cb.whiteBalanceCtx, &first);
  Stop(h.get());
}

// Monochrome in RGB-gain mode: the request is taken but never served, so it
// never reports; black balance still does.
TEST_F(CameraBalance, MonochromeAwbInitSucceedsAndNeverReports) {
  CameraHandle h(Started(MakeTestModel(PYLVEX_FLAG_MONO), RgbGainStore()));
  ASSERT_EQ(h->AwbInit(OnGains, &seen), S_OK);
  ASSERT_EQ(h->AbbOnce(OnOffsets, &seen), S_OK);
  Frame(h.get());
  Frame(h.get());
  EXPECT_EQ(seen.order, (std::vector<std::string>{"e8", "bb"}));
  int32_t g[3] = {};
  EXPECT_EQ(h->get_WhiteBalanceGain(g), E_NOTIMPL);
  EXPECT_EQ(h->put_WhiteBalanceGain(g), E_NOTIMPL);
  EXPECT_EQ(h->put_TempTint(6503, 1000), E_NOTIMPL);
  unsigned short init[3] = {256, 256, 256};
  EXPECT_EQ(h->put_InitWBGain(init), E_NOTIMPL);
  Stop(h.get());
}

// The black-balance limit: 256 (not 255) in an 8-bit format, the raw range
// in a wide one; a monochrome camera takes only three equal offsets.
TEST_F(CameraBalance, BlackBalanceLimitFollowsTheCurrentFormat) {
  CameraHandle h(Build(MakeTestModel(PYLVEX_FLAG_RAW12)));
  const auto put = [&](unsigned short r, unsigned short g, unsigned short b) {
    unsigned short v[3] = {r, g, b};
    return h->put_BlackBalance(v);
  };
  EXPECT_EQ(put(256, 0, 256), S_OK);
  EXPECT_EQ(put(0, 257, 0), E_INVALIDARG);
  ASSERT_EQ(h->put_Option(PYLVEX_OPTION_PIXEL_FORMAT, kFormatRaw12), S_OK);
  EXPECT_EQ(put(4096, 4096, 4096), S_OK);
  EXPECT_EQ(put(4097, 0, 0), E_INVALIDARG);
  ASSERT_EQ(h->put_Option(PYLVEX_OPTION_PIXEL_FORMAT, kFormatRaw8), S_OK);
  EXPECT_EQ(put(257, 0, 0), E_INVALIDARG);
  unsigned short got[3] = {};
  ASSERT_EQ(h->get_BlackBalance(got), S_OK);
  EXPECT_EQ(got[0], 4096) << "refused values change nothing";
  EXPECT_EQ(h->put_BlackBalance(nullptr), E_POINTER);
  EXPECT_EQ(h->get_BlackBalance(nullptr), E_POINTER);

  CameraHandle mono(Build(MakeTestModel(PYLVEX_FLAG_MONO)));
  unsigned short same[3] = {5, 5, 5}, differ[3] = {5, 6, 5};
  EXPECT_EQ(mono->put_BlackBalance(same), S_OK);
  EXPECT_EQ(mono->put_BlackBalance(differ), E_INVALIDARG);
}

}  // namespace
}  // namespace brivo
