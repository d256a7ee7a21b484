// Live stitching (mode 6) and live focus stacking (mode 7) from the processing bar, on an emulated camera whose
// stage pans (--stage) or whose focus sweeps (--focus): the bar's button starts the process, the running tab is
// pictured (`liveShot`), the same button stops it, the result is saved by the saving rules and the finished tab
// is left for the caller's picture.
#include <QAction>
#include <QComboBox>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QStringList>

#include <cstdio>
#include <memory>
#include <vector>

#include "hv_bars.h"
#include "hv_camera_panels.h"
#include "hv_camera.h"
#include "hv_ctrl_panel.h"
#include "hv_pro_views.h"
#include "hv_save_panel.h"
#include "hv_set_dlg.h"
#include "hv_tab_widget.h"
#include "main_window.h"
#include "panel_walk.h"

namespace {
void grab(const QString& file) {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!file.isEmpty() && screen) screen->grabWindow(0).save(file, "PNG");
}

// Saves the current tab by the saving rules and prints what was written (and where).
void saveResult(MainWindow& w, const char* what) {
  HvView* v = w.currentView;
  const QString name = v ? v->saveImage(true, false) : QString();
  const QImage back(name);
  printf("%s: saved %s %dx%d\n", what, qPrintable(QFileInfo(name).fileName()), back.width(), back.height());
  printf("%s: file %s\n", what, qPrintable(QFileInfo(name).absoluteFilePath()));
  fflush(stdout);
}
// The image type of the save settings set to `type` ("png"), as OK in the settings dialog leaves it; empty or
// unknown: as it is.
void saveAs(MainWindow& w, const QString& type) {
  const int index = QStringList({"jpg", "png", "tif", "fits"}).indexOf(type);
  if (index < 0 || !w.setDlg) return;
  SSParam p = w.setDlg->savePanel->getParams();
  p.imageType = index;
  w.setDlg->savePanel->setParams(p);
}
}  // namespace

void scheduleProcessingWalk(MainWindow& w, int mode, const QString& liveShot, std::function<void()> done,
                            const ProcessingWalkOptions& o) {
  HvCtrlPanel* c = w.ctrlPanel;
  // Live at the preview size asked for, when one is: chosen in the capture panel as a user does.
  auto running = [c, o] {
    if (!c->camera || c->camera->totalFrames() <= 3) return false;
    if (o.preview.isEmpty()) return true;
    if (QString("%1x%2").arg(c->camera->frameWidth()).arg(c->camera->frameHeight()) == o.preview) return true;
    QComboBox* box = c->capturePanel()->previewBox;
    const int i = box->findText(QString(o.preview).replace("x", " x "));
    if (i >= 0 && box->currentIndex() != i) box->setCurrentIndex(i);
    return false;
  };
  auto framesAt = std::make_shared<uint32_t>(0);
  auto frames = [c] { return c->camera ? c->camera->totalFrames() : 0u; };
  if (mode == 6) {
    auto stitch = [&w] { return qobject_cast<HvStitchView*>(w.currentView); };
    runWalkSteps(w,
             {{running, [&w] { w.advBar->evfAction->trigger(); }},
              // Long enough for the pan to cover several frame widths.
              {[stitch] { return stitch() && stitch()->canvas()->isActive(); },
               [framesAt, frames] { *framesAt = frames(); }},
              {[framesAt, frames, o] { return frames() > *framesAt + static_cast<uint32_t>(o.stitchFrames); },
               [&w, stitch, liveShot] {
                 HvStitchWidget* s = stitch() ? stitch()->canvas() : nullptr;
                 printf("stitch: active %d edf enabled %d canvas %dx%d region %dx%d\n", s && s->isActive() ? 1 : 0,
                        w.advBar->edfAction->isEnabled() ? 1 : 0, s ? s->frameSize().width() : 0,
                        s ? s->frameSize().height() : 0, s ? s->regionImage().width() : 0,
                        s ? s->regionImage().height() : 0);
                 fflush(stdout);
                 grab(liveShot);
                 w.advBar->evfAction->trigger();
               }},
              {[stitch] { return stitch() && !stitch()->canvas()->isActive(); },
               [&w, stitch, o] {
                 HvStitchView* v = stitch();
                 printf("stitch: done crop %dx%d processing %d edf enabled %d\n", v ? v->getCanvasSize().width() : 0,
                        v ? v->getCanvasSize().height() : 0, v && v->processing ? 1 : 0,
                        w.advBar->edfAction->isEnabled() ? 1 : 0);
                 fflush(stdout);
                 if (v) v->fitWindow();
                 saveAs(w, o.saveType);
                 saveResult(w, "stitch");
               }}},
             std::move(done), 120000);
    return;
  }
  auto edf = [&w] { return qobject_cast<HvEdfView*>(w.currentView); };
  runWalkSteps(w,
           {{running, [&w] { w.advBar->edfAction->trigger(); }},
            {[edf] { return edf() && edf()->canvas()->presentCount > 0; }, [framesAt, frames] { *framesAt = frames(); }},
            // A whole sweep of the focus.
            {[framesAt, frames] { return frames() > *framesAt + 60; },
             [&w, edf, liveShot] {
               HvEdfView* v = edf();
               const HvAdditionWidget* inset = v ? v->canvas()->inset() : nullptr;
               printf("edf: results %llu inset %dx%d visible %d stitch enabled %d\n",
                      v ? static_cast<unsigned long long>(v->canvas()->presentCount) : 0ULL,
                      inset ? inset->width() : 0, inset ? inset->height() : 0, inset && inset->isVisible() ? 1 : 0,
                      w.advBar->evfAction->isEnabled() ? 1 : 0);
               fflush(stdout);
               grab(liveShot);
               w.advBar->edfAction->trigger();
             }},
            {[edf] { return edf() && !edf()->processing; },
             [&w, edf] {
               HvEdfView* v = edf();
               printf("edf: done %dx%d inset visible %d\n", v ? v->getCanvasSize().width() : 0,
                      v ? v->getCanvasSize().height() : 0, v && v->canvas()->inset()->isVisible() ? 1 : 0);
               fflush(stdout);
               saveResult(w, "edf");
             }}},
          std::move(done), 120000);
}
