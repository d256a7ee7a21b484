// White balance of the capture library's families on its synthetic cameras, the watermark bitmaps and the
// grey calibration's texts, headless.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <QRadioButton>
#include <QSlider>

#include "camera/balance.h"
#include "camera/balance_dlg.h"
#include "camera/camera_module.h"
#include "camera/devices.h"
#include "shell/app.h"
#include "camera/grey_calibration.h"
#include "camera/synthetic_camera.h"
#include "camera/watermark.h"
#include "i18n/i18n.h"

namespace {

// The result code is dropped. Since v starts at -1, a read that writes nothing shows up as -1 in
// the comparison instead of as a stale number.
int Kfb(HCAPDECK h, int p) {
  int v = -1;
  capdeck_get_kfb(h, p, &v);
  return v;
}

}  // namespace

// Takes one camera through Manual, ROI, Defaults and a change of kind. The gains are read back
// from the camera itself: property 69 is red, moved by slider index 0, and 71 is blue.
TEST(KfBalance, KfaReadsItsGainsAndFollowsRoiWithoutEnd) {
  Synthetic cam(u"synthetic:kfa;size=64x48", CAPDECK_FAMILY_KFA);
  ASSERT_TRUE(cam.h);
  KfaKfbBalance wb;
  std::vector<bool> roiStates;
  wb.postRoiState = [&](bool roi) { roiStates.push_back(roi); };
  wb.OnCameraChanged(cam.h, CAPDECK_KIND_CAMERA, 1);
  EXPECT_EQ(wb.state.red, 18);
  EXPECT_EQ(wb.state.blue, 20);
  EXPECT_EQ(wb.state.redMax, 63);
  EXPECT_EQ(wb.state.mode, KfMode::kGlobalAuto);
  EXPECT_TRUE(wb.state.radios && wb.state.defaults);
  EXPECT_FALSE(wb.state.sliders || wb.state.onePush || wb.state.hasGreen);
  wb.OnMode(KfMode::kManual);
  EXPECT_TRUE(wb.state.sliders);
  wb.OnSlider(0, 33);
  int v = 0;
  ASSERT_GE(capdeck_get_kfa(cam.h, 69, &v), 0);
  EXPECT_EQ(v, 33);
  EXPECT_FALSE(wb.Poll());  // manual: nothing to follow
  wb.OnMode(KfMode::kRoi);
  EXPECT_TRUE(wb.state.onePush);
  EXPECT_FALSE(wb.state.sliders);
  // All ten polls must report true; the older KFB in the next test stops after four in the same
  // mode.
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(wb.Poll()) << i;
  // One camera change and two mode changes give three posts, of which only the ROI one is true.
  // The slider move and the ten polls must add none.
  EXPECT_EQ(roiStates, (std::vector<bool>{false, false, true}));
  wb.OnDefaults();
  ASSERT_GE(capdeck_get_kfa(cam.h, 71, &v), 0);
  EXPECT_EQ(v, 20);
  // Another kind of camera: everything off, nothing written.
  wb.OnCameraChanged(cam.h, CAPDECK_KIND_NATIVE, 1);
  EXPECT_FALSE(wb.state.radios || wb.state.defaults);
  // The handle still belongs to an open KFA camera and only the kind passed in has changed, so
  // reading 18 and not 5 shows that the kind alone blocks the write.
  wb.OnSlider(0, 5);
  ASSERT_GE(capdeck_get_kfa(cam.h, 69, &v), 0);
  EXPECT_EQ(v, 18);  // the defaults' value
}

// The older KFB keeps both gains in property 14, blue in the high byte and red in the low one, so
// the starting gains 0x12 and 0x14 correspond to the packed value 0x1412.
TEST(KfBalance, OlderKfbPacksRedAndBlueAndStopsFollowingRoiAfterFiveFramesAndFourPolls) {
  Synthetic cam(u"synthetic:kfb:10;size=64x48", CAPDECK_FAMILY_KFB);
  ASSERT_TRUE(cam.h);
  KfaKfbBalance wb;
  wb.OnCameraChanged(cam.h, CAPDECK_KIND_CAMERA, 2);
  EXPECT_EQ(wb.state.red, 0x12);
  EXPECT_EQ(wb.state.blue, 0x14);
  EXPECT_EQ(wb.state.redMin, 1);
  EXPECT_EQ(wb.state.blueMax, 0x3F);
  wb.OnMode(KfMode::kManual);
  wb.OnSlider(0, 30);
  // Moving blue must keep the red set just before, because both travel in one value: 40 * 256 + 30
  // = 10270.
  wb.OnSlider(2, 40);
  EXPECT_EQ(Kfb(cam.h, 14), 40 * 256 + 30);
  wb.OnMode(KfMode::kRoi);
  int polls = 0;
  for (int i = 0; i < 10; ++i) {
    wb.OnFrame();
    // A true from Poll counts as 1. Following ends within the ten rounds, so the sum is 4 and not
    // 10.
    polls += wb.Poll();
  }
  EXPECT_EQ(polls, 4);
  wb.OnWhiteBalance();  // a new one-push: followed again
  EXPECT_TRUE(wb.Poll());
  EXPECT_EQ(Kfb(cam.h, 16), 2);
  // "Global Auto" waits while the autofocus holds the poll.
  bool allowed = false;
  // The callback captures the local by reference, so setting allowed to true later changes its
  // answer without installing it again.
  wb.pollAllowed = [&] { return allowed; };
  wb.OnMode(KfMode::kGlobalAuto);
  EXPECT_FALSE(wb.Poll());
  allowed = true;
  // Written straight to the camera, past the balance object, so the new gains can only arrive
  // through Poll: 0x0A0B splits into blue 0x0A = 10 and red 0x0B = 11.
  capdeck_put_kfb(cam.h, 14, 0x0A0B);
  EXPECT_TRUE(wb.Poll());
  EXPECT_EQ(wb.state.red, 0x0B);
  EXPECT_EQ(wb.state.blue, 0x0A);
}

// The flags are 0x12 where the older camera had 2. Here the gains have properties of their own, 28
// to 30, with green at 29, instead of one packed value.
TEST(KfBalance, NewerKfbDefaultsReturnToTheDefaultModeBeforeTheGains) {
  Synthetic cam(u"synthetic:kfb:40;size=64x48", CAPDECK_FAMILY_KFB);
  ASSERT_TRUE(cam.h);
  KfaKfbBalance wb;
  std::vector<bool> roiStates;
  wb.postRoiState = [&](bool roi) { roiStates.push_back(roi); };
  wb.OnCameraChanged(cam.h, CAPDECK_KIND_CAMERA, 0x12);
  EXPECT_TRUE(wb.state.hasGreen);
  EXPECT_FALSE(wb.state.hasOnePush);
  EXPECT_EQ(wb.state.green, 64);
  EXPECT_EQ(wb.state.greenMax, 255);
  wb.OnMode(KfMode::kRoi);
  EXPECT_FALSE(wb.state.onePush);  // the newer template has no "White Balance"
  wb.OnMode(KfMode::kManual);
  wb.OnSlider(1, 99);
  EXPECT_EQ(Kfb(cam.h, 29), 99);
  // Called in Manual with green at 99, so both the return to Global Auto (property 16 reads 1) and
  // the return of green to 64 are real changes.
  wb.OnDefaults();
  EXPECT_EQ(wb.state.mode, KfMode::kGlobalAuto);
  EXPECT_EQ(Kfb(cam.h, 16), 1);
  EXPECT_EQ(Kfb(cam.h, 28), 128);
  EXPECT_EQ(Kfb(cam.h, 29), 64);
  EXPECT_EQ(Kfb(cam.h, 30), 128);
  EXPECT_EQ(roiStates.back(), false);
}

TEST(KfBalance, KfcRoiDisablesDefaultsAndAsksForOnePush) {
  Synthetic cam(u"synthetic:kfc;size=64x48", CAPDECK_FAMILY_KFC);
  ASSERT_TRUE(cam.h);
  KfcBalance wb;
  wb.OnCameraChanged(cam.h, CAPDECK_KIND_CAMERA, 8);
  EXPECT_EQ(wb.state.redMin, 1);
  EXPECT_EQ(wb.state.green, 64);
  wb.OnMode(KfMode::kManual);
  wb.OnSlider(2, 200);
  wb.OnMode(KfMode::kRoi);
  EXPECT_FALSE(wb.state.defaults);
  EXPECT_TRUE(wb.state.onePush);
  // The one-push must show as 3 in property 13 and leave the gains alone: blue, property 20, still
  // holds the 200 set in Manual.
  wb.OnWhiteBalance();
  int v = 0;
  ASSERT_GE(capdeck_get_kfc(cam.h, 13, &v), 0);
  EXPECT_EQ(v, 3);
  ASSERT_GE(capdeck_get_kfc(cam.h, 20, &v), 0);
  EXPECT_EQ(v, 200);
  // ROI mode has Defaults disabled, so the test goes back to Manual before it uses them.
  wb.OnMode(KfMode::kManual);
  wb.OnDefaults();
  ASSERT_GE(capdeck_get_kfc(cam.h, 20, &v), 0);
  EXPECT_EQ(v, 128);
  // Polled only in "Global Auto".
  EXPECT_FALSE(wb.Poll());
  wb.OnMode(KfMode::kGlobalAuto);
  // Changes green behind the balance object's back; the state can only reach 77 by Poll reading
  // the camera.
  capdeck_put_kfc(cam.h, 19, 77);
  EXPECT_TRUE(wb.Poll());
  EXPECT_EQ(wb.state.green, 77);
}

namespace {

// Builds a BMP file in memory: a 14-byte file header, a 40-byte info header, then the rows in the
// order given. The pixels must hold at least width * height tightly packed pixels. A headerHeight
// of 0 means the real height, and a negative one marks rows stored top first. The offset changes
// only the header field; the pixels are put at byte 54 whatever it says.
std::vector<uint8_t> Bitmap(int width, int height, int bits, const std::vector<uint8_t>& pixels, int32_t headerHeight = 0,
                            uint32_t offset = 54) {
  // Rows are padded to whole 32-bit words: 2 pixels of 24 bits give (48 + 31) / 32 * 4 = 8 bytes,
  // 6 of pixels and 2 of padding.
  const size_t stride = (static_cast<size_t>(width) * static_cast<size_t>(bits) + 31) / 32 * 4;
  std::vector<uint8_t> f(54 + stride * static_cast<size_t>(height), 0);
  // The fields lie at offsets such as 2, 10 and 18, which are not aligned for 32-bit access, so
  // they are copied in with memcpy.
  auto put16 = [&](size_t at, uint16_t v) { std::memcpy(&f[at], &v, 2); };
  auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&f[at], &v, 4); };
  put16(0, 0x4D42);
  put32(2, static_cast<uint32_t>(f.size()));
  put32(10, offset);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(width));
  put32(22, static_cast<uint32_t>(headerHeight ? headerHeight : height));
  put16(26, 1);
  put16(28, static_cast<uint16_t>(bits));
  const size_t bpp = static_cast<size_t>(bits) / 8;
  // Copies row by row because the source has no padding; the padding bytes keep the zeros the
  // vector was filled with.
  for (int y = 0; y < height; ++y)
    std::memcpy(&f[54 + stride * static_cast<size_t>(y)], &pixels[static_cast<size_t>(y * width) * bpp],
                static_cast<size_t>(width) * bpp);
  return f;
}

}  // namespace

TEST(Watermark, TheTopLeftPixelKeysA24BitBitmapAnd32BitKeepsItsAlpha) {
  // 2 x 2, bottom row first: the key is the first pixel of the last stored row (white).
  const std::vector<uint8_t> px24 = {10, 20, 30, 255, 255, 255, /* top: */ 255, 255, 255, 1, 2, 3};
  std::vector<uint8_t> image;
  // Both temporary files live until the end of the full expression, so the pointer from data()
  // stays valid during the call.
  ASSERT_EQ(ReadWatermarkBitmap(Bitmap(2, 2, 24, px24).data(), Bitmap(2, 2, 24, px24).size(), image), WatermarkRead::kOk);
  // The result is a 40-byte header followed by 2 * 2 pixels of 4 bytes each; byte 14 of the header
  // is its bit count.
  ASSERT_EQ(image.size(), 40u + 16u);
  EXPECT_EQ(image[14], 32);
  // White matches the key, so both white pixels become four zero bytes, while the other two keep
  // their colours and get alpha 255.
  const std::vector<uint8_t> want = {10, 20, 30, 255, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 255};
  EXPECT_EQ(std::vector<uint8_t>(image.begin() + 40, image.end()), want);
  // The same picture stored top row first reads the same.
  const std::vector<uint8_t> topDown = {255, 255, 255, 1, 2, 3, 10, 20, 30, 255, 255, 255};
  const std::vector<uint8_t> fTopDown = Bitmap(2, 2, 24, topDown, -2);
  ASSERT_EQ(ReadWatermarkBitmap(fTopDown.data(), fTopDown.size(), image), WatermarkRead::kOk);
  // Bytes 8 to 11 are the header's height. The file said -2 and the result says 2, so the rows
  // were turned round to bottom first.
  EXPECT_EQ(static_cast<int32_t>(image[8] | image[9] << 8 | image[10] << 16 | image[11] << 24), 2);
  EXPECT_EQ(std::vector<uint8_t>(image.begin() + 40, image.end()), want);
  // No key applies at 32 bits: the top left pixel 1, 2, 3 keeps its alpha 4 instead of being
  // cleared, and an alpha of 0 stays 0.
  const std::vector<uint8_t> px32 = {1, 2, 3, 4, 5, 6, 7, 0};
  const std::vector<uint8_t> f32 = Bitmap(2, 1, 32, px32);
  ASSERT_EQ(ReadWatermarkBitmap(f32.data(), f32.size(), image), WatermarkRead::kOk);
  EXPECT_EQ(std::vector<uint8_t>(image.begin() + 40, image.end()), px32);
}

TEST(Watermark, OtherDepthsAndBitmapsOutsideTheirBytesAreRefused) {
  std::vector<uint8_t> image;
  const std::vector<uint8_t> px(64, 7);
  // An unsupported depth has its own result, kBitCount, so a caller can tell it from a damaged
  // file.
  const std::vector<uint8_t> grey = Bitmap(4, 4, 8, px);
  EXPECT_EQ(ReadWatermarkBitmap(grey.data(), grey.size(), image), WatermarkRead::kBitCount);
  std::vector<uint8_t> good = Bitmap(4, 4, 24, px);
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
  };
  // The good file has 54 + 4 * 12 = 102 bytes. The cases cut it inside the pixels, after the
  // headers and after the file header, or let the pixel offset point past its end.
  std::vector<Case> cases = {
      {"short rows", std::vector<uint8_t>(good.begin(), good.end() - 1)},
      {"gap before the pixels", Bitmap(4, 4, 24, px, 0, 1078)},
      {"headers only", std::vector<uint8_t>(good.begin(), good.begin() + 54)},
      {"fourteen bytes", std::vector<uint8_t>(good.begin(), good.begin() + 14)},
  };
  // From here one byte of a good file is changed per case, so each refusal has a single cause.
  Case wrongType{"type", good};
  wrongType.file[0] = 'X';
  Case reserved{"reserved", good};
  reserved.file[6] = 1;
  Case header{"header size", good};
  header.file[14] = 108;
  Case compressed{"compressed", good};
  compressed.file[30] = 1;
  Case huge{"huge width", good};
  // Byte 21 is the top byte of the width, which becomes 0x40000004. At 24 bits per pixel a row's
  // bit count no longer fits in 32 bits, so the size check must not wrap round.
  huge.file[21] = 0x40;
  for (Case* c : {&wrongType, &reserved, &header, &compressed, &huge}) cases.push_back(*c);
  for (const Case& c : cases) {
    EXPECT_EQ(ReadWatermarkBitmap(c.file.data(), c.file.size(), image), WatermarkRead::kBadFile) << c.what;
    EXPECT_TRUE(image.empty()) << c.what;
  }
  // A file that cannot be opened gives the same result as a malformed one.
  EXPECT_EQ(ReadWatermarkFile(u"/nonexistent/watermark.bmp", image), WatermarkRead::kBadFile);
}

TEST(GreyCalibration, ValuesShowWithOneDecimalAndNothingMeasurableShowsNa) {
  // The value comes in thousandths: 127500 is shown as 127.5, and 0 stands for nothing measured.
  EXPECT_EQ(GreyCalibration::ValueText(127500), u"127.5");
  EXPECT_EQ(GreyCalibration::ValueText(0), WString(i18n_string("ids_na")));
  // An 8-bit image with its grey colour table: the mean of the rectangle.
  const int w = 8, h = 4;
  // Header, 256 colour entries of 4 bytes, then 32 pixels. A width of 8 is already a multiple of
  // 4, so the rows need no padding.
  std::vector<uint8_t> dib(40 + 1024 + w * h, 0);
  CapdeckBitmapHeader hd{40, w, h, 1, 8, 0, 0, 0, 0, 256, 0};
  std::memcpy(dib.data(), &hd, 40);
  for (int i = 0; i < 256; ++i) std::memset(&dib[40 + 4 * static_cast<size_t>(i)], i, 3);
  // Sixteen pixels of 50 and sixteen of 100 average to 75.0 over the whole image.
  for (size_t i = 0; i < static_cast<size_t>(w * h); ++i) dib[40 + 1024 + i] = i % 2 ? 100 : 50;
  EXPECT_EQ(GreyCalibration::StillText(dib.data(), dib.size(), GreyRect{0, 0, 8, 4}), u"75.0");
  // One byte short of the last row is enough to give the n/a text instead of a mean over part of
  // the image.
  EXPECT_EQ(GreyCalibration::StillText(dib.data(), dib.size() - 1, GreyRect{0, 0, 8, 4}), WString(i18n_string("ids_na")));
  hd.biBitCount = 16;
  std::memcpy(dib.data(), &hd, 40);
  EXPECT_EQ(GreyCalibration::StillText(dib.data(), dib.size(), GreyRect{0, 0, 8, 4}), WString(i18n_string("ids_na")));
  // The default rectangle is a third in from the edges: 300 / 3 = 100 on the left and 90 * 2 / 3 =
  // 60 at the bottom.
  const GreyRect third = DefaultGreyRect(300, 90);
  EXPECT_FLOAT_EQ(third.left, 100);
  EXPECT_FLOAT_EQ(third.bottom, 60);
}

TEST(BalanceGroups, ThePaneShowsTheWhiteBalanceDialogOfTheOpenCamerasFamily) {
  CScopeApp app;
  // Must come before the pane is built, because the pane creates its panels and groups from the
  // registered specs in its constructor.
  RegisterCameraArea(app);
  SetCameraDeviceList({});
  CCameraPane pane(&app);
  CCameraGroup *white = nullptr, *black = nullptr;
  for (CCameraGroup* g : pane.Groups()) {
    if (g->spec().role == "whitebalance") white = g;
    if (g->spec().role == "blackbalance") black = g;
  }
  ASSERT_TRUE(white && black);
  EXPECT_TRUE(white->isHidden());
  auto* holder = dynamic_cast<CCameraBalanceGroupDlg*>(white->dialog());
  ASSERT_TRUE(holder);
  const struct {
    const char16_t* id;
    int family;
    uint32_t flags;
    int templateId;
    bool green;
  } cameras[] = {
      {u"synthetic:kfa;size=64x48", CAPDECK_FAMILY_KFA, 1, kDlgWbKfa, false},
      {u"synthetic:kfb:40;size=64x48", CAPDECK_FAMILY_KFB, 0x12, kDlgWbKfb, true},
      {u"synthetic:kfc;size=64x48", CAPDECK_FAMILY_KFC, 8, kDlgWbKfc, true},
  };
  for (const auto& c : cameras) {
    Synthetic cam(c.id, c.family);
    ASSERT_TRUE(cam.h);
    pane.SetCamera(cam.h, nullptr, kKindCamera, c.flags, nullptr);
    EXPECT_FALSE(white->isHidden());
    EXPECT_TRUE(black->isHidden());
    CCameraBaseDlg* shown = holder->Shown();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->TemplateId(), c.templateId);
    EXPECT_EQ(shown->Control(1452) != nullptr, c.green);
    // "Manual" by its radio: the gains can be moved and reach the camera.
    auto* red = shown->ControlAs<QSlider>(1451);
    ASSERT_TRUE(red);
    EXPECT_FALSE(red->isEnabled());
    shown->ControlAs<QRadioButton>(1461)->click();
    EXPECT_TRUE(red->isEnabled());
    // Counted from the slider's own minimum, since the families do not all start their range at
    // the same gain.
    red->setValue(red->minimum() + 5);
    int v = -1;
    // The red gain is property 69, 28 or 18 depending on the family.
    if (c.family == CAPDECK_FAMILY_KFA) capdeck_get_kfa(cam.h, 69, &v);
    if (c.family == CAPDECK_FAMILY_KFB) capdeck_get_kfb(cam.h, 28, &v);
    if (c.family == CAPDECK_FAMILY_KFC) capdeck_get_kfc(cam.h, 18, &v);
    EXPECT_EQ(v, red->minimum() + 5);
    shown->ControlAs<QRadioButton>(1463)->click();
    EXPECT_TRUE(holder->RoiTicked());
    // Closes the camera in the pane while cam still exists, so that the pane does not keep its
    // handle after the loop body ends.
    pane.SetCamera(nullptr, nullptr, 0, 0, nullptr);
  }
  EXPECT_TRUE(white->isHidden());
  // A library camera: white balance only for a colour one, black balance for both.
  OpenCameraState library;
  library.kind = kKindNative;
  library.colour = false;
  EXPECT_FALSE(white->spec().shown(library));
  EXPECT_TRUE(black->spec().shown(library));
  library.colour = true;
  EXPECT_TRUE(white->spec().shown(library));
  EXPECT_TRUE(black->spec().shown(library));
}
