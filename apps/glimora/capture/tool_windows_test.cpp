// The tool windows over views and the live video's dialogs, headless: the ST4 window's command against a
// recording port (no catalogue model has an ST4 port), the grey calibration's window on a still image and on
// the synthetic camera, the watermark dialog with bitmap files.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>


#include "camera/camera_types.h"
#include "camera/tool_dialogs.h"
#include "capture/tool_windows.h"
#include "i18n/i18n.h"
#include "image/dib.h"
#include "platform/message.h"
#include "shell/app.h"
#include "testing/fake_st4.h"
#include "view/scope_view.h"
#include "widgets/msgbox.h"

namespace {

using Port = glimora_testing::FakePort;

void DeleteLater() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// A bottom-up bitmap file: 24 bits of one colour with a white first pixel, or 8 bits.
std::vector<uint8_t> BitmapFile(int w, int h, int bits) {
  const uint32_t stride = (static_cast<uint32_t>(w * bits) + 31) / 32 * 4, table = bits == 8 ? 1024 : 0;
  std::vector<uint8_t> f(54 + table + stride * static_cast<uint32_t>(h), 0);
  auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&f[at], &v, 4); };
  f[0] = 'B';
  f[1] = 'M';
  put32(2, static_cast<uint32_t>(f.size()));
  put32(10, 54 + table);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(w));
  put32(22, static_cast<uint32_t>(h));
  f[26] = 1;
  f[28] = static_cast<uint8_t>(bits);
  if (bits == 24) std::memset(&f[54], 255, 3);
  return f;
}

std::string WriteFile(const QTemporaryDir& dir, const std::string& name, const std::vector<uint8_t>& bytes) {
  const std::string path = dir.filePath(QString::fromStdString(name)).toStdString();
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path;
}

struct Synthetic {
  Synthetic() {
    CapdeckDeviceEntry e{u"synthetic:uvc;size=96x72;fps=30", u"Test", CAPDECK_KIND_CAMERA, CAPDECK_FAMILY_UVC, nullptr};
    h = capdeck_device(nullptr, nullptr, &e);
  }
  ~Synthetic() { capdeck_stop(h); }
  HCAPDECK h;
};

}  // namespace

TEST(St4Window, TheCommandServesLibraryCamerasWithTheGuidePortInTheLiveFrameOnly) {
  PylvexModel st4{}, plain{};
  st4.flag = 0x200;
  const struct {
    int frameKind, cameraKind;
    const PylvexModel* model;
    bool enabled;
  } cases[] = {{1, kKindNative, &st4, true},    {1, kKindNative, &plain, false}, {1, kKindNative, nullptr, false},
               {1, kKindCamera, &st4, false},   {0, kKindNative, &st4, false},   {2, kKindNative, &st4, false}};
  for (const auto& c : cases)
    EXPECT_EQ(St4CommandEnabled(c.frameKind, c.cameraKind, c.model), c.enabled) << c.frameKind << " " << c.cameraKind;
}

TEST(St4Window, TheCommandOpensOneWindowAndClosesItUnlessItsWarningShowsAndClosingStopsThePulse) {
  RegisterSt4Dialog();
  Port port;
  QWidget view;
  int made = 0;
  auto make = [&]() -> CSt4Dlg* {
    ++made;
    return new CSt4Dlg(static_cast<IPylvexST4*>(&port), &view);
  };
  CSt4Dlg* d = ToggleSt4Window(&view, make);
  ASSERT_TRUE(d);
  d->SetDlgItemText(1039, u"1500");
  d->SendMessage(WM_COMMAND, 1346);  // up
  EXPECT_EQ(port.calls.back(), "0 1500");
  d->warning = true;  // the duration's warning is showing
  EXPECT_EQ(ToggleSt4Window(&view, make), d);
  d->warning = false;
  EXPECT_EQ(ToggleSt4Window(&view, make), nullptr);
  DeleteLater();
  EXPECT_EQ(port.calls.back(), "4 0");  // no pulse outlives the window
  EXPECT_EQ(made, 1);
  // Open again: a new window; the close box closes it too.
  d = ToggleSt4Window(&view, make);
  ASSERT_TRUE(d);
  d->OnCancel();
  DeleteLater();
  EXPECT_EQ(ToggleSt4Window(&view, make) != nullptr, true);
  EXPECT_EQ(made, 3);
}

TEST(GreyCalibrationWindow, AStillImageIsMeasuredOnceAndValuesShowWithOneDecimal) {
  RegisterToolDialogs();
  PackedDib grey = PackedDib::Create(30, 12, 24);
  std::memset(grey.bits(), 100, grey.stride() * 12);
  const void* image = grey.get();
  auto d = new CGreycalibrationDlg(nullptr, DefaultGreyRect(30, 12),
                                   [&image] { return std::pair<const void*, size_t>{image, DibBlockSize(image)}; });
  ASSERT_TRUE(d->Create());
  EXPECT_EQ(d->ValueText(), u"100.0");
  // A depth that cannot be measured (16-bit grey) shows "not available".
  PackedDib deep = PackedDib::Create(30, 12, 16);
  image = deep.get();
  d->SetRect(nullptr);
  EXPECT_EQ(d->ValueText(), WString(i18n_string("ids_na")));
  // The library's messages: its mean × 1000; none measured reads "not available".
  d->SendMessage(kMsgGreyValue, 123400);
  EXPECT_EQ(d->ValueText(), u"123.4");
  d->SendMessage(kMsgGreyValue, 0);
  EXPECT_EQ(d->ValueText(), WString(i18n_string("ids_na")));
  bool closed = false;
  d->onClosed = [&] { closed = true; };
  d->OnOK();
  DeleteLater();
  EXPECT_TRUE(closed);
}

TEST(GreyCalibrationWindow, MovingTheRectangleInAnImageViewMeasuresItAgain) {
  RegisterToolWindows();
  CScopeApp app;
  // 30 grey on the left two thirds, 240 on the right third.
  PackedDib image = PackedDib::Create(90, 60, 24);
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 90; ++x) std::memset(image.bits() + y * image.stride() + x * 3, x < 60 ? 30 : 240, 3);
  CScopeView view;
  view.SetImage(std::move(image), {}, 0, 0, u"*grey", nullptr, 0, 0);
  view.resize(300, 200);
  view.show();
  view.SendMessage(WM_COMMAND, kCmdGreyCalibration);
  auto* d = view.findChild<CGreycalibrationDlg*>();
  ASSERT_TRUE(d);
  ASSERT_TRUE(view.RegionTool());
  EXPECT_EQ(view.RegionRect(), QRectF(30, 20, 30, 20));  // the middle third
  EXPECT_EQ(d->ValueText(), u"30.0");
  const ViewGeometry g = view.Geometry();
  auto client = [&](double x, double y) { return g.ImageToClient(QPointF(x, y)).toPoint(); };
  auto dragTo = [&](QPoint at) {  // QTest's move carries no button
    QMouseEvent e(QEvent::MouseMove, at, view.viewport()->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view.viewport(), &e);
  };
  // The inside dragged far to the right: held at the image's edge, over the bright third.
  QTest::mousePress(view.viewport(), Qt::LeftButton, {}, client(45, 30));
  dragTo(client(145, 30));
  EXPECT_EQ(d->ValueText(), u"30.0");  // measured when the drag ends
  QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, client(145, 30));
  EXPECT_EQ(view.RegionRect(), QRectF(60, 20, 30, 20));
  EXPECT_EQ(d->ValueText(), u"240.0");
  // The left handle pulled back to x 45: half dark, half bright.
  QTest::mousePress(view.viewport(), Qt::LeftButton, {}, client(60, 30));
  dragTo(client(30, 30));
  QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, client(30, 30));
  EXPECT_EQ(view.RegionRect(), QRectF(30, 20, 60, 20));
  EXPECT_EQ(d->ValueText(), u"135.0");
  EXPECT_FALSE(view.selection);  // no selection was drawn on the way
  // The command again closes the window and the view lets the rectangle go.
  view.SendMessage(WM_COMMAND, kCmdGreyCalibration);
  DeleteLater();
  EXPECT_EQ(view.RegionTool(), nullptr);
  EXPECT_EQ(view.findChild<CGreycalibrationDlg*>(), nullptr);
}

TEST(GreyCalibrationWindow, TheLiveSourceIsMeasuredByTheCaptureLibraryUntilTheWindowCloses) {
  RegisterToolDialogs();
  Synthetic cam;
  ASSERT_TRUE(cam.h);
  capdeck_set_poster(
      [](CapdeckWindow w, unsigned m, uintptr_t wp, intptr_t lp, void*) {
        return ::PostMessage(static_cast<HWND>(w), m, static_cast<WPARAM>(wp), static_cast<LPARAM>(lp)) ? 1 : 0;
      },
      nullptr);
  const unsigned numbers[] = {1128, 1131, 1126, 1127, 2124, 2138, 1523, 2125, kMsgGreyValue};
  capdeck_register_messages(nullptr, numbers, 9);
  ASSERT_GE(capdeck_start(cam.h, nullptr), 0);
  auto* d = new CGreycalibrationDlg(cam.h, DefaultGreyRect(96, 72), nullptr);
  ASSERT_TRUE(d->Create());
  const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (d->ValueText().empty() && std::chrono::steady_clock::now() < end)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  ASSERT_FALSE(d->ValueText().empty());
  EXPECT_NE(d->ValueText(), WString(i18n_string("ids_na")));
  d->Close();
  DeleteLater();
  QCoreApplication::processEvents();  // posts after the stop find no window
  capdeck_set_poster(nullptr, nullptr);
}

TEST(WatermarkDialog, OkHandsTheBitmapToTheLiveSourceAnEmptyNameRemovesItAndBadFilesKeepItOpen) {
  RegisterToolDialogs();
  Synthetic cam;
  ASSERT_TRUE(cam.h);
  ScriptedMessageBoxes boxes;
  SetMessageBoxes(&boxes);
  const QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string good = WriteFile(dir, "wm24.bmp", BitmapFile(8, 4, 24)), eight = WriteFile(dir, "wm8.bmp", BitmapFile(8, 4, 8));
  const struct {
    std::string text;
    INT_PTR result;
    bool watermark;
    WString message;
  } cases[] = {
      {"  " + good + " ", IDOK, true, u""},
      {eight, IDCANCEL, true, i18n_string("ids_watermarkdlg24bit")},
      {good + ".missing", IDCANCEL, true, Format(u"%s: %s", i18n_string("ids_erropenfile"), Utf8ToW(good + ".missing"))},
      {"   ", IDOK, false, u""},
  };
  for (const auto& c : cases) {
    boxes.shown.clear();
    SetModalAnswerer([&](CDialog& d) -> INT_PTR {
      d.SetDlgItemText(1039, Utf8ToW(c.text));
      d.OnOK();
      if (!d.Ended()) d.OnCancel();  // refused: still open
      return d.ResultCode();
    });
    CWatermarkDlg dlg(cam.h);
    EXPECT_EQ(dlg.DoModal(), c.result) << c.text;
    EXPECT_EQ(capdeck_water_can(cam.h) != 0, c.watermark) << c.text;
    if (c.message.empty()) {
      EXPECT_TRUE(boxes.shown.empty()) << c.text;
    } else {
      ASSERT_EQ(boxes.shown.size(), 1u) << c.text;
      EXPECT_EQ(boxes.shown[0].text, c.message) << c.text;
    }
  }
  SetModalAnswerer(nullptr);
  SetMessageBoxes(nullptr);
}
