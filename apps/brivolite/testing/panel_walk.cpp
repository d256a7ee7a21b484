#include "panel_walk.h"

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "hv_camera.h"
#include "hv_ctrl_panel.h"
#include "hv_dfc_panel.h"
#include "hv_hist_panel.h"
#include "hv_trigger_panel.h"
#include "hv_wb_panels.h"
#include "main_window.h"

namespace {

// Only `open` stay expanded, so that they fit on the screen.
void expandOnly(HvCtrlPanel* c, std::initializer_list<HvPanel*> open) {
  for (HvPanel* p : c->visiblePanels()) {
    const bool wanted = std::find(open.begin(), open.end(), p) != open.end();
    if (p->isCollapse() == wanted) p->changePanelStatus();
  }
}

// Mean of the live frame's bytes, or -1 without a camera.
double frameMean(const HvCamera* cam) {
  if (!cam || !cam->frameData() || cam->frameWidth() <= 0) return -1;
  const int stride = HvCamera::stride24(cam->frameWidth());
  double sum = 0;
  for (int y = 0; y < cam->frameHeight(); ++y)
    for (int x = 0; x < cam->frameWidth() * 3; ++x) sum += cam->frameData()[y * stride + x];
  return sum / (double(cam->frameWidth()) * cam->frameHeight() * 3);
}

float histogramPeak(const HvHistWidget* h) {
  float peak = 0;
  for (int c = 0; c < 4; ++c)
    for (int i = 0; i < 256; ++i) peak = std::max(peak, h->bin(c, i));
  return peak;
}
}  // namespace

// Runs each step once the one before it brought its result about, checking every 100 ms and going on after a
// generous limit anyway (a loaded machine is slow, not wrong).
void runWalkSteps(MainWindow& w, std::vector<WalkStep> list, std::function<void()> done, int limitMs) {
  auto steps = std::make_shared<std::vector<WalkStep>>(std::move(list));
  auto index = std::make_shared<size_t>(0);
  auto waited = std::make_shared<int>(0);
  auto* poll = new QTimer(&w);
  QObject::connect(poll, &QTimer::timeout, &w, [&w, steps, index, waited, poll, done, limitMs] {
    if (*index >= steps->size()) {
      poll->stop();
      QTimer::singleShot(700, poll, done);
      return;
    }
    WalkStep& st = (*steps)[*index];
    *waited += 100;
    if (*waited < st.delayMs) return;
    if (!st.ready() && *waited < st.delayMs + limitMs) return;
    // Run outside this timer's slot: a step that ends in a modal message would otherwise stop the timer,
    // which Qt does not fire again while its slot is still running.
    QTimer::singleShot(0, &w, st.run);
    ++*index;
    *waited = 0;
  });
  QTimer::singleShot(1200, poll, [poll] { poll->start(100); });
}

void schedulePanelWalk(MainWindow& w, int mode, const QString& picturePrefix, std::function<void()> done) {
  HvCtrlPanel* c = w.ctrlPanel;
  auto running = [c] { return c->camera && c->camera->totalFrames() > 3; };
  if (mode == 5) {
    // Three panels at a time fit the column of a 860-pixel screen.
    std::vector<WalkStep> steps;
    auto pictures = std::make_shared<int>(0);
    const QList<HvPanel*> shown = c->visiblePanels();
    for (int first = 1; first < shown.size(); first += 3) {
      steps.push_back({running,
                       [c, shown, first] {
                         for (HvPanel* p : c->visiblePanels()) {
                           const int at = static_cast<int>(shown.indexOf(p));
                           const bool wanted = at >= first && at < first + 3;
                           if (p->isCollapse() == wanted) p->changePanelStatus();
                         }
                       },
                       0});
      steps.push_back({[] { return true; },
                       [c, pictures, picturePrefix] {
                         const QString file = picturePrefix + QString("-panels-%1.png").arg(++*pictures);
                         c->window()->grab().save(file, "PNG");
                       },
                       500});
    }
    steps.push_back({[] { return true; },
                     [pictures] {
                       printf("panels: %d pictures\n", *pictures);
                       fflush(stdout);
                     },
                     0});
    runWalkSteps(w, std::move(steps), std::move(done));
    return;
  }
  if (mode == 3) {
    // The dark frame is taken of the emulator's chart itself, so correcting with it leaves the live image
    // nearly black: that shows it applied. It is switched off again for the picture.
    auto darkMean = std::make_shared<double>(-1);
    auto framesAt = std::make_shared<uint32_t>(0);
    runWalkSteps(w,
             {{running,
               [c] {
                 expandOnly(c, {c->histPanel(), c->dfcPanel()});
                 c->dfcPanel()->countBox->setValue(3);
                 c->dfcPanel()->captureButton->click();
               },
               0},
              {[c] { return c->dfcPanel()->enableBox->isEnabled(); },
               [c, framesAt] {
                 c->dfcPanel()->enableBox->click();
                 *framesAt = c->camera ? c->camera->totalFrames() : 0;
               },
               0},
              {[c, framesAt] { return c->camera && c->camera->totalFrames() > *framesAt + 2; },
               [c, darkMean] {
                 *darkMean = frameMean(c->camera);
                 c->dfcPanel()->enableBox->click();
               },
               0},
              {[c] { return histogramPeak(c->histPanel()->widget) > 0; },
               [c, darkMean] {
                 const HvDfc* dark = c->camera ? c->camera->dfcObject() : nullptr;
                 printf("panels: histogram %.2f channel %d dark %d corrected mean %.1f plain mean %.1f\n",
                        double(histogramPeak(c->histPanel()->widget)), int(c->histPanel()->widget->channel()),
                        dark && dark->isDfcReady() ? 1 : 0, *darkMean, frameMean(c->camera));
                 fflush(stdout);
               },
               1000}},
             std::move(done));
    return;
  }
  auto images = std::make_shared<int>(0);
  runWalkSteps(w,
           {{running,
             [c, images, &w] {
               HvTriggerPanel* t = c->triggerPanel();
               expandOnly(c, {t});
               if (c->camera) QObject::connect(c->camera, &HvCamera::multiTriggerd, &w, [images] { ++*images; });
               t->triggerRadio->click();
               t->seqCount->setValue(3);
             },
             0},
            {[] { return true; }, [c] { c->triggerPanel()->seqButton->animateClick(0); }, 800},
            {[c, images] { return *images >= 3 && !c->triggerPanel()->running(); },
             [c, images] {
               printf("trigger: mode %d images %d running %d\n", c->triggerPanel()->isTriggerMode() ? 1 : 0, *images,
                      c->triggerPanel()->running() ? 1 : 0);
               fflush(stdout);
             },
             0}},
           std::move(done));
}
