/*
 * Runs the grey calibration check as a chain of waits: each step is a callback that starts once
 * its condition holds, so StartGreyWalk returns long before the walk ends. The live part comes
 * first and hands over to WalkImage, which captures an image from the same live frame. The verdict
 * travels through done, which the steps either call with a result or pass on. Drags are judged by
 * comparing the rectangle before and after, while measured values are only printed.
 */
#include "testing/grey_walk.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "camera/devices.h"
#include "camera/tool_dialogs.h"
#include "capture/tool_windows.h"
#include "capture/video_frame.h"
#include "testing/live_frame.h"
#include "shell/app.h"
#include "shell/ids.h"
#include "shell/mainframe.h"
#include "testing/walk_wait.h"
#include "view/scope_view.h"

using glimora_testing::Drag;
using glimora_testing::Frame;
using glimora_testing::LiveFrame;
using glimora_testing::Shown;
using glimora_testing::Geo;

namespace {


// Index 0 grabs the whole screen, so separate windows such as the calibration dialog are in the
// picture too. A missing primary screen counts as a failed picture.
bool Picture(const QString& file) {
  QScreen* s = QGuiApplication::primaryScreen();
  const bool ok = s && s->grabWindow(0).save(file, "PNG");
  std::printf("walk: picture %s %s\n", file.toUtf8().constData(), ok ? "saved" : "FAILED");
  return ok;
}

// The dialog is found as a descendant of its view, so null means no such child exists, not merely
// that it is hidden.
CGreycalibrationDlg* GreyWindow(QWidget* view) { return view ? view->findChild<CGreycalibrationDlg*>() : nullptr; }

// The grey calibration of the captured image in its own window, dragged by its lower right corner.
void WalkImage(const QString& shot, std::function<void(bool)> done) {
  CVideoFrame* f = &Frame();
  f->SendMessage(WM_COMMAND, ids::kCmdCaptureImage);
  glimora_testing::WaitFor([] { return ActiveScopeView() && ActiveScopeView()->HasImage(); }, [=] {
    CScopeView* v = ActiveScopeView();
    v->ParentFrame()->MDIActivate();
    v->ZoomStep(-3);  // the whole image in the window
    QApplication::processEvents();
    v->SendMessage(WM_COMMAND, kCmdGreyCalibration);
    CGreycalibrationDlg* d = GreyWindow(v);
    if (!d || !v->RegionTool()) {
      std::fprintf(stderr, "walk: no grey calibration over the image\n");
      return done(false);
    }
    d->move(v->mapToGlobal(QPoint(20, 20)));
    const WString before = d->ValueText();
    const QRectF r0 = v->RegionRect();
    const ViewGeometry g = v->Geometry();
    // RegionRect is in image coordinates while the mouse works in viewport pixels, so the corner
    // is converted with the geometry read after zooming.
    const QPoint corner = g.ImageToClient(r0.bottomRight()).toPoint();
    // The offset is in screen pixels: at half size, 60 by 40 enlarges the rectangle by about 120
    // by 80 image pixels.
    Drag(v->viewport(), corner, corner + QPoint(60, 40));
    const QRectF r1 = v->RegionRect();
    std::printf("walk: image grey rectangle %.0f,%.0f-%.0f,%.0f -> %.0f,%.0f-%.0f,%.0f, value %s -> %s\n", r0.left(),
                r0.top(), r0.right(), r0.bottom(), r1.left(), r1.top(), r1.right(), r1.bottom(), WToUtf8(before).c_str(),
                WToUtf8(d->ValueText()).c_str());
    // A corner drag must leave the opposite corner alone; a changed top left would mean the whole
    // rectangle moved.
    if (r1.topLeft() != r0.topLeft() || r1.right() <= r0.right() || r1.bottom() <= r0.bottom()) return done(false);
    QTimer::singleShot(600, [=] {
      QString file = shot;
      // Turns grey.png into grey-image.png so the live picture is not overwritten; this relies on
      // the name containing .png.
      file.replace(QStringLiteral(".png"), QStringLiteral("-image.png"));
      done(Picture(file));
    });
  }, [done] { done(false); }, "captured image");
}

}  // namespace

void StartGreyWalk(CScopeApp& app, const QString& shot, std::function<void(bool)> done) {
  auto fail = [done] { done(false); };
  RefreshCameraList();
  const auto& list = CameraDeviceList();
  // Ends on the first device whose id contains "uvc", or on list.size() when none does.
  size_t i = 0;
  while (i < list.size() && WToUtf8(list[i].id).find("uvc") == std::string::npos) ++i;
  if (i == list.size()) {
    std::fprintf(stderr, "walk: no synthetic UVC camera in the device list\n");
    return done(false);
  }
  // The list index doubles as the offset from the first device command, so the list must not
  // change between the search and this command.
  app.MainFrame()->SendMessage(WM_COMMAND, ids::kCmdDeviceFirst + static_cast<UINT>(i));
  glimora_testing::WaitFor([] { return Shown() >= 5; }, [=] {
    // Frame() aborts without a live frame, but the wait has just seen five frames shown. The later
    // callbacks keep this pointer, so the frame must stay open throughout.
    CVideoFrame* f = &Frame();
    f->MDIActivate();
    f->SubWindow()->showMaximized();
    f->SendMessage(WM_COMMAND, kCmdGreyCalibration);
    CGreycalibrationDlg* d = GreyWindow(f->View());
    if (!d || !f->Session().showOverlay[4]) {
      std::fprintf(stderr, "walk: no grey calibration window\n");
      return done(false);
    }
    d->move(f->View()->mapToGlobal(QPoint(20, 20)));
    glimora_testing::WaitFor([d] { return !d->ValueText().empty(); }, [=] {
      // The rectangle's inside dragged a quarter of the picture to the right and down, then its top left corner
      // up and to the left.
      const WString first = d->ValueText();
      const FRect r0 = f->Session().overlays[4];
      const QRect pic = f->View()->PictureRect();
      // Screen pixels per frame pixel: a 640 wide frame shown 320 wide gives 0.5, so at() puts
      // frame x 100 at pic.left() + 50.
      const double sx = static_cast<double>(pic.width()) / Geo().FrameWidth(), sy = static_cast<double>(pic.height()) / Geo().FrameHeight();
      // Capturing by reference is fine only because at() is used before this callback returns; the
      // nested callbacks copy what they need.
      auto at = [&](double x, double y) { return QPoint(pic.left() + static_cast<int>(x * sx), pic.top() + static_cast<int>(y * sy)); };
      const QPoint centre = at((r0.left + r0.right) / 2, (r0.top + r0.bottom) / 2);
      Drag(f->View(), centre, centre + QPoint(pic.width() / 4, pic.height() / 8));
      const FRect r1 = f->Session().overlays[4];
      // Starts from the corner as it is after the first drag, so the rectangle has to be read
      // again in between.
      Drag(f->View(), at(r1.left, r1.top), at(r1.left, r1.top) - QPoint(pic.width() / 10, pic.height() / 10));
      const FRect r2 = f->Session().overlays[4];
      std::printf("walk: live %dx%d grey rectangle %.0f,%.0f-%.0f,%.0f -> %.0f,%.0f-%.0f,%.0f -> %.0f,%.0f-%.0f,%.0f, first value %s\n",
                  Geo().FrameWidth(), Geo().FrameHeight(), r0.left, r0.top, r0.right, r0.bottom, r1.left, r1.top, r1.right,
                  r1.bottom, r2.left, r2.top, r2.right, r2.bottom, WToUtf8(first).c_str());
      // With a 640 wide picture at scale 1, a rectangle from 100 to 200 moves to 260 to 360,
      // keeping its width, then its left edge goes to 196 while the right stays at 360.
      const bool moved = r1.left > r0.left && r1.right - r1.left == r0.right - r0.left && r2.left < r1.left &&
                         r2.right == r1.right && r2.bottom == r1.bottom;
      if (!moved) return done(false);
      // The library measures the new place: a value comes again.
      d->SetDlgItemText(1039, u"");
      glimora_testing::WaitFor([d] { return !d->ValueText().empty(); }, [=] {
        std::printf("walk: live value after the drag %s\n", WToUtf8(d->ValueText()).c_str());
        QTimer::singleShot(600, [=] {
          if (!Picture(shot)) return done(false);
          // The command again closes the window and the rectangle goes.
          f->SendMessage(WM_COMMAND, kCmdGreyCalibration);
          // An object given to deleteLater can still be found as a child until this event is
          // delivered, so the queue is flushed before GreyWindow looks.
          QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
          if (GreyWindow(f->View()) || f->Session().showOverlay[4]) return done(false);
          WalkImage(shot, done);
        });
      }, fail, "value after the drag");
    }, fail, "first grey value");
  }, fail, "live frames");
}
