// The live composite window over a running source of the capture library: its frame hook, the worker, the
// exposure read when a channel is taken and put back when it comes round again, and closing while frames
// keep arriving.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QMimeData>
#include <QTreeWidget>

#include <algorithm>
#include <chrono>
#include <functional>

#include "camera/synthetic_camera.h"
#include "compose/compose_ids.h"
#include "compose/composite_widgets.h"
#include "i18n/i18n.h"
#include "shell/resources.h"
#include "platform/winapp.h"

namespace compose {
namespace {

bool WaitFor(const std::function<bool()>& test) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!test()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

struct LiveWindow : ::testing::Test {
  void SetUp() override {
    RegisterShellResources(false);
    RegisterCompositeResources();
    ASSERT_TRUE(source.h);
    ASSERT_GE(capdeck_start(source.h, nullptr), 0);
  }
  // A live window over the source whose camera reports `time` microseconds as its manual exposure.
  std::unique_ptr<CDialogColorComposite> Open() {
    CompositeDialog::Host camera;
    camera.readExposure = [this](int32_t& a, int32_t& t, int32_t& g) {
      a = 0, t = time, g = 3;
      return true;
    };
    camera.applyExposure = [this](const CompositeChannel& c) { applied.push_back(c.exposureTime); };
    auto dlg = std::make_unique<CDialogColorComposite>(
        app,
        [this](PackedDib composite, double, int code) {
          codes.push_back(code);
          if (code == 0) last = std::move(composite);
        },
        nullptr, true, camera);
    if (!dlg->StartLive(source.h, true, 96, 72) || !dlg->Create()) return nullptr;
    return dlg;
  }
  // "Dye..." answered with a colour: a pending channel of it, which the video then shows.
  static void Pending(CDialogColorComposite& d, uint32_t colour) { d.presenter.Dye({colour, u"", false}); }
  // The video has reached the live frame (it starts black).
  static bool FrameArrived(CDialogColorComposite& d) {
    return WaitFor([&] {
      bool lit = false;
      d.liveRun->Locked([&](CompositeModel& m) {
        const size_t n = static_cast<size_t>(m.liveFrame.stride()) * 72;
        lit = std::any_of(m.liveFrame.bits(), m.liveFrame.bits() + n, [](uint8_t v) { return v != 0; });
      });
      return lit;
    });
  }
  bool PublishedAfter(size_t n) {
    return WaitFor([&] { return codes.size() > n && codes.back() == 0; });
  }

  CWinApp app;
  Synthetic source{u"synthetic:uvc;size=96x72;fps=200", CAPDECK_FAMILY_UVC};
  std::vector<int> codes;
  PackedDib last;
  int32_t time = 0;
  std::vector<int32_t> applied;
};

TEST_F(LiveWindow, ChannelsTakenAtTwoExposuresAddUpAndTheFirstExposureComesBack) {
  std::unique_ptr<CDialogColorComposite> d = Open();
  ASSERT_TRUE(d);
  EXPECT_FALSE(d->ControlAs<QWidget>(ids::kCoSources));  // the live window has no source box
  Pending(*d, 0x0000FF);
  ASSERT_TRUE(PublishedAfter(0));  // the pending channel already composes from the video
  ASSERT_TRUE(FrameArrived(*d));
  time = 10000;
  d->OnAdd();
  Pending(*d, 0x00FF00);
  size_t seen = codes.size();
  ASSERT_TRUE(PublishedAfter(seen));
  time = 40000;
  d->OnAdd();
  // Both taken: the composite is red from the first frame and green from the second, nothing else. A notice
  // of a composition from before the take may still be on its way; with nothing pending no frame composes
  // any more, so the result settles.
  ASSERT_EQ(d->model.channels.size(), 2u);
  const PackedDib& red = d->model.channels[0].frame;
  const PackedDib& green = d->model.channels[1].frame;
  ASSERT_TRUE(red && green);
  EXPECT_EQ(d->model.channels[0].exposureTime, 10000);
  EXPECT_EQ(d->model.channels[1].exposureTime, 40000);
  size_t mismatches = 0, lit = 0;
  const auto settled = [&] {
    if (!last) return false;
    mismatches = lit = 0;
    const size_t bytes = static_cast<size_t>(last.stride()) * 72;
    for (size_t i = 0; i + 2 < bytes; i += 3) {
      mismatches += last.bits()[i] != 0 || last.bits()[i + 1] != green.bits()[i + 1] || last.bits()[i + 2] != red.bits()[i + 2];
      lit += last.bits()[i + 2] > 0;
    }
    return mismatches == 0;
  };
  EXPECT_TRUE(WaitFor(settled)) << mismatches << " pixels differ";
  EXPECT_GT(lit, 0u);
  // A taken row drags out as a copy of its frame.
  QTreeWidget* rows = d->list();
  QMimeData* dragged = rows->model()->mimeData({rows->model()->index(0, 0)});
  ASSERT_TRUE(dragged && dragged->hasImage());
  const QImage image = qvariant_cast<QImage>(dragged->imageData());
  const uint8_t* px = red.bits() + static_cast<size_t>(71) * red.stride();  // bottom-up: the top row
  EXPECT_EQ(image.size(), QSize(96, 72));
  EXPECT_EQ(image.pixel(0, 0), qRgb(px[2], px[1], px[0]));
  delete dragged;
  // All frames dropped: the first channel is current again, and its exposure goes back to the camera.
  d->OnLiveDelete(LiveDelete::kAllImages);
  d->Refresh();
  EXPECT_FALSE(d->list()->topLevelItem(0)->flags() & Qt::ItemIsDragEnabled);  // pending again: nothing to drag
  ASSERT_FALSE(applied.empty());
  EXPECT_EQ(applied.back(), 10000);
  d->OnCancel();
  EXPECT_EQ(codes.back(), 2);
}

// Each window hooks itself into the frames, composes a few and lets go while frames keep coming; the
// frames it held are freed at once (run under the address sanitizer, a late hook call would be caught).
TEST_F(LiveWindow, OpensAndClosesManyTimesWhileFramesArrive) {
  for (int cycle = 0; cycle < 40; ++cycle) {
    std::unique_ptr<CDialogColorComposite> d = Open();
    ASSERT_TRUE(d);
    Pending(*d, cycle % 2 ? 0xFF0000 : 0x00FFFF);
    const size_t seen = codes.size();
    ASSERT_TRUE(PublishedAfter(seen)) << cycle;
    if (cycle % 3 == 0) d->OnAdd();
    d->OnCancel();
    d.reset();
  }
  EXPECT_EQ(codes.back(), 2);
}

}  // namespace
}  // namespace compose
