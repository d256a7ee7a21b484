// Walk 8: everything that writes a file, as a person does it, into the saving folders that the settings name
// (a test points them all at one folder, which may be full or read-only). Every message box that comes up is
// printed ("message: ...") and closed with its first button, as a person reading it would.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>

#include <cstdio>
#include <memory>

#include "hv_camera.h"
#include "hv_camera_panels.h"
#include "hv_ctrl_panel.h"
#include "hv_tab_widget.h"
#include "hv_trigger_dialogs.h"
#include "hv_trigger_panel.h"
#include "hv_view.h"
#include "hv_widgets.h"
#include "main_window.h"
#include "measure_bar.h"
#include "measure_controller.h"
#include "measure_manager.h"
#include "panel_walk.h"
#include "shape_factory.h"
#include "hvshape.h"

namespace {

void say(const QString& what) {
  printf("%s\n", qPrintable(what));
  fflush(stdout);
}

// Prints and closes every message box while the walk runs.
void answerMessages(QObject* owner) {
  auto* watch = new QTimer(owner);
  QObject::connect(watch, &QTimer::timeout, owner, [] {
    auto* box = qobject_cast<HvMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    QStringList text;
    for (QLabel* l : box->findChildren<QLabel*>())
      if (!l->text().isEmpty()) text << l->text();
    say("message: " + text.join(' ').simplified());
    const QList<HvMessageButton*> buttons = box->buttons();
    if (buttons.isEmpty())
      box->reject();
    else
      buttons.first()->click();
  });
  watch->start(50);
}

}  // namespace

void scheduleSaveWalk(MainWindow& w, const QString& folder, std::function<void()> done) {
  HvCtrlPanel* c = w.ctrlPanel;
  auto running = [c] { return c->camera && c->camera->totalFrames() > 3; };
  auto always = [] { return true; };
  answerMessages(&w);
  // The snapshot, with a line on it, saved over a file of the folder; its table exported there.
  HvView::saveDialog = [folder](QWidget*, const QString&) { return folder + "/kept.png"; };
  w.measureCtl->askSaveFile = [folder](const QString&) { return folder + "/table.csv"; };
  auto tabsBefore = std::make_shared<int>(0);
  auto images = std::make_shared<int>(0);
  runWalkSteps(
      w,
      {{running,
        [c, &w, tabsBefore] {
          *tabsBefore = w.viewTabs->count();
          c->capturePanel()->snapButton->click();
        },
        0},
       {[&w, tabsBefore] { return w.viewTabs->count() > *tabsBefore; },
        [&w] {
          for (int i = 0; i < w.viewTabs->count(); ++i) {
            HvView* v = w.viewTabs->viewAt(i);
            if (!v || v->type() != eViewImage) continue;
            w.viewTabs->setCurrentIndex(i);
            HvShape* line = HvShapeFactory::createShape(eArbLine);
            line->setPt(0, QPointF(20, 20));
            line->setPt(1, QPointF(220, 120));
            v->getMManager()->addExifShapes({line});
            w.onCurTabChanged(i);
            break;
          }
          say("step: save");
          w.saveAction->trigger();
        },
        300},
       {always,
        [&w] {
          say("step: export");
          w.measureBar->exportAction()->trigger();
        },
        300},
       {always,
        [&w] {
          w.viewTabs->setCurrentIndex(0);
          say("step: quick save");
          w.quickSaveAction->trigger();
        },
        300},
       {always,
        [&w] {
          // Two images, one a frame: the saving rules are the dialog's own, from the settings.
          w.runDialog = [](QDialog& d) {
            if (auto* lapse = dynamic_cast<HvAutoCaptureDlg*>(&d)) {
              lapse->everyFrameRadio->click();
              lapse->countCheck->setChecked(true);
              lapse->countBox->setValue(2);
            }
            return int(QDialog::Accepted);
          };
          say("step: time-lapse");
          w.timeLapseAction->trigger();
        },
        1000},
       {[c] { return c->camera && !c->camera->isAutoCapturing(); },
        [c] {
          say("step: record");
          c->capturePanel()->recordButton->click();
        },
        300},
       {always,
        [c] {
          if (c->camera && c->camera->isRecording()) c->capturePanel()->recordButton->click();
        },
        2500},
       {[c] { return c->camera && !c->camera->isRecording(); },
        [c, &w, images] {
          HvTriggerPanel* t = c->triggerPanel();
          if (!c->camera || c->capturePanel() != t) return;
          say("step: trigger");
          QObject::connect(c->camera, &HvCamera::multiTriggerd, &w, [images] { ++*images; });
          t->triggerRadio->click();
          t->seqCount->setValue(2);
          t->seqButton->animateClick(0);
        },
        500},
       {[c, images] { return *images >= 2 && !c->triggerPanel()->running(); },
        [images] { say(QString("step: end, %1 triggered").arg(*images)); }, 1500}},
      std::move(done));
}
