// The camera device behind the state machine: opening, events, and the image
// of each transfer, with a fake camera below it.
#include "core/usb_device.h"

#include <gtest/gtest.h>

#include "testing/device_fixture.h"

namespace brivo::twain::testing {
namespace {

// The bytes of pixel (x, y) of the image in a transfer's bitmap block.
const uint8_t* DibPixel(const std::vector<uint8_t>& b, uint32_t x, uint32_t y) {
  uint32_t w = 0, h = 0;
  std::memcpy(&w, &b[4], 4);
  std::memcpy(&h, &b[8], 4);
  return &b[40 + size_t{h - 1 - y} * Stride24(w) + 3 * x];
}

TEST_F(DeviceTest, OpensTheFirstCameraWithTheRegistryStoreAndItsEventsToTheDialog) {
  Start();
  ASSERT_EQ(library.opened.size(), 1u);
  EXPECT_EQ(library.opened[0], u"\\\\?\\usb#vid_0547&pid_6310#cam0;registry=");
  EXPECT_EQ(camera.eventCtx, ds->Dialog());
  EXPECT_EQ(camera.options[PYLVEX_OPTION_BYTEORDER], 1) << "frames as a bitmap's blue, green, red";
  EXPECT_EQ(codes, (std::vector<uintptr_t>{5, 5}));

  // With RGB white balance stored on, the open text starts with "@".
  win.registry["Software\\Corvell\\twain"]["AwbRGB"] = 1;
  ASSERT_TRUE(usb->OpenCamera(u"\\\\?\\usb#vid_0547&pid_6310#cam0"));
  EXPECT_EQ(library.opened.back(), u"@\\\\?\\usb#vid_0547&pid_6310#cam0;registry=");
  EXPECT_TRUE(usb->AwbRgbMode());
  EXPECT_FALSE(usb->OpenCamera(u"\\\\?\\usb#vid_0547&pid_6310#none"));
  EXPECT_EQ(usb->Camera(), nullptr);
  EXPECT_TRUE(camera.closed);
}

TEST_F(DeviceTest, TransfersCopyTheNewestPreviewFrameUprightWhenStillAndPreviewAgree) {
  Start();
  TW_IMAGEINFO info{};
  ASSERT_EQ(Call(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_SUCCESS);
  EXPECT_EQ(+info.ImageWidth, 640);
  // No preview frame comes: the transfer gives up at the time limit.
  const uint32_t before = win.tick;
  EXPECT_TRUE(Native().empty());
  EXPECT_GE(win.tick - before, CUSBDevice::kStillWaitMs);
  TW_PENDINGXFERS p{};
  Call(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &p);
  // One that comes while the transfer waits is the one transferred.
  win.idle = [&] {
    win.idle = nullptr;
    camera.PushPreview(PatternFrame(640, 480, 9));
    camera.Emit(PYLVEX_EVENT_IMAGE);
  };
  const std::vector<uint8_t> first = Native();
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(DibPixel(first, 1, 1)[2], 9);

  Frame(1);
  Frame(2);
  EXPECT_EQ(codes.back(), 0u) << "the first image announced a new stream";
  const std::vector<uint8_t> dib = Native();
  ASSERT_EQ(dib.size(), 40u + 1920u * 480);
  EXPECT_EQ(camera.snaps, 0);
  // Pixel (x, y) of the camera's frame is (x, y, seed) in blue, green, red.
  EXPECT_EQ(DibPixel(dib, 10, 0)[0], 10);
  EXPECT_EQ(DibPixel(dib, 10, 0)[1], 0);
  EXPECT_EQ(DibPixel(dib, 10, 0)[2], 2) << "the newest frame";
  EXPECT_EQ(DibPixel(dib, 3, 479)[1], 479 & 0xFF);

  // Memory rows are top-down, red first.
  Frame(3);
  std::vector<uint8_t> rows(1920 * 480);
  TW_IMAGEMEMXFER x{};
  x.Memory = {TWMF_APPOWNS | TWMF_POINTER, static_cast<TW_UINT32>(rows.size()), rows.data()};
  ASSERT_EQ(Call(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &x), TWRC_XFERDONE);
  EXPECT_EQ(rows[1920 * 5 + 3 * 10 + 0], 3);
  EXPECT_EQ(rows[1920 * 5 + 3 * 10 + 1], 5);
  EXPECT_EQ(rows[1920 * 5 + 3 * 10 + 2], 10);
}

TEST_F(DeviceTest, AFrameOfAnotherSizeArrivingBetweenLookAndPullIsTakenAtItsOwnSize) {
  camera.eSize = 1;  // 320 x 240 of 640 x 480
  Start();
  // Real-time mode hands over the newest frame: the one that came after the look.
  const auto arrives = [&](uint32_t w, uint32_t h, uint8_t seed) {
    camera.beforePull = [&camera = camera, w, h, seed] { camera.previewFrames.front() = PatternFrame(w, h, seed); };
  };
  arrives(640, 480, 5);
  Frame();
  FrameRecord f = usb->CurrentFrame();
  ASSERT_EQ(f.width, 640u);
  ASSERT_EQ(f.height, 480u);
  ASSERT_EQ(f.pixels.size(), size_t{1920} * 480);
  EXPECT_EQ(f.pixels[size_t{1920} * 479 + 3 * 300 + 0], 300 & 0xFF) << "the frame's top row, whole";
  EXPECT_EQ(f.pixels[size_t{1920} * 479 + 3 * 300 + 2], 5);

  // And a smaller one: the record is its size, not the look's.
  camera.eSize = 0;
  arrives(320, 240, 6);
  Frame();
  f = usb->CurrentFrame();
  EXPECT_EQ(f.width, 320u);
  EXPECT_EQ(f.height, 240u);
  EXPECT_EQ(f.pixels.size(), size_t{960} * 240);
}

TEST_F(DeviceTest, ADifferentStillResolutionTakesExactlyOneStill) {
  camera.stills = {{800, 600}};
  camera.eSize = 1;
  Start();
  TW_IMAGEINFO info{};
  ASSERT_EQ(Call(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_SUCCESS);
  EXPECT_EQ(+info.ImageWidth, 800);
  EXPECT_EQ(+info.ImageLength, 600);
  codes.clear();
  const std::vector<uint8_t> dib = Native();
  ASSERT_EQ(dib.size(), 40u + 2400u * 600);
  EXPECT_EQ(camera.snaps, 1);
  EXPECT_EQ(DibPixel(dib, 7, 0)[2], 99) << "the still frame";
  EXPECT_EQ(codes, (std::vector<uintptr_t>{3, 4}));

  // A still that never comes ends the wait at its time limit.
  camera.deliverStills = false;
  const uint32_t before = win.tick;
  EXPECT_TRUE(Native().empty());
  EXPECT_GE(win.tick - before, CUSBDevice::kStillWaitMs + camera.expoTime / 1000);
  EXPECT_EQ(camera.snaps, 2);
  camera.refuseSnap = true;
  EXPECT_TRUE(Native().empty());
}

TEST_F(DeviceTest, HostsThatShowRowsTopDownGetThemReversedAndTheSwitchSwapsRedAndBlue) {
  Start();
  Frame();
  const std::vector<uint8_t> plain = Native();
  SwapRedBlueSwitch() = true;
  const std::vector<uint8_t> swapped = Native();
  SwapRedBlueSwitch() = false;
  EXPECT_EQ(DibPixel(swapped, 10, 4)[0], 7);
  EXPECT_EQ(DibPixel(swapped, 10, 4)[2], 10);

  SetUp();
  std::strcpy(app.Manufacturer, "Adobe Systems");
  Start();
  Frame();
  const std::vector<uint8_t> adobe = Native();
  ASSERT_EQ(adobe.size(), plain.size());
  EXPECT_EQ(std::memcmp(&adobe[40], DibPixel(plain, 0, 0), 1920), 0) << "the image's top row comes first";
}

TEST_F(DeviceTest, APulledOutCameraIsClosedAndReportedOnce) {
  Start();
  Frame();
  codes.clear();
  camera.Emit(PYLVEX_EVENT_DISCONNECTED);
  camera.Emit(PYLVEX_EVENT_ERROR);
  win.Pump();
  EXPECT_TRUE(camera.closed);
  EXPECT_EQ(usb->Camera(), nullptr);
  ASSERT_EQ(win.boxes.size(), 1u);
  EXPECT_EQ(win.boxes[0].text, u"The camera was pulled out.");
  EXPECT_EQ(win.boxes[0].owner, ds->Dialog());
  EXPECT_EQ(codes, (std::vector<uintptr_t>{1, 5}));
  EXPECT_NE(ds->Dialog(), nullptr) << "the window stays open without a camera";
  EXPECT_TRUE(Native().empty());
}

}  // namespace
}  // namespace brivo::twain::testing
