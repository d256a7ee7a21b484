// Every operation on the image view's DIB, driven as the image commands drive it: the view's editing check,
// the undo history's first state filled, the operation on the view's image slot, then on success one undo
// step, the view refreshed and marked edited. An operation that cannot do what it is asked leaves the image
// and the undo history as they were.
#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QWidget>
#include <functional>
#include <string>

#include "imageops/capture.h"
#include "imageops/contexts.h"
#include "imageops/engine.h"
#include "imageops/quantize.h"
#include "imageops/test_images.h"
#include "imageops/tone.h"
#include "platform/clipboard.h"
#include "platform/profile.h"
#include "shell/app.h"
#include "shell/headless_test_support.h"
#include "shell/mainframe.h"
#include "shell/undo.h"
#include "view/scope_view.h"
#include "view/view_module.h"

namespace {

using namespace imageops::testing;

class ViewOps : public ::testing::Test {
 protected:
  void SetUp() override {
    ProfileStore::Instance().Clear();
    RegisterImageViews(app);
    ASSERT_TRUE(app.Start(HeadlessStart(app)));
    app.MainFrame()->resize(900, 700);
    app.MainFrame()->show();
  }
  void TearDown() override {
    for (CMDIChildWnd* c : app.MainFrame()->Children()) c->DestroyWindow();
    app.ExitInstance();
  }
  CScopeView* open(PackedDib d) {
    auto* v = static_cast<CScopeView*>(app.NewImageFrame(std::move(d), NewImageArgs{}));
    QCoreApplication::processEvents();
    return v;
  }
  size_t states(CScopeView* v) { return UndoHistory::Instance().States(v->m_hWnd)->size(); }
  // What an image command does around the engine.
  bool command(CScopeView* v, const std::function<int(void**)>& op, WStringView text) {
    if (!v->CanEditImage()) return false;
    UndoHistory::Instance().FillBase(v->m_hWnd, v->Image());
    if (op(v->ImageSlot()) != 1) return false;
    UndoHistory::Instance().Push(v->m_hWnd, text, v->Image());
    v->OnImageChanged(255);
    v->MarkImageEdited(true);
    return true;
  }

  CScopeApp app;
};

struct Op {
  std::string name;
  std::function<int(void**)> run;
};

std::vector<Op> Operations() {
  static int32_t curves[4][256];
  for (int t = 0; t < 4; ++t)
    for (int i = 0; i < 256; ++i) curves[t][i] = t == 0 ? 255 - i : i;
  const KERNAL* gauss = GaussKernel(0);
  const KERNAL* cross = BuiltinKernelNamed(u"Cross 3x3");
  auto inPlace = [](std::function<int(void*)> f) { return [f](void** s) { return f(*s); }; };
  return {
      {"median", inPlace([](void* d) { return DibRankFilter(d, 3, 1, 50); })},
      {"rank", inPlace([](void* d) { return DibRankFilter(d, 5, 2, 80); })},
      {"equalise linear", inPlace(DibEqualizeLinear)},
      {"equalise log", inPlace(DibEqualizeLog)},
      {"equalise exp", inPlace(DibEqualizeExp)},
      {"equalise best fit", inPlace(DibEqualizeBestFit)},
      {"tiles linear", inPlace([](void* d) { return DibEqualizeLocalLinear(d, 8); })},
      {"tiles log", inPlace([](void* d) { return DibEqualizeLocalLog(d, 8); })},
      {"tiles exp", inPlace([](void* d) { return DibEqualizeLocalExp(d, 8); })},
      {"tiles best fit", inPlace([](void* d) { return DibEqualizeLocalBestFit(d, 8); })},
      {"gauss", inPlace([gauss](void* d) { return DibConvolve(d, gauss, 1, 10); })},
      {"sobel", inPlace([](void* d) { return DibSobel(d); })},
      {"roberts", inPlace([](void* d) { return DibRoberts(d); })},
      {"erode", inPlace([](void* d) { return DibMorphology(d, DibHeader(d)->biBitCount, 1, 10, 3, 0, 0, 50); })},
      {"dilate", inPlace([](void* d) { return DibMorphology(d, DibHeader(d)->biBitCount, 1, 10, 4, 0, 1, 50); })},
      {"open", inPlace([](void* d) { return DibMorphology(d, DibHeader(d)->biBitCount, 1, 10, 5, 0, 2, 50); })},
      {"close", inPlace([](void* d) { return DibMorphology(d, DibHeader(d)->biBitCount, 1, 10, 6, 0, 3, 50); })},
      {"top hat", inPlace([](void* d) { return DibMorphology(d, DibHeader(d)->biBitCount, 1, 10, 0, 1, 4, 50); })},
      {"well", inPlace([](void* d) { return DibMorphology(d, DibHeader(d)->biBitCount, 1, 10, 0, 2, 5, 50); })},
      {"open cross", inPlace([cross](void* d) { return DibHeader(d)->biBitCount == 8 ? DibOpenGrey(d, cross, 1) : DibOpenColor(d, cross, 1); })},
      {"flip horizontal", inPlace(DibFlipHorizontal)},
      {"flip vertical", inPlace(DibFlipVertical)},
      {"rotate 90", DibRotate90},
      {"rotate 180", DibRotate180},
      {"rotate 270", DibRotate270},
      {"rotate 33 bilinear", [](void** s) { return DibRotate(s, 33, 0); }},
      {"rotate -20 bicubic", [](void** s) { return DibRotate(s, -20, 3); }},
      {"resize bilinear", [](void** s) { return DibResize(s, 31, 17, 1); }},
      {"resize bicubic", [](void** s) { return DibResize(s, 50, 50, 2); }},
      {"crop", [](void** s) { return DibCrop(s, RECT{2, 3, 20, 15}); }},
      {"grey", DibToGrey},
      {"invert", inPlace(DibInvert)},
      {"filter red", inPlace([](void* d) { return DibFilterColor(d, 1); })},
      {"extract blue", [](void** s) { return DibExtractColor(s, 3); }},
      {"brightness", inPlace([](void* d) { DibBrightness(d, 40); return 1; })},
      {"contrast", inPlace([](void* d) { DibContrast(d, -40); return 1; })},
      {"gamma", inPlace([](void* d) { return DibGamma(d, 0.5); })},
      {"curves", inPlace([](void* d) { return DibApplyCurves(d, curves); })},
      {"colour rgb", inPlace([](void* d) { return DibAdjustColor(d, kAdjustRgb, 20, -10, 5); })},
      {"colour cmyk", inPlace([](void* d) { return DibAdjustColor(d, kAdjustCmyk, 20, -10, 5); })},
      {"colour hsi", inPlace([](void* d) { return DibAdjustColor(d, kAdjustHsi, 40, 20, 10); })},
      {"colour hls", inPlace([](void* d) { return DibAdjustColor(d, kAdjustHls, 40, 20, 10); })},
      {"hms", inPlace([](void* d) { return DibAdjustHms(d, 20, 10, -10); })},
      {"stretch", inPlace([](void* d) { int lo = 30, hi = 200; return DibStretchRange(d, lo, hi); })},
      {"auto range", inPlace([](void* d) { int lo, hi; return DibAutoRange(d, lo, hi); })},
      {"auto level", inPlace([](void* d) { return DibAutoLevel(d, 0.005, 0.995); })},
      {"auto contrast", inPlace([](void* d) { return DibAutoContrast(d, 0.2, 0.8); })},
      {"black and white", [](void** s) { return DibThresholdToMono(s, DibMedianLevel(*s)); }},
      {"quantise 4", [](void** s) { return DibColorQuantize(s, 4); }},
      {"quantise 8", [](void** s) { return DibColorQuantize(s, DibHeader(*s)->biBitCount == 8 ? 1 : 8); }},
  };
}

TEST_F(ViewOps, EveryOperationEditsTheViewsImageWithOneUndoStep) {
  for (int bits : {8, 24}) {
    for (const Op& op : Operations()) {
      // Palette images with a colour table, so that the table operations have something to change.
      CScopeView* v = open(Make(40, 30, bits, Pattern::Random, 5, false));
      const std::vector<uint8_t> before = Bytes(v->Image());
      const size_t undo = states(v);
      ASSERT_TRUE(command(v, op.run, Utf8ToW(op.name))) << op.name << " " << bits;
      EXPECT_NE(Bytes(v->Image()), before) << op.name << " " << bits;
      EXPECT_TRUE(DibIsValid(v->Image(), DibBlockSize(v->Image()))) << op.name;
      EXPECT_EQ(states(v), undo + 1) << op.name;
      EXPECT_TRUE(v->modifiedImage) << op.name;
      // Undo gives back the image from before the command.
      ASSERT_TRUE(UndoHistory::Instance().Undo(v->m_hWnd)) << op.name;
      EXPECT_EQ(Bytes(v->Image()), before) << op.name;
      v->ParentFrame()->DestroyWindow();
    }
  }
}

TEST_F(ViewOps, WhatCannotBeDoneLeavesImageAndUndoAsTheyWere) {
  const std::vector<std::pair<std::string, std::function<int(void**)>>> refusals = {
      {"watershed", [](void** s) { return DibMorphology(*s, 8, 1, 10, 0, 0, 9, 50); }},
      {"tiles larger than the image", [](void** s) { return DibEqualizeLocalLinear(*s, 41); }},
      {"distance on colour", [](void** s) { return DibMorphology(*s, 24, 1, 10, 0, 0, 7, 50); }},
      {"convolution of 32 bits", [](void** s) { return DibConvolve(*s, GaussKernel(0), 1, 10); }},
      {"rotation of 32 bits", [](void** s) { return DibRotate(s, 33, 0); }},
      {"resize of 32 bits", [](void** s) { return DibResize(s, 20, 20, 1); }},
      {"resize method 3", [](void** s) { return DibResize(s, 20, 20, 3); }},
      {"sobel of 32 bits", [](void** s) { return DibSobel(*s); }},
      {"rotation by a turn", [](void** s) { return DibRotate(s, 360, 0); }},
      {"quantise to 2 bits", [](void** s) { return DibColorQuantize(s, 2); }},
      {"curves of 32 bits", [](void** s) {
         static int32_t t[4][256] = {};
         return DibApplyCurves(*s, t);
       }},
  };
  for (int bits : {8, 32}) {
    for (const auto& [name, run] : refusals) {
      CScopeView* v = open(Make(40, 30, bits, Pattern::Random, 9));
      const std::vector<uint8_t> before = Bytes(v->Image());
      const void* block = v->Image();
      const size_t undo = states(v);
      const bool done = command(v, run, u"x");
      if (done) {  // only the 8-bit cases of the 32-bit refusals may run
        EXPECT_EQ(bits, 8) << name;
        EXPECT_TRUE(name.find("32 bits") != std::string::npos || name == "resize method 3") << name;
        v->ParentFrame()->DestroyWindow();
        continue;
      }
      EXPECT_EQ(v->Image(), block) << name;
      EXPECT_EQ(Bytes(v->Image()), before) << name;
      EXPECT_EQ(states(v), undo) << name;
      EXPECT_FALSE(v->modifiedImage) << name;
      v->ParentFrame()->DestroyWindow();
    }
  }
}

TEST_F(ViewOps, ContextRecordsOfTheViewsImage) {
  CScopeView* grey = open(Make(16, 8, 8, Pattern::Ramp));
  CurveDialogContext curve = MakeCurveContext(const_cast<void*>(grey->Image()));
  EXPECT_EQ(curve.grey, 1);
  EXPECT_EQ(curve.grid, 1);
  EXPECT_EQ(curve.mode, 0);
  EXPECT_EQ(curve.curves[2][77], 77);
  EXPECT_EQ(curve.freehand[3][200], 200);
  EXPECT_EQ(curve.points[1], (std::vector<CurvePoint>{{0, 0}, {255, 255}}));
  EXPECT_EQ(curve.pointCounts[3], 2);
  EXPECT_FALSE(curve.apply);
  // Histograms: luminance always, red, green and blue only for colour images.
  ThresholdDialogContext t = MakeThresholdContext(grey->ImageSlot());
  EXPECT_EQ(t.level, 255);
  int64_t lum = 0, red = 0;
  for (int i = 0; i < 256; ++i) {
    lum += t.histograms[0][i];
    red += t.histograms[1][i];
  }
  EXPECT_EQ(lum, 16 * 8);
  EXPECT_EQ(red, 0);
  CScopeView* colour = open(Make(16, 8, 24, Pattern::Random));
  RangeDialogContext r = MakeRangeContext(const_cast<void*>(colour->Image()));
  EXPECT_EQ(r.grey, 0);
  EXPECT_EQ(r.low, 0);
  EXPECT_EQ(r.high, 255);
  int32_t blue[256];
  DibHistogram(colour->Image(), blue, 3);
  EXPECT_EQ(std::memcmp(r.histograms[3], blue, sizeof blue), 0);
  // The range record's preview, as the command will fill it, stretches the view's image in place.
  r.preview = [](RangeDialogContext& c) { DibStretchRange(c.image, c.low, c.high); };
  r.low = 100;
  r.high = 100;
  const void* block = colour->Image();
  r.preview(r);
  EXPECT_EQ(r.high, 101);
  EXPECT_EQ(colour->Image(), block);
}

TEST_F(ViewOps, SubImagesTheClipboardBlockAndTheScreen) {
  // A 1-bit copy from column 3: the first new pixel is bit 4 (0x10) of the first source byte.
  PackedDib mono = PackedDib::Create(16, 2, 1);
  mono.bits()[mono.stride()] = 0x10;  // the top row
  PackedDib part = DibCopyRect(mono.get(), 3, 0, 5, 1);
  ASSERT_TRUE(part);
  EXPECT_EQ(part.bits()[0], 0x80);
  // The full rectangle: the same header but for the image size, the same table and rows.
  PackedDib src = Make(7, 5, 4, Pattern::Random, 2, false);
  PackedDib whole = DibCopyRect(src.get(), 0, 0, 7, 5);
  std::vector<uint8_t> a = Bytes(src.get()), b = Bytes(whole.get());
  EXPECT_EQ(whole.header()->biSizeImage, 0u);
  std::memset(a.data() + 20, 0, 4);
  EXPECT_EQ(a, b);
  EXPECT_FALSE(DibCopyRect(src.get(), 3, 0, 5, 1));  // beyond the right edge
  EXPECT_FALSE(DibCopyRect(Make(4, 4, 32, Pattern::Ramp).get(), 0, 0, 2, 2));
  // The clipboard takes a byte copy of the view's image and gives back the same picture.
  CScopeView* v = open(Make(9, 7, 24, Pattern::Random));
  MemoryClipboard clip;
  SetClipboard(&clip);
  std::optional<std::vector<uint8_t>> block = DibToGlobalMemory(v->Image());
  ASSERT_TRUE(block);
  ASSERT_TRUE(Clipboard().SetDib(*block));
  std::optional<std::vector<uint8_t>> back = Clipboard().GetDib();
  SetClipboard(nullptr);
  ASSERT_TRUE(back);
  EXPECT_EQ(Bytes(PackedDib::FromBytes(back->data(), back->size()).get()), Bytes(v->Image()));
  EXPECT_FALSE(DibToGlobalMemory(nullptr));
  // A bitmap of 32 bits is a 24-bit DIB without a table, upright with true colours.
  QImage img(3, 2, QImage::Format_RGB32);
  img.fill(qRgb(10, 20, 30));
  img.setPixel(0, 0, qRgb(200, 0, 0));
  PackedDib fromBitmap = DibFromBitmap(img);
  ASSERT_TRUE(fromBitmap);
  EXPECT_EQ(fromBitmap.bitCount(), 24);
  EXPECT_EQ(DibColorCount(fromBitmap.get()), 0);
  EXPECT_EQ(At24(fromBitmap, 0, 1, 2), 200);  // the top-left pixel is the last memory row's first
  EXPECT_EQ(At24(fromBitmap, 1, 0, 0), 30);
  // The screen (the main frame over all of it): an empty rectangle gives nothing, one past the right edge is
  // as wide as the visible part.
  EXPECT_FALSE(DibFromScreenRect(RECT{5, 5, 5, 9}));
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  app.MainFrame()->setGeometry(screen);
  QCoreApplication::processEvents();
  PackedDib edge = DibFromScreenRect(RECT{screen.width() - 10, 10, screen.width() + 50, 30});
  ASSERT_TRUE(edge);
  {
    EXPECT_EQ(edge.width(), 10);
  }
  // A window as it shows: the view's client area.
  PackedDib shown = DibFromWindow(v->m_hWnd);
  ASSERT_TRUE(shown);
  {
    const RECT c = v->GetClientRect();
    EXPECT_EQ(shown.width(), c.right - c.left);
    EXPECT_EQ(shown.height(), c.bottom - c.top);
  }
  EXPECT_FALSE(DibFromWindow(nullptr));
}

}  // namespace
