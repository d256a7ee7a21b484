/*
 * Runs live stitching and focus stacking between a camera and a tab of the main window.
 * startProcessing opens the tab, builds the processor with the camera as callback context and
 * returns it to the caller. Results come back through the present methods, which drop them unless
 * a matching, still processing view is the current one.
 */
#include "app_processing_host.h"

#include "edf_pro.h"
#include "hv_camera.h"
#include "hv_pro_views.h"
#include "hv_processor.h"
#include "main_window.h"
#include "map_loader.h"

namespace {

// The camera owns the processor through this; the stitching view only borrows it.
class StitchRun : public HvLiveProcessor {
 public:
  // Each side is eight times the frame, the factor startProcessing also gives the tab: 2000 x 1500
  // makes 16000 x 12000. The LL widens the product to 64 bits before multiplying.
  StitchRun(int w, int h, void* camera)
      : proc(w, h, 8LL * w, 8LL * h, &HvCamera::stitchCallback, &HvCamera::stitchEventCallback, camera) {}
  // The fourth argument is ignored and 24 is passed whatever the caller says, so frames must
  // already have that format.
  void pushBack(const void* data, int w, int h, int, int stride) override { proc.pushBack(data, w, h, 24, stride); }
  CHvProcessor proc;
};

class EdfRun : public HvLiveProcessor {
 public:
  explicit EdfRun(void* camera)
      : proc(EDF_METHOD_PYR_MAX, &HvCamera::edfCallback, &HvCamera::edfEventCallback, camera) {}
  void pushBack(const void* data, int w, int h, int, int stride) override { proc.pushBack(data, w, h, 24, stride); }
  bool readData(void* buffer, size_t bytes, int stride, int w, int h) override {
    return proc.readData(buffer, bytes, stride, w, h);
  }
  CEdfPro proc;
};

template <class View>
View* currentProcessing() {
  // The cast rejects other kinds of tab and the flag rejects a view whose process has ended;
  // either way the caller gets null.
  auto* v = g_mw ? qobject_cast<View*>(g_mw->currentView) : nullptr;
  return v && v->processing ? v : nullptr;
}

}  // namespace

HvLiveProcessor* AppProcessingHost::startProcessing(int mode, int width, int height, HvCamera* camera) {
  if (!g_mw || width <= 0 || height <= 0) return nullptr;
  const double resolution = 0.0;
  if (mode == 0) {
    HvStitchView* view = g_mw->createStitchView();
    if (!view) return nullptr;
    view->setProcessing(true);
    g_mw->addViewTab(view, tr_key("ids_stitch"), 8 * width, 8 * height, resolution, true);
    auto* run = new StitchRun(width, height, camera);
    // The view keeps working with a processor that lives inside run, so it must let go of it
    // before run is deleted.
    view->installProcessor(&run->proc);
    run->proc.startProcess();
    return run;
  }
  if (mode == 1) {
    HvEdfView* view = g_mw->createEdfView(ePosBottomLeft);
    if (!view) return nullptr;
    view->setProcessing(true);
    g_mw->addViewTab(view, tr_key("ids_edf"), width, height, resolution, true);
    auto* run = new EdfRun(camera);
    run->proc.startProcess();
    return run;
  }
  return nullptr;
}

void AppProcessingHost::endProcessing() {
  if (g_mw) g_mw->endProcessing();
}

void AppProcessingHost::processingError(int mode) {
  if (!g_mw) return;
  const QString text = tr_key(mode == 1 ? "ids_errgeneric" : "ids_stitchfail");
  if (g_mw->showMessage) g_mw->showMessage(text);
  g_mw->resetAdvStatus(true);
}

void AppProcessingHost::presentStitch(void* image, int canvasW, int canvasH, int frameW, int frameH, int frameX,
                                      int frameY, int quality, float sharpness, bool refresh, bool recentre) {
  if (HvStitchView* v = currentProcessing<HvStitchView>())
    v->present(image, canvasW, canvasH, frameW, frameH, frameX, frameY, quality, sharpness, refresh, recentre);
}

void AppProcessingHost::presentEdf(const void* data, int width, int height) {
  if (HvEdfView* v = currentProcessing<HvEdfView>()) v->presentResult(const_cast<void*>(data), width, height);
}

// No mode is passed, so both kinds of view are tried.
void AppProcessingHost::presentLive(void* data, int width, int height) {
  if (HvStitchView* s = currentProcessing<HvStitchView>()) s->present(data, width, height);
  if (HvEdfView* e = currentProcessing<HvEdfView>()) e->present(data, width, height);
}

void AppProcessingHost::stitchExpanding(bool on) {
  // Asks for the processing view, not the current one as the present methods do.
  HvStitchView* v = g_mw ? qobject_cast<HvStitchView*>(g_mw->processingView()) : nullptr;
  if (!v) return;
  v->canvas()->expanding = on;
  v->canvas()->update();
}
