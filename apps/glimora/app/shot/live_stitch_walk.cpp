// The real program under Xvfb on an emulated camera whose stage pans in a raster: live stitching as a user
// runs it. The camera is opened from the device list; "Stitch..." is chosen from the live window's View
// menu; after a few seconds of panning "Stitch..." in the stitching window's own menu stops it, and the window
// must keep a mosaic wider than one frame that is not black. Started again, closing the live video stops it
// and keeps its mosaic too.
//
//   glimora-live-stitch-walk PICTURE
//
// Quits with 0 when every check passed; the pictures are PICTURE with "-menu", "-running" and "-result" before
// ".png".
#include <QAction>
#include <QApplication>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <cstdio>

#include "app/areas.h"
#include "app/shot/live_walk.h"
#include "capture/capture_module.h"
#include "capture/video_frame.h"
#include "compose/live_stitch_view.h"
#include "shell/app.h"
#include "shell/ids.h"
#include "shell/mainframe.h"
#include "app/shot/program_walk.h"
#include "shell/shot/walk_run.h"
#include "view/scope_view.h"
#include "widgets/shot/shot_app.h"
#include "widgets/shot/walk_menus.h"

namespace {

using glimora_shot::Check;
using glimora_shot::WaitFor;

QString Shot(const QString& picture, const char* part) { return QString(picture).replace(".png", QString("-%1.png").arg(part)); }

compose::CStitchFrame* Stitching() {
  compose::CLiveModeView* v = compose::CLiveModeView::RunningOf(compose::kLockLiveStitch);
  return v ? dynamic_cast<compose::CStitchFrame*>(v->ParentFrame()) : nullptr;
}

// Opens the menu-bar pop-up holding "Stitch..." and clicks the item, as the mouse does; pictured open first
// when asked.
bool ChooseStitch(CMainFrame* main, const QString& shot = {}) {
  QMenu* popup = nullptr;
  QAction* item = glimora_shot::MenuAction(main->menuBar(), ids::kCmdStitch, &popup);
  if (!item || !popup) return false;
  for (QAction* top : main->menuBar()->actions())
    if (top->menu() == popup) main->menuBar()->setActiveAction(top);
  if (!WaitFor([popup] { return popup->isVisible(); }, 3000)) return false;
  QTest::qWait(300);
  if (!shot.isEmpty()) Check(glimora_shot::SaveScreen(shot), "the menu pictured");
  if (!item->isEnabled()) {
    popup->hide();
    return false;
  }
  QTest::mouseClick(popup, Qt::LeftButton, {}, popup->actionGeometry(item).center());
  QTest::qWait(200);
  return true;
}

// The mean of a 24-bit DIB's samples.
double Mean(const void* dib) {
  const auto* h = static_cast<const BITMAPINFOHEADER*>(dib);
  const size_t stride = (static_cast<size_t>(h->biWidth) * 3 + 3) & ~size_t{3};
  const auto* bits = static_cast<const uint8_t*>(dib) + h->biSize;
  double sum = 0;
  for (int y = 0; y < h->biHeight; ++y)
    for (int x = 0; x < h->biWidth * 3; ++x) sum += bits[static_cast<size_t>(y) * stride + static_cast<size_t>(x)];
  return h->biWidth > 0 && h->biHeight > 0 ? sum / (3.0 * h->biWidth * h->biHeight) : 0;
}

// The kept mosaic: wider than one live frame, and lit.
bool CheckMosaic(CScopeView* v, int frameWidth, const char* when) {
  const auto* h = v && v->HasImage() ? static_cast<const BITMAPINFOHEADER*>(v->Image()) : nullptr;
  Check(h && h->biBitCount == 24, QString("%1: the window keeps a mosaic").arg(when));
  if (!h) return false;
  const double mean = Mean(h);
  std::printf("live-stitch-walk: %s: mosaic %d x %d, mean %.1f (frame width %d)\n", when, static_cast<int>(h->biWidth),
              static_cast<int>(h->biHeight), mean, frameWidth);
  Check(h->biWidth > frameWidth, QString("%1: the mosaic is wider than one frame").arg(when));
  Check(mean > 20, QString("%1: the mosaic is not black").arg(when));
  return true;
}

void Walk(CMainFrame* main, const QString& picture) {
  if (!glimora_shot::OpenEmulatedCamera(main)) return;
  auto live = [main] { return LiveFrameOf(main); };
  live()->MDIActivate();
  live()->SubWindow()->showMaximized();
  QTest::qWait(300);
  const int frameWidth = live()->Controller().Geometry().FrameWidth();

  Check(ChooseStitch(main, Shot(picture, "menu")), "Stitch... chosen in the live window's menu");
  compose::CStitchFrame* frame = Stitching();
  Check(frame != nullptr, "a live stitching window");
  if (!frame) return;
  compose::CStitchView* view = frame->StitchView();
  frame->SubWindow()->showMaximized();
  Check(!view->HasImage(), "no image while it runs");
  Check(WaitFor([view] { return view->follow().status().contentChanged != 0; }), "the library lays frames");
  // A few seconds of panning, then the canvas as it is drawn.
  QTest::qWait(4000);
  const compose::StitchStatus s = view->follow().status();
  std::printf("live-stitch-walk: canvas %d x %d, live frame at %d,%d, state %d, similarity %.1f\n",
              static_cast<int>(view->follow().canvas().cx), static_cast<int>(view->follow().canvas().cy), s.frameX, s.frameY,
              s.state, static_cast<double>(s.similarity));
  Check(glimora_shot::SaveScreen(Shot(picture, "running")), "the running stitching pictured");

  // "Stitch..." again, in the stitching window's own menu: it stops and keeps the mosaic.
  frame->MDIActivate();
  QTest::qWait(200);
  Check(ChooseStitch(main), "Stitch... chosen in the stitching window's menu");
  Check(!view->Running() && !Stitching(), "the stitching stopped");
  CheckMosaic(view, frameWidth, "stopped");
  QTest::qWait(300);
  Check(glimora_shot::SaveScreen(Shot(picture, "result")), "the kept mosaic pictured");

  // Again, then the live video closed under it: it stops there and keeps its mosaic.
  live()->MDIActivate();
  QTest::qWait(200);
  Check(ChooseStitch(main), "Stitch... chosen again");
  compose::CStitchFrame* second = Stitching();
  Check(second != nullptr && second != frame, "a second stitching window");
  if (!second) return;
  Check(WaitFor([second] { return second->StitchView()->follow().status().contentChanged != 0; }),
        "the second lays frames");
  QTest::qWait(2000);
  live()->DestroyWindow();
  Check(WaitFor([live] { return !live(); }), "the live video closed");
  Check(!second->StitchView()->Running() && !Stitching(), "closing the live video stopped the stitching");
  CheckMosaic(second->StitchView(), frameWidth, "live video closed");
}

}  // namespace

int main(int argc, char** argv) {
  const QString picture = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
  glimora_shot::ProgramWalk w;
  w.name = "live-stitch-walk";
  w.walk = [&](CScopeApp& app) { Walk(app.MainFrame(), picture); };
  return glimora_shot::RunProgramWalk(argc, argv, w);
}
