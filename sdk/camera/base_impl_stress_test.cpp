// Two application threads set properties while a third reads them; every
// read must see a value one of the writers wrote, and ThreadSanitizer must
// find no race. Registered again under the "stream" label.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "camera/base_impl.h"
#include "camera/camera_test_support.h"

namespace brivo {
namespace {

using camtest::CameraFixture;
using camtest::CameraHandle;

class CameraStress : public CameraFixture {};

TEST_F(CameraStress, SettersAndGettersOnThreeThreads) {
  const PylvexModel model = camtest::MakeTestModel(PYLVEX_FLAG_ROI_HARDWARE);
  CameraHandle h(Build(model));
  ASSERT_NE(h.get(), nullptr);
  BaseImpl* cam = Impl(h.get());
  cam->helper->InstallNotifications(cam);
  std::atomic<bool> stop{false};
  std::atomic<uint32_t> expoCalls{0};
  std::atomic<uint32_t> bad{0};
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);

  // Colour, tone, region and the exposure callback.
  std::thread a([&] {
    for (int i = 0; !stop.load(); ++i) {
      h->put_Hue(i % 2 ? 90 : -90);
      h->put_Saturation(i % 2 ? 50 : 200);
      h->put_Brightness(i % 2 ? 10 : -10);
      h->put_Contrast(i % 2 ? 20 : -20);
      h->put_Gamma(i % 2 ? 40 : 160);
      h->put_Roi(0, 0, i % 2 ? 64 : 128, i % 2 ? 64 : 128);
      h->put_ExpoCallback(i % 2 ? +[](void* c) { static_cast<std::atomic<uint32_t>*>(c)->fetch_add(1); } : nullptr,
                          &expoCalls);
      h->put_VignetMidPointInt(i % 2 ? 25 : 75);
    }
  });
  // Exposure, gain, auto exposure, flips, negative.
  std::thread b([&] {
    for (int i = 0; !stop.load(); ++i) {
      h->put_ExpoTime(i % 2 ? 1000 : 20000);
      h->put_ExpoAGain(i % 2 ? 150 : 300);
      h->put_AutoExpoTarget(i % 2 ? 60 : 180);
      h->put_HFlip(i % 2);
      h->put_Negative(i % 2);
      const PylvexRect r = {10, 10, i % 2 ? 100 : 200, 100};
      h->put_AEAuxRect(&r);
    }
  });
  // Reads: each value must be one of the two a writer sets (or the start value).
  std::thread c([&] {
    while (std::chrono::steady_clock::now() < until) {
      int v = 0;
      h->get_Hue(&v);
      if (v != 90 && v != -90 && v != 0) bad.fetch_add(1);
      h->get_Saturation(&v);
      if (v != 50 && v != 200 && v != 128) bad.fetch_add(1);
      h->get_Gamma(&v);
      if (v != 40 && v != 160 && v != 100) bad.fetch_add(1);
      unsigned t = 0;
      h->get_ExpoTime(&t);
      if (t != 1000 && t != 20000 && t != 10000) bad.fetch_add(1);
      unsigned short g = 0;
      h->get_ExpoAGain(&g);
      if (g != 150 && g != 300 && g != 100) bad.fetch_add(1);
      h->get_AutoExpoTarget(&g);
      if (g != 60 && g != 180 && g != 120) bad.fetch_add(1);
      unsigned x = 0, y = 0, w = 0, ht = 0;
      h->get_Roi(&x, &y, &w, &ht);
      if (!((w == 64 && ht == 64) || (w == 128 && ht == 128) || (w == 640 && ht == 480))) bad.fetch_add(1);
      int fw = 0, fh = 0;
      h->get_FinalSize(&fw, &fh);
      PylvexRect r{};
      h->get_AEAuxRect(&r);
      h->get_HFlip(&v);
      h->get_Negative(&v);
      double d = 0;
      h->get_VignetMidPoint(&d);
    }
    stop.store(true);
  });
  c.join();
  a.join();
  b.join();
  EXPECT_EQ(bad.load(), 0u);
}

}  // namespace
}  // namespace brivo
