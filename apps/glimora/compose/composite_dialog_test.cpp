#include "compose/composite_dialog.h"

#include <gtest/gtest.h>

#include <cstring>

namespace compose {
namespace {

// A grey 8-bit image whose left half is `left` and right half `right`.
PackedDib Grey(int w, int h, uint8_t left, uint8_t right) {
  PackedDib d = PackedDib::Create(w, h, 8);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) d.bits()[static_cast<size_t>(d.stride()) * y + x] = x < w / 2 ? left : right;
  return d;
}

struct Still {
  PackedDib a = Grey(4, 2, 200, 200), b = Grey(4, 2, 100, 100), c = Grey(4, 2, 20, 220);
  CompositeModel model;
  std::vector<int> published;
  CompositeDialog dialog{model, nullptr, {{}, {}, [this](int code) { published.push_back(code); }}};
  Still() {
    EXPECT_TRUE(model.LoadImages({{u"C:\\img\\a.tif", a.get(), 1.5}, {u"b.tif", b.get(), 2}, {u"c.tif", c.get(), 3}}));
  }
  const uint8_t* Pixel(int x) const { return model.composite.bits() + 3 * x; }
};

TEST(CompositeDialog, StillAddDeleteAndResetMoveImagesBetweenTheSourcesAndTheList) {
  Still s;
  EXPECT_EQ(s.dialog.Sources().size(), 3u);
  EXPECT_TRUE(s.dialog.Rows().empty());

  s.dialog.sourceIndex = 2;  // the last source: the index then falls back onto what is left
  std::optional<ColourOffer> offer = s.dialog.AddOffer();
  ASSERT_TRUE(offer);
  EXPECT_TRUE(offer->backgroundChoice);
  EXPECT_TRUE(offer->backgroundAllowed);
  s.dialog.AddStill({0x0000FF, u"Texas Red", false});
  EXPECT_EQ(s.dialog.sourceIndex, 1);
  ASSERT_EQ(s.dialog.Rows(), std::vector<size_t>{2});
  EXPECT_EQ(s.model.channels[2].dyeName, u"Texas Red");
  EXPECT_EQ(s.dialog.RowText(0, u"yes"), u"c.tif");
  EXPECT_EQ(s.published, std::vector<int>{0});
  EXPECT_EQ(s.Pixel(3)[2], 220);  // red only
  EXPECT_EQ(s.Pixel(3)[1], 0);

  s.dialog.sourceIndex = 0;  // a.tif as the background: drawn white whatever the colour chosen
  s.dialog.AddStill({0x00FF00, {}, true});
  EXPECT_TRUE(s.model.channels[0].background);
  EXPECT_EQ(s.model.channels[0].colour, kWhite);
  EXPECT_EQ(s.Pixel(0)[0], 200);
  EXPECT_EQ(s.Pixel(0)[2], 220);  // 200 + 20, clamped no lower
  s.dialog.sourceIndex = 0;
  offer = s.dialog.AddOffer();
  ASSERT_TRUE(offer);
  EXPECT_FALSE(offer->backgroundAllowed);  // one background only, even if the dialog is bypassed
  s.dialog.AddStill({0x00FF00, {}, true});
  EXPECT_FALSE(s.model.channels[1].background);
  EXPECT_FALSE(s.dialog.AddOffer());  // nothing left to offer
  EXPECT_FALSE(s.dialog.Controls().add);

  s.dialog.selected = 0;  // a.tif leaves the list and is offered again, neutral and white
  s.dialog.DeleteStill();
  EXPECT_EQ(s.dialog.Sources(), std::vector<size_t>{0});
  EXPECT_FALSE(s.model.channels[0].background);
  EXPECT_EQ(s.dialog.selected, -1);

  s.dialog.ResetAll();
  EXPECT_EQ(s.published.back(), 1);
  EXPECT_EQ(s.dialog.Sources().size(), 3u);
  EXPECT_EQ(s.Pixel(3)[2], 0);  // the composite is black, not recomposed
}

TEST(CompositeDialog, ControlsFollowModeAndSelection) {
  Still s;
  CompositeControls c = s.dialog.Controls();
  EXPECT_TRUE(c.add && c.sources);
  EXPECT_FALSE(c.offsets || c.sliders || c.bestFit || c.reset || c.remove || c.resetAll || c.dye);
  EXPECT_EQ(c.x, u"X:");
  EXPECT_EQ(c.b, u"");
  EXPECT_EQ(c.bPos, 50);

  s.dialog.AddStill({0x0000FF, {}, false});
  s.dialog.AddStill({kWhite, {}, true});
  c = s.dialog.Controls();  // rows but no selection in Selected mode
  EXPECT_TRUE(c.resetAll);
  EXPECT_FALSE(c.offsets || c.remove || c.dye);

  s.dialog.selected = 0;
  s.dialog.Move(-2, 0);
  s.dialog.SetSlider(Slider::kBrightness, 30);
  c = s.dialog.Controls();
  EXPECT_TRUE(c.offsets && c.sliders && c.bestFit && c.remove && c.dye);
  EXPECT_EQ(c.x, u"X: -2");
  EXPECT_EQ(c.b, u"70");
  EXPECT_EQ(c.bPos, 30);
  EXPECT_EQ(s.model.brightness, 50);  // the channel's, not the All value
  s.dialog.selected = 1;
  EXPECT_FALSE(s.dialog.Controls().dye);  // the background keeps its white

  s.dialog.mode = CompositeDialog::kAll;
  s.dialog.Move(0, 3);
  s.dialog.SetSlider(Slider::kGamma, 120);  // a position beyond the range reads as 0
  c = s.dialog.Controls();
  EXPECT_EQ(c.x, u"X:  0");
  EXPECT_EQ(c.y, u"Y:  3");
  EXPECT_EQ(c.g, u"0");
  EXPECT_EQ(s.model.offsetY, 3);
  s.dialog.ResetAdjustments();
  s.dialog.ZeroOffsets();
  EXPECT_EQ(s.model.gamma, 50);
  EXPECT_EQ(s.model.offsetY, 0);
  EXPECT_EQ(s.model.channels[0].offsetX, -2);  // the channel's offset stays

  s.dialog.mode = CompositeDialog::kSelected;
  s.dialog.selected = -1;
  const size_t before = s.published.size();
  s.dialog.Move(1, 1);  // nothing to move
  EXPECT_EQ(s.published.size(), before);
}

TEST(CompositeDialog, BestFitOfTheCompositeOrOfTheSelectedImage) {
  Still s;
  s.dialog.sourceIndex = 2;
  s.dialog.AddStill({kWhite, {}, false});  // c.tif spans 20..220
  s.dialog.mode = CompositeDialog::kAll;
  s.dialog.SetSlider(Slider::kContrast, 0);  // ignored while measuring
  s.dialog.BestFit();
  EXPECT_EQ(s.model.brightness, 52);
  EXPECT_EQ(s.model.contrast, 64);
  EXPECT_FALSE(s.model.bestFitPending);
  // The adjusted composite is published: 20 -> 0, 220 -> near full scale (the values are whole numbers).
  EXPECT_EQ(s.Pixel(0)[0], 0);
  EXPECT_GE(s.Pixel(3)[0], 250);

  s.dialog.mode = CompositeDialog::kSelected;
  s.dialog.selected = 0;
  s.dialog.BestFit();
  EXPECT_EQ(s.model.channels[2].brightness, 52);
  EXPECT_EQ(s.model.channels[2].contrast, 64);
}

TEST(CompositeDialog, SourceImagesReorderedOrRemovedResetTheComposite) {
  Still s;
  s.dialog.AddStill({0x0000FF, {}, false});
  SourceImagesList list(s.model.channels);
  EXPECT_FALSE(list.ButtonsEnabled());
  list.selected = 0;
  list.Up();  // nothing above the first
  EXPECT_EQ(list.order, (std::vector<size_t>{0, 1, 2}));
  EXPECT_FALSE(s.dialog.SetSourceImages(list.order));  // unchanged: the members stay
  EXPECT_TRUE(s.model.channels[0].member);

  list.Down();
  EXPECT_EQ(list.selected, 1);
  EXPECT_EQ(list.names[1], u"a.tif");
  list.selected = 2;
  list.Remove();
  EXPECT_EQ(list.selected, -1);
  list.selected = 0;
  list.Remove();
  list.selected = 0;
  EXPECT_FALSE(list.ButtonsEnabled());  // the last one stays
  list.Remove();
  ASSERT_EQ(list.order, std::vector<size_t>{0});

  EXPECT_TRUE(s.dialog.SetSourceImages(list.order));
  ASSERT_EQ(s.model.channels.size(), 1u);
  EXPECT_EQ(s.model.channels[0].image, s.a.get());
  EXPECT_FALSE(s.model.channels[0].member);
  EXPECT_EQ(s.model.channels[0].colour, kWhite);
  EXPECT_FALSE(s.dialog.SetSourceImages({5}));
}

// The live dialog over a running live composite, frames fed by the test.
struct Live {
  CompositeModel model;
  LiveComposite live{model};
  std::mutex m;
  std::condition_variable cv;
  int composed = 0;
  std::vector<int> published;
  std::vector<int32_t> applied;  // exposure times set on the camera
  bool readOk = true;
  CompositeDialog dialog{model, &live,
                         {[this](int32_t& a, int32_t& t, int32_t& g) {
                            a = 0, t = 8000, g = 3;
                            return readOk;
                          },
                          [this](const CompositeChannel& c) { applied.push_back(c.exposureTime); },
                          [this](int code) { published.push_back(code); }}};
  Live() {
    EXPECT_TRUE(model.StartLive(4, 2));
    dialog.exposureCapable = true;
    live.Start([this](LiveComposite::Notice n) {
      if (n != LiveComposite::kComposed) return;
      std::lock_guard<std::mutex> lock(m);
      ++composed;
      cv.notify_all();
    });
  }
  ~Live() { live.Stop(); }
  void Feed(uint8_t v) {
    std::vector<uint8_t> frame(static_cast<size_t>(model.liveFrame.stride()) * 2, v);
    live.OnFrame(frame.data(), 4, 2, 8);
  }
  void WaitComposed(int n) {
    std::unique_lock<std::mutex> lock(m);
    cv.wait(lock, [&] { return composed >= n; });
  }
};

TEST(CompositeDialog, LiveChannelsArePlannedTakenAndDeleted) {
  Live l;
  l.dialog.AddLive();  // nothing pending: nothing happens, as with F8
  EXPECT_TRUE(l.model.channels.empty());
  EXPECT_FALSE(l.dialog.Controls().add);
  EXPECT_TRUE(l.dialog.Controls().dye);

  l.dialog.Dye({0x0000FF, u"Cy5", false});  // a first pending channel
  l.dialog.Dye({0x00FF00, u"GFP", false});  // recolours it: still one pending channel
  ASSERT_EQ(l.model.channels.size(), 1u);
  EXPECT_EQ(l.live.currentLiveColour(), 0x00FF00);
  EXPECT_EQ(l.dialog.RowText(0, u"yes"), u"*");

  l.Feed(100);
  l.dialog.AddLive();
  EXPECT_FALSE(l.model.channels[0].pending);
  EXPECT_EQ(l.model.channels[0].exposureTime, 8000);
  EXPECT_EQ(l.model.channels[0].gain, 3);
  EXPECT_EQ(l.dialog.RowText(0, u"yes"), u"yes");
  EXPECT_EQ(l.live.currentLiveColour(), -1);  // nothing left to tint with

  // A second channel whose exposure reading fails: incomplete, so never restored.
  l.readOk = false;
  l.dialog.Dye({0x0000FF, {}, false});
  l.dialog.AddLive();
  EXPECT_EQ(l.model.channels[1].gain, 0);
  EXPECT_FALSE(IsExposureComplete(l.model.channels[1]));

  // "&All Images": both pending again; the first, complete one is restored on the camera.
  l.dialog.selected = -1;
  EXPECT_FALSE(l.dialog.LiveDeleteEnabled(LiveDelete::kImage));
  EXPECT_TRUE(l.dialog.LiveDeleteEnabled(LiveDelete::kAllImages));
  l.dialog.DeleteLive(LiveDelete::kAllImages);
  EXPECT_EQ(l.applied, std::vector<int32_t>{8000});
  EXPECT_EQ(l.live.currentLiveColour(), 0x00FF00);
  EXPECT_EQ(l.dialog.RowText(1, u"yes"), u"");  // only the first pending channel is marked
  EXPECT_FALSE(l.dialog.LiveDeleteEnabled(LiveDelete::kAllImages));

  l.dialog.applyExposure = false;
  l.dialog.selected = 0;
  l.dialog.DeleteLive(LiveDelete::kItem);
  ASSERT_EQ(l.model.channels.size(), 1u);
  EXPECT_EQ(l.live.currentLiveColour(), 0x0000FF);
  EXPECT_EQ(l.applied.size(), 1u);
  l.dialog.DeleteLive(LiveDelete::kAllItems);
  EXPECT_TRUE(l.model.channels.empty());
  EXPECT_EQ(l.live.currentLiveColour(), -1);
}

TEST(CompositeDialog, LiveBackgroundIsOfferedOnceAndPublishingIsThrottled) {
  Live l;
  l.dialog.Dye({0x0000FF, {}, true});
  EXPECT_TRUE(l.model.channels[0].background);
  EXPECT_EQ(l.live.currentLiveColour(), static_cast<int64_t>(kWhite));
  std::optional<ColourOffer> offer = l.dialog.DyeOffer();
  ASSERT_TRUE(offer);
  EXPECT_TRUE(offer->initial.background && offer->backgroundAllowed);  // the pending channel is it
  l.Feed(50);
  l.dialog.AddLive();
  offer = l.dialog.DyeOffer();
  EXPECT_FALSE(offer->backgroundAllowed);
  l.dialog.Dye({0x00FF00, {}, true});
  EXPECT_FALSE(l.model.channels[1].background);

  l.dialog.mode = CompositeDialog::kAll;
  EXPECT_TRUE(l.dialog.Controls().bestFit);  // a visible channel has its frame
  l.dialog.mode = CompositeDialog::kSelected;
  l.dialog.selected = 1;
  EXPECT_FALSE(l.dialog.Controls().bestFit);  // the pending one has none

  l.Feed(60);
  l.Feed(70);
  l.WaitComposed(1);
  l.dialog.OnComposed();
  l.dialog.OnComposed();  // no composition since: nothing to publish
  EXPECT_EQ(l.published, std::vector<int>{0});
}

}  // namespace
}  // namespace compose
