// The real program under Xvfb with an emulated camera whose focus sweeps: live focus stacking as a user runs
// it. The camera is opened from the device list, "ED&F..." is chosen from the live frame's View menu, the
// inset of the live picture is dragged from the bottom-left to the top-right corner, and the same command
// stops the run and keeps the fused image, which must be sharper than the single frames of the sweep. Run
// again and its window closed, it stops without a question; run once more, closing the live video stops it
// and keeps its image. Stitching does not start meanwhile.
//
//   glimora-live-edf-walk PICTURE
//
// Quits with 0 when every check passed; the pictures are PICTURE with "-running", "-drag" and "-kept"
// before ".png".
#include <QAction>
#include <QApplication>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/areas.h"
#include "capture/capture_module.h"
#include "capture/grab_image.h"
#include "capture/video_frame.h"
#include "compose/live_edf_view.h"
#include "image/dib.h"
#include "shell/app.h"
#include "shell/ids.h"
#include "shell/mainframe.h"
#include "app/shot/program_walk.h"
#include "shell/shot/walk_run.h"
#include "app/shot/live_walk.h"
#include "widgets/shot/shot_app.h"
#include "widgets/shot/walk_menus.h"

namespace {

using compose::CEdfView;
using compose::CLiveModeView;
using glimora_shot::Check;
using glimora_shot::WaitFor;

QString Shot(const QString& picture, const char* part) { return QString(picture).replace(".png", QString("-%1.png").arg(part)); }

// The mean squared difference of neighbouring grey values: larger for a sharper picture.
double Sharpness(const void* dib) {
  const BITMAPINFOHEADER* h = DibHeader(dib);
  if (!dib || h->biBitCount != 24) return 0;
  const int w = h->biWidth, ht = std::abs(h->biHeight);
  const uint8_t* bits = DibBits(dib);
  const size_t stride = DibStride(dib);
  auto grey = [&](int x, int y) {
    const uint8_t* p = bits + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 3;
    return (p[0] + 2 * p[1] + p[2]) / 4.0;
  };
  double sum = 0;
  size_t n = 0;
  for (int y = 0; y + 1 < ht; ++y)
    for (int x = 0; x + 1 < w; ++x) {
      const double g = grey(x, y), dx = grey(x + 1, y) - g, dy = grey(x, y + 1) - g;
      sum += dx * dx + dy * dy;
      ++n;
    }
  return n ? sum / static_cast<double>(n) : 0;
}

CEdfView* RunningEdf() { return dynamic_cast<CEdfView*>(CLiveModeView::RunningOf(compose::kLockLiveEdf)); }

void RunEdfCommand(CMainFrame* main) {
  QAction* edf = glimora_shot::MenuAction(main->menuBar(), ids::kCmdEdf);
  Check(edf && edf->isEnabled(), "ED&F... in the menu");
  if (edf) edf->trigger();
}

void Walk(CMainFrame* main, const QString& picture) {
  if (!glimora_shot::OpenEmulatedCamera(main)) return;
  auto frame = [main] { return LiveFrameOf(main); };
  auto shown = [main](uint64_t n) { return glimora_shot::FramesShown(main, n); };
  frame()->MDIActivate();
  QTest::qWait(200);

  // Started from the live frame's menu: a window of its own, fed by the live video.
  RunEdfCommand(main);
  CEdfView* view = RunningEdf();
  Check(view != nullptr, "the live focus-stacking window runs");
  if (!view) return;
  Check((main->cameraLockMask & compose::kLockLiveEdf) != 0, "the camera dialogs know focus stacking runs");
  Check(main->liveEdfView == view->m_hWnd, "the main window knows the live focus-stacking view");
  view->ParentFrame()->SubWindow()->showMaximized();
  // Stitching is not started from the live video while focus stacking runs (nor is the still sheet shown).
  frame()->MDIActivate();
  QTest::qWait(100);
  const size_t windows = main->Children().size();
  main->PostMessage(WM_COMMAND, ids::kCmdStitch);
  QTest::qWait(400);
  QWidget* modal = QApplication::activeModalWidget();
  Check(!modal && main->Children().size() == windows && view->Running() &&
            (main->cameraLockMask & compose::kLockLiveStitch) == 0,
        "no stitching while focus stacking runs");
  if (modal) modal->close();
  view->ParentFrame()->MDIActivate();
  // Single frames over the focus sweep, for the comparison at the end.
  std::vector<double> single;
  for (int i = 0; i < 12; ++i) {
    WaitFor(shown(frame()->View()->FramesShown() + 4));
    GrabRequest grab;
    grab.live = &frame()->Controller().Geometry();
    const PackedDib one = GrabFrameImage(frame()->Capture(), grab, nullptr);
    if (one) single.push_back(Sharpness(one.get()));
  }
  Check(single.size() == 12, "single frames grabbed");
  Check(glimora_shot::SaveScreen(Shot(picture, "running")), "the running window pictured");

  // The inset dragged from its corner to the top right; pictured with the drop outline before the release.
  QWidget* client = view->viewport();
  const RECT inset = view->Inset().Rect();
  Check(inset.left == 0 && inset.bottom == client->height(), "the inset starts bottom-left");
  QTest::mousePress(client, Qt::LeftButton, {}, QPoint((inset.left + inset.right) / 2, (inset.top + inset.bottom) / 2));
  QTest::mouseMove(client, QPoint(client->width() - 3, 3));
  QTest::qWait(150);
  Check(view->Inset().dropCorner() == compose::kCornerTopRight, "the drop outline at the top right");
  Check(glimora_shot::SaveScreen(Shot(picture, "drag")), "the drag pictured");
  QTest::mouseRelease(client, Qt::LeftButton, {}, QPoint(client->width() - 3, 3));
  Check(view->Inset().corner() == compose::kCornerTopRight, "the inset dropped at the top right");

  // The same command stops the run and keeps the fused image in the window.
  RunEdfCommand(main);
  Check(!view->Running() && view->HasImage(), "stopped with the fused image kept");
  Check((main->cameraLockMask & compose::kLockLiveEdf) == 0 && !main->liveEdfView, "the camera dialogs free again");
  CScopeApp* app = theApp();
  Check(app && app->GetProfileInt(u"EDF", u"Pos", 0) == compose::kCornerTopRight, "the corner is kept for the next run");
  const double fused = Sharpness(view->Image());
  std::vector<double> sorted = single;
  std::sort(sorted.begin(), sorted.end());
  const double median = sorted.empty() ? 0 : sorted[sorted.size() / 2];
  std::printf("live-edf-walk: sharpness fused %.2f, single frames median %.2f, best %.2f\n", fused, median,
              sorted.empty() ? 0 : sorted.back());
  Check(fused > median * 1.2, "the fused image is sharper than a single frame");
  QTest::qWait(200);
  Check(glimora_shot::SaveScreen(Shot(picture, "kept")), "the kept image pictured");

  // Run again and its window closed: the run stops without a question, the live video goes on.
  frame()->MDIActivate();
  QTest::qWait(200);
  RunEdfCommand(main);
  if (CEdfView* closing = RunningEdf()) {
    WaitFor(shown(frame()->View()->FramesShown() + 10));
    const size_t before = main->Children().size();
    closing->ParentFrame()->CloseFrame();
    Check(WaitFor([&] { return main->Children().size() + 1 == before; }) && !QApplication::activeModalWidget(),
          "the running window closes without a question");
    Check(WaitFor([&] { return !RunningEdf() && !main->liveEdfView && (main->cameraLockMask & compose::kLockLiveEdf) == 0; }, 5000),
          "closing the running window stops it");
    const uint64_t seen = frame()->View()->FramesShown();
    Check(WaitFor(shown(seen + 10)), "the live video goes on");
  } else {
    Check(false, "a live focus-stacking window to close");
  }

  // Run again, then the live video closed: the run stops and its window keeps the image.
  frame()->MDIActivate();
  QTest::qWait(200);
  RunEdfCommand(main);
  CEdfView* second = RunningEdf();
  Check(second != nullptr && second != view, "a second live focus-stacking window runs");
  if (!second) return;
  WaitFor(shown(frame()->View()->FramesShown() + 20));
  frame()->DestroyWindow();
  Check(WaitFor([frame] { return !frame(); }), "the live video closed");
  Check(!second->Running() && second->HasImage() && !second->Capture(), "closing the live video kept the image");
  QTest::qWait(300);
}

}  // namespace

int main(int argc, char** argv) {
  const QString picture = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
  glimora_shot::ProgramWalk w;
  w.name = "live-edf-walk";
  w.walk = [&](CScopeApp& app) { Walk(app.MainFrame(), picture); };
  return glimora_shot::RunProgramWalk(argc, argv, w);
}
