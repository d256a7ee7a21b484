// The source handles over the synthetic cameras: states, frames and their messages, stills, grabs with the
// overlays, the families' properties.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "capdeck/capdeck.h"
#include "frame.h"
#include "test_util.h"
#include "testing/mounted_folder.h"

using namespace capdeck_test;

namespace {

// Opens a synthetic camera and stops it on leaving the scope, also when an ASSERT returns early.
// Tests declare it after the Poster, so it goes first and no message is posted to a Poster already
// gone.
struct Source {
  explicit Source(const std::u16string& id, int family = CAPDECK_FAMILY_UVC) : h(OpenSynthetic(id, family)) {}
  ~Source() { capdeck_stop(h); }
  HCAPDECK h;
};

// Reads the whole frame, or the still, as a DIB; the zero rectangle means no cropping. An empty
// vector says that the grab was refused. The buffer is a 40-byte header plus padded rows: 320 ×
// 240 at 24 bits takes 40 + 960 × 240 = 230440 bytes.
std::vector<uint8_t> Grab(HCAPDECK h, int format, bool still = false) {
  int w = 0, hh = 0;
  if (still) capdeck_stillimage_size(h, &w, &hh);
  else capdeck_video_size(h, &w, &hh);
  const int bits = format == CAPDECK_FORMAT_RGB48 ? 48 : 24;
  std::vector<uint8_t> dib(40 + static_cast<size_t>(capdeck::StrideOf(w, bits)) * static_cast<size_t>(hh));
  CapdeckGrabInfo info{};
  if (!capdeck_grabber(h, dib.data(), &info, dib.size(), format, still, 0, 0, 0, 0)) dib.clear();
  return dib;
}

// A DIB with positive height stores its bottom row first, hence the subtraction: in 240 rows, y =
// 118 is stored row 121. At 24 bits the bytes found there are blue, green, red. The vector must
// not be empty, as the header is read first.
const uint8_t* Pixel(const std::vector<uint8_t>& dib, int x, int y) {
  const auto* h = reinterpret_cast<const CapdeckBitmapHeader*>(dib.data());
  return dib.data() + 40 + static_cast<size_t>(capdeck::StrideOf(h->biWidth, h->biBitCount)) * (h->biHeight - 1 - y) +
         (h->biBitCount / 8) * x;
}

}  // namespace

TEST(CapdeckEngine, StartPreviewsAndPostsEveryFrameWithTheSizeOnce) {
  Poster post;
  Source s(u"synthetic:uvc;fps=200;size=320x240");
  ASSERT_TRUE(s.h);
  EXPECT_EQ(capdeck_get_state(s.h), CAPDECK_STATE_NONE);
  EXPECT_FALSE(capdeck_fpreviewing(s.h));
  ASSERT_GE(capdeck_start(s.h, nullptr), 0);
  EXPECT_EQ(capdeck_get_state(s.h), CAPDECK_STATE_PREVIEW);
  EXPECT_TRUE(capdeck_fpreviewing(s.h));
  EXPECT_TRUE(capdeck_fsource(s.h));
  ASSERT_TRUE(post.WaitFor(kMsgFrame, 10));
  // Ten frames of one size bring one size message, since Process posts it only when the size
  // differs from the last frame's. It precedes the frame message, so it has arrived by now.
  EXPECT_EQ(post.Count(kMsgSize), 1u);
  for (const Posted& p : post.Of(kMsgFrame)) EXPECT_EQ(p.window, kView);
  int w = 0, h = 0;
  ASSERT_TRUE(capdeck_video_size(s.h, &w, &h));
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 240);
  EXPECT_TRUE(capdeck_can_grabber(s.h, CAPDECK_FORMAT_RGB24));
  EXPECT_FALSE(capdeck_can_grabber(s.h, CAPDECK_FORMAT_RGB48));
  char16_t frames[32], rate[32];
  ASSERT_GE(capdeck_get_property(s.h, frames, rate), 0);
  EXPECT_NE(frames[0], 0);
}

TEST(CapdeckEngine, NullAndStaleHandlesAnswerFailureAndDoNothing) {
  EXPECT_LT(capdeck_start(nullptr, nullptr), 0);
  EXPECT_EQ(capdeck_get_state(nullptr), CAPDECK_STATE_NONE);
  EXPECT_FALSE(capdeck_fcapturing(nullptr));
  HCAPDECK h = OpenSynthetic(u"synthetic:uvc;size=64x48");
  capdeck_stop(h);
  EXPECT_LT(capdeck_start(h, nullptr), 0);  // ended: refused, not touched
  EXPECT_FALSE(capdeck_video_size(h, nullptr, nullptr));
  CapdeckDeviceEntry none{u"nothing", u"", CAPDECK_KIND_CAMERA, 0, nullptr};
  EXPECT_EQ(capdeck_device(kFrame, kView, &none), nullptr);  // no UVC layer knows it
}

TEST(CapdeckEngine, StillRequestPostsTheTypeAndGrabsAtTheStillSize) {
  Poster post;
  Source s(u"synthetic:kfa;fps=100;size=320x240", CAPDECK_FAMILY_KFA);
  ASSERT_GE(capdeck_start(s.h, nullptr), 0);
  ASSERT_TRUE(post.WaitFor(kMsgFrame, 1));
  ASSERT_TRUE(capdeck_grabber_stillimage(s.h, 2));
  ASSERT_TRUE(post.WaitFor(kMsgStill, 1));
  // The type given to the request comes back in the message: RequestStill keeps it until OnStill
  // posts it.
  EXPECT_EQ(post.Of(kMsgStill)[0].lParam, 2);
  int w = 0, h = 0;
  ASSERT_TRUE(capdeck_stillimage_size(s.h, &w, &h));
  // The still is far wider than the 320-pixel live picture, so this width tells the still from the
  // newest frame.
  EXPECT_EQ(w, 2592);
  const std::vector<uint8_t> dib = Grab(s.h, CAPDECK_FORMAT_RGB24, true);
  ASSERT_FALSE(dib.empty());
  EXPECT_EQ(reinterpret_cast<const CapdeckBitmapHeader*>(dib.data())->biWidth, 2592);
  EXPECT_FALSE(capdeck_grabber_stillimage(s.h, 4));  // types are 0 to 3
}

TEST(CapdeckEngine, CaptureFormatsGiveWideAndRawFrames) {
  Poster post;
  Source s(u"synthetic:uvc;fps=100;size=64x48");
  ASSERT_GE(capdeck_start(s.h, nullptr), 0);
  ASSERT_GE(capdeck_put_capture(s.h, CAPDECK_FORMAT_RGB48), 0);
  // A frame already parked or in work may still have the old format, so three more than those seen
  // are awaited before the check.
  const size_t seen = post.Count(kMsgFrame);
  ASSERT_TRUE(post.WaitFor(kMsgFrame, seen + 3));
  EXPECT_TRUE(capdeck_can_grabber(s.h, CAPDECK_FORMAT_RGB48));
  const std::vector<uint8_t> wide = Grab(s.h, CAPDECK_FORMAT_RGB48);
  ASSERT_FALSE(wide.empty());
  EXPECT_EQ(reinterpret_cast<const CapdeckBitmapHeader*>(wide.data())->biBitCount, 48);
  ASSERT_GE(capdeck_put_capture(s.h, CAPDECK_FORMAT_RAW), 0);
  ASSERT_TRUE(post.WaitFor(kMsgFrame, post.Count(kMsgFrame) + 3));
  EXPECT_TRUE(capdeck_can_grabber(s.h, CAPDECK_FORMAT_RAW));
  EXPECT_TRUE(capdeck_can_grabber(s.h, CAPDECK_FORMAT_RGB24));  // the preview stays a picture
  EXPECT_LT(capdeck_put_capture(s.h, 3), 0);
}

TEST(CapdeckEngine, MarkerIsDrawnIntoThePreviewAndIntoGrabsOnlyWhenCapturedAfter) {
  Poster post;
  Source s(u"synthetic:uvc;fps=100;size=320x240");
  MarkerGeo cross{1, 0x0000FF, 0, 50, 50, 0, 0, 0, 0, 0};  // a red cross through the centre
  ASSERT_GE(capdeck_put_markergeo(s.h, &cross), 0);
  ASSERT_GE(capdeck_start(s.h, nullptr), 0);
  ASSERT_TRUE(post.WaitFor(kMsgFrame, 3));
  // The call without a buffer gives the size to allocate, the second one fills it.
  std::vector<uint8_t> preview(capdeck_copy_preview(s.h, nullptr, 0));
  ASSERT_GT(preview.size(), 40u);
  ASSERT_EQ(capdeck_copy_preview(s.h, preview.data(), preview.size()), preview.size());
  // The horizontal line at the centre, left of the middle (away from the moving square).
  auto red = [](const std::vector<uint8_t>& dib) {
    // The centre line lies at y = 120; two rows are allowed on each side for its exact placing,
    // and the limits leave room for blended edges. Index 2 is red and 0 is blue.
    for (int y = 118; y <= 122; ++y)
      if (Pixel(dib, 100, y)[2] > 200 && Pixel(dib, 100, y)[0] < 60 && Pixel(dib, 100, y)[1] < 60) return true;
    return false;
  };
  EXPECT_TRUE(red(preview));
  marker_set_captureafter(0);
  EXPECT_FALSE(red(Grab(s.h, CAPDECK_FORMAT_RGB24)));
  marker_set_captureafter(1);
  EXPECT_TRUE(red(Grab(s.h, CAPDECK_FORMAT_RGB24)));
  // This setting belongs to the library, not to the handle, so the test puts it back to 0 for
  // those that follow.
  marker_set_captureafter(0);
  const uint64_t moved = capdeck_markergeo_move(s.h, 60, -3);
  // Two signed numbers share the result, x in the low 32 bits and y in the high ones; the casts
  // restore the sign of -3.
  EXPECT_EQ(static_cast<int32_t>(moved & 0xFFFFFFFF), 50);  // at most half the frame
  EXPECT_EQ(static_cast<int32_t>(moved >> 32), -3);
}

TEST(CapdeckEngine, WatermarkMovesAndTurnsAndIsGoneWithoutAnImage) {
  Source s(u"synthetic:uvc;size=64x48");
  EXPECT_FALSE(capdeck_water_can(s.h));
  std::vector<uint8_t> dib(40 + 8 * 4 * 8, 0x80);
  auto* h = reinterpret_cast<CapdeckBitmapHeader*>(dib.data());
  std::memset(h, 0, 40);
  h->biSize = 40;
  h->biWidth = 8;
  h->biHeight = 8;
  h->biPlanes = 1;
  h->biBitCount = 32;
  ASSERT_GE(capdeck_set_water(s.h, dib.data()), 0);
  EXPECT_TRUE(capdeck_water_can(s.h));
  // A move by nothing reads the position. Moves are relative, so the next one is checked against
  // this start and not against fixed numbers.
  const uint64_t at = capdeck_water_move(s.h, 0, 0);
  const uint64_t after = capdeck_water_move(s.h, -20, 5);
  EXPECT_EQ(static_cast<int32_t>(after & 0xFFFFFFFF), static_cast<int32_t>(at & 0xFFFFFFFF) - 20);
  EXPECT_EQ(static_cast<int32_t>(after >> 32), static_cast<int32_t>(at >> 32) + 5);
  EXPECT_EQ(capdeck_water_rotate(s.h, 45000), 45000);
  // Turns add up, in thousandths: 45000 and then -45000 ends at 0.
  EXPECT_EQ(capdeck_water_rotate(s.h, -45000), 0);
  ASSERT_GE(capdeck_set_water(s.h, nullptr), 0);
  EXPECT_FALSE(capdeck_water_can(s.h));
  // h points into dib, so this changes the same image to a depth that is refused.
  h->biBitCount = 8;
  EXPECT_LT(capdeck_set_water(s.h, dib.data()), 0);
}

TEST(CapdeckEngine, FamilyPropertiesKeepTheirRangesAndReachThePicture) {
  Poster post;
  Source kfb40(u"synthetic:kfb:40;size=64x48", CAPDECK_FAMILY_KFB);
  int v = 0, lo = 0, hi = 0, def = 0;
  ASSERT_GE(capdeck_get_kfb(kfb40.h, 20, &v), 0);
  EXPECT_EQ(v, 40);
  ASSERT_GE(capdeck_range_kfb(kfb40.h, 35, &lo, &hi, &def), 0);
  // The limits are packed in bytes: 4 in the lowest, 3 in the next. The 4 × 3 = 12 cells are
  // numbered from 0, so 11 is the last one accepted.
  EXPECT_EQ(hi & 0xFF, 4);
  EXPECT_EQ((hi >> 8) & 0xFF, 3);
  EXPECT_GE(capdeck_put_kfb(kfb40.h, 35, 11), 0);
  EXPECT_LT(capdeck_put_kfb(kfb40.h, 35, 12), 0);  // 4 × 3 cells
  EXPECT_LT(capdeck_put_kfb(kfb40.h, 20, 3), 0);   // the sub-model is read-only
  EXPECT_LT(capdeck_get_kfa(kfb40.h, 12, &v), 0);  // another family's
  // Older Kfb gains: each byte in its own bounds.
  EXPECT_GE(capdeck_put_kfb(kfb40.h, 14, 40 * 256 + 30), 0);
  // The upper byte is 40 in both calls, so it is the lower byte that decides: 30 is taken and 64
  // is beyond its bound.
  EXPECT_LT(capdeck_put_kfb(kfb40.h, 14, 40 * 256 + 64), 0);

  Source kfa(u"synthetic:kfa;fps=100;size=64x48", CAPDECK_FAMILY_KFA);
  ASSERT_GE(capdeck_start(kfa.h, nullptr), 0);
  ASSERT_GE(capdeck_put_kfa(kfa.h, 3, 1), 0);
  // A value set by the family's number has to show in the general getter too, so both roads reach
  // one setting.
  EXPECT_EQ(capdeck_get_flip(kfa.h), 1);
  ASSERT_GE(capdeck_put_kfa(kfa.h, 1, 1), 0);
  EXPECT_EQ(capdeck_get_chrome(kfa.h), 1);
  ASSERT_TRUE(post.WaitFor(kMsgFrame, post.Count(kMsgFrame) + 3));
  const std::vector<uint8_t> grey = Grab(kfa.h, CAPDECK_FORMAT_RGB24);
  const uint8_t* p = Pixel(grey, 20, 10);
  EXPECT_EQ(p[0], p[1]);
  EXPECT_EQ(p[1], p[2]);
}

TEST(CapdeckEngine, FrameHooksChangeWhatIsShown) {
  Poster post;
  Source s(u"synthetic:uvc;fps=100;size=64x48");
  auto hook = [](void*, void* pixels, int w, int h, int) {
    std::memset(pixels, 0, static_cast<size_t>(capdeck::StrideOf(w, 24)) * h);
  };
  ASSERT_GE(capdeck_reg_frame_pre(s.h, 1, hook, nullptr), 0);
  ASSERT_GE(capdeck_start(s.h, nullptr), 0);
  ASSERT_TRUE(post.WaitFor(kMsgFrame, 3));
  std::vector<uint8_t> preview(capdeck_copy_preview(s.h, nullptr, 0));
  capdeck_copy_preview(s.h, preview.data(), preview.size());
  EXPECT_EQ(Pixel(preview, 10, 10)[1], 0);
  // Hooks work on the converted copy and not on the incoming frame, and with captureafter at 0
  // this grab reads the frame.
  EXPECT_NE(Pixel(Grab(s.h, CAPDECK_FORMAT_RGB24), 10, 10)[1], 0);  // the frame itself is as it came
  ASSERT_GE(capdeck_reg_frame_pre(s.h, 0, hook, nullptr), 0);
}

TEST(CapdeckEngine, ChangingTheFrameCallbackWaitsForACallInFlight) {
  // The callback holds the frame thread until released.
  struct Held {
    std::mutex lock;  // guards the fields
    std::condition_variable changed;
    bool inside = false, release = false;
  } held;
  CapdeckFrameFn callback = [](void* ctx, const void*, int, int, int) {
    auto* h = static_cast<Held*>(ctx);
    std::unique_lock<std::mutex> l(h->lock);
    h->inside = true;
    h->changed.notify_all();
    // release stays true once set, so later calls pass straight through.
    h->changed.wait(l, [h] { return h->release; });
  };
  Poster post;
  // held is declared before the Source, so it outlives the frame thread that uses it.
  ASSERT_GE(capdeck_init(callback, &held), 0);
  Source s(u"synthetic:uvc;fps=100;size=64x48");
  ASSERT_GE(capdeck_start(s.h, nullptr), 0);
  {
    std::unique_lock<std::mutex> l(held.lock);
    ASSERT_TRUE(held.changed.wait_for(l, std::chrono::minutes(1), [&] { return held.inside; }));
  }
  std::atomic<bool> changed{false};
  // The change needs a thread of its own: it blocks until the callback returns, and the release
  // comes from this one.
  std::thread program([&] {
    capdeck_init(nullptr, nullptr);
    changed.store(true);
  });
  // While the call is in flight the change does not return (the program could free the context under it).
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // The wait above gives a change that does not block the time to come back. A slow machine can
  // hide such a change but cannot make a correct one fail.
  EXPECT_FALSE(changed.load());
  {
    std::lock_guard<std::mutex> l(held.lock);
    held.release = true;
  }
  held.changed.notify_all();
  program.join();
  EXPECT_TRUE(changed.load());
}

TEST(CapdeckEngine, GreyCalibrationPostsTheMeanToItsWindowUntilStopped) {
  Poster post;
  Source s(u"synthetic:uvc;fps=100;size=64x48");
  void* const dialog = reinterpret_cast<void*>(0x30);
  const CapdeckRect r{0, 40, 64, 48};  // the grey ramp
  ASSERT_GE(capdeck_put_greycalibration(s.h, &r, dialog, 2135), 0);
  ASSERT_GE(capdeck_start(s.h, nullptr), 0);
  ASSERT_TRUE(post.WaitFor(2135, 2));
  const Posted p = post.Of(2135)[0];
  EXPECT_EQ(p.window, dialog);
  EXPECT_GT(p.wParam, 100000u);  // about 127 × 1000
  EXPECT_LT(p.wParam, 160000u);
  const CapdeckRect none{0, 0, 0, 0};
  // An empty rectangle stops the posting.
  capdeck_put_greycalibration(s.h, &none, nullptr, 0);
}

TEST(CapdeckEngine, DeviceListShowsTheSyntheticCamerasOnlyWhenAsked) {
  std::vector<CapdeckDeviceInfo> list(32);
  capdeck_enable_synthetic(0);
  // Real cameras may be attached, so the difference between the lists is tested, not their length.
  const int before = capdeck_device_list(list.data(), 32);
  capdeck_enable_synthetic(1);
  const int after = capdeck_device_list(list.data(), 32);
  capdeck_enable_synthetic(0);
  EXPECT_EQ(after - before, 5);
  bool kfc = false;
  for (int i = 0; i < after; ++i) kfc = kfc || (list[static_cast<size_t>(i)].family == CAPDECK_FAMILY_KFC);
  EXPECT_TRUE(kfc);
}

TEST(CapdeckSettings, AChangeReplacesTheFileWholeOrLeavesItAndSaysSo) {
  MarkerGeo geo{};
  marker_get_markergeo(&geo);
  // A folder can refuse a write in two ways, for lack of space or of permission; both must end
  // alike.
  for (const bool readOnly : {false, true}) {
    SCOPED_TRACE(readOnly ? "read-only" : "full");
    MountedFolder folder;
    if (!folder.ok()) GTEST_SKIP() << folder.why.toStdString();
    const std::string path = folder.file("capdeck.ini").toStdString();
    capdeck_set_settings_file(path.c_str());
    geo.type = 3;
    geo.colour = 0x00FF00;
    marker_set_markergeo(&geo);
    EXPECT_EQ(capdeck_settings_saved(), 1);
    QFile written(QString::fromStdString(path));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray before = written.readAll();
    written.close();
    EXPECT_TRUE(before.contains("geo.type=3"));
    // Read again, the file gives what was set.
    capdeck_set_settings_file(path.c_str());
    MarkerGeo back{};
    marker_get_markergeo(&back);
    EXPECT_EQ(back.type, 3);
    EXPECT_EQ(back.colour, 0x00FF00u);
    // A folder that takes no write: the change holds, the old file stays whole, and the library says so.
    ASSERT_TRUE(readOnly ? folder.makeReadOnly() : folder.fill());
    // Any type other than the 3 in the file will do: memory and file must differ from here on.
    back.type = 1;
    marker_set_markergeo(&back);
    EXPECT_EQ(capdeck_settings_saved(), 0);
    MarkerGeo now{};
    marker_get_markergeo(&now);
    EXPECT_EQ(now.type, 1);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), before);
    // No half-written helper file may be left beside the settings.
    EXPECT_EQ(folder.names(), QStringList{"capdeck.ini"});
  }
  // The mounted folder ended with the loop, so the library is taken off its path.
  capdeck_set_settings_file(nullptr);
}
