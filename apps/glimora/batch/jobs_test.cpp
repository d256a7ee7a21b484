// The batch jobs as the commands run them in the application: files loaded at the engine's depth on the
// worker under the progress dialog, the result in a new image window, the messages of what failed, a cancel
// that leaves nothing behind; and the thumbnail view's images chosen by depth.
#include "batch/batch_module.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTemporaryDir>

#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

#include "batch/scene_fixture.h"
#include "browser/fixtures.h"
#include "compose/edf_sheet_area.h"
#include "compose/stitch_sheet_model.h"
#include "i18n/i18n.h"
#include "image/dib_convert.h"
#include "image/imagefile.h"
#include "platform/message.h"
#include "platform/profile.h"
#include "shell/app.h"
#include "shell/headless_test_support.h"
#include "shell/ids.h"
#include "shell/libraries.h"
#include "shell/mainframe.h"
#include "shell/progress.h"
#include "testing/pump.h"
#include "view/scope_view.h"
#include "view/thumbnail_view.h"
#include "view/view_module.h"
#include "widgets/dialog.h"
#include "widgets/msgbox.h"
#include "widgets/propsheet.h"

using glimora_testing::PumpUntil;

namespace batch {
namespace {

class BatchJobs : public ::testing::Test {
 protected:
  void SetUp() override {
    ProfileStore::Instance().Clear();
    i18n_load(GLIMORA_LANG_SOURCE, "en");
    RegisterImageViews(app);
    RegisterBatchArea(app);
    ASSERT_TRUE(app.Start(HeadlessStart(app)));
    ShippedMakerLibraries().IpexInit();
    folder = dir.path().toStdString() + "/";
  }
  void TearDown() override {
    SetModalAnswerer(nullptr);
    SetSheetAnswerer(nullptr);
    for (CMDIChildWnd* c : app.MainFrame()->Children()) c->DestroyWindow();
    QCoreApplication::processEvents();
    app.ExitInstance();
  }
  WString save(const std::string& name, const QImage& img) {
    EXPECT_TRUE(browse_fixtures::Save(folder + name, img));
    return Utf8ToW(folder + name);
  }
  // A file that is no picture.
  WString broken(const std::string& name) {
    std::ofstream(folder + name) << "not a picture";
    return Utf8ToW(folder + name);
  }
  // The progress dialog runs until its job ends it; `cancel` presses its Cancel at once.
  void answerProgress(bool cancel = false) {
    SetModalAnswerer([this, cancel](CDialog& d) {
      ++progressDialogs;
      if (cancel) d.OnCancel();
      EXPECT_TRUE(PumpUntil([&] { return d.Ended(); }));
      return d.ResultCode();
    });
  }
  // Runs the posted messages (the job's end) and gives the image windows made since `before`.
  std::vector<CScopeView*> windowsAfter(size_t before) {
    PumpUntil([] { return false; }, 50);
    std::vector<CScopeView*> out;
    const auto children = app.MainFrame()->Children();
    for (size_t i = before; i < children.size(); ++i)
      if (auto* v = dynamic_cast<CScopeView*>(children[i]->GetActiveView())) out.push_back(v);
    return out;
  }
  std::vector<WString> texts() const {
    std::vector<WString> out;
    for (const auto& s : boxes.boxes.shown) out.push_back(s.text);
    return out;
  }
  CScopeView* openImage(const QImage& img, double resolution = 0) {
    NewImageArgs a;
    a.scale = resolution;
    auto* v = static_cast<CScopeView*>(app.NewImageFrame(QImageToDib(img), std::move(a)));
    QCoreApplication::processEvents();
    return v;
  }

  CScopeApp app;
  ScopedMessageBoxes boxes;
  QTemporaryDir dir;
  std::string folder;
  int progressDialogs = 0;
};

// Palette images and high-bit samples reach the engine as true 24-bit pixels, never read as such.
TEST(BatchDepth, EveryReadableDepthBecomes24BitsThroughItsOwnLayout) {
  // 8 bits with a colour table: index 1 is pure red; an index beyond the table reads as black.
  PackedDib pal = PackedDib::Create(3, 1, 8, 2);
  DibColors(pal.get())[1] = RGBQUAD{0, 0, 255, 0};
  pal.bits()[0] = 1;
  pal.bits()[1] = 0;
  pal.bits()[2] = 200;
  PackedDib p24 = To24(pal.get());
  ASSERT_TRUE(p24);
  EXPECT_EQ(p24.bitCount(), 24);
  const uint8_t expect[9] = {0, 0, 255, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(p24.bits(), expect, 9), 0);

  // 4 and 1 bits: the high nibble and the high bit come first.
  PackedDib four = PackedDib::Create(2, 1, 4, 16);
  DibColors(four.get())[3] = RGBQUAD{10, 20, 30, 0};
  four.bits()[0] = 0x30;
  const PackedDib f24 = To24(four.get());
  EXPECT_EQ(std::vector<uint8_t>(f24.bits(), f24.bits() + 6), (std::vector<uint8_t>{10, 20, 30, 0, 0, 0}));
  PackedDib one = PackedDib::Create(2, 1, 1, 2);
  DibColors(one.get())[1] = RGBQUAD{1, 2, 3, 0};
  one.bits()[0] = 0x40;
  const PackedDib o24 = To24(one.get());
  EXPECT_EQ(std::vector<uint8_t>(o24.bits(), o24.bits() + 6), (std::vector<uint8_t>{0, 0, 0, 1, 2, 3}));

  // 48 bits: the samples' high bytes, not their low bytes read as pixels.
  PackedDib deep = PackedDib::Create(1, 1, 48);
  const uint16_t samples[3] = {0x1234, 0xAB00, 0xFFFF};
  std::memcpy(deep.bits(), samples, 6);
  const PackedDib d24 = To24(deep.get());
  ASSERT_TRUE(d24);
  EXPECT_EQ(std::vector<uint8_t>(d24.bits(), d24.bits() + 3), (std::vector<uint8_t>{0x12, 0xAB, 0xFF}));

  // Depths without a meaning here are refused.
  for (int bits : {16, 32}) EXPECT_FALSE(To24(PackedDib::Create(2, 2, bits).get())) << bits;
}

TEST(BatchDepth, OpenImagesAreChosenByTheFirstUsableDepth) {
  const PackedDib c24a = PackedDib::Create(4, 4, 24), c24b = PackedDib::Create(4, 4, 24);
  const PackedDib grey = PackedDib::Create(4, 4, 8, 256), grey2 = PackedDib::Create(4, 4, 8, 256);
  PackedDib palette = PackedDib::Create(4, 4, 8, 256);
  DibColors(palette.get())[7] = RGBQUAD{0, 0, 255, 0};
  const PackedDib deep = PackedDib::Create(4, 4, 48), word = PackedDib::Create(4, 4, 16);
  struct Case {
    std::vector<const void*> in, out;
  } cases[] = {
      {{c24a.get(), grey.get(), c24b.get()}, {c24a.get(), c24b.get()}},      // 24, 8, 24: the two 24-bit images
      {{grey.get(), c24a.get(), grey2.get()}, {grey.get(), grey2.get()}},    // grey first: the grey ones
      {{palette.get(), c24a.get(), c24b.get()}, {c24a.get(), c24b.get()}},   // a palette is not grey
      {{word.get(), deep.get(), c24a.get()}, {deep.get()}},                 // 16 bits passed over
  };
  for (const Case& c : cases) EXPECT_EQ(ChooseImages(c.in), c.out);
}

TEST_F(BatchJobs, HdrOfFilesMergesExposuresOfEveryDepthIntoANewWindow) {
  const QImage scene = batch_fixtures::Scene(160, 120, 3);
  QImage dark = scene, bright = scene;
  for (int y = 0; y < scene.height(); ++y)
    for (int x = 0; x < 3 * scene.width(); ++x) {
      dark.scanLine(y)[x] = static_cast<uint8_t>(scene.constScanLine(y)[x] / 3);
      bright.scanLine(y)[x] = static_cast<uint8_t>(std::min(255, scene.constScanLine(y)[x] * 2));
    }
  // A 16-bit file and a grey file join the 24-bit one at 24 bits.
  const std::vector<WString> files = {save("dark.png", dark), save("mid.tif", scene.convertToFormat(QImage::Format_RGBX64)),
                                      save("bright.png", bright.convertToFormat(QImage::Format_Grayscale8))};
  answerProgress();
  const size_t before = app.MainFrame()->Children().size();
  HdrFiles(files);
  const auto made = windowsAfter(before);
  EXPECT_EQ(progressDialogs, 1);
  EXPECT_TRUE(texts().empty()) << WToUtf8(texts().front());
  ASSERT_EQ(made.size(), 1u);
  const BITMAPINFOHEADER* h = DibHeader(made[0]->Image());
  EXPECT_EQ(h->biBitCount, 24);
  EXPECT_EQ(h->biWidth, 160);
  EXPECT_EQ(std::abs(h->biHeight), 120);
  // The merge lies between the darkest and the brightest exposure.
  const QImage out = DibToQImage(made[0]->Image());
  const QColor m = out.pixelColor(80, 60), d = dark.pixelColor(80, 60);
  EXPECT_GE(m.red() + m.green() + m.blue(), d.red() + d.green() + d.blue());
}

TEST_F(BatchJobs, HdrOfFilesSaysWhatFailedAndMakesNoWindow) {
  const QImage a = batch_fixtures::Scene(120, 90, 4);
  struct Case {
    std::vector<WString> files;
    const char* key;
  } cases[] = {
      {{save("a.png", a), save("b.png", a), save("small.png", a.scaled(80, 60))}, "ids_imagesizemismatch"},
      {{save("c.png", a), broken("broken.png")}, "ids_hdrfail"},  // one readable image is too few
  };
  for (const Case& c : cases) {
    boxes.boxes.shown.clear();
    answerProgress();
    const size_t before = app.MainFrame()->Children().size();
    HdrFiles(c.files);
    EXPECT_TRUE(windowsAfter(before).empty()) << c.key;
    ASSERT_EQ(texts().size(), 1u) << c.key;
    EXPECT_EQ(texts()[0], i18n_string(c.key));
    EXPECT_TRUE(boxes.boxes.shown[0].type & MB_ICONERROR);
  }
}

TEST_F(BatchJobs, ACancelledJobLeavesNoWindowAndNoMessage) {
  std::vector<WString> files;
  for (int i = 0; i < 6; ++i) files.push_back(save("f" + std::to_string(i) + ".png", batch_fixtures::Scene(400, 300, 5)));
  answerProgress(true);
  const size_t before = app.MainFrame()->Children().size();
  HdrFiles(files);
  EXPECT_TRUE(windowsAfter(before).empty());
  EXPECT_TRUE(texts().empty());
}

TEST_F(BatchJobs, StitchOfFilesPutsThreeTilesIntoOnePanorama) {
  const QImage scene = batch_fixtures::Scene(640, 260, 6);
  const std::vector<WString> files = {save("t1.png", scene.copy(0, 0, 300, 260)), save("t2.png", scene.copy(170, 0, 300, 260)),
                                      save("t3.png", scene.copy(340, 0, 300, 260)), broken("t4.png")};
  compose::StitchOptions flat;
  flat.wrapType = 0;
  flat.direction = 2;
  answerProgress();
  const size_t before = app.MainFrame()->Children().size();
  StitchFiles(files, flat);
  const auto made = windowsAfter(before);
  EXPECT_TRUE(texts().empty());
  ASSERT_EQ(made.size(), 1u);
  const BITMAPINFOHEADER* h = DibHeader(made[0]->Image());
  EXPECT_NEAR(h->biWidth, 640, 40);
  EXPECT_NEAR(std::abs(h->biHeight), 260, 30);

  // One usable file: nothing to stitch, said so.
  answerProgress();
  StitchFiles({files[0], files[3]}, flat);
  EXPECT_TRUE(windowsAfter(before + 1).empty());
  ASSERT_EQ(texts().size(), 1u);
  EXPECT_EQ(texts()[0], i18n_string("ids_stitchfail"));
}

TEST_F(BatchJobs, ThumbnailHdrTakesTheChosenImagesAndSaysWhenSizesDiffer) {
  const QImage scene = batch_fixtures::Scene(100, 80, 7);
  CScopeView* a = openImage(scene, 5000);
  CScopeView* b = openImage(scene.convertToFormat(QImage::Format_RGB888), 7000);
  CScopeView* small = openImage(scene.scaled(50, 40));
  CThumbnailFrame* frame = ShowThumbnailFrame();
  ASSERT_TRUE(frame);
  CThumbnailView* view = frame->View();
  auto command = [&](UINT id) { view->SendMessage(WM_COMMAND, id, 0); };
  auto enabled = [&](UINT id) {
    CCmdUI ui(id);
    view->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &ui);
    return ui.enabled.value_or(false);
  };
  // Three images, of which two have one size: each combining command is offered.
  for (UINT id : {ids::kCmdStitch, ids::kCmdHdr, ids::kCmdEdf}) EXPECT_TRUE(enabled(id)) << id;

  // Nothing selected: all three, and they differ in size.
  size_t before = app.MainFrame()->Children().size();
  command(ids::kCmdHdr);
  EXPECT_TRUE(windowsAfter(before).empty());
  ASSERT_EQ(texts().size(), 1u);
  EXPECT_EQ(texts()[0], i18n_string("ids_imagesizemismatch"));

  // The two of one size, selected: a merged window without the resolution of either.
  view->ClickItem(0, false);
  view->ClickItem(1, true);
  EXPECT_EQ(ThumbnailImages(*view), (std::vector<const void*>{a->Image(), b->Image()}));
  before = app.MainFrame()->Children().size();
  command(ids::kCmdHdr);
  auto made = windowsAfter(before);
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(DibHeader(made[0]->Image())->biWidth, 100);
  (void)small;
}

TEST_F(BatchJobs, ThumbnailStitchRunsTheWizardsOptionsOnTheChosenImages) {
  compose::RegisterSheetCommands(app);
  const QImage scene = batch_fixtures::Scene(640, 260, 8);
  std::vector<CScopeView*> tiles;
  for (int x : {0, 170, 340}) tiles.push_back(openImage(scene.copy(x, 0, 300, 260)));
  openImage(scene.copy(0, 0, 300, 260).convertToFormat(QImage::Format_Grayscale8));  // another depth: not taken
  app.WriteProfileInt(u"Stitch", u"Wraptype", 0);
  app.WriteProfileInt(u"Stitch", u"Direction", 2);
  CThumbnailView* view = ShowThumbnailFrame()->View();
  EXPECT_EQ(ThumbnailViews(*view), tiles);
  int asked = 0;
  INT_PTR answer = IDCANCEL;
  SetSheetAnswerer([&](CPropertySheet&) {
    ++asked;
    return answer;
  });
  auto command = [&] { view->SendMessage(WM_COMMAND, ids::kCmdStitch, 0); };
  // Cancelled in the wizard: nothing runs.
  size_t before = app.MainFrame()->Children().size();
  command();
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(progressDialogs, 0);
  answer = ID_WIZFINISH;
  answerProgress();
  command();
  const auto made = windowsAfter(before);
  EXPECT_EQ(progressDialogs, 1);
  EXPECT_TRUE(texts().empty());
  ASSERT_EQ(made.size(), 1u);
  EXPECT_NEAR(DibHeader(made[0]->Image())->biWidth, 640, 40);
  // The views keep their own images.
  for (CScopeView* t : tiles) EXPECT_EQ(DibHeader(t->Image())->biWidth, 300);
}

}  // namespace
}  // namespace batch
